// The rules of the data layer for connections that die under it, guarded one by one: a statement inside a
// transaction never runs again on its own; rows that went with their connection are never taken for the end of the
// result; the first row is read again or an error raised; a change outside a transaction is refused; an error number
// means what it means on the server it came from; and a connection that dies again and again is tried again until
// the time limit has passed, not a number of times, counted from the work's first statement. Each rule holds both
// where the program calls the driver directly and on the windows' path (the wait indicator installed, each call on a
// thread of its own while the windows paint), where in addition no timer fires while the program waits.

#include "data/DataMod.h"
#include "data/DatabasePath.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using datatest::DatabasePath;
using datatest::Path;
using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

qint64 connectionId(db::Connection& connection)
{
    QSqlQuery q(connection.database());
    q.exec(QStringLiteral("SELECT CONNECTION_ID()"));
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Ends a connection from another session, as an administrator, a restart or a dropped network would.
void kill(testsupport::TestDatabase& db, db::Connection& connection)
{
    db.exec(QStringLiteral("KILL CONNECTION %1").arg(connectionId(connection)));
}

void run(TVASKQuery* q, const QString& sql)
{
    q->CloseSQL();
    q->SetSQLText(sql);
    q->PrepareSQL();
    q->Execute();
}

std::string vendors(testsupport::TestDatabase& db)
{
    QStringList names;
    for (const auto& row : db.rows(QStringLiteral("SELECT VenName FROM M_TRAIN_VENDOR ORDER BY VenID")))
        names << row.at(0).toString();
    return names.join(u',').toStdString();
}

struct Reset
{
    ~Reset()
    {
        db::setCommitProbe(nullptr);
        db::setStatementProbe(nullptr);
        db::setLockWaitLimit(db::kLockWaitLimitMs);
        db::setReconnectWindow(db::kReconnectWindowMs);
    }
};

// What every rule test checks on the windows' path besides its rule.
void expectTheWindowsWay(const DatabasePath& path)
{
    if (path.path() != Path::Windows)
        return;
    EXPECT_GT(path.callsAside(), 0u) << "the driver was not called as the windows call it";
    EXPECT_EQ(path.timerFires(), 0) << "a timer fired while the program waited for the database";
}

class Rules : public ::testing::TestWithParam<std::tuple<Backend, Path>>
{
protected:
    Reset reset;
    GlobalDatabase g {backend()};
    DatabasePath path {std::get<1>(GetParam())};
    TVASKConnection* connection = DataWrapper->Connection0;
    db::Connection& c = DataWrapper->Connection0->connection();

    static Backend backend() { return std::get<0>(GetParam()); }
    void TearDown() override { expectTheWindowsWay(path); }

    // The connection dies and another statement on it opens it anew. SQLite has no server to end a connection: it is
    // opened anew directly, which takes every statement's rows with it just the same.
    void loseAndReopen()
    {
        if (backend() == Backend::MariaDB) {
            kill(g.db(), c);
            db::Query other(&c);
            other.prepare(QStringLiteral("SELECT 1"));
            other.exec();
        } else {
            c.reconnect();
        }
    }

    void threeVendors()
    {
        g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (1, 'A'), (2, 'B'), (3, 'C')"));
    }
};

class MariaDbRules : public ::testing::TestWithParam<Path>
{
protected:
    Reset reset;
    GlobalDatabase g {Backend::MariaDB};
    DatabasePath path {GetParam()};
    TVASKConnection* connection = DataWrapper->Connection0;
    db::Connection& c = DataWrapper->Connection0->connection();

    void TearDown() override { expectTheWindowsWay(path); }
};

} // namespace

// The second statement of a transaction finds its connection dead. Run again alone on a new connection, it would
// store half the transaction (the first row went with the old connection) and report success.
TEST_P(MariaDbRules, AStatementInsideATransactionIsNeverRunAgainAloneOnANewConnection)
{
    TVASKQuery* q = DataWrapper->Query0;
    int runs = 0;
    QString raisedInside;
    connection->InTransaction([&] {
        ++runs;
        run(q, QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (1, 'First')"));
        if (runs == 1)
            kill(g.db(), c);
        try {
            run(q, QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (2, 'Second')"));
        } catch (const vask::DatabaseError& error) {
            raisedInside = error.message();
            throw;
        }
    });
    EXPECT_FALSE(raisedInside.isEmpty()) << "the statement ran again on its own";
    EXPECT_EQ(runs, 2) << "the whole transaction runs again";
    EXPECT_EQ(vendors(g.db()), "First,Second");
}

TEST_P(Rules, RowsThatWentWithTheirConnectionRaiseInsteadOfEndingTheResult)
{
    threeVendors();
    struct Case
    {
        const char* name;
        int readBefore;
    } cases[] = {{"on the first row", 1}, {"on the second row", 2}};
    for (const Case& cs : cases) {
        // Through the program's query, and through the statement below it.
        TVASKQuery* q = DataWrapper->Query0;
        run(q, QStringLiteral("SELECT VenName FROM M_TRAIN_VENDOR ORDER BY VenID"));
        for (int i = 0; i < cs.readBefore; ++i)
            ASSERT_TRUE(q->Fetch()) << cs.name;
        loseAndReopen();
        try {
            const bool more = q->Fetch();
            ADD_FAILURE() << cs.name << ": Fetch answered " << more << " after the rows had gone";
        } catch (const vask::DatabaseError& error) {
            EXPECT_TRUE(error.isConnectionLost()) << error.message().toStdString();
        }
        EXPECT_EQ(q->FieldString(1), QString(QChar(u'A' + cs.readBefore - 1))) << "the row read stays readable";
        q->CloseSQL();
    }

    // Rows read to their end lost nothing.
    db::Query all(&c);
    all.prepare(QStringLiteral("SELECT VenName FROM M_TRAIN_VENDOR"));
    all.exec();
    while (all.next()) {
    }
    loseAndReopen();
    EXPECT_FALSE(all.next());
}

TEST_P(Rules, FirstAfterTheConnectionWasOpenedAnewRunsTheStatementAgainOrRaises)
{
    threeVendors();
    for (const int readBefore : {1, 3}) {
        db::Query q(&c);
        q.prepare(QStringLiteral("SELECT VenName FROM M_TRAIN_VENDOR WHERE VenID >= :from ORDER BY VenID"));
        q.bind(QStringLiteral(":from"), 2);
        q.exec();
        for (int i = 0; i < readBefore; ++i)
            q.next();
        loseAndReopen();
        ASSERT_TRUE(q.first()) << "read " << readBefore;
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("B")) << "read " << readBefore;
        ASSERT_TRUE(q.next()) << "the rest of the rows are there again";
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("C"));
    }

    // A statement prepared before its connection was opened anew takes its values and runs there.
    db::Query later(&c);
    later.prepare(QStringLiteral("SELECT VenName FROM M_TRAIN_VENDOR WHERE VenID = :id"));
    loseAndReopen();
    later.bind(QStringLiteral(":id"), 3);
    ASSERT_TRUE(later.first());
    EXPECT_EQ(later.value(0).toString(), QStringLiteral("C"));

    // Through the program's query.
    TVASKQuery* tq = DataWrapper->Query0;
    run(tq, QStringLiteral("SELECT VenName FROM M_TRAIN_VENDOR ORDER BY VenID"));
    tq->Fetch();
    tq->Fetch();
    loseAndReopen();
    ASSERT_TRUE(tq->FetchFirst());
    EXPECT_EQ(tq->FieldString(1), QStringLiteral("A"));
    tq->CloseSQL();

    // A change is not made again by asking for its first row.
    connection->InTransaction([&] {
        run(tq, QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (4, 'D')"));
        EXPECT_FALSE(tq->FetchFirst());
        tq->CloseSQL();
    });
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_VENDOR WHERE VenID=4")).toInt(), 1);
}

// Inside a transaction the statement cannot run again on a new connection: first() raises, and the runner runs the
// whole transaction again.
TEST_P(MariaDbRules, FirstInsideATransactionWhoseConnectionDiedRaises)
{
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (1, 'A'), (2, 'B')"));
    int runs = 0;
    QString firstRun;
    QString read;
    connection->InTransaction([&] {
        ++runs;
        db::Query q(&c);
        q.prepare(QStringLiteral("SELECT VenName FROM M_TRAIN_VENDOR ORDER BY VenID"));
        q.exec();
        q.next();
        q.next();
        if (runs == 1) {
            kill(g.db(), c);
            try {
                firstRun = q.first() ? QStringLiteral("row ") + q.value(0).toString() : QStringLiteral("no rows");
            } catch (const vask::DatabaseError& error) {
                EXPECT_TRUE(error.isConnectionLost()) << error.message().toStdString();
                throw;
            }
        }
        ASSERT_TRUE(q.first());
        read = q.value(0).toString();
    });
    EXPECT_TRUE(firstRun.isEmpty()) << "first() answered " << firstRun.toStdString();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(read, QStringLiteral("A"));
}

TEST_P(Rules, AChangeOutsideATransactionIsRefused)
{
    threeVendors();
    const std::string before = vendors(g.db());
    TVASKQuery* q = DataWrapper->Query0;
    const QString changes[] = {
        QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (9, 'X')"),
        QStringLiteral("  -- a note first\n insert into M_TRAIN_VENDOR (VenID, VenName) VALUES (9, 'X')"),
        QStringLiteral("/* a note */ UPDATE M_TRAIN_VENDOR SET VenName = ?"),
        QStringLiteral("DELETE FROM M_TRAIN_VENDOR WHERE VenID = 1"),
        QStringLiteral("REPLACE INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (1, 'X')"),
        QStringLiteral("CREATE TABLE T_OUTSIDE (A INTEGER)"),
    };
    for (const QString& sql : changes) {
        q->CloseSQL();
        q->SetSQLText(sql);
        q->PrepareSQL();
        if (q->ParamCount())
            q->SetParamString(1, QStringLiteral("X"));
        try {
            q->Execute();
            ADD_FAILURE() << "ran outside a transaction: " << sql.toStdString();
        } catch (const vask::DatabaseError& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("The database was not changed")))
                << error.message().toStdString();
        }
        q->CloseSQL();
        EXPECT_EQ(vendors(g.db()), before) << sql.toStdString();
    }
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_VENDOR WHERE VenName = 'X'")).toInt(), 0);

    // The same change inside a transaction is made; reads run anywhere.
    connection->InTransaction([&] { run(q, changes[0]); });
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_VENDOR")).toInt(), 4);
    const QString reads[] = {
        QStringLiteral("SELECT 'INSERT INTO M_TRAIN_VENDOR' FROM M_TRAIN_VENDOR"),
        QStringLiteral("WITH v AS (SELECT VenID FROM M_TRAIN_VENDOR) SELECT COUNT(*) FROM v"),
    };
    for (const QString& sql : reads) {
        EXPECT_NO_THROW(run(q, sql)) << sql.toStdString();
        EXPECT_TRUE(q->Fetch()) << sql.toStdString();
        q->CloseSQL();
    }
}

TEST(ChangesData, TellsReadsAndSettingsFromChanges)
{
    const struct
    {
        const char* sql;
        bool changes;
    } cases[] = {
        {"SELECT * FROM T", false},
        {"  select a from t where b = 'x' for update", false},
        {"SELECT 'DELETE FROM T', \"update\" FROM T -- insert into t\n", false},
        {"/* update t */ SELECT 1", false},
        {"WITH x AS (SELECT 1 AS a) SELECT a FROM x", false},
        {"(SELECT 1) UNION (SELECT 2)", false},
        {"SET SESSION wait_timeout = 1", false},
        {"PRAGMA journal_mode", false},
        {"SHOW TABLES", false},
        {"", false},
        {"INSERT INTO T VALUES (1)", true},
        {"\n\tupdate T set a = 1", true},
        {"DELETE FROM T", true},
        {"REPLACE INTO T VALUES (1)", true},
        {"MERGE INTO T USING S ON 1=1", true},
        {"TRUNCATE TABLE T", true},
        {"CREATE TABLE T (A INT)", true},
        {"DROP TABLE T", true},
        {"ALTER TABLE T ADD B INT", true},
        {"EXEC some_procedure", true},
        {"CALL some_procedure()", true},
        {"SELECT * INTO T2 FROM T", true},
        {"WITH x AS (SELECT 1 AS a) INSERT INTO T SELECT a FROM x", true},
        {"WITH x AS (SELECT 1 AS a) UPDATE T SET b = 1", true},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(db::changesData(QString::fromLatin1(cs.sql)), cs.changes) << cs.sql;
}

// MariaDB's 4031 names a missing trigger; MySQL 8 gave the same number to a session ended for inactivity.
TEST(ErrorNumbers, AreReadByTheServerTheyCameFrom)
{
    using db::Cause;
    using db::Product;
    const QSqlError trigger(QString(),
                            QStringLiteral("Referenced trigger 'gone' for the given action time and event type does "
                                           "not exist"),
                            QSqlError::StatementError, QStringLiteral("4031"));
    const QSqlError idle(QString(),
                         QStringLiteral("The client was disconnected by the server because of inactivity. See "
                                        "wait_timeout and interactive_timeout for configuring this behavior."),
                         QSqlError::StatementError, QStringLiteral("4031"));
    const QSqlError killed(QString(), QStringLiteral("Connection was killed"), QSqlError::StatementError,
                           QStringLiteral("1927"));
    const QSqlError bare4031(QString(), QString(), QSqlError::StatementError, QStringLiteral("4031"));
    const QSqlError bare1927(QString(), QString(), QSqlError::StatementError, QStringLiteral("1927"));
    const struct
    {
        const char* name;
        const QSqlError& error;
        Product product;
        Cause cause;
    } cases[] = {
        {"4031 on MariaDB", trigger, Product::MariaDB, Cause::Other},
        {"4031 without words on MariaDB", bare4031, Product::MariaDB, Cause::Other},
        {"4031 on MySQL", idle, Product::MySQL, Cause::Lost},
        {"4031 without words on MySQL", bare4031, Product::MySQL, Cause::Lost},
        {"4031 from a server not known, by its words", idle, Product::Unknown, Cause::Lost},
        {"4031 from a server not known, by its words", trigger, Product::Unknown, Cause::Other},
        {"1927 on MariaDB", bare1927, Product::MariaDB, Cause::Lost},
        {"1927 on MySQL", bare1927, Product::MySQL, Cause::Other},
        {"1927 from a server not known, by its words", killed, Product::Unknown, Cause::Lost},
    };
    for (const auto& cs : cases)
        EXPECT_EQ(db::classify(cs.error, cs.product), cs.cause) << cs.name;
}

// The real server: a missing trigger is told as such, at once, and nothing is opened again.
TEST_P(MariaDbRules, AMissingTriggerIsNotALostConnection)
{
    EXPECT_EQ(c.product(), db::Product::MariaDB);
    db::setLockWaitLimit(2000);
    TVASKQuery* q = DataWrapper->Query0;
    const quint64 reconnects = db::reconnects();
    QElapsedTimer timer;
    timer.start();
    try {
        connection->InTransaction([&] {
            run(q, QStringLiteral("CREATE TRIGGER T_NEW BEFORE INSERT ON M_TRAIN_VENDOR FOR EACH ROW FOLLOWS T_GONE "
                                  "SET NEW.VenName = NEW.VenName"));
        });
        ADD_FAILURE() << "the trigger was made";
    } catch (const vask::DatabaseError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("Referenced trigger"))) << error.message().toStdString();
        EXPECT_FALSE(error.message().contains(QStringLiteral("connection"))) << error.message().toStdString();
        EXPECT_EQ(error.kind(), vask::DatabaseError::Kind::Other);
    }
    EXPECT_EQ(db::reconnects(), reconnects);
    EXPECT_LT(timer.elapsed(), 1000);
}

// The program's connection is killed over and over while the server stays up. Each time it is opened again and the
// work tried again, as long as the time limit allows (a few kills in a row are no reason to give up), and then the
// user is told what happened: the server was there and dropped the connection.
TEST_P(MariaDbRules, AConnectionDroppedAgainAndAgainIsTriedUntilTheTimeLimitNotACount)
{
    constexpr int kLimitMs = 2000;
    db::setLockWaitLimit(kLimitMs);
    TVASKQuery* q = DataWrapper->Query0;
    struct Case
    {
        const char* name;
        int kills; // in a row; -1: every time
        bool inTransaction;
    } cases[] = {
        {"a transaction killed before COMMIT 6 times", 6, true},
        {"a transaction killed before every COMMIT", -1, true},
        {"a read killed 6 times", 6, false},
        {"a read killed every time", -1, false},
    };
    int stored = 0;
    for (const Case& cs : cases) {
        // A connection the case before left dead opens again first.
        run(q, QStringLiteral("SELECT 1"));
        q->CloseSQL();
        int killed = 0;
        QElapsedTimer timer;
        // Kills no longer than a while past the limit, so that a runner that does not stop at its limit still ends.
        const auto killNow = [&] {
            if ((cs.kills < 0 || killed < cs.kills) && timer.elapsed() < 4 * kLimitMs) {
                ++killed;
                kill(g.db(), c);
            }
        };
        if (cs.inTransaction)
            db::setCommitProbe([&](db::Connection&, bool committed) {
                if (!committed)
                    killNow();
                return false;
            });
        else
            db::setStatementProbe([&](db::Query& query) {
                if (query.connection() == &c)
                    killNow();
            });
        const quint64 reconnects = db::reconnects();
        timer.start();
        QString failure;
        try {
            if (cs.inTransaction) {
                TNewRecord vendor;
                StoreNewRecord(*connection, vendor, [&] {
                    const qint32 id = NewRecordID(*q, QStringLiteral("M_TRAIN_VENDOR"), QStringLiteral("VenID"), vendor,
                                                  {{QStringLiteral("VenName"), QStringLiteral("V")}})
                                          .value();
                    q->CloseSQL();
                    q->SetSQLText(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (?, 'V')"));
                    q->PrepareSQL();
                    q->SetParamInteger(1, id);
                    q->Execute();
                    q->CloseSQL();
                });
            } else {
                run(q, QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_VENDOR"));
                q->CloseSQL();
            }
        } catch (const vask::DatabaseError& error) {
            failure = error.message();
        }
        const qint64 elapsed = timer.elapsed();
        db::setCommitProbe(nullptr);
        db::setStatementProbe(nullptr);
        if (cs.kills > 0) {
            EXPECT_TRUE(failure.isEmpty()) << cs.name << ": " << failure.toStdString();
            EXPECT_EQ(killed, cs.kills) << cs.name;
            EXPECT_EQ(db::reconnects() - reconnects, static_cast<quint64>(cs.kills)) << cs.name;
            EXPECT_LT(elapsed, kLimitMs) << cs.name;
            if (cs.inTransaction)
                ++stored;
        } else {
            EXPECT_TRUE(failure.startsWith(db::kConnectionDroppedText)) << cs.name << ": " << failure.toStdString();
            EXPECT_FALSE(failure.startsWith(db::kConnectionLostText)) << cs.name;
            EXPECT_GE(elapsed, kLimitMs - 100) << cs.name;
            EXPECT_LT(elapsed, 3 * kLimitMs) << cs.name << ": a guard against a hang";
            EXPECT_GT(killed, 3) << cs.name;
        }
        EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_VENDOR")).toInt(), stored) << cs.name;
    }
}

// The bound of a piece of work counts from its first statement, not from the first pause between its tries: a read
// whose first try the server took most of the bound to answer (and then lost with its connection) has only the rest
// of the bound for the tries after it, and the user is told how long the program really waited.
TEST_P(MariaDbRules, TheBoundCountsFromTheFirstStatementNotTheFirstPause)
{
    constexpr int kLimitMs = 4000;
    constexpr int kFirstTryMs = 2500;
    db::setLockWaitLimit(kLimitMs);
    TVASKQuery* q = DataWrapper->Query0;
    run(q, QStringLiteral("SELECT 1"));
    q->CloseSQL();
    // The first try's connection is ended from another session once it has run kFirstTryMs; each later try's at once.
    const qint64 firstConnection = connectionId(c);
    std::thread lateKill;
    int tries = 0;
    db::setStatementProbe([&](db::Query& query) {
        if (query.connection() != &c)
            return;
        if (++tries > 1) {
            kill(g.db(), c);
            return;
        }
        lateKill = std::thread([firstConnection] {
            QThread::msleep(kFirstTryMs);
            const QString name = QStringLiteral("late-kill");
            {
                QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
                admin.setHostName(QStringLiteral("localhost"));
                admin.setUserName(QStringLiteral("root"));
                admin.setConnectOptions(QStringLiteral("UNIX_SOCKET=")
                                        + qEnvironmentVariable("VASK_TEST_MARIADB_SOCKET"));
                if (admin.open()) {
                    QSqlQuery killIt(admin);
                    killIt.prepare(QStringLiteral("KILL CONNECTION ?"));
                    killIt.addBindValue(firstConnection);
                    killIt.exec();
                }
                admin.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
    });
    QElapsedTimer timer;
    timer.start();
    QString failure;
    try {
        run(q, QStringLiteral("SELECT SLEEP(60)"));
        ADD_FAILURE() << "the read was answered";
    } catch (const vask::DatabaseError& error) {
        failure = error.message();
    }
    const qint64 elapsed = timer.elapsed();
    db::setStatementProbe(nullptr);
    if (lateKill.joinable())
        lateKill.join();
    q->CloseSQL();

    ASSERT_TRUE(failure.startsWith(db::kConnectionDroppedText)) << failure.toStdString();
    EXPECT_GT(tries, 2);
    // The seconds the user is told are those since the first statement: the same span as the test's own clock
    // (counted from the first pause they would miss the first try's 2.5 s).
    static const QRegularExpression seconds(QStringLiteral(" in ([0-9]+\\.[0-9]) seconds"));
    const auto match = seconds.match(failure);
    ASSERT_TRUE(match.hasMatch()) << failure.toStdString();
    const qint64 toldMs = qRound64(match.captured(1).toDouble() * 1000);
    EXPECT_NEAR(toldMs, elapsed, 1000) << failure.toStdString();
    EXPECT_LT(elapsed, 3 * kLimitMs) << "a guard against a hang";
}

INSTANTIATE_TEST_SUITE_P(BackendsAndPaths, Rules,
                         ::testing::Combine(::testing::ValuesIn(testsupport::allBackends()),
                                            ::testing::Values(Path::Direct, Path::Windows)),
                         [](const auto& info) {
                             return testsupport::backendName(std::get<0>(info.param)) + "_"
                                 + datatest::pathName(std::get<1>(info.param));
                         });
INSTANTIATE_TEST_SUITE_P(Paths, MariaDbRules, ::testing::Values(Path::Direct, Path::Windows),
                         [](const auto& info) { return datatest::pathName(info.param); });

// A server that has gone: each statement that finds it gone says so within the bound, whether it noticed the loss
// itself or a statement before it did.
class ServerStopped : public ::testing::TestWithParam<Path>
{
};

TEST_P(ServerStopped, EachStatementGivesUpWithinTheBound)
{
    Reset reset;
    testsupport::PrivateServer server;
    GlobalDatabase g(Backend::MariaDB, server.socket());
    DatabasePath path(GetParam());
    constexpr int kLimitMs = 1000;
    db::setLockWaitLimit(kLimitMs);
    TVASKQuery* q = DataWrapper->Query0;
    server.stop();
    for (const char* statement : {"the first, which finds the connection dead", "the next"}) {
        QElapsedTimer timer;
        timer.start();
        try {
            run(q, QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_VENDOR"));
            ADD_FAILURE() << statement << ": answered without a server";
        } catch (const vask::DatabaseError& error) {
            EXPECT_TRUE(error.message().startsWith(db::kConnectionLostText))
                << statement << ": " << error.message().toStdString();
        }
        EXPECT_LT(timer.elapsed(), kLimitMs + 500) << statement;
    }
    server.resume();
    g.db().reopenAdmin();
    expectTheWindowsWay(path);
}

INSTANTIATE_TEST_SUITE_P(Paths, ServerStopped, ::testing::Values(Path::Direct, Path::Windows),
                         [](const auto& info) { return datatest::pathName(info.param); });
