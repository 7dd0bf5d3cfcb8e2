#include "platform/ui/DatabaseWait.h"

#include "platform/ui/StatusBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <algorithm>

namespace ui {

namespace {

// The status bar of the window the user looks at: the modal window in front, the active window, or else any
// window on the screen that has one.
StatusBar* frontStatusBar()
{
    for (QWidget* window : {QApplication::activeModalWidget(), QApplication::activeWindow()}) {
        if (window && window->isVisible())
            if (auto* bar = window->findChild<StatusBar*>())
                return bar;
    }
    StatusBar* found = nullptr;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isVisible())
            continue;
        if (auto* bar = window->findChild<StatusBar*>()) {
            found = bar;
            if (window->isModal())
                break;
        }
    }
    return found;
}

bool isInput(QEvent::Type type)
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
        return true;
    default:
        return false;
    }
}

} // namespace

DatabaseWaitIndicator::DatabaseWaitIndicator() = default;

DatabaseWaitIndicator::~DatabaseWaitIndicator()
{
    if (db::waitObserver() == this)
        db::setWaitObserver(nullptr);
}

void DatabaseWaitIndicator::install()
{
    if (dynamic_cast<DatabaseWaitIndicator*>(db::waitObserver()))
        return;
    auto* indicator = new DatabaseWaitIndicator();
    // It goes with the application object.
    indicator->setParent(QCoreApplication::instance());
    db::setWaitObserver(indicator);
}

void DatabaseWaitIndicator::waitShown(const QString& text)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Shown shown;
    shown.bar = frontStatusBar();
    if (shown.bar) {
        shown.panel = shown.bar->panelCount() - 1;
        shown.previous = shown.bar->panelText(shown.panel);
        shown.bar->setPanelText(shown.panel, text);
        shown.bar->repaint();
    }
    m_shown.push_back(shown);
}

void DatabaseWaitIndicator::waitEnded()
{
    if (m_shown.empty())
        return;
    const Shown shown = m_shown.back();
    m_shown.pop_back();
    if (shown.bar)
        shown.bar->setPanelText(shown.panel, shown.previous);
    QApplication::restoreOverrideCursor();
}

void DatabaseWaitIndicator::pause(int ms)
{
    if (!QApplication::instance() || QThread::currentThread() != QApplication::instance()->thread()) {
        QThread::msleep(static_cast<unsigned long>(std::max(0, ms)));
        return;
    }
    // Events are handled while the program waits, so that its windows paint. What would start other work is kept
    // from the windows by the filter: input and closing are dropped (clicks made while the program waits must not
    // act once it is done), a timer comes again at its next interval.
    if (m_pausing++ == 0)
        qApp->installEventFilter(this);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        const qint64 left = ms - timer.elapsed();
        if (left <= 0)
            break;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 10)));
    }
    if (--m_pausing == 0)
        qApp->removeEventFilter(this);
}

bool DatabaseWaitIndicator::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // A timer's event held back comes again at its next interval.
    if (isInput(type) || type == QEvent::Close || type == QEvent::Timer || type == QEvent::Quit) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ui
