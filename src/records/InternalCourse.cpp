#include "records/InternalCourse.h"

#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/dates/Regional.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ImageBox.h"
#include "platform/ui/Jpeg.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

QString InternalCourseCode;
qint32 ExamCourseID = 0;
qint32 ExamQuestionCount = 0;
qint32 CurrentQuestion = 0;
bool Navigating = false;
bool ResultsPending = false;
bool ExamAborted = false;
bool ExamOutOfTime = false;
std::vector<Ques> QuestionSet;
std::vector<OptionalQuestion> OptionalQuestions;

TfrmInternalCourse* frmInternalCourse = nullptr;

const QString kExamOutcomeUnknownText
    = QStringLiteral("It is not known whether your examination result was stored: the connection was lost while it "
                     "was being stored.");

namespace {

const QString kUnlimitedTime = QStringLiteral("Unlimited Time");
const QString kTimeUpReason = QStringLiteral("Aborted due to Time Contraint by System.");

// A question of the bank as LoadQuestions reads it: the question and the numbers of its further correct answers.
struct QuestionRow
{
    Ques question;
    std::array<qint32, 10> further {};
};

QuestionRow readQuestionRow(TVASKQuery* q)
{
    QuestionRow row;
    row.question.QuestionID = q->FieldInteger(1);
    row.question.QuestionText = q->FieldString(3);
    row.question.CorrectNumber = q->FieldInteger(4);
    row.question.QuestionFlag = q->FieldString(5) == QStringLiteral("Y");
    for (int c = 0; c < 10; ++c)
        row.further[static_cast<size_t>(c)] = q->FieldInteger(6 + c);
    return row;
}

// The most bytes of pictures a run keeps (see LoadQuestions): with the copies the database makes of them as they
// are read and as a result stores them, four times this.
constexpr qint64 kHeldPictureBytes = 16LL * 1024 * 1024;
// How long the pictures of one question may take to decode together.
constexpr int kAnswerPicturesMilliseconds = 5000;

// The SQL for the number of bytes a blob column holds.
QString bytesOf(const TVASKQuery& q, const QString& column)
{
    const bool sqlServer = q.DBConnection && q.DBConnection->connection().provider() == db::Provider::SqlServer;
    return (sqlServer ? QStringLiteral("DATALENGTH(%1)") : QStringLiteral("LENGTH(%1)")).arg(column);
}

// Sort keys of the optional questions are drawn from 1 to 299.
constexpr int kLowestKey = 1;
constexpr int kHighestKey = 299;

// Writes bytes over a scratch file of the work folder, made when missing. The old content is written over in place
// and only what lies beyond the new end is cut: emptying a file first makes the file system write it to disk at
// once when it is closed, for every one of an examination's pictures at every showing.
bool overwriteScratchFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    // Opened for writing alone, a file is emptied.
    return file.open(QIODevice::ReadWrite) && file.write(bytes) == bytes.size()
        && (file.size() == bytes.size() || file.resize(bytes.size()));
}

constexpr int kAnswerPanelWidth = 825;
constexpr int kAnswerMemoWidth = 641;

// Holds Navigating for the length of a question's (re)building, also when it fails half-way.
struct NavigatingScope
{
    NavigatingScope() { Navigating = true; }
    ~NavigatingScope() { Navigating = false; }
    NavigatingScope(const NavigatingScope&) = delete;
    NavigatingScope& operator=(const NavigatingScope&) = delete;
};

QLabel* makeLabel(QWidget* parent, const QString& text, int left, int top, const QString& name = QString())
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (!name.isEmpty())
        label->setObjectName(name);
    label->move(left, top);
    label->adjustSize();
    return label;
}

constexpr int kCourseTitleWidth = 330;

// Lays out the course title of the header: one line of its 330 pixels, or two when one is not enough; a title that
// two lines cannot hold widens the label, and what stands to its right moves along by as much.
void fitCourseTitle(QLabel* title)
{
    QWidget* header = title->parentWidget();
    const QFontMetrics fm(title->font());
    const auto needed
        = [&](int width) { return fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, title->text()); };
    const auto lines
        = [&](const QRect& r) { return std::max(1, 1 + qRound(double(r.height() - fm.height()) / fm.lineSpacing())); };
    int width = kCourseTitleWidth;
    for (QRect r = needed(width); r.width() > width || lines(r) > 2; r = needed(width))
        width += 10;
    const int count = lines(needed(width));
    const int shift = width - title->width();
    if (shift != 0)
        for (QWidget* item : header->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (item != title && item->x() >= title->x() + title->width())
                item->move(item->x() + shift, item->y());
    const int height = fm.height() + (count - 1) * fm.lineSpacing();
    title->setGeometry(title->x(), count == 1 ? 9 : (header->height() - height) / 2, width, height);
}

QFrame* makePanel(QWidget* parent, const QString& name, const QColor& colour = QColor())
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    if (colour.isValid()) {
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, colour);
        panel->setPalette(palette);
    }
    return panel;
}

// The reason the user gives for closing the window during a run; empty when the dialog is cancelled.
QString askAbortReason()
{
    QString value;
    frmCommon->InputText(QStringLiteral("Course Aborted"), QStringLiteral("Please enter Reason"), QString(), 100,
                         value);
    return value;
}

Ques& questionAt(int position)
{
    return QuestionSet.at(static_cast<size_t>(position - 1));
}

} // namespace

int AnswerMemoHeight(int lines)
{
    static constexpr std::array<int, 21> heights
        = {0, 20, 35, 45, 60, 75, 85, 100, 110, 125, 140, 150, 165, 180, 190, 205, 215, 230, 245, 255, 270};
    return heights[static_cast<size_t>(std::clamp(lines, 0, 20))];
}

KeyGenerator SeededKeyGenerator(quint32 seed)
{
    auto engine = std::make_shared<std::mt19937>(seed);
    return [engine](int low, int high) { return std::uniform_int_distribution<int>(low, high)(*engine); };
}

// ---------------------------------------------------------------------------------------------------------------

TfrmInternalCourse::TfrmInternalCourse(QWidget* parent)
    : TfrmVBase(parent)
{
    setWindowTitle(QStringLiteral("Internal Course"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    buildLayout();
    SetClientSize(912, 562);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { runGuarded([this] { Timer1Timer(); }); });
}

TfrmInternalCourse::~TfrmInternalCourse()
{
    if (!m_keptResults.empty())
        SetDatabaseAnsweredHook({});
}

void TfrmInternalCourse::buildLayout()
{
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The course header along the top.
    Panel2 = makePanel(Body(), QStringLiteral("Panel2"));
    Panel2->setFixedHeight(33);
    layout->addWidget(Panel2);
    ExitButton = new QToolButton(Panel2);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    ExitButton->setToolTip(QStringLiteral("Close Me"));
    ExitButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    ExitButton->setGeometry(4, 4, 25, 25);
    connect(ExitButton, &QToolButton::clicked, this, ui::guard([this] { ExitButtonClick(); }));
    Label1 = makeLabel(Panel2, QStringLiteral("Course:"), 40, 9, QStringLiteral("Label1"));
    LabelCourse = makeLabel(Panel2, QString(), 90, 9, QStringLiteral("LabelCourse"));
    LabelCourse->setWordWrap(true);
    LabelCourse->resize(kCourseTitleWidth, LabelCourse->height());
    Label3 = makeLabel(Panel2, QStringLiteral("Code:"), 430, 9, QStringLiteral("Label3"));
    LabelCourseCode = makeLabel(Panel2, QString(), 470, 9, QStringLiteral("LabelCourseCode"));
    LabelCourseCode->setFixedWidth(140);
    LabelDomino = makeLabel(Panel2, QStringLiteral("Domino Effect Activated"), 560, 9, QStringLiteral("LabelDomino"));
    LabelDomino->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    LabelDomino->adjustSize();
    Label40 = makeLabel(Panel2, QStringLiteral("Minutes Remaining:"), 730, 9, QStringLiteral("Label40"));
    LMDLEDLabel1 = makeLabel(Panel2, QString(), 850, 1, QStringLiteral("LMDLEDLabel1"));
    QFont led = LMDLEDLabel1->font();
    led.setPointSize(15);
    led.setBold(true);
    LMDLEDLabel1->setFont(led);
    LMDLEDLabel1->setFixedSize(200, 30);

    // The course details, shown before and after the run.
    CourseDetailsPanel = makePanel(Body(), QStringLiteral("CourseDetailsPanel"));
    layout->addWidget(CourseDetailsPanel, 1);
    makeLabel(CourseDetailsPanel, QStringLiteral("Description:"), 20, 20, QStringLiteral("Label2"));
    MemoDescription = new QPlainTextEdit(CourseDetailsPanel);
    MemoDescription->setObjectName(QStringLiteral("MemoDescription"));
    MemoDescription->setReadOnly(true);
    MemoDescription->setGeometry(170, 18, 520, 100);
    struct Detail
    {
        const char* caption;
        const char* captionName;
        const char* valueName;
        QLabel** value;
    } details[] = {
        {"Rating:", "Label4", "LabelRating", &LabelRating},
        {"Qualifier:", "Label6", "LabelQualifier", &LabelQualifier},
        {"Category:", "Label8", "LabelCategory", &LabelCategory},
        {"Number of Questions:", "Label10", "LabelQuestions", &LabelQuestions},
        {"Pass Rate:", "Label12", "LabelPassRate", &LabelPassRate},
        {"Time in seconds:", "Label39", "LabelSeconds", &LabelSeconds},
    };
    int top = 135;
    for (const Detail& d : details) {
        makeLabel(CourseDetailsPanel, QString::fromLatin1(d.caption), 20, top, QString::fromLatin1(d.captionName));
        *d.value = makeLabel(CourseDetailsPanel, QString(), 170, top, QString::fromLatin1(d.valueName));
        (*d.value)->setFixedWidth(400);
        top += 25;
    }
    StartButton = new QPushButton(QStringLiteral("Start Questionnaire"), CourseDetailsPanel);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StartButton->setGeometry(170, top + 15, 170, 30);
    connect(StartButton, &QPushButton::clicked, this, [this] { runGuarded([this] { StartButtonClick(); }); });

    // The running examination.
    QuestionPanel = makePanel(Body(), QStringLiteral("QuestionPanel"));
    layout->addWidget(QuestionPanel, 1);
    auto* questionLayout = new QVBoxLayout(QuestionPanel);
    questionLayout->setContentsMargins(0, 0, 0, 0);
    questionLayout->setSpacing(0);
    const QColor lilac(196, 196, 255);
    Panel1 = makePanel(QuestionPanel, QStringLiteral("Panel1"), lilac);
    Panel1->setFixedHeight(152);
    questionLayout->addWidget(Panel1);
    LabelQuestionNumberStatus = makeLabel(Panel1, QString(), 10, 8, QStringLiteral("LabelQuestionNumberStatus"));
    QFont status = LabelQuestionNumberStatus->font();
    status.setPointSize(14);
    status.setBold(true);
    LabelQuestionNumberStatus->setFont(status);
    LabelQuestionNumberStatus->setFixedSize(260, 30);
    auto makeButton = [this](const QString& caption, const QString& name, int left) {
        auto* button = new QPushButton(caption, Panel1);
        button->setObjectName(name);
        button->setGeometry(left, 8, 140, 28);
        return button;
    };
    PrevButton = makeButton(QStringLiteral("Previous Question"), QStringLiteral("PrevButton"), 290);
    NextButton = makeButton(QStringLiteral("Next Question"), QStringLiteral("NextButton"), 440);
    FinishedButton = makeButton(QStringLiteral("Finished"), QStringLiteral("FinishedButton"), 590);
    connect(PrevButton, &QPushButton::clicked, this, [this] { runGuarded([this] { PrevButtonClick(); }); });
    connect(NextButton, &QPushButton::clicked, this, [this] { runGuarded([this] { NextButtonClick(); }); });
    connect(FinishedButton, &QPushButton::clicked, this, [this] { runGuarded([this] { FinishedButtonClick(); }); });
    makeLabel(Panel1, QStringLiteral("Question:"), 10, 50, QStringLiteral("Label5"));
    MemoQuestion = new QPlainTextEdit(Panel1);
    MemoQuestion->setObjectName(QStringLiteral("MemoQuestion"));
    MemoQuestion->setReadOnly(true);
    MemoQuestion->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont bold = MemoQuestion->font();
    bold.setBold(true);
    MemoQuestion->setFont(bold);
    MemoQuestion->setGeometry(80, 46, 640, 98);
    LabelAnswer = makeLabel(Panel1, QString(), 0, 0, QStringLiteral("LabelAnswer"));
    LabelAnswer->hide();
    const char* notice[] = {"If no answers are selected, it is", "assumed that the answer is not",
                            "known, so it will be marked as ", "wrong."};
    for (int i = 0; i < 4; ++i)
        makeLabel(Panel1, QString::fromLatin1(notice[i]), 735, 50 + i * 18, QStringLiteral("LabelNotice%1").arg(i + 1));

    auto* lower = new QHBoxLayout();
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    questionLayout->addLayout(lower, 1);
    Panel3 = makePanel(QuestionPanel, QStringLiteral("Panel3"), lilac);
    Panel3->setFixedWidth(64);
    lower->addWidget(Panel3);
    makeLabel(Panel3, QStringLiteral("Answers:"), 4, 8);
    const char* hint[] = {"Please", "tick your", "selected", "answer."};
    for (int i = 0; i < 4; ++i)
        makeLabel(Panel3, QString::fromLatin1(hint[i]), 4, 40 + i * 16);

    ScrollBox1 = new QScrollArea(QuestionPanel);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    lower->addWidget(ScrollBox1, 1);
    auto* answers = new QWidget();
    answers->setObjectName(QStringLiteral("ScrollBoxContent"));
    auto* answersLayout = new QVBoxLayout(answers);
    answersLayout->setContentsMargins(0, 0, 0, 0);
    answersLayout->setSpacing(0);
    for (int slot = 1; slot <= kAnswerSlots; ++slot)
        answersLayout->addWidget(buildAnswerPanel(slot), 0, Qt::AlignLeft);
    answersLayout->addStretch(1);
    ScrollBox1->setWidget(answers);
}

QFrame* TfrmInternalCourse::buildAnswerPanel(int slot)
{
    const size_t i = static_cast<size_t>(slot - 1);
    const QColor colour = slot % 2 == 1 ? QColor(176, 255, 197) : QColor(255, 255, 191);
    QFrame* panel = makePanel(nullptr, QStringLiteral("PanelAns%1").arg(slot), colour);
    panel->setFixedWidth(kAnswerPanelWidth);
    panel->setFixedHeight(50);
    PanelAns[i] = panel;
    // Panels 19 and 20 are numbered without the point.
    makeLabel(panel, slot <= 18 ? QStringLiteral("%1.").arg(slot) : QString::number(slot), 6, 5,
              QStringLiteral("LabelNumber%1").arg(slot));
    CheckAns[i] = new QCheckBox(panel);
    CheckAns[i]->setObjectName(QStringLiteral("CheckAns%1").arg(slot));
    CheckAns[i]->move(32, 4);
    connect(CheckAns[i], &QCheckBox::toggled, this,
            [this, slot] { runGuarded([this, slot] { CheckAnsClick(slot); }); });
    MemoAns[i] = new QPlainTextEdit(panel);
    MemoAns[i]->setObjectName(QStringLiteral("MemoAns%1").arg(slot));
    MemoAns[i]->setReadOnly(true);
    MemoAns[i]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoAns[i]->setGeometry(60, 3, kAnswerMemoWidth, 20);
    ImageAns[i] = new ui::ImageBox(panel);
    ImageAns[i]->setObjectName(QStringLiteral("ImageAns%1").arg(slot));
    ImageAns[i]->setStretch(true);
    ImageAns[i]->setGeometry(50, 120, 50, 50);
    LabelAns[i] = makeLabel(panel, QString(), 0, 0, QStringLiteral("LabelAns%1").arg(slot));
    LabelAns[i]->hide();
    LabelPicName[i] = makeLabel(panel, QString(), 0, 0, QStringLiteral("LabelPicName%1").arg(slot));
    LabelPicName[i]->hide();
    return panel;
}

void TfrmInternalCourse::runGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        // No tick may run while the error box is open; the countdown goes on once it is closed.
        const bool counting = Timer1->isActive();
        Timer1->stop();
        ui::guarded([] { throw; });
        if (counting && m_state == RunState::Running)
            Timer1->start();
    }
}

// ---------------------------------------------------------------------------------------------------------------

void TfrmInternalCourse::FormShow()
{
    ui::placeOn800x565(this);
    ResultsPending = true;
    ExamAborted = false;
    ExamOutOfTime = false;
    Timer1->stop();
    m_state = RunState::Details;
    m_pendingResult.reset();
    m_courseReady = false;
    m_courseCode.clear();
    m_passRate = 0;
    Label40->hide();
    LMDLEDLabel1->hide();
    ui::maximize(this);

    CourseDetailsPanel->show();
    QuestionPanel->hide();
    ExitButton->show();
    StartButton->setEnabled(false);
    QuestionSet.clear();
    OptionalQuestions.clear();
    ExamCourseID = 0;
    ExamQuestionCount = 0;
    CurrentQuestion = 0;
    for (QLabel* label : {LabelCourse, LabelCourseCode, LabelRating, LabelQualifier, LabelCategory, LabelQuestions,
                          LabelPassRate, LabelSeconds})
        label->clear();
    MemoDescription->clear();
    LabelDomino->hide();
    SecondsLeft = -1;

    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT * FROM M_TRAINING_INTERNAL_COURSE WHERE CourseCode = ? "));
    q->PrepareSQL();
    q->SetParamString(1, InternalCourseCode);
    q->Execute();
    if (!q->Fetch()) {
        q->CloseSQL();
        ui::Messages::information(QStringLiteral("Course \"%1\" was not found.").arg(InternalCourseCode));
        return;
    }
    ExamCourseID = q->FieldInteger(1);
    m_courseCode = q->FieldString(2);
    LabelCourse->setText(q->FieldString(3));
    fitCourseTitle(LabelCourse);
    // The header shows the code the course was asked for; the attempt stores the row's own code.
    LabelCourseCode->setText(InternalCourseCode);
    MemoDescription->setPlainText(q->FieldString(4));
    LabelRating->setText(q->FieldString(5));
    LabelQualifier->setText(q->FieldString(6));
    LabelCategory->setText(q->FieldString(7));
    const qint32 courseQuestions = q->FieldInteger(8);
    m_passRate = q->FieldInteger(9);
    LabelPassRate->setText(QString::number(m_passRate));
    LabelDomino->setVisible(q->FieldString(10) == QStringLiteral("Y"));
    const qint32 limit = q->FieldInteger(12);
    q->CloseSQL();
    // A limit below zero is no limit the countdown could ever reach.
    if (limit > 0) {
        LabelSeconds->setText(QString::number(RoundHalfEven(limit / 60.0)));
        SecondsLeft = limit;
    } else {
        LabelSeconds->setText(kUnlimitedTime);
    }

    ExamQuestionCount = courseQuestions;
    LoadQuestions();
    LabelQuestions->setText(QString::number(ExamQuestionCount));
    if (ExamQuestionCount < 1) {
        ui::Messages::information(QStringLiteral("Course \"%1\" has no questions.").arg(m_courseCode));
        return;
    }
    m_courseReady = true;
    StartButton->setEnabled(true);
}

void TfrmInternalCourse::LoadQuestions()
{
    // The course's number of questions caps the set; the bank may hold fewer.
    const size_t wanted = static_cast<size_t>(std::max(ExamQuestionCount, 0));
    QuestionSet.clear();
    OptionalQuestions.clear();
    ExamQuestionCount = 0;
    std::vector<QuestionRow> asked;

    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral(
        "SELECT * FROM M_TRAINING_INTERNAL_QUESTIONS WHERE InternalCourseID=? AND QuestionMandatory = 'Y' "));
    q->PrepareSQL();
    q->SetParamInteger(1, ExamCourseID);
    q->Execute();
    while (asked.size() < wanted && q->Fetch())
        asked.push_back(readQuestionRow(q));

    // The optional questions are read whole here, so that the ones drawn need no statement of their own.
    q->CloseSQL();
    q->SetSQLText(QStringLiteral(
        "SELECT * FROM M_TRAINING_INTERNAL_QUESTIONS WHERE InternalCourseID=? AND QuestionMandatory = 'N' "));
    q->PrepareSQL();
    q->SetParamInteger(1, ExamCourseID);
    q->Execute();
    QHash<qint32, QuestionRow> optionalRows;
    while (q->Fetch()) {
        QuestionRow row = readQuestionRow(q);
        OptionalQuestions.push_back({row.question.QuestionID, 0});
        if (!optionalRows.contains(row.question.QuestionID))
            optionalRows.insert(row.question.QuestionID, std::move(row));
    }
    q->CloseSQL();

    KeyGenerator draw = m_keyGenerator;
    if (!draw)
        draw = SeededKeyGenerator(static_cast<quint32>(dates::Clock::current().now().toMSecsSinceEpoch()));
    for (OptionalQuestion& optional : OptionalQuestions)
        optional.OptSortKey = draw(kLowestKey, kHighestKey);
    // Equal keys keep the order the database gave.
    std::stable_sort(OptionalQuestions.begin(), OptionalQuestions.end(),
                     [](const OptionalQuestion& a, const OptionalQuestion& b) { return a.OptSortKey < b.OptSortKey; });
    for (const OptionalQuestion& optional : OptionalQuestions) {
        if (asked.size() >= wanted)
            break;
        asked.push_back(optionalRows.value(optional.OptQuestionID));
    }

    // The answers and the pictures of all questions asked, one statement each (per kValuesPerStatement questions).
    QList<qint32> questionIds;
    QSet<qint32> seen;
    for (const QuestionRow& row : asked)
        if (!seen.contains(row.question.QuestionID)) {
            seen.insert(row.question.QuestionID);
            questionIds << row.question.QuestionID;
        }
    QHash<qint32, std::vector<Ans>> answers;
    FetchInBatches(*DataWrapper->Query1,
                   QStringLiteral("SELECT * FROM M_TRAINING_INTERNAL_ANSWERS WHERE InternalQuestionID IN (%1) "
                                  "ORDER BY InternalQuestionID, AnswerNumber, InternalAnswerID"),
                   questionIds, [&](TVASKQuery& a) {
                       Ans answer;
                       answer.AnswerID = a.FieldInteger(1);
                       answer.AnswerNumber = a.FieldInteger(3);
                       answer.AnswerText = a.FieldString(4);
                       answer.PictureHeight = std::max(a.FieldInteger(5), 50);
                       answer.PictureWidth = std::max(a.FieldInteger(6), 50);
                       answers[a.FieldInteger(2)].push_back(std::move(answer));
                   });
    // The pictures' sizes first, then the bytes of those kept: a database may hand over a statement's rows all at
    // once, and the bytes are held twice while it does. The run keeps the bytes of its pictures up to
    // kHeldPictureBytes in all (so that the answers shown beside a picture leave room for decoding it, and a
    // picture can be stored with the result); a picture beyond that, or larger than ui::StoredPictureBytes, is not
    // read and shows as too large to be shown. An empty picture is none.
    QHash<qint32, qint64> pictureSizes;
    FetchInBatches(*DataWrapper->Query2,
                   QStringLiteral("SELECT G.InternalAnswerID, %1 FROM M_TRAINING_INTERNAL_ANSWERS A "
                                  "INNER JOIN M_TRAINING_INTERNAL_ANSWERS_G G ON G.InternalAnswerID = "
                                  "A.InternalAnswerID WHERE A.InternalQuestionID IN (%2) ")
                       .arg(bytesOf(*DataWrapper->Query2, QStringLiteral("G.TheFile")), QStringLiteral("%1")),
                   questionIds, [&](TVASKQuery& p) {
                       pictureSizes.insert(p.FieldInteger(1), p.FieldIsNull(2) ? 0 : p.FieldInteger(2));
                   });
    // The pictures kept, in the order of the questions asked.
    QList<qint32> kept;
    QSet<qint32> keptSet;
    qint64 held = 0;
    for (const QuestionRow& row : asked)
        for (const Ans& answer : answers.value(row.question.QuestionID)) {
            const qint64 size = pictureSizes.value(answer.AnswerID);
            if (size > 0 && size <= ui::StoredPictureBytes && held + size <= kHeldPictureBytes
                && !keptSet.contains(answer.AnswerID)) {
                kept << answer.AnswerID;
                keptSet.insert(answer.AnswerID);
                held += size;
            }
        }
    QHash<qint32, QByteArray> pictures;
    if (!kept.isEmpty())
        FetchInBatches(*DataWrapper->Query2,
                       QStringLiteral("SELECT InternalAnswerID, TheFile FROM M_TRAINING_INTERNAL_ANSWERS_G "
                                      "WHERE InternalAnswerID IN (%1) "),
                       kept, [&](TVASKQuery& p) { pictures.insert(p.FieldInteger(1), p.FieldBlob(2)); });
    DataWrapper->Query2->CloseSQL();
    // Nothing reads the last one from the shared blob buffer, which would keep it after the run.
    if (BlobStream)
        BlobStream->clear();

    for (QuestionRow& row : asked) {
        Ques question = std::move(row.question);
        const int position = static_cast<int>(QuestionSet.size()) + 1;
        for (Ans answer : answers.value(question.QuestionID)) {
            // 0 in the further-answer columns means "none", never answer number 0.
            answer.AlsoCorrect = answer.AnswerNumber != 0
                && std::find(row.further.begin(), row.further.end(), answer.AnswerNumber) != row.further.end();
            if (pictureSizes.value(answer.AnswerID) > 0 && !keptSet.contains(answer.AnswerID)) {
                // Shown as too large (HasPicture without bytes); stored with a result without its picture.
                answer.HasPicture = true;
            } else if (!pictures.value(answer.AnswerID).isEmpty()) {
                answer.PictureData = pictures.value(answer.AnswerID);
                answer.HasPicture = true;
                // The scratch copy is only for looking at outside the program; the run works from the bytes above.
                const QString fileName
                    = WorkFolder + QStringLiteral("PIC%1_%2.jpg").arg(position).arg(question.Answers.size() + 1);
                if (overwriteScratchFile(fileName, answer.PictureData))
                    answer.PictureFile = fileName;
            }
            question.Answers.push_back(std::move(answer));
        }
        QuestionSet.push_back(std::move(question));
    }
    ExamQuestionCount = static_cast<qint32>(QuestionSet.size());
}

void TfrmInternalCourse::StartButtonClick()
{
    if (!m_courseReady || m_state != RunState::Details)
        return;
    NavigatingScope navigating;
    CourseDetailsPanel->hide();
    ExitButton->hide();
    QuestionPanel->show();
    Label40->show();
    LMDLEDLabel1->show();
    CurrentQuestion = 1;
    LMDLEDLabel1->setText(LabelSeconds->text());
    m_state = RunState::Running;
    Timer1->start();
    ShowQuestion();
}

void TfrmInternalCourse::NextButtonClick()
{
    if (m_state != RunState::Running || CurrentQuestion >= ExamQuestionCount)
        return;
    NavigatingScope navigating;
    ++CurrentQuestion;
    ShowQuestion();
}

void TfrmInternalCourse::PrevButtonClick()
{
    if (m_state != RunState::Running || CurrentQuestion <= 1 || !LabelDomino->isHidden())
        return;
    NavigatingScope navigating;
    --CurrentQuestion;
    ShowQuestion();
}

void TfrmInternalCourse::ShowQuestion()
{
    if (CurrentQuestion < 1 || CurrentQuestion > ExamQuestionCount)
        return;
    NavigatingScope navigating;
    const Ques& question = questionAt(CurrentQuestion);
    LabelQuestionNumberStatus->setText(QStringLiteral("Question %1 of %2").arg(CurrentQuestion).arg(ExamQuestionCount));
    // A domino course never lets the user go back.
    PrevButton->setEnabled(LabelDomino->isHidden());
    NextButton->setEnabled(true);
    FinishedButton->setEnabled(false);
    if (CurrentQuestion == 1)
        PrevButton->setEnabled(false);
    if (CurrentQuestion == ExamQuestionCount) {
        NextButton->setEnabled(false);
        FinishedButton->setEnabled(true);
    }
    MemoQuestion->setPlainText(question.QuestionText);
    LabelAnswer->setText(QString::number(question.CorrectNumber));

    ClearAnswers();
    std::optional<vask::FileError> pictureError;
    try {
        FillAnswers();
    } catch (const vask::FileError& error) {
        pictureError = error;
    }
    LayoutAnswers();
    ScrollBox1->verticalScrollBar()->setValue(0);
    // The question stands with every answer; a picture that could not be shown is reported afterwards.
    if (pictureError)
        throw *pictureError;
}

void TfrmInternalCourse::ClearAnswers()
{
    for (size_t i = 0; i < kAnswerSlots; ++i) {
        CheckAns[i]->setChecked(false);
        MemoAns[i]->clear();
        LabelAns[i]->clear();
        PanelAns[i]->hide();
        ImageAns[i]->clear();
        ImageAns[i]->hide();
        LabelPicName[i]->clear();
        ImageAns[i]->resize(50, 50);
    }
}

void TfrmInternalCourse::FillAnswers()
{
    const Ques& question = questionAt(CurrentQuestion);
    std::optional<vask::FileError> firstError;
    const size_t shown = std::min(question.Answers.size(), static_cast<size_t>(kAnswerSlots));
    // Each picture is decoded within the budget less what the run holds besides: the bytes of all its pictures and
    // the answers' pictures shown so far. The question's pictures share one time limit.
    qint64 held = 0;
    for (const Ques& q : QuestionSet)
        for (const Ans& a : q.Answers)
            held += a.PictureData.size();
    const ui::PictureTimeLimit timeLimit(kAnswerPicturesMilliseconds);
    for (size_t i = 0; i < shown; ++i) {
        const Ans& answer = question.Answers[i];
        if (answer.AnswerID <= 0)
            continue;
        PanelAns[i]->show();
        MemoAns[i]->setPlainText(answer.AnswerText);
        LabelAns[i]->setText(QString::number(answer.AnswerNumber));
        if (question.ChosenNumber != 0 && answer.AnswerNumber == question.ChosenNumber)
            CheckAns[i]->setChecked(true);
        if (answer.HasPicture) {
            // Sized first: the picture is decoded for its box.
            ImageAns[i]->resize(answer.PictureWidth, answer.PictureHeight);
            try {
                if (answer.PictureData.isEmpty())
                    throw vask::FileError(ui::pictureTooLargeMessage());
                ImageAns[i]->showJpeg(answer.PictureData, QString(), held - answer.PictureData.size());
                held += ImageAns[i]->image().sizeInBytes();
            } catch (const vask::FileError& error) {
                ImageAns[i]->resize(50, 50);
                if (!firstError)
                    firstError = error;
                continue;
            }
            ImageAns[i]->show();
            LabelPicName[i]->setText(answer.PictureFile);
        }
    }
    if (firstError)
        throw *firstError;
}

int TfrmInternalCourse::memoLineCount(const QPlainTextEdit* memo) const
{
    const QString text = memo->toPlainText();
    if (text.isEmpty())
        return 0;
    QTextDocument document;
    document.setDefaultFont(memo->font());
    document.setDocumentMargin(memo->document()->documentMargin());
    document.setPlainText(text);
    const int scrollBar = memo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, memo);
    document.setTextWidth(memo->width() - 2 * memo->frameWidth() - scrollBar);
    document.size(); // lays the text out
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A final empty line is no display line.
        if (!block.next().isValid() && block.text().isEmpty())
            break;
        lines += block.layout() ? block.layout()->lineCount() : 1;
    }
    return lines;
}

void TfrmInternalCourse::LayoutAnswers()
{
    for (size_t i = 0; i < kAnswerSlots; ++i) {
        const int memoHeight = AnswerMemoHeight(memoLineCount(MemoAns[i]));
        int panelHeight = memoHeight + 30;
        MemoAns[i]->resize(kAnswerMemoWidth, memoHeight);
        if (!ImageAns[i]->isHidden()) {
            ImageAns[i]->move(ImageAns[i]->x(), memoHeight + 30);
            panelHeight += 10 + ImageAns[i]->height();
        }
        PanelAns[i]->setFixedHeight(panelHeight);
    }
}

void TfrmInternalCourse::CheckAnsClick(int slot)
{
    if (Navigating || slot < 1 || slot > kAnswerSlots || CurrentQuestion < 1 || CurrentQuestion > ExamQuestionCount)
        return;
    const size_t i = static_cast<size_t>(slot - 1);
    if (CheckAns[i]->isChecked()) {
        // Unticking the others runs their handlers, which clear the choice; the new one is stored after them.
        UncheckOtherAnswers(slot);
        questionAt(CurrentQuestion).ChosenNumber = LabelAns[i]->text().toInt();
    } else {
        questionAt(CurrentQuestion).ChosenNumber = 0;
    }
}

void TfrmInternalCourse::UncheckOtherAnswers(int slot)
{
    for (int other = 1; other <= kAnswerSlots; ++other)
        if (other != slot)
            CheckAns[static_cast<size_t>(other - 1)]->setChecked(false);
}

void TfrmInternalCourse::Timer1Timer()
{
    if (m_state != RunState::Running || SecondsLeft < 0 || LMDLEDLabel1->text() == kUnlimitedTime)
        return;
    if (SecondsLeft == 0) {
        Timer1->stop();
        m_state = RunState::Ending;
        ui::Messages::plain(QStringLiteral("Your time is up."));
        endRun(true);
        return;
    }
    --SecondsLeft;
    LMDLEDLabel1->setText(QString::number(RoundHalfEven(SecondsLeft / 60.0)));
}

void TfrmInternalCourse::FinishedButtonClick()
{
    Timer1->stop();
    if (m_state != RunState::Running)
        return;
    endRun(false);
}

void TfrmInternalCourse::showDetailsAfterRun()
{
    ExitButton->show();
    PrevButton->setEnabled(false);
    NextButton->setEnabled(false);
    QuestionPanel->hide();
    CourseDetailsPanel->show();
    // A run is stored once: a new run needs a new showing.
    StartButton->setEnabled(false);
}

void TfrmInternalCourse::endRun(bool outOfTime)
{
    m_state = RunState::Ending;
    ExamOutOfTime = outOfTime;
    ExamAborted = false;
    ResultsPending = true;
    try {
        WriteResults();
    } catch (...) {
        // The window must stay closable whatever went wrong.
        showDetailsAfterRun();
        m_state = RunState::Ended;
        throw;
    }
    ResultsPending = false;
    m_state = RunState::Ended;
    close();
}

void TfrmInternalCourse::ExitButtonClick()
{
    close();
}

bool TfrmInternalCourse::FormClose()
{
    if (m_state == RunState::Ending)
        return false; // the run is being stored; the window closes itself afterwards
    if (m_state != RunState::Running)
        return true;
    Timer1->stop();
    m_state = RunState::Ending;
    ExamAborted = true;
    ExamOutOfTime = false;
    // WriteResults returns once the run is stored or the employee chose to drop it.
    ui::guarded([this] { WriteResults(); });
    showDetailsAfterRun();
    m_state = RunState::Ended;
    ExamAborted = false;
    ResultsPending = false;
    return true;
}

void TfrmInternalCourse::closeEvent(QCloseEvent* event)
{
    if (!FormClose()) {
        event->ignore();
        return;
    }
    TfrmVBase::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------------------------

double TfrmInternalCourse::ScorePercent() const
{
    return ScoreOf(QuestionSet, ExamQuestionCount);
}

void TfrmInternalCourse::WriteResults()
{
    if (!ResultsPending)
        return;

    // The run's values are fixed once, when it ends: storing it again stores the same attempt, and the employee is
    // asked for a reason only once.
    if (!m_pendingResult) {
        QString abortFlag = QStringLiteral("N");
        QString outOfTimeFlag = QStringLiteral("N");
        QString reason;
        if (ExamAborted) {
            reason = askAbortReason().left(100);
            abortFlag = QStringLiteral("Y");
        }
        if (ExamOutOfTime) {
            outOfTimeFlag = QStringLiteral("Y");
            abortFlag = QStringLiteral("Y");
            reason = kTimeUpReason;
        }

        PendingResult result;
        result.Score = ScorePercent();
        const QDateTime now = dates::Clock::current().now();
        QString dateText = dates::Regional::formatDate(now.date());
        dateText.replace(u'-', u'/');
        const QString timeText = dates::Regional::formatTime(now.time()).left(15);

        ExamAttempt& attempt = result.Attempt;
        attempt.TrainUserID = CurrentUserID;
        attempt.InternalCourseID = ExamCourseID;
        attempt.CourseCode = m_courseCode;
        attempt.CourseTitle = LabelCourse->text();
        attempt.QuestionsForCourse = ExamQuestionCount;
        attempt.PercPassRate = m_passRate;
        attempt.PercObtained = RoundHalfEven(result.Score);
        attempt.PassFail = PassFailFor(result.Score, m_passRate);
        attempt.QADateTime = dateText + QStringLiteral(" ") + timeText;
        attempt.QADate = dateText;
        attempt.AbortExam = abortFlag;
        attempt.AbortComments = reason;
        attempt.OutOfTime = outOfTimeFlag;
        m_pendingResult = std::move(result);
    }
    showDetailsAfterRun();

    // A failed store leaves nothing behind (one transaction), so storing again writes the attempt once; where the
    // connection died during the commit, the next try finds the attempt if it was stored after all. The run stays in
    // memory until it is stored or the employee gives it up.
    const StoreOutcome outcome = storeResult(DataWrapper->Query0, *m_pendingResult, QuestionSet, false);
    if (outcome == StoreOutcome::Kept) {
        m_pendingResult->Questions = QuestionSet;
        keepResult(std::move(*m_pendingResult));
    }
    m_pendingResult.reset();
}

TfrmInternalCourse::StoreOutcome TfrmInternalCourse::storeResult(TVASKQuery* q, PendingResult& result,
                                                                 const std::vector<Ques>& questions, bool settling)
{
    bool wasUnknown = result.Record.OutcomeUnknown;
    for (;;) {
        QString why;
        try {
            StoreExamAttempt(q, result.Attempt, questions, result.Record);
            break;
        } catch (const vask::Error& error) {
            why = error.message();
        } catch (const std::exception& error) {
            why = QString::fromLocal8Bit(error.what());
        }
        q->CloseSQL();
        if (result.Record.OutcomeUnknown) {
            // The attempt may be in the database: nothing is given up, and nothing is said to be lost.
            if (settling)
                return StoreOutcome::Kept; // the employee was told; the next answer of the database looks again
            wasUnknown = true;
            if (ui::Messages::confirm(kExamOutcomeUnknownText + QStringLiteral("\n\n") + why
                                      + QStringLiteral("\n\nYour answers are kept. Do you want to try again? The "
                                                       "result is stored once: trying again finds it if it was "
                                                       "stored.")))
                continue;
            ui::Messages::warning(kExamOutcomeUnknownText
                                  + QStringLiteral("\n\nYour answers are kept. When the program next reaches the "
                                                   "database it finds out whether your result was stored, stores "
                                                   "it if it was not, and tells you."));
            return StoreOutcome::Kept;
        }
        if (ui::Messages::confirm(QStringLiteral("The result of your examination was not stored in the database.\n\n")
                                  + why
                                  + QStringLiteral("\n\nYour answers are kept. Do you want to store the result "
                                                   "again?")))
            continue;
        ui::Messages::warning(
            QStringLiteral("The result of your examination was not stored.\nYour answers have been discarded."));
        return StoreOutcome::Dropped;
    }

    QString told = ResultMessage(result.Score, result.Attempt.PercPassRate);
    if (settling)
        told = QStringLiteral("The result of your examination of \"%1\" (%2) is stored in the database.\n\n")
                   .arg(result.Attempt.CourseTitle, result.Attempt.QADateTime)
            + told;
    else if (wasUnknown)
        told = QStringLiteral("The result of your examination is stored in the database.\n\n") + told;
    ui::Messages::plain(told);
    return StoreOutcome::Stored;
}

void TfrmInternalCourse::keepResult(PendingResult result)
{
    m_keptResults.push_back(std::move(result));
    // Looked up once the current handler has ended, never in the middle of another window's statements.
    SetDatabaseAnsweredHook([this] {
        if (m_settleScheduled || m_settling || m_keptResults.empty())
            return;
        m_settleScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_settleScheduled = false;
            ui::guarded([this] { SettleKeptResults(); });
        });
    });
}

void TfrmInternalCourse::SettleKeptResults(bool closing)
{
    if (m_settling || m_keptResults.empty() || !DataWrapper)
        return;
    m_settling = true;
    struct Done
    {
        TfrmInternalCourse* window;
        ~Done()
        {
            window->m_settling = false;
            if (window->m_keptResults.empty())
                SetDatabaseAnsweredHook({});
        }
    } done {this};
    // A query of its own: the look-up may come while another window has rows of its queries open.
    TVASKQuery q;
    q.DBConnection = DataWrapper->Query0->DBConnection;
    for (size_t i = 0; i < m_keptResults.size();) {
        PendingResult& result = m_keptResults[i];
        const StoreOutcome outcome = storeResult(&q, result, result.Questions, true);
        if (outcome == StoreOutcome::Kept) {
            if (closing)
                ui::Messages::warning(
                    kExamOutcomeUnknownText
                    + QStringLiteral("\n\nThe program ends without having reached the database again (course \"%1\", "
                                     "%2): please ask your training administrator whether the result is there.")
                          .arg(result.Attempt.CourseTitle, result.Attempt.QADateTime));
            ++i;
            continue;
        }
        m_keptResults.erase(m_keptResults.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (closing)
        m_keptResults.clear();
}

void RunInternalCourse(const QString& courseCode)
{
    InternalCourseCode = courseCode;
    ui::showModal(frmInternalCourse);
}
