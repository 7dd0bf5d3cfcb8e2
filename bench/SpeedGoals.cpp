// The program's speed goals, measured on this machine and printed with PASS or FAIL; run by hand on a machine that
// does nothing else (the tests, which run on busy machines, assert none of these times):
//
//   vask-speedgoals [report] [pictures] [documents]     (all three without an argument)
//
// report     the training-history report of all employees over 100,000 results (SQLite): its first page shown
//            within 10 s of the click
// pictures   pictures that declare far more than they hold refused within 50 ms, before anything is decoded
// documents  the print form's documents, each in a process of vask-printbench (beside this program), timed from the
//            start of the process to its end: an RTF of 419,000 paragraphs (32 MB) shown whole within the print
//            form's bound of 20 s, and tables nested 30 deep (2.6 KB, whose cost the estimate misses) stopped within
//            two seconds after that bound
//
// One line per goal: "goal NAME: N ms (goal: under M ms) PASS|FAIL"; the exit status is 1 when a goal failed.

#include "data/vGlobalVariables.h"
#include "frame/PrintSetup.h"
#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/report/Preview.h"
#include "platform/ui/Form.h"
#include "platform/ui/Jpeg.h"
#include "platform/ui/Messages.h"
#include "records/remployee.h"
#include "records/reports.h"
#include "support/CompanyData.h"
#include "support/Pictures.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

bool g_failed = false;

void goal(const char* name, qint64 ms, qint64 under, const QString& note = QString())
{
    const bool pass = ms >= 0 && ms < under;
    g_failed = g_failed || !pass;
    std::printf("goal %s: %lld ms (goal: under %lld ms) %s%s%s\n", name, static_cast<long long>(ms),
                static_cast<long long>(under), pass ? "PASS" : "FAIL", note.isEmpty() ? "" : " - ", qPrintable(note));
    std::fflush(stdout);
}

void reportGoal()
{
    testsupport::GlobalDatabase g(testsupport::Backend::SQLite);
    PrintSetup env(g.db());
    const testsupport::CompanySizes s = testsupport::CompanySizes::historyOfAll(100000);
    const QDate today(2026, 3, 16);
    const testsupport::Company company = testsupport::fillCompany(g.db(), s, today);
    dates::FixedClock clock(QDateTime(today, QTime(9, 0)));
    dates::Clock::install(&clock);
    CurrentUserID = company.manager;
    CurrentDisplayName = QStringLiteral("Barbara Boss");
    CurrentSecLvl = 1;
    TRepEmployee rep;
    RepEmployee = &rep;
    TfrmReports window;
    ui::ModalRunner::queuePlayer([](ui::Form*) {});
    ui::showModal(&window);
    window.EditFromDate->setDate(QDate(2000, 1, 1));
    window.EditToDate->setDate(today);
    window.rAllEmployees->click();
    QElapsedTimer timer;
    qint64 firstPage = -1;
    int pages = 0;
    ui::ModalRunner::queuePlayer([&](ui::Form* form) {
        if (auto* preview = dynamic_cast<report::PreviewForm*>(form)) {
            firstPage = timer.elapsed();
            pages = preview->report()->pageCount();
        }
    });
    timer.start();
    window.Button1->click();
    dates::Clock::install(nullptr);
    RepEmployee = nullptr;
    goal("report-first-page-of-100000-results", firstPage, 10000, QStringLiteral("%1 pages").arg(pages));
}

void picturesGoal()
{
    const auto refusedWithin = [](const char* name, const std::function<void()>& decode) {
        QElapsedTimer timer;
        timer.start();
        QString outcome = QStringLiteral("shown, not refused");
        try {
            decode();
        } catch (const vask::Error& e) {
            outcome = e.message();
        }
        goal(name, timer.elapsed(), 50, outcome);
    };
    const QByteArray progressive = testsupport::progressiveJpeg(256, 256);
    const QByteArray declaring = testsupport::withDeclaredSize(progressive, 30000, 30000);
    refusedWithin("jpeg-declaring-30000x30000-refused", [&] {
        ui::decodeJpegFor(declaring, {QSize(320, 240), ui::PictureFit::Stretch});
    });
    const QByteArray paletteBomb = testsupport::pngBomb(8000, 8000, 3);
    refusedWithin("png-palette-bomb-8000x8000-refused", [&] {
        ui::decodePictureFor(paletteBomb, {QSize(500, 500), ui::PictureFit::Stretch});
    });
}

// The whole of a process of vask-printbench, from its start to its end.
qint64 printBench(const QStringList& arguments, QString& output)
{
    const QString program
        = QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/vask-printbench")).absoluteFilePath();
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        output = QStringLiteral("vask-printbench did not end");
        return -1;
    }
    const qint64 ms = timer.elapsed();
    output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed().section(u'\n', -1);
    return process.exitCode() == 0 ? ms : -1;
}

void documentsGoal()
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        QStringList make;
        qint64 under;
    } cases[] = {
        {"document-rtf-of-419000-paragraphs-shown", {QStringLiteral("rtf"), QStringLiteral("419000")}, 20000},
        {"document-tables-nested-30-deep-refused", {QStringLiteral("nested"), QStringLiteral("30")}, 22000},
    };
    for (const auto& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".rtf"));
        QString output;
        if (printBench(QStringList {QStringLiteral("make")} + c.make + QStringList {file}, output) < 0) {
            goal(c.name, -1, c.under, QStringLiteral("the document could not be made: ") + output);
            continue;
        }
        const qint64 ms = printBench({QStringLiteral("document"), file}, output);
        goal(c.name, ms, c.under, output);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::ModalRunner::setTestMode(true);
    ui::Messages::startRecording();
    ui::limitPictureReaders();
    QStringList wanted = app.arguments().mid(1);
    if (wanted.isEmpty())
        wanted = {QStringLiteral("report"), QStringLiteral("pictures"), QStringLiteral("documents")};
    for (const QString& what : wanted) {
        if (what == QStringLiteral("report"))
            reportGoal();
        else if (what == QStringLiteral("pictures"))
            picturesGoal();
        else if (what == QStringLiteral("documents"))
            documentsGoal();
        else {
            std::fprintf(stderr, "usage: vask-speedgoals [report] [pictures] [documents]\n");
            return 2;
        }
    }
    return g_failed ? 1 : 0;
}
