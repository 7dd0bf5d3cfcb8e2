/*
 * Reads every row of M_TRAINING_INTERNAL_COURSE into a five-column grid whose row 0 holds the
 * headers, and records the row the user selects in the shared SelectedCourseRow. A double click
 * passes the course code from column 1 of that row to RunInternalCourse. FormShow refills the grid
 * from the database on each showing and resets the selection to 0, so a double click only acts on
 * a row chosen in the list as it now stands.
 */
#include "records/InternalCourseList.h"

#include "data/DataMod.h"
#include "platform/grid/ListGrid.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"
#include "records/InternalCourse.h"

#include <QFrame>
#include <QHeaderView>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Row 0 is the header row, so 0 also means that no course is chosen.
int SelectedCourseRow = 0;
TfrmInternalCourseList* frmInternalCourseList = nullptr;

TfrmInternalCourseList::TfrmInternalCourseList(QWidget* parent)
    : TfrmVBase(parent)
{
    setWindowTitle(QStringLiteral("List of Courses Available."));
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QFrame(Body());
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setFixedHeight(33);
    layout->addWidget(Panel2);
    Exit = new QToolButton(Panel2);
    Exit->setObjectName(QStringLiteral("Exit"));
    Exit->setToolTip(QStringLiteral("Close Me"));
    Exit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    Exit->setGeometry(4, 4, 25, 25);
    connect(Exit, &QToolButton::clicked, this, ui::guard([this] { ExitClick(); }));

    CourseProfGrid = new grid::ListGrid(Body());
    CourseProfGrid->setObjectName(QStringLiteral("CourseProfGrid"));
    CourseProfGrid->setColCount(5);
    CourseProfGrid->setFixedCols(1);
    CourseProfGrid->setDefaultRowHeight(17);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    CourseProfGrid->setFont(font);
    // The id column is 3 pixels wide: present for the program, practically hidden from the user.
    CourseProfGrid->horizontalHeader()->setMinimumSectionSize(1);
    // Widths in pixels for columns 0 to 4, in the same order as the headers that FormShow writes.
    const int widths[] = {3, 119, 364, 78, 96};
    for (int col = 0; col < 5; ++col)
        CourseProfGrid->setColWidth(col, widths[col]);
    layout->addWidget(CourseProfGrid, 1);
    // The grid reports both column and row; the handler keeps only the row.
    connect(CourseProfGrid, &grid::ListGrid::cellSelected, this,
            [this](int col, int row) { ui::guarded([&] { CourseProfGridSelectCell(col, row); }); });
    connect(CourseProfGrid, &grid::ListGrid::cellDoubleClicked, this,
            [this](int, int row) { ui::guarded([&] { CourseProfGridDblClick(row); }); });

    SetClientSize(747, 442);
}

void TfrmInternalCourseList::FormShow()
{
    ui::placeOn800x565(this);
    // A row chosen in an earlier list may now hold another course, or none.
    SelectedCourseRow = 0;
    // One row keeps only the header, so rows from an earlier showing are dropped before the query
    // refills the grid.
    CourseProfGrid->setRowCount(1);
    const char* headers[] = {"ID", "Course Code", "Course Title", "Questions", "% Pass Rate"};
    for (int col = 0; col < 5; ++col)
        CourseProfGrid->setCell(col, 0, QString::fromLatin1(headers[col]));

    // Query0 is shared through DataWrapper; closing it first drops any statement it still holds.
    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT * FROM M_TRAINING_INTERNAL_COURSE "));
    q->PrepareSQL();
    q->Execute();
    // The grid grows by one row per fetched course, so with no courses only the header row
    // remains. Fields 1, 2, 3, 8 and 9 of the row fill the id, code, title, question count and
    // pass rate.
    for (int row = 1; q->Fetch(); ++row) {
        CourseProfGrid->setRowCount(row + 1);
        CourseProfGrid->setCell(0, row, q->FieldInteger(1));
        CourseProfGrid->setCell(1, row, q->FieldString(2));
        CourseProfGrid->setCell(2, row, q->FieldString(3));
        CourseProfGrid->setCell(3, row, q->FieldInteger(8));
        CourseProfGrid->setCell(4, row, q->FieldInteger(9));
    }
    q->CloseSQL();
}

void TfrmInternalCourseList::CourseProfGridSelectCell(int, int row)
{
    // Any cell of a row selects that row, including header row 0, which the double-click handler
    // then rejects.
    SelectedCourseRow = row;
}

void TfrmInternalCourseList::CourseProfGridDblClick(int row)
{
    // Only a double click on a course row that is still in the list starts an examination.
    if (row < 1 || SelectedCourseRow < 1 || SelectedCourseRow >= CourseProfGrid->rowCount())
        return;
    // The course comes from the selected row, not the row passed in; row only has to be a data
    // row.
    RunInternalCourse(CourseProfGrid->cellText(1, SelectedCourseRow));
}

void TfrmInternalCourseList::ExitClick()
{
    close();
}
