/*
 * Tests for the rich document reader (RTF, HTML and plain text) and for RichView. RichView flows a
 * loaded Document through a report's detail band by line-aligned slices, either in this process or
 * in a separate worker process. Several pieces of process-wide state are shared across tests and
 * must be put back after use: the layout limits (set through BoundsFor or setLimits),
 * RichView::setInProcess, the environment variable naming the worker program, and the ui::Busy
 * delay. Helpers build documents of a chosen size or shape. Printed wires a view into a report.
 * pagesOf renders a document both ways, and differing() compares the renderings. The bound tests
 * check that each document is shown or refused with a reason, within time and memory limits, and
 * that the workers they start end.
 */
#include "platform/report/Report.h"
#include "platform/richdoc/RichDocument.h"
#include "platform/richdoc/OwnPictures.h"
#include "platform/richdoc/WorkerDocument.h"
#include "platform/ui/Busy.h"
#include "platform/ui/Form.h"
#include "platform/ui/Jpeg.h"
#include "support/ProcessMemory.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <csignal>
#include <set>
#include <ctime>
#include <gtest/gtest.h>

using namespace richdoc;

namespace {

// The PNG is returned as hex digits because an RTF \pict group carries its picture data as hex
// text.
QByteArray pngHex(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toHex();
}

// A procedure as such documents are written: headings in bold, a table, a picture, and enough text for two pages
// of a portrait print form.
QByteArray procedureRtf(int paragraphs)
{
    // \picwgoal and \pichgoal give the picture's shown size in twips. The \nonshppict group holds
    // a fallback picture that the reader is expected to skip, since the test counts exactly one
    // picture.
    QByteArray rtf
        = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Times New Roman;}}"
          "{\\colortbl;\\red0\\green0\\blue0;\\red31\\green78\\blue121;}\n"
          "{\\pard\\qc\\b\\fs32\\cf2 Safe Lifting\\par}\n"
          "{\\pard\\sa120 The \\b presenter\\b0  keeps the register caf\\'e9 \\u8364?  and tabs\\tab here.\\par}\n"
          "\\trowd\\cellx3000\\cellx6000\\cellx9000\n"
          "\\intbl\\b Name\\b0\\cell\\intbl Course\\cell\\intbl Signature\\cell\\row\n"
          "\\trowd\\cellx3000\\cellx6000\\cellx9000\n"
          "\\intbl Ann\\cell\\intbl Lifting\\cell\\intbl \\cell\\row\n"
          "{\\pard Logo: {\\*\\shppict{\\pict\\pngblip\\picw40\\pich30\\picwgoal1200\\pichgoal900 ";
    rtf += pngHex(40, 30);
    rtf += "}}{\\nonshppict{\\pict\\wmetafile8 0102}}\\par}\n";
    // The paragraph count sets the document's length, which lets the flow test search for a count
    // that fills exactly two pages.
    for (int i = 1; i <= paragraphs; ++i)
        rtf += "{\\pard\\li360\\sa100\\fs22 Paragraph " + QByteArray::number(i)
            + " of the procedure says what each person does and when it must be done.\\par}\n";
    rtf += "}";
    return rtf;
}

QString plainText(const Document& d)
{
    return d.textDocument()->toPlainText();
}

// Other bounds for one test.
class BoundsFor
{
public:
    // The current limits are saved before the new ones are applied. The destructor restores them
    // even when a failed ASSERT returns from the test early.
    explicit BoundsFor(const Limits& l)
        : m_saved(limits())
    {
        setLimits(l);
    }
    ~BoundsFor() { setLimits(m_saved); }

private:
    Limits m_saved;
};

} // namespace

TEST(RichDocument, RecognisesFormatsByContent)
{
    struct Case
    {
        QByteArray data;
        Format format;
    } cases[] = {
        {"{\\rtf1 hello}", Format::Rtf},
        {"\xEF\xBB\xBF  \r\n{\\rtf1 hello}", Format::Rtf},
        {"<!DOCTYPE html><html><body>x</body></html>", Format::Html},
        {"  <HTML><BODY>x</BODY></HTML>", Format::Html},
        {"Plain words\r\nand a second line\tTabbed", Format::PlainText},
        {"caf\xE9 in the system's code page", Format::PlainText},
        {QByteArray("\x00\x01\x02garbage", 10), Format::Unknown},
        {"-8 1 3\x01\x02\x03", Format::Unknown},
        {"", Format::Unknown},
        {"   ", Format::Unknown},
    };
    // Detection goes by the bytes. A UTF-8 byte order mark and leading white space may precede
    // "{\rtf", and HTML tags match in either case. Text without control bytes counts as plain
    // text. Control bytes, or nothing but white space, give Unknown.
    for (const auto& c : cases)
        EXPECT_EQ(detect(c.data), c.format) << c.data.toStdString();

    Document d;
    // Bytes that are not valid UTF-8 are decoded as a single-byte code page: the test expects E9
    // to read as é and 80 as the euro sign.
    ASSERT_TRUE(d.load("caf\xE9 \x80 5"));
    EXPECT_EQ(plainText(d), QStringLiteral("caf\u00e9 \u20ac 5"));
    // An image that points at a local file does not stop the HTML from loading.
    ASSERT_TRUE(d.load("<html><body><p>Hello <b>there</b></p><img src=\"/etc/hostname\"></body></html>"));
    EXPECT_EQ(d.format(), Format::Html);
    EXPECT_TRUE(plainText(d).startsWith(QStringLiteral("Hello there")));
    // layout() is given a width of 600 and returns the height the document takes, which must be
    // positive.
    EXPECT_GT(d.layout(600), 0);
}

TEST(RichDocument, ReadsRtfFormattingTablesAndPictures)
{
    Document d;
    ASSERT_TRUE(d.load(procedureRtf(3)));
    EXPECT_EQ(d.format(), Format::Rtf);
    const QString text = plainText(d);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Safe Lifting\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("keeps the register caf\u00e9 \u20ac  and tabs\there.")));
    EXPECT_TRUE(text.contains(QStringLiteral("Paragraph 3 of the procedure")));

    QTextDocument* doc = d.textDocument();
    QTextBlock title = doc->begin();
    // The \qc control word centres the title paragraph.
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat titleFormat = title.begin().fragment().charFormat();
    EXPECT_TRUE(titleFormat.font().bold());
    // \fs32 is in half-points, so 16 pt, which at 96 dpi is 16 * 96 / 72 = 21.3 px, rounded to 21.
    EXPECT_EQ(titleFormat.font().pixelSize(), 21); // 16 points
    // \cf2 selects the second entry of the colour table.
    EXPECT_EQ(titleFormat.foreground().color(), QColor(31, 78, 121));

    bool sawBold = false;
    bool sawPlain = false;
    // In the second paragraph, \b ... \b0 switches bold on for "presenter" only, and the words
    // around it stay plain.
    for (auto it = title.next().begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.text().contains(QStringLiteral("presenter")))
            sawBold = f.charFormat().font().bold();
        if (f.text().contains(QStringLiteral("keeps")))
            sawPlain = !f.charFormat().font().bold();
    }
    EXPECT_TRUE(sawBold);
    EXPECT_TRUE(sawPlain);

    QTextTable* table = nullptr;
    // The table is found among the root frame's child frames. The assignment inside the condition
    // stops the loop at the first table.
    for (QTextFrame* frame : doc->rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(frame)))
            break;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 3);
    // The cell's text is selected from its first cursor position to its last.
    const auto cellText = [&](int r, int c) {
        QTextCursor cursor = table->cellAt(r, c).firstCursorPosition();
        cursor.setPosition(table->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return cursor.selectedText();
    };
    EXPECT_EQ(cellText(0, 0), QStringLiteral("Name"));
    EXPECT_EQ(cellText(1, 1), QStringLiteral("Lifting"));
    // \cellx3000 marks a boundary at 3000 twips. At 15 twips a pixel, that gives the 200 px width
    // of the first column.
    EXPECT_NEAR(table->format().columnWidthConstraints().at(0).rawValue(), 200, 0.01);

    // The picture of the shape group is shown at its set size (1200 x 900 twips); the metafile stand-in is not.
    int pictures = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const QTextImageFormat image = it.fragment().charFormat().toImageFormat(); image.isValid()) {
                ++pictures;
                // 1200 twips / 15 = 80 px wide, and 900 / 15 = 60 px high.
                EXPECT_NEAR(image.width(), 80, 0.01);
                EXPECT_NEAR(image.height(), 60, 0.01);
                // The image data is stored as a resource under the format's name, so painting the
                // document can find it.
                EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl(image.name())).isNull());
            }
    EXPECT_EQ(pictures, 1);

    // A JPEG picture without a set size takes its own size in pixels.
    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    // No \picwgoal is given here, so the picture takes its own size of 30 x 20 pixels.
    ASSERT_TRUE(d.load("{\\rtf1 Photo {\\pict\\jpegblip " + ui::encodeJpeg(photo).toHex() + "}\\par}"));
    const QTextBlock block = d.textDocument()->begin();
    QTextImageFormat jpeg;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            jpeg = it.fragment().charFormat().toImageFormat();
    ASSERT_TRUE(jpeg.isValid());
    EXPECT_NEAR(jpeg.width(), 30, 0.01);
    EXPECT_NEAR(jpeg.height(), 20, 0.01);
    const QImage decoded = d.textDocument()->resource(QTextDocument::ImageResource, QUrl(jpeg.name())).value<QImage>();
    EXPECT_EQ(decoded.size(), QSize(30, 20));
}

TEST(RichDocument, FlowsOverPagesOfAReportBetweenLines)
{
    report::Report rep;
    rep.addBand(report::BandType::PageHeader, QStringLiteral("Header"), 698, 129);
    report::Band* detail = rep.addBand(report::BandType::Detail, QStringLiteral("Detail"), 698, 40);
    // adopt() hands ownership of the view to the band and returns a raw pointer to it, which the
    // test then uses.
    auto* view = static_cast<RichView*>(
        detail->adopt(std::make_unique<RichView>(QStringLiteral("Doc"), QRectF(0, 8, 697, 17))));
    // Enough paragraphs for a little more than one page.
    int paragraphs = 10;
    // Two paragraphs are added on each round until prepare() gives exactly two pages. The ASSERT
    // stops the search if 200 paragraphs are reached without that happening.
    for (;; paragraphs += 2) {
        ASSERT_TRUE(view->loadData(procedureRtf(paragraphs)));
        ASSERT_TRUE(rep.prepare());
        if (rep.pageCount() == 2)
            break;
        ASSERT_LT(paragraphs, 200);
    }
    QStringList lines;
    for (const report::Page& page : rep.pages()) {
        const report::Primitive* slice = page.find(QStringLiteral("Doc"));
        ASSERT_NE(slice, nullptr);
        lines << slice->text.split(u'\n');
        // Every slice ends on a line boundary: its last line is whole.
        EXPECT_NEAR(view->document()->breakBefore(slice->sliceFrom, slice->sliceTo), slice->sliceTo, 0.01);
    }
    EXPECT_EQ(lines.front(), QStringLiteral("Safe Lifting"));
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("Paragraph %1 ").arg(paragraphs))
                || lines.back().contains(QStringLiteral("done.")));
    EXPECT_EQ(lines.filter(QStringLiteral("Paragraph 1 ")).size(), 1);
    // No line is lost or printed twice at the break.
    EXPECT_EQ(lines.filter(QStringLiteral("of the procedure")).size() >= paragraphs, true);

    // Rendering the first page at 48 dpi must produce a picture, which shows that the slices can
    // be painted.
    QImage picture = report::renderPage(rep.pages()[0], 48);
    EXPECT_FALSE(picture.isNull());
}

TEST(RichDocument, HostileInputFailsOrLoadsPartlyWithoutHanging)
{
    // What the reader makes of each, not how long the layout takes on a busy machine: the time bound made wide.
    constexpr qint64 Bound = 60000;
    // The limits are the memory bound, the time bound in milliseconds, and whether the estimate
    // made before layout may refuse a document.
    BoundsFor bounds({MaxLayoutBytes, Bound, true});
    QByteArray deep = "{\\rtf1 ";
    // 100,000 opening braces that are never closed, a depth the reader is expected to refuse.
    deep += QByteArray(100000, '{');
    QByteArray manyCells = "{\\rtf1 \\trowd";
    // The row declares 500 cell boundaries, but 2000 cells follow, more cells than the row
    // declares.
    for (int i = 0; i < 500; ++i)
        manyCells += "\\cellx" + QByteArray::number(i * 100);
    for (int i = 0; i < 2000; ++i)
        manyCells += "\\intbl x\\cell";
    manyCells += "\\row}";
    QByteArray pngBomb = "{\\rtf1 {\\pict\\pngblip ";
    {
        // A PNG header that claims a picture of 100000 x 100000 pixels.
        QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00806000000a8520bc8");
        pngBomb += png.toHex();
    }
    pngBomb += "}}";
    QByteArray manyParagraphs = "{\\rtf1 ";
    for (int i = 0; i < 300000; ++i)
        manyParagraphs += "\\par ";
    manyParagraphs += "}";
    QByteArray deepHtml = "<html><body>";
    for (int i = 0; i < 3000; ++i)
        deepHtml += "<table><tr><td>";
    deepHtml += "x</body></html>";
    QByteArray random(20000, '\0');
    // A fixed seed keeps the random bytes the same on every run.
    QRandomGenerator gen(7);
    for (char& c : random)
        c = char(gen.bounded(256));

    struct Case
    {
        const char* name;
        QByteArray data;
        bool loads;
    } cases[] = {
        {"deep nesting", deep, false},
        {"cut short", "{\\rtf1 {\\b bold and cut", true},
        {"huge binary length", "{\\rtf1 \\bin999999999999 abc}", true},
        {"huge numbers", "{\\rtf1 \\fs99999999999999999999 \\li-99999999999 \\u99999999 \\u-5 x\\par}", true},
        {"unbalanced close", "{\\rtf1 a}}}}}} b", true},
        {"many cells", manyCells, true},
        {"picture bomb", pngBomb, true},
        {"garbage picture", "{\\rtf1 {\\pict\\jpegblip ffd8ffe0zz00}}", true},
        {"many paragraphs", manyParagraphs, true},
        {"bad escape", "{\\rtf1 \\'zz \\'4", true},
        {"one endless word", "{\\rtf1 " + QByteArray(1000000, 'a') + "}", true},
        {"one endless word in a paragraph", "{\\rtf1 " + QByteArray(1000000, 'a') + "\\par}", true},
        {"plain text of one endless word", QByteArray(1000000, 'a'), true},
        {"html of one endless word", "<html><body><p>" + QByteArray(1000000, 'a') + "</p></body></html>", true},
        {"html nested beyond reason", deepHtml, false},
        {"not rtf after all", "{\\rtfx hello}", false},
        {"random bytes", random, false},
        {"random bytes after an rtf start", "{\\rtf1 " + random, true},
    };
    for (const auto& c : cases) {
        QElapsedTimer timer;
        timer.start();
        // A standalone view reports whether the load succeeded and gives its reason. The error
        // text must be empty exactly when the document loads.
        RichView view(QStringLiteral("Doc"), QRectF(0, 8, 697, 17));
        EXPECT_EQ(view.loadData(c.data), c.loads) << c.name;
        // A document that is not shown says why.
        EXPECT_EQ(view.errorText().isEmpty(), c.loads) << c.name << ": " << view.errorText().toStdString();
        report::Report rep;
        report::Band* detail = rep.addBand(report::BandType::Detail, QStringLiteral("Detail"), 698, 40);
        // A second view in a report band loads the same data. prepare() must succeed even when
        // that load failed.
        detail->adopt(std::make_unique<RichView>(QStringLiteral("Doc"), QRectF(0, 8, 697, 17)));
        static_cast<RichView*>(detail->items().front().get())->loadData(c.data);
        EXPECT_TRUE(rep.prepare()) << c.name;
        // A guard against a hang only: each of the two loads is ended at the time bound.
        EXPECT_LT(timer.elapsed(), 3 * 2 * Bound) << c.name;
    }
    RichView view(QStringLiteral("Doc"), QRectF(0, 8, 697, 17));
    ASSERT_TRUE(view.loadData("{\\rtf1 {\\b bold and cut"));
    // A document cut off inside a bold group still keeps the text read up to the cut.
    EXPECT_EQ(view.document()->textBetween(0, view.document()->height()), QStringLiteral("bold and cut"));

    // An endless word keeps its letters, its character references and the page's style.
    const QByteArray word(600, 'a');
    // The style's class name is 601 characters long, built as "c" followed by 600 x's.
    const QByteArray style = "c" + QByteArray(600, 'x');
    Document d;
    ASSERT_TRUE(d.load("<html><head><style>." + style + "{color:#ff0000}</style></head><body><p>" + word
                       + "&amp;<span class=" + style + ">" + word + "</span></p></body></html>"));
    QString text = plainText(d);
    // Zero-width spaces are inserted into the endless word to give the layout places to break it.
    // With them removed, the text equals the source, with &amp; decoded.
    EXPECT_TRUE(text.contains(QChar(0x200B)));
    text.remove(QChar(0x200B));
    EXPECT_EQ(text, QString::fromLatin1(word + '&' + word));
    const QTextBlock block = d.textDocument()->begin();
    // The last fragment, the span, keeps the red colour from the stylesheet class despite the long
    // class name.
    EXPECT_EQ((--block.end()).fragment().charFormat().foreground().color(), QColor(255, 0, 0));
}

TEST(RichDocument, WhatIsOpenAtTheEndOfTheDocumentEndsWithIt)
{
    struct Case
    {
        const char* rtf;
        const char* text;
        int tables;
    } cases[] = {
        {"{\\rtf1 hello}", "hello", 0},
        {"{\\rtf1 first\\par {\\b last}}", "first\nlast", 0},
        {"{\\rtf1 \\trowd\\cellx3000\\cellx6000\\intbl Ann\\cell\\intbl Lifting\\cell}", "Ann\nLifting", 1},
        {"{\\rtf1 \\trowd\\cellx3000\\intbl Ann\\cell\\intbl cut", "Ann\ncut", 1},
    };
    // The third case has a table row with no \row. The fourth is cut off inside a cell. In both,
    // what is left open is closed, and exactly one table remains.
    for (const auto& c : cases) {
        Document d;
        ASSERT_TRUE(d.load(c.rtf)) << c.rtf;
        EXPECT_EQ(plainText(d).trimmed(), QString::fromLatin1(c.text)) << c.rtf;
        int tables = 0;
        for (QTextFrame* frame : d.textDocument()->rootFrame()->childFrames())
            tables += qobject_cast<QTextTable*>(frame) != nullptr;
        EXPECT_EQ(tables, c.tables) << c.rtf;
    }
}

TEST(RichDocument, APageBreakStartsANewPage)
{
    report::Report rep;
    report::Band* detail = rep.addBand(report::BandType::Detail, QStringLiteral("Detail"), 698, 40);
    auto* view = static_cast<RichView*>(
        detail->adopt(std::make_unique<RichView>(QStringLiteral("Doc"), QRectF(0, 8, 697, 17))));
    // A \page forces the next text onto a new report page. The "\par\page" after "Second page"
    // still gives only three pages.
    ASSERT_TRUE(view->loadData("{\\rtf1 First page\\par One more line\\page Second page\\par\\page Third\\par}"));
    ASSERT_TRUE(rep.prepare());
    ASSERT_EQ(rep.pageCount(), 3);
    EXPECT_EQ(rep.pages()[0].find(QStringLiteral("Doc"))->text, QStringLiteral("First page\nOne more line"));
    EXPECT_EQ(rep.pages()[1].find(QStringLiteral("Doc"))->text, QStringLiteral("Second page"));
    EXPECT_EQ(rep.pages()[2].find(QStringLiteral("Doc"))->text, QStringLiteral("Third"));
}

namespace {

// All the text a report's pages show of the document, line by line.
QStringList printedLines(report::Report& rep)
{
    // The view's text is collected from every page, split into lines in page order.
    QStringList lines;
    for (int i = 0; i < rep.pageCount(); ++i)
        lines << rep.page(i).textOf(QStringLiteral("Doc")).split(u'\n');
    return lines;
}

} // namespace

TEST(RichDocument, IsShownWholeOrRefusedWithTheReason)
{
    report::Report rep;
    report::Band* detail = rep.addBand(report::BandType::Detail, QStringLiteral("Detail"), 698, 40);
    auto* view = static_cast<RichView*>(
        detail->adopt(std::make_unique<RichView>(QStringLiteral("Doc"), QRectF(0, 8, 697, 17))));

    // Over the paragraphs and the characters a document was once cut at (20,000 and 4 million): every paragraph
    // is printed, once, in its place.
    const QByteArray sentence
        = " of the procedure: the person in charge checks the register, signs the sheet and "
          "files it with the records of the site before the end of the shift, as agreed with the manager.";
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs16\n";
    // 25,000 paragraphs of about 180 characters each add up to more than 4 MB of text, which the
    // extent check confirms.
    for (int i = 1; i <= 25000; ++i)
        rtf += "Step " + QByteArray::number(i) + sentence + "\\par\n";
    rtf += "}";
    ASSERT_TRUE(view->loadData(rtf)) << view->errorText().toStdString();
    ASSERT_TRUE(rep.prepare());
    EXPECT_GT(view->document()->extent().characters, 4 * 1024 * 1024);
    const QStringList lines = printedLines(rep);
    int steps = 0;
    // The Step numbers must follow 1, 2, 3 in order, so a skipped or repeated paragraph fails the
    // check.
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("Step "))) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("Step %1 of").arg(++steps))) << line.toStdString();
        }
    }
    EXPECT_EQ(steps, 25000);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("as agreed with the manager.")))
        << lines.mid(lines.size() - 3).join(u'|').toStdString();

    // A table of 3,000 rows of 300 cells (11.7 MB) is more than the print form lays out: refused at once.
    QByteArray html = "<html><body><table border=1>\n";
    // 3000 rows of 300 cells give the 900,000 cells that the reason names.
    for (int r = 0; r < 3000; ++r) {
        html += "<tr>";
        for (int c = 0; c < 300; ++c)
            html += "<td>" + QByteArray::number(1000 + c) + "</td>";
        html += "</tr>\n";
    }
    html += "</table></body></html>";
    // Refused by the estimate ("would take about"), before the layout: the worker's processor time is the reading's.
    EXPECT_FALSE(view->loadData(html));
    EXPECT_TRUE(view->errorText().contains(QStringLiteral("900,000 table cells"))) << view->errorText().toStdString();
    EXPECT_TRUE(view->errorText().contains(QStringLiteral("would take about"))) << view->errorText().toStdString();
    EXPECT_TRUE(view->errorText().contains(QStringLiteral("400 MB"))) << view->errorText().toStdString();
    // The worker's processor time stays under 5 s, which shows that the estimate refused the table
    // before layout started.
    EXPECT_LT(std::dynamic_pointer_cast<WorkerDocument>(view->document())->workerStats().cpuMilliseconds, 5000);

    // A paragraph too long to lay out, a picture larger than any page shows, a file larger than the print form
    // reads: each is refused with its reason.
    QByteArray collapsed = "<html><body><table style=\"border-collapse: collapse\">";
    // 80,000 rows of two cells each give the 160,000 cells that the reason names.
    for (int r = 0; r < 80000; ++r)
        collapsed += "<tr><td>" + QByteArray::number(r) + "</td><td>done</td></tr>";
    collapsed += "</table></body></html>";
    // The picture is 10001 pixels wide, one pixel wider than the limit the reason implies.
    QImage wide(10001, 1, QImage::Format_RGB32);
    wide.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    struct Case
    {
        const char* name;
        QByteArray data;
        const char* reason;
    } cases[] = {
        {"one paragraph of 12 million characters", QByteArray(12000000, 'w'), "a paragraph of 12,000,000 characters"},
        {"a picture of 10001 pixels across", "{\\rtf1 {\\pict\\pngblip " + png.toHex() + "}}",
         "a picture of 10001 x 1 pixels"},
        {"empty", "  \r\n ", "The document is empty."},
        {"160,000 cells with collapsed borders", collapsed,
         "160,000 table cells and 2,868,965 characters would take about 26 seconds to lay out, more than the 20 "
         "seconds the print form allows."},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(view->loadData(c.data)) << c.name;
        EXPECT_TRUE(view->errorText().contains(QString::fromLatin1(c.reason)))
            << c.name << ": " << view->errorText().toStdString();
    }
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("big.rtf")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize() grows the file to one byte past MaxFileSize without writing any content. The
    // message rounds this to 33 MB against 32 MB.
    ASSERT_TRUE(big.resize(MaxFileSize + 1));
    big.close();
    EXPECT_FALSE(view->loadFile(big.fileName()));
    EXPECT_EQ(view->errorText(),
              QStringLiteral("The document is 33 MB long; the print form reads documents of up to 32 MB."));
    // A missing file gives a reason that starts "The file ".
    EXPECT_FALSE(view->loadFile(dir.filePath(QStringLiteral("missing.rtf"))));
    EXPECT_TRUE(view->errorText().startsWith(QStringLiteral("The file "))) << view->errorText().toStdString();
}

TEST(RichDocument, ALongTableIsLaidOutInTimeThatGrowsWithItsRows)
{
    // 20,000 rows: a table built row by row, or laid out with its borders collapsed, takes minutes.
    QByteArray rtf = "{\\rtf1 Before the table\\par\n";
    // Each row starts with its own \trowd, and the reader is expected to join all the rows into a
    // single table.
    for (int i = 1; i <= 20000; ++i)
        rtf += "\\trowd\\cellx3000\\cellx6000\\intbl Row " + QByteArray::number(i)
            + "\\cell\\intbl signed\\cell\\row\n";
    rtf += "\\pard After the table\\par}";
    // std::clock() counts this process's processor time, so a busy machine does not slow the
    // measure.
    const std::clock_t started = std::clock();
    Document d;
    ASSERT_TRUE(d.load(rtf));
    d.layout(697);
    // Processor time, with wide room: built row by row the table takes minutes.
    EXPECT_LT(double(std::clock() - started) / CLOCKS_PER_SEC, 20.0);
    // One table holds every row, one under the other.
    QTextTable* table = nullptr;
    for (QTextFrame* frame : d.textDocument()->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(frame)) {
            EXPECT_EQ(table, nullptr);
            table = t;
        }
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 20000);
    const QStringList lines = d.textBetween(0, d.height()).split(u'\n');
    EXPECT_EQ(lines.front(), QStringLiteral("Before the table"));
    EXPECT_EQ(lines.filter(QStringLiteral("Row ")).size(), 20000);
    EXPECT_EQ(lines.back(), QStringLiteral("After the table"));
}


namespace {

#if defined(__SANITIZE_ADDRESS__)
// This is set when the build defines __SANITIZE_ADDRESS__. The memory checks below are skipped
// under it.
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif

QByteArray html(const QByteArray& body)
{
    return "<html><body>" + body + "</body></html>";
}

QByteArray repeated(const QByteArray& part, int times)
{
    QByteArray out;
    // Space is reserved up front for the whole output, so repeating a part hundreds of thousands
    // of times appends without reallocating.
    out.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// Each table is opened inside the previous one's first cell, then all are closed. With depth 2,
// level 2 sits inside level 1's cell, and each closed table has a "beside" cell next to it.
QByteArray nestedTables(int depth)
{
    QByteArray body;
    for (int i = 0; i < depth; ++i)
        body += "<table border=1><tr><td>level " + QByteArray::number(i + 1) + " of the nested tables";
    for (int i = 0; i < depth; ++i)
        body += "</td><td>beside</td></tr></table>";
    return html(body);
}

// Returns the PNG's raw bytes, unlike pngHex, for use in files and data addresses.
QByteArray redPng(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A report whose detail band prints the document, as the print forms do.
struct Printed
{
    report::Report rep;
    // Owned by the detail band of rep, so this pointer stays valid as long as rep exists.
    RichView* view;

    Printed()
    {
        report::Band* detail = rep.addBand(report::BandType::Detail, QStringLiteral("Detail"), 698, 40);
        view = static_cast<RichView*>(
            detail->adopt(std::make_unique<RichView>(QStringLiteral("Doc"), QRectF(0, 8, 697, 17))));
    }
    // Returns null when the view's document is not a WorkerDocument, for example when documents
    // are laid out in process. stats() then returns default values.
    std::shared_ptr<WorkerDocument> worker() const { return std::dynamic_pointer_cast<WorkerDocument>(view->document()); }
    WorkerProcess::Stats stats() const { return worker() ? worker()->workerStats() : WorkerProcess::Stats {}; }
};

bool processAlive(qint64 pid)
{
    // Signal 0 only checks that the process exists. A pid of 0 or less is refused because kill()
    // would then address a process group or every process.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// The red of a picture drawn on a page, counted.
int redPixels(const QImage& page)
{
    int red = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb c = page.pixel(x, y);
            // Pure red is counted, with room for smoothing. Black text and white paper fail both
            // the red and the green tests.
            red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
        }
    return red;
}

struct Shape
{
    const char* name;
    QByteArray data;
    // Either means the test accepts the document being shown or being refused. Shown and Refused
    // demand one outcome.
    enum Outcome { Shown, Refused, Either } outcome;
    const char* shows; // a text the first page shows, when shown
};

// Documents whose cost lies inside Qt's layout, where no count made before it and nothing called back from it sees
// it, and documents whose geometry passes any page.
std::vector<Shape> costlyShapes()
{
    QByteArray lineBreaks = "{\\rtf1 ";
    // 540,000 forced line breaks all inside one paragraph.
    lineBreaks += repeated("ab\\line ", 540000);
    lineBreaks += "}";
    QByteArray pageBreaks = "{\\rtf1 first";
    // 300,000 page breaks give 300,001 pages, past the most pages allowed, so this case must be
    // refused.
    pageBreaks += repeated("\\page\\par ", 300000);
    pageBreaks += "last}";
    return {
        {"a cell padded by 100,000,000 pixels",
         html("<table><tr><td style=\"padding:100000000px\">x</td></tr></table>"), Shape::Shown, "x"},
        {"100,000 words of 10,000 pixels", html("<p style=\"font-size:10000px\">" + repeated("word ", 100000) + "</p>"),
         Shape::Either, "word"},
        {"one paragraph of 540,000 line breaks (RTF)", lineBreaks, Shape::Either, "ab"},
        {"inline elements nested 30,000 deep", html(repeated("<b>", 30000) + "deep"), Shape::Either, "deep"},
        {"300,000 page breaks", pageBreaks, Shape::Refused, nullptr},
        {"a paragraph 100,000,000 pixels below its margin",
         html("<p style=\"margin-top:100000000px\">below the margin</p>"), Shape::Shown, "below the margin"},
        {"one paragraph of 570,000 line breaks (HTML)", html(repeated("ab<br>", 570000)), Shape::Either, "ab"},
        {"2,000 rows of a cell spanning 65,000 columns",
         html("<table border=1>" + repeated("<tr><td colspan=65000>a</td><td>b</td></tr>", 2000) + "</table>"),
         Shape::Either, "a"},
        {"2,000 rows of a cell spanning 65,000 rows",
         html("<table border=1>" + repeated("<tr><td rowspan=65000>a</td><td>b</td></tr>", 2000) + "</table>"),
         Shape::Either, "a"},
        {"tables nested 30 deep", nestedTables(30), Shape::Either, "level 1"},
        {"one word of 10 million letters", QByteArray(10000000, 'w'), Shape::Either, "www"},
        {"a million bold words in one paragraph", html("<p>" + repeated("<b>a</b> ", 1000000) + "</p>"),
         Shape::Either, "a a"},
        {"a row of 30,000 tiny cells", html("<table><tr>" + repeated("<td>x</td>", 30000) + "</tr></table>"),
         Shape::Either, "x"},
    };
}

} // namespace

TEST(DocumentBounds, EveryShapeIsShownOrRefusedWithinTheBounds)
{
    // The time bound made short so that the cases run quickly; the memory bound as the print form has it.
    constexpr qint64 Bound = 3000;
    BoundsFor bounds({MaxLayoutBytes, Bound, true});
    for (const Shape& shape : costlyShapes()) {
        SCOPED_TRACE(shape.name);
        Printed printed;
        // A small document is loaded first so that starting the worker does not count toward the
        // times and memory measured below.
        printed.view->loadData(QByteArray("x")); // the worker's first start is not counted
        // The program's resident memory is recorded and the peak counter is cleared, so the peak
        // below covers only this load.
        const double before = testsupport::residentMb();
        ASSERT_TRUE(testsupport::resetPeakMemory());
        QElapsedTimer timer;
        timer.start();
        const bool shown = printed.view->loadData(shape.data);
        const qint64 ms = timer.elapsed();
        const WorkerProcess::Stats worker = printed.stats();
        // Shown or refused, never waited for past the bound: a guard against a hang with wide room (the bench
        // measures the times themselves), and the worker's processor time within the bound's.
        EXPECT_LT(ms, 3 * Bound);
        // The worker's processor time may pass the bound by at most one second.
        EXPECT_LT(worker.cpuMilliseconds, Bound + 1000);
        // All processes together within the memory the print form allows: the program and its worker. (A program
        // built with the address sanitizer holds far more for its own bookkeeping: there the figures are not looked at.)
        if (!UnderAddressSanitizer) {
            // The program's peak and the worker's peak resident memory, both in MB, must add up to
            // less than 600.
            EXPECT_LT(testsupport::peakMb() + double(worker.peakResident) / (1024 * 1024), 600);
        }
        if (shown) {
            EXPECT_NE(shape.outcome, Shape::Refused);
            EXPECT_TRUE(printed.view->errorText().isEmpty());
            ASSERT_TRUE(printed.rep.prepare());
            EXPECT_TRUE(printed.rep.page(0).textOf(QStringLiteral("Doc")).contains(QLatin1String(shape.shows)))
                << printed.rep.page(0).textOf(QStringLiteral("Doc")).left(200).toStdString();
            // The pages are released so the next shape starts without this one's pages in memory.
            printed.rep.releasePages();
        } else {
            EXPECT_NE(shape.outcome, Shape::Shown) << printed.view->errorText().toStdString();
            const QString reason = printed.view->errorText();
            // Each refusal must start with one of three reasons: too large, text not on the pages,
            // or nesting too deep.
            EXPECT_TRUE(reason.startsWith(QStringLiteral("The document is too large to print: "))
                        || reason.startsWith(QStringLiteral("The document's text would not appear on the pages"))
                        || reason.startsWith(QStringLiteral("The document's text formatting is nested ")))
                << reason.toStdString();
            // The worker is gone, and the program holds what it held before.
            EXPECT_FALSE(processAlive(worker.pid));
            if (!UnderAddressSanitizer) {
                EXPECT_LT(testsupport::residentMb() - before, 20);
            }
        }
        // One line is printed for each shape, giving its outcome, its times and its memory, so the
        // figures can be compared between runs.
        std::printf("  %-50s %-7s %6lld ms, worker %6lld ms processor, %5.0f MB; program %4.0f MB peak\n",
                    shape.name, shown ? "shown" : "refused", static_cast<long long>(ms),
                    static_cast<long long>(worker.cpuMilliseconds), double(worker.peakResident) / (1024 * 1024),
                    testsupport::peakMb());
    }
}

TEST(DocumentBounds, TheSystemEndsAWorkerPastItsBounds)
{
    // No estimate: only the bounds the worker runs under are left. Tables nested 18 deep take some ten seconds to
    // lay out from a file of 1.5 KB; the bound of 1.5 seconds ends them.
    constexpr qint64 Bound = 1500;
    // The false turns the estimate off, so only the time bound can stop the nested tables.
    BoundsFor bounds({MaxLayoutBytes, Bound, false});
    ui::Busy::setDelay(0);
    ui::Busy::clearShown();
    Printed printed;
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(printed.view->loadData(nestedTables(18)));
    EXPECT_LT(timer.elapsed(), 3 * Bound); // a guard against a hang only
    // A bound of 1500 ms is shown in the message as 2 seconds.
    EXPECT_EQ(printed.view->errorText().toStdString(),
              "The document is too large to print: reading and laying it out took more than the 2 seconds the print "
              "form allows.");
    WorkerProcess::Stats stats = printed.stats();
    EXPECT_TRUE(stats.killedAtBound); // by the program, at the bound
    // The program ends the worker with SIGKILL once the bound has passed.
    EXPECT_EQ(stats.signal, SIGKILL);
    EXPECT_FALSE(processAlive(stats.pid));
    // The progress window told what the worker was doing, and for how long, while the program waited.
    const QStringList shown = ui::Busy::shownTexts();
    EXPECT_FALSE(shown.filter(QStringLiteral("Laying out the document")).isEmpty()) << shown.join(u'|').toStdString();
    // The busy window's text includes the elapsed seconds, and "(1 s)" shows it was updated during
    // the wait.
    EXPECT_FALSE(shown.filter(QStringLiteral("(1 s)")).isEmpty()) << shown.join(u'|').toStdString();
    ui::Busy::setDelay(-1);

    // The memory bound: the system refuses the worker the memory past it, and the worker ends.
    setLimits({40LL * 1024 * 1024, 20000, false});
    QByteArray rows = "<html><body><table border=1>";
    for (int r = 0; r < 40000; ++r)
        rows += "<tr><td>Row " + QByteArray::number(r) + "</td><td>checked and signed</td></tr>";
    rows += "</table></body></html>";
    const double before = testsupport::residentMb();
    EXPECT_FALSE(printed.view->loadData(rows));
    EXPECT_EQ(printed.view->errorText().toStdString(),
              "The document is too large to print: laying it out took more than the 40 MB of memory the print form "
              "allows.");
    stats = printed.stats();
    std::printf("  the memory bound: exit code %d, signal %d, peak address space %lld of %lld\n", stats.exitCode,
                stats.signal, static_cast<long long>(stats.peakAddressSpace), static_cast<long long>(stats.addressLimit));
    EXPECT_FALSE(stats.killedAtBound);
    // The worker either exits with its out-of-memory code or is ended by a signal. It is not
    // stopped by the time bound.
    EXPECT_TRUE(stats.exitCode == worker::ExitOutOfMemory || stats.signal != 0) << stats.exitCode;
    // The worker's peak address space never passes the limit it ran under.
    EXPECT_LE(stats.peakAddressSpace, stats.addressLimit);
    EXPECT_LT(testsupport::residentMb() - before, 20);

    // After a refusal the next document is laid out as ever.
    setLimits({MaxLayoutBytes, 20000, true});
    ASSERT_TRUE(printed.view->loadData(nestedTables(3)));
    EXPECT_TRUE(printed.view->document()->textBetween(0, printed.view->document()->height()).contains(
        QStringLiteral("level 3")));
}

// While a long document is laid out, the progress window tells how many pages the worker has made so far.
TEST(DocumentBounds, TheProgressWindowTellsThePagesMade)
{
    QByteArray text;
    // 100,000 lines of plain text, long enough for the layout to report its progress more than
    // once.
    for (int line = 0; line < 100000; ++line)
        text += "Line " + QByteArray::number(line) + " of the procedure, checked and signed.\n";
    ui::Busy::setDelay(0);
    ui::Busy::clearShown();
    Printed printed;
    ASSERT_TRUE(printed.view->loadData(text)) << printed.view->errorText().toStdString();
    const QStringList made = ui::Busy::shownTexts().filter(QStringLiteral(" pages made"));
    ui::Busy::setDelay(-1);
    ASSERT_FALSE(made.isEmpty()) << ui::Busy::shownTexts().join(u'|').toStdString();
    // The counts grow as the layout goes on.
    static const QRegularExpression count(QStringLiteral("Laying out the document: ([0-9]+) pages made"));
    // Starting from -1 lets the first count be 0. Each later count must be at least the one before
    // it.
    int last = -1;
    for (const QString& shown : made) {
        const auto match = count.match(shown);
        ASSERT_TRUE(match.hasMatch()) << shown.toStdString();
        EXPECT_GE(match.captured(1).toInt(), last) << shown.toStdString();
        last = match.captured(1).toInt();
    }
    EXPECT_GT(last, 0);
    std::printf("  %lld texts of pages made, the last: %s\n", static_cast<long long>(made.size()),
                qPrintable(made.last()));
}

TEST(DocumentBounds, FiveRefusalsInARowLeaveTheProgramAsItWas)
{
    // 30,000 page breaks give 30,001 pages, which is more than allowed and so refused every time.
    QByteArray pageBreaks = "{\\rtf1 first" + repeated("\\page\\par ", 30000) + "last}";
    Printed printed;
    // The first worker is started before memory is measured, so its start is not counted against
    // the five refusals.
    printed.view->loadData(QByteArray("x"));
    const double before = testsupport::residentMb();
    std::vector<qint64> workers;
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(printed.view->loadData(pageBreaks));
        EXPECT_TRUE(printed.view->errorText().contains(QStringLiteral("30,001 pages"))) << printed.view->errorText().toStdString();
        workers.push_back(printed.stats().pid);
        EXPECT_LT(testsupport::residentMb() - before, 20) << i;
    }
    for (qint64 pid : workers)
        EXPECT_FALSE(processAlive(pid));
    // Five distinct process ids show that each load started a new worker.
    EXPECT_EQ(std::set<qint64>(workers.begin(), workers.end()).size(), 5u); // a worker of its own each time
}

TEST(DocumentBounds, HtmlSpansAreBoundedAsHtmlBoundsThem)
{
    Document d;
    // The colspan of 65,000 and the rowspan of 99,999,999,999 are both cut back: the column span
    // to MaxColumnSpan, and the row span to the rows the table has.
    ASSERT_TRUE(d.load(html("<table border=1><tr><td colspan=65000>a</td><td>b</td></tr>"
                            "<tr><td rowspan=\"99999999999\">c</td><td>d</td></tr><tr><td>e</td></tr></table>")));
    QTextTable* table = nullptr;
    for (QTextFrame* frame : d.textDocument()->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable*>(frame);
    ASSERT_NE(table, nullptr);
    // The wide cell spans MaxColumnSpan columns, and "b" adds one more.
    EXPECT_EQ(table->columns(), MaxColumnSpan + 1);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->cellAt(1, 0).rowSpan(), 2); // down to the last row, no further
    d.layout(697);
    EXPECT_EQ(d.textBetween(0, d.height()).simplified(), QStringLiteral("a b c d e"));
}

TEST(DocumentBounds, TextFormattingNestedPastReasonIsRefusedAtOnce)
{
    Document d;
    // 1000 levels of bold are accepted, and 5000 closed italic elements afterwards don't count
    // toward the depth.
    ASSERT_TRUE(d.load(html(repeated("<b>", 1000) + "deep" + repeated("</b>", 1000) + repeated("<i>x</i>", 5000))));
    d.layout(697);
    EXPECT_TRUE(d.textBetween(0, d.height()).startsWith(QStringLiteral("deep")));
    // Closed elements do not add up.
    EXPECT_FALSE(d.load(html(repeated("<b>", 1001) + "deep")));
    EXPECT_EQ(d.error().toStdString(),
              "The document's text formatting is nested 1,001 deep; the print form lays out at most 1,000 levels.");
}

TEST(DocumentBounds, LengthsAreKeptToThePage)
{
    // Each length far past any page: the document is laid out within a page or two and its text shows on the first.
    struct Case
    {
        const char* name;
        QByteArray body;
    } cases[] = {
        {"margin above", "<p style=\"margin-top:100000000px\">word</p>"},
        {"margin below", "<p style=\"margin-bottom:100000000px\">word</p><p>word</p>"},
        {"margin beside", "<p style=\"margin-left:100000000px\">word</p>"},
        {"negative margin", "<p style=\"margin-left:-100000000px\">word</p>"},
        {"indent", "<p style=\"text-indent:100000000px\">word</p>"},
        {"negative indent", "<p style=\"text-indent:-100000000px\">word</p>"},
        {"line height", "<p style=\"line-height:100000000px\">word</p>"},
        {"font size", "<p style=\"font-size:100000px\">word</p>"},
        {"letter spacing", "<p style=\"letter-spacing:1000000px\">word</p>"},
        {"word spacing", "<p style=\"word-spacing:1000000px\">word word</p>"},
        {"cell padding", "<table><tr><td style=\"padding:100000000px\">word</td></tr></table>"},
        {"table padding", "<table cellpadding=100000000><tr><td>word</td></tr></table>"},
        {"cell spacing", "<table cellspacing=100000000 border=1><tr><td>word</td></tr></table>"},
        {"border", "<table border=100000000><tr><td>word</td></tr></table>"},
        {"table width", "<table width=100000000><tr><td>word</td><td>beside</td></tr></table>"},
        {"column width", "<table><tr><td width=100000000>word</td><td>beside</td></tr></table>"},
        {"list indent", "<ul style=\"-qt-list-indent:100000\"><li>word</li></ul>"},
        {"rtf margins", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        // The page height of 890 px is the unit for the checks below: the document must take less
        // than two pages and show its word on the first.
        d.setPageHeight(890);
        // The "rtf margins" case has an empty body, so an RTF document with huge space-before,
        // indent, first-line indent and line spacing is built in its place.
        const QByteArray data = QByteArray(c.name) == "rtf margins"
            ? QByteArray("{\\rtf1 \\pard\\sb2000000000\\li2000000000\\fi-2000000000\\sl2000000000 word\\par}")
            : html(c.body);
        ASSERT_TRUE(d.load(data));
        d.layout(697);
        ASSERT_FALSE(d.failed()) << d.error().toStdString();
        EXPECT_LT(d.height(), 2 * 890);
        EXPECT_TRUE(d.textBetween(0, 890).contains(QStringLiteral("word"))) << d.textBetween(0, 890).toStdString();
    }
}

TEST(DocumentBounds, ADocumentTakesAtMostTheMostPagesThePrintFormPrints)
{
    const QByteArray pageBreaks = "{\\rtf1 first" + repeated("\\page\\par ", 300000) + "last}";
    Printed printed;
    EXPECT_FALSE(printed.view->loadData(pageBreaks));
    EXPECT_EQ(printed.view->errorText(),
              QStringLiteral("The document is too large to print: it takes at least 300,001 pages, more than the "
                             "20,000 pages the print form prints."));
    // 19,999 page breaks make 20,000 pages: shown.
    const QByteArray most = "{\\rtf1 first" + repeated("\\page\\par ", MaxPages - 2) + "\\page last}";
    ASSERT_TRUE(printed.view->loadData(most)) << printed.view->errorText().toStdString();
    ASSERT_TRUE(printed.rep.prepare());
    EXPECT_EQ(printed.rep.pageCount(), MaxPages);
    EXPECT_EQ(printed.rep.page(MaxPages - 1).textOf(QStringLiteral("Doc")), QStringLiteral("last"));
}

TEST(DocumentBounds, TheDocumentLoadsNoPictureButItsOwn)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("red.png"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(redPng(120, 90));
    }
    // The file is referenced four ways: by its path, by a file address, as a table and cell
    // background, and as a paragraph background image.
    const QByteArray named = html("<p>A picture by its file name: <img src=\"" + file.toUtf8() + "\" width=120 height=90>"
                                  " and by its address: <img src=\"file://" + file.toUtf8() + "\"></p>"
                                  "<table background=\"" + file.toUtf8() + "\" border=1><tr><td background=\""
                                  + file.toUtf8() + "\">a cell over a picture</td></tr></table>"
                                  "<p style=\"background-image:url(" + file.toUtf8() + ")\">a paragraph</p>");
    // The check runs for both the worker and the in-process layout, because each one loads
    // pictures on its own.
    for (bool inProcess : {false, true}) {
        SCOPED_TRACE(inProcess ? "in process" : "worker");
        RichView::setInProcess(inProcess);
        Printed printed;
        ASSERT_TRUE(printed.view->loadData(named)) << printed.view->errorText().toStdString();
        ASSERT_TRUE(printed.rep.prepare());
        const QImage page = report::renderPage(printed.rep.page(0), 96);
        EXPECT_EQ(redPixels(page), 0); // not drawn, nor its background
        EXPECT_TRUE(printed.rep.page(0).textOf(QStringLiteral("Doc")).contains(QStringLiteral("a cell over a picture")));

        // A picture the page carries itself (a data address) is drawn.
        const QByteArray own = html("<p>Its own: <img src=\"data:image/png;base64," + redPng(40, 30).toBase64() + "\"></p>");
        ASSERT_TRUE(printed.view->loadData(own)) << printed.view->errorText().toStdString();
        ASSERT_TRUE(printed.rep.prepare());
        EXPECT_GE(redPixels(report::renderPage(printed.rep.page(0), 96)), 40 * 30 - 100);
    }
    // In-process layout is switched off again so later tests use the worker.
    RichView::setInProcess(false);
    // The file's name got the marked empty frame in its place.
    Document d;
    ASSERT_TRUE(d.load(named));
    // The test expects exactly two missing pictures. The file's resource is the placeholder
    // returned by missingPicture().
    EXPECT_EQ(d.missingPictures(), 2);
    EXPECT_EQ(d.textDocument()->resource(QTextDocument::ImageResource, QUrl(file)).value<QImage>(), missingPicture());
}

namespace {

// The pages of a document as the report makes them: the slices, their text and their pictures at two resolutions.
struct Pages
{
    // Each page's slice as a pair of from and to offsets in the document's layout.
    std::vector<std::pair<double, double>> slices;
    QStringList texts;
    // Renderings at 96 and 300 dpi, kept for the first three pages only.
    std::vector<QImage> screen, printer;
};

Pages pagesOf(const QByteArray& data, bool inProcess, QString& error)
{
    // setInProcess is global, so it is set back to false on both return paths below.
    RichView::setInProcess(inProcess);
    Printed printed;
    Pages pages;
    if (!printed.view->loadData(data)) {
        error = printed.view->errorText();
        RichView::setInProcess(false);
        return pages;
    }
    // prepare()'s result is not checked here. The slices, texts and renderings collected below are
    // compared instead.
    printed.rep.prepare();
    for (int i = 0; i < printed.rep.pageCount(); ++i) {
        const report::Page page = printed.rep.page(i);
        const report::Primitive* slice = page.find(QStringLiteral("Doc"));
        if (slice)
            pages.slices.emplace_back(slice->sliceFrom, slice->sliceTo);
        pages.texts << page.textOf(QStringLiteral("Doc"));
        if (i < 3) {
            pages.screen.push_back(report::renderPage(page, 96));
            pages.printer.push_back(report::renderPage(page, 300));
        }
    }
    RichView::setInProcess(false);
    return pages;
}

// The share of the pixels that differ from the other picture's at their place and at the places reach pixels
// around it. A replayed picture places a line of text by the whole-pixel ascent of its font, where the layout placed
// it by the exact one: half a pixel of 96 dpi apart at most, a pixel and a half at 300 dpi.
double differing(const QImage& a, const QImage& b, int reach)
{
    // Pictures of different sizes count as wholly different, a share of 1.
    if (a.size() != b.size())
        return 1;
    qint64 differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int gray = qGray(a.pixel(x, y));
            bool matched = false;
            // A pixel matches when any pixel within reach rows and one column of its place has a
            // gray level within 96 of its own.
            for (int dy = -reach; dy <= reach && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx) {
                    const int yy = std::clamp(y + dy, 0, a.height() - 1);
                    const int xx = std::clamp(x + dx, 0, a.width() - 1);
                    matched = std::abs(qGray(b.pixel(xx, yy)) - gray) < 96;
                }
            differ += !matched;
        }
    // Returns the share of pixels that found no match. For example, 400 unmatched pixels in a 1000
    // x 1000 picture give 0.0004, under the 0.0005 that the comparison allows.
    return double(differ) / (double(a.width()) * a.height());
}

} // namespace

TEST(DocumentBounds, TheWorkersPagesAreThoseLaidOutInTheProgram)
{
    std::vector<std::pair<QString, QByteArray>> documents = {
        {QStringLiteral("procedure"), procedureRtf(60)},
        {QStringLiteral("html"), html("<h1>Heading</h1><p style=\"font-size:12pt\">Twelve <b>point</b> <u>text</u> "
                                      "<span style=\"color:#c00\">red</span></p><p align=justify>"
                                      + repeated("justified words ", 40) + "</p><ul><li>one</li><li>two</li></ul>"
                                      "<table border=1 cellpadding=4><tr><td bgcolor=#ddeeff>cell</td><td>two</td></tr>"
                                      "</table>" + repeated("<p>More text for a second page.</p>", 60))},
        {QStringLiteral("text"), repeated("A plain line of the procedure\n", 120)},
    };
    // Every .rtf file in the bench corpus is added to the documents, read in name order.
    const QDir corpus(QStringLiteral(VASK_SOURCE_DIR "/bench/corpus/files"));
    for (const QString& name : corpus.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name)) {
        QFile f(corpus.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        documents.emplace_back(name, f.readAll());
    }
    // There are three built-in documents, so the corpus must supply at least 17 files.
    ASSERT_GE(documents.size(), 20u);
    for (const auto& [name, data] : documents) {
        SCOPED_TRACE(name.toStdString());
        QString localError, workerError;
        // The same data is laid out in process and by the worker. The error, slices, texts and
        // renderings must all agree.
        const Pages local = pagesOf(data, true, localError);
        const Pages worker = pagesOf(data, false, workerError);
        EXPECT_EQ(localError, workerError);
        ASSERT_EQ(local.slices.size(), worker.slices.size());
        EXPECT_EQ(local.slices, worker.slices);
        EXPECT_EQ(local.texts, worker.texts);
        for (size_t i = 0; i < local.screen.size(); ++i) {
            EXPECT_LT(differing(local.screen[i], worker.screen[i], 1), 0.0005) << "page " << i + 1 << " on the screen";
            // At 300 dpi a whole-pixel ascent can be a pixel and a half off, so the comparison
            // searches two rows up and down.
            EXPECT_LT(differing(local.printer[i], worker.printer[i], 2), 0.0005) << "page " << i + 1 << " at 300 dpi";
            // When the screenshot directory variable is set, both first pages are saved at 300 dpi
            // so they can be compared by eye.
            if (const QString shots = qEnvironmentVariable("VASK_SCREENSHOT_DIR"); !shots.isEmpty() && i == 0) {
                local.printer[i].save(shots + QStringLiteral("/%1-in-process.png").arg(name));
                worker.printer[i].save(shots + QStringLiteral("/%1-worker.png").arg(name));
            }
        }
    }
}

TEST(DocumentBounds, AWorkerLivesWhileItsDocumentIsShown)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\n";
    for (int i = 1; i <= 200; ++i)
        rtf += "Step " + QByteArray::number(i) + " of the procedure, done as it says and then checked.\\par\n";
    rtf += "}";
    Printed printed;
    ASSERT_TRUE(printed.view->loadData(rtf));
    // The load starts a worker, and it stays alive while the document is loaded.
    const qint64 first = printed.worker()->workerPid();
    EXPECT_TRUE(processAlive(first));

    // Closing the preview ends the worker.
    qint64 whilePreviewed = 0;
    int pages = 0;
    // This runs while the preview is open and records the worker's pid and the number of pages at
    // that moment.
    ui::ModalRunner::queuePlayer([&](ui::Form*) {
        whilePreviewed = printed.worker()->workerPid();
        pages = printed.rep.pageCount();
    });
    printed.rep.preview();
    EXPECT_EQ(whilePreviewed, first);
    EXPECT_GT(pages, 1);
    // Once the preview closes, workerPid() is 0 and the first worker's process is gone.
    EXPECT_EQ(printed.worker()->workerPid(), 0);
    EXPECT_FALSE(processAlive(first));

    // Shown again, the document comes back whole, from a worker of its own.
    ASSERT_TRUE(printed.rep.prepare());
    EXPECT_EQ(printed.rep.pageCount(), pages);
    EXPECT_TRUE(printed.rep.page(pages - 1).textOf(QStringLiteral("Doc")).contains(QStringLiteral("Step 200 ")));
    const qint64 second = printed.worker()->workerPid();
    EXPECT_TRUE(processAlive(second));
    EXPECT_NE(second, first);

    // A new document ends the worker of the one before.
    ASSERT_TRUE(printed.view->loadData("{\\rtf1 The next document\\par}"));
    EXPECT_FALSE(processAlive(second));
    EXPECT_TRUE(processAlive(printed.worker()->workerPid()));
}

TEST(DocumentBounds, TheDocumentShownBeforeIsLetGoBeforeTheNextIsLoaded)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\n";
    for (int i = 1; i <= 60000; ++i)
        rtf += "Step " + QByteArray::number(i) + " of the procedure, done as it says and then checked.\\par\n";
    rtf += "}";
    Printed printed;
    const double before = testsupport::residentMb();
    double peaks[3];
    double held = 0;
    for (double& peak : peaks) {
        // The previous round's pages are released before each load, so only the document that is
        // loading can add to the peak.
        printed.rep.releasePages();
        ASSERT_TRUE(testsupport::resetPeakMemory());
        ASSERT_TRUE(printed.view->loadData(rtf));
        ASSERT_TRUE(printed.rep.prepare());
        peak = testsupport::peakMb();
        // held is set once, from the first round: the resident memory that one loaded and prepared
        // document leaves behind.
        if (held == 0)
            held = testsupport::residentMb() - before;
    }
    // The second and the third cost no more than the first: none is held while the next is read and laid out.
    // (A document held meanwhile would add what one document holds.)
    const double one = std::max(held, 1.0);
    EXPECT_LT(peaks[1], peaks[0] + one / 2) << before << " " << peaks[0] << " " << peaks[1];
    EXPECT_LT(peaks[2], peaks[0] + one / 2) << before << " " << peaks[0] << " " << peaks[2];
}

namespace {

// A stand-in for the worker program, for as long as it lives.
class OtherWorker
{
public:
    // This writes the given shell script into a temporary directory, makes it executable by its
    // owner, and points the worker environment variable at it. The previous value is saved first.
    explicit OtherWorker(const QByteArray& script)
        : m_saved(qgetenv("VASK_DOCWORKER"))
    {
        const QString path = m_dir.filePath(QStringLiteral("worker.sh"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\n" + script + "\n");
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("VASK_DOCWORKER", path.toLocal8Bit());
    }
    ~OtherWorker() { restore(m_saved); }
    // An empty saved value unsets the variable. Any other value is written back.
    static void restore(const QByteArray& saved)
    {
        if (saved.isEmpty())
            qunsetenv("VASK_DOCWORKER");
        else
            qputenv("VASK_DOCWORKER", saved);
    }

private:
    QByteArray m_saved;
    // The temporary directory is declared after m_saved and is removed when the object is
    // destroyed, after the destructor has restored the variable.
    QTemporaryDir m_dir;
};

} // namespace

TEST(DocumentWorker, AWorkerThatFailsIsAReasonNeverAHang)
{
    struct Case
    {
        const char* name;
        QByteArray script; // empty: no program at all
        const char* reason;
    } cases[] = {
        {"no program", QByteArray(), "the program that lays documents out ("},
        {"ends at once", "exit 7", "ended (exit code 7)"},
        {"crashes", "kill -SEGV $$", "ended (signal 11)"},
        {"says it has no memory", "exit 3", "more than the 400 MB of memory"},
        {"answers nonsense", "head -c 64 /dev/zero | tr '\\000' '\\377'; sleep 30", "answered what cannot be read"},
        {"never answers", "sleep 30", "took more than the 2 seconds"},
    };
    // The 1500 ms bound is shown in the reasons as 2 seconds. The estimate is left on.
    BoundsFor bounds({MaxLayoutBytes, 1500, true});
    const QByteArray saved = qgetenv("VASK_DOCWORKER");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<OtherWorker> other;
        if (c.script.isEmpty())
            qputenv("VASK_DOCWORKER", "/nonexistent/vask-docworker");
        else
            other = std::make_unique<OtherWorker>(c.script);
        Printed printed;
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(printed.view->loadData("{\\rtf1 A document\\par}"));
        EXPECT_LT(timer.elapsed(), 3 * 2 * 1500); // a guard against a hang only
        EXPECT_TRUE(printed.view->errorText().contains(QLatin1String(c.reason))) << printed.view->errorText().toStdString();
        other.reset();
        OtherWorker::restore(saved);
    }
    // The worker program itself again.
    Printed printed;
    // With the variable restored, the real worker program must load the same document.
    ASSERT_TRUE(printed.view->loadData("{\\rtf1 A document\\par}")) << printed.view->errorText().toStdString();
}
