/*
 * Tests the course-for-day window: the static parser that turns a calendar hint into at most ten
 * course ids, and the window that shows one tab page per id, filled from database rows. The
 * parametrised suite runs once per backend. SetUp seeds a vendor, two vendor courses and twenty
 * future courses. Each test then writes a hint into LabelID and shows the window modally, and
 * helpers read back a page's eight value labels and the numbers of the visible tabs. The cases
 * cover the cover panel of an empty day, page order, the ten-page cap, missing rows, an id that is
 * not a number, and a dropped table.
 */
#include "calendar/CourseDay.h"
#include "data/DataMod.h"
#include "platform/Errors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "support/TestDb.h"

#include <QFrame>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// Creates the global frmCourseForDay on first use and hands back the same object to every later
// test, so each showing must replace what the previous one left on the window.
TfrmCourseForDay& window()
{
    if (!frmCourseForDay) {
        frmCourseForDay = new TfrmCourseForDay();
        frmCourseForDay->setObjectName(QStringLiteral("frmCourseForDay"));
    }
    return *frmCourseForDay;
}

// Converts Latin-1 literals into a QStringList so that expected values can be compared directly
// with label texts.
QStringList texts(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list << QString::fromLatin1(item);
    return list;
}

} // namespace

TEST(CourseIDList, TheFirstTenIdsOfTheHint)
{
    using Ids = std::array<qint32, 10>;
    // Each case pairs a hint with the expected id array. Slots that are not listed are
    // zero-initialised, so "CAL=12" expects 12 followed by nine zeros. The cases show that the
    // "CAL=" prefix is optional, spaces after commas and a trailing comma are accepted, and only
    // the first ten ids are kept.
    struct Case
    {
        const char* list;
        Ids ids;
    } cases[] = {
        {"", {}},
        {"CAL=", {}},
        {"CAL=12", {12}},
        {"CAL=12, 15, 20", {12, 15, 20}},
        {"12,15", {12, 15}},
        {"CAL=1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // once ten are stored, what follows is not read
        {"CAL=1,2,3,4,5,6,7,8,9,10,,x", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"CAL=12,", {12}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TfrmCourseForDay::ParseCourseIDs(QString::fromLatin1(c.list)), c.ids) << c.list;
    // An empty field between two ids, a non-digit, or an empty first field each throw
    // vask::ConversionError. The earlier ",,x" case shows that this does not happen once ten ids
    // are already stored.
    for (const char* bad : {"CAL=12,,15", "CAL=1x", "CAL=, 5"})
        EXPECT_THROW(TfrmCourseForDay::ParseCourseIDs(QString::fromLatin1(bad)), vask::ConversionError) << bad;
}

class CourseForDay : public ::testing::TestWithParam<Backend>
{
protected:
    // Members initialise in declaration order, so the database for this backend exists before the
    // window is fetched and before SetUp writes rows.
    GlobalDatabase g {GetParam()};
    TfrmCourseForDay& w = window();

    void SetUp() override
    {
        // Clears the recorded message boxes so that each test counts only its own messages.
        ui::Messages::clearRecorded();
        // Vendor 1 and its course 5 are the pair that every seeded future course refers to, so
        // pages for ids 1 to 20 show both names.
        g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (1, 'Safety First Training')"));
        g.db().exec(
            QStringLiteral("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle, Cost, Discount) "
                           "VALUES (5, 1, 'First Aid Level 1', 250, 10)"));
        // A course id of another vendor: the day's course names a pair that does not exist.
        g.db().exec(
            QStringLiteral("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle, Cost, Discount) "
                           "VALUES (6, 2, 'Forklift', 900, 0)"));
        // Ids 1 to 20 all point at vendor 1 and vendor course 5 and are compulsory. Tests add
        // higher ids when they need other data.
        for (int id = 1; id <= 20; ++id)
            addCourse(id, QStringLiteral("Course %1").arg(id), 1, 5, QStringLiteral("Y"));
    }

    // NumberOfDays is id % 7 + 1. For id 12 this is 5 + 1 = 6, and for id 40 it is also 5 + 1 = 6,
    // which is why both pages expect "6".
    void addCourse(int id, const QString& title, int venID, int venCourseID, const QString& compulsory)
    {
        g.db().exec(
            QStringLiteral("INSERT INTO M_TRAIN_FUTURE (FutureID, TrainUserID, CourseTitle, VenID, VenCourseID, "
                           "WarningDate, StartDate, Compulsory, NumberOfDays, EndDate) "
                           "VALUES (?, 'JSMITH', ?, ?, ?, '2021/05/01', '2021/05/10', ?, ?, '2021/05/11')"),
            {id, title, venID, venCourseID, compulsory, id % 7 + 1});
    }

    // The hint goes into LabelID before the modal showing, which is the same label the calendar
    // fills when a day is clicked.
    void show(const QString& hint)
    {
        w.LabelID->setText(hint);
        ui::showModal(&w);
    }

    // Takes the 1-based page number (page 1 is TabCourse[0]) and reads eight lines: id, title,
    // vendor, vendor course, warning date, start date, days and compulsory.
    QStringList page(int k) const
    {
        QStringList values;
        for (int line = 0; line < 8; ++line)
            values << w.ValueLabel(k, line)->text();
        return values;
    }

    // Turns zero-based tab indices into the 1-based page numbers that page() takes.
    QList<int> visiblePages() const
    {
        QList<int> pages;
        for (int i = 0; i < TfrmCourseForDay::PageCount; ++i)
            if (w.MainPageCourse->isTabVisible(i))
                pages << i + 1;
        return pages;
    }
};

TEST_P(CourseForDay, ADayWithoutCoursesShowsTheCover)
{
    // The first showing has a course and hides the cover. The empty showing that follows must
    // therefore bring the cover back, not merely find it still visible.
    show(QStringLiteral("CAL=3"));
    EXPECT_FALSE(w.CoverPanel->isVisibleTo(&w));
    show(QString());
    EXPECT_TRUE(visiblePages().isEmpty());
    EXPECT_TRUE(w.CoverPanel->isVisibleTo(&w));
    // The cover is expected to fill the body below a 33-pixel strip at the top.
    EXPECT_EQ(w.CoverPanel->geometry(), w.Body()->rect().adjusted(0, 33, 0, 0));
    EXPECT_TRUE(w.ExitButton->isVisibleTo(&w));
    EXPECT_EQ(w.LabelPanel->text(), QStringLiteral("No Course Scheduled for this date."));
    EXPECT_TRUE(w.isMaximized());
}

TEST_P(CourseForDay, OnePagePerCourseInTheOrderOfTheHint)
{
    // A lower-case "y" in Compulsory, expected to read "No" on page 2.
    addCourse(40, QStringLiteral("Fire Warden"), 1, 5, QStringLiteral("y"));
    show(QStringLiteral("CAL=12, 40, 20"));
    EXPECT_EQ(visiblePages(), (QList<int> {1, 2, 3}));
    EXPECT_EQ(w.MainPageCourse->currentWidget(), w.TabCourse[0]);
    EXPECT_FALSE(w.CoverPanel->isVisibleTo(&w));
    EXPECT_EQ(page(1),
              texts({"12", "Course 12", "Safety First Training", "First Aid Level 1", "2021/05/01", "2021/05/10", "6",
                     "Yes"}));
    // Only a capital Y is compulsory.
    EXPECT_EQ(page(2),
              texts({"40", "Fire Warden", "Safety First Training", "First Aid Level 1", "2021/05/01", "2021/05/10", "6",
                     "No"}));
    EXPECT_EQ(page(3).first(), QStringLiteral("20"));
    // After a showing, the global CourseIDs holds the parsed ids in hint order, with the remaining
    // slots zero.
    EXPECT_EQ(CourseIDs, (std::array<qint32, 10> {12, 40, 20}));
}

TEST_P(CourseForDay, TwelveIdsGiveTenPages)
{
    show(QStringLiteral("CAL=1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12"));
    EXPECT_EQ(visiblePages(), (QList<int> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(page(10).first(), QStringLiteral("10"));
    // The tenth tab is looked up under the object name "TabCOurse10", spelled as it stands.
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("TabCOurse10")), w.TabCourse[9]);
}

TEST_P(CourseForDay, MissingRowsShowEmptyValues)
{
    // Vendor 9 has no row, so both the vendor and the vendor course stay blank. Id 51 names vendor
    // 1 with course 6, but course 6 belongs to vendor 2, so the vendor name shows while the course
    // stays blank. The course is therefore looked up by the vendor and course pair.
    addCourse(50, QStringLiteral("Unknown vendor"), 9, 5, QStringLiteral("Y"));
    addCourse(51, QStringLiteral("Other vendor's course"), 1, 6, QStringLiteral("N"));
    // 99 was deleted after the calendar marked it.
    show(QStringLiteral("CAL=99, 50, 51"));
    EXPECT_EQ(visiblePages(), (QList<int> {1, 2, 3}));
    // Id 99 has no row at all: the numeric fields read "0", the text fields are empty and
    // compulsory reads "No".
    EXPECT_EQ(page(1), texts({"0", "", "", "", "", "", "0", "No"}));
    EXPECT_EQ(page(2).mid(0, 4), texts({"50", "Unknown vendor", "", ""}));
    EXPECT_EQ(page(3).mid(0, 4), texts({"51", "Other vendor's course", "Safety First Training", ""}));
}

TEST_P(CourseForDay, AnIdThatIsNoNumberReadsNothing)
{
    // The empty field makes the parse throw. The window shows the conversion message once and no
    // page.
    show(QStringLiteral("CAL=12,,15"));
    ASSERT_EQ(ui::Messages::recorded().size(), 1);
    EXPECT_EQ(ui::Messages::recorded().first().text, QStringLiteral("'' is not a valid integer value"));
    EXPECT_TRUE(visiblePages().isEmpty());
}

TEST_P(CourseForDay, ADatabaseErrorReachesTheErrorBox)
{
    // Without the vendor course table the lookup fails. The test expects a single Error box and no
    // visible page.
    g.db().exec(QStringLiteral("DROP TABLE M_TRAIN_VENDOR_COURSE"));
    show(QStringLiteral("CAL=12"));
    ASSERT_EQ(ui::Messages::recorded().size(), 1);
    EXPECT_EQ(ui::Messages::recorded().first().kind, ui::MessageKind::Error);
    EXPECT_TRUE(visiblePages().isEmpty());
}

// Runs the suite once for each backend and names each instance after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, CourseForDay, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
