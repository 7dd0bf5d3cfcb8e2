#pragma once
// The list of internal courses; a double click on a course runs its examination.

#include "frame/vBase.h"

class QFrame;
class QToolButton;

namespace grid {
class ListGrid;
}

// The grid row most recently selected by the user; 0 when none is selected in the current list.
extern int SelectedCourseRow;

class TfrmInternalCourseList final : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmInternalCourseList(QWidget* parent = nullptr);

    QFrame* Panel2 = nullptr;
    QToolButton* Exit = nullptr;
    grid::ListGrid* CourseProfGrid = nullptr;

    void FormShow() override;
    void CourseProfGridSelectCell(int col, int row);
    // row: the data row under the pointer, 0 when the pointer was not on one.
    void CourseProfGridDblClick(int row);
    void ExitClick();
};

extern TfrmInternalCourseList* frmInternalCourseList;
