/*
 * Tests the shared TfrmCommon helper form and the input dialog it opens. The name lookups run
 * against each database backend. Each test inserts its own rows, and the checks cover found and
 * missing keys, letter case, failing queries, and whether a lookup disturbs rows being fetched on
 * DataWrapper->Query2. The text helpers are checked against tables of inputs and expected results.
 * The dialog tests measure TInputQueryForm's layout in dialog units, then drive InputText through
 * ui::ModalRunner, whose queued player acts as the user while the modal run is open.
 */
#include "data/DataMod.h"
#include "frame/Common.h"
#include "platform/Errors.h"
#include "platform/ui/Form.h"
#include "support/TestDb.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// One form serves the whole test run, built on its first call, so any state a test leaves on it is
// seen by later tests.
TfrmCommon& common()
{
    static TfrmCommon form;
    return form;
}

} // namespace

// ---- name lookups ----------------------------------------------------------------------------------------------

class Lookups : public ::testing::TestWithParam<Backend>
{
protected:
    // Each test gets its own database for the backend named by the parameter, and SetUp then fills
    // the tables the lookups read.
    GlobalDatabase g {GetParam()};

    void SetUp() override
    {
        // The vendor name is stored with trailing blanks, and FoundAndNotFound expects them
        // trimmed.
        g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (?, ?)"),
                    {7, QStringLiteral("Acme Safety   ")});
        g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (?, ?)"),
                    {8, QStringLiteral("Beta Training")});
        g.db().exec(
            QStringLiteral("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle) VALUES (?, ?, ?)"),
            {31, 7, QStringLiteral("Forklift Driving")});
        // The key is stored upper case, so the lookup of "jsmith" succeeds only if the key
        // comparison ignores case.
        g.db().exec(
            QStringLiteral("INSERT INTO V_USER_V4 (TheUserid, Surname, FirstName, UserSITE) VALUES (?, ?, ?, ?)"),
            {QStringLiteral("JSMITH"), QStringLiteral("Smith"), QStringLiteral("John"), QStringLiteral("S1")});
    }
};

TEST_P(Lookups, FoundAndNotFound)
{
    EXPECT_EQ(common().VendorName(7), QStringLiteral("Acme Safety"));
    EXPECT_EQ(common().VendorName(99), QStringLiteral("Vendor NOT Listed"));
    EXPECT_EQ(common().VendorCourseTitle(31), QStringLiteral("Forklift Driving"));
    EXPECT_EQ(common().VendorCourseTitle(32), QStringLiteral("Course NOT Listed"));
    // The code is passed as given; the key column ignores letter case.
    EXPECT_EQ(common().EmployeeName(QStringLiteral("jsmith")), QStringLiteral("John Smith"));
    // A miss returns a fixed text with the code as passed, not an empty string; a hit puts the
    // first name before the surname.
    EXPECT_EQ(common().EmployeeName(QStringLiteral("NOBODY")), QStringLiteral("Employee NOBODY NOT Listed"));
}

TEST_P(Lookups, LeaveTheRowsOfQuery2Alone)
{
    // Query2 is shared through DataWrapper. The lookups run between fetches and the collected IDs
    // must still be 7 then 8, so the lookups must not reuse or close this query's result set.
    TVASKQuery* q = DataWrapper->Query2;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT VenID FROM M_TRAIN_VENDOR ORDER BY VenID"));
    q->PrepareSQL();
    q->Execute();
    QList<int> seen;
    while (q->Fetch()) {
        seen << q->FieldInteger(1);
        EXPECT_EQ(common().VendorCourseTitle(31), QStringLiteral("Forklift Driving"));
        EXPECT_EQ(common().EmployeeName(QStringLiteral("JSMITH")), QStringLiteral("John Smith"));
    }
    EXPECT_EQ(seen, (QList<int> {7, 8}));
    q->CloseSQL();
}

TEST_P(Lookups, DatabaseErrorsReachTheCaller)
{
    // With the table gone the lookup must raise vask::DatabaseError rather than answer "Vendor NOT
    // Listed".
    g.db().exec(QStringLiteral("DROP TABLE M_TRAIN_VENDOR"));
    EXPECT_THROW(common().VendorName(7), vask::DatabaseError);
}

// Each instance is named after its backend, so a failure shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Backends, Lookups, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });

// ---- texts -------------------------------------------------------------------------------------------------------

TEST(Common, PeriodTypeName)
{
    // Only the four upper-case single letters are known; lower case, empty and two-letter codes
    // give "Unknown".
    const std::pair<const char*, const char*> cases[]
        = {{"D", "Days"},    {"W", "Weeks"},   {"M", "Months"}, {"Y", "Years"},
           {"w", "Unknown"}, {"d", "Unknown"}, {"", "Unknown"}, {"DD", "Unknown"}};
    for (const auto& [code, name] : cases)
        EXPECT_EQ(common().PeriodTypeName(QString::fromLatin1(code)), QString::fromLatin1(name)) << code;
}

TEST(Common, MonthAndYearFromCaption)
{
    // The month must be the caption's first word, in any letter case; a prefix such as "Ma", an
    // unknown word or a leading year gives 0.
    const std::pair<const char*, int> months[]
        = {{"december 2022", 12}, {"May 2021", 5}, {"MARCH 2021", 3}, {"January", 1}, {"Ma", 0}, {"", 0},
           {"Smarch 2021", 0},    {"2021 June", 0}};
    for (const auto& [caption, month] : months)
        EXPECT_EQ(common().MonthFromCaption(QString::fromLatin1(caption)), month) << caption;

    // "May 202199" gives 2021, so at most four digits are read, while a two-digit year comes back
    // as 21.
    const std::pair<const char*, int> years[]
        = {{"March 2021", 2021}, {"June 21", 21}, {"1999", 1999}, {"May 202199", 2021}};
    for (const auto& [caption, year] : years)
        EXPECT_EQ(common().YearFromCaption(QString::fromLatin1(caption)), year) << caption;

    // A missing year, a non-digit in it, or only a trailing blank throws instead of returning 0.
    EXPECT_THROW(common().YearFromCaption(QStringLiteral("March")), vask::ConversionError);
    EXPECT_THROW(common().YearFromCaption(QStringLiteral("March 20x1")), vask::ConversionError);
    EXPECT_THROW(common().YearFromCaption(QStringLiteral("March ")), vask::ConversionError);
}

TEST(Common, LastBlankPos)
{
    // Blanks sit at 1-based positions 5, 14 and 17 of this 26-character title. The expected result
    // is the position of the last blank within the first n characters, or n when there is none. So
    // n=16 gives 14 because 17 is beyond it, n=4 gives 4, and 0 and -2 come back unchanged.
    const QString title = QStringLiteral("Safe handling of chemicals");
    struct Case
    {
        int n;
        int expected;
    } cases[] = {{10, 5}, {5, 5}, {4, 4}, {3, 3}, {0, 0}, {-2, -2}, {26, 17}, {16, 14}};
    for (const auto& c : cases)
        EXPECT_EQ(common().LastBlankPos(title, c.n), c.expected) << c.n;
    // With no blank at all the limit itself is returned, so a caller cuts hard at 12.
    EXPECT_EQ(common().LastBlankPos(QStringLiteral("Unbreakabletitle"), 12), 12);
}

// ---- input dialog --------------------------------------------------------------------------------------------------

TEST(InputDialog, LaidOutInDialogUnits)
{
    // The pixels follow from the averages 6 and 13 passed here. Width 270 is MulDiv(180, 6, 4) and
    // button height 23 is MulDiv(14, 13, 8), both checked in the next test, and the edit fills 270
    // less 12 on each side, 246.
    TInputQueryForm form(QStringLiteral("Course Aborted"), QStringLiteral("Please enter Reason"), QString(), 100,
                         TDialogUnits {6, 13});
    EXPECT_EQ(form.width(), 270);
    EXPECT_EQ(form.Prompt->x(), 12);
    EXPECT_EQ(form.Prompt->y(), 13);
    EXPECT_LE(form.Prompt->width(), 246);
    EXPECT_EQ(form.Edit->width(), 246);
    EXPECT_EQ(form.Edit->x(), 12);
    // Everything below the prompt is placed from the prompt's actual height.
    EXPECT_EQ(form.Edit->y(), form.Prompt->y() + form.Prompt->height() + 5);
    for (QPushButton* b : {form.OKButton, form.CancelButton}) {
        EXPECT_EQ(b->width(), 75);
        EXPECT_EQ(b->height(), 23);
        EXPECT_EQ(b->y(), form.Edit->y() + form.Edit->height() + 15);
    }
    EXPECT_EQ(form.OKButton->x(), 57);
    EXPECT_EQ(form.CancelButton->x(), 138);
    EXPECT_EQ(form.height(), form.CancelButton->y() + 23 + 13);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Course Aborted"));

    // A prompt wider than the dialog wraps onto more lines and pushes the edit box down.
    TInputQueryForm wide(QStringLiteral("C"), QStringLiteral("word ").repeated(40), QString(), 10,
                         TDialogUnits {6, 13});
    EXPECT_LE(wide.Prompt->width(), 246);
    // More than two line heights shows the 200-character prompt wrapped inside 246 pixels instead
    // of widening the dialog.
    EXPECT_GT(wide.Prompt->height(), 2 * wide.Prompt->fontMetrics().height());
    EXPECT_EQ(wide.Edit->y(), wide.Prompt->y() + wide.Prompt->height() + 5);
}

TEST(InputDialog, AverageCharSizeMeasuresTheFiftyTwoLetters)
{
    const QFontMetrics metrics(QFont(QStringLiteral("Arial"), 10));
    // X is the 52 letters' advance divided by 52 in integer division; Y is the full line height.
    const TDialogUnits units = AverageCharSize(metrics);
    EXPECT_EQ(units.X,
              metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52);
    EXPECT_EQ(units.Y, metrics.height());
    EXPECT_EQ(MulDiv(180, 6, 4), 270);
    EXPECT_EQ(MulDiv(14, 13, 8), 23); // 22.75
    EXPECT_EQ(MulDiv(8, 13, 8), 13);
    // 2.5 becomes 3, so MulDiv rounds rather than truncates.
    EXPECT_EQ(MulDiv(5, 1, 2), 3); // halves round away from zero
}

TEST(InputDialog, OkTakesTheTextCancelKeepsTheDefault)
{
    QString value = QStringLiteral("stale");
    // The player runs once the next modal form shows; a fatal assertion inside it returns only
    // from the lambda.
    ui::ModalRunner::queuePlayer([](ui::Form* f) {
        auto* form = qobject_cast<TInputQueryForm*>(f);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Edit->text(), QStringLiteral("old reason"));
        // The default arrives selected, so the first key typed replaces it.
        EXPECT_EQ(form->Edit->selectedText(), QStringLiteral("old reason"));
        form->Edit->setText(QStringLiteral("Power cut"));
        QTest::mouseClick(form->OKButton, Qt::LeftButton);
    });
    EXPECT_TRUE(common().InputText(QStringLiteral("Course Aborted"), QStringLiteral("Please enter Reason"),
                                   QStringLiteral("old reason"), 100, value));
    EXPECT_EQ(value, QStringLiteral("Power cut"));

    ui::ModalRunner::queuePlayer([](ui::Form* f) {
        auto* form = static_cast<TInputQueryForm*>(f);
        form->Edit->setText(QStringLiteral("typed, then cancelled"));
        QTest::mouseClick(form->CancelButton, Qt::LeftButton);
    });
    // Cancel sets value to the default passed in, here empty, not to the typed text or the earlier
    // "Power cut".
    EXPECT_FALSE(common().InputText(QStringLiteral("Course Aborted"), QStringLiteral("Please enter Reason"), QString(),
                                    100, value));
    EXPECT_EQ(value, QString());

    // Esc cancels, Enter accepts, closing the window cancels.
    ui::ModalRunner::queuePlayer([](ui::Form* f) {
        auto* form = static_cast<TInputQueryForm*>(f);
        QTest::keyClicks(form->Edit, QStringLiteral("xyz"));
        QTest::keyClick(form->Edit, Qt::Key_Escape);
    });
    EXPECT_FALSE(common().InputText(QStringLiteral("C"), QStringLiteral("P"), QStringLiteral("dflt"), 100, value));
    EXPECT_EQ(value, QStringLiteral("dflt"));
    ui::ModalRunner::queuePlayer([](ui::Form* f) {
        auto* form = static_cast<TInputQueryForm*>(f);
        form->Edit->clear();
        QTest::keyClicks(form->Edit, QStringLiteral("Fire alarm"));
        QTest::keyClick(form->Edit, Qt::Key_Return);
    });
    EXPECT_TRUE(common().InputText(QStringLiteral("C"), QStringLiteral("P"), QString(), 100, value));
    EXPECT_EQ(value, QStringLiteral("Fire alarm"));
    // Enter on a focused button presses that button: on Cancel it cancels.
    ui::ModalRunner::queuePlayer([](ui::Form* f) {
        auto* form = static_cast<TInputQueryForm*>(f);
        QTest::keyClicks(form->Edit, QStringLiteral("xyz"));
        form->CancelButton->setFocus();
        // Return goes to the focused button, so it cancels although the edit holds new text.
        QTest::keyClick(form->CancelButton, Qt::Key_Return);
    });
    EXPECT_FALSE(common().InputText(QStringLiteral("C"), QStringLiteral("P"), QStringLiteral("dflt"), 100, value));
    EXPECT_EQ(value, QStringLiteral("dflt"));
    // Closing the window counts as Cancel and yields the default.
    ui::ModalRunner::queuePlayer([](ui::Form* f) { f->close(); });
    EXPECT_FALSE(common().InputText(QStringLiteral("C"), QStringLiteral("P"), QStringLiteral("d"), 100, value));
    EXPECT_EQ(value, QStringLiteral("d"));
    EXPECT_TRUE(ui::ModalRunner::shown().contains(QStringLiteral("InputQueryForm")));
}

TEST(InputDialog, RefusesTheCharacterBeyondTheLimit)
{
    QString value;
    ui::ModalRunner::queuePlayer([](ui::Form* f) {
        auto* form = static_cast<TInputQueryForm*>(f);
        // The limit of 100 caps the edit itself: the 101st key is refused.
        QTest::keyClicks(form->Edit, QString(100, u'a'));
        QTest::keyClicks(form->Edit, QStringLiteral("b"));
        EXPECT_EQ(form->Edit->text().size(), 100);
        QTest::mouseClick(form->OKButton, Qt::LeftButton);
    });
    EXPECT_TRUE(common().InputText(QStringLiteral("Course Aborted"), QStringLiteral("Please enter Reason"), QString(),
                                   100, value));
    EXPECT_EQ(value, QString(100, u'a'));
}
