/*
 * Lists the vendors' courses whose title holds the filter text and hands back the user's pick
 * through globals. FormShow fills the grid from the query, and Button1 refills it; Enter in the
 * filter reaches Button1 through eventFilter. A cell selection stores its row in CourseGridRow,
 * and OK turns that row into SelectedCourseID and SelectedVendorID before closing, while Cancel
 * sets SelectedCourseID to 0. The globals hold the result once the window has closed.
 */
#include "records/CourseSelect.h"

#include "data/DataMod.h"
#include "frame/Common.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCourseSelect* frmCourseSelect = nullptr;
// Greater than 0 only after OK on a data row; OK without one, and Cancel, set it to 0.
int SelectedCourseID = 0;
int SelectedVendorID = 0;
// Grid row of the last selected cell; 0 means none, since row 0 holds the captions.
int CourseGridRow = 0;

namespace {
// One caption and one width per grid column, indexed together with the nine columns FormShow
// fills.
const char* const kHeaders[]
    = {"ID", "VenID", "Vendor", "Course Title", "Period", "Period", "Rating", "Cost", "Discount"};
// The two id columns get width 3, too narrow to read, yet BitBtn1Click takes the pick from them.
const int kWidths[] = {3, 3, 182, 185, 47, 60, 124, 77, 71};
} // namespace

TfrmCourseSelect::TfrmCourseSelect(QWidget* parent)
    : TfrmVBase(parent)
{
    setObjectName(QStringLiteral("frmCourseSelect"));
    setWindowTitle(QStringLiteral("Select Course"));
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(4, 0, 4, 0);

    auto* filter = new QGroupBox(QStringLiteral("Filter"), Body());
    filter->setFixedHeight(41 + 8);
    auto* filterRow = new QHBoxLayout(filter);
    filterRow->setContentsMargins(8, 2, 8, 4);
    filterRow->addWidget(new QLabel(QStringLiteral("Title:"), filter));
    EditTitle = new QLineEdit(filter);
    EditTitle->setObjectName(QStringLiteral("EditTitle"));
    EditTitle->installEventFilter(this);
    filterRow->addWidget(EditTitle, 1);
    Button1 = new QPushButton(QStringLiteral("Apply Filter"), filter);
    Button1->setObjectName(QStringLiteral("Button1"));
    filterRow->addWidget(Button1);
    layout->addWidget(filter);

    ProfGrid1 = new grid::ListGrid(Body());
    ProfGrid1->setObjectName(QStringLiteral("ProfGrid1"));
    // Nine columns, as many as kHeaders and kWidths hold; the loops index both arrays from 0 to 8.
    ProfGrid1->setColCount(9);
    ProfGrid1->setFixedCols(1);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    ProfGrid1->setFont(font);
    for (int c = 0; c < 9; ++c)
        ProfGrid1->setColWidth(c, kWidths[c]);
    layout->addWidget(ProfGrid1, 1);

    auto* bottom = new QHBoxLayout();
    bottom->setContentsMargins(0, 6, 0, 6);
    bottom->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), Body());
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), Body());
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    setDefaultButton(BitBtn1);
    setCancelButton(BitBtn2);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    layout->addLayout(bottom);

    connect(Button1, &QPushButton::clicked, this, ui::guard([this] { Button1Click(); }));
    connect(ProfGrid1, &grid::ListGrid::cellSelected, this,
            [this](int col, int row) { ui::guarded([&] { ProfGrid1SelectCell(col, row); }); });
    connect(BitBtn1, &QPushButton::clicked, this, ui::guard([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, ui::guard([this] { BitBtn2Click(); }));
    SetClientSize(774, 442);
}

bool TfrmCourseSelect::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the filter applies it rather than taking whichever row was selected before.
    if (watched == EditTitle && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Button1->click();
            return true;
        }
    }
    return TfrmVBase::eventFilter(watched, event);
}

void TfrmCourseSelect::FormShow()
{
    ui::placeOn800x565(this);
    // Substring match for LIKE: the filter text fire gives %fire%, and an empty filter gives %%,
    // which matches any title that is not null.
    const QString pattern = QStringLiteral("%") + EditTitle->text() + QStringLiteral("%");
    // Shrinking to one row drops the previous results and keeps only row 0 for the captions.
    ProfGrid1->setRowCount(1);
    // The rows are new: a row chosen before the fill designates nothing now.
    CourseGridRow = 0;
    for (int c = 0; c < 9; ++c)
        ProfGrid1->setCell(c, 0, QString::fromLatin1(kHeaders[c]));
    int counter = 0;

    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT * FROM M_TRAIN_VENDOR_COURSE "));
    // The title pattern is bound as a parameter rather than pasted into the statement text.
    q->SetSQLText(q->GetSQLText() + QStringLiteral(" WHERE CourseTitle LIKE ?"));
    q->PrepareSQL();
    q->SetParamString(1, pattern);
    q->Execute();
    struct Row
    {
        int id, venId, period, cost, discount;
        QString title, periodType, rating;
    };
    QList<Row> rows;
    TNameCache names;
    while (q->Fetch()) {
        // Field numbers are 1-based positions in the SELECT * row; fields 4, 9 and 10 are not
        // read.
        rows << Row {q->FieldInteger(1),  q->FieldInteger(2), q->FieldInteger(5), q->FieldInteger(8),
                     q->FieldInteger(11), q->FieldString(3),  q->FieldString(6),  q->FieldString(7)};
        names.AddVendor(rows.last().venId);
    }
    // The vendors of all rows with one statement, after the walk.
    names.Fetch();
    for (const Row& r : rows) {
        ++counter;
        // The grid grows one row per course, so data row n holds the nth fetched course and
        // rowCount ends at the course count plus 1.
        ProfGrid1->setRowCount(counter + 1);
        ProfGrid1->setCell(0, counter, r.id);
        ProfGrid1->setCell(1, counter, r.venId);
        ProfGrid1->setCell(2, counter, names.VendorName(r.venId));
        ProfGrid1->setCell(3, counter, r.title);
        ProfGrid1->setCell(4, counter, r.period);
        // The stored period type is shown by the name frmCommon gives it.
        ProfGrid1->setCell(5, counter, frmCommon->PeriodTypeName(r.periodType));
        ProfGrid1->setCell(6, counter, r.rating);
        ProfGrid1->setCell(7, counter, r.cost);
        ProfGrid1->setCell(8, counter, r.discount);
    }
}

void TfrmCourseSelect::Button1Click()
{
    // Refilling also places the window again through placeOn800x565 and clears CourseGridRow.
    FormShow();
}

void TfrmCourseSelect::ProfGrid1SelectCell(int, int row)
{
    // Any row is kept, including the caption row; BitBtn1Click decides whether it counts as a
    // pick.
    CourseGridRow = row;
}

void TfrmCourseSelect::BitBtn1Click()
{
    // Only a data row of the list as it stands is a pick.
    const int row = CourseGridRow;
    // With 3 courses rowCount is 4, so rows 1 to 3 count as a pick; row 0 or a larger number does
    // not.
    if (row >= 1 && row < ProfGrid1->rowCount()) {
        SelectedCourseID = ProfGrid1->cellInt(0, row);
        SelectedVendorID = ProfGrid1->cellInt(1, row);
    } else {
        // SelectedVendorID keeps its earlier value here; only SelectedCourseID tells whether there
        // was a pick.
        SelectedCourseID = 0;
    }
    close();
}

void TfrmCourseSelect::BitBtn2Click()
{
    SelectedCourseID = 0;
    close();
}
