// The user waits for the database: another program holds a lock, or the server stops answering. Within a second the
// window says so and keeps painting, no timer of the program fires meanwhile, and at the end of the bound (all
// tries and the time inside the server together) the user is told the cause.

#include "data/DataMod.h"
#include "data/DatabaseLog.h"
#include "data/vGlobalVariables.h"
#include "frame/VCommon.h"
#include "frame/vBase.h"
#include "frame/vLogon.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/ui/DatabaseWait.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "records/ExamResults.h"
#include "support/TestDb.h"
#include "support/WaitWatch.h"
#include "records/ExamFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// A short bound keeps the tests short; the program's is 30 s.
constexpr int kLimitMs = 3000;

bool isWaitText(const QString& text)
{
    for (const QString& wait : {db::kDatabaseWaitText, db::kLockWaitText, db::kServerWaitText, db::kSlowAnswerWaitText})
        if (text == wait || text == db::shortWaitText(wait))
            return true;
    return false;
}

// Whether a text painted during a wait says the server is slow or not answering.
bool blamesTheServer(const QStringList& texts)
{
    for (const QString& text : texts)
        for (const QString& server : {db::kServerWaitText, db::kSlowAnswerWaitText})
            if (text == server || text == db::shortWaitText(server))
                return true;
    return false;
}

ExamAttempt attemptOf(const QString& user)
{
    ExamAttempt attempt;
    attempt.TrainUserID = user;
    attempt.InternalCourseID = 1;
    attempt.CourseCode = QStringLiteral("FIRE");
    attempt.CourseTitle = QStringLiteral("Fire safety");
    attempt.QuestionsForCourse = 1;
    attempt.PercPassRate = 50;
    attempt.PercObtained = 100;
    attempt.PassFail = QStringLiteral("P");
    attempt.QADateTime = QStringLiteral("2026/12/12 10:11:12");
    attempt.QADate = QStringLiteral("2026/12/12");
    attempt.AbortExam = QStringLiteral("N");
    attempt.OutOfTime = QStringLiteral("N");
    return attempt;
}

std::vector<Ques> oneQuestion()
{
    std::vector<Ques> questions(1);
    questions[0].QuestionText = QStringLiteral("Question 1");
    questions[0].CorrectNumber = 1;
    questions[0].ChosenNumber = 1;
    Ans answer;
    answer.AnswerID = 1;
    answer.AnswerNumber = 1;
    answer.AnswerText = QStringLiteral("Yes");
    questions[0].Answers.push_back(answer);
    return questions;
}

qint32 storeAttempt(const QString& user)
{
    qint32 taken = 0;
    return StoreExamAttempt(DataWrapper->Query0, attemptOf(user), oneQuestion(), &taken);
}

// The program's own wait indicator and a short bound, for the length of a test.
struct WaitSetup
{
    ui::DatabaseWaitIndicator indicator;
    WaitSetup()
    {
        db::setLockWaitLimit(kLimitMs);
        db::setWaitObserver(&indicator);
    }
    ~WaitSetup()
    {
        db::setWaitObserver(nullptr);
        db::setLockWaitLimit(db::kLockWaitLimitMs);
    }
};

// A window the user works in, in front.
struct FrontWindow
{
    TfrmVBase window;
    FrontWindow()
    {
        window.SetClientSize(500, 200);
        window.show();
        window.activateWindow();
        QTest::qWait(50);
    }
};

// What one wait looked like to the user and how it ended.
struct Seen
{
    qint64 firstWaitText = -1, longestFrozen = 0, endedAt = -1;
    int paints = 0, timerFires = 0;
    QString message;
    QStringList texts;
};

// Where pictures of the windows during a wait go (PNG), when VASK_WAIT_SHOTS names a folder.
QString shotPath(const QString& name)
{
    const QString folder = qEnvironmentVariable("VASK_WAIT_SHOTS");
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/db-waits-") + name;
}

// Runs work (which must end in a database error) while watching window; pictures after 1.5 and 2.5 s.
Seen watch(QWidget* window, const std::function<void()>& work, const QString& shot = QString())
{
    testsupport::WaitWatch watcher(window, isWaitText);
    if (!shot.isEmpty()) {
        watcher.grabAt(1500, shot + QStringLiteral("-1.5s.png"));
        watcher.grabAt(2500, shot + QStringLiteral("-2.5s.png"));
    }
    Seen seen;
    try {
        work();
        seen.message = QStringLiteral("(no error)");
    } catch (const vask::Error& error) {
        seen.message = error.message();
    }
    seen.endedAt = watcher.elapsed();
    watcher.stop();
    seen.firstWaitText = watcher.firstWaitTextAt();
    seen.longestFrozen = watcher.longestFrozenMs();
    seen.paints = watcher.paints();
    seen.timerFires = watcher.timerFires();
    seen.texts = watcher.waitTexts();
    return seen;
}

// What every wait must look like: the wait text soon, the window never frozen for long, no timer, and the end at the
// bound (not before it, and not hung past it).
void expectVisibleAndBounded(const Seen& seen, const std::string& name)
{
    EXPECT_GE(seen.firstWaitText, 0) << name << ": no wait text painted";
    // The program paints within a second; a busy machine may delay a paint, so the test allows half the bound, which
    // a window frozen for the whole wait still fails (bench/vask-waitbench measures the real figures).
    EXPECT_LT(seen.firstWaitText, kLimitMs / 2) << name;
    EXPECT_LT(seen.longestFrozen, kLimitMs / 2) << name;
    EXPECT_GT(seen.paints, kLimitMs / 200) << name;
    EXPECT_EQ(seen.timerFires, 0) << name << ": a timer fired during the wait";
    EXPECT_GE(seen.endedAt, kLimitMs - 300) << name;
    EXPECT_LE(seen.endedAt, 3 * kLimitMs) << name << ": a guard against a hang";
}

class DatabaseWaits : public ::testing::TestWithParam<Backend>
{
protected:
    GlobalDatabase g {GetParam()};
};

// A SIGSTOP'd server of the test's own: it takes connections and never answers, as a hung host does.
class StoppedServer
{
public:
    explicit StoppedServer(const QString& socket)
    {
        QFile file(QFileInfo(socket).absolutePath() + QStringLiteral("/mysqld.pid"));
        if (file.open(QIODevice::ReadOnly))
            m_pid = file.readAll().trimmed().toInt();
    }
    ~StoppedServer() { resume(); }
    // Returns once the server has stopped: the signal is delivered a moment after kill() returns.
    bool stop()
    {
        if (m_pid <= 0 || ::kill(m_pid, SIGSTOP) != 0)
            return false;
        m_stopped = true;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 2000) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(m_pid));
            if (stat.open(QIODevice::ReadOnly)) {
                const QByteArray line = stat.readAll();
                const qsizetype end = line.lastIndexOf(')');
                if (end > 0 && line.mid(end + 2, 1) == "T")
                    return true;
            }
            QThread::msleep(1);
        }
        return false;
    }
    void resume()
    {
        if (m_stopped)
            ::kill(m_pid, SIGCONT);
        m_stopped = false;
    }

private:
    int m_pid = 0;
    bool m_stopped = false;
};

} // namespace

TEST_P(DatabaseWaits, ALockOfAnotherProgramIsShownAtOnceAndToldAtTheBound)
{
    WaitSetup setup;
    FrontWindow front;
    // Another program holds the attempts: a locking read in a transaction it does not end.
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_HISTORY (UserInternalHistoryID, TrainUserID) "
                               "VALUES (1, 'OTHER')"));
    if (GetParam() == Backend::MariaDB) {
        g.db().exec(QStringLiteral("START TRANSACTION"));
        g.db().exec(QStringLiteral("SELECT UserInternalHistoryID FROM M_TRAIN_USER_INTERNAL_HISTORY FOR UPDATE"));
    } else {
        g.db().exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    const Seen seen = watch(&front.window, [] { storeAttempt(QStringLiteral("JSMITH")); });
    g.db().exec(QStringLiteral("ROLLBACK"));
    expectVisibleAndBounded(seen, testsupport::backendName(GetParam()));
    EXPECT_TRUE(seen.texts.contains(db::kLockWaitText)) << seen.texts.join(u'|').toStdString();
    // Before the server's own lock wait has ended the cause is not known yet: nothing blames the server.
    EXPECT_FALSE(blamesTheServer(seen.texts)) << seen.texts.join(u'|').toStdString();
    EXPECT_TRUE(seen.message.startsWith(db::kDatabaseBusyText + u'\n')) << seen.message.toStdString();
    // The window shows what it showed before, and the store goes through once the other program has let go.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(front.window.BaseStatusBar->panelText(2).startsWith(QStringLiteral("Waiting")));
    EXPECT_GT(storeAttempt(QStringLiteral("JSMITH")), 1);
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_HISTORY")).toInt(), 2);
}

// The server stops answering while the examination is stored, and while a user logs on (the narrowest window):
// the window shows the wait and the user is told that the server did not answer, at the bound. Once it answers
// again, the next action goes through.
TEST(StoppedServerWait, TheWindowShowsTheWaitAndTheUserIsToldAtTheBound)
{
    testsupport::PrivateServer server;
    GlobalDatabase g(Backend::MariaDB, server.socket());
    g.db().exec(QStringLiteral("INSERT INTO V_USER_V4 (TheUserid, ThePassword, DisplayName, SecLvl) "
                               "VALUES ('JSMITH', 'SECRET', 'John Smith', 2)"));
    StoppedServer stopped(server.socket());
    WaitSetup setup;
    {
        FrontWindow front;
        ASSERT_TRUE(stopped.stop());
        const Seen seen = watch(&front.window, [] { storeAttempt(QStringLiteral("JSMITH")); });
        stopped.resume();
        expectVisibleAndBounded(seen, "examination store");
        EXPECT_EQ(seen.message.toStdString(), db::noAnswerText().toStdString());
        EXPECT_TRUE(seen.texts.contains(db::kSlowAnswerWaitText)) << seen.texts.join(u'|').toStdString();
        EXPECT_GT(storeAttempt(QStringLiteral("JSMITH")), 0);
    }

    TfrmVCommon common;
    frmVCommon = &common;
    ui::Messages::clearRecorded();
    Seen seen;
    ui::ModalRunner::queuePlayer([&](ui::Form* form) {
        auto* logon = static_cast<TfrmVLogon*>(form);
        logon->eUser->setText(QStringLiteral("jsmith"));
        logon->ePassword->setText(QStringLiteral("secret"));
        EXPECT_TRUE(stopped.stop());
        seen = watch(logon, [&] { logon->fnOK->click(); }, shotPath(QStringLiteral("logon-stopped-server")));
        stopped.resume();
        // The text fits the dialog: it is shown whole across its status bar.
        for (const QString& text : seen.texts)
            EXPECT_TRUE(logon->BaseStatusBar->fitsWhole(text)) << text.toStdString();
    });
    ShowLogon(nullptr, 3);
    frmVCommon = nullptr;
    // The logon reports its error in a box instead of raising it.
    seen.message = ui::Messages::recordedTexts().value(0);
    seen.endedAt = seen.endedAt;
    expectVisibleAndBounded(seen, "logon");
    EXPECT_TRUE(seen.message.endsWith(db::noAnswerText())) << seen.message.toStdString();
    EXPECT_FALSE(LoggedOn);
}

// The user's row is read, but the logon's row of the audit trail waits for a lock of another program until the
// bound: the box says in the program's own words what was read, what could not be written and what was waited for
// (the database's own text goes to the log), and the status bar never blamed the server.
TEST_P(DatabaseWaits, ALogonWhoseAuditRowWaitedForALockSaysWhatHappened)
{
    WaitSetup setup;
    datatest::DatabaseLog log;
    g.db().exec(QStringLiteral("INSERT INTO V_USER_V4 (TheUserid, ThePassword, DisplayName, SecLvl) "
                               "VALUES ('JSMITH', 'SECRET', 'John Smith', 2)"));
    g.db().exec(QStringLiteral("INSERT INTO V_SYSTEM_AUDIT (Audit_ID) VALUES (1)"));
    if (GetParam() == Backend::MariaDB) {
        g.db().exec(QStringLiteral("START TRANSACTION"));
        g.db().exec(QStringLiteral("SELECT Audit_ID FROM V_SYSTEM_AUDIT FOR UPDATE"));
    } else {
        g.db().exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    TfrmVCommon common;
    frmVCommon = &common;
    ui::Messages::clearRecorded();
    Seen seen;
    ui::ModalRunner::queuePlayer([&](ui::Form* form) {
        auto* logon = static_cast<TfrmVLogon*>(form);
        logon->eUser->setText(QStringLiteral("jsmith"));
        logon->ePassword->setText(QStringLiteral("secret"));
        seen = watch(logon, [&] { logon->fnOK->click(); },
                     shotPath(QStringLiteral("logon-audit-lock-")
                              + QString::fromStdString(testsupport::backendName(GetParam()))));
        for (const QString& text : seen.texts)
            EXPECT_TRUE(logon->BaseStatusBar->fitsWhole(text)) << text.toStdString();
    });
    ShowLogon(nullptr, 3);
    frmVCommon = nullptr;
    g.db().exec(QStringLiteral("ROLLBACK"));
    seen.message = ui::Messages::recordedTexts().value(0);
    expectVisibleAndBounded(seen, testsupport::backendName(GetParam()));
    EXPECT_FALSE(blamesTheServer(seen.texts)) << seen.texts.join(u'|').toStdString();
    EXPECT_TRUE(seen.message.startsWith(QStringLiteral("Internal error reading V_USER_V4 table: the user was read, but "
                                                       "the logon could not be recorded in the audit trail.\n")
                                        + db::kDatabaseBusyText + QStringLiteral("\nThe program waited ")))
        << seen.message.toStdString();
    const QString driverWords
        = GetParam() == Backend::MariaDB ? QStringLiteral("Lock wait timeout") : QStringLiteral("database is locked");
    EXPECT_FALSE(seen.message.contains(driverWords)) << seen.message.toStdString();
    EXPECT_TRUE(log.text().contains(driverWords)) << log.text().toStdString();
    EXPECT_FALSE(LoggedOn);
}

// The candidate presses Finished while another program holds the attempts: the examination window shows the wait
// and keeps painting, its countdown does not run on meanwhile, and at the bound the candidate is offered to store
// again; the other program has let go by then, and the run is stored once.
class ExaminationWait : public examtest::ExamTest
{
};

TEST_P(ExaminationWait, TheWindowShowsTheWaitAndOffersToStoreAgainAtTheBound)
{
    WaitSetup setup;
    addCourse(1, QStringLiteral("LOCK"), 1, 50, QStringLiteral("N"), 10);
    addQuestion(1, 1, true, 1, 2);
    db().exec(QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_HISTORY (UserInternalHistoryID, TrainUserID) "
                             "VALUES (1, 'OTHER')"));
    std::optional<testsupport::WaitWatch> watcher;
    qint64 offeredAt = -1;
    QString offer;
    struct HookReset
    {
        ~HookReset() { ui::Messages::setRecordHook(nullptr); }
    } hookReset;
    ui::Messages::setRecordHook([&](const ui::RecordedMessage& m) {
        if (m.kind != ui::MessageKind::Confirmation || offeredAt >= 0)
            return;
        offeredAt = watcher->elapsed();
        offer = m.text;
        watcher->stop();
        db().exec(QStringLiteral("ROLLBACK"));
    });
    run(QStringLiteral("LOCK"), [&](TfrmInternalCourse& f) {
        f.StartButton->click();
        tick(f, 1);
        if (GetParam() == Backend::MariaDB) {
            db().exec(QStringLiteral("START TRANSACTION"));
            db().exec(QStringLiteral("SELECT UserInternalHistoryID FROM M_TRAIN_USER_INTERNAL_HISTORY FOR UPDATE"));
        } else {
            db().exec(QStringLiteral("BEGIN IMMEDIATE"));
        }
        watcher.emplace(&f, isWaitText);
        const QString shot
            = shotPath(QStringLiteral("exam-lock-") + QString::fromStdString(testsupport::backendName(GetParam())));
        if (!shot.isEmpty())
            watcher->grabAt(1500, shot + QStringLiteral("-1.5s.png"));
        f.FinishedButton->click();
    });
    ASSERT_TRUE(watcher);
    Seen seen;
    seen.firstWaitText = watcher->firstWaitTextAt();
    seen.longestFrozen = watcher->longestFrozenMs();
    seen.paints = watcher->paints();
    seen.timerFires = watcher->timerFires();
    seen.endedAt = offeredAt;
    expectVisibleAndBounded(seen, testsupport::backendName(GetParam()));
    EXPECT_TRUE(offer.contains(db::kDatabaseBusyText)) << offer.toStdString();
    EXPECT_EQ(history().size(), 2);
    EXPECT_EQ(messages().value(1), QStringLiteral("RESULT - You Passed with 100%.")) << messages().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, ExaminationWait, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseWaits, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
