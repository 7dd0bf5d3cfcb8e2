#include "records/FindUser.h"

#include "data/DataMod.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"
#include "records/TrainRequest.h"

#include <QPushButton>

TfrmFindUser* frmFindUser = nullptr;
QString SelectedUserID;
int UserGridRow = 0;

namespace {
const char* const kHeaders[] = {"User ID", "Surname", "Name", "Region", "Site"};
const int kWidths[] = {64, 148, 180, 114, 119};
} // namespace

TfrmFindUser::TfrmFindUser(QWidget* parent)
    : TfrmVBase(parent)
{
    setObjectName(QStringLiteral("frmFindUser"));
    setWindowTitle(QStringLiteral("Select User"));
    ProfGrid1 = new grid::ListGrid(Body());
    ProfGrid1->setObjectName(QStringLiteral("ProfGrid1"));
    ProfGrid1->setGeometry(8, 16, 665, 353);
    ProfGrid1->setColCount(5);
    ProfGrid1->setFixedCols(1);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    ProfGrid1->setFont(font);
    for (int c = 0; c < 5; ++c)
        ProfGrid1->setColWidth(c, kWidths[c]);
    ProfGrid1->setSortOnHeaderClick(true);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), Body());
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    setDefaultButton(BitBtn1);
    BitBtn1->setGeometry(590, 385, 83, 27);

    connect(ProfGrid1, &grid::ListGrid::cellSelected, this,
            [this](int col, int row) { ui::guarded([&] { ProfGrid1SelectCell(col, row); }); });
    // After a sort the selected member stands on another row: follow it.
    connect(ProfGrid1, &grid::ListGrid::sorted, this, [this] { UserGridRow = ProfGrid1->selectedRow(); });
    connect(BitBtn1, &QPushButton::clicked, this, ui::guard([this] { BitBtn1Click(); }));
    SetClientSize(680, 447);
}

void TfrmFindUser::FormShow()
{
    ui::placeOn800x565(this);
    SelectedUserID.clear();
    ProfGrid1->setRowCount(1);
    UserGridRow = 0;
    for (int c = 0; c < 5; ++c)
        ProfGrid1->setCell(c, 0, QString::fromLatin1(kHeaders[c]));
    // Each showing starts in fill order with the indicator on the first column.
    ProfGrid1->setSortIndicator(0, Qt::AscendingOrder);
    int counter = 0;
    TVASKQuery* q = DataWrapper->Query0;
    for (const QString& code : StaffUserIDs) {
        if (code.isEmpty())
            continue;
        q->CloseSQL();
        q->SetSQLText(QStringLiteral("SELECT * FROM V_USER_V4 WHERE THEUSERID=? "));
        q->PrepareSQL();
        q->SetParamString(1, code);
        q->Execute();
        // A member who is no longer in the user table is not listed: nobody can be picked who does not exist.
        if (!q->Fetch())
            continue;
        ++counter;
        ProfGrid1->setRowCount(counter + 1);
        ProfGrid1->setCell(0, counter, q->FieldString(1));
        ProfGrid1->setCell(1, counter, q->FieldString(5));
        ProfGrid1->setCell(2, counter, q->FieldString(6));
        ProfGrid1->setCell(3, counter, q->FieldString(3));
        ProfGrid1->setCell(4, counter, q->FieldString(4));
    }
    q->CloseSQL();
}

void TfrmFindUser::ProfGrid1SelectCell(int, int row)
{
    UserGridRow = row;
}

void TfrmFindUser::BitBtn1Click()
{
    // The header row and rows of an earlier list are no pick.
    if (UserGridRow >= 1 && UserGridRow < ProfGrid1->rowCount())
        SelectedUserID = ProfGrid1->cellText(0, UserGridRow);
    close();
}
