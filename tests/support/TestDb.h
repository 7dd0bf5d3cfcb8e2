#pragma once
// Fresh databases for tests: an SQLite file, or a private database on the MariaDB server that test.sh starts
// (its socket in VASK_TEST_MARIADB_SOCKET), both built from db/schema.*.sql.

#include "data/DataMod.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

enum class Backend { SQLite, MariaDB };

std::string backendName(Backend backend);
// Both backends; a test run of the project always has both.
std::vector<Backend> allBackends();

QString sourceDir();

class TestDatabase final
{
public:
    // socket: the MariaDB server to use, where not the one of test.sh.
    explicit TestDatabase(Backend backend, const QString& socket = QString());
    ~TestDatabase();

    Backend backend() const { return m_backend; }
    // Values for TVASKConnection::Setup.
    QString dbType() const;
    QString host() const;
    QString database() const;
    QString user() const;

    // Sets up and connects the given connections of a data wrapper (by default those the program opens).
    void connect(TVASKDataWrapper& wrapper, std::initializer_list<int> connections = {0, 1, 2, 3, 6}) const;

    // Runs statements directly (fixture rows); values bound by position to "?".
    void exec(const QString& sql, const QVariantList& values = {}) const;
    QVariant scalar(const QString& sql, const QVariantList& values = {}) const;
    QList<QVariantList> rows(const QString& sql, const QVariantList& values = {}) const;
    // Inserts many rows with few statements: columns names them ("A, B"), each row holds one value per column.
    void insertRows(const QString& table, const QString& columns, const QList<QVariantList>& rows) const;
    // Column names of a table in their physical order.
    QStringList columns(const QString& table) const;
    // The fixture's own connection (not one of the program's), for fixtures that write many rows at once.
    QSqlDatabase admin() const;
    // Opens the fixture's own connection again (after its server was restarted).
    void reopenAdmin() const;

private:
    Backend m_backend;
    QString m_socket;
    QTemporaryDir m_dir;
    QString m_name;
    QString m_file;
    QString m_connectionName;
};

// Installs a global DataWrapper (and BlobStream) connected to a fresh database for the length of a test.
class GlobalDatabase final
{
public:
    explicit GlobalDatabase(Backend backend, const QString& socket = QString());
    ~GlobalDatabase();
    TestDatabase& db() { return *m_db; }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TVASKDataWrapper> m_wrapper;
    std::unique_ptr<QByteArray> m_blob;
};

// A MariaDB server of the test's own, in a temporary folder, that the test may stop, kill and start again.
class PrivateServer final
{
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    QString socket() const { return m_dir.path() + QStringLiteral("/mysqld.sock"); }
    void stop(); // a clean shutdown
    void kill(); // kill -9, as a crash
    void resume(); // starts it again on its data

private:
    void script(const QString& action);
    QTemporaryDir m_dir;
    bool m_running = false;
};

} // namespace testsupport
