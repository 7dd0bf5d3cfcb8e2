#pragma once
// A company's worth of training data in a fresh test database: one manager with his staff, their requests, a long
// history, planned courses, internal courses with a large examination, vendors and templates. The same sizes give
// the same rows every time. Rows go in through one transaction with multi-row statements, so that even the full
// company is written in seconds; tests use small sizes of the same data.

#include "support/TestDb.h"

#include <QDate>
#include <QString>

namespace testsupport {

struct CompanySizes
{
    int staff = 3000; // users of the region the manager supervises
    int otherUsers = 300; // users of regions he has nothing to do with
    int sites = 20; // sites of his region; he manages the first one himself
    int requests = 3000; // training requests of his staff
    int ownRequests = 20; // his own requests
    int vendors = 40;
    int vendorCourses = 400;
    int externalHistory = 8000; // his completed external courses
    int internalHistory = 2000; // his internal course attempts
    int staffHistory = 3000; // completed external courses of his staff, one each in turn
    int plannedCourses = 350; // his planned courses, over the calendar's fifteen months
    int internalCourses = 350; // the first is the examination below
    int examQuestions = 300; // questions of the examination, every other one mandatory; all are asked
    int answersPerQuestion = 4;
    int questionsPerCourse = 5; // questions of every other internal course
    int pictureEvery = 8; // one answer in this many has a picture
    int attemptQuestions = 300; // question rows of his first attempt
    int questionsPerAttempt = 5; // question rows of each further attempt
    int templates = 200;

    // The sizes the benchmark measures at.
    static CompanySizes company() { return {}; }
    // Every count that grows with a company set to n (a few fixed ones kept small), for tests that compare the
    // work of a showing at two sizes.
    static CompanySizes scaled(int n);
    // A company whose training history of all employees holds results rows (two fifths the manager's external
    // courses, two fifths his staff's, one fifth internal attempts), with little of anything else: the report's size.
    static CompanySizes historyOfAll(int results);
};

// What the generator made, for opening the windows on it.
struct Company
{
    QString manager; // manages the staff; the planned courses, the history and the attempts are his
    QDate today; // the planned courses lie around this day: fix the clock to it
    QString examCode; // course code of the examination
    int examCourseId = 0;
    int staffRequestId = 0; // a request of a member of staff, with vendor and course
    int certificateHistoryId = 0; // an external history row of the manager that holds a certificate picture
    int attemptId = 0; // the attempt with attemptQuestions question rows
};

// Fills a fresh database (tables empty) with the company. Throws std::runtime_error when a statement fails.
Company fillCompany(const TestDatabase& db, const CompanySizes& sizes = CompanySizes::company(),
                    const QDate& today = QDate(2026, 3, 16));

} // namespace testsupport
