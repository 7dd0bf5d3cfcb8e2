/*
 * Sends messages through mail::send to a local test mail server and checks what the server
 * received: envelope, headers, body, attachments, TLS state and login. Helpers build a sample
 * message with non-ASCII text and a lone-dot line, random attachment bytes, and server settings;
 * the TLS settings reuse the plain ones and add STARTTLS, a login and a CA file. The failure tests
 * check the SmtpError kind. They use the optional callback passed to send to tell whether a
 * connection was ever made. The date test installs a fixed clock around each send and clears it
 * before asserting.
 */
#include "platform/dates/Clock.h"
#include "platform/mail/Smtp.h"
#include "support/MailServer.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testsupport::MailServer;

namespace {

// Every field carries something an encoder could break: non-ASCII in the sender name and subject,
// a subject too long for one encoded word, and a body line holding only a dot, which ends the DATA
// phase unless escaped.
mail::Message sample()
{
    mail::Message m;
    m.fromName = QStringLiteral("Zoë Training");
    m.fromAddress = QStringLiteral("training@example.com");
    m.recipient = QStringLiteral("jsmith@example.com");
    m.subject = QStringLiteral("Course booked: Sécurité des machines, session d'automne, salle 4, bâtiment Ouest");
    m.body = QStringLiteral("Dear John,\r\n.\r\nYour course starts on 2026/12/14 — Größe 5.\r\n");
    return m;
}

// Fills size bytes with values 0 to 255 from the global generator, so every byte value can occur;
// the caller here passes 150000, far above the seven bytes overwritten at the start.
QByteArray randomBytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    auto* gen = QRandomGenerator::global();
    for (auto& c : b)
        c = static_cast<char>(gen->bounded(256));
    // Sequences that would end or break the transfer if sent unencoded.
    b.replace(0, 7, QByteArray("\r\n.\r\n\0\r", 7));
    return b;
}

// Points at the local server's port with no TLS and no login, with connect and stall limits of 5
// and 10 seconds.
mail::Server plainServer(const MailServer& server)
{
    mail::Server s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = server.port();
    s.connectTimeoutSeconds = 5;
    s.stallTimeoutSeconds = 10;
    return s;
}

// Must match tlsOptions in user and password, so the login is accepted unless a test changes one
// of them; caFile decides which certificate send will trust.
mail::Server tlsServer(const MailServer& server, const QString& caFile)
{
    mail::Server s = plainServer(server);
    s.startTls = true;
    s.user = QStringLiteral("mailer");
    s.password = QStringLiteral("s3cret pass");
    s.caFile = caFile;
    return s;
}

MailServer::Options tlsOptions(const QString& subjectAltName)
{
    MailServer::Options o;
    o.tls = true;
    o.subjectAltName = subjectAltName;
    o.user = QStringLiteral("mailer");
    o.password = QStringLiteral("s3cret pass");
    return o;
}

// Asks the kernel for a port by binding to port 0 on loopback, reads back the chosen number and
// closes the socket, so the port is very likely unused when the test dials it right after.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Turns CRLF into LF so bodies compare equal whatever line endings the server hands back.
QString normalised(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// Sends one message with a 150000-byte binary attachment and a small text one, then the same
// attachments under an ASCII-only body, and checks both arrive byte for byte.
TEST(Smtp, MessageWithTwoAttachmentsArrivesWhole)
{
    MailServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    mail::Message m = sample();
    const QByteArray pdf = randomBytes(150000);
    const QByteArray text = QByteArray("line one\nline two\n");
    mail::Message ascii = m;
    ascii.body = QStringLiteral("Plain text\r\nends with a line break\r\n");
    m.attachments << mail::Attachment {QStringLiteral("Certificat d'été.pdf"), pdf}
                  << mail::Attachment {QStringLiteral("notes \"v2\".txt"), text};
    // The callback passed to send runs once the connection stands; the failure tests below rely on
    // it never running.
    bool connected = false;
    mail::send(plainServer(server), m, [&] { connected = true; });
    EXPECT_TRUE(connected);

    ASSERT_TRUE(server.waitForMessages(1));
    const auto got = server.messages().at(0);
    EXPECT_EQ(got.from, QStringLiteral("training@example.com"));
    EXPECT_EQ(got.to, QStringList {QStringLiteral("jsmith@example.com")});
    EXPECT_FALSE(got.tls);
    EXPECT_TRUE(got.login.isEmpty());
    EXPECT_EQ(got.subject, m.subject);
    // The parsed From header joins the decoded display name with the address in angle brackets.
    EXPECT_EQ(got.fromHeader, QStringLiteral("Zoë Training <training@example.com>"));
    EXPECT_EQ(normalised(got.body), normalised(m.body));
    ASSERT_EQ(got.attachments.size(), 2);
    EXPECT_EQ(got.attachments[0].name, QStringLiteral("Certificat d'été.pdf"));
    // The types follow contentTypeFor: .pdf and .txt map as in the ContentTypeByExtension cases.
    EXPECT_EQ(got.attachments[0].type, QStringLiteral("application/pdf"));
    EXPECT_EQ(got.attachments[0].data, pdf);
    EXPECT_EQ(got.attachments[1].name, QStringLiteral("notes \"v2\".txt"));
    EXPECT_EQ(got.attachments[1].type, QStringLiteral("text/plain"));
    EXPECT_EQ(got.attachments[1].data, text);
    // A plain-text body keeps its last line break before the first attachment.
    ascii.attachments = m.attachments;
    mail::send(plainServer(server), ascii);
    ASSERT_TRUE(server.waitForMessages(2));
    EXPECT_EQ(normalised(server.messages().at(1).body), normalised(ascii.body));

    // Headers stay within the line length mail servers accept.
    for (const QByteArray& line : got.content.split('\n'))
        EXPECT_LE(line.size(), 998);
}

TEST(Smtp, DateHeaderIsTheClockInItsOwnZone)
{
    MailServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    // One wall-clock moment read in five zones; the fourth case uses 20:05:09 at -10:00, which is
    // 06:05:09 UTC on 13 December, so the UTC date differs from the local one.
    const QDate day(2026, 12, 12);
    const QTime time(15, 28, 1);
    const struct
    {
        const char* zone;
        QDateTime moment;
    } cases[] = {
        {"UTC", QDateTime(day, time, QTimeZone::utc())},
        {"east, +05:30", QDateTime(day, time, QTimeZone(5 * 3600 + 30 * 60))},
        {"west, -03:30", QDateTime(day, time, QTimeZone(-(3 * 3600 + 30 * 60)))},
        {"west, -10:00, the evening before in UTC", QDateTime(day, QTime(20, 5, 9), QTimeZone(-10 * 3600))},
        {"the machine's own", QDateTime(day, time)},
    };
    int sent = 0;
    for (const auto& c : cases) {
        dates::FixedClock clock(c.moment);
        // The clock is cleared before any ASSERT runs, so a failing check, which returns from the
        // test, never leaves the loop's local clock installed.
        dates::Clock::install(&clock);
        mail::send(plainServer(server), sample());
        dates::Clock::install(nullptr);
        ASSERT_TRUE(server.waitForMessages(++sent));
        // Python's mail parser reads the header; the text it gives keeps the offset written.
        const QString parsed = server.messages().at(sent - 1).date;
        // Both the instant and the offset must match: a header written in UTC with the right
        // instant would pass the first check and fail the second.
        const QDateTime date = QDateTime::fromString(parsed, Qt::ISODate);
        ASSERT_TRUE(date.isValid()) << c.zone << ": " << parsed.toStdString();
        EXPECT_EQ(date.toUTC(), c.moment.toUTC()) << c.zone;
        EXPECT_EQ(date.offsetFromUtc(), c.moment.offsetFromUtc()) << c.zone;
    }
}

TEST(Smtp, StartTlsWithLogin)
{
    MailServer server(tlsOptions(QStringLiteral("IP:127.0.0.1")));
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    mail::Message m = sample();
    // A display name in the recipient: the envelope must get the bare address while the To header
    // keeps the text as given.
    m.recipient = QStringLiteral("John Smith <jsmith@example.com>");
    int connectedCalls = 0;
    mail::send(tlsServer(server, server.certificateFile()), m, [&] { ++connectedCalls; });
    // Exactly one callback per send, even with the STARTTLS handshake in between.
    EXPECT_EQ(connectedCalls, 1);
    ASSERT_TRUE(server.waitForMessages(1));
    const auto got = server.messages().at(0);
    EXPECT_TRUE(got.tls);
    EXPECT_EQ(got.login, QStringLiteral("mailer"));
    EXPECT_EQ(got.to, QStringList {QStringLiteral("jsmith@example.com")});
    EXPECT_EQ(got.toHeader, QStringLiteral("John Smith <jsmith@example.com>"));

    // Same server and certificate, only the password differs, so the refusal can come from nothing
    // but the login.
    mail::Server wrong = tlsServer(server, server.certificateFile());
    wrong.password = QStringLiteral("guess");
    try {
        // A login the server refuses: the connection never stood.
        mail::send(wrong, m, [] { ADD_FAILURE() << "connected without a login"; });
        FAIL() << "a wrong password was accepted";
    } catch (const mail::SmtpError& e) {
        EXPECT_EQ(e.kind(), mail::SmtpError::Kind::Transfer);
        EXPECT_FALSE(e.message().isEmpty());
    }
    // Still only the first message: the refused login delivered nothing.
    EXPECT_EQ(server.messages().size(), 1);
}

TEST(Smtp, RefusesACertificateItCannotVerify)
{
    QTemporaryDir other;
    QString error;
    ASSERT_TRUE(
        testsupport::makeCertificate(other.path(), QStringLiteral("other"), QStringLiteral("IP:127.0.0.1"), &error))
        << error.toStdString();

    // Two ways verification must fail: trusting an authority that did not issue the server's
    // certificate, or trusting the server's certificate while it names a host other than
    // 127.0.0.1.
    struct Case
    {
        const char* what;
        QString subjectAltName;
        bool trustOther;
    } cases[] = {
        {"certificate from an authority not trusted", QStringLiteral("IP:127.0.0.1"), true},
        {"certificate for another host", QStringLiteral("DNS:mail.example.invalid"), false},
    };
    for (const auto& c : cases) {
        // A fresh server per case, so a message count of 0 speaks for this case alone.
        MailServer server(tlsOptions(c.subjectAltName));
        ASSERT_TRUE(server.started()) << server.error().toStdString();
        const QString ca = c.trustOther ? other.path() + QStringLiteral("/other.crt") : server.certificateFile();
        bool connected = false;
        EXPECT_THROW(mail::send(tlsServer(server, ca), sample(), [&] { connected = true; }), mail::SmtpError) << c.what;
        EXPECT_FALSE(connected) << c.what;
        EXPECT_EQ(server.messages().size(), 0) << c.what;
    }
}

// The server is started without TLS options, so the STARTTLS step cannot succeed; send must throw
// instead of going on unencrypted, and the empty caFile changes nothing about that.
TEST(Smtp, NeverFallsBackToPlainTextWhenTlsIsAsked)
{
    MailServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    EXPECT_THROW(mail::send(tlsServer(server, QString()), sample()), mail::SmtpError);
    EXPECT_EQ(server.messages().size(), 0);
}

TEST(Smtp, ErrorsTellWhatWentWrong)
{
    MailServer::Options refusing;
    refusing.refuse = QStringLiteral("nobody");
    MailServer server(refusing);
    ASSERT_TRUE(server.started()) << server.error().toStdString();

    mail::Message refused = sample();
    refused.recipient = QStringLiteral("nobody@example.com");
    try {
        mail::send(plainServer(server), refused);
        FAIL() << "refused recipient went through";
    } catch (const mail::SmtpError& e) {
        EXPECT_EQ(e.kind(), mail::SmtpError::Kind::RecipientRefused) << e.message().toStdString();
    }

    // Nobody listens on a port that was free a moment ago.
    mail::Server closed = plainServer(server);
    closed.port = freePort();
    try {
        mail::send(closed, sample());
        FAIL() << "sent to a closed port";
    } catch (const mail::SmtpError& e) {
        EXPECT_EQ(e.kind(), mail::SmtpError::Kind::Transfer);
        EXPECT_FALSE(e.message().isEmpty());
    }
    // Neither attempt reached the server's mailbox.
    EXPECT_EQ(server.messages().size(), 0);
}

TEST(Smtp, LineBreaksInHeaderFieldsAreRefusedBeforeConnecting)
{
    MailServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString injected = QStringLiteral("x\r\nBcc: victim@example.com");
    // Each edit puts a CR or LF into a value that becomes a header, an envelope command or an
    // attachment name, or empties the recipient; all must fail as InvalidMessage before the
    // connection callback runs.
    const std::function<void(mail::Message&)> edits[] = {
        [&](mail::Message& m) { m.fromName = injected; },
        [&](mail::Message& m) { m.fromAddress = QStringLiteral("a@b.c\nX: y"); },
        [&](mail::Message& m) { m.recipient = QStringLiteral("jsmith@example.com\r\nRCPT TO:<v@example.com>"); },
        [&](mail::Message& m) { m.subject = injected; },
        [&](mail::Message& m) { m.subject = QStringLiteral("only a carriage return\r"); },
        [&](mail::Message& m) {
            m.attachments << mail::Attachment {QStringLiteral("a\nb.txt"), "x"};
        },
        [&](mail::Message& m) { m.recipient = QString(); },
    };
    // Case index, used only in the failure messages.
    int n = 0;
    for (const auto& edit : edits) {
        mail::Message m = sample();
        edit(m);
        bool connected = false;
        try {
            mail::send(plainServer(server), m, [&] { connected = true; });
            ADD_FAILURE() << "case " << n << " was sent";
        } catch (const mail::SmtpError& e) {
            EXPECT_EQ(e.kind(), mail::SmtpError::Kind::InvalidMessage) << "case " << n;
        }
        EXPECT_FALSE(connected) << "case " << n;
        ++n;
    }
    EXPECT_EQ(server.messages().size(), 0);
}

TEST(Smtp, ContentTypeByExtension)
{
    // Matching is on the last extension, without regard to case: "report.PDF" and "photo.JPEG" map
    // like lower case, while "archive.tar.zz" and a name with no dot fall back to
    // application/octet-stream.
    struct Case
    {
        const char* name;
        const char* type;
    } cases[] = {
        {"report.PDF", "application/pdf"},
        {"photo.jpg", "image/jpeg"},
        {"photo.JPEG", "image/jpeg"},
        {"readme.txt", "text/plain"},
        {"letter.doc", "application/msword"},
        {"sheet.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"noextension", "application/octet-stream"},
        {"archive.tar.zz", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mail::contentTypeFor(QString::fromUtf8(c.name)), QString::fromUtf8(c.type)) << c.name;
}

TEST(Smtp, EncodedHeaderWordsStayShort)
{
    // Enough non-ASCII characters, plus one outside the 16-bit range, that the encoding must span
    // several words and a split could fall inside a character.
    const QString subject = QStringLiteral("Ünïcödé ") + QString(60, QChar(0x20AC)) + QStringLiteral(" 😀 end");
    const QByteArray encoded = mail::encodeHeaderText(subject);
    QString decoded;
    // Words are separated by a line break and folding whitespace, which trimmed() removes before
    // each check.
    for (const QByteArray& word : encoded.split('\n')) {
        const QByteArray w = word.trimmed();
        EXPECT_LE(w.size(), 75);
        ASSERT_TRUE(w.startsWith("=?UTF-8?B?") && w.endsWith("?="));
        // Every word decodes on its own: no character is split between two words.
        const QByteArray bytes = QByteArray::fromBase64(w.mid(10, w.size() - 12));
        // Decoding and re-encoding gives back the same bytes only if the word holds whole UTF-8
        // characters; a cut sequence would come back as a replacement character.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes);
        decoded += QString::fromUtf8(bytes);
    }
    EXPECT_EQ(decoded, subject);
    // Pure ASCII passes through as is, with no encoded word at all.
    EXPECT_EQ(mail::encodeHeaderText(QStringLiteral("Plain words")), QByteArray("Plain words"));
}
