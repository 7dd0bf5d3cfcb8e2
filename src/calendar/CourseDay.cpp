/*
 * Shows one calendar day's planned courses, one tab page per course. FormShow hides every page,
 * parses the list in LabelID into the global CourseIDs, reads the courses, their vendors and their
 * vendor courses in batched statements, and fills the page of each non-zero entry through
 * FillCourseTab. When no page was filled, a cover with a notice hides the pages, and from then on
 * every resize of the body refits it through the event filter.
 */
#include "calendar/CourseDay.h"

#include "calendar/CalendarPanel.h"
#include "data/DataMod.h"
#include "frame/Common.h"
#include "platform/dates/DateEngine.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"

#include <QEvent>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>

// Written by each showing of the day window; entry k-1 belongs to page k.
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
    // Each page holds eight caption and value rows 24 pixels apart: row 0 at top 8, row 7
    // (compulsory) at 8 + 24 × 7 = 176.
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
            // Until its page is filled, a value label shows its own object name, for example
            // "LabelTitle3".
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
    // A first placement only; fitCoverPanel sizes the cover to the whole window once a showing
    // finds no course.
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
    // Only after a showing found no course does a resize move the cover; before that the hidden
    // cover keeps its size.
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
    // Entries not reached stay 0, which FormShow reads as no course.
    std::array<qint32, 10> ids {};
    size_t stored = 0;
    QString collected;
    // The ids start after the first "="; without one, indexOf gives -1 and the whole text is read.
    const qsizetype equals = list.indexOf(u'=');
    for (qsizetype i = equals + 1; i < list.size(); ++i) {
        const QChar c = list.at(i);
        // A comma closes the item collected so far, and once ten ids are stored further items are
        // ignored. Blanks are dropped anywhere, so "CAL=12, 15" gives 12 and 15 with the rest 0.
        if (c == u',') {
            if (stored < ids.size()) {
                ids[stored++] = dates::textToInt(collected);
                collected.clear();
            }
        } else if (c != u' ') {
            collected += c;
        }
    }
    // The last item has no comma after it; a trailing comma leaves nothing collected, so it adds
    // no id.
    if (!collected.isEmpty() && stored < ids.size())
        ids[stored] = dates::textToInt(collected);
    return ids;
}

void TfrmCourseForDay::FormShow()
{
    ui::placeOn800x565(this);
    ui::maximize(this);
    // All pages start hidden so that none from a previous day stays visible; FillCourseTab shows
    // again only those filled now.
    for (int i = 0; i < PageCount; ++i)
        MainPageCourse->setTabVisible(i, false);
    CourseIDs.fill(0);
    CourseIDs = ParseCourseIDs(LabelID->text());

    // The day's courses, their vendors and their vendor courses: one statement each, for up to ten courses.
    QList<qint32> ids;
    // Zero entries and repeated ids are left out of the statements; a repeated id still gets a
    // page of its own below.
    for (const qint32 id : CourseIDs)
        if (id > 0 && !ids.contains(id))
            ids << id;
    struct Future
    {
        qint32 id = 0, venID = 0, venCourseID = 0, days = 0;
        QString title, warnDate, courseDate, compulsory;
    };
    QHash<qint32, Future> futures;
    FetchInBatches(*DataWrapper->Query0, QStringLiteral("SELECT * FROM M_TRAIN_FUTURE WHERE FutureID IN (%1) "), ids,
                   [&](TVASKQuery& q) {
                       // When a FutureID comes back in several rows, the first one read is kept.
                       if (!futures.contains(q.FieldInteger(1)))
                           futures.insert(q.FieldInteger(1),
                                          Future {q.FieldInteger(1), q.FieldInteger(4), q.FieldInteger(5),
                                                  q.FieldInteger(9), q.FieldString(3), q.FieldString(6),
                                                  q.FieldString(7), q.FieldString(8)});
                   });
    // A course deleted meanwhile still gets its page, read as from an empty result (0 and empty texts); its vendor
    // and course are then looked for by the ids 0.
    TNameCache names;
    QList<qint32> courseIds;
    for (const qint32 id : std::as_const(ids)) {
        const Future f = futures.value(id);
        names.AddVendor(f.venID);
        if (!courseIds.contains(f.venCourseID))
            courseIds << f.venCourseID;
    }
    names.Fetch();
    // A vendor course is the vendor's own: the first row of the id that names the same vendor.
    QHash<qint32, QList<std::pair<qint32, QString>>> courses;
    FetchInBatches(*DataWrapper->Query1,
                   QStringLiteral("SELECT VenCourseID, VenID, CourseTitle FROM M_TRAIN_VENDOR_COURSE "
                                  "WHERE VenCourseID IN (%1) "),
                   courseIds, [&](TVASKQuery& q) {
                       // A vendor course row without a vendor cannot match any course's vendor and
                       // is skipped.
                       if (!q.FieldIsNull(2))
                           courses[q.FieldInteger(1)].append({q.FieldInteger(2), q.FieldString(3)});
                   });
    const auto courseTitle = [&](qint32 venID, qint32 venCourseID) {
        for (const auto& [vendor, title] : courses.value(venCourseID))
            if (vendor == venID)
                return title;
        return QString();
    };

    bool shown = false;
    for (int k = 1; k <= PageCount; ++k) {
        // Page k shows entry k-1 of the list, so a zero entry leaves its page hidden while later
        // pages are still shown.
        const qint32 id = CourseIDs[static_cast<size_t>(k - 1)];
        if (id <= 0)
            continue;
        const Future f = futures.value(id);
        // Only a stored "Y" reads as Yes; any other value, an empty one included, shows No.
        FillCourseTab(k, QString::number(f.id), f.title, names.VendorName(f.venID, QString()),
                      courseTitle(f.venID, f.venCourseID), f.warnDate, f.courseDate, QString::number(f.days),
                      f.compulsory == QStringLiteral("Y") ? QStringLiteral("Yes") : QStringLiteral("No"));
        shown = true;
    }
    MainPageCourse->setCurrentWidget(TabCourse[0]);
    // With nothing shown, the cover is fitted and raised above the tab pages; m_coverFills keeps
    // it fitted on later resizes.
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
    // Showing the tab here is what makes a page visible again after FormShow hid them all.
    MainPageCourse->setTabVisible(k - 1, true);
    const QString values[8] = {IDText, Title, Vendor, Course, WarnDate, CourseDate, Days, Compulsory};
    for (int line = 0; line < 8; ++line)
        ValueLabel(k, line)->setText(values[line]);
}
