#pragma once
// Transactions, and the runner that runs a piece of work in one again when another program was in the way or the
// connection died under it.

#include "platform/db/Waits.h"

#include <QString>
#include <QtGlobal>
#include <functional>

namespace db {

class Connection;

// The tries of one piece of work (a transaction, a statement outside one) whose connection dies: the connection is
// opened again for the work to run again, however often it dies, until the bound of the piece of work (LockWait,
// lockWaitLimit() from the start of the work) has passed. After the second loss in a row it pauses a little before
// each new try, visibly, so that a server that keeps dropping connections is not flooded with new ones.
class LostConnectionRetries final
{
public:
    explicit LostConnectionRetries(Connection& connection);
    LostConnectionRetries(const LostConnectionRetries&) = delete;
    LostConnectionRetries& operator=(const LostConnectionRetries&) = delete;

    // The connection died under the work; lastError is the message of the loss. Returns with the connection open
    // again. Raises kConnectionDroppedText once the limit has passed, and kConnectionLostText when the server cannot
    // be reached again within what is left of it.
    void reopen(const QString& lastError);

private:
    Connection& m_connection;
    // The piece of work's bound; it starts here unless the work started earlier.
    LockWait m_work;
    int m_lost = 0;
};

// Rolls back on destruction unless committed.
class Transaction final
{
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    void commit();

private:
    Connection& m_connection;
    bool m_done = false;
};

// Runs body inside a transaction of connection; when the driver reports a duplicate key, a deadlock or a busy
// database, the whole body runs again in a fresh transaction (ids read inside are then read anew) after a random
// wait that grows with each attempt, within the lock wait limit (then kDatabaseBusyText). When the connection dies,
// it is opened again and the body runs again from its start: the server rolled the transaction back, or, when it
// died during COMMIT, may have committed it, or may still be committing it. A body that writes a new record must
// therefore first check whether an earlier run of it was stored, once that run's transaction has ended on the server
// (the data layer's StoreNewRecord and NewRecordID do). This goes on however often the connection dies, until the same time limit has
// passed (then kConnectionDroppedText); a server that cannot be reached again ends it with kConnectionLostText.
// No statement of the body ever runs again on its own outside its transaction. Other errors roll back and
// propagate.
void runInTransaction(Connection& connection, const std::function<void()>& body, int attempts = 25);

// Transactions of runInTransaction run again since the process started, by what made them run again.
struct RetryCounts
{
    quint64 duplicateKey = 0;
    quint64 conflict = 0; // deadlock, busy database
};
RetryCounts transactionRetries();

} // namespace db
