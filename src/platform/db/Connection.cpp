#include "platform/db/Connection.h"

#include "platform/Errors.h"
#include "platform/db/DatabaseErrors.h"
#include "platform/db/Query.h"
#include "platform/db/SqliteBusy.h"
#include "platform/db/Waits.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <sys/socket.h>
#include <utility>

namespace db {

namespace {

QAtomicInt g_connectionCounter;
std::atomic<quint64> g_reconnects {0};
CommitProbe g_commitProbe;
CommitHold g_commitHold;

QString newConnectionName()
{
    return QStringLiteral("vask-connection-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
}

// Between tries to reach a server again.
constexpr int kReconnectPauseMs = 250;
// The longest the client library waits for a server to take a new connection, in seconds.
constexpr int kConnectTimeoutS = 5;

// A function of the MariaDB client library, looked up in the copy the driver has loaded; null when not loaded.
template <typename Function> Function clientFunction(const char* name)
{
    void* library = dlopen("libmariadb.so.3", RTLD_NOW | RTLD_NOLOAD);
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

// Makes a call waiting inside the MariaDB client library return: its socket is shut, as a dropped network would
// have it. The library's own function names the socket.
void shutSocket(void* mysql)
{
    using GetSocket = int (*)(void*);
    static const GetSocket getSocket = clientFunction<GetSocket>("mysql_get_socket");
    if (!mysql || !getSocket)
        return;
    const int socket = getSocket(mysql);
    if (socket >= 0)
        ::shutdown(socket, SHUT_RDWR);
}

} // namespace

void setCommitProbe(CommitProbe probe)
{
    g_commitProbe = std::move(probe);
}

void holdNextCommit(CommitHold take)
{
    g_commitHold = std::move(take);
}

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
    : m_name(newConnectionName())
{
}

Connection::~Connection()
{
    drop();
    for (Query* query : m_queries)
        query->m_connection = nullptr;
    m_queries.clear();
}

void Connection::configure(Provider provider, const QString& server, const QString& database, const QString& user,
                           const QString& password)
{
    close();
    m_provider = provider;
    m_product = provider == Provider::Access      ? Product::SQLite
        : provider == Provider::SqlServer ? Product::SqlServer
                                          : Product::Unknown;
    m_server = server;
    m_database = database;
    m_user = user;
    m_password = password;
}

void Connection::open()
{
    drop();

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
        // SQLite's own wait is kept short: the program waits between tries itself and keeps its windows painted.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyTimeoutMs));
        break;
    }
    case Provider::MySql: {
        db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        // A server that stops answering ends a read after the longest lock wait and a margin, as a lost connection;
        // the client library never reconnects by itself (a transaction would be lost without a word).
        // On the window thread a call still unanswered at the end of the bound is interrupted before that.
        const int ioTimeout = (lockWaitLimit() + 999) / 1000 + 30;
        // Taking a new connection counts against the bound of the piece of work that needs it.
        const int connectTimeout
            = static_cast<int>(std::clamp<qint64>((LockWait::remainingMs() + 999) / 1000, 1, kConnectTimeoutS));
        QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%2;MYSQL_OPT_READ_TIMEOUT=%1;"
                                         "MYSQL_OPT_WRITE_TIMEOUT=%1;MYSQL_OPT_RECONNECT=0")
                              .arg(ioTimeout)
                              .arg(connectTimeout);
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

    bool timedOut = false;
    if (!driverCall([&] { return db.open(); }, {}, &timedOut)) {
        QString message = timedOut ? noAnswerText() : errorText(db.lastError());
        if (!m_password.isEmpty())
            message.replace(m_password, QStringLiteral("***"));
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw vask::DatabaseError(message, vask::DatabaseError::Kind::Connection);
    }
    applySessionSettings(db);
    if (m_provider == Provider::Access)
        installSqliteBusyHandler(db);
    m_wanted = true;
    m_lost = false;
}

void Connection::applySessionSettings(QSqlDatabase& db)
{
    QSqlQuery q(db);
    QString sql;
    switch (m_provider) {
    case Provider::Access:
        // Write-ahead logging lets a reader on one connection and a writer on another work side by side.
        sql = QStringLiteral("PRAGMA journal_mode=WAL");
        break;
    case Provider::MySql:
        // A row or table lock of another program is waited for a moment in the server, then the program waits
        // and tries again itself, visibly and within its bound, as on SQLite.
        sql = QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, lock_wait_timeout = %1")
                  .arg(std::max(1, kServerLockWaitMs / 1000));
        break;
    case Provider::SqlServer:
        sql = QStringLiteral("SET LOCK_TIMEOUT %1").arg(kServerLockWaitMs);
        break;
    case Provider::None:
        break;
    }
    if (!sql.isEmpty()) {
        bool timedOut = false;
        driverCall([&] { return q.exec(sql); }, interrupter(db), &timedOut);
        if (timedOut) {
            q.finish();
            throw vask::DatabaseError(noAnswerText(), vask::DatabaseError::Kind::Connection);
        }
    }
    q.finish();
    if (m_provider == Provider::MySql)
        m_product = serverProduct(db);
}

Product Connection::serverProduct(QSqlDatabase& db) const
{
    // MariaDB and MySQL give some error numbers different meanings. The server named itself when the connection
    // opened; the client library keeps its words.
    QString version;
    if (void* mysql = mysqlHandle(db)) {
        using ServerInfo = const char* (*)(void*);
        static const ServerInfo serverInfo = clientFunction<ServerInfo>("mysql_get_server_info");
        if (serverInfo)
            if (const char* info = serverInfo(mysql))
                version = QString::fromLatin1(info);
    }
    if (version.isEmpty()) {
        QSqlQuery q(db);
        bool timedOut = false;
        if (driverCall([&] { return q.exec(QStringLiteral("SELECT VERSION()")) && q.next(); }, interrupter(db),
                       &timedOut))
            version = q.value(0).toString();
        q.finish();
        if (timedOut)
            throw vask::DatabaseError(noAnswerText(), vask::DatabaseError::Kind::Connection);
    }
    if (version.isEmpty())
        return Product::Unknown;
    return version.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive) ? Product::MariaDB : Product::MySQL;
}

void* Connection::mysqlHandle(const QSqlDatabase& db) const
{
    if (m_provider != Provider::MySql || !db.isValid() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid()
        || (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<void* const*>(handle.constData());
}

std::function<void()> Connection::interrupter(const QSqlDatabase& db) const
{
    void* mysql = mysqlHandle(db);
    if (!mysql)
        return {};
    return [mysql] { shutSocket(mysql); };
}

bool Connection::call(const std::function<bool()>& driverWork)
{
    bool timedOut = false;
    const bool done = driverCall(driverWork, interrupter(database()), &timedOut);
    if (timedOut) {
        markLost();
        throw vask::DatabaseError(noAnswerText(), vask::DatabaseError::Kind::Connection);
    }
    return done;
}

void Connection::drop()
{
    for (Query* query : m_queries)
        query->detach();
    m_inTransaction = false;
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void Connection::close()
{
    drop();
    m_wanted = false;
    m_lost = false;
}

bool Connection::isOpen() const
{
    return QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen();
}

QSqlDatabase Connection::database() const
{
    if (!QSqlDatabase::contains(m_name))
        throw vask::DatabaseError(m_wanted ? kConnectionLostText
                                           : QStringLiteral("The database connection is not open."),
                                  vask::DatabaseError::Kind::Connection);
    return QSqlDatabase::database(m_name, false);
}

void Connection::markLost()
{
    m_lost = true;
}

void Connection::ensureOpen()
{
    if (m_lost && m_inTransaction)
        throw vask::DatabaseError(QStringLiteral("The connection to the database server was lost."),
                                  vask::DatabaseError::Kind::ConnectionLost);
    if (m_lost || (m_wanted && !isOpen()))
        reconnect();
}

void Connection::reconnect()
{
    // Never for longer than what is left of the bound of the piece of work the thread is in.
    reconnect(static_cast<int>(std::clamp<qint64>(LockWait::remainingMs(), 0, reconnectWindow())));
}

void Connection::reconnect(int windowMs)
{
    if (m_provider == Provider::None || (!m_wanted && !m_lost))
        throw vask::DatabaseError(QStringLiteral("The database connection is not open."),
                                  vask::DatabaseError::Kind::Connection);
    g_reconnects.fetch_add(1, std::memory_order_relaxed);
    m_wanted = true;
    m_lost = true;
    VisibleWait wait(QStringLiteral("Waiting for the database server..."));
    QString why;
    for (;;) {
        try {
            open();
            return;
        } catch (const vask::DatabaseError& error) {
            why = error.message();
        }
        if (!wait.pause(kReconnectPauseMs, windowMs, true))
            break;
    }
    throw vask::DatabaseError(kConnectionLostText + u'\n' + why, vask::DatabaseError::Kind::Connection);
}

void Connection::begin()
{
    LockWait lockWait;
    bool reopened = false;
    for (;;) {
        ensureOpen();
        QSqlError error;
        {
            QSqlDatabase db = database();
            countStatement();
            if (m_provider == Provider::Access) {
                QSqlQuery q(db);
                if (call([&] { return q.exec(QStringLiteral("BEGIN IMMEDIATE")); })) {
                    m_inTransaction = true;
                    return;
                }
                error = q.lastError();
            } else {
                if (call([&] { return db.transaction(); })) {
                    m_inTransaction = true;
                    return;
                }
                error = db.lastError();
            }
        }
        const Cause cause = classify(error, m_product);
        if (cause == Cause::Lost && !reopened) {
            // Nothing has been done in the transaction yet: open the connection again and begin there.
            reopened = true;
            markLost();
            reconnect();
            continue;
        }
        if (cause == Cause::Conflict) {
            if (lockWait.pause(kSqliteBusyPauseMs))
                continue;
            throw busyError(databaseText(error));
        }
        if (cause == Cause::Lost)
            markLost();
        throw makeError(error, m_product);
    }
}

void Connection::commit()
{
    // A copy: a probe may replace itself.
    if (const CommitProbe probe = g_commitProbe)
        probe(*this, false);
    if (g_commitHold)
        hold(std::exchange(g_commitHold, {}));
    LockWait lockWait;
    for (;;) {
        QSqlError error;
        {
            QSqlDatabase db = database();
            countStatement();
            if (m_provider == Provider::Access) {
                QSqlQuery q(db);
                if (call([&] { return q.exec(QStringLiteral("COMMIT")); }))
                    break;
                error = q.lastError();
            } else {
                if (call([&] { return db.commit(); }))
                    break;
                error = db.lastError();
            }
        }
        const Cause cause = classify(error, m_product);
        if (cause == Cause::Lost) {
            // The reply did not come: the server may have committed or not. The runner finds out.
            markLost();
            m_inTransaction = false;
            throw makeError(error, m_product);
        }
        // SQLite keeps the transaction when COMMIT finds the database busy; it may be committed again.
        if (cause == Cause::Conflict && m_provider == Provider::Access) {
            if (lockWait.pause(kSqliteBusyPauseMs))
                continue;
            throw busyError(databaseText(error));
        }
        throw makeError(error, m_product);
    }
    m_inTransaction = false;
    if (const CommitProbe probe = g_commitProbe; probe && probe(*this, true)) {
        markLost();
        throw vask::DatabaseError(QStringLiteral("The connection to the database server was lost."),
                                  vask::DatabaseError::Kind::ConnectionLost);
    }
}

void Connection::hold(const CommitHold& take)
{
    QSqlDatabase held = database();
    for (Query* query : m_queries)
        query->detach();
    // The held connection keeps its name with the driver; this connection opens under a new one.
    m_name = newConnectionName();
    m_inTransaction = false;
    markLost();
    take(held);
    throw vask::DatabaseError(QStringLiteral("The connection to the database server was lost."),
                              vask::DatabaseError::Kind::ConnectionLost);
}

void Connection::rollback()
{
    const bool wasIn = m_inTransaction;
    m_inTransaction = false;
    // A dead connection took its transaction with it.
    if (!wasIn || m_lost || !QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.isOpen())
        return;
    countStatement();
    // It runs while an error unwinds: a server that does not answer loses the connection here, without a word.
    bool timedOut = false;
    if (m_provider == Provider::Access) {
        QSqlQuery q(db);
        driverCall([&] { return q.exec(QStringLiteral("ROLLBACK")); }, {}, &timedOut);
    } else {
        driverCall([&] { return db.rollback(); }, interrupter(db), &timedOut);
    }
    if (timedOut)
        markLost();
}

quint64 reconnects()
{
    return g_reconnects.load(std::memory_order_relaxed);
}

} // namespace db
