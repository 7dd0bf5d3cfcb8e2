#include "platform/db/Waits.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace db {

const QString kDatabaseWaitText = QStringLiteral("Waiting for the database...");
const QString kLockWaitText = QStringLiteral("Waiting for the database: it is in use by another program...");
const QString kServerWaitText = QStringLiteral("Waiting for the database server...");
const QString kSlowAnswerWaitText = QStringLiteral("Waiting for the database server to answer...");

namespace {

std::atomic<int> g_lockWaitLimitMs {kLockWaitLimitMs};
std::atomic<int> g_reconnectWindowMs {kReconnectWindowMs};
WaitObserver* g_observer = nullptr;
std::atomic<quint64> g_callsAside {0};
std::atomic<quint64> g_callsInterrupted {0};

// Within the first moments of a call the window thread just waits for it: most calls end in a millisecond, and
// nothing would be painted in that time anyway.
constexpr int kPlainWaitMs = 50;
// Between looks at a call that goes on, the windows repaint for this long.
constexpr int kPaintSliceMs = 10;

// The thread that the window thread's calls into the driver run on, in the order they were made. A call made while
// the windows repaint during another one (a queued signal that reads the database) runs after that one. The
// thread lives as long as the process: a call that never returns must not hold up the end of the program.
class CallThread final
{
public:
    static CallThread& instance()
    {
        static CallThread* thread = new CallThread();
        return *thread;
    }

    // Queues job; returns its ticket for waitDone().
    quint64 start(std::function<void()> job)
    {
        quint64 ticket = 0;
        {
            std::lock_guard lock(m_mutex);
            ticket = ++m_lastTicket;
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
        return ticket;
    }

    // Whether the job of ticket has returned, waiting for it up to ms.
    bool waitDone(quint64 ticket, int ms)
    {
        std::unique_lock lock(m_mutex);
        return m_finished.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_doneTicket >= ticket; });
    }

private:
    CallThread()
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
            {
                std::lock_guard lock(m_mutex);
                ++m_doneTicket;
            }
            m_finished.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    std::deque<std::function<void()>> m_jobs;
    quint64 m_lastTicket = 0;
    quint64 m_doneTicket = 0;
};

} // namespace

bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QString shortWaitText(const QString& text)
{
    if (text == kLockWaitText)
        return QStringLiteral("Database in use elsewhere...");
    if (text == kSlowAnswerWaitText)
        return QStringLiteral("Server not answering...");
    if (text == kServerWaitText)
        return QStringLiteral("Waiting for the server...");
    return text;
}

QString noAnswerText()
{
    return QStringLiteral("The database server did not answer within %1 seconds: it may have stopped, or the "
                          "network to it may be down.")
        .arg((lockWaitLimit() + 999) / 1000);
}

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

void VisibleWait::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    if (m_shown && g_observer && onWindowThread()) {
        g_observer->waitEnded();
        g_observer->waitShown(m_text);
    }
}

void VisibleWait::showAndPaint(int ms, bool showNow)
{
    WaitObserver* observer = onWindowThread() ? g_observer : nullptr;
    if (!observer) {
        QThread::msleep(static_cast<unsigned long>(std::max(0, ms)));
        return;
    }
    if (!m_shown && (showNow || m_timer.elapsed() + ms >= kShowWaitAfterMs)) {
        m_shown = true;
        observer->waitShown(m_text);
    }
    observer->pause(ms);
}

bool VisibleWait::pause(int ms, int limitMs, bool showNow)
{
    const qint64 left = limitMs - m_timer.elapsed();
    if (left <= 0)
        return false;
    showAndPaint(static_cast<int>(std::min<qint64>(ms, left)), showNow);
    return true;
}

thread_local LockWait* LockWait::t_current = nullptr;

LockWait::LockWait()
{
    if (!t_current) {
        t_current = this;
        m_outermost = true;
        // The clock of the whole piece of work starts now; the wait shows only once it has lasted.
        m_wait.emplace(kLockWaitText);
    }
}

LockWait::~LockWait()
{
    if (m_outermost)
        t_current = nullptr;
}

bool LockWait::pause(int ms, bool showNow, const QString& text)
{
    LockWait& root = *t_current;
    root.m_wait->setText(text.isEmpty() ? kLockWaitText : text);
    return root.m_wait->pause(ms, g_lockWaitLimitMs.load(), showNow);
}

qint64 LockWait::remainingMs()
{
    const int limit = g_lockWaitLimitMs.load();
    if (!t_current)
        return limit;
    return limit - t_current->m_wait->elapsed();
}

qint64 LockWait::elapsedMs()
{
    return t_current ? t_current->m_wait->elapsed() : 0;
}

bool driverCall(const std::function<bool()>& call, const std::function<void()>& interrupt, bool* timedOut)
{
    if (timedOut)
        *timedOut = false;
    if (!onWindowThread() || !g_observer)
        return call();

    // The call belongs to the piece of work the thread is in, or is one of its own.
    LockWait work;
    LockWait& root = *LockWait::t_current;
    g_callsAside.fetch_add(1, std::memory_order_relaxed);
    CallThread& thread = CallThread::instance();
    bool result = false;
    const quint64 ticket = thread.start([&] { result = call(); });
    if (thread.waitDone(ticket, kPlainWaitMs))
        return result;

    QElapsedTimer inside;
    inside.start();
    bool interrupted = false;
    // What the wait is for is not known yet (a lock wait inside the server looks the same as a slow answer until it
    // ends); a wait already shown (a lock waited for before) keeps its text.
    if (!root.m_wait->shown())
        root.m_wait->setText(kDatabaseWaitText);
    for (;;) {
        if (inside.elapsed() + kPlainWaitMs >= kSlowAnswerAfterMs)
            root.m_wait->setText(kSlowAnswerWaitText);
        root.m_wait->showAndPaint(kPaintSliceMs);
        if (thread.waitDone(ticket, 0))
            break;
        // A lock wait inside the server ends by itself within kServerLockWaitMs; a call that has been inside the
        // driver for longer when the bound passes waits for a server that does not answer.
        if (!interrupted && LockWait::remainingMs() <= 0
            && inside.elapsed() + kPlainWaitMs >= kServerLockWaitMs + 250) {
            interrupted = true;
            g_callsInterrupted.fetch_add(1, std::memory_order_relaxed);
            if (interrupt)
                interrupt();
        }
    }
    if (timedOut)
        *timedOut = interrupted;
    return result;
}

quint64 driverCallsAside()
{
    return g_callsAside.load(std::memory_order_relaxed);
}

quint64 driverCallsInterrupted()
{
    return g_callsInterrupted.load(std::memory_order_relaxed);
}

} // namespace db
