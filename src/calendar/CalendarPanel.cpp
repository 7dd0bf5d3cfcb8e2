/*
 * Draws the calendar's flat coloured panels, turns a left press and release inside a panel into
 * clicked(), keeps a top bar stretched across its parent through an event filter that the bar
 * owns, and builds the close button shared by the calendar windows' top bars.
 */
#include "calendar/CalendarPanel.h"

#include "platform/ui/Colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace calendar {

Panel::Panel(QWidget* parent)
    : QLabel(parent)
    , m_color(ui::btnFace())
{
    setAlignment(Qt::AlignCenter);
}

void Panel::setColor(const QColor& color)
{
    // The calendar recolours hundreds of panels at every showing: the colour is painted by the panel itself, so
    // that a change costs a repaint, never a new palette for the panel.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void Panel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The colour is filled first and the label then paints its caption over it, so the caption
    // shows on any background.
    painter.fillRect(rect(), m_color);
    painter.end();
    QLabel::paintEvent(event);
}

void Panel::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void Panel::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs the left press to have started on this panel and the release to land inside
    // it; moving off the panel before releasing cancels it.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

namespace {

class TopAligner final : public QObject
{
public:
    // Parented to the panel, the aligner is deleted with it; the panel must already have a parent
    // widget when this runs.
    explicit TopAligner(QWidget* panel)
        : QObject(panel)
        , m_panel(panel)
    {
        panel->parentWidget()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_panel->setGeometry(0, 0, static_cast<QWidget*>(watched)->width(), m_panel->height());
        // False lets the parent go on handling its own resize as usual.
        return false;
    }

private:
    QWidget* m_panel;
};

} // namespace

void alignTop(QWidget* panel)
{
    new TopAligner(panel);
}

QToolButton* makeExitButton(QWidget* bar)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QStringLiteral("ExitButton"));
    button->setGeometry(748, 4, 25, 25);
    button->setAutoRaise(true);
    button->setIcon(bar->style()->standardIcon(QStyle::SP_DialogCloseButton));
    button->setToolTip(QStringLiteral("Close Me"));
    return button;
}

} // namespace calendar
