/*
 * Sends e-mail from the program and keeps a queue of unsent mail in the M_EMAIL and
 * M_EMAILATTACHMENT tables. Every send goes through sendEmail, which shows this window modeless,
 * logs each step in MemoStatus and builds the message with its attachments. It then either stores
 * the message for the mail service, when StoreRuleApplies, or sends it over SMTP and audits the
 * result; a single-shot timer hides the window a second later. SendEmailFromDatabase reads the
 * queued rows and, when the store rule does not apply, sends them one by one with m_sendingStored
 * set, so sendEmail neither stores them again nor requeues a failure, then deletes the rows that
 * went out.
 */
#include "frame/vSendEmail.h"

#include "data/AddAudit.h"
#include "data/DataMod.h"
#include "data/GParm.h"
#include "platform/ui/Messages.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

TfrmVSendEmail* frmVSendEmail = nullptr;

namespace {

// Widths of the M_EMAIL columns.
constexpr int AddressColumnWidth = 50;
// Subject and body are cut to these widths when stored, while an address longer than the address
// width is refused instead.
constexpr int SubjectColumnWidth = 50;
constexpr int BodyColumnWidth = 250;

// Reads the whole file into memory. A failure to open or read throws vask::FileError with the
// system's reason, which sendEmail turns into a logged skip and SaveEmailToDatabase into a failed
// store.
QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw vask::FileError(QStringLiteral("The file %1 cannot be read: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw vask::FileError(QStringLiteral("The file %1 cannot be read: %2").arg(path, file.errorString()));
    return bytes;
}

// A directory at the path counts as absent, so it is logged as not found rather than failing on
// read.
bool fileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// Every line of the text, the last included, ended by CR LF.
QString linesWithCrLf(const QString& text)
{
    // An empty text stays empty instead of becoming a lone CR LF.
    if (text.isEmpty())
        return text;
    // CR, LF and CR LF line ends all split the text, so mixed ends come out uniform.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A text ending in a line break splits with an empty last piece. Dropping it means a, LF, b,
    // LF gives a, CR LF, b, CR LF, with no extra empty line added.
    if (lines.last().isEmpty())
        lines.removeLast();
    QString out;
    for (const QString& line : lines)
        out += line + QStringLiteral("\r\n");
    return out;
}

void refuseLongAddress(const QString& what, const QString& address)
{
    // The limit counts UTF-16 code units: 50 passes, and 51 throws before anything is written.
    if (address.size() > AddressColumnWidth)
        throw vask::Error(QStringLiteral("The %1 \"%2\" is longer than %3 characters and cannot be stored.")
                              .arg(what, address)
                              .arg(AddressColumnWidth));
}

// The mail service builds header lines from these columns: a line break would let the text add headers of its own.
void refuseLineBreak(const QString& what, const QString& text)
{
    if (text.contains(u'\r') || text.contains(u'\n'))
        throw vask::Error(QStringLiteral("The %1 must not contain a line break.").arg(what));
}

// One queued M_EMAIL row, read whole before any sending starts.
struct StoredEmail
{
    QString toAddress, fromName, subject, body;
    qint32 id = 0;
};

} // namespace

TfrmVSendEmail::TfrmVSendEmail(QWidget* parent)
    : TfrmVBase(parent)
{
    setWindowTitle(QStringLiteral("Sending Email. Please Wait...."));
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    MemoStatus = new QPlainTextEdit(Body());
    MemoStatus->setObjectName(QStringLiteral("MemoStatus"));
    MemoStatus->setReadOnly(true);
    MemoStatus->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(MemoStatus);
    SetClientSize(278, 225);
    move(32, 61);

    // Hides the window one second after each send. sendEmail stops it when a new send starts, so a
    // window shown again is not hidden in the middle of that send.
    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);
    m_hideTimer->setInterval(1000);
    connect(m_hideTimer, &QTimer::timeout, this, [this] { hide(); });
}

void TfrmVSendEmail::FormShow()
{
    TfrmVBase::FormShow();
    MemoStatus->clear();
    // Painted once before the send blocks the program.
    QCoreApplication::processEvents();
}

void TfrmVSendEmail::log(const QString& line)
{
    MemoStatus->appendPlainText(line);
}

bool TfrmVSendEmail::StoreRuleApplies()
{
    // Both the host, lowercased before comparison, and the port must match. Either that match or
    // the service flag routes mail to the database.
    const bool publicHost = Parm->MailHost.toLower() == QString::fromUtf16(PublicSubmissionHost)
        && Parm->MailPort == PublicSubmissionPort;
    return publicHost || Parm->bUseVEmailService;
}

QString TfrmVSendEmail::AttachmentName(const QString& FilePath)
{
    // Either separator counts. With neither present, lastIndexOf gives -1 and the whole path is
    // kept; a path ending in /report.pdf or \report.pdf gives report.pdf.
    const qsizetype cut = qMax(FilePath.lastIndexOf(u'/'), FilePath.lastIndexOf(u'\\'));
    return FilePath.mid(cut + 1);
}

bool TfrmVSendEmail::SendVaskEmail(const QString& FromName, const QString& FromAddress, const QString& Recipient,
                                   const QString& Subject, const QString& Body, const QString& Attachment1,
                                   const QString& Attachment2, const QString& Attachment3, const QString& Attachment4,
                                   const QString& Attachment5, bool& Sent)
{
    // Empty paths among the five are skipped by sendEmail, and no stored attachments are passed.
    return sendEmail(FromName, FromAddress, Recipient, Subject, Body,
                     {Attachment1, Attachment2, Attachment3, Attachment4, Attachment5}, {}, Sent);
}

bool TfrmVSendEmail::sendEmail(const QString& FromName, const QString& FromAddress, const QString& Recipient,
                               const QString& Subject, const QString& Body, const QStringList& attachmentPaths,
                               const QList<mail::Attachment>& storedAttachments, bool& Sent)
{
    // Sent turns true only after mail::send returns; a stored e-mail returns true with Sent still
    // false.
    Sent = false;
    bool result = false;
    // Counted on every call, stored or sent, so while draining a queue of five the header reads 2
    // of 5 on the second send.
    ++SentCount;
    MemoStatus->clear();
    // Stops a hide still pending from the previous send before the window is shown again.
    m_hideTimer->stop();
    ui::showModeless(this);

    // The window goes a second after the send or store ended, whatever happened.
    struct HideLater
    {
        QTimer* timer;
        // The destructor runs on every return and when an exception leaves, so the window always
        // hides a second after the call ends.
        ~HideLater() { timer->start(); }
    } hideLater {m_hideTimer};

    // Reset so that no attachment or field of the previous message carries over.
    IdMessage1 = mail::Message();
    IdMessage1.fromName = FromName;
    IdMessage1.fromAddress = FromAddress;
    IdMessage1.recipient = Recipient;
    IdMessage1.subject = Subject;
    IdMessage1.body = Body;

    log(QStringLiteral("*** Sending email %1 of %2 ***").arg(SentCount).arg(FoundCount));
    log(QStringLiteral("From Name:") + IdMessage1.fromName);
    log(QStringLiteral("From Email:") + IdMessage1.fromAddress);
    log(QStringLiteral("Recipient :") + Recipient);
    log(QStringLiteral("Subject :") + Subject);
    log(QStringLiteral("Body :") + Body);
    log(QString());

    // A missing or unreadable file is logged and left out, and the e-mail still goes without it.
    for (const QString& path : attachmentPaths) {
        if (path.isEmpty())
            continue;
        if (!fileExists(path)) {
            log(path + QStringLiteral(" not found."));
            continue;
        }
        try {
            log(QStringLiteral("Adding ") + path + QStringLiteral("."));
            IdMessage1.attachments << mail::Attachment {AttachmentName(path), readWholeFile(path)};
            log(QStringLiteral("Added ") + path + QStringLiteral("."));
        } catch (const std::exception&) {
            log(QStringLiteral("Error with ") + path + QStringLiteral("."));
        }
    }
    // Queued attachments are already in memory and are added without any file check.
    for (const mail::Attachment& stored : storedAttachments) {
        log(QStringLiteral("Adding ") + stored.fileName + QStringLiteral("."));
        IdMessage1.attachments << stored;
        log(QStringLiteral("Added ") + stored.fileName + QStringLiteral("."));
    }

    // Skipped while the queue is drained, so a queued e-mail is sent instead of being stored
    // again.
    if (!m_sendingStored && StoreRuleApplies()) {
        // A failed store returns false at once with nothing sent, and SaveEmailToDatabase has
        // already logged and shown its error. Only the first five paths are stored.
        if (!SaveEmailToDatabase(Recipient, FromAddress, Subject, Body, attachmentPaths.value(0),
                                 attachmentPaths.value(1), attachmentPaths.value(2), attachmentPaths.value(3),
                                 attachmentPaths.value(4)))
            return false;
        // The audit row takes the whole log of this call as its details.
        AddAudit(QStringLiteral("Common"), QStringLiteral("sndEmail"), QStringLiteral("Email Saved"),
                 MemoStatus->toPlainText());
        log(QStringLiteral("Email saved to database. Will be sent by Email service."));
        return true;
    }

    mail::Server server;
    server.host = Parm->MailHost;
    server.port = Parm->MailPort;
    server.user = Parm->ReturnEmail;
    server.password = Parm->SMTPPassword;
    server.startTls = Parm->bMailSSL;
    server.caFile = CAFile;
    server.connectTimeoutSeconds = ConnectTimeoutSeconds;

    try {
        log(QStringLiteral("Attemping to send email."));
        // Errors other than mail::SmtpError are not caught here; they leave the function before
        // the audit row is written.
        mail::send(server, IdMessage1, [this] { log(QStringLiteral("Connected")); });
        log(QStringLiteral("Sent"));
        log(QStringLiteral("Disconnected."));
        log(QStringLiteral("Email was sent SUCCESSFULLY."));
        result = true;
        Sent = true;
    } catch (const mail::SmtpError& error) {
        // A refused recipient gets a fixed message about the address, and an SmtpError with an
        // empty message takes the same text.
        const QString text = error.kind() == mail::SmtpError::Kind::RecipientRefused ? QString() : error.message();
        if (text.isEmpty()) {
            ui::Messages::plain(QStringLiteral(
                "Error found. Cannot resolve recipient email address. Please verify that it is correct."));
            log(QStringLiteral(
                "ERROR SENDING EMAIL. Cannot resolve recipient email address. Please verify that it is correct."));
        } else {
            ui::Messages::plain(QStringLiteral("Error found. ") + text);
            log(QStringLiteral("ERROR SENDING EMAIL. ") + text);
        }
        // Kept for the mail service to try again, unless it is a stored row already or could never be sent.
        if (!text.isEmpty() && error.kind() == mail::SmtpError::Kind::Transfer && !m_sendingStored)
            SaveEmailToDatabase(Recipient, FromAddress, Subject, Body, attachmentPaths.value(0),
                                attachmentPaths.value(1), attachmentPaths.value(2), attachmentPaths.value(3),
                                attachmentPaths.value(4));
    }

    // Written for a failed send too. result and Sent stay false for a failure even when the e-mail
    // was kept for a retry.
    AddAudit(QStringLiteral("TandrelV2"), QStringLiteral("sndEmail"),
             result ? QStringLiteral("Email Sended") : QStringLiteral("Email failed"), MemoStatus->toPlainText());
    return result;
}

bool TfrmVSendEmail::SaveEmailToDatabase(const QString& ToAddress, const QString& FromName, const QString& Subject,
                                         const QString& Body, const QString& Attachment1, const QString& Attachment2,
                                         const QString& Attachment3, const QString& Attachment4,
                                         const QString& Attachment5)
{
    // Declared outside the try so that the handler can read the OutcomeUnknown that StoreNewRecord
    // sets.
    TNewRecord email;
    try {
        // All checks run before any database work, so a refused value stores nothing.
        refuseLongAddress(QStringLiteral("recipient's address"), ToAddress);
        refuseLongAddress(QStringLiteral("sender's address"), FromName);
        refuseLineBreak(QStringLiteral("recipient's address"), ToAddress);
        refuseLineBreak(QStringLiteral("sender's address"), FromName);
        refuseLineBreak(QStringLiteral("subject"), Subject);
        TVASKQuery* q = DataWrapper->Query3;
        // Everything this lambda writes, attachments included, is stored as one new record; when
        // NewRecordID gives no id, the lambda writes nothing.
        StoreNewRecord(*q->DBConnection, email, [&] {
            // A run whose commit went unanswered with its connection may have stored the e-mail.
            const std::optional<qint32> id
                = NewRecordID(*q, QStringLiteral("M_EMAIL"), QStringLiteral("id_email"), email,
                              {{QStringLiteral("TOADDRESS"), ToAddress},
                               {QStringLiteral("FROMNAME"), FromName},
                               {QStringLiteral("SUBJECT"), Subject.left(SubjectColumnWidth)},
                               {QStringLiteral("BODY"), Body.left(BodyColumnWidth)}});
            if (!id)
                return;
            q->CloseSQL();
            q->SetSQLText(QStringLiteral(
                "INSERT INTO M_EMAIL (TOADDRESS, FROMNAME, SUBJECT, BODY, id_email) VALUES(?,?,?,?,?) "));
            q->PrepareSQL();
            q->SetParamString(1, ToAddress);
            q->SetParamString(2, FromName);
            q->SetParamString(3, Subject.left(SubjectColumnWidth));
            q->SetParamString(4, Body.left(BodyColumnWidth));
            // The id NewRecordID chose names this row and is passed on as the attachments'
            // id_email.
            q->SetParamInteger(5, *id);
            q->Execute();
            q->CloseSQL();
            // A file that is not there is left out, as it is when sending; one that cannot be read stores nothing.
            for (const QString& path : {Attachment1, Attachment2, Attachment3, Attachment4, Attachment5}) {
                if (!path.isEmpty() && fileExists(path))
                    AddAttachmentToDatabase(*id, path);
            }
        });
        q->CloseSQL();
        return true;
    } catch (const std::exception& e) {
        // Query3 is closed on failure as well, so its next user finds no open statement.
        DataWrapper->Query3->CloseSQL();
        const auto* error = dynamic_cast<const vask::Error*>(&e);
        QString text = error ? error->message() : QString::fromLocal8Bit(e.what());
        // A save whose COMMIT went unanswered may be in the database: it is not said to have failed.
        if (email.OutcomeUnknown)
            text = QStringLiteral("It is not known whether the email was saved to the database: the connection was "
                                  "lost while it was being stored. ")
                + text;
        log(QStringLiteral("ERROR SAVING EMAIL. ") + text);
        ui::Messages::plain(email.OutcomeUnknown
                                ? text
                                : QStringLiteral("Error found. The email could not be saved to the database. ") + text);
        return false;
    }
}

// The file is read before any database work, so an unreadable file throws before a row is written.
void TfrmVSendEmail::AddAttachmentToDatabase(int EmailId, const QString& FilePath)
{
    const QString name = AttachmentName(FilePath);
    const QByteArray bytes = readWholeFile(FilePath);
    TVASKQuery* q = DataWrapper->Query3;
    // Only inside the store of its e-mail (NextRowID raises elsewhere): it is written with the e-mail, all or nothing.
    const qint32 n = NextRowID(*q, QStringLiteral("M_EMAILATTACHMENT"), QStringLiteral("id_emailAttachment"));
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("INSERT INTO M_EMAILATTACHMENT (id_emailAttachment, id_email, "
                                 "emailAttachmentName, emailAttachment) "));
    q->SetSQLText(q->GetSQLText() + QStringLiteral(" VALUES(?,?,?,?) "));
    q->PrepareSQL();
    q->SetParamInteger(1, n);
    q->SetParamInteger(2, EmailId);
    q->SetParamString(3, name);
    // The content is bound as a blob, so a binary file is stored byte for byte.
    q->SetParamBlob(4, bytes);
    q->Execute();
    q->CloseSQL();
}

void TfrmVSendEmail::SendEmailFromDatabase()
{
    log(QStringLiteral("*** Checking for unsent emails in database ***"));
    TVASKQuery* q = DataWrapper->Query2;
    q->CloseSQL();
    // Counted before the store-rule check, so the log shows the queue size even when the mail
    // service will send it; FoundCount also numbers each send's log header.
    q->SetSQLText(QStringLiteral("SELECT COUNT(*) FROM M_EMAIL"));
    q->PrepareSQL();
    q->Execute();
    q->FetchFirst();
    FoundCount = q->FieldInteger(1);
    q->CloseSQL();
    log(QStringLiteral("*** %1 emails found in database ***").arg(FoundCount));

    // The mail service sends the queue; sending it here too would send every e-mail twice.
    if (StoreRuleApplies()) {
        log(QStringLiteral("*** Emails are left in database for the Email service ***"));
        return;
    }

    // Read whole before sending: sending stores audit rows, and a reader left open would hold up writers.
    std::vector<StoredEmail> emails;
    q->SetSQLText(QStringLiteral("SELECT TOADDRESS, FROMNAME, SUBJECT, BODY, id_email FROM M_EMAIL ORDER BY id_email"));
    q->PrepareSQL();
    q->Execute();
    while (q->Fetch())
        emails.push_back(
            {q->FieldString(1), q->FieldString(2), q->FieldString(3), q->FieldString(4), q->FieldInteger(5)});
    q->CloseSQL();

    // Rows that went out, and rows that can never go out for want of an address.
    QList<qint32> done;
    // Deletes each done id's attachments first, then its e-mail row, all in one transaction, so an
    // e-mail and its attachments are removed together or not at all.
    const auto deleteDone = [&] {
        if (done.isEmpty())
            return;
        q->DBConnection->InTransaction([&] {
            for (const qint32 id : done) {
                q->CloseSQL();
                q->SetSQLText(QStringLiteral("DELETE FROM M_EMAILATTACHMENT WHERE id_email=?"));
                q->PrepareSQL();
                q->SetParamInteger(1, id);
                q->Execute();
                q->CloseSQL();
                q->SetSQLText(QStringLiteral("DELETE FROM M_EMAIL WHERE id_email=?"));
                q->PrepareSQL();
                q->SetParamInteger(1, id);
                q->Execute();
            }
        });
        q->CloseSQL();
    };

    // Sets the referenced flag for as long as it lives and clears it on leaving, when an exception
    // leaves as well.
    struct Flag
    {
        bool& flag;
        explicit Flag(bool& f)
            : flag(f)
        {
            flag = true;
        }
        ~Flag() { flag = false; }
    };

    for (const StoredEmail& email : emails) {
        // A row whose address has no @ is deleted without any send attempt.
        if (!email.toAddress.contains(u'@')) {
            done << email.id;
            continue;
        }
        bool sent = false;
        try {
            QList<mail::Attachment> attachments;
            // This row's attachments are read and the reader closed before sending, for the same
            // reason the rows were read whole.
            q->CloseSQL();
            q->SetSQLText(QStringLiteral("SELECT emailAttachmentName, emailAttachment FROM M_EMAILATTACHMENT "
                                         "WHERE id_email=? ORDER BY id_emailAttachment"));
            q->PrepareSQL();
            q->SetParamInteger(1, email.id);
            q->Execute();
            while (q->Fetch())
                attachments << mail::Attachment {q->FieldString(1), q->FieldBlob(2)};
            q->CloseSQL();

            // Holds m_sendingStored only around this send; the flag is already cleared when the
            // handler below runs.
            const Flag sendingStored(m_sendingStored);
            const bool ok = sendEmail(email.fromName, Parm->ReturnEmail, email.toAddress, email.subject,
                                      linesWithCrLf(email.body), {}, attachments, sent);
            // A sent row is marked for deletion before the result is checked.
            if (sent)
                done << email.id;
            // A failed send stops the run. Worked: with rows 1, 2 and 3 and row 2 failing, row 1
            // is deleted while rows 2 and 3 stay for a later run.
            if (!ok)
                break;
        } catch (...) {
            // What went out must not be sent again, whatever failed after it.
            if (sent)
                done << email.id;
            // Deletes what went out before rethrowing, so those rows are not sent again on the
            // next run.
            deleteDone();
            throw;
        }
    }
    // Also runs after a break, so rows sent before the failure are removed.
    deleteDone();
}
