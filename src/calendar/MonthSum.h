#pragma once
// The cost summary of one month: the user's planned courses whose dates touch the month, with vendor, vendor
// course, cost and discount, and the month's totals.

#include "frame/vBase.h"
#include "platform/dates/DateEngine.h"

class QFrame;
class QLabel;
class QTabWidget;
class QToolButton;
namespace grid {
class ListGrid;
}

// Set by the opener just before it shows the window.
extern int MonthSumYear;
extern int MonthSumMonth; // 1 to 12
extern QString MonthSumUserID;

class TfrmMonthSum final : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmMonthSum(QWidget* parent = nullptr);

    void FormShow() override;
    void ExitButtonClick();

    QFrame* Panel2 = nullptr;
    QToolButton* ExitButton = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    grid::ListGrid* ProfGrid1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* LabelCosts = nullptr;
    QLabel* LabelDisc = nullptr;

    dates::DateEngine Calendar1;

private:
    void showTotals();

    // Sums of the listed courses; 64 bits so that no sum of stored costs wraps.
    qint64 m_totalCost = 0;
    qint64 m_totalDiscount = 0;
};

extern TfrmMonthSum* frmMonthSum;
