#include "platform/db/Database.h"

#include "platform/Errors.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>
#include <algorithm>
#include <atomic>

namespace db {

namespace {

QAtomicInt g_connectionCounter;
std::atomic<quint64> g_statements {0};
std::atomic<quint64> g_duplicateRetries {0};
std::atomic<quint64> g_conflictRetries {0};

// Wait before running a transaction again: up to 4 ms after the first failure, doubling, at most one second.
constexpr int kRetryWaitFirstMs = 4;
constexpr int kRetryWaitCapMs = 1000;

void countStatement()
{
    g_statements.fetch_add(1, std::memory_order_relaxed);
}

bool isDuplicateKey(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    const QString text = error.databaseText();
    return code == QStringLiteral("1062") || code == QStringLiteral("2627") || code == QStringLiteral("2601")
        || code == QStringLiteral("2067") || code == QStringLiteral("1555")
        || text.contains(QStringLiteral("UNIQUE constraint failed")) || text.contains(QStringLiteral("Duplicate entry"))
        || text.contains(QStringLiteral("duplicate key"));
}

QString errorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    if (text.isEmpty())
        text = driver;
    else if (!driver.isEmpty() && !text.contains(driver))
        text = driver + QStringLiteral(": ") + text;
    return text.isEmpty() ? QStringLiteral("Unknown database error") : text;
}

bool isConflict(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    const QString text = error.databaseText();
    // MariaDB's lock wait timeout (also 1205) has already waited its full time for another program's lock: going
    // round again would only freeze the window for as long again, so it is shown to the user instead.
    if (text.contains(QStringLiteral("Lock wait timeout")))
        return false;
    // MariaDB deadlock, SQL Server deadlock victim, SQLite busy and locked.
    return code == QStringLiteral("1213") || code == QStringLiteral("1205") || code == QStringLiteral("5")
        || code == QStringLiteral("6") || text.contains(QStringLiteral("Deadlock found"))
        || text.contains(QStringLiteral("database is locked")) || text.contains(QStringLiteral("deadlock victim"));
}

vask::DatabaseError makeError(const QSqlError& error,
                              vask::DatabaseError::Kind fallback = vask::DatabaseError::Kind::Other)
{
    if (isDuplicateKey(error))
        return vask::DatabaseError(errorText(error), vask::DatabaseError::Kind::DuplicateKey);
    if (isConflict(error))
        return vask::DatabaseError(errorText(error), vask::DatabaseError::Kind::Conflict);
    // The server's single-byte columns refuse a character outside their set; its own text names the bytes only.
    if (error.nativeErrorCode() == QStringLiteral("1366")
        || error.databaseText().contains(QStringLiteral("Incorrect string value")))
        return vask::DatabaseError(QStringLiteral("The text holds a character that the database cannot store: use "
                                                  "Western European letters and signs only.\n")
                                       + errorText(error),
                                   fallback);
    return vask::DatabaseError(errorText(error), fallback);
}

} // namespace

QString providerName(Provider provider)
{
    switch (provider) {
    case Provider::SqlServer:
        return QStringLiteral("SQL Server");
    case Provider::MySql:
        return QStringLiteral("MySQL");
    case Provider::Access:
        return QStringLiteral("Access");
    case Provider::None:
        break;
    }
    return QString();
}

Connection::Connection()
    : m_name(QStringLiteral("vask-connection-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
{
}

Connection::~Connection()
{
    close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);
}

void Connection::configure(Provider provider, const QString& server, const QString& database, const QString& user,
                           const QString& password)
{
    close();
    m_provider = provider;
    m_server = server;
    m_database = database;
    m_user = user;
    m_password = password;
}

void Connection::open()
{
    close();
    if (QSqlDatabase::contains(m_name))
        QSqlDatabase::removeDatabase(m_name);

    QSqlDatabase db;
    switch (m_provider) {
    case Provider::None:
        throw vask::DatabaseError(QStringLiteral("No database provider is set for this connection."),
                                  vask::DatabaseError::Kind::Connection);
    case Provider::Access: {
        // The single-file database must exist: opening a missing file would silently create an empty one.
        const QFileInfo file(m_database);
        if (m_database.isEmpty() || !file.isFile())
            throw vask::DatabaseError(QStringLiteral("Database file not found: %1").arg(m_database),
                                      vask::DatabaseError::Kind::Connection);
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file.absoluteFilePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        break;
    }
    case Provider::MySql: {
        db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5");
        if (m_server.startsWith(u'/')) {
            // A host given as a path names the server's local socket.
            db.setHostName(QStringLiteral("localhost"));
            options += QStringLiteral(";UNIX_SOCKET=") + m_server;
        } else {
            const int colon = m_server.lastIndexOf(u':');
            bool portOk = false;
            const int port = colon > 0 ? m_server.mid(colon + 1).toInt(&portOk) : 0;
            db.setHostName(portOk ? m_server.left(colon) : m_server);
            if (portOk)
                db.setPort(port);
        }
        db.setConnectOptions(options);
        db.setDatabaseName(m_database);
        db.setUserName(m_user);
        db.setPassword(m_password);
        break;
    }
    case Provider::SqlServer: {
        db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
        auto braced = [](QString v) { return QStringLiteral("{") + v.replace(u'}', QStringLiteral("}}")) + u'}'; };
        db.setDatabaseName(QStringLiteral("DRIVER={FreeTDS};SERVER=%1;DATABASE=%2;UID=%3;PWD=%4;TDS_Version=7.4")
                               .arg(braced(m_server), braced(m_database), braced(m_user), braced(m_password)));
        db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=15;SQL_ATTR_CONNECTION_TIMEOUT=15"));
        break;
    }
    }

    if (!db.open()) {
        QString message = errorText(db.lastError());
        if (!m_password.isEmpty())
            message.replace(m_password, QStringLiteral("***"));
        QSqlDatabase::removeDatabase(m_name);
        throw vask::DatabaseError(message, vask::DatabaseError::Kind::Connection);
    }
    if (m_provider == Provider::Access) {
        // Write-ahead logging lets a reader on one connection and a writer on another work side by side.
        QSqlQuery pragma(db);
        pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        pragma.finish();
    }
}

void Connection::close()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        db.close();
    m_inTransaction = false;
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    if (!QSqlDatabase::contains(m_name))
        throw vask::DatabaseError(QStringLiteral("The database connection is not open."),
                                  vask::DatabaseError::Kind::Connection);
    return QSqlDatabase::database(m_name, false);
}

void Connection::begin()
{
    QSqlDatabase db = database();
    if (!db.isOpen())
        throw vask::DatabaseError(QStringLiteral("The database connection is not open."),
                                  vask::DatabaseError::Kind::Connection);
    countStatement();
    if (m_provider == Provider::Access) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            throw makeError(q.lastError());
    } else if (!db.transaction()) {
        throw makeError(db.lastError());
    }
    m_inTransaction = true;
}

void Connection::commit()
{
    QSqlDatabase db = database();
    m_inTransaction = false;
    countStatement();
    if (m_provider == Provider::Access) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("COMMIT")))
            throw makeError(q.lastError());
    } else if (!db.commit()) {
        throw makeError(db.lastError());
    }
}

void Connection::rollback()
{
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    m_inTransaction = false;
    if (!db.isOpen())
        return;
    countStatement();
    if (m_provider == Provider::Access) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
    } else {
        db.rollback();
    }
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
    m_done = true;
    m_connection.commit();
}

void runInTransaction(Connection& connection, const std::function<void()>& body, int attempts)
{
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction transaction(connection);
            body();
            transaction.commit();
            return;
        } catch (const vask::DatabaseError& error) {
            if (!error.isRetryable() || attempt >= attempts)
                throw;
            (error.isDuplicateKey() ? g_duplicateRetries : g_conflictRetries).fetch_add(1, std::memory_order_relaxed);
            // Programs that collided would collide again in step: wait a random while that doubles with each
            // attempt up to a cap, so that a busy table gets room instead of a storm of retries.
            const int ceiling = std::min(kRetryWaitCapMs, kRetryWaitFirstMs << std::min(attempt - 1, 16));
            QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(ceiling / 2, ceiling + 1)));
        }
    }
}

Query::Query(Connection* connection)
    : m_connection(connection)
{
}

Query::~Query() = default;

void Query::setConnection(Connection* connection)
{
    close();
    m_connection = connection;
}

void Query::close()
{
    if (m_query) {
        m_query->finish();
        m_query.reset();
    }
    m_row.clear();
    m_names.clear();
    m_hasRow = false;
    m_pastFirst = false;
}

void Query::fail(const QString& what) const
{
    if (m_query)
        throw makeError(m_query->lastError());
    throw vask::DatabaseError(what);
}

void Query::prepare(const QString& sql)
{
    close();
    if (!m_connection)
        throw vask::DatabaseError(QStringLiteral("The query has no connection."));
    QSqlDatabase db = m_connection->database();
    if (!db.isOpen())
        throw vask::DatabaseError(QStringLiteral("The database connection is not open."),
                                  vask::DatabaseError::Kind::Connection);
    m_query = std::make_unique<QSqlQuery>(db);
    m_query->setForwardOnly(true);
    if (!m_query->prepare(sql))
        fail(QStringLiteral("Cannot prepare the statement."));
}

void Query::bind(const QString& name, const QVariant& value)
{
    if (!m_query)
        throw vask::DatabaseError(QStringLiteral("The statement is not prepared."));
    m_query->bindValue(name, value);
}

void Query::exec()
{
    if (!m_query)
        throw vask::DatabaseError(QStringLiteral("The statement is not prepared."));
    m_row.clear();
    m_names.clear();
    m_hasRow = false;
    m_pastFirst = false;
    countStatement();
    if (!m_query->exec())
        fail(QStringLiteral("Cannot run the statement."));
    const QSqlRecord record = m_query->record();
    m_names.reserve(record.count());
    for (int i = 0; i < record.count(); ++i)
        m_names << record.fieldName(i);
}

void Query::cacheRow()
{
    const int count = m_query->record().count();
    m_row.resize(count);
    for (int i = 0; i < count; ++i)
        m_row[i] = m_query->value(i);
    m_hasRow = true;
}

bool Query::next()
{
    if (!m_query || !m_query->isActive() || !m_query->isSelect())
        return false;
    if (m_query->next()) {
        if (m_hasRow)
            m_pastFirst = true;
        cacheRow();
        return true;
    }
    if (m_query->lastError().isValid() && m_query->lastError().type() != QSqlError::NoError)
        fail(QStringLiteral("Cannot read the next row."));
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

quint64 statementsExecuted()
{
    return g_statements.load(std::memory_order_relaxed);
}

RetryCounts transactionRetries()
{
    return {g_duplicateRetries.load(std::memory_order_relaxed), g_conflictRetries.load(std::memory_order_relaxed)};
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
