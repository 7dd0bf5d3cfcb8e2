// Every window of the program opened offscreen on a company's data (tests/support/CompanyData.h), on SQLite and on
// the MariaDB server that VASK_TEST_MARIADB_SOCKET names. For each showing it reports the rows shown, the
// statements the showing ran, its time, and the time of a bare query that fetches the same rows (joins, no window),
// with the ratio of the two. VASK_BENCH_ROWS=n fills the database at n rows a window instead of the company's
// sizes, to see whether the statements of a showing stay the same as its rows grow.

#include "calendar/CalendarPanel.h"
#include "calendar/CourseDay.h"
#include "calendar/MonthSum.h"
#include "calendar/TrainCalendar.h"
#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/dates/Clock.h"
#include "platform/db/Database.h"
#include "platform/grid/ListGrid.h"
#include "platform/report/Report.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "records/AdvGridExt.h"
#include "records/CourseSelect.h"
#include "records/FindUser.h"
#include "records/History.h"
#include "records/InternalCourse.h"
#include "records/InternalCourseList.h"
#include "records/InternalHistory.h"
#include "records/RequestDetails.h"
#include "records/TrainHistory.h"
#include "records/TrainRequest.h"
#include "records/remployee.h"
#include "records/reports.h"
#include "records/templ.h"
#include "support/CompanyData.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

using testsupport::Backend;

namespace {

// ---- the data ---------------------------------------------------------------------------------------------------

// The day the company's planned courses lie around; the clock stands on it.
const QDate kToday(2026, 3, 16);

// qEnvironmentVariableIntValue yields 0 when the variable is unset or not a number, and then the
// company's own sizes are used. VASK_BENCH_ROWS=5000 gives CompanySizes::scaled(5000) instead.
testsupport::CompanySizes sizes()
{
    const int rows = qEnvironmentVariableIntValue("VASK_BENCH_ROWS");
    return rows > 0 ? testsupport::CompanySizes::scaled(rows) : testsupport::CompanySizes::company();
}

// One database filled with the company, and the program's connections to it.
class Scene final
{
public:
    // The database for the backend is created in the initializer list. The body fills it with the
    // company and then connects the program's wrapper. The fill time goes only to stderr and is
    // never part of a benchmark's timing.
    explicit Scene(Backend backend)
        : db(backend)
    {
        QElapsedTimer timer;
        timer.start();
        company = testsupport::fillCompany(db, sizes(), kToday);
        db.connect(m_wrapper);
        std::fprintf(stderr, "%s: company data written in %lld ms\n", testsupport::backendName(backend).c_str(),
                     static_cast<long long>(timer.elapsed()));
    }
    // Makes this database the program's.
    void activate()
    {
        // The scenes of both backends share these program globals, so scene() calls this on every
        // use to point the program back at this scene's connection, blob buffer and manager user.
        DataWrapper = &m_wrapper;
        BlobStream = &m_blob;
        CurrentUserID = company.manager;
        CurrentDisplayName = QStringLiteral("Barbara Boss");
        CurrentSecLvl = 1;
    }

    testsupport::TestDatabase db;
    testsupport::Company company;

private:
    TVASKDataWrapper m_wrapper;
    QByteArray m_blob;
};

// Holds at most one scene per backend. It lives across benchmarks, so each backend's company is
// written only once, and main clears it after the run.
std::map<Backend, std::unique_ptr<Scene>> g_scenes;

// The scene of a backend, made at its first use; null when the backend cannot be reached.
Scene* scene(benchmark::State& state, Backend backend)
{
    if (backend == Backend::MariaDB && qEnvironmentVariableIsEmpty("VASK_TEST_MARIADB_SOCKET")) {
        state.SkipWithError("VASK_TEST_MARIADB_SOCKET is not set");
        return nullptr;
    }
    // operator[] inserts an empty slot. If construction throws, the slot is erased, so the next
    // benchmark on this backend tries to build the scene again instead of finding a null entry.
    auto& slot = g_scenes[backend];
    if (!slot) {
        try {
            slot = std::make_unique<Scene>(backend);
        } catch (const std::exception& e) {
            g_scenes.erase(backend);
            state.SkipWithError(e.what());
            return nullptr;
        }
    }
    // Activation happens even when the scene already exists, because the previous benchmark may
    // have activated the other backend.
    slot->activate();
    return slot.get();
}

// ---- bare queries -----------------------------------------------------------------------------------------------

struct Bare
{
    QString sql;
    QVariantList params;
    // The default 0 matches no column, since columns are numbered from 1, so every value is read
    // as text.
    int blobColumn = 0; // 1-based; read as bytes, the others as text
};

// Runs a statement on the program's main connection and reads every value of every row; returns the rows.
int fetchAll(const Bare& bare, const std::function<void(TVASKQuery&)>& onRow = {})
{
    // The query always runs on Connection0 with positional parameters numbered from 1. Every field
    // of every row is read, so the bare time includes fetching all values, not just running the
    // statement. When given, onRow is called after the row's values are read, while the query
    // still stands on that row.
    TVASKQuery q;
    q.DBConnection = DataWrapper->Connection0;
    q.CloseSQL();
    q.SetSQLText(bare.sql);
    q.PrepareSQL();
    for (int i = 0; i < bare.params.size(); ++i) {
        const QVariant& v = bare.params.at(i);
        // Only values of type Int are bound as integers. A qint64, double or QString is bound as
        // its text.
        if (v.typeId() == QMetaType::Int)
            q.SetParamInteger(i + 1, v.toInt());
        else
            q.SetParamString(i + 1, v.toString());
    }
    q.Execute();
    int rows = 0;
    while (q.Fetch()) {
        ++rows;
        for (int c = 1; c <= q.FieldCount(); ++c) {
            if (c == bare.blobColumn)
                benchmark::DoNotOptimize(q.FieldBlob(c));
            else
                benchmark::DoNotOptimize(q.FieldString(c));
        }
        if (onRow)
            onRow(q);
    }
    q.CloseSQL();
    return rows;
}

// Runs the statements one after another and returns the total number of rows they fetched.
int fetchEach(std::initializer_list<Bare> statements)
{
    int rows = 0;
    for (const Bare& b : statements)
        rows += fetchAll(b);
    return rows;
}

// placeholders(3) gives "?,?,?"; placeholders(0) gives an empty string.
QString placeholders(int n)
{
    return QStringList(n, QStringLiteral("?")).join(u',');
}

// The staff of a manager as the request list collects them: the users of the regions he manages or supervises
// and of the sites he manages.
const QString kStaffOf = QStringLiteral(
    " (SELECT U.TheUserid FROM V_USER_V4 U WHERE U.UserREGION IN (SELECT REGIONCODE FROM M_REGION WHERE "
    "REGIONMANAGER = ? OR REGIONSUPERVISOR = ?) OR U.UserSITE IN (SELECT SITECODE FROM M_SITE WHERE SITEMANAGER = "
    "?)) ");

// The text ends in a space so a WHERE clause can follow directly. kStaffOf takes three parameters,
// all the manager, so a caller that adds "R.ReqUser = ?" passes the manager four times.
const QString kRequestRows = QStringLiteral(
    "SELECT R.TrainReqID, V.VenName, C.CourseTitle, R.Status, R.ReqDate, R.ReqTime, R.Approval, R.ReqUser "
    "FROM M_TRAIN_REQUEST R LEFT JOIN M_TRAIN_VENDOR V ON V.VenID = R.VendorID "
    "LEFT JOIN M_TRAIN_VENDOR_COURSE C ON C.VenCourseID = R.CourseID ");

// ---- measuring ------------------------------------------------------------------------------------------------

// The part of a showing that is timed and whose statements are counted: all of it, unless the showing starts
// and stops the watch itself around the step that matters (a button pressed in an open window).
class Stopwatch final
{
public:
    // Calling start again restarts both the timer and the statement count. This lets a showing
    // call start inside itself and discard whatever came before.
    void start()
    {
        m_statements = db::statementsExecuted();
        m_start = std::chrono::steady_clock::now();
        m_running = true;
    }
    void stop()
    {
        // After a showing has stopped the watch itself, the stop in measureShowings does nothing
        // and keeps the showing's own narrower measurement.
        if (!m_running)
            return;
        m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        // The starting count is replaced by the number of statements run between start and stop.
        m_statements = db::statementsExecuted() - m_statements;
        m_running = false;
    }
    // Stays 0 until a stop has followed a start.
    double seconds() const { return m_seconds; }
    quint64 statements() const { return m_statements; }

private:
    std::chrono::steady_clock::time_point m_start;
    double m_seconds = 0;
    quint64 m_statements = 0;
    bool m_running = false;
};

// measureShowings always calls show and rows, so every entry must set them. setUp, bare and extra
// may be left empty.
struct Window
{
    // Run untimed before the first showing (values the opener sets, windows it needs first).
    std::function<void(Scene&)> setUp;
    std::function<void(Scene&, Stopwatch&)> show;
    // Rows the showing put on the screen.
    std::function<int(Scene&)> rows;
    // The bare query for the same rows; returns its rows. None for work that is no fetch.
    std::function<int(Scene&)> bare;
    // Further counters read after the showings.
    std::function<void(benchmark::State&)> extra;
};

// Returns the wall time of work in seconds, measured with the steady clock.
double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The error boxes a showing raised (the windows catch their errors and show them).
QString errorsShown()
{
    // Only messages of kind Error are gathered. Clearing the recording afterwards means each call
    // sees only what was raised since the previous call. An empty result means no error box was
    // shown.
    QStringList texts;
    for (const ui::RecordedMessage& m : ui::Messages::recorded())
        if (m.kind == ui::MessageKind::Error)
            texts << m.text;
    ui::Messages::clearRecorded();
    return texts.join(QStringLiteral(" | "));
}

// The figures of every window measured, printed again as one table at the end.
struct Figures
{
    std::string window;
    std::string backend;
    int rows = 0;
    quint64 statements = 0;
    double ms = 0;
    // Stays at -1 when the window has no bare query. printFigures then prints dashes instead of a
    // time and a ratio.
    double bareMs = -1; // none measured
};
std::vector<Figures> g_figures;

// Prints one line per window and backend. The ratio is the window's time over the bare time, so
// 12.00 ms against 3.00 ms prints 4.0. A bare time of 0 prints a ratio of 0.0.
void printFigures()
{
    if (g_figures.empty())
        return;
    std::fprintf(stderr, "\n%-22s %-8s %8s %11s %10s %9s %7s\n", "window", "backend", "rows", "statements", "median ms",
                 "bare ms", "ratio");
    for (const Figures& f : g_figures) {
        std::fprintf(stderr, "%-22s %-8s %8d %11llu %10.2f", f.window.c_str(), f.backend.c_str(), f.rows,
                     static_cast<unsigned long long>(f.statements), f.ms);
        if (f.bareMs >= 0)
            std::fprintf(stderr, " %9.2f %7.1f\n", f.bareMs, f.bareMs > 0 ? f.ms / f.bareMs : 0.0);
        else
            std::fprintf(stderr, " %9s %7s\n", "-", "-");
    }
}

// Takes the values by copy because nth_element reorders them. With an even count it returns the
// upper of the two middle values, not their mean: for 1, 2, 3, 4 it returns 3. An empty list gives
// 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The order is: setUp, one untimed showing, then timed showings, each followed by the bare query.
// Counters and the figures table come from the medians. Any error box stops the benchmark with the
// box's text.
void measureShowings(benchmark::State& state, const std::string& name, Backend backend, const Window& w)
{
    Scene* sc = scene(state, backend);
    if (!sc)
        return;
    ui::Messages::clearRecorded();
    // Queued players and recorded messages left over from an earlier benchmark are dropped, so
    // they cannot act on or fail this one.
    ui::ModalRunner::clearPlayers();
    if (w.setUp)
        w.setUp(*sc);
    // A first showing, untimed: a window's first showing lays itself out once.
    Stopwatch first;
    // The first showing is measured with its own stopwatch, but nothing reads that measurement.
    first.start();
    w.show(*sc, first);
    first.stop();
    // Events the showing posted are handled here, so error boxes they raise are recorded before
    // the check.
    QCoreApplication::processEvents();
    if (const QString errors = errorsShown(); !errors.isEmpty()) {
        state.SkipWithError(errors.toStdString().c_str());
        return;
    }

    std::vector<double> shown;
    std::vector<double> bare;
    int bareRows = 0;
    quint64 statements = 0;
    for (auto _ : state) {
        Stopwatch watch;
        watch.start();
        // The show function may restart and stop this watch itself; see Stopwatch::stop.
        w.show(*sc, watch);
        watch.stop();
        // The benchmark is registered with UseManualTime, so only the stopwatch's span counts as
        // the iteration's time. Event processing and the bare query are left out.
        state.SetIterationTime(watch.seconds());
        shown.push_back(watch.seconds());
        // The statement count of the last iteration is kept, not a median.
        statements = watch.statements();
        QCoreApplication::processEvents();
        if (const QString errors = errorsShown(); !errors.isEmpty()) {
            state.SkipWithError(errors.toStdString().c_str());
            return;
        }
        // The bare query runs once per iteration, after the showing. Its time goes into a separate
        // median and never into the iteration time.
        if (w.bare)
            bare.push_back(seconds([&] { bareRows = w.bare(*sc); }));
    }
    // Medians: the machine is shared, and a few slow iterations should not move the figures.
    const double shownMs = 1000.0 * median(shown);
    // With no bare query the list is empty and median returns 0, so bareMs is 0.
    const double bareMs = 1000.0 * median(bare);
    // The rows are read after the last iteration, from the state that showing left in the window.
    state.counters["rows"] = w.rows(*sc);
    state.counters["statements"] = static_cast<double>(statements);
    state.counters["median_ms"] = shownMs;
    if (w.bare) {
        state.counters["bare_rows"] = bareRows;
        state.counters["bare_ms"] = bareMs;
        // A bare time of 0 gives a ratio of 0 rather than a division by zero.
        state.counters["ratio"] = bareMs > 0 ? shownMs / bareMs : 0.0;
    }
    if (w.extra)
        w.extra(state);
    // A benchmark runs more than once while it finds its number of iterations: keep the last run.
    std::erase_if(g_figures,
                  [&](const Figures& f) { return f.window == name && f.backend == testsupport::backendName(backend); });
    g_figures.push_back(
        {name, testsupport::backendName(backend), w.rows(*sc), statements, shownMs, w.bare ? bareMs : -1.0});
}

// A failure outside the windows' own error handling (a bare query, the fixture) ends this benchmark only.
void measure(benchmark::State& state, const std::string& name, Backend backend, const Window& w)
{
    // Exceptions thrown by the windows themselves show up as error boxes. This catch handles
    // everything else.
    try {
        measureShowings(state, name, backend, w);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// ---- the windows ------------------------------------------------------------------------------------------------

int gridRows(const grid::ListGrid* g)
{
    // One row of the grid's count is left out. internalResultRows does the same for its
    // ResultGrid.
    return g->rowCount() - 1;
}

// Returns the index of the grid with this name, or 0 when no grid has it.
int calendarGrid(const QString& name)
{
    for (int g = 0; g < TfrmTrainCalendar::GridCount; ++g)
        if (TfrmTrainCalendar::GridName(g) == name)
            return g;
    return 0;
}

// The day panel with the most courses, as the calendar marked them.
const calendar::Panel* busiestDay()
{
    // Looks at every one of the 6 by 7 day panels in every grid. A hint with two commas counts as
    // three courses. Because the comparison is strict, ties keep the first panel found. When every
    // hint is empty the result is null, and CourseForDay's show then clicks nothing.
    const calendar::Panel* best = nullptr;
    int most = 0;
    for (int g = 0; g < TfrmTrainCalendar::GridCount; ++g)
        for (int row = 1; row <= 6; ++row)
            for (int col = 1; col <= 7; ++col) {
                const calendar::Panel* p = frmTrainCalendar->DayPanel(g, col, row);
                const int ids = p->hint().isEmpty() ? 0 : static_cast<int>(p->hint().count(u',')) + 1;
                if (ids > most) {
                    most = ids;
                    best = p;
                }
            }
    return best;
}

// Reads the text after the first '='. With no '=', indexOf gives -1 and the whole text is read.
// Empty pieces are skipped and at most the first ten ids are kept, so "ID=4, 7,9" gives 4, 7 and
// 9. A piece that is not a number gives 0.
QList<int> courseIdsOf(const QString& hint)
{
    QList<int> ids;
    for (const QString& part : hint.mid(hint.indexOf(u'=') + 1).split(u',', Qt::SkipEmptyParts))
        if (ids.size() < 10)
            ids << part.trimmed().toInt();
    return ids;
}

// The examination's result rows as the window stored them, to store the same rows again in one go.
struct StoredRun
{
    // The attempt's row with its columns in the table's order, as SELECT * returns them.
    QVariantList attempt;
    QList<QVariantList> questions;
    QList<QVariantList> pictures;
    QList<QVariantList> further;
};
// ExamStore's show writes this; its rows and bare functions read it.
StoredRun g_lastRun;

// The newest attempt is the one with the highest id. If no such row exists, value(0) yields an
// empty list. Pictures and further answers are selected by the range between the first and last
// question ids, so they include rows of any question whose id lies in that range.
StoredRun readLastRun(Scene& sc)
{
    StoredRun run;
    const auto& db = sc.db;
    const QVariant attempt
        = db.scalar(QStringLiteral("SELECT MAX(UserInternalHistoryID) FROM M_TRAIN_USER_INTERNAL_HISTORY"));
    run.attempt = db.rows(QStringLiteral("SELECT * FROM M_TRAIN_USER_INTERNAL_HISTORY WHERE UserInternalHistoryID = ?"),
                          {attempt})
                      .value(0);
    run.questions = db.rows(
        QStringLiteral("SELECT * FROM M_TRAIN_USER_INTERNAL_QA WHERE UserInternalHistoryID = ? ORDER BY UserQAID"),
        {attempt});
    if (!run.questions.isEmpty()) {
        const QVariant low = run.questions.first().value(0);
        const QVariant high = run.questions.last().value(0);
        run.pictures = db.rows(QStringLiteral("SELECT UserQAID, CorrectAnswerPIC, UserAnswerPIC FROM "
                                              "M_TRAIN_USER_INTERNAL_QA_G WHERE UserQAID BETWEEN ? AND ?"),
                               {low, high});
        run.further = db.rows(QStringLiteral("SELECT MultiID, USerQAID, MultiAnswer FROM M_TRAIN_USER_INTERNAL_MULTI "
                                             "WHERE USerQAID BETWEEN ? AND ?"),
                              {low, high});
    }
    return run;
}

// Nulls stay null and byte arrays go in as blobs. Int, LongLong and UInt are bound through toInt.
// Everything else is bound as text.
void bindValue(TVASKQuery& q, int param, const QVariant& v)
{
    if (v.isNull())
        q.SetParamNull(param);
    else if (v.typeId() == QMetaType::QByteArray)
        q.SetParamBlob(param, v.toByteArray());
    else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::UInt)
        q.SetParamInteger(param, v.toInt());
    else
        q.SetParamString(param, v.toString());
}

// Inserts rows in statements of many rows each.
void insertRows(TVASKQuery& q, const QString& head, const QList<QVariantList>& rows)
{
    // Empty input runs no statement. The column count comes from the first row, and rows are bound
    // by position, so every row must have that many values.
    if (rows.isEmpty())
        return;
    const int columns = static_cast<int>(rows.first().size());
    // This keeps each statement at about 2,000 parameters or fewer. For 9 columns that is 222 rows
    // and 1,998 parameters. With more than 2,000 columns it falls back to one row per statement.
    const int perStatement = std::max(1, 2000 / columns);
    const QString group = QStringLiteral("(") + placeholders(columns) + u')';
    for (qsizetype start = 0; start < rows.size(); start += perStatement) {
        const int n = static_cast<int>(std::min<qsizetype>(perStatement, rows.size() - start));
        q.CloseSQL();
        q.SetSQLText(head + QStringList(n, group).join(u','));
        q.PrepareSQL();
        // Parameter numbers run on across rows, so column k of row r binds as r * columns + k + 1.
        int param = 0;
        for (int r = 0; r < n; ++r)
            for (const QVariant& v : rows.at(start + r))
                bindValue(q, ++param, v);
        q.Execute();
    }
    q.CloseSQL();
}

// Stores the rows of the window's last run again, under new ids, with as few statements as the data allows.
int storeRunAgain(const StoredRun& run)
{
    // All inserts run inside StoreNewRecord's callback. If NewRecordID yields no id, the callback
    // returns before inserting anything, and 0 rows are still reported as the question count
    // below.
    TVASKConnection* connection = DataWrapper->Connection0;
    TNewRecord record;
    TVASKQuery q;
    q.DBConnection = connection;
    StoreNewRecord(*connection, record, [&] {
        const std::optional<qint32> taken
            = NewRecordID(q, QStringLiteral("M_TRAIN_USER_INTERNAL_HISTORY"), QStringLiteral("UserInternalHistoryID"),
                          record, {{QStringLiteral("TrainUserID"), run.attempt.value(1)}});
        if (!taken)
            return;
        const qint32 attempt = *taken;
        QVariantList attemptRow = run.attempt;
        // Only the id changes. Every other column of the attempt is written again as it was read.
        attemptRow[0] = attempt;
        insertRows(q, QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_HISTORY VALUES "), {attemptRow});

        // Question ids are shifted so their gaps are kept. Old ids 500, 501 and 503 with a base of
        // 900 become 900, 901 and 903. The second column is set to the new attempt. Picture rows
        // get the same shift, so they stay with their questions.
        const qint32 base = NextRowID(q, QStringLiteral("M_TRAIN_USER_INTERNAL_QA"), QStringLiteral("UserQAID"));
        const qint32 oldBase = run.questions.isEmpty() ? 0 : run.questions.first().value(0).toInt();
        QList<QVariantList> questions = run.questions;
        for (QVariantList& row : questions) {
            row[0] = row[0].toInt() - oldBase + base;
            row[1] = attempt;
        }
        insertRows(q, QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES "), questions);
        QList<QVariantList> pictures = run.pictures;
        for (QVariantList& row : pictures)
            row[0] = row[0].toInt() - oldBase + base;
        insertRows(q,
                   QStringLiteral(
                       "INSERT INTO M_TRAIN_USER_INTERNAL_QA_G (UserQAID, CorrectAnswerPIC, UserAnswerPIC) VALUES "),
                   pictures);
        if (!run.further.isEmpty()) {
            // The further answers take consecutive new ids starting from the next free one. Their
            // question references are shifted by the same amount as the questions.
            const qint32 multi = NextRowID(q, QStringLiteral("M_TRAIN_USER_INTERNAL_MULTI"), QStringLiteral("MultiID"));
            QList<QVariantList> further = run.further;
            for (int i = 0; i < further.size(); ++i) {
                further[i][0] = multi + i;
                further[i][1] = further[i][1].toInt() - oldBase + base;
            }
            insertRows(
                q, QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_MULTI (MultiID, USerQAID, MultiAnswer) VALUES "),
                further);
        }
    });
    // Returns the number of question rows, the same figure that ExamStore's rows function reports
    // for the window.
    return static_cast<int>(run.questions.size());
}

// Every window, by the name the benchmark reports it under.
std::vector<std::pair<const char*, Window>> windows()
{
    // Each entry lists, in order: setUp, show, rows, bare and extra.
    std::vector<std::pair<const char*, Window>> list;

    // The rows are the number of courses the calendar loaded into TrainCourses. The bare query
    // fetches the manager's planned courses.
    list.push_back({"Calendar",
                    {{},
                     [](Scene&, Stopwatch&) { ui::showModal(frmTrainCalendar); },
                     [](Scene&) { return static_cast<int>(TrainCourses.size()); },
                     [](Scene& sc) {
                         return fetchAll({QStringLiteral("SELECT FutureID, CourseTitle, StartDate, NumberOfDays FROM "
                                                         "M_TRAIN_FUTURE WHERE TrainUserID = ?"),
                                          {sc.company.manager}});
                     },
                     {}}});

    list.push_back(
        {"CourseForDay",
         {[](Scene&) { ui::showModal(frmTrainCalendar); },
          [](Scene&, Stopwatch&) {
              if (const calendar::Panel* day = busiestDay())
                  frmTrainCalendar->DayPanelClick(day);
          },
          [](Scene&) {
              // Counts only the tabs that are visible, one for each course shown for the day.
              int shown = 0;
              for (int i = 0; i < frmCourseForDay->MainPageCourse->count(); ++i)
                  shown += frmCourseForDay->MainPageCourse->isTabVisible(i) ? 1 : 0;
              return shown;
          },
          [](Scene&) {
              // The ids come from the label the day's window filled, so the bare query fetches the
              // same courses, at most ten of them.
              const QList<int> ids = courseIdsOf(frmCourseForDay->LabelID->text());
              if (ids.isEmpty())
                  return 0;
              QVariantList params;
              for (int id : ids)
                  params << id;
              return fetchAll(
                  {QStringLiteral("SELECT F.FutureID, F.CourseTitle, V.VenName, C.CourseTitle, F.WarningDate, "
                                  "F.StartDate, F.NumberOfDays, F.Compulsory FROM M_TRAIN_FUTURE F "
                                  "LEFT JOIN M_TRAIN_VENDOR V ON V.VenID = F.VenID "
                                  "LEFT JOIN M_TRAIN_VENDOR_COURSE C ON C.VenID = F.VenID AND "
                                  "C.VenCourseID = F.VenCourseID WHERE F.FutureID IN (")
                       + placeholders(static_cast<int>(ids.size())) + u')',
                   params});
          },
          {}}});

    list.push_back({"MonthlySummary",
                    {[](Scene&) { ui::showModal(frmTrainCalendar); },
                     [](Scene&, Stopwatch&) {
                         // Clicks the description panel of the grid named "Now", which opens the
                         // summary for one month.
                         frmTrainCalendar->DescPanelClick(
                             frmTrainCalendar->DescPanel(calendarGrid(QStringLiteral("Now"))));
                     },
                     [](Scene&) { return gridRows(frmMonthSum->ProfGrid1); },
                     [](Scene& sc) {
                         // With today at 2026/03/16 the range is 2026/03/01 to 2026/03/31. Courses
                         // that overlap it are selected by comparing yyyy/MM/dd strings, which
                         // sort in date order.
                         const QDate first(sc.company.today.year(), sc.company.today.month(), 1);
                         const QDate last = first.addMonths(1).addDays(-1);
                         return fetchAll(
                             {QStringLiteral("SELECT F.FutureID, F.CourseTitle, V.VenName, C.CourseTitle, F.StartDate, "
                                             "F.Compulsory, F.NumberOfDays, C.Cost, C.Discount FROM M_TRAIN_FUTURE F "
                                             "LEFT JOIN M_TRAIN_VENDOR V ON V.VenID = F.VenID "
                                             "LEFT JOIN M_TRAIN_VENDOR_COURSE C ON C.VenCourseID = F.VenCourseID "
                                             "WHERE F.TrainUserID = ? AND F.StartDate <= ? AND F.EndDate >= ?"),
                              {sc.company.manager, last.toString(QStringLiteral("yyyy/MM/dd")),
                               first.toString(QStringLiteral("yyyy/MM/dd"))}});
                     },
                     {}}});

    list.push_back(
        {"RequestList/own",
         {{},
          [](Scene&, Stopwatch&) { ui::showModal(frmTrainRequest); },
          [](Scene&) { return gridRows(frmTrainRequest->ProfGrid1); },
          [](Scene& sc) {
              // Only the manager's own requests are fetched. The extra counter reports how many
              // staff ids the window collected.
              return fetchAll({kRequestRows + QStringLiteral("WHERE R.ReqUser = ?"), {sc.company.manager}});
          },
          [](benchmark::State& state) { state.counters["staff"] = static_cast<double>(StaffUserIDs.size()); }}});

    list.push_back(
        {"RequestList/ShowAll",
         {{},
          [](Scene&, Stopwatch& watch) {
              // The player runs while the window is open modally. Only the click on Apply, with
              // Show All checked, is timed. Opening and closing the window fall outside the watch.
              ui::ModalRunner::queuePlayer([&watch](ui::Form*) {
                  frmTrainRequest->CheckShowAll->setChecked(true);
                  watch.start();
                  frmTrainRequest->ApplyButton->click();
                  watch.stop();
              });
              ui::showModal(frmTrainRequest);
          },
          [](Scene&) { return gridRows(frmTrainRequest->ProfGrid1); },
          [](Scene& sc) {
              const QString m = sc.company.manager;
              // The manager is passed four times: once for ReqUser = ?, and three times for
              // kStaffOf.
              return fetchAll(
                  {kRequestRows + QStringLiteral("WHERE R.ReqUser = ? OR R.ReqUser IN") + kStaffOf, {m, m, m, m}});
          },
          {}}});

    list.push_back({"RequestDetails",
                    {[](Scene& sc) {
                         // The window reads these globals when it opens, so they are set untimed
                         // before the first showing.
                         RequestMode = QStringLiteral("SHOW");
                         RequestID = sc.company.staffRequestId;
                     },
                     [](Scene&, Stopwatch&) { ui::showModal(frmRequestDetails); },
                     [](Scene&) { return frmRequestDetails->LabelID->text().isEmpty() ? 0 : 1; },
                     [](Scene& sc) {
                         return fetchAll({QStringLiteral("SELECT R.*, V.VenName, C.CourseTitle FROM M_TRAIN_REQUEST R "
                                                         "LEFT JOIN M_TRAIN_VENDOR V ON V.VenID = R.VendorID "
                                                         "LEFT JOIN M_TRAIN_VENDOR_COURSE C ON C.VenCourseID = "
                                                         "R.CourseID WHERE R.TrainReqID = ?"),
                                          {sc.company.staffRequestId}});
                     },
                     {}}});

    list.push_back({"CoursePicker",
                    {[](Scene&) { frmCourseSelect->EditTitle->clear(); },
                     [](Scene&, Stopwatch&) { ui::showModal(frmCourseSelect); },
                     [](Scene&) { return gridRows(frmCourseSelect->ProfGrid1); },
                     [](Scene&) {
                         return fetchAll({QStringLiteral("SELECT C.*, V.VenName FROM M_TRAIN_VENDOR_COURSE C LEFT JOIN "
                                                         "M_TRAIN_VENDOR V ON V.VenID = C.VenID WHERE C.CourseTitle "
                                                         "LIKE ?"),
                                          {QStringLiteral("%%")}});
                     },
                     {}}});

    list.push_back({"StaffPicker",
                    // The request list's fill collects the staff the picker lists.
                    {[](Scene&) { ui::showModal(frmTrainRequest); },
                     [](Scene&, Stopwatch&) { ui::showModal(frmFindUser); },
                     [](Scene&) { return gridRows(frmFindUser->ProfGrid1); },
                     [](Scene& sc) {
                         const QString m = sc.company.manager;
                         // The bare query leaves out the manager himself and orders the staff by
                         // id, descending.
                         return fetchAll({QStringLiteral("SELECT TheUserid, Surname, FirstName, UserREGION, UserSITE "
                                                         "FROM V_USER_V4 WHERE TheUserid <> ? AND TheUserid IN")
                                              + kStaffOf + QStringLiteral("ORDER BY TheUserid DESC"),
                                          {m, m, m, m}});
                     },
                     {}}});

    list.push_back(
        {"History",
         {[](Scene& sc) { HistoryUserID = sc.company.manager; },
          [](Scene&, Stopwatch&) { ui::showModal(frmHistory); },
          [](Scene&) { return gridRows(frmHistory->ProfGridHistory); },
          [](Scene& sc) {
              return fetchEach(
                  {{QStringLiteral("SELECT H.UserHistoryID, V.VenName, C.CourseTitle, H.ToDate, H.CoursePerc, "
                                   "H.CoursePassed FROM M_TRAIN_USER_HISTORY H "
                                   "LEFT JOIN M_TRAIN_VENDOR V ON V.VenID = H.VenID "
                                   "LEFT JOIN M_TRAIN_VENDOR_COURSE C ON C.VenCourseID = H.VenCourseID "
                                   "WHERE H.TrainUserID = ?"),
                    {sc.company.manager}},
                   {QStringLiteral("SELECT UserInternalHistoryID, CourseTitle, QADate, PercObtained, PassFail "
                                   "FROM M_TRAIN_USER_INTERNAL_HISTORY WHERE TrainUserID = ?"),
                    {sc.company.manager}}});
          },
          {}}});

    // Rows: the record, and the entries of its vendor and course lists.
    list.push_back(
        {"ExternalRecord",
         {[](Scene& sc) {
              // The window opens an existing record for update: the one whose history id the
              // company marked as carrying a certificate.
              TrainHistoryMode = QStringLiteral("UPDATE");
              TrainHistoryID = sc.company.certificateHistoryId;
          },
          [](Scene&, Stopwatch&) { ui::showModal(frmTrainHistory); },
          [](Scene&) {
              // Counts 1 for the record when the label holds its id, plus every entry in the
              // vendor and course lists.
              return (frmTrainHistory->LabelID->text().isEmpty() ? 0 : 1) + frmTrainHistory->ComboVendor->count()
                  + frmTrainHistory->ComboCourse->count();
          },
          [](Scene& sc) {
              int vendor = 0;
              // Column 26 of the record's row is read as bytes. The vendor is taken from column 3
              // of the same row and stays 0 when no row is found. The course list is then fetched
              // for that vendor alone.
              int rows = fetchAll({QStringLiteral("SELECT H.*, V.VenName, C.CourseTitle FROM "
                                                  "M_TRAIN_USER_HISTORY H LEFT JOIN M_TRAIN_VENDOR V ON "
                                                  "V.VenID = H.VenID LEFT JOIN M_TRAIN_VENDOR_COURSE C ON "
                                                  "C.VenCourseID = H.VenCourseID WHERE H.UserHistoryID = ?"),
                                   {sc.company.certificateHistoryId},
                                   26},
                                  [&](TVASKQuery& q) { vendor = q.FieldInteger(3); });
              rows += fetchAll({QStringLiteral("SELECT VenName FROM M_TRAIN_VENDOR"), {}});
              rows += fetchAll(
                  {QStringLiteral("SELECT CourseTitle FROM M_TRAIN_VENDOR_COURSE WHERE VenID = ?"), {vendor}});
              return rows;
          },
          {}}});

    // Rows: the attempt and its questions.
    const auto internalResultRows = [](Scene&) {
        // Counts 1 for the attempt when its id is in the label, plus the result grid's rows less
        // one.
        return (frmInternalHistory->LabelID->text().isEmpty() ? 0 : 1) + frmInternalHistory->ResultGrid->rowCount() - 1;
    };
    const auto internalResultBare = [](Scene& sc) {
        // Fetches the attempt's row, then its questions in the order they were asked.
        return fetchEach(
            {{QStringLiteral("SELECT * FROM M_TRAIN_USER_INTERNAL_HISTORY WHERE UserInternalHistoryID = ?"),
              {sc.company.attemptId}},
             {QStringLiteral("SELECT QuestionAsked, CorrectAnswer, UserAnswer FROM M_TRAIN_USER_INTERNAL_QA WHERE "
                             "UserInternalHistoryID = ? ORDER BY QuestionOrder"),
              {sc.company.attemptId}}});
    };
    list.push_back({"InternalResult",
                    {[](Scene& sc) { InternalHistoryID = sc.company.attemptId; },
                     [](Scene&, Stopwatch&) { ui::showModal(frmInternalHistory); },
                     internalResultRows,
                     internalResultBare,
                     {}}});
    // The showing, and the "Details" tab opened on it: its rows take their heights when they first show.
    list.push_back({"InternalResult/Details",
                    {[](Scene& sc) { InternalHistoryID = sc.company.attemptId; },
                     [](Scene&, Stopwatch&) {
                         // The player runs while the window is open modally and switches to the
                         // second tab before the window closes, so that tab's showing is timed
                         // too.
                         ui::ModalRunner::queuePlayer([](ui::Form*) {
                             frmInternalHistory->pgInternalCourse->setCurrentWidget(frmInternalHistory->TabSheet2);
                         });
                         ui::showModal(frmInternalHistory);
                     },
                     internalResultRows,
                     internalResultBare,
                     {}}});

    list.push_back({"InternalCourseList",
                    {{},
                     [](Scene&, Stopwatch&) { ui::showModal(frmInternalCourseList); },
                     [](Scene&) { return gridRows(frmInternalCourseList->CourseProfGrid); },
                     [](Scene&) {
                         // Fetches every internal course, the same list the course grid shows.
                         return fetchAll({QStringLiteral("SELECT InternalCourseID, CourseCode, CourseTitle, "
                                                         "NumberOfQuestions, PassRate FROM M_TRAINING_INTERNAL_COURSE"),
                                          {}});
                     },
                     {}}});

    // Rows: the questions loaded. The bare query fetches them with their answers and pictures.
    list.push_back({"ExamStart",
                    {[](Scene& sc) { InternalCourseCode = sc.company.examCode; },
                     [](Scene&, Stopwatch&) { ui::showModal(frmInternalCourse); },
                     [](Scene&) { return static_cast<int>(ExamQuestionCount); },
                     [](Scene& sc) {
                         // The course's own row is fetched but not counted. The join below returns
                         // one row per answer.
                         fetchAll({QStringLiteral("SELECT * FROM M_TRAINING_INTERNAL_COURSE WHERE CourseCode = ?"),
                                   {sc.company.examCode}});
                         int questions = 0;
                         int last = -1;
                         fetchAll(
                             {QStringLiteral("SELECT Q.*, A.InternalAnswerID, A.AnswerNumber, A.AnswerText, "
                                             "A.PictureHeight, A.PictureWidth, G.TheFile FROM "
                                             "M_TRAINING_INTERNAL_QUESTIONS Q LEFT JOIN M_TRAINING_INTERNAL_ANSWERS "
                                             "A ON A.InternalQuestionID = Q.InternalQuestionID LEFT JOIN "
                                             "M_TRAINING_INTERNAL_ANSWERS_G G ON G.InternalAnswerID = "
                                             "A.InternalAnswerID WHERE Q.InternalCourseID = ? ORDER BY "
                                             "Q.InternalQuestionID, A.AnswerNumber"),
                              {sc.company.examCourseId},
                              22},
                             [&](TVASKQuery& q) {
                                 // Rows are ordered by question id, so a change in column 1 marks
                                 // a new question: ids 5, 5, 5, 6, 6 count as 2. The initial -1
                                 // ensures the first row always counts.
                                 if (q.FieldInteger(1) != last) {
                                     last = q.FieldInteger(1);
                                     ++questions;
                                 }
                             });
                         return questions;
                     },
                     {}}});

    list.push_back({"Templates",
                    {{},
                     [](Scene&, Stopwatch&) { ui::showModal(frmTemplates); },
                     [](Scene&) { return gridRows(frmTemplates->TempGrid); },
                     [](Scene&) {
                         // Fetches the templates of one system, sorted by name like the window's
                         // grid.
                         return fetchAll({QStringLiteral("SELECT TEMPLATE_NAME, TEMPLATE_CODE, TEMPLATE_NUMBER FROM "
                                                         "M_TDTEMP WHERE TEMPSYSTEM = ? ORDER BY TEMPLATE_NAME"),
                                          {QStringLiteral("TANDREL")}});
                     },
                     {}}});

    // Rows: the course choices of the report's filter.
    list.push_back({"ReportWindow",
                    {{},
                     [](Scene&, Stopwatch&) { ui::showModal(frmReports); },
                     [](Scene&) { return frmReports->cbCourseCode->count(); },
                     [](Scene&) {
                         // Fetches the course choices: the distinct external courses in the
                         // history, then the distinct internal course codes.
                         return fetchEach(
                             {{QStringLiteral("SELECT DISTINCT H.VenCourseID, C.CourseTitle FROM "
                                              "M_TRAIN_USER_HISTORY H LEFT JOIN M_TRAIN_VENDOR_COURSE C ON "
                                              "C.VenCourseID = H.VenCourseID"),
                               {}},
                              {QStringLiteral("SELECT DISTINCT CourseCode FROM M_TRAIN_USER_INTERNAL_HISTORY"), {}}});
                     },
                     {}}});

    // The report of all employees over every date the data holds.
    const auto reportRange = [](Scene& sc) {
        // With today at 2026/03/16 the range runs from 2006/03/16 to 2026/03/16. It covers all
        // employees, with no course filter.
        RepFromDate = sc.company.today.addYears(-20).toString(QStringLiteral("yyyy/MM/dd"));
        RepToDate = sc.company.today.toString(QStringLiteral("yyyy/MM/dd"));
        RepAllEmployees = true;
        RepFilterCourse = false;
        RepCourse.clear();
    };
    list.push_back(
        {"ReportCollection",
         {reportRange,
          [](Scene&, Stopwatch&) { RepEmployee->CollectData(); },
          [](Scene&) { return static_cast<int>(RepEmployee->Items().size()); },
          [](Scene&) {
              return fetchEach(
                  {{QStringLiteral("SELECT V.VenName, C.CourseTitle, H.CoursePerc, H.CoursePassed, "
                                   "H.CourseCategory, H.TrainUserID, U.FirstName, U.Surname, H.FromDate FROM "
                                   "M_TRAIN_USER_HISTORY H LEFT JOIN M_TRAIN_VENDOR V ON V.VenID = H.VenID "
                                   "LEFT JOIN M_TRAIN_VENDOR_COURSE C ON C.VenCourseID = H.VenCourseID "
                                   "LEFT JOIN V_USER_V4 U ON U.TheUserid = H.TrainUserID "
                                   "WHERE H.FromDate >= ? AND H.FromDate <= ?"),
                    {RepFromDate, RepToDate}},
                   {QStringLiteral("SELECT H.CourseCode, H.CourseTitle, H.PercObtained, H.PassFail, I.Category, "
                                   "H.TrainUserID, U.FirstName, U.Surname, H.QADate FROM "
                                   "M_TRAIN_USER_INTERNAL_HISTORY H JOIN M_TRAINING_INTERNAL_COURSE I ON "
                                   "I.InternalCourseID = H.InternalCourseID LEFT JOIN V_USER_V4 U ON "
                                   "U.TheUserid = H.TrainUserID WHERE H.QADate >= ? AND H.QADate <= ?"),
                    {RepFromDate, RepToDate}}});
          },
          {}}});

    list.push_back({"ReportPreparation",
                    {[reportRange](Scene& sc) {
                         // The data is collected once, untimed, so each showing times only the
                         // building of the pages.
                         reportRange(sc);
                         RepEmployee->CollectData();
                     },
                     [](Scene&, Stopwatch&) { RepEmployee->QuickRep1->prepare(); },
                     [](Scene&) { return static_cast<int>(RepEmployee->Items().size()); },
                     {},
                     [](benchmark::State& state) { state.counters["pages"] = RepEmployee->QuickRep1->pageCount(); }}});

    // Rows: the question rows stored. The bare store writes the same rows again in one transaction.
    list.push_back({"ExamStore",
                    {[](Scene& sc) { InternalCourseCode = sc.company.examCode; },
                     [](Scene& sc, Stopwatch& watch) {
                         // The player clicks Start and sets the answers, then times only the
                         // Finish click. Any error that click throws passes through ui::guarded.
                         ui::ModalRunner::queuePlayer([&watch](ui::Form*) {
                             frmInternalCourse->StartButton->click();
                             // Three answers in four right; the fourth picks the next answer.
                             for (size_t i = 0; i < QuestionSet.size(); ++i) {
                                 Ques& q = QuestionSet[i];
                                 // With the correct answer 4 the wrong pick is 1; with 2 it is 3.
                                 q.ChosenNumber = i % 4 == 3 ? q.CorrectNumber % 4 + 1 : q.CorrectNumber;
                             }
                             watch.start();
                             ui::guarded([] { frmInternalCourse->FinishedButtonClick(); });
                             watch.stop();
                         });
                         ui::showModal(frmInternalCourse);
                         // The stored rows are read after the window has closed and outside the
                         // watch, so these statements are not counted for the showing.
                         g_lastRun = readLastRun(sc);
                     },
                     [](Scene&) { return static_cast<int>(g_lastRun.questions.size()); },
                     [](Scene&) { return storeRunAgain(g_lastRun); },
                     {}}});

    return list;
}

// The offscreen platform warns at every showing of a window that it cannot pass on size hints.
QtMessageHandler g_messages = nullptr;

// Other messages go to the handler that was installed before, or to stderr when there was none.
void dropSizeHintWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    if (g_messages)
        g_messages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The program's windows, made once as the program makes them.
void makeWindows()
{
    // Each window is made once, before any benchmark is registered. Every showing reuses the same
    // window, and the rows functions read the state the last showing left in it.
    frmCommon = new TfrmCommon();
    frmTrainCalendar = new TfrmTrainCalendar();
    frmCourseForDay = new TfrmCourseForDay();
    frmMonthSum = new TfrmMonthSum();
    frmTrainRequest = new TfrmTrainRequest();
    frmRequestDetails = new TfrmRequestDetails();
    frmCourseSelect = new TfrmCourseSelect();
    frmHistory = new TfrmHistory();
    frmTrainHistory = new TfrmTrainHistory();
    frmTemplates = new TfrmTemplates();
    frmFindUser = new TfrmFindUser();
    frmInternalCourse = new TfrmInternalCourse();
    // The generator is installed here, before any benchmark opens the exam window.
    frmInternalCourse->SetKeyGenerator(SeededKeyGenerator(20260316));
    frmInternalCourseList = new TfrmInternalCourseList();
    frmReports = new TfrmReports();
    RepEmployee = new TRepEmployee();
    frmInternalHistory = new TfrmInternalHistory();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The handler is installed before QApplication is constructed, so messages from that
    // construction pass through it as well. The earlier handler is kept for forwarding.
    g_messages = qInstallMessageHandler(dropSizeHintWarnings);
    QApplication app(argc, argv);
    // The program's own font, so that the windows lay out as they do for a user.
    QApplication::setFont(QFont(QStringLiteral("Arial"), 8));
    // This reads the benchmark flags from the command line before anything is registered.
    benchmark::Initialize(&argc, argv);

    // Test mode and message recording let the windows open and raise error boxes that errorsShown
    // can read, all without a user.
    ui::ModalRunner::setTestMode(true);
    ui::Messages::startRecording();
    // The temporary folder exists until main returns. WorkFolder ends in a slash.
    QTemporaryDir work;
    WorkFolder = work.path() + u'/';
    // The company's planned courses lie around its "today".
    dates::FixedClock clock(QDateTime(kToday, QTime(10, 0)));
    // The fixed clock is installed before any window is made and removed only after every
    // benchmark has run.
    dates::Clock::install(&clock);
    makeWindows();

    // Each window is registered once per backend, under names such as "History/SQLite". The lambda
    // copies the name and the Window, so it does not depend on the vector that windows() returned.
    for (const auto& [name, window] : windows())
        for (Backend backend : testsupport::allBackends())
            benchmark::RegisterBenchmark((std::string(name) + '/' + testsupport::backendName(backend)).c_str(),
                                         [name = std::string(name), backend, w = window](benchmark::State& state) {
                                             measure(state, name, backend, w);
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Prints the table of every window's last measured run, after the benchmark library's own
    // output.
    printFigures();
    dates::Clock::install(nullptr);
    // The scenes and their connections are closed here, while the QApplication and the work folder
    // still exist.
    g_scenes.clear();
    return 0;
}
