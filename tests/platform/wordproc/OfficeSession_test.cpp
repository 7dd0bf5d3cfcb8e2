// The word-processor print end to end with the real LibreOffice: documents made here, the shipped company
// templates, the PDF read back with pdftotext.

#include "platform/Errors.h"
#include "platform/ui/Form.h"
#include "platform/wordproc/OfficeSession.h"
#include "platform/wordproc/Protection.h"
#include "platform/wordproc/PdfPreview.h"
#include "platform/wordproc/WordLayout.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace wordproc;

namespace {

// VASK_SOURCE_DIR is a string macro with the source tree's path; the templates under it are the
// ones the program ships.
const QString shippedTemplates = QStringLiteral(VASK_SOURCE_DIR "/db/demo/templates/");

// A small DOCX with a header of its own, written by the zip module of the system's Python.
void writeDocx(const QString& path, const QString& body)
{
    // Run as python3 -c with the path as argv[1] and the body as argv[2]; the body is pasted into
    // the XML as is, so it must hold no XML markup characters. The header part holds OLD DOCX
    // HEADER, which the tests expect the company header to replace.
    const char* script = R"PY(
import sys, zipfile
W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' \
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
parts = {
 '[Content_Types].xml': '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/></Types>',
 '_rels/.rels': '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + R + '/officeDocument" Target="word/document.xml"/></Relationships>',
 'word/_rels/document.xml.rels': '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId7" Type="' + R + '/header" Target="header1.xml"/></Relationships>',
 'word/document.xml': '<?xml version="1.0" encoding="UTF-8"?><w:document ' + W + '><w:body><w:p><w:r><w:t>' + sys.argv[2] + '</w:t></w:r></w:p><w:sectPr><w:headerReference w:type="default" r:id="rId7"/><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>',
 'word/header1.xml': '<?xml version="1.0" encoding="UTF-8"?><w:hdr ' + W + '><w:p><w:r><w:t>OLD DOCX HEADER</w:t></w:r></w:p></w:hdr>',
}
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name, text in parts.items():
        z.writestr(name, text)
)PY";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path, body});
    // ASSERT in a void helper ends only the helper; the calling test goes on and fails later on
    // the missing file.
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

void writeRtf(const QString& path, const QString& body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A minimal RTF with a header group of its own; the body is written raw as Latin-1, so RTF
    // control words in it, such as \page, take effect.
    f.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\header\\pard OLD RTF HEADER\\par}\n\\pard\\f0\\fs24 ");
    f.write(body.toLatin1());
    f.write("\\par}\n");
}

// Extracts a single page, with first and last both set to it; the trailing "-" sends the text to
// standard output, and extra options go before the file name.
QString pdfText(const QString& pdf, const QStringList& options = {}, int page = 1)
{
    QProcess p;
    const QString n = QString::number(page);
    p.start(QStringLiteral("pdftotext"),
            QStringList {QStringLiteral("-f"), n, QStringLiteral("-l"), n} + options
                + QStringList {pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(20000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Top left corner, in points, of the first occurrence of the word on the first page; (-1, -1) when absent.
QPointF cornerOf(const QString& pdf, const QString& word)
{
    // pdftotext -bbox writes each word as an element with xMin and yMin attributes; the pattern
    // takes them from the first element whose text is exactly the escaped word.
    const QRegularExpression rx(
        QStringLiteral(R"rx(xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>%1<)rx").arg(QRegularExpression::escape(word)));
    const auto m = rx.match(pdfText(pdf, {QStringLiteral("-bbox")}));
    return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QPointF(-1, -1);
}

// Processes whose command line names the folder: an office or script of ours left behind.
QStringList processesUsing(const QString& folder)
{
    QStringList found;
    // Every entry of /proc is tried; entries without a readable cmdline drop out at the failed
    // open, and since arguments there are separated by NUL bytes, a folder path is still found
    // whole inside one argument.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(cmd.readAll()).contains(folder))
            found << pid;
    }
    return found;
}

// A stand-in for the office command: counts its starts in the file "starts" beside it, and on the starts it is
// told to die on says two lines and dies as the office did on a fresh machine (SIGABRT, or the status 134 that the
// office's launcher passes on); on the other starts it hands over to the real office.
QString standInOffice(const QString& folder, bool alwaysDies, bool bySignal)
{
    // The count lives in a file because each start is a new shell; with alwaysDies false only
    // start 1 dies, and later starts reach the real soffice through exec with the same arguments.
    const QString path = folder + QStringLiteral("stand-in-office.sh");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("#!/bin/sh\n"
                           "n=$(( $(cat '%1starts' 2>/dev/null || echo 0) + 1 ))\n"
                           "echo $n > '%1starts'\n"
                           "if [ $n -eq 1 ] || [ %2 = yes ]; then\n"
                           "  echo \"stand-in office, start $n\"\n"
                           "  echo \"stand-in office: out of luck on start $n\" >&2\n"
                           "  %3\n"
                           "fi\n"
                           "exec soffice \"$@\"\n")
                .arg(folder, alwaysDies ? QStringLiteral("yes") : QStringLiteral("no"),
                     bySignal ? QStringLiteral("kill -ABRT $$") : QStringLiteral("exit 134"))
                .toUtf8());
    // Closed before the permission change and the return, so the whole script is on disk when the
    // session runs it.
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString starts(const QString& folder)
{
    QFile f(folder + QStringLiteral("starts"));
    // A missing file means no start happened, reported as "0".
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QStringLiteral("0");
}

class OfficeTest : public ::testing::Test
{
protected:
    // Fills a document with every header field set and every flag on; the trailing space in
    // EffDate and the time in RevDate let the tests check that neither shows in print.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        work = dir.path() + QLatin1Char('/');
        // Clears the record of shown forms so that shown() lists only this test's forms.
        ui::ModalRunner::clearShown();
        doc.Title = QStringLiteral("Lockout Procedure");
        doc.FullKey = QStringLiteral("AAA-BBB-CCC-7");
        doc.Hdr1 = QStringLiteral("Quality Department");
        doc.Hdr2 = QStringLiteral("North Site");
        doc.RevNo = 3;
        doc.EffDate = QStringLiteral("2024/03/05 ");
        doc.RevDate = QStringLiteral("2024/02/01 09:30:00");
        doc.PrepBy = QStringLiteral("Jane Smith");
        doc.AppBy = QStringLiteral("Adam Jones");
        flags.Title = flags.RevNo = flags.Hdr1 = flags.Hdr2 = flags.EffDate = flags.RevDate = flags.PrepBy = flags.AppBy
            = flags.FullKey = true;
    }
    void TearDown() override
    {
        // The programs are set on the class, not on a session, so they are put back here or a
        // failing program set by one test would reach the next.
        OfficeSession::setOfficeProgram(QStringLiteral("soffice"));
        OfficeSession::setPythonProgram(QStringLiteral("/usr/bin/python3"));
        // Runs after each test's sessions are gone: no process may still name the work folder, and
        // no wordproc-* scratch folder may remain.
        EXPECT_TRUE(processesUsing(work).isEmpty()) << "an office process is left behind";
        EXPECT_TRUE(QDir(work).entryList({QStringLiteral("wordproc-*")}, QDir::Dirs).isEmpty());
    }

    QTemporaryDir dir;
    QString work;
    WordDocument doc;
    HeaderFlags flags;
};

} // namespace

TEST_F(OfficeTest, DocxShownUnderTheCompanyHeaderInThePreview)
{
    doc.FileName = work + QStringLiteral("HEPROC.docx");
    writeDocx(doc.FileName, QStringLiteral("Body of the stored procedure"));
    int pages = 0;
    QSizeF page;
    // The player runs when printDocument shows a form modally; it reads the preview's PDF while
    // the form is still open.
    ui::ModalRunner::queuePlayer([&](ui::Form* form) {
        auto* preview = qobject_cast<PdfPreview*>(form);
        ASSERT_NE(preview, nullptr);
        pages = preview->document()->pageCount();
        page = preview->document()->pagePointSize(0);
        // A look at the window, when asked for.
        const QString shots = qEnvironmentVariable("VASK_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            form->resize(900, 760);
            // The pages are drawn in the background: wait until the middle of the window shows ink.
            QImage shot;
            // Looks for a pixel darker than gray 80 in the band from a tenth to a third of the
            // height, across the middle third of the width, for up to 5 seconds.
            QTest::qWaitFor(
                [&] {
                    shot = form->grab().toImage();
                    for (int y = shot.height() / 10; y < shot.height() / 3; ++y)
                        for (int x = shot.width() / 3; x < 2 * shot.width() / 3; ++x)
                            if (qGray(shot.pixel(x, y)) < 80)
                                return true;
                    return false;
                },
                5000);
            shot.save(shots + QStringLiteral("/word-preview.png"));
        }
    });
    // With true as the last argument, the only form shown is frmWordPreview, as the next check
    // asserts.
    printDocument(doc, flags, shippedTemplates, work, true);
    EXPECT_EQ(ui::ModalRunner::shown(), QStringList {QStringLiteral("frmWordPreview")});
    EXPECT_EQ(pages, 1);
    // Width below height: a portrait page, as the DOCX declares.
    EXPECT_LT(page.width(), page.height());

    const QString text = pdfText(work + QStringLiteral("WordPreview.pdf"));
    // Every header field must appear; EffDate loses its trailing space and RevDate keeps only its
    // date.
    for (const char* expected :
         {"Lockout Procedure", "AAA-BBB-CCC-7", "Quality Department", "North Site", "Revision: 3",
          "Effective: 2024/03/05", "Revised: 2024/02/01", "Jane Smith", "Adam Jones", "Body of the stored procedure",
          "printed copy is for reference", "Page 1 of 1"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("09:30"))) << text.toStdString();
    // No placeholder marked with ### may be left, since every flag is on.
    EXPECT_FALSE(text.contains(QStringLiteral("###"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("OLD DOCX HEADER"))) << text.toStdString();
}

TEST_F(OfficeTest, RtfLandscapeWithItsMargins)
{
    doc.FileName = work + QStringLiteral("HEPROC.rtf");
    // \page in the RTF body forces a second page, so the header can be checked on a page other
    // than the first.
    writeRtf(doc.FileName, QStringLiteral("Landscape body text\\page Second page text"));
    doc.Orientation = QStringLiteral("L");
    // A comma as decimal mark must be read like a point: "4,0" is the 4 cm checked at the end.
    doc.LeftMargin = QStringLiteral("4,0");
    doc.RightMargin = QStringLiteral("1.5");
    doc.TopMargin = QStringLiteral("5");
    doc.HeaderDistance = QStringLiteral("1");
    doc.BottomMargin = QString();
    doc.FooterDistance = QString();
    // Hdr2 off leaves its placeholder ###HDR2### in print, which the text check below expects.
    flags.Hdr2 = false;
    OfficeSession session(work);
    const QString pdf = work + QStringLiteral("out.pdf");
    // The program's own events go on while the office works.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(50);
    layOut(doc, flags, shippedTemplates, pdf, session);
    timer.stop();
    // At 50 ms per tick, more than 5 ticks means the event loop kept turning for over 250 ms
    // during layOut.
    EXPECT_GT(ticks, 5);

    QPdfDocument result;
    ASSERT_EQ(result.load(pdf), QPdfDocument::Error::None);
    ASSERT_EQ(result.pageCount(), 2);
    if (const QString shots = qEnvironmentVariable("VASK_SCREENSHOT_DIR"); !shots.isEmpty())
        result.render(0, QSize(1123, 794)).save(shots + QStringLiteral("/word-landscape-page.png"));
    // Landscape on every page, not just the first.
    for (int i = 0; i < result.pageCount(); ++i)
        EXPECT_GT(result.pagePointSize(i).width(), result.pagePointSize(i).height()) << "page " << i;
    const QString second = pdfText(pdf, {}, 2);
    for (const char* expected : {"Lockout Procedure", "Second page text", "Page 2 of 2"})
        EXPECT_TRUE(second.contains(QString::fromLatin1(expected))) << expected << "\n" << second.toStdString();
    const QString text = pdfText(pdf);
    for (const char* expected :
         {"Lockout Procedure", "AAA-BBB-CCC-7", "Revision: 3", "Landscape body text", "###HDR2###"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("OLD RTF HEADER"))) << text.toStdString();
    // 4 cm is 113.4 points from the left edge; the body starts below the 5 cm top margin (141.7 points).
    const QPointF body = cornerOf(pdf, QStringLiteral("Landscape"));
    EXPECT_NEAR(body.x(), 113.4, 3.0);
    EXPECT_NEAR(body.y(), 141.7, 4.0);
}

TEST_F(OfficeTest, FailuresNameWhatFailedAndLeaveNothingRunning)
{
    // A picture is no text document.
    doc.FileName = work + QStringLiteral("HEPROC.doc");
    // A JPEG copied under a .doc name, so opening it as a text document fails.
    QFile::copy(QStringLiteral(VASK_SOURCE_DIR "/db/demo/images/logo.jpg"), doc.FileName);
    {
        OfficeSession session(work);
        try {
            layOut(doc, flags, shippedTemplates, work + QStringLiteral("out.pdf"), session);
            FAIL() << "no error";
        } catch (const vask::Error& e) {
            // Named as the user knows it; the scratch copy's name means nothing to the user.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("LibreOffice could not open the document \"Lockout "
                                                              "Procedure\" (AAA-BBB-CCC-7)")))
                << e.what();
            EXPECT_FALSE(e.message().contains(QStringLiteral("HEPROC"))) << e.what();
        }
    }
    // A failed lay-out leaves no PDF behind.
    EXPECT_FALSE(QFile::exists(work + QStringLiteral("out.pdf")));

    // The office started, and no interpreter for the script: the office is ended again.
    OfficeSession::setPythonProgram(work + QStringLiteral("no-such-python"));
    {
        OfficeSession session(work);
        try {
            layOut(doc, flags, shippedTemplates, work + QStringLiteral("out.pdf"), session);
            FAIL() << "no error";
        } catch (const vask::Error& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("The word-processor script cannot be run"))) << e.what();
        }
    }

    // No office program at all.
    OfficeSession::setOfficeProgram(work + QStringLiteral("no-such-office"));
    OfficeSession session(work);
    try {
        layOut(doc, flags, shippedTemplates, work + QStringLiteral("out.pdf"), session);
        FAIL() << "no error";
    } catch (const vask::Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("LibreOffice cannot be started"))) << e.what();
    }
}

TEST_F(OfficeTest, APasswordTheOfficeAsksForIsReportedByTheDocumentsName)
{
    // Where the container does not tell it beforehand, the office's question for the password is the answer.
    for (const char* fixture : {"PROTECTED.odt", "PROTECTED.doc"}) {
        // The scratch name keeps the fixture's extension, so the office is given an .odt and then
        // a .doc.
        doc.FileName = work + QStringLiteral("HEPROC.") + QFileInfo(QString::fromLatin1(fixture)).suffix();
        // QFile::copy does not overwrite an existing file, so the previous fixture's copy is
        // removed first.
        QFile::remove(doc.FileName);
        ASSERT_TRUE(QFile::copy(QStringLiteral(VASK_SOURCE_DIR "/tests/platform/wordproc/protected/")
                                    + QString::fromLatin1(fixture),
                                doc.FileName));
        const QString pdf = work + QStringLiteral("out.pdf");
        OfficeSession session(work);
        try {
            layOut(doc, flags, shippedTemplates, pdf, session);
            FAIL() << "no error: " << fixture;
        } catch (const ProtectedDocument& e) {
            EXPECT_EQ(e.message(), QStringLiteral("The document \"Lockout Procedure\" (AAA-BBB-CCC-7) is protected by a "
                                                  "password and cannot be printed."))
                << fixture;
        }
        EXPECT_FALSE(QFile::exists(pdf)) << fixture;
    }
}

TEST_F(OfficeTest, AnOfficeThatDiesOnItsFirstStartIsStartedOnceMore)
{
    doc.FileName = work + QStringLiteral("HEPROC.docx");
    writeDocx(doc.FileName, QStringLiteral("Body of the stored procedure"));
    // Dies by SIGABRT on start 1 only; start 2 runs the real office.
    OfficeSession::setOfficeProgram(standInOffice(work, false, true));
    OfficeSession session(work);
    const QString pdf = work + QStringLiteral("out.pdf");
    layOut(doc, flags, shippedTemplates, pdf, session);
    // Exactly one more start after the failed one.
    EXPECT_EQ(starts(work), QStringLiteral("2"));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Body of the stored procedure"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Lockout Procedure"))) << text.toStdString();
    // What the dead office said is kept in the work folder.
    QFile log(OfficeSession::logFile(work));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("stand-in office: out of luck on start 1"));
}

TEST_F(OfficeTest, AnOfficeThatAlwaysDiesIsReportedWithItsLastOutput)
{
    doc.FileName = work + QStringLiteral("HEPROC.docx");
    writeDocx(doc.FileName, QStringLiteral("Body"));
    struct Case
    {
        bool bySignal;
        const char* how;
    } cases[] = {{false, "(status 134)"}, {true, "(signal 6)"}};
    for (const Case& c : cases) {
        // Resets the count so each case begins at start 1.
        QFile::remove(work + QStringLiteral("starts"));
        OfficeSession::setOfficeProgram(standInOffice(work, true, c.bySignal));
        OfficeSession session(work);
        const QString pdf = work + QStringLiteral("out.pdf");
        try {
            layOut(doc, flags, shippedTemplates, pdf, session);
            FAIL() << "no error";
        } catch (const vask::Error& e) {
            const QString m = e.message();
            EXPECT_TRUE(m.startsWith(QStringLiteral("LibreOffice ended unexpectedly ") + QLatin1String(c.how)
                                     + QStringLiteral(" while working on the document \"Lockout Procedure\" "
                                                      "(AAA-BBB-CCC-7).")))
                << e.what();
            // The last lines of the second start, the last of them last, and where the rest is.
            EXPECT_TRUE(m.contains(QStringLiteral("stand-in office, start 2\nstand-in office: out of luck on start 2")))
                << e.what();
            EXPECT_FALSE(m.contains(QStringLiteral("start 1"))) << e.what();
            EXPECT_TRUE(m.endsWith(OfficeSession::logFile(work) + QLatin1Char('.'))) << e.what();
        }
        // One retry and no more: the session gives up after start 2.
        EXPECT_EQ(starts(work), QStringLiteral("2"));
        // Nothing is written when every start dies.
        EXPECT_FALSE(QFile::exists(pdf));
    }
}
