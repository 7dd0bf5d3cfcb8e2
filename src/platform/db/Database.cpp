#include "platform/db/Database.h"

#include "platform/Errors.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <optional>

namespace db {

const QString kConnectionLostText
    = QStringLiteral("The connection to the database server was lost and could not be opened again.");
const QString kDatabaseBusyText = QStringLiteral("The database is in use by another program.");

namespace {

QAtomicInt g_connectionCounter;
std::atomic<quint64> g_statements {0};
std::atomic<quint64> g_duplicateRetries {0};
std::atomic<quint64> g_conflictRetries {0};
std::atomic<quint64> g_reconnects {0};
std::atomic<int> g_lockWaitLimitMs {kLockWaitLimitMs};
std::atomic<int> g_reconnectWindowMs {kReconnectWindowMs};
WaitObserver* g_observer = nullptr;
CommitProbe g_commitProbe;

// Wait before running a transaction again: up to 4 ms after the first failure, doubling, at most one second.
constexpr int kRetryWaitFirstMs = 4;
constexpr int kRetryWaitCapMs = 1000;
// SQLite's own wait for a lock, per try: the program waits between tries itself, so that its windows repaint.
constexpr int kSqliteBusyTimeoutMs = 50;
constexpr int kSqliteBusyPauseMs = 50;
// Between tries to reach a server again.
constexpr int kReconnectPauseMs = 250;
// A transaction whose connection dies runs again at most this often.
constexpr int kLostConnectionRetries = 3;

void countStatement()
{
    g_statements.fetch_add(1, std::memory_order_relaxed);
}

// What made a statement fail, as far as the program acts on it.
enum class Cause { Other, DuplicateKey, Conflict, LockTimeout, Lost, DiskFull, ReadOnly, DiskError, Charset };

bool textHas(const QString& text, const char* part)
{
    return text.contains(QLatin1String(part), Qt::CaseInsensitive);
}

Cause classify(const QSqlError& error, Provider provider)
{
    const QString code = error.nativeErrorCode();
    const QString text = error.databaseText() + u' ' + error.driverText();
    bool numeric = false;
    const int number = code.toInt(&numeric);
    switch (provider) {
    case Provider::Access: {
        // SQLite's result codes; an extended code keeps the primary one in its low byte.
        const int primary = numeric ? (number & 0xff) : -1;
        if (primary == 19 || textHas(text, "UNIQUE constraint failed"))
            return textHas(text, "UNIQUE") || textHas(text, "PRIMARY KEY") ? Cause::DuplicateKey : Cause::Other;
        if (primary == 5 || primary == 6 || textHas(text, "database is locked")
            || textHas(text, "database table is locked"))
            return Cause::Conflict;
        if (primary == 13 || textHas(text, "database or disk is full"))
            return Cause::DiskFull;
        if (primary == 8 || textHas(text, "readonly database"))
            return Cause::ReadOnly;
        if (primary == 10 || textHas(text, "disk I/O error"))
            return Cause::DiskError;
        return Cause::Other;
    }
    case Provider::MySql:
    case Provider::None:
        if (number == 1062 || textHas(text, "Duplicate entry"))
            return Cause::DuplicateKey;
        if (number == 1213 || textHas(text, "Deadlock found"))
            return Cause::Conflict;
        if (number == 1205 || textHas(text, "Lock wait timeout"))
            return Cause::LockTimeout;
        // Gone away, lost during a query, lost at reading, killed, server shutting down, dropped for inactivity.
        if (number == 2006 || number == 2013 || number == 2055 || number == 1927 || number == 1053 || number == 4031
            || textHas(text, "server has gone away") || textHas(text, "Lost connection")
            || textHas(text, "Connection was killed"))
            return Cause::Lost;
        if (number == 1021 || number == 1114 || textHas(text, "No space left on device") || textHas(text, "Disk full"))
            return Cause::DiskFull;
        if (number == 1290 || number == 1036 || number == 1792 || textHas(text, "read-only")
            || textHas(text, "read only"))
            return Cause::ReadOnly;
        if (number == 1366 || textHas(text, "Incorrect string value"))
            return Cause::Charset;
        return Cause::Other;
    case Provider::SqlServer:
        if (number == 2627 || number == 2601 || textHas(text, "duplicate key"))
            return Cause::DuplicateKey;
        if (number == 1205 || textHas(text, "deadlock victim"))
            return Cause::Conflict;
        if (number == 1222 || textHas(text, "Lock request time out"))
            return Cause::LockTimeout;
        if (code.contains(QLatin1String("08S01")) || code.contains(QLatin1String("08003"))
            || textHas(text, "Communication link failure") || textHas(text, "Read from the server failed")
            || textHas(text, "Write to the server failed") || textHas(text, "Unexpected EOF from the server")
            || textHas(text, "Connection is not open") || textHas(text, "Server closed the connection"))
            return Cause::Lost;
        if (number == 1105 || number == 9002)
            return Cause::DiskFull;
        if (number == 3906 || textHas(text, "database is read-only"))
            return Cause::ReadOnly;
        return Cause::Other;
    }
    return Cause::Other;
}

// The driver's message with the step it names, for errors the program has no words of its own for.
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

// The database's own words, without the step the driver was at (an INSERT that finds the disk full is no failure
// to "fetch a row").
QString databaseText(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? errorText(error) : text;
}

vask::DatabaseError makeError(const QSqlError& error, Provider provider,
                              vask::DatabaseError::Kind fallback = vask::DatabaseError::Kind::Other)
{
    using Kind = vask::DatabaseError::Kind;
    const auto plain = [&](const char* words, Kind kind = Kind::Other) {
        return vask::DatabaseError(QLatin1String(words) + u'\n' + databaseText(error), kind);
    };
    switch (classify(error, provider)) {
    case Cause::DuplicateKey:
        return vask::DatabaseError(errorText(error), Kind::DuplicateKey);
    case Cause::Conflict:
        return vask::DatabaseError(errorText(error), Kind::Conflict);
    case Cause::LockTimeout:
        return vask::DatabaseError(kDatabaseBusyText + u'\n' + databaseText(error), Kind::Busy);
    case Cause::Lost:
        return plain("The connection to the database server was lost.", Kind::ConnectionLost);
    case Cause::DiskFull:
        return plain("The disk that holds the database is full.");
    case Cause::ReadOnly:
        return plain("The database cannot be written to: it is read-only.");
    case Cause::DiskError:
        return plain("The database could not be read or written: the disk reported an error.");
    case Cause::Charset:
        // The server's single-byte columns refuse a character outside their set; its own text names the bytes only.
        return vask::DatabaseError(QStringLiteral("The text holds a character that the database cannot store: use "
                                                  "Western European letters and signs only.\n")
                                       + errorText(error),
                                   fallback);
    case Cause::Other:
        break;
    }
    return vask::DatabaseError(errorText(error), fallback);
}

vask::DatabaseError busyError(const QString& driverText)
{
    QString text = driverText;
    // The driver's step ("Unable to fetch row: ") says nothing to the user.
    const qsizetype colon = text.indexOf(QLatin1String(": "));
    if (colon > 0 && text.left(colon).startsWith(QLatin1String("Unable to")))
        text = text.mid(colon + 2);
    return vask::DatabaseError(kDatabaseBusyText + u'\n' + text, vask::DatabaseError::Kind::Busy);
}

bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// One wait the user may see: after kShowWaitAfterMs the observer shows it, and it ends at its limit.
class VisibleWait final
{
public:
    explicit VisibleWait(QString text)
        : m_text(std::move(text))
    {
        m_timer.start();
    }
    ~VisibleWait()
    {
        if (m_shown && g_observer)
            g_observer->waitEnded();
    }
    VisibleWait(const VisibleWait&) = delete;
    VisibleWait& operator=(const VisibleWait&) = delete;

    qint64 elapsed() const { return m_timer.elapsed(); }

    // Waits about ms milliseconds, never past limitMs from the wait's start; false once the limit has passed.
    bool pause(int ms, int limitMs, bool showNow = false)
    {
        const qint64 left = limitMs - m_timer.elapsed();
        if (left <= 0)
            return false;
        const int wait = static_cast<int>(std::min<qint64>(ms, left));
        WaitObserver* observer = onWindowThread() ? g_observer : nullptr;
        if (observer && !m_shown && (showNow || m_timer.elapsed() + wait >= kShowWaitAfterMs)) {
            m_shown = true;
            observer->waitShown(m_text);
        }
        if (observer)
            observer->pause(wait);
        else
            QThread::msleep(static_cast<unsigned long>(wait));
        return true;
    }

private:
    QString m_text;
    QElapsedTimer m_timer;
    bool m_shown = false;
};

// The lock wait of the piece of work the thread is in: every try of one transaction, or of one statement outside a
// transaction, shares one bound. It starts at the first wait.
class LockWait final
{
public:
    LockWait()
    {
        if (!t_current) {
            t_current = this;
            m_outermost = true;
        }
    }
    ~LockWait()
    {
        if (m_outermost)
            t_current = nullptr;
    }
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    // False when the limit has passed: the caller gives up with kDatabaseBusyText.
    bool pause(int ms, bool showNow = false)
    {
        LockWait& root = *t_current;
        if (!root.m_wait)
            root.m_wait.emplace(QStringLiteral("Waiting for the database: it is in use by another program..."));
        return root.m_wait->pause(ms, g_lockWaitLimitMs.load(), showNow);
    }

private:
    static thread_local LockWait* t_current;
    bool m_outermost = false;
    std::optional<VisibleWait> m_wait;
};

thread_local LockWait* LockWait::t_current = nullptr;

} // namespace

void setLockWaitLimit(int ms)
{
    g_lockWaitLimitMs = std::max(1, ms);
}

int lockWaitLimit()
{
    return g_lockWaitLimitMs.load();
}

void setReconnectWindow(int ms)
{
    g_reconnectWindowMs = std::max(0, ms);
}

void setWaitObserver(WaitObserver* observer)
{
    g_observer = observer;
}

WaitObserver* waitObserver()
{
    return g_observer;
}

void setCommitProbe(CommitProbe probe)
{
    g_commitProbe = std::move(probe);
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
    : m_name(QStringLiteral("vask-connection-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1)))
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
        const int ioTimeout = (g_lockWaitLimitMs.load() + 999) / 1000 + 30;
        QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=%1;"
                                         "MYSQL_OPT_WRITE_TIMEOUT=%1;MYSQL_OPT_RECONNECT=0")
                              .arg(ioTimeout);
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
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw vask::DatabaseError(message, vask::DatabaseError::Kind::Connection);
    }
    applySessionSettings(db);
    m_wanted = true;
    m_lost = false;
}

void Connection::applySessionSettings(QSqlDatabase& db)
{
    QSqlQuery q(db);
    const int seconds = std::max(1, (g_lockWaitLimitMs.load() + 999) / 1000);
    switch (m_provider) {
    case Provider::Access:
        // Write-ahead logging lets a reader on one connection and a writer on another work side by side.
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        break;
    case Provider::MySql:
        // A row or table lock of another program is waited for as long as the program waits for any lock.
        q.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, lock_wait_timeout = %1").arg(seconds));
        break;
    case Provider::SqlServer:
        q.exec(QStringLiteral("SET LOCK_TIMEOUT %1").arg(seconds * 1000));
        break;
    case Provider::None:
        break;
    }
    q.finish();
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
        if (!wait.pause(kReconnectPauseMs, g_reconnectWindowMs.load(), true))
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
                if (q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                    m_inTransaction = true;
                    return;
                }
                error = q.lastError();
            } else {
                if (db.transaction()) {
                    m_inTransaction = true;
                    return;
                }
                error = db.lastError();
            }
        }
        const Cause cause = classify(error, m_provider);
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
        throw makeError(error, m_provider);
    }
}

void Connection::commit()
{
    // A copy: a probe may replace itself.
    if (const CommitProbe probe = g_commitProbe)
        probe(*this, false);
    LockWait lockWait;
    for (;;) {
        QSqlError error;
        {
            QSqlDatabase db = database();
            countStatement();
            if (m_provider == Provider::Access) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("COMMIT")))
                    break;
                error = q.lastError();
            } else {
                if (db.commit())
                    break;
                error = db.lastError();
            }
        }
        const Cause cause = classify(error, m_provider);
        if (cause == Cause::Lost) {
            // The reply did not come: the server may have committed or not. The runner finds out.
            markLost();
            m_inTransaction = false;
            throw makeError(error, m_provider);
        }
        // SQLite keeps the transaction when COMMIT finds the database busy; it may be committed again.
        if (cause == Cause::Conflict && m_provider == Provider::Access) {
            if (lockWait.pause(kSqliteBusyPauseMs))
                continue;
            throw busyError(databaseText(error));
        }
        throw makeError(error, m_provider);
    }
    m_inTransaction = false;
    if (const CommitProbe probe = g_commitProbe; probe && probe(*this, true)) {
        markLost();
        throw vask::DatabaseError(QStringLiteral("The connection to the database server was lost."),
                                  vask::DatabaseError::Kind::ConnectionLost);
    }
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
    m_connection.commit();
    m_done = true;
}

void runInTransaction(Connection& connection, const std::function<void()>& body, int attempts)
{
    LockWait lockWait;
    int lostLeft = kLostConnectionRetries;
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction transaction(connection);
            body();
            transaction.commit();
            return;
        } catch (const vask::DatabaseError& error) {
            if (error.isConnectionLost()) {
                // The transaction died with its connection. Open it again and run the whole body again: it finds out
                // itself whether a commit whose reply was lost has stored its record.
                if (lostLeft-- <= 0)
                    throw vask::DatabaseError(kConnectionLostText + u'\n' + error.message(),
                                              vask::DatabaseError::Kind::Connection);
                connection.reconnect();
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
        if (m_query->prepare(m_sql)) {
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
        if (m_query->exec())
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

quint64 statementsExecuted()
{
    return g_statements.load(std::memory_order_relaxed);
}

RetryCounts transactionRetries()
{
    return {g_duplicateRetries.load(std::memory_order_relaxed), g_conflictRetries.load(std::memory_order_relaxed)};
}

quint64 reconnects()
{
    return g_reconnects.load(std::memory_order_relaxed);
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
