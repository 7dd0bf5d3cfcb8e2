/*
 * Tests for TAdvGridExt: its defaults when built on a panel, how SetPlacement sizes it with and
 * without client alignment, how SetupColumns sizes columns and adds captions, and the row bands
 * and selection colours of ApplyScheme. Fixture builds a shown panel holding a three-column grid
 * and writes the given values into column 0, one new row each. The grid starts with one header
 * row, so data rows begin at row 1. A header click sorts the rows and bands them again with the
 * scheme applied last.
 */
#include "records/AdvGridExt.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A panel with a result grid of three columns and the given first-column values as data rows.
struct Fixture
{
    // Declared before g, so the panel exists when the grid is created with it as parent, and Qt's
    // parent deletes the grid.
    QWidget panel;
    TAdvGridExt* g;
    explicit Fixture(const QStringList& values = {})
    {
        panel.resize(500, 300);
        g = new TAdvGridExt(&panel);
        // Client alignment overrides the four placement numbers, so the grid fills the panel.
        g->SetPlacement(1, 1, 1, 1, grid::Align::Client);
        g->SetupColumns(
            {QStringLiteral("Question Asked"), QStringLiteral("Correct Answer"), QStringLiteral("User Answer")},
            {150, 150, 150});
        // Each value adds one row after the header row, so three values give rowCount 4 with the
        // values on rows 1 to 3.
        for (const QString& v : values) {
            const int row = g->rowCount();
            g->setRowCount(row + 1);
            g->setCell(0, row, v);
        }
        // Shown so the header is laid out and can receive the mouse clicks sent by clickHeader.
        panel.show();
    }
    void clickHeader(int col)
    {
        // Five pixels right of the section's left edge and five down, in header viewport
        // coordinates, so the click lands inside section col.
        const int x = g->horizontalHeader()->sectionViewportPosition(col) + 5;
        QTest::mouseClick(g->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    }
};

} // namespace

TEST(TAdvGridExt, CreatedOnItsPanelWithOneHeaderRowAndAlignedToFillIt)
{
    QWidget panel;
    panel.resize(400, 250);
    auto* g = new TAdvGridExt(&panel);
    EXPECT_EQ(g->parentWidget(), &panel);
    EXPECT_EQ(g->Scheme, 0);
    EXPECT_EQ(g->rowCount(), 1);
    EXPECT_EQ(g->colCount(), 1);
    EXPECT_EQ(g->fixedCols(), 0);
    EXPECT_TRUE(g->sortOnHeaderClick());
    EXPECT_EQ(g->horizontalHeader()->sortIndicatorSection(), 0);

    // Without an alignment the placement is what was asked for.
    g->SetPlacement(10, 20, 100, 50, grid::Align::None);
    // The expectation shows the first two arguments are taken as top and then left: 10 becomes y
    // and 20 becomes x.
    EXPECT_EQ(g->geometry(), QRect(20, 10, 100, 50));
    // Filling the parent overrides the size, and follows the parent when it grows.
    g->SetPlacement(1, 1, 1, 1, grid::Align::Client);
    EXPECT_EQ(g->geometry(), panel.contentsRect());
    panel.show();
    panel.resize(600, 300);
    // The grid grows with its parent after the resize, not only at the SetPlacement call.
    EXPECT_EQ(g->size(), QSize(600, 300));
}

TEST(TAdvGridExt, SetupColumnsTakesTheLongerListAndAppendsCaptions)
{
    QWidget panel;
    auto* g = new TAdvGridExt(&panel);
    // Taken before any setup, so columns that get no width can be compared with it.
    const int defaultWidth = g->colWidth(0);
    g->SetupColumns({QStringLiteral("A"), QStringLiteral("B")}, {50, 60, 70, 80});
    EXPECT_EQ(g->colCount(), 4);
    EXPECT_EQ(g->cellText(1, 0), QStringLiteral("B"));
    // Column 3 gets a width but no caption, so its header cell is empty.
    EXPECT_EQ(g->cellText(3, 0), QString());
    EXPECT_EQ(g->colWidth(3), 80);

    QWidget panel2;
    auto* h = new TAdvGridExt(&panel2);
    h->SetupColumns({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {40});
    EXPECT_EQ(h->colCount(), 3);
    EXPECT_EQ(h->colWidth(0), 40);
    EXPECT_EQ(h->colWidth(2), defaultWidth);
    // A second call adds its captions behind the first ones: the first captions stay on the first columns.
    h->SetupColumns({QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")}, {});
    EXPECT_EQ(h->colCount(), 4);
    // Captions accumulate across calls (3 plus 4 gives 7), while the header row shows the first
    // colCount of them: A on column 0 and D on column 3.
    EXPECT_EQ(h->columnHeaders().size(), 7);
    EXPECT_EQ(h->cellText(0, 0), QStringLiteral("A"));
    EXPECT_EQ(h->cellText(3, 0), QStringLiteral("D"));
}

TEST(TAdvGridExt, ApplySchemeBandsRowsAndOutOfRangeNumbersGiveSchemeZero)
{
    // Schemes 1, 9 and -1 expect the same colours as scheme 0, while Scheme still stores the
    // number that was passed in.
    const struct
    {
        int scheme;
        QColor odd, even, selection;
    } cases[] = {
        {0, QColor(225, 239, 255), QColor(182, 202, 234), QColor(23, 23, 255)},
        {1, QColor(225, 239, 255), QColor(182, 202, 234), QColor(23, 23, 255)},
        {9, QColor(225, 239, 255), QColor(182, 202, 234), QColor(23, 23, 255)},
        {-1, QColor(225, 239, 255), QColor(182, 202, 234), QColor(23, 23, 255)},
        {2, QColor(196, 255, 196), QColor(62, 255, 62), QColor(101, 202, 0)},
        {3, QColor(255, 255, 210), QColor(255, 255, 155), QColor(221, 221, 0)},
        {4, QColor(255, 202, 202), QColor(255, 81, 81), QColor(225, 0, 0)},
        {5, QColor(255, 210, 255), QColor(255, 155, 205), QColor(255, 0, 128)},
        {6, QColor(255, 220, 185), QColor(255, 174, 94), QColor(253, 82, 0)},
        {7, QColor(240, 120, 0), QColor(204, 102, 0), QColor(135, 65, 0)},
        {8, QColor(210, 209, 208), QColor(155, 153, 151), QColor(118, 116, 114)},
    };
    for (const auto& c : cases) {
        Fixture f({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        f.g->ApplyScheme(c.scheme);
        EXPECT_EQ(f.g->Scheme, c.scheme);
        for (int col = 0; col < 3; ++col) {
            // Rows 1 and 3 take the odd colour and row 2 the even one, in every column.
            EXPECT_EQ(f.g->cellColor(col, 1), c.odd) << c.scheme;
            EXPECT_EQ(f.g->cellColor(col, 2), c.even) << c.scheme;
            EXPECT_EQ(f.g->cellColor(col, 3), c.odd) << c.scheme;
        }
        EXPECT_FALSE(f.g->cellColor(0, 0).isValid()) << "the header row keeps its own look";
        EXPECT_EQ(f.g->selectionColor(), c.selection) << c.scheme;
        // The selection colour is also written into the active palette's Highlight role.
        EXPECT_EQ(f.g->palette().color(QPalette::Active, QPalette::Highlight), c.selection);
        EXPECT_TRUE(f.g->selectionRectangle());
    }

    // A grid with only its header row gets the selection look and no bands.
    Fixture empty;
    empty.g->ApplyScheme(4);
    EXPECT_EQ(empty.g->rowCount(), 1);
    EXPECT_EQ(empty.g->selectionColor(), QColor(225, 0, 0));
    EXPECT_TRUE(empty.g->selectionRectangle());
}

TEST(TAdvGridExt, BandsAppearOnlyAfterAClickSortAndFollowTheNewOrder)
{
    Fixture f({QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")});
    // Fatal mode makes any model inconsistency during the sort end the test at once.
    QAbstractItemModelTester tester(f.g->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int r = 1; r < 4; ++r)
        EXPECT_FALSE(f.g->cellColor(0, r).isValid()) << r;
    // Before any scheme or sort, there are no bands and no selection rectangle.
    EXPECT_FALSE(f.g->selectionRectangle());

    f.clickHeader(0);
    // The first click sorts ascending, so c, a, b becomes a, b, c.
    EXPECT_EQ(f.g->cellText(0, 1), QStringLiteral("a"));
    // No scheme was applied, so the sort bands the rows with scheme 0, the default.
    const auto colours = TAdvGridExt::ColorsOf(0);
    EXPECT_EQ(f.g->cellColor(0, 1), colours.odd);
    EXPECT_EQ(f.g->cellColor(0, 2), colours.even);
    EXPECT_EQ(f.g->cellColor(2, 3), colours.odd);

    // The scheme last applied is the one a sort reapplies; row 1 is odd again whichever row landed there.
    f.g->ApplyScheme(3);
    f.clickHeader(0);
    // The second click reverses the order, so c comes back to row 1 and takes scheme 3's odd
    // colour.
    EXPECT_EQ(f.g->cellText(0, 1), QStringLiteral("c"));
    EXPECT_EQ(f.g->cellColor(0, 1), TAdvGridExt::ColorsOf(3).odd);
    EXPECT_EQ(f.g->cellColor(0, 2), TAdvGridExt::ColorsOf(3).even);
}
