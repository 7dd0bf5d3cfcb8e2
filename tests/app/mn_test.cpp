/*
 * Tests the training main window. This covers command-line switch parsing and the first
 * activation, which can log on through the dialog, take the user from /USERID=, or run an
 * examination for a course code. It also covers how badging changes the greeting, status text,
 * caption and picture, what happens when activation fails, the picture buttons, and closing or
 * showing the window. The MainWindow fixture runs once for each database backend. It seeds tables,
 * writes a settings file that points at that database, and records the end of the program through
 * a hook. Scripted players answer modal dialogs, and ModalRunner::shown() lists the names of the
 * windows that were opened modally.
 */
#include "app/Splash.h"
#include "app/mn.h"
#include "data/DataMod.h"
#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "frame/VCommon.h"
#include "frame/VSystemInfo.h"
#include "frame/vLogon.h"
#include "platform/ui/Jpeg.h"
#include "platform/ui/Messages.h"
#include "records/History.h"
#include "records/InternalCourse.h"
#include "support/TestDb.h"

#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// The main window with the end of the message loop recorded instead of done.
class TestMain final : public TfrmMain
{
public:
    // The number of times activation asked to end the program; the tests expect 0 or 1.
    int quits = 0;

protected:
    // Only counts the call, so the test's event loop keeps running and the test can check whether
    // activation would have quit.
    void QuitProgram() override { ++quits; }
};

// A failing ASSERT here returns only from this helper, not from the calling test. The file is
// closed, and so flushed, when f goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Brings back the state that makes the next FormActivate run its first-activation path. Both flags
// go back to true, the command-line parameters are cleared, and Parm is freed and nulled so tests
// can check that a failed activation created none.
void resetMainState()
{
    ResetGlobalVariables();
    FirstActivate = true;
    LogonNeeded = true;
    ParamUserID.clear();
    ParamCourseCode.clear();
    ParamCourse = ParamShowHistory = ParamShowCalendar = ParamShowTrainRequest = false;
    delete Parm;
    Parm = nullptr;
}

// The training windows the picture buttons and switches open, as stand-ins named like the program's.
struct TrainingWindows
{
    // Each form is owned here and freed with the struct. Its object name is what the tests compare
    // against ModalRunner::shown().
    std::vector<std::unique_ptr<ui::Form>> forms;
    TrainingWindows()
    {
        for (const char* name : {"frmTrainCalendar", "frmHistory", "frmTrainRequest", "frmTemplates",
                                 "frmInternalCourseList", "frmReports", "frmInternalCourse"}) {
            forms.push_back(std::make_unique<ui::Form>());
            forms.back()->setObjectName(QString::fromLatin1(name));
        }
    }
};

// A settings file in a folder of its own (also HOME, so that no fall-back folder lands elsewhere).
class SettingsFolder
{
public:
    QTemporaryDir dir;
    QByteArray oldHome = qgetenv("HOME");
    std::unique_ptr<CIni> settings;

    // Ends with a slash so callers can append a file name directly.
    QString badgeFolder() const { return dir.path() + QStringLiteral("/badge/"); }

    // HOME is pointed at the same folder first, so any fall-back work folder is created there. The
    // CIni is constructed only after the file exists, and the global Ini is then pointed at it.
    void write(const QString& dbType, const QString& host, const QString& database, const QString& user)
    {
        qputenv("HOME", QFile::encodeName(dir.path()));
        QDir(dir.path()).mkpath(QStringLiteral("badge"));
        IniFileName = dir.path() + QStringLiteral("/VASK.INI");
        writeFile(IniFileName,
                  QStringLiteral("[Database]\nDBtype=%1\nHost=%2\nDatabase=%3\nUser=%4\n"
                                 "[DataPaths]\nBadgepath=%5\n")
                      .arg(dbType, host, database, user, badgeFolder())
                      .toUtf8());
        settings = std::make_unique<CIni>();
        Ini = settings.get();
    }
    // Ini is cleared in the destructor body, which runs before the settings member is destroyed,
    // so the global never points at a freed CIni.
    ~SettingsFolder()
    {
        Ini = nullptr;
        qputenv("HOME", oldHome);
    }
};

class MainWindow : public ::testing::TestWithParam<Backend>
{
protected:
    // Members are constructed in the order declared, so the database exists before SetUp writes
    // settings for it. They are destroyed in reverse order, so HOME and Ini are restored while the
    // database still exists.
    GlobalDatabase g {GetParam()};
    SettingsFolder settings;
    TfrmVCommon common;
    TrainingWindows windows;
    int ended = 0;

    void SetUp() override
    {
        resetMainState();
        // The global frmVCommon points at this fixture's form until TearDown clears it.
        frmVCommon = &common;
        // The program end is counted in ended instead of being carried out;
        // UnreadableParametersEndTheProgram checks this count.
        ui::setEndProgramHook([this](int) { ++ended; });
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearShown();
        ui::ModalRunner::clearPlayers();
        testsupport::TestDatabase& db = g.db();
        settings.write(db.dbType(), db.host(), db.database(), db.user());
        // The seed rows are one parameter row, module 3 with badging off, an Acme badge row and
        // user JSMITH at security level 2. Badging tests change the BADGING value from here.
        db.exec(QStringLiteral("INSERT INTO V_PARM (Company, DBVer) VALUES ('Acme Manufacturing Ltd', 4)"));
        db.exec(QStringLiteral("INSERT INTO M_MODULE_V4 (ModuleID, ModuleName, BADGING) VALUES (3, 'Training', 'N')"));
        db.exec(QStringLiteral("INSERT INTO M_BADGE (BadgeName, BadgeDescription, BadgeColour, BadgePicture) "
                               "VALUES ('Acme', 'Acme branding', 'Green', 'AcmeBadge.jpg')"));
        db.exec(QStringLiteral("INSERT INTO V_USER_V4 (TheUserid, ThePassword, DisplayName, SecLvl) VALUES "
                               "('JSMITH', 'SECRET', 'John Smith', 2)"));
    }
    void TearDown() override
    {
        ui::setEndProgramHook(nullptr);
        ui::ModalRunner::clearPlayers();
        frmVCommon = nullptr;
        resetMainState();
    }

    void setBadging(const char* flag)
    {
        g.db().exec(QStringLiteral("UPDATE M_MODULE_V4 SET BADGING = ?"), {QString::fromLatin1(flag)});
    }

    // Queues a script that runs on the next modal form. It casts that form to the logon dialog, so
    // it must be queued only just before an activation that shows the dialog.
    static void logOn(const QString& user, const QString& password)
    {
        ui::ModalRunner::queuePlayer([user, password](ui::Form* f) {
            auto* d = static_cast<TfrmVLogon*>(f);
            d->eUser->setText(user);
            d->ePassword->setText(password);
            d->fnOK->click();
        });
    }

    // Returns the first three status panels, which the tests below expect to hold the user code,
    // the security level and the status text.
    static QStringList panels(const TfrmMain& m)
    {
        return {m.BaseStatusBar->panelText(0), m.BaseStatusBar->panelText(1), m.BaseStatusBar->panelText(2)};
    }
};

const QString kCaption = QStringLiteral("VASK Ordavia    Module for Training     Version 210513");

} // namespace

// ---- command line ---------------------------------------------------------------------------------------------

TEST(CommandLine, SwitchesAnywhereInAnyArgument)
{
    struct Case
    {
        QStringList arguments; // after the program path
        const char* userId;
        const char* courseCode;
        bool course, history, calendar, request;
    } cases[] = {
        {{QStringLiteral("/USERID=ABC /SHOWCALENDAR")}, "ABC", "", false, false, true, false},
        {{QStringLiteral("/USERID=ABCDEFGHIJKLMNOPQRSTUVWXY")}, "ABCDEFGHIJKLMNOPQRST", "", false, false, false, false},
        // Letter case counts for the switch, never for the value.
        {{QStringLiteral("/userid=ABC"), QStringLiteral("/showcalendar")}, "", "", false, false, false, false},
        {{QStringLiteral("x/USERID=jsmith")}, "jsmith", "", false, false, false, false},
        {{QStringLiteral("/USERID=A"), QStringLiteral("/USERID=B")}, "B", "", false, false, false, false},
        {{QStringLiteral("/USERID= JSMITH")}, "", "", false, false, false, false},
        {{QStringLiteral("/COURSECODE=SAFE01/SHOWHISTORY"), QStringLiteral("/SHOWTRAINREQUEST")},
         "",
         "SAFE01/SHOWHISTORY",
         true,
         true,
         false,
         true},
        {{QStringLiteral("/COURSECODE=")}, "", "", true, false, false, false},
    };
    // The cases show how switches are read. Values are cut to 20 characters, so 25 letters keep
    // only A to T. A switch counts only in capitals, but it may start inside an argument, as in
    // "x/USERID=". A repeated switch keeps its last value. A value that starts with a space gives
    // nothing. A course code runs to the end of its argument, yet a switch written inside it is
    // still seen. An empty course code still sets Course.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u'|').toStdString());
        // The program path goes first, because parsing skips the first element.
        const TCommandLineSwitches s
            = ParseCommandLine(QStringList {QStringLiteral("/opt/vask/training")} + c.arguments);
        EXPECT_EQ(s.UserID, QString::fromLatin1(c.userId));
        EXPECT_EQ(s.CourseCode, QString::fromLatin1(c.courseCode));
        EXPECT_EQ(s.Course, c.course);
        EXPECT_EQ(s.ShowHistory, c.history);
        EXPECT_EQ(s.ShowCalendar, c.calendar);
        EXPECT_EQ(s.ShowTrainRequest, c.request);
    }
    // The program path itself is no argument.
    EXPECT_FALSE(ParseCommandLine({QStringLiteral("/x/SHOWHISTORY/training")}).ShowHistory);
}

// ---- first activation -----------------------------------------------------------------------------------------

TEST_P(MainWindow, LogonThroughTheDialog)
{
    TestMain m;
    // A show switch without "/USERID=" is not acted on after a logon.
    m.CommandLine = {QStringLiteral("training"), QStringLiteral("/SHOWHISTORY")};
    // The player must be queued before FormActivate, because the logon dialog runs modally inside
    // it.
    logOn(QStringLiteral("jsmith"), QStringLiteral("secret"));
    m.FormActivate();

    EXPECT_EQ(ui::ModalRunner::shown(), QStringList {QStringLiteral("frmVLogon")});
    EXPECT_EQ(ui::Messages::recordedTexts(),
              QStringList {QStringLiteral("Greetings, John Smith, Welcome to the VASK Module for Training")});
    EXPECT_EQ(ui::Messages::recorded().at(0).kind, ui::MessageKind::Information);
    EXPECT_EQ(
        panels(m),
        (QStringList {QStringLiteral("JSMITH"), QStringLiteral("2"), QStringLiteral("VASK Training Module Ready!")}));
    EXPECT_TRUE(LoggedOn);
    EXPECT_FALSE(LogonNeeded);
    EXPECT_TRUE(m.Panel1->isEnabled());
    ASSERT_NE(Parm, nullptr);
    EXPECT_EQ(Parm->Company, QStringLiteral("Acme Manufacturing Ltd"));
    EXPECT_EQ(m.windowTitle(), kCaption);
    for (int i : {0, 1, 2, 3, 6})
        EXPECT_TRUE(DataWrapper->Connection(i)->Connected()) << i;
    EXPECT_FALSE(DataWrapper->Connection(4)->Connected());
    EXPECT_EQ(m.quits, 0);
    // Logging on through the dialog writes exactly one audit row; the command-line path writes
    // none.
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM V_SYSTEM_AUDIT")).toInt(), 1);
    // Clicking the status bar opens the global system information window modally and tells it
    // which window sent the request, so the test supplies one and frees it afterwards.
    frmSystemInfo = new TfrmSystemInfo();
    frmSystemInfo->setObjectName(QStringLiteral("frmSystemInfo"));
    QTest::mouseClick(m.BaseStatusBar, Qt::LeftButton);
    ASSERT_EQ(ui::ModalRunner::shown().size(), 2);
    EXPECT_EQ(ui::ModalRunner::shown().last(), QStringLiteral("frmSystemInfo"));
    EXPECT_EQ(frmSystemInfo->SendingCodeName, QStringLiteral("frmMain"));
    delete frmSystemInfo;
    frmSystemInfo = nullptr;

    // Later activations do nothing.
    ui::Messages::clearRecorded();
    // FirstActivate was cleared by the first call, so this one shows nothing and records nothing.
    m.FormActivate();
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
    EXPECT_EQ(ui::ModalRunner::shown().size(), 2);
}

TEST_P(MainWindow, AFailedLogonEndsTheProgram)
{
    TestMain m;
    m.CommandLine = {QStringLiteral("training")};
    // Cancelling the logon ends the program once and leaves the picture panel off.
    ui::ModalRunner::queuePlayer([](ui::Form* f) { static_cast<TfrmVLogon*>(f)->fnCan->click(); });
    m.FormActivate();
    EXPECT_EQ(m.quits, 1);
    EXPECT_FALSE(LoggedOn);
    EXPECT_FALSE(m.Panel1->isEnabled());
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
}

TEST_P(MainWindow, StartForAUserFromTheCommandLine)
{
    QImage badge(64, 48, QImage::Format_RGB32);
    badge.fill(Qt::darkGreen);
    // The file name matches the BadgePicture of the seeded Acme row, and badging is switched on,
    // so the badge replaces the built-in picture.
    writeFile(settings.badgeFolder() + QStringLiteral("AcmeBadge.jpg"), ui::encodeJpeg(badge));
    setBadging("Y");

    TestMain m;
    m.CommandLine = {QStringLiteral("training"), QStringLiteral("/USERID=jsmith /SHOWCALENDAR")};
    m.FormActivate();

    // A valid /USERID= skips the logon dialog, and the calendar switch opens its window straight
    // away.
    EXPECT_EQ(ui::ModalRunner::shown(), QStringList {QStringLiteral("frmTrainCalendar")});
    EXPECT_EQ(ui::Messages::recordedTexts(),
              QStringList {QStringLiteral("Greetings, John Smith, Welcome to the Acme Training Module.")});
    // The code keeps its small letters; no logon dialog, no audit row, no status for other windows.
    EXPECT_EQ(CurrentUserID, QStringLiteral("jsmith"));
    EXPECT_TRUE(LoggedOn);
    EXPECT_EQ(CurrentSecLvl, 2);
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM V_SYSTEM_AUDIT")).toInt(), 0);
    EXPECT_TRUE(common.StatusUserCode.isEmpty());
    EXPECT_EQ(
        panels(m),
        (QStringList {QStringLiteral("jsmith"), QStringLiteral("2"), QStringLiteral("Acme Training Module Ready!")}));
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Acme Ordavia    Module for Training     Version 210513"));
    // The window picture takes the size of the 64 by 48 badge.
    EXPECT_EQ(m.Image1->image().size(), QSize(64, 48));
    EXPECT_TRUE(m.Panel1->isEnabled());
    EXPECT_EQ(m.quits, 0);
}

// A code with no matching user gets no dialog and no message, and nobody is logged on. The status
// text stays at its validating state, yet the panel is still enabled.
TEST_P(MainWindow, AnUnknownUserLeavesTheWindowOpenWithNobodyLoggedOn)
{
    TestMain m;
    m.CommandLine = {QStringLiteral("training"), QStringLiteral("/USERID=NOBODY"), QStringLiteral("/SHOWCALENDAR")};
    m.FormActivate();
    EXPECT_TRUE(ui::ModalRunner::shown().isEmpty());
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
    EXPECT_EQ(CurrentUserID, QStringLiteral("NOBODY"));
    EXPECT_FALSE(LoggedOn);
    EXPECT_TRUE(CurrentDisplayName.isEmpty());
    EXPECT_EQ(m.BaseStatusBar->panelText(2), QStringLiteral("Validating data..."));
    EXPECT_EQ(m.quits, 0);
    // The window stays usable for that code: the picture buttons open their windows.
    EXPECT_TRUE(m.Panel1->isEnabled());
    QTest::mouseClick(m.Image4, Qt::LeftButton);
    EXPECT_EQ(ui::ModalRunner::shown(), QStringList {QStringLiteral("frmHistory")});
    // The history window receives the code from the command line even though no user matched it.
    EXPECT_EQ(HistoryUserID, QStringLiteral("NOBODY"));
}

TEST_P(MainWindow, CourseCodeRunsTheExaminationThenEndsTheProgram)
{
    TestMain m;
    m.CommandLine = {QStringLiteral("training"), QStringLiteral("/USERID=JSMITH"), QStringLiteral("/COURSECODE=SAFE01"),
                     QStringLiteral("/SHOWCALENDAR /SHOWHISTORY")};
    m.FormActivate();
    EXPECT_EQ(ParamCourseCode, QStringLiteral("SAFE01"));
    EXPECT_EQ(InternalCourseCode, QStringLiteral("SAFE01"));
    EXPECT_EQ(HistoryUserID, QStringLiteral("JSMITH"));
    // No greeting; the first show switch in its order still opens after the examination.
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
    EXPECT_EQ(ui::ModalRunner::shown(),
              (QStringList {QStringLiteral("frmInternalCourse"), QStringLiteral("frmHistory")}));
    // The program ends once after the examination and the history window.
    EXPECT_EQ(m.quits, 1);
    EXPECT_EQ(m.BaseStatusBar->panelText(0), QStringLiteral("JSMITH"));
}

TEST_P(MainWindow, Badging)
{
    struct Case
    {
        const char* name;
        const char* flag; // BADGING, or null for no row
        const char* badgeName; // M_BADGE row, or null for none
        const char* greeting;
        const char* ready;
        const char* caption;
    } cases[] = {
        {"empty badge table", "Y", nullptr, "Greetings, John Smith, Welcome to the  Training Module.",
         " Training Module Ready!", "VASK Ordavia"},
        {"small y", "y", "Acme", "Greetings, John Smith, Welcome to the VASK Training Module.",
         "VASK Training Module Ready!", "VASK Ordavia"},
        {"no module row", nullptr, "Acme", "Greetings, John Smith, Welcome to the VASK Training Module.",
         "VASK Training Module Ready!", "VASK Ordavia"},
        // A badge row naming no picture (or one not there) keeps the built-in picture.
        {"no picture", "Y", "Bolt", "Greetings, John Smith, Welcome to the Bolt Training Module.",
         "Bolt Training Module Ready!", "Bolt Ordavia"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a new window and needs the first-activation path again, so the global
        // state is reset for each one.
        resetMainState();
        ui::Messages::clearRecorded();
        g.db().exec(QStringLiteral("DELETE FROM M_MODULE_V4"));
        g.db().exec(QStringLiteral("DELETE FROM M_BADGE"));
        if (c.flag)
            g.db().exec(QStringLiteral("INSERT INTO M_MODULE_V4 (ModuleID, BADGING) VALUES (3, ?)"),
                        {QString::fromLatin1(c.flag)});
        if (c.badgeName)
            g.db().exec(QStringLiteral("INSERT INTO M_BADGE (BadgeName, BadgePicture) VALUES (?, '')"),
                        {QString::fromLatin1(c.badgeName)});
        TestMain m;
        // The size of the built-in picture is taken before activation so it can be compared
        // afterwards.
        const QSize builtIn = m.Image1->image().size();
        m.CommandLine = {QStringLiteral("training"), QStringLiteral("/USERID=JSMITH")};
        m.FormActivate();
        EXPECT_EQ(ui::Messages::recordedTexts(), QStringList {QString::fromLatin1(c.greeting)});
        EXPECT_EQ(m.BaseStatusBar->panelText(2), QString::fromLatin1(c.ready));
        EXPECT_TRUE(m.windowTitle().startsWith(QString::fromLatin1(c.caption)));
        EXPECT_TRUE(m.windowTitle().endsWith(QStringLiteral("    Module for Training     Version 210513")));
        EXPECT_EQ(m.Image1->image().size(), builtIn);
        EXPECT_TRUE(m.Panel1->isEnabled());
    }
}

TEST_P(MainWindow, BadgingFailuresStopTheActivation)
{
    struct Case
    {
        const char* name;
        const char* sql;
    } cases[] = {
        {"unreadable picture", "UPDATE M_MODULE_V4 SET BADGING = 'Y'"},
        {"no module table", "DROP TABLE M_MODULE_V4"},
    };
    // One unreadable badge file serves both cases. The second case runs after the first has
    // already set BADGING to 'Y'.
    writeFile(settings.badgeFolder() + QStringLiteral("AcmeBadge.jpg"), "not a picture");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetMainState();
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearShown();
        g.db().exec(QString::fromLatin1(c.sql));
        TestMain m;
        m.CommandLine = {QStringLiteral("training")};
        m.FormActivate();
        // Both failures give the same plain message and leave Panel1 off but Panel2 on. The
        // program is not ended and no Parm remains.
        EXPECT_EQ(ui::Messages::recordedTexts(),
                  QStringList {QStringLiteral("Database not yet converted. Contact VASK.")});
        EXPECT_EQ(ui::Messages::recorded().at(0).kind, ui::MessageKind::Plain);
        EXPECT_TRUE(ui::ModalRunner::shown().isEmpty());
        EXPECT_FALSE(m.Panel1->isEnabled());
        EXPECT_TRUE(m.Panel2->isEnabled());
        EXPECT_EQ(Parm, nullptr);
        EXPECT_EQ(m.quits, 0);
    }
}

TEST_P(MainWindow, UnreadableParametersEndTheProgram)
{
    // With no parameter row, activation ends the program through the end-program hook rather than
    // QuitProgram, after one critical message.
    g.db().exec(QStringLiteral("DELETE FROM V_PARM"));
    TestMain m;
    m.CommandLine = {QStringLiteral("training")};
    m.FormActivate();
    EXPECT_EQ(ended, 1);
    ASSERT_EQ(ui::Messages::recordedTexts().size(), 1);
    EXPECT_TRUE(ui::Messages::recordedTexts().at(0).startsWith(
        QStringLiteral("There was a critical error reading Global Parameters.")));
    EXPECT_EQ(Parm, nullptr);
    EXPECT_TRUE(ui::ModalRunner::shown().isEmpty());
    EXPECT_FALSE(m.Panel1->isEnabled());
}

// Runs every MainWindow test once per backend, with the backend's name as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Backends, MainWindow, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });

// ---- without a database ----------------------------------------------------------------------------------------

TEST(MainWindowForm, AConnectionErrorReachesTheStandardHandlerAndLeavesTheButtonsOff)
{
    resetMainState();
    ui::Messages::clearRecorded();
    ui::ModalRunner::clearShown();
    SettingsFolder settings;
    // The settings point at a database file that does not exist, so connecting fails.
    settings.write(QStringLiteral("Access"), QString(), settings.dir.path() + QStringLiteral("/missing.sqlite"),
                   QString());
    TVASKDataWrapper wrapper;
    DataWrapper = &wrapper;
    TestMain m;
    m.CommandLine = {QStringLiteral("training")};
    // guarded passes the exception to the standard handler, which records exactly one error
    // message.
    ui::guarded([&] { m.FormActivate(); });
    // The global is cleared at once, so it never points at the local wrapper once the wrapper goes
    // out of scope.
    DataWrapper = nullptr;
    ASSERT_EQ(ui::Messages::recorded().size(), 1);
    EXPECT_EQ(ui::Messages::recorded().at(0).kind, ui::MessageKind::Error);
    EXPECT_TRUE(ui::ModalRunner::shown().isEmpty());
    EXPECT_EQ(Parm, nullptr);
    EXPECT_FALSE(m.Panel1->isEnabled());
    // The flag is cleared even though activation failed, so a later activation does not try again.
    EXPECT_FALSE(FirstActivate);
    // Nor does the status bar open the system information, which reads the parameters.
    frmSystemInfo = new TfrmSystemInfo();
    frmSystemInfo->setObjectName(QStringLiteral("frmSystemInfo"));
    QTest::mouseClick(m.BaseStatusBar, Qt::LeftButton);
    // Neither a single click nor a double click opens the window while no parameters have been
    // read.
    QTest::mouseDClick(m.BaseStatusBar, Qt::LeftButton);
    EXPECT_FALSE(ui::ModalRunner::shown().contains(QStringLiteral("frmSystemInfo")));
    delete frmSystemInfo;
    frmSystemInfo = nullptr;
    resetMainState();
}

TEST(MainWindowForm, PictureButtonsOpenTheirWindows)
{
    TrainingWindows windows;
    TestMain m;
    // The windows are opened for this code without any activation or database.
    CurrentUserID = QStringLiteral("KWHITE");
    struct Case
    {
        ui::ImageBox* area;
        const char* hint;
        const char* window;
    } cases[] = {
        {m.Image3, "Training Calendar", "frmTrainCalendar"},
        {m.Image4, "Employee Training History", "frmHistory"},
        {m.Image5, "Request For Training", "frmTrainRequest"},
        {m.Image6, "Forms And Templates", "frmTemplates"},
        {m.Image7, "Conduct Internal Training", "frmInternalCourseList"},
        {m.Image8, "Reports", "frmReports"},
    };
    for (const Case& c : cases) {
        ui::ModalRunner::clearShown();
        EXPECT_EQ(c.area->toolTip(), QString::fromLatin1(c.hint));
        QTest::mouseClick(c.area, Qt::LeftButton);
        EXPECT_EQ(ui::ModalRunner::shown(), QStringList {QString::fromLatin1(c.window)}) << c.hint;
    }
    // With the panel off they do nothing.
    ui::ModalRunner::clearShown();
    // Clicks are ignored while Panel1 is disabled.
    m.Panel1->setEnabled(false);
    QTest::mouseClick(m.Image3, Qt::LeftButton);
    EXPECT_TRUE(ui::ModalRunner::shown().isEmpty());
}

TEST(MainWindowForm, ClosingTheMainWindowEndsTheProgramWithTheSplashOpen)
{
    // With the flag already false, showing the window skips the first activation, which would need
    // a database.
    FirstActivate = false;
    TfrmSplash splash;
    splash.show();
    TfrmMain m;
    m.show();
    // The exit button is clicked only after the event loop has started, so closing the window is
    // what ends exec().
    QTimer::singleShot(0, &m, [&m] { m.ExitButton->click(); });
    // If the window never ends the loop, this timer ends it after five seconds with 2, so the test
    // fails instead of hanging.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(m.isVisible());
    EXPECT_TRUE(splash.isVisible());
}

TEST(MainWindowForm, ShowingTheMainWindowBringsItsFirstActivation)
{
    struct CountingMain final : TfrmMain
    {
        int activations = 0;
        void FormActivate() override { ++activations; }
    } m;
    ui::showModeless(&m);
    // Waits up to two seconds for the activation that showing the window triggers through the
    // event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m.activations > 0; }, 2000));
    m.hide();
}
