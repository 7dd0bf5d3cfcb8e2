#pragma once
// The suite's e-mail facility: sends one e-mail by SMTP, or stores it in M_EMAIL / M_EMAILATTACHMENT for the
// suite's mail service, and sends the stored ones in a batch. While it works the window shows a step-by-step log.

#include "frame/vBase.h"
#include "platform/mail/Smtp.h"

#include <QList>
#include <QString>

class QPlainTextEdit;
class QTimer;

// E-mails for this submission host on this port are handed to the suite's mail service instead of being sent here.
inline constexpr char16_t PublicSubmissionHost[] = u"smtp.gmail.com";
inline constexpr int PublicSubmissionPort = 587;

class TfrmVSendEmail : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmVSendEmail(QWidget* parent = nullptr);

    QPlainTextEdit* MemoStatus = nullptr;
    // The message of the last send.
    mail::Message IdMessage1;

    // Calls of SendVaskEmail over the whole run.
    int SentCount = 0;
    // Rows SendEmailFromDatabase last counted.
    int FoundCount = 0;

    // Certificates to trust for STARTTLS besides the system's; empty in the program.
    QString CAFile;
    int ConnectTimeoutSeconds = 30;

    // True when the e-mail went out or was stored for the mail service; Sent only when it went out by SMTP.
    bool SendVaskEmail(const QString& FromName, const QString& FromAddress, const QString& Recipient,
                       const QString& Subject, const QString& Body, const QString& Attachment1,
                       const QString& Attachment2, const QString& Attachment3, const QString& Attachment4,
                       const QString& Attachment5, bool& Sent);
    // Stores the e-mail and its attachments in one transaction. A failure is logged and shown, and nothing of the
    // e-mail is stored; the result tells whether it was stored.
    bool SaveEmailToDatabase(const QString& ToAddress, const QString& FromName, const QString& Subject,
                             const QString& Body, const QString& Attachment1, const QString& Attachment2,
                             const QString& Attachment3, const QString& Attachment4, const QString& Attachment5);
    // Stores one file as an attachment of the e-mail EmailId, inside the store of that e-mail; raises on failure.
    void AddAttachmentToDatabase(int EmailId, const QString& FilePath);
    // Sends the stored e-mails and deletes those sent and those without an address to send to.
    void SendEmailFromDatabase();

    void FormShow() override;

    // True when e-mails are left to the suite's mail service rather than sent here.
    static bool StoreRuleApplies();
    // The file name after the last "/" or "\".
    static QString AttachmentName(const QString& FilePath);

private:
    bool sendEmail(const QString& FromName, const QString& FromAddress, const QString& Recipient,
                   const QString& Subject, const QString& Body, const QStringList& attachmentPaths,
                   const QList<mail::Attachment>& storedAttachments, bool& Sent);
    void log(const QString& line);

    QTimer* m_hideTimer = nullptr;
    // Set while the batch sends stored rows: a failed row stays where it is instead of being stored again.
    bool m_sendingStored = false;
};

extern TfrmVSendEmail* frmVSendEmail;
