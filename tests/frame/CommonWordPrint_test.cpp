// PrintWordDocument of the common routines: its nineteen arguments and the print flags of the parameters row
// reach the word-processor steps (recorded here in place of the office); what the user sees while the office works,
// when it hangs, and when it fails.

#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/Errors.h"
#include "platform/ui/Busy.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "platform/wordproc/OfficeSession.h"
#include "platform/wordproc/WordLayout.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// Opens with truncation so the file holds exactly these bytes; a failed ASSERT returns only from
// this helper.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Records each automation step as a line of text in the caller's list instead of driving an
// office. exportPdf only keeps the path and run writes a one-page PDF there, so exportPdf has to
// come before run, and the preview gets a file to show.
class Recorder final : public wordproc::Automation
{
public:
    explicit Recorder(QStringList* log)
        : m_log(log)
    {
    }
    void open(const QString& document) override { *m_log << QStringLiteral("open ") + document; }
    void replaceHeader(const QString& html, const QString&) override { *m_log << QStringLiteral("header ") + html; }
    void replaceFooter(const QString& html, const QString&) override { *m_log << QStringLiteral("footer ") + html; }
    void setPageLayout(const wordproc::PageLayout& l) override
    {
        // An absent margin is logged as "-", so the log tells margins that were not sent apart
        // from those that were.
        const auto v = [](const std::optional<double>& d) { return d ? QString::number(*d) : QStringLiteral("-"); };
        *m_log << QStringLiteral("layout %1 r=%2 l=%3 b=%4 t=%5 h=%6 f=%7")
                      .arg(l.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"), v(l.right),
                           v(l.left), v(l.bottom), v(l.top), v(l.headerDistance), v(l.footerDistance));
    }
    void exportPdf(const QString& pdf) override { m_pdf = pdf; }
    void run() override
    {
        QPdfWriter writer(m_pdf);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("page"));
    }

private:
    QStringList* m_log;
    QString m_pdf;
};

} // namespace

// Runs every case once per database backend; g opens the database for the current backend before
// SetUp inserts into it.
class WordPrint : public ::testing::TestWithParam<Backend>
{
protected:
    GlobalDatabase g {GetParam()};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString templates = dir.filePath(QStringLiteral("templates"));
        QDir().mkpath(templates);
        // A blank template whose header holds one marker per header field and whose footer holds a
        // single F, so the logged header shows which fields were filled and which kept their
        // marker.
        writeFile(templates + QStringLiteral("/BlankHeadFoot.html"),
                  "<html><body><div style='mso-element:header'>"
                  "<p>###DOCTITLE###|###REVNO###|###HDR1###|###HDR2###|###EFFDATE###|###REVDATE###|###PREPBY###|"
                  "###APPBY###|###FULLKEY###</p></div><div style='mso-element:footer'><p>F</p></div></body></html>");
        IniFileName = dir.filePath(QStringLiteral("VASK.INI"));
        // IniFileName is set before CIni is created and reads BlankTemplate from it, and the
        // V_PARM row is inserted before CParm is created, so both read what this setup wrote.
        writeFile(IniFileName, "[DataPaths]\nBlankTemplate=" + templates.toUtf8() + "\n");
        Ini = new CIni;
        // Title, header line 2, effective date and key printed; the rest not (a small y and NULL are no).
        g.db().exec(QStringLiteral("INSERT INTO V_PARM (Company, PRINT_TITLE, PRINT_REVNO, PRINT_HDR2, PRINT_EFFDATE, "
                                   "PRINT_FULLKEY, PRINT_PREPBY) VALUES ('Acme', 'Y', 'y', 'Y  ', 'Y', 'Y', 'N')"));
        Parm = new CParm;
        WorkFolder = dir.path() + QLatin1Char('/');
        document = WorkFolder + QStringLiteral("HEPROC.DOC");
        // Starts with the same eight bytes as the accepted DOC case further down, so the document
        // passes the type check.
        writeFile(document, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "stored document");
        // Every session the print opens logs into log through a Recorder; TearDown sets the
        // factory back to null.
        wordproc::setAutomationFactory([this](const QString&) { return std::make_unique<Recorder>(&log); });
        ui::ModalRunner::clearShown();
    }
    void TearDown() override
    {
        wordproc::setAutomationFactory(nullptr);
        delete Parm;
        Parm = nullptr;
        delete Ini;
        Ini = nullptr;
        WorkFolder.clear();
    }

    QTemporaryDir dir;
    QString document;
    QStringList log;
    TfrmCommon common;
};

TEST_P(WordPrint, ArgumentsAndPrintFlagsReachTheSteps)
{
    common.PrintWordDocument(
        document, QStringLiteral("Title"), QStringLiteral("AAA-BBB-CCC-1"), QStringLiteral("Line 1"), QString(), 0,
        QStringLiteral("2024/03/05 08:00:00"), QStringLiteral("2024/02/01 "), QStringLiteral("Prep"),
        QStringLiteral("App"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
        QStringLiteral("0,5"), QStringLiteral("0.7"), QStringLiteral("L"), QStringLiteral("A4"), true);
    // Exactly four steps: open, header, footer and layout; exportPdf and run add nothing to the
    // log.
    ASSERT_EQ(log.size(), 4) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log[0], QStringLiteral("open ") + document);
    EXPECT_EQ(log[1],
              QStringLiteral("header <p>Title|###REVNO###|###HDR1###| |2024/03/05|###REVDATE###|###PREPBY###|"
                             "###APPBY###|AAA-BBB-CCC-1</p>"));
    EXPECT_EQ(log[2], QStringLiteral("footer <p>F</p>"));
    // The decimal comma in "0,5" is read as a point, and "L" gives landscape.
    EXPECT_EQ(log[3], QStringLiteral("layout landscape r=1 l=2 b=3 t=4 h=0.5 f=0.7"));
    EXPECT_EQ(ui::ModalRunner::shown(), QStringList {QStringLiteral("frmWordPreview")});
}

// Worked on A4, 21 × 29.7 cm: right 8 plus left 7.75 leaves 21 − 15.75 = 5.25, exactly a quarter
// of 21, and is sent, while 7.76 leaves 5.24 and is refused. Bottom 8 plus top 7.76 leaves 5.24 of
// landscape's 21 cm height but 13.94 of portrait's 29.7. In the last case "x" and the empty texts
// count as nothing, and left 20 leaves 9.7 of landscape's 29.7, more than the quarter of 7.425, so
// it is sent.
TEST_P(WordPrint, MarginsThatLeaveNoPageAreNotSentAndTheUserIsToldOnce)
{
    const QString told = QStringLiteral("The page margins set for printing leave less than a quarter of the page for "
                                        "the text. The document is printed with its own margins.");
    struct Case
    {
        const char* what;
        const char *right, *left, *bottom, *top, *header, *footer, *orientation;
        const char* layout; // empty: the margins were not sent
    } cases[] = {
        {"whole centimetres of 10 on every side", "10", "10", "10", "10", "1.25", "1.25", "P", ""},
        {"left and right leave exactly a quarter", "8", "7.75", "2", "2", "1", "1", "P",
         "portrait r=8 l=7.75 b=2 t=2 h=1 f=1"},
        {"left and right leave a little less", "8", "7.76", "2", "2", "1", "1", "P", ""},
        {"top and bottom, landscape", "2", "2", "8", "7.76", "", "", "L", ""},
        {"the same in portrait leave room", "2", "2", "8", "7.76", "", "", "P", "portrait r=2 l=2 b=8 t=7.76 h=- f=-"},
        {"a header band far down the page", "2", "2", "2", "2", "21", "1", "P", ""},
        {"unreadable texts count as nothing", "x", "20", "", "", "", "", "L", "landscape r=- l=20 b=- t=- h=- f=-"},
    };
    for (const Case& c : cases) {
        log.clear();
        ui::Messages::clearRecorded();
        common.PrintWordDocument(document, QStringLiteral("Title"), QStringLiteral("AAA-BBB-CCC-1"), QString(),
                                 QString(), 0, QString(), QString(), QString(), QString(), QString::fromLatin1(c.right),
                                 QString::fromLatin1(c.left), QString::fromLatin1(c.bottom), QString::fromLatin1(c.top),
                                 QString::fromLatin1(c.header), QString::fromLatin1(c.footer),
                                 QString::fromLatin1(c.orientation), QStringLiteral("A4"), true);
        // An empty expected layout marks a refused case: the layout step still runs with the
        // orientation, but with every margin absent.
        const bool sent = *c.layout != 0;
        const QString landscape = QLatin1String(c.orientation) == QLatin1String("L") ? QStringLiteral("landscape")
                                                                                     : QStringLiteral("portrait");
        ASSERT_EQ(log.size(), 4) << c.what;
        EXPECT_EQ(log[3],
                  QStringLiteral("layout ")
                      + (sent ? QString::fromLatin1(c.layout) : landscape + QStringLiteral(" r=- l=- b=- t=- h=- f=-")))
            << c.what;
        // The warning comes exactly once per refused print, and never when the margins are sent.
        EXPECT_EQ(ui::Messages::recordedTexts(), sent ? QStringList() : QStringList {told}) << c.what;
    }
}

TEST_P(WordPrint, ADocumentThatIsNotOfItsTypeIsRefusedWithItsReasonWithoutStartingTheOffice)
{
    // The real office session, with a stand-in office that notes it was started.
    wordproc::setAutomationFactory(nullptr);
    const QString started = dir.filePath(QStringLiteral("office-started"));
    const QString office = dir.filePath(QStringLiteral("office.sh"));
    writeFile(office, "#!/bin/sh\ntouch '" + started.toUtf8() + "'\n");
    // Read and execute for the owner only, which is enough for the session to run the script.
    QFile::setPermissions(office, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    wordproc::OfficeSession::setOfficeProgram(office);

    // 200 KiB of pseudo-random bytes from a fixed seed, so every run checks the same content; both
    // the first 3000 bytes and the whole buffer have to be refused as DOCX.
    QByteArray junk(200 * 1024, 0);
    QRandomGenerator random(22);
    for (char& c : junk)
        c = char(random.generate() & 0xFF);
    junk[0] = 'x'; // whatever the seed gives, no signature
    const QString notOne = QStringLiteral(", but its content is not one: it is damaged, or a file of another kind was "
                                          "stored under that type.");
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"HEPROC.docx", junk.left(3000), QStringLiteral("The document is stored as a Word document (DOCX)") + notOne},
        {"HEPROC.docx", junk, QStringLiteral("The document is stored as a Word document (DOCX)") + notOne},
        {"HEPROC.DOC", "stored document, but plain text",
         QStringLiteral("The document is stored as a Word 97-2003 document (DOC)") + notOne},
        {"HEPROC.doc", QByteArray("\xD0\xCF\x11\xE0", 4), // half a signature
         QStringLiteral("The document is stored as a Word 97-2003 document (DOC)") + notOne},
        {"HEPROC.ODT", "<?xml version=\"1.0\"?><office:document/>",
         QStringLiteral("The document is stored as an OpenDocument text (ODT)") + notOne},
        {"HEPROC.rtf", "{\\rt not quite", QStringLiteral("The document is stored as a rich text document (RTF)") + notOne},
        {"HEPROC.docx", QByteArray(), QStringLiteral("The document is empty.")},
    };
    for (const Case& c : cases) {
        const QString file = WorkFolder + QString::fromLatin1(c.name);
        writeFile(file, c.bytes);
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearShown();
        QElapsedTimer timer;
        timer.start();
        common.PrintWordDocument(file, QStringLiteral("Title"), QStringLiteral("AAA-BBB-CCC-1"), QString(), QString(),
                                 0, QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                                 QString(), QString(), QString(), QStringLiteral("P"), QStringLiteral("A4"), true);
        // Refused before any office starts (the stand-in's mark below); the clock only guards against a wait.
        EXPECT_LT(timer.elapsed(), 10000) << c.name;
        // As the print forms word their refusals: the heading, a blank line, the reason.
        EXPECT_EQ(ui::Messages::recordedTexts(), QStringList {QStringLiteral("Error Loading document\n\n") + c.reason})
            << c.name;
        // Nothing modal, the preview included, may be shown for a refused document.
        EXPECT_TRUE(ui::ModalRunner::shown().isEmpty()) << c.name;
        EXPECT_FALSE(QFile::exists(started)) << c.name;
        QFile::remove(file);
    }
    // Puts back the program name that TearDown of the other fixture also restores, before the
    // accepted cases run.
    wordproc::OfficeSession::setOfficeProgram(QStringLiteral("soffice"));

    // The kinds' own first bytes pass, rich text under a Word name as well (Word saves it so); a kind not checked
    // is left to the office.
    wordproc::setAutomationFactory([this](const QString&) { return std::make_unique<Recorder>(&log); });
    struct Good
    {
        const char* name;
        QByteArray bytes;
    } good[] = {
        {"HEPROC.docx", "PK\x03\x04 rest of the archive"},
        {"HEPROC.odt", "PK\x03\x04 rest of the archive"},
        {"HEPROC.DOC", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)},
        {"HEPROC.DOC", "{\\rtf1\\ansi body}"},
        {"HEPROC.RTF", "{\\rtf1\\ansi body}"},
        {"HEPROC.txt", "plain text"},
    };
    // Each accepted file must raise no message and reach open under its own path, whatever the
    // case of its suffix.
    for (const Good& c : good) {
        const QString file = WorkFolder + QString::fromLatin1(c.name);
        writeFile(file, c.bytes);
        log.clear();
        ui::Messages::clearRecorded();
        common.PrintWordDocument(file, QStringLiteral("Title"), QStringLiteral("AAA-BBB-CCC-1"), QString(), QString(),
                                 0, QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                                 QString(), QString(), QString(), QStringLiteral("P"), QStringLiteral("A4"), true);
        EXPECT_TRUE(ui::Messages::recorded().isEmpty()) << c.name;
        ASSERT_FALSE(log.isEmpty()) << c.name;
        EXPECT_EQ(log[0], QStringLiteral("open ") + file) << c.name;
        QFile::remove(file);
    }
}

TEST_P(WordPrint, APasswordProtectedDocumentIsRefusedAtOnceByTheNameTheUserKnows)
{
    // The real office session, with a stand-in office that notes it was started.
    wordproc::setAutomationFactory(nullptr);
    const QString started = dir.filePath(QStringLiteral("office-started"));
    const QString office = dir.filePath(QStringLiteral("office.sh"));
    writeFile(office, "#!/bin/sh\ntouch '" + started.toUtf8() + "'\n");
    QFile::setPermissions(office, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    wordproc::OfficeSession::setOfficeProgram(office);

    // VASK_SOURCE_DIR is a compile-time string joined to the literal, so the protected files are
    // read from the source tree.
    const QString fixtures = QStringLiteral(VASK_SOURCE_DIR "/tests/platform/wordproc/protected/");
    struct Case
    {
        const char* fixture;
        const char* stored; // the type the templates window writes it under
        const char* title;
        const char* key;
        // The title goes in quotes and the key in parentheses, each left out when empty, and the
        // stored file name never appears.
        QString message;
    } cases[] = {
        {"PROTECTED.doc", "DOC", "Lockout Procedure", "AAA-BBB-CCC-7",
         QStringLiteral("The document \"Lockout Procedure\" (AAA-BBB-CCC-7) is protected by a password and cannot be "
                        "printed.")},
        {"PROTECTED.docx", "docx", "Fire Evacuation", "HSE-FIR-EVA-2",
         QStringLiteral("The document \"Fire Evacuation\" (HSE-FIR-EVA-2) is protected by a password and cannot be "
                        "printed.")},
        {"PROTECTED.odt", "odt", "", "HSE-FLT-CHK-1",
         QStringLiteral("The document HSE-FLT-CHK-1 is protected by a password and cannot be printed.")},
        {"PROTECTED.xlsx", "xlsx", "Training Matrix", "",
         QStringLiteral("The document \"Training Matrix\" is protected by a password and cannot be printed.")},
        // Stored under the wrong type, still told by its container.
        {"PROTECTED.docx", "doc", "", "", QStringLiteral("The document is protected by a password and cannot be printed.")},
    };
    for (const Case& c : cases) {
        // QFile::copy does not overwrite an existing file, so the target is removed first.
        const QString file = WorkFolder + QStringLiteral("HEPROC.") + QString::fromLatin1(c.stored);
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(fixtures + QString::fromLatin1(c.fixture), file));
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearShown();
        QElapsedTimer timer;
        timer.start();
        common.PrintWordDocument(file, QString::fromLatin1(c.title), QString::fromLatin1(c.key), QString(), QString(),
                                 0, QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                                 QString(), QString(), QString(), QStringLiteral("P"), QStringLiteral("A4"), true);
        // At once: told from the file's first sectors, long before an office could have started (seconds).
        EXPECT_LT(timer.elapsed(), 1000) << c.fixture;
        EXPECT_EQ(ui::Messages::recordedTexts(), QStringList {c.message}) << c.fixture;
        // The stored name HEPROC must not leak into any message the user sees.
        for (const QString& text : ui::Messages::recordedTexts())
            EXPECT_FALSE(text.contains(QStringLiteral("HEPROC"))) << c.fixture;
        EXPECT_TRUE(ui::ModalRunner::shown().isEmpty()) << c.fixture;
        EXPECT_FALSE(QFile::exists(started)) << c.fixture;
        QFile::remove(file);
    }
    wordproc::OfficeSession::setOfficeProgram(QStringLiteral("soffice"));

    // The same kinds without a password go on to the office.
    wordproc::setAutomationFactory([this](const QString&) { return std::make_unique<Recorder>(&log); });
    // Unprotected files of the same kinds, from the protected folder and the demo data, must get
    // past the check to the open step.
    for (const QString& plain : {fixtures + QStringLiteral("PLAIN.doc"),
                                 QStringLiteral(VASK_SOURCE_DIR "/db/demo/files/fire-evacuation.docx"),
                                 QStringLiteral(VASK_SOURCE_DIR "/db/demo/files/daily-check.odt")}) {
        // Keeps the source's suffix under the HEPROC name, as the refused cases do.
        const QString file = WorkFolder + QStringLiteral("HEPROC.") + QFileInfo(plain).suffix();
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(plain, file));
        log.clear();
        ui::Messages::clearRecorded();
        common.PrintWordDocument(file, QStringLiteral("Title"), QStringLiteral("AAA-BBB-CCC-1"), QString(), QString(),
                                 0, QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                                 QString(), QString(), QString(), QStringLiteral("P"), QStringLiteral("A4"), true);
        EXPECT_TRUE(ui::Messages::recorded().isEmpty()) << plain.toStdString();
        ASSERT_FALSE(log.isEmpty()) << plain.toStdString();
        EXPECT_EQ(log[0], QStringLiteral("open ") + file);
        QFile::remove(file);
    }
}

namespace {

// Every painting of the progress window, with the time since the watch began and the text it showed.
class PaintWatch final : public QObject
{
public:
    // One recorded repaint: milliseconds since the watch was built, and the label's text at that
    // moment.
    struct Paint
    {
        qint64 ms;
        QString text;
    };
    // Installed on the whole application for the watch's lifetime, and removed in the destructor
    // so a later test's events are not caught.
    PaintWatch()
    {
        clock.start();
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    QList<Paint> paints;
    QElapsedTimer clock;

protected:
    // Stores each paint of a label named BusyText with its time; returning false lets the paint go
    // ahead as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto* label = qobject_cast<QLabel*>(watched); label && label->objectName() == u"BusyText")
                paints.append({clock.elapsed(), label->text()});
        return false;
    }
};

// Whether a top-level window named frmBusy is still visible, which TearDown uses to check that the
// progress window was closed.
bool busyWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"frmBusy" && w->isVisible())
            return true;
    return false;
}

// Processes whose command line names the folder: an office or script of ours left behind.
QStringList processesUsing(const QString& folder)
{
    QStringList found;
    // Reads the process list from /proc, so it finds nothing where /proc is absent. cmdline holds
    // the arguments separated by NUL characters, which contains searches across, and entries that
    // cannot be opened are skipped.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmd.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(cmd.readAll()).contains(folder))
            found << pid;
    }
    return found;
}

} // namespace

// The real office session, its office replaced by a stand-in where a case needs one; no database is needed.
class WordPrintOffice : public ::testing::Test
{
protected:
    // No database is opened: only the INI pointing at the source tree's templates and the work
    // folder are set up, and the message, modal and busy records are emptied.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        IniFileName = dir.filePath(QStringLiteral("VASK.INI"));
        writeFile(IniFileName, "[DataPaths]\nBlankTemplate=" VASK_SOURCE_DIR "/db/demo/templates\n");
        Ini = new CIni;
        WorkFolder = dir.path() + QLatin1Char('/');
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearShown();
        ui::Busy::clearShown();
    }
    void TearDown() override
    {
        // Tests change both the office program and the timeout, so both are set back to soffice
        // and 120000 ms; the two checks then fail the test if a process still names the work
        // folder or the progress window is still showing.
        wordproc::OfficeSession::setOfficeProgram(QStringLiteral("soffice"));
        wordproc::OfficeSession::setTimeout(120000);
        EXPECT_TRUE(processesUsing(WorkFolder).isEmpty()) << "an office process is left behind";
        EXPECT_FALSE(busyWindowShown());
        delete Ini;
        Ini = nullptr;
        WorkFolder.clear();
    }
    // A stand-in office: a shell script of the given body.
    void useOffice(const QByteArray& body)
    {
        // Written into the work folder, made executable for the owner, and set as the office
        // program for the next print.
        const QString office = WorkFolder + QStringLiteral("office.sh");
        writeFile(office, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(office, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        wordproc::OfficeSession::setOfficeProgram(office);
    }
    // Prints the document with the preview; the failure's message, or empty.
    QString print(const QString& document)
    {
        // A vask::Error thrown by the print becomes its message; an empty result means the print
        // ended without one.
        try {
            common.PrintWordDocument(document, QStringLiteral("Lockout Procedure"), QStringLiteral("AAA-BBB-CCC-7"),
                                     QString(), QString(), 1, QString(), QString(), QString(), QString(), QString(),
                                     QString(), QString(), QString(), QString(), QString(), QStringLiteral("P"),
                                     QStringLiteral("A4"), true);
        } catch (const vask::Error& e) {
            return e.message();
        }
        return QString();
    }
    QString rtf(const QString& name, int pages)
    {
        const QString file = WorkFolder + name;
        // One page of text per page, separated by \page, with the last closed by \par}; with pages
        // = 2 the body is "Text of page 1\page Text of page 2\par}".
        QByteArray text = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs24 ";
        for (int i = 1; i <= pages; ++i)
            text += "Text of page " + QByteArray::number(i) + (i < pages ? "\\page " : "\\par}");
        writeFile(file, text);
        return file;
    }

    QTemporaryDir dir;
    TfrmCommon common;
};

TEST_F(WordPrintOffice, AnOfficeThatDoesNotAnswerIsShownFromTheFirstSecondAndStoppedAtItsLimit)
{
    // A stand-in that never opens its pipe, one that stops itself, and the real office stopped half a second into
    // its start (its whole process group, as a debugger or an overloaded machine would leave it).
    struct Case
    {
        const char* what;
        QByteArray office;
    } cases[] = {
        {"an office that sleeps", "echo 'Warning: failed to launch javaldx - java may not function correctly'\n"
                                  "exec sleep 60"},
        {"an office that stops itself", "kill -STOP $$"},
        {"the real office stopped while starting", "(sleep 0.5; kill -STOP -$$) &\nexec soffice \"$@\""},
    };
    // 3000 ms, which the message and the progress text show as 3 seconds.
    const int limit = 3000;
    wordproc::OfficeSession::setTimeout(limit);
    const QString document = rtf(QStringLiteral("HEPROC.rtf"), 1);
    for (const Case& c : cases) {
        useOffice(c.office);
        PaintWatch watch;
        const QString message = print(document);
        // The watch is built just before the print, so took and every paint time are measured from
        // the same start.
        const qint64 took = watch.clock.elapsed();

        // Given up at the limit, in words, and nothing shown as if it had worked.
        EXPECT_EQ(message.section(QLatin1Char('\n'), 0, 0),
                  QStringLiteral("LibreOffice did not start within 3 seconds and was stopped: the document \"Lockout "
                                 "Procedure\" (AAA-BBB-CCC-7) was not printed."))
            << c.what;
        // At least the limit; past it only by what a busy machine adds.
        EXPECT_GE(took, limit) << c.what;
        EXPECT_LT(took, 3 * limit) << c.what;
        // The routine warning the first script prints must not end up in the message.
        EXPECT_FALSE(message.contains(QStringLiteral("javaldx"))) << c.what;
        EXPECT_TRUE(ui::ModalRunner::shown().isEmpty()) << c.what;

        // The window is there within the first second, says what is going on, and is painted again every second
        // until the end, the time spent counting up (the times with the room a busy machine needs: three times the
        // second the program keeps).
        ASSERT_FALSE(watch.paints.isEmpty()) << c.what;
        EXPECT_LT(watch.paints.first().ms, 3000) << c.what;
        for (qsizetype i = 1; i < watch.paints.size(); ++i)
            EXPECT_LT(watch.paints[i].ms - watch.paints[i - 1].ms, 3000)
                << c.what << " after " << watch.paints[i - 1].ms;
        // The last paint must come after 1700 ms (limit − 1300), so the window kept being
        // repainted into the final second before the limit.
        EXPECT_GT(watch.paints.last().ms, limit - 1300) << c.what;
        // Consecutive paints with the same text collapse into one, leaving the distinct texts in
        // order; the first three must be the starting text, then 1 s and 2 s, each counted against
        // the 3 s limit.
        QStringList texts;
        for (const PaintWatch::Paint& paint : std::as_const(watch.paints))
            if (texts.isEmpty() || texts.last() != paint.text)
                texts << paint.text;
        EXPECT_EQ(texts.mid(0, 3).join(QLatin1Char('|')).toStdString(),
                  "Starting the word processor...|Starting the word processor...\n1 s (given up after 3 s)|"
                  "Starting the word processor...\n2 s (given up after 3 s)")
            << c.what;
        // The office must already be gone when print returns, not only at TearDown.
        EXPECT_TRUE(processesUsing(WorkFolder).isEmpty()) << c.what;
    }
}

TEST_F(WordPrintOffice, TheLimitHoldsForTheWholePrintASecondStartIncluded)
{
    // The office dies two seconds into its first start; the second start hangs.
    useOffice("n=$(( $(cat \"$0.starts\" 2>/dev/null || echo 0) + 1 ))\necho $n > \"$0.starts\"\n"
              "if [ $n -eq 1 ]; then sleep 2; exit 134; fi\nexec sleep 60");
    // The script counts its starts in a file next to itself: the first start sleeps 2 s and exits
    // with status 134, and every later start sleeps 60 s, so the 3000 ms limit has to stop the
    // second start.
    wordproc::OfficeSession::setTimeout(3000);
    const QString document = rtf(QStringLiteral("HEPROC.rtf"), 1);
    QElapsedTimer clock;
    clock.start();
    const QString message = print(document);
    const qint64 took = clock.elapsed();
    EXPECT_TRUE(message.startsWith(QStringLiteral("LibreOffice did not start within 3 seconds and was stopped")))
        << message.toStdString();
    EXPECT_GE(took, 3000);
    EXPECT_LT(took, 3 * 3000);
    // The progress text for the second start says "again" and shows 2 s against the same 3 s
    // limit.
    EXPECT_TRUE(ui::Busy::shownTexts().contains(QStringLiteral("Starting the word processor again...\n2 s (given up "
                                                               "after 3 s)")))
        << ui::Busy::shownTexts().join(QLatin1Char('|')).toStdString();
}

// No office script is set, so the session runs the configured office program on a four-page
// document and must finish without error and open the preview.
TEST_F(WordPrintOffice, TheProgressWindowFollowsTheOfficeThroughThePages)
{
    PaintWatch watch;
    const QString message = print(rtf(QStringLiteral("HEPROC.rtf"), 4));
    ASSERT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_EQ(ui::ModalRunner::shown(), QStringList {QStringLiteral("frmWordPreview")});
    ASSERT_FALSE(watch.paints.isEmpty());
    EXPECT_LT(watch.paints.first().ms, 3000);
    // The steps in their order, each text its first line; the pages as the office reports them, the last one last.
    QStringList steps;
    // Only the first line of each progress text is kept, with consecutive repeats dropped, so
    // per-second counters do not count as separate steps.
    for (const QString& text : ui::Busy::shownTexts()) {
        const QString step = text.section(QLatin1Char('\n'), 0, 0);
        if (steps.isEmpty() || steps.last() != step)
            steps << step;
    }
    const QStringList expected {QStringLiteral("Starting the word processor..."),
                                QStringLiteral("Opening the document..."),
                                QStringLiteral("Putting in the company header and footer..."),
                                QStringLiteral("Setting up the pages..."),
                                QStringLiteral("Laying out the pages..."),
                                QStringLiteral("Laying out page 4 of 4..."),
                                QStringLiteral("Closing the word processor...")};
    // Steps outside the expected list are skipped, so the order check sees only the main steps;
    // the loop after it allows only two kinds of extra step.
    QStringList seen;
    for (const QString& step : steps)
        if (expected.contains(step))
            seen << step;
    EXPECT_EQ(seen.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString())
        << steps.join(QLatin1Char('|')).toStdString();
    for (const QString& step : steps)
        EXPECT_TRUE(expected.contains(step) || step.startsWith(QStringLiteral("Opening the document... "))
                    || step.startsWith(QStringLiteral("Laying out page ")))
            << step.toStdString();
}

TEST_F(WordPrintOffice, TheOfficesRoutineWarningsAreLeftOutOfTheQuotedOutput)
{
    // A stand-in office that says its lines and dies on every start (it is started twice).
    const QByteArray javaldx = "Warning: failed to launch javaldx - java may not function correctly";
    struct Case
    {
        const char* what;
        QByteArray said;
        QString quoted; // empty: no output quoted
    } cases[] = {
        {"the reason, then the routine warning", "echo 'soffice.bin: cannot open shared object libX.so'\necho '" + javaldx + "'",
         QStringLiteral("soffice.bin: cannot open shared object libX.so")},
        {"the routine warning alone", "echo '" + javaldx + "'\necho 'javaldx failed!' >&2", QString()},
        {"font and settings noise around the reason",
         "echo 'Fontconfig warning: ignoring UTF-8: not a valid region tag'\necho 'Fatal: the profile is locked'\n"
         "echo '(soffice:123): dconf-WARNING **: 10:00:00.000: failed to commit changes to dconf'",
         QStringLiteral("Fatal: the profile is locked")},
    };
    const QString document = rtf(QStringLiteral("HEPROC.rtf"), 1);
    for (const Case& c : cases) {
        // Each script prints its lines and exits with status 1 on every start.
        useOffice(c.said + "\nexit 1");
        const QString message = print(document);
        const QString lead = QStringLiteral("LibreOffice ended unexpectedly (status 1) while working on the document "
                                            "\"Lockout Procedure\" (AAA-BBB-CCC-7).");
        // The message ends by naming the file, from logFile for the work folder, where the session
        // keeps the office's whole output.
        const QString where = QStringLiteral("Its whole output is kept in %1.")
                                  .arg(wordproc::OfficeSession::logFile(WorkFolder));
        // The lead line, then the quoted output under its heading only when a line survives the
        // filter, then the log location. The warning on stdout and the stderr line of the second
        // case are both dropped, and so are the font and settings lines around the fatal line in
        // the third case.
        EXPECT_EQ(message,
                  lead
                      + (c.quoted.isEmpty() ? QString()
                                            : QStringLiteral("\nLibreOffice's last output:\n") + c.quoted)
                      + QLatin1Char('\n') + where)
            << c.what;
    }
}

// One instance per backend from allBackends, each named by backendName so the results show which
// database a case ran on.
INSTANTIATE_TEST_SUITE_P(Backends, WordPrint, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
