/*
 * Pumps the GUI thread's event queue in short rounds so windows repaint during long work, while
 * one application-wide filter swallows input, closing, quitting and timer events. A depth counter
 * lets calls nest: the outermost call installs the filter, and only its return removes it. With no
 * application, or off the GUI thread, the call just sleeps.
 */
#include "platform/ui/KeepPainted.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <algorithm>

namespace ui {

namespace {

// Event types the filter drops while installed: accepting none of them keeps a click or key made
// during the wait from acting afterwards.
bool startsWork(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::InputMethod:
    case QEvent::Close:
    case QEvent::Quit:
    // A timer's event held back comes again at its next interval.
    case QEvent::Timer:
        return true;
    default:
        return false;
    }
}

class Filter final : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (startsWork(event->type())) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Number of keepPainted calls running on the GUI thread; the filter is installed exactly while
// this is above zero.
int g_depth = 0;

} // namespace

void keepPainted(int ms)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Only the application's thread may handle its events, so other threads just wait; a negative
    // ms sleeps for zero.
    if (!app || QThread::currentThread() != app->thread()) {
        QThread::msleep(static_cast<unsigned long>(std::max(0, ms)));
        return;
    }
    static Filter filter;
    if (g_depth++ == 0)
        app->installEventFilter(&filter);
    QElapsedTimer timer;
    timer.start();
    // Events are handled at least once, even for ms 0, and the sleep between rounds is at most 10
    // ms. For ms 25: sleep 10, then 10, then 5, then a last round before leaving.
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        const qint64 left = ms - timer.elapsed();
        if (left <= 0)
            break;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 10)));
    }
    if (--g_depth == 0)
        app->removeEventFilter(&filter);
}

} // namespace ui
