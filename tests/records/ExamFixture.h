/*
 * A fixture for the internal-course tests, run once for each backend it is given. Its members
 * create a fresh database connection, a temporary work folder and a fixed clock for each test.
 * SetUp creates the shared global forms only once, then resets the key seed, the global paths and
 * user, the clock and the recorded messages and modal players. The helpers insert course,
 * question, answer and picture rows with positional INSERTs. run opens the examination with a
 * queued player acting as the candidate, and history and questionRows read back what was stored.
 */
#pragma once
// Shared fixture of the internal-course tests: a fresh database with courses built per test, a fixed clock and
// work folder, and helpers that play the candidate.

#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/dates/Clock.h"
#include "platform/ui/Form.h"
#include "platform/ui/Jpeg.h"
#include "platform/ui/Messages.h"
#include "records/InternalCourse.h"
#include "support/TestDb.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace examtest {

using testsupport::Backend;
using testsupport::GlobalDatabase;

// A small JPEG of one colour.
inline QByteArray jpegBytes(QColor colour, int width = 16, int height = 12)
{
    // RGB32 carries no alpha. The image is encoded at quality 90.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return ui::encodeJpeg(image, 90);
}

// The MariaDB server the next ExamTest connects to; empty for the tests' shared one.
inline QString& examServerSocket()
{
    // The function-local static keeps its value between fixtures. It must be set before an
    // ExamTest is constructed, because member g reads it during construction.
    static QString socket;
    return socket;
}

class ExamTest : public ::testing::TestWithParam<Backend>
{
protected:
    // Members initialise in declaration order, so the database is opened during construction,
    // before SetUp runs.
    GlobalDatabase g {GetParam(), examServerSocket()};
    QTemporaryDir work;
    dates::FixedClock clock {QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7))};

    void SetUp() override
    {
        // The forms are globals. They are created by the first test only and reused afterwards.
        if (!frmCommon)
            frmCommon = new TfrmCommon();
        if (!frmInternalCourse) {
            frmInternalCourse = new TfrmInternalCourse();
            frmInternalCourse->setObjectName(QStringLiteral("frmInternalCourse"));
        }
        // Reseeded with the same number for every test, so each test starts the key generator from
        // the same seed.
        frmInternalCourse->SetKeyGenerator(SeededKeyGenerator(20260314));
        WorkFolder = work.path() + QStringLiteral("/");
        CurrentUserID = QStringLiteral("JSMITH");
        // TearDown installs nullptr in its place.
        dates::Clock::install(&clock);
        // Clears messages, players and shown forms left over from the previous test.
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearPlayers();
        ui::ModalRunner::clearShown();
    }

    void TearDown() override
    {
        dates::Clock::install(nullptr);
        // Clears any queued player that no form used, so it cannot act in the next test.
        ui::ModalRunner::clearPlayers();
    }

    testsupport::TestDatabase& db() { return g.db(); }
    static TfrmInternalCourse& exam() { return *frmInternalCourse; }

    void addCourse(int id, const QString& code, int questions, int passRate,
                   const QString& domino = QStringLiteral("N"), int timeLimit = 0)
    {
        // The twelve values must follow the table's column order: id, code, derived title and
        // description, three fixed texts, question count, pass rate, domino, "Y" and time limit.
        db().exec(QStringLiteral("INSERT INTO M_TRAINING_INTERNAL_COURSE VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                  {id, code, QStringLiteral("Course ") + code, QStringLiteral("About ") + code, QStringLiteral("Basic"),
                   QStringLiteral("Induction"), QStringLiteral("Safety"), questions, passRate, domino,
                   QStringLiteral("Y"), timeLimit});
    }

    // A question with answers numbered 1..answers, texts "A<id>.<n>", ids id * 100 + n.
    void addQuestion(int course, int id, bool mandatory, int correct, int answers, const QList<int>& further = {})
    {
        // The five leading columns, then ten further values padded with 0 (entries past the tenth
        // are dropped), then the mandatory flag, making sixteen values.
        QVariantList values {id, course, QStringLiteral("Question %1").arg(id), correct, QStringLiteral("N")};
        for (int i = 0; i < 10; ++i)
            values << (i < further.size() ? further.at(i) : 0);
        values << (mandatory ? QStringLiteral("Y") : QStringLiteral("N"));
        db().exec(QStringLiteral("INSERT INTO M_TRAINING_INTERNAL_QUESTIONS VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                  values);
        for (int n = 1; n <= answers; ++n)
            addAnswer(id, n, QStringLiteral("A%1.%2").arg(id).arg(n));
    }

    void addAnswer(int question, int number, const QString& text, int height = 0, int width = 0)
    {
        // The id is question * 100 + number; for example question 3, answer 2 gets id 302. Ids
        // stay distinct only for numbers 1 to 99.
        db().exec(QStringLiteral("INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (?,?,?,?,?,?)"),
                  {question * 100 + number, question, number, text, height, width});
    }

    void setPictureSize(int question, int number, int height, int width)
    {
        // Finds the answer row with the same question * 100 + number id formula.
        db().exec(QStringLiteral("UPDATE M_TRAINING_INTERNAL_ANSWERS SET PictureHeight=?, PictureWidth=? "
                                 "WHERE InternalAnswerID=?"),
                  {height, width, question * 100 + number});
    }

    void addPicture(int question, int number, const QByteArray& bytes)
    {
        db().exec(QStringLiteral("INSERT INTO M_TRAINING_INTERNAL_ANSWERS_G (InternalAnswerID, TheFile) VALUES (?,?)"),
                  {question * 100 + number, bytes});
    }

    // Shows the examination of a course; play acts as the candidate while it is open.
    void run(const QString& code, const std::function<void(TfrmInternalCourse&)>& play)
    {
        // The player is queued before the form opens, so the modal runner can call it while the
        // form is showing. It acts on the global form, not on the pointer it is passed.
        ui::ModalRunner::queuePlayer([play](ui::Form*) { play(exam()); });
        RunInternalCourse(code);
    }

    // The abort-reason dialog that follows: OK with a text, or cancelled when reason is null.
    static void answerReason(const QString& reason)
    {
        // The ASSERT_NE returns only from this lambda. When reason is null, the lambda returns
        // without entering text or accepting.
        ui::ModalRunner::queuePlayer([reason](ui::Form* form) {
            auto* dialog = qobject_cast<TInputQueryForm*>(form);
            ASSERT_NE(dialog, nullptr);
            if (reason.isNull())
                return;
            dialog->Edit->setText(reason);
            dialog->Accept();
        });
    }

    // Slots count from 1, while CheckAns is indexed from 0.
    static void tick(TfrmInternalCourse& f, int slot) { f.CheckAns[static_cast<size_t>(slot - 1)]->click(); }
    static bool ticked(TfrmInternalCourse& f, int slot)
    {
        return f.CheckAns[static_cast<size_t>(slot - 1)]->isChecked();
    }

    // Starts, ticks the given answer number on each question in turn (0 = none) and presses Finished.
    static void answerAll(TfrmInternalCourse& f, const QList<int>& choices)
    {
        // For example, {1, 0, 2} ticks slot 1, presses Next, ticks nothing, presses Next, ticks
        // slot 2 and then presses Finished. Next is not pressed after the last question.
        f.StartButton->click();
        for (int i = 0; i < choices.size(); ++i) {
            if (choices.at(i) > 0)
                tick(f, choices.at(i));
            if (i + 1 < choices.size())
                f.NextButton->click();
        }
        f.FinishedButton->click();
    }

    QList<QVariantList> history()
    {
        // Sorted by id so the rows come back in the order they were stored.
        return db().rows(QStringLiteral(
            "SELECT UserInternalHistoryID, TrainUserID, InternalCourseID, CourseCode, CourseTitle, QuestionsForCourse, "
            "PercPassRate, PercObtained, PassFail, QADateTime, QADate, AbortExam, AbortComments, OutOfTime "
            "FROM M_TRAIN_USER_INTERNAL_HISTORY ORDER BY UserInternalHistoryID"));
    }

    QList<QVariantList> questionRows()
    {
        return db().rows(QStringLiteral("SELECT UserQAID, UserInternalHistoryID, QuestionAsked, CorrectAnswer, "
                                        "UserAnswer, QuestionOrder FROM M_TRAIN_USER_INTERNAL_QA ORDER BY UserQAID"));
    }

    // The table name is appended to the SQL text as it is, not bound as a parameter.
    int count(const QString& table) { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }

    static QStringList messages() { return ui::Messages::recordedTexts(); }
};

} // namespace examtest
