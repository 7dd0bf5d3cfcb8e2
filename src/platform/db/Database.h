#pragma once
// Connections and statements over Qt Sql for the three database providers the suite runs on.
// The data layer of the system wraps these; nothing else talks to Qt Sql directly.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace db {

enum class Provider { None, SqlServer, MySql, Access };

QString providerName(Provider provider);

class Connection;
class Query;

// What the user is told, the driver's own text on the next line.
extern const QString kConnectionLostText; // "The connection to the database server was lost and could not ..."
extern const QString kDatabaseBusyText; // "The database is in use by another program."

// The longest the program waits for a lock that another program holds, all tries of one piece of work together.
// On the servers their own lock wait is set to the same bound when a connection opens.
constexpr int kLockWaitLimitMs = 30000;
// A wait is shown (wait cursor, status text) once it has lasted this long.
constexpr int kShowWaitAfterMs = 500;
// How long the program keeps trying to open a lost connection again before it tells the user.
constexpr int kReconnectWindowMs = 3000;

// Tests shorten the bounds; a changed lock wait reaches the servers' sessions opened after the change.
void setLockWaitLimit(int ms);
int lockWaitLimit();
void setReconnectWindow(int ms);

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

// Test seam around each COMMIT of runInTransaction: called before it (committed false) and after it has
// succeeded (committed true). Returning true after the commit makes the runner act as if the reply had been lost
// with the connection, so that the outcome is unknown to it.
using CommitProbe = std::function<bool(Connection& connection, bool committed)>;
void setCommitProbe(CommitProbe probe);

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
    // Opens the connection again with its settings, trying for a few seconds; the statements prepared on it are
    // prepared again when they next run. Raises kConnectionLostText with the driver's text when it cannot.
    void reconnect();
    // The connection died under a statement; it is opened again before the next one.
    void markLost();
    bool isLost() const { return m_lost; }

    // Transactions. SQLite takes its write lock at the start so that ids read inside stay valid.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

private:
    friend class Query;
    void applySessionSettings(QSqlDatabase& db);
    // Lets go of the driver's connection and of every statement prepared on it; the settings stay.
    void drop();

    QString m_name;
    Provider m_provider = Provider::None;
    QString m_server, m_database, m_user, m_password;
    bool m_inTransaction = false;
    // Opened by its owner and not closed by it since: a dead connection is opened again.
    bool m_wanted = false;
    bool m_lost = false;
    std::vector<Query*> m_queries;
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
// died during COMMIT, may have committed it. A body that writes a new record must therefore first check whether
// an earlier run of it was stored. Other errors roll back and propagate.
void runInTransaction(Connection& connection, const std::function<void()>& body, int attempts = 25);

// One statement with named parameters; rows are read forward, and the last row read stays readable after
// next() has passed the end.
class Query final
{
public:
    explicit Query(Connection* connection = nullptr);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    void setConnection(Connection* connection);
    Connection* connection() const { return m_connection; }

    // Statements run outside a transaction run again once on a connection opened anew when theirs has died, and
    // wait (visibly, within the lock wait limit) while another program holds the database.

    void close();
    void prepare(const QString& sql);
    void bind(const QString& name, const QVariant& value);
    void exec();
    bool next();
    // Moves to the first row again (runs the statement again when the rows were read past it).
    bool first();

    bool hasRow() const { return m_hasRow; }
    int columnCount() const { return static_cast<int>(m_row.size()); }
    // Value of the current (or last read) row by 0-based column; an invalid QVariant without a row.
    QVariant value(int column) const;
    bool isNull(int column) const;
    QString columnName(int column) const;
    int numRowsAffected() const;
    bool isActive() const;

private:
    friend class Connection;
    void cacheRow();
    [[noreturn]] void fail(const QString& what) const;
    // Prepares m_sql on the connection (opening it again where it died) and binds the values given so far.
    void prepareStatement();
    // The connection is going: the driver's statement goes with it.
    void detach();

    Connection* m_connection = nullptr;
    std::unique_ptr<QSqlQuery> m_query;
    QString m_sql;
    QVector<QPair<QString, QVariant>> m_bindings;
    // The connection died while this query's rows were being read.
    bool m_rowsLost = false;
    QVector<QVariant> m_row;
    QStringList m_names;
    bool m_hasRow = false;
    bool m_pastFirst = false;
};

// Statements run on any connection of the process since it started (SELECTs, writes and transaction control
// alike); read it before and after a piece of work to learn how many round trips the work took.
quint64 statementsExecuted();

// Transactions of runInTransaction run again since the process started, by what made them run again.
struct RetryCounts
{
    quint64 duplicateKey = 0;
    quint64 conflict = 0; // deadlock, busy database
};
RetryCounts transactionRetries();

// Connections opened again after they had died, since the process started.
quint64 reconnects();

// Splits a script of SQL statements on ";" at line ends, skipping "--" comment lines, and runs each.
void runScript(QSqlDatabase database, const QString& script);

} // namespace db
