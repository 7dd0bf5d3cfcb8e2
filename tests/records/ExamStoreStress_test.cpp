// Several programs store examination attempts at the same moment, each on a connection of its own. Every attempt
// must arrive exactly once with all of its rows, no id may be taken twice, and every store must report success.
// VASK_EXAM_STRESS=WRITERSxATTEMPTS sets the size (for example 16x100); the default is small enough for CI.
// Each store's wait (the call, all of its tries) is measured; VASK_EXAM_STRESS_LONGEST_MS=MS fails the run when the
// longest passes MS.
// VASK_EXAM_STRESS_PATIENCE=SECONDS makes each writer store a refused attempt again, as the employee's "store again"
// does, until it is stored or that long has passed: for a run in which the server is restarted meanwhile.
// VASK_EXAM_STRESS_KILL_MS=MS (MariaDB only) kills every connection of the program's user to the run's database
// every MS milliseconds while the attempts are stored, from a session of its own, as an administrator would: a
// connection is then often killed while its COMMIT is being written. A killed store starts again behind the others,
// so the run does not count how often a store was overtaken.

#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "records/InternalCourse.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>

using testsupport::Backend;

namespace {

constexpr int kQuestions = 30;
constexpr int kAnswers = 4;
// Every fifth question has a further correct answer.
constexpr int kFurtherEvery = 5;

struct StressSize
{
    int writers = 4;
    int attempts = 8;
};

StressSize stressSize()
{
    StressSize size;
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)\\s*[xX]\\s*(\\d+)\\s*$"));
    const auto match = pattern.match(qEnvironmentVariable("VASK_EXAM_STRESS"));
    if (match.hasMatch()) {
        size.writers = std::max(1, match.captured(1).toInt());
        size.attempts = std::max(1, match.captured(2).toInt());
    }
    return size;
}

QByteArray pictureBytes(int seed)
{
    QByteArray bytes(6000, '\0');
    QRandomGenerator generator(static_cast<quint32>(seed));
    for (char& c : bytes)
        c = static_cast<char>(generator.bounded(256));
    return bytes;
}

// The questions of one attempt; every text carries the attempt's marker, so that each stored row can be traced
// back to the attempt that wrote it.
std::vector<Ques> questionsFor(const QString& marker, const std::vector<QByteArray>& pictures)
{
    std::vector<Ques> questions;
    for (int position = 1; position <= kQuestions; ++position) {
        Ques question;
        question.QuestionID = position;
        question.QuestionText = marker + QStringLiteral(" Q%1").arg(position);
        question.CorrectNumber = 1;
        question.ChosenNumber = 1 + position % kAnswers;
        for (int n = 1; n <= kAnswers; ++n) {
            Ans answer;
            answer.AnswerID = position * 100 + n;
            answer.AnswerNumber = n;
            answer.AnswerText = QStringLiteral("Answer %1").arg(n);
            answer.AlsoCorrect = n == 3 && position % kFurtherEvery == 0;
            answer.HasPicture = true;
            answer.PictureData = pictures.at(static_cast<size_t>(n - 1));
            question.Answers.push_back(answer);
        }
        questions.push_back(std::move(question));
    }
    return questions;
}

// Kills every connection of the program's user to one database at each interval, on a thread and a session of its
// own, until it is destroyed.
class ConnectionKiller final
{
public:
    ConnectionKiller(const QString& database, int intervalMs)
    {
        m_thread = std::thread([this, database, intervalMs] {
            const QString name = QStringLiteral("stress-killer");
            {
                QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
                admin.setHostName(QStringLiteral("localhost"));
                admin.setUserName(QStringLiteral("root"));
                admin.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + qEnvironmentVariable("VASK_TEST_MARIADB_SOCKET"));
                if (!admin.open()) {
                    m_error = admin.lastError().text();
                    m_started = true;
                    return;
                }
                m_started = true;
                QSqlQuery list(admin);
                QSqlQuery kill(admin);
                list.prepare(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE USER = 'vask' AND DB = ?"));
                kill.prepare(QStringLiteral("KILL CONNECTION ?"));
                while (!m_stop) {
                    QThread::msleep(static_cast<unsigned long>(intervalMs));
                    list.addBindValue(database);
                    list.exec();
                    QList<qint64> ids;
                    while (list.next())
                        ids << list.value(0).toLongLong();
                    list.finish();
                    for (const qint64 id : std::as_const(ids)) {
                        kill.addBindValue(id);
                        // A connection that ended meanwhile is no longer there to kill.
                        if (kill.exec())
                            ++m_kills;
                    }
                }
                admin.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        while (!m_started)
            QThread::msleep(1);
    }
    ~ConnectionKiller()
    {
        m_stop = true;
        m_thread.join();
    }
    ConnectionKiller(const ConnectionKiller&) = delete;
    ConnectionKiller& operator=(const ConnectionKiller&) = delete;

    int kills() const { return m_kills; }
    QString error() const { return m_error; }

private:
    std::thread m_thread;
    std::atomic<bool> m_started {false}, m_stop {false};
    std::atomic<int> m_kills {0};
    QString m_error;
};

class ExamStoreStress : public ::testing::TestWithParam<Backend>
{
protected:
    testsupport::TestDatabase db {GetParam()};
};

TEST_P(ExamStoreStress, WritersAtOnceStoreEveryAttemptOnceWithIdsOfTheirOwn)
{
    const StressSize size = stressSize();
    std::vector<QByteArray> pictures;
    for (int n = 1; n <= kAnswers; ++n)
        pictures.push_back(pictureBytes(n));

    // How long each call that stored an attempt took, from the call to its return: the wait the employee sees.
    std::mutex waitsMutex;
    std::vector<qint64> storeWaits;
    // The order in which the stores were called and returned, to count how often a store was overtaken: a store
    // that returns before one that was called earlier got its turn first.
    struct Turn
    {
        int called, returned;
        bool first; // the writer's first attempt: the tables may still be empty, and collisions run again
    };
    std::vector<Turn> turns;
    std::atomic<int> calls {0};
    std::atomic<int> returns {0};
    std::atomic<int> reportedStored {0};
    std::atomic<int> storedAgain {0};
    const qint64 patienceMs = qEnvironmentVariableIntValue("VASK_EXAM_STRESS_PATIENCE") * 1000LL;
    const quint64 reconnectsBefore = db::reconnects();
    const int killEveryMs = GetParam() == Backend::MariaDB ? qEnvironmentVariableIntValue("VASK_EXAM_STRESS_KILL_MS") : 0;
    std::optional<ConnectionKiller> killer;
    if (killEveryMs > 0) {
        killer.emplace(db.database(), killEveryMs);
        ASSERT_TRUE(killer->error().isEmpty()) << killer->error().toStdString();
    }
    std::mutex errorsMutex;
    QStringList errors;
    const db::RetryCounts retriesBefore = db::transactionRetries();
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> writers;
    for (int w = 1; w <= size.writers; ++w) {
        writers.emplace_back([&, w] {
            try {
                // A program of its own: its connection lives and dies in this thread.
                TVASKConnection connection;
                connection.Setup(db.dbType(), db.host(), db.database(), db.user());
                connection.Connect();
                TVASKQuery q;
                q.DBConnection = &connection;
                for (int a = 1; a <= size.attempts; ++a) {
                    ExamAttempt attempt;
                    attempt.TrainUserID = QStringLiteral("W%1").arg(w);
                    attempt.InternalCourseID = 1;
                    attempt.CourseCode = QStringLiteral("LOAD");
                    attempt.CourseTitle = QStringLiteral("Load");
                    attempt.QuestionsForCourse = kQuestions;
                    attempt.PercPassRate = 50;
                    attempt.PercObtained = 25;
                    attempt.PassFail = QStringLiteral("F");
                    attempt.QADateTime = QStringLiteral("2026/03/14 09:05:07");
                    attempt.QADate = QStringLiteral("2026/03/14");
                    attempt.AbortExam = QStringLiteral("N");
                    attempt.AbortComments = QStringLiteral("W%1-%2").arg(w).arg(a);
                    attempt.OutOfTime = QStringLiteral("N");
                    qint32 taken = 0;
                    QElapsedTimer patience;
                    patience.start();
                    const std::vector<Ques> questions = questionsFor(attempt.AbortComments, pictures);
                    for (;;) {
                        try {
                            QElapsedTimer store;
                            store.start();
                            const int called = calls++;
                            StoreExamAttempt(&q, attempt, questions, &taken);
                            const int returned = returns++;
                            const qint64 took = store.elapsed();
                            {
                                const std::lock_guard lock(waitsMutex);
                                storeWaits.push_back(took);
                                turns.push_back({called, returned, a == 1});
                            }
                            ++reportedStored;
                            break;
                        } catch (const vask::Error& error) {
                            if (patience.elapsed() < patienceMs) {
                                ++storedAgain;
                                QThread::msleep(500);
                                continue;
                            }
                            const std::lock_guard lock(errorsMutex);
                            errors << attempt.AbortComments + QStringLiteral(": ") + error.message();
                            break;
                        }
                    }
                }
                q.CloseSQL();
            } catch (const std::exception& error) {
                const std::lock_guard lock(errorsMutex);
                errors << QStringLiteral("W%1: ").arg(w) + QString::fromLocal8Bit(error.what());
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    const qint64 elapsed = timer.elapsed();
    const int kills = killer ? killer->kills() : 0;
    killer.reset();
    const db::RetryCounts retriesAfter = db::transactionRetries();
    const int expected = size.writers * size.attempts;
    // The server may have been restarted under the writers.
    if (patienceMs > 0)
        db.reopenAdmin();

    const auto attempts
        = db.rows(QStringLiteral("SELECT UserInternalHistoryID, AbortComments FROM M_TRAIN_USER_INTERNAL_HISTORY"));
    const auto questionRows = db.rows(QStringLiteral(
        "SELECT UserQAID, UserInternalHistoryID, QuestionAsked, QuestionOrder FROM M_TRAIN_USER_INTERNAL_QA"));
    const int pictureRows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_QA_G")).toInt();
    const int pictureOrphans
        = db.scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_QA_G G LEFT JOIN "
                                   "M_TRAIN_USER_INTERNAL_QA Q ON Q.UserQAID = G.UserQAID WHERE Q.UserQAID IS NULL"))
              .toInt();
    const int furtherRows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_MULTI")).toInt();
    const int furtherOrphans
        = db.scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_MULTI M LEFT JOIN "
                                   "M_TRAIN_USER_INTERNAL_QA Q ON Q.UserQAID = M.USerQAID WHERE Q.UserQAID IS NULL"))
              .toInt();

    std::sort(storeWaits.begin(), storeWaits.end());
    const auto percentile = [&](double p) -> qint64 {
        if (storeWaits.empty())
            return 0;
        const auto index = static_cast<size_t>(p * static_cast<double>(storeWaits.size() - 1) + 0.5);
        return storeWaits[std::min(index, storeWaits.size() - 1)];
    };
    // Stores called later that returned earlier, for each store after the writer's first.
    int mostOvertaken = 0;
    for (const Turn& turn : turns) {
        if (turn.first)
            continue;
        int overtaken = 0;
        for (const Turn& other : turns)
            overtaken += other.called > turn.called && other.returned < turn.returned;
        mostOvertaken = std::max(mostOvertaken, overtaken);
    }
    std::cout << "[ stress ] store wait: longest " << percentile(1.0) << " ms, p99 " << percentile(0.99)
              << " ms, median " << percentile(0.5) << " ms; a store overtaken at most " << mostOvertaken
              << " times" << std::endl;
    std::cout << "[ stress ] " << testsupport::backendName(GetParam()) << ": " << size.writers << " writers x "
              << size.attempts << " attempts of " << kQuestions << " questions in " << elapsed << " ms; "
              << attempts.size() << " attempts stored, " << reportedStored.load() << " reported stored, "
              << errors.size() << " errors, " << storedAgain.load() << " stores tried again, "
              << (db::reconnects() - reconnectsBefore) << " connections opened again; transactions run again after "
              << "a duplicate key " << (retriesAfter.duplicateKey - retriesBefore.duplicateKey)
              << ", after a deadlock or lock wait " << (retriesAfter.conflict - retriesBefore.conflict);
    if (killEveryMs > 0)
        std::cout << "; " << kills << " connections killed (every " << killEveryMs << " ms)";
    std::cout << std::endl;

    EXPECT_TRUE(errors.isEmpty()) << errors.mid(0, 5).join(u'\n').toStdString();
    // Stores take turns in the order they came: while one waits, each other writer gets at most one turn ahead of
    // it (called a moment later, but at the lock first). A writer that keeps being passed waits behind hundreds.
    if (GetParam() == Backend::MariaDB && killEveryMs <= 0) {
        EXPECT_LE(mostOvertaken, size.writers) << "a store waited while later ones were stored";
    }
    // The full run states the bound it must keep: VASK_EXAM_STRESS_LONGEST_MS.
    if (const int longestAllowed = qEnvironmentVariableIntValue("VASK_EXAM_STRESS_LONGEST_MS"); longestAllowed > 0) {
        EXPECT_LE(percentile(1.0), longestAllowed) << "the longest single store";
    }
    EXPECT_EQ(reportedStored.load(), expected);

    // Every attempt once, under an id of its own.
    QHash<qint32, QString> markerOfAttempt;
    QSet<QString> markers;
    for (const auto& row : attempts) {
        const qint32 id = row[0].toInt();
        EXPECT_FALSE(markerOfAttempt.contains(id)) << "id " << id << " twice";
        markerOfAttempt.insert(id, row[1].toString());
        EXPECT_FALSE(markers.contains(row[1].toString())) << row[1].toString().toStdString() << " stored twice";
        markers.insert(row[1].toString());
    }
    EXPECT_EQ(static_cast<int>(attempts.size()), expected);

    // Every question row belongs to a stored attempt, is the one that attempt wrote, and each attempt has all.
    QHash<qint32, int> questionsOfAttempt;
    QSet<qint32> questionIds;
    int strays = 0;
    for (const auto& row : questionRows) {
        const qint32 id = row[0].toInt();
        EXPECT_FALSE(questionIds.contains(id)) << "question row id " << id << " twice";
        questionIds.insert(id);
        const qint32 attemptId = row[1].toInt();
        const QString expectedText
            = markerOfAttempt.value(attemptId, QStringLiteral("?")) + QStringLiteral(" Q%1").arg(row[3].toInt());
        if (!markerOfAttempt.contains(attemptId) || row[2].toString() != expectedText)
            ++strays;
        ++questionsOfAttempt[attemptId];
    }
    EXPECT_EQ(strays, 0) << "question rows without their attempt or of another attempt";
    for (auto it = markerOfAttempt.cbegin(); it != markerOfAttempt.cend(); ++it)
        EXPECT_EQ(questionsOfAttempt.value(it.key()), kQuestions) << it.value().toStdString();
    EXPECT_EQ(static_cast<int>(questionRows.size()), expected * kQuestions);
    EXPECT_EQ(pictureRows, expected * kQuestions);
    EXPECT_EQ(pictureOrphans, 0);
    EXPECT_EQ(furtherRows, expected * (kQuestions / kFurtherEvery));
    EXPECT_EQ(furtherOrphans, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, ExamStoreStress, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });

} // namespace
