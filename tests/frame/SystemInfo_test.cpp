/*
 * Tests the system information window: its tabs, the machine facts, printers, environment,
 * settings-file values and print-flag check boxes it fills each time it is shown, and the version
 * reader. The fixture owns one window and a temporary directory, and showOnce queues a player with
 * the modal runner before showing the window modally, so a test's checks run while the window is
 * open. Tests that set the process-wide Ini, Parm or printer source rely on TearDown to clear
 * them, so the next test starts without them. The parameter suite repeats its test on every
 * backend the test support offers.
 */
#include "data/GParm.h"
#include "frame/UVersionInfo.h"
#include "frame/VSystemInfo.h"
#include "platform/sysinfo/SysInfo.h"
#include "platform/ui/Form.h"
#include "support/TestDb.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

class SystemInfo : public ::testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so every test gets a fresh window that no
    // earlier showing has filled.
    std::unique_ptr<TfrmSystemInfo> window = std::make_unique<TfrmSystemInfo>();
    // Serves as TMPDIR in one test and as the settings file's folder in another; the directory and
    // its files go away with the fixture.
    QTemporaryDir dir;

    void SetUp() override { window->setObjectName(QStringLiteral("frmSystemInfo")); }
    void TearDown() override
    {
        // The printer source, Ini and Parm are global, so a value one test sets would otherwise
        // still be seen by the next.
        sysinfo::setPrinterSource(nullptr);
        Ini = nullptr;
        Parm = nullptr;
    }

    // Looks the label up by object name. A missing label fails the test with the name in the
    // report but still returns an empty string, so the caller's own comparison runs too.
    QString value(const char* name) const
    {
        QLabel* label = window->valueLabel(QString::fromLatin1(name));
        EXPECT_NE(label, nullptr) << name;
        return label ? label->text() : QString();
    }

    // Shows the window once, as its opener does, and returns what the player saw.
    void showOnce(const std::function<void()>& look = {})
    {
        // With no look the player does nothing, and closing the window is left to the runner.
        ui::ModalRunner::queuePlayer([&](ui::Form*) {
            if (look)
                look();
        });
        ui::showModal(window.get());
    }
};

} // namespace

// Checks the fixed layout, and that a showing puts both page controls back on their first tab and
// that the exit button hides the window.
TEST_F(SystemInfo, SixTabsOpeningOnBasicInformationAndPrinters)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("System Information"));
    EXPECT_EQ(window->size(), QSize(764, 563));
    const QStringList expected {QStringLiteral("Basic Information"),
                                QStringLiteral("INI Settings"),
                                QStringLiteral("Printers and Basic Environment"),
                                QStringLiteral("Sending screen"),
                                QStringLiteral("EXE Information"),
                                QStringLiteral("Global Parameters")};
    QStringList tabs;
    for (int i = 0; i < window->PageControl2->count(); ++i)
        tabs << window->PageControl2->tabText(i);
    EXPECT_EQ(tabs, expected);
    EXPECT_EQ(window->PageControl1->tabText(0), QStringLiteral("Printers"));
    EXPECT_EQ(window->PageControl1->tabText(1), QStringLiteral("Basic Environment Options"));
    EXPECT_EQ(window->cmdExit->toolTip(), QStringLiteral("Exit"));

    // Moving away from tab 0 first is what lets the checks in the player prove the showing resets
    // both controls to index 0.
    window->PageControl2->setCurrentIndex(4);
    window->PageControl1->setCurrentIndex(1);
    showOnce([&] {
        EXPECT_EQ(window->PageControl2->currentIndex(), 0);
        EXPECT_EQ(window->PageControl1->currentIndex(), 0);
        // The exit button closes the window.
        QTest::mouseClick(window->cmdExit, Qt::LeftButton);
        EXPECT_FALSE(window->isVisible());
    });
}

TEST_F(SystemInfo, MachineFactsSendingScreenAndVersion)
{
    // TMPDIR decides the temporary path and temp file name the window shows; the old value is
    // restored after both showings.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    window->SendingCaption = QStringLiteral("Calendar");
    window->SendingCodeName = QStringLiteral("frmTrainCalendar");
    showOnce();
    // Read between the two showings so the second showing's name can be compared with it.
    const QString firstTemp = value("lTempFileName");
    showOnce();
    qputenv("TMPDIR", oldTmp);

    EXPECT_EQ(value("lCaption"), QStringLiteral("Calendar"));
    EXPECT_EQ(value("lCodeName"), QStringLiteral("frmTrainCalendar"));

    EXPECT_TRUE(value("lMemoryLoad").endsWith(QStringLiteral(" %")));
    EXPECT_EQ(value("lPlatform"), QStringLiteral("Linux"));
    EXPECT_GE(value("lNumberOfProcessors").toInt(), 1);
    // This platform has no GDI resource figure, so the window shows a fixed n/a.
    EXPECT_EQ(value("lFreeGDIRes"), QStringLiteral("n/a"));
    // Each user field is compared with its registered counterpart rather than with a fixed text,
    // since the values depend on the machine.
    EXPECT_EQ(value("lUserName"), value("lRegisteredOwner"));
    EXPECT_EQ(value("lUserCompany"), value("lRegisteredCompany"));
    EXPECT_FALSE(value("lCurrentUser").isEmpty());
    // The temporary path is shown with a trailing slash.
    EXPECT_EQ(value("lTemporaryPath"), dir.path() + u'/');
    // Each showing asks for a new name, and no file stays behind.
    EXPECT_TRUE(firstTemp.startsWith(dir.path() + QStringLiteral("/tmp")));
    EXPECT_NE(value("lTempFileName"), firstTemp);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // Both version fields come from the VASK_VERSION macro the test is built with.
    EXPECT_EQ(value("lFileVersion"), QStringLiteral(VASK_VERSION));
    EXPECT_EQ(value("lProductVersion"), QStringLiteral(VASK_VERSION));
    EXPECT_EQ(value("lFileDescription"), QStringLiteral("Training Module"));
    EXPECT_EQ(value("lComments"), QString());
}

TEST_F(SystemInfo, PrintersAndEnvironment)
{
    // The injected source replaces the platform's printer list with one known name.
    sysinfo::setPrinterSource([] { return QStringList {QStringLiteral("Office Laser")}; });
    qputenv("VASK_SYSINFO_SHOWN", "yes");
    showOnce();
    EXPECT_EQ(window->mPrinters->toPlainText(), QStringLiteral("Office Laser"));
    const QStringList env = sysinfo::environmentStrings();
    const QStringList shown = window->mBasicEnvironmentOptions->toPlainText().split(u'\n');
    // The box shows the environment list without its first entry.
    EXPECT_EQ(shown, env.mid(1));
    EXPECT_TRUE(shown.contains(QStringLiteral("VASK_SYSINFO_SHOWN=yes")));
    qunsetenv("VASK_SYSINFO_SHOWN");

    // An empty printer list leaves the box empty, and it stays read-only.
    sysinfo::setPrinterSource([] { return QStringList(); });
    showOnce();
    EXPECT_EQ(window->mPrinters->toPlainText(), QString());
    EXPECT_TRUE(window->mPrinters->isReadOnly());
}

TEST_F(SystemInfo, SettingsFileValues)
{
    // CIni reads the file named by IniFileName when constructed, so the file must be written
    // first; the lines end in CR LF.
    IniFileName = dir.path() + QStringLiteral("/VASK.INI");
    QFile f(IniFileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Database]\r\nDBtype=MySQL\r\nHost=db1\r\nDatabase=vask\r\n"
            "[SysEnv]\r\nLiteSQLName=lite\r\nCreateIcon=y\r\nUnmapDrive=N\r\n");
    f.close();
    CIni ini;
    ASSERT_TRUE(ini.Loaded);
    Ini = &ini;
    showOnce();
    EXPECT_EQ(value("lDBType"), QStringLiteral("MySQL"));
    EXPECT_EQ(value("lHost"), QStringLiteral("db1"));
    EXPECT_EQ(value("ldatabase"), QStringLiteral("vask"));
    EXPECT_EQ(value("lLiteSQLName"), QStringLiteral("lite"));
    // CreateIcon, the badge path and the data path are compared with what the reader made of the
    // file, not with fixed text, since the file gives none of the paths and only a lower-case y
    // for CreateIcon.
    EXPECT_EQ(value("lCreateIcon"), ini.SysEnv.CreateIcon);
    EXPECT_EQ(value("lLiteDBType"), QStringLiteral("Access")); // the reader's default
    EXPECT_EQ(value("lBadgePath"), ini.DataPaths.Badgepath);
    EXPECT_EQ(value("lDataPath"), ini.DataPaths.DataPath);
}

class SystemInfoParameters : public ::testing::TestWithParam<testsupport::Backend>
{
};

TEST_P(SystemInfoParameters, CheckBoxesFollowThePrintFlags)
{
    // Each parameter gets its own global database of that backend.
    testsupport::GlobalDatabase g {GetParam()};
    TfrmSystemInfo window;
    // With no parameters the title and logo boxes are shown unchecked and disabled.
    Parm = nullptr;
    ui::ModalRunner::queuePlayer([](ui::Form*) {});
    ui::showModal(&window);
    for (const char* name : {"CheckPrintTitle", "CheckPrintLogo"}) {
        QCheckBox* box = window.checkBox(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
    }

    // The row sets title, full key and logo to Y and revision number to N; the flags it leaves out
    // are expected unchecked.
    g.db().exec(QStringLiteral("INSERT INTO V_PARM (Company, PRINT_TITLE, PRINT_REVNO, PRINT_FULLKEY, PRINT_LOGO) "
                               "VALUES ('Acme', 'Y', 'N', 'Y', 'Y')"));
    CParm parm;
    ASSERT_TRUE(parm.Loaded);
    Parm = &parm;
    ui::ModalRunner::queuePlayer([](ui::Form*) {});
    ui::showModal(&window);
    // Parm is cleared before parm goes out of scope.
    Parm = nullptr;
    const std::pair<const char*, bool> expected[]
        = {{"CheckPrintTitle", true},   {"CheckPrintRevno", false},   {"CheckPrintHDR1", false},
           {"CheckPrintHDR2", false},   {"CheckPrintEffDate", false}, {"CheckPrintRevDate", false},
           {"CheckPrintPrepBy", false}, {"CheckPrintAppBy", false},   {"CheckPrintFullkey", true},
           {"CheckPrintLogo", true}};
    for (const auto& [name, on] : expected)
        EXPECT_EQ(window.checkBox(QString::fromLatin1(name))->isChecked(), on) << name;

    // Without parameters the boxes keep what they showed.
    ui::ModalRunner::queuePlayer([](ui::Form*) {});
    ui::showModal(&window);
    EXPECT_TRUE(window.checkBox(QStringLiteral("CheckPrintTitle"))->isChecked());
}

// One instance per backend, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, SystemInfoParameters, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });

// A default TVersionInfo holds the running program's own data; reading another file or an empty
// path clears the fields, and reading the program's own path fills them again.
TEST(VersionInfo, OnlyTheProgramsOwnFileHasOne)
{
    TVersionInfo info;
    EXPECT_EQ(info.FileVersion, QStringLiteral(VASK_VERSION));
    EXPECT_EQ(info.ProductName, QStringLiteral("Ordavia"));
    EXPECT_EQ(info.OriginalFilename, QStringLiteral("training-module"));
    info.ReadVersionInfo(QStringLiteral("/bin/sh"));
    EXPECT_EQ(info.FileVersion, QString());
    EXPECT_EQ(info.CompanyName, QString());
    info.ReadVersionInfo(QString());
    EXPECT_EQ(info.ProductName, QString());
    info.ReadVersionInfo(QCoreApplication::applicationFilePath());
    EXPECT_EQ(info.CompanyName, QStringLiteral("VASK"));
}
