/*
 * Builds the training calendar window and, on each showing, fills its month grids and colours the
 * current user's planned courses. FormShow resets every day panel, writes each grid's month
 * caption and day numbers from one reading of today, reloads TrainCourses from M_TRAIN_FUTURE, and
 * then marks the courses. The marking finds a course's grid by comparing month captions, so it
 * must run after the filling. FillGrid and MarkCourse both move the shared date engine Calendar1,
 * and MonthCaption reads whichever month it was left on. A day's hint ("CAL=" and the course ids)
 * goes to the course-for-day window, and a month caption opens the monthly summary.
 */
#include "calendar/TrainCalendar.h"

#include "calendar/CourseDay.h"
#include "calendar/MonthSum.h"
#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/dates/Clock.h"
#include "platform/dates/Regional.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

// Cleared and refilled by FormShow and read only by MarkAllCourses.
std::vector<TrainCl> TrainCourses;
TfrmTrainCalendar* frmTrainCalendar = nullptr;

namespace {

// Indexed by grid number, so the order here is the month order that GridOffset assumes; the names
// also form the panels' object names.
const char* const kGridNames[TfrmTrainCalendar::GridCount]
    = {"Prev2", "Prev1", "Now",   "Next1", "Next2",  "Next3",  "Next4", "Next5",
       "Next6", "Next7", "Next8", "Next9", "Next10", "Next11", "Next12"};

// Unless plain, day numbers are 11 px, italic in the Sunday and Saturday columns (1 and 7) and
// bold in the weekday columns.
QFont dayFont(int col, bool plain, const QFont& base)
{
    if (plain)
        return base;
    QFont font = base;
    font.setPixelSize(11);
    if (col == 1 || col == 7)
        font.setItalic(true);
    else
        font.setBold(true);
    return font;
}

// The small bold type of the legends, week-day names and the show/hide panel.
QFont smallBold(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

QLabel* boldLabel(const QString& name, const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setFont(smallBold(label));
    return label;
}

} // namespace

// grid must be 0 .. GridCount - 1; the table is indexed without a check.
QString TfrmTrainCalendar::GridName(int grid)
{
    return QString::fromLatin1(kGridNames[grid]);
}

// Widgets are placed at fixed pixel positions for a 784 x 532 client area; the order of the
// buildGrid calls decides which month lands in which box.
TfrmTrainCalendar::TfrmTrainCalendar(QWidget* parent)
    : TfrmVBase(parent)
{
    setWindowTitle(QStringLiteral("Calendar"));
    SetClientSize(784, 532);
    QWidget* body = Body();

    Panel2 = new QFrame(body);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setFrameShadow(QFrame::Raised);
    Panel2->setGeometry(0, 0, 784, 41);
    calendar::alignTop(Panel2);

    ExitButton = calendar::makeExitButton(Panel2);
    connect(ExitButton, &QToolButton::clicked, this, ui::guard([this] { ExitButtonClick(); }));

    GroupBox1 = new QGroupBox(QStringLiteral("Legends"), Panel2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 0, 464, 39);
    // These are the two colours that MarkGrid gives a day with one course and with more than one.
    const struct
    {
        calendar::Panel** panel;
        const char* name;
        const char* caption;
        QColor color;
        int left;
    } legends[] = {{&Panel122, "Panel122", "Training Calendar", ui::aqua(), 8},
                   {&Panel123, "Panel123", "Training Calendar (Double Booking)", ui::red(), 236}};
    // Each new panel is written back through the member pointer held in the table.
    for (const auto& l : legends) {
        auto* panel = new calendar::Panel(GroupBox1);
        panel->setObjectName(QString::fromLatin1(l.name));
        panel->setCaption(QString::fromLatin1(l.caption));
        panel->setColor(l.color);
        panel->setGeometry(l.left, 18, 220, 15);
        panel->setFont(smallBold(panel));
        *l.panel = panel;
    }

    Button1 = new QPushButton(QStringLiteral("Syncronize Calendar with MS-Outlook"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(480, 2, 240, 21);
    Button1->setEnabled(false);
    Label1 = new QLabel(QStringLiteral("*** Function for future release"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(480, 24, 240, 15);
    QFont italic = Label1->font();
    italic.setItalic(true);
    Label1->setFont(italic);

    GroupBox3 = new QGroupBox(QStringLiteral("This Month"), body);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setGeometry(8, 42, 233, 220);
    buildGrid(2, GroupBox3, 8, 15);

    Panel124 = new calendar::Panel(body);
    Panel124->setObjectName(QStringLiteral("Panel124"));
    Panel124->setGeometry(248, 88, 57, 45);
    Panel124->setFrameShape(QFrame::StyledPanel);
    Panel124->setFrameShadow(QFrame::Raised);
    connect(Panel124, &calendar::Panel::clicked, this, ui::guard([this] { Panel124Click(); }));
    LabelShowHide = boldLabel(QStringLiteral("LabelShowHide"), QStringLiteral("Show"), Panel124);
    Label2 = boldLabel(QStringLiteral("Label2"), QStringLiteral("previous"), Panel124);
    Label3 = boldLabel(QStringLiteral("Label3"), QStringLiteral("2 months"), Panel124);
    // The three labels are stacked 14 px apart, at tops 2, 16 and 30.
    int top = 2;
    for (QLabel* label : {LabelShowHide, Label2, Label3}) {
        label->setGeometry(0, top, 57, 14);
        label->setAlignment(Qt::AlignCenter);
        // A click on a label is the panel's click.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        top += 14;
    }

    GroupPrevious = new QGroupBox(QStringLiteral("Previous 2 Months"), body);
    GroupPrevious->setObjectName(QStringLiteral("GroupPrevious"));
    GroupPrevious->setGeometry(312, 42, 457, 220);
    // Prev1 is placed on the left and the older Prev2 to its right.
    buildGrid(1, GroupPrevious, 10, 15);
    buildGrid(0, GroupPrevious, 234, 15);

    PageControlNextMonths = new QTabWidget(body);
    PageControlNextMonths->setObjectName(QStringLiteral("PageControlNextMonths"));
    PageControlNextMonths->setGeometry(8, 264, 737, 235);
    const struct
    {
        QWidget** sheet;
        const char* name;
        const char* caption;
    } sheets[] = {{&TabSheet13, "TabSheet13", "Next Months (1 - 3)"},
                  {&TabSheet46, "TabSheet46", "Next Months (4 - 6)"},
                  {&TabSheet79, "TabSheet79", "Next Months (7 - 9)"},
                  {&TabSheet1012, "TabSheet1012", "Next Months (10 - 12)"}};
    // Grids are numbered on across the sheets: the first sheet holds 3 to 5 (Next1 to Next3) and
    // the last holds 12 to 14 (Next10 to Next12).
    int grid = 3;
    for (const auto& s : sheets) {
        // Created without a parent; addTab gives it the tab widget as parent.
        auto* sheet = new QWidget();
        sheet->setObjectName(QString::fromLatin1(s.name));
        PageControlNextMonths->addTab(sheet, QString::fromLatin1(s.caption));
        *s.sheet = sheet;
        for (const int left : {10, 250, 490})
            buildGrid(grid++, sheet, left, 4);
    }
}

// A 217 x 201 frame holding a 24 px blue month caption, a row of week-day names, and 6 x 7 day
// panels at a 30 px column and 24 px row pitch from y = 56. For example, column 3, row 2 sits at x
// 62, y 80.
void TfrmTrainCalendar::buildGrid(int grid, QWidget* parent, int left, int top)
{
    const QString g = GridName(grid);
    Grid& cells = m_grids[static_cast<size_t>(grid)];

    cells.frame = new QFrame(parent);
    cells.frame->setObjectName(QStringLiteral("Panel") + g);
    cells.frame->setGeometry(left, top, 217, 201);
    cells.frame->setFrameShape(QFrame::StyledPanel);
    cells.frame->setFrameShadow(QFrame::Raised);

    cells.desc = new calendar::Panel(cells.frame);
    cells.desc->setObjectName(QStringLiteral("Panel") + g + QStringLiteral("Desc"));
    cells.desc->setGeometry(0, 0, 217, 24);
    cells.desc->setColor(QColor(0, 0, 255));
    QPalette descPalette = cells.desc->palette();
    descPalette.setColor(QPalette::WindowText, Qt::white);
    cells.desc->setPalette(descPalette);
    QFont descFont = cells.desc->font();
    descFont.setPixelSize(16);
    descFont.setBold(true);
    cells.desc->setFont(descFont);
    cells.desc->setCursor(Qt::PointingHandCursor);
    calendar::Panel* desc = cells.desc;
    // desc is captured by value so that each caption's click reports its own panel.
    connect(desc, &calendar::Panel::clicked, this, ui::guard([this, desc] { DescPanelClick(desc); }));

    auto* header = new calendar::Panel(cells.frame);
    header->setGeometry(0, 24, 217, 24);
    header->setColor(Qt::white);
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int col = 1; col <= 7; ++col) {
        auto* name = new calendar::Panel(header);
        name->setCaption(QString::fromLatin1(kDays[col - 1]));
        name->setColor(Qt::white);
        QPalette p = name->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 128));
        name->setPalette(p);
        name->setFont(smallBold(name));
        name->setGeometry(2 + 30 * (col - 1), 4, 25, 17);
    }

    // The grid of seven months ahead keeps the window's plain font, as it always has.
    const bool plain = g == QStringLiteral("Next7");
    for (int row = 1; row <= 6; ++row) {
        for (int col = 1; col <= 7; ++col) {
            auto* panel = new calendar::Panel(cells.frame);
            // For example, "PanelNext1XY3_2" is column 3, row 2 of the Next1 grid.
            panel->setObjectName(QStringLiteral("Panel%1XY%2_%3").arg(g).arg(col).arg(row));
            panel->setGeometry(2 + 30 * (col - 1), 56 + 24 * (row - 1), 25, 17);
            panel->setFont(dayFont(col, plain, panel->font()));
            connect(panel, &calendar::Panel::clicked, this, ui::guard([this, panel] { DayPanelClick(panel); }));
            // Stored as [col - 1][row - 1], the layout DayPanel reads.
            cells.days[static_cast<size_t>(col - 1)][static_cast<size_t>(row - 1)] = panel;
        }
    }
}

// grid 0 .. 14, col 1 .. 7, row 1 .. 6; none of these is range-checked.
calendar::Panel* TfrmTrainCalendar::DayPanel(int grid, int col, int row) const
{
    return m_grids[static_cast<size_t>(grid)].days[static_cast<size_t>(col - 1)][static_cast<size_t>(row - 1)];
}

void TfrmTrainCalendar::FormShow()
{
    ui::placeOn800x565(this);
    ui::maximize(this);
    // Today is read once, so that a showing across midnight cannot give its grids different months.
    const QDate today = dates::Clock::current().today();
    // Colours and hints are cleared first; otherwise the marks of an earlier showing would stay,
    // and MarkGrid would read them as existing bookings.
    ResetDayPanels();
    FillAllMonths(today);
    // Each showing starts with the previous months hidden and the toggle label matching that
    // state.
    GroupPrevious->setVisible(false);
    LabelShowHide->setText(QStringLiteral("Show"));

    // Emptied before reading so that courses of an earlier showing are not marked again.
    TrainCourses.clear();
    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    // Columns are read by position: 1 id, 3 title, 7 start date, 9 number of days.
    q->SetSQLText(QStringLiteral("SELECT * FROM M_TRAIN_FUTURE WHERE TrainUserID=? "));
    q->PrepareSQL();
    q->SetParamString(1, CurrentUserID);
    q->Execute();
    while (q->Fetch()) {
        TrainCl course;
        course.TrainID = q->FieldInteger(1);
        course.TrainTitle = q->FieldString(3);
        course.TrainDate = q->FieldString(7);
        course.TrainDays = q->FieldInteger(9);
        TrainCourses.push_back(course);
    }
    // Must come after FillAllMonths, because MarkCourse locates a month by the captions written
    // there.
    MarkAllCourses();
}

void TfrmTrainCalendar::ExitButtonClick()
{
    close();
}

void TfrmTrainCalendar::Panel124Click()
{
    // The box is toggled from its own state and the label from its own text. FormShow sets both
    // together, which keeps them in step.
    GroupPrevious->setVisible(GroupPrevious->isHidden());
    LabelShowHide->setText(LabelShowHide->text() == QStringLiteral("Show") ? QStringLiteral("Hide")
                                                                           : QStringLiteral("Show"));
}

void TfrmTrainCalendar::DayPanelClick(const calendar::Panel* panel)
{
    // The hint is empty for an unmarked day and "CAL=<id>" or "CAL=<id>, <id>, ..." for a marked
    // one.
    frmCourseForDay->LabelID->setText(panel->hint());
    ui::showModal(frmCourseForDay);
}

void TfrmTrainCalendar::DescPanelClick(const calendar::Panel* panel)
{
    const QString caption = panel->caption();
    frmMonthSum->setWindowTitle(QStringLiteral("Monthly Summary - ") + caption);
    // Month and year are parsed back from the caption that MonthCaption wrote.
    MonthSumMonth = frmCommon->MonthFromCaption(caption);
    MonthSumYear = frmCommon->YearFromCaption(caption);
    MonthSumUserID = CurrentUserID;
    ui::showModal(frmMonthSum);
}

void TfrmTrainCalendar::MonthCaption(QString& Text) const
{
    // Reads Calendar1 as last positioned, so callers set the engine to the wanted month first.
    Text = dates::Regional::monthName(Calendar1.month()) + u' ' + QString::number(Calendar1.year());
}

void TfrmTrainCalendar::ResetDayPanels()
{
    for (Grid& grid : m_grids) {
        for (auto& column : grid.days) {
            for (calendar::Panel* panel : column) {
                // btnFace is the unmarked state; MarkGrid treats any colour other than aqua or red
                // as a free day.
                panel->setColor(ui::btnFace());
                panel->setHint(QString());
            }
        }
    }
}

void TfrmTrainCalendar::FillAllMonths(const QDate& today)
{
    // Every showing opens on the first three months ahead.
    PageControlNextMonths->setCurrentWidget(TabSheet13);
    for (int grid = 0; grid < GridCount; ++grid)
        FillGrid(grid, today);
}

void TfrmTrainCalendar::FillGrid(int grid, const QDate& today)
{
    // Each grid starts again from today rather than from the previous grid's month, so the grids
    // are independent of fill order.
    Calendar1.setDate(today);
    // Day 1 first: stepping from the 29th, 30th or 31st must not skip a month.
    Calendar1.setDay(1);
    // Only one of the two loops runs: for example, grid 0 (offset -2) steps back twice, and grid
    // 14 steps forward twelve times.
    for (int step = 0; step < GridOffset(grid); ++step)
        Calendar1.nextMonth();
    for (int step = 0; step > GridOffset(grid); --step)
        Calendar1.prevMonth();
    Grid& cells = m_grids[static_cast<size_t>(grid)];
    QString caption;
    MonthCaption(caption);
    cells.desc->setCaption(caption);

    // first is the column of day 1. With first = 4, row 1 leaves columns 1 to 3 blank. A 31-day
    // month starting in column 7 still ends in row 6 (30 and 31).
    const int first = Calendar1.dayOfWeek();
    const int length = Calendar1.daysInMonth();
    int n = 1;
    for (int row = 1; row <= 6; ++row) {
        for (int col = 1; col <= 7; ++col) {
            // n advances only when a day is written, so the cells after the last day, and the
            // row-1 cells before day 1, get empty captions.
            const bool holdsDay = (row > 1 || col >= first) && n <= length;
            DayPanel(grid, col, row)->setCaption(holdsDay ? QString::number(n++) : QString());
        }
    }
}

void TfrmTrainCalendar::MarkAllCourses()
{
    // Courses with an id of 0 or less are skipped.
    for (const TrainCl& course : TrainCourses)
        if (course.TrainID > 0)
            MarkCourse(course.TrainID, course.TrainDate, course.TrainDays);
}

void TfrmTrainCalendar::MarkCourse(qint32 ID, const QString& StartDate, qint32 Days)
{
    // A start date that names no day cannot be placed: the course is left out and the others are marked.
    if (!dates::storedDate(StartDate))
        return;
    // Moves the shared engine to the course's start; the caption search below compares its month
    // with each grid's.
    Calendar1.setFromText(StartDate, true);
    QString caption;
    MonthCaption(caption);
    int grid = 0;
    // Grids are searched in month order; a course whose start month has no grid is left unmarked.
    while (grid < GridCount && DescPanel(grid)->caption() != caption)
        ++grid;
    if (grid == GridCount)
        return;

    // A course is spread across months. For example, a start on the 28th of a 30-day month with 5
    // days marks 28 to 30, then days becomes 5 + 28 - 30 - 1 = 2, and the next grid marks the 1st
    // and 2nd.
    int startDay = Calendar1.day();
    // 64 bits: a course of any stored length is carried without overflow.
    qint64 days = Days;
    for (;;) {
        MarkGrid(grid, ID, startDay, days);
        if (grid == GridCount - 1)
            return; // days past the last grid's month are not shown
        const int length = Calendar1.daysInMonth();
        if (days + startDay <= length)
            return;
        days = days + startDay - length - 1;
        // Day 1 is set before stepping, for the same reason as in FillGrid.
        Calendar1.setDay(1);
        Calendar1.nextMonth();
        startDay = 1;
        ++grid;
    }
}

// A free day becomes aqua with "CAL=id"; an aqua day becomes red and gets ", id" appended; a red
// day only gets the id appended. For example, courses 5 then 9 on one day give red with "CAL=5,
// 9".
void TfrmTrainCalendar::MarkGrid(int grid, qint32 ID, int startDay, qint64 days)
{
    for (int row = 1; row <= 6; ++row) {
        for (int col = 1; col <= 7; ++col) {
            calendar::Panel* panel = DayPanel(grid, col, row);
            if (!DayInCourse(panel, startDay, days))
                continue;
            const QString id = QString::number(ID);
            if (panel->color() == ui::aqua()) {
                panel->setColor(ui::red());
                panel->setHint(panel->hint() + QStringLiteral(", ") + id);
            } else if (panel->color() == ui::red()) {
                panel->setHint(panel->hint() + QStringLiteral(", ") + id);
            } else {
                panel->setColor(ui::aqua());
                panel->setHint(QStringLiteral("CAL=") + id);
            }
        }
    }
}

bool TfrmTrainCalendar::DayInCourse(const calendar::Panel* Panel, int startDay, qint64 days) const
{
    // Blank padding cells never belong to a course.
    if (Panel->caption().isEmpty())
        return false;
    const qint64 day = dates::textToInt(Panel->caption());
    // Inclusive range from startDay to startDay + days - 1. For example, 28 and 5 cover 28 to 32;
    // days of 0 or less cover nothing.
    return startDay <= day && day <= startDay + days - 1;
}
