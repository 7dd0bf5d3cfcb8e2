#include "platform/grid/BandedGrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <algorithm>

namespace grid {

BandedGrid::BandedGrid(QWidget* parent)
    : ListGrid(parent)
{
    if (parent)
        parent->installEventFilter(this);
}

void BandedGrid::appendColumnHeader(const QString& caption)
{
    m_columnHeaders << caption;
    applyHeaders();
}

void BandedGrid::clearColumnHeaders()
{
    m_columnHeaders.clear();
    applyHeaders();
}

void BandedGrid::setColumnCount(int cols)
{
    setColCount(cols);
    applyHeaders();
}

void BandedGrid::applyHeaders()
{
    for (int c = 0; c < colCount(); ++c)
        setCell(c, 0, c < m_columnHeaders.size() ? QVariant(m_columnHeaders.at(c)) : QVariant());
}

void BandedGrid::setSelectionColor(const QColor& color)
{
    m_selectionColor = color;
    QPalette pal = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::Highlight, color);
    setPalette(pal);
}

void BandedGrid::setSelectionRectangle(bool on)
{
    m_selectionRectangle = on;
    viewport()->update();
}

void BandedGrid::setSortIndicatorShown(bool on)
{
    horizontalHeader()->setSortIndicatorShown(on);
}

void BandedGrid::setGridLineWidth(int width)
{
    m_gridLineWidth = width;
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
    if (!parent || m_align == Align::None)
        return;
    const QRect area = parent->contentsRect();
    switch (m_align) {
    case Align::Top:
        setGeometry(area.left(), area.top(), area.width(), height());
        break;
    case Align::Bottom:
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
    return ListGrid::eventFilter(watched, event);
}

void BandedGrid::paintEvent(QPaintEvent* event)
{
    ListGrid::paintEvent(event);
    if (!m_selectionRectangle)
        return;
    const int row = selectedRow();
    if (row < 1 || row >= rowCount() || colCount() == 0)
        return;
    const QRect first = cellRect(0, row);
    const QRect last = cellRect(colCount() - 1, row);
    QPainter painter(viewport());
    QPen pen(m_selectionColor.isValid() ? m_selectionColor.darker(150) : palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawRect(first.united(last).adjusted(1, 1, -1, -1));
}

} // namespace grid
