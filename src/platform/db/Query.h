#pragma once
// One SQL statement with named parameters on a connection, and its rows.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace db {

class Connection;
class LostConnectionRetries;
class Query;

// Test seam: called before each try of Query::exec (a lost connection makes a statement outside a transaction run
// again on the connection opened anew).
using StatementProbe = std::function<void(Query& query)>;
void setStatementProbe(StatementProbe probe);

// One statement with named parameters; rows are read forward, and the last row read stays readable after
// next() has passed the end.
//
// A statement outside a transaction reads only (a change is refused there: its reply could be lost after the
// server made it, and it would be made twice). When its connection dies, it runs again on the connection opened
// anew, as often as the connection dies, until the program's time limit for the database has passed; it waits
// (visibly, within the same limit) while another program holds the database. Inside a transaction a lost
// connection raises: the transaction went with it, and only its runner may start it again from its beginning.
// Rows that went with a connection are never taken for the end of the result: reading on raises, and first() runs
// the statement again (or raises inside a transaction).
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
    // Moves to the first row again: runs the statement again when the rows were read past it or went with the
    // connection. A statement that returns no rows is not run again.
    bool first();

    bool hasRow() const { return m_hasRow; }
    int columnCount() const { return static_cast<int>(m_row.size()); }
    // Value of the current (or last read) row by 0-based column; an invalid QVariant without a row.
    QVariant value(int column) const;
    bool isNull(int column) const;
    QString columnName(int column) const;
    // Rows the last exec() changed.
    int numRowsAffected() const;
    bool isActive() const;

private:
    friend class Connection;
    void cacheRow();
    [[noreturn]] void fail(const QString& what) const;
    // Forgets the rows and counts of the last run.
    void clearResult();
    // Prepares m_sql on the connection (opening it again where it died) and binds the values given so far. False,
    // with the error, when the connection died under it; other failures raise.
    bool prepareStatement(QSqlError& lostError);
    // The connection died under the statement: raises inside a transaction, else opens it again (or raises).
    void lost(const QSqlError& error, LostConnectionRetries& retries);
    // The connection is going: the driver's statement goes with it.
    void detach();

    Connection* m_connection = nullptr;
    std::unique_ptr<QSqlQuery> m_query;
    QString m_sql;
    QVector<QPair<QString, QVariant>> m_bindings;
    // Ran to its end, and whether it returned rows; the rows were read to their end.
    bool m_executed = false;
    bool m_select = false;
    bool m_atEnd = false;
    // The connection died before this statement's rows were all read.
    bool m_rowsLost = false;
    int m_rowsAffected = 0;
    QVector<QVariant> m_row;
    QStringList m_names;
    bool m_hasRow = false;
    bool m_pastFirst = false;
};

// Whether a statement may change the database: everything but reads (SELECT, WITH ... SELECT, SHOW, EXPLAIN,
// DESCRIBE, VALUES) and session settings (SET, PRAGMA, USE).
bool changesData(const QString& sql);

// Statements run on any connection of the process since it started (SELECTs, writes and transaction control
// alike); read it before and after a piece of work to learn how many round trips the work took.
quint64 statementsExecuted();
// Counts one statement sent to the database.
void countStatement();

// Splits a script of SQL statements on ";" at line ends, skipping "--" comment lines, and runs each.
void runScript(QSqlDatabase database, const QString& script);

} // namespace db
