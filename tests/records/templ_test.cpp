/*
 * Tests the templates window. It lists the TANDREL rows of M_TDTEMP, and its Button2 ("Print
 * Preview") looks up the selected template's document in V_PROC_V4 and writes it to the work
 * folder as HEPROC.<ext>. RTF documents are previewed on the portrait or landscape print form;
 * other file types go to a word processor through wordproc automation. The fixture runs once per
 * database backend and sets up globals: a fixed clock, WorkFolder, and the print-form pointers.
 * Modal forms are answered by players queued on ui::ModalRunner, and ui::Messages records what the
 * user would be told, so each test can check it.
 */
#include "data/vGlobalVariables.h"
#include "frame/PrintL3.h"
#include "frame/PrintL3Landscape.h"
#include "frame/PrintSetup.h"
#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/grid/ListGrid.h"
#include "platform/report/Preview.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "platform/wordproc/WordLayout.h"
#include "records/templ.h"
#include "support/CpuTime.h"
#include "support/TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// The whole text the window gives for any document it refuses before writing; tests compare
// recorded messages against it exactly.
const QString CannotPrint = QStringLiteral("There is a problem with this template. Cannot print.");

// Builds an RTF body of a bold "Purpose" line followed by `paragraphs` numbered "Step i of the
// procedure." paragraphs. Sixty paragraphs fill more than one page on the landscape form, and the
// tests compare the written work file with this output byte for byte.
QByteArray rtfDocument(int paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\pard\\b Purpose\\b0\\par}";
    for (int i = 1; i <= paragraphs; ++i)
        rtf += "{\\pard\\sa120 Step " + QByteArray::number(i) + " of the procedure.\\par}";
    // Closes the rtf1 group opened at the start, so the document stays balanced whatever the
    // paragraph count.
    return rtf + "}";
}

// Members are built in declaration order: the database comes before env, which reads g.db(). The
// clock and the forms also exist before SetUp publishes them through globals, and they are
// destroyed only after TearDown has withdrawn them.
class Templates : public ::testing::TestWithParam<Backend>
{
protected:
    GlobalDatabase g {GetParam()};
    PrintSetup env {g.db()};
    // Each test gets its own empty temporary folder, removed with the fixture, so workFiles() sees
    // only what that test wrote.
    QTemporaryDir work;
    // Installed as the global clock in SetUp, so anything the window dates comes out the same on
    // every run.
    dates::FixedClock clock {QDateTime(QDate(2026, 5, 13), QTime(10, 0))};
    TfrmPrintL3 portrait;
    TfrmPrintL3Landscape landscape;
    TfrmTemplates window;

    void SetUp() override
    {
        // Installed before the window is shown, so any date or time the window reads during
        // loading comes from the fixed clock.
        dates::Clock::install(&clock);
        // The trailing slash matters because file names are appended straight to WorkFolder, as in
        // WorkFolder + "HEPROC.RVF".
        WorkFolder = work.path() + u'/';
        // The window reaches the print forms only through these globals, so pointing them at
        // fixture members lets each test start with fresh forms.
        frmPrintL3 = &portrait;
        frmPrintL3Landscape = &landscape;
        // Recorded messages, shown forms and queued players are process-wide, so leftovers from an
        // earlier test would otherwise be seen here.
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearShown();
        ui::ModalRunner::clearPlayers();
    }
    void TearDown() override
    {
        // Withdraws every global that points at fixture members before those members are
        // destroyed.
        dates::Clock::install(nullptr);
        frmPrintL3 = nullptr;
        frmPrintL3Landscape = nullptr;
    }

    // Values are bound in M_TDTEMP column order: name, code, number, system. The default system is
    // the one the window lists; a template of any other system is left out of the grid.
    void addTemplate(const QString& name, const QString& code, int number,
                     const QString& system = QStringLiteral("TANDREL"))
    {
        g.db().exec(QStringLiteral("INSERT INTO M_TDTEMP VALUES (?, ?, ?, ?)"), {name, code, number, system});
    }
    // Inserts one procedure document whose header fields are fixed. The same text goes into both
    // effdate and revdate. prn_UseProcSettings is 'N', so the global margins apply unless a test
    // updates the row.
    void addDocument(const QString& key, const QString& title, const QString& orientation, const QString& fileType,
                     const QVariant& data, const QString& effdate = QStringLiteral("2026/01/15 08:00"))
    {
        g.db().exec(QStringLiteral("INSERT INTO V_PROC_V4 (FullKey, Title, hdr1, hdr2, RevNo, effdate, revdate, "
                                   "PrepBy, AppBy, Orientation, TheFileType, prn_UseProcSettings, TheFileData) "
                                   "VALUES (?, ?, 'Quality Manual', 'Training', 3, ?, ?, 'John Smith', "
                                   "'Ann Admin', ?, ?, 'N', ?)"),
                    {key, title, effdate, effdate, orientation, fileType, data});
    }
    // The queued player takes the window's modal turn without acting, so the grid is already
    // filled when show() returns, which the tests rely on.
    void show()
    {
        ui::ModalRunner::queuePlayer([](ui::Form*) {});
        ui::showModal(&window);
    }
    // Clicks "Print Preview" and answers the pages of the preview, if one was shown.
    std::vector<report::Page> preview(QString* title = nullptr)
    {
        std::vector<report::Page> pages;
        // Clears any player left from show(), so the only answer to the next modal form is the one
        // below. That player reads only a PreviewForm and ignores any other form.
        ui::ModalRunner::clearPlayers();
        ui::ModalRunner::queuePlayer([&](ui::Form* form) {
            if (auto* p = dynamic_cast<report::PreviewForm*>(form)) {
                // The pages are copied while the preview is still open.
                pages = p->report()->pages();
                if (title)
                    *title = p->windowTitle();
            }
        });
        window.Button2->click();
        // When no preview appeared, the player queued above is still waiting; clearing it keeps it
        // from answering a later modal form.
        ui::ModalRunner::clearPlayers();
        return pages;
    }
    // Lists plain files only, so an empty list means nothing was written to the work folder.
    QStringList workFiles() const { return QDir(work.path()).entryList(QDir::Files); }
};

} // namespace

TEST_P(Templates, ListsTheTandrelTemplatesWithTheirDocumentKeys)
{
    addTemplate(QStringLiteral("Zeta procedure"), QStringLiteral("ABCDEFGHI"), 12);
    addTemplate(QStringLiteral("Alpha procedure"), QStringLiteral("AB"), 3);
    addTemplate(QStringLiteral("Another module"), QStringLiteral("XYZXYZXYZ"), 1, QStringLiteral("OTHER"));
    show();
    // Row 0 is the header, so three rows means two TANDREL templates; the OTHER template is left
    // out.
    ASSERT_EQ(window.TempGrid->rowCount(), 3);
    EXPECT_EQ(window.TempGrid->cellText(0, 0), QStringLiteral("Template Name"));
    EXPECT_EQ(window.TempGrid->cellText(1, 0), QStringLiteral("Procedure"));
    // cellText takes column then row. Alpha is listed first although it was inserted after Zeta.
    EXPECT_EQ(window.TempGrid->cellText(0, 1), QStringLiteral("Alpha procedure"));
    // A code shorter than nine characters leaves empty three-character groups but keeps the
    // dashes: "AB" with number 3 gives "AB---3".
    EXPECT_EQ(window.TempGrid->cellText(1, 1), QStringLiteral("AB---3"));
    EXPECT_EQ(window.TempGrid->cellText(0, 2), QStringLiteral("Zeta procedure"));
    EXPECT_EQ(window.TempGrid->cellText(1, 2), QStringLiteral("ABC-DEF-GHI-12"));
    // After loading, the first data row is the selection.
    EXPECT_EQ(TemplateGridRow, 1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Forms Generated"));
    // Characters after the ninth are dropped: "ABCDEFGHIJK" with 7 gives "ABC-DEF-GHI-7".
    EXPECT_EQ(TemplateDocumentKey(QStringLiteral("ABCDEFGHIJK"), 7), QStringLiteral("ABC-DEF-GHI-7"));
}

TEST_P(Templates, AnEmptyTemplateTableSaysItCannotPrint)
{
    // Cleared first, so its value at the end shows where the window took it from.
    TemplateFullKey.clear();
    show();
    EXPECT_EQ(window.TempGrid->rowCount(), 1);
    EXPECT_EQ(TemplateGridRow, 0);
    EXPECT_TRUE(preview().empty());
    EXPECT_EQ(ui::Messages::recordedTexts(), QStringList {CannotPrint});
    // With no data rows the selection stays on row 0, so the key is read from the header cell
    // "Procedure", and no document is found for it.
    EXPECT_EQ(TemplateFullKey, QStringLiteral("Procedure"));
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_P(Templates, DocumentsThatCannotBePrintedGiveTheMessageAndWriteNothing)
{
    struct Case
    {
        const char* fileType;
        QVariant data;
        bool hasRow;
    } cases[] = {
        {"RTF", QByteArray(), true}, // empty blob
        {"RTF", QVariant(), true}, // NULL blob
        {"RTF", QByteArray("{\\rtf1 x}"), false}, // no document row
        {"../../x", QByteArray("data"), true}, // a type that would leave the work folder
        {"DOC.EXE", QByteArray("data"), true},
        {"TOOLONGEXT", QByteArray("data"), true},
        {"", QByteArray("data"), true},
    };
    addTemplate(QStringLiteral("Procedure"), QStringLiteral("TRNREGATT"), 1);
    for (const auto& c : cases) {
        // Each case starts from an empty document table and reopens the window, so every case
        // looks the document up afresh.
        g.db().exec(QStringLiteral("DELETE FROM V_PROC_V4"));
        if (c.hasRow)
            addDocument(QStringLiteral("TRN-REG-ATT-1"), QStringLiteral("Title"), QStringLiteral("P"),
                        QString::fromLatin1(c.fileType), c.data);
        show();
        // Cleared after show(), so only messages from the preview click are counted.
        ui::Messages::clearRecorded();
        EXPECT_TRUE(preview().empty()) << c.fileType;
        EXPECT_EQ(ui::Messages::recordedTexts(), QStringList {CannotPrint}) << c.fileType;
        // None of these cases may leave a file behind, including the file types that are not a
        // plain extension.
        EXPECT_TRUE(workFiles().isEmpty()) << c.fileType;
    }
}

TEST_P(Templates, ADocumentThatCannotBeShownWholeGivesErrorLoadingDocumentWithTheReason)
{
    // A table of 320,000 cells: more than the print form lays out.
    QByteArray table = "<html><body><table>";
    for (int row = 0; row < 400; ++row)
        table += "<tr>" + QByteArray(800, 'x').replace("x", "<td></td>") + "</tr>";
    table += "</table></body></html>";
    struct Case
    {
        const char* name;
        QByteArray document;
        const char* reason;
    } cases[] = {
        {"another program's file", QByteArray("\x00\x01\x02\x03 binary document of another program", 40),
         "The document is not of a kind the print form reads (RTF, HTML or plain text)."},
        {"too large", table, "320,000 table cells"},
    };
    addTemplate(QStringLiteral("Procedure"), QStringLiteral("TRNREGATT"), 1);
    for (const Case& c : cases) {
        g.db().exec(QStringLiteral("DELETE FROM V_PROC_V4"));
        addDocument(QStringLiteral("TRN-REG-ATT-1"), QStringLiteral("Title"), QStringLiteral("P"),
                    QStringLiteral("RTF"), c.document);
        show();
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearShown();
        // Refused at once, not after laying it out: processor time (here or in a process that did the work), which a
        // busy machine does not stretch.
        const qint64 cpu = testsupport::threadCpuMs() + testsupport::childrenCpuMs();
        EXPECT_TRUE(preview().empty()) << c.name;
        // A 5000 ms processor-time limit: laying out the whole table would take far longer, so
        // staying under it shows the document was refused early.
        EXPECT_LT(testsupport::threadCpuMs() + testsupport::childrenCpuMs() - cpu, 5000) << c.name;
        ASSERT_EQ(ui::Messages::recordedTexts().size(), 1) << c.name;
        const QString message = ui::Messages::recordedTexts().first();
        EXPECT_TRUE(message.startsWith(QStringLiteral("Error Loading document\n\n"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromLatin1(c.reason))) << message.toStdString();
        // The message is shown instead of the preview form, not before it.
        EXPECT_FALSE(ui::ModalRunner::shown().contains(QStringLiteral("frmReportPreview"))) << c.name;
        // Unlike the cases the window refuses outright, here the work file is written before
        // loading fails. An RTF document is written under the RVF extension.
        EXPECT_EQ(workFiles(), QStringList {QStringLiteral("HEPROC.RVF")}) << c.name;
    }
}

TEST_P(Templates, ALogoThatCannotBeLoadedIsReportedAndNoPreviewIsShown)
{
    addTemplate(QStringLiteral("Procedure"), QStringLiteral("TRNREGATT"), 1);
    addDocument(QStringLiteral("TRN-REG-ATT-1"), QStringLiteral("Title"), QStringLiteral("P"), QStringLiteral("RTF"),
                rtfDocument(3));
    // The logo is looked up in the bitmaps folder and does not exist there, so the preview fails
    // while it is being built.
    Parm->CompanyLogo = QStringLiteral("missing.jpg");
    show();
    // Cleared after show(), so the window itself does not count as a shown form.
    ui::ModalRunner::clearShown();
    EXPECT_TRUE(preview().empty());
    ASSERT_EQ(ui::Messages::recorded().size(), 1);
    EXPECT_EQ(ui::Messages::recorded().at(0).kind, ui::MessageKind::Error);
    EXPECT_EQ(ui::Messages::recorded().at(0).text,
              QStringLiteral("Cannot open the picture file %1/missing.jpg.").arg(env.bitmaps));
    // The failure is reported as an error message and no modal form follows it.
    EXPECT_TRUE(ui::ModalRunner::shown().isEmpty()) << ui::ModalRunner::shown().join(u' ').toStdString();
}

TEST_P(Templates, PreviewsTheSelectedDocumentUnderItsHeader)
{
    addTemplate(QStringLiteral("A short one"), QStringLiteral("AAABBBCCC"), 1);
    addTemplate(QStringLiteral("B long one"), QStringLiteral("TRNREGATT"), 2);
    addDocument(QStringLiteral("AAA-BBB-CCC-1"), QStringLiteral("Short"), QStringLiteral("P"), QStringLiteral("RTF"),
                rtfDocument(3));
    addDocument(QStringLiteral("TRN-REG-ATT-2"), QStringLiteral("Long landscape procedure"), QStringLiteral(""),
                QStringLiteral("RTF"), rtfDocument(60), QStringLiteral("2026/01/10"));
    show();

    // Without a click the first template is previewed, on the portrait form.
    QString title;
    // The player also captures the preview's window title.
    std::vector<report::Page> pages = preview(&title);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(title, QStringLiteral("Vask Procedure Print"));
    EXPECT_EQ(pages[0].textOf(QStringLiteral("QRLabelDocTitle1P")), QStringLiteral("Short"));
    EXPECT_EQ(pages[0].textOf(QStringLiteral("QRLabelFullKeyP")), QStringLiteral("AAA-BBB-CCC-1"));
    // The time after the first blank is dropped and the blank is kept.
    EXPECT_EQ(pages[0].textOf(QStringLiteral("QRLabelRevDateP")), QStringLiteral("2026/01/15 "));
    EXPECT_EQ(pages[0].textOf(QStringLiteral("QRLabelPages")), QStringLiteral(" of 1"));
    EXPECT_TRUE(pages[0].texts().contains(QStringLiteral("Step 3 of the procedure.")));
    EXPECT_EQ(TemplateFullKey, QStringLiteral("AAA-BBB-CCC-1"));

    // A click on the second row previews its document; an empty orientation gives the landscape form.
    window.TempGrid->show();
    // The grid is shown first so the viewport has real geometry for the click. cellRect(0, 2) is
    // column 0 of the second data row.
    QTest::mouseClick(window.TempGrid->viewport(), Qt::LeftButton, {}, window.TempGrid->cellRect(0, 2).center());
    EXPECT_EQ(TemplateGridRow, 2);
    pages = preview();
    ASSERT_GE(pages.size(), 2u);
    // The first page is 297 mm wide, the long side of an A4 sheet, which shows the landscape form
    // was used.
    EXPECT_NEAR(pages[0].size.width(), report::mmToPx(297), 0.01);
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].textOf(QStringLiteral("QRSysDataPageL")), QStringLiteral("Page %1").arg(i + 1));
        EXPECT_EQ(pages[i].textOf(QStringLiteral("QRLabelPages")), QStringLiteral(" of %1").arg(pages.size()));
        EXPECT_EQ(pages[i].textOf(QStringLiteral("QRLabelDocTitle1L")), QStringLiteral("Long landscape procedure"));
    }
    // A date without a time keeps its whole text.
    EXPECT_EQ(pages[0].textOf(QStringLiteral("QRLabelRevDateL")), QStringLiteral("2026/01/10"));
    QFile written(WorkFolder + QStringLiteral("HEPROC.RVF"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The blob is written to the work file unchanged.
    EXPECT_EQ(written.readAll(), rtfDocument(60));
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
}

TEST_P(Templates, TheLineThatStartsAPageIsPrintedOnlyThere)
{
    addTemplate(QStringLiteral("Procedure"), QStringLiteral("TRNREGATT"), 1);
    addDocument(QStringLiteral("TRN-REG-ATT-1"), QStringLiteral("Long landscape procedure"), QStringLiteral("L"),
                QStringLiteral("RTF"), rtfDocument(60));
    show();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("procedure.pdf"));
    // The PDF button goes through this chooser; returning true accepts the printer with its output
    // redirected to a temporary file.
    report::PreviewForm::setPrinterChooser([&](QPrinter& printer) {
        printer.setOutputFileName(pdf);
        return true;
    });
    QString secondPageStart;
    ui::ModalRunner::clearPlayers();
    ui::ModalRunner::queuePlayer([&](ui::Form* form) {
        auto* preview = dynamic_cast<report::PreviewForm*>(form);
        ASSERT_NE(preview, nullptr);
        ASSERT_GE(preview->report()->pageCount(), 2);
        // Keeps the first line of the rich text that page 2 starts with.
        secondPageStart = preview->report()->page(1).textOf(QStringLiteral("QRRichView1")).section(u'\n', 0, 0);
        preview->PdfButton->click();
    });
    window.Button2->click();
    // Resets the chooser so later tests do not write to this test's temporary file.
    report::PreviewForm::setPrinterChooser({});
    ASSERT_TRUE(secondPageStart.startsWith(QStringLiteral("Step "))) << secondPageStart.toStdString();

    // Extracts text from the PDF with the external pdftotext tool and "-" for standard output. A
    // page above 0 limits extraction to that page with -f and -l; 0 reads every page.
    const auto text = [&](int page) {
        QProcess process;
        QStringList args {QStringLiteral("-layout"), pdf, QStringLiteral("-")};
        if (page > 0)
            args
                = QStringList {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page)}
                + args;
        process.start(QStringLiteral("pdftotext"), args);
        EXPECT_TRUE(process.waitForFinished(10000));
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    // Searched in the printed file, every step is found once, the one that starts page 2 on page 2 only.
    const QString all = text(0);
    // Each step appears exactly once, so no line is printed on both sides of a page break.
    for (int step = 1; step <= 60; ++step)
        EXPECT_EQ(all.count(QStringLiteral("Step %1 of the procedure.").arg(step)), 1) << step;
    EXPECT_FALSE(text(1).contains(secondPageStart));
    EXPECT_TRUE(text(2).contains(secondPageStart));
}

namespace {

// Stands in for the word processor: notes the document opened and the page laid out, and stops there.
class PageRecorder final : public wordproc::Automation
{
public:
    // The log is not owned and must outlive the recorder.
    explicit PageRecorder(QStringList* log)
        : m_log(log)
    {
    }
    void open(const QString& document) override { *m_log << QStringLiteral("open ") + document; }
    void replaceHeader(const QString&, const QString&) override { }
    void replaceFooter(const QString&, const QString&) override { }
    void setPageLayout(const wordproc::PageLayout& l) override
    {
        // A value that is not set prints as "-", so each expected layout line shows which
        // distances were left unset.
        const auto v = [](const std::optional<double>& d) { return d ? QString::number(*d) : QStringLiteral("-"); };
        *m_log << QStringLiteral("%1 r=%2 l=%3 b=%4 t=%5 h=%6 f=%7")
                      .arg(l.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"), v(l.right),
                           v(l.left), v(l.bottom), v(l.top), v(l.headerDistance), v(l.footerDistance));
    }
    void exportPdf(const QString&) override { }
    // Throwing here ends the run, and the test then expects "recorded" as the window's only
    // message.
    void run() override { throw vask::Error(QStringLiteral("recorded")); }

private:
    QStringList* m_log;
};

} // namespace

TEST_P(Templates, OtherFileTypesGoToTheWordProcessorWithTheirMargins)
{
    // The company templates the word processor puts over the document.
    const QString blank = env.dir.path() + QStringLiteral("/blank/");
    // The blank header and footer templates are copied into the setup folder that
    // Ini->DataPaths.BlankTemplate points at.
    QDir().mkpath(blank);
    for (const char* name : {"BlankHeadFoot.html", "BlankHeadFootLandscape.html"})
        QFile::copy(testsupport::sourceDir() + QStringLiteral("/db/demo/templates/") + QString::fromLatin1(name),
                    blank + QString::fromLatin1(name));
    Ini->DataPaths.BlankTemplate = blank;
    // The portrait margins come from these numeric fields, and the landscape margins from the
    // prn_…LAND strings below.
    Parm->RightMargin = 2;
    Parm->LeftMargin = 3;
    Parm->BottomMargin = 4;
    Parm->TopMargin = 5;
    Parm->prn_HeaderDistance = QStringLiteral("1.5");
    // Written with a comma, and still expected to reach the layout as 1.25.
    Parm->prn_FooterDistance = QStringLiteral("1,25");
    Parm->prn_RightMarginLAND = QStringLiteral("1");
    Parm->prn_LeftMarginLAND = QStringLiteral("1.1");
    Parm->prn_BottomMarginLAND = QStringLiteral("1.2");
    Parm->prn_TopMarginLAND = QStringLiteral("1.3");
    Parm->prn_HeaderDistanceLAND = QStringLiteral("0.5");
    // Left empty, the landscape footer distance reaches the layout unset, shown as "-".
    Parm->prn_FooterDistanceLAND = QString();
    QStringList log;
    // Every automation the window creates is a new recorder writing to this test's log.
    wordproc::setAutomationFactory([&](const QString&) { return std::make_unique<PageRecorder>(&log); });
    addTemplate(QStringLiteral("Word"), QStringLiteral("TRNREGATT"), 1);

    // With an empty orientation the page is laid out as portrait but with the landscape margins.
    // With own set, the document row's margins replace the global ones and the orientation still
    // sets the page.
    struct Case
    {
        const char* type;
        const char* orientation;
        bool own;
        const char* layout;
    } cases[] = {
        {"DOC", "P", false, "portrait r=2 l=3 b=4 t=5 h=1.5 f=1.25"},
        {"docx", "L", false, "landscape r=1 l=1.1 b=1.2 t=1.3 h=0.5 f=-"},
        {"rtf", "", false, "portrait r=1 l=1.1 b=1.2 t=1.3 h=0.5 f=-"},
        {"ODT", "L", true, "landscape r=2.1 l=2.2 b=2.4 t=2.3 h=1 f=0.8"},
    };
    for (const Case& c : cases) {
        g.db().exec(QStringLiteral("DELETE FROM V_PROC_V4"));
        // Each stored file starts as its kind does.
        const QString type = QString::fromLatin1(c.type).toLower();
        const QByteArray bytes = type == QStringLiteral("doc") ? QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)
            : type == QStringLiteral("rtf")                    ? QByteArray("{\\rtf1 body}")
                                                               : QByteArray("PK\x03\x04 archive");
        addDocument(QStringLiteral("TRN-REG-ATT-1"), QStringLiteral("Title"), QString::fromLatin1(c.orientation),
                    QString::fromLatin1(c.type), bytes);
        // Every case gives the document its own margins, but they are used only when
        // prn_UseProcSettings is 'Y'.
        g.db().exec(QStringLiteral("UPDATE V_PROC_V4 SET RightMargin='2.1', LeftMargin='2.2', TopMargin='2.3', "
                                   "BottomMargin='2.4', HeaderDistance='1', FooterDistance='0.8', "
                                   "prn_UseProcSettings=?"),
                    {c.own ? QStringLiteral("Y") : QStringLiteral("N")});
        show();
        // Cleared after show(), so the log holds only what the preview click did.
        log.clear();
        ui::Messages::clearRecorded();
        window.Button2->click();
        // The work file keeps the type exactly as stored, e.g. HEPROC.docx, while the choice of
        // bytes above compares it in lower case.
        const QString file = WorkFolder + QStringLiteral("HEPROC.") + QString::fromLatin1(c.type);
        EXPECT_TRUE(QFile::exists(file)) << c.type;
        EXPECT_EQ(log, (QStringList {QStringLiteral("open ") + file, QString::fromLatin1(c.layout)})) << c.type;
        EXPECT_EQ(ui::Messages::recordedTexts(), QStringList {QStringLiteral("recorded")}) << c.type;
    }
    // The factory captures the local log by reference, so it is cleared before that log goes out
    // of scope.
    wordproc::setAutomationFactory(nullptr);
}

// With a blank, the text up to and including the first blank is kept. Without a blank the text is
// unchanged, and a null string stays null.
TEST(TemplateHelpers, DatesAreCutAfterTheFirstBlankOnly)
{
    EXPECT_EQ(CutAfterFirstBlank(QStringLiteral("2026/01/15 08:00")), QStringLiteral("2026/01/15 "));
    EXPECT_EQ(CutAfterFirstBlank(QStringLiteral("2026/01/15")), QStringLiteral("2026/01/15"));
    EXPECT_EQ(CutAfterFirstBlank(QString()), QString());
}

// One instance per backend, with each test's name suffixed by its backend name.
INSTANTIATE_TEST_SUITE_P(Backends, Templates, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
