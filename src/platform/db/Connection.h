#pragma once
// One connection to the suite's database over Qt Sql: opening it with the provider's settings, opening it again
// when it has died, and the transaction statements.

#include "platform/db/Provider.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <vector>

namespace db {

class Connection;
class Query;

// Test seam around each COMMIT of runInTransaction: called before it (committed false) and after it has
// succeeded (committed true). Returning true after the commit makes the runner act as if the reply had been lost
// with the connection, so that the outcome is unknown to it.
using CommitProbe = std::function<bool(Connection& connection, bool committed)>;
void setCommitProbe(CommitProbe probe);

// Test seam: the next COMMIT is held. It is not sent; the transaction stays open on the server, its locks with it, on
// a driver connection of its own that is handed to take, and the runner is told that the connection was lost during
// COMMIT. The test ends that transaction (commit or rollback) when it chooses, from any thread, as a server does that
// carries out a COMMIT whose reply never reached the program; it removes the driver connection once done with it.
using CommitHold = std::function<void(QSqlDatabase held)>;
void holdNextCommit(CommitHold take);

// One connection to the suite's database. The password is a fixed value handed in by the caller and is never
// written to a message or a log.
class Connection final
{
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Closes the connection and keeps the settings for the next open(). Provider::None forgets every setting.
    void configure(Provider provider, const QString& server, const QString& database, const QString& user,
                   const QString& password);
    Provider provider() const { return m_provider; }
    // The server product: known once the connection has been opened (error numbers are read by it).
    Product product() const { return m_product; }
    // Opens the connection; throws vask::DatabaseError with the driver's message (or the missing file's name).
    void open();
    // Closes the connection; it stays closed until the next open().
    void close();
    bool isOpen() const;
    QSqlDatabase database() const;

    // A connection that was opened and has died since (or failed to open again) is opened again with the same
    // settings; the next statement calls this. Inside a transaction a dead connection raises ConnectionLost: the
    // transaction is gone with it and only its runner may start it again.
    void ensureOpen();
    // Opens the connection again with its settings, trying for a few seconds (reconnectWindow(), never past the bound
    // of the piece of work the thread is in; or windowMs); the
    // statements prepared on it are prepared again when they next run. Raises kConnectionLostText with the driver's
    // text when it cannot.
    void reconnect();
    void reconnect(int windowMs);
    // The connection died under a statement; it is opened again before the next one.
    void markLost();
    bool isLost() const { return m_lost; }

    // Runs one call into the driver on this connection (see driverCall): on the window thread the windows keep
    // painting meanwhile. A call still unanswered when the bound of the piece of work has passed is interrupted: the
    // connection is then lost and noAnswerText() raised.
    bool call(const std::function<bool()>& driverWork);

    // Transactions. SQLite takes its write lock at the start so that ids read inside stay valid.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

private:
    friend class Query;
    void applySessionSettings(QSqlDatabase& db);
    // MariaDB or MySQL, for a connection of the MySql provider just opened.
    Product serverProduct(QSqlDatabase& db) const;
    // The client library's handle of a MySql connection; null for the other providers.
    void* mysqlHandle(const QSqlDatabase& db) const;
    // What makes a call on db return at once (empty where the driver offers nothing).
    std::function<void()> interrupter(const QSqlDatabase& db) const;
    // Lets go of the driver's connection and of every statement prepared on it; the settings stay.
    void drop();
    // Hands the driver's connection, its transaction open, to a CommitHold, and raises as a lost COMMIT does.
    [[noreturn]] void hold(const CommitHold& take);

    QString m_name;
    Provider m_provider = Provider::None;
    Product m_product = Product::Unknown;
    QString m_server, m_database, m_user, m_password;
    bool m_inTransaction = false;
    // Opened by its owner and not closed by it since: a dead connection is opened again.
    bool m_wanted = false;
    bool m_lost = false;
    std::vector<Query*> m_queries;
};

// Connections opened again after they had died, since the process started.
quint64 reconnects();

} // namespace db
