#pragma once
// The training history of one user: completed external courses and internal course attempts in one list, each
// kind in its own colour; a double click opens the external record or the internal result of the row.

#include "frame/vBase.h"

class QLabel;
class QToolButton;
namespace grid {
class ListGrid;
}

// The user whose history is listed; the main window sets it before showing the window.
extern QString HistoryUserID;
// The grid row a double click acts on: the selected data row, 0 when there is none.
extern int HistoryGridRow;

class TfrmHistory final : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmHistory(QWidget* parent = nullptr);

    QToolButton* ExitButton = nullptr;
    QLabel* Panel1 = nullptr;
    QLabel* Panel3 = nullptr;
    grid::ListGrid* ProfGridHistory = nullptr;

    void FormShow() override;
    void FillHistoryGrid(const QString& UserID);
    void ProfGridHistorySelectCell(int col, int row);
    void ProfGridHistoryDblClick();
    void ExitButtonClick();

private:
    void ProfGridHistorySorted();
};

extern TfrmHistory* frmHistory;
