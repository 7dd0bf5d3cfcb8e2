#include "platform/db/Query.h"

#include "platform/Errors.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseErrors.h"
#include "platform/db/Transaction.h"
#include "platform/db/Waits.h"

#include <QSqlError>
#include <QSqlRecord>
#include <algorithm>
#include <atomic>

namespace db {

namespace {

std::atomic<quint64> g_statements {0};
StatementProbe g_statementProbe;

const QString kChangeOutsideTransactionText
    = QStringLiteral("The database was not changed: a change is only made inside a transaction, so that a change "
                     "whose reply was lost is never made twice.");

} // namespace

void setStatementProbe(StatementProbe probe)
{
    g_statementProbe = std::move(probe);
}

void countStatement()
{
    g_statements.fetch_add(1, std::memory_order_relaxed);
}

quint64 statementsExecuted()
{
    return g_statements.load(std::memory_order_relaxed);
}

bool changesData(const QString& sql)
{
    // The words of the statement outside literals, quoted names and comments, lower-cased.
    QStringList words;
    const qsizetype size = sql.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            ++i;
            while (i < size) {
                if (sql.at(i) == close) {
                    // A doubled quote stands for the quote itself.
                    if (i + 1 < size && sql.at(i + 1) == close && close != u']') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (c == u'-' && i + 1 < size && sql.at(i + 1) == u'-') {
            while (i < size && sql.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < size && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? size : end + 2;
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = i;
            while (i < size && (sql.at(i).isLetterOrNumber() || sql.at(i) == u'_' || sql.at(i) == u'$'))
                ++i;
            words << sql.mid(start, i - start).toLower();
        } else {
            ++i;
        }
    }
    if (words.isEmpty())
        return false;
    const QString first = words.first();
    static const QStringList settings = {QStringLiteral("set"), QStringLiteral("pragma"), QStringLiteral("use"),
                                         QStringLiteral("show"), QStringLiteral("explain"),
                                         QStringLiteral("describe"), QStringLiteral("desc"),
                                         QStringLiteral("values")};
    if (settings.contains(first))
        return false;
    if (first != QLatin1String("select") && first != QLatin1String("with"))
        return true;
    // A read, unless it writes its result somewhere (SELECT ... INTO) or a WITH leads to a change.
    for (qsizetype w = 1; w < words.size(); ++w) {
        const QString& word = words.at(w);
        if (word == QLatin1String("into") || word == QLatin1String("insert") || word == QLatin1String("delete")
            || word == QLatin1String("merge") || word == QLatin1String("replace"))
            return true;
        // SELECT ... FOR UPDATE only locks what it reads.
        if (word == QLatin1String("update") && words.at(w - 1) != QLatin1String("for"))
            return true;
    }
    return false;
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
        m_query->finish();
        m_query.reset();
    }
    // Rows not read yet went with the connection: reading on must not look like the end of the result.
    if (m_executed && m_select && !m_atEnd)
        m_rowsLost = true;
}

void Query::close()
{
    if (m_query) {
        m_query->finish();
        m_query.reset();
    }
    m_sql.clear();
    m_bindings.clear();
    clearResult();
}

void Query::clearResult()
{
    m_row.clear();
    m_names.clear();
    m_hasRow = false;
    m_pastFirst = false;
    m_executed = false;
    m_select = false;
    m_atEnd = false;
    m_rowsLost = false;
    m_rowsAffected = 0;
}

void Query::fail(const QString& what) const
{
    if (m_query)
        throw makeError(m_query->lastError(), m_connection ? m_connection->product() : Product::Unknown);
    throw vask::DatabaseError(what);
}

void Query::lost(const QSqlError& error, LostConnectionRetries& retries)
{
    m_connection->markLost();
    // Inside a transaction the statement cannot run again on its own: the transaction went with the connection.
    if (m_connection->inTransaction())
        throw makeError(error, m_connection->product());
    retries.reopen(makeError(error, m_connection->product()).message());
}

bool Query::prepareStatement(QSqlError& lostError)
{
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
        return true;
    }
    const QSqlError error = m_query->lastError();
    m_query.reset();
    if (classify(error, m_connection->product()) == Cause::Lost) {
        lostError = error;
        return false;
    }
    throw makeError(error, m_connection->product());
}

void Query::prepare(const QString& sql)
{
    close();
    if (!m_connection)
        throw vask::DatabaseError(QStringLiteral("The query has no connection."));
    m_sql = sql;
    LostConnectionRetries retries(*m_connection);
    QSqlError error;
    while (!prepareStatement(error))
        lost(error, retries);
}

void Query::bind(const QString& name, const QVariant& value)
{
    if (m_sql.isEmpty())
        throw vask::DatabaseError(QStringLiteral("The statement is not prepared."));
    // Kept, so that the statement can be prepared again on a connection opened anew; bound again in this order, a
    // value set twice ends with its last one.
    m_bindings.append({name, value});
    if (m_query)
        m_query->bindValue(name, value);
}

void Query::exec()
{
    if (m_sql.isEmpty() || !m_connection)
        throw vask::DatabaseError(QStringLiteral("The statement is not prepared."));
    if (!m_connection->inTransaction() && changesData(m_sql))
        throw vask::DatabaseError(kChangeOutsideTransactionText + u'\n' + m_sql.simplified().left(200));
    clearResult();
    LockWait lockWait;
    LostConnectionRetries retries(*m_connection);
    for (;;) {
        if (const StatementProbe probe = g_statementProbe)
            probe(*this);
        QSqlError error;
        if (m_query || prepareStatement(error)) {
            countStatement();
            if (m_connection->call([&] { return m_query->exec(); }))
                break;
            error = m_query->lastError();
        }
        const Cause cause = classify(error, m_connection->product());
        if (cause == Cause::Lost) {
            // Outside a transaction a read did nothing that is not undone with its connection: it runs again on the
            // connection opened anew. Inside one, lost() raises for the transaction's runner.
            m_query.reset();
            lost(error, retries);
            continue;
        }
        if (cause == Cause::Conflict && !m_connection->inTransaction()) {
            // Another program holds the database: wait for it, visibly, within the bound.
            m_query.reset();
            if (lockWait.pause(kSqliteBusyPauseMs))
                continue;
            throw busyError(databaseText(error));
        }
        throw makeError(error, m_connection->product());
    }
    m_executed = true;
    m_select = m_query->isSelect();
    m_rowsAffected = m_query->numRowsAffected();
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
    if (m_atEnd || !m_query || !m_query->isActive() || !m_query->isSelect())
        return false;
    if (m_query->next()) {
        if (m_hasRow)
            m_pastFirst = true;
        cacheRow();
        return true;
    }
    if (m_query->lastError().isValid() && m_query->lastError().type() != QSqlError::NoError) {
        if (m_connection && classify(m_query->lastError(), m_connection->product()) == Cause::Lost) {
            m_connection->markLost();
            m_rowsLost = true;
        }
        fail(QStringLiteral("Cannot read the next row."));
    }
    m_atEnd = true;
    return false;
}

bool Query::first()
{
    if (m_sql.isEmpty())
        return false;
    // Still on the first row, and the rest of the result still there.
    if (m_query && m_hasRow && !m_pastFirst && !m_rowsLost)
        return true;
    // A statement without rows (a change) is never made again by asking for its first row.
    if (m_executed && !m_select)
        return false;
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
    return m_rowsAffected;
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
