#include "records/FindUser.h"

#include "data/DataMod.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"
#include "records/TrainRequest.h"

#include <QHash>
#include <QPushButton>
#include <QSet>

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
    // All members in one statement (or one per kValuesPerStatement members), then listed in the table's order.
    struct Member
    {
        QString code, surname, name, region, site;
    };
    QList<Member> members;
    QHash<QString, qsizetype> byCode, byFoldedCode;
    QStringList codes;
    QSet<QString> asked;
    for (const QString& code : std::as_const(StaffUserIDs))
        if (!code.isEmpty() && !asked.contains(code)) {
            asked.insert(code);
            codes << code;
        }
    FetchInBatches(*DataWrapper->Query0, QStringLiteral("SELECT * FROM V_USER_V4 WHERE THEUSERID IN (%1) "), codes,
                   [&](TVASKQuery& q) {
                       members << Member {q.FieldString(1), q.FieldString(5), q.FieldString(6), q.FieldString(3),
                                          q.FieldString(4)};
                       // The first row of a code, as a single lookup reads it.
                       if (!byCode.contains(members.last().code))
                           byCode.insert(members.last().code, members.size() - 1);
                       if (!byFoldedCode.contains(members.last().code.toCaseFolded()))
                           byFoldedCode.insert(members.last().code.toCaseFolded(), members.size() - 1);
                   });
    for (const QString& code : std::as_const(StaffUserIDs)) {
        if (code.isEmpty())
            continue;
        // The table holds the codes as the user table spells them; one that differs in letter case only (the user
        // table changed since) still finds its member, as the database compares codes.
        const qsizetype found = byCode.value(code, byFoldedCode.value(code.toCaseFolded(), -1));
        // A member who is no longer in the user table is not listed: nobody can be picked who does not exist.
        if (found < 0)
            continue;
        const Member& m = members.at(found);
        ++counter;
        ProfGrid1->setRowCount(counter + 1);
        ProfGrid1->setCell(0, counter, m.code);
        ProfGrid1->setCell(1, counter, m.surname);
        ProfGrid1->setCell(2, counter, m.name);
        ProfGrid1->setCell(3, counter, m.region);
        ProfGrid1->setCell(4, counter, m.site);
    }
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
