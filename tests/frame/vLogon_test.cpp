/*
 * Tests the logon dialog shown through ShowLogon: how passwords match, the user state a logon
 * sets, the counting of wrong guesses up to ending the program, the administrator rule of kind 0,
 * keyboard use, and the audit row each outcome writes. The parameterized fixture runs each test on
 * every backend, seeds five users, swaps the end-program hook for a counter, and acts as the user
 * through a player queued with the modal runner. Messages are recorded instead of shown, so tests
 * compare their texts and kinds. The tests after the database-free marker check the caption,
 * picture, colours and key of each kind, the form's fixed properties, and the centring and
 * upper-casing helpers.
 */
#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/VCommon.h"
#include "frame/vLogon.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "support/TestDb.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// The application key expected for kind 3, both as the dialog's AppKey and in the module column of
// each audit row.
const QString kKey = QStringLiteral("BzxrdzmtB9");

// Runs ShowLogon with a player that acts as the user on the open dialog.
class LogonDialog : public ::testing::TestWithParam<Backend>
{
protected:
    // Member initializers run before SetUp, so the database of the parameter's backend exists when
    // the users are inserted.
    GlobalDatabase g {GetParam()};
    // SetUp points the global frmVCommon at this form, so the status values the dialog sets can be
    // read from common.
    TfrmVCommon common;
    // Counts calls to the end-program hook; because the hook is replaced, ending the program
    // leaves the test process running.
    int ended = 0;

    void SetUp() override
    {
        // Clears logon state left by an earlier test.
        ResetGlobalVariables();
        frmVCommon = &common;
        ui::setEndProgramHook([this](int) { ++ended; });
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearShown();
        // Columns are user code, stored password, display name and security level. The stored
        // passwords are capitals, small letters, empty at level 10, empty at level 5, and equal to
        // the user code.
        const QVariantList users[] = {
            {QStringLiteral("JSMITH"), QStringLiteral("SECRET"), QStringLiteral("John Smith"), 2},
            {QStringLiteral("LOWER"), QStringLiteral("secret"), QStringLiteral("Lou Lower"), 2},
            {QStringLiteral("VISITOR"), QStringLiteral(""), QStringLiteral("Guest Visitor"), 10},
            {QStringLiteral("NOPASS"), QStringLiteral(""), QStringLiteral("No Password"), 5},
            {QStringLiteral("CLERK"), QStringLiteral("CLERK"), QStringLiteral("Carl Clerk"), 5},
        };
        for (const QVariantList& u : users)
            g.db().exec(QStringLiteral("INSERT INTO V_USER_V4 (TheUserid, ThePassword, DisplayName, SecLvl) "
                                       "VALUES (?,?,?,?)"),
                        u);
    }
    void TearDown() override
    {
        ui::setEndProgramHook(nullptr);
        frmVCommon = nullptr;
    }

    // Shows the dialog of the kind; play runs while it is open.
    void run(quint8 kind, const std::function<void(TfrmVLogon*)>& play)
    {
        // The cast holds because the only form ShowLogon opens is the logon dialog.
        ui::ModalRunner::queuePlayer([play](ui::Form* f) { play(static_cast<TfrmVLogon*>(f)); });
        // ShowLogon is expected to return true on every call here, including those where nobody
        // logs on.
        EXPECT_TRUE(ShowLogon(nullptr, kind));
    }

    static void tryLogon(TfrmVLogon* d, const QString& user, const QString& password)
    {
        d->eUser->setText(user);
        d->ePassword->setText(password);
        // One click is one attempt; a rejected attempt leaves the dialog open, so a player can
        // make several in a row.
        d->fnOK->click();
    }

    // The audit rows as (module, screen, user, what, details).
    QList<QStringList> audit()
    {
        // Rows are ordered by Audit_ID, so they come in the order they were written.
        QList<QStringList> rows;
        for (const QVariantList& r : g.db().rows(QStringLiteral("SELECT TheModule, TheScreenCode, TheUserID, "
                                                                "WhatWasDone, MoreDetails FROM V_SYSTEM_AUDIT "
                                                                "ORDER BY Audit_ID")))
            rows << QStringList {r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString()};
        return rows;
    }
};

} // namespace

TEST_P(LogonDialog, PasswordRules)
{
    struct Case
    {
        const char* user;
        const char* password;
        bool loggedOn;
        const char* message; // the one message box, or empty
        const char* audited; // WhatWasDone of the one audit row, or empty for none
        const char* details;
    } cases[] = {
        // The typed password is turned to capitals before the comparison.
        {"jsmith", "secret", true, "", "Logon", "User JSMITH logged on. \r\n"},
        {"JSMITH", "SECRET", true, "", "Logon", "User JSMITH logged on. \r\n"},
        // A stored password with small letters never matches.
        {"lower", "secret", false, "Incorrect password!", "Logon NOT Successfull",
         "User LOWER used wrong password.\r\n"},
        // A visitor logs on with any password; only the matching empty one is audited.
        {"visitor", "anything", true, "", "", ""},
        {"VISITOR", "", true, "", "Logon", "User VISITOR logged on. \r\n"},
        // An empty stored password is no visitor's below level 10.
        {"nopass", "x", false, "Incorrect password!", "Logon NOT Successfull", "User NOPASS used wrong password.\r\n"},
    };
    // Each case starts from reset globals, an empty audit table and no recorded messages, so it
    // sees only its own output.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        ResetGlobalVariables();
        g.db().exec(QStringLiteral("DELETE FROM V_SYSTEM_AUDIT"));
        ui::Messages::clearRecorded();
        bool stillOpen = false;
        run(3, [&](TfrmVLogon* d) {
            tryLogon(d, QString::fromLatin1(c.user), QString::fromLatin1(c.password));
            // Read inside the player, while the dialog is still up: a rejected attempt leaves it
            // visible.
            stillOpen = d->isVisible();
        });
        EXPECT_EQ(LoggedOn, c.loggedOn);
        EXPECT_EQ(stillOpen, !c.loggedOn);
        // The user code is stored in capitals even when the logon fails.
        EXPECT_EQ(CurrentUserID, QString::fromLatin1(c.user).toUpper());
        EXPECT_EQ(common.StatusUserCode, CurrentUserID);
        // An empty message in the table means no message is expected at all.
        const QStringList expected = *c.message ? QStringList {QString::fromLatin1(c.message)} : QStringList {};
        EXPECT_EQ(ui::Messages::recordedTexts(), expected);
        const QList<QStringList> rows = audit();
        // For lower/secret, the typed secret becomes SECRET, which differs from the stored small
        // letters, so the attempt is refused and audited.
        if (*c.audited) {
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0][0], kKey);
            EXPECT_EQ(rows[0][1], QStringLiteral("Logon"));
            EXPECT_EQ(rows[0][2], CurrentUserID);
            EXPECT_EQ(rows[0][3], QString::fromLatin1(c.audited));
            EXPECT_EQ(rows[0][4], QString::fromLatin1(c.details));
        } else {
            EXPECT_TRUE(rows.isEmpty());
        }
    }
    EXPECT_EQ(ended, 0);
}

TEST_P(LogonDialog, UserStateAfterALogon)
{
    run(3, [](TfrmVLogon* d) {
        EXPECT_EQ(d->AppKey, kKey);
        tryLogon(d, QStringLiteral("jsmith"), QStringLiteral("secret"));
        EXPECT_EQ(d->ModalResult, TfrmVLogon::TModalResult::OK);
        EXPECT_EQ(d->BaseStatusBar->panelText(2), QStringLiteral("Validating data..."));
    });
    EXPECT_EQ(CurrentUserID, QStringLiteral("JSMITH"));
    // The password kept is the typed one in capitals.
    EXPECT_EQ(CurrentPassword, QStringLiteral("SECRET"));
    EXPECT_EQ(CurrentDisplayName, QStringLiteral("John Smith"));
    EXPECT_EQ(CurrentSecLvl, 2);
    EXPECT_EQ(common.StatusSecLvl, 2);
    // The dialog is shown once, and no other form opens.
    EXPECT_EQ(ui::ModalRunner::shown(), QStringList {QStringLiteral("frmVLogon")});
}

TEST_P(LogonDialog, FourthWrongPasswordEndsTheProgramUnknownCodesDoNotCount)
{
    run(3, [&](TfrmVLogon* d) {
        tryLogon(d, QStringLiteral("nobody"), QStringLiteral("x"));
        EXPECT_EQ(ui::Messages::recordedTexts(),
                  QStringList {QStringLiteral("Sorry - user code: NOBODY does not exist!")});
        // A code of one blank is a code: it is looked up.
        tryLogon(d, QStringLiteral(" "), QString());
        // The code is put between a space each side, so a code of one blank gives three spaces
        // after the colon.
        EXPECT_EQ(ui::Messages::recordedTexts().last(), QStringLiteral("Sorry - user code:   does not exist!"));
        tryLogon(d, QString(), QString());
        EXPECT_EQ(ui::Messages::recordedTexts().last(),
                  QStringLiteral("Please enter a User Code! (Try Guest if you are a visitor)"));
        // Unknown and empty codes leave the attempt count at zero.
        EXPECT_EQ(d->Attempts, 0);
        ui::Messages::clearRecorded();

        // Three wrong guesses leave the dialog open and the program running; the password field
        // keeps the last guess.
        for (int i = 1; i <= 3; ++i)
            tryLogon(d, QStringLiteral("jsmith"), QStringLiteral("guess%1").arg(i));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->Attempts, 3);
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(d->ePassword->text(), QStringLiteral("guess3"));
        EXPECT_EQ(audit().size(), 3);

        // The fourth counted guess ends the program through the hook.
        tryLogon(d, QStringLiteral("jsmith"), QStringLiteral("guess4"));
    });
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(LoggedOn);
    // Each of the four guesses gives its own message, and the closing message follows them.
    QStringList expected(4, QStringLiteral("Incorrect password!"));
    expected << QStringLiteral("Sorry - more than three attempts at guessing a password!");
    EXPECT_EQ(ui::Messages::recordedTexts(), expected);
    for (const auto& m : ui::Messages::recorded())
        EXPECT_EQ(m.kind, ui::MessageKind::Error);
    const QList<QStringList> rows = audit();
    // One audit row for each wrong guess.
    ASSERT_EQ(rows.size(), 4);
    for (const QStringList& row : rows) {
        EXPECT_EQ(row[3], QStringLiteral("Logon NOT Successfull"));
        // The guesses stay out of the trail.
        EXPECT_EQ(row[4], QStringLiteral("User JSMITH used wrong password.\r\n"));
    }
}

TEST_P(LogonDialog, AFailingAuditWriteShowsItsOwnErrorAndTheGuessStillCounts)
{
    // Without the table every audit write fails.
    g.db().exec(QStringLiteral("DROP TABLE V_SYSTEM_AUDIT"));
    run(3, [&](TfrmVLogon* d) {
        tryLogon(d, QStringLiteral("jsmith"), QStringLiteral("wrong"));
        // The first wrong guess counts although its audit row could not be written.
        EXPECT_EQ(d->Attempts, 1);
        tryLogon(d, QStringLiteral("jsmith"), QStringLiteral("secret"));
        // A logon that cannot be audited does not go through.
        EXPECT_TRUE(d->isVisible());
        // The right password, refused because its audit write failed, does not add to the count.
        EXPECT_EQ(d->Attempts, 1);
        // These three guesses bring the count to four, which ends the program.
        for (int i = 0; i < 3; ++i)
            tryLogon(d, QStringLiteral("jsmith"), QStringLiteral("wrong"));
    });
    EXPECT_FALSE(LoggedOn);
    EXPECT_EQ(ended, 1);
    const QStringList texts = ui::Messages::recordedTexts();
    ASSERT_GE(texts.size(), 4);
    // The wrong-password message comes first, and the next two start with the internal-error
    // prefix.
    EXPECT_EQ(texts[0], QStringLiteral("Incorrect password!"));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Internal error reading V_USER_V4 table: ")))
        << texts[1].toStdString();
    // The prefix is 40 characters, so a length above 41 means at least two characters of error
    // detail follow it.
    EXPECT_GT(texts[1].size(), 41);
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("Internal error reading V_USER_V4 table: ")));
    EXPECT_EQ(texts.last(), QStringLiteral("Sorry - more than three attempts at guessing a password!"));
    // The stored password never appears in a message.
    for (const QString& t : texts)
        EXPECT_FALSE(t.contains(QStringLiteral("SECRET"))) << t.toStdString();
}

TEST_P(LogonDialog, KindZeroWantsAnAdministrator)
{
    // The user's level is 5 and the password is right, but kind 0 still refuses it, audits it
    // under the kind-0 key and ends the program.
    run(0, [&](TfrmVLogon* d) { tryLogon(d, QStringLiteral("clerk"), QStringLiteral("clerk")); });
    EXPECT_FALSE(LoggedOn);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ui::Messages::recordedTexts(),
              QStringList {QStringLiteral("Sorry - you must be an Administrator to use this module")});
    QList<QStringList> rows = audit();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], QStringLiteral("QMlraoL0"));
    EXPECT_EQ(rows[0][3], QStringLiteral("Logon NOT Successfull"));
    EXPECT_EQ(rows[0][4], QStringLiteral("User CLERK tried to logon and must be an Administrator. \r\n"));

    // Level 2 is enough, and the same user passes in this module's kind.
    ended = 0;
    // Level 2 passes kind 0.
    run(0, [&](TfrmVLogon* d) { tryLogon(d, QStringLiteral("jsmith"), QStringLiteral("secret")); });
    EXPECT_TRUE(LoggedOn);
    ResetGlobalVariables();
    // Kind 3 lets the level-5 user through with the same password.
    run(3, [&](TfrmVLogon* d) { tryLogon(d, QStringLiteral("clerk"), QStringLiteral("clerk")); });
    EXPECT_TRUE(LoggedOn);
    EXPECT_EQ(ended, 0);

    // A rejection the trail cannot take: the internal error, nobody logged on, the dialog stays open.
    g.db().exec(QStringLiteral("DROP TABLE V_SYSTEM_AUDIT"));
    ResetGlobalVariables();
    ui::Messages::clearRecorded();
    run(0, [&](TfrmVLogon* d) {
        tryLogon(d, QStringLiteral("clerk"), QStringLiteral("clerk"));
        EXPECT_TRUE(d->isVisible());
        // Cancel closes the dialog, so the showing ends without ending the program.
        d->fnCan->click();
    });
    EXPECT_FALSE(LoggedOn);
    EXPECT_EQ(ended, 0);
    const QStringList texts = ui::Messages::recordedTexts();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QStringLiteral("Sorry - you must be an Administrator to use this module"));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Internal error reading V_USER_V4 table: ")));
}

TEST_P(LogonDialog, KeyboardEnterLogsOnEscapeCancels)
{
    run(3, [](TfrmVLogon* d) {
        QTest::keyClicks(d->eUser, QStringLiteral("jsmith123"));
        // The field holds at most 8 characters, so the ninth key press is dropped.
        EXPECT_EQ(d->eUser->text(), QStringLiteral("jsmith12")); // at most 8 characters
        d->eUser->setText(QStringLiteral("jsmith"));
        QTest::keyClicks(d->ePassword, QStringLiteral("secret"));
        // Return in the password field triggers the default OK button.
        QTest::keyClick(d->ePassword, Qt::Key_Return);
        EXPECT_EQ(d->ModalResult, TfrmVLogon::TModalResult::OK);
    });
    EXPECT_TRUE(LoggedOn);

    ResetGlobalVariables();
    run(3, [](TfrmVLogon* d) {
        // Escape gives a Cancel result, hides the dialog and records no message.
        QTest::keyClick(d->eUser, Qt::Key_Escape);
        EXPECT_EQ(d->ModalResult, TfrmVLogon::TModalResult::Cancel);
        EXPECT_FALSE(d->isVisible());
    });
    EXPECT_FALSE(LoggedOn);
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, LogonDialog, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });

// ---- without a database ----------------------------------------------------------------------------------------

TEST(LogonDialogForm, KindsSetCaptionPictureColoursAndKey)
{
    // Colours are 0xRRGGBB values turned into colours by fromRGB. Kinds 2 and 5 share a key, and
    // kinds 1 and 6 share their colours.
    struct Case
    {
        int kind;
        const char* caption;
        const char* picture;
        std::uint32_t panel, window;
        const char* key;
    } cases[] = {
        {0, "Logon to VASK (Write)", "iKind0Image", 0xFFBBDD, 0xFF80C0, "QMlraoL0"},
        {1, "Logon to VASK (Read)", "iKind1Image", 0xC1FFFF, 0x91FFFF, "RPhzzO0"},
        {2, "Logon to VASK (Tandrel)", "iKind2Image", 0xFFFFB9, 0xFFBFBF, "StoibayD8"},
        {3, "Logon to VASK (Training)", "iKind3Image", 0x2FBBFF, 0x0086C6, "BzxrdzmtB9"},
        {5, "Logon to VASK (VUvar)", "iKind5Image", 0x808080, 0xFFBFBF, "StoibayD8"},
        {6, "Logon to VASK (Shelvane)", "iKind6Image", 0xC1FFFF, 0x91FFFF, "Shelvane"},
        {7, "Logon to VASK (DADOV)", "iKind7Image", 0x2FBBFF, 0x0086C6, "DADOV"},
    };
    ResetGlobalVariables();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TfrmVLogon d;
        d.LogonKind = static_cast<quint8>(c.kind);
        // A modeless showing runs the show-time setup without waiting for a player.
        ui::showModeless(&d);
        EXPECT_EQ(d.windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_EQ(d.AppKey, QString::fromLatin1(c.key));
        const auto pictures = d.pLogon->findChildren<ui::ImageBox*>();
        // All seven pictures sit in the panel; only the kind's own is visible, and it is placed at
        // 1,1.
        ASSERT_EQ(pictures.size(), 7);
        for (ui::ImageBox* p : pictures)
            EXPECT_EQ(p->isVisible(), p->objectName() == QString::fromLatin1(c.picture))
                << p->objectName().toStdString();
        auto* own = d.pLogon->findChild<ui::ImageBox*>(QString::fromLatin1(c.picture));
        EXPECT_EQ(own->pos(), QPoint(1, 1));
        EXPECT_EQ(d.pLogon->palette().color(QPalette::Window), ui::fromRGB(c.panel));
        EXPECT_EQ(d.palette().color(QPalette::Window), ui::fromRGB(c.window));
        // Focus starts in the user field.
        EXPECT_EQ(d.focusWidget(), d.eUser);
    }
    EXPECT_EQ(TfrmVLogon().iKind3Image->size(), QSize(30, 29));

    // An unknown kind sets nothing; badging replaces the caption.
    TfrmVLogon unknown;
    // Kind 4 is in no case, so the caption stays as built, the key stays empty and the window
    // keeps the button-face colour.
    unknown.LogonKind = 4;
    const QString before = unknown.windowTitle();
    ui::showModeless(&unknown);
    EXPECT_EQ(unknown.windowTitle(), before);
    EXPECT_TRUE(unknown.AppKey.isEmpty());
    EXPECT_EQ(unknown.palette().color(QPalette::Window), ui::btnFace());

    // Badging replaces the caption with Logon to and the badge name, while the colours still
    // follow kind 3.
    BadgingOn = true;
    BadgeName = QStringLiteral("Acme");
    TfrmVLogon badged;
    badged.LogonKind = 3;
    ui::showModeless(&badged);
    EXPECT_EQ(badged.windowTitle(), QStringLiteral("Logon to Acme"));
    EXPECT_EQ(badged.palette().color(QPalette::Window), ui::fromRGB(0x0086C6));
    // Clears the badging globals so later tests do not see them.
    ResetGlobalVariables();
}

TEST(LogonDialogForm, FormAndCentring)
{
    TfrmVLogon d;
    EXPECT_EQ(d.eUser->maxLength(), 8);
    EXPECT_EQ(d.ePassword->maxLength(), 8);
    EXPECT_EQ(d.ePassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.ePassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, d.ePassword), '*');
    EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(d.size(), QSize(225, 179));
    EXPECT_TRUE(d.fnOK->isDefault());

    struct Half
    {
        int n, half;
    } halves[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 2}, {7, 4}, {225, 112}, {227, 114}, {1080, 540}};
    // HalfToEven halves and rounds a .5 result to the even neighbour: 3 gives 1.5, rounded to 2; 5
    // gives 2.5, rounded to 2; 7 gives 3.5, rounded to 4; 225 gives 112.5, rounded to 112.
    for (const Half& h : halves)
        EXPECT_EQ(HalfToEven(h.n), h.half) << h.n;
    // Screen centre 960,540 minus half the dialog, 112 and 90, since 179 halves to 89.5 and rounds
    // to 90; on 1023 by 767 the centre rounds to 512,384, and 227 and 181 halve to 114 and 90.
    EXPECT_EQ(CentredOnScreen(QSize(1920, 1080), QSize(225, 179)), QPoint(960 - 112, 540 - 90));
    EXPECT_EQ(CentredOnScreen(QSize(1023, 767), QSize(227, 181)), QPoint(512 - 114, 384 - 90));

    // Only the letters a to z are put in capitals; é stays as it is.
    EXPECT_EQ(LatinUpper(QStringLiteral("jsmith-\u00e9z9")), QStringLiteral("JSMITH-\u00e9Z9"));
}
