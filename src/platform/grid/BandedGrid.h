#pragma once
// The result grid: a list grid whose header captions come from a column-header list, that can be aligned in its
// parent like a docked control, and that paints its selection in a colour of its own, optionally framed by a
// rectangle. Header clicks sort the rows (see ListGrid::sorted for the event after a sort).

#include "platform/grid/ListGrid.h"

#include <QStringList>

namespace grid {

// How a control sits in its parent: where it is put, or docked to an edge, or filling the parent.
enum class Align { None, Top, Bottom, Left, Right, Client };

class BandedGrid : public ListGrid
{
    Q_OBJECT
public:
    explicit BandedGrid(QWidget* parent = nullptr);

    // Captions of the header row, column by column; a column beyond the list has no caption, an entry beyond
    // the columns is kept for when the grid widens.
    QStringList columnHeaders() const { return m_columnHeaders; }
    void appendColumnHeader(const QString& caption);
    void clearColumnHeaders();
    // Column count that keeps the header captions of the list.
    void setColumnCount(int cols);

    void setSelectionColor(const QColor& color);
    QColor selectionColor() const { return m_selectionColor; }
    // Frames the selected row with a rectangle.
    void setSelectionRectangle(bool on);
    bool selectionRectangle() const { return m_selectionRectangle; }

    // Sort indicator and sort index in the header.
    void setSortIndicatorShown(bool on);
    void setSortIndexShown(bool on) { m_sortIndexShown = on; }
    bool sortIndexShown() const { return m_sortIndexShown; }
    void setGridLineWidth(int width);
    int gridLineWidth() const { return m_gridLineWidth; }

    void setAlign(Align align);
    Align align() const { return m_align; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyHeaders();
    void applyAlign();
    void paintSortIndex();

    QStringList m_columnHeaders;
    QColor m_selectionColor;
    bool m_selectionRectangle = false;
    bool m_sortIndexShown = false;
    bool m_paintingHeader = false;
    int m_gridLineWidth = 1;
    Align m_align = Align::None;
};

} // namespace grid
