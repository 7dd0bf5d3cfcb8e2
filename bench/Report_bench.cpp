// Training-history report at scale: collecting 10,000 history rows of 200 users, and preparing the pages of a
// 10,000-line report.

#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "records/remployee.h"
#include "support/TestDb.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

using testsupport::Backend;

namespace {

// Each history row belongs to user i % Users, so the 8,000 external rows give 40 rows to each of
// the 200 users, and the 2,000 internal rows give 10 more.
constexpr int Users = 200;
// External plus internal rows make the 10,000 history rows that both benchmarks report on.
constexpr int ExternalRows = 8000;
constexpr int InternalRows = 2000;

// Inserts rows in statements of many rows each: the fixture, not the program, so speed is all that matters.
void insertMany(testsupport::TestDatabase& db, const QString& head, int columns, int count,
                const std::function<QVariantList(int)>& row)
{
    // With 200 rows in each statement, the 8,000 external rows take 40 statements and the 200
    // users take one; a count of 201 would end with a statement of a single row.
    const int perStatement = 200;
    for (int start = 0; start < count; start += perStatement) {
        const int n = std::min(perStatement, count - start);
        QStringList groups;
        QVariantList values;
        // For three columns the group is "(?,?,?)". The statement repeats it once per row.
        const QString group = QStringLiteral("(") + QStringList(columns, QStringLiteral("?")).join(u',') + u')';
        for (int i = 0; i < n; ++i) {
            groups << group;
            // Values are appended in row order, so the row callback must return exactly `columns`
            // values, or the placeholders and the values no longer line up.
            values += row(start + i);
        }
        db.exec(head + groups.join(u','), values);
    }
}

// Members are built in their declared order: the database first, then the report. The constructor
// body runs after both exist, so the report is made before any row is inserted.
struct Scene
{
    explicit Scene(Backend backend)
        : g(backend)
    {
        auto& db = g.db();
        insertMany(db, QStringLiteral("INSERT INTO V_USER_V4 (TheUserid, Surname, FirstName) VALUES "), 3, Users,
                   [](int i) {
                       return QVariantList {QStringLiteral("U%1").arg(i), QStringLiteral("Surname%1").arg(i),
                                            QStringLiteral("First%1").arg(i)};
                   });
        // There are 20 vendors, 0 to 19. Course i belongs to vendor i % 20.
        insertMany(db, QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES "), 2, 20, [](int i) {
            return QVariantList {i, QStringLiteral("Vendor %1").arg(i)};
        });
        insertMany(db, QStringLiteral("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle) VALUES "), 3,
                   100, [](int i) {
                       return QVariantList {i, i % 20, QStringLiteral("Course %1").arg(i)};
                   });
        // The one internal course has id 1, and every internal history row points at it.
        db.exec(QStringLiteral("INSERT INTO M_TRAINING_INTERNAL_COURSE (InternalCourseID, CourseCode, CourseTitle, "
                               "Category) VALUES (1, 'SAFE01', 'Workplace Safety', 'Safety')"));
        // Row i names vendor i % 20 and course i % 100. Because 100 is a multiple of 20, the
        // course's own vendor, (i % 100) % 20, is always the row's vendor. For i = 13 the date is
        // 2025/02/14, and percentages run from 0 to 100.
        insertMany(db,
                   QStringLiteral("INSERT INTO M_TRAIN_USER_HISTORY (UserHistoryID, TrainUserID, VenID, VenCourseID, "
                                  "FromDate, CoursePerc, CoursePassed, CourseCategory) VALUES "),
                   8, ExternalRows, [](int i) {
                       return QVariantList {i + 1,
                                            QStringLiteral("U%1").arg(i % Users),
                                            i % 20,
                                            i % 100,
                                            QStringLiteral("2025/%1/%2")
                                                .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                                .arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                                            i % 101,
                                            QStringLiteral("Y"),
                                            QStringLiteral("Safety")};
                   });
        insertMany(db,
                   QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_HISTORY (UserInternalHistoryID, TrainUserID, "
                                  "InternalCourseID, CourseCode, CourseTitle, PercObtained, PassFail, QADate) VALUES "),
                   8, InternalRows, [](int i) {
                       return QVariantList {i + 1,
                                            QStringLiteral("U%1").arg(i % Users),
                                            1,
                                            QStringLiteral("SAFE01"),
                                            QStringLiteral("Workplace Safety"),
                                            i % 101,
                                            QStringLiteral("P"),
                                            QStringLiteral("2025/06/15")};
                   });
        // This range covers the whole of 2025, so every generated date falls inside it. With all
        // employees and no course filter, CollectData selects every row.
        RepFromDate = QStringLiteral("2025/01/01");
        RepToDate = QStringLiteral("2025/12/31");
        RepAllEmployees = true;
        RepFilterCourse = false;
    }
    testsupport::GlobalDatabase g;
    TRepEmployee rep;
};

// Each iteration runs CollectData again over the same unchanged data. The final item count shows
// how many rows the last collection produced.
void collect(benchmark::State& state, Backend backend)
{
    if (backend == Backend::MariaDB && qEnvironmentVariableIsEmpty("VASK_TEST_MARIADB_SOCKET")) {
        state.SkipWithError("VASK_TEST_MARIADB_SOCKET is not set");
        return;
    }
    Scene scene(backend);
    for (auto _ : state) {
        scene.rep.CollectData();
        benchmark::DoNotOptimize(scene.rep.Items().size());
    }
    state.counters["items"] = double(scene.rep.Items().size());
}

// Only SQLite is used here. The data is collected once, outside the loop, so only building the
// pages is timed.
void prepare(benchmark::State& state)
{
    Scene scene(Backend::SQLite);
    scene.rep.CollectData();
    for (auto _ : state) {
        scene.rep.QuickRep1->prepare();
        benchmark::DoNotOptimize(scene.rep.QuickRep1->pageCount());
    }
    state.counters["items"] = double(scene.rep.Items().size());
    state.counters["pages"] = double(scene.rep.QuickRep1->pageCount());
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used only when the caller has not chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The common form lives on main's stack. The global points at it for the whole run and is
    // cleared before the form is destroyed.
    TfrmCommon common;
    frmCommon = &common;
    benchmark::RegisterBenchmark("CollectData/SQLite", collect, Backend::SQLite)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CollectData/MariaDB", collect, Backend::MariaDB)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Prepare10000Items", prepare)->Unit(benchmark::kMillisecond);
    // Initialize runs after registration and reads the benchmark's own flags from the command
    // line.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    frmCommon = nullptr;
    return 0;
}
