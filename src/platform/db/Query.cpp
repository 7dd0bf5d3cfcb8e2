#include "platform/db/Query.h"

#include "platform/Errors.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseErrors.h"
#include "platform/db/Waits.h"

#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>

namespace db {

namespace {

std::atomic<quint64> g_statements {0};

} // namespace

void countStatement()
{
    g_statements.fetch_add(1, std::memory_order_relaxed);
}

quint64 statementsExecuted()
{
    return g_statements.load(std::memory_order_relaxed);
}

Query::Query(Connection* connection)
{
    setConnection(connection);
}

Query::~Query()
{
    setConnection(nullptr);
}

void Query::setConnection(Connection* connection)
{
    close();
    if (m_connection)
        std::erase(m_connection->m_queries, this);
    m_connection = connection;
    if (m_connection)
        m_connection->m_queries.push_back(this);
}

void Query::detach()
{
    if (m_query) {
        m_rowsLost = m_query->isActive() && m_query->isSelect();
        m_query->finish();
        m_query.reset();
    }
}

void Query::close()
{
    if (m_query) {
        m_query->finish();
        m_query.reset();
    }
    m_sql.clear();
    m_bindings.clear();
    m_row.clear();
    m_names.clear();
    m_hasRow = false;
    m_pastFirst = false;
    m_rowsLost = false;
}

void Query::fail(const QString& what) const
{
    if (m_query)
        throw makeError(m_query->lastError(), m_connection ? m_connection->provider() : Provider::None);
    throw vask::DatabaseError(what);
}

void Query::prepareStatement()
{
    bool reopened = false;
    for (;;) {
        m_connection->ensureOpen();
        QSqlDatabase db = m_connection->database();
        if (!db.isOpen())
            throw vask::DatabaseError(QStringLiteral("The database connection is not open."),
                                      vask::DatabaseError::Kind::Connection);
        m_query = std::make_unique<QSqlQuery>(db);
        m_query->setForwardOnly(true);
        if (m_connection->call([&] { return m_query->prepare(m_sql); })) {
            for (const auto& [name, value] : std::as_const(m_bindings))
                m_query->bindValue(name, value);
            return;
        }
        const QSqlError error = m_query->lastError();
        const Provider provider = m_connection->provider();
        m_query.reset();
        if (classify(error, provider) == Cause::Lost) {
            m_connection->markLost();
            // Inside a transaction ensureOpen() now raises ConnectionLost for the runner; outside one the statement
            // is prepared once more on a connection opened again.
            if (!reopened || m_connection->inTransaction()) {
                reopened = true;
                continue;
            }
        }
        throw makeError(error, provider);
    }
}

void Query::prepare(const QString& sql)
{
    close();
    if (!m_connection)
        throw vask::DatabaseError(QStringLiteral("The query has no connection."));
    m_sql = sql;
    prepareStatement();
}

void Query::bind(const QString& name, const QVariant& value)
{
    if (!m_query)
        throw vask::DatabaseError(QStringLiteral("The statement is not prepared."));
    // Kept, so that the statement can be prepared again on a connection opened anew; bound again in this order, a
    // value set twice ends with its last one.
    m_bindings.append({name, value});
    m_query->bindValue(name, value);
}

void Query::exec()
{
    if (m_sql.isEmpty() || !m_connection)
        throw vask::DatabaseError(QStringLiteral("The statement is not prepared."));
    m_row.clear();
    m_names.clear();
    m_hasRow = false;
    m_pastFirst = false;
    m_rowsLost = false;
    LockWait lockWait;
    bool reopened = false;
    for (;;) {
        if (!m_query)
            prepareStatement();
        countStatement();
        if (m_connection->call([&] { return m_query->exec(); }))
            break;
        const QSqlError error = m_query->lastError();
        const Provider provider = m_connection->provider();
        const Cause cause = classify(error, provider);
        const bool inTransaction = m_connection->inTransaction();
        if (cause == Cause::Lost) {
            m_connection->markLost();
            if (!inTransaction && !reopened) {
                // A statement outside a transaction did nothing that is not undone with its connection: it runs
                // once more on the connection opened again.
                reopened = true;
                m_connection->reconnect();
                continue;
            }
        } else if (cause == Cause::Conflict && !inTransaction) {
            // Another program holds the database: wait for it, visibly, within the bound.
            m_query.reset();
            if (lockWait.pause(kSqliteBusyPauseMs))
                continue;
            throw busyError(databaseText(error));
        }
        throw makeError(error, provider);
    }
    m_rowsLost = false;
    const QSqlRecord record = m_query->record();
    m_names.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        m_names << record.fieldName(i);
}

void Query::cacheRow()
{
    // The columns of a result are those named when it was executed; asking the query for its record would copy
    // every field of every row once more.
    const int count = static_cast<int>(m_names.size());
    m_row.resize(count);
    for (int i = 0; i < count; ++i)
        m_row[i] = m_query->value(i);
    m_hasRow = true;
}

bool Query::next()
{
    if (m_rowsLost) {
        // The rows went with the connection: the result is incomplete and must not look complete.
        throw vask::DatabaseError(QStringLiteral("The connection to the database server was lost while rows were "
                                                 "being read."),
                                  vask::DatabaseError::Kind::ConnectionLost);
    }
    if (!m_query || !m_query->isActive() || !m_query->isSelect())
        return false;
    if (m_query->next()) {
        if (m_hasRow)
            m_pastFirst = true;
        cacheRow();
        return true;
    }
    if (m_query->lastError().isValid() && m_query->lastError().type() != QSqlError::NoError) {
        if (m_connection && classify(m_query->lastError(), m_connection->provider()) == Cause::Lost)
            m_connection->markLost();
        fail(QStringLiteral("Cannot read the next row."));
    }
    return false;
}

bool Query::first()
{
    if (!m_query)
        return false;
    if (m_hasRow && !m_pastFirst)
        return true;
    exec();
    return next();
}

QVariant Query::value(int column) const
{
    if (!m_hasRow)
        return QVariant();
    if (column < 0 || column >= m_row.size())
        throw vask::DatabaseError(QStringLiteral("Column index %1 out of bounds").arg(column + 1));
    return m_row.at(column);
}

bool Query::isNull(int column) const
{
    const QVariant v = value(column);
    return !v.isValid() || v.isNull();
}

QString Query::columnName(int column) const
{
    return column >= 0 && column < m_names.size() ? m_names.at(column) : QString();
}

int Query::numRowsAffected() const
{
    return m_query ? m_query->numRowsAffected() : 0;
}

bool Query::isActive() const
{
    return m_query && m_query->isActive();
}

void runScript(QSqlDatabase database, const QString& script)
{
    QString statement;
    const auto lines = script.split(u'\n');
    for (QString line : lines) {
        line.remove(u'\r');
        if (line.trimmed().startsWith(QStringLiteral("--")))
            continue;
        statement += line + u'\n';
        if (line.trimmed().endsWith(u';')) {
            const QString sql = statement.trimmed().chopped(1);
            statement.clear();
            if (sql.trimmed().isEmpty())
                continue;
            QSqlQuery q(database);
            countStatement();
            if (!q.exec(sql))
                throw vask::DatabaseError(errorText(q.lastError()) + QStringLiteral("\n") + sql.left(200));
        }
    }
    if (!statement.trimmed().isEmpty()) {
        QSqlQuery q(database);
        countStatement();
        if (!q.exec(statement))
            throw vask::DatabaseError(errorText(q.lastError()));
    }
}

} // namespace db
