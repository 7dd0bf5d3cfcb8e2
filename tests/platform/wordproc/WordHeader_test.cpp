// The company header and footer over documents as Word writes them: forms with text boxes and form fields in and
// near the footer, several sections, tracked changes. Printed with the real LibreOffice; the PDF read back with
// pdftotext and looked at as a picture.

#include "platform/Errors.h"
#include "platform/wordproc/OfficeSession.h"
#include "platform/wordproc/PdfPreview.h"
#include "platform/wordproc/WordLayout.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace wordproc;

namespace {

const QString shippedTemplates = QStringLiteral(VASK_SOURCE_DIR "/db/demo/templates/");
const QString fixtures = QStringLiteral(VASK_SOURCE_DIR "/tests/platform/wordproc/word_fixtures.py");

void makeFixture(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList {fixtures} + arguments);
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

QString pdfText(const QString& pdf, int page, const QStringList& options = {})
{
    QProcess p;
    const QString n = QString::number(page);
    p.start(QStringLiteral("pdftotext"), QStringList {QStringLiteral("-f"), n, QStringLiteral("-l"), n} + options
                                             + QStringList {pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(20000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The line of text (top, bottom, in points) holding the first occurrence of the word on the page.
std::pair<double, double> lineOf(const QString& pdf, int page, const QString& word)
{
    const QRegularExpression rx(QStringLiteral(R"rx(yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">%1<)rx")
                                    .arg(QRegularExpression::escape(word)));
    const auto m = rx.match(pdfText(pdf, page, {QStringLiteral("-bbox")}));
    return m.hasMatch() ? std::pair {m.captured(1).toDouble(), m.captured(2).toDouble()} : std::pair {-1.0, -1.0};
}

// What a stretch of the page shows, drawn at one pixel per point.
struct Ink
{
    int dark = 0;    // marks of any colour: a change bar in the margin
    int colored = 0; // marks in a colour: text in the revision colour, its underline
};

Ink inkIn(const QImage& page, double left, double top, double right, double bottom)
{
    Ink ink;
    for (int y = qMax(0, int(top)); y < qMin(page.height(), int(bottom)); ++y)
        for (int x = qMax(0, int(left)); x < qMin(page.width(), int(right)); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (qGray(c.rgb()) < 160)
                ++ink.dark;
            if (qMax(c.red(), qMax(c.green(), c.blue())) - qMin(c.red(), qMin(c.green(), c.blue())) > 60)
                ++ink.colored;
        }
    return ink;
}

// A picture of the preview window showing the PDF, into VASK_SCREENSHOT_DIR when it is set.
void shootPreview(const QString& pdf, const QString& name)
{
    const QString shots = qEnvironmentVariable("VASK_SCREENSHOT_DIR");
    if (shots.isEmpty())
        return;
    PdfPreview window;
    window.load(pdf);
    window.resize(1000, 1300);
    window.show();
    // The pages are drawn in the background: wait until the top of the page shows ink.
    QImage shot;
    (void)QTest::qWaitFor(
        [&] {
            shot = window.grab().toImage();
            for (int y = shot.height() / 20; y < shot.height() / 4; ++y)
                for (int x = shot.width() / 3; x < 2 * shot.width() / 3; ++x)
                    if (qGray(shot.pixel(x, y)) < 80)
                        return true;
            return false;
        },
        5000);
    shot.save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class WordHeaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        work = dir.path() + QLatin1Char('/');
        doc.Title = QStringLiteral("Lockout Procedure");
        doc.FullKey = QStringLiteral("AAA-BBB-CCC-7");
        doc.Hdr1 = QStringLiteral("Quality Department");
        doc.Hdr2 = QStringLiteral("North Site");
        doc.RevNo = 3;
        doc.EffDate = QStringLiteral("2024/03/05");
        doc.RevDate = QStringLiteral("2024/02/01");
        doc.PrepBy = QStringLiteral("Jane Smith");
        doc.AppBy = QStringLiteral("Adam Jones");
        flags.Title = flags.RevNo = flags.Hdr1 = flags.Hdr2 = flags.EffDate = flags.RevDate = flags.PrepBy = flags.AppBy
            = flags.FullKey = true;
    }

    QString print(const QString& file)
    {
        doc.FileName = file;
        const QString pdf = work + QFileInfo(file).completeBaseName() + QStringLiteral(".pdf");
        OfficeSession session(work);
        layOut(doc, flags, shippedTemplates, pdf, session);
        return pdf;
    }

    QTemporaryDir dir;
    QString work;
    WordDocument doc;
    HeaderFlags flags;
};

} // namespace

TEST_F(WordHeaderTest, AFormWithTextBoxesAndFieldsInItsFooterPrintsUnderTheCompanyBands)
{
    const QString form = work + QStringLiteral("FORM.docx");
    makeFixture({QStringLiteral("form"), form});
    const QString pdf = print(form);
    QPdfDocument result;
    ASSERT_EQ(result.load(pdf), QPdfDocument::Error::None);
    ASSERT_EQ(result.pageCount(), 3);

    QString all;
    for (int page = 1; page <= result.pageCount(); ++page) {
        const QString text = pdfText(pdf, page);
        all += text;
        // Every page, the first of a section and those after it, in each section's page style.
        for (const char* expected : {"Lockout Procedure", "AAA-BBB-CCC-7", "Jane Smith", "printed copy is for reference"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(expected)))
                << "page " << page << ": " << expected << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of 3").arg(page))) << text.toStdString();
        // The header sits above the text of the page.
        EXPECT_LT(lineOf(pdf, page, QStringLiteral("Lockout")).second, 150.0) << "page " << page;
    }
    // The document's own footers are gone with everything they held.
    for (const char* gone : {"Own footer with a box", "Footer text box words", "Footer field value", "Group box one",
                             "Group box two", "Footer table cell", "Footer cell box", "Footer cell field",
                             "Own first page footer", "Own landscape footer", "Landscape footer box"})
        EXPECT_FALSE(all.contains(QString::fromLatin1(gone))) << gone << "\n" << all.toStdString();
    // The form itself prints whole: its fields, controls, text box and footnote.
    for (const char* kept : {"Training record form", "Form text value", "Checked box field", "Early shift",
                             "Content control value", "Signed box", "North site choice", "Body text box words",
                             "Footer near value", "Footnote words", "First section second page words",
                             "Second section landscape words"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(kept))) << kept << "\n" << all.toStdString();
}

TEST_F(WordHeaderTest, TrackedChangesPrintAsTheDocumentShowsThemAndTheBandsAreNoChange)
{
    struct Case
    {
        const char* name;
        bool hidden;
    } cases[] = {{"CHANGES", false}, {"HIDDEN", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = work + QString::fromLatin1(c.name) + QStringLiteral(".docx");
        QStringList arguments {QStringLiteral("changes"), file};
        if (c.hidden)
            arguments << QStringLiteral("hidden");
        makeFixture(arguments);
        const QString pdf = print(file);

        const QString text = pdfText(pdf, 1);
        for (const char* expected : {"Lockout Procedure", "AAA-BBB-CCC-7", "printed copy is for reference",
                                     "Original first line", "Inserted by the reviewer", "Kept words"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
        // The document's own header and footer are replaced, not shown struck through as a deletion.
        EXPECT_FALSE(text.contains(QStringLiteral("Own tracked"))) << text.toStdString();
        // A deletion shows only where the document shows its changes.
        EXPECT_EQ(text.contains(QStringLiteral("Deleted by the reviewer")), !c.hidden) << text.toStdString();

        QPdfDocument result;
        ASSERT_EQ(result.load(pdf), QPdfDocument::Error::None);
        const QSizeF size = result.pagePointSize(0);
        // Drawn on white: the page itself is transparent.
        QImage page(size.toSize(), QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            painter.drawImage(0, 0, result.render(0, size.toSize()));
        }
        // The header box runs from the page's top to its last line; the footer from its first line to the bottom.
        const double headerBottom = lineOf(pdf, 1, QStringLiteral("Approved")).second;
        const double footerTop = lineOf(pdf, 1, QStringLiteral("Controlled")).first;
        const auto inserted = lineOf(pdf, 1, QStringLiteral("Inserted"));
        ASSERT_GT(headerBottom, 0);
        ASSERT_GT(footerTop, inserted.second);
        // No revision colour, underline or change bar in the bands (left margin included).
        const Ink header = inkIn(page, 0, 0, size.width(), headerBottom + 4);
        const Ink footer = inkIn(page, 0, footerTop - 4, size.width(), size.height());
        EXPECT_EQ(header.colored, 0);
        EXPECT_EQ(footer.colored, 0);
        const Ink headerMargin = inkIn(page, 10, 0, 68, headerBottom + 4);
        EXPECT_EQ(headerMargin.dark, 0);
        // The document's own insertion: in the revision colour with a change bar beside it, as it shows its changes.
        const Ink insertion = inkIn(page, 68, inserted.first, size.width(), inserted.second + 3);
        const Ink insertionMargin = inkIn(page, 10, inserted.first, 68, inserted.second);
        EXPECT_EQ(insertion.colored > 20, !c.hidden) << insertion.colored;
        EXPECT_EQ(insertionMargin.dark > 3, !c.hidden) << insertionMargin.dark;

        shootPreview(pdf, QStringLiteral("word-header-%1").arg(QString::fromLatin1(c.name).toLower()));
    }
}

TEST_F(WordHeaderTest, BoxesPlacedByThePageStandClearOfTheCompanyBands)
{
    // Forms place boxes by the page, near its top where the company header goes and near its bottom where the
    // footer goes: Word's text boxes placed relative to the page, and OpenDocument frames anchored to the page.
    // The bands 1 cm from the edges, the body 2.5 cm from the top and 2 cm from the bottom: both boxes stand over
    // a band.
    doc.TopMargin = QStringLiteral("2.5");
    doc.HeaderDistance = QStringLiteral("1");
    doc.BottomMargin = QStringLiteral("2");
    doc.FooterDistance = QStringLiteral("1");
    for (const char* name : {"PAGEBOX.docx", "PAGEBOX.odt"}) {
        SCOPED_TRACE(name);
        const QString file = work + QString::fromLatin1(name);
        makeFixture({QStringLiteral("pagebox"), file});
        const QString pdf = print(file);
        QPdfDocument result;
        ASSERT_EQ(result.load(pdf), QPdfDocument::Error::None);
        ASSERT_EQ(result.pageCount(), 1);
        const QString text = pdfText(pdf, 1);
        for (const char* expected : {"AAA-BBB-CCC-7", "Page box near the top", "Page box in the middle",
                                     "Page box near the bottom", "Form body first line", "printed copy is for reference"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();

        // The top box below the header's last line, the bottom box above the footer's first line.
        const double headerBottom = lineOf(pdf, 1, QStringLiteral("Approved")).second;
        const double footerTop = lineOf(pdf, 1, QStringLiteral("Controlled")).first;
        const auto top = lineOf(pdf, 1, QStringLiteral("top"));
        const auto bottom = lineOf(pdf, 1, QStringLiteral("bottom"));
        ASSERT_GT(headerBottom, 0);
        ASSERT_GT(footerTop, headerBottom);
        EXPECT_GT(top.first, headerBottom);
        EXPECT_LT(bottom.second, footerTop);
        // The box the bands leave alone stays where the document put it (14 cm from the top: 397 points).
        const auto middle = lineOf(pdf, 1, QStringLiteral("middle"));
        EXPECT_GT(middle.first, 390.0);
        EXPECT_LT(middle.first, 425.0);
        shootPreview(pdf, QStringLiteral("word-page-box-%1").arg(QFileInfo(file).suffix()));
    }
}

TEST_F(WordHeaderTest, TheScriptTellsWhatWentWrongInWords)
{
    // The office reports some failures with its source location alone.
    const char* script = R"PY(
import sys
sys.path.insert(0, sys.argv[1])
import layout_document as ld
class Fault(Exception):
    def __init__(self, message, kind):
        self.Message = message
        self.typeName = kind
for message, kind in (("at ./sw/source/core/doc/textboxhelper.cxx:383", "com.sun.star.lang.IndexOutOfBoundsException"),
                      ("", "com.sun.star.uno.RuntimeException"),
                      ("Document is read-only at ./sw/source/core/unocore/unostyle.cxx:1234", "com.sun.star.uno.RuntimeException")):
    print(ld.reason(Fault(message, kind)))
)PY";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromLatin1(script), QStringLiteral(VASK_SOURCE_DIR "/src/platform/wordproc")});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("LibreOffice lost track of an object on the page"));
    EXPECT_EQ(lines[1], QStringLiteral("LibreOffice reported an error inside its program (RuntimeException)"));
    EXPECT_EQ(lines[2], QStringLiteral("Document is read-only"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral(".cxx"))) << line.toStdString();
}
