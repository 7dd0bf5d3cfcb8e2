#include "platform/Errors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "platform/wordproc/PdfPreview.h"
#include "platform/wordproc/WordLayout.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QUrl>
#include <QImage>
#include <gtest/gtest.h>

using namespace wordproc;

namespace {

// Creates the parent folders first, so a template's "_files" subfolder can be written in one call.
// A failed ASSERT here returns from this helper only, not from the calling test.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Encodes as UTF-8. Tests that need another encoding, such as the windows-1252 header page, call
// writeBytes directly.
void writeText(const QString& path, const QString& text)
{
    writeBytes(path, text.toUtf8());
}

// Writes a PDF of the given page sizes (in points) with a line of text on each page.
void writePdf(const QString& path, const QList<QSizeF>& pages)
{
    // At 72 dots per inch, device units are points, so the page sizes and the text position are
    // both in points.
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter;
    for (int i = 0; i < pages.size(); ++i) {
        // The size and margins are set before painter.begin for the first page and before newPage
        // for the others, because each page takes the size in force when it starts.
        writer.setPageSize(QPageSize(pages[i], QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        if (i == 0)
            painter.begin(&writer);
        else
            writer.newPage();
        // With zero margins, (72, 72) is one inch in from the page's top-left corner.
        painter.drawText(QPointF(72, 72), QStringLiteral("Page %1").arg(i + 1));
    }
    painter.end();
}

// The nine placeholders in a fixed order, split by '|', so an expected header can be written field
// by field: title, revision, the two header lines, the two dates, preparer, approver, key.
const char* const allPlaceholders = "<p>###DOCTITLE###|###REVNO###|###HDR1###|###HDR2###|###EFFDATE###|###REVDATE###|"
                                    "###PREPBY###|###APPBY###|###FULLKEY###</p>";

// Records the automation steps as text; can write a PDF where the office would.
class Recorder final : public Automation
{
public:
    // The log is not owned and must outlive the recorder. With no page sizes, run writes no file,
    // which is how a failed office export is simulated.
    explicit Recorder(QStringList* log, QList<QSizeF> pdfPages = {})
        : m_log(log)
        , m_pages(std::move(pdfPages))
    {
    }
    void open(const QString& document) override { *m_log << QStringLiteral("open ") + document; }
    // The HTML is trimmed, and the base folder follows " @", which headerOf splits on.
    void replaceHeader(const QString& html, const QString& base) override
    {
        *m_log << QStringLiteral("header ") + html.trimmed() + QStringLiteral(" @") + base;
    }
    void replaceFooter(const QString& html, const QString& base) override
    {
        *m_log << QStringLiteral("footer ") + html.trimmed() + QStringLiteral(" @") + base;
    }
    void setPageLayout(const PageLayout& l) override
    {
        // An unset value prints as "-", so a margin the document keeps can be told apart from an
        // explicit 0.
        const auto v = [](const std::optional<double>& d) { return d ? QString::number(*d) : QStringLiteral("-"); };
        *m_log << QStringLiteral("layout %1 r=%2 l=%3 b=%4 t=%5 h=%6 f=%7")
                      .arg(l.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"), v(l.right),
                           v(l.left), v(l.bottom), v(l.top), v(l.headerDistance), v(l.footerDistance));
    }
    void exportPdf(const QString& pdf) override
    {
        *m_log << QStringLiteral("pdf ") + pdf;
        // Only remembered here, because the PDF is written when run is called, as with the office.
        m_pdf = pdf;
    }
    void run() override
    {
        *m_log << QStringLiteral("run");
        // Writes to the path given to exportPdf. If exportPdf was never called, that path is
        // empty.
        if (!m_pages.isEmpty())
            writePdf(m_pdf, m_pages);
    }

private:
    QStringList* m_log;
    QList<QSizeF> m_pages;
    QString m_pdf;
};

class WordLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Both folders end in '/', because the expected log lines join file names to them
        // directly.
        templates = dir.filePath(QStringLiteral("templates")) + QLatin1Char('/');
        work = dir.filePath(QStringLiteral("work")) + QLatin1Char('/');
        QDir().mkpath(work);
        document = work + QStringLiteral("HEPROC.docx");
        // The content is not a real document. With a recorder standing in for the office, only the
        // file's presence is checked.
        writeText(document, QStringLiteral("stand-in document"));
        writePortrait(QString::fromLatin1(allPlaceholders));
        doc.FileName = document;
        // Clears the messages and forms recorded by earlier tests, so checks on ModalRunner::shown
        // see only this test's forms.
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearShown();
    }
    // Clears the factory so a lambda that captures a finished test's locals is never called again.
    void TearDown() override { setAutomationFactory(nullptr); }

    // Uses Word's mso-element divisions. The fixed footer text lets the orientation test tell
    // which template was read.
    void writePortrait(const QString& headerHtml)
    {
        writeText(templates + QStringLiteral("BlankHeadFoot.html"),
                  QStringLiteral("<html><body><div style='mso-element:header' id=h1>%1</div>"
                                 "<div style='mso-element:footer' id=f1><p>PORTRAIT FOOTER</p></div></body></html>")
                      .arg(headerHtml));
    }
    // Uses plain header and footer elements, so the landscape template is read through a different
    // form than the portrait one.
    void writeLandscape()
    {
        writeText(templates + QStringLiteral("BlankHeadFootLandscape.html"),
                  QStringLiteral("<html><body><header><p>LANDSCAPE ###DOCTITLE###</p></header>"
                                 "<footer><p>LANDSCAPE FOOTER</p></footer></body></html>"));
    }
    // Default flags are all off, which leaves every placeholder in place.
    QStringList record(const HeaderFlags& flags = {})
    {
        QStringList log;
        Recorder recorder(&log);
        layOut(doc, flags, templates, work + QStringLiteral("out.pdf"), recorder);
        return log;
    }
    // Skips the 7 characters of "header " and cuts at the last " @", so " @" inside the HTML does
    // not end the header. For example, "header <p>x</p> @/t/" gives "<p>x</p>". Returns an empty
    // string when no header step was logged.
    QString headerOf(const QStringList& log)
    {
        for (const QString& line : log)
            if (line.startsWith(QStringLiteral("header ")))
                return line.mid(7, line.lastIndexOf(QStringLiteral(" @")) - 7);
        return QString();
    }

    QTemporaryDir dir;
    QString templates, work, document;
    WordDocument doc;
};

HeaderFlags allFlags()
{
    HeaderFlags f;
    f.Title = f.RevNo = f.Hdr1 = f.Hdr2 = f.EffDate = f.RevDate = f.PrepBy = f.AppBy = f.FullKey = true;
    return f;
}

} // namespace

// ---- the automation sequence ---------------------------------------------------------------------------------

TEST_F(WordLayoutTest, StepsComeInOrderWithTheTemplateBlocksAndTheirFolder)
{
    // Exactly six steps: open, header, footer, layout, pdf, run. Any extra or reordered automation
    // call breaks this.
    const QStringList log = record();
    ASSERT_EQ(log.size(), 6) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log[0], QStringLiteral("open ") + document);
    EXPECT_EQ(log[1],
              QStringLiteral("header ") + QString::fromLatin1(allPlaceholders) + QStringLiteral(" @") + templates);
    EXPECT_EQ(log[2], QStringLiteral("footer <p>PORTRAIT FOOTER</p> @") + templates);
    EXPECT_EQ(log[3], QStringLiteral("layout portrait r=- l=- b=- t=- h=- f=-"));
    EXPECT_EQ(log[4], QStringLiteral("pdf ") + work + QStringLiteral("out.pdf"));
    EXPECT_EQ(log[5], QStringLiteral("run"));
}

TEST_F(WordLayoutTest, FlagsOffLeaveEveryPlaceholderUntouched)
{
    doc.Title = QStringLiteral("Title");
    doc.RevNo = 4;
    doc.Hdr1 = QStringLiteral("H1");
    // The values are set but no flag is on, so the header comes back unchanged.
    EXPECT_EQ(headerOf(record()), QString::fromLatin1(allPlaceholders));
}

TEST_F(WordLayoutTest, FlagsOnFillTheHeader)
{
    doc.Title = QStringLiteral("Lock & tag <out>");
    doc.RevNo = 0;
    doc.Hdr1 = QStringLiteral("Quality");
    doc.Hdr2 = QString();
    doc.EffDate = QStringLiteral("2024/03/05 10:11:12");
    doc.RevDate = QStringLiteral("2024/02/01 ");
    doc.PrepBy = QStringLiteral("JSMITH");
    doc.AppBy = QString();
    doc.FullKey = QStringLiteral("AAA-BBB-CCC-7");
    // The title is HTML-escaped, RevNo 0 prints as "0", empty Hdr2 and AppBy print as a single
    // space, and both dates lose their time and trailing space.
    EXPECT_EQ(
        headerOf(record(allFlags())),
        QStringLiteral("<p>Lock &amp; tag &lt;out&gt;|0|Quality| |2024/03/05|2024/02/01|JSMITH| |AAA-BBB-CCC-7</p>"));
}

TEST_F(WordLayoutTest, EachFlagFillsOnlyItsOwnPlaceholder)
{
    doc.Title = QStringLiteral("T");
    doc.RevNo = 12;
    doc.EffDate = QString();
    HeaderFlags flags;
    flags.RevNo = true;
    flags.EffDate = true;
    // EffDate is empty but flagged, so it becomes a space. Title is set but not flagged, so
    // ###DOCTITLE### stays.
    EXPECT_EQ(headerOf(record(flags)),
              QStringLiteral("<p>###DOCTITLE###|12|###HDR1###|###HDR2###| |###REVDATE###|"
                             "###PREPBY###|###APPBY###|###FULLKEY###</p>"));
}

TEST_F(WordLayoutTest, AValueHoldingAPlaceholderPrintsAsStored)
{
    // Filled in one pass: a value is never searched for the placeholders that come after it.
    doc.Title = QStringLiteral("R&D ###PREPBY###");
    doc.Hdr1 = QStringLiteral("###DOCTITLE### ###APPBY###");
    doc.PrepBy = QStringLiteral("Jane Smith");
    doc.AppBy = QStringLiteral("###HDR1###");
    doc.FullKey = QStringLiteral("AAA-BBB-CCC-7");
    // Hdr2, EffDate and RevDate are left empty by SetUp, and RevNo defaults to 0, so the middle
    // fields read "0", then a space three times. The placeholders inside the values come through
    // literally.
    EXPECT_EQ(headerOf(record(allFlags())),
              QStringLiteral("<p>R&amp;D ###PREPBY###|0|###DOCTITLE### ###APPBY###| | | |Jane Smith|###HDR1###|"
                             "AAA-BBB-CCC-7</p>"));
}

TEST_F(WordLayoutTest, PlaceholderMissingFromTheHeaderChangesNothing)
{
    writePortrait(QStringLiteral("<p>Only ###FULLKEY### here</p>"));
    doc.FullKey = QStringLiteral("K-1");
    doc.AppBy = QStringLiteral("Approver");
    // The other flagged values have no placeholder to fill, so none of them show up anywhere.
    EXPECT_EQ(headerOf(record(allFlags())), QStringLiteral("<p>Only K-1 here</p>"));
}

TEST_F(WordLayoutTest, PlaceholderSavedInPiecesIsFilledAndKeepsItsTags)
{
    // As a word processor saves a header where a spelling mark or a change of language falls inside a placeholder.
    writePortrait(QStringLiteral("<p><b>###<span class=SpellE>DOCTITLE</span>###</b> | "
                                 "##<span\nlang=EN-GB>#REVNO#</span>## | ### HDR1###</p>"));
    doc.Title = QStringLiteral("Lockout");
    doc.RevNo = 4;
    doc.Hdr1 = QStringLiteral("Quality");
    // The value goes where the placeholder begins, and the split-off tags remain, emptied. "###
    // HDR1###", with a space inside, does not count as a placeholder and stays as written.
    EXPECT_EQ(headerOf(record(allFlags())),
              QStringLiteral("<p><b>Lockout<span class=SpellE></span></b> | "
                             "4<span\nlang=EN-GB></span> | ### HDR1###</p>"));
}

// Only an upper-case "L" turns the page to landscape. Without a landscape template the page still
// turns, but the portrait footer is used. Lower-case "l" and an empty string stay portrait.
TEST_F(WordLayoutTest, OrientationChoosesTemplateAndPage)
{
    struct Case
    {
        const char* orientation;
        bool landscapeTemplate;
        const char* footer;
        const char* page;
    } cases[] = {
        {"L", true, "LANDSCAPE FOOTER", "landscape"}, {"L", false, "PORTRAIT FOOTER", "landscape"},
        {"l", true, "PORTRAIT FOOTER", "portrait"},   {"P", true, "PORTRAIT FOOTER", "portrait"},
        {"", true, "PORTRAIT FOOTER", "portrait"},
    };
    for (const auto& c : cases) {
        // Removed for each case, so a template written for an earlier case does not carry over.
        QFile::remove(templates + QStringLiteral("BlankHeadFootLandscape.html"));
        if (c.landscapeTemplate)
            writeLandscape();
        doc.Orientation = QString::fromLatin1(c.orientation);
        const QStringList log = record();
        ASSERT_EQ(log.size(), 6);
        EXPECT_TRUE(log[2].startsWith(QStringLiteral("footer <p>") + QString::fromLatin1(c.footer)))
            << c.orientation << " " << log[2].toStdString();
        EXPECT_TRUE(log[3].startsWith(QStringLiteral("layout ") + QString::fromLatin1(c.page))) << c.orientation;
    }
}

TEST_F(WordLayoutTest, MarginTextsTakeCommaOrPointAndEmptyKeepsTheDocuments)
{
    doc.RightMargin = QStringLiteral("2.5");
    doc.LeftMargin = QStringLiteral("2,5");
    doc.BottomMargin = QString();
    doc.TopMargin = QStringLiteral(" 3 ");
    doc.HeaderDistance = QStringLiteral("1,25");
    doc.FooterDistance = QStringLiteral("abc");
    // "2,5" reads as 2.5, " 3 " is trimmed to 3, and an empty text or "abc" gives no value, so
    // those margins print "-".
    EXPECT_EQ(record()[3], QStringLiteral("layout portrait r=2.5 l=2.5 b=- t=3 h=1.25 f=-"));

    struct Case
    {
        const char* text;
        std::optional<double> value;
    } cases[] = {{"2.5", 2.5}, {"2,5", 2.5},         {"", std::nullopt},   {"  ", std::nullopt},   {"0", 0.0},
                 {"1.", 1.0},  {"x1", std::nullopt}, {"-1", std::nullopt}, {"1,2,3", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parseCentimetres(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST_F(WordLayoutTest, MissingTemplateOrDocumentFailsBeforeTheWordProcessorStarts)
{
    QFile::remove(templates + QStringLiteral("BlankHeadFoot.html"));
    writeLandscape();
    doc.Orientation = QStringLiteral("P");
    QStringList log;
    Recorder recorder(&log);
    try {
        // The landscape template exists, but orientation "P" needs the portrait one, so its
        // absence is the error.
        layOut(doc, {}, templates, work + QStringLiteral("out.pdf"), recorder);
        FAIL() << "no error";
    } catch (const vask::FileError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("BlankHeadFoot.html"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("not found"))) << e.what();
    }
    // Nothing reached the automation, so the check comes before the document is opened.
    EXPECT_TRUE(log.isEmpty());

    // The missing document is named as the user knows it, not by its scratch copy.
    writePortrait(QStringLiteral("<p>x</p>"));
    // Only HEPROC.docx was written in SetUp, so this file does not exist.
    doc.FileName = work + QStringLiteral("HEPROC.doc");
    doc.Title = QStringLiteral("Lockout Procedure");
    doc.FullKey = QStringLiteral("AAA-BBB-CCC-7");
    try {
        layOut(doc, {}, templates, work + QStringLiteral("out.pdf"), recorder);
        FAIL() << "no error";
    } catch (const vask::FileError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The document \"Lockout Procedure\" (AAA-BBB-CCC-7) was not written to "
                                              "the work folder."));
    }
    EXPECT_TRUE(log.isEmpty());
}

// ---- reading the templates -----------------------------------------------------------------------------------

TEST_F(WordLayoutTest, ReadsTheBlocksAsWordProcessorsSaveThem)
{
    const QString file = templates + QStringLiteral("T.html");

    // Word keeps them in a page of the "_files" folder named by the page rule; the first-page header is not the one.
    writeText(file,
              QStringLiteral("<html><head><style>@page Section1 {mso-header:url(\"T_files/header.htm\") h1; "
                             "mso-footer:url(\"T_files/header.htm\") f1;}</style></head><body>Body</body></html>"));
    // The first-page header fh1 comes before h1 but is not the one the page rule names. The bytes
    // are decoded by the charset the page declares, which is why the expected text holds é and the
    // euro sign.
    writeBytes(templates + QStringLiteral("T_files/header.htm"),
               QByteArray("<html><head><meta charset=windows-1252></head><body>"
                          "<div style='mso-element:header' id=fh1><p>FIRST PAGE</p></div>\n"
                          "<div style='mso-element:header' id=h1><div><p>Head</p></div><p>\xe9\x80</p></div>\n"
                          "<div style='mso-element:footer' id=f1><p>Foot</p></div></body></html>"));
    TemplateBlocks blocks = readTemplate(file);
    // The nested div is kept whole: its closing tag does not end the block.
    EXPECT_EQ(blocks.header, QStringLiteral("<div><p>Head</p></div><p>\u00e9\u20ac</p>"));
    EXPECT_EQ(blocks.footer, QStringLiteral("<p>Foot</p>"));
    // Pictures named relative to the header page are looked up in this folder.
    EXPECT_EQ(blocks.headerFolder, templates + QStringLiteral("T_files/"));

    // Without a page rule the "_files" folder is searched.
    writeText(file, QStringLiteral("<html><body>Body</body></html>"));
    blocks = readTemplate(file);
    // Without a page rule there is no id to pick by, and the first header division found is fh1.
    EXPECT_EQ(blocks.header, QStringLiteral("<p>FIRST PAGE</p>"));

    // LibreOffice's titled divisions, in the page itself; a missing footer is empty.
    QDir(templates + QStringLiteral("T_files")).removeRecursively();
    writeText(file, QStringLiteral("<html><body><DIV TITLE=\"header\"><P>LO head</P></DIV><p>Body</p></body></html>"));
    blocks = readTemplate(file);
    // Upper-case tags and a title attribute are matched. The folder is the template's own, because
    // the header sits in the page itself.
    EXPECT_EQ(blocks.header, QStringLiteral("<P>LO head</P>"));
    EXPECT_TRUE(blocks.footer.isEmpty());
    EXPECT_EQ(blocks.headerFolder, templates);

    // No header at all.
    writeText(file, QStringLiteral("<html><body><p>no blocks</p></body></html>"));
    // A template with no header at all is an error, unlike a missing footer.
    EXPECT_THROW(readTemplate(file), vask::FileError);
}

TEST_F(WordLayoutTest, ShippedTemplatesHoldEveryPlaceholder)
{
    for (const char* name : {"BlankHeadFoot.html", "BlankHeadFootLandscape.html"}) {
        // These are the templates in the source tree, so a placeholder dropped from either one
        // fails here.
        const TemplateBlocks blocks
            = readTemplate(QStringLiteral(VASK_SOURCE_DIR "/db/demo/templates/") + QString::fromLatin1(name));
        for (const char* p : {"###DOCTITLE###", "###REVNO###", "###HDR1###", "###HDR2###", "###EFFDATE###",
                              "###REVDATE###", "###PREPBY###", "###APPBY###", "###FULLKEY###"})
            EXPECT_TRUE(blocks.header.contains(QString::fromLatin1(p))) << name << " " << p;
        EXPECT_FALSE(blocks.footer.trimmed().isEmpty()) << name;
    }
}

TEST_F(WordLayoutTest, TheTemplatesPicturesGoIntoTheHeaderItself)
{
    QImage logo(4, 3, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(templates + QStringLiteral("logo.png")));
    QFile file(templates + QStringLiteral("logo.png"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected data URI is built from the very bytes of the saved PNG, so only exact embedding
    // matches.
    const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(file.readAll().toBase64());
    struct Case
    {
        QString html, expected;
    } cases[] = {
        {QStringLiteral("<p><img src=\"logo.png\" width=40> and <IMG alt=x SRC='logo.png'></p>"),
         QStringLiteral("<p><img src=\"%1\" width=40> and <IMG alt=x SRC='%1'></p>").arg(data)},
        {QStringLiteral("<img src=%1>").arg(QUrl::fromLocalFile(templates + QStringLiteral("logo.png")).toString()),
         QStringLiteral("<img src=%1>").arg(data)},
        // Left as they stand: a web address, a file that is not there, a file of no picture kind.
        {QStringLiteral("<img src=\"http://example.invalid/logo.png\">"),
         QStringLiteral("<img src=\"http://example.invalid/logo.png\">")},
        {QStringLiteral("<img src=\"missing.png\">"), QStringLiteral("<img src=\"missing.png\">")},
        {QStringLiteral("<img src=\"BlankHeadFoot.html\">"), QStringLiteral("<img src=\"BlankHeadFoot.html\">")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(embedPictures(c.html, templates), c.expected) << c.html.toStdString();
}

// ---- the print as the program runs it ------------------------------------------------------------------------

TEST_F(WordLayoutTest, PreviewShowsThePdfAndRestoresTheCursor)
{
    QStringList log;
    bool busyWhileRunning = false;
    // The factory is handed the work folder, and the wait cursor must already be set when it is
    // called. The recorder writes two landscape pages, 842 by 595 points.
    setAutomationFactory([&](const QString& workFolder) {
        EXPECT_EQ(workFolder, work);
        busyWhileRunning = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        return std::make_unique<Recorder>(&log, QList<QSizeF> {{842, 595}, {842, 595}});
    });
    int pages = 0;
    QSizeF firstPage;
    // The queued player receives the form the print opens, in place of a user, and reads the
    // loaded PDF from it.
    ui::ModalRunner::queuePlayer([&](ui::Form* form) {
        auto* preview = qobject_cast<PdfPreview*>(form);
        ASSERT_NE(preview, nullptr);
        pages = preview->document()->pageCount();
        firstPage = preview->document()->pagePointSize(0);
    });
    // With true as the last argument, the test expects the preview form to be shown.
    printDocument(doc, {}, templates, work, true);
    EXPECT_TRUE(busyWhileRunning);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ui::ModalRunner::shown(), QStringList {QStringLiteral("frmWordPreview")});
    EXPECT_EQ(pages, 2);
    EXPECT_GT(firstPage.width(), firstPage.height());
    // The fifth step exports to WordPreview.pdf in the work folder, the file the preview loads.
    EXPECT_EQ(log.value(4), QStringLiteral("pdf ") + work + QStringLiteral("WordPreview.pdf"));
}

TEST_F(WordLayoutTest, FailureRestoresTheCursorAndShowsNoOldPreview)
{
    // A preview left from an earlier print must not be shown when this one writes none.
    writePdf(work + QStringLiteral("WordPreview.pdf"), {{595, 842}});
    QStringList log;
    // This recorder has no pages, so its run writes no PDF.
    setAutomationFactory([&](const QString&) { return std::make_unique<Recorder>(&log); });
    try {
        printDocument(doc, {}, templates, work, true);
        FAIL() << "no error";
    } catch (const vask::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no PDF"))) << e.what();
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(ui::ModalRunner::shown().isEmpty());

    QFile::remove(templates + QStringLiteral("BlankHeadFoot.html"));
    // A missing template fails before any automation, and the cursor is restored on this path too.
    EXPECT_THROW(printDocument(doc, {}, templates, work, true), vask::FileError);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WordLayoutTest, PrintingKeepsEveryPageAndItsShape)
{
    const QString source = work + QStringLiteral("source.pdf");
    // Three landscape pages, so both the page count and the orientation can be checked after
    // printing.
    writePdf(source, {{842, 595}, {842, 595}, {842, 595}});
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(source), QPdfDocument::Error::None);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(work + QStringLiteral("printed.pdf"));
    printPdf(pdf, printer);

    QPdfDocument printed;
    ASSERT_EQ(printed.load(work + QStringLiteral("printed.pdf")), QPdfDocument::Error::None);
    EXPECT_EQ(printed.pageCount(), 3);
    // A width greater than the height means the printer page kept the landscape shape of the
    // source.
    EXPECT_GT(printed.pagePointSize(0).width(), printed.pagePointSize(0).height());
}
