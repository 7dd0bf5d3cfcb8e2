#pragma once
// The planned courses of one calendar day, one page per course (at most ten). The calendar hands the day's
// course list over in LabelID ("CAL=" and the ids, separated by ", ") before it shows the window.

#include "frame/vBase.h"

#include <array>

class QFrame;
class QLabel;
class QTabWidget;
class QToolButton;

// The ids of the day's courses in the order of the list; 0 marks an empty entry.
extern std::array<qint32, 10> CourseIDs;

class TfrmCourseForDay final : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmCourseForDay(QWidget* parent = nullptr);

    static constexpr int PageCount = 10;

    void FormShow() override;
    void ExitButtonClick();
    // Shows page k (1 to 10) with the course's values.
    void FillCourseTab(int k, const QString& IDText, const QString& Title, const QString& Vendor, const QString& Course,
                       const QString& WarnDate, const QString& CourseDate, const QString& Days,
                       const QString& Compulsory);

    // The ids of a list "CAL=12, 15": the first ten, in order. Raises vask::ConversionError for an item that is no
    // integer (an empty one included).
    static std::array<qint32, 10> ParseCourseIDs(const QString& list);

    QLabel* LabelID = nullptr;
    QFrame* Panel2 = nullptr;
    QToolButton* ExitButton = nullptr;
    QTabWidget* MainPageCourse = nullptr;
    // TabCourse1 .. TabCOurse10
    std::array<QWidget*, PageCount> TabCourse {};
    QFrame* CoverPanel = nullptr;
    QLabel* LabelPanel = nullptr;

    // Value labels of page k (1 to 10): LabelID<k>, LabelTitle<k>, LabelVenID<k>, LabelCourseID<k>,
    // LabelWarnDate<k>, LabelCourseDate<k>, LabelNomDays<k>, LabelComp<k>.
    QLabel* ValueLabel(int k, int line) const
    {
        return m_values[static_cast<size_t>(k - 1)][static_cast<size_t>(line)];
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitCoverPanel();
    // Reads the day's courses into their pages; true when at least one was shown.
    bool fillPages();
    // Shows the tabs of m_tabsShown and hides the others, touching only those that change.
    void showTabs();

    std::array<std::array<QLabel*, 8>, PageCount> m_values {};
    // While a showing fills its pages, the tabs to show at its end.
    std::array<bool, PageCount> m_tabsShown {};
    bool m_fillingPages = false;
    // Once the cover has filled the window it keeps doing so.
    bool m_coverFills = false;
};

extern TfrmCourseForDay* frmCourseForDay;
