// Long reports and big documents, measured by hand: time and peak memory of the training-history report and of
// the print forms' documents. Each run is one process, so that its peak memory is its own:
//
//   vask-printbench report ROWS [pdf]     the report of all employees over ROWS history rows (SQLite), shown in
//                                         the preview; with pdf also printed to a PDF file
//   vask-printbench document FILE [P|L] [TIMES]
//                                         a stored document previewed through the print form (TIMES in a row)
//   vask-printbench make KIND N [M] FILE  writes a test document: rtf N (paragraphs), table N M (rows, cells),
//                                         rows N (rows of a two-column table), cells N (one row of N cells),
//                                         breaks N (one paragraph of N lines), colspan N (N rows of a cell
//                                         spanning 65,000 columns), nested N (tables N deep), word N (one word)
//
// Each run prints its figures on one line: times in milliseconds from the click, the pages, and the peak resident
// memory of the process (VmHWM) with the memory it had before the click. With VASK_PRINTBENCH_SHOTS set to a
// folder, the preview window and its first and last pages are saved there as pictures (and a short document as a
// PDF file).

#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "frame/PrintL3.h"
#include "frame/PrintL3Landscape.h"
#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/report/Preview.h"
#include "platform/ui/Form.h"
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
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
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
    std::fprintf(stderr, "usage: vask-printbench report ROWS [pdf] | document FILE [P|L] [TIMES] | make KIND N [M] FILE\n");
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

int runDocument(const QString& file, bool portrait, int times)
{
    const QString folder = qEnvironmentVariable("VASK_PRINTBENCH_SHOTS");
    const QString base = QFileInfo(file).completeBaseName();
    std::unique_ptr<ProgressShot> progress;
    if (!folder.isEmpty() && QDir().mkpath(folder))
        progress = std::make_unique<ProgressShot>(folder + u'/' + base + QStringLiteral("-progress.png"));
    TfrmPrintL3 portraitForm;
    TfrmPrintL3Landscape landscapeForm;
    TPrintFormBase* form = portrait ? static_cast<TPrintFormBase*>(&portraitForm) : &landscapeForm;
    for (int run = 1; run <= times; ++run) {
    const double before = testsupport::residentMb();
    QElapsedTimer timer;
    timer.start();
    form->SetupHeader(QStringLiteral("Measured document"), QStringLiteral("1"), QString(), QString(),
                      QStringLiteral("AAA-BBB-CCC-1"), QString(), QString(), QString(), QString(),
                      portrait ? QStringLiteral("P") : QStringLiteral("L"));
    const bool loaded = form->QRRichView1->loadFile(file);
    const qint64 loadMs = timer.elapsed();
    qint64 shown = -1;
    int pages = 0;
    const double afterLoad = testsupport::residentMb();
    double afterLayout = -1, afterPrepare = -1;
    qint64 layoutMs = -1, prepareMs = -1;
    if (loaded) {
        form->QRRichView1->layoutHeight();
        afterLayout = testsupport::residentMb();
        layoutMs = timer.elapsed();
        form->QuickRep1->prepare();
        // The page total, as the templates window writes it.
        form->QRLabelPages->caption = QStringLiteral(" of ") + QString::number(form->QuickRep1->pageCount());
        afterPrepare = testsupport::residentMb();
        prepareMs = timer.elapsed();
        ui::ModalRunner::queuePlayer([&](ui::Form* f) {
            if (auto* preview = dynamic_cast<report::PreviewForm*>(f)) {
                shown = timer.elapsed();
                pages = preview->report()->pageCount();
                shots(preview, QFileInfo(file).completeBaseName());
            }
        });
        form->QuickRep1->preview();
    }
    std::printf("document file=%s loaded=%d load-ms=%lld layout-ms=%lld prepared-ms=%lld first-page-ms=%lld "
                "pages=%d page-kb=%lld rss-before-mb=%.0f loaded-mb=%.0f laid-out-mb=%.0f prepared-mb=%.0f "
                "peak-mb=%.0f\n",
                qPrintable(QFileInfo(file).fileName()), loaded, static_cast<long long>(loadMs),
                static_cast<long long>(layoutMs), static_cast<long long>(prepareMs), static_cast<long long>(shown),
                pages, static_cast<long long>(form->QuickRep1->pageBytes() / 1024), before, afterLoad, afterLayout,
                afterPrepare, testsupport::peakMb());
    if (!loaded) {
        std::printf("  reason: %s\n", qPrintable(form->QRRichView1->errorText()));
        if (progress)
            refusalShot(form->QRRichView1->errorText(), folder + u'/' + base + QStringLiteral("-refused.png"));
    }
    std::fflush(stdout);
    }
    for (const auto& m : ui::Messages::recorded())
        std::printf("  message: %s\n", qPrintable(m.text));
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
    if (args.value(0) == QStringLiteral("make") && args.size() >= 4) {
        const bool two = args[1] == QStringLiteral("table");
        return make(args[1], args[2].toInt(), two ? args[3].toInt() : 0, args.value(two ? 4 : 3));
    }
    return usage();
}
