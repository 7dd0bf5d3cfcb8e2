/*
 * Tests the training calendar window. It holds fifteen month grids of day panels starting two
 * months before today, marks courses onto those panels, and opens two further windows. The first
 * tests drive the grid methods directly through markOn, which resets panels, fills the months
 * around a date, replaces TrainCourses and marks. Later tests show the window over a database with
 * a fixed clock and script clicks through queued ModalRunner players, which the expected
 * shown-window lists tie one to each modal showing, in order. markedPanels reads back every
 * coloured or hinted panel and checks its colour, and expand builds expected maps from day ranges.
 */
#include "calendar/CourseDay.h"
#include "calendar/MonthSum.h"
#include "calendar/TrainCalendar.h"
#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/dates/Clock.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "support/TestDb.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <set>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// The program's windows, made once as the program makes them.
TfrmTrainCalendar& calendarWindow()
{
    // A static flag builds all four global windows exactly once per process. Both the plain tests
    // and the fixture tests then share the same calendar.
    static bool made = false;
    if (!made) {
        made = true;
        frmCommon = new TfrmCommon();
        frmCommon->setObjectName(QStringLiteral("frmCommon"));
        frmTrainCalendar = new TfrmTrainCalendar();
        frmTrainCalendar->setObjectName(QStringLiteral("frmTrainCalendar"));
        frmCourseForDay = new TfrmCourseForDay();
        frmCourseForDay->setObjectName(QStringLiteral("frmCourseForDay"));
        frmMonthSum = new TfrmMonthSum();
        frmMonthSum->setObjectName(QStringLiteral("frmMonthSum"));
    }
    return *frmTrainCalendar;
}

// Finds a grid's index from names such as "Prev2", "Now" or "Next8", and returns -1 when no grid
// has the name.
int gridIndex(const QString& name)
{
    for (int g = 0; g < TfrmTrainCalendar::GridCount; ++g)
        if (TfrmTrainCalendar::GridName(g) == name)
            return g;
    return -1;
}

// A grid's captions, one text per week row: "||||||1" is a row holding only the 1st, in column 7.
QStringList rowTexts(const TfrmTrainCalendar& cal, int grid)
{
    QStringList rows;
    // Rows 1 to 6 and columns 1 to 7 are one-based, matching DayPanel. The cases place a month
    // that begins on a Saturday with its 1st in column 7, so column 1 is Sunday.
    for (int row = 1; row <= 6; ++row) {
        QStringList cells;
        for (int col = 1; col <= 7; ++col)
            cells << cal.DayPanel(grid, col, row)->caption();
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList texts(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list << QString::fromLatin1(item);
    return list;
}

// range(2, 8) gives "2|3|4|5|6|7|8", one full week row in the rowTexts format.
QString range(int from, int to)
{
    QStringList days;
    for (int d = from; d <= to; ++d)
        days << QString::number(d);
    return days.join(u'|');
}

// Every marked panel as "Grid day" -> hint; a marked panel without a day shows as "Grid (col,row)". Colours are
// checked against the hints on the way: aqua for one id, red for more.
std::map<QString, QString> markedPanels(const TfrmTrainCalendar& cal)
{
    std::map<QString, QString> marked;
    for (int g = 0; g < TfrmTrainCalendar::GridCount; ++g) {
        for (int row = 1; row <= 6; ++row) {
            for (int col = 1; col <= 7; ++col) {
                const calendar::Panel* p = cal.DayPanel(g, col, row);
                // A panel counts as unmarked only when it has the face colour and an empty hint. A
                // colour without a hint, or a hint without a colour, is still reported.
                if (p->color() == ui::btnFace() && p->hint().isEmpty())
                    continue;
                // Uses the caption as the key, or "(col,row)" for a blank panel, so a mark that
                // lands on a panel holding no day appears as its own entry.
                const QString key = TfrmTrainCalendar::GridName(g) + u' '
                    + (p->caption().isEmpty() ? QStringLiteral("(%1,%2)").arg(col).arg(row) : p->caption());
                marked[key] = p->hint();
                // A comma in the hint means more than one id. For example, "CAL=12, 15" must be
                // red and "CAL=12" aqua.
                const bool several = p->hint().contains(u',');
                EXPECT_EQ(p->color(), several ? ui::red() : ui::aqua()) << key.toStdString();
            }
        }
    }
    return marked;
}

struct Marks
{
    const char* grid;
    int from, to;
    const char* hint;
};

// Expands each range into one key per day. For example, {"Prev2", 30, 31, "CAL=1"} gives "Prev2
// 30" and "Prev2 31", both mapped to "CAL=1".
std::map<QString, QString> expand(std::initializer_list<Marks> marks)
{
    std::map<QString, QString> expected;
    for (const Marks& m : marks)
        for (int d = m.from; d <= m.to; ++d)
            expected[QString::fromLatin1(m.grid) + u' ' + QString::number(d)] = QString::fromLatin1(m.hint);
    return expected;
}

// Installs a fixed clock at 10:30 on the given day for the fixture's lifetime and uninstalls it in
// the destructor. set() moves the day without reinstalling.
class ClockFixture
{
public:
    explicit ClockFixture(const QDate& today)
        : m_clock(QDateTime(today, QTime(10, 30)))
    {
        dates::Clock::install(&m_clock);
    }
    ~ClockFixture() { dates::Clock::install(nullptr); }
    void set(const QDate& today) { m_clock.set(QDateTime(today, QTime(10, 30))); }

private:
    dates::FixedClock m_clock;
};

// Fills the grids around a day and marks a course table, as a showing does after its reading.
void markOn(TfrmTrainCalendar& cal, const QDate& today, const std::vector<TrainCl>& courses)
{
    // Reset comes first so that colours and hints from an earlier case do not survive. The global
    // TrainCourses is replaced before MarkAllCourses reads it.
    cal.ResetDayPanels();
    cal.FillAllMonths(today);
    TrainCourses = courses;
    cal.MarkAllCourses();
}

} // namespace

// ---- month grids ---------------------------------------------------------------------------------------------

TEST(MonthGrids, DaysStandUnderTheirWeekdays)
{
    TfrmTrainCalendar& cal = calendarWindow();
    // The cases cover the layout limits. A 31-day month starting on a Saturday needs six rows,
    // with 30 and 31 in row 6. One starting on a Friday leaves the 31st alone in row 6. A 28-day
    // February starting on a Sunday fills exactly four rows. A leap February holds 29.
    struct Case
    {
        QDate today;
        const char* grid;
        const char* caption;
        QStringList rows;
    } cases[] = {
        // 31 days beginning on a Saturday, shown on the 31st
        {QDate(2021, 5, 31),
         "Now",
         "May 2021",
         {QStringLiteral("||||||1"), range(2, 8), range(9, 15), range(16, 22), range(23, 29),
          QStringLiteral("30|31|||||")}},
        // 31 days beginning on a Friday: the 31st alone in row 6
        {QDate(2021, 1, 15),
         "Now",
         "January 2021",
         {QStringLiteral("|||||1|2"), range(3, 9), range(10, 16), range(17, 23), range(24, 30),
          QStringLiteral("31||||||")}},
        // common February beginning on a Sunday: rows 5 and 6 empty
        {QDate(2015, 2, 10),
         "Now",
         "February 2015",
         {range(1, 7), range(8, 14), range(15, 21), range(22, 28), QStringLiteral("||||||"), QStringLiteral("||||||")}},
        // leap February, two months ahead of a December
        {QDate(2023, 12, 31),
         "Next2",
         "February 2024",
         {QStringLiteral("||||1|2|3"), range(4, 10), range(11, 17), range(18, 24), QStringLiteral("25|26|27|28|29||"),
          QStringLiteral("||||||")}},
        // a month whose first day is a Sunday, one back from the 31st
        {QDate(2021, 9, 30),
         "Prev1",
         "August 2021",
         {range(1, 7), range(8, 14), range(15, 21), range(22, 28), QStringLiteral("29|30|31||||"),
          QStringLiteral("||||||")}},
    };
    // The same window serves every case, so the empty rows expected for the February cases also
    // prove that filling clears captions left by earlier months.
    for (const Case& c : cases) {
        markOn(cal, c.today, {});
        const int g = gridIndex(QString::fromLatin1(c.grid));
        EXPECT_EQ(cal.DescPanel(g)->caption(), QString::fromLatin1(c.caption)) << c.caption;
        EXPECT_EQ(rowTexts(cal, g), c.rows) << c.caption;
    }
}

// Starting in January checks that the two earlier grids fall in the previous year. Starting on the
// 31st checks that every following grid still gets the next month, February included.
TEST(MonthGrids, FifteenConsecutiveMonthsFromTwoBack)
{
    TfrmTrainCalendar& cal = calendarWindow();
    struct Case
    {
        QDate today;
        std::initializer_list<const char*> captions;
    } cases[] = {
        // January: the months before are last year's
        {QDate(2022, 1, 1),
         {"November 2021", "December 2021", "January 2022", "February 2022", "March 2022", "April 2022", "May 2022",
          "June 2022", "July 2022", "August 2022", "September 2022", "October 2022", "November 2022", "December 2022",
          "January 2023"}},
        // the 31st: no month is skipped
        {QDate(2021, 3, 31),
         {"January 2021", "February 2021", "March 2021", "April 2021", "May 2021", "June 2021", "July 2021",
          "August 2021", "September 2021", "October 2021", "November 2021", "December 2021", "January 2022",
          "February 2022", "March 2022"}},
    };
    for (const Case& c : cases) {
        markOn(cal, c.today, {});
        QStringList captions;
        for (int g = 0; g < TfrmTrainCalendar::GridCount; ++g)
            captions << cal.DescPanel(g)->caption();
        EXPECT_EQ(captions, texts(c.captions)) << c.today.toString(Qt::ISODate).toStdString();
    }
}

// ---- course marking --------------------------------------------------------------------------------------------

TEST(CourseMarking, CoursesAcrossMonthsGridsAndBookings)
{
    TfrmTrainCalendar& cal = calendarWindow();
    // Grids from March 2021 (31 days) and April (30) to May 2022.
    const QDate today(2021, 5, 15);
    // Builds a TrainCl from an id, an empty second field, a start string and a number of days.
    auto c = [](qint32 id, const char* date, qint32 days) {
        return TrainCl {id, QString(), QString::fromLatin1(date), days};
    };
    struct Case
    {
        const char* what;
        std::vector<TrainCl> courses;
        std::map<QString, QString> expected;
    } cases[] = {
        {"3 days from the 30th",
         {c(1, "2021/03/30", 3)},
         expand({{"Prev2", 30, 31, "CAL=1"}, {"Prev1", 1, 1, "CAL=1"}})},
        {"1 day on the 31st", {c(1, "2021/03/31", 1)}, expand({{"Prev2", 31, 31, "CAL=1"}})},
        {"ends on the month's last day", {c(1, "2021/04/29", 2)}, expand({{"Prev1", 29, 30, "CAL=1"}})},
        {"70 days from the first grid's 1st",
         {c(7, "2021/03/01", 70)},
         expand({{"Prev2", 1, 31, "CAL=7"}, {"Prev1", 1, 30, "CAL=7"}, {"Now", 1, 9, "CAL=7"}})},
        {"across the year's end",
         {c(3, "2021/12/30", 5)},
         expand({{"Next7", 30, 31, "CAL=3"}, {"Next8", 1, 3, "CAL=3"}})},
        {"starts before the first grid", {c(1, "2021/02/20", 40)}, {}},
        {"starts after the last grid", {c(1, "2022/06/01", 5)}, {}},
        {"cut off at the last grid's end", {c(1, "2022/05/30", 10)}, expand({{"Next12", 30, 31, "CAL=1"}})},
        {"0 and negative days", {c(1, "2021/05/10", 0), c(2, "2021/05/10", -5), c(3, "2021/05/31", -40)}, {}},
        {"ids 0 and below are never marked", {c(0, "2021/05/10", 1), c(-3, "2021/05/11", 1)}, {}},
        {"double and triple bookings",
         {c(12, "2021/05/10", 2), c(15, "2021/05/11", 2), c(20, "2021/05/11", 1)},
         expand({{"Now", 10, 10, "CAL=12"}, {"Now", 11, 11, "CAL=12, 15, 20"}, {"Now", 12, 12, "CAL=15"}})},
        {"start dates that name no day are skipped",
         {c(1, "2021/13/01", 3), c(2, "next week", 2), c(3, "2021/04/31", 1), c(4, "", 1), c(5, "2021/05/20", 1)},
         expand({{"Now", 20, 20, "CAL=5"}})},
    };
    // All cases share one today and one window, and markOn resets the panels between them.
    for (const Case& k : cases) {
        markOn(cal, today, k.courses);
        EXPECT_EQ(markedPanels(cal), k.expected) << k.what;
    }
}

TEST(CourseMarking, AbsurdLengthsStopAtTheLastGrid)
{
    TfrmTrainCalendar& cal = calendarWindow();
    // The length is the largest qint32.
    markOn(cal, QDate(2021, 5, 15), {TrainCl {9, QString(), QStringLiteral("2021/03/01"), 2147483647}});
    std::map<QString, QString> expected;
    QDate month(2021, 3, 1);
    // Expects every day of all fifteen grids, walking the months from March with daysInMonth, so
    // 30-day months and February get their true counts and nothing past the last grid is marked.
    for (int g = 0; g < TfrmTrainCalendar::GridCount; ++g, month = month.addMonths(1))
        for (int d = 1; d <= month.daysInMonth(); ++d)
            expected[TfrmTrainCalendar::GridName(g) + u' ' + QString::number(d)] = QStringLiteral("CAL=9");
    EXPECT_EQ(markedPanels(cal), expected);
}

TEST(TopBar, SpansTheMaximisedCalendarWindows)
{
    // A local window, so the global frmCourseForDay used by other tests is left untouched.
    TfrmCourseForDay day;
    for (TfrmVBase* w : std::initializer_list<TfrmVBase*> {&calendarWindow(), &day}) {
        auto* bar = w->findChild<QFrame*>(QStringLiteral("Panel2"));
        ASSERT_NE(bar, nullptr);
        // The bar keeps its designed height at the new size and must start at the origin and span
        // the body's full width.
        const int height = bar->height();
        const QSize designed = w->size();
        w->resize(1264, 740);
        w->show();
        EXPECT_EQ(bar->geometry(), QRect(0, 0, w->Body()->width(), height)) << w->objectName().toStdString();
        // The body is as wide as the 1264-pixel window.
        EXPECT_EQ(w->Body()->width(), 1264);
        w->hide();
        // Restores the designed size so later tests see the windows as built.
        w->resize(designed);
    }
}

// ---- the window over the database --------------------------------------------------------------------------------

class CalendarWindow : public ::testing::TestWithParam<Backend>
{
protected:
    GlobalDatabase g {GetParam()};
    // The clock is installed before the calendar is fetched, with today set to the 31st of May.
    ClockFixture clock {QDate(2021, 5, 31)};
    TfrmTrainCalendar& cal = calendarWindow();

    void SetUp() override
    {
        // The calendar loads only the courses of CurrentUserID. Clearing the queued players and
        // the shown list keeps one test's script from running in another.
        CurrentUserID = QStringLiteral("JSMITH");
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearPlayers();
        ui::ModalRunner::clearShown();
    }
    void TearDown() override { CurrentUserID.clear(); }

    // EndDate is left empty. Marking works from StartDate and NumberOfDays, as the TrainCl cases
    // above show.
    void addCourse(int id, const QString& user, const QString& start, int days)
    {
        g.db().exec(
            QStringLiteral("INSERT INTO M_TRAIN_FUTURE (FutureID, TrainUserID, CourseTitle, VenID, VenCourseID, "
                           "WarningDate, StartDate, Compulsory, NumberOfDays, EndDate) "
                           "VALUES (?, ?, ?, 1, 1, '', ?, 'Y', ?, '')"),
            {id, user, QStringLiteral("Course %1").arg(id), start, days});
    }

    // Shows the calendar; the player acts while it is open.
    void show(const std::function<void(TfrmTrainCalendar&)>& player = {})
    {
        // The player is captured by reference and runs while the calendar is open, so its
        // assertions see the shown state.
        ui::ModalRunner::queuePlayer([&](ui::Form*) {
            if (player)
                player(cal);
        });
        ui::showModal(&cal);
    }

    // Returns the panel in the named grid whose caption is the given day, or nullptr when the
    // month has no such day.
    calendar::Panel* dayPanel(const char* grid, int day)
    {
        const int g = gridIndex(QString::fromLatin1(grid));
        for (int row = 1; row <= 6; ++row)
            for (int col = 1; col <= 7; ++col)
                if (cal.DayPanel(g, col, row)->caption() == QString::number(day))
                    return cal.DayPanel(g, col, row);
        return nullptr;
    }
};

TEST_P(CalendarWindow, ShowingMarksTheUsersCoursesInRowOrder)
{
    addCourse(15, QStringLiteral("JSMITH"), QStringLiteral("2021/05/10"), 2);
    addCourse(12, QStringLiteral("JSMITH"), QStringLiteral("2021/05/11"), 1);
    addCourse(30, QStringLiteral("OTHER"), QStringLiteral("2021/05/20"), 1);
    // The 30th of February names no day. Course 40 is still loaded into TrainCourses but marks
    // nothing, and the other user's course 30 is not loaded at all.
    addCourse(40, QStringLiteral("JSMITH"), QStringLiteral("2021/02/30"), 1);
    show();
    const std::set<qint32> loaded = [] {
        std::set<qint32> ids;
        for (const TrainCl& t : TrainCourses)
            ids.insert(t.TrainID);
        return ids;
    }();
    EXPECT_EQ(loaded, (std::set<qint32> {12, 15, 40}));
    std::map<QString, QString> marked = markedPanels(cal);
    // Only the 10th (course 15) and the 11th (courses 15 and 12) are marked.
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[QStringLiteral("Now 10")], QStringLiteral("CAL=15"));
    // The hint follows the order in which the rows came.
    QStringList order;
    // The expected hint is built from the order of TrainCourses, so it holds whatever row order a
    // backend returns.
    for (const TrainCl& t : TrainCourses)
        if (t.TrainID == 12 || t.TrainID == 15)
            order << QString::number(t.TrainID);
    EXPECT_EQ(marked[QStringLiteral("Now 11")], QStringLiteral("CAL=") + order.join(QStringLiteral(", ")));
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
    EXPECT_TRUE(cal.isMaximized());
}

TEST_P(CalendarWindow, MoreThan250CoursesAreAllMarked)
{
    // 300 one-day courses over the 31 days of May: day d holds the ids d, d + 31, d + 62, ...
    g.db().exec(QStringLiteral("DELETE FROM M_TRAIN_FUTURE"));
    for (int id = 1; id <= 300; ++id)
        addCourse(id, QStringLiteral("JSMITH"),
                  QStringLiteral("2021/05/%1").arg((id - 1) % 31 + 1, 2, 10, QLatin1Char('0')), 1);
    show();
    EXPECT_EQ(TrainCourses.size(), 300u);
    // Day 1 holds 10 ids (1 to 280), day 21 holds 10 (21 to 300) and day 31 holds 9 (31 to 279).
    // All of them are well past one id, so every panel must be red.
    for (const int day : {1, 21, 31}) {
        QStringList ids;
        for (int id = day; id <= 300; id += 31)
            ids << QString::number(id);
        const calendar::Panel* p = dayPanel("Now", day);
        EXPECT_EQ(p->hint(), QStringLiteral("CAL=") + ids.join(QStringLiteral(", "))) << day;
        EXPECT_EQ(p->color(), ui::red());
    }
}

TEST_P(CalendarWindow, EachShowingStartsAfresh)
{
    addCourse(1, QStringLiteral("JSMITH"), QStringLiteral("2021/05/31"), 1);
    show([](TfrmTrainCalendar& c) {
        // Label2 opens the previous-months group and Panel124 closes it. The last click on
        // LabelShowHide opens it again and another tab is selected, so the next showing has state
        // to undo.
        QTest::mouseClick(c.Label2, Qt::LeftButton);
        EXPECT_TRUE(c.GroupPrevious->isVisible());
        EXPECT_EQ(c.LabelShowHide->text(), QStringLiteral("Hide"));
        QTest::mouseClick(c.Panel124, Qt::LeftButton);
        EXPECT_FALSE(c.GroupPrevious->isVisible());
        EXPECT_EQ(c.LabelShowHide->text(), QStringLiteral("Show"));
        QTest::mouseClick(c.LabelShowHide, Qt::LeftButton);
        c.PageControlNextMonths->setCurrentIndex(3);
    });
    EXPECT_EQ(dayPanel("Now", 31)->hint(), QStringLiteral("CAL=1"));
    // With the 1st of May in column 7, the 31st falls in column 2 of row 6.
    EXPECT_EQ(cal.DayPanel(gridIndex(QStringLiteral("Now")), 2, 6)->caption(), QStringLiteral("31"));

    // A month later, with the course gone: every grid moves on and nothing stays marked.
    g.db().exec(QStringLiteral("DELETE FROM M_TRAIN_FUTURE"));
    // Moving today to the 1st of June shifts every grid one month on.
    clock.set(QDate(2021, 6, 1));
    show([](TfrmTrainCalendar& c) {
        EXPECT_FALSE(c.GroupPrevious->isVisible());
        EXPECT_EQ(c.LabelShowHide->text(), QStringLiteral("Show"));
        // A fresh showing is expected to hide the group, read "Show" and return to TabSheet13.
        EXPECT_EQ(c.PageControlNextMonths->currentWidget(), c.TabSheet13);
    });
    EXPECT_EQ(cal.DescPanel(gridIndex(QStringLiteral("Now")))->caption(), QStringLiteral("June 2021"));
    // June 2021 has 30 days: the panel that held the 31st of May is empty now.
    EXPECT_EQ(cal.DayPanel(gridIndex(QStringLiteral("Now")), 2, 6)->caption(), QString());
    EXPECT_TRUE(markedPanels(cal).empty());
    EXPECT_TRUE(TrainCourses.empty());
}

TEST_P(CalendarWindow, DayPanelsShowTheirMarkingOnTheScreen)
{
    addCourse(1, QStringLiteral("JSMITH"), QStringLiteral("2021/05/10"), 2);
    addCourse(2, QStringLiteral("JSMITH"), QStringLiteral("2021/05/11"), 1);
    // The colour in a corner of the panel, away from its caption.
    const auto shown = [this](int day) { return QColor(dayPanel("Now", day)->grab().toImage().pixel(1, 1)); };
    // The pixels are read inside the player because grab renders the panel while the window is
    // shown.
    show([&](TfrmTrainCalendar&) {
        EXPECT_EQ(shown(10), ui::aqua());
        EXPECT_EQ(shown(11), ui::red());
        EXPECT_EQ(shown(12), ui::btnFace());
    });
    // The next showing without the courses shows the days unmarked again.
    g.db().exec(QStringLiteral("DELETE FROM M_TRAIN_FUTURE"));
    show([&](TfrmTrainCalendar&) {
        for (const int day : {10, 11})
            EXPECT_EQ(shown(day), ui::btnFace()) << day;
    });
}

TEST_P(CalendarWindow, ADayHandsItsHintToTheCourseForDayWindow)
{
    // Two one-day courses on the 10th leave the 11th with no course.
    addCourse(12, QStringLiteral("JSMITH"), QStringLiteral("2021/05/10"), 1);
    addCourse(15, QStringLiteral("JSMITH"), QStringLiteral("2021/05/10"), 1);
    QStringList handed;
    // Each queued record player runs as one course-for-day window opens, and copies the hint that
    // window received.
    auto record = [&handed](ui::Form*) { handed << frmCourseForDay->LabelID->text(); };
    ui::ModalRunner::queuePlayer([&](ui::Form*) {
        QTest::mouseClick(dayPanel("Now", 10), Qt::LeftButton);
        QTest::mouseClick(dayPanel("Now", 11), Qt::LeftButton);
        // a panel that holds no day opens the window too
        QTest::mouseClick(cal.DayPanel(gridIndex(QStringLiteral("Now")), 1, 1), Qt::LeftButton);
    });
    ui::ModalRunner::queuePlayer(record);
    ui::ModalRunner::queuePlayer(record);
    ui::ModalRunner::queuePlayer(record);
    ui::showModal(&cal);
    ASSERT_EQ(handed.size(), 3);
    // The order of the two ids follows row order, so either order is accepted.
    EXPECT_TRUE(handed[0] == QStringLiteral("CAL=12, 15") || handed[0] == QStringLiteral("CAL=15, 12"));
    EXPECT_EQ(handed[1], QString());
    EXPECT_EQ(handed[2], QString());
    EXPECT_EQ(ui::ModalRunner::shown(),
              texts({"frmTrainCalendar", "frmCourseForDay", "frmCourseForDay", "frmCourseForDay"}));
}

TEST_P(CalendarWindow, AMonthCaptionOpensItsSummary)
{
    QString title;
    ui::ModalRunner::queuePlayer(
        [&](ui::Form*) { QTest::mouseClick(cal.DescPanel(gridIndex(QStringLiteral("Next8"))), Qt::LeftButton); });
    ui::ModalRunner::queuePlayer([&](ui::Form* f) { title = f->windowTitle(); });
    ui::showModal(&cal);
    EXPECT_EQ(title, QStringLiteral("Monthly Summary - January 2022"));
    // The summary's globals are set from the clicked grid's month and the current user before it
    // opens.
    EXPECT_EQ(MonthSumMonth, 1);
    EXPECT_EQ(MonthSumYear, 2022);
    EXPECT_EQ(MonthSumUserID, QStringLiteral("JSMITH"));
    EXPECT_EQ(ui::ModalRunner::shown(), texts({"frmTrainCalendar", "frmMonthSum"}));
}

TEST_P(CalendarWindow, ADatabaseErrorLeavesTheGridsFilledAndUnmarked)
{
    // Loading the courses fails, but the grids are still expected to show May with no panel
    // marked.
    g.db().exec(QStringLiteral("DROP TABLE M_TRAIN_FUTURE"));
    show();
    ASSERT_EQ(ui::Messages::recorded().size(), 1);
    EXPECT_EQ(ui::Messages::recorded().first().kind, ui::MessageKind::Error);
    EXPECT_EQ(cal.DescPanel(gridIndex(QStringLiteral("Now")))->caption(), QStringLiteral("May 2021"));
    EXPECT_TRUE(markedPanels(cal).empty());
}

// Runs the database-backed suite once for each backend and names each instance after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, CalendarWindow, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
