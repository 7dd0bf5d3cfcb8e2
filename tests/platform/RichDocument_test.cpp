#include "platform/report/Report.h"
#include "platform/richdoc/RichDocument.h"
#include "platform/ui/Busy.h"
#include "platform/ui/Jpeg.h"
#include "support/ProcessMemory.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace richdoc;

namespace {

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
    for (const auto& c : cases)
        EXPECT_EQ(detect(c.data), c.format) << c.data.toStdString();

    Document d;
    ASSERT_TRUE(d.load("caf\xE9 \x80 5"));
    EXPECT_EQ(plainText(d), QStringLiteral("caf\u00e9 \u20ac 5"));
    ASSERT_TRUE(d.load("<html><body><p>Hello <b>there</b></p><img src=\"/etc/hostname\"></body></html>"));
    EXPECT_EQ(d.format(), Format::Html);
    EXPECT_TRUE(plainText(d).startsWith(QStringLiteral("Hello there")));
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
    EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    const QTextCharFormat titleFormat = title.begin().fragment().charFormat();
    EXPECT_TRUE(titleFormat.font().bold());
    EXPECT_EQ(titleFormat.font().pixelSize(), 21); // 16 points
    EXPECT_EQ(titleFormat.foreground().color(), QColor(31, 78, 121));

    bool sawBold = false;
    bool sawPlain = false;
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
    for (QTextFrame* frame : doc->rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(frame)))
            break;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 3);
    const auto cellText = [&](int r, int c) {
        QTextCursor cursor = table->cellAt(r, c).firstCursorPosition();
        cursor.setPosition(table->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return cursor.selectedText();
    };
    EXPECT_EQ(cellText(0, 0), QStringLiteral("Name"));
    EXPECT_EQ(cellText(1, 1), QStringLiteral("Lifting"));
    EXPECT_NEAR(table->format().columnWidthConstraints().at(0).rawValue(), 200, 0.01);

    // The picture of the shape group is shown at its set size (1200 x 900 twips); the metafile stand-in is not.
    int pictures = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const QTextImageFormat image = it.fragment().charFormat().toImageFormat(); image.isValid()) {
                ++pictures;
                EXPECT_NEAR(image.width(), 80, 0.01);
                EXPECT_NEAR(image.height(), 60, 0.01);
                EXPECT_FALSE(doc->resource(QTextDocument::ImageResource, QUrl(image.name())).isNull());
            }
    EXPECT_EQ(pictures, 1);

    // A JPEG picture without a set size takes its own size in pixels.
    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(Qt::blue);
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
    auto* view = static_cast<RichView*>(
        detail->adopt(std::make_unique<RichView>(QStringLiteral("Doc"), QRectF(0, 8, 697, 17))));
    // Enough paragraphs for a little more than one page.
    int paragraphs = 10;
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

    QImage picture = report::renderPage(rep.pages()[0], 48);
    EXPECT_FALSE(picture.isNull());
}

TEST(RichDocument, HostileInputFailsOrLoadsPartlyWithoutHanging)
{
    QByteArray deep = "{\\rtf1 ";
    deep += QByteArray(100000, '{');
    QByteArray manyCells = "{\\rtf1 \\trowd";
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
        RichView view(QStringLiteral("Doc"), QRectF(0, 8, 697, 17));
        EXPECT_EQ(view.loadData(c.data), c.loads) << c.name;
        // A document that is not shown says why.
        EXPECT_EQ(view.errorText().isEmpty(), c.loads) << c.name << ": " << view.errorText().toStdString();
        report::Report rep;
        report::Band* detail = rep.addBand(report::BandType::Detail, QStringLiteral("Detail"), 698, 40);
        detail->adopt(std::make_unique<RichView>(QStringLiteral("Doc"), QRectF(0, 8, 697, 17)));
        static_cast<RichView*>(detail->items().front().get())->loadData(c.data);
        EXPECT_TRUE(rep.prepare()) << c.name;
        EXPECT_LT(timer.elapsed(), 20000) << c.name;
    }
    RichView view(QStringLiteral("Doc"), QRectF(0, 8, 697, 17));
    ASSERT_TRUE(view.loadData("{\\rtf1 {\\b bold and cut"));
    EXPECT_EQ(plainText(*view.document()), QStringLiteral("bold and cut"));

    // An endless word keeps its letters, its character references and the page's style.
    const QByteArray word(600, 'a');
    const QByteArray style = "c" + QByteArray(600, 'x');
    ASSERT_TRUE(view.loadData("<html><head><style>." + style + "{color:#ff0000}</style></head><body><p>" + word
                              + "&amp;<span class=" + style + ">" + word + "</span></p></body></html>"));
    QString text = plainText(*view.document());
    EXPECT_TRUE(text.contains(QChar(0x200B)));
    text.remove(QChar(0x200B));
    EXPECT_EQ(text, QString::fromLatin1(word + '&' + word));
    const QTextBlock block = view.document()->textDocument()->begin();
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
    for (int i = 1; i <= 25000; ++i)
        rtf += "Step " + QByteArray::number(i) + sentence + "\\par\n";
    rtf += "}";
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(view->loadData(rtf)) << view->errorText().toStdString();
    ASSERT_TRUE(rep.prepare());
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_GT(view->document()->extent().characters, 4 * 1024 * 1024);
    const QStringList lines = printedLines(rep);
    int steps = 0;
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
    for (int r = 0; r < 3000; ++r) {
        html += "<tr>";
        for (int c = 0; c < 300; ++c)
            html += "<td>" + QByteArray::number(1000 + c) + "</td>";
        html += "</tr>\n";
    }
    html += "</table></body></html>";
    timer.restart();
    EXPECT_FALSE(view->loadData(html));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(view->errorText().contains(QStringLiteral("900,000 table cells"))) << view->errorText().toStdString();
    EXPECT_TRUE(view->errorText().contains(QStringLiteral("400 MB"))) << view->errorText().toStdString();

    // A paragraph too long to lay out, a picture larger than any page shows, a file larger than the print form
    // reads: each is refused with its reason.
    QByteArray collapsed = "<html><body><table style=\"border-collapse: collapse\">";
    for (int r = 0; r < 80000; ++r)
        collapsed += "<tr><td>" + QByteArray::number(r) + "</td><td>done</td></tr>";
    collapsed += "</table></body></html>";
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
    ASSERT_TRUE(big.resize(MaxFileSize + 1));
    big.close();
    EXPECT_FALSE(view->loadFile(big.fileName()));
    EXPECT_EQ(view->errorText(),
              QStringLiteral("The document is 33 MB long; the print form reads documents of up to 32 MB."));
    EXPECT_FALSE(view->loadFile(dir.filePath(QStringLiteral("missing.rtf"))));
    EXPECT_TRUE(view->errorText().startsWith(QStringLiteral("The file "))) << view->errorText().toStdString();
}

TEST(RichDocument, ALongTableIsLaidOutInTimeThatGrowsWithItsRows)
{
    // 20,000 rows: a table built row by row, or laid out with its borders collapsed, takes minutes.
    QByteArray rtf = "{\\rtf1 Before the table\\par\n";
    for (int i = 1; i <= 20000; ++i)
        rtf += "\\trowd\\cellx3000\\cellx6000\\intbl Row " + QByteArray::number(i)
            + "\\cell\\intbl signed\\cell\\row\n";
    rtf += "\\pard After the table\\par}";
    QElapsedTimer timer;
    timer.start();
    Document d;
    ASSERT_TRUE(d.load(rtf));
    d.layout(697);
    EXPECT_LT(timer.elapsed(), 10000);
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

// Other bounds for one test.
class BoundsFor
{
public:
    explicit BoundsFor(const Limits& l)
        : m_saved(limits())
    {
        setLimits(l);
    }
    ~BoundsFor() { setLimits(m_saved); }

private:
    Limits m_saved;
};

QByteArray html(const QByteArray& body)
{
    return "<html><body>" + body + "</body></html>";
}

QByteArray repeated(const QByteArray& part, int times)
{
    QByteArray out;
    out.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

QByteArray nestedTables(int depth)
{
    QByteArray body;
    for (int i = 0; i < depth; ++i)
        body += "<table border=1><tr><td>level " + QByteArray::number(i + 1) + " of the nested tables";
    for (int i = 0; i < depth; ++i)
        body += "</td><td>beside</td></tr></table>";
    return html(body);
}

struct Shape
{
    const char* name;
    QByteArray data;
};

// Documents whose cost the counts made before the layout do not see, or see only in part.
std::vector<Shape> costlyShapes()
{
    return {
        {"one paragraph of 570,000 line breaks", html(repeated("ab<br>", 570000))},
        {"2,000 rows of a cell spanning 65,000 columns",
         html("<table border=1>" + repeated("<tr><td colspan=65000>a</td><td>b</td></tr>", 2000) + "</table>")},
        {"200 rows of a cell spanning 65,000 columns",
         html("<table border=1>" + repeated("<tr><td colspan=65000>a</td><td>b</td></tr>", 200) + "</table>")},
        {"2,000 rows of a cell spanning 65,000 rows",
         html("<table border=1>" + repeated("<tr><td rowspan=65000>a</td><td>b</td></tr>", 2000) + "</table>")},
        {"tables nested 30 deep", nestedTables(30)},
        {"one word of 10 million letters", QByteArray(10000000, 'w')},
        {"a million bold words in one paragraph", html("<p>" + repeated("<b>a</b> ", 1000000) + "</p>")},
        {"a row of 30,000 tiny cells", html("<table><tr>" + repeated("<td>x</td>", 30000) + "</tr></table>")},
    };
}

} // namespace

TEST(DocumentBounds, EveryShapeIsShownOrRefusedWithinTheBounds)
{
    // The time bound made short so that the cases run quickly; the memory bound as the print form has it.
    BoundsFor bounds({MaxLayoutBytes, 2000, true});
    report::Report rep;
    report::Band* detail = rep.addBand(report::BandType::Detail, QStringLiteral("Detail"), 698, 40);
    auto* view = static_cast<RichView*>(
        detail->adopt(std::make_unique<RichView>(QStringLiteral("Doc"), QRectF(0, 8, 697, 17))));
    for (const Shape& shape : costlyShapes()) {
        view->loadData(QByteArray("x")); // nothing of the case before is held
        ASSERT_TRUE(testsupport::resetPeakMemory());
        QElapsedTimer timer;
        timer.start();
        const bool shown = view->loadData(shape.data);
        const qint64 ms = timer.elapsed();
        EXPECT_LT(ms, 2000 + 1500) << shape.name;
        EXPECT_LT(testsupport::peakMb(), 600) << shape.name;
        if (shown) {
            EXPECT_GT(view->document()->height(), 0) << shape.name;
            EXPECT_TRUE(view->errorText().isEmpty()) << shape.name;
        } else {
            EXPECT_TRUE(view->errorText().startsWith(QStringLiteral("The document is too large to print: ")))
                << shape.name << ": " << view->errorText().toStdString();
            EXPECT_EQ(view->document()->textDocument()->characterCount(), 1) << shape.name; // emptied
        }
    }
}

TEST(DocumentBounds, ALayoutPastItsBoundsIsStoppedWhileItRuns)
{
    // An estimate that lets everything pass: only the bounds watched during the layout are left. Tables nested 18
    // deep take some ten seconds to lay out from a file of 1.5 KB; the bound of 1.5 seconds stops them.
    BoundsFor bounds({MaxLayoutBytes, 1500, false});
    ui::Busy::setDelay(0);
    ui::Busy::clearShown();
    report::Report rep;
    report::Band* detail = rep.addBand(report::BandType::Detail, QStringLiteral("Detail"), 698, 40);
    auto* view = static_cast<RichView*>(
        detail->adopt(std::make_unique<RichView>(QStringLiteral("Doc"), QRectF(0, 8, 697, 17))));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(view->loadData(nestedTables(18)));
    EXPECT_LT(timer.elapsed(), 1500 + 1000);
    EXPECT_EQ(view->errorText(),
              QStringLiteral("The document is too large to print: reading and laying it out took more than the 2 "
                             "seconds the print form allows."));
    // The window showed how far the layout had come meanwhile.
    EXPECT_FALSE(ui::Busy::shownTexts().filter(QStringLiteral("Laying out the document (")).isEmpty())
        << ui::Busy::shownTexts().join(u'|').toStdString();
    ui::Busy::setDelay(-1);

    // The memory bound likewise: a layout that gains more than it allows is stopped.
    setLimits({40LL * 1024 * 1024, 20000, false});
    QByteArray rows = "<html><body><table border=1>";
    for (int r = 0; r < 40000; ++r)
        rows += "<tr><td>Row " + QByteArray::number(r) + "</td><td>checked and signed</td></tr>";
    rows += "</table></body></html>";
    view->loadData(QByteArray("x"));
    EXPECT_FALSE(view->loadData(rows));
    EXPECT_EQ(view->errorText(),
              QStringLiteral("The document is too large to print: laying it out took more than the 40 MB of memory "
                             "the print form allows."));

    // After a stopped layout the next document is laid out as ever.
    setLimits({MaxLayoutBytes, 20000, true});
    ASSERT_TRUE(view->loadData(nestedTables(3)));
    EXPECT_TRUE(view->document()->textBetween(0, view->document()->height()).contains(QStringLiteral("level 3")));
}

TEST(DocumentBounds, HtmlSpansAreBoundedAsHtmlBoundsThem)
{
    Document d;
    ASSERT_TRUE(d.load(html("<table border=1><tr><td colspan=65000>a</td><td>b</td></tr>"
                            "<tr><td rowspan=\"99999999999\">c</td><td>d</td></tr><tr><td>e</td></tr></table>")));
    QTextTable* table = nullptr;
    for (QTextFrame* frame : d.textDocument()->rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable*>(frame);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns(), MaxColumnSpan + 1);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->cellAt(1, 0).rowSpan(), 2); // down to the last row, no further
    d.layout(697);
    EXPECT_EQ(d.textBetween(0, d.height()).simplified(), QStringLiteral("a b c d e"));
}

TEST(DocumentBounds, TheDocumentShownBeforeIsLetGoBeforeTheNextIsLoaded)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\n";
    for (int i = 1; i <= 60000; ++i)
        rtf += "Step " + QByteArray::number(i) + " of the procedure, done as it says and then checked.\\par\n";
    rtf += "}";
    report::Report rep;
    report::Band* detail = rep.addBand(report::BandType::Detail, QStringLiteral("Detail"), 698, 40);
    auto* view = static_cast<RichView*>(
        detail->adopt(std::make_unique<RichView>(QStringLiteral("Doc"), QRectF(0, 8, 697, 17))));
    const double before = testsupport::residentMb();
    double peaks[3];
    double held = 0;
    for (double& peak : peaks) {
        rep.releasePages();
        ASSERT_TRUE(testsupport::resetPeakMemory());
        ASSERT_TRUE(view->loadData(rtf));
        ASSERT_TRUE(rep.prepare());
        peak = testsupport::peakMb();
        if (held == 0)
            held = testsupport::residentMb() - before;
    }
    // The second and the third cost no more than the first: none is held while the next is read and laid out.
    // (A document held meanwhile would add what one document holds.)
    const double one = held;
    EXPECT_LT(peaks[1], peaks[0] + one / 2) << before << " " << peaks[0] << " " << peaks[1];
    EXPECT_LT(peaks[2], peaks[0] + one / 2) << before << " " << peaks[0] << " " << peaks[2];
}
