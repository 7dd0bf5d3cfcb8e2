/*
 * Tests for the Internal History window, run once per backend. Each test stores internal results
 * and their questions through the HistoryWindows fixture. It then opens the window modally with a
 * chosen result id and security level, and checks the labels, the abort line, the details tab and
 * the result grid from a player that runs while the window is open. The grid is addressed as
 * cellText(column, row), with row 0 as the header row.
 */
#include "records/AdvGridExt.h"
#include "records/HistoryFixture.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>

namespace {

// Opens frmInternalHistory the way the program does, through the globals it reads, and runs checks
// against the live form.
class InternalResult : public HistoryWindows
{
protected:
    // The queued lambda holds player by reference, so it must run before showResult returns, that
    // is, inside the showModal call.
    void showResult(int id, int level, const std::function<void(TfrmInternalHistory*)>& player)
    {
        // Both globals are set before the form is shown, since the checks below expect the form to
        // take the result and level from them at each showing.
        CurrentSecLvl = level;
        InternalHistoryID = id;
        ui::ModalRunner::queuePlayer([&](ui::Form* f) { player(static_cast<TfrmInternalHistory*>(f)); });
        ui::showModal(frmInternalHistory);
    }
};

} // namespace

// Pass/fail comes from the passFail column, and the abort comments appear only when abort is "Y".
TEST_P(InternalResult, MainTabShowsTheResultAndTheAbortLineOnlyForAnAbortedRun)
{
    // A stored comment alone does not show the abort line; id 1 has abort "N" and must still hide
    // it.
    internal({.id = 1,
              .obtained = 50,
              .passFail = QStringLiteral("F"),
              .abort = QStringLiteral("N"),
              .comment = QStringLiteral("stored but not aborted")});
    internal({.id = 2,
              .passFail = QStringLiteral("P"),
              .abort = QStringLiteral("Y"),
              .comment = QStringLiteral("Fire alarm")});
    // Empty passFail and abort values, and a lowercase "f" on id 4, test how strict the pass check
    // is.
    internal({.id = 3, .passFail = QString(), .abort = QString()});
    internal({.id = 4, .passFail = QStringLiteral("f")});

    showResult(1, 5, [](TfrmInternalHistory* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Internal History"));
        // It has a position of its own, on the 800 by 565 pixels that the other windows are placed on.
        EXPECT_TRUE(w->testAttribute(Qt::WA_Moved));
        // The streamed y helps show which edge left the 800 by 565 area when the check fails.
        EXPECT_TRUE(QRect(0, 0, 800, 565).contains(w->geometry())) << w->geometry().y();
        EXPECT_EQ(w->LabelID->text(), QStringLiteral("1"));
        EXPECT_EQ(w->LabelCourseCode->text(), QStringLiteral("SAFE01"));
        EXPECT_EQ(w->LabelCourseTitle->text(), QStringLiteral("Workplace Safety Basics"));
        EXPECT_EQ(w->LabelQuestionsForCourse->text(), QStringLiteral("4"));
        EXPECT_EQ(w->LabelPercPassRate->text(), QStringLiteral("75"));
        EXPECT_EQ(w->LabelPercObtained->text(), QStringLiteral("50"));
        EXPECT_EQ(w->LabelPassFail->text(), QStringLiteral("Failed"));
        EXPECT_EQ(w->LabelQADateTime->text(), QStringLiteral("2026/06/02 10:15:00"));
        // lAC and lAbortComments are checked together, as one abort line.
        EXPECT_FALSE(w->lAC->isVisible());
        EXPECT_FALSE(w->lAbortComments->isVisible());
    });
    showResult(2, 5, [](TfrmInternalHistory* w) {
        EXPECT_EQ(w->LabelPassFail->text(), QStringLiteral("Passed"));
        EXPECT_TRUE(w->lAC->isVisible());
        EXPECT_TRUE(w->lAbortComments->isVisible());
        EXPECT_EQ(w->lAbortComments->text(), QStringLiteral("Fire alarm"));
    });
    // Only "F" fails; the abort line goes again for a run that was not aborted.
    for (int id : {3, 4})
        showResult(id, 5, [&](TfrmInternalHistory* w) {
            EXPECT_EQ(w->LabelPassFail->text(), QStringLiteral("Passed")) << id;
            EXPECT_FALSE(w->lAbortComments->isVisible()) << id;
        });
    // An id without a row shows an empty result.
    showResult(999, 5, [](TfrmInternalHistory* w) {
        // The labels must be cleared, not left over from id 2, 3 or 4 shown just before.
        EXPECT_EQ(w->LabelID->text(), QString());
        EXPECT_EQ(w->LabelCourseTitle->text(), QString());
        EXPECT_EQ(w->LabelPassFail->text(), QString());
        EXPECT_FALSE(w->lAbortComments->isVisible());
    });
    // None of the showings may raise a message box, including the one for the missing id 999.
    EXPECT_TRUE(ui::Messages::recorded().isEmpty()) << ui::Messages::recordedTexts().join(u'\n').toStdString();
}

// The details tab and its grid depend on CurrentSecLvl being exactly 1, and are refilled each time
// the window opens at that level.
TEST_P(InternalResult, DetailsOnlyForLevelOneAndRebuiltAtEachShowing)
{
    internal({.id = 1});
    internal({.id = 2});
    // Rows are inserted out of order. The expected first, second, third order shows that the third
    // argument sets the grid order. Question 4 belongs to result 2 and must not appear under
    // result 1.
    question(1, 1, 3, QStringLiteral("third"));
    question(2, 1, 1, QStringLiteral("first"));
    question(3, 1, 2, QStringLiteral("second"));
    question(4, 2, 1, QStringLiteral("other run"));
    internal({.id = 3});

    // Levels above, below and around 1, including 0, all keep the grid at its header row only.
    for (int level : {2, 5, 10, 0})
        showResult(1, level, [&](TfrmInternalHistory* w) {
            EXPECT_FALSE(w->DetailsVisible()) << level;
            EXPECT_EQ(w->ResultGrid->rowCount(), 1) << level;
        });

    showResult(1, 1, [](TfrmInternalHistory* w) {
        EXPECT_TRUE(w->DetailsVisible());
        EXPECT_EQ(w->pgInternalCourse->currentWidget(), w->TabSheet1);
        TAdvGridExt* g = w->ResultGrid;
        EXPECT_EQ(g->parentWidget(), w->Panel1);
        ASSERT_EQ(g->colCount(), 3);
        EXPECT_EQ(g->cellText(0, 0), QStringLiteral("Question Asked"));
        EXPECT_EQ(g->cellText(1, 0), QStringLiteral("Correct Answer"));
        EXPECT_EQ(g->cellText(2, 0), QStringLiteral("User Answer"));
        // Three questions plus the header row give 4 rows.
        ASSERT_EQ(g->rowCount(), 4);
        EXPECT_EQ(g->cellText(0, 1), QStringLiteral("first"));
        EXPECT_EQ(g->cellText(1, 1), QStringLiteral("right first"));
        EXPECT_EQ(g->cellText(2, 1), QStringLiteral("given first"));
        EXPECT_EQ(g->cellText(0, 3), QStringLiteral("third"));
        // Freshly filled rows are not banded until the user sorts.
        EXPECT_FALSE(g->cellColor(0, 1).isValid());
        // Switching to TabSheet2 here lets the next showing prove that it starts on TabSheet1
        // again.
        w->pgInternalCourse->setCurrentWidget(w->TabSheet2);
    });
    // A result without questions leaves the header row alone, whatever was shown before; the "Main" tab comes first.
    showResult(3, 1, [](TfrmInternalHistory* w) {
        EXPECT_EQ(w->pgInternalCourse->currentWidget(), w->TabSheet1);
        EXPECT_EQ(w->ResultGrid->rowCount(), 1);
    });
    showResult(2, 1, [](TfrmInternalHistory* w) {
        // Result 2 has one question, so the grid shrinks from 4 rows to 2 instead of keeping rows
        // from result 1.
        ASSERT_EQ(w->ResultGrid->rowCount(), 2);
        EXPECT_EQ(w->ResultGrid->cellText(0, 1), QStringLiteral("other run"));
    });
    // Another level hides the tab again and leaves the grid as it was.
    showResult(1, 2, [](TfrmInternalHistory* w) {
        EXPECT_FALSE(w->DetailsVisible());
        // With details hidden, the grid is not cleared; it still holds result 2's 2 rows.
        EXPECT_EQ(w->ResultGrid->rowCount(), 2);
    });
}

TEST_P(InternalResult, DetailRowsTakeTheHeightOfTheirTextsOnceTheTabIsOpen)
{
    internal({.id = 1});
    // The text is long enough to wrap in the question column, so its rows must come out taller
    // than the "short" ones.
    const QString longer = QStringLiteral("Which of these signs shows where the nearest first aid kit and the "
                                          "trained first aider of the floor can be found?");
    question(1, 1, 1, QStringLiteral("short"));
    question(2, 1, 2, longer);
    question(3, 1, 3, QStringLiteral("short"));
    question(4, 1, 4, longer);
    showResult(1, 1, [](TfrmInternalHistory* w) {
        TAdvGridExt* g = w->ResultGrid;
        w->pgInternalCourse->setCurrentWidget(w->TabSheet2);
        // The events are processed so that the tab switch takes effect and the grid is laid out
        // before any height is read.
        QCoreApplication::processEvents();
        ASSERT_TRUE(g->isVisible());
        // Data rows start at grid row 1, and each height is read at row - 1, one index below its
        // grid row.
        const auto heights = [g] {
            QList<int> h;
            for (int row = 1; row < g->rowCount(); ++row)
                h << g->rowHeight(row - 1);
            return h;
        };
        const QList<int> shown = heights();
        EXPECT_GT(shown.at(1), shown.at(0));
        EXPECT_EQ(shown.at(0), shown.at(2));
        EXPECT_EQ(shown.at(1), shown.at(3));
        // Exactly the heights the view measures for itself, cell by cell.
        g->resizeRowsToContents();
        EXPECT_EQ(heights(), shown);
        // Sorted, the heights go with their rows.
        g->horizontalHeader()->sectionClicked(0);
        EXPECT_EQ(g->cellText(0, 1), QStringLiteral("short"));
        EXPECT_EQ(heights(), (QList<int> {shown.at(0), shown.at(0), shown.at(1), shown.at(1)}));
    });
}

// Each test runs once per backend from allBackends, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, InternalResult, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
