// What a user sees while the program waits for the database, measured with the program's real bound (30 s):
//   vask-waitbench lock       another connection holds the attempts (SELECT ... FOR UPDATE) while an examination
//                             is stored; needs VASK_TEST_MARIADB_SOCKET
//   vask-waitbench sigstop    the server of the bench's own is stopped (SIGSTOP) while an examination is stored
// Prints when the wait text was first painted, the longest time the window did not answer, the paints, the timer
// events that fired during the wait, when the wait ended and with what message.

#include "data/DataMod.h"
#include "frame/vBase.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/ui/DatabaseWait.h"
#include "records/ExamResults.h"
#include "support/TestDb.h"
#include "support/WaitWatch.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

ExamAttempt attempt()
{
    ExamAttempt a;
    a.TrainUserID = QStringLiteral("JSMITH");
    a.InternalCourseID = 1;
    a.CourseCode = QStringLiteral("FIRE");
    a.QuestionsForCourse = 1;
    a.PassFail = QStringLiteral("P");
    a.QADateTime = QStringLiteral("2026/12/12 10:11:12");
    a.QADate = QStringLiteral("2026/12/12");
    a.AbortExam = QStringLiteral("N");
    a.OutOfTime = QStringLiteral("N");
    return a;
}

std::vector<Ques> questions()
{
    std::vector<Ques> q(1);
    q[0].QuestionText = QStringLiteral("Question 1");
    q[0].CorrectNumber = 1;
    q[0].ChosenNumber = 1;
    Ans answer;
    answer.AnswerID = 1;
    answer.AnswerNumber = 1;
    answer.AnswerText = QStringLiteral("Yes");
    q[0].Answers.push_back(answer);
    return q;
}

bool isWaitText(const QString& text)
{
    return text.startsWith(QLatin1String("Waiting")) || text.contains(QLatin1String("Database in use"))
        || text.contains(QLatin1String("Server not answering"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (scenario != QLatin1String("lock") && scenario != QLatin1String("sigstop")) {
        std::fprintf(stderr, "usage: vask-waitbench lock|sigstop\n");
        return 2;
    }
    ui::DatabaseWaitIndicator::install();
    std::unique_ptr<testsupport::PrivateServer> server;
    if (scenario == QLatin1String("sigstop"))
        server = std::make_unique<testsupport::PrivateServer>();
    testsupport::GlobalDatabase g(testsupport::Backend::MariaDB, server ? server->socket() : QString());
    TfrmVBase window;
    window.SetClientSize(500, 200);
    window.show();
    window.activateWindow();
    QTest::qWait(100);

    int pid = 0;
    if (server) {
        QFile file(QFileInfo(server->socket()).absolutePath() + QStringLiteral("/mysqld.pid"));
        if (file.open(QIODevice::ReadOnly))
            pid = file.readAll().trimmed().toInt();
        if (pid <= 0 || ::kill(pid, SIGSTOP) != 0) {
            std::fprintf(stderr, "cannot stop the server\n");
            return 1;
        }
    } else {
        g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_HISTORY (UserInternalHistoryID) VALUES (1)"));
        g.db().exec(QStringLiteral("START TRANSACTION"));
        g.db().exec(QStringLiteral("SELECT UserInternalHistoryID FROM M_TRAIN_USER_INTERNAL_HISTORY FOR UPDATE"));
    }

    QString message = QStringLiteral("(stored)");
    testsupport::WaitWatch watch(&window, isWaitText);
    try {
        qint32 taken = 0;
        StoreExamAttempt(DataWrapper->Query0, attempt(), questions(), &taken);
    } catch (const vask::Error& error) {
        message = error.message();
    }
    const qint64 ended = watch.elapsed();
    watch.stop();
    if (pid > 0)
        ::kill(pid, SIGCONT);
    else
        g.db().exec(QStringLiteral("ROLLBACK"));

    std::printf("scenario: %s\nwait text first painted at: %lld ms\nlongest time the window did not answer: %lld ms\n"
                "paints: %d\ntimer events during the wait: %d\nended at: %lld ms\nmessage: %s\n",
                qPrintable(scenario), static_cast<long long>(watch.firstWaitTextAt()),
                static_cast<long long>(watch.longestFrozenMs()), watch.paints(), watch.timerFires(),
                static_cast<long long>(ended), qPrintable(QString(message).replace(u'\n', QStringLiteral(" / "))));
    return 0;
}
