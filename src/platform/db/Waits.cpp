#include "platform/db/Waits.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>

namespace db {

namespace {

std::atomic<int> g_lockWaitLimitMs {kLockWaitLimitMs};
std::atomic<int> g_reconnectWindowMs {kReconnectWindowMs};
WaitObserver* g_observer = nullptr;

bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void setLockWaitLimit(int ms)
{
    g_lockWaitLimitMs = std::max(1, ms);
}

int lockWaitLimit()
{
    return g_lockWaitLimitMs.load();
}

void setReconnectWindow(int ms)
{
    g_reconnectWindowMs = std::max(0, ms);
}

void setWaitObserver(WaitObserver* observer)
{
    g_observer = observer;
}

WaitObserver* waitObserver()
{
    return g_observer;
}

int reconnectWindow()
{
    return g_reconnectWindowMs.load();
}

VisibleWait::VisibleWait(QString text)
    : m_text(std::move(text))
{
    m_timer.start();
}

VisibleWait::~VisibleWait()
{
    if (m_shown && g_observer)
        g_observer->waitEnded();
}

bool VisibleWait::pause(int ms, int limitMs, bool showNow)
{
    const qint64 left = limitMs - m_timer.elapsed();
    if (left <= 0)
        return false;
    const int wait = static_cast<int>(std::min<qint64>(ms, left));
    WaitObserver* observer = onWindowThread() ? g_observer : nullptr;
    if (observer && !m_shown && (showNow || m_timer.elapsed() + wait >= kShowWaitAfterMs)) {
        m_shown = true;
        observer->waitShown(m_text);
    }
    if (observer)
        observer->pause(wait);
    else
        QThread::msleep(static_cast<unsigned long>(wait));
    return true;
}

thread_local LockWait* LockWait::t_current = nullptr;

LockWait::LockWait()
{
    if (!t_current) {
        t_current = this;
        m_outermost = true;
    }
}

LockWait::~LockWait()
{
    if (m_outermost)
        t_current = nullptr;
}

bool LockWait::pause(int ms, bool showNow)
{
    LockWait& root = *t_current;
    if (!root.m_wait)
        root.m_wait.emplace(QStringLiteral("Waiting for the database: it is in use by another program..."));
    return root.m_wait->pause(ms, g_lockWaitLimitMs.load(), showNow);
}

} // namespace db
