#pragma once
// The program's waits for the database, and how they are bounded and shown: a lock that another program holds, a
// server that is slow to answer or does not answer at all, a server that is being reached again.
//
// One bound covers a piece of work: every try of one transaction, or of one statement outside a transaction, and
// the time spent inside the server and the driver, counted from the piece of work's start (LockWait). On the
// window thread every call into the driver runs on a thread of its own (driverCall), so that the windows keep
// painting and the wait shows after a moment (wait cursor, status text) through the wait observer; once the bound
// has passed, a call still inside the driver is interrupted and the user told that the server did not answer.

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <optional>

namespace db {

// The longest the program waits for the database in one piece of work, all tries together, the time inside the
// server and the driver included. (The name is older than the bound's scope.)
constexpr int kLockWaitLimitMs = 30000;
// A wait is shown (wait cursor, status text) once its piece of work has lasted this long.
constexpr int kShowWaitAfterMs = 500;
// How long the program keeps trying to open a lost connection again before it tells the user.
constexpr int kReconnectWindowMs = 3000;
// SQLite's own wait for a lock, per try: the program waits between tries itself, so that its windows repaint. The
// pause between tries is short: a writer does not look for the lock while it pauses, and would lose its turn.
constexpr int kSqliteBusyTimeoutMs = 100;
constexpr int kSqliteBusyPauseMs = 5;
// The servers' own wait for a lock, per try (MariaDB counts it in whole seconds): the program waits and tries
// again itself within its bound, so that the cause is known and told when the bound has passed.
constexpr int kServerLockWaitMs = 1000;
// A call that has been inside the driver this long is not waiting for a lock: the status text says that the
// server has not answered yet.
constexpr int kSlowAnswerAfterMs = 2000;

// What the status bar says while the program waits: for a call whose cause is not known yet (the database may be
// working, waiting for a lock, or not answering), a lock held by another program, a server being reached again, a
// call that has been inside the driver longer than any lock wait of the server.
extern const QString kDatabaseWaitText; // "Waiting for the database..."
extern const QString kLockWaitText; // "Waiting for the database: it is in use by another program..."
extern const QString kServerWaitText; // "Waiting for the database server..."
extern const QString kSlowAnswerWaitText; // "Waiting for the database server to answer..."
// The same, short enough for the status bar of a narrow window (the logon dialog); the text itself otherwise.
QString shortWaitText(const QString& text);

// Whether the calling thread is the one the windows run on.
bool onWindowThread();

// What the user is told when a call into the driver was still unanswered at the end of the bound.
QString noAnswerText();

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
    // A wait has lasted long enough to be shown; text says what is waited for. Calls nest; a wait whose text
    // changes is ended and shown again.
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
    bool shown() const { return m_shown; }

    // Waits about ms milliseconds, never past limitMs from the wait's start; false once the limit has passed.
    bool pause(int ms, int limitMs, bool showNow = false);
    // What the wait is for; a shown wait shows the new text.
    void setText(const QString& text);
    // Shows the wait when it has lasted long enough (or at once), and lets the windows repaint for about ms.
    void showAndPaint(int ms, bool showNow = false);

private:
    QString m_text;
    QElapsedTimer m_timer;
    bool m_shown = false;
};

// The bound of the piece of work the thread is in: every try of one transaction, or of one statement outside a
// transaction, shares it. It starts when the outermost LockWait of the thread is made, so that the time a first
// statement spent inside the server counts.
class LockWait final
{
public:
    LockWait();
    ~LockWait();
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    // Waits about ms milliseconds, visibly; false when the bound has passed: the caller gives up with
    // kDatabaseBusyText. text says what is waited for (kLockWaitText when empty).
    bool pause(int ms, bool showNow = false, const QString& text = QString());

    // Milliseconds left of the bound of the piece of work the thread is in (at most the whole bound, less than 1
    // once it has passed); the whole bound when the thread is in none.
    static qint64 remainingMs();
    // Milliseconds since the piece of work the thread is in started; 0 when it is in none.
    static qint64 elapsedMs();

private:
    friend bool driverCall(const std::function<bool()>&, const std::function<void()>&, bool*);
    static thread_local LockWait* t_current;
    bool m_outermost = false;
    std::optional<VisibleWait> m_wait;
};

// Runs call, one call into the database driver that may wait for the server, and returns what it returns. On the
// window thread, with a wait observer installed, it runs on a thread of its own while the windows keep painting;
// the wait shows once the piece of work has lasted kShowWaitAfterMs. When the bound of the piece of work has passed
// and the call has been inside the driver for longer than a lock wait of the server, interrupt is called once (it
// must make the call return, e.g. by closing the connection's socket), and once the call has returned *timedOut is
// set. Elsewhere the call runs on the calling thread. interrupt may be empty: the call is then waited for.
bool driverCall(const std::function<bool()>& call, const std::function<void()>& interrupt, bool* timedOut);

// Calls into the driver that ran on a thread of their own, and those of them interrupted, since the process
// started.
quint64 driverCallsAside();
quint64 driverCallsInterrupted();

} // namespace db
