/*
 * Builds one e-mail as MIME text and sends it over SMTP through a libcurl easy handle. buildMime
 * first runs checkMessage, which refuses line breaks in header fields and malformed addresses. It
 * then writes the headers and either a single text part or a multipart/mixed body with base64
 * attachments. send builds those bytes with the clock's current time and a random boundary, then
 * checks the host and configures curl. An Upload record is shared by two callbacks: readUpload
 * feeds the bytes, and connected runs the caller's hook once the session stands. Failures come out
 * as SmtpError kinds.
 */
#include "platform/mail/Smtp.h"

#include "platform/dates/Clock.h"

#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace mail {

namespace {

// Guards header fields: a CR or LF in a header value would end that header and start another line
// of the message head.
bool hasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

bool isPlainAscii(const QString& text)
{
    // Only 0x20 to 0x7e counts, so tab, CR, LF and every non-ASCII character make the text not
    // plain; an empty text is plain.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// Lines of at most 76 characters, as MIME wants for base64 content.
QByteArray base64Lines(const QByteArray& data)
{
    // For example, 100 bytes give 136 base64 characters, written as a line of 76 and a line of 60,
    // each ended by CR LF; empty data gives empty output because the loop never runs.
    const QByteArray encoded = data.toBase64();
    QByteArray out;
    // The encoded size, plus 2 bytes for each full 76-character line, plus 2 for a last partial
    // line.
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        out += encoded.mid(i, 76);
        out += "\r\n";
    }
    return out;
}

// Every line break (CR, LF or CR LF) as CR LF.
QString withCrLf(const QString& text)
{
    QString t = text;
    // The order matters: CR LF is first folded to LF so the lone-CR step cannot turn it into two
    // breaks. For example, "a\r\nb\rc\n" becomes "a\r\nb\r\nc\r\n".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
}

// A display name before an address: as it is, quoted when it holds specials, encoded when not plain ASCII.
QByteArray displayName(const QString& name)
{
    // Non-ASCII names become encoded words and are never quoted.
    if (!isPlainAscii(name))
        return encodeHeaderText(name);
    // For example, "Smith, John" holds a comma and comes out as "\"Smith, John\"".
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    bool special = false;
    for (const QChar c : name)
        special = special || specials.contains(c);
    if (!special)
        return name.toLatin1();
    QString quoted = name;
    // Backslashes are doubled before quotes are escaped, so the backslash added before each quote
    // is not doubled again.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    quoted.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    return "\"" + quoted.toLatin1() + "\"";
}

// The parameter filename of an attachment: quoted ASCII, or RFC 2231 percent-encoded UTF-8.
QByteArray fileNameParameter(const QString& parameter, const QString& fileName)
{
    // For example, "a.pdf" gives filename="a.pdf", and "é.txt" gives filename*=UTF-8''%C3%A9.txt;
    // letters, digits and -._~ stay unencoded.
    if (isPlainAscii(fileName)) {
        QString quoted = fileName;
        quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
        quoted.replace(QStringLiteral("\""), QStringLiteral("\\\""));
        return parameter.toLatin1() + "=\"" + quoted.toLatin1() + "\"";
    }
    return parameter.toLatin1() + "*=UTF-8''" + fileName.toUtf8().toPercentEncoding();
}

QByteArray dateHeader(const QDateTime& date)
{
    // RFC 5322 dates use English names whatever the machine's language.
    const QLocale c = QLocale::c();
    // The offset in minutes: 19800 seconds give 330, written as "+0530"; -18000 seconds give -300,
    // written as "-0500".
    const int offset = date.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(qAbs(offset) / 60, 2, 10, QChar(u'0'))
                             .arg(qAbs(offset) % 60, 2, 10, QChar(u'0'));
    return c.toString(date, QStringLiteral("ddd, d MMM yyyy hh:mm:ss ")).toLatin1() + zone.toLatin1();
}

QByteArray textPart(const QString& body)
{
    const QString text = withCrLf(body);
    // The part may go as 7bit only when every character is printable ASCII, tab, CR or LF. Every
    // line must also be at most 900 characters, well under SMTP's 1000-octet line limit. Otherwise
    // the UTF-8 text goes as base64.
    bool plain = true;
    for (const QChar c : text)
        plain = plain && (c == u'\r' || c == u'\n' || c == u'\t' || (c.unicode() >= 0x20 && c.unicode() < 0x7f));
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        plain = plain && line.size() <= 900;
    QByteArray part = "Content-Type: text/plain; charset=UTF-8\r\n";
    if (plain) {
        part += "Content-Transfer-Encoding: 7bit\r\n\r\n";
        // toLatin1 cannot lose anything here, since only ASCII passed the test above.
        part += text.toLatin1();
        // The part must end in a line break so that a following boundary line or the end of the
        // data starts on its own line.
        if (!text.endsWith(QStringLiteral("\r\n")))
            part += "\r\n";
    } else {
        part += "Content-Transfer-Encoding: base64\r\n\r\n";
        part += base64Lines(text.toUtf8());
    }
    return part;
}

// curl_global_init must run once per process; the once_flag holds even when send is called from
// several threads.
std::once_flag curlInit;

// State that libcurl hands to both callbacks through their user pointer. data is the whole message
// and position is the next byte to give out. onConnected points at send's parameter, which
// outlives curl_easy_perform.
struct Upload
{
    QByteArray data;
    qsizetype position = 0;
    const std::function<void()>* onConnected = nullptr;
};

// Runs once the connection stands (greeting, STARTTLS and login done), before the envelope is sent.
int connected(void* user, char*, char*, int, int)
{
    auto* upload = static_cast<Upload*>(user);
    // The default empty std::function is skipped.
    if (upload->onConnected && *upload->onConnected) {
        // An exception must not pass through libcurl's C frames, so any exception is caught and
        // turned into an abort. curl_easy_perform then fails and send raises SmtpError from curl's
        // error text; the hook's own exception is not rethrown.
        try {
            (*upload->onConnected)();
        } catch (...) {
            return CURL_PREREQFUNC_ABORT;
        }
    }
    return CURL_PREREQFUNC_OK;
}

size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    // Copies at most size * count bytes per call. With a 16384-byte buffer, a 40000-byte message
    // goes as 16384, 16384 and 7232, then 0, which tells curl the upload has ended.
    const qsizetype left = upload->data.size() - upload->position;
    const qsizetype n = qMin<qsizetype>(left, static_cast<qsizetype>(size * count));
    memcpy(buffer, upload->data.constData() + upload->position, static_cast<size_t>(n));
    upload->position += n;
    return static_cast<size_t>(n);
}

// Owning wrappers free the handle and the recipient list on every path out of send, the throws
// included.
struct CurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

QString addressOf(const QString& recipient)
{
    const QString text = recipient.trimmed();
    const qsizetype open = text.lastIndexOf(u'<');
    if (open >= 0 && text.endsWith(u'>'))
        return text.mid(open + 1, text.size() - open - 2).trimmed();
    return text;
}

QString contentTypeFor(const QString& fileName)
{
    static const QHash<QString, QString> types = {
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("htm"), QStringLiteral("text/html")},
        {QStringLiteral("html"), QStringLiteral("text/html")},
        {QStringLiteral("xml"), QStringLiteral("text/xml")},
        {QStringLiteral("rtf"), QStringLiteral("application/rtf")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("dot"), QStringLiteral("application/msword")},
        {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral("docx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("pptx"),
         QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
        {QStringLiteral("odt"), QStringLiteral("application/vnd.oasis.opendocument.text")},
        {QStringLiteral("ods"), QStringLiteral("application/vnd.oasis.opendocument.spreadsheet")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("tif"), QStringLiteral("image/tiff")},
        {QStringLiteral("tiff"), QStringLiteral("image/tiff")},
    };
    // The extension after the last dot, lower-cased, picks the type. "Report.PDF" gives
    // application/pdf. "x.tar.gz", "name." and "README" all give application/octet-stream.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return QStringLiteral("application/octet-stream");
    return types.value(fileName.mid(dot + 1).toLower(), QStringLiteral("application/octet-stream"));
}

QByteArray encodeHeaderText(const QString& text)
{
    // Plain ASCII goes out as it is, unencoded and unfolded, whatever its length.
    if (isPlainAscii(text))
        return text.toLatin1();
    // Encoded words of at most 75 characters ("=?UTF-8?B?" + 60 base64 characters + "?="), never splitting a
    // character, joined by folding white space.
    QByteArray out;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken whole so that its 4 UTF-8 bytes never land in two different
        // words; a lone high surrogate at the end is taken alone.
        qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        i += len - 1;
        // 45 bytes encode to exactly 60 base64 characters. With two-byte characters, 22 fit (44
        // bytes) and the 23rd starts a new word. An empty chunk is never flushed, since one
        // character adds at most 4 bytes.
        if (chunk.size() + bytes.size() > 45) {
            // Words after the first are joined by CR LF and a space, which folds the header onto a
            // continuation line.
            out += (out.isEmpty() ? "" : "\r\n ") + QByteArray("=?UTF-8?B?") + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        out += (out.isEmpty() ? "" : "\r\n ") + QByteArray("=?UTF-8?B?") + chunk.toBase64() + "?=";
    return out;
}

void checkMessage(const Message& message)
{
    const auto refuse = [](const QString& what) {
        throw SmtpError(SmtpError::Kind::InvalidMessage, what + QStringLiteral(" must not contain a line break."));
    };
    // Line breaks are tested before addresses, so a recipient holding a line break gets the
    // line-break message. The body is not tested here because textPart turns its breaks into CR
    // LF.
    if (hasLineBreak(message.fromName))
        refuse(QStringLiteral("The sender's name"));
    if (hasLineBreak(message.fromAddress))
        refuse(QStringLiteral("The sender's address"));
    if (hasLineBreak(message.recipient))
        refuse(QStringLiteral("The recipient"));
    if (hasLineBreak(message.subject))
        refuse(QStringLiteral("The subject"));
    for (const Attachment& a : message.attachments) {
        if (hasLineBreak(a.fileName))
            refuse(QStringLiteral("An attachment's name"));
    }
    // An address must be non-empty printable ASCII without '<', '>' or a space. The recipient is
    // judged by its bare address, so a display name may hold spaces and non-ASCII characters.
    const auto badAddress = [](const QString& address) {
        return address.isEmpty() || !isPlainAscii(address) || address.contains(u'<') || address.contains(u'>')
            || address.contains(u' ');
    };
    if (badAddress(addressOf(message.recipient)))
        throw SmtpError(SmtpError::Kind::InvalidMessage,
                        QStringLiteral("The recipient's address \"%1\" is not valid.").arg(message.recipient));
    if (badAddress(message.fromAddress))
        throw SmtpError(SmtpError::Kind::InvalidMessage,
                        QStringLiteral("The sender's address \"%1\" is not valid.").arg(message.fromAddress));
}

QByteArray buildMime(const Message& message, const QDateTime& date, const QByteArray& boundary)
{
    // Runs first, so nothing is built for a message that would be refused.
    checkMessage(message);
    QByteArray out;
    out += "Date: " + dateHeader(date) + "\r\n";
    out += "From: ";
    if (!message.fromName.isEmpty())
        out += displayName(message.fromName) + " ";
    out += "<" + message.fromAddress.toLatin1() + ">\r\n";
    const QString to = addressOf(message.recipient);
    // checkMessage has passed, so a '<' here belongs to a well-formed "Name <address>". The name
    // is taken only when open > 0, so "<a@b>" gets no display name.
    const qsizetype open = message.recipient.trimmed().lastIndexOf(u'<');
    const QString toName = open > 0 ? message.recipient.trimmed().left(open).trimmed() : QString();
    out += "To: " + (toName.isEmpty() ? QByteArray() : displayName(toName) + " ") + "<" + to.toLatin1() + ">\r\n";
    out += "Subject: " + encodeHeaderText(message.subject) + "\r\n";
    const QString domain = message.fromAddress.mid(message.fromAddress.lastIndexOf(u'@') + 1);
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@"
        + (domain.isEmpty() ? QByteArray("localhost") : domain.toLatin1()) + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    // Without attachments, the text part's Content-Type and transfer-encoding headers become the
    // message's own top-level headers.
    if (message.attachments.isEmpty()) {
        out += textPart(message.body);
        return out;
    }
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    // The preamble is text for readers that do not understand MIME; MIME readers skip it.
    out += "This is a multi-part message in MIME format.\r\n";
    // The line break before a boundary belongs to the boundary: the text keeps its own last one.
    out += "--" + boundary + "\r\n" + textPart(message.body) + "\r\n";
    for (const Attachment& a : message.attachments) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + contentTypeFor(a.fileName).toLatin1() + "; "
            + fileNameParameter(QStringLiteral("name"), a.fileName) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; " + fileNameParameter(QStringLiteral("filename"), a.fileName)
            + "\r\n\r\n";
        // base64Lines ends every line with CR LF, so the next delimiter starts on its own line.
        out += base64Lines(a.data);
    }
    // The closing delimiter, marked by the trailing "--".
    out += "--" + boundary + "--\r\n";
    return out;
}

void send(const Server& server, const Message& message, const std::function<void()>& onConnected)
{
    // "=_" never occurs in base64 or in encoded words, so the boundary cannot appear in the content.
    const QByteArray boundary = "=_vask_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // upload lives on send's stack until curl_easy_perform returns, and both callbacks receive its
    // address.
    Upload upload;
    // The message is built and checked before the host is looked at, so an unsendable message is
    // reported as InvalidMessage even when the host is also bad.
    upload.data = buildMime(message, dates::Clock::current().now(), boundary);
    upload.onConnected = &onConnected;

    // A '/' or '@' in the host would change the URL built below, as a path or as user information.
    if (server.host.isEmpty() || server.host.contains(u'/') || server.host.contains(u'@') || hasLineBreak(server.host))
        throw SmtpError(SmtpError::Kind::Transfer,
                        QStringLiteral("The mail server \"%1\" is not valid.").arg(server.host));

    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw SmtpError(SmtpError::Kind::Transfer, QStringLiteral("The mail client could not be started."));
    CURL* c = curl.get();

    // A host holding ':' is taken as an IPv6 literal and bracketed, so "::1" becomes "[::1]" and
    // the port's colon stays unambiguous.
    const QString host = server.host.contains(u':') ? u'[' + server.host + u']' : server.host;
    // In an smtp URL, libcurl presents the path as this machine's name in its EHLO/HELO greeting,
    // so it is percent-encoded.
    const QByteArray url = "smtp://" + host.toUtf8() + ":" + QByteArray::number(server.port) + "/"
        + QUrl::toPercentEncoding(QSysInfo::machineHostName());
    const QByteArray from = "<" + message.fromAddress.toLatin1() + ">";
    const QByteArray to = "<" + addressOf(message.recipient).toLatin1() + ">";
    // libcurl keeps only a pointer to this list and to the error buffer, so both stay alive until
    // perform returns.
    std::unique_ptr<curl_slist, ListDeleter> recipients(curl_slist_append(nullptr, to.constData()));
    const QByteArray user = server.user.toUtf8();
    const QByteArray password = server.password.toUtf8();
    const QByteArray caFile = server.caFile.toLocal8Bit();
    // Zero-filled, so an empty text after a failure means curl wrote no detail.
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Keeps libcurl from using signals for its timeouts, which matters when send runs off the main
    // thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(server.connectTimeoutSeconds));
    // Together with the next option, the transfer is abandoned if it moves less than 1 byte per
    // second for stallTimeoutSeconds. No overall limit is set, so a slow transfer that still moves
    // is not cut off.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(server.stallTimeoutSeconds));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    // The read callback supplies the DATA content, and the size given below tells curl how many
    // bytes to expect.
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, connected);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.data.size()));
    if (server.startTls) {
        // The password only ever travels inside a verified TLS session.
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        // TLS 1.2 is the lowest version accepted; newer ones are allowed.
        curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        // Checks that the certificate's name matches the host.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // An empty caFile leaves curl's default certificate store in use.
        if (!caFile.isEmpty())
            curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    } else {
        // No user name or password is given on this path, so no login is tried.
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
    }

    const CURLcode result = curl_easy_perform(c);
    if (result == CURLE_OK)
        return;
    // curl's detailed message is preferred; the generic text for the code is the fallback.
    QString text = QString::fromUtf8(errorText).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(result));
    // Text beginning "RCPT failed" is taken as the server refusing the recipient; every other
    // failure is a Transfer error.
    if (text.startsWith(QStringLiteral("RCPT failed")))
        throw SmtpError(SmtpError::Kind::RecipientRefused, text);
    throw SmtpError(SmtpError::Kind::Transfer, text);
}

} // namespace mail
