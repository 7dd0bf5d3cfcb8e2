/*
 * Tests the monthly summary window, which lists in a grid one user's future courses that overlap a
 * chosen month and totals their costs and discounts. The window takes its inputs from the globals
 * MonthSumYear, MonthSumMonth and MonthSumUserID, so show() sets all three before the modal
 * showing. SetUp seeds one vendor with two courses. addCourse stores start and end strings exactly
 * as given, which lets cases feed dates that name no day. listedIds and row read the grid back
 * from below its header row 0, and every test runs on each backend.
 */
#include "calendar/MonthSum.h"
#include "data/DataMod.h"
#include "frame/Common.h"
#include "platform/grid/ListGrid.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "support/TestDb.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <map>
#include <set>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// Makes frmCommon and then frmMonthSum once, keyed on frmMonthSum alone. Later tests reuse both
// windows, so each showing must clear the previous one's rows and totals.
TfrmMonthSum& window()
{
    if (!frmMonthSum) {
        frmCommon = new TfrmCommon();
        frmCommon->setObjectName(QStringLiteral("frmCommon"));
        frmMonthSum = new TfrmMonthSum();
        frmMonthSum->setObjectName(QStringLiteral("frmMonthSum"));
    }
    return *frmMonthSum;
}

// Converts Latin-1 literals into a QStringList for comparison with grid rows.
QStringList texts(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list << QString::fromLatin1(item);
    return list;
}

} // namespace

class MonthlySummary : public ::testing::TestWithParam<Backend>
{
protected:
    GlobalDatabase g {GetParam()};
    TfrmMonthSum& w = window();

    void SetUp() override
    {
        ui::Messages::clearRecorded();
        // Vendor 1 owns course 1 (cost 100, discount 10) and course 2 (cost 250, discount 0); the
        // totals test sums these.
        g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (1, 'Safety First Training')"));
        g.db().exec(
            QStringLiteral("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle, Cost, Discount) "
                           "VALUES (1, 1, 'Fire Warden', 100, 10)"));
        g.db().exec(
            QStringLiteral("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle, Cost, Discount) "
                           "VALUES (2, 1, 'First Aid Level 1', 250, 0)"));
    }

    // Every course gets an empty warning date, Compulsory 'Y', 3 days and the title "Course <id>".
    // By default it points at vendor 1's course 1.
    void addCourse(int id, const QString& start, const QString& end, int venID = 1, int venCourseID = 1,
                   const QString& user = QStringLiteral("JSMITH"))
    {
        g.db().exec(
            QStringLiteral("INSERT INTO M_TRAIN_FUTURE (FutureID, TrainUserID, CourseTitle, VenID, VenCourseID, "
                           "WarningDate, StartDate, Compulsory, NumberOfDays, EndDate) "
                           "VALUES (?, ?, ?, ?, ?, '', ?, 'Y', 3, ?)"),
            {id, user, QStringLiteral("Course %1").arg(id), venID, venCourseID, start, end});
    }

    // Sets the three globals the summary reads and then shows it modally.
    void show(int year, int month, const QString& user = QStringLiteral("JSMITH"))
    {
        MonthSumYear = year;
        MonthSumMonth = month;
        MonthSumUserID = user;
        ui::showModal(&w);
    }

    // Starts at row 1 because row 0 holds the column titles. Collecting into a set makes the
    // comparison ignore row order.
    std::set<int> listedIds() const
    {
        std::set<int> ids;
        for (int row = 1; row < w.ProfGrid1->rowCount(); ++row)
            ids.insert(w.ProfGrid1->cellInt(0, row));
        return ids;
    }

    // Reads every column of grid row r, so row(0) is the header.
    QStringList row(int r) const
    {
        QStringList cells;
        for (int col = 0; col < w.ProfGrid1->colCount(); ++col)
            cells << w.ProfGrid1->cellText(col, r);
        return cells;
    }
};

TEST_P(MonthlySummary, EveryCourseThatTouchesTheMonthIsListed)
{
    // A course is expected in a month when it starts on or before the month's last day and ends on
    // or after its first. Case 4 therefore depends on the month having 31 days, and case 6 ends
    // exactly on the 1st.
    struct Case
    {
        int id;
        const char* start;
        const char* end;
        bool inMarch; // March 2021: 31 days
        bool inFebruary; // February 2021: 28 days
    } cases[] = {
        {1, "2021/03/10", "2021/03/12", true, false}, // inside the month
        {2, "2021/02/20", "2021/04/05", true, true}, // over the whole month
        {3, "2021/03/01", "2021/04/03", true, false}, // from the 1st into the next month
        {4, "2021/03/31", "2021/04/02", true, false}, // from the 31st
        {5, "2021/03/30", "2021/04/01", true, false}, // from the 30th
        {6, "2021/02/25", "2021/03/01", true, true}, // ends on the 1st
        {7, "2021/03/15", "2021/03/15", true, false}, // one day
        {8, "2021/02/01", "2021/03/03", true, true}, // February into March
        {9, "2021/01/20", "2021/03/05", true, true}, // January to March
        {10, "2021/02/10", "2021/02/12", false, true}, // inside February
        {11, "2021/02/28", "2021/02/28", false, true}, // February's last day
        {12, "2021/04/01", "2021/04/03", false, false},
        {13, "2021/01/30", "2021/01/31", false, false},
        {14, "2020/03/10", "2020/03/12", false, false}, // March a year before
        // dates that name no day: never listed
        {15, "2021/02/30", "2021/03/05", false, false},
        {16, "2021/03/05", "", false, false},
        {17, "soon", "2021/03/05", false, false},
    };
    // Builds the expected id sets for both months from the per-case flags.
    std::set<int> march, february;
    for (const Case& c : cases) {
        addCourse(c.id, QString::fromLatin1(c.start), QString::fromLatin1(c.end));
        if (c.inMarch)
            march.insert(c.id);
        if (c.inFebruary)
            february.insert(c.id);
    }
    // Same days as case 1 but a different user, and it is expected in neither month.
    addCourse(30, QStringLiteral("2021/03/10"), QStringLiteral("2021/03/12"), 1, 1, QStringLiteral("OTHER"));

    // Both showings use one window, so the February list must no longer hold the March-only ids.
    show(2021, 3);
    EXPECT_EQ(listedIds(), march);
    show(2021, 2);
    EXPECT_EQ(listedIds(), february);
    // Unreadable dates such as the 30th of February, an empty end or "soon" are skipped without
    // any message box.
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
}

TEST_P(MonthlySummary, RowsAndTotals)
{
    addCourse(1, QStringLiteral("2021/03/10"), QStringLiteral("2021/03/12"), 1, 1);
    addCourse(2, QStringLiteral("2021/03/20"), QStringLiteral("2021/03/22"), 1, 2);
    // The vendor and the vendor course of this one are gone: it adds nothing to the totals.
    addCourse(3, QStringLiteral("2021/03/25"), QStringLiteral("2021/03/27"), 7, 99);
    show(2021, 3);
    // One header row plus the three courses.
    ASSERT_EQ(w.ProfGrid1->rowCount(), 4);
    EXPECT_EQ(row(0),
              texts({"ID", "Title", "Vendor", "Course", "Course Date", "Compulsary", "Days", "Costs", "Discount"}));
    const std::map<QString, QStringList> byId = {
        {QStringLiteral("1"),
         texts({"1", "Course 1", "Safety First Training", "Fire Warden", "2021/03/10", "Y", "3", "100", "10"})},
        {QStringLiteral("2"),
         texts({"2", "Course 2", "Safety First Training", "First Aid Level 1", "2021/03/20", "Y", "3", "250", "0"})},
        {QStringLiteral("3"), texts({"3", "Course 3", "Vendor NOT Listed", "", "2021/03/25", "Y", "3", "", ""})},
    };
    // Row order is not fixed, so each row is matched by its first cell, the id.
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(row(r), byId.at(row(r).first())) << r;
    // Costs are 100 + 250 = 350 and discounts 10 + 0 = 10. Course 3 has no vendor course row, so
    // it adds nothing to either total.
    EXPECT_EQ(w.LabelCosts->text(), QStringLiteral("350"));
    EXPECT_EQ(w.LabelDisc->text(), QStringLiteral("10"));
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Total Costs: R"));
    EXPECT_EQ(w.Label2->text(), QStringLiteral("Total Costs (Discount): R"));

    // The next showing starts from nothing.
    show(2021, 5);
    EXPECT_EQ(w.ProfGrid1->rowCount(), 1);
    EXPECT_EQ(w.LabelCosts->text(), QStringLiteral("0"));
    EXPECT_EQ(w.LabelDisc->text(), QStringLiteral("0"));
    // Unlike the course-for-day window, the summary is not expected to be maximised.
    EXPECT_FALSE(w.isMaximized());
}

TEST_P(MonthlySummary, ADatabaseErrorLeavesTotalsOfTheListedRows)
{
    addCourse(1, QStringLiteral("2021/03/10"), QStringLiteral("2021/03/12"));
    show(2021, 3);
    EXPECT_EQ(w.LabelCosts->text(), QStringLiteral("100"));
    // The second showing fails on the vendor course lookup.
    g.db().exec(QStringLiteral("DROP TABLE M_TRAIN_VENDOR_COURSE"));
    show(2021, 3);
    ASSERT_EQ(ui::Messages::recorded().size(), 1);
    EXPECT_EQ(ui::Messages::recorded().first().kind, ui::MessageKind::Error);
    // The totals read 0, not the 100 from the first showing, so they are reset before any row is
    // listed.
    EXPECT_EQ(w.LabelCosts->text(), QStringLiteral("0"));
    EXPECT_EQ(w.LabelDisc->text(), QStringLiteral("0"));
}

// Runs the suite once for each backend and names each instance after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, MonthlySummary, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
