#include "platform/Errors.h"
#include "platform/grid/ListGrid.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A grid of three columns: id, name, count; rows 1..n.
struct Fixture
{
    grid::ListGrid g;
    Fixture()
    {
        g.resize(400, 300);
        g.setColCount(3);
        g.setRowCount(1);
        g.setCell(0, 0, QStringLiteral("ID"));
        g.setCell(1, 0, QStringLiteral("Name"));
        g.setCell(2, 0, QStringLiteral("Count"));
        const struct
        {
            int id;
            const char* name;
            int count;
        } rows[] = {{3, "charlie", 10}, {1, "Alpha", 9}, {2, "bravo", 100}};
        for (const auto& r : rows) {
            const int row = g.rowCount();
            g.setRowCount(row + 1);
            g.setCell(0, row, r.id);
            g.setCell(1, row, QString::fromLatin1(r.name));
            g.setCell(2, row, r.count);
        }
        g.show();
    }
};

} // namespace

TEST(ListGrid, CellsHeaderAndIndexErrors)
{
    Fixture f;
    QAbstractItemModelTester tester(f.g.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(f.g.rowCount(), 4);
    EXPECT_EQ(f.g.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(f.g.cellText(2, 3), QStringLiteral("100"));
    EXPECT_EQ(f.g.cellInt(0, 1), 3);
    EXPECT_THROW(f.g.cellInt(1, 1), vask::ConversionError);
    EXPECT_THROW(f.g.cellText(3, 1), vask::GridIndexError);
    EXPECT_THROW(f.g.cellText(0, 4), vask::GridIndexError);
    EXPECT_THROW(f.g.setCell(0, -1, 1), vask::GridIndexError);

    f.g.setCellColor(1, 2, QColor(255, 0, 0));
    EXPECT_EQ(f.g.cellColor(1, 2), QColor(255, 0, 0));
    EXPECT_FALSE(f.g.cellColor(1, 1).isValid());

    // Cutting the grid to its header and growing it again gives empty cells.
    f.g.setRowCount(1);
    EXPECT_EQ(f.g.model()->rowCount(), 0);
    f.g.setRowCount(2);
    EXPECT_FALSE(f.g.cell(1, 1).isValid());
    EXPECT_FALSE(f.g.cellColor(1, 1).isValid());
}

TEST(ListGrid, HeaderClickSortsAndAddressesFollowTheDisplay)
{
    Fixture f;
    QAbstractItemModelTester tester(f.g.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    f.g.setSortOnHeaderClick(true);
    f.g.setCellColor(0, 2, QColor(0, 0, 255)); // row of "Alpha"
    QSignalSpy sorted(&f.g, &grid::ListGrid::sorted);

    auto clickHeader = [&](int col) {
        const int x = f.g.horizontalHeader()->sectionViewportPosition(col) + 5;
        QTest::mouseClick(f.g.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    };
    clickHeader(1);
    ASSERT_EQ(sorted.count(), 1);
    EXPECT_EQ(f.g.cellText(1, 1), QStringLiteral("Alpha"));
    EXPECT_EQ(f.g.cellText(1, 2), QStringLiteral("bravo"));
    EXPECT_EQ(f.g.cellInt(0, 3), 3);
    EXPECT_EQ(f.g.cellColor(0, 1), QColor(0, 0, 255)); // colours travel with their row
    EXPECT_EQ(f.g.cellText(1, 0), QStringLiteral("Name"));

    // Integers sort by value, and a second click on a column reverses it.
    clickHeader(2);
    EXPECT_EQ(f.g.cellInt(2, 1), 9);
    EXPECT_EQ(f.g.cellInt(2, 3), 100);
    clickHeader(2);
    EXPECT_EQ(f.g.cellInt(2, 1), 100);

    // An indicator put back on another column makes the next click on the sorted column ascend again.
    f.g.setSortIndicator(0, Qt::AscendingOrder);
    clickHeader(2);
    EXPECT_EQ(f.g.cellInt(2, 1), 9);

    // Without header sorting a click changes nothing.
    f.g.setSortOnHeaderClick(false);
    clickHeader(1);
    EXPECT_EQ(f.g.cellInt(2, 1), 9);
}

TEST(ListGrid, SelectionSignalsComeFromTheUserOnly)
{
    Fixture f;
    QSignalSpy selected(&f.g, &grid::ListGrid::cellSelected);
    QSignalSpy doubled(&f.g, &grid::ListGrid::cellDoubleClicked);

    f.g.selectRow(2);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(f.g.selectedRow(), 2);

    QTest::mouseClick(f.g.viewport(), Qt::LeftButton, {}, f.g.cellRect(1, 3).center());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 1);
    EXPECT_EQ(selected.at(0).at(1).toInt(), 3);
    EXPECT_EQ(f.g.selectedRow(), 3);

    QTest::keyClick(f.g.viewport(), Qt::Key_Up);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(1).at(1).toInt(), 2);

    QTest::mouseDClick(f.g.viewport(), Qt::LeftButton, {}, f.g.cellRect(0, 1).center());
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.at(0).at(1).toInt(), 1);

    // Below the last row is no data row.
    QTest::mouseDClick(f.g.viewport(), Qt::LeftButton, {}, QPoint(5, f.g.viewport()->height() - 3));
    ASSERT_EQ(doubled.count(), 2);
    EXPECT_EQ(doubled.at(1).at(1).toInt(), 0);
}

TEST(ListGrid, AFillSendsOneNoticeForAllItsCellsAlsoWhenItStopsHalfWay)
{
    Fixture f;
    QAbstractItemModelTester tester(f.g.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(f.g.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy header(f.g.model(), &QAbstractItemModel::headerDataChanged);
    try {
        const grid::ListGrid::Filling filling(&f.g);
        f.g.setCell(1, 0, QStringLiteral("Who"));
        f.g.setRowCount(7);
        for (int row = 2; row < 7; ++row)
            f.g.setCell(1, row, QStringLiteral("row %1").arg(row));
        f.g.setCellColor(2, 6, Qt::red);
        // Rows cut before the end are left out of the notice.
        f.g.setRowCount(6);
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(header.count(), 0);
        f.g.setCell(0, 9, 1); // beyond the rows: the fill stops here
    } catch (const vask::GridIndexError&) {
    }
    ASSERT_EQ(changed.count(), 1);
    const QModelIndex from = changed.at(0).at(0).value<QModelIndex>();
    const QModelIndex to = changed.at(0).at(1).value<QModelIndex>();
    // Grid rows 2 to 5 are the view's rows 1 to 4, all columns.
    EXPECT_EQ(QPoint(from.column(), from.row()), QPoint(0, 1));
    EXPECT_EQ(QPoint(to.column(), to.row()), QPoint(2, 4));
    ASSERT_EQ(header.count(), 1);
    EXPECT_EQ(f.g.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Who"));
    EXPECT_EQ(f.g.model()->data(f.g.model()->index(4, 1)).toString(), QStringLiteral("row 5"));

    // Outside a fill every cell sends its own notice again.
    f.g.setCell(1, 1, QStringLiteral("alone"));
    EXPECT_EQ(changed.count(), 2);
}

TEST(ListGrid, RowsFitTheirWrappedTextAfterWidthAndFontChanges)
{
    const QStringList texts {QStringLiteral("ok"), QStringLiteral("a long text that wraps over several lines"),
                             QStringLiteral("two\nlines")};
    const auto make = [&](int pixels, grid::ListGrid& g) {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(pixels);
        g.setFont(font);
        g.setColCount(2);
        g.setRowCount(static_cast<int>(texts.size()) + 1);
        g.setDefaultRowHeight(17);
        g.setColWidth(0, 40);
        g.setColWidth(1, 90);
        for (int row = 1; row <= texts.size(); ++row)
            g.setCell(1, row, texts.at(row - 1));
        g.fitRowsToText();
    };
    const auto heights = [&](const grid::ListGrid& g) {
        QList<int> h;
        for (int row = 1; row < g.rowCount(); ++row)
            h << g.rowHeight(row - 1);
        return h;
    };
    grid::ListGrid g;
    make(13, g);
    const QList<int> small = heights(g);
    EXPECT_EQ(small.at(0), 17);
    EXPECT_GT(small.at(1), small.at(2));
    EXPECT_GT(small.at(2), 17);

    // Wide enough for every line, and narrow again: the rows follow.
    g.setColWidth(1, 2000);
    g.fitRowsToText();
    EXPECT_EQ(heights(g), (QList<int> {17, 17, small.at(2)}));
    g.setColWidth(1, 90);
    g.fitRowsToText();
    EXPECT_EQ(heights(g), small);

    // In a larger font the grid measures afresh: as a grid made in that font does.
    QFont larger = g.font();
    larger.setPixelSize(20);
    g.setFont(larger);
    g.fitRowsToText();
    grid::ListGrid fresh;
    make(20, fresh);
    EXPECT_EQ(heights(g), heights(fresh));
    EXPECT_NE(heights(g), small);
}
