/*
 * Checks the test database schema against the column layouts that the data layer reads, for each
 * backend, and checks that the schema script files agree with one another. The Schema fixture
 * opens a fresh TestDatabase for the backend of each instance. One test walks three constant
 * tables: fixed column positions, whole column orders, and named columns. Other tests run the
 * parameter loader's statement, check that key texts ignore case, and compare the CREATE TABLE,
 * PRIMARY KEY and CREATE INDEX lines of the script files in the source tree.
 */
#include "data/GParm.h"
#include "support/TestDb.h"

#include <QFile>
#include <gtest/gtest.h>

using testsupport::Backend;

namespace {

// Columns that statements read by position from SELECT *: (table, 1-based position, column).
struct Position
{
    const char* table;
    // 1-based, so the check reads columns.at(position - 1); {"M_BADGE", 4, "BadgePicture"} looks
    // at index 3.
    int position;
    const char* column;
};

// Only the listed positions are pinned. A table may gain or reorder its other columns as long as
// these keep their places, and gaps such as positions 2 and 3 of M_BADGE are not checked.
const Position kPositions[] = {
    {"V_USER_V4", 1, "TheUserid"},
    {"V_USER_V4", 3, "UserREGION"},
    {"V_USER_V4", 4, "UserSITE"},
    {"V_USER_V4", 5, "Surname"},
    {"V_USER_V4", 6, "FirstName"},
    {"M_BADGE", 1, "BadgeName"},
    {"M_BADGE", 4, "BadgePicture"},
    {"M_REGION", 1, "REGIONCODE"},
    {"M_SITE", 1, "SITECODE"},
    {"M_TDTEMP", 1, "TEMPLATE_NAME"},
    {"M_TDTEMP", 2, "TEMPLATE_CODE"},
    {"M_TDTEMP", 3, "TEMPLATE_NUMBER"},
    {"M_EMAIL", 1, "TOADDRESS"},
    {"M_EMAIL", 2, "FROMNAME"},
    {"M_EMAIL", 3, "SUBJECT"},
    {"M_EMAIL", 4, "BODY"},
    {"M_TRAIN_FUTURE", 1, "FutureID"},
    {"M_TRAIN_FUTURE", 3, "CourseTitle"},
    {"M_TRAIN_FUTURE", 4, "VenID"},
    {"M_TRAIN_FUTURE", 5, "VenCourseID"},
    {"M_TRAIN_FUTURE", 6, "WarningDate"},
    {"M_TRAIN_FUTURE", 7, "StartDate"},
    {"M_TRAIN_FUTURE", 8, "Compulsory"},
    {"M_TRAIN_FUTURE", 9, "NumberOfDays"},
    {"M_TRAIN_FUTURE", 10, "EndDate"},
    {"M_TRAIN_VENDOR", 1, "VenID"},
    {"M_TRAIN_VENDOR", 2, "VenName"},
    {"M_TRAIN_VENDOR_COURSE", 1, "VenCourseID"},
    {"M_TRAIN_VENDOR_COURSE", 2, "VenID"},
    {"M_TRAIN_VENDOR_COURSE", 3, "CourseTitle"},
    {"M_TRAIN_VENDOR_COURSE", 5, "Period"},
    {"M_TRAIN_VENDOR_COURSE", 6, "PeriodType"},
    {"M_TRAIN_VENDOR_COURSE", 7, "Rating"},
    {"M_TRAIN_VENDOR_COURSE", 8, "Cost"},
    {"M_TRAIN_VENDOR_COURSE", 11, "Discount"},
    {"M_TRAINING_INTERNAL_COURSE", 1, "InternalCourseID"},
    {"M_TRAINING_INTERNAL_COURSE", 2, "CourseCode"},
    {"M_TRAINING_INTERNAL_COURSE", 3, "CourseTitle"},
    {"M_TRAINING_INTERNAL_COURSE", 4, "CourseDescription"},
    {"M_TRAINING_INTERNAL_COURSE", 7, "Category"},
    {"M_TRAINING_INTERNAL_COURSE", 8, "NumberOfQuestions"},
    {"M_TRAINING_INTERNAL_COURSE", 9, "PassRate"},
    {"M_TRAINING_INTERNAL_COURSE", 10, "DominoEffect"},
    {"M_TRAINING_INTERNAL_COURSE", 12, "TimeLimit"},
    {"M_TRAINING_INTERNAL_QUESTIONS", 1, "InternalQuestionID"},
    {"M_TRAINING_INTERNAL_QUESTIONS", 3, "Question"},
    {"M_TRAINING_INTERNAL_QUESTIONS", 4, "CorrectAnswer"},
    {"M_TRAINING_INTERNAL_QUESTIONS", 6, "CorrectAnswer2"},
    {"M_TRAINING_INTERNAL_QUESTIONS", 15, "CorrectAnswer11"},
    {"M_TRAINING_INTERNAL_ANSWERS", 1, "InternalAnswerID"},
    {"M_TRAINING_INTERNAL_ANSWERS", 3, "AnswerNumber"},
    {"M_TRAINING_INTERNAL_ANSWERS", 4, "AnswerText"},
    {"M_TRAINING_INTERNAL_ANSWERS", 5, "PictureHeight"},
    {"M_TRAINING_INTERNAL_ANSWERS", 6, "PictureWidth"},
    {"M_TRAIN_USER_INTERNAL_HISTORY", 13, "AbortExam"},
    {"M_TRAIN_USER_INTERNAL_HISTORY", 14, "AbortComments"},
    {"M_TRAIN_USER_INTERNAL_QA", 1, "UserQAID"},
    {"M_TRAIN_USER_INTERNAL_QA", 6, "QuestionOrder"},
};

// Tables whose whole column order is part of the data format.
const std::pair<const char*, const char*> kFullLayouts[] = {
    {"M_TRAIN_REQUEST",
     "TrainReqID ReqUser ReqDate ReqTime VendorID CourseID ReqCourseDate ReqMotivation OtherVendor "
     "Status ReqComments TrainMotivation TrainComments Approval InitiateUser"},
    {"M_TRAIN_USER_INTERNAL_HISTORY",
     "UserInternalHistoryID TrainUserID InternalCourseID CourseCode CourseTitle QuestionsForCourse PercPassRate "
     "PercObtained PassFail QADateTime QADate OutOfTime AbortExam AbortComments"},
    {"M_TRAIN_USER_INTERNAL_QA", "UserQAID UserInternalHistoryID QuestionAsked CorrectAnswer UserAnswer QuestionOrder"},
};

// Every table and the columns statements name.
const std::pair<const char*, const char*> kNamedColumns[] = {
    {"V_USER_V4", "TheUserid ThePassword DisplayName SecLvl Email UserREGION UserSITE"},
    {"V_PROC_V4",
     "Title hdr1 hdr2 RevNo effdate revdate PrepBy AppBy RightMargin LeftMargin TopMargin BottomMargin "
     "HeaderDistance FooterDistance Orientation Papersize TheFileType prn_UseProcSettings TheFileData "
     "FullKey"},
    {"V_SYSTEM_AUDIT", "Audit_ID TheModule TheScreenCode TheUserID TheDate TheTime WhatWasDone MoreDetails"},
    {"M_MODULE_V4", "BADGING"},
    {"M_REGION", "REGIONMANAGER REGIONSUPERVISOR"},
    {"M_SITE", "REGIONCODE SITEMANAGER"},
    {"M_TDTEMP", "TEMPSYSTEM TEMPLATE_NAME"},
    {"M_EMAIL", "id_email"},
    {"M_EMAILATTACHMENT", "id_emailAttachment id_email emailAttachmentName emailAttachment"},
    {"M_TRAIN_FUTURE", "TrainUserID"},
    {"M_TRAIN_USER_HISTORY",
     "UserHistoryID TrainUserID VenID VenCourseID Period PeriodType FromDate ToDate FutureID CoursePerc CourseSymbol "
     "TrainingCompulsary TrainingOnTime CoursePassed CourseCategory Extra1 Extra10 ImageCertificate"},
    {"M_TRAINING_INTERNAL_QUESTIONS", "InternalCourseID QuestionMandatory"},
    {"M_TRAINING_INTERNAL_ANSWERS", "InternalQuestionID"},
    {"M_TRAINING_INTERNAL_ANSWERS_G", "InternalAnswerID TheFile"},
    {"M_TRAIN_USER_INTERNAL_MULTI", "MultiID USerQAID MultiAnswer"},
    {"M_TRAIN_USER_INTERNAL_QA_G", "UserQAID CorrectAnswerPIC UserAnswerPIC"},
};

// Instantiated once per backend from allBackends(), and each test gets its own TestDatabase.
class Schema : public ::testing::TestWithParam<Backend>
{
protected:
    testsupport::TestDatabase db {GetParam()};
};

} // namespace

TEST_P(Schema, ColumnsStandWhereTheReadersTakeThem)
{
    for (const Position& p : kPositions) {
        const QStringList columns = db.columns(QString::fromLatin1(p.table));
        // ASSERT ends the test at the first table with too few columns, before at() would index
        // past the end of the list.
        ASSERT_GE(columns.size(), p.position) << p.table;
        // Both sides are lowercased, so only the name at that place matters, not its case in the
        // schema.
        EXPECT_EQ(columns.at(p.position - 1).toLower(), QString::fromLatin1(p.column).toLower())
            << p.table << " position " << p.position;
    }
    // Joining with single spaces and comparing the whole string means the table must have exactly
    // these columns in this order, with none added or missing.
    for (const auto& [table, layout] : kFullLayouts)
        EXPECT_EQ(db.columns(QString::fromLatin1(table)).join(u' ').toLower(), QString::fromLatin1(layout).toLower())
            << table;
    for (const auto& [table, names] : kNamedColumns) {
        const QStringList columns = db.columns(QString::fromLatin1(table));
        // Here only presence is checked, in any order and any case, and extra columns are allowed.
        for (const QString& name : QString::fromLatin1(names).split(u' '))
            EXPECT_TRUE(columns.contains(name, Qt::CaseInsensitive)) << table << "." << name.toStdString();
    }
}

// exec throws std::runtime_error on a failed statement, as the duplicate-key test relies on, so
// this test passes only if the loader's SELECT names no missing column.
TEST_P(Schema, ParameterLoaderFindsEveryColumn)
{
    // The loader's statement runs on an empty table without a missing-column error.
    db.exec(CParm::SelectStatement());
}

TEST_P(Schema, KeyTextsCompareWithoutRegardToCase)
{
    // 'JSmith' is stored with mixed case, so the lowercase look-up finds it only if the comparison
    // ignores case.
    db.exec(QStringLiteral("INSERT INTO V_USER_V4 (TheUserid, SecLvl) VALUES ('JSmith', 2)"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM V_USER_V4 WHERE TheUserid = 'jsmith'")).toInt(), 1);
    // 'JSMITH' equals the stored key once case is ignored, so the insert is a duplicate and must
    // throw.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO V_USER_V4 (TheUserid) VALUES ('JSMITH')")), std::runtime_error);
}

// Each instance is named by backendName of its backend.
INSTANTIATE_TEST_SUITE_P(Backends, Schema, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });

// Only the number of occurrences of each phrase is compared, so tables are matched by count and
// not by name.
TEST(Schema, SqlServerScriptHasEveryTable)
{
    QFile sqlite(testsupport::sourceDir() + QStringLiteral("/db/schema.sqlite.sql"));
    QFile server(testsupport::sourceDir() + QStringLiteral("/db/schema.sqlserver.sql"));
    ASSERT_TRUE(sqlite.open(QIODevice::ReadOnly));
    ASSERT_TRUE(server.open(QIODevice::ReadOnly));
    const QByteArray a = sqlite.readAll(), b = server.readAll();
    EXPECT_EQ(a.count("CREATE TABLE"), b.count("CREATE TABLE"));
    EXPECT_EQ(a.count("PRIMARY KEY"), b.count("PRIMARY KEY"));
}

TEST(Schema, EveryScriptHasTheSameIndexesOnTheSameTables)
{
    // "CREATE INDEX name ON table" of each script, in order; the column lists differ only in quoting.
    const auto indexes = [](const char* backend) {
        // The script file is found by backend name, as in schema.mariadb.sql.
        QFile file(testsupport::sourceDir() + QStringLiteral("/db/schema.%1.sql").arg(QString::fromLatin1(backend)));
        // EXPECT rather than ASSERT because the lambda returns a list. An unopened file reads
        // empty and yields no entries.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << backend;
        QStringList found;
        // Only lines that begin with "CREATE INDEX " at their first character count. Text before
        // '(' is simplified and the column list loses its quoting, so "ON M_TRAIN_REQUEST
        // (`ReqUser`);" becomes "ON M_TRAIN_REQUEST(ReqUser);", because the space before '(' is
        // dropped. Quoting of the table name is kept.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("CREATE INDEX "))
                found << QString::fromLatin1(line.left(line.indexOf('('))).simplified()
                        + QString::fromLatin1(line.mid(line.indexOf('('))).remove(u'`').remove(u'[').remove(u']');
        return found;
    };
    const QStringList sqlite = indexes("sqlite");
    // Pins at least one known index, so two scripts that both yield empty lists cannot pass as
    // equal.
    EXPECT_TRUE(
        sqlite.contains(QStringLiteral("CREATE INDEX IX_M_TRAIN_REQUEST_ReqUser ON M_TRAIN_REQUEST(ReqUser);")));
    // QStringList equality is ordered, so the indexes must appear in the same order in every
    // script.
    EXPECT_EQ(indexes("mariadb"), sqlite);
    EXPECT_EQ(indexes("sqlserver"), sqlite);
}
