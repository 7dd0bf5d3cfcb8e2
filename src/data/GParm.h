/*
 * Declares CIni, which holds the settings file's database, folder and environment groups, and
 * CParm, whose members are generated from the X-macro VASK_PARM_COLUMNS. That one list is expanded
 * three times: for the member declarations here, and for the select list and the field reads in
 * the loader. Adding a parameter therefore takes one entry, and the entry order must match the
 * order of the view's select list. The globals Ini and Parm point to the loaded objects.
 */
#pragma once
// The settings of the settings file (Ini) and the suite's global parameters row (Parm).

#include "platform/ini/PrivateProfile.h"

#include <QString>

// The folder every reader receives for a folder that is not there: the user's home folder, ending in "/".
QString FallbackFolder();
// Appends "/" and checks that the folder exists; an empty or missing folder gives FallbackFolder().
QString CheckFolderPath(const QString& path);

// Connection fields from the [Database] section, stored as read with no checks.
struct TheDB
{
    QString DBtype, Host, Database, User, LiteDBtype, LiteHost, LiteDatabase, LiteUser;
};

// After ReadIniFile, every member except ServerName ends in "/" and names an existing folder or
// the home folder.
struct TheDataPath
{
    QString DataPath, BMPpath, FLOWpath, IMPpath, BitmapPath, ArchivePath, ExplorePath, ServerName, ApplicationPath,
        AddendumPath, BlankTemplate, ShelvanePath, Badgepath, DictionaryPath, CGFPath, RedirectPath, OLEFilesPath;
};

// Each Y/N option is kept twice, as its raw text and as its parsed bool; the bools stay false
// until the file is read.
struct TheSysEnv
{
    QString LiteSQLName, DOSStartScript, DOSEndScript, PathShareName, PathShareDrive;
    QString CreateIcon;
    bool bCreateIcon = false;
    QString UnmapDrive;
    bool bUnmapDrive = false;
    QString UnmapDriveBeforeMap;
    bool bUnmapDriveBeforeMap = false;
    QString Version5;
    bool bVersion5 = false;
};

class CIni final
{
public:
    // Reads the file named by IniFileName. When it is missing the program is ended (Loaded stays false).
    CIni();

    // The parsed file stays held after loading; ReadIniFile reads every key through it.
    ini::PrivateProfile IniFile;
    TheDB DB;
    TheDataPath DataPaths;
    TheSysEnv SysEnv;
    // Set only at the end of a full, successful read.
    bool Loaded = false;

    // Each call reads every key again and overwrites every field; it never sets Loaded back to
    // false.
    void ReadIniFile();
};

extern QString IniFileName;
extern CIni* Ini;

// Columns of the parameters loader, in select-list order: text, date parts, integer, Y flag, and the two flags
// that are selected but never read.
#define VASK_PARM_COLUMNS(TEXT, DATE, INT, FLAG, UNREAD)                                                                 \
    TEXT(Company)                                                                                                        \
    DATE(RegDate) TEXT(VaskAdmin) TEXT(Ext) TEXT(Hdr1) TEXT(Hdr2) TEXT(PrSecLvl) FLAG(AutoRev) FLAG(TrackAmend) FLAG(    \
        ShowRead) FLAG(PrintCover) INT(DBVer) FLAG(LogonFlow) TEXT(LogFlowKey) FLAG(AutoSave) INT(ASinterval)            \
        FLAG(WantCol) INT(ChgCol) FLAG(AutoClean) TEXT(MailHost) TEXT(VAimage) INT(DASNum) INT(LeftMargin) INT(          \
            RightMargin) INT(TopMargin) INT(BottomMargin) FLAG(Shelf) INT(ShelfNum) FLAG(ShelfAutoMan) INT(ChgCol2)      \
            FLAG(WantArch) INT(EmailSecLvl) INT(MailPort) TEXT(ReturnEmail) FLAG(TimeOn) INT(TimeProc) FLAG(             \
                AutoLogon) FLAG(AutoRevGAF) FLAG(AutoRevImage) INT(ChgCol3) FLAG(HeadRem) FLAG(Freq) INT(ShelfMonth)     \
                TEXT(SysCurrency) INT(SEQ_BATCH1) INT(SEQ_BATCH2) INT(SEQ_BATCH3) INT(SEQ_BATCH4) TEXT(Notify) TEXT(     \
                    SpecDir) INT(ColBlue) INT(ColRed) INT(ColOrange) INT(ColGreen) INT(BatchID) INT(CertificateNumber)   \
                    FLAG(OICADD) FLAG(UseEmail) FLAG(ViewAddendum) TEXT(PrevCorr) FLAG(StatzSecurityBox) FLAG(           \
                        StatzShowCheckSum) INT(TrainNotifyPeriod) INT(AuditRecords) TEXT(Shelvane_DIV)                   \
                        TEXT(Shelvane_Image) FLAG(RUNSHELVANE) FLAG(PRINT_TITLE) FLAG(PRINT_REVNO) FLAG(                 \
                            PRINT_HDR1) FLAG(PRINT_HDR2) FLAG(PRINT_EFFDATE) FLAG(PRINT_REVDATE) FLAG(PRINT_PREPBY)      \
                            FLAG(PRINT_APPBY) FLAG(PRINT_FULLKEY) INT(ShelvaneColDistance) TEXT(                         \
                                ShelvanePlacement) INT(ShelvaneHeight) INT(ShelvaneItemSize)                             \
                                INT(ShelvaneColHeightDistance) FLAG(ShelvaneItemBold) FLAG(ShelvaneItemItalic) FLAG(     \
                                    ShelvaneItemUnderline) FLAG(ShelvaneItemStrike)                                      \
                                    UNREAD(ActivateUserPublic) UNREAD(ActivateUserPrivate) FLAG(ActivateProject) TEXT(   \
                                        prn_RightMargin) TEXT(prn_LeftMargin) TEXT(prn_BottomMargin) TEXT(prn_TopMargin) \
                                        TEXT(prn_HeaderDistance) TEXT(prn_FooterDistance) TEXT(prn_Orientation) TEXT(    \
                                            prn_PaperSize) FLAG(DASStopSameDay)                                          \
                                            INT(ShvIndexColDistance) TEXT(ShvIndexPlacement) INT(ShvIndexHeight) INT(    \
                                                ShvIndexItemSize) INT(ShvIndexColHeightDistance) FLAG(ShvIndexItemBold)  \
                                                FLAG(ShvIndexItemItalic) FLAG(ShvIndexItemUnderline) FLAG(               \
                                                    ShvIndexItemStrike) TEXT(prn_RightMarginLAND)                        \
                                                    TEXT(prn_LeftMarginLAND) TEXT(prn_BottomMarginLAND) TEXT(            \
                                                        prn_TopMarginLAND) TEXT(prn_HeaderDistanceLAND)                  \
                                                        TEXT(prn_FooterDistanceLAND) TEXT(ProjectFlowBMP) TEXT(          \
                                                            CompanyLogo) FLAG(PRINT_LOGO) FLAG(ShelfLifeDivDep)          \
                                                            FLAG(AllowMacroPrint) INT(DasLvl) FLAG(PromptPrint) FLAG(    \
                                                                SysInfoForUsers) INT(GAFMinutes)                         \
                                                                INT(GRIDCOLORSCHEME) INT(GAF800x600) FLAG(GAFRES) INT(   \
                                                                    CFGNumber) INT(CCRecruitNoOfCompanies)               \
                                                                    TEXT(SaveNewShelfLife) FLAG(ShowGAFHints) FLAG(      \
                                                                        ShowTDPartsOnReport) TEXT(AdjustGAFResolution)   \
                                                                        TEXT(SenderEmail) TEXT(SMTPPassword) TEXT(       \
                                                                            TDAPPNAME)                                   \
                                                                            TEXT(TRNAPPNAME) FLAG(TDVIEWALL) TEXT(       \
                                                                                LOGOSIZE) FLAG(repCondensed)             \
                                                                                FLAG(forceHomePage)                      \
                                                                                    FLAG(PRINT_DATEPRINTED) FLAG(        \
                                                                                        SecureMailOnly) FLAG(MailSSL)    \
                                                                                        FLAG(DasRejectToDraft) TEXT(     \
                                                                                            SynonymnPrevAction)          \
                                                                                            TEXT(                        \
                                                                                                SynonymnPrevActionTaken) \
                                                                                                FLAG(UseVEmailService)

// Zero parts mean no date was read. RegDate keeps them when its field cannot be converted.
struct TDateParts
{
    quint16 Year = 0, Month = 0, Day = 0;
};

class CParm final
{
public:
    // Reads the parameters row. When it cannot be read the critical message is shown and the program is ended
    // (Loaded stays false).
    CParm();

// TEXT becomes a QString, DATE becomes TDateParts, INT becomes a qint32 starting at 0, and FLAG
// becomes a QString plus a bool named with a "b" prefix.
#define VASK_PARM_TEXT(name) QString name;
#define VASK_PARM_DATE(name) TDateParts name;
#define VASK_PARM_INT(name) qint32 name = 0;
#define VASK_PARM_FLAG(name)                                                                                           \
    QString name;                                                                                                      \
    bool b##name = false;
    // The UNREAD entries are declared with the FLAG macro, so ActivateUserPublic and
    // ActivateUserPrivate also get bool members.
    VASK_PARM_COLUMNS(VASK_PARM_TEXT, VASK_PARM_DATE, VASK_PARM_INT, VASK_PARM_FLAG, VASK_PARM_FLAG)
#undef VASK_PARM_TEXT
#undef VASK_PARM_DATE
#undef VASK_PARM_INT
#undef VASK_PARM_FLAG

    bool Loaded = false;

    // The constructor calls this; a failed read ends the program.
    void LoadParameters();
    // The loader's statement.
    static QString SelectStatement();
    // The critical message shown when the row cannot be read.
    static QString CriticalMessage();
};

extern CParm* Parm;
