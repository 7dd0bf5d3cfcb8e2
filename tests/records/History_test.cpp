/*
 * Tests the history list window on every backend. showHistory sets the user, queues a player that
 * makes its checks while the modal window is open, and shows the window. The tests cover the
 * header row, external rows followed by internal ones, cell colours and pass/fail texts, and which
 * record window a double click opens. That window is caught by a further queued player, which
 * reads the globals it was given. They also cover the selection across sorts and refills, and
 * check that the number of statements does not grow with the number of rows.
 */
#include "platform/grid/ListGrid.h"
#include "records/HistoryFixture.h"

#include <QHeaderView>
#include <QTest>

using testsupport::Backend;

namespace {

class HistoryList : public HistoryWindows
{
protected:
    // Shows the history of a user; the player looks at the window while it is open.
    void showHistory(const QString& user, const std::function<void(TfrmHistory*)>& player)
    {
        HistoryUserID = user;
        // player is captured by reference, so the queued player must run inside showModal, before
        // showHistory returns.
        ui::ModalRunner::queuePlayer([&](ui::Form* f) { player(static_cast<TfrmHistory*>(f)); });
        ui::showModal(frmHistory);
    }
    // The search starts at row 1 because row 0 is the header. On no match it adds a non-fatal
    // failure and returns 0, the header row.
    static int rowOf(grid::ListGrid* g, int col, const QString& text)
    {
        for (int r = 1; r < g->rowCount(); ++r)
            if (g->cellText(col, r) == text)
                return r;
        ADD_FAILURE() << "no row with " << text.toStdString();
        return 0;
    }
    static void doubleClick(grid::ListGrid* g, int row)
    {
        // The pointer goes to the centre of the column 2 cell, so the double click lands inside
        // that row.
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->cellRect(2, row).center());
    }
    static void clickHeader(grid::ListGrid* g, int col)
    {
        // The offset of 5 pixels keeps the click inside the section rather than on its edge.
        const int x = g->horizontalHeader()->sectionViewportPosition(col) + 5;
        QTest::mouseClick(g->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    }
};

// These are the colours the list is expected to give: one background for each kind of row, and one
// colour each for a passed and a failed result.
const QColor kExternal(0xA8, 0xA8, 0xFF);
const QColor kInternal(0xFF, 0x9B, 0xCD);
const QColor kGreen(0, 0x80, 0);
const QColor kRed(0xFF, 0, 0);

} // namespace

// JSMITH owns externals 10 to 14 and internals 5 to 7, so the grid should have 1 header row, 5
// external rows and 3 internal rows, 9 in all. MBROWN's external 15 and internal 8 stay out.
TEST_P(HistoryList, ExternalRowsThenInternalRowsWithTheirColoursAndResults)
{
    vendor(1, QStringLiteral("Safety First"));
    course(1, 1, QStringLiteral("First Aid"));
    external({.id = 10, .perc = 86, .passed = QStringLiteral("Y")});
    // Vendor 99 and course 98 have no rows, which should give the "not known" texts, and the
    // passed text is empty.
    external({.id = 11,
              .vendorId = 99,
              .courseId = 98,
              .to = QStringLiteral("2025/10/10"),
              .perc = 45,
              .passed = QStringLiteral("")});
    external({.id = 12, .passed = QStringLiteral("N")});
    external({.id = 13, .passed = QVariant(QMetaType(QMetaType::QString))});
    // A lowercase "y" is expected to fail (row 5 below), so the comparison is case-sensitive.
    external({.id = 14, .passed = QStringLiteral("y")});
    external({.id = 15, .user = QStringLiteral("MBROWN")});
    internal({.id = 5, .obtained = 50, .passFail = QStringLiteral("F")});
    internal({.id = 6, .title = QStringLiteral("Document Control"), .obtained = 80, .passFail = QStringLiteral("P")});
    internal({.id = 7, .passFail = QStringLiteral("")});
    internal({.id = 8, .user = QStringLiteral("MBROWN"), .passFail = QStringLiteral("P")});

    showHistory(QStringLiteral("JSMITH"), [&](TfrmHistory* w) {
        grid::ListGrid* g = w->ProfGridHistory;
        ASSERT_EQ(g->rowCount(), 9);
        const QStringList headers = {QStringLiteral("ID"),         QStringLiteral("Vendor"),
                                     QStringLiteral("Course"),     QStringLiteral("Date Finished"),
                                     QStringLiteral("Percentage"), QStringLiteral("Pass/Fail")};
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(g->cellText(c, 0), headers.at(c));

        // Known vendor and course; the percentage as the text stored, the id as a number.
        EXPECT_EQ(g->cell(0, 1), QVariant(10));
        EXPECT_EQ(g->cellText(1, 1), QStringLiteral("Safety First"));
        EXPECT_EQ(g->cellText(2, 1), QStringLiteral("First Aid"));
        EXPECT_EQ(g->cellText(3, 1), QStringLiteral("2026/03/20"));
        EXPECT_EQ(g->cell(4, 1).typeId(), QMetaType::QString);
        EXPECT_EQ(g->cellText(4, 1), QStringLiteral("86"));
        EXPECT_EQ(g->cellText(1, 2), QStringLiteral("Vendor not known"));
        EXPECT_EQ(g->cellText(2, 2), QStringLiteral("Course not known"));

        // Only "Y" passes an external course, only "P" an internal attempt.
        const struct
        {
            int row;
            const char* result;
        } results[] = {{1, "Passed"}, {2, "Failed"}, {3, "Failed"}, {4, "Failed"},
                       {5, "Failed"}, {6, "Failed"}, {7, "Passed"}, {8, "Failed"}};
        for (const auto& r : results) {
            EXPECT_EQ(g->cellText(5, r.row), QLatin1String(r.result)) << r.row;
            EXPECT_EQ(g->cellColor(5, r.row), QLatin1String(r.result) == QLatin1String("Passed") ? kGreen : kRed)
                << r.row;
        }

        // Internal rows follow the external ones; their percentage is a whole number.
        EXPECT_EQ(g->cellInt(0, 6), 5);
        EXPECT_EQ(g->cellText(1, 6), QStringLiteral("INTERNAL"));
        EXPECT_EQ(g->cellText(2, 7), QStringLiteral("Document Control"));
        EXPECT_EQ(g->cellText(3, 6), QStringLiteral("2026/06/02"));
        EXPECT_EQ(g->cell(4, 7), QVariant(80));

        for (int c = 1; c <= 4; ++c) {
            EXPECT_EQ(g->cellColor(c, 1), kExternal);
            EXPECT_EQ(g->cellColor(c, 5), kExternal);
            EXPECT_EQ(g->cellColor(c, 6), kInternal);
            EXPECT_EQ(g->cellColor(c, 8), kInternal);
        }
        // The ID column gets no colour at all, only columns 1 to 4 do.
        EXPECT_FALSE(g->cellColor(0, 1).isValid());
        // With rows present, the selected row starts at the first data row.
        EXPECT_EQ(HistoryGridRow, 1);
    });
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
}

// Only MBROWN has history, so JSMITH's list is the header alone and the selected row is 0. Neither
// a real double click nor a direct call to the handler may open a window: only frmHistory appears
// as shown.
TEST_P(HistoryList, NoHistoryGivesTheHeaderRowAloneAndADoubleClickOpensNothing)
{
    external({.id = 1, .user = QStringLiteral("MBROWN")});
    showHistory(QStringLiteral("JSMITH"), [&](TfrmHistory* w) {
        grid::ListGrid* g = w->ProfGridHistory;
        EXPECT_EQ(g->rowCount(), 1);
        EXPECT_EQ(HistoryGridRow, 0);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
        w->ProfGridHistoryDblClick();
    });
    EXPECT_EQ(ui::ModalRunner::shown(), QStringList {QStringLiteral("frmHistory")});
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
}

// Each recordOpened queues one player for the next modal window. The expected order follows from
// the sort on the course column: Asbestos Awareness (internal 5) comes first, Zebra Crossing Duty
// is course 2 of external 10, and First Aid is course 1 of external 11.
TEST_P(HistoryList, DoubleClickOpensTheRecordOfTheRowsKindAlsoAfterASort)
{
    vendor(1, QStringLiteral("Safety First"));
    course(1, 1, QStringLiteral("First Aid"));
    course(2, 1, QStringLiteral("Zebra Crossing Duty"));
    external({.id = 10, .courseId = 2});
    external({.id = 11, .courseId = 1});
    internal({.id = 5, .title = QStringLiteral("Asbestos Awareness")});
    internal({.id = 6, .title = QStringLiteral("Manual Handling")});

    // The opened windows report what they were asked to show.
    QStringList opened;
    auto recordOpened = [&] {
        ui::ModalRunner::queuePlayer([&](ui::Form* f) {
            // The player tells the windows apart by comparing the form with the global pointer. An
            // external record reports its mode and id, an internal one only its id.
            opened << (f == frmTrainHistory ? QStringLiteral("external %1 %2").arg(TrainHistoryMode).arg(TrainHistoryID)
                                            : QStringLiteral("internal %1").arg(InternalHistoryID));
        });
    };

    showHistory(QStringLiteral("JSMITH"), [&](TfrmHistory* w) {
        grid::ListGrid* g = w->ProfGridHistory;
        clickHeader(g, 2);
        ASSERT_EQ(g->cellText(2, 1), QStringLiteral("Asbestos Awareness"));
        recordOpened();
        doubleClick(g, 1);
        recordOpened();
        doubleClick(g, rowOf(g, 2, QStringLiteral("Zebra Crossing Duty")));
        recordOpened();
        doubleClick(g, rowOf(g, 2, QStringLiteral("First Aid")));

        // The selected record moves with a sort: a double click that finds no row under the pointer acts on it,
        // not on whatever now stands at its old row number.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->cellRect(2, rowOf(g, 2, QStringLiteral("Manual Handling"))).center());
        clickHeader(g, 2);
        ASSERT_NE(g->cellText(2, HistoryGridRow), QString());
        EXPECT_EQ(g->cellText(2, HistoryGridRow), QStringLiteral("Manual Handling"));
        recordOpened();
        // The handler is called with no row under the pointer, so it must act on the selected
        // record, Manual Handling, which is internal 6.
        w->ProfGridHistoryDblClick();
    });
    EXPECT_EQ(opened,
              (QStringList {QStringLiteral("internal 5"), QStringLiteral("external UPDATE 10"),
                            QStringLiteral("external UPDATE 11"), QStringLiteral("internal 6")}));
    EXPECT_TRUE(ui::Messages::recorded().isEmpty()) << ui::Messages::recordedTexts().join(u'\n').toStdString();
}

// The first showing selects row 3. The second showing clicks below the rows and double-clicks
// there. The third shows MBROWN, who has a single row, where a stale row 3 would not exist.
TEST_P(HistoryList, ARefillStartsOnTheFirstRowAndAShorterListNeverOpensAStaleRow)
{
    external({.id = 10});
    external({.id = 11});
    external({.id = 12});
    internal({.id = 5, .user = QStringLiteral("MBROWN")});
    QStringList opened;
    showHistory(QStringLiteral("JSMITH"), [&](TfrmHistory* w) {
        grid::ListGrid* g = w->ProfGridHistory;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->cellRect(2, 3).center());
        EXPECT_EQ(HistoryGridRow, 3);
    });
    // A click beside the rows clears the selection: a double click there opens nothing.
    showHistory(QStringLiteral("JSMITH"), [&](TfrmHistory* w) {
        grid::ListGrid* g = w->ProfGridHistory;
        // This point has the x of column 2 but sits near the viewport's bottom, below the last of
        // the three rows.
        const QPoint below(g->cellRect(2, 3).center().x(), g->viewport()->height() - 5);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, below);
        EXPECT_EQ(g->selectionModel()->selectedRows().size(), 0);
        ui::ModalRunner::queuePlayer([&](ui::Form*) { opened << QString::number(TrainHistoryID); });
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, below);
        // The player that was never used is removed, so it cannot fire for a window opened later.
        ui::ModalRunner::clearPlayers();
    });
    EXPECT_TRUE(opened.isEmpty());
    // After a refill the selected row must be 1 again, and the handler opens internal 5 rather
    // than the row 3 selected earlier.
    showHistory(QStringLiteral("MBROWN"), [&](TfrmHistory* w) {
        EXPECT_EQ(w->ProfGridHistory->rowCount(), 2);
        EXPECT_EQ(HistoryGridRow, 1);
        EXPECT_EQ(w->ProfGridHistory->selectedRow(), 1);
        ui::ModalRunner::queuePlayer([&](ui::Form*) { opened << QString::number(InternalHistoryID); });
        w->ProfGridHistoryDblClick();
    });
    EXPECT_EQ(opened, QStringList {QStringLiteral("5")});
}

// Each call inserts count/2 external and count/2 internal rows for JSMITH, and a vendor and course
// only for odd i. For count 10 that gives 5 of each kind, 11 grid rows and vendors 1, 3 and 5. Row
// 1 (i=1) therefore shows "Vendor 1", and row 2 (i=2) shows "Course not known".
TEST_P(HistoryList, StatementsOfAShowingStayTheSameForTenAndForAThousandRows)
{
    // Every external row names a vendor and a course of its own, half of them without a row of their own.
    const auto statementsFor = [&](int count) {
        // The tables are cleared so the second call reuses ids 1 onward on empty tables.
        for (const char* table :
             {"M_TRAIN_USER_HISTORY", "M_TRAIN_USER_INTERNAL_HISTORY", "M_TRAIN_VENDOR", "M_TRAIN_VENDOR_COURSE"})
            g.db().exec(QStringLiteral("DELETE FROM ") + QString::fromLatin1(table));
        QList<QVariantList> externals, internals, vendors, courses;
        for (int i = 1; i <= count / 2; ++i) {
            externals << QVariantList {i,  QStringLiteral("JSMITH"), i, i, QStringLiteral("2026/03/20"),
                                       80, QStringLiteral("Y")};
            internals << QVariantList {
                i,  QStringLiteral("JSMITH"), QStringLiteral("Course %1").arg(i), QStringLiteral("2026/06/02"),
                75, QStringLiteral("P")};
            if (i % 2) {
                vendors << QVariantList {i, QStringLiteral("Vendor %1").arg(i)};
                courses << QVariantList {i, i, QStringLiteral("Course %1").arg(i)};
            }
        }
        g.db().insertRows(QStringLiteral("M_TRAIN_USER_HISTORY"),
                          QStringLiteral("UserHistoryID, TrainUserID, VenID, VenCourseID, ToDate, CoursePerc, "
                                         "CoursePassed"),
                          externals);
        g.db().insertRows(QStringLiteral("M_TRAIN_USER_INTERNAL_HISTORY"),
                          QStringLiteral("UserInternalHistoryID, TrainUserID, CourseTitle, QADate, PercObtained, "
                                         "PassFail"),
                          internals);
        g.db().insertRows(QStringLiteral("M_TRAIN_VENDOR"), QStringLiteral("VenID, VenName"), vendors);
        g.db().insertRows(QStringLiteral("M_TRAIN_VENDOR_COURSE"), QStringLiteral("VenCourseID, VenID, CourseTitle"),
                          courses);
        // Only the showing is counted, not the deletes and inserts above.
        const quint64 before = db::statementsExecuted();
        showHistory(QStringLiteral("JSMITH"), [&](TfrmHistory* w) {
            grid::ListGrid* g = w->ProfGridHistory;
            ASSERT_EQ(g->rowCount(), count + 1);
            EXPECT_EQ(g->cellText(1, 1), QStringLiteral("Vendor 1"));
            EXPECT_EQ(g->cellText(2, 2), QStringLiteral("Course not known"));
        });
        return db::statementsExecuted() - before;
    };
    // Equal counts for 10 and 1000 rows mean the window issues no statement per row, for example
    // no lookup per vendor or course.
    EXPECT_EQ(statementsFor(10), statementsFor(1000));
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryList, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
