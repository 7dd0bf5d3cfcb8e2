#include "platform/db/Transaction.h"

#include "platform/Errors.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseErrors.h"
#include "platform/db/Waits.h"

#include <QRandomGenerator>
#include <algorithm>
#include <atomic>

namespace db {

namespace {

std::atomic<quint64> g_duplicateRetries {0};
std::atomic<quint64> g_conflictRetries {0};

// Wait before running a transaction again: up to 4 ms after the first failure, doubling, at most one second.
constexpr int kRetryWaitFirstMs = 4;
constexpr int kRetryWaitCapMs = 1000;
// Pause before opening a connection again after the second loss in a row: 10 ms, doubling, at most 100 ms.
constexpr int kLostPauseFirstMs = 10;
constexpr int kLostPauseCapMs = 100;

} // namespace

LostConnectionRetries::LostConnectionRetries(Connection& connection)
    : m_connection(connection)
{
}

void LostConnectionRetries::reopen(const QString& lastError)
{
    ++m_lost;
    if (m_lost >= 2 && LockWait::remainingMs() > 0)
        m_work.pause(std::min(kLostPauseCapMs, kLostPauseFirstMs << std::min(m_lost - 2, 8)), false, kServerWaitText);
    const qint64 left = LockWait::remainingMs();
    if (left <= 0)
        throw droppedAgainError(m_lost, LockWait::elapsedMs(), lastError);
    m_connection.reconnect(static_cast<int>(std::min<qint64>(reconnectWindow(), left)));
}

Transaction::Transaction(Connection& connection)
    : m_connection(connection)
{
    m_connection.begin();
}

Transaction::~Transaction()
{
    if (!m_done)
        m_connection.rollback();
}

void Transaction::commit()
{
    m_connection.commit();
    m_done = true;
}

void runInTransaction(Connection& connection, const std::function<void()>& body, int attempts)
{
    LockWait lockWait;
    LostConnectionRetries lostRetries(connection);
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction transaction(connection);
            body();
            transaction.commit();
            return;
        } catch (const vask::DatabaseError& error) {
            if (error.isConnectionLost()) {
                // The transaction died with its connection. Open it again and run the whole body again: it finds out
                // itself whether a commit whose reply was lost has stored its record. However often the connection
                // dies, this goes on until the time limit of the piece of work has passed; a server that cannot be
                // reached ends it sooner (reconnect raises).
                lostRetries.reopen(error.message());
                continue;
            }
            if (!error.isRetryable())
                throw;
            (error.isDuplicateKey() ? g_duplicateRetries : g_conflictRetries).fetch_add(1, std::memory_order_relaxed);
            // Programs that collided would collide again in step: wait a random while that doubles with each
            // attempt up to a cap, so that a busy table gets room instead of a storm of retries. A server has
            // already blocked in its statement: the wait shows at once.
            const int ceiling = std::min(kRetryWaitCapMs, kRetryWaitFirstMs << std::min(attempt - 1, 16));
            const int wait = QRandomGenerator::global()->bounded(ceiling / 2, ceiling + 1);
            const bool serverWaited = connection.provider() != Provider::Access && !error.isDuplicateKey();
            if (attempt >= attempts || !lockWait.pause(wait, serverWaited))
                throw error.isDuplicateKey() ? error : busyError(error.message());
        }
    }
}

RetryCounts transactionRetries()
{
    return {g_duplicateRetries.load(std::memory_order_relaxed), g_conflictRetries.load(std::memory_order_relaxed)};
}

} // namespace db
