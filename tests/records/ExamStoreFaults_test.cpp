// An examination meets a database that another program holds or whose connections die: the employee sees the
// wait, is told in plain words when it lasts too long, and the run is stored exactly once.

#include "ExamFixture.h"
#include "platform/db/Database.h"
#include "platform/ui/DatabaseWait.h"
#include "platform/ui/StatusBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <atomic>
#include <thread>

using namespace examtest;

namespace {

const QString kNotStored = QStringLiteral("The result of your examination was not stored in the database.");

// Another program that holds the write lock of an SQLite file: until released, or for holdMs.
class LockHolder final
{
public:
    LockHolder(const QString& file, int holdMs = -1)
    {
        m_thread = std::thread([this, file, holdMs] {
            const QString name = QStringLiteral("lock-holder");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(file);
                db.open();
                QSqlQuery q(db);
                m_holding = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
                QElapsedTimer timer;
                timer.start();
                while (!m_release && (holdMs < 0 || timer.elapsed() < holdMs))
                    QThread::msleep(5);
                q.exec(QStringLiteral("COMMIT"));
                m_released = true;
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        while (!m_holding && !m_released)
            QThread::msleep(1);
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool holding() const { return m_holding; }
    void release()
    {
        m_release = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_holding {false}, m_release {false}, m_released {false};
};

// The program's own wait indicator, watched: what the window showed at each pause of a wait, and whether it painted.
class WatchedIndicator final : public QObject, public db::WaitObserver
{
public:
    explicit WatchedIndicator(TfrmVBase* window)
        : m_window(window)
    {
        db::setWaitObserver(this);
        qApp->installEventFilter(this);
        m_window->installEventFilter(&m_inputSeen);
    }
    ~WatchedIndicator() override
    {
        qApp->removeEventFilter(this);
        db::setWaitObserver(nullptr);
    }

    void waitShown(const QString& text) override { m_real.waitShown(text); }
    void waitEnded() override
    {
        m_real.waitEnded();
        inputReachedWindow = m_inputSeen.count;
    }
    void pause(int ms) override
    {
        // The employee presses Escape and closes the window meanwhile: neither may reach it during the wait.
        if (pauses == 0) {
            QCoreApplication::postEvent(m_window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(m_window, new QCloseEvent());
        }
        const int before = m_paints;
        m_window->BaseStatusBar->update();
        m_real.pause(ms);
        ++pauses;
        if (m_paints > before)
            ++paintedPauses;
        const QCursor* cursor = QApplication::overrideCursor();
        if (cursor && cursor->shape() == Qt::WaitCursor)
            ++waitCursorPauses;
        statusTexts.insert(m_window->BaseStatusBar->panelText(m_window->BaseStatusBar->panelCount() - 1));
    }

    int pauses = 0, paintedPauses = 0, waitCursorPauses = 0;
    int inputReachedWindow = -1;
    QSet<QString> statusTexts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->window() == m_window)
            ++m_paints;
        return false;
    }

private:
    struct InputSeen : QObject
    {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Close || event->type() == QEvent::KeyPress)
                ++count;
            return false;
        }
    } m_inputSeen;
    ui::DatabaseWaitIndicator m_real;
    TfrmVBase* m_window;
    int m_paints = 0;
};

struct LimitReset
{
    ~LimitReset() { db::setLockWaitLimit(db::kLockWaitLimitMs); }
};

class ExamOnSQLite : public ExamTest
{
protected:
    LimitReset reset;

    void SetUp() override
    {
        ExamTest::SetUp();
        addCourse(1, QStringLiteral("LOCK"), 2, 50);
        addQuestion(1, 1, true, 1, 2);
        addQuestion(1, 2, true, 2, 2);
    }
    QString file() { return db().database(); }
};

class ExamOnMariaDB : public ExamTest
{
};

} // namespace

TEST_P(ExamOnSQLite, AShortHoldOfAnotherProgramIsWaitedForVisiblyAndTheRunIsStored)
{
    db::setLockWaitLimit(5000);
    WatchedIndicator indicator(&exam());
    const QString statusBefore = QStringLiteral("ready");
    run(QStringLiteral("LOCK"), [&](TfrmInternalCourse& f) {
        f.BaseStatusBar->setPanelText(f.BaseStatusBar->panelCount() - 1, statusBefore);
        f.StartButton->click();
        tick(f, 1);
        f.NextButton->click();
        tick(f, 2);
        LockHolder other(file(), 1200);
        ASSERT_TRUE(other.holding());
        f.FinishedButton->click();
        // The wait is over: the window shows what it showed before.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(f.BaseStatusBar->panelText(f.BaseStatusBar->panelCount() - 1), statusBefore);
    });
    EXPECT_EQ(messages(), QStringList {QStringLiteral("RESULT - You Passed with 100%.")});
    EXPECT_EQ(history().size(), 1);
    EXPECT_EQ(questionRows().size(), 2);
    // While it waited: the wait cursor and the status text once the wait had lasted, and the window painted.
    EXPECT_GT(indicator.pauses, 5);
    EXPECT_GT(indicator.waitCursorPauses, 0);
    EXPECT_TRUE(
        indicator.statusTexts.contains(QStringLiteral("Waiting for the database: it is in use by another program...")))
        << indicator.statusTexts.values().join(u'|').toStdString();
    EXPECT_GT(indicator.paintedPauses, indicator.pauses / 2);
    EXPECT_EQ(indicator.inputReachedWindow, 0);
}

TEST_P(ExamOnSQLite, AHoldLongerThanTheLimitIsReportedAndStoringAgainStoresOnce)
{
    constexpr int kLimitMs = 1500;
    db::setLockWaitLimit(kLimitMs);
    std::optional<LockHolder> other;
    QElapsedTimer sinceFinished;
    qint64 offeredAfter = -1;
    struct HookReset
    {
        ~HookReset() { ui::Messages::setRecordHook(nullptr); }
    } hookReset;
    ui::Messages::setRecordHook([&](const ui::RecordedMessage& m) {
        if (m.kind != ui::MessageKind::Confirmation)
            return;
        offeredAfter = sinceFinished.elapsed();
        // Nothing of the run is stored while the other program holds the file; then it lets go and the employee
        // stores again (the recorder answers Yes).
        EXPECT_EQ(count(QStringLiteral("M_TRAIN_USER_INTERNAL_HISTORY")), 0);
        other->release();
    });
    run(QStringLiteral("LOCK"), [&](TfrmInternalCourse& f) {
        f.StartButton->click();
        tick(f, 1);
        f.NextButton->click();
        tick(f, 1);
        other.emplace(file());
        ASSERT_TRUE(other->holding());
        sinceFinished.start();
        f.FinishedButton->click();
    });
    EXPECT_GE(offeredAfter, kLimitMs - 100);
    EXPECT_LE(offeredAfter, 3 * kLimitMs) << "a guard against a hang";
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 2) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown[0].startsWith(kNotStored + QStringLiteral("\n\n") + db::kDatabaseBusyText + u'\n'))
        << shown[0].toStdString();
    EXPECT_EQ(shown[1], QStringLiteral("RESULT - You Passed with 50%."));
    EXPECT_EQ(history().size(), 1);
    EXPECT_EQ(questionRows().size(), 2);
}

// The connections the examination reads and writes on are killed from another session before the window shows
// and again before the run is stored: the window fills and the run is stored once, with no word to the employee.
TEST_P(ExamOnMariaDB, KilledConnectionsBeforeTheShowingAndBeforeTheStoreCostNothing)
{
    addCourse(1, QStringLiteral("KILL"), 2, 50);
    addQuestion(1, 1, true, 1, 2);
    addQuestion(1, 2, true, 2, 2);
    const auto killAll = [&] {
        for (TVASKQuery* q : {DataWrapper->Query0, DataWrapper->Query1, DataWrapper->Query2}) {
            q->CloseSQL();
            q->SetSQLText(QStringLiteral("SELECT CONNECTION_ID()"));
            q->PrepareSQL();
            q->Execute();
            ASSERT_TRUE(q->Fetch());
            db().exec(QStringLiteral("KILL CONNECTION %1").arg(q->FieldInteger(1)));
            q->CloseSQL();
        }
    };
    killAll();
    const quint64 reconnects = db::reconnects();
    run(QStringLiteral("KILL"), [&](TfrmInternalCourse& f) {
        EXPECT_TRUE(f.CourseReady());
        EXPECT_EQ(QuestionSet.size(), 2u);
        f.StartButton->click();
        EXPECT_EQ(f.MemoQuestion->toPlainText(), QStringLiteral("Question 1"));
        tick(f, 1);
        f.NextButton->click();
        tick(f, 2);
        killAll();
        f.FinishedButton->click();
    });
    EXPECT_GE(db::reconnects(), reconnects + 2);
    EXPECT_EQ(messages(), QStringList {QStringLiteral("RESULT - You Passed with 100%.")});
    EXPECT_EQ(history().size(), 1);
    EXPECT_EQ(questionRows().size(), 2);
}

namespace {

// A MariaDB server of the examination's own, started before the fixture connects to it, so that the test may kill it.
struct OwnServer
{
    OwnServer()
        : server(::testing::WithParamInterface<Backend>::GetParam() == Backend::MariaDB
                     ? std::make_unique<testsupport::PrivateServer>()
                     : nullptr)
    {
        examServerSocket() = server ? server->socket() : QString();
    }
    ~OwnServer() { examServerSocket().clear(); }
    std::unique_ptr<testsupport::PrivateServer> server;
};

// The database goes away while the run is being stored: a MariaDB server killed, an SQLite file that cannot be opened
// again.
class ExamAfterLostDatabase : protected OwnServer, public ExamTest
{
protected:
    void SetUp() override
    {
        ExamTest::SetUp();
        db::setReconnectWindow(300);
        addCourse(1, QStringLiteral("LOST"), 2, 50);
        addQuestion(1, 1, true, 1, 2);
        addQuestion(1, 2, true, 2, 2);
    }
    void TearDown() override
    {
        db::setCommitProbe(nullptr);
        ui::Messages::setRecordHook(nullptr);
        db::setReconnectWindow(db::kReconnectWindowMs);
        ExamTest::TearDown();
    }
    void loseTheDatabase()
    {
        if (server)
            server->kill();
        else
            ASSERT_TRUE(QFile::rename(db().database(), db().database() + QStringLiteral(".away")));
    }
    void bringItBack()
    {
        if (server) {
            server->resume();
            db().reopenAdmin();
        } else {
            ASSERT_TRUE(QFile::rename(db().database() + QStringLiteral(".away"), db().database()));
        }
    }
};

// With VASK_COMMIT_SHOTS naming a folder: a picture of the examination window with the box over it, as the
// employee sees it.
void shoot(const ui::RecordedMessage& m, const QString& name)
{
    const QString folder = qEnvironmentVariable("VASK_COMMIT_SHOTS");
    if (folder.isEmpty())
        return;
    QMessageBox box(frmInternalCourse);
    box.setWindowTitle(m.caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(m.text);
    const bool question = m.kind == ui::MessageKind::Confirmation;
    box.setIcon(question ? QMessageBox::Question : QMessageBox::Warning);
    box.setStandardButtons(question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    box.show();
    QCoreApplication::processEvents();
    QImage shot = frmInternalCourse->grab().toImage();
    const QPixmap boxShot = box.grab();
    QPainter painter(&shot);
    const QPoint at((shot.width() - boxShot.width()) / 2, (shot.height() - boxShot.height()) / 2);
    painter.drawPixmap(at, boxShot);
    painter.setPen(Qt::darkGray);
    painter.drawRect(QRect(at, boxShot.size()).adjusted(-1, -1, 0, 0));
    painter.end();
    shot.save(folder + QStringLiteral("/db-commits-") + name + QStringLiteral(".png"));
}

} // namespace

// The COMMIT of the run goes out and its reply never comes, whether or not the database stored the run: the employee
// is told that it is not known whether the result was stored, never that it was not or that the answers are gone,
// and the next try or the next statement that reaches the database finds the result or stores it, once.
TEST_P(ExamAfterLostDatabase, AnUnknownOutcomeIsToldAsUnknownAndTheNextAnswerOfTheDatabaseTellsTheTruth)
{
    enum class Then { TryAgainOnceBack, NoThenTheDatabaseAnswers, NoThenTheProgramEnds };
    struct Case
    {
        const char* name;
        bool committed; // the database stored the run before the connection was lost
        Then then;
    } cases[] = {
        {"stored, Yes once back", true, Then::TryAgainOnceBack},
        {"stored, No, then a statement", true, Then::NoThenTheDatabaseAnswers},
        {"not stored, No, then a statement", false, Then::NoThenTheDatabaseAnswers},
        {"stored, No, the program ends while it is gone", true, Then::NoThenTheProgramEnds},
    };
    const QString passed = QStringLiteral("RESULT - You Passed with 100%.");
    int stored = 0;
    for (const Case& c : cases) {
        ui::Messages::clearRecorded();
        bool fired = false;
        db::setCommitProbe([&](db::Connection&, bool committed) {
            if (fired || committed != c.committed)
                return false;
            fired = true;
            loseTheDatabase();
            // A file's COMMIT would still go through on the open file: its connection is lost at the COMMIT instead.
            if (!committed && !server)
                throw vask::DatabaseError(QStringLiteral("Lost connection to the database during COMMIT"),
                                          vask::DatabaseError::Kind::ConnectionLost);
            return committed;
        });
        bool broughtBack = false;
        ui::Messages::setRecordHook([&](const ui::RecordedMessage& m) {
            if (c.then == Then::NoThenTheDatabaseAnswers && c.committed)
                shoot(m, QStringLiteral("exam-unknown-%1-%2")
                             .arg(m.kind == ui::MessageKind::Confirmation ? QStringLiteral("offer")
                                                                          : QStringLiteral("no"),
                                  QString::fromStdString(testsupport::backendName(GetParam()))));
            if (c.then == Then::TryAgainOnceBack && m.kind == ui::MessageKind::Confirmation && !broughtBack) {
                broughtBack = true;
                bringItBack();
            }
        });
        if (c.then != Then::TryAgainOnceBack)
            ui::Messages::queueAnswer(ui::Answer::No);
        run(QStringLiteral("LOST"), [](TfrmInternalCourse& f) { answerAll(f, {1, 2}); });
        db::setCommitProbe(nullptr);
        ui::Messages::setRecordHook(nullptr);
        EXPECT_TRUE(fired) << c.name;

        const QList<ui::RecordedMessage> shown = ui::Messages::recorded();
        ASSERT_EQ(shown.size(), 2) << c.name;
        EXPECT_EQ(shown[0].kind, ui::MessageKind::Confirmation) << c.name;
        EXPECT_TRUE(shown[0].text.startsWith(kExamOutcomeUnknownText + QStringLiteral("\n\n")))
            << c.name << ": " << shown[0].text.toStdString();
        for (const ui::RecordedMessage& m : shown) {
            EXPECT_FALSE(m.text.contains(QStringLiteral("not stored"))) << c.name << ": " << m.text.toStdString();
            EXPECT_FALSE(m.text.contains(QStringLiteral("discarded"))) << c.name << ": " << m.text.toStdString();
        }
        if (c.then == Then::TryAgainOnceBack) {
            EXPECT_EQ(shown[1].text, QStringLiteral("The result of your examination is stored in the database.\n\n")
                                         + passed)
                << c.name;
            EXPECT_EQ(exam().KeptResultCount(), 0) << c.name;
            EXPECT_EQ(history().size(), ++stored) << c.name;
            EXPECT_EQ(questionRows().size(), 2 * stored) << c.name;
            continue;
        }
        EXPECT_EQ(shown[1].kind, ui::MessageKind::Warning) << c.name;
        EXPECT_TRUE(shown[1].text.startsWith(kExamOutcomeUnknownText + u'\n')) << c.name;
        EXPECT_EQ(exam().KeptResultCount(), 1) << c.name;

        if (c.then == Then::NoThenTheProgramEnds) {
            // Still unknown when the program ends: told so once more, and not said to be lost.
            exam().SettleKeptResults(true);
            ASSERT_EQ(ui::Messages::recorded().size(), 3) << c.name;
            const QString last = ui::Messages::recorded().last().text;
            EXPECT_TRUE(last.startsWith(kExamOutcomeUnknownText + u'\n')) << c.name << ": " << last.toStdString();
            EXPECT_FALSE(last.contains(QStringLiteral("discarded"))) << c.name;
            EXPECT_EQ(exam().KeptResultCount(), 0) << c.name;
            bringItBack();
            EXPECT_EQ(history().size(), ++stored) << c.name;
            continue;
        }

        // The database is back; some window's next statement reaches it, and once that handler is done the result
        // is looked up, stored where it is missing, and the employee is told.
        bringItBack();
        TVASKQuery* q = DataWrapper->Query1;
        q->CloseSQL();
        q->SetSQLText(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_VENDOR"));
        q->PrepareSQL();
        q->Execute();
        q->CloseSQL();
        EXPECT_EQ(ui::Messages::recorded().size(), 2) << c.name << ": not in the middle of another's statements";
        QElapsedTimer waited;
        waited.start();
        while (exam().KeptResultCount() > 0 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(exam().KeptResultCount(), 0) << c.name;
        const QList<QVariantList> rows = history();
        EXPECT_EQ(rows.size(), ++stored) << c.name;
        EXPECT_EQ(questionRows().size(), 2 * stored) << c.name;
        ASSERT_EQ(ui::Messages::recorded().size(), 3) << c.name;
        EXPECT_EQ(ui::Messages::recorded().last().text,
                  QStringLiteral("The result of your examination of \"Course LOST\" (%1) is stored in the "
                                 "database.\n\n")
                          .arg(rows.last()[9].toString())
                      + passed)
            << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ExamAfterLostDatabase, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, ExamOnSQLite, ::testing::Values(Backend::SQLite),
                         [](const auto& info) { return testsupport::backendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Backends, ExamOnMariaDB, ::testing::Values(Backend::MariaDB),
                         [](const auto& info) { return testsupport::backendName(info.param); });
