#pragma once
// The staff picker: the members of staff the request list collected, for whom a manager adds a request.

#include "frame/vBase.h"
#include "platform/grid/ListGrid.h"

class QPushButton;

class TfrmFindUser : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmFindUser(QWidget* parent = nullptr);

    grid::ListGrid* ProfGrid1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

    void FormShow() override;
    void ProfGrid1SelectCell(int col, int row);
    void BitBtn1Click();
};

extern TfrmFindUser* frmFindUser;
// The user code picked; empty when nobody was picked.
extern QString SelectedUserID;
extern int UserGridRow;
