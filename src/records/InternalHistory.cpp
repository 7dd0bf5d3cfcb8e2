/*
 * Shows one stored examination result, chosen by the shared InternalHistoryID, as caption and
 * value pairs on a "Main" tab. For users whose CurrentSecLvl is 1 it adds a "Details" tab that
 * lists each question asked, with its correct and given answer, in QuestionOrder. The constructor
 * builds the widgets and ends by calling FormCreate, which puts the result grid inside Panel1.
 * FormShow rereads both tables on Query1 at every showing, so InternalHistoryID must be set before
 * the window is shown.
 */
#include "records/InternalHistory.h"

#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "platform/ui/Messages.h"
#include "records/AdvGridExt.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <array>

// 0 until an opener sets it; FormShow reads it at each showing.
qint32 InternalHistoryID = 0;
TfrmInternalHistory* frmInternalHistory = nullptr;

TfrmInternalHistory::TfrmInternalHistory(QWidget* parent)
    : TfrmVBase(parent)
{
    setObjectName(QStringLiteral("frmInternalHistory"));
    setWindowTitle(QStringLiteral("Internal History"));
    QWidget* body = Body();

    pgInternalCourse = new QTabWidget(body);
    pgInternalCourse->setObjectName(QStringLiteral("pgInternalCourse"));
    pgInternalCourse->setGeometry(9, 9, 625, 361);

    // The sheet has no parent until addTab takes it into the tab widget.
    TabSheet1 = new QWidget();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* grid = new QGridLayout(TabSheet1);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    int row = 0;
    // Adds a bold caption in column 0 and a selectable, word-wrapped value label in column 1 of
    // the next grid row, then returns the value label. captionOut receives the caption so that the
    // caller can hide it.
    auto pair = [&](const QString& caption, const char* name, QLabel** captionOut = nullptr) {
        auto* left = new QLabel(caption, TabSheet1);
        QFont bold = left->font();
        bold.setBold(true);
        left->setFont(bold);
        auto* value = new QLabel(TabSheet1);
        value->setObjectName(QLatin1String(name));
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(left, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(value, row, 1, Qt::AlignTop);
        ++row;
        if (captionOut)
            *captionOut = left;
        return value;
    };
    LabelID = pair(QStringLiteral("ID:"), "LabelID");
    LabelCourseCode = pair(QStringLiteral("Course Code:"), "LabelCourseCode");
    LabelCourseTitle = pair(QStringLiteral("Course Title:"), "LabelCourseTitle");
    LabelQuestionsForCourse = pair(QStringLiteral("Questions Asked:"), "LabelQuestionsForCourse");
    LabelPercPassRate = pair(QStringLiteral("Course Pass Rate:"), "LabelPercPassRate");
    LabelPercObtained = pair(QStringLiteral("Percentage Obtained:"), "LabelPercObtained");
    LabelPassFail = pair(QStringLiteral("Pass / Fail:"), "LabelPassFail");
    LabelQADateTime = pair(QStringLiteral("Date / Time Done:"), "LabelQADateTime");
    // The abort caption is kept as lAC so that FormShow can hide it together with its value.
    lAbortComments = pair(QStringLiteral("Abort Comments:"), "lAbortComments", &lAC);
    lAC->setObjectName(QStringLiteral("lAC"));
    grid->setColumnStretch(1, 1);
    // Stretching the row after the last pair keeps the pairs packed at the top of the tab.
    grid->setRowStretch(row, 1);
    pgInternalCourse->addTab(TabSheet1, QStringLiteral("Main"));

    TabSheet2 = new QWidget();
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* sheetLayout = new QVBoxLayout(TabSheet2);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(TabSheet2);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    sheetLayout->addWidget(Panel1);
    pgInternalCourse->addTab(TabSheet2, QStringLiteral("Details"));

    auto* ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), body);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    setDefaultButton(ok);
    ok->setGeometry(284, 400, 75, 29);
    // OK only closes the window; this window never writes anything.
    connect(ok, &QPushButton::clicked, this, [this] { close(); });

    SetClientSize(643, 459);
    // The position of the form's design, which every showing keeps: centred on the 800 by 565 pixels that the
    // other windows are placed on, so that a window manager does not put it where it runs off a small screen.
    move((800 - 643) / 2, (565 - 459) / 2);
    // Called last because the grid it creates is placed inside Panel1, which must already exist.
    FormCreate();
}

void TfrmInternalHistory::FormCreate()
{
    TfrmVSuperBase::FormCreate();
    ResultGrid = new TAdvGridExt(Panel1);
    ResultGrid->setObjectName(QStringLiteral("ResultGrid"));
    ResultGrid->SetPlacement(1, 1, 1, 1, grid::Align::Client);
    // Three columns of 200 pixels each: the question, the correct answer and the user's answer.
    ResultGrid->SetupColumns(
        {QStringLiteral("Question Asked"), QStringLiteral("Correct Answer"), QStringLiteral("User Answer")},
        {200, 200, 200});
    // Row heights belong to positions, not to rows: fit them again when a sort moves the rows.
    connect(ResultGrid, &grid::ListGrid::sorted, ResultGrid, [this] { ResultGrid->fitRowsToContents(); });
}

bool TfrmInternalHistory::DetailsVisible() const
{
    // setTabVisible hides the tab without removing it, so indexOf still finds TabSheet2.
    return pgInternalCourse->isTabVisible(pgInternalCourse->indexOf(TabSheet2));
}

void TfrmInternalHistory::FormShow()
{
    // Each showing opens on the Main tab, even if Details was open the last time.
    pgInternalCourse->setCurrentWidget(TabSheet1);

    TVASKQuery* q = DataWrapper->Query1;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT * FROM M_TRAIN_USER_INTERNAL_HISTORY Where UserInternalHistoryID=?"));
    q->PrepareSQL();
    q->SetParamInteger(1, InternalHistoryID);
    q->Execute();
    // Both abort widgets are hidden before the fetch, so a missing row or a result that was not
    // aborted leaves them hidden.
    lAC->setVisible(false);
    lAbortComments->setVisible(false);
    // An id without a row shows an empty result rather than the values of a row that is not there.
    if (q->Fetch()) {
        // Fields used: 1 id, 4 code, 5 title, 6 questions, 7 pass rate, 8 percentage, 9 pass/fail
        // flag, 10 date/time, 13 abort flag, 14 abort comments.
        LabelID->setText(QString::number(q->FieldInteger(1)));
        LabelCourseCode->setText(q->FieldString(4));
        LabelCourseTitle->setText(q->FieldString(5));
        LabelQuestionsForCourse->setText(QString::number(q->FieldInteger(6)));
        LabelPercPassRate->setText(QString::number(q->FieldInteger(7)));
        LabelPercObtained->setText(QString::number(q->FieldInteger(8)));
        // Any value other than "F", including an empty one, shows "Passed".
        LabelPassFail->setText(q->FieldString(9) == QLatin1String("F") ? QStringLiteral("Failed")
                                                                       : QStringLiteral("Passed"));
        LabelQADateTime->setText(q->FieldString(10));
        const bool aborted = q->FieldString(13) == QLatin1String("Y");
        lAbortComments->setText(aborted ? q->FieldString(14) : QString());
        lAC->setVisible(aborted);
        lAbortComments->setVisible(aborted);
    } else {
        for (QLabel* label : {LabelID, LabelCourseCode, LabelCourseTitle, LabelQuestionsForCourse, LabelPercPassRate,
                              LabelPercObtained, LabelPassFail, LabelQADateTime, lAbortComments})
            label->clear();
    }

    const int details = pgInternalCourse->indexOf(TabSheet2);
    // Users at any other level return here with the tab hidden, and the question query never runs.
    if (CurrentSecLvl != 1) {
        pgInternalCourse->setTabVisible(details, false);
        return;
    }
    pgInternalCourse->setTabVisible(details, true);
    // Query1 still holds the history statement; it is closed before the same query is reused for
    // the questions.
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT * FROM M_TRAIN_USER_INTERNAL_QA "));
    // Built in three steps: the final text filters by the result id and orders by QuestionOrder.
    q->SetSQLText(q->GetSQLText() + QStringLiteral(" WHERE UserInternalHistoryID = ? "));
    q->SetSQLText(q->GetSQLText() + QStringLiteral(" ORDER BY QuestionOrder "));
    q->PrepareSQL();
    q->SetParamInteger(1, InternalHistoryID);
    q->Execute();
    // The grid drops to its header row before the read starts.
    ResultGrid->setRowCount(1);
    // The rows are read first and the grid grows once to hold them; a read that fails half-way still shows the
    // questions read before it.
    QList<std::array<QString, 3>> asked;
    // Copies the collected answers into grid rows 1 to n. The inner braces end the Filling object
    // before the rows are fitted.
    const auto list = [&] {
        {
            const grid::ListGrid::Filling filling(ResultGrid);
            ResultGrid->setRowCount(static_cast<int>(asked.size()) + 1);
            // Grid row n holds asked[n - 1]; its columns come from fields 3, 4 and 5 of the
            // question row.
            for (int n = 1; n <= asked.size(); ++n)
                for (int col = 0; col < 3; ++col)
                    ResultGrid->setCell(col, n, asked.at(n - 1)[static_cast<size_t>(col)]);
        }
        // Questions and answers are sentences: let each row grow to show them whole (when the tab is opened).
        ResultGrid->fitRowsToContents();
    };
    try {
        while (q->Fetch())
            asked.append({q->FieldString(3), q->FieldString(4), q->FieldString(5)});
    } catch (...) {
        list();
        throw;
    }
    list();
}
