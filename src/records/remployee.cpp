/*
 * Builds and fills the training-history report. The constructor lays out a page header, one detail
 * band and a page footer, and wires the report's three callbacks to this form's methods.
 * CollectData reads every selected line into memory. Before printing, the report checks that lines
 * exist and rewinds to the first one. It then asks for data once per detail band, and each request
 * prints the next collected line until none remain. The selection comes from the Rep* globals,
 * which must be set before CollectData runs and keep the same values while the report prints,
 * because the header shows the dates again.
 */
#include "records/remployee.h"

#include "data/DataMod.h"
#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/ui/Busy.h"
#include "platform/ui/Messages.h"

// The report's selection. The reports window writes these just before it calls CollectData, and
// QuickRep1NeedData reads the dates again for the header.
QString RepFromDate;
QString RepToDate;
QString RepCourse;
bool RepFilterCourse = false;
bool RepAllEmployees = false;
// Starts null. The reports window calls through it without a check, so it must point at a report
// before that window's button is used.
TRepEmployee* RepEmployee = nullptr;

namespace {

// Every label of the report uses Arial; with no arguments the font is 10 points and not bold.
QFont arial(double points = 10, bool bold = false)
{
    return report::reportFont(QStringLiteral("Arial"), points, bold);
}

} // namespace

TRepEmployee::TRepEmployee(QWidget* parent)
    : ui::Form(parent)
    , QuickRep1(std::make_unique<report::Report>(QStringLiteral("Training History")))
{
    setWindowTitle(QStringLiteral("RepEmployee"));
    report::Report& rep = *QuickRep1;
    using report::Label;

    // All three bands are 698 wide, the right edge that the column fitting below measures against.
    PageHeaderBand1 = rep.addBand(report::BandType::PageHeader, QStringLiteral("PageHeaderBand1"), 698, 129);
    PageHeaderBand1->color = QColor();
    PageHeaderBand1->frame.bottom = true;
    auto* title = PageHeaderBand1->add<Label>(QStringLiteral("QRLabelTitle"), QRectF(279, 8, 140, 25),
                                              QStringLiteral("Training History"), arial(16, true));
    title->alignment = Qt::AlignHCenter;
    QRCompanyName
        = PageHeaderBand1->add<Label>(QStringLiteral("QRCompanyName"), QRectF(301, 32, 96, 17), QString(), arial());
    QRCompanyName->alignment = Qt::AlignHCenter;
    QRDates = PageHeaderBand1->add<Label>(QStringLiteral("QRDates"), QRectF(5, 48, 300, 17), QString(), arial());
    const auto caption = [&](const char* name, const char* text, double x, double y) {
        PageHeaderBand1->add<Label>(QString::fromLatin1(name), QRectF(x, y, 80, 17), QString::fromLatin1(text),
                                    arial(10, true));
    };
    caption("QRLabelEmployee", "Employee", 8, 72);
    caption("QRLabelVendor", "Vendor", 8, 88);
    caption("QRLabelCourse", "Course", 8, 104);
    caption("QRLabelPercentage", "Percentage", 368, 72);
    caption("QRLabelPassed", "Passed", 368, 88);
    caption("QRLabelDate", "Date", 368, 104);
    caption("QRLabelCategory", "Category", 560, 104);

    qrbDetail = rep.addBand(report::BandType::Detail, QStringLiteral("qrbDetail"), 698, 75);
    qrbDetail->color = QColor();
    qrbDetail->frame.top = qrbDetail->frame.bottom = true;
    const auto field = [&](const char* name, double x, double y) {
        return qrbDetail->add<Label>(QString::fromLatin1(name), QRectF(x, y, 100, 17), QString(), arial());
    };
    QRUser = field("QRUser", 8, 8);
    QRVendor = field("QRVendor", 8, 32);
    QRCourse = field("QRCourse", 8, 56);
    QRPerc = field("QRPerc", 368, 8);
    QRPassed = field("QRPassed", 368, 32);
    QRDate = field("QRDate", 368, 56);
    QRCategory = field("QRCategory", 560, 8);
    // Each value keeps to its column, on its own line; the category, alone in its column, may take several.
    const auto fit = [](Label* label, double right, double height) {
        // The room runs from the label's left edge to 8 short of the next column. For example,
        // QRUser starts at 8 and the next column at 368, so it gets 352 by 17; QRPerc gets 184;
        // QRCategory gets 130 wide and 65 high, the detail band's 75 less 10.
        label->room = QSizeF(right - 8 - label->geometry.left(), height);
        label->minPixelSize = 9;
    };
    for (Label* label : {QRUser, QRVendor, QRCourse})
        fit(label, 368, 17);
    for (Label* label : {QRPerc, QRPassed, QRDate})
        fit(label, 560, 17);
    fit(QRCategory, 698, 75 - 8 - 2);

    PageFooterBand1 = rep.addBand(report::BandType::PageFooter, QStringLiteral("PageFooterBand1"), 698, 37);
    PageFooterBand1->color = QColor();
    PageFooterBand1->frame.top = true;
    PageFooterBand1->add<report::SystemData>(QStringLiteral("QRSysDataCreated"), QRectF(8, 16, 200, 17),
                                             report::SystemData::Data::DateTime, QStringLiteral("Created at "),
                                             arial());
    auto* page = PageFooterBand1->add<report::SystemData>(QStringLiteral("QRSysDataPage"), QRectF(589, 13, 100, 17),
                                                          report::SystemData::Data::PageNumber, QStringLiteral("Page "),
                                                          arial());
    page->alignment = Qt::AlignRight;

    // The report calls these as it prints: beforePrint once, needData once per detail band until
    // it answers no more, and afterPrint at the end.
    rep.beforePrint = [this](bool& go) { QuickRep1BeforePrint(go); };
    rep.needData = [this](bool& more) { QuickRep1NeedData(more); };
    rep.afterPrint = [this] { QuickRep1AfterPrint(); };
}

TRepEmployee::~TRepEmployee() = default;

void TRepEmployee::CollectData()
{
    // Earlier lines are dropped and the cursor rewinds. m_collected lets QuickRep1BeforePrint tell
    // a report that was never collected from one that found nothing.
    m_items.clear();
    m_next = 0;
    m_collected = true;
    // Thousands of results take a while: the user sees how many have been read.
    ui::Busy busy(QuickRep1->title);
    qint64 rows = 0;
    // Counts both queries' rows together, so the busy message keeps rising across them.
    const auto read = [&] {
        ++rows;
        if (busy.due())
            busy.show(QStringLiteral("Results read: %1").arg(rows));
    };
    // The names of all lines come with the lines: employees joined in the database (which compares the codes as
    // a single lookup would), vendors and courses with one statement each afterwards.
    const auto employeeName = [](TVASKQuery* q, int found, const QString& code) {
        // "found" is the column of U.TheUserid. A null there means the left join matched no user,
        // and the code is named as not listed. Otherwise the name is the first name (found + 2)
        // and then the surname (found + 1).
        return q->FieldIsNull(found) ? QStringLiteral("Employee ") + code + QStringLiteral(" NOT Listed")
                                     : q->FieldString(found + 2) + QLatin1Char(' ') + q->FieldString(found + 1);
    };
    // A left join, so a result whose employee is missing from the user view is still kept.
    const QString employee = QStringLiteral(" LEFT JOIN V_USER_V4 U ON U.TheUserid = H.TrainUserID ");

    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT H.VenID, H.VenCourseID, H.CoursePerc, H.CoursePassed, H.CourseCategory, "
                                 "H.TrainUserID, H.FromDate, U.TheUserid, U.Surname, U.FirstName")
                  + QStringLiteral(" FROM M_TRAIN_USER_HISTORY H ") + employee
                  + QStringLiteral(" WHERE H.FromDate >= ? and H.FromDate <= ? ")
                  + (RepAllEmployees ? QString() : QStringLiteral(" AND H.TrainUserID = ?"))
                  + QStringLiteral(" ORDER BY H.UserHistoryID"));
    q->PrepareSQL();
    q->SetParamString(1, RepFromDate);
    q->SetParamString(2, RepToDate);
    if (!RepAllEmployees)
        q->SetParamString(3, CurrentUserID);
    q->Execute();
    // External rows hold only vendor and course IDs. Each row is kept with its IDs until the cache
    // has fetched every name at once.
    struct External
    {
        qint32 vendor, course;
        TClassESData item;
    };
    std::vector<External> externals;
    TNameCache names;
    while (q->Fetch()) {
        External e {q->FieldInteger(1), q->FieldInteger(2), {}};
        e.item.Percentage = q->FieldInteger(3);
        // Only "Y" counts as passed; any other value, empty included, prints "No".
        e.item.Passed = q->FieldString(4) == QStringLiteral("Y") ? QStringLiteral("Yes") : QStringLiteral("No");
        e.item.Category = q->FieldString(5);
        e.item.UserCode = q->FieldString(6);
        e.item.UserName = employeeName(q, 8, e.item.UserCode);
        e.item.Date = q->FieldString(7);
        names.AddVendor(e.vendor);
        names.AddCourse(e.course);
        externals.push_back(std::move(e));
        read();
    }
    q->CloseSQL();
    names.Fetch();
    for (External& e : externals) {
        const QString course = names.VendorCourseTitle(e.course);
        // External results store only a course ID, so the course filter is applied here to the
        // resolved title, after the query. RepCourse is compared with the title exactly.
        if (RepFilterCourse && course != RepCourse)
            continue;
        e.item.Vendor = names.VendorName(e.vendor);
        e.item.Course = course;
        m_items.push_back(std::move(e.item));
    }

    // The internal results follow the external ones in m_items. Each set keeps its own history-ID
    // order, and the two are not sorted together.
    q->SetSQLText(QStringLiteral("SELECT H.CourseCode, H.CourseTitle, H.PercObtained, H.PassFail, I.Category, "
                                 "H.TrainUserID, H.QADate, U.TheUserid, U.Surname, U.FirstName ")
                  + QStringLiteral(" FROM M_TRAIN_USER_INTERNAL_HISTORY H INNER JOIN M_TRAINING_INTERNAL_COURSE I ")
                  + QStringLiteral(" ON H.InternalCourseID = I.InternalCourseID ") + employee
                  + QStringLiteral(" WHERE H.QADate >= ? and H.QADate <= ? ")
                  + (RepFilterCourse ? QStringLiteral(" AND H.CourseCode = ? ") : QString())
                  + (RepAllEmployees ? QString() : QStringLiteral(" AND H.TrainUserID = ?"))
                  + QStringLiteral(" ORDER BY H.UserInternalHistoryID"));
    q->PrepareSQL();
    // The optional clauses shift the positions, so parameters are numbered as they are bound. For
    // example, with the course filter on and one employee, the course is parameter 3 and the user
    // 4.
    int param = 1;
    q->SetParamString(param++, RepFromDate);
    q->SetParamString(param++, RepToDate);
    if (RepFilterCourse)
        q->SetParamString(param++, RepCourse);
    if (!RepAllEmployees)
        q->SetParamString(param++, CurrentUserID);
    q->Execute();
    while (q->Fetch()) {
        TClassESData item;
        item.Vendor = QStringLiteral("Internal");
        item.Course = q->FieldString(1) + QStringLiteral(" - ") + q->FieldString(2);
        item.Percentage = q->FieldInteger(3);
        // Internal results mark a pass with "P", not the external "Y"; anything else prints "No".
        item.Passed = q->FieldString(4) == QStringLiteral("P") ? QStringLiteral("Yes") : QStringLiteral("No");
        item.Category = q->FieldString(5);
        item.UserCode = q->FieldString(6);
        item.UserName = employeeName(q, 8, item.UserCode);
        item.Date = q->FieldString(7);
        m_items.push_back(std::move(item));
        read();
    }
    q->CloseSQL();
}

void TRepEmployee::QuickRep1BeforePrint(bool& PrintReport)
{
    // Printing goes ahead only after a collection that found lines, and each print starts again
    // from the first line.
    if (m_collected && !m_items.empty()) {
        PrintReport = true;
        m_next = 0;
        return;
    }
    // Nothing collected, or no matching result: the report does not print and the user is told.
    PrintReport = false;
    ui::Messages::information(QStringLiteral("No data found for specified criteria."));
}

void TRepEmployee::QuickRep1NeedData(bool& MoreData)
{
    // The header captions are set on every call, so each page header shows them. With no
    // parameters loaded the company name is blank.
    QRCompanyName->caption = Parm ? Parm->Company : QString();
    QRDates->caption
        = QStringLiteral("Selection: From ") + RepFromDate + QStringLiteral(" To ") + RepToDate + QStringLiteral(".");
    // The end of the lines stops the detail bands. With no lines, BeforePrint has already refused
    // to print.
    if (m_next >= m_items.size()) {
        MoreData = false;
        return;
    }
    const TClassESData& item = m_items[m_next];
    QRUser->caption = item.UserName;
    QRVendor->caption = item.Vendor;
    QRCourse->caption = item.Course;
    // For example, a percentage of 85 prints as "85%".
    QRPerc->caption = QString::number(item.Percentage) + u'%';
    QRPassed->caption = item.Passed;
    QRCategory->caption = item.Category;
    QRDate->caption = item.Date;
    ++m_next;
    MoreData = true;
}

void TRepEmployee::QuickRep1AfterPrint()
{
    // The lines stay: the same preview may print again. The next collection replaces them.
}
