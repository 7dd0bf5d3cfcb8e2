/*
 * Tests the training request screens against each database backend: the request list, the staff
 * picker, the course picker and the details window. Modal windows are driven by players queued on
 * ModalRunner, which runs one player, in queue order, each time a window opens, so a player queued
 * for a nested window runs inside the outer player's click. The fixture seeds vendors, courses,
 * regions, sites and users so that BOSS supervises region R1 and manages site S9. Tests set
 * globals such as CurrentUserID, RequestMode and RequestUserID before showing a window. A second
 * fixture breaks the database at COMMIT through a commit probe and checks that pressing OK again
 * stores exactly one request.
 */
#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/db/Database.h"
#include "platform/ui/Messages.h"
#include "records/CourseSelect.h"
#include "records/FindUser.h"
#include "records/RequestDetails.h"
#include "records/TrainRequest.h"
#include "support/TestDb.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <thread>

using testsupport::Backend;
using ui::Form;
using ui::Messages;
using ui::ModalRunner;

namespace {

// Parameterised on Backend, so each TEST_P below runs once for every backend given by
// testsupport::allBackends().
class Requests : public ::testing::TestWithParam<Backend>
{
protected:
    // Built before SetUp runs, so the database exists when SetUp seeds it.
    testsupport::GlobalDatabase g {GetParam()};
    // The fixed time explains the stored date "2026/03/04" and time "09:07" when a request is
    // added; the seconds are not kept.
    dates::FixedClock clock {QDateTime(QDate(2026, 3, 4), QTime(9, 7, 31))};

    void SetUp() override
    {
        // The clock is installed before any form is created; TearDown uninstalls it with nullptr
        // because the clock member dies with the fixture.
        dates::Clock::install(&clock);
        // Each test gets fresh forms, assigned to the globals that tests and other forms reach by
        // name, such as frmFindUser inside a player.
        frmCommon = new TfrmCommon();
        frmCourseSelect = new TfrmCourseSelect();
        frmFindUser = new TfrmFindUser();
        frmRequestDetails = new TfrmRequestDetails();
        frmTrainRequest = new TfrmTrainRequest();
        // Clears players, shown windows and messages left by an earlier test, so an unconsumed
        // player cannot run here and counts start from zero.
        ModalRunner::clearPlayers();
        ModalRunner::clearShown();
        Messages::clearRecorded();
        // Upper case matches the user table and the R1 supervisor column;
        // ManagerProbeAndLetterCaseOfTheUser shows what a lower-case code changes.
        CurrentUserID = QStringLiteral("BOSS");
        SelectedCourseID = 0;
        CourseGridRow = 0;
        UserGridRow = 0;
        RequestGridRow = 0;

        auto& db = g.db();
        // Courses 10 and 12 belong to vendor 1 and course 11 to vendor 2, so picking 11 shows
        // "Lift Co". "Aid for Fire" is the only title containing "Fire", so that filter leaves the
        // header plus one row.
        db.exec(
            QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (1, 'Safety First'), (2, 'Lift Co')"));
        db.exec(QStringLiteral(
            "INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle, Period, PeriodType, "
            "Rating, Cost, Discount) VALUES (10, 1, 'First Aid', 2, 'D', 'Basic', 250, 10), "
            "(11, 2, 'Forklift Driving', 1, 'W', 'Adv', 900, 0), (12, 1, 'Aid for Fire', 1, 'M', '', 5, 0)"));
        // BOSS supervises region R1 (sites S1, S2) and manages site S9 of region R2.
        db.exec(QStringLiteral("INSERT INTO M_REGION (REGIONCODE, REGIONMANAGER, REGIONSUPERVISOR) VALUES "
                               "('R1', 'OTHER', 'BOSS'), ('R2', 'OTHER', '')"));
        // S1 and S2 lie in the supervised region R1; S9 is the managed site in R2.
        db.exec(QStringLiteral("INSERT INTO M_SITE (SITECODE, REGIONCODE, SITEMANAGER) VALUES ('S1', 'R1', ''), "
                               "('S2', 'R1', ''), ('S9', 'R2', 'BOSS')"));
        // AMY and CAL reach BOSS through region R1 and DAN through site S9. EVE is in R2 on site
        // S8, which BOSS neither supervises nor manages, so she is never staff. CAL's surname
        // "Alpha" sorts first when the picker is sorted by surname.
        db.exec(
            QStringLiteral("INSERT INTO V_USER_V4 (TheUserid, UserREGION, UserSITE, Surname, FirstName, SecLvl) VALUES "
                           "('BOSS', 'R1', 'S1', 'Boss', 'Bea', 2), ('AMY', 'R1', 'S1', 'Zeta', 'Amy', 5), "
                           "('CAL', 'R1', 'S2', 'Alpha', 'Cal', 5), ('DAN', 'R2', 'S9', 'Mid', 'Dan', 5), "
                           "('EVE', 'R2', 'S8', 'Out', 'Eve', 5)"));
    }
    void TearDown() override
    {
        // Deleted in reverse order of creation, frmCommon last.
        for (QWidget* w : std::initializer_list<QWidget*> {frmTrainRequest, frmRequestDetails, frmFindUser,
                                                           frmCourseSelect, frmCommon})
            delete w;
        dates::Clock::install(nullptr);
        ModalRunner::clearPlayers();
    }
    // Inserts a NEW, unapproved request dated 2026/01/02 10:11 for vendor 1 and course 10,
    // initiated by the requester himself. The caller picks the id so ordering tests can name rows.
    void addRequest(int id, const QString& user)
    {
        g.db().exec(
            QStringLiteral("INSERT INTO M_TRAIN_REQUEST (TrainReqID, ReqUser, ReqDate, ReqTime, VendorID, "
                           "CourseID, Status, Approval, InitiateUser) VALUES (?, ?, '2026/01/02', '10:11', 1, 10, "
                           "'NEW', 'N', ?)"),
            {id, user, user});
    }
    // count members of staff, half in the supervised region R1 and half on the managed site S9, each with one
    // request whose vendor and course are the member's own (the odd ones without a row); BOSS has one request.
    void replaceStaff(int count)
    {
        // Clears requests, vendors, courses and every user except BOSS, so row and statement
        // counts depend on count alone.
        for (const char* sql : {"DELETE FROM M_TRAIN_REQUEST", "DELETE FROM V_USER_V4 WHERE TheUserid <> 'BOSS'",
                                "DELETE FROM M_TRAIN_VENDOR", "DELETE FROM M_TRAIN_VENDOR_COURSE"})
            g.db().exec(QString::fromLatin1(sql));
        // Rows are collected first and written with insertRows, one call per table.
        QList<QVariantList> users, requests, vendors, courses;
        for (int i = 1; i <= count; ++i) {
            // Codes are padded to four digits, so text order matches numeric order; with count 10
            // the codes run from "U0001" to "U0010", and "U0010" sorts first in descending order.
            const QString code = QStringLiteral("U%1").arg(i, 4, 10, QLatin1Char('0'));
            // Odd members are in R1 on S1 and even ones in R2 on S9, so each reaches BOSS through
            // either the region or the site.
            users << QVariantList {code, i % 2 ? QStringLiteral("R1") : QStringLiteral("R2"),
                                   i % 2 ? QStringLiteral("S1") : QStringLiteral("S9"), QStringLiteral("Surname"),
                                   QStringLiteral("Name")};
            // Request i uses vendor i and course i. Only even i get vendor and course rows, so odd
            // requests show the "NOT Listed" texts.
            requests << QVariantList {i, code, i, i, QStringLiteral("NEW"), QStringLiteral("N")};
            if (i % 2 == 0) {
                vendors << QVariantList {i, QStringLiteral("Vendor %1").arg(i)};
                courses << QVariantList {i, i, QStringLiteral("Course %1").arg(i)};
            }
        }
        // BOSS's own request gets id count+1 and uses vendor and course 2, which exist once count
        // is at least 2; the tests expect "Course 2" in the first row.
        requests << QVariantList {count + 1, QStringLiteral("BOSS"), 2, 2, QStringLiteral("NEW"), QStringLiteral("N")};
        g.db().insertRows(QStringLiteral("V_USER_V4"),
                          QStringLiteral("TheUserid, UserREGION, UserSITE, Surname, FirstName"), users);
        g.db().insertRows(QStringLiteral("M_TRAIN_REQUEST"),
                          QStringLiteral("TrainReqID, ReqUser, VendorID, CourseID, Status, Approval"), requests);
        g.db().insertRows(QStringLiteral("M_TRAIN_VENDOR"), QStringLiteral("VenID, VenName"), vendors);
        g.db().insertRows(QStringLiteral("M_TRAIN_VENDOR_COURSE"), QStringLiteral("VenCourseID, VenID, CourseTitle"),
                          courses);
    }
    // Starts at row 1 because row 0 of the grid is the header; returns the request ids in the
    // order shown.
    QList<int> listedIds() const
    {
        QList<int> ids;
        for (int r = 1; r < frmTrainRequest->ProfGrid1->rowCount(); ++r)
            ids << frmTrainRequest->ProfGrid1->cellInt(0, r);
        return ids;
    }
    // Ordered by id. Tests index the columns as listed: 0 is TrainReqID, 1 ReqUser, 4 VendorID, 5
    // CourseID, 6 ReqCourseDate and 10 InitiateUser.
    QList<QVariantList> storedRequests()
    {
        return g.db().rows(QStringLiteral("SELECT TrainReqID, ReqUser, ReqDate, ReqTime, VendorID, CourseID, "
                                          "ReqCourseDate, ReqMotivation, Status, Approval, InitiateUser "
                                          "FROM M_TRAIN_REQUEST ORDER BY TrainReqID"));
    }
};

} // namespace

// With show-all off only BOSS's own request 2 is listed. With it on, the staff requests follow in
// descending order of user: DAN (4), CAL (1), AMY (3). EVE's request 5 never appears.
TEST_P(Requests, ShowAllListsOwnThenStaffInDescendingOrder)
{
    addRequest(1, QStringLiteral("CAL"));
    addRequest(2, QStringLiteral("BOSS"));
    addRequest(3, QStringLiteral("AMY"));
    addRequest(4, QStringLiteral("DAN"));
    addRequest(5, QStringLiteral("EVE"));
    ui::showModal(frmTrainRequest);
    // Both controls are visible because BOSS supervises a region and manages a site.
    EXPECT_TRUE(frmTrainRequest->CheckShowAll->isVisibleTo(frmTrainRequest));
    EXPECT_TRUE(frmTrainRequest->AddAnotherUserButton->isVisibleTo(frmTrainRequest));
    EXPECT_EQ(listedIds(), QList<int> {2});
    // Each member once, the manager himself left out.
    EXPECT_EQ(StaffUserIDs, (QStringList {QStringLiteral("DAN"), QStringLiteral("CAL"), QStringLiteral("AMY")}));

    // Checking the box alone changes nothing; the list is reloaded only by the Apply click.
    frmTrainRequest->CheckShowAll->setChecked(true);
    frmTrainRequest->ApplyButtonClick();
    EXPECT_EQ(listedIds(), (QList<int> {2, 4, 1, 3}));
    // Row 1 is request 2, with vendor 1 and course 10. Column 4 joins ReqDate and ReqTime with a
    // space, and column 6 of row 2 holds DAN, the owner of request 4.
    EXPECT_EQ(frmTrainRequest->ProfGrid1->cellText(1, 1), QStringLiteral("Safety First"));
    EXPECT_EQ(frmTrainRequest->ProfGrid1->cellText(2, 1), QStringLiteral("First Aid"));
    EXPECT_EQ(frmTrainRequest->ProfGrid1->cellText(4, 1), QStringLiteral("2026/01/02 10:11"));
    EXPECT_EQ(frmTrainRequest->ProfGrid1->cellText(6, 2), QStringLiteral("DAN"));
}

TEST_P(Requests, ManagerProbeAndLetterCaseOfTheUser)
{
    // Started as "boss" in small letters: the user table's "BOSS" is a different code and stays.
    CurrentUserID = QStringLiteral("boss");
    QSize managersSize;
    // The player runs while the window is open and records its size then.
    ModalRunner::queuePlayer([&](Form* f) { managersSize = f->size(); });
    ui::showModal(frmTrainRequest);
    // The test expects the region and site checks to still find BOSS's staff, while the table's
    // upper-case "BOSS" is kept as a member distinct from "boss".
    EXPECT_TRUE(StaffUserIDs.contains(QStringLiteral("BOSS")));
    // The staff controls fit on the top panel: the window keeps its client area.
    EXPECT_EQ(managersSize, QSize(774, 442));

    // Somebody who manages nothing sees only his own requests and the one add button.
    CurrentUserID = QStringLiteral("AMY");
    // AMY supervises and manages nothing, so the test expects no show-all box, no Apply button and
    // an empty staff list.
    ui::showModal(frmTrainRequest);
    EXPECT_FALSE(frmTrainRequest->CheckShowAll->isVisibleTo(frmTrainRequest));
    EXPECT_FALSE(frmTrainRequest->ApplyButton->isVisibleTo(frmTrainRequest));
    EXPECT_TRUE(frmTrainRequest->fnAdd->isVisibleTo(frmTrainRequest));
    EXPECT_TRUE(StaffUserIDs.isEmpty());
}

// Duplicates collapse, the exact current user "ME" is removed, and "me" stays. The result is in
// descending code-unit order: 'm' before 'a' before 'Z' before 'A', giving me, abc, Zed, ABC.
TEST_P(Requests, PruningKeepsCodesThatDifferInCase)
{
    CurrentUserID = QStringLiteral("ME");
    StaffUserIDs = {QStringLiteral("abc"), QStringLiteral("ME"), QStringLiteral("ABC"),
                    QStringLiteral("abc"), QStringLiteral("me"), QStringLiteral("Zed")};
    frmTrainRequest->PruneStaffUserIDs();
    EXPECT_EQ(
        StaffUserIDs,
        (QStringList {QStringLiteral("me"), QStringLiteral("abc"), QStringLiteral("Zed"), QStringLiteral("ABC")}));
}

TEST_P(Requests, MoreThanTwoThousandStaffAreAllCollected)
{
    // AMY and CAL are removed, so region R1 holds only BOSS and the 2100 generated users.
    g.db().exec(QStringLiteral("DELETE FROM V_USER_V4 WHERE UserREGION = 'R1' AND TheUserid <> 'BOSS'"));
    QList<QVariantList> batch;
    QString values;
    // The first value gets no leading comma; %1 takes the separator and %2 the padded number,
    // giving U0000 to U2099 in one multi-row INSERT.
    for (int i = 0; i < 2100; ++i)
        values += QStringLiteral("%1('U%2', 'R1', 'S1')")
                      .arg(i ? QStringLiteral(",") : QString())
                      .arg(i, 4, 10, QLatin1Char('0'));
    g.db().exec(QStringLiteral("INSERT INTO V_USER_V4 (TheUserid, UserREGION, UserSITE) VALUES ") + values);
    ui::showModal(frmTrainRequest);
    // Each user is found twice (the site and the region) and listed once.
    EXPECT_EQ(StaffUserIDs.size(), 2100 + 1); // and DAN of the managed site
    // Descending order puts U2099 first, and DAN last because 'D' sorts below 'U'.
    EXPECT_EQ(StaffUserIDs.first(), QStringLiteral("U2099"));
    EXPECT_EQ(StaffUserIDs.last(), QStringLiteral("DAN"));
}

// Counts the statements the Apply click executes, measured with db::statementsExecuted, for 10 and
// for 1000 members. Equal counts show that loading the list does not issue statements per row.
TEST_P(Requests, ShowAllTakesTheSameStatementsForTenAndForAThousandRows)
{
    ui::showModal(frmTrainRequest);
    // Checked once; each call of the lambda below reloads with show-all on.
    frmTrainRequest->CheckShowAll->setChecked(true);
    const auto statementsFor = [&](int count) {
        replaceStaff(count);
        const quint64 before = db::statementsExecuted();
        frmTrainRequest->ApplyButtonClick();
        const quint64 statements = db::statementsExecuted() - before;
        grid::ListGrid* grid = frmTrainRequest->ProfGrid1;
        // Rows are the header, BOSS's own request and one request for each member.
        EXPECT_EQ(grid->rowCount(), count + 2);
        // The user's own request first, then the members in descending order of their codes.
        EXPECT_EQ(grid->cellText(6, 1), QStringLiteral("BOSS"));
        EXPECT_EQ(grid->cellText(2, 1), QStringLiteral("Course 2"));
        EXPECT_EQ(grid->cellText(6, 2), QStringLiteral("U%1").arg(count, 4, 10, QLatin1Char('0')));
        // The last row is U0001, an odd member with no vendor or course row, so the texts fall
        // back to "NOT Listed".
        EXPECT_EQ(grid->cellText(1, count + 1), QStringLiteral("Vendor NOT Listed"));
        EXPECT_EQ(grid->cellText(2, count + 1), QStringLiteral("Course NOT Listed"));
        return statements;
    };
    // Each call rebuilds the data, so the result does not depend on which side of the comparison
    // runs first.
    EXPECT_EQ(statementsFor(10), statementsFor(1000));
}

TEST_P(Requests, StaffPickerTakesTheSameStatementsForTenAndForAThousandMembers)
{
    const auto statementsFor = [&](int count) {
        replaceStaff(count);
        // Showing the list again collects StaffUserIDs from the replaced data; BOSS is left out,
        // so the size equals count.
        ui::showModal(frmTrainRequest);
        EXPECT_EQ(StaffUserIDs.size(), count);
        // Only the showing of the staff picker is counted.
        const quint64 before = db::statementsExecuted();
        ModalRunner::queuePlayer([&](Form*) {
            grid::ListGrid* grid = frmFindUser->ProfGrid1;
            // ASSERT returns only from the player, not from the test.
            ASSERT_EQ(grid->rowCount(), count + 1);
            EXPECT_EQ(grid->cellText(0, 1), QStringLiteral("U%1").arg(count, 4, 10, QLatin1Char('0')));
            // The last picker row is U0001, odd, and therefore in R1 on S1.
            EXPECT_EQ(grid->cellText(3, count), QStringLiteral("R1"));
            EXPECT_EQ(grid->cellText(4, count), QStringLiteral("S1"));
        });
        ui::showModal(frmFindUser);
        return db::statementsExecuted() - before;
    };
    EXPECT_EQ(statementsFor(10), statementsFor(1000));
}

TEST_P(Requests, AddingForOneselfStoresAndAlwaysRefills)
{
    // In the first add, the player only inserts request 7 directly and presses nothing in the
    // details window. The test expects the window to store nothing, yet the list is refilled and
    // shows 7.
    ui::showModal(frmTrainRequest);
    // Cancel stores nothing, yet the list is filled again (a request stored meanwhile appears).
    ModalRunner::queuePlayer([&](Form*) { addRequest(7, QStringLiteral("BOSS")); });
    frmTrainRequest->fnAddClick();
    EXPECT_EQ(listedIds(), QList<int> {7});
    EXPECT_EQ(storedRequests().size(), 1);

    // The table is emptied, so the stored request should get id 1.
    g.db().exec(QStringLiteral("DELETE FROM M_TRAIN_REQUEST"));
    ModalRunner::queuePlayer([&](Form*) {
        frmRequestDetails->EditReqCourseDate->setText(QStringLiteral("Before June"));
        // The newline and the apostrophes check that the motivation text is stored exactly as
        // typed.
        frmRequestDetails->MemoMotivation->setPlainText(QStringLiteral("Line one\nO'Reilly's line"));
        QTest::mouseClick(frmRequestDetails->BitBtn1, Qt::LeftButton);
    });
    frmTrainRequest->fnAddClick();
    EXPECT_EQ(Messages::recordedTexts().last(), QStringLiteral("Request Added"));
    const auto rows = storedRequests();
    ASSERT_EQ(rows.size(), 1);
    const QVariantList r = rows.first();
    EXPECT_EQ(r[0].toInt(), 1); // the first id of an empty table
    EXPECT_EQ(r[1].toString(), QStringLiteral("BOSS"));
    EXPECT_EQ(r[2].toString(), QStringLiteral("2026/03/04"));
    EXPECT_EQ(r[3].toString(), QStringLiteral("09:07"));
    EXPECT_EQ(r[4].toInt(), 0); // no course picked
    EXPECT_EQ(r[5].toInt(), 0);
    EXPECT_EQ(r[6].toString(), QStringLiteral("Before June"));
    EXPECT_EQ(r[7].toString(), QStringLiteral("Line one\nO'Reilly's line"));
    EXPECT_EQ(r[8].toString(), QStringLiteral("NEW"));
    EXPECT_EQ(r[9].toString(), QStringLiteral("N"));
    EXPECT_EQ(r[10].toString(), QStringLiteral("BOSS"));
    EXPECT_EQ(frmTrainRequest->ProfGrid1->cellText(1, 1), QStringLiteral("Vendor NOT Listed"));
    EXPECT_EQ(frmTrainRequest->ProfGrid1->cellText(2, 1), QStringLiteral("Course NOT Listed"));
}

// The details window is shown without the list, so the globals that the list would otherwise set
// are set here.
TEST_P(Requests, EnterAndEscapePressTheStandardButtons)
{
    RequestMode = QStringLiteral("ADD");
    RequestID = 0;
    RequestUserID = QStringLiteral("BOSS");
    // Enter in a memo starts a new line; Escape cancels and nothing is stored.
    ModalRunner::queuePlayer([&](Form* f) {
        QPlainTextEdit* memo = frmRequestDetails->MemoMotivation;
        QTest::keyClicks(memo, QStringLiteral("one"));
        QTest::keyClick(memo, Qt::Key_Return);
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(memo->toPlainText(), QStringLiteral("one\n"));
        QTest::keyClick(memo, Qt::Key_Escape);
        EXPECT_FALSE(f->isVisible());
    });
    ui::showModal(frmRequestDetails);
    EXPECT_TRUE(storedRequests().isEmpty());
    // Enter in the course date presses OK, which stores the request.
    ModalRunner::queuePlayer([&](Form* f) {
        QTest::keyClicks(frmRequestDetails->EditReqCourseDate, QStringLiteral("May"));
        QTest::keyClick(frmRequestDetails->EditReqCourseDate, Qt::Key_Return);
        EXPECT_FALSE(f->isVisible());
    });
    ui::showModal(frmRequestDetails);
    const auto rows = storedRequests();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][6].toString(), QStringLiteral("May"));

    // Course picker: Enter takes the selected row, Escape takes none.
    ModalRunner::queuePlayer([&](Form*) {
        grid::ListGrid* grid = frmCourseSelect->ProfGrid1;
        // Clicks column 3 of row 2, which the test expects to be course 11, then Enter takes it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(3, 2).center());
        QTest::keyClick(grid, Qt::Key_Return);
    });
    ui::showModal(frmCourseSelect);
    EXPECT_EQ(SelectedCourseID, 11);
    // Enter in the filter applies it: the row selected before is not taken.
    ModalRunner::queuePlayer([&](Form* f) {
        // "First" does not contain "Fire", so the filter leaves only "Aid for Fire"; Escape then
        // gives no pick although a row was selected before.
        QTest::keyClicks(frmCourseSelect->EditTitle, QStringLiteral("Fire"));
        QTest::keyClick(frmCourseSelect->EditTitle, Qt::Key_Return);
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(frmCourseSelect->ProfGrid1->rowCount(), 2);
        QTest::keyClick(frmCourseSelect->ProfGrid1, Qt::Key_Escape);
        EXPECT_FALSE(f->isVisible());
    });
    ui::showModal(frmCourseSelect);
    EXPECT_EQ(SelectedCourseID, 0);
}

TEST_P(Requests, AddingForStaffThroughBothPickers)
{
    // Showing the list first collects StaffUserIDs, which the staff picker lists.
    ui::showModal(frmTrainRequest);
    // Played in the order the windows open: staff picker, details, and the course picker inside the details.
    ModalRunner::queuePlayer([&](Form*) {
        grid::ListGrid* grid = frmFindUser->ProfGrid1;
        // x lies 5 pixels inside the header section of column 1, so the click lands on that header
        // and sorts by surname.
        const int x = grid->horizontalHeader()->sectionViewportPosition(1) + 5;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(0, 3).center());
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
        // Sorted ascending by surname, CAL's "Alpha" comes first among Mid (DAN), Alpha (CAL) and
        // Zeta (AMY). Row 1 is clicked after the sort, so the earlier selection of row 3 does not
        // decide the pick.
        EXPECT_EQ(grid->cellText(1, 1), QStringLiteral("Alpha"));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(1, 1).center());
        QTest::mouseClick(frmFindUser->BitBtn1, Qt::LeftButton);
    });
    ModalRunner::queuePlayer([&](Form*) {
        // This click opens the course picker, so the third player runs inside it before the label
        // checks below.
        QTest::mouseClick(frmRequestDetails->GetCourseButton, Qt::LeftButton);
        EXPECT_EQ(frmRequestDetails->LabelCourse->text(), QStringLiteral("Forklift Driving"));
        EXPECT_EQ(frmRequestDetails->LabelVendor->text(), QStringLiteral("Lift Co"));
        QTest::mouseClick(frmRequestDetails->BitBtn1, Qt::LeftButton);
    });
    ModalRunner::queuePlayer([&](Form*) {
        grid::ListGrid* grid = frmCourseSelect->ProfGrid1;
        // The header plus all three seeded courses before filtering.
        EXPECT_EQ(grid->rowCount(), 4);
        // "lift" occurs literally in "Forklift Driving", so one row remains.
        frmCourseSelect->EditTitle->setText(QStringLiteral("lift"));
        QTest::mouseClick(frmCourseSelect->Button1, Qt::LeftButton);
        ASSERT_EQ(grid->rowCount(), 2);
        // A double click only selects the row: the pick is made by OK.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(3, 1).center());
        EXPECT_TRUE(frmCourseSelect->isVisible());
        QTest::mouseClick(frmCourseSelect->BitBtn1, Qt::LeftButton);
    });
    frmTrainRequest->AddAnotherUserButtonClick();
    const auto rows = storedRequests();
    ASSERT_EQ(rows.size(), 1);
    // The request belongs to the member picked, while InitiateUser records who entered it; vendor
    // 2 and course 11 come from the course picker.
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("CAL")); // ReqUser: the member picked
    EXPECT_EQ(rows[0][10].toString(), QStringLiteral("BOSS")); // InitiateUser: who entered it
    EXPECT_EQ(rows[0][4].toInt(), 2);
    EXPECT_EQ(rows[0][5].toInt(), 11);
}

TEST_P(Requests, ALongCourseNameKeepsTheDetailsAtTheirSize)
{
    // Both names are far longer than the labels' usual width, to test wrapping.
    const QString vendor = QStringLiteral("International Occupational Safety and Health Training Consortium Ltd");
    const QString title = QStringLiteral("Advanced Certificate in Hazardous Substances, Confined Spaces and "
                                         "Working at Heights, Level 4 (2026)");
    ASSERT_EQ(title.size(), 100); // as long as the column holds
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (3, ?)"), {vendor});
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle) VALUES (13, 3, ?)"),
                {title});
    RequestMode = QStringLiteral("ADD");
    RequestUserID = QStringLiteral("BOSS");
    ModalRunner::queuePlayer([&](Form* f) {
        // The size is checked before the pick and again after the layout settles; both times the
        // test expects 680 by 557.
        EXPECT_EQ(f->size(), QSize(680, 557));
        QTest::mouseClick(frmRequestDetails->GetCourseButton, Qt::LeftButton);
        EXPECT_EQ(frmRequestDetails->LabelCourse->text(), title);
        EXPECT_EQ(frmRequestDetails->LabelVendor->text(), vendor);
        // The layout settles after the pick; the window keeps its size and the names stay inside it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(f->size(), QSize(680, 557));
        for (QLabel* label : {frmRequestDetails->LabelCourse, frmRequestDetails->LabelVendor}) {
            // The label's rectangle is mapped into window coordinates, so it must lie fully inside
            // the window.
            const QRect inWindow(label->mapTo(f, QPoint(0, 0)), label->size());
            EXPECT_TRUE(f->rect().contains(inWindow)) << label->objectName().toStdString();
            // A height at least heightForWidth means the wrapped text is not cut off.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->objectName().toStdString();
        }
        // A screenshot is written only when VASK_SCREENSHOT_DIR is set.
        if (const QString shots = qEnvironmentVariable("VASK_SCREENSHOT_DIR"); !shots.isEmpty())
            f->grab().save(shots + QStringLiteral("/request-details-long-course.png"));
    });
    ModalRunner::queuePlayer([&](Form*) {
        grid::ListGrid* grid = frmCourseSelect->ProfGrid1;
        // The row is found by course id 13 in column 0, not by position.
        for (int row = 1; row < grid->rowCount(); ++row)
            if (grid->cellInt(0, row) == 13)
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(3, row).center());
        QTest::mouseClick(frmCourseSelect->BitBtn1, Qt::LeftButton);
    });
    ui::showModal(frmRequestDetails);
}

TEST_P(Requests, PickersGiveNoPickWithoutAValidRow)
{
    // Staff picker: OK with nothing selected never hands on the header text.
    ui::showModal(frmTrainRequest);
    // OK is pressed with no row selected; the test expects the "No User was Selected." message and
    // nothing stored.
    ModalRunner::queuePlayer([&](Form*) { QTest::mouseClick(frmFindUser->BitBtn1, Qt::LeftButton); });
    frmTrainRequest->AddAnotherUserButtonClick();
    EXPECT_EQ(Messages::recordedTexts().last(), QStringLiteral("No User was Selected."));
    EXPECT_TRUE(storedRequests().isEmpty());

    // Course picker: Cancel after a selection, OK without one, and OK on a row the filter took away.
    struct Case
    {
        const char* name;
        std::function<void()> play;
    } cases[] = {
        {"cancel",
         [] {
             QTest::mouseClick(frmCourseSelect->ProfGrid1->viewport(), Qt::LeftButton, {},
                               frmCourseSelect->ProfGrid1->cellRect(3, 1).center());
             QTest::mouseClick(frmCourseSelect->BitBtn2, Qt::LeftButton);
         }},
        {"ok without row", [] { QTest::mouseClick(frmCourseSelect->BitBtn1, Qt::LeftButton); }},
        {"stale row",
         [] {
             QTest::mouseClick(frmCourseSelect->ProfGrid1->viewport(), Qt::LeftButton, {},
                               frmCourseSelect->ProfGrid1->cellRect(3, 3).center());
             // The filter leaves a single row, so row 3, selected before, no longer exists when OK
             // is pressed.
             frmCourseSelect->EditTitle->setText(QStringLiteral("Forklift"));
             QTest::mouseClick(frmCourseSelect->Button1, Qt::LeftButton);
             QTest::mouseClick(frmCourseSelect->BitBtn1, Qt::LeftButton);
         }},
    };
    // Each case first runs the details player, which opens the course picker, where the case's
    // player then runs.
    RequestMode = QStringLiteral("ADD");
    for (const Case& c : cases) {
        ModalRunner::queuePlayer([&](Form*) {
            // 99 is not a seeded course id, so a picker that left SelectedCourseID untouched would
            // show up in the checks below.
            SelectedCourseID = 99;
            QTest::mouseClick(frmRequestDetails->GetCourseButton, Qt::LeftButton);
            EXPECT_EQ(frmRequestDetails->LabelCourseID->text(), QStringLiteral("0")) << c.name;
            EXPECT_EQ(frmRequestDetails->LabelCourse->text(), QString()) << c.name;
        });
        ModalRunner::queuePlayer([&](Form*) { c.play(); });
        ui::showModal(frmRequestDetails);
        EXPECT_EQ(SelectedCourseID, 0) << c.name;
    }
}

TEST_P(Requests, ShowModeLoadsOneRequestAndStoresNothing)
{
    // All 15 columns are filled by position: request 57 of AMY for vendor 2, course 11, status
    // OPEN, approval 'Y' and comments "Book it", initiated by BOSS.
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_REQUEST VALUES (57, 'AMY', '2026/02/03', '08:15', 2, 11, 'May', "
                               "'Needed', 'Other Co', 'OPEN', 'Soon', 'Approved by HR', 'Book it', 'Y', 'BOSS')"));
    addRequest(3, QStringLiteral("BOSS"));
    ui::showModal(frmTrainRequest);
    frmTrainRequest->CheckShowAll->setChecked(true);
    frmTrainRequest->ApplyButtonClick();
    // BOSS's own request 3 comes first, then the staff request 57.
    ASSERT_EQ(listedIds(), (QList<int> {3, 57}));
    grid::ListGrid* grid = frmTrainRequest->ProfGrid1;

    ModalRunner::queuePlayer([&](Form*) {
        EXPECT_EQ(frmRequestDetails->LabelID->text(), QStringLiteral("57"));
        EXPECT_EQ(frmRequestDetails->LabelVendor->text(), QStringLiteral("Lift Co"));
        EXPECT_EQ(frmRequestDetails->LabelCourse->text(), QStringLiteral("Forklift Driving"));
        // The stored approval 'Y' is shown as "YES".
        EXPECT_EQ(frmRequestDetails->LabelApproval->text(), QStringLiteral("YES"));
        EXPECT_EQ(frmRequestDetails->LabelStatus->text(), QStringLiteral("OPEN"));
        EXPECT_EQ(frmRequestDetails->LabelDate->text(), QStringLiteral("2026/02/03 08:15"));
        EXPECT_EQ(frmRequestDetails->MemoTrainComments->toPlainText(), QStringLiteral("Book it"));
        EXPECT_TRUE(frmRequestDetails->MemoMotivation->isReadOnly());
        EXPECT_FALSE(frmRequestDetails->GetCourseButton->isVisibleTo(frmRequestDetails));
        EXPECT_EQ(frmRequestDetails->PageControl1->count(), 2);
        QTest::mouseClick(frmRequestDetails->BitBtn1, Qt::LeftButton);
    });
    // A double click on row 2 opens request 57 in show mode; the test expects it to be read-only,
    // with no course button and two tabs.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(2, 2).center());
    EXPECT_EQ(ModalRunner::shown().count(QStringLiteral("frmRequestDetails")), 1);
    EXPECT_EQ(storedRequests().size(), 2);

    // A double click that is on no request row opens nothing.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(5, grid->viewport()->height() - 3));
    EXPECT_EQ(ModalRunner::shown().count(QStringLiteral("frmRequestDetails")), 1);

    // The next "ADD" showing starts empty, without the admin tab.
    RequestMode = QStringLiteral("ADD");
    ModalRunner::queuePlayer([&](Form*) {
        EXPECT_EQ(frmRequestDetails->LabelID->text(), QString());
        EXPECT_EQ(frmRequestDetails->PageControl1->count(), 1);
        EXPECT_FALSE(frmRequestDetails->MemoMotivation->isReadOnly());
        // 300 characters are set; the test expects the memo to keep 250.
        frmRequestDetails->MemoComments->setPlainText(QString(300, u'x'));
        EXPECT_EQ(frmRequestDetails->MemoComments->toPlainText().size(), 250);
    });
    ui::showModal(frmRequestDetails);
}

TEST_P(Requests, FailedStoreKeepsTheWindowOpenWithTheText)
{
    RequestMode = QStringLiteral("ADD");
    RequestUserID = QStringLiteral("BOSS");
    // Without the table, the store fails on every backend.
    g.db().exec(QStringLiteral("DROP TABLE M_TRAIN_REQUEST"));
    ModalRunner::queuePlayer([&](Form* form) {
        frmRequestDetails->MemoMotivation->setPlainText(QStringLiteral("keep me"));
        QTest::mouseClick(frmRequestDetails->BitBtn1, Qt::LeftButton);
        // The window stays open, with the text still in it, so the user can retry.
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(frmRequestDetails->MemoMotivation->toPlainText(), QStringLiteral("keep me"));
    });
    ui::showModal(frmRequestDetails);
    ASSERT_FALSE(Messages::recorded().isEmpty());
    EXPECT_EQ(Messages::recorded().last().kind, ui::MessageKind::Error);
    EXPECT_FALSE(Messages::recordedTexts().contains(QStringLiteral("Request Added")));
}

TEST_P(Requests, ConcurrentAddsGetDistinctIds)
{
    // Two programs, each with its own connections, adding at the same time.
    QString errors[2];
    // Failures are stored as text because an exception leaving a std::thread function would call
    // std::terminate.
    auto program = [&](const QString& user, int count, QString* error) {
        try {
            TVASKDataWrapper wrapper;
            g.db().connect(wrapper, {0});
            TTrainRequestRow row;
            row.ReqUser = user;
            row.Status = QStringLiteral("NEW");
            row.Approval = QStringLiteral("N");
            // Every insert uses the same row values; the id is left to InsertTrainRequest.
            for (int i = 0; i < count; ++i)
                InsertTrainRequest(wrapper.Query0, row);
        } catch (const vask::Error& e) {
            *error = e.message();
        }
    };
    std::thread a(program, QStringLiteral("AMY"), 15, &errors[0]);
    std::thread b(program, QStringLiteral("CAL"), 15, &errors[1]);
    a.join();
    b.join();
    EXPECT_EQ(errors[0], QString());
    EXPECT_EQ(errors[1], QString());
    // The table starts empty, so 30 rows, 30 distinct ids and a maximum of 30 mean the ids are
    // exactly 1 to 30.
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_REQUEST")).toInt(), 30);
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(DISTINCT TrainReqID) FROM M_TRAIN_REQUEST")).toInt(), 30);
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT MAX(TrainReqID) FROM M_TRAIN_REQUEST")).toInt(), 30);
}

// The backend name is added to each test name.
INSTANTIATE_TEST_SUITE_P(Backends, Requests, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });

namespace {

// Storing a new request fails at its COMMIT: the server refuses it, or the COMMIT goes through and the database is
// gone before its reply comes (a MariaDB server of the test's own killed, an SQLite file that cannot be opened
// again). The user, once the database is back, changes the request and presses OK once more, a minute later.
class RequestAfterLostDatabase : public ::testing::TestWithParam<Backend>
{
protected:
    // Only the MariaDB run gets a private server, one the test may kill. It is declared before g,
    // so its socket exists when g is built.
    std::unique_ptr<testsupport::PrivateServer> server {
        GetParam() == Backend::MariaDB ? std::make_unique<testsupport::PrivateServer>() : nullptr};
    testsupport::GlobalDatabase g {GetParam(), server ? server->socket() : QString()};
    dates::FixedClock clock {QDateTime(QDate(2026, 3, 4), QTime(9, 7, 31))};

    void SetUp() override
    {
        dates::Clock::install(&clock);
        // Set to 300 for this fixture and restored to db::kReconnectWindowMs in TearDown.
        db::setReconnectWindow(300);
        frmRequestDetails = new TfrmRequestDetails();
        ModalRunner::clearPlayers();
        Messages::clearRecorded();
        CurrentUserID = QStringLiteral("BOSS");
        RequestMode = QStringLiteral("ADD");
        RequestID = 0;
        // The request is entered for AMY while BOSS is the current user, so the stored row should
        // show AMY as ReqUser and BOSS as InitiateUser.
        RequestUserID = QStringLiteral("AMY");
    }
    void TearDown() override
    {
        // The probe is removed here as well, in case a failed assertion left the player before it
        // removed the probe itself.
        db::setCommitProbe(nullptr);
        db::setReconnectWindow(db::kReconnectWindowMs);
        delete frmRequestDetails;
        dates::Clock::install(nullptr);
        ModalRunner::clearPlayers();
    }
    // For MariaDB the server is killed; for SQLite the file is renamed to ".away" so it cannot be
    // opened again. ASSERT only leaves this helper.
    void loseTheDatabase()
    {
        if (server)
            server->kill();
        else
            ASSERT_TRUE(QFile::rename(g.db().database(), g.db().database() + QStringLiteral(".away")));
    }
    // For MariaDB the server is resumed and g's own connection reopened, so the checks in the test
    // can query again.
    void bringItBack()
    {
        if (server) {
            server->resume();
            g.db().reopenAdmin();
        } else {
            ASSERT_TRUE(QFile::rename(g.db().database() + QStringLiteral(".away"), g.db().database()));
        }
    }
    // Writes the vendor and course ID labels directly, without opening the course picker; the test
    // expects the stored row to take these values.
    void pick(int vendor, int course)
    {
        frmRequestDetails->LabelVendorID->setText(QString::number(vendor));
        frmRequestDetails->LabelCourseID->setText(QString::number(course));
    }
};

} // namespace

TEST_P(RequestAfterLostDatabase, OkAgainInALaterMinuteAfterAnEditStoresOneRequestWithTheEdits)
{
    struct Case
    {
        const char* name;
        bool replyLost; // else the server answers the COMMIT with an error
        const char* storedTime; // the request is dated by the try that stored it
    } cases[] = {{"reply of COMMIT lost", true, "09:07"}, {"COMMIT refused", false, "09:08"}};
    for (const Case& c : cases) {
        // Every case starts with only request 4, so the new request should get id 5 whichever way
        // the first try ended.
        g.db().exec(QStringLiteral("DELETE FROM M_TRAIN_REQUEST"));
        g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_REQUEST (TrainReqID, ReqUser, Status, Approval) "
                                   "VALUES (4, 'CAL', 'NEW', 'N')"));
        // The previous case moved the clock to 09:08, so it is reset here.
        clock.set(QDateTime(QDate(2026, 3, 4), QTime(9, 7, 31)));
        Messages::clearRecorded();
        ModalRunner::queuePlayer([&](Form* f) {
            pick(1, 10);
            frmRequestDetails->EditReqCourseDate->setText(QStringLiteral("May"));
            frmRequestDetails->MemoMotivation->setPlainText(QStringLiteral("first words"));
            bool fired = false;
            // The probe fires only once, on the call whose committed flag matches replyLost. For a
            // refused COMMIT it throws before the commit; for a lost reply it removes the database
            // after the commit and returns true. Every other call returns false.
            db::setCommitProbe([&](db::Connection&, bool committed) {
                if (fired || committed != c.replyLost)
                    return false;
                fired = true;
                if (!c.replyLost)
                    throw vask::DatabaseError(QStringLiteral("Got error 28 \"No space left on device\""));
                loseTheDatabase();
                return true;
            });
            QTest::mouseClick(frmRequestDetails->BitBtn1, Qt::LeftButton);
            // The probe is removed before the retry, so the second OK commits normally.
            db::setCommitProbe(nullptr);
            EXPECT_TRUE(fired) << c.name;
            EXPECT_TRUE(f->isVisible()) << c.name;
            ASSERT_EQ(Messages::recorded().size(), 1) << c.name;
            const ui::RecordedMessage told = Messages::recorded().last();
            EXPECT_EQ(told.kind, ui::MessageKind::Error) << c.name;
            // Only a lost reply of COMMIT leaves it open whether the request is there.
            EXPECT_EQ(told.text.startsWith(kRequestOutcomeUnknownText + QStringLiteral("\n\n")), c.replyLost)
                << c.name << ": " << told.text.toStdString();
            // Only the lost-reply case took the database away.
            if (c.replyLost)
                bringItBack();
            // The count includes request 4: the lost reply left the first try's row stored, while
            // the refused COMMIT left none.
            EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_REQUEST")).toInt(),
                      c.replyLost ? 2 : 1)
                << c.name;
            // A later minute tells apart a row stored by the first try (09:07) from one stored by
            // the retry (09:08).
            clock.set(QDateTime(QDate(2026, 3, 4), QTime(9, 8, 2)));
            pick(2, 11);
            frmRequestDetails->EditReqCourseDate->setText(QStringLiteral("June"));
            frmRequestDetails->MemoMotivation->setPlainText(QStringLiteral("second thoughts"));
            frmRequestDetails->MemoComments->setPlainText(QStringLiteral("urgent"));
            QTest::mouseClick(frmRequestDetails->BitBtn1, Qt::LeftButton);
            EXPECT_FALSE(f->isVisible()) << c.name;
        });
        ui::showModal(frmRequestDetails);
        // The test expects exactly one row besides request 4, with id 5 and the second edits. When
        // the reply was lost it keeps the first try's time, so the retry leaves no second row.
        EXPECT_EQ(Messages::recordedTexts().last(), QStringLiteral("Request Added")) << c.name;
        const QList<QVariantList> rows
            = g.db().rows(QStringLiteral("SELECT TrainReqID, ReqUser, ReqTime, VendorID, CourseID, ReqCourseDate, "
                                         "ReqMotivation, ReqComments, InitiateUser FROM M_TRAIN_REQUEST "
                                         "WHERE TrainReqID <> 4"));
        ASSERT_EQ(rows.size(), 1) << c.name;
        const QVariantList& r = rows.first();
        EXPECT_EQ(r[0].toInt(), 5) << c.name;
        EXPECT_EQ(r[1].toString(), QStringLiteral("AMY")) << c.name;
        EXPECT_EQ(r[2].toString(), QLatin1String(c.storedTime)) << c.name;
        EXPECT_EQ(r[3].toInt(), 2) << c.name;
        EXPECT_EQ(r[4].toInt(), 11) << c.name;
        EXPECT_EQ(r[5].toString(), QStringLiteral("June")) << c.name;
        EXPECT_EQ(r[6].toString(), QStringLiteral("second thoughts")) << c.name;
        EXPECT_EQ(r[7].toString(), QStringLiteral("urgent")) << c.name;
        EXPECT_EQ(r[8].toString(), QStringLiteral("BOSS")) << c.name;
    }
}

// Same naming as the first suite, one instance per backend.
INSTANTIATE_TEST_SUITE_P(Backends, RequestAfterLostDatabase, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
