#pragma once
// The program's waits for the database, and how they are bounded and shown: a lock that another program holds,
// a server that is being reached again. Every try of one piece of work shares one bound; after a moment the wait
// is shown (wait cursor, status text) by the wait observer, which keeps the windows painted meanwhile.

#include <QElapsedTimer>
#include <QString>
#include <optional>

namespace db {

// The longest the program waits for a lock that another program holds, all tries of one piece of work together.
// On the servers their own lock wait is set to the same bound when a connection opens.
constexpr int kLockWaitLimitMs = 30000;
// A wait is shown (wait cursor, status text) once it has lasted this long.
constexpr int kShowWaitAfterMs = 500;
// How long the program keeps trying to open a lost connection again before it tells the user.
constexpr int kReconnectWindowMs = 3000;
// SQLite's own wait for a lock, per try: the program waits between tries itself, so that its windows repaint. The
// pause between tries is short: a writer does not look for the lock while it pauses, and would lose its turn.
constexpr int kSqliteBusyTimeoutMs = 100;
constexpr int kSqliteBusyPauseMs = 5;

// Tests shorten the bounds; a changed lock wait reaches the servers' sessions opened after the change.
void setLockWaitLimit(int ms);
int lockWaitLimit();
void setReconnectWindow(int ms);
int reconnectWindow();

// Told when the program waits for the database, so that the windows can show it. It is used on the thread of the
// windows only; other threads just sleep.
class WaitObserver
{
public:
    virtual ~WaitObserver() = default;
    // A wait has lasted long enough to be shown; text says what is waited for. Calls nest.
    virtual void waitShown(const QString& text) = 0;
    // Lets the windows repaint for about ms milliseconds without taking any input.
    virtual void pause(int ms) = 0;
    virtual void waitEnded() = 0;
};
void setWaitObserver(WaitObserver* observer);
WaitObserver* waitObserver();

// One wait the user may see: after kShowWaitAfterMs the observer shows it, and it ends at its limit.
class VisibleWait final
{
public:
    explicit VisibleWait(QString text);
    ~VisibleWait();
    VisibleWait(const VisibleWait&) = delete;
    VisibleWait& operator=(const VisibleWait&) = delete;

    qint64 elapsed() const { return m_timer.elapsed(); }

    // Waits about ms milliseconds, never past limitMs from the wait's start; false once the limit has passed.
    bool pause(int ms, int limitMs, bool showNow = false);

private:
    QString m_text;
    QElapsedTimer m_timer;
    bool m_shown = false;
};

// The lock wait of the piece of work the thread is in: every try of one transaction, or of one statement outside a
// transaction, shares one bound. It starts at the first wait.
class LockWait final
{
public:
    LockWait();
    ~LockWait();
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    // False when the limit has passed: the caller gives up with kDatabaseBusyText.
    bool pause(int ms, bool showNow = false);

private:
    static thread_local LockWait* t_current;
    bool m_outermost = false;
    std::optional<VisibleWait> m_wait;
};

} // namespace db
