/*
 * Builds a read-only window of six tabs with machine, settings, version and print-option facts,
 * and refills it on each showing. The constructor lays out every tab at fixed coordinates through
 * builder methods. Through addValue, each builder registers its value labels by name in m_values,
 * and its check boxes in m_checks. FormShow then writes text only by name, through setValue. The
 * Basic Information groups keep their designed rectangles, so layoutBasicInformation can fit them
 * again whenever that tab is resized, which the event filter watches, and again after FormShow
 * replaces the texts.
 */
#include "frame/VSystemInfo.h"

#include "data/GParm.h"
#include "frame/UVersionInfo.h"
#include "platform/sysinfo/SysInfo.h"
#include "platform/ui/Messages.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// Global instance; the status bar handler in vBase does nothing while it is null.
TfrmSystemInfo* frmSystemInfo = nullptr;

namespace {

// Height of every caption and value label; Basic Information and INI Settings also step their rows
// by it.
constexpr int kRow = 16;
// "Basic Information": captions right-aligned up to about 113, values from 128.
constexpr int kCaptionLeft = 1;
constexpr int kCaptionRight = 113;
// Each fact's value width is its group's width less this and a 6-pixel right margin.
constexpr int kValueLeft = 128;
// Space between two groups of one column.
constexpr int kGroupGap = 7;

// Creates a group box at absolute coordinates in parent; only layoutBasicInformation moves a box
// afterwards.
QGroupBox* group(QWidget* parent, const QString& title, int left, int top, int width, int height)
{
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(left, top, width, height);
    return box;
}

// Makes a read-only text box that fills parent through a zero-margin layout, so it follows the
// sheet's size. Each call installs a layout on parent, so one parent serves one memo.
QPlainTextEdit* memo(QWidget* parent, const QString& name)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    // Lines never wrap and both scroll bars stay on, so long environment strings and printer names
    // scroll sideways instead.
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m);
    return m;
}

} // namespace

TfrmSystemInfo::TfrmSystemInfo(QWidget* parent)
    : TfrmVSuperBase(parent)
{
    setWindowTitle(QStringLiteral("System Information"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    setFont(font);
    // Group titles sit on the frame line, so that rows from the top of each group stay inside its frame.
    // With a style sheet the fonts are given there too, since it takes over from the widgets' own fonts.
    setStyleSheet(QStringLiteral("QWidget { font-family: Arial; font-size: 11px; }"
                                 "QLabel#Label1 { font-size: 24px; font-weight: bold; }"
                                 "QLabel[heading=\"true\"] { font-weight: bold; }"
                                 "QGroupBox { border: 1px solid palette(mid); margin-top: 6px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 7px; padding: 0 2px; }"));
    // The size matches the two panels below: a 33-pixel title strip and a 563 - 33 = 530-pixel tab
    // area.
    resize(764, 563);
    move(187, 187);

    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setGeometry(0, 0, 764, 33);
    auto* Label1 = new QLabel(QStringLiteral("System Information"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    // The width is 760 - 23 - 8 = 729, so the title ends at 731, left of the exit button, which
    // starts at 764 - 23 - 5 = 736.
    Label1->setGeometry(2, 2, 760 - 23 - 8, 29);
    cmdExit = new QToolButton(Panel1);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setToolTip(QStringLiteral("Exit"));
    cmdExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    cmdExit->setAutoRaise(true);
    cmdExit->setGeometry(764 - 23 - 5, 5, 23, 23);
    // The exit button's click is routed to cmdExitClick, which closes the window.
    connect(cmdExit, &QToolButton::clicked, this, ui::guard([this] { cmdExitClick(); }));

    auto* Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 33, 764, 563 - 33);
    PageControl2 = new QTabWidget(Panel2);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    PageControl2->setGeometry(0, 0, 764, 563 - 33);

    // Object names and captions of the six tabs. The order fixes the sheet indexes that the
    // builder calls below rely on.
    const std::pair<const char*, const char*> tabs[] = {{"TabSheet3", "Basic Information"},
                                                        {"TabSheet4", "INI Settings"},
                                                        {"TabSheet5", "Printers and Basic Environment"},
                                                        {"TabSheet6", "Sending screen"},
                                                        {"TabSheet7", "EXE Information"},
                                                        {"TabSheet8", "Global Parameters"}};
    QList<QWidget*> sheets;
    for (const auto& [name, caption] : tabs) {
        // Created without a parent; addTab takes the sheet into the tab widget.
        auto* sheet = new QWidget;
        sheet->setObjectName(QString::fromLatin1(name));
        PageControl2->addTab(sheet, QString::fromLatin1(caption));
        sheets << sheet;
    }
    // Each builder gets its sheet by position: 0 is Basic Information and 5 is Global Parameters.
    buildBasicInformation(sheets[0]);
    buildIniSettings(sheets[1]);
    buildPrintersAndEnvironment(sheets[2]);
    buildSendingScreen(sheets[3]);
    buildExeInformation(sheets[4]);
    buildGlobalParameters(sheets[5]);

    // Created last. Its constructor reads the running program's version values once, and FormShow
    // copies them to EXE Information on every showing.
    VersionInfo1 = new TVersionInfo(this);
    VersionInfo1->setObjectName(QStringLiteral("VersionInfo1"));
}

// Creates a caption spanning captionLeft to captionRight and a value label starting at valueLeft,
// both one row high at top. It registers the value by name for setValue and valueLabel. A second
// call with the same name replaces the earlier map entry. When captionLabel is given, it receives
// the caption so the caller can move it later.
QLabel* TfrmSystemInfo::addValue(QWidget* parent, const QString& caption, const QString& name, int captionLeft,
                                 int captionRight, int valueLeft, int top, int valueWidth, QLabel** captionLabel)
{
    auto* label = new QLabel(caption, parent);
    // Plain text keeps paths or names with angle brackets from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(captionLeft, top, captionRight - captionLeft, kRow);
    auto* value = new QLabel(parent);
    value->setObjectName(name);
    value->setTextFormat(Qt::PlainText);
    value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    value->setGeometry(valueLeft, top, valueWidth, kRow);
    m_values.insert(name, value);
    if (captionLabel)
        *captionLabel = label;
    return value;
}

// Writes text into the registered value label; a name that was never registered is ignored.
void TfrmSystemInfo::setValue(const QString& name, const QString& text)
{
    if (QLabel* label = m_values.value(name)) {
        label->setText(text);
        // A value wider than its place shows whole in its hint.
        label->setToolTip(label->fontMetrics().horizontalAdvance(text) > label->width() ? text : QString());
    }
}

// Builds five groups in two columns, with left edges at 8 and 256. Each group is recorded with its
// designed rectangle and its caption/value pairs in m_factGroups.
void TfrmSystemInfo::buildBasicInformation(QWidget* tab)
{
    m_basicTab = tab;
    // Without this filter the groups would keep their construction-time sizes when the tab changes
    // size.
    tab->installEventFilter(this);
    struct Fact
    {
        const char* caption;
        const char* name;
    };
    // Adds one row per fact, starting 16 pixels below the group's top so it clears the title. A
    // value gets the group width less 128 and a 6-pixel margin, for example 241 - 128 - 6 = 107
    // pixels in Memory.
    auto fill = [this](QGroupBox* box, std::initializer_list<Fact> facts) {
        FactGroup g {box, box->geometry(), {}};
        int top = 16;
        for (const Fact& f : facts) {
            QLabel* caption = nullptr;
            QLabel* value = addValue(box, QString::fromLatin1(f.caption), QString::fromLatin1(f.name), kCaptionLeft,
                                     kCaptionRight, kValueLeft, top, box->width() - kValueLeft - 6, &caption);
            // Word wrap lets layoutBasicInformation give a long value several lines instead of
            // cutting it off.
            value->setWordWrap(true);
            g.rows.append(std::make_pair(caption, value));
            top += kRow;
        }
        // Kept in build order, which runs top to bottom within each column; layoutBasicInformation
        // stacks groups by relying on that order.
        m_factGroups.push_back(g);
    };
    fill(group(tab, QStringLiteral("Memory"), 8, 0, 241, 137),
         {{"Memory Load", "lMemoryLoad"},
          {"Memory Physical Total", "lMemoryPhysicalTotal"},
          {"Memory Physical Free", "lMemoryPhysicalFree"},
          {"Memory Virtual Total", "lMemoryVirtualTotal"},
          {"Memory Virtual Free", "lMemoryVirtualFree"},
          {"Memory Pagefile Total", "lMemoryPagefileTotal"},
          {"Memory Pagefile Free", "lMemoryPagefileFree"}});
    // System has 13 rows ending at 16 + 13 * 16 = 224, inside its designed height of 241.
    fill(group(tab, QStringLiteral("System"), 8, 144, 241, 241),
         {{"Platform", "lPlatform"},
          {"Number of Processors", "lNumberOfProcessors"},
          {"Processor Type", "lProcessorType"},
          {"Screen Height", "lScreenHeight"},
          {"Screen PPi", "lScreenPPi"},
          {"Screen Width", "lScreenWidth"},
          {"Screen Saver Delay", "lScreenSaverDelay"},
          {"Color Depth", "lColorDepth"},
          {"Keyboard Speed", "lKeyboardSpeed"},
          {"Free GDI Res", "lFreeGDIRes"},
          {"Free Sys Res", "lFreeSysRes"},
          {"Keyboard Delay", "lKeyboardDelay"},
          {"CAPS Lock State", "lCAPSLockState"}});
    fill(group(tab, QStringLiteral("Regional"), 256, 0, 505, 137),
         {{"Short Time Format", "lShortTimeFormat"},
          {"Short Date Format", "lShortDateFormat"},
          {"Long Date Format", "lLongDateFormat"},
          {"Currency Symbol", "lCurrencySymbol"},
          {"Time Zone Difference", "lTimeZoneDifference"},
          {"Time Zone", "lTimeZone"},
          {"Default Language", "lDefaultLanguage"}});
    // Four rows end at 16 + 4 * 16 = 80, which fits the designed height of 81 exactly, so any
    // wrapped line makes this group grow.
    fill(group(tab, QStringLiteral("Windows"), 256, 144, 505, 81),
         {{"Windows Version", "lWondowsVersion"},
          {"Windows Path", "lWindowsPath"},
          {"Windows System Path", "lWindowsSystemPath"},
          {"Build Number", "lBuildNumber"}});
    // Eight rows end at 16 + 8 * 16 = 144, inside the designed 153.
    fill(group(tab, QStringLiteral("Other"), 256, 232, 505, 153),
         {{"Temp File Name", "lTempFileName"},
          {"Temporary Path", "lTemporaryPath"},
          {"Registered Owner", "lRegisteredOwner"},
          {"Registered Company", "lRegisteredCompany"},
          {"User Name", "lUserName"},
          {"User Company", "lUserCompany"},
          {"Current User", "lCurrentUser"},
          {"Computer Name", "lComputerName"}});
}

// The groups keep their designed places and sizes where they can. A group reaches at most to the right edge of the
// tab (its designed width is wider than the tab that holds it); a value wider than its place wraps onto further
// lines, its group grows to hold them and the groups below it in the column move down.
void TfrmSystemInfo::layoutBasicInformation()
{
    // Every call starts again from the designed rectangles, so repeated calls do not add up
    // growth.
    const int tabWidth = m_basicTab->width();
    QMap<int, int> columnBottom; // by the column's left edge
    for (const FactGroup& g : m_factGroups) {
        int width = g.designed.width();
        // With no tab width yet, the designed width is kept. Otherwise a group ends 2 pixels
        // inside the tab. For example, Regional at 256 in a 756-wide tab gets min(505, 756 - 256 -
        // 2) = 498, leaving its values 498 - 128 - 6 = 364 pixels.
        if (tabWidth > 0)
            width = std::min(width, tabWidth - g.designed.left() - 2);
        const int valueWidth = width - kValueLeft - 6;
        int top = 16;
        for (const auto& [caption, value] : g.rows) {
            const QFontMetrics fm = value->fontMetrics();
            // The text is measured wrapped in an effectively unbounded height. The width is held
            // at least 1 so that a very narrow group still gets a valid rectangle.
            const QRect needed
                = fm.boundingRect(QRect(0, 0, std::max(1, valueWidth), 1 << 20), Qt::TextWordWrap, value->text());
            // One line measures fm.height(), and each further line adds lineSpacing. So the
            // rounded excess divided by lineSpacing, plus one, gives the line count; an empty text
            // still counts as one line.
            const int lines = std::max(1, 1 + qRound(double(needed.height() - fm.height()) / fm.lineSpacing()));
            // The first line keeps the 16-pixel row. With a 13-pixel line spacing, for example, a
            // value on two lines is 16 + 13 = 29 high.
            const int height = kRow + (lines - 1) * fm.lineSpacing();
            caption->setGeometry(kCaptionLeft, top, kCaptionRight - kCaptionLeft, kRow);
            value->setGeometry(kValueLeft, top, valueWidth, height);
            // A single word wider than the column cannot wrap, so the measured width exceeds it
            // and the whole text goes to the tooltip.
            value->setToolTip(needed.width() > valueWidth ? value->text() : QString());
            top += height;
        }
        const int left = g.designed.left();
        // The first group of a column keeps its designed top; a later one starts at least 7 below
        // the bottom of the group above. For example, Memory grown to 146 moves System from 144 to
        // max(144, 146 + 7) = 153.
        const int groupTop = columnBottom.contains(left)
            ? std::max(g.designed.top(), columnBottom.value(left) + kGroupGap)
            : g.designed.top();
        // The designed height holds its rows; a grown group leaves a little room under its last row.
        const int height = top + 1 <= g.designed.height() ? g.designed.height() : top + 5;
        // Memory's seven single-line rows end at 16 + 7 * 16 = 128, and since 129 <= 137 the box
        // stays 137 high. With one row wrapped to 29, the rows end at 141, so the box becomes 146.
        g.box->setGeometry(left, groupTop, width, height);
        // Records where this column now ends, for the next group with the same left edge.
        columnBottom.insert(left, groupTop + height);
    }
}

// Fits Basic Information again whenever its sheet is resized. The event still goes on to the base
// filter, so nothing is swallowed.
bool TfrmSystemInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_basicTab && event->type() == QEvent::Resize)
        layoutBasicInformation();
    return TfrmVSuperBase::eventFilter(watched, event);
}

// Lists the settings file's sections as bold headings, with their keys as caption/value rows, all
// inside one untitled box.
void TfrmSystemInfo::buildIniSettings(QWidget* tab)
{
    auto* box = group(tab, QString(), 8, 0, 745, 492);
    int top = 8;
    auto heading = [&](const char* text) {
        auto* label = new QLabel(QString::fromLatin1(text), box);
        // Sets the dynamic property that the style sheet's heading rule matches to make the label
        // bold.
        label->setProperty("heading", true);
        label->setGeometry(16, top, 200, kRow);
        top += kRow;
    };
    auto key = [&](const char* caption, const char* name) {
        // Values run from 160 to 737, 8 pixels inside the 745-wide box.
        addValue(box, QString::fromLatin1(caption), QString::fromLatin1(name), 24, 150, 160, top, 745 - 160 - 8);
        top += kRow;
    };
    heading("[Database]");
    key("DBType", "lDBType");
    key("Host", "lHost");
    key("Database", "ldatabase");
    heading("[DataPaths]");
    key("DataPath", "lDataPath");
    key("BMPPath", "lBMPPath");
    key("FlowPath", "lFlowPath");
    key("IMPPath", "lIMPPath");
    key("BitMapPath", "lBitMapPath");
    key("ArchivePath", "lArchivePath");
    key("ExplorerPath", "lExplorerPath");
    key("ServerName", "lServerName");
    key("ApplicationPath", "lApplicationPath");
    key("AddendumPath", "lAddendumPath");
    key("BlankTemplate", "lBlankTemplate");
    key("ShelvanePath", "lShelvanePath");
    key("BadgePath", "lBadgePath");
    key("DictionaryPath", "lDictionaryPath");
    heading("[SysEnv]");
    key("LiteSQLName", "lLiteSQLName");
    key("DOSStartScript", "lDOSStartScript");
    key("DOSEndScript", "lDOSEndScript");
    key("PathShareName", "lPathShareName");
    key("PathShareDrive", "lPathShareDrive");
    key("LiteDBType", "lLiteDBType");
    key("CreateIcon", "lCreateIcon");
    key("UnmapDrive", "lUnmapDrive");
    // Three headings and 25 keys end at 8 + 28 * 16 = 456, inside the box's height of 492.
    key("UnmapDriveBeforeMap", "lUnmapDriveBeforeMap");
}

// Nests a second tab widget that fills the sheet, with one memo for printers and one for
// environment strings; FormShow refills both.
void TfrmSystemInfo::buildPrintersAndEnvironment(QWidget* tab)
{
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(tab);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    auto* TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Printers"));
    mPrinters = memo(TabSheet1, QStringLiteral("mPrinters"));
    auto* TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Basic Environment Options"));
    mBasicEnvironmentOptions = memo(TabSheet2, QStringLiteral("mBasicEnvironmentOptions"));
}

// Two rows 24 pixels apart, which FormShow fills from SendingCaption and SendingCodeName.
void TfrmSystemInfo::buildSendingScreen(QWidget* tab)
{
    addValue(tab, QStringLiteral("Caption"), QStringLiteral("lCaption"), 8, 96, 104, 48, 640);
    addValue(tab, QStringLiteral("Screen Name"), QStringLiteral("lCodeName"), 8, 96, 104, 72, 640);
}

// Ten rows 24 pixels apart, from 24 down to 240, filled from VersionInfo1 in the same order.
void TfrmSystemInfo::buildExeInformation(QWidget* tab)
{
    const std::pair<const char*, const char*> rows[] = {{"Company Name:", "lCompanyName"},
                                                        {"File Description:", "lFileDescription"},
                                                        {"File Version:", "lFileVersion"},
                                                        {"Internal Name:", "lInternalName"},
                                                        {"Legal Copyright:", "lLegalCopyright"},
                                                        {"Legal Trademarks:", "lLegalTrademarks"},
                                                        {"Original File name:", "lOriginalFileName"},
                                                        {"Product Name:", "lProductName"},
                                                        {"Product Version:", "lProductVersion"},
                                                        {"Comments:", "lComments"}};
    int top = 24;
    for (const auto& [caption, name] : rows) {
        addValue(tab, QString::fromLatin1(caption), QString::fromLatin1(name), 8, 110, 120, top, 620);
        top += 24;
    }
}

// The check boxes are disabled, so the print options can be seen but not toggled. Each is
// registered by name in m_checks for FormShow.
void TfrmSystemInfo::buildGlobalParameters(QWidget* tab)
{
    auto* box = group(tab, QStringLiteral("Printer Options"), 40, 32, 153, 265);
    const std::pair<const char*, const char*> boxes[] = {{"CheckPrintTitle", "Print Title"},
                                                         {"CheckPrintRevno", "Print RevNo"},
                                                         {"CheckPrintHDR1", "Print Header Line 1"},
                                                         {"CheckPrintHDR2", "Print Header Line 2"},
                                                         {"CheckPrintEffDate", "Print Effective Date"},
                                                         {"CheckPrintRevDate", "Print Revision Date"},
                                                         {"CheckPrintPrepBy", "Print Prepared By"},
                                                         {"CheckPrintAppBy", "Print Approved By"},
                                                         {"CheckPrintFullkey", "Print Fullkey"},
                                                         {"CheckPrintLogo", "Print LOGO"}};
    int top = 24;
    for (const auto& [name, caption] : boxes) {
        auto* check = new QCheckBox(QString::fromLatin1(caption), box);
        check->setObjectName(QString::fromLatin1(name));
        check->setEnabled(false);
        // The last box sits at 24 + 9 * 24 = 240 and ends at 257, inside the group's height of
        // 265.
        check->setGeometry(16, top, 130, 17);
        m_checks.insert(QString::fromLatin1(name), check);
        top += 24;
    }
}

// Called from showing(). Refreshes every tab from its current source, then fits Basic Information
// again, since new texts do not trigger the resize filter.
void TfrmSystemInfo::FormShow()
{
    // Without global parameters, the check boxes keep whatever state they last had.
    if (Parm) {
        const std::pair<const char*, bool> flags[]
            = {{"CheckPrintTitle", Parm->bPRINT_TITLE},     {"CheckPrintRevno", Parm->bPRINT_REVNO},
               {"CheckPrintHDR1", Parm->bPRINT_HDR1},       {"CheckPrintHDR2", Parm->bPRINT_HDR2},
               {"CheckPrintEffDate", Parm->bPRINT_EFFDATE}, {"CheckPrintRevDate", Parm->bPRINT_REVDATE},
               {"CheckPrintPrepBy", Parm->bPRINT_PREPBY},   {"CheckPrintAppBy", Parm->bPRINT_APPBY},
               {"CheckPrintFullkey", Parm->bPRINT_FULLKEY}, {"CheckPrintLogo", Parm->bPRINT_LOGO}};
        // Every name here matches one inserted by buildGlobalParameters, so each lookup finds its
        // box.
        for (const auto& [name, on] : flags)
            m_checks.value(QString::fromLatin1(name))->setChecked(on);
    }

    // VersionInfo1 is created in the constructor, so it is set whenever this runs.
    const TVersionInfo& v = *VersionInfo1;
    setValue(QStringLiteral("lCompanyName"), v.CompanyName);
    setValue(QStringLiteral("lFileDescription"), v.FileDescription);
    setValue(QStringLiteral("lFileVersion"), v.FileVersion);
    setValue(QStringLiteral("lInternalName"), v.InternalName);
    setValue(QStringLiteral("lLegalCopyright"), v.LegalCopyright);
    setValue(QStringLiteral("lLegalTrademarks"), v.LegalTradeMarks);
    setValue(QStringLiteral("lOriginalFileName"), v.OriginalFilename);
    setValue(QStringLiteral("lProductName"), v.ProductName);
    setValue(QStringLiteral("lProductVersion"), v.ProductVersion);
    setValue(QStringLiteral("lComments"), v.Comments);

    // The opener sets these just before showing. If they are left unchanged, they repeat the
    // previous opener's window.
    setValue(QStringLiteral("lCaption"), SendingCaption);
    setValue(QStringLiteral("lCodeName"), SendingCodeName);

    // Machine facts are read afresh on every showing.
    const sysinfo::MachineFacts f = sysinfo::readMachineFacts();
    const sysinfo::MemoryFacts& m = f.Memory;
    setValue(QStringLiteral("lMemoryLoad"), m.MemoryLoaded);
    setValue(QStringLiteral("lMemoryPhysicalTotal"), m.MemPhysTotal);
    setValue(QStringLiteral("lMemoryPhysicalFree"), m.MemPhysFree);
    setValue(QStringLiteral("lMemoryVirtualTotal"), m.MemVirtTotal);
    setValue(QStringLiteral("lMemoryVirtualFree"), m.MemVirtFree);
    setValue(QStringLiteral("lMemoryPagefileTotal"), m.MemPageTotal);
    setValue(QStringLiteral("lMemoryPagefileFree"), m.MemPageFree);
    setValue(QStringLiteral("lPlatform"), f.Platform);
    setValue(QStringLiteral("lNumberOfProcessors"), f.ProcessorNumber);
    setValue(QStringLiteral("lProcessorType"), f.ProcessorType);
    setValue(QStringLiteral("lScreenHeight"), f.ScreenHeight);
    setValue(QStringLiteral("lScreenPPi"), f.ScreenPPi);
    setValue(QStringLiteral("lScreenWidth"), f.ScreenWidth);
    setValue(QStringLiteral("lScreenSaverDelay"), f.ScreenSaverDelay);
    setValue(QStringLiteral("lColorDepth"), f.ColorDepth);
    setValue(QStringLiteral("lKeyboardSpeed"), f.KeyboardSpeed);
    setValue(QStringLiteral("lFreeGDIRes"), f.FreeGdiRes);
    setValue(QStringLiteral("lFreeSysRes"), f.FreeSysRes);
    setValue(QStringLiteral("lKeyboardDelay"), f.KeyboardDelay);
    setValue(QStringLiteral("lCAPSLockState"), f.CapsLockState);
    setValue(QStringLiteral("lShortTimeFormat"), f.LocaleShortTimeFormat);
    setValue(QStringLiteral("lShortDateFormat"), f.LocaleShortDateFormat);
    setValue(QStringLiteral("lLongDateFormat"), f.LocaleLongDateFormat);
    setValue(QStringLiteral("lCurrencySymbol"), f.LocaleCurrencySymbol);
    setValue(QStringLiteral("lTimeZoneDifference"), f.TimeZoneDiff);
    setValue(QStringLiteral("lTimeZone"), f.TimeZone);
    setValue(QStringLiteral("lDefaultLanguage"), f.DefaultLanguageString);
    setValue(QStringLiteral("lWondowsVersion"), f.VersionWIN);
    setValue(QStringLiteral("lWindowsPath"), f.WinPath);
    setValue(QStringLiteral("lWindowsSystemPath"), f.WinSysPath);
    setValue(QStringLiteral("lBuildNumber"), f.BuildNumber);
    // A new temporary file name is made on each showing from the temporary path.
    setValue(QStringLiteral("lTempFileName"), sysinfo::newTempFileName(f.TempPath));
    setValue(QStringLiteral("lTemporaryPath"), f.TempPath);
    setValue(QStringLiteral("lRegisteredOwner"), f.RegisteredOwner);
    setValue(QStringLiteral("lRegisteredCompany"), f.RegisteredCompany);
    setValue(QStringLiteral("lUserName"), f.RegisteredOwner);
    setValue(QStringLiteral("lUserCompany"), f.RegisteredCompany);
    setValue(QStringLiteral("lCurrentUser"), f.CurrentUser);
    setValue(QStringLiteral("lComputerName"), f.Computername);
    // Must come after the texts are set: line counts and tooltips depend on the values just
    // written, and changing text fires no resize.
    layoutBasicInformation();

    mBasicEnvironmentOptions->clear();
    // The first string of the environment block is not listed.
    mBasicEnvironmentOptions->setPlainText(sysinfo::environmentStrings().mid(1).join(u'\n'));
    mPrinters->clear();
    mPrinters->setPlainText(sysinfo::allPrinters().join(u'\n'));

    // Without settings, the INI rows keep their previous text, which is empty on the first
    // showing.
    if (Ini) {
        const TheDB& db = Ini->DB;
        const TheDataPath& p = Ini->DataPaths;
        const TheSysEnv& e = Ini->SysEnv;
        const std::pair<const char*, QString> values[] = {{"lDBType", db.DBtype},
                                                          {"lHost", db.Host},
                                                          {"ldatabase", db.Database},
                                                          {"lDataPath", p.DataPath},
                                                          {"lBMPPath", p.BMPpath},
                                                          {"lFlowPath", p.FLOWpath},
                                                          {"lIMPPath", p.IMPpath},
                                                          {"lBitMapPath", p.BitmapPath},
                                                          {"lArchivePath", p.ArchivePath},
                                                          {"lExplorerPath", p.ExplorePath},
                                                          {"lServerName", p.ServerName},
                                                          {"lApplicationPath", p.ApplicationPath},
                                                          {"lAddendumPath", p.AddendumPath},
                                                          {"lBlankTemplate", p.BlankTemplate},
                                                          {"lShelvanePath", p.ShelvanePath},
                                                          {"lBadgePath", p.Badgepath},
                                                          {"lDictionaryPath", p.DictionaryPath},
                                                          {"lLiteSQLName", e.LiteSQLName},
                                                          {"lDOSStartScript", e.DOSStartScript},
                                                          {"lDOSEndScript", e.DOSEndScript},
                                                          {"lPathShareName", e.PathShareName},
                                                          {"lPathShareDrive", e.PathShareDrive},
                                                          {"lLiteDBType", db.LiteDBtype},
                                                          {"lCreateIcon", e.CreateIcon},
                                                          {"lUnmapDrive", e.UnmapDrive},
                                                          {"lUnmapDriveBeforeMap", e.UnmapDriveBeforeMap}};
        for (const auto& [name, value] : values)
            setValue(QString::fromLatin1(name), value);
    }

    // Each showing opens on the first tab of both tab widgets.
    PageControl1->setCurrentIndex(0);
    PageControl2->setCurrentIndex(0);
}

// Closes the window; cmdExit's click is routed here.
void TfrmSystemInfo::cmdExitClick()
{
    close();
}
