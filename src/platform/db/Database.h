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

namespace db {

enum class Provider { None, SqlServer, MySql, Access };

QString providerName(Provider provider);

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
    void close();
    bool isOpen() const;
    QSqlDatabase database() const;

    // Transactions. SQLite takes its write lock at the start so that ids read inside stay valid.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

private:
    QString m_name;
    Provider m_provider = Provider::None;
    QString m_server, m_database, m_user, m_password;
    bool m_inTransaction = false;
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

// Runs body inside a transaction of connection; when the driver reports a duplicate key or a deadlock, the whole
// body runs again in a fresh transaction (ids read inside are then read anew) after a random wait that grows with
// each attempt. Other errors roll back and propagate.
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
    void cacheRow();
    [[noreturn]] void fail(const QString& what) const;

    Connection* m_connection = nullptr;
    std::unique_ptr<QSqlQuery> m_query;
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

// Splits a script of SQL statements on ";" at line ends, skipping "--" comment lines, and runs each.
void runScript(QSqlDatabase database, const QString& script);

} // namespace db
