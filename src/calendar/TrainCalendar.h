#pragma once
// The training calendar: fifteen month grids (two months back, this month, twelve ahead) on which the logged-on
// user's planned courses are marked, aqua for one course on a day and red for a double booking. A day opens the
// courses of that day, a month's caption the month's cost summary.

#include "calendar/CalendarPanel.h"
#include "frame/vBase.h"
#include "platform/dates/DateEngine.h"

#include <QDate>
#include <array>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QToolButton;
class QFrame;

// One planned course of the calendar's course table.
struct TrainCl
{
    qint32 TrainID = 0; // FutureID; 0 or less is never marked
    QString TrainTitle;
    QString TrainDate; // start, "yyyy/mm/dd"
    qint32 TrainDays = 0;
};

// The courses of the last showing, in the order the database returned them. It holds every row of the user:
// there is no fixed limit.
extern std::vector<TrainCl> TrainCourses;

class TfrmTrainCalendar final : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmTrainCalendar(QWidget* parent = nullptr);

    static constexpr int GridCount = 15;
    // Grid names in month order: Prev2, Prev1, Now, Next1 .. Next12.
    static QString GridName(int grid);
    // Months from the current month: -2 .. 12.
    static int GridOffset(int grid) { return grid - 2; }

    // Day panel of a grid by column (1 = Sunday .. 7 = Saturday) and week row (1 .. 6).
    calendar::Panel* DayPanel(int grid, int col, int row) const;
    calendar::Panel* DescPanel(int grid) const { return m_grids[static_cast<size_t>(grid)].desc; }

    void FormShow() override;
    void ExitButtonClick();
    void Panel124Click();
    // A day panel's click: its hint goes to the course-for-day window.
    void DayPanelClick(const calendar::Panel* panel);
    // A month caption's click: the monthly summary of that month.
    void DescPanelClick(const calendar::Panel* panel);

    // The English month name, a blank and the year of the engine's date ("March 2021").
    void MonthCaption(QString& Text) const;
    void ResetDayPanels();
    // Fills the fifteen grids around the given day (read once by the showing).
    void FillAllMonths(const QDate& today);
    void MarkAllCourses();
    void MarkCourse(qint32 ID, const QString& StartDate, qint32 Days);
    // Whether the panel's day lies in the course's days of this grid: from startDay for days days.
    bool DayInCourse(const calendar::Panel* Panel, int startDay, qint64 days) const;

    QFrame* Panel2 = nullptr;
    QToolButton* ExitButton = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    calendar::Panel* Panel122 = nullptr;
    calendar::Panel* Panel123 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Label1 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    calendar::Panel* Panel124 = nullptr;
    QLabel* LabelShowHide = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QGroupBox* GroupPrevious = nullptr;
    QTabWidget* PageControlNextMonths = nullptr;
    QWidget* TabSheet13 = nullptr;
    QWidget* TabSheet46 = nullptr;
    QWidget* TabSheet79 = nullptr;
    QWidget* TabSheet1012 = nullptr;

    // The date engine of the fillers and the marking; it keeps the last date it was set to.
    dates::DateEngine Calendar1;

private:
    struct Grid
    {
        QFrame* frame = nullptr;
        calendar::Panel* desc = nullptr;
        // [col - 1][row - 1]
        std::array<std::array<calendar::Panel*, 6>, 7> days {};
    };

    void buildGrid(int grid, QWidget* parent, int left, int top);
    void FillGrid(int grid, const QDate& today);
    // Marks the day panels of one grid that lie in the course's days from startDay on.
    void MarkGrid(int grid, qint32 ID, int startDay, qint64 days);

    std::array<Grid, GridCount> m_grids;
};

extern TfrmTrainCalendar* frmTrainCalendar;
