/*
 * Extends the list grid with header captions copied from a caption list into row 0, docking to an
 * edge or the whole of the parent, a selection colour and an optional frame around the selected
 * row, and a small sort index painted over the header. The constructor makes the grid filter two
 * objects. It watches the parent, whose resizes and shows re-dock the grid. It also watches the
 * header viewport, whose paints are run first and then overdrawn with the index. The captions must
 * be re-applied after any change to the caption list or the column count, which the public setters
 * do.
 */
#include "platform/grid/BandedGrid.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>

namespace grid {

// Only the parent given here is watched, so a grid created without one is never docked by itself.
BandedGrid::BandedGrid(QWidget* parent)
    : ListGrid(parent)
{
    if (parent)
        parent->installEventFilter(this);
    // The sort index is drawn over the header once the header has painted itself.
    horizontalHeader()->viewport()->installEventFilter(this);
}

void BandedGrid::appendColumnHeader(const QString& caption)
{
    m_columnHeaders << caption;
    // Every caption cell is rewritten, so a caption appended while the grid has fewer columns is
    // kept in the list and shows once the grid widens.
    applyHeaders();
}

void BandedGrid::clearColumnHeaders()
{
    m_columnHeaders.clear();
    // Each header cell becomes an invalid QVariant, which the header shows as an empty caption.
    applyHeaders();
}

void BandedGrid::setColumnCount(int cols)
{
    setColCount(cols);
    // Columns added by the new count get their captions from the list here.
    applyHeaders();
}

void BandedGrid::applyHeaders()
{
    // Example: 3 columns and captions {"A","B"} give "A", "B" and an empty third caption. This
    // needs row 0 to exist: with a row count of 0, setCell raises GridIndexError.
    for (int c = 0; c < colCount(); ++c)
        setCell(c, 0, c < m_columnHeaders.size() ? QVariant(m_columnHeaders.at(c)) : QVariant());
}

void BandedGrid::setSelectionColor(const QColor& color)
{
    m_selectionColor = color;
    QPalette pal = palette();
    // Both Active and Inactive are set, so the selection keeps the colour when the grid loses
    // focus. The Disabled group keeps its own.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::Highlight, color);
    setPalette(pal);
}

void BandedGrid::setSelectionRectangle(bool on)
{
    m_selectionRectangle = on;
    // Only a repaint is needed; paintEvent reads the flag each time.
    viewport()->update();
}

void BandedGrid::setSortIndicatorShown(bool on)
{
    horizontalHeader()->setSortIndicatorShown(on);
}

void BandedGrid::setGridLineWidth(int width)
{
    m_gridLineWidth = width;
    // The width only switches the grid lines: zero or less hides them, anything above shows the
    // view's usual lines.
    setShowGrid(width > 0);
}

void BandedGrid::setAlign(Align align)
{
    m_align = align;
    applyAlign();
}

void BandedGrid::applyAlign()
{
    QWidget* parent = parentWidget();
    // Without a parent, or with Align::None, the geometry stays as it was set.
    if (!parent || m_align == Align::None)
        return;
    const QRect area = parent->contentsRect();
    switch (m_align) {
    case Align::Top:
        setGeometry(area.left(), area.top(), area.width(), height());
        break;
    case Align::Bottom:
        // QRect::bottom() is top + height - 1, hence the + 1. Example: area top 0, height 100
        // gives bottom 99, and a grid 20 high goes to y = 80.
        setGeometry(area.left(), area.bottom() + 1 - height(), area.width(), height());
        break;
    case Align::Left:
        setGeometry(area.left(), area.top(), width(), area.height());
        break;
    case Align::Right:
        setGeometry(area.right() + 1 - width(), area.top(), width(), area.height());
        break;
    case Align::Client:
        setGeometry(area);
        break;
    case Align::None:
        break;
    }
}

bool BandedGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        applyAlign();
    QHeaderView* header = horizontalHeader();
    // sendEvent re-enters this filter with the same event. m_paintingHeader lets that inner pass
    // fall through to the default, so the header paints itself.
    if (watched == header->viewport() && event->type() == QEvent::Paint && !m_paintingHeader && m_sortIndexShown
        && header->isSortIndicatorShown()) {
        m_paintingHeader = true;
        QCoreApplication::sendEvent(watched, event);
        m_paintingHeader = false;
        // The index is drawn after the header so it lies on top. Returning true keeps the header
        // from handling the same paint event a second time.
        paintSortIndex();
        return true;
    }
    return ListGrid::eventFilter(watched, event);
}

void BandedGrid::paintSortIndex()
{
    // The rows are sorted by one column only, so its index is 1: drawn small, just left of the sort indicator.
    QHeaderView* header = horizontalHeader();
    const int section = header->sortIndicatorSection();
    if (section < 0 || section >= colCount() || header->isSectionHidden(section))
        return;
    // Viewport coordinates, so a horizontally scrolled header places the index on the visible
    // section.
    const QRect rect(header->sectionViewportPosition(section), 0, header->sectionSize(section), header->height());
    QStyleOptionHeader option;
    option.initFrom(header);
    option.rect = rect;
    option.orientation = Qt::Horizontal;
    option.state |= QStyle::State_Horizontal;
    // Any sort indicator other than none makes the style lay out an arrow rectangle, which
    // positions the digit.
    option.sortIndicator = QStyleOptionHeader::SortDown;
    const QRect arrow = header->style()->subElementRect(QStyle::SE_HeaderArrow, &option, header);
    QFont font = header->font();
    // Example: a header font 16 pixels high gives a 12-pixel digit; small fonts stop at 8.
    font.setPixelSize(std::max(8, QFontMetrics(header->font()).height() * 3 / 4));
    const QString index = QStringLiteral("1");
    const QFontMetrics fm(font);
    // The digit ends 2 pixels left of the arrow, or 4 pixels inside the section's right edge when
    // the style reports no arrow.
    const int right = arrow.isValid() ? arrow.left() - 2 : rect.right() - 4;
    const QRect box(right - fm.horizontalAdvance(index), rect.top(), fm.horizontalAdvance(index), rect.height());
    QPainter painter(header->viewport());
    painter.setFont(font);
    painter.setPen(header->palette().color(QPalette::ButtonText));
    painter.drawText(box, Qt::AlignCenter, index);
}

void BandedGrid::paintEvent(QPaintEvent* event)
{
    ListGrid::paintEvent(event);
    if (!m_selectionRectangle)
        return;
    const int row = selectedRow();
    // selectedRow gives 0 when nothing is selected and row 0 is the header, so only data rows get
    // a frame.
    if (row < 1 || row >= rowCount() || colCount() == 0)
        return;
    const QRect first = cellRect(0, row);
    const QRect last = cellRect(colCount() - 1, row);
    QPainter painter(viewport());
    // darker(150) divides the brightness by 1.5. Without a selection colour, the palette's
    // highlight is used unchanged.
    QPen pen(m_selectionColor.isValid() ? m_selectionColor.darker(150) : palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    // The rectangle spans the first to the last column and is pulled in by 1 pixel, so the 2-pixel
    // pen stays inside the row's cells.
    painter.drawRect(first.united(last).adjusted(1, 1, -1, -1));
}

} // namespace grid
