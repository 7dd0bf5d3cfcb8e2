/*
 * Lists one user's planned courses for one month with their costs. FormShow takes the year, month
 * and user from the globals set by the opener, reads every planned course of that user, and keeps
 * those whose first and last dates overlap the month. It then resolves vendor names and vendor
 * courses in batched statements and appends one grid row per kept course. The costs and discounts
 * of rows with a known vendor course are summed into the two totals below the grid.
 */
#include "calendar/MonthSum.h"

#include "calendar/CalendarPanel.h"
#include "data/DataMod.h"
#include "frame/Common.h"
#include "platform/grid/ListGrid.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"

#include <QFrame>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

int MonthSumYear = 0;
int MonthSumMonth = 0;
QString MonthSumUserID;
TfrmMonthSum* frmMonthSum = nullptr;

namespace {

const char* const kHeaders[9]
    = {"ID", "Title", "Vendor", "Course", "Course Date", "Compulsary", "Days", "Costs", "Discount"};
// Pixel widths of the nine columns, in the order of kHeaders.
const int kWidths[9] = {29, 125, 129, 125, 80, 83, 52, 63, 59};

constexpr int kRowHeight = 17;

QLabel* label(const QString& name, const QString& caption, QWidget* parent, int left, int top)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->move(left, top);
    // The label takes the width of its caption, which the right alignment of the captions below
    // relies on.
    l->adjustSize();
    return l;
}

} // namespace

TfrmMonthSum::TfrmMonthSum(QWidget* parent)
    : TfrmVBase(parent)
{
    setWindowTitle(QStringLiteral("Monthly Summary"));
    SetClientSize(774, 465);
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QFrame(Body());
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setFrameShadow(QFrame::Raised);
    Panel2->setFixedHeight(33);
    layout->addWidget(Panel2);
    ExitButton = calendar::makeExitButton(Panel2);
    connect(ExitButton, &QToolButton::clicked, this, ui::guard([this] { ExitButtonClick(); }));

    PageControl1 = new QTabWidget(Body());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    TabSheet1 = new QWidget();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Summary"));
    auto* sheet = new QVBoxLayout(TabSheet1);
    sheet->setContentsMargins(0, 0, 0, 0);
    sheet->setSpacing(0);

    ProfGrid1 = new grid::ListGrid(TabSheet1);
    ProfGrid1->setObjectName(QStringLiteral("ProfGrid1"));
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(13);
    ProfGrid1->setFont(arial);
    ProfGrid1->setColCount(9);
    ProfGrid1->setRowCount(1);
    // Column 0 (the ID) stays in place while the other columns scroll sideways; row 0 holds the
    // headers.
    ProfGrid1->setFixedCols(1);
    ProfGrid1->setDefaultRowHeight(kRowHeight);
    for (int col = 0; col < 9; ++col) {
        ProfGrid1->setCell(col, 0, QString::fromLatin1(kHeaders[col]));
        ProfGrid1->setColWidth(col, kWidths[col]);
    }
    // A column the user widens or narrows changes how its texts wrap.
    connect(ProfGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { ProfGrid1->fitRowsToText(); });
    sheet->addWidget(ProfGrid1, 1);

    Panel1 = new QFrame(TabSheet1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setFixedHeight(41);
    sheet->addWidget(Panel1);
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Total Costs: R"), Panel1, 227, 8);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Total Costs (Discount): R"), Panel1, 176, 24);
    // The captions end just before the totals, whatever the width of the font.
    for (QLabel* caption : {Label1, Label2})
        caption->move(294 - caption->width(), caption->y());
    // The totals start at x 296, 2 pixels after the captions' right edge at 294; a caption 67
    // pixels wide is moved to x 227.
    LabelCosts = label(QStringLiteral("LabelCosts"), QStringLiteral("LabelCosts"), Panel1, 296, 8);
    LabelDisc = label(QStringLiteral("LabelDisc"), QStringLiteral("LabelDisc"), Panel1, 296, 24);
    // The minimum width leaves room for totals longer than the placeholder text the label was
    // first sized to.
    LabelCosts->setMinimumWidth(200);
    LabelDisc->setMinimumWidth(200);
}

void TfrmMonthSum::FormShow()
{
    ui::placeOn800x565(this);
    m_totalCost = 0;
    m_totalDiscount = 0;
    // The totals always match the rows listed, also when a read fails half-way.
    showTotals();

    Calendar1.setDay(1);
    Calendar1.setYear(MonthSumYear);
    Calendar1.setMonth(MonthSumMonth);
    // rangeStart is the first day of the chosen month.
    const QDate rangeStart = Calendar1.date();
    // The whole month, up to and including its last day.
    const QDate rangeEnd(rangeStart.year(), rangeStart.month(), Calendar1.daysInMonth());

    // Back to the header row alone, so rows from an earlier showing never mix with this month's.
    ProfGrid1->setRowCount(1);
    for (int col = 0; col < 9; ++col)
        ProfGrid1->setCell(col, 0, QString::fromLatin1(kHeaders[col]));

    TVASKQuery* q = DataWrapper->Query0;
    TVASKQuery* q1 = DataWrapper->Query1;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT * FROM M_TRAIN_FUTURE WHERE TrainUserID = ? "));
    q->PrepareSQL();
    // The statement's only "?" is parameter 1 and takes the user id.
    q->SetParamString(1, MonthSumUserID);
    q->Execute();
    struct Listed
    {
        qint32 id, vendor, course, days;
        QString title, courseDate, compulsory;
    };
    QList<Listed> listed;
    TNameCache names;
    QList<qint32> courseIds;
    QSet<qint32> askedCourses;
    while (q->Fetch()) {
        const auto start = dates::storedDate(q->FieldString(7));
        const auto end = dates::storedDate(q->FieldString(10));
        // A course without two real dates cannot be placed in any month.
        if (!start || !end)
            continue;
        // Listed when its days overlap the month, both ends included.
        if (*start > rangeEnd || *end < rangeStart)
            continue;
        // Reached only by courses overlapping the month: for April, a course from 28 March to 2
        // April is listed, while one ending on 31 March is not. The end date serves only this test
        // and is not shown.
        listed << Listed {q->FieldInteger(1), q->FieldInteger(4), q->FieldInteger(5), q->FieldInteger(9),
                          q->FieldString(3),  q->FieldString(7),  q->FieldString(8)};
        names.AddVendor(listed.last().vendor);
        // askedCourses keeps each vendor course id once in courseIds, in the order first seen, so
        // the batched statement names it once.
        if (!askedCourses.contains(listed.last().course)) {
            askedCourses.insert(listed.last().course);
            courseIds << listed.last().course;
        }
    }
    q->CloseSQL();

    // The vendors and the vendor courses of all listed rows, one statement each, whatever their number.
    names.Fetch();
    struct Course
    {
        QString title;
        qint32 cost, discount;
    };
    QHash<qint32, Course> courses;
    FetchInBatches(
        *q1,
        QStringLiteral("SELECT VenCourseID, CourseTitle, Cost, Discount FROM M_TRAIN_VENDOR_COURSE "
                       "WHERE VenCourseID IN (%1) "),
        courseIds, [&](TVASKQuery& c) {
            // When an id has several rows, the first one read is kept.
            if (!courses.contains(c.FieldInteger(1)))
                courses.insert(c.FieldInteger(1), Course {c.FieldString(2), c.FieldInteger(3), c.FieldInteger(4)});
        });

    for (const Listed& l : std::as_const(listed)) {
        const int row = ProfGrid1->rowCount();
        ProfGrid1->setRowCount(row + 1);
        ProfGrid1->setCell(0, row, l.id);
        ProfGrid1->setCell(1, row, l.title);
        ProfGrid1->setCell(2, row, names.VendorName(l.vendor));
        const auto course = courses.constFind(l.course);
        // Only a row whose vendor course was found adds to the totals; otherwise its course, cost
        // and discount cells stay empty and the totals are unchanged.
        if (course != courses.constEnd()) {
            ProfGrid1->setCell(3, row, course->title);
            ProfGrid1->setCell(7, row, course->cost);
            ProfGrid1->setCell(8, row, course->discount);
            m_totalCost += course->cost;
            m_totalDiscount += course->discount;
        } else {
            for (const int col : {3, 7, 8})
                ProfGrid1->setCell(col, row, QString());
        }
        ProfGrid1->setCell(4, row, l.courseDate);
        ProfGrid1->setCell(5, row, l.compulsory);
        ProfGrid1->setCell(6, row, l.days);
    }
    // Shown again after the rows, so the labels carry the sums of every row added.
    showTotals();
    // Row heights are fitted only once all texts are in, since the heights follow the texts.
    ProfGrid1->fitRowsToText();
}

void TfrmMonthSum::showTotals()
{
    LabelCosts->setText(QString::number(m_totalCost));
    LabelDisc->setText(QString::number(m_totalDiscount));
}

void TfrmMonthSum::ExitButtonClick()
{
    close();
}
