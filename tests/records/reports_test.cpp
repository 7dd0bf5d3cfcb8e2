/*
 * Tests the Reports window's "Training History" report on every backend, plus one large run on
 * SQLite. The fixture installs a fixed clock, sets the current-user globals, and seeds two users,
 * two vendors, three vendor courses and two internal courses. external and internal add history
 * rows whose ids come from one shared counter. run clicks Button1 and captures the preview's
 * laid-out pages through a queued modal player, and it lets a test press more buttons on the
 * preview. lines flattens each page's user, vendor, course and date cells into strings joined by
 * "|". TearDown undoes the clock, the report pointer, the printer chooser and the globals, so no
 * state carries into the next test.
 */
#include "data/vGlobalVariables.h"
#include "frame/PrintSetup.h"
#include "platform/dates/Clock.h"
#include "platform/report/Preview.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "records/remployee.h"
#include "records/reports.h"
#include "support/CompanyData.h"
#include "support/TestDb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// The information message expected when the chosen range and filters match no rows.
const QString NoData = QStringLiteral("No data found for specified criteria.");

// Members are built in the order they are declared, so the database g exists before env is built
// from g.db().
class Reports : public ::testing::TestWithParam<Backend>
{
protected:
    GlobalDatabase g {GetParam()};
    PrintSetup env {g.db()};
    // The fixed moment is both the default for the two date fields and the time in each page's
    // "Created at" footer.
    dates::FixedClock clock {QDateTime(QDate(2026, 3, 19), QTime(11, 12, 13))};
    TRepEmployee rep;
    TfrmReports window;
    // One counter shared by both history tables, so every inserted row gets a distinct id; because
    // it is pre-incremented, the first id is 1.
    int ids = 0;

    void SetUp() override
    {
        // Installed before anything asks for the current date.
        dates::Clock::install(&clock);
        RepEmployee = &rep;
        CurrentUserID = QStringLiteral("JSMITH");
        CurrentDisplayName = QStringLiteral("John Smith");
        // Level 2 leaves "All employees" disabled, which OnlyLevelOneMayReportOnAllEmployees
        // relies on.
        CurrentSecLvl = 2;
        ui::Messages::clearRecorded();
        // Clears shown forms and queued players left behind by an earlier test.
        ui::ModalRunner::clearShown();
        ui::ModalRunner::clearPlayers();
        const auto exec
            = [&](const char* sql, const QVariantList& values) { g.db().exec(QString::fromLatin1(sql), values); };
        exec("INSERT INTO V_USER_V4 (TheUserid, Surname, FirstName, SecLvl) VALUES (?, ?, ?, ?)",
             {QStringLiteral("JSMITH"), QStringLiteral("Smith"), QStringLiteral("John"), 2});
        exec("INSERT INTO V_USER_V4 (TheUserid, Surname, FirstName, SecLvl) VALUES (?, ?, ?, ?)",
             {QStringLiteral("MBROWN"), QStringLiteral("Brown"), QStringLiteral("Mary"), 1});
        exec("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (?, ?)", {1, QStringLiteral("Acme Safety")});
        exec("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (?, ?)", {2, QStringLiteral("Beta Training")});
        exec("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle) VALUES (?, ?, ?)",
             {11, 1, QStringLiteral("First Aid")});
        // First Aid is offered by both vendors (courses 11 and 21), so the course filter can be
        // checked by title across vendors.
        exec("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle) VALUES (?, ?, ?)",
             {21, 2, QStringLiteral("First Aid")});
        exec("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle) VALUES (?, ?, ?)",
             {22, 2, QStringLiteral("Forklift")});
        exec("INSERT INTO M_TRAINING_INTERNAL_COURSE (InternalCourseID, CourseCode, CourseTitle, Category) "
             "VALUES (?, ?, ?, ?)",
             {1, QStringLiteral("SAFE01"), QStringLiteral("Workplace Safety"), QStringLiteral("Safety")});
        exec("INSERT INTO M_TRAINING_INTERNAL_COURSE (InternalCourseID, CourseCode, CourseTitle, Category) "
             "VALUES (?, ?, ?, ?)",
             {2, QStringLiteral("DOC01"), QStringLiteral("Document Control"), QStringLiteral("Quality")});
    }
    void TearDown() override
    {
        dates::Clock::install(nullptr);
        RepEmployee = nullptr;
        // An empty chooser removes the PDF hook one test installs.
        report::PreviewForm::setPrinterChooser({});
        ResetGlobalVariables();
    }

    // Each row's category is "Cat N", with N its id. Braced list elements are evaluated left to
    // right, so arg(ids) sees the id just incremented.
    void external(const QString& user, int vendor, int course, const QString& date, int perc = 80,
                  const QString& passed = QStringLiteral("Y"))
    {
        g.db().exec(
            QStringLiteral("INSERT INTO M_TRAIN_USER_HISTORY (UserHistoryID, TrainUserID, VenID, VenCourseID, "
                           "FromDate, CoursePerc, CoursePassed, CourseCategory) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {++ids, user, vendor, course, date, perc, passed, QStringLiteral("Cat %1").arg(ids)});
    }
    void internal(const QString& user, int course, const QString& date, int perc = 90,
                  const QString& passFail = QStringLiteral("P"))
    {
        // Course 1 maps to SAFE01; any other number maps to DOC01.
        const QString code = course == 1 ? QStringLiteral("SAFE01") : QStringLiteral("DOC01");
        const QString title = course == 1 ? QStringLiteral("Workplace Safety") : QStringLiteral("Document Control");
        g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_HISTORY (UserInternalHistoryID, TrainUserID, "
                                   "InternalCourseID, CourseCode, CourseTitle, PercObtained, PassFail, QADate) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {++ids, user, course, code, title, perc, passFail, date});
    }
    void show()
    {
        // A player that does nothing, so the window is shown and its show-time reset runs with no
        // interaction.
        ui::ModalRunner::queuePlayer([](ui::Form*) {});
        ui::showModal(&window);
    }
    // Clicks "Training History" and answers the preview's pages (none when no preview was shown).
    std::vector<report::Page> run(const std::function<void(report::PreviewForm*)>& more = {})
    {
        std::vector<report::Page> pages;
        // Cleared before queuing so that this player is the one the preview gets. Cleared again
        // afterwards so that, when no preview appeared, the unused player is not left for a later
        // showModal.
        ui::ModalRunner::clearPlayers();
        ui::ModalRunner::queuePlayer([&](ui::Form* form) {
            // Other forms are skipped, so pages stays empty unless a preview was shown.
            if (auto* p = dynamic_cast<report::PreviewForm*>(form)) {
                pages = p->report()->pages();
                if (more)
                    more(p);
            }
        });
        // Button1 is "Training History".
        window.Button1->click();
        ui::ModalRunner::clearPlayers();
        return pages;
    }
    static QStringList lines(const std::vector<report::Page>& pages)
    {
        QStringList out;
        for (const report::Page& page : pages) {
            const auto users = page.all(QStringLiteral("QRUser"));
            const auto vendors = page.all(QStringLiteral("QRVendor"));
            const auto courses = page.all(QStringLiteral("QRCourse"));
            const auto dates = page.all(QStringLiteral("QRDate"));
            // Cells are paired by index, one row for each user cell on the page.
            for (size_t i = 0; i < users.size(); ++i)
                out << users[i]->text + u'|' + vendors[i]->text + u'|' + courses[i]->text + u'|' + dates[i]->text;
        }
        return out;
    }
    void setRange(QDate from, QDate to)
    {
        window.EditFromDate->setDate(from);
        window.EditToDate->setDate(to);
    }
};

} // namespace

TEST_P(Reports, ShowingResetsTheChoicesAndListsTheCourses)
{
    external(QStringLiteral("MBROWN"), 2, 22, QStringLiteral("2026/01/01"));
    external(QStringLiteral("JSMITH"), 1, 11, QStringLiteral("2026/01/01"));
    internal(QStringLiteral("MBROWN"), 2, QStringLiteral("2026/01/01"));
    // Ticked before showing, to prove that showing clears it.
    window.CheckBox1->setChecked(true);
    show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Reports"));
    EXPECT_EQ(window.EditFromDate->date(), QDate(2026, 3, 19));
    EXPECT_EQ(window.EditToDate->date(), QDate(2026, 3, 19));
    // The radio button reads "(ID) display name" for the current user.
    EXPECT_EQ(window.rUserID->text(), QStringLiteral("(JSMITH) John Smith"));
    EXPECT_TRUE(window.rUserID->isChecked());
    EXPECT_FALSE(window.CheckBox1->isChecked());
    EXPECT_TRUE(window.cbCourseCode->isHidden());
    QStringList items;
    for (int i = 0; i < window.cbCourseCode->count(); ++i)
        items << window.cbCourseCode->itemText(i);
    // The external titles (in the database's order), then the internal codes.
    EXPECT_EQ(items.size(), 3);
    EXPECT_TRUE(items.contains(QStringLiteral("First Aid")));
    EXPECT_TRUE(items.contains(QStringLiteral("Forklift")));
    EXPECT_EQ(items.last(), QStringLiteral("DOC01"));
    EXPECT_EQ(window.cbCourseCode->currentIndex(), 0);
    // Ticking the check box reveals the course combo.
    window.CheckBox1->click();
    EXPECT_FALSE(window.cbCourseCode->isHidden());
}

TEST_P(Reports, ASameDayRangeIncludesThatDay)
{
    // The rows on the 18th and 20th fall outside the default one-day range, and MBROWN's row is
    // left out because only the current user is selected.
    external(QStringLiteral("JSMITH"), 1, 11, QStringLiteral("2026/03/18"));
    external(QStringLiteral("JSMITH"), 1, 11, QStringLiteral("2026/03/19"), 86, QStringLiteral("Y"));
    external(QStringLiteral("JSMITH"), 2, 22, QStringLiteral("2026/03/20"));
    // An internal result with "F" prints "No" under Passed.
    internal(QStringLiteral("JSMITH"), 1, QStringLiteral("2026/03/19"), 50, QStringLiteral("F"));
    external(QStringLiteral("MBROWN"), 2, 22, QStringLiteral("2026/03/19"));
    show();
    const auto pages = run();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(lines(pages),
              (QStringList {QStringLiteral("John Smith|Acme Safety|First Aid|2026/03/19"),
                            QStringLiteral("John Smith|Internal|SAFE01 - Workplace Safety|2026/03/19")}));
    const report::Page& page = pages[0];
    EXPECT_EQ(page.textOf(QStringLiteral("QRDates")), QStringLiteral("Selection: From 2026/03/19 To 2026/03/19."));
    EXPECT_EQ(page.textOf(QStringLiteral("QRCompanyName")), QStringLiteral("Acme Manufacturing Ltd"));
    // A percentage of 86 prints as "86%".
    EXPECT_EQ(page.all(QStringLiteral("QRPerc"))[0]->text, QStringLiteral("86%"));
    EXPECT_EQ(page.all(QStringLiteral("QRPassed"))[0]->text, QStringLiteral("Yes"));
    EXPECT_EQ(page.all(QStringLiteral("QRPassed"))[1]->text, QStringLiteral("No"));
    // The internal row's category is the internal course's Category, "Safety".
    EXPECT_EQ(page.all(QStringLiteral("QRCategory"))[1]->text, QStringLiteral("Safety"));
    // The report also leaves the chosen from-date, formatted, in the RepFromDate global.
    EXPECT_EQ(RepFromDate, QStringLiteral("2026/03/19"));
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
}

TEST_P(Reports, NothingSelectedGivesTheMessageAndNoPreview)
{
    external(QStringLiteral("JSMITH"), 1, 11, QStringLiteral("2026/03/19"));
    show();
    // A from-date after the to-date matches nothing, so the message appears and no preview is
    // shown.
    setRange(QDate(2026, 3, 20), QDate(2026, 3, 18));
    EXPECT_TRUE(run().empty());
    ASSERT_EQ(ui::Messages::recorded().size(), 1);
    EXPECT_EQ(ui::Messages::recorded().at(0).text, NoData);
    EXPECT_EQ(ui::Messages::recorded().at(0).kind, ui::MessageKind::Information);
    EXPECT_FALSE(ui::ModalRunner::shown().contains(QStringLiteral("frmReportPreview")));
}

TEST_P(Reports, OnlyLevelOneMayReportOnAllEmployees)
{
    external(QStringLiteral("JSMITH"), 1, 11, QStringLiteral("2026/03/01"));
    external(QStringLiteral("MBROWN"), 2, 22, QStringLiteral("2026/03/02"));
    // User NOBODY, vendor 9 and course 99 exist nowhere, so the row prints "NOT Listed"
    // placeholders.
    external(QStringLiteral("NOBODY"), 9, 99, QStringLiteral("2026/03/03"));
    show();
    setRange(QDate(2026, 3, 1), QDate(2026, 3, 31));
    EXPECT_FALSE(window.rAllEmployees->isEnabled());
    // Clicking a disabled radio button does not check it, so the report still covers John Smith
    // only.
    QTest::mouseClick(window.rAllEmployees, Qt::LeftButton);
    EXPECT_FALSE(window.rAllEmployees->isChecked());
    EXPECT_EQ(lines(run()), QStringList {QStringLiteral("John Smith|Acme Safety|First Aid|2026/03/01")});

    // At level 1 the option is enabled. Showing resets the dates, so the range is set again.
    CurrentSecLvl = 1;
    show();
    setRange(QDate(2026, 3, 1), QDate(2026, 3, 31));
    ASSERT_TRUE(window.rAllEmployees->isEnabled());
    window.rAllEmployees->click();
    EXPECT_EQ(lines(run()),
              (QStringList {QStringLiteral("John Smith|Acme Safety|First Aid|2026/03/01"),
                            QStringLiteral("Mary Brown|Beta Training|Forklift|2026/03/02"),
                            QStringLiteral("Employee NOBODY NOT Listed|Vendor NOT Listed|"
                                           "Course NOT Listed|2026/03/03")}));
}

TEST_P(Reports, CourseFilterKeepsTheChosenCourseOnly)
{
    CurrentSecLvl = 1;
    external(QStringLiteral("JSMITH"), 1, 11, QStringLiteral("2026/03/01"));
    external(QStringLiteral("MBROWN"), 2, 21, QStringLiteral("2026/03/02"));
    external(QStringLiteral("MBROWN"), 2, 22, QStringLiteral("2026/03/03"));
    internal(QStringLiteral("JSMITH"), 1, QStringLiteral("2026/03/04"));
    internal(QStringLiteral("MBROWN"), 2, QStringLiteral("2026/03/05"));
    show();
    setRange(QDate(2026, 3, 1), QDate(2026, 3, 31));
    window.rAllEmployees->click();
    window.CheckBox1->click();
    // Choosing an internal code keeps only the internal results for that code.
    window.cbCourseCode->setCurrentIndex(window.cbCourseCode->findText(QStringLiteral("SAFE01")));
    EXPECT_EQ(lines(run()), QStringList {QStringLiteral("John Smith|Internal|SAFE01 - Workplace Safety|2026/03/04")});

    // A vendor course title keeps the results of every course of that title, whoever offers it.
    window.cbCourseCode->setCurrentIndex(window.cbCourseCode->findText(QStringLiteral("First Aid")));
    EXPECT_EQ(lines(run()),
              (QStringList {QStringLiteral("John Smith|Acme Safety|First Aid|2026/03/01"),
                            QStringLiteral("Mary Brown|Beta Training|First Aid|2026/03/02")}));
}

TEST_P(Reports, ThirtyItemsPrintInCollectionOrderAndPrintTwiceFromOnePreview)
{
    // Odd i gives vendor 2 with course 21 and even i gives vendor 1 with course 11, both titled
    // First Aid, dated 2026/02/01 to 2026/02/20.
    for (int i = 1; i <= 20; ++i)
        external(QStringLiteral("JSMITH"), 1 + i % 2, i % 2 ? 21 : 11,
                 QStringLiteral("2026/02/%1").arg(i, 2, 10, QLatin1Char('0')));
    // The internal results fall in January, earlier than the external ones, yet they print after
    // them.
    for (int i = 1; i <= 10; ++i)
        internal(QStringLiteral("JSMITH"), 1, QStringLiteral("2026/01/%1").arg(i, 2, 10, QLatin1Char('0')));
    show();
    setRange(QDate(2026, 1, 1), QDate(2026, 2, 28));
    QTemporaryDir dir;
    int printed = 0;
    // Each print writes a PDF, r1 then r2, into the temporary folder; returning true stands for
    // the user accepting the printer.
    report::PreviewForm::setPrinterChooser([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("r%1.pdf").arg(++printed)));
        return true;
    });
    const auto pages = run([](report::PreviewForm* preview) {
        preview->PrintButton->click();
        preview->PrintButton->click();
    });
    ASSERT_GE(pages.size(), 2u);
    const QStringList all = lines(pages);
    ASSERT_EQ(all.size(), 30);
    // External results first, then internal ones, each in the order the database gave them.
    EXPECT_TRUE(all[0].endsWith(QStringLiteral("|2026/02/01")));
    EXPECT_TRUE(all[19].endsWith(QStringLiteral("|2026/02/20")));
    EXPECT_TRUE(all[20].startsWith(QStringLiteral("John Smith|Internal|SAFE01")));
    EXPECT_TRUE(all[29].endsWith(QStringLiteral("|2026/01/10")));
    for (size_t i = 0; i < pages.size(); ++i) {
        const report::Primitive* footer = pages[i].find(QStringLiteral("QRSysDataPage"));
        ASSERT_NE(footer, nullptr);
        EXPECT_EQ(footer->text, QStringLiteral("Page %1").arg(i + 1));
        EXPECT_EQ(pages[i].textOf(QStringLiteral("QRSysDataCreated")),
                  QStringLiteral("Created at 2026/03/19 11:12:13"));
    }

    // Both prints hold every item.
    ASSERT_EQ(printed, 2);
    for (int n = 1; n <= 2; ++n) {
        QProcess text;
        // pdftotext writes the PDF's text to standard output when given "-", so both prints can be
        // counted here.
        text.start(QStringLiteral("pdftotext"), {dir.filePath(QStringLiteral("r%1.pdf").arg(n)), QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(10000));
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        // Each of the 30 rows names John Smith once, so 30 matches means the second print dropped
        // no rows.
        EXPECT_EQ(out.count(QStringLiteral("John Smith")), 30) << n;
        EXPECT_EQ(out.count(QStringLiteral("Page ")), int(pages.size())) << n;
    }
    // Printing twice neither adds nor removes report items.
    EXPECT_EQ(rep.Items().size(), 30u);
}

TEST_P(Reports, LongValuesKeepToTheirColumns)
{
    const QString title75
        = QStringLiteral("Advanced Occupational Health and Safety Management for Warehouse Supervisor");
    ASSERT_EQ(title75.size(), 75);
    // 91 characters of the 100.
    const QString longer = title75 + QStringLiteral(" in Cold Storage"); // 91 of the 100 characters
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle) VALUES (?, ?, ?)"),
                {23, 1, title75});
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle) VALUES (?, ?, ?)"),
                {24, 1, longer});
    external(QStringLiteral("JSMITH"), 1, 23, QStringLiteral("2026/03/01"));
    // Applies only to the row inserted so far; the row added next keeps its own "Cat 2".
    g.db().exec(QStringLiteral("UPDATE M_TRAIN_USER_HISTORY SET CourseCategory = ?"),
                {QStringLiteral("Health, Safety and Environmental Compliance Course")}); // 50
    external(QStringLiteral("JSMITH"), 1, 24, QStringLiteral("2026/03/02"));
    show();
    setRange(QDate(2026, 3, 1), QDate(2026, 3, 31));
    const auto pages = run();
    ASSERT_EQ(pages.size(), 1u);
    const report::Page& page = pages[0];
    // 12.7 mm is half an inch, used as the left margin in pixels.
    const double margin = report::mmToPx(12.7);
    const auto courses = page.all(QStringLiteral("QRCourse"));
    ASSERT_EQ(courses.size(), 2u);
    // The 75 characters print whole in a smaller letter; a title too long even for that is cut at the Date column.
    EXPECT_EQ(courses[0]->text, title75);
    EXPECT_TRUE(courses[1]->text.endsWith(QChar(0x2026))) << courses[1]->text.toStdString();
    for (const char* name : {"QRUser", "QRVendor", "QRCourse"})
        for (const report::Primitive* p : page.all(QString::fromLatin1(name)))
            EXPECT_LE(p->rect.right(), margin + 368) << name;
    for (const report::Primitive* p : page.all(QStringLiteral("QRCategory"))) {
        EXPECT_LE(p->rect.right(), margin + 698);
        // The category cell must fit both its column and the height of its band.
        EXPECT_LE(p->rect.height(), 75 - 8); // within its band
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, Reports, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });

TEST(ReportsAtScale, AHundredThousandResultsPrintEveryRow)
{
    GlobalDatabase g(Backend::SQLite);
    PrintSetup env(g.db());
    // A company whose history of all employees holds 100,000 results: 80,000 external, 20,000 internal.
    const testsupport::CompanySizes s = testsupport::CompanySizes::historyOfAll(100000);
    const QDate today(2026, 3, 16);
    // Fills the company's data with dates up to today.
    const testsupport::Company company = testsupport::fillCompany(g.db(), s, today);
    dates::FixedClock clock(QDateTime(today, QTime(9, 0)));
    dates::Clock::install(&clock);
    CurrentUserID = company.manager;
    CurrentDisplayName = QStringLiteral("Barbara Boss");
    CurrentSecLvl = 1;
    ui::Messages::clearRecorded();
    TRepEmployee rep;
    RepEmployee = &rep;
    // The fixture is not used here, so each global is set by hand and reset by hand after the
    // click.
    TfrmReports window;
    ui::ModalRunner::queuePlayer([](ui::Form*) {});
    ui::showModal(&window);
    window.EditFromDate->setDate(QDate(2000, 1, 1));
    window.EditToDate->setDate(today);
    window.rAllEmployees->click();

    int pages = 0;
    int rows = 0;
    QString lastDate;
    QElapsedTimer timer;
    qint64 firstPage = -1;
    // The player records when the preview appears, then walks every laid-out page, counting rows
    // and checking each footer.
    ui::ModalRunner::queuePlayer([&](ui::Form* form) {
        auto* preview = dynamic_cast<report::PreviewForm*>(form);
        ASSERT_NE(preview, nullptr);
        firstPage = timer.elapsed();
        pages = preview->report()->pageCount();
        // The preview opens on page 1 and reports the total page count.
        EXPECT_EQ(preview->PageLabel->text(), QStringLiteral("Page 1 of %1").arg(pages));
        // The rows on the laid-out pages, and every page's number in its footer.
        for (int i = 0; i < pages; ++i) {
            const report::Page page = preview->report()->page(i);
            rows += int(page.all(QStringLiteral("QRUser")).size());
            EXPECT_EQ(page.textOf(QStringLiteral("QRSysDataPage")), QStringLiteral("Page %1").arg(i + 1));
            if (i == pages - 1)
                lastDate = page.all(QStringLiteral("QRDate")).back()->text;
        }
    });
    timer.start();
    window.Button1->click();
    // Reset before the checks, so a failing check below leaves no global behind.
    dates::Clock::install(nullptr);
    RepEmployee = nullptr;
    ResetGlobalVariables();

    EXPECT_EQ(rep.Items().size(), 100000u);
    EXPECT_EQ(rows, 100000);
    // Eleven rows a page: (100000 + 10) / 11 = 9091, which is 100000 / 11 rounded up.
    EXPECT_EQ(pages, (100000 + 10) / 11); // eleven results a page
    // The last row of the last page is the last item, so no rows were cut off at the end.
    EXPECT_EQ(lastDate, rep.Items().back().Date);
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
    // How soon the first page shows is a speed goal, measured by build/bench/vask-speedgoals, not here.
    EXPECT_GE(firstPage, 0) << "the preview was never shown";
}
