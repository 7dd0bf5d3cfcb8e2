/*
 * Gives each test a fresh database and the means to fill and query it. TestDatabase either creates
 * an SQLite file in its own temporary folder or a uniquely named database on a MariaDB server
 * reached by Unix socket, runs the matching schema script, and keeps one named Qt connection
 * through which exec, scalar, rows, insertRows and columns all run. GlobalDatabase owns a
 * TestDatabase, a data wrapper connected to it and a byte array, and points the globals
 * DataWrapper and BlobStream at them while it lives. PrivateServer drives scripts/test-server.sh
 * to start, stop, kill or resume a MariaDB server in its own temporary folder.
 */
#include "support/TestDb.h"

#include "platform/db/Database.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <algorithm>
#include <stdexcept>

namespace testsupport {

namespace {

// Numbers the connection names, so that fixtures alive at the same time in this process do not
// share a Qt connection name.
QAtomicInt g_counter;

QString readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(f.readAll());
}

QString socketPath()
{
    return qEnvironmentVariable("VASK_TEST_MARIADB_SOCKET");
}

} // namespace

std::string backendName(Backend backend)
{
    return backend == Backend::SQLite ? "SQLite" : "MariaDB";
}

std::vector<Backend> allBackends()
{
    return {Backend::SQLite, Backend::MariaDB};
}

QString sourceDir()
{
    const QString env = qEnvironmentVariable("VASK_SOURCE_DIR");
    // The path compiled in as VASK_SOURCE_DIR, unless the environment variable of that name is
    // set.
    return env.isEmpty() ? QStringLiteral(VASK_SOURCE_DIR) : env;
}

TestDatabase::TestDatabase(Backend backend, const QString& socket)
    : m_backend(backend)
    , m_socket(socket.isEmpty() && backend == Backend::MariaDB ? socketPath() : socket)
    , m_connectionName(QStringLiteral("test-admin-%1").arg(g_counter.fetchAndAddRelaxed(1)))
{
    // SQLite: the file lives in m_dir, so it goes when the QTemporaryDir is destroyed; m_name
    // stays empty.
    if (backend == Backend::SQLite) {
        m_file = m_dir.path() + QStringLiteral("/vask.sqlite");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(m_file);
        if (!db.open())
            throw std::runtime_error("cannot create SQLite test database");
        db::runScript(db, readFile(sourceDir() + QStringLiteral("/db/schema.sqlite.sql")));
        return;
    }

    if (m_socket.isEmpty())
        throw std::runtime_error("VASK_TEST_MARIADB_SOCKET is not set: run the tests through ./test.sh");
    // A name such as vt_4242_ followed by 12 hex digits: the pid and a random part keep parallel
    // test processes apart; Id128 gives the uuid as 32 hex digits without braces or dashes, of
    // which the first 12 are kept.
    m_name = QStringLiteral("vt_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    {
        // The root connection lives only in this block, so no QSqlDatabase copy of it is alive
        // when removeDatabase drops it below.
        QSqlDatabase root = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName + QStringLiteral("r"));
        root.setHostName(QStringLiteral("localhost"));
        root.setUserName(QStringLiteral("root"));
        root.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_socket);
        if (!root.open())
            throw std::runtime_error("cannot reach the test MariaDB server: " + root.lastError().text().toStdString());
        QSqlQuery q(root);
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin1").arg(m_name)))
            throw std::runtime_error(q.lastError().text().toStdString());
        // Gives the vask user, the one user() reports for the program's connections, access to the
        // new database.
        q.exec(QStringLiteral("GRANT ALL ON %1.* TO 'vask'@'localhost'").arg(m_name));
        root.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName + QStringLiteral("r"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connectionName);
    db.setHostName(QStringLiteral("localhost"));
    db.setUserName(QStringLiteral("root"));
    db.setDatabaseName(m_name);
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + m_socket);
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    db::runScript(db, readFile(sourceDir() + QStringLiteral("/db/schema.mariadb.sql")));
}

TestDatabase::~TestDatabase()
{
    {
        // Fetched without opening it; the block ends before removeDatabase so that this copy is
        // gone by then.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        // Only a MariaDB database outlives the fixture; the SQLite file goes with m_dir.
        if (m_backend == Backend::MariaDB && db.isOpen()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("DROP DATABASE %1").arg(m_name));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase TestDatabase::admin() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

void TestDatabase::reopenAdmin() const
{
    QSqlDatabase db = admin();
    db.close();
    if (!db.open())
        throw std::runtime_error("cannot reopen the fixture's connection: " + db.lastError().text().toStdString());
}

QString TestDatabase::dbType() const
{
    // What TVASKConnection::Setup receives as the kind of database: SQLite is passed as "Access",
    // MariaDB as "MySQL".
    return m_backend == Backend::SQLite ? QStringLiteral("Access") : QStringLiteral("MySQL");
}

QString TestDatabase::host() const
{
    // For MariaDB the host is the socket path; SQLite needs no host and no user.
    return m_backend == Backend::SQLite ? QString() : m_socket;
}

QString TestDatabase::database() const
{
    return m_backend == Backend::SQLite ? m_file : m_name;
}

QString TestDatabase::user() const
{
    return m_backend == Backend::SQLite ? QString() : QStringLiteral("vask");
}

void TestDatabase::connect(TVASKDataWrapper& wrapper, std::initializer_list<int> connections) const
{
    for (int i : connections) {
        wrapper.Connection(i)->Setup(dbType(), host(), database(), user());
        wrapper.Connection(i)->Connect();
    }
}

namespace {
// Prepares sql, binds values to its placeholders by position and runs it; a failure at either step
// throws with the statement attached.
QSqlQuery run(QSqlDatabase db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw std::runtime_error("prepare: " + q.lastError().text().toStdString() + " in " + sql.toStdString());
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        throw std::runtime_error("exec: " + q.lastError().text().toStdString() + " in " + sql.toStdString());
    return q;
}
} // namespace

void TestDatabase::exec(const QString& sql, const QVariantList& values) const
{
    run(admin(), sql, values);
}

QVariant TestDatabase::scalar(const QString& sql, const QVariantList& values) const
{
    QSqlQuery q = run(admin(), sql, values);
    // An empty QVariant when the query returns no row; only the first column of the first row is
    // read.
    return q.next() ? q.value(0) : QVariant();
}

QList<QVariantList> TestDatabase::rows(const QString& sql, const QVariantList& values) const
{
    QSqlQuery q = run(admin(), sql, values);
    QList<QVariantList> result;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        result << row;
    }
    return result;
}

void TestDatabase::insertRows(const QString& table, const QString& columns, const QList<QVariantList>& rows) const
{
    // Rows go in batches of 200 per INSERT: 450 rows make three statements of 200, 200 and 50
    // rows.
    const qsizetype perStatement = 200;
    for (qsizetype start = 0; start < rows.size(); start += perStatement) {
        QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns);
        QVariantList values;
        for (qsizetype r = start; r < std::min(rows.size(), start + perStatement); ++r) {
            if (r > start)
                sql += u',';
            // A row of three values adds "(?,?,?)" and its values are appended in the same order,
            // so placeholders and bound values line up.
            sql += u'(' + QStringList(rows.at(r).size(), QStringLiteral("?")).join(u',') + u')';
            values += rows.at(r);
        }
        exec(sql, values);
    }
}

QStringList TestDatabase::columns(const QString& table) const
{
    // The query is run only for its record, which names the columns even when the table has no
    // row.
    QSqlQuery q = run(admin(), QStringLiteral("SELECT * FROM ") + table, {});
    QStringList names;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

GlobalDatabase::GlobalDatabase(Backend backend, const QString& socket)
    : m_db(std::make_unique<TestDatabase>(backend, socket))
    , m_wrapper(std::make_unique<TVASKDataWrapper>())
    , m_blob(std::make_unique<QByteArray>())
{
    // Connects connections 0, 1, 2, 3 and 6, the defaults of connect(), before the wrapper is
    // installed as the global.
    m_db->connect(*m_wrapper);
    DataWrapper = m_wrapper.get();
    BlobStream = m_blob.get();
}

GlobalDatabase::~GlobalDatabase()
{
    // Clears a global only while it still points at this object's, so one installed elsewhere
    // meanwhile is left alone.
    if (DataWrapper == m_wrapper.get())
        DataWrapper = nullptr;
    if (BlobStream == m_blob.get())
        BlobStream = nullptr;
}

// QTemporaryDir fills in the trailing XXXXXX to make a fresh folder under /tmp.
PrivateServer::PrivateServer()
    : m_dir(QStringLiteral("/tmp/vask-server-XXXXXX"))
{
    script(QStringLiteral("start"));
}

PrivateServer::~PrivateServer()
{
    if (m_running)
        script(QStringLiteral("stop"));
}

void PrivateServer::stop()
{
    script(QStringLiteral("stop"));
}

void PrivateServer::kill()
{
    script(QStringLiteral("kill"));
}

void PrivateServer::resume()
{
    script(QStringLiteral("resume"));
}

void PrivateServer::script(const QString& action)
{
    // An invalid m_dir means the folder could not be made; every action then throws.
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make the server's folder");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"),
                  {sourceDir() + QStringLiteral("/scripts/test-server.sh"), action, m_dir.path()});
    // Up to two minutes per action; a timeout, a crash or a nonzero exit code throws with the
    // script's merged output.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("test-server.sh " + action.toStdString()
                                 + " failed: " + QString::fromLocal8Bit(process.readAll()).toStdString());
    // stop and kill leave the server down, so the destructor only stops a server that start or
    // resume left running.
    m_running = action == QLatin1String("start") || action == QLatin1String("resume");
}

} // namespace testsupport
