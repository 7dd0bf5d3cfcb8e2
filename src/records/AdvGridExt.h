#pragma once
// The program's result grid: made in code on a panel, columns from a header list and a width list, placed in one
// call, and its data rows coloured in alternating bands by one of nine colour schemes, reapplied after each sort.

#include "platform/grid/BandedGrid.h"

#include <QList>
#include <QStringList>

class TAdvGridExt final : public grid::BandedGrid
{
    Q_OBJECT
public:
    // The grid lives on the panel and goes with it.
    explicit TAdvGridExt(QWidget* panel);

    struct SchemeColors
    {
        QColor odd;
        QColor even;
        QColor selection;
    };
    // Colours of a scheme; any number outside 2..8 gives those of scheme 0.
    static SchemeColors ColorsOf(int scheme);

    // Number of the colour scheme last applied.
    int Scheme = 0;

    // Column count := the longer list; captions are appended to the header list (a second call adds behind the
    // first ones); widths go to columns 0, 1, ... A failure keeps the columns set up so far.
    void SetupColumns(const QStringList& headers, const QList<int>& widths);
    // Top, left, width and height, then the alignment, which may override the size.
    void SetPlacement(int top, int left, int width, int height, grid::Align align);
    // Bands the data rows (odd rows, even rows) and sets the selection colour with its rectangle.
    void ApplyScheme(int scheme);

private:
    void ClickSort(int col);
};
