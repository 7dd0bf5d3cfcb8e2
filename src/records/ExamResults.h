#pragma once
// The results of an examination: the questions of a run as asked and answered, their scoring, and the store of an
// ended run as one attempt with every question asked.

#include "data/DataMod.h"

#include <QByteArray>
#include <QString>
#include <vector>

// One answer of a question of the run.
struct Ans
{
    qint32 AnswerID = 0; // > 0 marks a present answer
    qint32 AnswerNumber = 0;
    QString AnswerText;
    bool AlsoCorrect = false; // a further correct answer of the question
    bool HasPicture = false;
    // The picture's bytes as read from the database; stored with a result and shown from here.
    QByteArray PictureData;
    // Scratch copy of the picture in the work folder.
    QString PictureFile;
    qint32 PictureHeight = 50;
    qint32 PictureWidth = 50;
};

// One question of the run.
struct Ques
{
    qint32 QuestionID = 0;
    QString QuestionText;
    qint32 CorrectNumber = 0;
    qint32 ChosenNumber = 0; // 0 = none ticked
    bool QuestionFlag = false;
    std::vector<Ans> Answers; // in ascending answer number
};

// A value taken to the nearest whole number, halves to the even neighbour (82.5 gives 82, 83.5 gives 84).
qint32 RoundHalfEven(double value);
// "F" when the pass rate is greater than the exact score, otherwise "P".
QString PassFailFor(double score, qint32 passRate);
// The message that tells the employee the result: the rounded score, or the exact one where the rounded score
// would read as reaching the pass rate that the exact score missed.
QString ResultMessage(double score, qint32 passRate);

// One ended run as it is stored: the values of its attempt row; its questions are stored beside it.
struct ExamAttempt
{
    QString TrainUserID;
    qint32 InternalCourseID = 0;
    QString CourseCode;
    QString CourseTitle;
    qint32 QuestionsForCourse = 0;
    qint32 PercPassRate = 0;
    qint32 PercObtained = 0;
    QString PassFail;
    QString QADateTime;
    QString QADate;
    QString AbortExam;
    QString AbortComments;
    QString OutOfTime;
};

// Stores an attempt with a row per question asked (positions 1 to QuestionsForCourse of questions), its further
// correct answers and the pictures of the correct and the chosen answer, all in one transaction of q's connection:
// either all of it is stored or nothing. Returns the attempt's id. Uses only q, so that any thread with a
// connection of its own can store.
//
// takenId, where given, carries the attempt's id from one try to the next: a try whose connection died during COMMIT
// may have stored the attempt after all, and the next try then finds it under that id with its values instead of
// storing it twice.
qint32 StoreExamAttempt(TVASKQuery* q, const ExamAttempt& attempt, const std::vector<Ques>& questions,
                        qint32* takenId = nullptr);
// As above, following the attempt in record: after a failure record.OutcomeUnknown tells whether the attempt may
// have been stored all the same, and after a success record.FoundStored whether an earlier try had stored it.
qint32 StoreExamAttempt(TVASKQuery* q, const ExamAttempt& attempt, const std::vector<Ques>& questions,
                        TNewRecord& record);
// The share of the first count questions answered with their correct answer, in percent; 0 without questions.
double ScoreOf(const std::vector<Ques>& questions, int count);
