// A stored document reads nothing from outside itself when it is word-printed: pictures linked by path or by web
// address, fields that include other files (INCLUDEPICTURE, INCLUDETEXT, LINK) and sections linked to a file, in
// Word (2007 and 97-2003), OpenDocument and rich-text documents. Printed with the real LibreOffice; the PDF read back as text and
// looked at as a picture, and a local web server listens for the fetch that must not come.

#include "platform/wordproc/OfficeSession.h"
#include "platform/wordproc/WordLayout.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace wordproc;

namespace {

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(20000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Pixels of the first page (drawn on white, 2 pixels a point) close to the colour.
int pixelsOf(const QString& pdf, QColor colour)
{
    QPdfDocument result;
    if (result.load(pdf) != QPdfDocument::Error::None)
        return -1;
    const QSize size = (result.pagePointSize(0) * 2).toSize();
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.drawImage(0, 0, result.render(0, size));
    }
    int count = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40
                && qAbs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

// A listening socket on the loopback address: any connection made to it stays queued until it is looked for.
class Listener
{
public:
    Listener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_fd, 16) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~Listener() { ::close(m_fd); }
    int port() const { return m_port; }
    bool connected() const
    {
        const int client = ::accept(m_fd, nullptr, nullptr);
        if (client < 0)
            return false;
        ::close(client);
        return true;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

TEST(WordLinks, LinkedPicturesTextsAndFieldsAreNotFollowedAndAMarkStandsForEachPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString work = dir.path() + QLatin1Char('/');
    // The web address the documents link their pictures to: any connection here is a fetch.
    Listener web;
    ASSERT_GT(web.port(), 0);
    QProcess fixtures;
    fixtures.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(VASK_SOURCE_DIR "/tests/platform/wordproc/word_fixtures.py"),
                    QStringLiteral("linked"), work, QString::number(web.port())});
    ASSERT_TRUE(fixtures.waitForFinished(20000));
    ASSERT_EQ(fixtures.exitCode(), 0) << fixtures.readAllStandardError().toStdString();
    // The Word document saved by the office as Word 97-2003, which keeps its links as INCLUDEPICTURE fields and its
    // included text as a linked section. The office that saves it follows no link either: it would fetch from the
    // listener below and wait for its answer.
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("convert/user")));
    QFile settings(work + QStringLiteral("convert/user/registrymodifications.xcu"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><oor:items xmlns:oor=\"http://openoffice.org/2001/registry\">"
                   "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop "
                   "oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value></prop></item>"
                   "</oor:items>");
    settings.close();
    QProcess convert;
    convert.start(QStringLiteral("soffice"),
                  {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(work + QStringLiteral("convert")).toString(),
                   QStringLiteral("--convert-to"), QStringLiteral("doc"), QStringLiteral("--outdir"), work,
                   work + QStringLiteral("LINKED.docx")});
    ASSERT_TRUE(convert.waitForFinished(120000));
    ASSERT_TRUE(QFile::exists(work + QStringLiteral("LINKED.doc"))) << convert.readAll().toStdString();

    struct Case
    {
        const char* name;
        int marks; // placeholders that say so in words: the pictures linked by path and by address
        QStringList kept;     // what the document holds itself: its saved field results, its own picture's words
    } cases[] = {
        {"LINKED.docx", 2, {QStringLiteral("Cached include words"), QStringLiteral("Cached link words")}},
        {"LINKED.odt", 2, {QStringLiteral("Cached section words")}},
        {"LINKED.doc", 2, {QStringLiteral("Cached include words"), QStringLiteral("Cached link words")}},
        // Rich text's placeholder is a picture of pixels (marked by its border alone).
        {"LINKED.rtf", 0, {QStringLiteral("Cached include words")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordDocument doc;
        doc.FileName = work + QString::fromLatin1(c.name);
        doc.Title = QStringLiteral("Linked Procedure");
        doc.FullKey = QStringLiteral("LNK-PIC-TXT-1");
        const QString pdf = work + QStringLiteral("out.pdf");
        QFile::remove(pdf);
        OfficeSession session(work);
        layOut(doc, {}, QStringLiteral(VASK_SOURCE_DIR "/db/demo/templates/"), pdf, session);

        const QString text = pdfText(pdf);
        for (const QString& words : QStringList {QStringLiteral("Linked document body words"),
                                                 QStringLiteral("Last linked words")} + c.kept)
            EXPECT_TRUE(text.contains(words)) << words.toStdString() << "\n" << text.toStdString();
        // The text file beside the document is not read...
        EXPECT_FALSE(text.contains(QStringLiteral("OUTSIDEMARKER"))) << text.toStdString();
        // ...nor are the pictures beside it drawn: a marked placeholder stands for each linked one.
        EXPECT_EQ(pixelsOf(pdf, QColor(0, 0, 255)), 0);
        EXPECT_EQ(pixelsOf(pdf, QColor(0, 255, 0)), 0);
        EXPECT_EQ(QString(text).remove(QRegularExpression(QStringLiteral("\\s"))).count(
                      QStringLiteral("Linkedpicturenotprinted")),
                  c.marks)
            << text.toStdString();
        EXPECT_GT(pixelsOf(pdf, QColor(0xC0, 0, 0)), 0); // the placeholder's border
        // The document's own picture prints.
        EXPECT_GT(pixelsOf(pdf, QColor(255, 0, 0)), 100);
    }
    // Nothing came for the pictures linked by web address.
    EXPECT_FALSE(web.connected());
}

TEST(WordLinks, TheCompanyTemplatesOwnPicturesStillPrint)
{
    // The office follows no link of the printed document, the header's included: the template's pictures are put
    // into the header itself.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString work = dir.path() + QLatin1Char('/');
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(QColor(255, 0, 255));
    ASSERT_TRUE(logo.save(work + QStringLiteral("logo.png")));
    QFile page(work + QStringLiteral("BlankHeadFoot.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><div style=\"mso-element:header\"><p>Company header ###FULLKEY### "
               "<img src=\"logo.png\" width=\"40\" height=\"40\"></p></div>"
               "<div style=\"mso-element:footer\"><p>Company footer</p></div></body></html>");
    page.close();
    QFile rtf(work + QStringLiteral("HEPROC.rtf"));
    ASSERT_TRUE(rtf.open(QIODevice::WriteOnly));
    rtf.write("{\\rtf1\\ansi Body of the procedure\\par}");
    rtf.close();

    WordDocument doc;
    doc.FileName = rtf.fileName();
    doc.FullKey = QStringLiteral("LOG-HDR-PIC-1");
    HeaderFlags flags;
    flags.FullKey = true;
    const QString pdf = work + QStringLiteral("out.pdf");
    OfficeSession session(work);
    layOut(doc, flags, work, pdf, session);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Company header LOG-HDR-PIC-1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Body of the procedure"))) << text.toStdString();
    EXPECT_GT(pixelsOf(pdf, QColor(255, 0, 255)), 400);
    EXPECT_EQ(pixelsOf(pdf, QColor(0xC0, 0, 0)), 0);
}
