#include "platform/ui/Placement.h"

#include <QScreen>
#include <QWidget>

namespace ui {

void placeOn800x565(QWidget* window)
{
    // The frame is known once the window exists on the window system; a window placed before its first showing
    // is created first so that its outer size counts the frame.
    if (window->isWindow() && !window->testAttribute(Qt::WA_WState_Created))
        window->winId();
    const QSize outer = window->frameGeometry().size();
    // C++ integer division truncates toward zero, as the rule asks.
    window->move((800 - outer.width()) / 2, (565 - outer.height()) / 2);
}

} // namespace ui

namespace ui {

void maximize(QWidget* window)
{
    if (QScreen* screen = window->screen())
        window->setGeometry(screen->availableGeometry());
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

} // namespace ui
