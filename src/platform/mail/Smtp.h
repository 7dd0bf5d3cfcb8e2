#pragma once
// Sending one e-mail by SMTP over libcurl: plain SMTP, or STARTTLS (TLS 1.2 or newer, certificate and host name
// verified) with authentication. The message is built here as MIME: a text part and base64 file attachments.

#include "platform/Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace mail {

struct Attachment
{
    // The name the recipient sees (no folder).
    QString fileName;
    QByteArray data;
};

struct Message
{
    QString fromName;
    QString fromAddress;
    // One recipient: an address, or a display name followed by the address in angle brackets.
    QString recipient;
    QString subject;
    QString body;
    QList<Attachment> attachments;
};

struct Server
{
    QString host;
    int port = 25;
    // STARTTLS before anything else is said, then log in with user and password.
    bool startTls = false;
    QString user;
    QString password;
    // Certificates to trust in place of the system's (a test's own authority); empty for the system's.
    QString caFile;
    int connectTimeoutSeconds = 30;
    // A transfer that moves nothing for this long is given up.
    int stallTimeoutSeconds = 60;
};

class SmtpError : public vask::Error
{
public:
    enum class Kind {
        // The conversation failed: no connection, TLS, login, a server error. Sending again later may work.
        Transfer,
        // The server would not take the recipient's address.
        RecipientRefused,
        // The message itself cannot be sent (a line break in a header field, no address).
        InvalidMessage
    };
    SmtpError(Kind kind, const QString& message)
        : vask::Error(message)
        , m_kind(kind)
    {
    }
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

// The bare address of a recipient text ("Name <a@b>" gives "a@b").
QString addressOf(const QString& recipient);

// Content type for a file name, by its extension.
QString contentTypeFor(const QString& fileName);

// A header value as RFC 2047 encoded words where it holds anything but printable ASCII.
QByteArray encodeHeaderText(const QString& text);

// Raises SmtpError(InvalidMessage) for a message that cannot be sent as it stands.
void checkMessage(const Message& message);

// The whole message as sent (CR LF line ends). The boundary must not occur in the content; base64 and encoded
// words never produce the characters it is made of.
QByteArray buildMime(const Message& message, const QDateTime& date, const QByteArray& boundary);

// Sends the message. onConnected runs once the connection stands (STARTTLS and login done when asked), before
// sender and recipient are given. Raises SmtpError.
void send(const Server& server, const Message& message, const std::function<void()>& onConnected = {});

} // namespace mail
