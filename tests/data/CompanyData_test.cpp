/*
 * Checks testsupport::fillCompany, which fills a database with a company of the given sizes. The
 * first test, run per backend, counts rows per table with SQL and compares each count with the
 * size asked for; the ids fillCompany returns pick out the exam course, attempt, certificate and
 * staff request. The second test fills SQLite and MariaDB with the same sizes and compares their
 * rows value by value, so a benchmark on either works on the same data.
 */
#include "support/CompanyData.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

using testsupport::Backend;
using testsupport::CompanySizes;
using testsupport::TestDatabase;

namespace {

// Parameter is the backend each test runs on.
class CompanyData : public ::testing::TestWithParam<Backend>
{
};

// Runs a COUNT query and returns its single value as an int.
int count(const TestDatabase& db, const char* sql, const QVariantList& values = {})
{
    return db.scalar(QString::fromLatin1(sql), values).toInt();
}

} // namespace

TEST_P(CompanyData, EveryWindowFindsTheRowsItsSizeAsksFor)
{
    TestDatabase db(GetParam());
    // scaled(10) gives ten rows to each window checked below except the two set next.
    CompanySizes sizes = CompanySizes::scaled(10);
    // Overridden so that these two counts differ from ten and a mix-up between windows shows.
    sizes.ownRequests = 3;
    sizes.examQuestions = 6;
    // Filled with a fixed reference day, the same one the courses-today query uses.
    const testsupport::Company c = testsupport::fillCompany(db, sizes, QDate(2026, 3, 16));
    const QString m = c.manager;

    const struct
    {
        // Label printed when a count is wrong.
        const char* what;
        int found;
        int expected;
    } cases[] = {
        // the manager's region and site hold the staff and himself, nobody else
        {"staff", count(db, "SELECT COUNT(*) FROM V_USER_V4 WHERE UserREGION = 'R1' AND TheUserid <> ?", {m}), 10},
        {"users elsewhere", count(db, "SELECT COUNT(*) FROM V_USER_V4 WHERE UserREGION IN ('R2', 'R3')"), 10},
        {"own requests", count(db, "SELECT COUNT(*) FROM M_TRAIN_REQUEST WHERE ReqUser = ?", {m}), 3},
        {"staff requests", count(db, "SELECT COUNT(*) FROM M_TRAIN_REQUEST WHERE ReqUser <> ?", {m}), 10},
        {"external history", count(db, "SELECT COUNT(*) FROM M_TRAIN_USER_HISTORY WHERE TrainUserID = ?", {m}), 10},
        {"staff history", count(db, "SELECT COUNT(*) FROM M_TRAIN_USER_HISTORY WHERE TrainUserID <> ?", {m}), 10},
        {"internal history", count(db, "SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_HISTORY WHERE TrainUserID = ?", {m}),
         10},
        {"planned courses", count(db, "SELECT COUNT(*) FROM M_TRAIN_FUTURE WHERE TrainUserID = ?", {m}), 10},
        // the busy day: every one of the first twelve covers today
        {"courses today",
         count(db, "SELECT COUNT(*) FROM M_TRAIN_FUTURE WHERE StartDate <= '2026/03/16' AND EndDate >= '2026/03/16'"),
         10},
        {"exam questions",
         count(db, "SELECT COUNT(*) FROM M_TRAINING_INTERNAL_QUESTIONS WHERE InternalCourseID = ?", {c.examCourseId}),
         6},
        {"mandatory exam questions",
         count(db,
               "SELECT COUNT(*) FROM M_TRAINING_INTERNAL_QUESTIONS WHERE InternalCourseID = ? AND "
               "QuestionMandatory = 'Y'",
               {c.examCourseId}),
         3},
        {"exam answers",
         count(db,
               "SELECT COUNT(*) FROM M_TRAINING_INTERNAL_ANSWERS A, M_TRAINING_INTERNAL_QUESTIONS Q WHERE "
               "A.InternalQuestionID = Q.InternalQuestionID AND Q.InternalCourseID = ?",
               {c.examCourseId}),
         24},
        {"question rows of the attempt",
         count(db, "SELECT COUNT(*) FROM M_TRAIN_USER_INTERNAL_QA WHERE UserInternalHistoryID = ?", {c.attemptId}), 10},
        {"certificate",
         count(db, "SELECT COUNT(*) FROM M_TRAIN_USER_HISTORY WHERE UserHistoryID = ? AND ImageCertificate IS NOT NULL",
               {c.certificateHistoryId}),
         1},
        {"templates of this module", count(db, "SELECT COUNT(*) FROM M_TDTEMP WHERE TEMPSYSTEM = 'TANDREL'"), 8},
    };
    // Every case is checked even when an earlier one fails, each failure tagged with its label.
    for (const auto& k : cases)
        EXPECT_EQ(k.found, k.expected) << k.what;

    EXPECT_EQ(db.scalar(QStringLiteral("SELECT CourseCode FROM M_TRAINING_INTERNAL_COURSE WHERE InternalCourseID = ?"),
                        {c.examCourseId})
                  .toString(),
              c.examCode);
    // The staff request belongs to U00001, the first staff user.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ReqUser FROM M_TRAIN_REQUEST WHERE TrainReqID = ?"), {c.staffRequestId})
                  .toString(),
              QStringLiteral("U00001"));
}

// The same sizes give the same rows on both databases: a benchmark compares like with like.
TEST(CompanyDataBothBackends, TheSameSizesGiveTheSameRows)
{
    // Needs both backends reachable, whatever backend list the parameterised tests use.
    TestDatabase sqlite(Backend::SQLite);
    TestDatabase mariadb(Backend::MariaDB);
    // scaled(25), so the comparison covers more than a handful of rows.
    const CompanySizes sizes = CompanySizes::scaled(25);
    testsupport::fillCompany(sqlite, sizes);
    testsupport::fillCompany(mariadb, sizes);
    // Each query orders by its key so rows pair up; the answer-file query compares only each
    // file's length, not its bytes.
    for (const char* sql :
         {"SELECT * FROM V_USER_V4 ORDER BY TheUserid", "SELECT * FROM M_TRAIN_REQUEST ORDER BY TrainReqID",
          "SELECT UserHistoryID, TrainUserID, VenID, VenCourseID, FromDate, ToDate, CoursePerc, "
          "CoursePassed FROM M_TRAIN_USER_HISTORY ORDER BY UserHistoryID",
          "SELECT * FROM M_TRAIN_FUTURE ORDER BY FutureID",
          "SELECT * FROM M_TRAINING_INTERNAL_QUESTIONS ORDER BY InternalQuestionID",
          "SELECT InternalAnswerID, LENGTH(TheFile) FROM M_TRAINING_INTERNAL_ANSWERS_G ORDER BY 1"}) {
        const QString text = QString::fromLatin1(sql);
        const auto a = sqlite.rows(text);
        const auto b = mariadb.rows(text);
        ASSERT_EQ(a.size(), b.size()) << sql;
        // A table left empty on both sides would otherwise pass trivially.
        ASSERT_FALSE(a.isEmpty()) << sql;
        for (int r = 0; r < a.size(); ++r)
            for (int col = 0; col < a[r].size(); ++col)
                EXPECT_EQ(a[r][col].toString(), b[r][col].toString()) << sql << " row " << r << " column " << col;
    }
}

// Runs each CompanyData test once per backend, named by backend.
INSTANTIATE_TEST_SUITE_P(Backends, CompanyData, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
