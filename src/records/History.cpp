/*
 * Lists one user's training history in a single grid: the rows of M_TRAIN_USER_HISTORY first, then
 * the rows of M_TRAIN_USER_INTERNAL_HISTORY. Each kind fills columns 1 to 4 in its own colour, and
 * the result column is coloured by passed or failed. HistoryGridRow follows the selection through
 * clicks, sorts and refills. A double click reads the colour of column 1 on that row and opens
 * either the external record in update mode or the internal result, passing the id held in column
 * 0.
 */
#include "records/History.h"

#include "data/DataMod.h"
#include "frame/Common.h"
#include "platform/grid/ListGrid.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"
#include "records/InternalHistory.h"
#include "records/TrainHistory.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Read by FormShow at each showing, so it must hold the wanted user before the window is shown.
QString HistoryUserID;
// Reset to 0 by every refill, set to 1 when the first data row is added, then moved by the select
// and sort handlers; 0 means no data row.
int HistoryGridRow = 0;
TfrmHistory* frmHistory = nullptr;

namespace {

// Built once on first call. The double click compares cell colours against these same values, so
// the colour of column 1 is what tells an external row from an internal one.
const QColor& externalColor()
{
    static const QColor c = ui::fromBGR(0xFFA8A8);
    return c;
}
const QColor& internalColor()
{
    static const QColor c = ui::fromBGR(0xCD9BFF);
    return c;
}
const QColor& passedColor()
{
    static const QColor c = ui::fromBGR(0x008000);
    return c;
}
const QColor& failedColor()
{
    static const QColor c = ui::fromBGR(0x0000FF);
    return c;
}

// A bold, centred, raised label of fixed size 150 by 28 whose filled background shows the colour
// of one row kind, as the key above the grid.
QLabel* legend(const QString& caption, const QColor& colour, QWidget* parent)
{
    auto* panel = new QLabel(caption, parent);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, colour);
    panel->setPalette(pal);
    QFont bold = panel->font();
    bold.setBold(true);
    panel->setFont(bold);
    panel->setFixedSize(150, 28);
    return panel;
}

// The common lookups answer a not-listed text of their own for an id without a row; the list words it its way.
QString nameOrUnknown(const QString& name, const QString& notListed, const QString& unknown)
{
    // Only an exact match of the lookup's not-listed text is replaced; any other name, an empty
    // one included, passes through, e.g. "Vendor NOT Listed" is shown as "Vendor not known".
    return name == notListed ? unknown : name;
}

} // namespace

TfrmHistory::TfrmHistory(QWidget* parent)
    : TfrmVBase(parent)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("History of logged on User."));
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QFrame(Body());
    top->setObjectName(QStringLiteral("Panel2"));
    top->setFrameStyle(QFrame::Panel | QFrame::Raised);
    top->setFixedHeight(38);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(4, 3, 8, 3);
    ExitButton = new QToolButton(top);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    ExitButton->setToolTip(QStringLiteral("Close Me"));
    ExitButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    ExitButton->setIconSize(QSize(24, 24));
    ExitButton->setAutoRaise(true);
    ExitButton->setFixedSize(32, 32);
    topLayout->addWidget(ExitButton);
    topLayout->addStretch(1);
    Panel1 = legend(QStringLiteral("External Training"), externalColor(), top);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    topLayout->addWidget(Panel1);
    topLayout->addSpacing(8);
    Panel3 = legend(QStringLiteral("Internal Training"), internalColor(), top);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    topLayout->addWidget(Panel3);
    layout->addWidget(top);

    ProfGridHistory = new grid::ListGrid(Body());
    ProfGridHistory->setObjectName(QStringLiteral("ProfGridHistory"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    ProfGridHistory->setFont(font);
    ProfGridHistory->setColCount(6);
    ProfGridHistory->setRowCount(1);
    ProfGridHistory->setFixedCols(1);
    // Column 0 carries the record id the double click needs but is kept 2 pixels wide, so it is
    // barely seen.
    const int widths[] = {2, 174, 235, 108, 85, 104};
    for (int c = 0; c < 6; ++c)
        ProfGridHistory->setColWidth(c, widths[c]);
    ProfGridHistory->setSortOnHeaderClick(true);
    // The indicator starts on the vendor column; the rows keep their fill order until the user sorts.
    ProfGridHistory->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    layout->addWidget(ProfGridHistory, 1);

    connect(ExitButton, &QToolButton::clicked, this, ui::guard([this] { ExitButtonClick(); }));
    connect(ProfGridHistory, &grid::ListGrid::cellSelected, this,
            [this](int col, int row) { ui::guarded([&] { ProfGridHistorySelectCell(col, row); }); });
    connect(ProfGridHistory, &grid::ListGrid::cellDoubleClicked, this,
            ui::guard([this] { ProfGridHistoryDblClick(); }));
    connect(ProfGridHistory, &grid::ListGrid::sorted, this, ui::guard([this] { ProfGridHistorySorted(); }));

    SetClientSize(764, 462);
}

void TfrmHistory::FormShow()
{
    ui::placeOn800x565(this);
    FillHistoryGrid(HistoryUserID);
}

// Refills from the header row down: the running count rows is the grid row of the record being
// written, so data rows start at 1 and external rows always come before internal ones until the
// user sorts.
void TfrmHistory::FillHistoryGrid(const QString& UserID)
{
    grid::ListGrid* g = ProfGridHistory;
    HistoryGridRow = 0;
    g->setRowCount(1);
    const QString headers[] = {QStringLiteral("ID"),         QStringLiteral("Vendor"),
                               QStringLiteral("Course"),     QStringLiteral("Date Finished"),
                               QStringLiteral("Percentage"), QStringLiteral("Pass/Fail")};
    for (int c = 0; c < 6; ++c)
        g->setCell(c, 0, headers[c]);
    int rows = 0;

    // Shows the first data row as the one a double click acts on.
    auto addRow = [&] {
        ++rows;
        // The grid grows by one row before any cell of it is written.
        g->setRowCount(rows + 1);
        // Selecting row 1 and recording it makes a double click right after filling act on the
        // first record.
        if (rows == 1) {
            g->selectRow(1);
            HistoryGridRow = 1;
        }
    };
    auto setResult = [&](bool passed) {
        g->setCell(5, rows, passed ? QStringLiteral("Passed") : QStringLiteral("Failed"));
        g->setCellColor(5, rows, passed ? passedColor() : failedColor());
        g->setCellTextColor(5, rows, Qt::white);
    };

    // Query0 is shared, so each statement is closed before the next one is set on it.
    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT UserHistoryID, VenID, VenCourseID, ToDate, CoursePerc, CoursePassed FROM "
                                 "M_TRAIN_USER_HISTORY WHERE TrainUserID=? "));
    q->PrepareSQL();
    q->SetParamString(1, UserID);
    q->Execute();
    struct External
    {
        qint32 id, vendor, course;
        QString toDate, percentage;
        bool passed;
    };
    QList<External> externals;
    TNameCache names;
    // External rows are first gathered with their vendor and course ids, so that the cache can
    // fetch all names together instead of one lookup per row.
    while (q->Fetch()) {
        // Only an exact "Y" in CoursePassed counts as passed; any other value, empty included,
        // shows Failed.
        externals << External {q->FieldInteger(1), q->FieldInteger(2), q->FieldInteger(3),
                               q->FieldString(4),  q->FieldString(5),  q->FieldString(6) == QLatin1String("Y")};
        names.AddVendor(externals.last().vendor);
        names.AddCourse(externals.last().course);
    }
    // The names of all rows at once, whatever their number.
    names.Fetch();
    for (const External& e : std::as_const(externals)) {
        addRow();
        g->setCell(0, rows, e.id);
        g->setCell(1, rows,
                   nameOrUnknown(names.VendorName(e.vendor), QStringLiteral("Vendor NOT Listed"),
                                 QStringLiteral("Vendor not known")));
        g->setCell(2, rows,
                   nameOrUnknown(names.VendorCourseTitle(e.course), QStringLiteral("Course NOT Listed"),
                                 QStringLiteral("Course not known")));
        g->setCell(3, rows, e.toDate);
        g->setCell(4, rows, e.percentage);
        setResult(e.passed);
        // Columns 0 and 5 are left out: column 5 keeps its result colour.
        for (int c = 1; c <= 4; ++c)
            g->setCellColor(c, rows, externalColor());
    }

    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT UserInternalHistoryID, CourseTitle, QADate, PercObtained, PassFail FROM "
                                 "M_TRAIN_USER_INTERNAL_HISTORY WHERE TrainUserID=? "));
    q->PrepareSQL();
    q->SetParamString(1, UserID);
    q->Execute();
    while (q->Fetch()) {
        addRow();
        g->setCell(0, rows, q->FieldInteger(1));
        // Internal rows have no vendor, so column 1 gets the fixed text INTERNAL; only PassFail
        // "P" counts as passed.
        g->setCell(1, rows, QStringLiteral("INTERNAL"));
        g->setCell(2, rows, q->FieldString(2));
        g->setCell(3, rows, q->FieldString(3));
        g->setCell(4, rows, q->FieldInteger(4));
        setResult(q->FieldString(5) == QLatin1String("P"));
        for (int c = 1; c <= 4; ++c)
            g->setCellColor(c, rows, internalColor());
    }
}

void TfrmHistory::ProfGridHistorySelectCell(int, int row)
{
    HistoryGridRow = row;
}

// Reads the row the grid reports as selected after sorting, so the double click still names the
// record the user picked.
void TfrmHistory::ProfGridHistorySorted()
{
    // The selected record moves with the sort; the row number that pointed at it would now name another record.
    HistoryGridRow = ProfGridHistory->selectedRow();
}

void TfrmHistory::ProfGridHistoryDblClick()
{
    grid::ListGrid* g = ProfGridHistory;
    // The row comes from HistoryGridRow, not from the click position, so selection and sorting
    // decide which record opens.
    const int row = HistoryGridRow;
    // Only the row the user sees selected: not the header, not a row number left over from before a refill.
    if (row < 1 || row >= g->rowCount() || !g->selectionModel()->isRowSelected(row - 1, QModelIndex()))
        return;
    // A row whose column 1 colour matches neither kind opens no window; since the two colours
    // differ, at most one branch runs.
    const QColor kind = g->cellColor(1, row);
    if (kind == externalColor()) {
        // The external record is opened for change, with the id taken from column 0 of the row.
        TrainHistoryMode = QStringLiteral("UPDATE");
        TrainHistoryID = g->cellInt(0, row);
        ui::showModal(frmTrainHistory);
    }
    if (kind == internalColor()) {
        // The internal result window gets the id of the internal history row from column 0.
        InternalHistoryID = g->cellInt(0, row);
        ui::showModal(frmInternalHistory);
    }
}

void TfrmHistory::ExitButtonClick()
{
    close();
}
