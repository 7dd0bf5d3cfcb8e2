#include "platform/db/SqliteBusy.h"

#include "platform/db/Waits.h"

#include <QElapsedTimer>
#include <QSqlDriver>
#include <QThread>
#include <QVariant>
#include <sqlite3.h>

namespace db {

namespace {

// The wait of the writer on this thread: a thread writes through one connection at a time.
struct WriterWait
{
    bool waiting = false;
    QElapsedTimer since;  // the first refusal of this transaction's lock
    QElapsedTimer call;   // the current call of the handler
};
thread_local WriterWait t_wait;

// Between looks: a newcomer looks every 2 ms, a writer that has waited 20 ms every 0.5 ms, one that has waited
// 100 ms every 0.2 ms. A look costs a lock attempt on the shared-memory file, no more.
unsigned long pauseUs(qint64 waitedMs)
{
    if (waitedMs < 20)
        return 2000;
    if (waitedMs < 100)
        return 500;
    return 200;
}

int busy(void*, int count)
{
    WriterWait& wait = t_wait;
    if (!wait.waiting) {
        wait.waiting = true;
        wait.since.start();
    }
    if (count == 0)
        wait.call.start();
    // The program waits between calls itself, visibly and within its bound, and then tries again.
    if (wait.call.elapsed() >= kSqliteBusyTimeoutMs)
        return 0;
    QThread::usleep(pauseUs(wait.since.elapsed()));
    return 1;
}

// The writer got its turn: its next refusal starts a new wait.
void turnTaken()
{
    t_wait.waiting = false;
}

int onCommit(void*)
{
    turnTaken();
    return 0; // the commit goes on
}

void onRollback(void*)
{
    turnTaken();
}

} // namespace

void installSqliteBusyHandler(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.driver())
        return;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection)
        return;
    sqlite3_busy_handler(connection, &busy, nullptr);
    sqlite3_commit_hook(connection, &onCommit, nullptr);
    sqlite3_rollback_hook(connection, &onRollback, nullptr);
}

} // namespace db
