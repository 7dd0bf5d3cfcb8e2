#pragma once
// A real SMTP server on loopback for tests (tests/mail/smtp_server.py under the system's Python), and self-signed
// certificates made with openssl. Every wait is bounded.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// Makes a self-signed certificate and its key in folder; subjectAltName is for example "IP:127.0.0.1".
// Returns false (with the reason in error) when openssl fails.
bool makeCertificate(const QString& folder, const QString& name, const QString& subjectAltName, QString* error);

class MailServer final
{
public:
    struct Options
    {
        // STARTTLS with a fresh certificate for 127.0.0.1, required by the server.
        bool tls = false;
        // The names the server's certificate is for.
        QString subjectAltName = QStringLiteral("IP:127.0.0.1");
        // Login the server demands (only with tls).
        QString user;
        QString password;
        // Recipients containing this text are refused.
        QString refuse;
    };

    struct Part
    {
        QString name;
        QString type;
        QByteArray data;
    };

    // A received message, its headers and parts as Python's mail parser reads them.
    struct Received
    {
        QByteArray content;
        // The Date header read by Python's mail parser, ISO 8601 with the offset; empty when it is not valid.
        QString date;
        QString subject;
        QString fromHeader;
        QString toHeader;
        QString body;
        QList<Part> attachments;
        QString from;
        QStringList to;
        QString login;
        bool tls = false;
    };

    explicit MailServer(const Options& options);
    MailServer()
        : MailServer(Options {})
    {
    }
    ~MailServer();
    MailServer(const MailServer&) = delete;
    MailServer& operator=(const MailServer&) = delete;

    // False, with the reason in error(), when the server could not be started.
    bool started() const { return m_port > 0; }
    QString error() const { return m_error; }
    // What the server wrote on its error output.
    QString serverLog() const;
    int port() const { return m_port; }
    // The server's certificate, which is its own authority: what a client must trust.
    QString certificateFile() const { return m_dir.path() + QStringLiteral("/server.crt"); }
    QString folder() const { return m_dir.path(); }

    // Waits up to timeoutMs for count messages in all.
    bool waitForMessages(int count, int timeoutMs = 10000) const;
    QList<Received> messages() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

} // namespace testsupport
