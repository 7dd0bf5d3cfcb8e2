/*
 * Measures how a window behaves while the program waits: an application-wide event filter counts
 * the window's paints and notes the wait texts its labels paint, a 20 ms timer counts its firings,
 * and a worker thread posts, every 50 ms, a call that records how late it runs and repaints the
 * window. The same thread posts the screen grabs whose times have come. The figures are final only
 * after stop(), which the destructor also calls.
 */
#include "support/WaitWatch.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <chrono>

namespace testsupport {

namespace {

// Steady clock, so the delays measured do not jump when the wall clock changes.
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

WaitWatch::WaitWatch(QWidget* window, std::function<bool(const QString&)> isWaitText)
    : m_window(window)
    , m_isWaitText(std::move(isWaitText))
{
    m_clock.start();
    qApp->installEventFilter(this);
    m_timer = new QTimer(this);
    m_timer->setInterval(20);
    connect(m_timer, &QTimer::timeout, this, [this] { ++m_timerFires; });
    m_timer->start();
    m_poster = std::thread([this] {
        while (!m_stop) {
            const qint64 posted = nowMs();
            QMetaObject::invokeMethod(
                this,
                [this, posted] {
                    // A call posted at 1000 ms that runs at 1350 ms means the window's thread was
                    // busy for 350 ms.
                    const qint64 waited = nowMs() - posted;
                    if (waited > m_longestFrozen)
                        m_longestFrozen = waited;
                    if (m_window)
                        m_window->update();
                },
                Qt::QueuedConnection);
            {
                std::lock_guard lock(m_grabMutex);
                for (auto grab = m_grabs.begin(); grab != m_grabs.end();) {
                    // Grabs whose time has not come stay in the list for a later pass; due ones
                    // are posted once and removed.
                    if (m_clock.elapsed() < grab->first) {
                        ++grab;
                        continue;
                    }
                    QMetaObject::invokeMethod(
                        this,
                        [this, path = grab->second] {
                            if (m_window)
                                m_window->grab().save(path);
                        },
                        Qt::QueuedConnection);
                    grab = m_grabs.erase(grab);
                }
            }
            QThread::msleep(50);
        }
    });
}

void WaitWatch::grabAt(qint64 ms, const QString& path)
{
    if (path.isEmpty())
        return;
    std::lock_guard lock(m_grabMutex);
    m_grabs.emplace_back(ms, path);
}

WaitWatch::~WaitWatch()
{
    stop();
    qApp->removeEventFilter(this);
}

void WaitWatch::stop()
{
    // stop() may run twice, once from a test and once from the destructor.
    if (m_stopped)
        return;
    m_stopped = true;
    m_timer->stop();
    m_stop = true;
    if (m_poster.joinable())
        m_poster.join();
    // The calls posted last run now: a window that was frozen until here counts.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

bool WaitWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Only paints of widgets within the watched window count, and none after stop().
    if (m_stopped || event->type() != QEvent::Paint || !watched->isWidgetType() || !m_window)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_window)
        return false;
    ++m_paints;
    if (auto* label = qobject_cast<QLabel*>(widget); label && m_isWaitText(label->text())) {
        if (m_firstWaitText < 0)
            m_firstWaitText = m_clock.elapsed();
        if (!m_texts.contains(label->text()))
            m_texts << label->text();
    }
    return false;
}

} // namespace testsupport
