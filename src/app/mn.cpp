/*
 * Main window and its start-up helpers. Its create handler finds a temporary folder from the
 * environment (TEMP, else TMPDIR, else /tmp), loads the settings file and prepares a private work
 * folder. On first activation it sets up and connects the database connections, reads the badging
 * and parameter tables, turns the command-line switches into globals, and then either logs on the
 * user code given with /USERID= or shows the logon dialog. Each of the left column's six picture
 * areas presses a hidden button whose handler finds a training window by object name and shows it
 * modally. The column stays disabled, and drawn grey, until a logon or a command-line user code
 * enables it.
 */
#include "app/mn.h"

#include "data/DataMod.h"
#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "frame/vLogon.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Jpeg.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"
#include "records/History.h"
#include "records/InternalCourse.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

extern char** environ;

TfrmMain* frmMain = nullptr;
bool FirstActivate = false;
QString ParamUserID;
QString ParamCourseCode;
bool ParamCourse = false;
bool ParamShowHistory = false;
bool ParamShowCalendar = false;
bool ParamShowTrainRequest = false;
QString TempFolder;

namespace {

const QColor kPanelColour = ui::fromBGR(0x80FFFF);

// One left-column button: its vertical band in the column, the hint used both as tooltip and as
// the tile's caption, and the object names and caption of its picture and of its hidden button.
struct ClickArea
{
    int top;
    int height;
    const char* hint;
    const char* image;
    const char* button;
    const char* caption;
};

// Neighbouring bands overlap by one pixel (0–65, then from 64), and the last ends at 361, within
// the column's 492-pixel height. buildLayout indexes its images, buttons and handlers by the same
// position, so the order here must match theirs.
const ClickArea kAreas[] = {
    {0, 65, "Training Calendar", "Image3", "ViewCalendarButton", "View Calendar"},
    {64, 57, "Employee Training History", "Image4", "ViewHistoryButton", "View History"},
    {120, 65, "Request For Training", "Image5", "TrainRequestButton", "Training Request"},
    {184, 57, "Forms And Templates", "Image6", "TemplateButton", "Training Templates"},
    {240, 65, "Conduct Internal Training", "Image7", "CourseButton", "Do Internal Course"},
    {304, 57, "Reports", "Image8", "ReportButton", "Reports"},
};

// The left column's picture: one tile per button, one under the other; grey while the buttons do not work.
QImage buttonTiles(bool enabled)
{
    // 177 by 492 matches the width of Panel3 and the geometry of Image2, which shows this picture.
    QImage image(177, 492, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Arial"), 10, QFont::Bold);
    p.setFont(font);
    for (const ClickArea& area : kAreas) {
        // Each tile is inset 6 pixels at the sides and 4 at the band's top and bottom: the first
        // band (top 0, height 65) gives a tile from y 4 to y 61, 165 pixels wide.
        const QRectF tile(6, area.top + 4, 165, area.height - 8);
        QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
        gradient.setColorAt(0, enabled ? QColor(0x3A, 0x6E, 0xA5) : QColor(0xC8, 0xC8, 0xC8));
        gradient.setColorAt(1, enabled ? QColor(0x1F, 0x4E, 0x79) : QColor(0xA8, 0xA8, 0xA8));
        p.setPen(QPen(enabled ? QColor(0x16, 0x3A, 0x5C) : QColor(0x90, 0x90, 0x90), 1));
        p.setBrush(gradient);
        p.drawRoundedRect(tile, 8, 8);
        // The caption keeps clear of the rounded border, on two lines where one is too narrow.
        p.setPen(enabled ? QColor(Qt::white) : QColor(0xE8, 0xE8, 0xE8));
        p.drawText(tile.adjusted(8, 3, -8, -3), Qt::AlignCenter | Qt::TextWordWrap, QString::fromLatin1(area.hint));
    }
    return image;
}

// lstat rather than stat, so a symbolic link counts as no folder even when it points at one; the
// folder must also belong to the effective user.
bool isPrivateFolder(const QString& folder)
{
    struct stat info
    {
    };
    if (lstat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

// Creates the folder (mode 0700) or checks that an existing one is the user's own, and closes it to others.
bool makePrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // An entry that already exists (EEXIST) goes on to the ownership check; any other mkdir
    // failure ends with false.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    if (!isPrivateFolder(folder))
        return false;
    // Narrows a folder that existed with wider rights; the result of chmod is not checked.
    chmod(path.constData(), 0700);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

QString TemporaryFolderSetting(const QStringList& environment)
{
    // When there are several, the last TEMP entry wins, as does the last non-empty TMPDIR.
    // Example: {"TMPDIR=/var/tmp"} gives "/var/tmp"; a list with neither entry gives "/tmp".
    QString value;
    bool found = false;
    for (const QString& line : environment) {
        if (line.startsWith(QStringLiteral("TEMP="))) {
            value = line.mid(5);
            found = true;
        }
    }
    // A TEMP entry decides, even an empty one (which gives no temporary folder).
    if (found)
        return value;
    for (const QString& line : environment)
        if (line.startsWith(QStringLiteral("TMPDIR=")) && line.size() > 7)
            value = line.mid(7);
    return value.isEmpty() ? QStringLiteral("/tmp") : value;
}

// An empty or relative path gives an empty string, which FindTempFolderIn treats as no folder.
// Canonicalising resolves links and dot segments; a path that does not exist comes back unchanged,
// and a trailing slash survives resolution.
QString ExpandLongPath(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QString();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty())
        return path;
    return path.endsWith(u'/') && !canonical.endsWith(u'/') ? canonical + u'/' : canonical;
}

bool FolderWriteTest(const QString& folder, const QString& line)
{
    // The folder must end in a slash, since the file name template is appended to it directly.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // A file of our own, made with O_EXCL: never one that somebody else planted under a fixed name.
    QTemporaryFile file(folder + QStringLiteral("vask-test-XXXXXX.TXT"));
    // The test file is deleted when it goes out of scope, so a passing test leaves nothing behind.
    file.setAutoRemove(true);
    if (!file.open())
        return false;
    // Written in the local 8-bit encoding, with a newline added.
    const QByteArray bytes = line.toLocal8Bit() + "\n";
    // Passing needs the whole line written and flushed; a full disk or a read-only folder fails
    // here or at open.
    const bool ok = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return ok;
}

// The raw setting is what the test file holds; the expanded, slash-ended path is what is returned.
// Any failure gives an empty string, which PrepareWorkFolder replaces with FallbackFolder().
QString FindTempFolderIn(const QStringList& environment)
{
    const QString raw = TemporaryFolderSetting(environment);
    QString folder = ExpandLongPath(raw);
    if (folder.isEmpty())
        return QString();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    if (!FolderWriteTest(folder, raw))
        return QString();
    return folder;
}

QString PrepareWorkFolder(const QString& tempFolder)
{
    QString folder = tempFolder.isEmpty() ? FallbackFolder() : tempFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // When the chosen folder fails the write test FallbackFolder() is tried; if that fails too the
    // user is told, and the work folder is still set up below it.
    if (!FolderWriteTest(folder, QStringLiteral("TEST"))) {
        folder = FallbackFolder();
        if (!FolderWriteTest(folder, QStringLiteral("TEST")))
            ui::Messages::plain(QStringLiteral("Temporary Directory is INVALID"));
    }
    QString work = folder + QStringLiteral("Ruvizized/");
    // In a shared folder another user may own a folder of that name: the user's own home folder is used then.
    if (!makePrivateFolder(work) && folder != FallbackFolder()) {
        work = FallbackFolder() + QStringLiteral("Ruvizized/");
        makePrivateFolder(work);
    }
    // Made below whichever work folder was settled on; its own result is ignored.
    makePrivateFolder(work + QStringLiteral("HEPROC_files/"));
    return work;
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// The at most 20 characters that follow the switch in the argument, cut before the first blank among them.
QString switchValue(const QString& argument, qsizetype at, const QString& name)
{
    // Example: "/USERID=AB12 /SHOWHISTORY" with the switch at 0 gives "AB12"; a value with no
    // blank among its first 20 characters is cut to 20.
    QString value = argument.mid(at + name.size(), 20);
    const qsizetype blank = value.indexOf(u' ');
    if (blank >= 0)
        value.truncate(blank);
    return value;
}

} // namespace

// Index 0, the program path, is skipped. Switches are matched anywhere in an argument and
// case-sensitively, so one argument can carry several; a later /USERID= or /COURSECODE= replaces
// an earlier one, and any /COURSECODE= sets Course even with an empty code.
TCommandLineSwitches ParseCommandLine(const QStringList& arguments)
{
    const QString userId = QStringLiteral("/USERID=");
    const QString courseCode = QStringLiteral("/COURSECODE=");
    TCommandLineSwitches switches;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.contains(QStringLiteral("/SHOWHISTORY")))
            switches.ShowHistory = true;
        if (argument.contains(QStringLiteral("/SHOWCALENDAR")))
            switches.ShowCalendar = true;
        if (argument.contains(QStringLiteral("/SHOWTRAINREQUEST")))
            switches.ShowTrainRequest = true;
        if (const qsizetype at = argument.indexOf(userId); at >= 0)
            switches.UserID = switchValue(argument, at, userId);
        if (const qsizetype at = argument.indexOf(courseCode); at >= 0) {
            switches.Course = true;
            switches.CourseCode = switchValue(argument, at, courseCode);
        }
    }
    return switches;
}

// ---------------------------------------------------------------------------------------------------------------

TfrmMain::TfrmMain(QWidget* parent)
    : TfrmVBase(parent)
{
    // Registers the compiled-in pictures before buildLayout reads the main picture from them.
    Q_INIT_RESOURCE(app);
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("VASK Ordavia    Module for Training     Version 210513"));
    buildLayout();
    SetClientSize(782, 532);
    // Kept for FormActivate, which parses the switches only on the first activation.
    CommandLine = QCoreApplication::arguments();
    // Lets eventFilter hold back status-bar clicks until the parameters exist and redraw the tiles
    // whenever Panel1 is enabled or disabled.
    BaseStatusBar->installEventFilter(this);
    Panel1->installEventFilter(this);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildLayout()
{
    // The body stacks a 33-pixel top strip holding the close button over Panel1, which takes all
    // the remaining height.
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QFrame(Body());
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setFixedHeight(33);
    ExitButton = new QToolButton(Panel2);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    ExitButton->setGeometry(724, 4, 25, 25);
    ExitButton->setText(QStringLiteral("X"));
    ExitButton->setToolTip(QStringLiteral("Close Me"));
    ExitButton->setAutoRaise(true);
    connect(ExitButton, &QToolButton::clicked, this, ui::guard([this] { ExitButtonClick(); }));
    layout->addWidget(Panel2);

    Panel1 = new QFrame(Body());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, kPanelColour);
    Panel1->setPalette(pal);
    layout->addWidget(Panel1, 1);
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(177);
    Panel3->setAutoFillBackground(true);
    Panel3->setPalette(pal);
    row->addWidget(Panel3);

    // Fills the part of Panel1 to the right of the 177-pixel column, its picture centred.
    Image1 = new ui::ImageBox(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setCenter(true);
    QFile picture(QStringLiteral(":/app/images/mainpicture.jpg"));
    if (picture.open(QIODevice::ReadOnly))
        Image1->setImage(ui::decodeJpeg(picture.readAll()));
    row->addWidget(Image1, 1);

    // One picture holding all six tiles; the click areas made below lie over it, each covering its
    // band.
    Image2 = new ui::ImageBox(Panel3);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(0, 0, 177, 492);
    Image2->setImage(buttonTiles(true));

    ui::ImageBox** images[] = {&Image3, &Image4, &Image5, &Image6, &Image7, &Image8};
    QPushButton** buttons[]
        = {&ViewCalendarButton, &ViewHistoryButton, &TrainRequestButton, &TemplateButton, &CourseButton, &ReportButton};
    for (size_t i = 0; i < std::size(kAreas); ++i) {
        const ClickArea& area = kAreas[i];
        auto* button = new QPushButton(QString::fromLatin1(area.caption), Panel3);
        button->setObjectName(QString::fromLatin1(area.button));
        // Never shown: only the buttons' clicks are used, pressed from the picture areas and from
        // the command-line switches.
        button->hide();
        *buttons[i] = button;
        auto* image = new ui::ImageBox(Panel3);
        image->setObjectName(QString::fromLatin1(area.image));
        image->setGeometry(0, area.top, 177, area.height);
        image->setCursor(Qt::PointingHandCursor);
        image->setToolTip(QString::fromLatin1(area.hint));
        *images[i] = image;
    }

    // Each click area clicks its hidden button, whose handler does the work.
    using Handler = void (TfrmMain::*)();
    // Entry i belongs with kAreas[i], images[i] and buttons[i]: area i's click goes to its Image
    // handler, button i's click to the handler that opens a window.
    const std::pair<Handler, Handler> handlers[] = {
        {&TfrmMain::Image3Click, &TfrmMain::ViewCalendarButtonClick},
        {&TfrmMain::Image4Click, &TfrmMain::ViewHistoryButtonClick},
        {&TfrmMain::Image5Click, &TfrmMain::TrainRequestButtonClick},
        {&TfrmMain::Image6Click, &TfrmMain::TemplateButtonClick},
        {&TfrmMain::Image7Click, &TfrmMain::CourseButtonClick},
        {&TfrmMain::Image8Click, &TfrmMain::ReportButtonClick},
    };
    for (size_t i = 0; i < std::size(handlers); ++i) {
        const auto [imageClick, buttonClick] = handlers[i];
        connect(*images[i], &ui::ImageBox::clicked, this, ui::guard([this, imageClick] { (this->*imageClick)(); }));
        connect(*buttons[i], &QPushButton::clicked, this, ui::guard([this, buttonClick] { (this->*buttonClick)(); }));
    }

    // Holds the process environment, one entry per line, for FindTempFolder; it is never shown.
    Memo1 = new QPlainTextEdit(Panel3);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->hide();
}

void TfrmMain::LoadEnvironment()
{
    Memo1->clear();
    QStringList lines;
    // Reads environ directly, so the entries are the process's at this moment, decoded with the
    // local 8-bit codec.
    for (char** entry = environ; entry && *entry; ++entry)
        lines << QString::fromLocal8Bit(*entry);
    Memo1->setPlainText(lines.join(u'\n'));
}

void TfrmMain::FindTempFolder()
{
    // Cleared first, so the global stays empty when no folder passes.
    TempFolder.clear();
    LoadEnvironment();
    TempFolder = FindTempFolderIn(Memo1->toPlainText().split(u'\n'));
}

// False only when the settings file did not load; CreateProgramWindows then returns false and
// RunProgram ends with code 1. The temporary folder is found before the settings load, and the
// data wrapper, blob buffer and work folder are made only after a successful load. FirstActivate
// arms the one-time start-up in FormActivate.
bool TfrmMain::FormCreate()
{
    FindTempFolder();
    FirstActivate = true;
    // Relative to the process's current working directory.
    IniFileName = QStringLiteral("./VASK.INI");
    Ini = new CIni();
    if (!Ini->Loaded)
        return false;
    LogonNeeded = true;
    DataWrapper = new TVASKDataWrapper();
    BlobStream = new QByteArray();
    WorkFolder = PrepareWorkFolder(TempFolder);
    return true;
}

void TfrmMain::FormDestroy()
{
    // Pointers are reset after deletion, so a second call deletes nothing.
    delete DataWrapper;
    DataWrapper = nullptr;
    delete BlobStream;
    BlobStream = nullptr;
}

void TfrmMain::FormShow()
{
    ui::maximize(this);
}

void TfrmMain::SetStatus(const QString& text)
{
    // Panel 2 is the one FillStatusPanels later fills; the repaint shows the text at once during
    // blocking database work.
    BaseStatusBar->setPanelText(2, text);
    repaint();
}

void TfrmMain::FormActivate()
{
    if (!FirstActivate)
        return;
    // Cleared before anything else, so a later activation, including one while the logon dialog is
    // open, returns at once.
    FirstActivate = false;
    // The picture buttons work only once there is a connection, the parameters and a logged-on user; an
    // activation that stops early leaves them off.
    Panel1->setEnabled(false);

    const TheDB& settings = Ini->DB;
    TVASKConnection* connections[] = {DataWrapper->Connection0, DataWrapper->Connection1, DataWrapper->Connection2,
                                      DataWrapper->Connection3, DataWrapper->Connection6};
    // Every connection is set up with the same settings before any of them connects.
    for (TVASKConnection* connection : connections)
        connection->Setup(settings.DBtype, settings.Host, settings.Database, settings.User);
    for (TVASKConnection* connection : connections)
        connection->Connect();

    // False only when a badging query threw; the window then stays disabled and the parameters are
    // never read.
    if (!ReadBadging()) {
        ui::Messages::plain(QStringLiteral("Database not yet converted. Contact VASK."));
        return;
    }

    // The V_PARM query is opened and its first row fetched just before CParm is built.
    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT * FROM V_PARM"));
    q->PrepareSQL();
    q->Execute();
    q->Fetch();

    auto parameters = std::make_unique<CParm>();
    if (!parameters->Loaded)
        return; // the loader has ended the program
    // Set only after a successful load; while Parm is null, eventFilter swallows status-bar
    // clicks.
    Parm = parameters.release();

    const TCommandLineSwitches switches = ParseCommandLine(CommandLine);
    ParamUserID = switches.UserID;
    ParamCourseCode = switches.CourseCode;
    // OR-ing keeps any switch the globals already held before this point.
    ParamCourse = ParamCourse || switches.Course;
    ParamShowHistory = ParamShowHistory || switches.ShowHistory;
    ParamShowCalendar = ParamShowCalendar || switches.ShowCalendar;
    ParamShowTrainRequest = ParamShowTrainRequest || switches.ShowTrainRequest;

    // A user code on the command line replaces the logon dialog entirely.
    if (!ParamUserID.isEmpty()) {
        LogonFromCommandLine();
        return;
    }
    if (!LogonNeeded)
        return;
    ShowLogon(this, 3);
    LogonNeeded = false;
    repaint();
    // A cancelled or failed logon closes the window, which ends the program through closeEvent.
    if (!LoggedOn) {
        close();
        return;
    }
    Panel1->setEnabled(true);
    Greet(false);
    FillStatusPanels();
}

bool TfrmMain::ReadBadging()
{
    try {
        TVASKQuery* q = DataWrapper->Query0;
        q->CloseSQL();
        q->SetSQLText(QStringLiteral("SELECT BADGING FROM M_MODULE_V4"));
        q->PrepareSQL();
        q->Execute();
        // No row, or any value but "Y", leaves badging off and still counts as success.
        if (!q->Fetch() || q->FieldString(1) != QStringLiteral("Y"))
            return true;
        BadgingOn = true;
        q->CloseSQL();
        q->SetSQLText(QStringLiteral("SELECT * FROM M_BADGE "));
        q->PrepareSQL();
        q->Execute();
        if (!q->Fetch())
            return true;
        BadgeName = q->FieldString(1);
        // Fields are taken by position (name first, picture file fourth) from the table's own
        // column order, since the query selects every column.
        BadgePictureFile = q->FieldString(4);
        const QString picture = Ini->DataPaths.Badgepath + BadgePictureFile;
        // A file, not the folder itself when the row names no picture.
        if (QFileInfo(picture).isFile())
            Image1->loadFromFile(picture);
        if (!BadgeName.isEmpty())
            setWindowTitle(BadgeName + windowTitle().mid(4));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TfrmMain::LogonFromCommandLine()
{
    CurrentUserID = ParamUserID;
    // A start on behalf of a user goes on quietly when anything fails; what was reached so far stays.
    try {
        SetStatus(QStringLiteral("Logging on to database..."));
        TVASKQuery* q = DataWrapper->Query0;
        q->CloseSQL();
        q->SetSQLText(QStringLiteral("SELECT ThePassword,DisplayName,SecLvl FROM V_USER_V4"));
        // The WHERE clause is appended to the text already set, and the user code is bound as
        // parameter 1 rather than pasted into the SQL.
        q->SetSQLText(q->GetSQLText() + QStringLiteral(" WHERE TheUserid = ?"));
        q->PrepareSQL();
        q->SetParamString(1, CurrentUserID);
        q->Execute();
        SetStatus(QStringLiteral("Validating data..."));
        // A code the user table does not hold: nobody is logged on, yet the window stays usable for that code,
        // each window showing what it has for it.
        if (!q->Fetch()) {
            Panel1->setEnabled(true);
            return;
        }
        CurrentDisplayName = q->FieldString(2);
        CurrentSecLvl = q->FieldInteger(3);
        LoggedOn = true;
        Panel1->setEnabled(true);
        // A course run skips the greeting, since the program quits right after the course.
        if (!ParamCourse)
            Greet(true);
        FillStatusPanels();

        if (ParamCourse) {
            RunCourseFromCommandLine();
            QuitProgram();
        }
        // Only one window opens, checked in the order history, calendar, training request.
        if (ParamShowHistory)
            ViewHistoryButton->click();
        else if (ParamShowCalendar)
            ViewCalendarButton->click();
        else if (ParamShowTrainRequest)
            TrainRequestButton->click();
    } catch (const std::exception&) {
    }
}

void TfrmMain::RunCourseFromCommandLine()
{
    // The course code reaches the course window through this global, set before that window is
    // shown.
    InternalCourseCode = ParamCourseCode;
    ShowTrainingWindow(QStringLiteral("frmInternalCourse"));
}

void TfrmMain::Greet(bool fromCommandLine)
{
    // The badge name takes the place of the fixed name only when badging is on; the tail differs
    // between a command-line start and a dialog logon.
    const QString name = BadgingOn ? BadgeName : QStringLiteral("VASK");
    const QString tail = fromCommandLine ? QStringLiteral(" Training Module.") : QStringLiteral(" Module for Training");
    ui::Messages::information(QStringLiteral("Greetings, ") + CurrentDisplayName + QStringLiteral(", Welcome to the ")
                              + name + tail);
}

void TfrmMain::FillStatusPanels()
{
    // Panels 0 to 2: the user code, the security level as a number, and a ready message.
    BaseStatusBar->setPanelText(0, CurrentUserID);
    BaseStatusBar->setPanelText(1, QString::number(CurrentSecLvl));
    BaseStatusBar->setPanelText(
        2, (BadgingOn ? BadgeName : QStringLiteral("VASK")) + QStringLiteral(" Training Module Ready!"));
}

void TfrmMain::ExitButtonClick()
{
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Reached also from the exit button and from the SIGTERM path in Program.cpp, both of which
    // call close().
    event->accept();
    // Closing the main window ends the program, even with the splash still open.
    QuitProgram();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    TfrmVBase::showEvent(event);
    // The main window asks to be the active window once it is up, so that its first activation comes even
    // where no window manager hands out the focus.
    if (!event->spontaneous())
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !isActiveWindow())
                activateWindow();
        });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Buttons that do nothing must not look as if they worked.
    if (watched == Panel1 && event->type() == QEvent::EnabledChange) {
        const bool on = Panel1->isEnabled();
        // Redraws the whole column in colour or grey and switches the cursor of every click area
        // to match.
        Image2->setImage(buttonTiles(on));
        for (ui::ImageBox* area : {Image3, Image4, Image5, Image6, Image7, Image8})
            area->setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The system-information window reads the parameters: its status-bar click waits until they are there.
    if (watched == BaseStatusBar && !Parm
        && (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick))
        return true;
    return TfrmVBase::eventFilter(watched, event);
}

void TfrmMain::QuitProgram()
{
    // An examination result whose storing had an unknown outcome is looked up a last time.
    if (frmInternalCourse)
        ui::guarded([] { frmInternalCourse->SettleKeptResults(true); });
    // Asks the running event loop to return 0; RunProgram then calls FormDestroy.
    QCoreApplication::exit(0);
}

void TfrmMain::ShowTrainingWindow(const QString& name)
{
    // The first top-level ui::Form with a matching object name is shown modally; a name that
    // matches no window shows nothing and reports nothing.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<ui::Form*>(widget); form && form->objectName() == name) {
            ui::showModal(form);
            return;
        }
}

// Each click area clicks its hidden button.
void TfrmMain::Image3Click()
{
    ViewCalendarButton->click();
}

void TfrmMain::Image4Click()
{
    ViewHistoryButton->click();
}

void TfrmMain::Image5Click()
{
    TrainRequestButton->click();
}

void TfrmMain::Image6Click()
{
    TemplateButton->click();
}

void TfrmMain::Image7Click()
{
    CourseButton->click();
}

void TfrmMain::Image8Click()
{
    ReportButton->click();
}

// One place per button where its window is shown.
void TfrmMain::ViewCalendarButtonClick()
{
    ShowTrainingWindow(QStringLiteral("frmTrainCalendar"));
}

void TfrmMain::ViewHistoryButtonClick()
{
    // The history window opens on the current user's code; after a command-line start with a code
    // the user table lacks, it is that code.
    HistoryUserID = CurrentUserID;
    ShowTrainingWindow(QStringLiteral("frmHistory"));
}

void TfrmMain::TrainRequestButtonClick()
{
    ShowTrainingWindow(QStringLiteral("frmTrainRequest"));
}

void TfrmMain::TemplateButtonClick()
{
    ShowTrainingWindow(QStringLiteral("frmTemplates"));
}

void TfrmMain::CourseButtonClick()
{
    ShowTrainingWindow(QStringLiteral("frmInternalCourseList"));
}

void TfrmMain::ReportButtonClick()
{
    ShowTrainingWindow(QStringLiteral("frmReports"));
}
