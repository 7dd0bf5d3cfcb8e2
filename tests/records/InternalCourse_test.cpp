/*
 * Tests the internal examination form and its free functions on every database backend. Pure
 * figures (half-even rounding, pass or fail, result messages, answer memo heights) are checked
 * without a window. Every other test seeds a course with its questions, answers and pictures
 * through the fixture, then calls run(code, play), where play drives the form while it is shown
 * modally. Afterwards the tests read the globals QuestionSet, CurrentQuestion and
 * ExamQuestionCount, and the rows stored in the history, question, further-answer and picture
 * tables. Message boxes are recorded instead of shown: record hooks and queued answers stand in
 * for the candidate, and a database trigger makes the store fail midway to test the offer to store
 * again.
 */
#include "ExamFixture.h"
#include "platform/ui/ImageBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace examtest;

namespace {

// A message box as the program shows it outside tests: plain text, its buttons, the application title.
void saveBox(const ui::RecordedMessage& m, const QString& file)
{
    // Builds a real message box from a recorded one so it can be grabbed as a picture.
    // Confirmations get the question icon with Yes and No, warnings get the warning icon with Ok,
    // and every other kind gets no icon with Ok.
    QMessageBox box;
    box.setWindowTitle(m.caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(m.text);
    if (m.kind == ui::MessageKind::Confirmation) {
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    } else {
        box.setIcon(m.kind == ui::MessageKind::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.show(); // lays the box out at the size the program shows it
    box.grab().save(file);
}

// Question IDs in QuestionSet order, used to check which questions were taken and in what order.
QList<qint32> questionIds()
{
    QList<qint32> ids;
    for (const Ques& q : QuestionSet)
        ids << q.QuestionID;
    return ids;
}

} // namespace

// ---- figures that need no window -----------------------------------------------------------------------------

TEST(ExamFigures, RoundingPassFailResultMessagesAndMemoHeights)
{
    // Ties go to the even neighbour: 82.5 gives 82, 83.5 gives 84, 2.5 gives 2 and 1.5 gives 2.
    struct Round
    {
        double value;
        int expected;
    } rounds[] = {{82.5, 82}, {83.5, 84}, {66.666666, 67}, {1.5, 2}, {2.5, 2}, {100.0, 100}, {0.0, 0}};
    for (const auto& r : rounds)
        EXPECT_EQ(RoundHalfEven(r.value), r.expected) << r.value;

    struct Verdict
    {
        double score;
        int passRate;
        const char* expected;
    } verdicts[] = {{75.0, 75, "P"}, {200.0 / 3.0, 67, "F"}, {74.99, 75, "F"}, {100.0, 100, "P"}, {0.0, 0, "P"}};
    // The unrounded score is compared with the pass rate. 200/3 is 66.67, which is below 67, so it
    // fails even though it rounds to 67. A score equal to the rate passes, including 0 at a rate
    // of 0.
    for (const auto& v : verdicts)
        EXPECT_EQ(PassFailFor(v.score, v.passRate), QString::fromLatin1(v.expected)) << v.score << " " << v.passRate;

    // The message never reads as reaching a pass rate that the stored result missed.
    struct Message
    {
        double score;
        int passRate;
        const char* expected;
    } results[] = {
        {200.0 / 3.0, 67, "RESULT - You Failed with 66.67%. The Passrate is 67"},
        {13600.0 / 203.0, 67, "RESULT - You Failed with 66.995%. The Passrate is 67"}, // 66.99507 shows as 67.00
        {74.99, 75, "RESULT - You Failed with 74.99%. The Passrate is 75"},
        {66.5, 67, "RESULT - You Failed with 66%. The Passrate is 67"},
        {50.0, 75, "RESULT - You Failed with 50%. The Passrate is 75"},
        {67.0, 67, "RESULT - You Passed with 67%."},
        {82.5, 80, "RESULT - You Passed with 82%."},
    };
    // Failing scores 66.67 and 74.99 show two decimals, but 66.99507 shows three, so it does not
    // read as the pass rate of 67. A score of 66.5 shows as 66. A passing score shows its
    // half-even whole number, so 82.5 shows as 82.
    for (const auto& m : results)
        EXPECT_EQ(ResultMessage(m.score, m.passRate), QString::fromLatin1(m.expected)) << m.score;

    // Memo height follows the number of text lines: one line gives 20, nine give 125 and twenty
    // give 270, the largest. A negative count gives 0, as no text does.
    EXPECT_EQ(AnswerMemoHeight(0), 0);
    EXPECT_EQ(AnswerMemoHeight(1), 20);
    EXPECT_EQ(AnswerMemoHeight(9), 125);
    EXPECT_EQ(AnswerMemoHeight(20), 270);
    EXPECT_EQ(AnswerMemoHeight(35), 270); // longer texts scroll in the tallest memo
    EXPECT_EQ(AnswerMemoHeight(-1), 0);
}

// ---- course header and question set ------------------------------------------------------------------------

TEST_P(ExamTest, OneQuestionCourseRunsAndPassesWithFullMarks)
{
    // addCourse takes course ID, code, questions asked and pass rate, then optionally a domino
    // flag and a time limit in seconds. addQuestion takes course, question ID, whether it is
    // mandatory, the number of the correct answer and the answer count; the texts read "Question
    // n" and "An.m".
    addCourse(1, QStringLiteral("ONE"), 1, 100);
    addQuestion(1, 10, true, 2, 3);
    run(QStringLiteral("ONE"), [](TfrmInternalCourse& f) {
        EXPECT_EQ(f.LabelCourse->text(), QStringLiteral("Course ONE"));
        EXPECT_EQ(f.LabelQuestions->text(), QStringLiteral("1"));
        EXPECT_EQ(f.LabelSeconds->text(), QStringLiteral("Unlimited Time"));
        EXPECT_TRUE(f.LabelDomino->isHidden());
        f.StartButton->click();
        // With one question the first is also the last: neither Previous nor Next can move, and
        // only Finished is enabled.
        EXPECT_EQ(f.LabelQuestionNumberStatus->text(), QStringLiteral("Question 1 of 1"));
        EXPECT_FALSE(f.PrevButton->isEnabled());
        EXPECT_FALSE(f.NextButton->isEnabled());
        EXPECT_TRUE(f.FinishedButton->isEnabled());
        EXPECT_EQ(f.MemoQuestion->toPlainText(), QStringLiteral("Question 10"));
        EXPECT_FALSE(f.PanelAns[2]->isHidden());
        EXPECT_TRUE(f.PanelAns[3]->isHidden());
        // Answer 2 is the correct one, so the score is 100 and meets the pass rate of 100.
        tick(f, 2);
        // Finished on the last question scores the run, shows the result and closes the form.
        f.FinishedButton->click();
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_EQ(messages(), QStringList {QStringLiteral("RESULT - You Passed with 100%.")});
    const auto rows = history();
    ASSERT_EQ(rows.size(), 1);
    const QVariantList& h = rows.first();
    // History columns as read here: 0 attempt ID, 1 the candidate's user name, 2 course ID, 3
    // code, 4 title, 5 questions asked, 6 pass rate, 7 score obtained, 8 P or F, 9 and 10 time and
    // date of the attempt, 11 aborted flag, 12 abort reason, 13 time-up flag.
    EXPECT_EQ(h[0].toInt(), 1);
    EXPECT_EQ(h[1].toString(), QStringLiteral("JSMITH"));
    EXPECT_EQ(h[2].toInt(), 1);
    EXPECT_EQ(h[3].toString(), QStringLiteral("ONE"));
    EXPECT_EQ(h[4].toString(), QStringLiteral("Course ONE"));
    EXPECT_EQ(h[5].toInt(), 1);
    EXPECT_EQ(h[6].toInt(), 100);
    EXPECT_EQ(h[7].toInt(), 100);
    EXPECT_EQ(h[8].toString(), QStringLiteral("P"));
    EXPECT_EQ(h[9].toString(), QStringLiteral("2026/03/14 09:05:07"));
    EXPECT_EQ(h[10].toString(), QStringLiteral("2026/03/14"));
    EXPECT_EQ(h[11].toString(), QStringLiteral("N"));
    EXPECT_EQ(h[12].toString(), QString());
    EXPECT_EQ(h[13].toString(), QStringLiteral("N"));
    // Question rows: column 2 is the question text, 3 the correct answer's text, 4 the chosen
    // answer's text (empty when none was chosen), and 5 is 1 for the first question.
    const auto qa = questionRows();
    ASSERT_EQ(qa.size(), 1);
    EXPECT_EQ(qa[0][2].toString(), QStringLiteral("Question 10"));
    EXPECT_EQ(qa[0][3].toString(), QStringLiteral("A10.2"));
    EXPECT_EQ(qa[0][4].toString(), QStringLiteral("A10.2"));
    EXPECT_EQ(qa[0][5].toInt(), 1);
    // No answer has a picture, so no picture row is stored.
    EXPECT_EQ(count(QStringLiteral("M_TRAIN_USER_INTERNAL_QA_G")), 0);
}

TEST_P(ExamTest, DominoCourseNeverOffersThePreviousQuestion)
{
    // The fifth argument Y marks the course as domino, so the candidate may only go forward.
    addCourse(1, QStringLiteral("DOM"), 3, 50, QStringLiteral("Y"));
    for (int id = 1; id <= 3; ++id)
        addQuestion(1, id, true, 1, 2);
    run(QStringLiteral("DOM"), [](TfrmInternalCourse& f) {
        EXPECT_FALSE(f.LabelDomino->isHidden());
        f.StartButton->click();
        // On each question Previous stays disabled, Next is enabled until the last question, and
        // Finished only on the last. The Next click on question 3 lands on a disabled button and
        // does nothing.
        for (int q = 1; q <= 3; ++q) {
            EXPECT_EQ(f.LabelQuestionNumberStatus->text(), QStringLiteral("Question %1 of 3").arg(q));
            EXPECT_FALSE(f.PrevButton->isEnabled()) << q;
            EXPECT_EQ(f.NextButton->isEnabled(), q < 3) << q;
            EXPECT_EQ(f.FinishedButton->isEnabled(), q == 3) << q;
            f.NextButton->click();
        }
        f.PrevButton->click(); // disabled: nothing moves
        EXPECT_EQ(CurrentQuestion, 3);
        f.FinishedButton->click();
    });
    // Finishing stores one question row for each of the three questions asked.
    EXPECT_EQ(count(QStringLiteral("M_TRAIN_USER_INTERNAL_QA")), 3);
}

TEST_P(ExamTest, PreviousAndNextKeepTheChosenAnswers)
{
    addCourse(1, QStringLiteral("NAV"), 2, 50);
    addQuestion(1, 1, true, 1, 3);
    addQuestion(1, 2, true, 1, 3);
    run(QStringLiteral("NAV"), [](TfrmInternalCourse& f) {
        f.StartButton->click();
        // Answer 3 is chosen on question 1. Question 2 opens unticked, and going back shows the
        // tick again from the ChosenNumber kept in QuestionSet.
        tick(f, 3);
        f.NextButton->click();
        EXPECT_TRUE(f.PrevButton->isEnabled());
        EXPECT_FALSE(ticked(f, 3));
        f.PrevButton->click();
        EXPECT_EQ(f.LabelQuestionNumberStatus->text(), QStringLiteral("Question 1 of 2"));
        EXPECT_TRUE(ticked(f, 3));
        EXPECT_EQ(QuestionSet[0].ChosenNumber, 3);
        f.NextButton->click();
        f.FinishedButton->click();
    });
}

TEST_P(ExamTest, MoreMandatoryQuestionsThanAskedTakesTheFirstInDatabaseOrder)
{
    // Three mandatory questions compete for two places. The two with the lowest keys, 3 and 5, are
    // asked; 7 is left out and the optional 9 gets no place.
    addCourse(1, QStringLiteral("MAND"), 2, 50);
    addQuestion(1, 7, true, 1, 2);
    addQuestion(1, 3, true, 1, 2);
    addQuestion(1, 5, true, 1, 2);
    addQuestion(1, 9, false, 1, 2);
    run(QStringLiteral("MAND"), [](TfrmInternalCourse&) {
        EXPECT_EQ(ExamQuestionCount, 2);
        // Rows come in the order the database keeps them: by key for these tables.
        EXPECT_EQ(questionIds(), (QList<qint32> {3, 5}));
    });
}

TEST_P(ExamTest, ShortBankAsksTheQuestionsItHasAndScoresOnThem)
{
    // The course asks five but has only two questions, so two are asked and the score is taken
    // over two. One right answer gives 50, which meets the pass rate of 50.
    addCourse(1, QStringLiteral("SHORT"), 5, 50);
    addQuestion(1, 1, true, 1, 2);
    addQuestion(1, 2, false, 2, 2);
    run(QStringLiteral("SHORT"), [](TfrmInternalCourse& f) {
        EXPECT_EQ(f.LabelQuestions->text(), QStringLiteral("2"));
        answerAll(f, {1, 0}); // right, then unanswered
        EXPECT_EQ(f.LabelQuestionNumberStatus->text(), QStringLiteral("Question 2 of 2"));
    });
    const auto rows = history();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][5].toInt(), 2);
    EXPECT_EQ(rows[0][7].toInt(), 50);
    EXPECT_EQ(rows[0][8].toString(), QStringLiteral("P"));
    const auto qa = questionRows();
    ASSERT_EQ(qa.size(), 2);
    // The correct answer of question 2 is stored even though no answer was chosen.
    EXPECT_EQ(qa[1][3].toString(), QStringLiteral("A2.2"));
    EXPECT_EQ(qa[1][4].toString(), QString()); // unanswered
}

TEST_P(ExamTest, CourseNotFoundOrWithoutQuestionsCannotStart)
{
    // EMPTY asks three but has no questions, and ZERO has a question but asks none. Both are
    // reported the same way, as is a code with no course at all.
    addCourse(1, QStringLiteral("EMPTY"), 3, 50);
    addCourse(2, QStringLiteral("ZERO"), 0, 50);
    addQuestion(2, 1, true, 1, 2);
    struct Case
    {
        const char* code;
        const char* message;
    } cases[] = {{"NOPE", "Course \"NOPE\" was not found."},
                 {"EMPTY", "Course \"EMPTY\" has no questions."},
                 {"ZERO", "Course \"ZERO\" has no questions."}};
    for (const auto& c : cases) {
        // Cleared on each pass so that messages() holds only this case's report.
        ui::Messages::clearRecorded();
        run(QString::fromLatin1(c.code), [](TfrmInternalCourse& f) {
            // Start is disabled, so even a click reaches nothing: the question panel stays hidden
            // and ScorePercent stays 0.
            EXPECT_FALSE(f.StartButton->isEnabled());
            f.StartButton->click();
            EXPECT_TRUE(f.QuestionPanel->isHidden());
            EXPECT_EQ(f.ScorePercent(), 0.0);
        });
        EXPECT_EQ(messages(), QStringList {QString::fromLatin1(c.message)}) << c.code;
    }
    // None of the three cases stores an attempt.
    EXPECT_EQ(count(QStringLiteral("M_TRAIN_USER_INTERNAL_HISTORY")), 0);
}

TEST_P(ExamTest, OptionalQuestionsFollowTheirKeysAndTiesKeepDatabaseOrder)
{
    addCourse(1, QStringLiteral("OPT"), 5, 50);
    addQuestion(1, 1, true, 1, 2);
    for (int id = 2; id <= 5; ++id)
        addQuestion(1, id, false, 1, 2);

    struct Case
    {
        QList<int> keys; // drawn for questions 2, 3, 4, 5 in that order
        QList<qint32> expected;
    } cases[] = {
        {{40, 10, 30, 20}, {1, 3, 5, 4, 2}},
        {{7, 7, 7, 7}, {1, 2, 3, 4, 5}},
        {{299, 1, 1, 299}, {1, 3, 4, 2, 5}},
    };
    // The generator is asked once per optional question for a key from 1 to 299, and optional
    // questions follow the mandatory one in ascending key order. With keys 40, 10, 30, 20 for
    // questions 2 to 5 the order is 3, 5, 4, 2. With 299, 1, 1, 299 the tie between 3 and 4 keeps
    // database order, giving 3, 4, 2, 5.
    for (const auto& c : cases) {
        // Shared so that every copy of the generator takes from the same list.
        auto keys = std::make_shared<QList<int>>(c.keys);
        exam().SetKeyGenerator([keys](int low, int high) {
            EXPECT_EQ(low, 1);
            EXPECT_EQ(high, 299);
            return keys->takeFirst();
        });
        run(QStringLiteral("OPT"), [](TfrmInternalCourse&) {});
        EXPECT_EQ(questionIds(), c.expected);
    }

    // The same seed draws the same order on every showing.
    exam().SetKeyGenerator(SeededKeyGenerator(42));
    run(QStringLiteral("OPT"), [](TfrmInternalCourse&) {});
    const QList<qint32> first = questionIds();
    // A new generator with the same seed draws the same keys again, so the second run must match
    // the first.
    exam().SetKeyGenerator(SeededKeyGenerator(42));
    run(QStringLiteral("OPT"), [](TfrmInternalCourse&) {});
    EXPECT_EQ(questionIds(), first);
    // The mandatory question leads whatever keys are drawn.
    EXPECT_EQ(first.first(), 1);
}

// ---- answers -------------------------------------------------------------------------------------------------

TEST_P(ExamTest, TickBoxesHoldOneChoiceAndCanBeUnticked)
{
    addCourse(1, QStringLiteral("TICK"), 1, 50);
    addQuestion(1, 1, true, 2, 4);
    run(QStringLiteral("TICK"), [](TfrmInternalCourse& f) {
        f.StartButton->click();
        // The boxes hold one choice: ticking 3 unticks 1, and ticking 3 again clears the choice to
        // 0.
        tick(f, 1);
        EXPECT_EQ(QuestionSet[0].ChosenNumber, 1);
        tick(f, 3);
        EXPECT_FALSE(ticked(f, 1));
        EXPECT_TRUE(ticked(f, 3));
        EXPECT_EQ(QuestionSet[0].ChosenNumber, 3);
        tick(f, 3);
        EXPECT_FALSE(ticked(f, 3));
        EXPECT_EQ(QuestionSet[0].ChosenNumber, 0);
        f.FinishedButton->click();
    });
    EXPECT_EQ(questionRows().at(0)[4].toString(), QString());
    // With no choice left the score is 0, below the pass rate of 50. The attempt fails and the
    // stored chosen text is empty.
    EXPECT_EQ(history().at(0)[7].toInt(), 0);
    EXPECT_EQ(history().at(0)[8].toString(), QStringLiteral("F"));
}

TEST_P(ExamTest, PicturesShowFromTheDatabaseBytesAtLeastFiftyPixels)
{
    addCourse(1, QStringLiteral("PIC"), 1, 50);
    // setPictureSize takes question, answer, height and width; addPicture takes question, answer
    // and the picture bytes. Answer 2 has sizes but no bytes, answer 3 has a picture row with no
    // bytes, answer 4 is 30 high and 200 wide, and answer 5 holds bytes that are not an image.
    addQuestion(1, 1, true, 1, 5);
    const QByteArray red = jpegBytes(Qt::red);
    addPicture(1, 1, red); // sizes 0 x 0 -> 50 x 50
    setPictureSize(1, 2, 120, 160); // no picture row
    addPicture(1, 3, QByteArray()); // a picture of 0 bytes
    setPictureSize(1, 4, 30, 200);
    addPicture(1, 4, jpegBytes(Qt::blue, 40, 30));
    addPicture(1, 5, QByteArray("not a picture"));
    run(QStringLiteral("PIC"), [&](TfrmInternalCourse& f) {
        const Ques& q = QuestionSet.at(0);
        ASSERT_EQ(q.Answers.size(), 5u);
        EXPECT_TRUE(q.Answers[0].HasPicture);
        EXPECT_EQ(q.Answers[0].PictureData, red);
        // Loading the course also writes each picture into WorkFolder.
        EXPECT_TRUE(QFile::exists(WorkFolder + QStringLiteral("PIC1_1.jpg")));
        EXPECT_FALSE(q.Answers[1].HasPicture);
        EXPECT_FALSE(q.Answers[2].HasPicture);
        EXPECT_TRUE(q.Answers[3].HasPicture);

        ui::Messages::clearRecorded();
        // Showing the question decodes the pictures. Only answer 5 fails, and its report leaves
        // the Navigating flag cleared.
        f.StartButton->click();
        // The unreadable picture is reported; the question stands with every other answer.
        ASSERT_EQ(ui::Messages::recorded().size(), 1);
        EXPECT_EQ(ui::Messages::recorded().first().kind, ui::MessageKind::Error);
        EXPECT_FALSE(Navigating);
        struct Slot
        {
            int slot;
            bool picture;
            QSize size;
        } panels[] = {{1, true, {50, 50}}, {2, false, {}}, {3, false, {}}, {4, true, {200, 50}}, {5, false, {}}};
        // A panel without a picture is the one-line memo of 20 plus 30. With a picture, the image
        // sits below those 50 and the panel grows by 10 plus the image height. Sizes under 50 are
        // raised to 50: 0 by 0 becomes 50 by 50, and 30 high by 200 wide becomes 50 high by 200
        // wide, whatever size the image bytes have.
        for (const auto& s : panels) {
            const size_t i = static_cast<size_t>(s.slot - 1);
            EXPECT_FALSE(f.PanelAns[i]->isHidden()) << s.slot;
            EXPECT_EQ(!f.ImageAns[i]->isHidden(), s.picture) << s.slot;
            if (!s.picture) {
                EXPECT_EQ(f.PanelAns[i]->height(), 20 + 30) << s.slot;
                continue;
            }
            EXPECT_EQ(f.ImageAns[i]->size(), s.size) << s.slot;
            EXPECT_EQ(f.ImageAns[i]->y(), 20 + 30) << s.slot;
            EXPECT_EQ(f.PanelAns[i]->height(), 20 + 30 + 10 + s.size.height()) << s.slot;
            EXPECT_FALSE(f.ImageAns[i]->image().isNull()) << s.slot;
        }
        // Clicks work after the report.
        tick(f, 1);
        EXPECT_EQ(QuestionSet[0].ChosenNumber, 1);
        f.FinishedButton->click();
    });
}

TEST_P(ExamTest, PictureFilesHoldExactlyTheAnswersPictures)
{
    // A longer file of an earlier examination is written over and cut to the new picture; a missing one is made.
    addCourse(1, QStringLiteral("PIC"), 1, 50);
    addQuestion(1, 1, true, 1, 2);
    const QByteArray red = jpegBytes(Qt::red);
    const QByteArray blue = jpegBytes(Qt::blue, 40, 30);
    addPicture(1, 1, red);
    addPicture(1, 2, blue);
    const QString first = WorkFolder + QStringLiteral("PIC1_1.jpg");
    const QString second = WorkFolder + QStringLiteral("PIC1_2.jpg");
    // The second file is removed so the run must create it. The first is filled with filler three
    // times the picture's length, so the run must shorten it.
    QFile::remove(second);
    {
        QFile stale(first);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(red.size() * 3, 'x'));
    }
    // An unreadable file reads as empty, which never equals a picture.
    const auto contents = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    run(QStringLiteral("PIC"), [&](TfrmInternalCourse&) {
        // Each file holds exactly its answer's bytes, and each answer records its file name.
        EXPECT_EQ(contents(first), red);
        EXPECT_EQ(contents(second), blue);
        EXPECT_EQ(QuestionSet.at(0).Answers[0].PictureFile, first);
        EXPECT_EQ(QuestionSet.at(0).Answers[1].PictureFile, second);
    });
}

TEST_P(ExamTest, StartingAndStoringTakeTheSameStatementsForTenAndForAThousandQuestions)
{
    const QByteArray red = jpegBytes(Qt::red);
    // Seeds a course of count questions with three bulk inserts, runs it, and returns the
    // statements spent loading and storing.
    const auto statementsFor = [&](int code, int count) {
        addCourse(code, QString::number(code), count, 50);
        // Every other question optional; two answers each, the first with a picture, every third without one.
        QList<QVariantList> questions, answers, pictures;
        for (int i = 1; i <= count; ++i) {
            // IDs are built from the course code, so the ten-question and thousand-question
            // courses never share a question or answer ID.
            const int id = code * 10000 + i;
            QVariantList question {id, code, QStringLiteral("Question %1").arg(i), 1, QStringLiteral("N")};
            // The columns after MultipleCorrect are CorrectAnswer2 to CorrectAnswer11.
            // CorrectAnswer2 is 2, so answer 2 is a further correct answer of every question; the
            // rest are 0.
            for (int c = 0; c < 10; ++c)
                question << (c == 0 ? 2 : 0);
            questions << (question << (i % 2 ? QStringLiteral("Y") : QStringLiteral("N")));
            for (int n = 1; n <= 2; ++n)
                answers << QVariantList {id * 10 + n, id, n, QStringLiteral("A%1.%2").arg(i).arg(n), 0, 0};
            if (i % 3)
                pictures << QVariantList {id * 10 + 1, red};
        }
        db().insertRows(QStringLiteral("M_TRAINING_INTERNAL_QUESTIONS"),
                        QStringLiteral("InternalQuestionID, InternalCourseID, Question, CorrectAnswer, "
                                       "MultipleCorrect, CorrectAnswer2, CorrectAnswer3, CorrectAnswer4, "
                                       "CorrectAnswer5, CorrectAnswer6, CorrectAnswer7, CorrectAnswer8, "
                                       "CorrectAnswer9, CorrectAnswer10, CorrectAnswer11, QuestionMandatory"),
                        questions);
        db().insertRows(QStringLiteral("M_TRAINING_INTERNAL_ANSWERS"),
                        QStringLiteral("InternalAnswerID, InternalQuestionID, AnswerNumber, AnswerText, "
                                       "PictureHeight, PictureWidth"),
                        answers);
        db().insertRows(QStringLiteral("M_TRAINING_INTERNAL_ANSWERS_G"), QStringLiteral("InternalAnswerID, TheFile"),
                        pictures);
        quint64 statements = 0;
        quint64 stored = 0;
        // Counted from before the run up to the moment play starts, so this is the cost of loading
        // the course.
        const quint64 before = db::statementsExecuted();
        run(QString::number(code), [&](TfrmInternalCourse& f) {
            statements = db::statementsExecuted() - before;
            ASSERT_EQ(ExamQuestionCount, count);
            int withPicture = 0;
            for (const Ques& q : QuestionSet) {
                ASSERT_EQ(q.Answers.size(), 2u);
                EXPECT_TRUE(q.Answers[1].AlsoCorrect);
                EXPECT_FALSE(q.Answers[1].HasPicture);
                withPicture += q.Answers[0].HasPicture ? 1 : 0;
            }
            // Only answer 1 ever has a picture, so each question with a picture counts once.
            EXPECT_EQ(withPicture, pictures.size());

            // Every question unanswered: a question row, a further answer and (mostly) a picture row each.
            f.StartButton->click();
            const quint64 beforeStore = db::statementsExecuted();
            // Finished as on the last question (the button is enabled only there).
            f.FinishedButtonClick();
            stored = db::statementsExecuted() - beforeStore;
            ASSERT_GT(stored, 0u) << "the attempt was not stored by Finished";
        });
        const QVariant attempt = db().scalar(
            QStringLiteral("SELECT UserInternalHistoryID FROM M_TRAIN_USER_INTERNAL_HISTORY WHERE CourseCode=?"),
            {QString::number(code)});
        // One question row and one further-answer row per question. Picture rows appear only where
        // the correct answer 1 has a picture, and they carry no chosen picture because nothing was
        // chosen.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_QA "
                                             "WHERE UserInternalHistoryID=?"),
                              {attempt})
                      .toInt(),
                  count);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_MULTI m JOIN "
                                             "M_TRAIN_USER_INTERNAL_QA a ON a.UserQAID=m.USerQAID "
                                             "WHERE a.UserInternalHistoryID=?"),
                              {attempt})
                      .toInt(),
                  count);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_QA_G g JOIN "
                                             "M_TRAIN_USER_INTERNAL_QA a ON a.UserQAID=g.UserQAID "
                                             "WHERE a.UserInternalHistoryID=? AND g.CorrectAnswerPIC IS NOT NULL "
                                             "AND g.UserAnswerPIC IS NULL"),
                              {attempt})
                      .toInt(),
                  pictures.size());
        return std::pair {statements, stored};
    };
    const auto [startTen, storeTen] = statementsFor(1, 10);
    const auto [startThousand, storeThousand] = statementsFor(2, 1000);
    // Loading takes the same number of statements for a thousand questions as for ten.
    EXPECT_EQ(startTen, startThousand);
    // A thousand rows still go in a handful of statements (the drivers take a limited number of values in one).
    EXPECT_LE(storeThousand, storeTen + 6);
    EXPECT_LE(storeThousand, 20u);
}

TEST_P(ExamTest, LongAnswerTextsGrowTheirPanelsByTheHeightTable)
{
    addCourse(1, QStringLiteral("LONG"), 1, 50);
    // No answers are generated; the three added ones carry texts of one, three and forty lines.
    addQuestion(1, 1, true, 1, 0);
    addAnswer(1, 1, QStringLiteral("one line"));
    addAnswer(1, 2, QStringLiteral("a\nb\nc\n"));
    addAnswer(1, 3, QStringList(40, QStringLiteral("line")).join(u'\n'));
    run(QStringLiteral("LONG"), [](TfrmInternalCourse& f) {
        f.StartButton->click();
        // One line gives 20, three lines give 45, forty lines give the largest height of 270, and
        // the panel adds 30 to its memo.
        EXPECT_EQ(f.MemoAns[0]->height(), 20);
        EXPECT_EQ(f.MemoAns[1]->height(), 45); // the final empty line is not counted
        EXPECT_EQ(f.MemoAns[2]->height(), 270);
        EXPECT_EQ(f.PanelAns[2]->height(), 300);
        f.FinishedButton->click();
    });
}

TEST_P(ExamTest, MoreThanTwentyAnswersShowTwentyPanels)
{
    addCourse(1, QStringLiteral("MANY"), 1, 50);
    // Twenty-two answers, the last one correct. Panels stop at twenty, so PanelAns[19] is the last
    // one shown.
    addQuestion(1, 1, true, 22, 22);
    run(QStringLiteral("MANY"), [](TfrmInternalCourse& f) {
        f.StartButton->click();
        EXPECT_FALSE(f.PanelAns[19]->isHidden());
        f.FinishedButton->click();
    });
    // The correct answer is stored by its text even though it had no panel.
    EXPECT_EQ(questionRows().at(0)[3].toString(), QStringLiteral("A1.22"));
}

// ---- the countdown -------------------------------------------------------------------------------------------

TEST_P(ExamTest, TimeLimitShowsMinutesAndCountsDown)
{
    struct Case
    {
        int seconds;
        const char* shown;
    } cases[] = {{90, "2"}, {150, "2"}, {600, "10"}, {0, "Unlimited Time"}};
    int id = 0;
    // Minutes show as the half-even rounding of seconds over 60: 90 s is 1.5 and shows 2, 150 s is
    // 2.5 and also shows 2, and 600 s shows 10. A limit of 0 seconds means no limit.
    for (const auto& c : cases) {
        ++id;
        addCourse(id, QStringLiteral("T%1").arg(id), 1, 50, QStringLiteral("N"), c.seconds);
        addQuestion(id, id, true, 1, 2);
        run(QStringLiteral("T%1").arg(id), [&](TfrmInternalCourse& f) {
            EXPECT_EQ(f.LabelSeconds->text(), QString::fromLatin1(c.shown));
            // The countdown display stays hidden until Start and then shows the same figure.
            EXPECT_TRUE(f.LMDLEDLabel1->isHidden());
            f.StartButton->click();
            EXPECT_EQ(f.LMDLEDLabel1->text(), QString::fromLatin1(c.shown));
            EXPECT_TRUE(f.Timer1->isActive());
            // Each tick takes one second off SecondsLeft when there is a limit.
            f.Timer1Timer();
            if (c.seconds == 0) {
                // Without a limit the ticks change nothing and the run never ends by itself.
                for (int i = 0; i < 1000; ++i)
                    f.Timer1Timer();
                EXPECT_EQ(f.LMDLEDLabel1->text(), QStringLiteral("Unlimited Time"));
                EXPECT_TRUE(f.isVisible());
            } else {
                EXPECT_EQ(f.SecondsLeft, c.seconds - 1);
            }
            f.FinishedButton->click();
            // Finished stops the timer whether or not there is a limit.
            EXPECT_FALSE(f.Timer1->isActive());
        });
    }
    // 150 s: after 60 ticks 90 s are left (shown as 2), after 61 ticks 89 s (shown as 1).
    addCourse(9, QStringLiteral("T9"), 1, 50, QStringLiteral("N"), 150);
    addQuestion(9, 9, true, 1, 2);
    run(QStringLiteral("T9"), [](TfrmInternalCourse& f) {
        f.StartButton->click();
        for (int i = 0; i < 60; ++i)
            f.Timer1Timer();
        EXPECT_EQ(f.LMDLEDLabel1->text(), QStringLiteral("2"));
        f.Timer1Timer();
        EXPECT_EQ(f.LMDLEDLabel1->text(), QStringLiteral("1"));
        f.FinishedButton->click();
    });
}

TEST_P(ExamTest, TimeUpStoresTheRunAsAbortedBySystem)
{
    addCourse(1, QStringLiteral("FAST"), 2, 50, QStringLiteral("N"), 1);
    addQuestion(1, 1, true, 1, 2);
    addQuestion(1, 2, true, 1, 2);
    // Starts as Error, so the check below fails unless the time-up box was seen and was plain.
    ui::MessageKind timeUpKind = ui::MessageKind::Error;
    bool timerStoppedAtMessage = false;
    ui::Messages::setRecordHook([&](const ui::RecordedMessage& m) {
        if (m.text == QStringLiteral("Your time is up.")) {
            timeUpKind = m.kind;
            // Records whether the timer had already stopped by the time the box opened.
            timerStoppedAtMessage = !frmInternalCourse->Timer1->isActive();
        }
    });
    run(QStringLiteral("FAST"), [](TfrmInternalCourse& f) {
        f.StartButton->click();
        tick(f, 1);
        f.Timer1->setInterval(5); // the real timer, only faster
        // With a one-second limit, five-millisecond ticks close the form well within the
        // three-second wait. Question 1 right and question 2 unanswered give 50, which passes at
        // 50.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.isVisible(); }, 3000));
    });
    ui::Messages::setRecordHook(nullptr);
    // The time-up box comes first, then the result.
    EXPECT_EQ(messages(),
              (QStringList {QStringLiteral("Your time is up."), QStringLiteral("RESULT - You Passed with 50%.")}));
    EXPECT_EQ(timeUpKind, ui::MessageKind::Plain);
    EXPECT_TRUE(timerStoppedAtMessage);
    // The form reached through exam() is used by later runs, so its interval is put back.
    exam().Timer1->setInterval(1000);
    const auto rows = history();
    ASSERT_EQ(rows.size(), 1);
    // Time running out stores the run as aborted, with the system's reason and the time-up flag
    // set.
    EXPECT_EQ(rows[0][11].toString(), QStringLiteral("Y"));
    EXPECT_EQ(rows[0][12].toString(), QStringLiteral("Aborted due to Time Contraint by System."));
    EXPECT_EQ(rows[0][13].toString(), QStringLiteral("Y"));
    EXPECT_EQ(count(QStringLiteral("M_TRAIN_USER_INTERNAL_QA")), 2);
}

// ---- closing the window during a run -------------------------------------------------------------------------

TEST_P(ExamTest, ClosingDuringTheRunAsksForTheReason)
{
    // A ten-minute limit, so only the close can end the run.
    addCourse(1, QStringLiteral("QUIT"), 2, 50, QStringLiteral("N"), 600);
    addQuestion(1, 1, true, 1, 2);
    addQuestion(1, 2, true, 1, 2);
    struct Case
    {
        QString reason; // null: the dialog is cancelled
        QString stored;
    } cases[] = {{QStringLiteral("Phone call"), QStringLiteral("Phone call")}, {QString(), QString()}};
    int expectedRows = 0;
    for (const auto& c : cases) {
        bool timerStoppedAtDialog = false;
        // The first player starts the run, answers question 1 and returns without finishing. The
        // form is then closed, and because a run is under way the close opens the reason dialog,
        // which the second player handles.
        ui::ModalRunner::queuePlayer([](ui::Form*) {
            exam().StartButton->click();
            tick(exam(), 1);
        });
        ui::ModalRunner::queuePlayer([&](ui::Form* form) {
            // Read when the dialog opens, so it shows whether the timer was stopped before the
            // dialog appeared.
            timerStoppedAtDialog = !exam().Timer1->isActive();
            auto* dialog = qobject_cast<TInputQueryForm*>(form);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Course Aborted"));
            EXPECT_EQ(dialog->Prompt->text(), QStringLiteral("Please enter Reason"));
            // A null reason leaves the dialog unanswered, which counts as cancelling it.
            if (c.reason.isNull())
                return;
            dialog->Edit->setText(c.reason);
            dialog->Accept();
        });
        RunInternalCourse(QStringLiteral("QUIT"));
        // Cancelled or not, the aborted run is stored: one more history row each pass, flagged
        // aborted and not timed out, with 1 of 2 right giving 50.
        ++expectedRows;
        EXPECT_TRUE(timerStoppedAtDialog);
        const auto rows = history();
        ASSERT_EQ(rows.size(), expectedRows);
        EXPECT_EQ(rows.last()[11].toString(), QStringLiteral("Y"));
        EXPECT_EQ(rows.last()[12].toString(), c.stored);
        EXPECT_EQ(rows.last()[13].toString(), QStringLiteral("N"));
        EXPECT_EQ(rows.last()[7].toInt(), 50);
    }
    // The examination form was shown once per case.
    EXPECT_EQ(ui::ModalRunner::shown().count(QStringLiteral("frmInternalCourse")), 2);
}

TEST_P(ExamTest, ClosingBeforeTheStartStoresNothing)
{
    addCourse(1, QStringLiteral("IDLE"), 1, 50);
    addQuestion(1, 1, true, 1, 2);
    // Exit before Start closes with no run under way, so no reason is asked for and nothing is
    // stored.
    run(QStringLiteral("IDLE"), [](TfrmInternalCourse& f) { f.ExitButton->click(); });
    EXPECT_EQ(count(QStringLiteral("M_TRAIN_USER_INTERNAL_HISTORY")), 0);
}

TEST_P(ExamTest, AbortAfterAnEarlierTimeUpIsNotOutOfTime)
{
    addCourse(1, QStringLiteral("AGAIN"), 1, 50, QStringLiteral("N"), 1);
    addQuestion(1, 1, true, 1, 2);
    // A one-second limit, so the first tick uses up the time and ends the run with its time-up
    // flag set.
    run(QStringLiteral("AGAIN"), [](TfrmInternalCourse& f) {
        f.StartButton->click();
        f.Timer1Timer();
        f.Timer1Timer();
    });
    ui::ModalRunner::queuePlayer([](ui::Form*) { exam().StartButton->click(); });
    // The next run is closed with a reason, and its time-up flag must not carry over from the run
    // before.
    answerReason(QStringLiteral("Left"));
    RunInternalCourse(QStringLiteral("AGAIN"));
    const auto rows = history();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][13].toString(), QStringLiteral("Y"));
    EXPECT_EQ(rows[1][12].toString(), QStringLiteral("Left"));
    EXPECT_EQ(rows[1][13].toString(), QStringLiteral("N"));
}

// ---- scores and stored rows ----------------------------------------------------------------------------------

TEST_P(ExamTest, ScoresAndResultMessages)
{
    struct Case
    {
        int questions;
        int right;
        int passRate;
        int obtained;
        const char* passFail;
        const char* message;
    } cases[] = {
        {4, 3, 75, 75, "P", "RESULT - You Passed with 75%."},
        {3, 2, 67, 67, "F", "RESULT - You Failed with 66.67%. The Passrate is 67"},
        {40, 33, 80, 82, "P", "RESULT - You Passed with 82%."},
        {2, 0, 50, 0, "F", "RESULT - You Failed with 0%. The Passrate is 50"},
    };
    int course = 0;
    // Each case has its own course. The first right questions get answer 1, the correct one, and
    // the others get answer 2. 2 of 3 is 66.67, stored as 67 by half-even rounding yet failing
    // because 66.67 is below 67. 33 of 40 is 82.5, stored and shown as 82, which passes at 80.
    for (const auto& c : cases) {
        ++course;
        const QString code = QStringLiteral("S%1").arg(course);
        addCourse(course, code, c.questions, c.passRate);
        for (int i = 1; i <= c.questions; ++i)
            addQuestion(course, course * 1000 + i, true, 1, 2);
        QList<int> choices;
        for (int i = 0; i < c.questions; ++i)
            choices << (i < c.right ? 1 : 2);
        ui::Messages::clearRecorded();
        run(code, [&](TfrmInternalCourse& f) { answerAll(f, choices); });
        EXPECT_EQ(messages(), QStringList {QString::fromLatin1(c.message)}) << code.toStdString();
        const auto h = history().last();
        EXPECT_EQ(h[7].toInt(), c.obtained) << code.toStdString();
        EXPECT_EQ(h[8].toString(), QString::fromLatin1(c.passFail)) << code.toStdString();
    }
}

TEST_P(ExamTest, FurtherCorrectAnswersAndPicturesAreStoredWithTheQuestion)
{
    addCourse(1, QStringLiteral("MULTI"), 2, 50);
    // The last argument lists further correct answers: 2, 4 and 5 for question 1, and 3 for the
    // optional question 2.
    addQuestion(1, 1, true, 1, 5, {2, 4, 5});
    addQuestion(1, 2, false, 1, 3, {3});
    const QByteArray correct = jpegBytes(Qt::green);
    const QByteArray chosen = jpegBytes(Qt::yellow);
    addPicture(1, 1, correct);
    addPicture(2, 2, chosen);
    // These earlier rows with IDs 7 and 30 make the new IDs continue after them: question rows 31
    // and 32, further-answer rows 8 to 11.
    db().exec(QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_MULTI VALUES (7, 1, 'older')"));
    db().exec(QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES (30, 1, 'older', '', '', 1)"));
    run(QStringLiteral("MULTI"), [](TfrmInternalCourse& f) {
        EXPECT_TRUE(QuestionSet[0].Answers[1].AlsoCorrect);
        EXPECT_FALSE(QuestionSet[0].Answers[2].AlsoCorrect);
        EXPECT_TRUE(QuestionSet[1].Answers[2].AlsoCorrect);
        // The scratch copies may go; what is stored comes from memory.
        QDir(WorkFolder).removeRecursively();
        // Question 1 gets answer 3, which is neither correct nor further correct. Question 2 gets
        // answer 2, the one with the picture.
        answerAll(f, {3, 2});
    });
    const auto multi = db().rows(
        QStringLiteral("SELECT MultiID, USerQAID, MultiAnswer FROM M_TRAIN_USER_INTERNAL_MULTI ORDER BY MultiID"));
    ASSERT_EQ(multi.size(), 5);
    const QList<QList<QVariant>> expected = {{8, 31, QStringLiteral("A1.2")},
                                             {9, 31, QStringLiteral("A1.4")},
                                             {10, 31, QStringLiteral("A1.5")},
                                             {11, 32, QStringLiteral("A2.3")}};
    // Index 0 is the earlier row, so the new rows start at index 1.
    for (int i = 0; i < expected.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(multi[i + 1][c].toString(), expected[i][c].toString()) << i << " " << c;

    const auto qa = questionRows();
    ASSERT_EQ(qa.size(), 3);
    EXPECT_EQ(qa[1][0].toInt(), 31);
    EXPECT_EQ(qa[2][0].toInt(), 32);
    EXPECT_EQ(qa[1][4].toString(), QStringLiteral("A1.3"));

    const auto pictures = db().rows(QStringLiteral(
        "SELECT UserQAID, CorrectAnswerPIC, UserAnswerPIC FROM M_TRAIN_USER_INTERNAL_QA_G ORDER BY UserQAID"));
    // One picture row per question with a picture. Question 1 stores the correct answer's picture
    // and no chosen one; question 2 stores the chosen picture and no correct one.
    ASSERT_EQ(pictures.size(), 2);
    EXPECT_EQ(pictures[0][0].toInt(), 31);
    EXPECT_EQ(pictures[0][1].toByteArray(), correct);
    EXPECT_TRUE(pictures[0][2].isNull());
    EXPECT_EQ(pictures[1][0].toInt(), 32);
    EXPECT_TRUE(pictures[1][1].isNull());
    EXPECT_EQ(pictures[1][2].toByteArray(), chosen);
}

TEST_P(ExamTest, StoredCourseCodeIsTheCoursesOwn)
{
    addCourse(1, QStringLiteral("SAFE01"), 1, 50);
    addQuestion(1, 1, true, 1, 2);
    // The code is typed in lower case. The label shows it as typed, but the course is still found
    // and its own code is the one stored.
    run(QStringLiteral("safe01"), [](TfrmInternalCourse& f) {
        EXPECT_EQ(f.LabelCourseCode->text(), QStringLiteral("safe01"));
        answerAll(f, {1});
    });
    ASSERT_EQ(history().size(), 1);
    EXPECT_EQ(history()[0][3].toString(), QStringLiteral("SAFE01"));
}

// ---- a store that fails ---------------------------------------------------------------------------------------

namespace {

// The server refuses the question row of "Question 2": the attempt fails in its middle, after its attempt row and
// the rows of the question before.
void refuseSecondQuestion(testsupport::TestDatabase& db)
{
    // SQLite raises the error with RAISE(ABORT); any other backend signals it from a row trigger.
    // The trigger name is fixed, so each call must be matched by acceptEveryQuestion before the
    // next one.
    if (db.backend() == Backend::SQLite)
        db.exec(QStringLiteral("CREATE TRIGGER RefuseQuestion BEFORE INSERT ON M_TRAIN_USER_INTERNAL_QA "
                               "WHEN NEW.QuestionAsked = 'Question 2' "
                               "BEGIN SELECT RAISE(ABORT, 'question row refused'); END"));
    else
        db.exec(QStringLiteral("CREATE TRIGGER RefuseQuestion BEFORE INSERT ON M_TRAIN_USER_INTERNAL_QA FOR EACH ROW "
                               "BEGIN IF NEW.QuestionAsked = 'Question 2' THEN "
                               "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'question row refused'; END IF; END"));
}

void acceptEveryQuestion(testsupport::TestDatabase& db)
{
    // Drops the trigger so the next store succeeds.
    db.exec(QStringLiteral("DROP TRIGGER RefuseQuestion"));
}

// Calls hook with each message box while it is open; removed at the end of the scope.
struct MessageHook
{
    // Replaces whatever hook was set. The destructor clears the hook rather than restoring an
    // earlier one, and copying is deleted so only one object clears it.
    explicit MessageHook(std::function<void(const ui::RecordedMessage&)> hook)
    {
        ui::Messages::setRecordHook(std::move(hook));
    }
    ~MessageHook() { ui::Messages::setRecordHook(nullptr); }
    MessageHook(const MessageHook&) = delete;
    MessageHook& operator=(const MessageHook&) = delete;
};

// A failed store reports this sentence followed by the database's own message.
const QString kNotStored = QStringLiteral("The result of your examination was not stored in the database.");
// Shown when the candidate declines to store again.
const QString kDiscarded
    = QStringLiteral("The result of your examination was not stored.\nYour answers have been discarded.");

} // namespace

TEST_P(ExamTest, ARefusedRowStoresNothingAndTheRunIsStoredOnceWhenStoredAgain)
{
    // Question 1 has a further correct answer 3 and a picture on answer 1. A stored run therefore
    // adds one row to each of the four counted tables, except the question rows, which get three.
    addCourse(1, QStringLiteral("FAULT"), 3, 50, QStringLiteral("N"), 600);
    addQuestion(1, 1, true, 1, 3, {3});
    addQuestion(1, 2, true, 1, 2);
    addQuestion(1, 3, true, 1, 2);
    addPicture(1, 1, jpegBytes(Qt::green));
    const QStringList tables {QStringLiteral("M_TRAIN_USER_INTERNAL_HISTORY"),
                              QStringLiteral("M_TRAIN_USER_INTERNAL_QA"), QStringLiteral("M_TRAIN_USER_INTERNAL_MULTI"),
                              QStringLiteral("M_TRAIN_USER_INTERNAL_QA_G")};
    const auto counts = [&] {
        QList<int> n;
        for (const QString& table : tables)
            n << count(table);
        return n;
    };
    const QString screenshots = qEnvironmentVariable("VASK_SCREENSHOT_DIR");
    const QString suffix = QString::fromStdString(testsupport::backendName(GetParam()));
    struct Case
    {
        const char* ending;
        bool storeAgain;
    } cases[] = {{"finished", true},  {"time up", true},  {"closed", true},
                 {"finished", false}, {"time up", false}, {"closed", false}};
    // Each ending is tried once with the offer to store again taken and once with it declined. The
    // trigger is created anew at the start of each pass and dropped before the pass ends.
    for (const auto& c : cases) {
        const std::string ending = c.ending;
        const std::string name = ending + (c.storeAgain ? ", stored again" : ", declined");
        const QList<int> before = counts();
        refuseSecondQuestion(db());
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearShown();
        bool checkedAtOffer = false;
        MessageHook hook([&](const ui::RecordedMessage& m) {
            // Pictures of the boxes are saved only for the closed ending, and only for boxes that
            // are not plain.
            if (!screenshots.isEmpty() && ending == "closed" && m.kind != ui::MessageKind::Plain)
                saveBox(m,
                        screenshots + QStringLiteral("/exam-not-stored-%1-").arg(static_cast<int>(m.kind)) + suffix
                            + QStringLiteral(".png"));
            if (m.kind != ui::MessageKind::Confirmation)
                return;
            // A second offer means the retry failed; it is answered No so the run can end.
            if (checkedAtOffer) {
                ADD_FAILURE() << name << ": offered again";
                ui::Messages::queueAnswer(ui::Answer::No);
                return;
            }
            // While the offer is open: nothing of the attempt is stored, and the run is still there.
            checkedAtOffer = true;
            EXPECT_EQ(counts(), before) << name;
            EXPECT_FALSE(exam().Timer1->isActive()) << name;
            EXPECT_EQ(QuestionSet.size(), 3u) << name;
            EXPECT_EQ(QuestionSet[0].ChosenNumber, 1) << name;
            EXPECT_EQ(QuestionSet[1].ChosenNumber, 1) << name;
            // When storing again, the trigger is dropped and the box keeps its unqueued answer,
            // under which the next store succeeds, as the counts below expect.
            if (c.storeAgain)
                acceptEveryQuestion(db());
            else
                ui::Messages::queueAnswer(ui::Answer::No); // answers this box
        });
        // Questions 1 and 2 are answered right and 3 is left blank, giving 2 of 3: 66.67, stored
        // as 67 and passing at 50. The run then ends by Finished, by the clock reaching 0, or by a
        // close with a reason.
        run(QStringLiteral("FAULT"), [&](TfrmInternalCourse& f) {
            f.StartButton->click();
            tick(f, 1);
            f.NextButton->click();
            tick(f, 1);
            f.NextButton->click();
            if (ending == "finished") {
                f.FinishedButton->click();
            } else if (ending == "time up") {
                f.SecondsLeft = 0;
                f.Timer1Timer();
            } else {
                answerReason(QStringLiteral("Fire drill"));
            }
        });
        EXPECT_TRUE(checkedAtOffer) << name;
        EXPECT_FALSE(exam().isVisible()) << name;
        EXPECT_EQ(ui::ModalRunner::shown().count(QStringLiteral("InputQueryForm")), ending == "closed" ? 1 : 0) << name;

        QStringList expected;
        if (ending == "time up")
            expected << QStringLiteral("Your time is up.");
        const auto recorded = ui::Messages::recorded();
        // The time-up box comes before the offer, so the offer's index is 1 for that ending and 0
        // otherwise.
        const int offer = static_cast<int>(expected.size());
        ASSERT_GT(recorded.size(), offer) << name;
        // Our own sentence first, then what the database said.
        EXPECT_TRUE(recorded[offer].text.startsWith(kNotStored)) << recorded[offer].text.toStdString();
        EXPECT_TRUE(recorded[offer].text.contains(QStringLiteral("question row refused")))
            << recorded[offer].text.toStdString();
        expected << recorded[offer].text;
        expected << (c.storeAgain ? QStringLiteral("RESULT - You Passed with 67%.") : kDiscarded);
        EXPECT_EQ(messages(), expected) << name;

        const QList<int> after = counts();
        if (!c.storeAgain) {
            EXPECT_EQ(after, before) << name;
            acceptEveryQuestion(db());
            continue;
        }
        // One history row, three question rows, one further-answer row and one picture row: the
        // run is stored once, and the failed try left nothing behind.
        EXPECT_EQ(after, (QList<int> {before[0] + 1, before[1] + 3, before[2] + 1, before[3] + 1})) << name;
        const auto row = history().last();
        EXPECT_EQ(row[7].toInt(), 67) << name;
        // Finished leaves the aborted flag at N, while time up and close set it. The reason is the
        // system's text for time up and the typed text for a close, and only time up sets the
        // time-up flag.
        EXPECT_EQ(row[11].toString(), ending == "finished" ? QStringLiteral("N") : QStringLiteral("Y")) << name;
        EXPECT_EQ(row[12].toString(),
                  ending == "time up"      ? QStringLiteral("Aborted due to Time Contraint by System.")
                      : ending == "closed" ? QStringLiteral("Fire drill")
                                           : QString())
            << name;
        EXPECT_EQ(row[13].toString(), ending == "time up" ? QStringLiteral("Y") : QStringLiteral("N")) << name;
        // The rows stored on retry keep question order and the chosen texts, with the unanswered
        // question 3 empty.
        const auto qa = db().rows(QStringLiteral("SELECT QuestionAsked, UserAnswer FROM M_TRAIN_USER_INTERNAL_QA "
                                                 "WHERE UserInternalHistoryID=? ORDER BY QuestionOrder"),
                                  {row[0]});
        EXPECT_EQ(qa,
                  (QList<QVariantList> {{QStringLiteral("Question 1"), QStringLiteral("A1.1")},
                                        {QStringLiteral("Question 2"), QStringLiteral("A2.1")},
                                        {QStringLiteral("Question 3"), QString()}}))
            << name;
    }
}

TEST_P(ExamTest, TimeRunningOutWhileTheStoreFailsNeitherStoresTwiceNorLosesTheRun)
{
    // A two-second limit and a trigger from the start, so the first Finished fails.
    addCourse(1, QStringLiteral("CLOCK"), 2, 50, QStringLiteral("N"), 2);
    addQuestion(1, 1, true, 1, 2);
    addQuestion(1, 2, true, 1, 2);
    refuseSecondQuestion(db());
    int offers = 0;
    MessageHook hook([&](const ui::RecordedMessage& m) {
        if (m.kind != ui::MessageKind::Confirmation)
            return;
        ++offers;
        TfrmInternalCourse& f = exam();
        EXPECT_FALSE(f.Timer1->isActive());
        // Whatever arrives while the offer is open, the clock running out, another Finished, a close, stores
        // nothing and ends nothing.
        f.SecondsLeft = 0;
        for (int i = 0; i < 3; ++i)
            f.Timer1Timer();
        f.FinishedButtonClick();
        // close() returning false shows the close was refused while the offer was open.
        EXPECT_FALSE(f.close());
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(count(QStringLiteral("M_TRAIN_USER_INTERNAL_HISTORY")), 0);
        // The first try again fails as well and is offered again; the second succeeds.
        if (offers == 2)
            acceptEveryQuestion(db());
        if (offers > 2)
            ui::Messages::queueAnswer(ui::Answer::No);
    });
    run(QStringLiteral("CLOCK"), [](TfrmInternalCourse& f) { answerAll(f, {1, 1}); });
    // Exactly two offers. The messages are those two and the result, with no time-up box, and the
    // run is stored once as finished in time.
    EXPECT_EQ(offers, 2);
    EXPECT_FALSE(exam().isVisible());
    const QStringList shown = messages();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_FALSE(shown.contains(QStringLiteral("Your time is up.")));
    EXPECT_EQ(shown.last(), QStringLiteral("RESULT - You Passed with 100%."));
    const auto rows = history();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][11].toString(), QStringLiteral("N"));
    EXPECT_EQ(rows[0][13].toString(), QStringLiteral("N"));
    EXPECT_EQ(count(QStringLiteral("M_TRAIN_USER_INTERNAL_QA")), 2);
}

// Grabs the window as the candidate sees it; with VASK_SCREENSHOT_DIR set the pictures are also saved there.
TEST_P(ExamTest, LooksOfAQuestionWithPicturesAndOfTheResult)
{
    // A domino course with pass rate 75 and a ten-minute limit. The question has no generated
    // answers; three added answers carry a demo picture sized 120 high and 160 wide, and the
    // fourth is text only.
    addCourse(1, QStringLiteral("LOOK"), 1, 75, QStringLiteral("Y"), 600);
    addQuestion(1, 1, true, 1, 0);
    const QString images = testsupport::sourceDir() + QStringLiteral("/db/demo/images/");
    const char* files[] = {"answer-firstaid.jpg", "answer-warning.jpg", "answer-blue.jpg"};
    const char* texts[] = {"A white cross on a green sign", "A black exclamation mark on a yellow triangle",
                           "A white shape on a blue square"};
    for (int n = 1; n <= 3; ++n) {
        addAnswer(1, n, QString::fromLatin1(texts[n - 1]), 120, 160);
        QFile file(images + QString::fromLatin1(files[n - 1]));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        addPicture(1, n, file.readAll());
    }
    addAnswer(1, 4, QStringLiteral("None of these"));
    const QString dir = qEnvironmentVariable("VASK_SCREENSHOT_DIR");
    const QString suffix = QString::fromStdString(testsupport::backendName(GetParam()));
    QImage result;
    ui::Messages::setRecordHook([&](const ui::RecordedMessage& m) {
        // The form is grabbed when the result box is recorded, while it still shows the finished
        // question.
        if (!m.text.startsWith(QStringLiteral("RESULT")))
            return;
        result = frmInternalCourse->grab().toImage();
        if (!dir.isEmpty())
            saveBox(m, dir + QStringLiteral("/exam-result-box-") + suffix + QStringLiteral(".png"));
    });
    run(QStringLiteral("LOOK"), [&](TfrmInternalCourse& f) {
        f.resize(1000, 760);
        f.StartButton->click();
        // Answer 2 is ticked while answer 1 is the correct one, so the result is 0% and fails at
        // 75.
        tick(f, 2);
        // Lets pending paint events run so the grab shows the tick and the pictures.
        QApplication::processEvents();
        const QImage question = f.grab().toImage();
        ASSERT_FALSE(question.isNull());
        if (!dir.isEmpty())
            question.save(dir + QStringLiteral("/exam-question-") + suffix + QStringLiteral(".png"));
        // The first picture is drawn where its image control sits.
        const QPoint centre = f.ImageAns[0]->mapTo(&f, f.ImageAns[0]->rect().center());
        EXPECT_NE(question.pixelColor(centre), f.PanelAns[0]->palette().color(QPalette::Window));
        f.FinishedButton->click();
    });
    ui::Messages::setRecordHook(nullptr);
    ASSERT_FALSE(result.isNull());
    if (!dir.isEmpty())
        result.save(dir + QStringLiteral("/exam-result-") + suffix + QStringLiteral(".png"));
    EXPECT_EQ(messages().last(), QStringLiteral("RESULT - You Failed with 0%. The Passrate is 75"));
}

// Each test runs once per backend from allBackends, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, ExamTest, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
