#pragma once
// One SQL statement with named parameters on a connection, and its rows.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace db {

class Connection;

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
// Counts one statement sent to the database.
void countStatement();

// Splits a script of SQL statements on ";" at line ends, skipping "--" comment lines, and runs each.
void runScript(QSqlDatabase database, const QString& script);

} // namespace db
