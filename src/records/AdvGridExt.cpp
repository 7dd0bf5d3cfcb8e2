/*
 * Builds the result grid on its panel and keeps its row banding. The constructor sets up a
 * one-by-one sortable grid and connects the grid's sorted signal to ClickSort, which reapplies the
 * scheme stored in Scheme through ApplyScheme. ColorsOf maps a scheme number to its three colours.
 * SetupColumns and SetPlacement shape the grid once it exists.
 */
#include "records/AdvGridExt.h"

#include "platform/Errors.h"

#include <QHeaderView>
#include <algorithm>

TAdvGridExt::TAdvGridExt(QWidget* panel)
    : grid::BandedGrid(panel)
{
    setAlign(grid::Align::None);
    setVisible(true);
    setFixedCols(0);
    setGridLineWidth(1);
    setSortOnHeaderClick(true);
    setSortIndicatorShown(true);
    setSortIndexShown(true);
    Scheme = 0;
    // Each sort reorders the rows, so the banding is redone from Scheme, which starts at 0.
    connect(this, &grid::ListGrid::sorted, this, &TAdvGridExt::ClickSort);
    setRowCount(1);
    setColumnCount(1);
    // The sort starts on the first column; the rows stay in fill order until the user sorts.
    horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
}

TAdvGridExt::SchemeColors TAdvGridExt::ColorsOf(int scheme)
{
    switch (scheme) {
    case 2:
        return {QColor(196, 255, 196), QColor(62, 255, 62), QColor(101, 202, 0)};
    case 3:
        return {QColor(255, 255, 210), QColor(255, 255, 155), QColor(221, 221, 0)};
    case 4:
        return {QColor(255, 202, 202), QColor(255, 81, 81), QColor(225, 0, 0)};
    case 5:
        return {QColor(255, 210, 255), QColor(255, 155, 205), QColor(255, 0, 128)};
    case 6:
        return {QColor(255, 220, 185), QColor(255, 174, 94), QColor(253, 82, 0)};
    case 7:
        return {QColor(240, 120, 0), QColor(204, 102, 0), QColor(135, 65, 0)};
    case 8:
        return {QColor(210, 209, 208), QColor(155, 153, 151), QColor(118, 116, 114)};
    default:
        return {QColor(225, 239, 255), QColor(182, 202, 234), QColor(23, 23, 255)};
    }
}

void TAdvGridExt::SetupColumns(const QStringList& headers, const QList<int>& widths)
{
    try {
        // The count follows the longer list: 3 captions and 5 widths give 5 columns.
        setColumnCount(static_cast<int>(std::max(headers.size(), widths.size())));
        for (const QString& caption : headers)
            appendColumnHeader(caption);
        for (int i = 0; i < widths.size(); ++i)
            setColWidth(i, widths.at(i));
    } catch (const vask::Error&) {
        // The columns set up so far stay.
    }
}

void TAdvGridExt::SetPlacement(int top, int left, int width, int height, grid::Align align)
{
    move(x(), top);
    move(left, y());
    resize(width, this->height());
    resize(this->width(), height);
    setAlign(align);
}

void TAdvGridExt::ApplyScheme(int scheme)
{
    Scheme = scheme;
    const SchemeColors colors = ColorsOf(scheme);
    // Row 0 is left out. From row 1 on, odd rows take the odd colour and even rows the even one,
    // so rows 1, 2 and 3 go odd, even, odd.
    for (int r = 1; r < rowCount(); ++r)
        setRowColor(r, r % 2 == 1 ? colors.odd : colors.even);
    setSelectionColor(colors.selection);
    setSelectionRectangle(true);
}

void TAdvGridExt::ClickSort(int)
{
    ApplyScheme(Scheme);
}
