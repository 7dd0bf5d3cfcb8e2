/*
 * Scores an examination and stores an attempt with its questions. ScoreOf turns the ticked answers
 * into a percentage, and PassFailFor and ResultMessage compare it with the pass rate.
 * StoreExamAttempt writes the history row, one question row per position, the further correct
 * answers and the pictures, all inside one StoreNewRecord call. The pointer overload carries the
 * record id in from the caller and back out to it.
 */
#include "records/ExamResults.h"

#include "data/DataMod.h"

#include <algorithm>
#include <cmath>

// Examples: 66.5 gives 66, 67.5 gives 68 and 66.6 gives 67.
qint32 RoundHalfEven(double value)
{
    // nearbyint follows the default rounding mode, which rounds halves to the even neighbour.
    return static_cast<qint32>(std::nearbyint(value));
}

QString PassFailFor(double score, qint32 passRate)
{
    // A score equal to the pass rate passes: 67 against 67 gives P, and 66.99 gives F.
    return static_cast<double>(passRate) > score ? QStringLiteral("F") : QStringLiteral("P");
}

QString ResultMessage(double score, qint32 passRate)
{
    const qint32 obtained = RoundHalfEven(score);
    // The pass message shows the rounded score, so 89.5 prints as 90.
    if (PassFailFor(score, passRate) == QStringLiteral("P"))
        return QStringLiteral("RESULT - You Passed with %1%.").arg(obtained);
    // The rounded score can equal the pass rate that the exact score missed: then the exact score is shown, with
    // as many decimals as it takes to read below the pass rate (66.67 against 67).
    QString shown = QString::number(obtained);
    // When the rounded score is already below the pass rate the loop does not run, so 50.4 against
    // 67 prints 50. Otherwise each turn adds a decimal: against 67, 66.999 reads 67.00 with 2
    // decimals and 66.999 with 3, where the loop breaks. After 6 decimals the loop ends and the
    // last text stands.
    for (int decimals = 2; obtained >= passRate && decimals <= 6; ++decimals) {
        shown = QString::number(score, 'f', decimals);
        if (shown.toDouble() < passRate)
            break;
    }
    return QStringLiteral("RESULT - You Failed with %1%. The Passrate is %2").arg(shown).arg(passRate);
}

double ScoreOf(const std::vector<Ques>& questions, int count)
{
    // A count below 1 scores 0 rather than dividing by zero or a negative count.
    if (count < 1)
        return 0.0;
    int right = 0;
    // Positions past the loaded questions count as wrong but still stay in count: 3 right out of 4
    // asked, with 3 loaded, gives 75.0.
    for (int position = 1; position <= count && position <= static_cast<int>(questions.size()); ++position) {
        const Ques& question = questions[static_cast<size_t>(position - 1)];
        // A question without a ticked answer is wrong, whatever its correct number.
        if (question.ChosenNumber != 0 && question.ChosenNumber == question.CorrectNumber)
            ++right;
    }
    // Multiplying by 100.0 before dividing keeps the fraction: 2 right out of 3 gives 66.666...
    return right * 100.0 / count;
}

qint32 StoreExamAttempt(TVASKQuery* q, const ExamAttempt& attempt, const std::vector<Ques>& questions, qint32* takenId)
{
    TNewRecord record;
    // A null takenId starts the record from 0; otherwise the caller's id goes in.
    record.ID = takenId ? *takenId : 0;
    struct KeepId
    {
        TNewRecord& record;
        qint32* takenId;
        // The destructor runs both on return and when the store throws, so the caller gets the
        // record's final id in either case.
        ~KeepId()
        {
            if (takenId)
                *takenId = record.ID;
        }
    } keep {record, takenId};
    return StoreExamAttempt(q, attempt, questions, record);
}

qint32 StoreExamAttempt(TVASKQuery* q, const ExamAttempt& attempt, const std::vector<Ques>& questions,
                        TNewRecord& record)
{
    // The attempt, its questions, further answers and pictures go together or not at all.
    StoreNewRecord(*q->DBConnection, record, [&] {
        // A try whose commit went unanswered may have stored the attempt: its rows all came with the attempt row.
        const std::optional<qint32> id = NewRecordID(
            *q, QStringLiteral("M_TRAIN_USER_INTERNAL_HISTORY"), QStringLiteral("UserInternalHistoryID"), record,
            {{QStringLiteral("TrainUserID"), attempt.TrainUserID},
             {QStringLiteral("InternalCourseID"), attempt.InternalCourseID},
             {QStringLiteral("QADateTime"), attempt.QADateTime},
             {QStringLiteral("PercObtained"), attempt.PercObtained},
             {QStringLiteral("QuestionsForCourse"), attempt.QuestionsForCourse},
             {QStringLiteral("AbortExam"), attempt.AbortExam},
             {QStringLiteral("OutOfTime"), attempt.OutOfTime}});
        // An empty result leaves this try without writing any row here.
        if (!id)
            return;
        const qint32 historyId = *id;
        q->CloseSQL();
        // The history row is inserted under the id taken above with the attempt's values, 14
        // parameters in column order.
        q->SetSQLText(QStringLiteral(
            "INSERT INTO M_TRAIN_USER_INTERNAL_HISTORY (UserInternalHistoryID, TrainUserID, InternalCourseID, "));
        q->SetSQLText(q->GetSQLText()
                      + QStringLiteral(" CourseCode, CourseTitle, QuestionsForCourse, PercPassRate, PercObtained, "
                                       "PassFail, QADateTime,"));
        q->SetSQLText(q->GetSQLText() + QStringLiteral(" QADate, AbortExam, AbortComments, OutOfTime ) "));
        q->SetSQLText(q->GetSQLText() + QStringLiteral(" VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?) "));
        q->PrepareSQL();
        q->SetParamInteger(1, historyId);
        q->SetParamString(2, attempt.TrainUserID);
        q->SetParamInteger(3, attempt.InternalCourseID);
        q->SetParamString(4, attempt.CourseCode);
        q->SetParamString(5, attempt.CourseTitle);
        q->SetParamInteger(6, attempt.QuestionsForCourse);
        q->SetParamInteger(7, attempt.PercPassRate);
        q->SetParamInteger(8, attempt.PercObtained);
        q->SetParamString(9, attempt.PassFail);
        q->SetParamString(10, attempt.QADateTime);
        q->SetParamString(11, attempt.QADate);
        q->SetParamString(12, attempt.AbortExam);
        q->SetParamString(13, attempt.AbortComments);
        q->SetParamString(14, attempt.OutOfTime);
        q->Execute();

        // The attempt's questions, further answers and pictures are collected first and written in a few
        // statements, so that a long examination costs no more round trips than a short one.
        struct QuestionRow
        {
            QString asked, correctText, userText;
            QByteArray correctPicture, chosenPicture;
        };
        struct FurtherAnswer
        {
            qint32 questionRowId;
            QString text;
        };
        // Question rows take consecutive ids after this base: NextRowID 501 gives base 500, so
        // position 1 gets 501 and position 20 gets 520.
        const qint32 questionBase
            = NextRowID(*q, QStringLiteral("M_TRAIN_USER_INTERNAL_QA"), QStringLiteral("UserQAID")) - 1;
        std::vector<QuestionRow> rows;
        std::vector<FurtherAnswer> further;
        std::vector<int> withPictures; // positions - 1 of the rows that have a picture
        // A negative question count reserves nothing, and the loop below then adds no row.
        rows.reserve(static_cast<size_t>(std::max(0, attempt.QuestionsForCourse)));
        for (int position = 1; position <= attempt.QuestionsForCourse; ++position) {
            // Positions beyond the questions loaded store a row with empty texts.
            static const Ques none;
            const Ques& question
                = position <= static_cast<int>(questions.size()) ? questions[static_cast<size_t>(position - 1)] : none;
            QuestionRow row;
            row.asked = question.QuestionText;
            for (const Ans& answer : question.Answers) {
                // Answers with empty text never fill the correct or chosen columns. A ChosenNumber
                // of 0 means nothing was ticked and matches no answer.
                if (!answer.AnswerText.isEmpty()) {
                    if (answer.AnswerNumber == question.CorrectNumber) {
                        row.correctText = answer.AnswerText;
                        if (answer.HasPicture)
                            row.correctPicture = answer.PictureData;
                    }
                    if (question.ChosenNumber != 0 && answer.AnswerNumber == question.ChosenNumber) {
                        row.userText = answer.AnswerText;
                        if (answer.HasPicture)
                            row.chosenPicture = answer.PictureData;
                    }
                }
                // A further correct answer is recorded whatever its text, under the id its
                // question row will get (base plus position).
                if (answer.AlsoCorrect)
                    further.push_back({questionBase + position, answer.AnswerText});
            }
            // Only questions with at least one picture get a picture row; their 0-based index is
            // kept so that the id can be derived again.
            if (!row.correctPicture.isEmpty() || !row.chosenPicture.isEmpty())
                withPictures.push_back(position - 1);
            rows.push_back(std::move(row));
        }

        // Further correct answers take consecutive ids in the order of their questions and answers.
        if (!further.empty()) {
            const qint32 multiBase
                = NextRowID(*q, QStringLiteral("M_TRAIN_USER_INTERNAL_MULTI"), QStringLiteral("MultiID")) - 1;
            // InsertInBatches takes the statement head, the number of columns per row and the row
            // count; the callback binds row i starting at parameter p.
            InsertInBatches(*q,
                            QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_MULTI (MultiID, USerQAID, MultiAnswer) "),
                            3, static_cast<int>(further.size()), [&](TVASKQuery& insert, int i, int p) {
                                const FurtherAnswer& f = further[static_cast<size_t>(i)];
                                // MultiIDs follow their base in the same way: the first further
                                // answer gets multiBase plus 1.
                                insert.SetParamInteger(p, multiBase + i + 1);
                                insert.SetParamInteger(p + 1, f.questionRowId);
                                insert.SetParamString(p + 2, f.text);
                            });
        }

        InsertInBatches(*q,
                        QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_QA (UserQAID, UserInternalHistoryID, "
                                       "QuestionAsked, CorrectAnswer, UserAnswer, QuestionOrder) "),
                        6, static_cast<int>(rows.size()), [&](TVASKQuery& insert, int i, int p) {
                            const QuestionRow& row = rows[static_cast<size_t>(i)];
                            insert.SetParamInteger(p, questionBase + i + 1);
                            insert.SetParamInteger(p + 1, historyId);
                            insert.SetParamString(p + 2, row.asked);
                            insert.SetParamString(p + 3, row.correctText);
                            insert.SetParamString(p + 4, row.userText);
                            // QuestionOrder is the 1-based position, the same offset from
                            // questionBase that the row id uses.
                            insert.SetParamInteger(p + 5, i + 1);
                        });

        if (!withPictures.empty()) {
            // A picture row left behind under one of the new question ids would show with the wrong question.
            q->CloseSQL();
            // Clears the id range just given to question rows, from above the base up to base plus
            // the row count: base 500 with 20 rows clears 501 to 520.
            q->SetSQLText(QStringLiteral("DELETE FROM M_TRAIN_USER_INTERNAL_QA_G WHERE UserQAID>? AND UserQAID<=? "));
            q->PrepareSQL();
            q->SetParamInteger(1, questionBase);
            q->SetParamInteger(2, questionBase + static_cast<qint32>(rows.size()));
            q->Execute();
            const auto setPicture = [](TVASKQuery& insert, int p, const QByteArray& picture) {
                // A question with only one of its two pictures stores NULL for the other.
                if (picture.isEmpty())
                    insert.SetParamNull(p);
                else
                    insert.SetParamBlob(p, picture);
            };
            InsertInBatches(
                *q,
                QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_QA_G (UserQAID, CorrectAnswerPIC, UserAnswerPIC) "),
                3, static_cast<int>(withPictures.size()),
                [&](TVASKQuery& insert, int i, int p) {
                    const int index = withPictures[static_cast<size_t>(i)];
                    const QuestionRow& row = rows[static_cast<size_t>(index)];
                    insert.SetParamInteger(p, questionBase + index + 1);
                    setPicture(insert, p + 1, row.correctPicture);
                    setPicture(insert, p + 2, row.chosenPicture);
                },
                [&](int i) {
                    const QuestionRow& row = rows[static_cast<size_t>(withPictures[static_cast<size_t>(i)])];
                    return static_cast<qint64>(row.correctPicture.size() + row.chosenPicture.size());
                });
        }
        q->CloseSQL();
    });
    // The id as StoreNewRecord left it in record.
    return record.ID;
}
