// The data layer meets a database server that drops its connections, restarts or is gone for a while: the next
// statement opens the connection again, a transaction runs again from its start, and a record whose commit went
// unanswered is stored exactly once.

#include "data/AddAudit.h"
#include "data/DataMod.h"
#include "data/DatabasePath.h"
#include "data/vGlobalVariables.h"
#include "frame/vSendEmail.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "records/ExamResults.h"
#include "records/RequestDetails.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// The one value a statement reads, through the program's data layer.
int scalar(TVASKQuery* q, const QString& sql)
{
    q->CloseSQL();
    q->SetSQLText(sql);
    q->PrepareSQL();
    q->Execute();
    const int value = q->Fetch() ? q->FieldInteger(1) : -1;
    q->CloseSQL();
    return value;
}

qint64 connectionId(TVASKQuery* q)
{
    return scalar(q, QStringLiteral("SELECT CONNECTION_ID()"));
}

qint64 connectionId(db::Connection& connection)
{
    QSqlQuery q(connection.database());
    q.exec(QStringLiteral("SELECT CONNECTION_ID()"));
    return q.next() ? q.value(0).toLongLong() : -1;
}

// Ends a connection from another session, as an administrator, a restart or a dropped network would.
void kill(testsupport::TestDatabase& db, qint64 id)
{
    db.exec(QStringLiteral("KILL CONNECTION %1").arg(id));
}

int vendorCount(TVASKQuery* q)
{
    return scalar(q, QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_VENDOR"));
}

ExamAttempt attemptOf(const QString& user)
{
    ExamAttempt attempt;
    attempt.TrainUserID = user;
    attempt.InternalCourseID = 1;
    attempt.CourseCode = QStringLiteral("FIRE");
    attempt.CourseTitle = QStringLiteral("Fire safety");
    attempt.QuestionsForCourse = 3;
    attempt.PercPassRate = 50;
    attempt.PercObtained = 67;
    attempt.PassFail = QStringLiteral("P");
    attempt.QADateTime = QStringLiteral("2026/12/12 10:11:12");
    attempt.QADate = QStringLiteral("2026/12/12");
    attempt.AbortExam = QStringLiteral("N");
    attempt.OutOfTime = QStringLiteral("N");
    return attempt;
}

std::vector<Ques> threeQuestions()
{
    std::vector<Ques> questions(3);
    for (int i = 0; i < 3; ++i) {
        questions[static_cast<size_t>(i)].QuestionText = QStringLiteral("Question %1").arg(i + 1);
        questions[static_cast<size_t>(i)].CorrectNumber = 1;
        questions[static_cast<size_t>(i)].ChosenNumber = 1;
        Ans answer;
        answer.AnswerID = i + 1;
        answer.AnswerNumber = 1;
        answer.AnswerText = QStringLiteral("Yes");
        answer.AlsoCorrect = i == 0;
        questions[static_cast<size_t>(i)].Answers.push_back(answer);
    }
    return questions;
}

struct ProbeReset
{
    ~ProbeReset()
    {
        db::setCommitProbe(nullptr);
        db::setReconnectWindow(db::kReconnectWindowMs);
    }
};

class LostConnection : public ::testing::Test
{
protected:
    GlobalDatabase g {Backend::MariaDB};
    TVASKQuery* q = DataWrapper->Query0;
    ProbeReset reset;
};

} // namespace

TEST_F(LostConnection, AKilledOrIdleConnectionIsOpenedAgainAtTheNextStatement)
{
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (1, 'Acme')"));
    struct Case
    {
        const char* name;
        std::function<void(qint64 id)> loseIt;
    } cases[] = {
        {"killed from another session", [&](qint64 id) { kill(g.db(), id); }},
        {"idle past the server's wait_timeout",
         [&](qint64) {
             q->CloseSQL();
             q->SetSQLText(QStringLiteral("SET SESSION wait_timeout = 1"));
             q->PrepareSQL();
             q->Execute();
             QThread::msleep(2500);
         }},
    };
    for (const Case& c : cases) {
        const qint64 before = connectionId(q);
        c.loseIt(before);
        const quint64 reconnects = db::reconnects();
        // A read: it runs once more on the connection opened again.
        EXPECT_EQ(vendorCount(q), 1) << c.name;
        EXPECT_EQ(db::reconnects(), reconnects + 1) << c.name;
        EXPECT_NE(connectionId(q), before) << c.name;

        // A transaction whose connection is gone before it begins.
        kill(g.db(), connectionId(q));
        TNewRecord vendor;
        StoreNewRecord(*DataWrapper->Connection0, vendor, [&] {
            const qint32 id = NewRecordID(*q, QStringLiteral("M_TRAIN_VENDOR"), QStringLiteral("VenID"), vendor,
                                          {{QStringLiteral("VenName"), QStringLiteral("Again")}})
                                  .value();
            q->CloseSQL();
            q->SetSQLText(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (?, 'Again')"));
            q->PrepareSQL();
            q->SetParamInteger(1, id);
            q->Execute();
            q->CloseSQL();
        });
        EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_VENDOR WHERE VenID=?"), {vendor.ID}).toInt(), 1)
            << c.name;
        g.db().exec(QStringLiteral("DELETE FROM M_TRAIN_VENDOR WHERE VenName='Again'"));
    }
}

TEST_F(LostConnection, ARecordWhoseCommitWentUnansweredIsStoredOnce)
{
    CurrentUserID = QStringLiteral("JSMITH");
    enum class Stage { KilledBeforeCommit, ReplyLostAfterCommit };
    struct Writer
    {
        const char* name;
        const char* table;
        std::function<void()> write;
    } writers[] = {
        {"examination attempt", "M_TRAIN_USER_INTERNAL_HISTORY",
         [] {
             qint32 taken = 0;
             StoreExamAttempt(DataWrapper->Query0, attemptOf(QStringLiteral("JSMITH")), threeQuestions(), &taken);
         }},
        {"audit row", "V_SYSTEM_AUDIT",
         [] { AddAudit(QStringLiteral("TandrelV2"), QStringLiteral("Logon"), QStringLiteral("Logon"), QString()); }},
        {"training request", "M_TRAIN_REQUEST",
         [] {
             TTrainRequestRow row;
             row.ReqUser = QStringLiteral("JSMITH");
             row.ReqDate = QStringLiteral("2026/12/12");
             row.ReqTime = QStringLiteral("10:11");
             row.CourseID = 4;
             row.InitiateUser = QStringLiteral("JSMITH");
             InsertTrainRequest(DataWrapper->Query0, row);
         }},
    };
    for (const Writer& writer : writers) {
        for (const Stage stage : {Stage::KilledBeforeCommit, Stage::ReplyLostAfterCommit}) {
            const std::string name = std::string(writer.name)
                + (stage == Stage::KilledBeforeCommit ? ", killed before COMMIT" : ", reply of COMMIT lost");
            const QString count = QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(writer.table);
            const int before = g.db().scalar(count).toInt();
            const int questionsBefore
                = g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_QA")).toInt();
            int fired = 0;
            db::setCommitProbe([&](db::Connection& connection, bool committed) {
                if (fired)
                    return false;
                if (!committed && stage == Stage::KilledBeforeCommit) {
                    ++fired;
                    kill(g.db(), connectionId(connection));
                    return false;
                }
                if (committed && stage == Stage::ReplyLostAfterCommit) {
                    ++fired;
                    kill(g.db(), connectionId(connection));
                    return true;
                }
                return false;
            });
            const quint64 reconnects = db::reconnects();
            EXPECT_NO_THROW(writer.write()) << name;
            db::setCommitProbe(nullptr);
            EXPECT_EQ(fired, 1) << name;
            EXPECT_EQ(db::reconnects(), reconnects + 1) << name;
            EXPECT_EQ(g.db().scalar(count).toInt(), before + 1) << name;
            if (QLatin1String(writer.table) == QLatin1String("M_TRAIN_USER_INTERNAL_HISTORY"))
                EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_QA")).toInt(),
                          questionsBefore + 3)
                    << name;
        }
    }
}

// A server of the test's own is stopped or killed while an attempt is being stored: the user is told in plain words,
// and once the server is back the next try stores the attempt exactly once, whether or not the dead try had
// committed it.
TEST(ServerGone, TheUserIsToldAndTheAttemptIsStoredOnceWhenTheServerIsBack)
{
    testsupport::PrivateServer server;
    GlobalDatabase g(Backend::MariaDB, server.socket());
    ProbeReset reset;
    db::setReconnectWindow(300);
    TVASKQuery* q = DataWrapper->Query0;
    struct Case
    {
        const char* name;
        bool killAfterCommit; // else a clean stop before COMMIT
    } cases[] = {{"server stopped before COMMIT", false}, {"server killed after COMMIT", true}};
    int expected = 0;
    for (const Case& c : cases) {
        const ExamAttempt attempt = attemptOf(QString::fromLatin1(c.name).left(20));
        bool fired = false;
        db::setCommitProbe([&](db::Connection&, bool committed) {
            if (fired || committed != c.killAfterCommit)
                return false;
            fired = true;
            if (c.killAfterCommit)
                server.kill();
            else
                server.stop();
            return committed;
        });
        qint32 taken = 0;
        QElapsedTimer timer;
        timer.start();
        try {
            StoreExamAttempt(q, attempt, threeQuestions(), &taken);
            ADD_FAILURE() << c.name << ": reported stored with the server down";
        } catch (const vask::DatabaseError& error) {
            EXPECT_TRUE(error.message().startsWith(db::kConnectionLostText)) << error.message().toStdString();
            EXPECT_GT(error.message().size(), db::kConnectionLostText.size() + 5) << "the driver's text follows";
        }
        EXPECT_LT(timer.elapsed(), 5000) << c.name;
        EXPECT_GT(taken, 0) << c.name;
        // The next action, still without the server, says the same.
        EXPECT_THROW(vendorCount(q), vask::DatabaseError) << c.name;

        server.resume();
        g.db().reopenAdmin();
        const qint32 id = StoreExamAttempt(q, attempt, threeQuestions(), &taken);
        ++expected;
        EXPECT_EQ(id, taken) << c.name;
        EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_HISTORY")).toInt(), expected)
            << c.name;
        EXPECT_EQ(g.db()
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_QA WHERE "
                                             "UserInternalHistoryID=?"),
                              {id})
                      .toInt(),
                  3)
            << c.name;
        // Every other connection comes back with its next statement too.
        EXPECT_EQ(vendorCount(DataWrapper->Query1), 0) << c.name;
    }
}

namespace {

// Ends a transaction held by db::holdNextCommit once the program's next try is under way, from a thread of its own,
// as a server does that carries out a COMMIT whose reply never reached the program. On MariaDB that is when a
// statement of the program waits for a lock of the held transaction (whichever statement it is); SQLite lets no
// other writer begin before the held one has ended, so there it is after a moment.
class HeldCommitFinisher final
{
public:
    explicit HeldCommitFinisher(Backend backend)
    {
        db::holdNextCommit([this](QSqlDatabase held) {
            if (held.driverName() == QLatin1String("QMYSQL")) {
                m_database = held.databaseName();
                QSqlQuery q(held);
                q.exec(QStringLiteral("SELECT CONNECTION_ID()"));
                m_heldId = q.next() ? q.value(0).toLongLong() : -1;
            }
            m_held = held;
            m_taken = true;
        });
        m_thread = std::thread([this, backend] {
            while (!m_taken && !m_stop)
                QThread::msleep(1);
            if (!m_taken)
                return;
            if (backend == Backend::MariaDB)
                waitForAWaiter();
            else
                QThread::msleep(200);
            m_committed = m_held.commit();
            m_held.close();
        });
    }
    ~HeldCommitFinisher()
    {
        db::holdNextCommit(nullptr);
        m_stop = true;
        m_thread.join();
        if (m_taken) {
            const QString name = m_held.connectionName();
            m_held = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        }
    }

    bool taken() const { return m_taken; }
    // A statement of the program was seen waiting (on MariaDB) before the held transaction was committed.
    bool waitedFor() const { return m_waitedFor; }
    bool committed() const { return m_committed; }

private:
    void waitForAWaiter()
    {
        const QString name = QStringLiteral("held-commit-watch");
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            admin.setHostName(QStringLiteral("localhost"));
            admin.setUserName(QStringLiteral("root"));
            admin.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + qEnvironmentVariable("VASK_TEST_MARIADB_SOCKET"));
            if (admin.open()) {
                // The server's list of statements is live (its lock tables are a cached copy that can lag by
                // seconds). Nothing else holds a lock in the test's database: a statement of the program that has
                // run for 200 ms waits for the held transaction.
                QSqlQuery waiters(admin);
                waiters.prepare(QStringLiteral(
                    "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = ? AND ID <> ? AND ID <> "
                    "CONNECTION_ID() AND COMMAND IN ('Query', 'Execute') AND TIME_MS >= 200"));
                QElapsedTimer timer;
                timer.start();
                // However long the program takes to get there; a program that never waits is let go after a while.
                while (!m_stop && timer.elapsed() < 20000) {
                    waiters.addBindValue(m_database);
                    waiters.addBindValue(m_heldId);
                    if (waiters.exec() && waiters.next() && waiters.value(0).toInt() > 0) {
                        m_waitedFor = true;
                        break;
                    }
                    waiters.finish();
                    QThread::msleep(5);
                }
                waiters.finish();
                admin.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    std::thread m_thread;
    std::atomic<bool> m_taken {false}, m_stop {false}, m_waitedFor {false}, m_committed {false};
    QSqlDatabase m_held;
    QString m_database;
    qint64 m_heldId = -1;
};

class HeldCommit : public ::testing::TestWithParam<std::tuple<Backend, datatest::Path>>
{
protected:
    GlobalDatabase g {backend()};
    ProbeReset reset;
    datatest::DatabasePath path {std::get<1>(GetParam())};

    static Backend backend() { return std::get<0>(GetParam()); }
};

} // namespace

// The program stops waiting for the reply of a COMMIT (its connection was lost) while the server has not written
// that COMMIT yet: the transaction is still open there, its locks held, when the next try asks whether the record
// is stored, and it is committed only once that try is under way. The look-up must wait for the transaction to end
// and find the record: stored once, whichever writer stores it.
TEST_P(HeldCommit, ARecordCommittedAfterTheNextTryBeganIsFoundThereAndStoredOnce)
{
    CurrentUserID = QStringLiteral("JSMITH");
    QTemporaryDir files;
    const QString attachment = files.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(attachment);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("notes");
    }
    TfrmVSendEmail emailForm;
    // A row of each table first: the writers take their turn on it (on an empty table the next try waits too).
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_HISTORY (UserInternalHistoryID) VALUES (1)"));
    struct Writer
    {
        const char* name;
        const char* table;
        QList<QPair<const char*, int>> rows; // rows of other tables that come with the record
        std::function<void()> write;
    } writers[] = {
        {"examination attempt",
         "M_TRAIN_USER_INTERNAL_HISTORY",
         {{"M_TRAIN_USER_INTERNAL_QA", 3}, {"M_TRAIN_USER_INTERNAL_MULTI", 1}},
         [] {
             qint32 taken = 0;
             StoreExamAttempt(DataWrapper->Query0, attemptOf(QStringLiteral("JSMITH")), threeQuestions(), &taken);
         }},
        {"audit row", "V_SYSTEM_AUDIT", {},
         [] { AddAudit(QStringLiteral("TandrelV2"), QStringLiteral("Logon"), QStringLiteral("Logon"), QString()); }},
        {"training request", "M_TRAIN_REQUEST", {},
         [] {
             TTrainRequestRow row;
             row.ReqUser = QStringLiteral("JSMITH");
             row.ReqDate = QStringLiteral("2026/12/12");
             row.ReqTime = QStringLiteral("10:11");
             row.CourseID = 4;
             row.InitiateUser = QStringLiteral("JSMITH");
             InsertTrainRequest(DataWrapper->Query0, row);
         }},
        {"e-mail", "M_EMAIL", {{"M_EMAILATTACHMENT", 1}},
         [&] {
             EXPECT_TRUE(emailForm.SaveEmailToDatabase(QStringLiteral("jsmith@acme.example"),
                                                       QStringLiteral("training@acme.example"), QStringLiteral("S"),
                                                       QStringLiteral("B"), attachment, {}, {}, {}, {}));
         }},
    };
    const auto count = [&](const char* table) {
        return g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
    };
    for (const Writer& writer : writers) {
        const int before = count(writer.table);
        QList<int> rowsBefore;
        for (const auto& rows : writer.rows)
            rowsBefore << count(rows.first);
        {
            HeldCommitFinisher finisher(backend());
            EXPECT_NO_THROW(writer.write()) << writer.name;
            ASSERT_TRUE(finisher.taken()) << writer.name << ": no COMMIT was held";
            if (backend() == Backend::MariaDB)
                EXPECT_TRUE(finisher.waitedFor()) << writer.name << ": the next try never waited for the held one";
            // The held transaction commits whenever the program's try lets it; the finisher is done after that.
        }
        EXPECT_EQ(count(writer.table), before + 1) << writer.name;
        for (int i = 0; i < writer.rows.size(); ++i)
            EXPECT_EQ(count(writer.rows[i].first), rowsBefore[i] + writer.rows[i].second)
                << writer.name << ": " << writer.rows[i].first;
    }
    if (path.path() == datatest::Path::Windows) {
        EXPECT_GT(path.callsAside(), 0u);
        EXPECT_EQ(path.timerFires(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BackendsAndPaths, HeldCommit,
                         ::testing::Combine(::testing::ValuesIn(testsupport::allBackends()),
                                            ::testing::Values(datatest::Path::Direct, datatest::Path::Windows)),
                         [](const auto& info) {
                             return testsupport::backendName(std::get<0>(info.param)) + "_"
                                 + datatest::pathName(std::get<1>(info.param));
                         });
