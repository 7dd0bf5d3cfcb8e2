// PrintWordDocument of the common routines: its nineteen arguments and the print flags of the parameters row
// reach the word-processor steps (recorded here in place of the office).

#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "platform/wordproc/OfficeSession.h"
#include "platform/wordproc/WordLayout.h"
#include "support/TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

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

class WordPrint : public ::testing::TestWithParam<Backend>
{
protected:
    GlobalDatabase g {GetParam()};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString templates = dir.filePath(QStringLiteral("templates"));
        QDir().mkpath(templates);
        writeFile(templates + QStringLiteral("/BlankHeadFoot.html"),
                  "<html><body><div style='mso-element:header'>"
                  "<p>###DOCTITLE###|###REVNO###|###HDR1###|###HDR2###|###EFFDATE###|###REVDATE###|###PREPBY###|"
                  "###APPBY###|###FULLKEY###</p></div><div style='mso-element:footer'><p>F</p></div></body></html>");
        IniFileName = dir.filePath(QStringLiteral("VASK.INI"));
        writeFile(IniFileName, "[DataPaths]\nBlankTemplate=" + templates.toUtf8() + "\n");
        Ini = new CIni;
        // Title, header line 2, effective date and key printed; the rest not (a small y and NULL are no).
        g.db().exec(QStringLiteral("INSERT INTO V_PARM (Company, PRINT_TITLE, PRINT_REVNO, PRINT_HDR2, PRINT_EFFDATE, "
                                   "PRINT_FULLKEY, PRINT_PREPBY) VALUES ('Acme', 'Y', 'y', 'Y  ', 'Y', 'Y', 'N')"));
        Parm = new CParm;
        WorkFolder = dir.path() + QLatin1Char('/');
        document = WorkFolder + QStringLiteral("HEPROC.DOC");
        writeFile(document, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "stored document");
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
    ASSERT_EQ(log.size(), 4) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log[0], QStringLiteral("open ") + document);
    EXPECT_EQ(log[1],
              QStringLiteral("header <p>Title|###REVNO###|###HDR1###| |2024/03/05|###REVDATE###|###PREPBY###|"
                             "###APPBY###|AAA-BBB-CCC-1</p>"));
    EXPECT_EQ(log[2], QStringLiteral("footer <p>F</p>"));
    EXPECT_EQ(log[3], QStringLiteral("layout landscape r=1 l=2 b=3 t=4 h=0.5 f=0.7"));
    EXPECT_EQ(ui::ModalRunner::shown(), QStringList {QStringLiteral("frmWordPreview")});
}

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
        const bool sent = *c.layout != 0;
        const QString landscape = QLatin1String(c.orientation) == QLatin1String("L") ? QStringLiteral("landscape")
                                                                                     : QStringLiteral("portrait");
        ASSERT_EQ(log.size(), 4) << c.what;
        EXPECT_EQ(log[3],
                  QStringLiteral("layout ")
                      + (sent ? QString::fromLatin1(c.layout) : landscape + QStringLiteral(" r=- l=- b=- t=- h=- f=-")))
            << c.what;
        EXPECT_EQ(ui::Messages::recordedTexts(), sent ? QStringList() : QStringList {told}) << c.what;
    }
}

TEST_P(WordPrint, ADocumentThatIsNotOfItsTypeIsRefusedWithoutStartingTheOffice)
{
    // The real office session, with a stand-in office that notes it was started.
    wordproc::setAutomationFactory(nullptr);
    const QString started = dir.filePath(QStringLiteral("office-started"));
    const QString office = dir.filePath(QStringLiteral("office.sh"));
    writeFile(office, "#!/bin/sh\ntouch '" + started.toUtf8() + "'\n");
    QFile::setPermissions(office, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    wordproc::OfficeSession::setOfficeProgram(office);

    QByteArray junk(200 * 1024, 0);
    QRandomGenerator random(22);
    for (char& c : junk)
        c = char(random.generate() & 0xFF);
    junk[0] = 'x'; // whatever the seed gives, no signature
    struct Case
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"HEPROC.docx", junk.left(3000)},
        {"HEPROC.docx", junk},
        {"HEPROC.DOC", "stored document, but plain text"},
        {"HEPROC.doc", QByteArray("\xD0\xCF\x11\xE0", 4)}, // half a signature
        {"HEPROC.ODT", "<?xml version=\"1.0\"?><office:document/>"},
        {"HEPROC.rtf", "{\\rt not quite"},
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
        EXPECT_LT(timer.elapsed(), 1000) << c.name;
        EXPECT_EQ(ui::Messages::recordedTexts(), QStringList {QStringLiteral("Error Loading document")}) << c.name;
        EXPECT_TRUE(ui::ModalRunner::shown().isEmpty()) << c.name;
        EXPECT_FALSE(QFile::exists(started)) << c.name;
        QFile::remove(file);
    }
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

INSTANTIATE_TEST_SUITE_P(Backends, WordPrint, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
