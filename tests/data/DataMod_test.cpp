#include "data/DataMod.h"
#include "data/DatabaseLog.h"
#include "platform/Errors.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using testsupport::Backend;
using testsupport::GlobalDatabase;

// ---- statement text ------------------------------------------------------------------------------------------

TEST(PrepareSQL, NumbersPlaceholdersOutsideLiterals)
{
    struct Case
    {
        const char* sql;
        const char* numbered;
        int count;
    } cases[] = {
        {"SELECT * FROM T WHERE A=? AND B=?", "SELECT * FROM T WHERE A=:FIELD1 AND B=:FIELD2", 2},
        {"SELECT * FROM T", "SELECT * FROM T", 0},
        {"SELECT * FROM T WHERE A='?' AND B=?", "SELECT * FROM T WHERE A='?' AND B=:FIELD1", 1},
        {"UPDATE T SET A='it''s ?' WHERE B=?", "UPDATE T SET A='it''s ?' WHERE B=:FIELD1", 1},
        {"SELECT \"a?\" , ?", "SELECT \"a?\" , :FIELD1", 1},
    };
    for (const auto& c : cases) {
        QString sql = QString::fromLatin1(c.sql);
        EXPECT_EQ(NumberPlaceholders(sql), c.count) << c.sql;
        EXPECT_EQ(sql, QString::fromLatin1(c.numbered)) << c.sql;
    }

    QString twelve = QStringLiteral("INSERT INTO T VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    EXPECT_EQ(NumberPlaceholders(twelve), 12);
    EXPECT_TRUE(twelve.contains(QStringLiteral(":FIELD1,:FIELD2,")));
    EXPECT_TRUE(twelve.endsWith(QStringLiteral(":FIELD11,:FIELD12)")));
}

TEST(PrepareSQL, QuotesTheWordDivForMySQLOnly)
{
    struct Case
    {
        const char* sql;
        const char* quoted;
    } cases[] = {
        {"SELECT Name,div FROM T WHERE div=?", "SELECT Name,`Div` FROM T WHERE `Div`=?"},
        {"SELECT DIV FROM T", "SELECT `Div` FROM T"},
        {"SELECT A FROM T WHERE X=division", "SELECT A FROM T WHERE X=division"},
        {"SELECT COUNT(div) FROM T", "SELECT COUNT(`Div`) FROM T"},
        {"div, A FROM T", "`Div`, A FROM T"},
        {"SELECT A FROM T WHERE B='div'", "SELECT A FROM T WHERE B='div'"},
        {"SELECT divisor, subdiv FROM T", "SELECT divisor, subdiv FROM T"},
        {"SELECT `div` FROM T", "SELECT `div` FROM T"},
    };
    for (const auto& c : cases) {
        QString sql = QString::fromLatin1(c.sql);
        QuoteDivForMySQL(sql);
        EXPECT_EQ(sql, QString::fromLatin1(c.quoted)) << c.sql;
    }
}

TEST(TVASKQuery, SqlTextIsKeptAsLinesEndedByCrLf)
{
    TVASKQuery q;
    q.SetSQLText(QStringLiteral("SELECT A"));
    q.SetSQLText(q.GetSQLText() + QStringLiteral(" FROM T"));
    EXPECT_EQ(q.GetSQLText(), QStringLiteral("SELECT A\r\n FROM T\r\n"));
}

TEST(TVASKConnection, SetupMapsTheDatabaseType)
{
    struct Case
    {
        const char* type;
        const char* provider;
    } cases[] = {{"sql/server", "SQL Server"}, {"SQL/SERVER", "SQL Server"}, {"mysql", "MySQL"},
                 {"Access", "Access"},         {"SQL Server", ""},           {"Oracle", ""}};
    for (const auto& c : cases) {
        TVASKConnection connection;
        connection.Setup(QString::fromLatin1(c.type), QStringLiteral("host"), QStringLiteral("db"),
                         QStringLiteral("user"));
        EXPECT_EQ(connection.ProviderName(), QString::fromLatin1(c.provider)) << c.type;
        EXPECT_EQ(connection.DBType, QString::fromLatin1(c.type));
    }
    TVASKConnection unknown;
    unknown.Setup(QStringLiteral("SQL Server"), QStringLiteral("h"), QStringLiteral("d"), QStringLiteral("u"));
    EXPECT_THROW(unknown.Connect(), vask::DatabaseError);
}

TEST(TVASKConnection, MissingSQLiteFileIsAnErrorNamingTheFile)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/missing.sqlite");
    TVASKConnection connection;
    connection.Setup(QStringLiteral("Access"), QString(), file, QString());
    try {
        connection.Connect();
        FAIL() << "connected to a missing file";
    } catch (const vask::DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(TVASKConnection, RefusedConnectionNeverShowsThePassword)
{
    TVASKConnection connection;
    connection.Setup(QStringLiteral("MySQL"), QStringLiteral("/nonexistent/socket"), QStringLiteral("db"),
                     QStringLiteral("vask"));
    try {
        connection.Connect();
        FAIL();
    } catch (const vask::DatabaseError& e) {
        EXPECT_FALSE(e.message().contains(QStringLiteral("QWT2958")));
    }
}

TEST(TVASKDataWrapper, QueriesUseTheirConnections)
{
    TVASKDataWrapper w;
    EXPECT_EQ(w.Query0->DBConnection, w.Connection0);
    EXPECT_EQ(w.Query6->DBConnection, w.Connection6);
    EXPECT_EQ(w.Query10->DBConnection, w.Connection10);
    EXPECT_EQ(w.Query11->DBConnection, w.Connection12);
    EXPECT_EQ(w.Query13->DBConnection, w.Connection14);
    EXPECT_EQ(w.Query15->DBConnection, w.Connection16);
}

// ---- against real databases ----------------------------------------------------------------------------------

class DataLayer : public ::testing::TestWithParam<Backend>
{
protected:
    GlobalDatabase g {GetParam()};
    TVASKQuery* q = DataWrapper->Query0;

    void run(const QString& sql)
    {
        q->CloseSQL();
        q->SetSQLText(sql);
        q->PrepareSQL();
        q->Execute();
    }

    // Stores a new training request of user with query (on its own connection), as the program's writers do:
    // body runs in the store after the request's id was taken, and gets it.
    static qint32 storeRequest(TVASKQuery* query, const QString& user, const std::function<void(qint32 id)>& body)
    {
        TNewRecord request;
        StoreNewRecord(*query->DBConnection, request, [&] {
            const std::optional<qint32> id = NewRecordID(*query, QStringLiteral("M_TRAIN_REQUEST"),
                                                         QStringLiteral("TrainReqID"), request,
                                                         {{QStringLiteral("ReqUser"), user}});
            if (id)
                body(*id);
        });
        return request.ID;
    }
};

// Ids of new rows are private to the data layer: a writer takes them through NewRecordID and NextRowID only.
template <typename Query>
concept TakesIdsDirectly = requires(Query query) { query.NextID(QString(), QString()); };
static_assert(!TakesIdsDirectly<TVASKQuery>, "a new id taken directly would skip the look-up of an earlier try");

TEST_P(DataLayer, FetchWalksEmptyOneRowAndPastTheEnd)
{
    run(QStringLiteral("SELECT VenID, VenName FROM M_TRAIN_VENDOR"));
    EXPECT_FALSE(q->Fetch());
    EXPECT_EQ(q->FieldString(2), QString());
    EXPECT_EQ(q->FieldInteger(1), 0);
    EXPECT_EQ(q->FieldDataSize(2), 0);

    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (7, 'abc   ')"));
    run(QStringLiteral("SELECT VenID, VenName FROM M_TRAIN_VENDOR"));
    ASSERT_TRUE(q->Fetch());
    EXPECT_EQ(q->FieldInteger(1), 7);
    EXPECT_EQ(q->FieldString(2), QStringLiteral("abc"));
    EXPECT_FALSE(q->Fetch());
    // The last row stays readable after the end.
    EXPECT_EQ(q->FieldInteger(1), 7);
    EXPECT_FALSE(q->Fetch());

    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (8, NULL)"));
    run(QStringLiteral("SELECT VenID, VenName FROM M_TRAIN_VENDOR ORDER BY VenID"));
    int rows = 0;
    while (q->Fetch())
        ++rows;
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(q->FieldString(2), QString());
    EXPECT_TRUE(q->FetchFirst());
    EXPECT_EQ(q->FieldInteger(1), 7);
}

TEST_P(DataLayer, ParametersByOrdinal)
{
    DataWrapper->Connection0->InTransaction([&] {
        q->CloseSQL();
        q->SetSQLText(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName, VenAddress) VALUES (?, ?, ?)"));
        q->PrepareSQL();
        q->SetParamInteger(1, 1);
        q->SetParamString(2, QStringLiteral("O'Brien ? & Sons"));
        q->SetParamString(3, QString());
        q->Execute();
        EXPECT_THROW(q->SetParamString(4, QStringLiteral("x")), vask::DatabaseError);
    });

    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT VenName, VenAddress FROM M_TRAIN_VENDOR WHERE VenName = ? AND VenID=?"));
    q->PrepareSQL();
    q->SetParamString(1, QStringLiteral("O'Brien ? & Sons"));
    q->SetParamInteger(2, 1);
    q->Execute();
    ASSERT_TRUE(q->Fetch());
    EXPECT_EQ(q->FieldString(1), QStringLiteral("O'Brien ? & Sons"));
    // An empty text parameter stores the empty text, not NULL.
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_VENDOR WHERE VenAddress IS NULL")).toInt(), 0);
}

TEST_P(DataLayer, BlobsAndDataSize)
{
    QByteArray bytes(1000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 256);
    DataWrapper->Connection0->InTransaction([&] {
        q->CloseSQL();
        q->SetSQLText(
            QStringLiteral("INSERT INTO M_TRAINING_INTERNAL_ANSWERS_G (InternalAnswerID, TheFile) VALUES (?, ?)"));
        q->PrepareSQL();
        q->SetParamInteger(1, 1);
        q->SetParamBlob(2, bytes);
        q->Execute();
        q->CloseSQL();
        q->SetSQLText(QStringLiteral("INSERT INTO M_TRAINING_INTERNAL_ANSWERS_G (InternalAnswerID) VALUES (2)"));
        q->PrepareSQL();
        q->Execute();
    });

    run(QStringLiteral("SELECT TheFile FROM M_TRAINING_INTERNAL_ANSWERS_G ORDER BY InternalAnswerID"));
    ASSERT_TRUE(q->Fetch());
    EXPECT_EQ(q->FieldDataSize(1), 1000);
    EXPECT_EQ(*BlobStream, bytes);
    const QByteArray first = q->FieldBlob(1);
    ASSERT_TRUE(q->Fetch());
    EXPECT_EQ(q->FieldDataSize(1), 0);
    EXPECT_TRUE(q->FieldBlob(1).isEmpty());
    // Bytes handed out earlier are the caller's own.
    EXPECT_EQ(first, bytes);
}

TEST_P(DataLayer, MemoParameterEmptyIsNullOnServersAndEmptyOnAccess)
{
    DataWrapper->Connection0->InTransaction([&] {
        q->CloseSQL();
        q->SetSQLText(QStringLiteral("INSERT INTO V_SYSTEM_AUDIT (Audit_ID, MoreDetails) VALUES (?, ?)"));
        q->PrepareSQL();
        q->SetParamInteger(1, 1);
        q->SetParamMemo(2, QString());
        q->Execute();
    });
    const QVariant stored = g.db().scalar(QStringLiteral("SELECT MoreDetails FROM V_SYSTEM_AUDIT"));
    if (GetParam() == Backend::SQLite) {
        EXPECT_FALSE(stored.isNull());
        EXPECT_EQ(stored.toString(), QString());
    } else {
        EXPECT_TRUE(stored.isNull());
    }
}

TEST_P(DataLayer, FieldIntegerRefusesText)
{
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName, VenPhone) VALUES (1, 'abc', ' 42 ')"));
    run(QStringLiteral("SELECT VenName, VenPhone, VenID FROM M_TRAIN_VENDOR"));
    ASSERT_TRUE(q->Fetch());
    EXPECT_THROW(q->FieldInteger(1), vask::ConversionError);
    EXPECT_EQ(q->FieldInteger(2), 42);
    EXPECT_EQ(q->FieldInteger(3), 1);
    EXPECT_THROW(q->FieldString(4), vask::DatabaseError);
}

TEST_P(DataLayer, BadStatementRaisesTheDriversMessage)
{
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT NoSuchColumn FROM M_TRAIN_VENDOR"));
    try {
        q->PrepareSQL();
        q->Execute();
        FAIL();
    } catch (const vask::DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("NoSuchColumn"), Qt::CaseInsensitive))
            << e.message().toStdString();
    }
}

TEST_P(DataLayer, CountsEveryStatementRunOnAnyConnection)
{
    const quint64 before = db::statementsExecuted();
    run(QStringLiteral("SELECT VenID FROM M_TRAIN_VENDOR"));
    run(QStringLiteral("SELECT VenID FROM M_TRAIN_VENDOR"));
    DataWrapper->Connection1->InTransaction([&] {
        DataWrapper->Query1->CloseSQL();
        DataWrapper->Query1->SetSQLText(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_REQUEST"));
        DataWrapper->Query1->PrepareSQL();
        DataWrapper->Query1->Execute();
    });
    // Two SELECTs here, then BEGIN, the SELECT and COMMIT on the other connection.
    EXPECT_EQ(db::statementsExecuted() - before, 5u);
}

TEST_P(DataLayer, BatchedFetchBindsEveryValueAcrossStatements)
{
    QList<QVariantList> vendors;
    QList<qint32> ids;
    QStringList names;
    for (int i = 1; i <= kValuesPerStatement + 5; ++i) {
        vendors << QVariantList {i, QStringLiteral("V%1").arg(i)};
        ids << i;
        names << QStringLiteral("V%1").arg(i);
    }
    g.db().insertRows(QStringLiteral("M_TRAIN_VENDOR"), QStringLiteral("VenID, VenName"), vendors);
    ids << -1 << 0 << kValuesPerStatement + 99;

    const auto fetch = [&](const auto& values, const QString& column) {
        QSet<QString> found;
        const quint64 before = db::statementsExecuted();
        FetchInBatches(
            *q, QStringLiteral("SELECT VenName FROM M_TRAIN_VENDOR WHERE ") + column + QStringLiteral(" IN (%1)"),
            values, [&](TVASKQuery& row) { found.insert(row.FieldString(1)); });
        EXPECT_EQ(db::statementsExecuted() - before, 2u) << column.toStdString();
        return found;
    };
    const QSet<QString> all(names.begin(), names.end());
    // Every id of the list finds its row, the last of the first statement and the first of the second included.
    EXPECT_EQ(fetch(ids, QStringLiteral("VenID")), all);
    EXPECT_EQ(fetch(names, QStringLiteral("VenName")), all);

    const quint64 before = db::statementsExecuted();
    FetchInBatches(*q, QStringLiteral("SELECT VenName FROM M_TRAIN_VENDOR WHERE VenID IN (%1)"), QList<qint32> {},
                   [](TVASKQuery&) { ADD_FAILURE(); });
    EXPECT_EQ(db::statementsExecuted(), before);
}

TEST_P(DataLayer, NewIdsAreTakenOnlyForARecordBeingStoredAndRetryAndRollBack)
{
    TVASKConnection* c = DataWrapper->Connection0;
    const QString table = QStringLiteral("M_TRAIN_REQUEST");
    const QString column = QStringLiteral("TrainReqID");
    const QList<QPair<QString, QVariant>> values = {{QStringLiteral("ReqUser"), QStringLiteral("X")}};
    const auto insert = [&](TVASKQuery* query, qint32 id, const QString& user) {
        query->CloseSQL();
        query->SetSQLText(QStringLiteral("INSERT INTO M_TRAIN_REQUEST (TrainReqID, ReqUser) VALUES (?, ?)"));
        query->PrepareSQL();
        query->SetParamInteger(1, id);
        query->SetParamString(2, user);
        query->Execute();
        query->CloseSQL();
    };
    // An id taken anywhere but in its record's store could skip the look-up of an earlier try, or be stale by the
    // time its row is written.
    TNewRecord record, other;
    struct Misuse
    {
        const char* name;
        std::function<void()> take;
    } misuses[] = {
        {"the record's id outside its store", [&] { NewRecordID(*q, table, column, record, values); }},
        {"the record's id in a plain transaction",
         [&] { c->InTransaction([&] { NewRecordID(*q, table, column, record, values); }); }},
        {"a row's id outside a store", [&] { NextRowID(*q, table, column); }},
        {"a row's id before its record's", [&] { StoreNewRecord(*c, record, [&] { NextRowID(*q, table, column); }); }},
        {"the id of another record than the one being stored",
         [&] { StoreNewRecord(*c, record, [&] { NewRecordID(*q, table, column, other, values); }); }},
        {"the record's id on another connection than its store's",
         [&] { StoreNewRecord(*c, record, [&] { NewRecordID(*DataWrapper->Query1, table, column, record, values); }); }},
        {"a record's id without the values that identify it",
         [&] { StoreNewRecord(*c, record, [&] { NewRecordID(*q, table, column, record, {}); }); }},
    };
    for (const Misuse& misuse : misuses) {
        EXPECT_THROW(misuse.take(), vask::DatabaseError) << misuse.name;
        EXPECT_EQ(record.ID, 0) << misuse.name;
    }

    EXPECT_EQ(storeRequest(q, QStringLiteral("X"), [&](qint32 id) { insert(q, id, QStringLiteral("X")); }), 1);

    // A duplicate key makes the whole body run again, and what the failed run wrote is gone. The colliding row is
    // written on the same connection: any other connection would wait for the lock that came with the id.
    int attempts = 0;
    const qint32 second = storeRequest(q, QStringLiteral("Y"), [&](qint32 id) {
        if (++attempts == 1)
            insert(q, id, QStringLiteral("FIRST"));
        insert(q, id, QStringLiteral("Y"));
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(g.db().rows(QStringLiteral("SELECT TrainReqID, ReqUser FROM M_TRAIN_REQUEST ORDER BY TrainReqID")),
              (QList<QVariantList> {{1, QStringLiteral("X")}, {2, QStringLiteral("Y")}}));

    // Any other error rolls the whole record back.
    const int before = g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_REQUEST")).toInt();
    EXPECT_THROW(storeRequest(q, QStringLiteral("Z"),
                              [&](qint32 id) {
                                  insert(q, id, QStringLiteral("Z"));
                                  throw vask::Error(QStringLiteral("stop"));
                              }),
                 vask::Error);
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_REQUEST")).toInt(), before);
}

TEST_P(DataLayer, AnotherProgramCannotWriteAboveANewIdUntilItsTransactionEnds)
{
    // The other program takes its ids as the highest plus one, without a lock, and gives up waiting quickly here.
    if (GetParam() == Backend::MariaDB)
        g.db().exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
    else
        g.db().exec(QStringLiteral("PRAGMA busy_timeout = 200"));
    const auto otherProgramWrites = [&](int id) {
        g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_REQUEST (TrainReqID, ReqUser) VALUES (?, 'OTHER')"), {id});
    };
    for (const int existing : {0, 1}) {
        if (existing)
            otherProgramWrites(existing);
        bool otherRefused = false;
        const qint32 id = storeRequest(q, QStringLiteral("X"), [&](qint32 taken) {
            try {
                otherProgramWrites(taken);
            } catch (const std::runtime_error&) {
                otherRefused = true; // lock wait timeout on the server, database locked on SQLite
            }
            q->CloseSQL();
            q->SetSQLText(QStringLiteral("INSERT INTO M_TRAIN_REQUEST (TrainReqID, ReqUser) VALUES (?, 'X')"));
            q->PrepareSQL();
            q->SetParamInteger(1, taken);
            q->Execute();
        });
        EXPECT_TRUE(otherRefused) << "table with " << existing << " rows";
        EXPECT_EQ(id, existing + 1);
        EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT ReqUser FROM M_TRAIN_REQUEST WHERE TrainReqID=?"), {id}),
                  QStringLiteral("X"));
        g.db().exec(QStringLiteral("DELETE FROM M_TRAIN_REQUEST WHERE ReqUser='X'"));
    }
    // Once the transaction has ended the other program writes again.
    otherProgramWrites(2);
}

TEST_P(DataLayer, ALockHeldLongerThanTheProgramWaitsIsReportedAtTheLimit)
{
    // The bound reaches a server's session when the connection opens.
    struct LimitReset
    {
        ~LimitReset() { db::setLockWaitLimit(db::kLockWaitLimitMs); }
    } reset;
    constexpr int kLimitMs = 2000;
    db::setLockWaitLimit(kLimitMs);
    DataWrapper->Connection0->Connect();
    // Another program holds the table in a transaction it does not end.
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_REQUEST (TrainReqID, ReqUser) VALUES (1, 'OTHER')"));
    if (GetParam() == Backend::MariaDB) {
        g.db().exec(QStringLiteral("START TRANSACTION"));
        g.db().exec(QStringLiteral("SELECT TrainReqID FROM M_TRAIN_REQUEST FOR UPDATE"));
    } else {
        g.db().exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    const quint64 retriesBefore = db::transactionRetries().conflict;
    int attempts = 0;
    datatest::DatabaseLog log;
    QElapsedTimer timer;
    timer.start();
    try {
        TNewRecord request;
        StoreNewRecord(*DataWrapper->Connection0, request, [&] {
            ++attempts;
            NewRecordID(*q, QStringLiteral("M_TRAIN_REQUEST"), QStringLiteral("TrainReqID"), request,
                        {{QStringLiteral("ReqUser"), QStringLiteral("X")}});
        });
        ADD_FAILURE() << "the id was read under another program's lock";
    } catch (const vask::DatabaseError& error) {
        // The program's own words: what it waited for, how long (the whole bound at least), and that it stopped.
        static const QRegularExpression words(QRegularExpression::escape(db::kDatabaseBusyText)
                                              + QStringLiteral("\nThe program waited ([0-9]+) seconds for the other "
                                                               "program to finish with the data it needs, and then "
                                                               "stopped trying\\.$"));
        const auto match = words.match(error.message());
        ASSERT_TRUE(match.hasMatch()) << error.message().toStdString();
        EXPECT_GE(match.captured(1).toInt(), kLimitMs / 1000) << error.message().toStdString();
    }
    // The database's own words go to the log, without the step the driver was at.
    const QString driverWords
        = GetParam() == Backend::MariaDB ? QStringLiteral("Lock wait timeout") : QStringLiteral("database is locked");
    EXPECT_TRUE(log.text().contains(driverWords)) << log.text().toStdString();
    EXPECT_FALSE(log.text().contains(QStringLiteral("Unable to"))) << log.text().toStdString();
    const qint64 waited = timer.elapsed();
    // At least the bound; past it only by what a busy machine adds (a guard with room, not a measure).
    EXPECT_GE(waited, kLimitMs - 200);
    EXPECT_LE(waited, 3 * kLimitMs);
    g.db().exec(QStringLiteral("ROLLBACK"));
    // The server waits a moment in each statement and the program tries again within the bound, so that the
    // window keeps painting and the cause is known at the end. SQLite never began.
    if (GetParam() == Backend::MariaDB) {
        EXPECT_GE(attempts, 2);
        EXPECT_EQ(db::transactionRetries().conflict, retriesBefore + attempts);
    } else {
        EXPECT_EQ(attempts, 0);
        EXPECT_EQ(db::transactionRetries().conflict, retriesBefore);
    }

    // Once the other program has let go, the same work goes through.
    EXPECT_EQ(storeRequest(q, QStringLiteral("X"), [](qint32) {}), 2);
}

TEST_P(DataLayer, TwoWritersOfATableWaitForEachOtherInsteadOfColliding)
{
    g.db().exec(QStringLiteral("INSERT INTO V_SYSTEM_AUDIT (Audit_ID) VALUES (7)"));
    const auto insertAudit = [](TVASKQuery* query, qint32 id) {
        query->CloseSQL();
        query->SetSQLText(QStringLiteral("INSERT INTO V_SYSTEM_AUDIT (Audit_ID) VALUES (?)"));
        query->PrepareSQL();
        query->SetParamInteger(1, id);
        query->Execute();
    };
    const db::RetryCounts retriesBefore = db::transactionRetries();
    qint32 firstId = 0;
    std::atomic<qint32> secondId {0};
    std::thread second;
    int firstRuns = 0;
    // However the first program's work ends, the second is waited for: a thread left running would end the test
    // run without saying why.
    const auto joinSecond = qScopeGuard([&] {
        if (second.joinable())
            second.join();
    });
    const auto auditId = [](TVASKQuery& query, TNewRecord& row) {
        return NewRecordID(query, QStringLiteral("V_SYSTEM_AUDIT"), QStringLiteral("Audit_ID"), row,
                           {{QStringLiteral("TheModule"), QStringLiteral("TEST")}})
            .value_or(0);
    };
    TNewRecord firstRow;
    StoreNewRecord(*DataWrapper->Connection0, firstRow, [&] {
        ++firstRuns;
        firstId = auditId(*q, firstRow);
        if (second.joinable())
            return; // run again: the test has failed already, see the counts below
        // The second program asks for an id of the same table while the first holds its own.
        second = std::thread([&] {
            TVASKConnection connection;
            connection.Setup(g.db().dbType(), g.db().host(), g.db().database(), g.db().user());
            connection.Connect();
            TVASKQuery other;
            other.DBConnection = &connection;
            TNewRecord secondRow;
            StoreNewRecord(connection, secondRow, [&] {
                secondId = auditId(other, secondRow);
                insertAudit(&other, secondId);
            });
            other.CloseSQL();
        });
        if (GetParam() == Backend::MariaDB) {
            // The server's list of statements is live (its transaction tables are a cached copy).
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return g.db()
                               .scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                                      "WHERE INFO LIKE '%FOR UPDATE%' AND ID <> CONNECTION_ID() "
                                                      "AND DB = DATABASE()"))
                               .toInt()
                        == 1;
                },
                5000));
        }
        insertAudit(q, firstId);
    });
    second.join();
    EXPECT_EQ(firstId, 8);
    EXPECT_EQ(secondId.load(), 9);
    // The second waited for the first instead of taking the same id, and the first did not deadlock on its insert.
    // The second may have tried again: the server gives up a lock wait after a second and the program waits on,
    // visibly, which a slow machine can take longer than.
    EXPECT_EQ(firstRuns, 1);
    const db::RetryCounts retriesAfter = db::transactionRetries();
    EXPECT_EQ(retriesAfter.duplicateKey, retriesBefore.duplicateKey);
}

TEST_P(DataLayer, TextOutsideLatin1IsRefusedOnTheServer)
{
    const auto insert = [&](int id, const QString& name) {
        DataWrapper->Connection0->InTransaction([&] {
            q->CloseSQL();
            q->SetSQLText(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (?, ?)"));
            q->PrepareSQL();
            q->SetParamInteger(1, id);
            q->SetParamString(2, name);
            q->Execute();
        });
    };
    insert(1, QStringLiteral("Caf\u00e9 \u20ac")); // the euro sign is in CP1252
    if (GetParam() == Backend::MariaDB) {
        // The user is told in plain words what is wrong, the server's own text after it.
        try {
            insert(2, QStringLiteral("\u4e2d\u6587"));
            ADD_FAILURE() << "stored";
        } catch (const vask::DatabaseError& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("The text holds a character that the database "
                                                                  "cannot store")))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QStringLiteral("Incorrect string value")));
        }
    } else {
        insert(2, QStringLiteral("\u4e2d\u6587"));
    }
    run(QStringLiteral("SELECT VenName FROM M_TRAIN_VENDOR WHERE VenID=1"));
    ASSERT_TRUE(q->Fetch());
    EXPECT_EQ(q->FieldString(1), QStringLiteral("Caf\u00e9 \u20ac"));
}

INSTANTIATE_TEST_SUITE_P(Backends, DataLayer, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });

// The user reads what went wrong in plain words, the database's own text after them, whatever step the driver
// was at when it failed.
TEST(DataLayerMessages, AFullDiskAndAReadOnlyDatabaseAreNamed)
{
    GlobalDatabase g {Backend::SQLite};
    TVASKQuery* q = DataWrapper->Query0;
    const auto run = [&](const QString& sql) {
        q->CloseSQL();
        q->SetSQLText(sql);
        q->PrepareSQL();
        q->Execute();
        q->CloseSQL();
    };
    struct Case
    {
        const char* name;
        std::function<QString(int pages)> setting;
        const char* words;
        const char* databaseText;
    } cases[] = {
        // The file may not grow beyond what it has: as on a full disk.
        {"full", [](int pages) { return QStringLiteral("PRAGMA max_page_count = %1").arg(pages); },
         "The disk that holds the database is full.", "database or disk is full"},
        {"read-only", [](int) { return QStringLiteral("PRAGMA query_only = 1"); },
         "The database cannot be written to: it is read-only.", "readonly database"},
    };
    for (const Case& c : cases) {
        run(QStringLiteral("PRAGMA max_page_count = 1073741823"));
        run(QStringLiteral("PRAGMA query_only = 0"));
        const int pages = [&] {
            q->CloseSQL();
            q->SetSQLText(QStringLiteral("PRAGMA page_count"));
            q->PrepareSQL();
            q->Execute();
            return q->Fetch() ? q->FieldInteger(1) : 0;
        }();
        run(c.setting(pages));
        try {
            DataWrapper->Connection0->InTransaction([&] {
                q->CloseSQL();
                q->SetSQLText(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (1, ?)"));
                q->PrepareSQL();
                q->SetParamString(1, QString(200000, u'x'));
                q->Execute();
            });
            ADD_FAILURE() << c.name << ": stored";
        } catch (const vask::DatabaseError& error) {
            EXPECT_TRUE(error.message().startsWith(QLatin1String(c.words) + u'\n')) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(QLatin1String(c.databaseText))) << error.message().toStdString();
            EXPECT_FALSE(error.message().contains(QStringLiteral("Unable to fetch row")))
                << error.message().toStdString();
        }
    }
    run(QStringLiteral("PRAGMA query_only = 0"));
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_VENDOR")).toInt(), 0);
}
