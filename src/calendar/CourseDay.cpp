#include "calendar/CourseDay.h"

#include "calendar/CalendarPanel.h"
#include "data/DataMod.h"
#include "platform/dates/DateEngine.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

std::array<qint32, 10> CourseIDs {};
TfrmCourseForDay* frmCourseForDay = nullptr;

namespace {

const char* const kValueNames[8] = {"LabelID",       "LabelTitle",      "LabelVenID",   "LabelCourseID",
                                    "LabelWarnDate", "LabelCourseDate", "LabelNomDays", "LabelComp"};
const char* const kCaptions[8]
    = {"ID:", "Title:", "Vendor:", "Course:", "Warn Date:", "Course Date:", "Number Of Days:", "Compulsory:"};

} // namespace

TfrmCourseForDay::TfrmCourseForDay(QWidget* parent)
    : TfrmVBase(parent)
{
    setWindowTitle(QStringLiteral("Course Details"));
    SetClientSize(782, 470);
    QWidget* body = Body();
    body->installEventFilter(this);

    LabelID = new QLabel(body);
    LabelID->setObjectName(QStringLiteral("LabelID"));
    LabelID->setVisible(false);

    Panel2 = new QFrame(body);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setFrameShadow(QFrame::Raised);
    Panel2->setGeometry(0, 0, 782, 33);
    calendar::alignTop(Panel2);
    ExitButton = calendar::makeExitButton(Panel2);
    connect(ExitButton, &QToolButton::clicked, this, ui::guard([this] { ExitButtonClick(); }));

    MainPageCourse = new QTabWidget(body);
    MainPageCourse->setObjectName(QStringLiteral("MainPageCourse"));
    MainPageCourse->setGeometry(8, 40, 769, 313);
    QFont bold = MainPageCourse->font();
    bold.setBold(true);
    bold.setPixelSize(11);
    MainPageCourse->setFont(bold);
    for (int k = 1; k <= PageCount; ++k) {
        auto* page = new QWidget();
        // The tenth page has always been spelt so.
        page->setObjectName(k == 10 ? QStringLiteral("TabCOurse10") : QStringLiteral("TabCourse%1").arg(k));
        MainPageCourse->addTab(page, QStringLiteral("Course %1").arg(k));
        TabCourse[static_cast<size_t>(k - 1)] = page;
        for (int line = 0; line < 8; ++line) {
            const int top = 8 + 24 * line;
            QString caption = QString::fromLatin1(kCaptions[line]);
            if (line == 7 && k > 1)
                caption = QStringLiteral("Compulsary:");
            auto* name = new QLabel(caption, page);
            name->setGeometry(0, top, 105, 17);
            name->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            const QString valueName = QString::fromLatin1(kValueNames[line]) + QString::number(k);
            auto* value = new QLabel(valueName, page);
            value->setObjectName(valueName);
            value->setGeometry(110, top, 640, 17);
            m_values[static_cast<size_t>(k - 1)][static_cast<size_t>(line)] = value;
        }
    }

    CoverPanel = new QFrame(body);
    CoverPanel->setObjectName(QStringLiteral("CoverPanel"));
    CoverPanel->setFrameShape(QFrame::StyledPanel);
    CoverPanel->setFrameShadow(QFrame::Raised);
    CoverPanel->setAutoFillBackground(true);
    CoverPanel->setGeometry(208, 368, 569, 49);
    LabelPanel = new QLabel(QStringLiteral("No Course Scheduled for this date."), CoverPanel);
    LabelPanel->setObjectName(QStringLiteral("LabelPanel"));
    QFont notice = LabelPanel->font();
    notice.setBold(true);
    notice.setPixelSize(32);
    LabelPanel->setFont(notice);
    LabelPanel->adjustSize();
    LabelPanel->move(8, 8);
}

bool TfrmCourseForDay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Body() && event->type() == QEvent::Resize && m_coverFills)
        fitCoverPanel();
    return TfrmVBase::eventFilter(watched, event);
}

void TfrmCourseForDay::fitCoverPanel()
{
    // The cover fills the window below the top bar, so that the close button stays in reach.
    CoverPanel->setGeometry(Body()->rect().adjusted(0, Panel2->height(), 0, 0));
    // The notice stands in the middle of the covered window.
    LabelPanel->move((CoverPanel->width() - LabelPanel->width()) / 2,
                     (CoverPanel->height() - LabelPanel->height()) / 2);
}

std::array<qint32, 10> TfrmCourseForDay::ParseCourseIDs(const QString& list)
{
    std::array<qint32, 10> ids {};
    size_t stored = 0;
    QString collected;
    const qsizetype equals = list.indexOf(u'=');
    for (qsizetype i = equals + 1; i < list.size(); ++i) {
        const QChar c = list.at(i);
        if (c == u',') {
            if (stored < ids.size()) {
                ids[stored++] = dates::textToInt(collected);
                collected.clear();
            }
        } else if (c != u' ') {
            collected += c;
        }
    }
    if (!collected.isEmpty() && stored < ids.size())
        ids[stored] = dates::textToInt(collected);
    return ids;
}

void TfrmCourseForDay::FormShow()
{
    ui::placeOn800x565(this);
    ui::maximize(this);
    for (int i = 0; i < PageCount; ++i)
        MainPageCourse->setTabVisible(i, false);
    CourseIDs.fill(0);
    CourseIDs = ParseCourseIDs(LabelID->text());

    bool shown = false;
    TVASKQuery* q = DataWrapper->Query0;
    TVASKQuery* q1 = DataWrapper->Query1;
    for (int k = 1; k <= PageCount; ++k) {
        const qint32 id = CourseIDs[static_cast<size_t>(k - 1)];
        if (id <= 0)
            continue;
        q->CloseSQL();
        q->SetSQLText(QStringLiteral("SELECT * FROM M_TRAIN_FUTURE WHERE FutureID=? "));
        q->PrepareSQL();
        q->SetParamInteger(1, id);
        q->Execute();
        // A course deleted meanwhile still gets its page, read from the empty result (0 and empty texts).
        q->Fetch();
        const QString idText = QString::number(q->FieldInteger(1));
        const QString title = q->FieldString(3);
        const qint32 venID = q->FieldInteger(4);
        const qint32 venCourseID = q->FieldInteger(5);

        q1->CloseSQL();
        q1->SetSQLText(QStringLiteral("SELECT * FROM M_TRAIN_VENDOR WHERE VENID = ? "));
        q1->PrepareSQL();
        q1->SetParamInteger(1, venID);
        q1->Execute();
        const QString vendor = q1->Fetch() ? q1->FieldString(2) : QString();

        q1->CloseSQL();
        q1->SetSQLText(QStringLiteral("SELECT * FROM M_TRAIN_VENDOR_COURSE WHERE VENID = ? AND VENCOURSEID=? "));
        q1->PrepareSQL();
        q1->SetParamInteger(1, venID);
        q1->SetParamInteger(2, venCourseID);
        q1->Execute();
        const QString course = q1->Fetch() ? q1->FieldString(3) : QString();

        const QString compulsory
            = q->FieldString(8) == QStringLiteral("Y") ? QStringLiteral("Yes") : QStringLiteral("No");
        FillCourseTab(k, idText, title, vendor, course, q->FieldString(6), q->FieldString(7),
                      QString::number(q->FieldInteger(9)), compulsory);
        shown = true;
    }
    MainPageCourse->setCurrentWidget(TabCourse[0]);
    if (!shown) {
        m_coverFills = true;
        fitCoverPanel();
        CoverPanel->setVisible(true);
        CoverPanel->raise();
    } else {
        CoverPanel->setVisible(false);
    }
}

void TfrmCourseForDay::ExitButtonClick()
{
    close();
}

void TfrmCourseForDay::FillCourseTab(int k, const QString& IDText, const QString& Title, const QString& Vendor,
                                     const QString& Course, const QString& WarnDate, const QString& CourseDate,
                                     const QString& Days, const QString& Compulsory)
{
    MainPageCourse->setTabVisible(k - 1, true);
    const QString values[8] = {IDText, Title, Vendor, Course, WarnDate, CourseDate, Days, Compulsory};
    for (int line = 0; line < 8; ++line)
        ValueLabel(k, line)->setText(values[line]);
}
