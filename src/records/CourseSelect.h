#pragma once
// The course picker: the vendors' courses filtered by a part of the title; hands the chosen course and its
// vendor back to the request details.

#include "frame/vBase.h"
#include "platform/grid/ListGrid.h"

class QLineEdit;
class QPushButton;

class TfrmCourseSelect : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmCourseSelect(QWidget* parent = nullptr);

    QLineEdit* EditTitle = nullptr;
    QPushButton* Button1 = nullptr;
    grid::ListGrid* ProfGrid1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    void FormShow() override;
    void Button1Click();
    void ProfGrid1SelectCell(int col, int row);
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TfrmCourseSelect* frmCourseSelect;
// The course picked (greater than 0 means a pick) and its vendor.
extern int SelectedCourseID;
extern int SelectedVendorID;
extern int CourseGridRow;
