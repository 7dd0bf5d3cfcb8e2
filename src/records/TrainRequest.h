#pragma once
// The request list: the training requests of the logged-on user and, for a manager, of the staff who report to
// the user; adds requests for the user or a member of staff and opens one request.

#include "frame/vBase.h"
#include "platform/grid/ListGrid.h"

#include <QStringList>

class QCheckBox;
class QPushButton;
class QToolButton;

class TfrmTrainRequest : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmTrainRequest(QWidget* parent = nullptr);

    QToolButton* fnAdd = nullptr;
    QToolButton* AddAnotherUserButton = nullptr;
    QCheckBox* CheckShowAll = nullptr;
    QPushButton* ApplyButton = nullptr;
    QToolButton* ExitButton = nullptr;
    grid::ListGrid* ProfGrid1 = nullptr;

    void FormShow() override;
    void ProfGrid1SelectCell(int col, int row);
    // Shows the request of a data row; any other row opens nothing.
    void ProfGrid1DblClick(int row);
    void fnAddClick();
    void AddAnotherUserButtonClick();
    void ApplyButtonClick();
    void ExitButtonClick();

    void FillRequestGrid(bool showAll);
    void PruneStaffUserIDs();
};

extern TfrmTrainRequest* frmTrainRequest;
// The members of staff who report to the logged-on user, each once, in descending byte order; rebuilt by every
// fill of the request list.
extern QStringList StaffUserIDs;
extern int RequestGridRow;
