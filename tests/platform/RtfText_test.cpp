// The letters of documents as word processors write them: RTF in the code pages of the document and of its fonts,
// double-byte code pages, characters given by number, and HTML in the charset it declares. What the print form's
// page shows is read back from the laid-out page, from the glyphs drawn and from the PDF.

#include "platform/report/Report.h"
#include "platform/richdoc/RichDocument.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace richdoc;

namespace {

struct Case
{
    const char* name;
    QByteArray data;
    QString expected; // the lines the page shows
};

// The RTF cases: the bytes were written with the code pages' own encoders (Python's codecs), as Word writes them:
// \'hh for each byte from 0x80, and second bytes below 0x80 as characters of the text (a \ or a brace escaped).
const Case rtfCases[] = {
    {"932 Japanese, second bytes as characters, \\{ and \\\\",
     "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128{\\*\\panose 02020609040205080304}"
     "\\'82l\\'82r \\'96\\'be\\'92\\'a9{\\*\\falt MS Mincho};}}\\f0 "
     "\\'82\\'b1\\'82\\'ea\\'82\\'cd\\'83e\\'83X\\'83g\\'82\\'c5\\'82\\'b7\\'81B\\'93\\'fa\\'96\\{\\'8c\\'ea\\'82\\'cc"
     "\\'8e\\'e8\\'8f\\'87\\'8f\\'91\\'83\\\\\\'83t\\'83g\\par}",
     QStringLiteral(u"これはテストです。日本語の手順書ソフト")},
    {"936 Simplified Chinese",
     "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\\f0 "
     "\\'d5\\'e2\\'ca\\'c7\\'b2\\'e2\\'ca\\'d4\\'a1\\'a3\\'d6\\'d0\\'ce\\'c4\\'b3\\'cc\\'d0\\'f2\\'ce\\'c4\\'bc\\'"
     "fe\\par}",
     QStringLiteral(u"这是测试。中文程序文件")},
    {"949 Korean",
     "{\\rtf1\\ansi\\ansicpg949\\deff0{\\fonttbl{\\f0\\fnil\\fcharset129 \\'b1\\'bc\\'b8\\'b2;}}\\f0 "
     "\\'c0\\'cc\\'b0\\'cd\\'c0\\'ba \\'bd\\'c3\\'c7\\'e8\\'c0\\'d4\\'b4\\'cf\\'b4\\'d9. "
     "\\'c7\\'d1\\'b1\\'b9\\'be\\'ee "
     "\\'c0\\'fd\\'c2\\'f7\\par}",
     QStringLiteral(u"이것은 시험입니다. 한국어 절차")},
    {"950 Traditional Chinese",
     "{\\rtf1\\ansi\\ansicpg950\\deff0{\\fonttbl{\\f0\\fnil\\fcharset136 \\'b7s\\'b2\\'d3\\'a9\\'fa\\'c5\\'e9;}}\\f0 "
     "\\'b3o\\'acO\\'b4\\'fa\\'b8\\'d5\\'a1C\\'c1c\\'c5\\'e9\\'a4\\'a4\\'a4\\'e5\\par}",
     QStringLiteral(u"這是測試。繁體中文")},
    {"1251 Russian",
     "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\\f0 "
     "\\'dd\\'f2\\'ee \\'ef\\'f0\\'ee\\'e2\\'e5\\'f0\\'ea\\'e0. \\'d0\\'f3\\'f1\\'f1\\'ea\\'e0\\'ff "
     "\\'e8\\'ed\\'f1\\'f2\\'f0\\'f3\\'ea\\'f6\\'e8\\'ff\\par}",
     QStringLiteral(u"Это проверка. Русская инструкция")},
    {"fonts of five character sets in a Windows-1252 document, \\plain back to the default font",
     "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fnil\\fcharset128 MS Mincho;}"
     "{\\f2\\fswiss\\fcharset204 Arial Cyr;}{\\f3\\fswiss\\fcharset161 Arial Greek;}"
     "{\\f4\\fswiss\\fcharset238 Arial CE;}}"
     "\\f0 Caf\\'e9 {\\f1 \\'93\\'fa\\'96\\{} \\f2 \\'cc\\'e8\\'f0\\f3  \\'d9\\'ec\\'dd\\'e3\\'e1\\f4  \\'a3\\'f3d\\'9f"
     "\\plain  Fin\\'e9\\par}",
     QStringLiteral(u"Café 日本 Мир Ωμέγα Łódź Finé")},
    {"Japanese document: an ANSI font keeps Windows-1252, a font without a character set takes the document's, "
     "a double-byte run its associated font; list labels, a bullet of a symbol font",
     "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
     "{\\f1\\fnil\\fcharset134{\\*\\panose 02010600030101010101}SimSun{\\*\\falt \\'cb\\'ce\\'cc\\'e5};}"
     "{\\f2 Mincho;}{\\f3\\ftech\\fcharset2 Symbol;}{\\f4\\fnil\\fcharset128 OpenSymbol;}}"
     "\\f0 Caf\\'e9 {\\f2 \\'93\\'fa\\'96\\{} {\\hich\\af0\\dbch\\af1 \\'d6\\'d0\\'ce\\'c4}\\par "
     "{\\listtext\\pard\\plain\\f3 \\'b7\\tab}Item\\par {\\pntext\\f0 1.\\tab}Step\\par "
     "{\\listtext\\pard\\plain\\f4 \\'96\\tab}Last\\par}",
     QStringLiteral(u"Café 日本 中文\n•\tItem\n1.\tStep\n•\tLast")},
    {"Word's runs: \\dbch\\fN names the double-byte font, an \\afN after \\rtlch the right-to-left one",
     "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Century;}{\\f1\\fnil\\fcharset128 MS Mincho;}"
     "{\\f2\\fbidi \\froman\\fcharset0 Times New Roman;}}\\pard\\plain \\rtlch\\fcs1 \\af2 \\ltrch\\fcs0 "
     "\\loch\\af0\\hich\\af0\\dbch\\af0 {\\rtlch\\fcs1 \\af2 \\ltrch\\fcs0 \\loch\\af0\\hich\\af0\\dbch\\f1 \\'82\\'b1}"
     "{\\dbch\\af1 {\\rtlch\\fcs1 \\af2 \\ltrch\\fcs0 \\dbch \\'82\\'ea}}{\\rtlch\\fcs1 \\af2 \\ltrch\\fcs0 "
     "\\hich\\af0\\dbch\\af1\\loch\\f0 Test \\hich\\f0 Mis\\'e9\\loch\\f0 rables}\\par}",
     QStringLiteral(u"これTest Misérables")},
    {"Mac Roman document", "{\\rtf1\\mac\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0 \\'82a va\\par}",
     QStringLiteral(u"Ça va")},
    {"Word for the Mac: fonts of the Mac's character sets",
     "{\\rtf1\\mac\\deff0{\\fonttbl{\\f0\\fcharset77 Times;}{\\f1\\fcharset89 Times CY;}{\\f2\\fcharset85 Times GR;}"
     "{\\f3\\fcharset86 Times TR;}{\\f4\\fcharset88 Times CE;}{\\f5\\fcharset78 Osaka;}{\\f6\\fcharset79 AppleGothic;}"
     "{\\f7\\fcharset80 STSong;}{\\f8\\fcharset81 LiSong;}}\\f0 \\'82a {\\f1 \\'8c\\'e8\\'f0} {\\f2 "
     "\\'bf\\'ed\\'db\\'e7\\'e1} "
     "{\\f3 A\\'db} {\\f4 \\'fc\\'97d\\'90} {\\f5 \\'93\\'fa\\'96\\{} {\\f6 \\'c7\\'d1\\'b1\\'b9} {\\f7 "
     "\\'d6\\'d0\\'ce\\'c4} "
     "{\\f8 \\'a4\\'a4\\'a4\\'e5}\\par}",
     QStringLiteral(u"Ça Мир Ωμέγα Ağ Łódź 日本 한국 中文 中文")},
    {"\\uN with its stand-ins skipped: \\ucN per group, double-byte stand-ins, negative numbers, pairs, \\upr",
     "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\uc1 A\\u12371?\\u12428?"
     "{\\uc2\\u26085\\'93\\'fa\\u26412\\'96\\{}\\u-21504?\\u-10179?\\u-8704? \\u8364\\'80 "
     "{\\uc0\\u1046\\u1047}{\\uc2 \\u1046??}\\u1047?x "
     "{\\upr{ansi text}{\\*\\ud{\\u20013?\\u25991?}}} Z\\u128512?\\par}",
     QStringLiteral(u"Aこれ日本가\U0001F600 € ЖЗЖЗx 中文 Z\U0001F600")},
    {"the stand-ins of a \\uN end with its group",
     "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\uc2\\u1046?}xy {\\uc3\\u1047\\'c7}z\\par}",
     QStringLiteral(u"Жxy Зz")},
    {"what cannot be read shows as U+FFFD: a first byte alone, half a pair, an unknown code page reads as 1252",
     "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS Gothic;}{\\f1\\fcharset0\\cpg99999 X;}}"
     "\\f0 a\\'82\\par \\u-10179?b {\\f1 caf\\'e9}\\par}",
     QStringLiteral(u"a\uFFFD\n\uFFFDb café")},
    {"spaces of a table cell after a group",
     "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx3000\\cellx6000\\intbl {\\b x}k l m\\cell"
     "\\intbl a {\\i b} c\\cell\\row\\pard after\\par}",
     QStringLiteral(u"\nxk l m\na b c\n\nafter")},
    {"hidden text (\\v) is not printed, in a paragraph and in a cell",
     "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}Shown {\\v hidden }text\\v  gone\\v0  back {\\plain\\v x}\\plain "
     "end\\par "
     "\\trowd\\cellx3000\\intbl {\\v TC \"entry\"}k l m\\cell\\row}",
     QStringLiteral(u"Shown text back end\n\nk l m\n")},
};

const Case htmlCases[] = {
    {"declared in <meta charset>",
     "<html><head><meta charset=\"windows-1251\"></head><body><p>\xcf\xf0\xe8\xe2\xe5\xf2</p></body></html>",
     QStringLiteral(u"Привет")},
    {"declared in the content type of <meta http-equiv>",
     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\"></head>"
     "<body><p>\x93\xfa\x96\x7b\x8c\xea</p></body></html>",
     QStringLiteral(u"日本語")},
    {"GB2312 read as the GBK its writers use",
     "<html><head><meta charset=gb2312></head><body><p>\xd6\xd0\xce\xc4\x81\x40</p></body></html>",
     QStringLiteral(u"中文丂")},
    {"ISO-8859-1 read as Windows-1252", "<html><head><meta charset=iso-8859-1></head><body><p>\x80 5</p></body></html>",
     QStringLiteral(u"€ 5")},
    {"none declared, UTF-8", "<html><body><p>\xe6\x97\xa5\xe6\x9c\xac caf\xc3\xa9</p></body></html>",
     QStringLiteral(u"日本 café")},
    {"none declared, not UTF-8", "<html><body><p>caf\xe9 \x80</p></body></html>", QStringLiteral(u"café €")},
    {"an unknown charset", "<html><head><meta charset=\"x-unheard-of\"></head><body><p>caf\xe9</p></body></html>",
     QStringLiteral(u"café")},
};

// A report whose detail band prints the document, as the print forms do.
struct Page
{
    report::Report rep;
    RichView* view;

    Page()
    {
        report::Band* detail = rep.addBand(report::BandType::Detail, QStringLiteral("Detail"), 698, 40);
        view = static_cast<RichView*>(
            detail->adopt(std::make_unique<RichView>(QStringLiteral("Doc"), QRectF(0, 8, 697, 17))));
    }

    // The text the pages show of the document, line by line.
    QString load(const QByteArray& data)
    {
        if (!view->loadData(data))
            return QStringLiteral("refused: ") + view->errorText();
        if (!rep.prepare())
            return QStringLiteral("not prepared");
        QStringList lines;
        for (int i = 0; i < rep.pageCount(); ++i)
            lines << rep.page(i).textOf(QStringLiteral("Doc"));
        return lines.join(u'\n');
    }
};

} // namespace

TEST(RtfText, ReadsTheLettersInTheCodePagesOfTheDocumentAndItsFonts)
{
    for (const Case& c : rtfCases) {
        Page page;
        EXPECT_EQ(page.load(c.data).toStdString(), c.expected.toStdString()) << c.name;
    }

    // The font names are read in their own character set, without the font's description and other name.
    Document read;
    ASSERT_TRUE(read.load(rtfCases[0].data));
    const QTextBlock block = read.textDocument()->begin();
    ASSERT_FALSE(block.begin().atEnd());
    EXPECT_EQ(block.begin().fragment().charFormat().font().family(), QStringLiteral(u"ＭＳ 明朝"));
}

TEST(RtfText, ReadsHtmlInTheCharsetItDeclares)
{
    for (const Case& c : htmlCases) {
        Page page;
        EXPECT_EQ(page.load(c.data).toStdString(), c.expected.toStdString()) << c.name;
    }
}

// Japanese, Chinese and Korean letters are drawn from a font that has them (never as empty boxes) on the page, and
// the PDF printed from it holds the same letters.
TEST(RtfText, EastAsianLettersAreDrawnAndPrinted)
{
    const QByteArray rtf
        = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fnil\\fcharset128 MS Mincho;}"
          "{\\f2\\fnil\\fcharset134 SimSun;}{\\f3\\fnil\\fcharset129 Gulim;}}"
          "{\\f1\\'8e\\'e8\\'8f\\'87\\'8f\\'91 \\uc2\\u12371\\'82\\'b1}\\par "
          "{\\f2\\'d6\\'d0\\'ce\\'c4\\'b3\\'cc\\'d0\\'f2}\\par "
          "{\\f3\\'c7\\'d1\\'b1\\'b9\\'be\\'ee}\\par "
          "\\trowd\\cellx3000\\cellx6000\\intbl a {\\i b} c\\cell\\intbl k l m\\cell\\row}";
    const QStringList expected = {QStringLiteral(u"手順書 こ"), QStringLiteral(u"中文程序"), QStringLiteral(u"한국어"),
                                  QStringLiteral(u"a b c k l m")};
    Page page;
    ASSERT_EQ(page.load(rtf).toStdString(),
              (expected.mid(0, 3).join(u'\n') + QStringLiteral("\n\na b c\nk l m\n")).toStdString());

    // The glyphs of the layout the worker makes, made here the same way.
    Document laidOut;
    ASSERT_TRUE(laidOut.load(rtf));
    laidOut.layout(697);
    int glyphs = 0;
    for (QTextBlock b = laidOut.textDocument()->begin(); b.isValid(); b = b.next())
        for (int l = 0; l < b.layout()->lineCount(); ++l)
            for (const QGlyphRun& run : b.layout()->lineAt(l).glyphRuns())
                for (const quint32 index : run.glyphIndexes()) {
                    ++glyphs;
                    EXPECT_NE(index, 0u) << "a letter without a glyph in " << run.rawFont().familyName().toStdString();
                }
    EXPECT_GE(glyphs, 12);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("east.pdf"));
    ASSERT_TRUE(page.rep.printToPdf(pdf));
    QProcess text;
    // In reading order: the default mode takes a line of one-letter words ("a b c") for letter-spaced text and
    // joins it, in the PDF of any writer.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(10000));
    const QStringList lines = QString::fromUtf8(text.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.mid(0, 4).join(u'|').toStdString(), expected.join(u'|').toStdString());
}

// Right-to-left paragraphs (\rtlpar) as LibreOffice lays them out: \ql and \qr name the page's side in either
// direction, a justified paragraph's last line ends on the side where its lines begin, \li is the indent on that side
// (the right in a right-to-left paragraph) and \ri the other; a paragraph is left to right unless it says otherwise,
// whatever its letters.
TEST(RtfText, RightToLeftParagraphsAreAlignedAsWordProcessorsAlignThem)
{
    // Hebrew in a font of code page 1255, as Word writes it.
    const QByteArray hebrew = "\\'f9\\'ec\\'e5\\'ed \\'f2\\'e5\\'ec\\'ed";
    const QByteArray longHebrew = (hebrew + " ").repeated(12) + "\\'f1\\'e5\\'f3";
    const struct
    {
        const char* controls;
        QByteArray text;
        // Where the lines' edges lie (pixels from the left, -1: anywhere); the first line, then the others.
        double left, right, otherLeft, otherRight;
        bool rightToLeft; // the number that begins the paragraph stands at its right end
    } cases[] = {
        {"\\rtlpar", hebrew, 0, -1, -1, -1, true},
        {"\\rtlpar\\ql", hebrew, 0, -1, -1, -1, true},
        {"\\rtlpar\\qr", hebrew, -1, 600, -1, -1, true},
        {"\\rtlpar\\qc", hebrew, -2, -2, -1, -1, true}, // centred
        {"\\rtlpar\\qj", longHebrew, 0, 600, -1, 600, true},
        {"\\rtlpar\\qr\\li1440", hebrew, -1, 504, -1, -1, true},
        {"\\rtlpar\\ri1440", hebrew, 96, -1, -1, -1, true},
        {"\\rtlpar\\qr\\li720\\fi720", longHebrew, -1, 504, -1, 552, true},
        {"\\ltrpar\\qr", hebrew, -1, 600, -1, -1, false},
        {"\\qr", hebrew, -1, 600, -1, -1, false},
        {"\\ltrpar\\li1440", hebrew, 96, -1, -1, -1, false},
    };
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset177 Arial;}}";
    for (const auto& c : cases)
        rtf += "\\pard " + QByteArray(c.controls) + "\\f1\\fs24 1 " + c.text + "\\par\n";
    rtf += "}";
    Document d;
    ASSERT_TRUE(d.load(rtf)) << d.error().toStdString();
    d.layout(600);
    QTextBlock block = d.textDocument()->begin();
    const auto near = [](double got, double expected) { return expected == -1 || std::abs(got - expected) < 1.5; };
    for (const auto& c : cases) {
        ASSERT_TRUE(block.isValid());
        const QTextLayout* layout = block.layout();
        ASSERT_GE(layout->lineCount(), 1) << c.controls;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const double left = layout->position().x() + line.naturalTextRect().left();
            const double right = layout->position().x() + line.naturalTextRect().right();
            double expectedLeft = i == 0 ? c.left : c.otherLeft;
            const double expectedRight = i == 0 ? c.right : c.otherRight;
            if (expectedLeft == -2) {
                EXPECT_NEAR((left + right) / 2, 300, 1.5) << c.controls;
                continue;
            }
            // A justified paragraph's lines reach both sides but its last, which ends on the right, where its lines
            // begin.
            const bool justified = QByteArray(c.controls).contains("qj");
            if (justified && i > 0 && i < layout->lineCount() - 1)
                expectedLeft = 0;
            if (justified && i > 0 && i == layout->lineCount() - 1)
                EXPECT_GT(left, 100) << c.controls << ": the last line is stretched";
            EXPECT_TRUE(near(left, expectedLeft)) << c.controls << " line " << i << ": left edge at " << left;
            EXPECT_TRUE(near(right, expectedRight)) << c.controls << " line " << i << ": right edge at " << right;
        }
        if (c.otherRight != -1)
            EXPECT_GE(layout->lineCount(), 2) << c.controls;
        // The "1" is the first character: in a right-to-left line it stands right of the last.
        const QTextLine first = layout->lineAt(0);
        const double one = first.cursorToX(0);
        const double end = first.cursorToX(first.textStart() + first.textLength() - 1);
        EXPECT_EQ(one > end, c.rightToLeft) << c.controls;
        block = block.next();
    }
}
