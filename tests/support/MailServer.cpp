/*
 * Starts the Python SMTP test server as a child process working in a temporary folder, learns its
 * port from the first line it prints, and reads back the messages it saves there. The constructor
 * first makes a certificate with openssl when TLS is asked for, then passes the folder,
 * certificate, login and refusal text as arguments; started() and error() report how that went.
 * Each received message is a numbered pair of files, n.json with the parsed fields and n.eml with
 * the raw content, which waitForMessages counts and messages reads. The destructor closes the
 * server's input, waits five seconds for it to end, then kills it.
 */
#include "support/MailServer.h"

#include "support/TestDb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace testsupport {

// Writes name.key and name.crt into folder: a new unencrypted P-256 key and a certificate valid
// for two days, its subject name fixed and its alternative names taken from subjectAltName.
bool makeCertificate(const QString& folder, const QString& name, const QString& subjectAltName, QString* error)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), folder + u'/' + name + QStringLiteral(".key"), QStringLiteral("-out"),
                   folder + u'/' + name + QStringLiteral(".crt"), QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=Mail test"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=") + subjectAltName});
    // Output is merged, so error carries openssl's own messages; the kill covers the case where
    // the thirty-second wait ran out with openssl still running.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAll());
        openssl.kill();
        openssl.waitForFinished(2000);
        return false;
    }
    return true;
}

MailServer::MailServer(const Options& options)
{
    QStringList args {sourceDir() + QStringLiteral("/tests/mail/smtp_server.py"), QStringLiteral("--out"),
                      m_dir.path()};
    if (options.tls) {
        // Returning here leaves m_port at 0, so started() is false and error() holds openssl's
        // reason.
        if (!makeCertificate(m_dir.path(), QStringLiteral("server"), options.subjectAltName, &m_error))
            return;
        args << QStringLiteral("--cert") << certificateFile() << QStringLiteral("--key")
             << m_dir.path() + QStringLiteral("/server.key");
    }
    if (!options.user.isEmpty())
        args << QStringLiteral("--user") << options.user << QStringLiteral("--password") << options.password;
    if (!options.refuse.isEmpty())
        args << QStringLiteral("--refuse") << options.refuse;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // To a file, so that a talkative server never blocks on a full pipe.
    m_process.setStandardErrorFile(m_dir.path() + QStringLiteral("/server.log"));
    // Debian's Python modules import only under the system's interpreter.
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    // Reads standard output until it holds a newline, the server exits or twenty seconds pass;
    // each wait is capped at 500 ms so the exit check runs often. A first line "PORT 2525\n" gives
    // mid(5) = "2525\n", trimmed to 2525.
    QByteArray line;
    QDeadlineTimer deadline(20000);
    while (!line.contains('\n') && !deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning)
            break;
        m_process.waitForReadyRead(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 500)));
        line += m_process.readAllStandardOutput();
    }
    if (line.startsWith("PORT "))
        m_port = line.mid(5).trimmed().toInt();
    // A missing or malformed line leaves the port at 0; the error adds the server's log to
    // whatever was read.
    if (m_port <= 0)
        m_error = QStringLiteral("SMTP test server did not start: ") + QString::fromLocal8Bit(line) + serverLog();
}

QString MailServer::serverLog() const
{
    QFile log(m_dir.path() + QStringLiteral("/server.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

MailServer::~MailServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

bool MailServer::waitForMessages(int count, int timeoutMs) const
{
    // Counts only the .json files, so a message counts once its metadata file exists.
    return QTest::qWaitFor(
        [&] { return QDir(m_dir.path()).entryList({QStringLiteral("*.json")}, QDir::Files).size() >= count; },
        timeoutMs);
}

QList<MailServer::Received> MailServer::messages() const
{
    QList<Received> out;
    // Numbers start at 1, and reading stops at the first n for which either file cannot be opened.
    for (int n = 1;; ++n) {
        QFile meta(m_dir.path() + QStringLiteral("/%1.json").arg(n));
        QFile content(m_dir.path() + QStringLiteral("/%1.eml").arg(n));
        if (!meta.open(QIODevice::ReadOnly) || !content.open(QIODevice::ReadOnly))
            break;
        const QJsonObject o = QJsonDocument::fromJson(meta.readAll()).object();
        Received r;
        r.content = content.readAll();
        r.date = o.value(QStringLiteral("date")).toString();
        r.subject = o.value(QStringLiteral("subject")).toString();
        r.fromHeader = o.value(QStringLiteral("from_header")).toString();
        r.toHeader = o.value(QStringLiteral("to_header")).toString();
        r.body = o.value(QStringLiteral("body")).toString();
        for (const auto& v : o.value(QStringLiteral("attachments")).toArray()) {
            const QJsonObject a = v.toObject();
            r.attachments << Part {a.value(QStringLiteral("name")).toString(),
                                   a.value(QStringLiteral("type")).toString(),
                                   QByteArray::fromBase64(a.value(QStringLiteral("data")).toString().toLatin1())};
        }
        r.from = o.value(QStringLiteral("from")).toString();
        for (const auto& v : o.value(QStringLiteral("to")).toArray())
            r.to << v.toString();
        r.login = o.value(QStringLiteral("login")).toString();
        r.tls = o.value(QStringLiteral("tls")).toBool();
        out << r;
    }
    return out;
}

} // namespace testsupport
