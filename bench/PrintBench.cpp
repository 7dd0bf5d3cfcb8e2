// Long reports and big documents, measured by hand: time and peak memory of the training-history report and of
// the print forms' documents. Each run is one process, so that its peak memory is its own:
//
//   vask-printbench report ROWS [pdf]     the report of all employees over ROWS history rows (SQLite), shown in
//                                         the preview; with pdf also printed to a PDF file
//   vask-printbench document FILE [P|L] [TIMES]
//                                         a stored document previewed through the print form (TIMES in a row)
//   vask-printbench paths FILE|FOLDER... [P|L] [ROUNDS]
//                                         each document (each .rtf, .htm, .html and .txt of a folder) previewed both
//                                         ways, in turn, ROUNDS times (3 unless given): laid out in the program's own
//                                         process and in the worker process the print forms use; prints a table of
//                                         the time to the first page and the peak memory of each, side by side
//                                         (VASK_PRINTBENCH_BEFORE=BENCH: an earlier build's bench for the first)
//   vask-printbench shapes [SECONDS]      the costly shapes of document the bounds are for, each shown or refused
//                                         with the print form's own bounds (the time bound SECONDS when given): the
//                                         time to the answer and the peak memory of the program and its worker
//   vask-printbench make KIND N [M] FILE  writes a test document: rtf N (paragraphs), table N M (rows, cells),
//                                         rows N (rows of a two-column table), cells N (one row of N cells),
//                                         breaks N (one paragraph of N lines), colspan N (N rows of a cell
//                                         spanning 65,000 columns), nested N (tables N deep), word N (one word)
//
// Each run prints its figures on one line: times in milliseconds from the click, the pages, and the peak resident
// memory of the process (VmHWM) with the memory it had before the click, and the peak of the document's worker.
// The first page counts as shown once it is drawn. With VASK_PRINTBENCH_SHOTS set to a folder, the preview window
// and its first and last pages are saved there as pictures (and a short document as a PDF file).

#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "frame/PrintL3.h"
#include "frame/PrintL3Landscape.h"
#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/report/Preview.h"
#include "platform/richdoc/WorkerDocument.h"
#include "platform/ui/Form.h"
#include "platform/ui/KeepPainted.h"
#include "platform/ui/Messages.h"
#include "records/remployee.h"
#include "records/reports.h"
#include "support/CompanyData.h"
#include "support/ProcessMemory.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

namespace {

// Saves the preview window and its first and last pages when asked to.
void shots(report::PreviewForm* preview, const QString& name)
{
    const QString folder = qEnvironmentVariable("VASK_PRINTBENCH_SHOTS");
    if (folder.isEmpty())
        return;
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make the folder %s for the pictures; none saved\n", qPrintable(folder));
        return;
    }
    preview->resize(900, 1000);
    preview->grab().save(folder + u'/' + name + QStringLiteral("-preview.png"));
    const int last = preview->report()->pageCount() - 1;
    report::renderPage(preview->report()->page(0), 96).save(folder + u'/' + name + QStringLiteral("-first.png"));
    report::renderPage(preview->report()->page(last), 96).save(folder + u'/' + name + QStringLiteral("-last.png"));
    if (last < 50) {
        try {
            preview->report()->printToPdf(folder + u'/' + name + QStringLiteral(".pdf"));
        } catch (const vask::Error& error) {
            std::fprintf(stderr, "the PDF file was not written: %s\n", qPrintable(error.message()));
        }
    }
}

int usage()
{
    std::fprintf(stderr, "usage: vask-printbench report ROWS [pdf] | document FILE [P|L] [TIMES] | paths FILE|FOLDER... "
                         "[P|L] [ROUNDS] | shapes [SECONDS] | make KIND N [M] FILE\n");
    return 2;
}

int runReport(int rows, bool pdf)
{
    const testsupport::CompanySizes s = testsupport::CompanySizes::historyOfAll(rows);
    const QDate today(2026, 3, 16);
    testsupport::GlobalDatabase g(testsupport::Backend::SQLite);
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

    const double before = testsupport::residentMb();
    QElapsedTimer timer;
    qint64 shown = -1, printed = -1;
    int pages = 0, lines = 0;
    QTemporaryDir dir;
    ui::ModalRunner::queuePlayer([&](ui::Form* form) {
        auto* preview = dynamic_cast<report::PreviewForm*>(form);
        if (!preview)
            return;
        shown = timer.elapsed();
        pages = preview->report()->pageCount();
        for (int i = 0; i < pages; ++i)
            lines += int(preview->report()->page(i).all(QStringLiteral("QRUser")).size());
        shots(preview, QStringLiteral("report"));
        if (pdf) {
            report::PreviewForm::setPrinterChooser([&](QPrinter& printer) {
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(dir.filePath(QStringLiteral("report.pdf")));
                return true;
            });
            QElapsedTimer print;
            print.start();
            preview->PrintButton->click();
            printed = print.elapsed();
        }
    });
    timer.start();
    window.Button1->click();
    const qint64 total = timer.elapsed();
    std::printf("report rows=%d items=%zu lines=%d pages=%d first-page-ms=%lld total-ms=%lld print-ms=%lld "
                "rss-before-mb=%.0f peak-mb=%.0f messages=%lld\n",
                rows, rep.Items().size(), lines, pages, static_cast<long long>(shown), static_cast<long long>(total),
                static_cast<long long>(printed), before, testsupport::peakMb(),
                static_cast<long long>(ui::Messages::recorded().size()));
    for (const auto& m : ui::Messages::recorded())
        std::printf("  message: %s\n", qPrintable(m.text));
    dates::Clock::install(nullptr);
    return 0;
}

// With VASK_PRINTBENCH_SHOTS set: the progress window as it stands after about three seconds of a long load
// (VASK_PRINTBENCH_SHOT_AT milliseconds when set).
class ProgressShot final : public QObject
{
public:
    explicit ProgressShot(QString path)
        : m_path(std::move(path))
    {
        m_clock.start();
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        static const int at = qEnvironmentVariableIsSet("VASK_PRINTBENCH_SHOT_AT")
            ? qEnvironmentVariableIntValue("VASK_PRINTBENCH_SHOT_AT")
            : 3000;
        if (!m_done && event->type() == QEvent::UpdateRequest && m_clock.elapsed() > at
            && watched->objectName() == QStringLiteral("frmBusy")) {
            m_done = true;
            static_cast<QWidget*>(watched)->grab().save(m_path);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_path;
    QElapsedTimer m_clock;
    bool m_done = false;
};

// The refusal as the program shows it: "Error Loading document", a blank line and the reason.
void refusalShot(const QString& reason, const QString& path)
{
    ui::Messages::stopRecording();
    QTimer::singleShot(500, [path] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->grab().save(path);
            box->close();
        }
    });
    ui::Messages::plain(QStringLiteral("Error Loading document\n\n") + reason);
    ui::Messages::startRecording();
}

// One preview of a document through the print form, as the templates window makes it, measured.
struct Preview
{
    bool loaded = false;
    qint64 loadMs = -1, layoutMs = -1, prepareMs = -1, firstPageMs = -1;
    int pages = 0;
    qint64 pageKb = 0;
    double before = 0, afterLoad = -1, afterLayout = -1, afterPrepare = -1;
    double programPeakMb = 0; // the program's peak since the process started, or since reset
    double workerPeakMb = 0; // the worker's, when the document had one
    double workerPrivateMb = 0; // of it, what the worker held of its own (the rest is its libraries, shared)
    qint64 workerCpuMs = 0;
    QString reason;
};

richdoc::WorkerProcess::Stats workerStats(TPrintFormBase* form)
{
    const auto worker = std::dynamic_pointer_cast<richdoc::WorkerDocument>(form->QRRichView1->document());
    return worker ? worker->workerStats() : richdoc::WorkerProcess::Stats {};
}

Preview previewOnce(TPrintFormBase* form, const QString& file, bool portrait, const QString& shotsName)
{
    Preview m;
    m.before = testsupport::residentMb();
    QElapsedTimer timer;
    timer.start();
    form->SetupHeader(QStringLiteral("Measured document"), QStringLiteral("1"), QString(), QString(),
                      QStringLiteral("AAA-BBB-CCC-1"), QString(), QString(), QString(), QString(),
                      portrait ? QStringLiteral("P") : QStringLiteral("L"));
    m.loaded = form->QRRichView1->loadFile(file);
    m.loadMs = timer.elapsed();
    m.afterLoad = testsupport::residentMb();
    if (m.loaded) {
        form->QRRichView1->layoutHeight();
        m.afterLayout = testsupport::residentMb();
        m.layoutMs = timer.elapsed();
        form->QuickRep1->prepare();
        // The page total, as the templates window writes it.
        form->QRLabelPages->caption = QStringLiteral(" of ") + QString::number(form->QuickRep1->pageCount());
        m.afterPrepare = testsupport::residentMb();
        m.prepareMs = timer.elapsed();
        ui::ModalRunner::queuePlayer([&](ui::Form* f) {
            if (auto* preview = dynamic_cast<report::PreviewForm*>(f)) {
                // Shown once the first page is drawn.
                report::renderPage(preview->report()->page(0), 96);
                m.firstPageMs = timer.elapsed();
                m.pages = preview->report()->pageCount();
                if (!shotsName.isEmpty())
                    shots(preview, shotsName);
            }
        });
        form->QuickRep1->preview();
    } else {
        m.reason = form->QRRichView1->errorText();
    }
    m.pageKb = form->QuickRep1->pageBytes() / 1024;
    m.programPeakMb = testsupport::peakMb();
    const richdoc::WorkerProcess::Stats worker = workerStats(form);
    m.workerPeakMb = double(worker.peakResident) / (1024 * 1024);
    m.workerPrivateMb = double(worker.peakPrivate) / (1024 * 1024);
    m.workerCpuMs = worker.cpuMilliseconds;
    return m;
}

int runDocument(const QString& file, bool portrait, int times)
{
    const QString folder = qEnvironmentVariable("VASK_PRINTBENCH_SHOTS");
    const QString base = QFileInfo(file).completeBaseName();
    std::unique_ptr<ProgressShot> progress;
    if (!folder.isEmpty() && QDir().mkpath(folder))
        progress = std::make_unique<ProgressShot>(folder + u'/' + base + QStringLiteral("-progress.png"));
    // As the paths command runs it: the document laid out in the program itself or in the worker, a second after the
    // print form is made.
    const QString path = qEnvironmentVariable("VASK_PRINTBENCH_PATH");
    richdoc::RichView::setInProcess(path == QStringLiteral("program"));
    TfrmPrintL3 portraitForm;
    TfrmPrintL3Landscape landscapeForm;
    TPrintFormBase* form = portrait ? static_cast<TPrintFormBase*>(&portraitForm) : &landscapeForm;
    if (!path.isEmpty())
        ui::keepPainted(1000);
    for (int run = 1; run <= times; ++run) {
        const Preview m = previewOnce(form, file, portrait, base);
        std::printf("document file=%s loaded=%d load-ms=%lld layout-ms=%lld prepared-ms=%lld first-page-ms=%lld "
                    "pages=%d page-kb=%lld rss-before-mb=%.0f loaded-mb=%.0f laid-out-mb=%.0f prepared-mb=%.0f "
                    "peak-mb=%.0f worker-peak-mb=%.0f worker-own-mb=%.0f worker-cpu-ms=%lld\n",
                    qPrintable(QFileInfo(file).fileName()), m.loaded, static_cast<long long>(m.loadMs),
                    static_cast<long long>(m.layoutMs), static_cast<long long>(m.prepareMs),
                    static_cast<long long>(m.firstPageMs), m.pages, static_cast<long long>(m.pageKb), m.before,
                    m.afterLoad, m.afterLayout, m.afterPrepare, m.programPeakMb, m.workerPeakMb, m.workerPrivateMb,
                    static_cast<long long>(m.workerCpuMs));
        if (!m.loaded) {
            std::printf("  reason: %s\n", qPrintable(m.reason));
            if (progress)
                refusalShot(m.reason, folder + u'/' + base + QStringLiteral("-refused.png"));
        }
        std::fflush(stdout);
    }
    for (const auto& msg : ui::Messages::recorded())
        std::printf("  message: %s\n", qPrintable(msg.text));
    return 0;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One value of a document line ("first-page-ms=12"), -1 when absent.
double field(const QString& line, const QString& name)
{
    const qsizetype at = line.indexOf(u' ' + name + u'=');
    if (at < 0)
        return -1;
    const qsizetype from = at + name.size() + 2;
    const qsizetype end = line.indexOf(u' ', from);
    return line.mid(from, end < 0 ? -1 : end - from).toDouble();
}

// Both ways of laying a document out, side by side: in the program's own process (as the print forms did before
// the worker) and in the worker. Each preview is a process of its own (this program, run again for one document),
// as a user's first document after the program started: its time to the first page and its memory at the highest,
// the program's peak plus, for the worker, the most the worker held of its own (its libraries' pages are the
// program's, counted once with it). Both wait a second after the print form is made, as a user would before the
// click: the worker the print forms take is then started and waiting. With VASK_PRINTBENCH_BEFORE naming the bench
// of an earlier build, that build's print form is the program's side (its document command the same).
int runPaths(const QStringList& inputs, bool portrait, int rounds)
{
    QStringList files;
    for (const QString& input : inputs) {
        if (QFileInfo(input).isDir()) {
            for (const QString& name : QDir(input).entryList({QStringLiteral("*.rtf"), QStringLiteral("*.htm"),
                                                              QStringLiteral("*.html"), QStringLiteral("*.txt")},
                                                             QDir::Files, QDir::Name))
                files << QDir(input).filePath(name);
        } else {
            files << input;
        }
    }
    struct Side
    {
        std::vector<double> ms, mb;
        bool loaded = true;
        QString reason;
    };
    const auto once = [&](const QString& file, bool inProcess, Side& side, int& pages) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VASK_PRINTBENCH_PATH"), inProcess ? QStringLiteral("program") : QStringLiteral("worker"));
        env.remove(QStringLiteral("VASK_PRINTBENCH_SHOTS"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The program before the worker, when named, for the program's side.
        const QString before = qEnvironmentVariable("VASK_PRINTBENCH_BEFORE");
        child.start(inProcess && !before.isEmpty() ? before : QCoreApplication::applicationFilePath(),
                    {QStringLiteral("document"), file, portrait ? QStringLiteral("P") : QStringLiteral("L")});
        child.waitForFinished(600000);
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString line = out.section(u'\n', 0, 0);
        const bool loaded = field(line, QStringLiteral("loaded")) == 1;
        side.loaded = side.loaded && loaded;
        if (!loaded)
            side.reason = out.section(QStringLiteral("reason: "), 1).section(u'\n', 0, 0);
        side.ms.push_back(field(line, loaded ? QStringLiteral("first-page-ms") : QStringLiteral("load-ms")));
        side.mb.push_back(field(line, QStringLiteral("peak-mb")) + (inProcess ? 0 : field(line, QStringLiteral("worker-own-mb"))));
        pages = std::max(pages, int(field(line, QStringLiteral("pages"))));
    };
    std::printf("| document | pages | first page, in the program (ms) | first page, worker (ms) | time ratio | peak, in "
                "the program (MB) | peak, program + worker (MB) | memory ratio |\n|---|---|---|---|---|---|---|---|\n");
    for (const QString& file : files) {
        Side inProcess, worker;
        int pages = 0;
        for (int round = 0; round < rounds; ++round)
            for (bool local : {round % 2 == 0, round % 2 != 0})
                once(file, local, local ? inProcess : worker, pages);
        const double ms0 = median(inProcess.ms), ms1 = median(worker.ms);
        const double mb0 = median(inProcess.mb), mb1 = median(worker.mb);
        std::printf("| %s | %s | %.0f | %.0f | %.2f | %.0f | %.0f | %.2f |\n", qPrintable(QFileInfo(file).fileName()),
                    worker.loaded ? qPrintable(QString::number(pages)) : "refused", ms0, ms1, ms0 > 0 ? ms1 / ms0 : 0,
                    mb0, mb1, mb0 > 0 ? mb1 / mb0 : 0);
        if (!worker.loaded || !inProcess.loaded)
            std::printf("|  | in the program: %s; in the worker: %s |  |  |  |  |  |  |\n",
                        qPrintable(inProcess.reason), qPrintable(worker.reason));
        std::fflush(stdout);
    }
    return 0;
}

QByteArray repeated(const QByteArray& part, int times)
{
    QByteArray out;
    out.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// The shapes of document whose cost lies inside Qt's layout, each previewed with the print form's own bounds: the
// goal is an answer (shown or refused with the reason) within 25 seconds and 600 MB for all processes together.
int runShapes(int seconds)
{
    if (seconds > 0)
        richdoc::setLimits({richdoc::MaxLayoutBytes, qint64(seconds) * 1000, true});
    const auto html = [](const QByteArray& body) { return "<html><body>" + body + "</body></html>"; };
    QTemporaryDir dir;
    QFile picture(dir.filePath(QStringLiteral("local.png")));
    if (picture.open(QIODevice::WriteOnly)) {
        QImage red(200, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        red.save(&picture, "PNG");
        picture.close();
    }
    const std::vector<std::pair<const char*, QByteArray>> shapes = {
        {"a table cell padded by 100,000,000 px", html("<table><tr><td style=\"padding:100000000px\">x</td></tr></table>")},
        {"100,000 words at font-size 10,000 px", html("<p style=\"font-size:10000px\">" + repeated("word ", 100000) + "</p>")},
        {"RTF paragraph of 540,000 \\line", "{\\rtf1 " + repeated("ab\\line ", 540000) + "}"},
        {"<b> nested 30,000 deep", html(repeated("<b>", 30000) + "deep")},
        {"<b> nested 60,000 deep", html(repeated("<b>", 60000) + "deep")},
        {"RTF of 300,000 \\page", "{\\rtf1 first" + repeated("\\page\\par ", 300000) + "last}"},
        {"margin-top 100,000,000 px", html("<p style=\"margin-top:100000000px\">below the margin</p>")},
        {"a local picture by its file name", html("<p><img src=\"" + picture.fileName().toUtf8() + "\"></p>")},
        {"tables nested 18 deep", [&] {
             QByteArray body;
             for (int i = 0; i < 18; ++i)
                 body += "<table border=1><tr><td>level " + QByteArray::number(i + 1);
             for (int i = 0; i < 18; ++i)
                 body += "</td><td>beside</td></tr></table>";
             return html(body);
         }()},
    };
    TfrmPrintL3 form;
    std::printf("bounds: %lld s, %lld MB\n| document | answer | time (ms) | peak, program (MB) | peak, worker (MB) | "
                "peak, all (MB) | worker processor (ms) |\n|---|---|---|---|---|---|---|\n",
                static_cast<long long>(richdoc::limits().milliseconds / 1000),
                static_cast<long long>(richdoc::limits().bytes / (1024 * 1024)));
    for (const auto& [name, data] : shapes) {
        const QString file = dir.filePath(QStringLiteral("shape.doc"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
            return 1;
        f.close();
        form.QuickRep1->releasePages();
        form.QRRichView1->loadData(QByteArray("x"));
        testsupport::resetPeakMemory();
        const Preview m = previewOnce(&form, file, true, QString());
        const qint64 ms = m.loaded ? m.firstPageMs : m.loadMs;
        std::printf("| %s | %s | %lld | %.0f | %.0f | %.0f | %lld |\n", name,
                    m.loaded ? qPrintable(QStringLiteral("shown, %1 pages").arg(m.pages))
                             : qPrintable(QStringLiteral("refused: ") + m.reason),
                    static_cast<long long>(ms), m.programPeakMb, m.workerPeakMb, m.programPeakMb + m.workerPeakMb,
                    static_cast<long long>(m.workerCpuMs));
        std::fflush(stdout);
    }
    return 0;
}

int make(const QString& kind, int n, int m, const QString& file)
{
    QByteArray out;
    if (kind == QStringLiteral("rtf")) {
        out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n";
        for (int i = 1; i <= n; ++i)
            out += "{\\pard\\sa60 Step " + QByteArray::number(i)
                + " of the procedure, done as it says, then checked.\\par}\n";
        out += "}";
    } else if (kind == QStringLiteral("table")) {
        out = "<html><body><table border=1>\n";
        for (int r = 0; r < n; ++r) {
            out += "<tr>";
            for (int c = 0; c < m; ++c)
                out += "<td>" + QByteArray::number(1000 + c) + "</td>";
            out += "</tr>\n";
        }
        out += "</table></body></html>";
    } else if (kind == QStringLiteral("rows")) {
        out = "<html><body><table border=1>\n";
        for (int r = 0; r < n; ++r)
            out += "<tr><td>Row " + QByteArray::number(r + 1) + "</td><td>checked</td></tr>\n";
        out += "</table></body></html>";
    } else if (kind == QStringLiteral("breaks")) {
        out = "<html><body>";
        for (int i = 0; i < n; ++i)
            out += "ab<br>";
        out += "</body></html>";
    } else if (kind == QStringLiteral("colspan")) {
        out = "<html><body><table border=1>";
        for (int r = 0; r < n; ++r)
            out += "<tr><td colspan=65000>a</td><td>b</td></tr>";
        out += "</table></body></html>";
    } else if (kind == QStringLiteral("nested")) {
        out = "<html><body>";
        for (int i = 0; i < n; ++i)
            out += "<table border=1><tr><td>level " + QByteArray::number(i + 1) + " of the nested tables";
        for (int i = 0; i < n; ++i)
            out += "</td><td>beside</td></tr></table>";
        out += "</body></html>";
    } else if (kind == QStringLiteral("word")) {
        out = QByteArray(n, 'w');
    } else if (kind == QStringLiteral("cells")) {
        out = "<html><body><table border=1><tr>";
        for (int c = 0; c < n; ++c)
            out += "<td>x</td>";
        out += "</tr></table></body></html>";
    } else {
        return usage();
    }
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        return 1;
    std::printf("%s: %lld bytes\n", qPrintable(file), static_cast<long long>(out.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::ModalRunner::setTestMode(true);
    ui::Messages::startRecording();
    // To try the bounds watched during the layout alone: VASK_PRINTBENCH_NO_ESTIMATE=1 lets every document past the
    // estimate.
    if (qEnvironmentVariableIntValue("VASK_PRINTBENCH_NO_ESTIMATE") == 1) {
        richdoc::Limits l = richdoc::limits();
        l.estimate = false;
        richdoc::setLimits(l);
    }
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QStringLiteral("report") && args.size() >= 2)
        return runReport(args[1].toInt(), args.value(2) == QStringLiteral("pdf"));
    if (args.value(0) == QStringLiteral("document") && args.size() >= 2)
        return runDocument(args[1], args.value(2) != QStringLiteral("L"), std::max(1, args.value(3).toInt()));
    if (args.value(0) == QStringLiteral("paths") && args.size() >= 2) {
        QStringList inputs = args.mid(1);
        int rounds = 3;
        bool portrait = true;
        while (!inputs.isEmpty() && !QFileInfo::exists(inputs.last())) {
            const QString last = inputs.takeLast();
            if (last == QStringLiteral("L") || last == QStringLiteral("P"))
                portrait = last == QStringLiteral("P");
            else
                rounds = std::max(1, last.toInt());
        }
        return runPaths(inputs, portrait, rounds);
    }
    if (args.value(0) == QStringLiteral("shapes"))
        return runShapes(args.value(1).toInt());
    if (args.value(0) == QStringLiteral("make") && args.size() >= 4) {
        const bool two = args[1] == QStringLiteral("table");
        return make(args[1], args[2].toInt(), two ? args[3].toInt() : 0, args.value(two ? 4 : 3));
    }
    return usage();
}
