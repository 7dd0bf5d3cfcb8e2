/*
 * Checks how the settings file is read into CIni and how the V_PARM row is read into CParm, on
 * every test backend. The Settings fixture writes the text to VASK.INI in a temporary folder that
 * also stands in for HOME, then constructs CIni to read it. The Parameters fixture inserts one
 * V_PARM row before constructing CParm. Both fixtures swap the end-program hook for one that
 * records the exit code, so a failed load can be checked through `endedWith` and the recorded
 * messages.
 */
#include "data/DataMod.h"
#include "data/GParm.h"
#include "platform/ui/Messages.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using testsupport::Backend;

namespace {

// Runs the settings reader on a file of the given text, in a temporary folder that also serves as HOME.
class Settings : public ::testing::Test
{
protected:
    // Each test gets its own empty folder. It is HOME, the place VASK.INI is written, and the
    // fall-back folder for paths that do not exist.
    QTemporaryDir dir;
    // Captured when the fixture is constructed, before SetUp changes HOME, so TearDown can put
    // back the value the process started with.
    QByteArray oldHome = qgetenv("HOME");
    // -1 means the end-program hook never ran; a failed load sets it to the exit code instead of
    // ending the test process.
    int endedWith = -1;

    void SetUp() override
    {
        qputenv("HOME", QFile::encodeName(dir.path()));
        ui::setEndProgramHook([this](int code) { endedWith = code; });
        ui::Messages::clearRecorded();
    }
    void TearDown() override
    {
        qputenv("HOME", oldHome);
        ui::setEndProgramHook(nullptr);
    }
    QString folder(const QString& name)
    {
        QDir(dir.path()).mkpath(name);
        return dir.path() + u'/' + name;
    }
    // IniFileName is set before CIni is constructed because the constructor reads whatever file
    // that name points at.
    CIni read(const QString& text)
    {
        IniFileName = dir.path() + QStringLiteral("/VASK.INI");
        QFile f(IniFileName);
        f.open(QIODevice::WriteOnly);
        // Stored as Latin-1, so the test texts must hold only Latin-1 characters.
        f.write(text.toLatin1());
        f.close();
        return CIni();
    }
    // Ends in a slash because the folders CIni reads come back with exactly one trailing
    // separator.
    QString home() const { return dir.path() + u'/'; }
};

} // namespace

TEST_F(Settings, OnlyDatabaseSectionGivesDefaultsAndFallbacks)
{
    // CRLF line endings are accepted just like the plain LF used in the other tests.
    const CIni ini = read(QStringLiteral("[Database]\r\nDBtype=MySQL\r\nHost=db1\r\n"));
    ASSERT_TRUE(ini.Loaded);
    EXPECT_EQ(ini.DB.DBtype, QStringLiteral("MySQL"));
    EXPECT_EQ(ini.DB.Host, QStringLiteral("db1"));
    EXPECT_EQ(ini.DB.Database, QStringLiteral("RODEV"));
    EXPECT_EQ(ini.DB.LiteDBtype, QStringLiteral("Access"));
    EXPECT_EQ(ini.DB.LiteHost, QString());
    // Default folders that do not exist on this machine become the fall-back folder.
    for (const QString& f : {ini.DataPaths.DataPath, ini.DataPaths.FLOWpath, ini.DataPaths.Badgepath,
                             ini.DataPaths.ExplorePath, ini.DataPaths.ArchivePath, ini.DataPaths.OLEFilesPath,
                             ini.DataPaths.DictionaryPath, ini.DataPaths.ShelvanePath})
        EXPECT_EQ(f, home());
    EXPECT_EQ(ini.DataPaths.ServerName, QStringLiteral("VASK"));
    EXPECT_EQ(ini.SysEnv.CreateIcon, QStringLiteral("N"));
    EXPECT_FALSE(ini.SysEnv.bCreateIcon);
}

TEST_F(Settings, FoldersFallBackAndNormalise)
{
    const QString flow = folder(QStringLiteral("flow"));
    const QString data = folder(QStringLiteral("data"));
    const QString blank = folder(QStringLiteral("blank"));
    // Section and key names differ in case from the fields they fill. A line starting with ';' is
    // skipped, and `%2/` checks that an existing trailing slash is not doubled.
    const CIni ini = read(QStringLiteral("[DATAPATHS]\n; a comment line\nflowpath=%1\nDataPath=%2/\n"
                                         "Badgepath=\nDictionaryPath=\nBlankTemplate=%3\nExplorePath=%1/missing\n"
                                         "ServerName=srv\\share\n")
                              .arg(flow, data, blank));
    ASSERT_TRUE(ini.Loaded);
    EXPECT_EQ(ini.DataPaths.FLOWpath, flow + u'/');
    EXPECT_EQ(ini.DataPaths.DataPath, data + u'/');
    // Present and empty: the fall-back folder's value; absent ShelvanePath: FLOWpath as read.
    EXPECT_EQ(ini.DataPaths.Badgepath, flow + u'/');
    EXPECT_EQ(ini.DataPaths.DictionaryPath, flow + u'/');
    EXPECT_EQ(ini.DataPaths.ShelvanePath, flow + u'/');
    EXPECT_EQ(ini.DataPaths.ArchivePath, data + u'/');
    EXPECT_EQ(ini.DataPaths.AddendumPath, data + u'/');
    EXPECT_EQ(ini.DataPaths.BlankTemplate, blank + u'/');
    // `flow/missing` does not exist, so it falls back to HOME rather than to FLOWpath.
    EXPECT_EQ(ini.DataPaths.ExplorePath, home());
    // Values are taken literally; a non-folder keeps its text.
    EXPECT_EQ(ini.DataPaths.ServerName, QStringLiteral("srv\\share"));
}

TEST_F(Settings, DictionaryPathAbsentKeepsItsDefault)
{
    const QString flow = folder(QStringLiteral("flow"));
    const CIni ini = read(QStringLiteral("[DataPaths]\nFLOWpath=%1\n").arg(flow));
    // Its default "C:\" is no folder here, so it becomes the fall-back folder, not FLOWpath.
    EXPECT_EQ(ini.DataPaths.DictionaryPath, home());
    // An absent RedirectPath follows FLOWpath, while an absent DictionaryPath keeps its own
    // default.
    EXPECT_EQ(ini.DataPaths.RedirectPath, flow + u'/');
}

TEST_F(Settings, YesNoKeysAndMixedCaseNames)
{
    struct Case
    {
        const char* value;
        bool flag;
    } cases[] = {{"Y", true}, {"y", true}, {"Yes", false}, {"N", false}, {"", false}};
    for (const auto& c : cases) {
        const CIni ini
            = read(QStringLiteral("[sysenv]\nCREATEICON=%1\nunmapdrive=y\n").arg(QString::fromLatin1(c.value)));
        EXPECT_EQ(ini.SysEnv.bCreateIcon, c.flag) << c.value;
        EXPECT_EQ(ini.SysEnv.CreateIcon, QString::fromLatin1(c.value));
        EXPECT_TRUE(ini.SysEnv.bUnmapDrive);
        // A flag whose key is absent from the section stays false.
        EXPECT_FALSE(ini.SysEnv.bVersion5);
    }
}

TEST_F(Settings, AMissingOrOversizedFileShowsItsMessageAndEndsTheProgram)
{
    // A valid [Database] section, then comment lines up to the size.
    const auto padded = [](qint64 size) {
        // The header is 26 bytes and each comment line is 101. For size 1048576, 10381 lines bring
        // the text to 1048507 bytes, and 69 ';' fill it to exactly 1 MB.
        QByteArray text = "[Database]\r\nDBtype=MySQL\r\n";
        const QByteArray line = "; " + QByteArray(97, 'x') + "\r\n";
        while (text.size() + line.size() <= size)
            text += line;
        return text + QByteArray(size - text.size(), ';');
    };
    constexpr qint64 limit = ini::PrivateProfile::MaxFileBytes;
    // Guards that the "1 MB" in the expected message still matches the reader's limit.
    ASSERT_EQ(limit, 1024 * 1024);
    const QString tooLarge = QStringLiteral("Vask.ini is too large to be a settings file (more than 1 MB). Aborting.");
    const struct
    {
        const char* what;
        std::optional<QByteArray> file;
        QString message;
    } cases[] = {
        {"no file", std::nullopt, QStringLiteral("Vask.ini was not found. Aborting.")},
        {"one byte over 1 MB", padded(limit + 1), tooLarge},
        // Such a file once took the start-up to 662 MB before the first window.
        {"12 MB", padded(12 * limit), tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Messages::clearRecorded();
        endedWith = -1;
        // Each case starts with no file. A case with content writes it in its own scope, so the
        // file is closed before CIni opens it.
        IniFileName = dir.path() + QStringLiteral("/VASK.INI");
        QFile::remove(IniFileName);
        if (c.file) {
            QFile f(IniFileName);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.file);
        }
        // A failed load leaves Loaded false and the DB fields empty. It records exactly one Error
        // message and calls the hook with 1.
        const CIni ini;
        EXPECT_FALSE(ini.Loaded);
        EXPECT_TRUE(ini.DB.DBtype.isEmpty());
        EXPECT_EQ(endedWith, 1);
        ASSERT_EQ(ui::Messages::recorded().size(), 1);
        EXPECT_EQ(ui::Messages::recorded().at(0).text, c.message);
        EXPECT_EQ(ui::Messages::recorded().at(0).kind, ui::MessageKind::Error);
    }

    // A file of 1 MB exactly is read as any other.
    ui::Messages::clearRecorded();
    endedWith = -1;
    {
        // Opening WriteOnly truncates the 12 MB file that the last case left behind.
        QFile f(IniFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(padded(limit));
    }
    // Confirms the padding produced exactly the limit, so this really tests the boundary.
    ASSERT_EQ(QFileInfo(IniFileName).size(), limit);
    const CIni ini;
    EXPECT_TRUE(ini.Loaded);
    EXPECT_EQ(ini.DB.DBtype, QStringLiteral("MySQL"));
    EXPECT_EQ(endedWith, -1);
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
}

// ---- parameters ----------------------------------------------------------------------------------------------

class Parameters : public ::testing::TestWithParam<Backend>
{
protected:
    // Opens the database of the backend this instance runs on; each parameter gets its own copy of
    // every test.
    testsupport::GlobalDatabase g {GetParam()};
    int endedWith = -1;

    void SetUp() override
    {
        ui::setEndProgramHook([this](int code) { endedWith = code; });
        ui::Messages::clearRecorded();
    }
    void TearDown() override { ui::setEndProgramHook(nullptr); }

    void insertRow(const QString& printTitle, const QString& ddl = QString())
    {
        if (!ddl.isEmpty())
            g.db().exec(ddl);
        // The row holds Company with trailing blanks, a lowercase 'y' for PRINT_REVNO and NULL for
        // AdjustGAFResolution. PRINT_TITLE comes from the bound value.
        g.db().exec(QStringLiteral("INSERT INTO V_PARM (Company, RegDate, PRINT_TITLE, PRINT_REVNO, DBVer, MailPort, "
                                   "MailSSL, AdjustGAFResolution, ActivateUserPublic) "
                                   "VALUES ('Acme  ', '2021/05/13', ?, 'y', 4, 587, 'Y', NULL, 'Y')"),
                    {printTitle});
    }
    void expectCritical()
    {
        EXPECT_EQ(endedWith, 1);
        ASSERT_EQ(ui::Messages::recorded().size(), 1);
        // A parameters failure is shown as a Plain message, unlike the settings file's Error.
        EXPECT_EQ(ui::Messages::recorded().at(0).text, CParm::CriticalMessage());
        EXPECT_EQ(ui::Messages::recorded().at(0).kind, ui::MessageKind::Plain);
    }
};

TEST_P(Parameters, ReadsTheRowWithItsFlags)
{
    insertRow(QStringLiteral("Y  "));
    const CParm parm;
    ASSERT_TRUE(parm.Loaded);
    EXPECT_EQ(endedWith, -1);
    EXPECT_EQ(parm.Company, QStringLiteral("Acme"));
    EXPECT_EQ(parm.RegDate.Year, 2021);
    EXPECT_EQ(parm.RegDate.Month, 5);
    EXPECT_EQ(parm.RegDate.Day, 13);
    EXPECT_TRUE(parm.bPRINT_TITLE); // trailing blanks removed first
    EXPECT_FALSE(parm.bPRINT_REVNO); // a small y is no
    EXPECT_FALSE(parm.bPRINT_HDR1); // NULL is no
    EXPECT_TRUE(parm.bMailSSL);
    EXPECT_EQ(parm.MailPort, 587);
    EXPECT_EQ(parm.DBVer, 4);
    // A NULL text column is read as "N".
    EXPECT_EQ(parm.AdjustGAFResolution, QStringLiteral("N"));
    EXPECT_EQ(parm.ActivateUserPublic, QStringLiteral("N")); // selected but never read
    EXPECT_FALSE(parm.bActivateUserPublic);
}

TEST_P(Parameters, UnreadableDateIsIgnored)
{
    insertRow(QStringLiteral("Y"));
    g.db().exec(QStringLiteral("UPDATE V_PARM SET RegDate = 'not a date'"));
    const CParm parm;
    EXPECT_TRUE(parm.Loaded);
    // A date that cannot be parsed leaves RegDate at zero and neither fails the load nor shows a
    // message.
    EXPECT_EQ(parm.RegDate.Year, 0);
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
}

TEST_P(Parameters, NonNumericIntegerIsCritical)
{
    insertRow(QStringLiteral("Y"));
    // A text column of a suite that stored text in an integer place.
    if (GetParam() == Backend::SQLite) {
        g.db().exec(QStringLiteral("UPDATE V_PARM SET MailPort = 'abc'"));
    } else {
        g.db().exec(QStringLiteral("ALTER TABLE V_PARM MODIFY MailPort VARCHAR(10)"));
        g.db().exec(QStringLiteral("UPDATE V_PARM SET MailPort = 'abc'"));
    }
    const CParm parm;
    EXPECT_FALSE(parm.Loaded);
    expectCritical();
}

TEST_P(Parameters, MissingColumnIsCritical)
{
    insertRow(QStringLiteral("Y"));
    // Removing a column the reader expects must fail the whole load, not just leave one field
    // empty.
    g.db().exec(QStringLiteral("ALTER TABLE V_PARM DROP COLUMN SysCurrency"));
    const CParm parm;
    EXPECT_FALSE(parm.Loaded);
    expectCritical();
}

TEST_P(Parameters, EmptyTableIsCritical)
{
    // No row is inserted, so the read finds an empty table.
    const CParm parm;
    EXPECT_FALSE(parm.Loaded);
    expectCritical();
}

// Names each instance after its backend, so a failure shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Backends, Parameters, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
