/*
 * Checks the course list form on every database backend. SetUp seeds two courses with one question
 * each, showList opens the list modally, and a queued player acts on its grid while it is open.
 * Clicks go to the grid's viewport at the centre of a cell rectangle, so selection takes the same
 * path as a real mouse click. A double click on a course row opens the examination form, which
 * needs its own queued player; afterwards the tests read the globals SelectedCourseRow and
 * InternalCourseCode and the stored history.
 */
#include "ExamFixture.h"
#include "platform/grid/ListGrid.h"
#include "records/InternalCourseList.h"

#include <QLabel>
#include <QTest>

using namespace examtest;

namespace {

class CourseListTest : public ExamTest
{
protected:
    // The list form is created only on the first test and reused after that. Each test seeds
    // SAFE01 (four questions asked, pass rate 75) and DOC01, each with one mandatory question.
    void SetUp() override
    {
        ExamTest::SetUp();
        if (!frmInternalCourseList) {
            frmInternalCourseList = new TfrmInternalCourseList();
            frmInternalCourseList->setObjectName(QStringLiteral("frmInternalCourseList"));
        }
        addCourse(4, QStringLiteral("SAFE01"), 4, 75);
        addCourse(2, QStringLiteral("DOC01"), 2, 50);
        addQuestion(4, 1, true, 1, 2);
        addQuestion(2, 2, true, 1, 2);
    }

    static grid::ListGrid& grid() { return *frmInternalCourseList->CourseProfGrid; }

    static void clickRow(int row)
    {
        // Column 2 holds the course title. Row 0 is the header, so the two courses sit in rows 1
        // and 2.
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, grid().cellRect(2, row).center());
    }
    static void doubleClickAt(const QPoint& point) { QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, point); }

    // Shows the list; play acts while it is open. Examinations it starts close at once unless played.
    void showList(const std::function<void()>& play)
    {
        ui::ModalRunner::queuePlayer([play](ui::Form*) { play(); });
        ui::showModal(frmInternalCourseList);
    }
};

} // namespace

TEST_P(CourseListTest, ListsEveryCourseInItsGrid)
{
    showList([] {
        ASSERT_EQ(grid().rowCount(), 3);
        const QStringList headers {QStringLiteral("ID"), QStringLiteral("Course Code"), QStringLiteral("Course Title"),
                                   QStringLiteral("Questions"), QStringLiteral("% Pass Rate")};
        for (int col = 0; col < 5; ++col)
            EXPECT_EQ(grid().cellText(col, 0), headers.at(col));
        // Both courses, whatever order the database keeps them in.
        QStringList codes {grid().cellText(1, 1), grid().cellText(1, 2)};
        codes.sort();
        EXPECT_EQ(codes, (QStringList {QStringLiteral("DOC01"), QStringLiteral("SAFE01")}));
        // The SAFE01 row is found from its code, so the checks on its ID, title, question count
        // and pass rate hold whichever order the rows come in.
        const int safe = grid().cellText(1, 1) == QStringLiteral("SAFE01") ? 1 : 2;
        EXPECT_EQ(grid().cellInt(0, safe), 4);
        EXPECT_EQ(grid().cellText(2, safe), QStringLiteral("Course SAFE01"));
        EXPECT_EQ(grid().cellInt(3, safe), 4);
        EXPECT_EQ(grid().cellInt(4, safe), 75);
        EXPECT_EQ(grid().colWidth(0), 3);
        EXPECT_EQ(grid().colWidth(2), 364);
        const QString dir = qEnvironmentVariable("VASK_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            frmInternalCourseList->grab().save(dir + QStringLiteral("/course-list.png"));
    });
    EXPECT_EQ(frmInternalCourseList->windowTitle(), QStringLiteral("List of Courses Available."));
}

TEST_P(CourseListTest, DoubleClickOnACourseRunsItsExamination)
{
    QString seen;
    // The first player selects row 2 and double-clicks it. The second player runs inside the
    // examination form that the double click opens; it records the code that form shows and
    // answers every question, so the attempt is stored.
    ui::ModalRunner::queuePlayer([](ui::Form*) {
        clickRow(2);
        doubleClickAt(grid().cellRect(2, 2).center());
    });
    ui::ModalRunner::queuePlayer([&](ui::Form* form) {
        EXPECT_EQ(form, frmInternalCourse);
        seen = frmInternalCourse->LabelCourseCode->text();
        answerAll(*frmInternalCourse, {1, 1, 1, 1});
    });
    ui::showModal(frmInternalCourseList);
    EXPECT_EQ(SelectedCourseRow, 2);
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_EQ(InternalCourseCode, seen);
    ASSERT_EQ(history().size(), 1);
    EXPECT_EQ(history()[0][3].toString(), seen);
}

TEST_P(CourseListTest, DoubleClickWithoutAValidCourseRowStartsNothing)
{
    // This point lies below both course rows, so a double click there hits no course.
    const QPoint belowTheRows(5, 300);
    showList([&] {
        doubleClickAt(belowTheRows); // nothing selected yet
        clickRow(2);
        EXPECT_EQ(SelectedCourseRow, 2);
        doubleClickAt(belowTheRows); // a row is selected, but the pointer is on none
    });
    // The row selected in the earlier list is gone once the list is filled again.
    db().exec(QStringLiteral("DELETE FROM M_TRAINING_INTERNAL_COURSE WHERE CourseCode = 'DOC01'"));
    // Refilling the list resets the selection to 0, and with one course left row 2 no longer
    // exists. The direct calls show that neither a zero selection nor a stale one opens the
    // examination.
    showList([] {
        EXPECT_EQ(grid().rowCount(), 2);
        EXPECT_EQ(SelectedCourseRow, 0);
        frmInternalCourseList->CourseProfGridDblClick(1);
        SelectedCourseRow = 2;
        frmInternalCourseList->CourseProfGridDblClick(1);
    });
    EXPECT_FALSE(ui::ModalRunner::shown().contains(QStringLiteral("frmInternalCourse")));
    EXPECT_TRUE(messages().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, CourseListTest, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
