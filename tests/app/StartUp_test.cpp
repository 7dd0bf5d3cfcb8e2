/*
 * Tests the start-up steps: picking the temporary folder from a list of environment entries,
 * preparing the work folder under it or under HOME, the main form's create handler, and the splash
 * screen's badge picture. Each test runs inside its own QTemporaryDir. SetUp points HOME into that
 * directory and clears the recorded messages, so fall-back folders and message checks stay within
 * the test. TearDown puts HOME back.
 */
#include "app/Splash.h"
#include "app/mn.h"
#include "data/DataMod.h"
#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "platform/ui/Jpeg.h"
#include "platform/ui/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Lists plain, hidden and system files but no subfolders, so a test can check that probing a
// folder left no file behind while still ignoring the folders it created.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

class StartUp : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Read when the fixture is constructed, before SetUp changes HOME, so TearDown can restore the
    // caller's value.
    QByteArray oldHome = qgetenv("HOME");
    QString home;

    void SetUp() override
    {
        home = dir.path() + QStringLiteral("/home");
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
        ui::Messages::clearRecorded();
    }
    void TearDown() override { qputenv("HOME", oldHome); }
    // Creates the subfolder if needed and returns its path without a trailing slash; for example
    // "t1" gives dir.path() + "/t1".
    QString folder(const QString& name)
    {
        QDir().mkpath(dir.path() + u'/' + name);
        return dir.path() + u'/' + name;
    }
};

} // namespace

// The entry "Temp=" is later in the list than both TEMP entries but does not win, so the name is
// matched with its letter case, and the last exact TEMP entry (t2) is the one chosen.
TEST_F(StartUp, TheLastTempEntryWins)
{
    const QString t1 = folder(QStringLiteral("t1")), t2 = folder(QStringLiteral("t2")),
                  t3 = folder(QStringLiteral("t3"));
    const QStringList env = {QStringLiteral("TEMP=") + t1, QStringLiteral("PATH=/usr/bin"),
                             QStringLiteral("TEMP=") + t2, QStringLiteral("Temp=") + t3};
    EXPECT_EQ(TemporaryFolderSetting(env), t2);
    // The same folder comes back with a trailing slash added, after it has been checked as usable.
    EXPECT_EQ(FindTempFolderIn(env), t2 + u'/');
    // No test file is left behind.
    EXPECT_TRUE(filesIn(t2).isEmpty());
}

TEST_F(StartUp, WithoutTempTheOtherSettingsApply)
{
    const QString t = folder(QStringLiteral("tmpdir"));
    EXPECT_EQ(TemporaryFolderSetting({QStringLiteral("TMPDIR=") + t}), t);
    // An empty TEMP entry still counts as the setting and gives an empty result instead of falling
    // through to TMPDIR; only a list with no entries at all defaults to "/tmp".
    EXPECT_EQ(TemporaryFolderSetting({QStringLiteral("TEMP="), QStringLiteral("TMPDIR=") + t}), QString());
    EXPECT_EQ(FindTempFolderIn({QStringLiteral("TEMP="), QStringLiteral("TMPDIR=") + t}), QString());
    EXPECT_EQ(TemporaryFolderSetting({}), QStringLiteral("/tmp"));
    // A trailing slash is kept, a relative value gives no folder.
    EXPECT_EQ(FindTempFolderIn({QStringLiteral("TEMP=") + t + u'/'}), t + u'/');
    EXPECT_EQ(FindTempFolderIn({QStringLiteral("TEMP=relative/tmp")}), QString());
    // A folder that does not exist gives no folder, just as a relative value does.
    EXPECT_EQ(FindTempFolderIn({QStringLiteral("TEMP=") + dir.path() + QStringLiteral("/missing")}), QString());
}

TEST_F(StartUp, WorkFolderUnderTheTemporaryFolder)
{
    const QString t = folder(QStringLiteral("temp"));
    const QString work = PrepareWorkFolder(t + u'/');
    EXPECT_EQ(work, t + QStringLiteral("/Ruvizized/"));
    // Both the work folder and its HEPROC_files subfolder must exist and be readable, writable and
    // searchable by the owner only.
    for (const QString& f : {work, work + QStringLiteral("HEPROC_files/")}) {
        struct stat info
        {
        };
        ASSERT_EQ(stat(QFile::encodeName(f).constData(), &info), 0) << f.toStdString();
        // Only the permission bits are compared; the file type bits are masked off.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << f.toStdString();
    }
    EXPECT_TRUE(filesIn(t).isEmpty());
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
}

// An empty temporary folder makes the work folder land under HOME, which SetUp placed inside the
// test directory.
TEST_F(StartUp, NoTemporaryFolderFallsBackToHome)
{
    EXPECT_EQ(PrepareWorkFolder(QString()), home + QStringLiteral("/Ruvizized/"));
    EXPECT_TRUE(QFileInfo(home + QStringLiteral("/Ruvizized/HEPROC_files")).isDir());
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
    EXPECT_TRUE(filesIn(home).isEmpty());
}

TEST_F(StartUp, UnwritableFoldersGiveTheMessageOnce)
{
    // Files where folders should be: neither the temporary folder nor the fall-back folder takes a file.
    QFile blocker(dir.path() + QStringLiteral("/not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // HOME names a file too, so the fall-back location fails as well; the warning still appears
    // only once.
    qputenv("HOME", QFile::encodeName(blocker.fileName()));
    PrepareWorkFolder(blocker.fileName() + u'/');
    EXPECT_EQ(ui::Messages::recordedTexts(), QStringList {QStringLiteral("Temporary Directory is INVALID")});
}

TEST_F(StartUp, CreateHandlerPreparesSettingsDataAndWorkFolder)
{
    const QString t = folder(QStringLiteral("temp"));
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QFile ini(dir.path() + QStringLiteral("/VASK.INI"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Database]\nDBtype=Access\nDatabase=/nowhere.sqlite\n");
    ini.close();
    // The create handler reads the settings file from the current folder and the temporary folder
    // from TEMP.
    qputenv("TEMP", QFile::encodeName(t));

    ResetGlobalVariables();
    TfrmMain main;
    const bool created = main.FormCreate();
    // TEMP and the current folder are restored before the first ASSERT, because a failing ASSERT
    // returns at once and would leave them changed.
    qunsetenv("TEMP");
    QDir::setCurrent(cwd);
    ASSERT_TRUE(created);
    EXPECT_TRUE(FirstActivate);
    EXPECT_TRUE(LogonNeeded);
    EXPECT_EQ(Ini->DB.Database, QStringLiteral("/nowhere.sqlite"));
    EXPECT_NE(DataWrapper, nullptr);
    EXPECT_EQ(TempFolder, t + u'/');
    EXPECT_EQ(WorkFolder, t + QStringLiteral("/Ruvizized/"));
    EXPECT_TRUE(QFileInfo(WorkFolder + QStringLiteral("HEPROC_files")).isDir());
    // Destroying the form releases the data wrapper and the blob stream and clears both globals.
    main.FormDestroy();
    EXPECT_EQ(DataWrapper, nullptr);
    EXPECT_EQ(BlobStream, nullptr);
}

TEST_F(StartUp, SplashShowsTheBadgeWhenThereIsOne)
{
    const QString badge = folder(QStringLiteral("badge"));
    QImage green(40, 30, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    QFile f(badge + QStringLiteral("/TrainBadge.JPG"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ui::encodeJpeg(green));
    f.close();

    // The global settings pointer is swapped for a local object and put back at the end of the
    // test.
    CIni* saved = Ini;
    // The settings object is built only after the file has been written, so it is the one that can
    // carry the Badgepath value.
    CIni settings = [&] {
        IniFileName = dir.path() + QStringLiteral("/VASK.INI");
        QFile ini(IniFileName);
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[DataPaths]\nBadgepath=%1\n").arg(badge).toLatin1());
        ini.close();
        return CIni();
    }();
    Ini = &settings;
    TfrmSplash splash;
    // The picture is taken before showing, so it is the built-in one; showing the splash then
    // loads the 40 by 30 badge in its place.
    const QImage builtIn = splash.Image1->image();
    EXPECT_FALSE(builtIn.isNull());
    ui::showModeless(&splash);
    EXPECT_EQ(splash.Image1->image().size(), QSize(40, 30));
    EXPECT_EQ(splash.ProgressBar1->maximum(), 21);

    // A badge that is no picture leaves the built-in one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    TfrmSplash second;
    ui::showModeless(&second);
    EXPECT_EQ(second.Image1->image().size(), builtIn.size());
    Ini = saved;
}
