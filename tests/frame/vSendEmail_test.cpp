/*
 * Tests the send-email form on each database backend, using a local test SMTP server and a
 * per-backend database. It drives SendVaskEmail, SaveEmailToDatabase, SendEmailFromDatabase,
 * StoreRuleApplies and AttachmentName. It then checks what the server received, the form's status
 * memo, the recorded message boxes, and the rows left in V_SYSTEM_AUDIT, M_EMAIL and
 * M_EMAILATTACHMENT. The fixture points the globals Parm, CurrentUserID and frmVSendEmail at
 * objects it owns and clears them in TearDown. Each test picks a direct SMTP route with useServer
 * or the mail-service route with useService before it sends.
 */
#include "data/DataMod.h"
#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "frame/vSendEmail.h"
#include "platform/db/Database.h"
#include "platform/ui/Messages.h"
#include "support/MailServer.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using testsupport::Backend;
using testsupport::GlobalDatabase;
using testsupport::MailServer;

namespace {

// One V_SYSTEM_AUDIT row as read by audits(); the fields follow the column order of that SELECT.
struct AuditRow
{
    QString module, screen, what, details;
};

// One M_EMAIL row as read by emails(). The field from holds the FROMNAME column, which the tests
// compare with the sender's address.
struct EmailRow
{
    QString to, from, subject, body;
    int id;
};

// Server options that demand TLS and a login. The credentials equal the ReturnEmail and
// SMTPPassword that SetUp writes into Parm, so a send with MailSSL on can authenticate.
MailServer::Options tlsLogin()
{
    MailServer::Options o;
    o.tls = true;
    o.user = QStringLiteral("training@acme.example");
    o.password = QStringLiteral("pa55 word");
    return o;
}

} // namespace

// Fixture with one instance per test and backend. Members are built in declaration order and
// destroyed in reverse, so the database outlives the form and the parameters.
class SendEmail : public ::testing::TestWithParam<Backend>
{
protected:
    // Declared first so the database exists before SetUp writes to it and is torn down after parm
    // and form.
    GlobalDatabase g {GetParam()};
    std::unique_ptr<CParm> parm;
    std::unique_ptr<TfrmVSendEmail> form;
    // Attachment files live here and are removed with the fixture.
    QTemporaryDir files;

    void SetUp() override
    {
        // The V_PARM row must exist before CParm is built, since Loaded is asserted right after.
        g.db().exec(QStringLiteral("INSERT INTO V_PARM (Company) VALUES ('Acme')"));
        parm = std::make_unique<CParm>();
        ASSERT_TRUE(parm->Loaded);
        Parm = parm.get();
        // The sender address and password match tlsLogin, so the TLS test can log in.
        parm->ReturnEmail = QStringLiteral("training@acme.example");
        parm->SMTPPassword = QStringLiteral("pa55 word");
        CurrentUserID = QStringLiteral("JSMITH");
        form = std::make_unique<TfrmVSendEmail>();
        form->setObjectName(QStringLiteral("frmVSendEmail"));
        // Bounds how long a send waits on a server that does not answer.
        form->ConnectTimeoutSeconds = 5;
        frmVSendEmail = form.get();
        // Message boxes are recorded globally, so each test starts from none and counts only its
        // own.
        ui::Messages::clearRecorded();
    }

    // Nulls the globals before the fixture's unique_ptrs destroy what they point to, so nothing
    // global is left dangling.
    void TearDown() override
    {
        frmVSendEmail = nullptr;
        Parm = nullptr;
        CurrentUserID.clear();
        ui::Messages::clearRecorded();
    }

    // Aims Parm at the test server on loopback. TLS sets both the string flag and the boolean
    // flag. The form's CAFile becomes the server's certificate so its certificate verifies;
    // without TLS it is emptied.
    void useServer(const MailServer& server, bool tls)
    {
        parm->MailHost = QStringLiteral("127.0.0.1");
        parm->MailPort = server.port();
        parm->MailSSL = tls ? QStringLiteral("Y") : QStringLiteral("N");
        parm->bMailSSL = tls;
        form->CAFile = tls ? server.certificateFile() : QString();
    }

    // Turns the mail-service route on in both the string and the boolean flag. The host stays on
    // loopback with port 1.
    void useService()
    {
        parm->MailHost = QStringLiteral("127.0.0.1");
        parm->MailPort = 1;
        parm->UseVEmailService = QStringLiteral("Y");
        parm->bUseVEmailService = true;
    }

    // Writes bytes to a file in the temporary directory and returns its full path for use as an
    // attachment.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.path() + u'/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    // Calls SendVaskEmail with a fixed sender name, address and subject. QStringList::value
    // returns an empty string past the end, so {} fills all five attachment slots with empty
    // strings and a shorter list leaves the tail empty. The result is returned; sent is an
    // out-parameter.
    bool send(const QString& recipient, const QStringList& attachments, bool& sent,
              const QString& body = QStringLiteral("Your course starts on Monday."))
    {
        return form->SendVaskEmail(QStringLiteral("Training Office"), QStringLiteral("training@acme.example"),
                                   recipient, QStringLiteral("Course booked"), body, attachments.value(0),
                                   attachments.value(1), attachments.value(2), attachments.value(3),
                                   attachments.value(4), sent);
    }

    // The status memo as lines, one element per line.
    QStringList memo() const { return form->MemoStatus->toPlainText().split(u'\n'); }

    // Ordered by Audit_ID, so rows come back in the order they were written.
    QList<AuditRow> audits()
    {
        QList<AuditRow> out;
        for (const auto& r : g.db().rows(QStringLiteral("SELECT TheModule, TheScreenCode, WhatWasDone, MoreDetails "
                                                        "FROM V_SYSTEM_AUDIT ORDER BY Audit_ID")))
            out << AuditRow {r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString()};
        return out;
    }

    QList<EmailRow> emails()
    {
        QList<EmailRow> out;
        for (const auto& r : g.db().rows(
                 QStringLiteral("SELECT TOADDRESS, FROMNAME, SUBJECT, BODY, id_email FROM M_EMAIL ORDER BY id_email")))
            out << EmailRow {r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toInt()};
        return out;
    }

    // Queues an e-mail with an explicit id and the subject "Stored <id>", as another program
    // would, for the batch tests.
    void storeRow(int id, const QString& to, const QString& from, const QString& body)
    {
        g.db().exec(QStringLiteral("INSERT INTO M_EMAIL (TOADDRESS, FROMNAME, SUBJECT, BODY, id_email) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {to, from, QStringLiteral("Stored %1").arg(id), body, id});
    }
};

// A direct send keeps the window up after returning, and the window then closes on its own.
TEST_P(SendEmail, SendsWithAttachmentsLogsEachStepAndHidesASecondAfter)
{
    MailServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    useServer(server, false);
    // The payload is 40000 bytes followed by a CRLF, lone dot, CRLF line, which SMTP treats as end
    // of data, then a NUL and 0xff. The explicit length 7 keeps the NUL and anything after it. The
    // exact-data check below shows the attachment arrives intact.
    const QByteArray pdf = QByteArray(40000, '\x7f') + QByteArray("\r\n.\r\n\x00\xff", 7);
    const QString first = file(QStringLiteral("Cert 1.pdf"), pdf);
    // This path is never created, so it yields a "not found." memo line while the send goes on.
    const QString missing = files.path() + QStringLiteral("/gone.doc");
    const QString second = file(QStringLiteral("notes.txt"), "two lines\nhere\n");

    bool sent = false;
    // Slots hold first, missing, empty, second. The empty slot adds no memo line.
    EXPECT_TRUE(send(QStringLiteral("jsmith@acme.example"), {first, missing, QString(), second}, sent));
    // When the window goes, counted from the end of the send: the checks below may take a while on a busy machine.
    QElapsedTimer clock;
    clock.start();
    qint64 hiddenAfter = -1;
    // Records milliseconds from the end of the send until the form's closed signal.
    const auto connection = QObject::connect(form.get(), &ui::Form::closed, [&] { hiddenAfter = clock.elapsed(); });
    EXPECT_TRUE(sent);
    EXPECT_TRUE(form->isVisible());

    ASSERT_TRUE(server.waitForMessages(1));
    const auto got = server.messages().at(0);
    EXPECT_EQ(got.to, QStringList {QStringLiteral("jsmith@acme.example")});
    EXPECT_EQ(got.fromHeader, QStringLiteral("Training Office <training@acme.example>"));
    EXPECT_EQ(got.subject, QStringLiteral("Course booked"));
    // Only the two existing files arrive; the missing path and the empty slot are dropped.
    ASSERT_EQ(got.attachments.size(), 2);
    EXPECT_EQ(got.attachments[0].name, QStringLiteral("Cert 1.pdf"));
    EXPECT_EQ(got.attachments[0].type, QStringLiteral("application/pdf"));
    EXPECT_EQ(got.attachments[0].data, pdf);
    EXPECT_EQ(got.attachments[1].name, QStringLiteral("notes.txt"));
    EXPECT_FALSE(got.tls);

    // Each line must match the form's memo text exactly. "1 of 0" is the form's running send count
    // against a total that is 0 outside a batch.
    const QStringList expected {
        QStringLiteral("*** Sending email 1 of 0 ***"),
        QStringLiteral("From Name:Training Office"),
        QStringLiteral("From Email:training@acme.example"),
        QStringLiteral("Recipient :jsmith@acme.example"),
        QStringLiteral("Subject :Course booked"),
        QStringLiteral("Body :Your course starts on Monday."),
        QString(),
        QStringLiteral("Adding ") + first + QStringLiteral("."),
        QStringLiteral("Added ") + first + QStringLiteral("."),
        missing + QStringLiteral(" not found."),
        QStringLiteral("Adding ") + second + QStringLiteral("."),
        QStringLiteral("Added ") + second + QStringLiteral("."),
        QStringLiteral("Attemping to send email."),
        QStringLiteral("Connected"),
        QStringLiteral("Sent"),
        QStringLiteral("Disconnected."),
        QStringLiteral("Email was sent SUCCESSFULLY."),
    };
    EXPECT_EQ(memo(), expected);
    // A successful send raises no message box.
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());

    const auto rows = audits();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].module, QStringLiteral("TandrelV2"));
    EXPECT_EQ(rows[0].screen, QStringLiteral("sndEmail"));
    EXPECT_EQ(rows[0].what, QStringLiteral("Email Sended"));
    // The audit details hold every memo line, joined with CRLF and ending in one.
    EXPECT_EQ(rows[0].details, expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    // A direct send that succeeds queues nothing for the mail service.
    EXPECT_TRUE(emails().isEmpty());

    // Still there half a second on, gone within a few.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
    // Disconnects before hiddenAfter and clock leave scope, since the lambda captures them by
    // reference.
    QObject::disconnect(connection);
    EXPECT_GE(hiddenAfter, 500);

    // The count goes on over the run.
    EXPECT_TRUE(send(QStringLiteral("jsmith@acme.example"), {}, sent));
    // The send count lives on the form and is not reset between calls, so the second send shows 2.
    EXPECT_EQ(memo().at(0), QStringLiteral("*** Sending email 2 of 0 ***"));
}

// With MailSSL set, the session switches to TLS and logs in as the return address.
TEST_P(SendEmail, StartTlsWithLoginWhenMailSslIsSet)
{
    MailServer server(tlsLogin());
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    useServer(server, true);
    bool sent = false;
    EXPECT_TRUE(send(QStringLiteral("jsmith@acme.example"), {}, sent));
    EXPECT_TRUE(sent);
    ASSERT_TRUE(server.waitForMessages(1));
    EXPECT_TRUE(server.messages().at(0).tls);
    EXPECT_EQ(server.messages().at(0).login, QStringLiteral("training@acme.example"));
}

// A failed TLS handshake returns false and delivers nothing. It leaves the e-mail queued with its
// attachment and one "Email failed" audit.
TEST_P(SendEmail, ACertificateThatCannotBeVerifiedFailsTheSendAndKeepsTheEmail)
{
    MailServer server(tlsLogin());
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    useServer(server, true);
    // With no CA file the handshake has only the system authorities to check against.
    form->CAFile.clear(); // the system's authorities do not know the test's certificate
    const QString attachment = file(QStringLiteral("plan.txt"), "plan");

    bool sent = true;
    EXPECT_FALSE(send(QStringLiteral("jsmith@acme.example"), {attachment}, sent));
    EXPECT_FALSE(sent);
    EXPECT_EQ(server.messages().size(), 0);

    const auto boxes = ui::Messages::recordedTexts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Error found. "))) << boxes[0].toStdString();
    // "Error found. " is 13 characters, so a longer text means a reason follows the prefix. The
    // memo's last line repeats that reason after "ERROR SENDING EMAIL. ".
    EXPECT_GT(boxes[0].size(), 13);
    const QStringList lines = memo();
    EXPECT_EQ(lines.last(), QStringLiteral("ERROR SENDING EMAIL. ") + boxes[0].mid(13));
    EXPECT_FALSE(lines.contains(QStringLiteral("Connected")));

    // Kept for the mail service, with its attachment, and the failure is in the trail.
    const auto stored = emails();
    // The failed e-mail is queued with the sender's address in FROMNAME, and its attachment is
    // stored under the same id_email.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].to, QStringLiteral("jsmith@acme.example"));
    EXPECT_EQ(stored[0].from, QStringLiteral("training@acme.example"));
    EXPECT_EQ(g.db()
                  .scalar(QStringLiteral("SELECT emailAttachmentName FROM M_EMAILATTACHMENT WHERE id_email=?"),
                          {stored[0].id})
                  .toString(),
              QStringLiteral("plan.txt"));
    const auto rows = audits();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].module, QStringLiteral("TandrelV2"));
    EXPECT_EQ(rows[0].what, QStringLiteral("Email failed"));
}

// A recipient the server refuses after connecting is reported and audited as failed, but, unlike
// the TLS failure, it is not queued.
TEST_P(SendEmail, ARefusedRecipientIsReportedAndNotStored)
{
    MailServer::Options refusing;
    refusing.refuse = QStringLiteral("nobody");
    MailServer server(refusing);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    useServer(server, false);
    bool sent = true;
    EXPECT_FALSE(send(QStringLiteral("nobody@acme.example"), {}, sent));
    EXPECT_FALSE(sent);
    EXPECT_EQ(ui::Messages::recordedTexts(),
              QStringList {QStringLiteral(
                  "Error found. Cannot resolve recipient email address. Please verify that it is correct.")});
    // The connection stood before the server refused the address.
    const QStringList lines = memo();
    ASSERT_GE(lines.size(), 3);
    // The last three memo lines show the refusal came after "Connected".
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList {QStringLiteral("Attemping to send email."), QStringLiteral("Connected"),
                            QStringLiteral("ERROR SENDING EMAIL. Cannot resolve recipient email address. Please "
                                           "verify that it is correct.")}));
    EXPECT_TRUE(emails().isEmpty());
    ASSERT_EQ(audits().size(), 1);
    EXPECT_EQ(audits()[0].what, QStringLiteral("Email failed"));
}

// When the store rule applies, send queues the e-mail instead of connecting, sets sent to false
// and still returns true.
TEST_P(SendEmail, StoreRuleStoresInsteadOfSending)
{
    // One case sets the service flag on a loopback port. The other uses the public submission
    // host, upper-cased, and its port with the flag off, so the host check must ignore case.
    struct Case
    {
        QString host;
        int port;
        bool service;
    } cases[] = {
        {QStringLiteral("127.0.0.1"), 25, true},
        {QString::fromUtf16(PublicSubmissionHost).toUpper(), PublicSubmissionPort, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // Tables are emptied each round so counts are per case; the attachment table goes first.
        g.db().exec(QStringLiteral("DELETE FROM M_EMAILATTACHMENT"));
        g.db().exec(QStringLiteral("DELETE FROM M_EMAIL"));
        g.db().exec(QStringLiteral("DELETE FROM V_SYSTEM_AUDIT"));
        parm->MailHost = c.host;
        parm->MailPort = c.port;
        parm->bUseVEmailService = c.service;
        // A 300-character body is stored as its first 250 characters.
        const QString body = QString(300, u'b');
        const QString attachment = file(QStringLiteral("plan %1.txt").arg(n), "plan bytes");
        bool sent = true;
        // Of an existing file, an empty slot and a missing path, only the existing file is stored.
        EXPECT_TRUE(send(QStringLiteral("jsmith@acme.example"), {attachment, QString(), QStringLiteral("/no/such.pdf")},
                         sent, body));
        EXPECT_FALSE(sent);
        EXPECT_EQ(memo().last(), QStringLiteral("Email saved to database. Will be sent by Email service."));

        const auto stored = emails();
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].to, QStringLiteral("jsmith@acme.example"));
        EXPECT_EQ(stored[0].from, QStringLiteral("training@acme.example"));
        EXPECT_EQ(stored[0].subject, QStringLiteral("Course booked"));
        EXPECT_EQ(stored[0].body, QString(250, u'b'));
        const auto parts = g.db().rows(QStringLiteral("SELECT id_email, emailAttachmentName, emailAttachment FROM "
                                                      "M_EMAILATTACHMENT ORDER BY id_emailAttachment"));
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(parts[0][0].toInt(), stored[0].id);
        EXPECT_EQ(parts[0][1].toString(), QStringLiteral("plan %1.txt").arg(n));
        EXPECT_EQ(parts[0][2].toByteArray(), QByteArray("plan bytes"));

        const auto rows = audits();
        ASSERT_EQ(rows.size(), 1);
        // The store path audits under "Common", whereas sends audit under "TandrelV2".
        EXPECT_EQ(rows[0].module, QStringLiteral("Common"));
        EXPECT_EQ(rows[0].screen, QStringLiteral("sndEmail"));
        EXPECT_EQ(rows[0].what, QStringLiteral("Email Saved"));
        // The trail holds the log up to the store, not the line written after it.
        EXPECT_FALSE(rows[0].details.contains(QStringLiteral("Email saved to database")));
        EXPECT_TRUE(rows[0].details.startsWith(QStringLiteral("*** Sending email ")));
        ++n;
    }
}

// The rule needs the host, matched without regard to case, together with its port, or else just
// the service flag. The same host on another port does not count, nor does another host on the
// right port.
TEST_P(SendEmail, StoreRuleNeedsTheHostAndItsPortOrTheServiceFlag)
{
    struct Case
    {
        const char* host;
        int port;
        bool service;
        bool applies;
    } cases[] = {
        {"smtp.gmail.com", 587, false, true},  {"Smtp.Gmail.Com", 587, false, true},
        {"smtp.gmail.com", 465, false, false}, {"mail.acme.example", 587, false, false},
        {"mail.acme.example", 25, true, true},
    };
    for (const auto& c : cases) {
        parm->MailHost = QString::fromLatin1(c.host);
        parm->MailPort = c.port;
        parm->bUseVEmailService = c.service;
        EXPECT_EQ(TfrmVSendEmail::StoreRuleApplies(), c.applies) << c.host << ":" << c.port;
    }
}

// SaveEmailToDatabase refuses a 53-character recipient whole. Nothing is stored, one box names the
// address and the memo ends with "ERROR SAVING EMAIL. ".
TEST_P(SendEmail, AnEmailIsStoredWholeOrNotAtAll)
{
    // An address longer than its column is refused, never cut to another address.
    const QString longAddress = QString(40, u'a') + QStringLiteral("@acme.example");
    EXPECT_FALSE(form->SaveEmailToDatabase(longAddress, QStringLiteral("training@acme.example"), QStringLiteral("S"),
                                           QStringLiteral("B"), {}, {}, {}, {}, {}));
    EXPECT_TRUE(emails().isEmpty());
    ASSERT_EQ(ui::Messages::recordedTexts().size(), 1);
    EXPECT_TRUE(ui::Messages::recordedTexts()[0].contains(longAddress));
    EXPECT_TRUE(memo().last().startsWith(QStringLiteral("ERROR SAVING EMAIL. ")));

    // An attachment that cannot be stored takes the e-mail with it.
    ui::Messages::clearRecorded();
    g.db().exec(QStringLiteral("INSERT INTO M_EMAILATTACHMENT (id_emailAttachment, id_email, emailAttachmentName) "
                               "VALUES (1, 99, 'old.txt')"));
    // With the attachment table gone, storing the attachment fails. The empty M_EMAIL afterwards
    // shows the e-mail row was undone too, with one box and no audit.
    g.db().exec(QStringLiteral("DROP TABLE M_EMAILATTACHMENT"));
    const QString attachment = file(QStringLiteral("a.txt"), "a");
    useService();
    bool sent = true;
    EXPECT_FALSE(send(QStringLiteral("jsmith@acme.example"), {attachment}, sent));
    EXPECT_FALSE(sent);
    EXPECT_TRUE(emails().isEmpty());
    EXPECT_EQ(ui::Messages::recordedTexts().size(), 1);
    EXPECT_TRUE(audits().isEmpty());

    // Names are what follows the last "/" or "\".
    EXPECT_EQ(TfrmVSendEmail::AttachmentName(QStringLiteral("/tmp/x/report.pdf")), QStringLiteral("report.pdf"));
    EXPECT_EQ(TfrmVSendEmail::AttachmentName(QStringLiteral("C:\\Docs\\plan.doc")), QStringLiteral("plan.doc"));
    EXPECT_EQ(TfrmVSendEmail::AttachmentName(QStringLiteral("plain.txt")), QStringLiteral("plain.txt"));
}

// The COMMIT of the save goes through and the database is gone before its reply comes (the file cannot be opened
// again): the user is not told that the e-mail could not be saved, for it was.
TEST_P(SendEmail, ASaveWhoseCommitWentUnansweredIsNotReportedAsFailed)
{
    // Only SQLite keeps its database in a file the test can rename.
    if (GetParam() != Backend::SQLite)
        GTEST_SKIP() << "the database file is taken away; a server of the test's own does this in other tests";
    const QString file = g.db().database();
    // Shortens the reconnect window to 300 ms so the lost connection is given up on quickly.
    db::setReconnectWindow(300);
    bool fired = false;
    // After a commit that went through, and on the first such call only, moves the database file
    // away so the reply is lost. It returns true only on that call.
    db::setCommitProbe([&](db::Connection&, bool committed) {
        if (!committed || fired)
            return false;
        fired = true;
        EXPECT_TRUE(QFile::rename(file, file + QStringLiteral(".away")));
        return true;
    });
    const bool saved = form->SaveEmailToDatabase(QStringLiteral("jsmith@acme.example"),
                                                 QStringLiteral("training@acme.example"), QStringLiteral("S"),
                                                 QStringLiteral("B"), {}, {}, {}, {}, {});
    // The probe and window are restored before any ASSERT, so a failed assertion cannot leave them
    // set for later tests.
    db::setCommitProbe(nullptr);
    db::setReconnectWindow(db::kReconnectWindowMs);
    ASSERT_TRUE(fired);
    // The file is put back before the checks query the database.
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".away"), file));
    // The save reports false, but the box says the outcome is unknown rather than failed, and the
    // row is in fact there.
    EXPECT_FALSE(saved);
    ASSERT_EQ(ui::Messages::recordedTexts().size(), 1);
    const QString told = ui::Messages::recordedTexts()[0];
    EXPECT_TRUE(told.startsWith(QStringLiteral("It is not known whether the email was saved to the database: the "
                                               "connection was lost while it was being stored. ")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("could not be saved"))) << told.toStdString();
    EXPECT_EQ(emails().size(), 1);
}

// A CR or LF in a header field is refused before anything is sent or queued, on the direct route,
// on the service route and in SaveEmailToDatabase.
TEST_P(SendEmail, LineBreaksInHeaderFieldsAreRefusedWhetherSentOrStored)
{
    MailServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    useServer(server, false);
    const QString injected = QStringLiteral("Course booked\r\nBcc: everyone@acme.example");
    bool sent = true;
    EXPECT_FALSE(form->SendVaskEmail(QStringLiteral("Training Office"), QStringLiteral("training@acme.example"),
                                     QStringLiteral("jsmith@acme.example"), injected, QStringLiteral("Body"), {}, {},
                                     {}, {}, {}, sent));
    EXPECT_FALSE(sent);
    EXPECT_EQ(server.messages().size(), 0);
    ASSERT_EQ(ui::Messages::recordedTexts().size(), 1);
    EXPECT_TRUE(ui::Messages::recordedTexts()[0].startsWith(QStringLiteral("Error found. ")));
    // Never handed on to the mail service either.
    EXPECT_TRUE(emails().isEmpty());

    ui::Messages::clearRecorded();
    useService();
    EXPECT_FALSE(form->SendVaskEmail(QStringLiteral("Training Office"), QStringLiteral("training@acme.example"),
                                     QStringLiteral("jsmith@acme.example"), injected, QStringLiteral("Body"), {}, {},
                                     {}, {}, {}, sent));
    EXPECT_FALSE(form->SaveEmailToDatabase(QStringLiteral("jsmith@acme.example\nx@y.z"),
                                           QStringLiteral("training@acme.example"), QStringLiteral("S"),
                                           QStringLiteral("B"), {}, {}, {}, {}, {}));
    EXPECT_TRUE(emails().isEmpty());
    // One box for the service-route send and one for the direct save.
    EXPECT_EQ(ui::Messages::recordedTexts().size(), 2);
}

// Stored rows 1 and 3 are sent and row 2, whose address is not valid, is handled without a send.
// Attachments are matched by id_email. Attachment row 3 belongs to id 7, which does not exist yet.
TEST_P(SendEmail, BatchSendsStoredRowsAndDeletesExactlyThoseDone)
{
    MailServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    useServer(server, false);
    storeRow(1, QStringLiteral("ann@acme.example"), QStringLiteral("Office"), QStringLiteral("one\ntwo"));
    storeRow(2, QStringLiteral("no address"), QStringLiteral("Office"), QStringLiteral("never"));
    storeRow(3, QStringLiteral("bob@acme.example"), QStringLiteral("Office"), QStringLiteral("three"));
    g.db().exec(QStringLiteral("INSERT INTO M_EMAILATTACHMENT VALUES (1, 1, 'plan.txt', ?)"), {QByteArray("plan")});
    g.db().exec(QStringLiteral("INSERT INTO M_EMAILATTACHMENT VALUES (2, 2, 'x.txt', ?)"), {QByteArray("x")});
    g.db().exec(QStringLiteral("INSERT INTO M_EMAILATTACHMENT VALUES (3, 7, 'other.txt', ?)"), {QByteArray("o")});

    // Another program stores an e-mail while the batch runs (the first send paints the window).
    QTimer::singleShot(
        0, [&] { storeRow(7, QStringLiteral("late@acme.example"), QStringLiteral("Office"), QStringLiteral("late")); });
    form->SendEmailFromDatabase();

    // FoundCount counts only the three rows present when the batch started.
    EXPECT_EQ(form->FoundCount, 3);
    ASSERT_TRUE(server.waitForMessages(2));
    const auto got = server.messages();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].to, QStringList {QStringLiteral("ann@acme.example")});
    EXPECT_EQ(got[0].from, QStringLiteral("training@acme.example"));
    EXPECT_EQ(got[0].fromHeader, QStringLiteral("Office <training@acme.example>"));
    // Line ends are normalised before comparing, since the body arrives with CRLF line ends.
    EXPECT_EQ(QString(got[0].body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QStringLiteral("one\ntwo\n"));
    ASSERT_EQ(got[0].attachments.size(), 1);
    EXPECT_EQ(got[0].attachments[0].data, QByteArray("plan"));
    EXPECT_EQ(got[1].to, QStringList {QStringLiteral("bob@acme.example")});
    EXPECT_EQ(form->SentCount, 2);
    // The memo shows the last send's header: the second send of three rows found.
    EXPECT_EQ(memo().at(0), QStringLiteral("*** Sending email 2 of 3 ***"));

    const auto left = emails();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].id, 7);
    // Only id 7's attachment survives, so deletion touched exactly the rows the batch handled.
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT COUNT(*) FROM M_EMAILATTACHMENT")).toInt(), 1);
    EXPECT_EQ(g.db().scalar(QStringLiteral("SELECT id_email FROM M_EMAILATTACHMENT")).toInt(), 7);
    ASSERT_EQ(audits().size(), 2);
    EXPECT_EQ(audits()[1].what, QStringLiteral("Email Sended"));
}

// Under the service route the batch leaves the queue untouched. With a server that no longer
// listens, the batch stops after its first failure.
TEST_P(SendEmail, BatchLosesNothingWhenASendFailsOrTheServiceSends)
{
    storeRow(1, QStringLiteral("no address"), QStringLiteral("Office"), QStringLiteral("never"));
    storeRow(2, QStringLiteral("ann@acme.example"), QStringLiteral("Office"), QStringLiteral("one"));
    storeRow(3, QStringLiteral("bob@acme.example"), QStringLiteral("Office"), QStringLiteral("two"));

    // The mail service sends the queue: the batch leaves it alone.
    useService();
    form->SendEmailFromDatabase();
    EXPECT_EQ(emails().size(), 3);
    EXPECT_EQ(form->SentCount, 0);
    EXPECT_TRUE(audits().isEmpty());

    // Nobody listens: the first send fails, is not stored a second time, and the batch stops there.
    {
        // Destroyed at the end of the block, so Parm keeps a port that nobody listens on.
        MailServer stopped; // its port is closed again once it has stopped
        ASSERT_TRUE(stopped.started()) << stopped.error().toStdString();
        useServer(stopped, false);
    }
    // Only the boolean flag is cleared; the string flag set by useService stays "Y".
    parm->bUseVEmailService = false;

    form->SendEmailFromDatabase();
    EXPECT_EQ(form->SentCount, 1);
    EXPECT_EQ(ui::Messages::recordedTexts().size(), 1);
    // Rows 2 and 3 remain and row 1 is gone. There is one box and one "Email failed" audit, and
    // the failure is not queued a second time.
    const auto left = emails();
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].id, 2);
    EXPECT_EQ(left[1].id, 3);
    ASSERT_EQ(audits().size(), 1);
    EXPECT_EQ(audits()[0].what, QStringLiteral("Email failed"));
}

// Checks the window's title and fixed size. If VASK_SHOT_DIR is set, it also saves a screenshot
// there.
TEST_P(SendEmail, WindowLooksRight)
{
    useService();
    bool sent = false;
    send(QStringLiteral("jsmith@acme.example"), {}, sent);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Sending Email. Please Wait...."));
    EXPECT_EQ(form->size(), QSize(278, 225));
    const QString shot = qEnvironmentVariable("VASK_SHOT_DIR");
    if (!shot.isEmpty())
        form->grab().save(shot + QStringLiteral("/frmVSendEmail.png"));
}

// Runs every test once per backend, with the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, SendEmail, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
