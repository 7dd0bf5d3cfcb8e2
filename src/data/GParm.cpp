/*
 * Loads two global settings objects. CIni reads the settings file named by IniFileName into
 * database, folder and environment groups, then fills derived defaults and checks each folder.
 * CParm reads the single row of V_PARM through DataWrapper->Query0 into one member per column. Its
 * select list and its read order both come from VASK_PARM_COLUMNS, so the columns and the reads
 * stay matched. Each constructor runs its load at once. On failure the load shows a message and
 * calls ui::endProgram(1), and Loaded stays false.
 */
#include "data/GParm.h"

#include "data/DataMod.h"
#include "platform/Errors.h"
#include "platform/ui/Messages.h"

#include <QDir>
#include <QFileInfo>

// Must hold the settings file name before a CIni is built, because ReadIniFile reads it on
// construction.
QString IniFileName;
// Both pointers are null until an object is assigned; callers such as the print code test them for
// null before use.
CIni* Ini = nullptr;
CParm* Parm = nullptr;

// Appends "/" only when it is missing, so "/home/u" gives "/home/u/" and "/home/u/" is returned
// unchanged.
QString FallbackFolder()
{
    QString home = QDir::homePath();
    if (!home.endsWith(u'/'))
        home += u'/';
    return home;
}

// The returned path always ends in "/". For example, "/tmp" gives "/tmp/" when that folder exists;
// a missing path, or a name that is a file rather than a folder, gives the home folder instead.
QString CheckFolderPath(const QString& path)
{
    if (path.isEmpty())
        return FallbackFolder();
    QString folder = path;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir())
        return FallbackFolder();
    return folder;
}

// ---------------------------------------------------------------------------------------------------------------

CIni::CIni()
{
    // The file is read during construction, so IniFileName must be set before the object is
    // created.
    ReadIniFile();
}

void CIni::ReadIniFile()
{
    using Result = ini::PrivateProfile::Result;
    // A name that is missing or is a folder counts as Missing without any read being tried.
    const Result result = QFileInfo(IniFileName).isFile() ? IniFile.read(IniFileName) : Result::Missing;
    if (result == Result::TooLarge) {
        // Far larger than any settings file of the suite: refused unread, so that it cannot fill the memory.
        ui::Messages::error(QStringLiteral("Vask.ini is too large to be a settings file (more than 1 MB). Aborting."));
        ui::endProgram(1);
        return;
    }
    // Every result other than Loaded ends the program, Missing among them. The return keeps the
    // fields unread whenever endProgram comes back to its caller.
    if (result != Result::Loaded) {
        ui::Messages::error(QStringLiteral("Vask.ini was not found. Aborting."));
        ui::endProgram(1);
        return;
    }
    // Each key passes its third argument to readString as the value used when the key is absent.
    auto read = [this](const char* section, const char* key, const char* def) {
        return IniFile.readString(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromLatin1(def));
    };

    DB.DBtype = read("Database", "DBtype", "Access");
    DB.Host = read("Database", "Host", "RODEV");
    DB.Database = read("Database", "Database", "RODEV");
    DB.User = read("Database", "User", "RODEV");
    DB.LiteDBtype = read("Database", "LiteDBtype", "Access");
    DB.LiteHost = read("Database", "LiteHost", "");
    DB.LiteDatabase = read("Database", "LiteDatabase", "");
    DB.LiteUser = read("Database", "LiteUser", "");

    TheDataPath& p = DataPaths;
    p.DataPath = read("DataPaths", "DataPath", "C:\\VASK\\DATA");
    p.BMPpath = read("DataPaths", "BMPpath", "C:\\VASK\\IMAGES");
    p.FLOWpath = read("DataPaths", "FLOWpath", "C:\\VASK\\FLOW");
    p.IMPpath = read("DataPaths", "IMPpath", "C:\\VASK\\PLAYER");
    p.BitmapPath = read("DataPaths", "BitmapPath", "C:\\VASK\\FLOWBMP");
    p.ArchivePath = read("DataPaths", "ArchivePath", "");
    p.ExplorePath = read("DataPaths", "ExplorePath", "");
    p.ApplicationPath = read("DataPaths", "ApplicationPath", "C:\\VASK");
    p.AddendumPath = read("DataPaths", "AddendumPath", "");
    p.BlankTemplate = read("DataPaths", "BlankTemplate", "C:\\VASK\\DATA");
    // The default of ShelvanePath is the value just read for FLOWpath.
    p.ShelvanePath = IniFile.readString(QStringLiteral("DataPaths"), QStringLiteral("ShelvanePath"), p.FLOWpath);
    p.Badgepath = read("DataPaths", "Badgepath", "");
    p.CGFPath = read("DataPaths", "CGFPath", "C:\\");
    p.ServerName = read("DataPaths", "ServerName", "VASK");
    p.DictionaryPath = read("DataPaths", "DictionaryPath", "C:\\");
    p.RedirectPath = read("DataPaths", "RedirectPath", "");
    p.OLEFilesPath = read("DataPaths", "OLEFilesPath", "");

    SysEnv.LiteSQLName = read("SysEnv", "LiteSQLName", "");
    SysEnv.PathShareName = read("SysEnv", "PathShareName", "");
    SysEnv.PathShareDrive = read("SysEnv", "PathShareDrive", "");
    SysEnv.DOSStartScript = read("SysEnv", "DOSStartScript", "");
    SysEnv.DOSEndScript = read("SysEnv", "DOSEndScript", "");
    SysEnv.CreateIcon = read("SysEnv", "CreateIcon", "N");
    SysEnv.UnmapDrive = read("SysEnv", "UnmapDrive", "N");
    SysEnv.UnmapDriveBeforeMap = read("SysEnv", "UnmapDriveBeforeMap", "N");
    SysEnv.Version5 = read("SysEnv", "Version5", "N");

    // Only the unaccented Latin letters change case here.
    auto isY = [](const QString& v) {
        QString upper = v;
        for (QChar& c : upper)
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
        return upper == QStringLiteral("Y");
    };
    SysEnv.bCreateIcon = isY(SysEnv.CreateIcon);
    SysEnv.bUnmapDrive = isY(SysEnv.UnmapDrive);
    SysEnv.bUnmapDriveBeforeMap = isY(SysEnv.UnmapDriveBeforeMap);
    SysEnv.bVersion5 = isY(SysEnv.Version5);

    // Derived defaults copy the raw DataPath or FLOWpath text. For example, an empty Badgepath
    // with FLOWpath "C:\\VASK\\FLOW" takes that text, and the loop below then checks both copies
    // separately.
    if (p.Badgepath.isEmpty())
        p.Badgepath = p.FLOWpath;
    if (p.DictionaryPath.isEmpty())
        p.DictionaryPath = p.FLOWpath;
    if (p.ArchivePath.isEmpty())
        p.ArchivePath = p.DataPath;
    if (p.AddendumPath.isEmpty())
        p.AddendumPath = p.DataPath;
    if (p.RedirectPath.isEmpty())
        p.RedirectPath = p.FLOWpath;
    if (p.OLEFilesPath.isEmpty())
        p.OLEFilesPath = p.FLOWpath;

    // ServerName is left out of this loop and keeps its raw value. Every listed path leaves it
    // ending in "/", and an empty ExplorePath becomes the home folder.
    for (QString* folder : {&p.Badgepath, &p.BlankTemplate, &p.DictionaryPath, &p.ApplicationPath, &p.ArchivePath,
                            &p.ExplorePath, &p.BMPpath, &p.IMPpath, &p.BitmapPath, &p.FLOWpath, &p.DataPath,
                            &p.AddendumPath, &p.CGFPath, &p.RedirectPath, &p.OLEFilesPath, &p.ShelvanePath})
        *folder = CheckFolderPath(*folder);

    if (!QFileInfo(p.OLEFilesPath).isDir())
        QDir().mkdir(p.OLEFilesPath);
    // Loaded is set only after every key has been read and checked.
    Loaded = true;
}

// ---------------------------------------------------------------------------------------------------------------

CParm::CParm()
{
    // The row is read during construction, so DataWrapper must already be connected.
    LoadParameters();
}

// The same naming macro is passed for all five column kinds, so every entry, the two UNREAD ones
// included, is selected in list order: "SELECT  Company, RegDate, VaskAdmin, ... FROM V_PARM   ".
QString CParm::SelectStatement()
{
    QStringList columns;
#define VASK_PARM_NAME(name) columns << QStringLiteral(#name);
    VASK_PARM_COLUMNS(VASK_PARM_NAME, VASK_PARM_NAME, VASK_PARM_NAME, VASK_PARM_NAME, VASK_PARM_NAME)
#undef VASK_PARM_NAME
    return QStringLiteral("SELECT  ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM V_PARM   ");
}

QString CParm::CriticalMessage()
{
    const QString sep = QStringLiteral("\n\r");
    return QStringLiteral("There was a critical error reading Global Parameters.") + sep
        + QStringLiteral("This Module will HALT.") + sep + QStringLiteral("Please contact your Vask Administrator.")
        + sep + QStringLiteral(" ") + sep
        + QStringLiteral("Possible Solution will be to run ZErere that will apply any pending database changes.");
}

void CParm::LoadParameters()
{
    try {
        // Query0 is shared, so it is closed first to drop any result still open from an earlier
        // use.
        TVASKQuery* q = DataWrapper->Query0;
        q->CloseSQL();
        q->SetSQLText(SelectStatement());
        q->PrepareSQL();
        q->Execute();
        // A table without a row cannot give the suite's parameters.
        if (!q->Fetch())
            throw vask::DatabaseError(QStringLiteral("V_PARM holds no row."));

        // Fields are read by number starting at 1. Each macro pre-increments, so Company reads
        // field 1, RegDate field 2 and VaskAdmin field 3. The UNREAD entries still advance the
        // count, which keeps the later columns aligned.
        int position = 0;
#define VASK_PARM_TEXT(name) name = q->FieldString(++position);
// The position moves before the try, so a date that fails to convert leaves RegDate's parts
// unchanged (0 on a first load) without shifting later columns.
#define VASK_PARM_DATE(name)                                                                                           \
    ++position;                                                                                                        \
    try {                                                                                                              \
        q->FieldDateParts(position, name.Year, name.Month, name.Day);                                                  \
    } catch (const vask::Error&) {                                                                                     \
    }
#define VASK_PARM_INT(name) name = q->FieldInteger(++position);
// Only the exact text "Y" sets the bool; "y" gives false, unlike the settings-file flags.
#define VASK_PARM_FLAG(name)                                                                                           \
    name = q->FieldString(++position);                                                                                 \
    b##name = name == QStringLiteral("Y");
// The selected value is ignored: the member is always "N" and its bool false.
#define VASK_PARM_UNREAD(name)                                                                                         \
    ++position;                                                                                                        \
    name = QStringLiteral("N");                                                                                        \
    b##name = false;
        // After the expansion, an empty AdjustGAFResolution is replaced by "N".
        VASK_PARM_COLUMNS(VASK_PARM_TEXT, VASK_PARM_DATE, VASK_PARM_INT, VASK_PARM_FLAG, VASK_PARM_UNREAD)
#undef VASK_PARM_TEXT
#undef VASK_PARM_DATE
#undef VASK_PARM_INT
#undef VASK_PARM_FLAG
#undef VASK_PARM_UNREAD
        if (AdjustGAFResolution.isEmpty())
            AdjustGAFResolution = QStringLiteral("N");
        q->CloseSQL();
        Loaded = true;
    } catch (const std::exception&) {
        // Reached for any std::exception from the steps above. Query0 is closed, the critical
        // message is shown and the program ends, with Loaded left false.
        DataWrapper->Query0->CloseSQL();
        ui::Messages::plain(CriticalMessage());
        ui::endProgram(1);
    }
}
