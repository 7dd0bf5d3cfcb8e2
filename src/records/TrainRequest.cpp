/*
 * Lists training requests in a grid: the user's own first and, for a site or region manager or
 * region supervisor who ticks the check box and presses Apply, then those of their staff. FormShow
 * decides from three lookups whether the staff controls appear, then fills the grid through
 * FillRequestGrid, which also rebuilds the shared StaffUserIDs list each time. A double-click
 * opens the details window for one request in mode "SHOW". The two add buttons open it in mode
 * "ADD" for the user or for a user picked in the find window. The grid is then refilled so a
 * stored request shows up.
 */
#include "records/TrainRequest.h"

#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"
#include "records/FindUser.h"
#include "records/RequestDetails.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHash>
#include <QMap>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

TfrmTrainRequest* frmTrainRequest = nullptr;
// Rebuilt by every FillRequestGrid: after pruning it holds distinct, non-empty codes other than
// the current user's, in descending byte order.
QStringList StaffUserIDs;
// Last row selected or double-clicked; row 0 is the header.
int RequestGridRow = 0;

namespace {
const char* const kHeaders[] = {"ID", "Vendor", "Course", "Status", "Date Required", "Approval", "Req User"};
// Pixel widths matched by index to kHeaders; both are read for exactly seven columns.
const int kWidths[] = {51, 193, 164, 95, 123, 56, 72};

// Byte order of single-byte text: the code of each character, left to right.
bool byteLess(const QString& a, const QString& b)
{
    // Compares UTF-16 code units, so "B" (66) sorts before "b" (98).
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

// Reads the given column of every remaining row and leaves the query open; gives an empty list
// when no row is left.
QStringList collect(TVASKQuery* q, int column)
{
    QStringList values;
    while (q->Fetch())
        values << q->FieldString(column);
    return values;
}

// One row of the list, from the first 15 columns of a row of M_TRAIN_REQUEST.
struct RequestRow
{
    // date joins columns 3 and 4 with one space, so "D" and "T" give "D T".
    qint32 id, vendor, course;
    QString status, date, approval, user;
};

RequestRow readRequest(TVASKQuery* q)
{
    return RequestRow {q->FieldInteger(1),
                       q->FieldInteger(5),
                       q->FieldInteger(6),
                       q->FieldString(10),
                       q->FieldString(3) + u' ' + q->FieldString(4),
                       q->FieldString(14),
                       q->FieldString(2)};
}

// Any earlier statement is closed first; params bind as strings to placeholders 1 to n in order.
// Rows are left for the caller to fetch.
void run(TVASKQuery* q, const QString& sql, const QStringList& params)
{
    q->CloseSQL();
    q->SetSQLText(sql);
    q->PrepareSQL();
    for (int i = 0; i < params.size(); ++i)
        q->SetParamString(i + 1, params.at(i));
    q->Execute();
}

} // namespace

TfrmTrainRequest::TfrmTrainRequest(QWidget* parent)
    : TfrmVBase(parent)
{
    setObjectName(QStringLiteral("frmTrainRequest"));
    setWindowTitle(QStringLiteral("Training Request"));
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QFrame(Body());
    top->setFrameShape(QFrame::StyledPanel);
    top->setFixedHeight(57);
    // The staff controls take the panel's whole width: tight margins, so that the window keeps its width.
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(4);
    fnAdd = new QToolButton(top);
    fnAdd->setObjectName(QStringLiteral("fnAdd"));
    fnAdd->setText(QStringLiteral("Logged User"));
    fnAdd->setToolTip(QStringLiteral("Add"));
    AddAnotherUserButton = new QToolButton(top);
    AddAnotherUserButton->setObjectName(QStringLiteral("AddAnotherUserButton"));
    AddAnotherUserButton->setText(QStringLiteral("For Another User"));
    AddAnotherUserButton->setToolTip(QStringLiteral("Add"));
    CheckShowAll
        = new QCheckBox(QStringLiteral("Show All Requests, even those of people reporting to logged in user"), top);
    CheckShowAll->setObjectName(QStringLiteral("CheckShowAll"));
    ApplyButton = new QPushButton(QStringLiteral("Apply"), top);
    ApplyButton->setObjectName(QStringLiteral("ApplyButton"));
    // Just wide enough for its caption plus 24 pixels, since the row's width is tight.
    ApplyButton->setFixedWidth(ApplyButton->fontMetrics().horizontalAdvance(ApplyButton->text()) + 24);
    ExitButton = new QToolButton(top);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    ExitButton->setText(QStringLiteral("X"));
    ExitButton->setToolTip(QStringLiteral("Close Me"));
    row->addWidget(fnAdd);
    row->addWidget(AddAnotherUserButton);
    row->addSpacing(6);
    row->addWidget(CheckShowAll);
    row->addWidget(ApplyButton);
    row->addStretch(1);
    row->addWidget(ExitButton);
    layout->addWidget(top);

    ProfGrid1 = new grid::ListGrid(Body());
    ProfGrid1->setObjectName(QStringLiteral("ProfGrid1"));
    ProfGrid1->setColCount(7);
    // Column 0, the id, stays in view while the others scroll.
    ProfGrid1->setFixedCols(1);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    ProfGrid1->setFont(font);
    for (int c = 0; c < 7; ++c)
        ProfGrid1->setColWidth(c, kWidths[c]);
    layout->addWidget(ProfGrid1, 1);

    connect(fnAdd, &QToolButton::clicked, this, ui::guard([this] { fnAddClick(); }));
    connect(AddAnotherUserButton, &QToolButton::clicked, this, ui::guard([this] { AddAnotherUserButtonClick(); }));
    connect(ApplyButton, &QPushButton::clicked, this, ui::guard([this] { ApplyButtonClick(); }));
    connect(ExitButton, &QToolButton::clicked, this, ui::guard([this] { ExitButtonClick(); }));
    connect(ProfGrid1, &grid::ListGrid::cellSelected, this,
            [this](int col, int row) { ui::guarded([&] { ProfGrid1SelectCell(col, row); }); });
    connect(ProfGrid1, &grid::ListGrid::cellDoubleClicked, this,
            [this](int, int row) { ui::guarded([&] { ProfGrid1DblClick(row); }); });
    SetClientSize(774, 442);
}

void TfrmTrainRequest::FormShow()
{
    ui::placeOn800x565(this);
    CheckShowAll->setChecked(false);
    // The user counts as a manager when any of the three lookups finds a row; all three are still
    // run.
    bool manager = false;
    for (const char* sql :
         {"SELECT * FROM M_SITE WHERE SiteManager = ? ", "SELECT * FROM M_REGION WHERE RegionManager = ? ",
          "SELECT * FROM M_REGION WHERE RegionSupervisor = ? "}) {
        run(DataWrapper->Query0, QString::fromLatin1(sql), {CurrentUserID});
        if (DataWrapper->Query0->Fetch())
            manager = true;
    }
    // The last lookup may still have an open result.
    DataWrapper->Query0->CloseSQL();
    // Non-managers see only the add-for-self button. The check box is cleared beforehand so the
    // first fill shows own requests only.
    CheckShowAll->setVisible(manager);
    ApplyButton->setVisible(manager);
    AddAnotherUserButton->setVisible(manager);
    fnAdd->setVisible(true);
    FillRequestGrid(false);
}

void TfrmTrainRequest::FillRequestGrid(bool showAll)
{
    StaffUserIDs.clear();
    // Drops the rows of an earlier fill and keeps only the header row.
    ProfGrid1->setRowCount(1);
    for (int c = 0; c < 7; ++c)
        ProfGrid1->setCell(c, 0, QString::fromLatin1(kHeaders[c]));

    TVASKQuery* q = DataWrapper->Query0;
    // readRequest reads columns by position, so it depends on the column order of M_TRAIN_REQUEST.
    run(q, QStringLiteral("SELECT * FROM M_TRAIN_REQUEST WHERE ReqUser=? "), {CurrentUserID});
    QList<RequestRow> rows;
    while (q->Fetch())
        rows << readRequest(q);

    // The staff: every user of a region the user manages or supervises (the users of its sites are among them),
    // then every user of a site he manages. Each route is one statement, joined in the database so that the codes
    // compare as the database compares them.
    const QString byRegion = QStringLiteral(" FROM M_REGION R INNER JOIN V_USER_V4 U ON U.UserREGION = R.REGIONCODE ");
    const QString regionOfUser = QStringLiteral(" WHERE R.REGIONMANAGER = ? OR R.REGIONSUPERVISOR = ? ");
    const QString bySite = QStringLiteral(" FROM M_SITE S INNER JOIN V_USER_V4 U ON U.UserSITE = S.SITECODE ");
    const QString siteOfUser = QStringLiteral(" WHERE S.SITEMANAGER = ? ");
    // regionOfUser has two placeholders, one for manager and one for supervisor, hence
    // CurrentUserID twice.
    run(q, QStringLiteral("SELECT U.TheUserid") + byRegion + regionOfUser, {CurrentUserID, CurrentUserID});
    StaffUserIDs << collect(q, 1);
    run(q, QStringLiteral("SELECT U.TheUserid") + bySite + siteOfUser, {CurrentUserID});
    StaffUserIDs << collect(q, 1);
    q->CloseSQL();
    // Pruned before the staff requests are gathered, because their order in the grid follows
    // StaffUserIDs.
    PruneStaffUserIDs();

    if (showAll) {
        // The staff's requests by the same two routes, each member's in the order of their ids, the order the
        // database keeps them in; a member found by both routes has them once.
        QHash<QString, QMap<qint32, RequestRow>> byMember;
        const QString requests
            = QStringLiteral("SELECT Q.*, U.TheUserid FROM M_TRAIN_REQUEST Q INNER JOIN V_USER_V4 U ON Q.ReqUser = "
                             "U.TheUserid ");
        const QString joinRegion = QStringLiteral(" INNER JOIN M_REGION R ON U.UserREGION = R.REGIONCODE ");
        const QString joinSite = QStringLiteral(" INNER JOIN M_SITE S ON U.UserSITE = S.SITECODE ");
        for (const auto& [sql, params] :
             {std::pair {requests + joinRegion + regionOfUser, QStringList {CurrentUserID, CurrentUserID}},
              std::pair {requests + joinSite + siteOfUser, QStringList {CurrentUserID}}}) {
            run(q, sql, params);
            while (q->Fetch()) {
                const RequestRow row = readRequest(q);
                // Column 16 is the U.TheUserid added after Q.*; it is the key the rows are grouped
                // under.
                byMember[q->FieldString(16)].insert(row.id, row);
            }
        }
        q->CloseSQL();
        // Staff rows follow the user's own, member by member in StaffUserIDs order. A member
        // without requests adds nothing, and a requester not in StaffUserIDs, such as the user, is
        // left out.
        for (const QString& user : std::as_const(StaffUserIDs))
            for (const RequestRow& row : byMember.value(user))
                rows << row;
    }

    TNameCache names;
    for (const RequestRow& r : std::as_const(rows)) {
        // Every vendor and course id is registered before the single Fetch, so names are looked up
        // together rather than row by row.
        names.AddVendor(r.vendor);
        names.AddCourse(r.course);
    }
    names.Fetch();
    // One grid row per request plus the header.
    ProfGrid1->setRowCount(static_cast<int>(rows.size()) + 1);
    int counter = 0;
    for (const RequestRow& r : std::as_const(rows)) {
        // Counting starts from the header, so the first request lands on row 1.
        ++counter;
        ProfGrid1->setCell(0, counter, r.id);
        ProfGrid1->setCell(1, counter, names.VendorName(r.vendor));
        ProfGrid1->setCell(2, counter, names.VendorCourseTitle(r.course));
        ProfGrid1->setCell(3, counter, r.status);
        ProfGrid1->setCell(4, counter, r.date);
        ProfGrid1->setCell(5, counter, r.approval);
        ProfGrid1->setCell(6, counter, r.user);
    }
}

void TfrmTrainRequest::PruneStaffUserIDs()
{
    // The user and exact duplicates go (letter case counts); the rest in descending byte order.
    QStringList pruned;
    QSet<QString> seen;
    for (const QString& code : std::as_const(StaffUserIDs))
        if (!code.isEmpty() && code != CurrentUserID && !seen.contains(code)) {
            seen.insert(code);
            pruned << code;
        }
    // The arguments are swapped to sort in descending order.
    std::sort(pruned.begin(), pruned.end(), [](const QString& a, const QString& b) { return byteLess(b, a); });
    StaffUserIDs = pruned;
}

void TfrmTrainRequest::ProfGrid1SelectCell(int, int row)
{
    // The column is ignored; only the row is remembered.
    RequestGridRow = row;
}

void TfrmTrainRequest::ProfGrid1DblClick(int row)
{
    // Only a request row under the pointer opens a request.
    if (row < 1 || row >= ProfGrid1->rowCount())
        return;
    RequestGridRow = row;
    RequestMode = QStringLiteral("SHOW");
    // The request id is read from column 0 of the clicked row. After a "SHOW" the grid is not
    // refilled.
    RequestID = ProfGrid1->cellInt(0, row);
    ui::showModal(frmRequestDetails);
}

void TfrmTrainRequest::fnAddClick()
{
    RequestMode = QStringLiteral("ADD");
    // Id 0 goes with mode "ADD"; the details window stores a new request under a new id.
    RequestID = 0;
    RequestUserID = CurrentUserID;
    ui::showModal(frmRequestDetails);
    // Refilled in the current check box state so the new request appears beside whatever the grid
    // showed.
    FillRequestGrid(CheckShowAll->isChecked());
}

void TfrmTrainRequest::AddAnotherUserButtonClick()
{
    RequestMode = QStringLiteral("ADD");
    RequestID = 0;
    // Cleared so that closing the find window without a pick leaves it empty and is caught below.
    SelectedUserID.clear();
    ui::showModal(frmFindUser);
    if (SelectedUserID.isEmpty()) {
        ui::Messages::plain(QStringLiteral("No User was Selected."));
        return;
    }
    RequestUserID = SelectedUserID;
    ui::showModal(frmRequestDetails);
    FillRequestGrid(CheckShowAll->isChecked());
}

void TfrmTrainRequest::ApplyButtonClick()
{
    // The check box takes effect only through this button or the refill after an add.
    FillRequestGrid(CheckShowAll->isChecked());
}

void TfrmTrainRequest::ExitButtonClick()
{
    close();
}
