// Examination attempts stored while another session kills the program's connections over and over, the server
// itself staying up: how many stores gave up, with which message, and how long the longest single store took.
// Run by hand (never by ctest) against the MariaDB server that test.sh starts:
//   VASK_TEST_MARIADB_SOCKET=/path/mysqld.sock build/bench/vask-killbench [WRITERSxATTEMPTS] [INTERVAL_MS] [all|one]
// Defaults: 16x250, 200 ms, all (every connection of the program is killed at each tick; "one" kills one at random).

#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "records/ExamResults.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Stores exam attempts from many writer threads while a separate administrator session keeps
// killing the program's database connections, then reports how the stores fared. A killer thread
// wakes every interval, lists the sessions of user vask in the test database and kills all of them
// or one at random. Each writer opens its own connection and calls StoreExamAttempt a fixed number
// of times, timing each call. Timings, the longest store and failure messages are all kept under
// one mutex. The killer stops only after every writer has joined; the stored rows are then counted
// and checked against the expected question rows.
constexpr int kQuestions = 30;
constexpr int kAnswers = 4;

// Each attempt gets 30 questions of 4 answers, every answer carrying the picture, with the marker
// prefixed to each question's text. ChosenNumber cycles 2, 3, 4, 1, so question 4 (1 + 4 % 4 = 1)
// is answered correctly. AnswerID is position*100+n, giving 1203 for answer 3 of question 12.
// Answer 3 of every fifth question is also correct.
std::vector<Ques> questionsFor(const QString& marker, const QByteArray& picture)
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
            answer.AlsoCorrect = n == 3 && position % 5 == 0;
            answer.HasPicture = true;
            answer.PictureData = picture;
            question.Answers.push_back(answer);
        }
        questions.push_back(std::move(question));
    }
    return questions;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int writers = 16;
    int attempts = 250;
    int intervalMs = 200;
    bool killAll = true;
    // An argument such as "16x250" sets writers and attempts; "all" or "one" sets the kill mode.
    // Anything else is read as the interval, so a non-number gives toInt 0 and then 1 ms.
    static const QRegularExpression size(QStringLiteral("^(\\d+)[xX](\\d+)$"));
    for (int i = 1; i < args.size(); ++i) {
        const auto match = size.match(args.at(i));
        if (match.hasMatch()) {
            writers = std::max(1, match.captured(1).toInt());
            attempts = std::max(1, match.captured(2).toInt());
        } else if (args.at(i) == QLatin1String("all") || args.at(i) == QLatin1String("one")) {
            killAll = args.at(i) == QLatin1String("all");
        } else {
            intervalMs = std::max(1, args.at(i).toInt());
        }
    }

    testsupport::TestDatabase database(testsupport::Backend::MariaDB);
    const QString socket = qEnvironmentVariable("VASK_TEST_MARIADB_SOCKET");

    // done is set only after every writer has joined, so kills continue until the last store
    // finishes.
    std::atomic<bool> done {false};
    std::atomic<int> kills {0};
    std::thread killer([&] {
        // A session of its own, as an administrator would use.
        const QString name = QStringLiteral("killbench-admin");
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            admin.setHostName(QStringLiteral("localhost"));
            admin.setUserName(QStringLiteral("root"));
            admin.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
            // If the administrator session cannot open, the killer ends at once; the writers still
            // run and kills stays 0.
            if (!admin.open()) {
                std::fprintf(stderr, "killer: %s\n", qPrintable(admin.lastError().text()));
                return;
            }
            QSqlQuery list(admin);
            QSqlQuery kill(admin);
            while (!done.load()) {
                QThread::msleep(static_cast<unsigned long>(intervalMs));
                // The filter on user vask and the test database name keeps the root session itself
                // out of the list.
                list.exec(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE USER='vask' AND DB='%1'")
                              .arg(database.database()));
                QList<qint64> ids;
                while (list.next())
                    ids << list.value(0).toLongLong();
                // Releases the result set before the next exec on the same query.
                list.finish();
                // No session at this tick, for example while every writer is between connections.
                if (ids.isEmpty())
                    continue;
                if (!killAll)
                    ids = {ids.at(QRandomGenerator::global()->bounded(static_cast<int>(ids.size())))};
                for (const qint64 id : std::as_const(ids)) {
                    // Only KILL statements that succeed are counted; a session that ended since
                    // the listing makes the statement fail.
                    if (kill.exec(QStringLiteral("KILL CONNECTION %1").arg(id)))
                        ++kills;
                }
            }
            admin.close();
        }
        // By here the QSqlDatabase handle and both queries have gone out of scope; removeDatabase
        // needs that, which is why the inner block exists.
        QSqlDatabase::removeDatabase(name);
    });

    std::mutex mutex;
    QMap<QString, int> failures; // message -> count
    qint64 longestMs = 0;
    QString longestWhat;
    std::vector<qint64> times;
    std::atomic<int> stored {0};
    // The difference from this baseline gives the reconnections made during this run.
    const quint64 reconnectsBefore = db::reconnects();
    QElapsedTimer total;
    total.start();
    std::vector<std::thread> threads;
    for (int w = 1; w <= writers; ++w) {
        // w is captured by value because the loop variable changes. All else is captured by
        // reference, which holds because every thread is joined before main goes on.
        threads.emplace_back([&, w] {
            TVASKConnection connection;
            connection.Setup(database.dbType(), database.host(), database.database(), database.user());
            try {
                // A connect failure is recorded under a "connect: " key and the writer ends
                // without attempting, so none of its attempts are stored or timed.
                connection.Connect();
            } catch (const vask::Error& error) {
                const std::lock_guard lock(mutex);
                failures[QStringLiteral("connect: ") + error.message()]++;
                return;
            }
            TVASKQuery q;
            q.DBConnection = &connection;
            // 3000 bytes filled with the writer's number, attached to each of the 120 answers of
            // every attempt.
            const QByteArray picture(3000, static_cast<char>(w));
            for (int a = 1; a <= attempts; ++a) {
                ExamAttempt attempt;
                attempt.TrainUserID = QStringLiteral("W%1").arg(w);
                attempt.InternalCourseID = 1;
                attempt.CourseCode = QStringLiteral("LOAD");
                attempt.CourseTitle = QStringLiteral("Load");
                attempt.QuestionsForCourse = kQuestions;
                attempt.PercPassRate = 50;
                attempt.PercObtained = a % 100;
                attempt.PassFail = QStringLiteral("F");
                // Minutes are a/60 and seconds a%60, so attempt 250 becomes 09:04:10.
                attempt.QADateTime = QStringLiteral("2026/03/14 09:%1:%2").arg(a / 60, 2, 10, QLatin1Char('0'))
                                         .arg(a % 60, 2, 10, QLatin1Char('0'));
                attempt.QADate = QStringLiteral("2026/03/14");
                attempt.AbortExam = QStringLiteral("N");
                // "W3-17" is unique to each attempt, so COUNT(DISTINCT AbortComments) below a row
                // count reveals attempts stored twice.
                attempt.AbortComments = QStringLiteral("W%1-%2").arg(w).arg(a);
                attempt.OutOfTime = QStringLiteral("N");
                qint32 taken = 0;
                QElapsedTimer timer;
                timer.start();
                QString failure;
                try {
                    StoreExamAttempt(&q, attempt, questionsFor(attempt.AbortComments, picture), &taken);
                    ++stored;
                } catch (const vask::Error& error) {
                    failure = error.message();
                }
                // Taken after success or failure alike, so times holds every attempt that was
                // made.
                const qint64 ms = timer.elapsed();
                const std::lock_guard lock(mutex);
                times.push_back(ms);
                if (ms > longestMs) {
                    longestMs = ms;
                    // A failure is described by its first line only.
                    longestWhat = failure.isEmpty() ? QStringLiteral("stored") : failure.section(u'\n', 0, 0);
                }
                if (!failure.isEmpty()) {
                    // The first line is the program's words; the driver's text varies with the connection's id.
                    failures[failure.section(u'\n', 0, 0)]++;
                    std::fprintf(stderr, "gave up after %lld ms: %s\n", static_cast<long long>(ms),
                                 qPrintable(QString(failure).replace(u'\n', QLatin1String(" / "))));
                }
            }
            q.CloseSQL();
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Set only now, after the writers are done.
    done = true;
    killer.join();

    std::sort(times.begin(), times.end());
    // Index share*size, capped at the last element. With 4000 times, 0.5 picks index 2000 and
    // 0.999 picks 3996. An empty list gives 0.
    const auto at = [&](double share) {
        return times.empty() ? 0 : times.at(std::min(times.size() - 1, static_cast<size_t>(share * times.size())));
    };
    // The counts are read after reopenAdmin, through the test database's own queries.
    database.reopenAdmin();
    const int rows = database.scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_HISTORY")).toInt();
    const int distinct
        = database.scalar(QStringLiteral("SELECT COUNT(DISTINCT AbortComments) FROM M_TRAIN_USER_INTERNAL_HISTORY"))
              .toInt();
    const int questionRows = database.scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_QA")).toInt();
    // The sum of every failure count, connect failures included, so it can differ from attempts
    // minus stored.
    int gaveUp = 0;
    for (const int n : std::as_const(failures))
        gaveUp += n;
    std::printf("%d writers x %d attempts, connections killed every %d ms (%s): %lld ms in all, %d kills, %llu "
                "connections opened again\n",
                writers, attempts, intervalMs, killAll ? "all" : "one at random",
                static_cast<long long>(total.elapsed()), kills.load(),
                static_cast<unsigned long long>(db::reconnects() - reconnectsBefore));
    // Each stored history row should bring 30 question rows, so the expected figure is rows *
    // kQuestions.
    std::printf("stored %d, gave up %d of %d; rows %d (distinct %d), question rows %d (expected %d)\n", stored.load(),
                gaveUp, writers * attempts, rows, distinct, questionRows, rows * kQuestions);
    std::printf("store time ms: median %lld, 99%% %lld, 99.9%% %lld, longest %lld (%s)\n",
                static_cast<long long>(at(0.5)), static_cast<long long>(at(0.99)), static_cast<long long>(at(0.999)),
                static_cast<long long>(longestMs), qPrintable(longestWhat));
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
        std::printf("  %4d x %s\n", it.value(), qPrintable(it.key()));
    return 0;
}
