/*
 * Builds and runs the logon dialog. The constructor lays out a panel with user code and password
 * edits, one hidden badge per module kind and OK/Cancel buttons; FormShow then takes the caption,
 * badge, colours and application key of LogonKind from the kind table. OK uppercases the typed
 * values into the shared user state, and checkLogon reads the user's V_USER_V4 row, compares
 * passwords, applies the administrator and visitor rules and audits the outcome. A successful
 * logon sets LoggedOn and closes the dialog through setModalResult, while the administrator
 * refusal and a fourth wrong password end the program. Errors raised during the check reach
 * fnOKClick, which reports them and leaves LoggedOn false.
 */
#include "frame/vLogon.h"

#include "data/AddAudit.h"
#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/VCommon.h"
#include "platform/Errors.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <memory>

namespace {

// One row of the kind table: the number LogonKind is matched against, the dialog caption, the RGB
// values for the inner panel and for the window behind it, and the application key that the audit
// rows carry.
struct TLogonKind
{
    int kind;
    const char* caption;
    std::uint32_t panelRGB;
    std::uint32_t windowRGB;
    const char* appKey;
    const char* mark; // drawn on the kind's picture
};

// Kind 4 has no row, so findKind gives nullptr for it and FormShow leaves the dialog in its
// neutral colours. The constructor pairs these rows by position with the seven iKind…Image
// members, so the row order and that member list must change together.
const TLogonKind kKinds[] = {
    {0, "Logon to VASK (Write)", 0xFFBBDD, 0xFF80C0, "QMlraoL0", "W"},
    {1, "Logon to VASK (Read)", 0xC1FFFF, 0x91FFFF, "RPhzzO0", "R"},
    {2, "Logon to VASK (Tandrel)", 0xFFFFB9, 0xFFBFBF, "StoibayD8", "Td"},
    {3, "Logon to VASK (Training)", 0x2FBBFF, 0x0086C6, "BzxrdzmtB9", "Tr"},
    {5, "Logon to VASK (VUvar)", 0x808080, 0xFFBFBF, "StoibayD8", "V"},
    {6, "Logon to VASK (Shelvane)", 0xC1FFFF, 0x91FFFF, "Shelvane", "S"},
    {7, "Logon to VASK (DADOV)", 0x2FBBFF, 0x0086C6, "DADOV", "D"},
};

// Linear search by kind number. It gives nullptr for a kind with no row, which AppKeyOfKind turns
// into an empty key and FormShow into no change of caption, colours or key.
const TLogonKind* findKind(int kind)
{
    for (const TLogonKind& k : kKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// The small picture of a module kind: a badge in the kind's window colour with its mark.
QImage kindPicture(const TLogonKind& k)
{
    // Kind 3's badge is 30 by 29 pixels; every other kind's badge is 32 by 32.
    const QSize size = k.kind == 3 ? QSize(30, 29) : QSize(32, 32);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x30, 0x40), 1));
    p.setBrush(ui::fromRGB(k.windowRGB).darker(115));
    // The half-pixel offset puts the 1-pixel outline on pixel centres, so antialiasing draws it as
    // a single sharp line.
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 5, 5);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("Arial"), 9, QFont::Bold);
    p.setFont(font);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QString::fromLatin1(k.mark));
    return image;
}

// The password edit shows each character as "*".
class StarPasswordStyle final : public QProxyStyle
{
public:
    // Only the password-character hint changes; every other hint goes to the base style, so the
    // edit otherwise looks as the application style draws it.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// autoFillBackground must be on, or the Window colour set in the palette is not painted behind the
// widget.
void setBackground(QWidget* widget, const QColor& colour)
{
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

// Prefix of every error the OK click reports, whichever step failed, audit writes included.
const QString kInternalError = QStringLiteral("Internal error reading V_USER_V4 table: ");

// Writes the logon's row of the audit trail. The user's row has been read by then: a failure says that the logon
// (what) could not be recorded, and why.
void auditLogon(const QString& appKey, const QString& whatWasDone, const QString& details, const QString& what)
{
    try {
        // Only vask::DatabaseError is rewrapped, keeping its kind and putting the context before
        // its message; any other exception passes unchanged to the caller's handler.
        AddAudit(appKey, QStringLiteral("Logon"), whatWasDone, details);
    } catch (const vask::DatabaseError& error) {
        throw vask::DatabaseError(QStringLiteral("the user was read, but %1 could not be recorded in the audit trail.\n")
                                          .arg(what)
                                      + error.message(),
                                  error.kind());
    }
}

QString errorText(const std::exception& error)
{
    // The suite's own errors carry their own message; any other standard exception falls back to
    // what(), read in the local 8-bit encoding.
    if (const auto* own = dynamic_cast<const vask::Error*>(&error))
        return own->message();
    return QString::fromLocal8Bit(error.what());
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------

int HalfToEven(int n)
{
    // Worked: n = 5 gives half 2, which is even, so 2 (2.5 goes to 2); n = 7 gives 3, which is
    // odd, so 4 (3.5 goes to 4); n = -7 gives -3 from the truncating division and is moved to -4.
    // An even n halves exactly.
    int half = n / 2; // toward zero
    if (n % 2 != 0 && half % 2 != 0)
        half += n > 0 ? 1 : -1;
    return half;
}

QPoint CentredOnScreen(const QSize& screen, const QSize& window)
{
    // Each axis is half the screen minus half the window, both halves rounded to even. A 1920 by
    // 1080 screen and a 231 by 205 window give (960 - 116, 540 - 102) = (844, 438).
    return {HalfToEven(screen.width()) - HalfToEven(window.width()),
            HalfToEven(screen.height()) - HalfToEven(window.height())};
}

QString LatinUpper(const QString& text)
{
    QString upper = text;
    // Works on UTF-16 code units: only a to z move down by 32 to A to Z, so accented letters and
    // other scripts stay as typed.
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return upper;
}

QString TfrmVLogon::AppKeyOfKind(int kind)
{
    const TLogonKind* k = findKind(kind);
    return k ? QString::fromLatin1(k->appKey) : QString();
}

TfrmVLogon::TfrmVLogon(QWidget* owner)
    : TfrmVBase(owner)
{
    setObjectName(QStringLiteral("frmVLogon"));
    setWindowTitle(QStringLiteral("Logon"));
    // Stays on top; a caption without a system menu or caption-bar buttons.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setBackground(this, ui::fromRGB(0x0086C6));

    QWidget* body = Body();
    pLogon = new QFrame(body);
    pLogon->setObjectName(QStringLiteral("pLogon"));
    pLogon->setGeometry(8, 8, 201, 109);
    pLogon->setFrameShape(QFrame::Panel);
    pLogon->setFrameShadow(QFrame::Sunken);
    pLogon->setAutoFillBackground(true);

    // The small bold face of the form, so that the labels end before the edits.
    QFont bold(QStringLiteral("Arial"), 8, QFont::Bold);
    lUserCode = new QLabel(QStringLiteral("User Code:"), pLogon);
    lUserCode->setObjectName(QStringLiteral("lUserCode"));
    lUserCode->setFont(bold);
    lUserCode->move(18, 49);
    lUserCode->adjustSize();
    lPassword = new QLabel(QStringLiteral("Password:"), pLogon);
    lPassword->setObjectName(QStringLiteral("lPassword"));
    lPassword->setFont(bold);
    lPassword->move(23, 80);
    lPassword->adjustSize();

    eUser = new QLineEdit(pLogon);
    eUser->setObjectName(QStringLiteral("eUser"));
    eUser->setGeometry(88, 45, 97, 21);
    // Both edits take at most eight characters, and longer input is cut to that length.
    eUser->setMaxLength(8);
    ePassword = new QLineEdit(pLogon);
    ePassword->setObjectName(QStringLiteral("ePassword"));
    ePassword->setGeometry(88, 77, 97, 21);
    ePassword->setMaxLength(8);
    ePassword->setEchoMode(QLineEdit::Password);
    // QWidget::setStyle does not take ownership of the style, so the edit is made its parent and
    // deletes it along with itself.
    auto* star = new StarPasswordStyle();
    star->setParent(ePassword);
    ePassword->setStyle(star);

    // Filled in kKinds order, with pictures[i] receiving the badge of kKinds[i]. This list must
    // therefore have as many entries as kKinds, in the same order.
    ui::ImageBox** pictures[]
        = {&iKind0Image, &iKind1Image, &iKind2Image, &iKind3Image, &iKind5Image, &iKind6Image, &iKind7Image};
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        auto* picture = new ui::ImageBox(pLogon);
        // The name carries the kind number, not the index; FormShow finds the badge by this name.
        picture->setObjectName(QStringLiteral("iKind%1Image").arg(kKinds[i].kind));
        const QImage image = kindPicture(kKinds[i]);
        picture->setImage(image);
        picture->resize(image.size());
        // All badges start hidden; FormShow shows only the one for LogonKind.
        picture->hide();
        *pictures[i] = picture;
    }

    fnOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), body);
    fnOK->setObjectName(QStringLiteral("fnOK"));
    fnOK->setGeometry(23, 123, 75, 25);
    fnOK->setDefault(true);
    fnCan = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), body);
    fnCan->setObjectName(QStringLiteral("fnCan"));
    fnCan->setGeometry(104, 123, 75, 25);
    connect(fnOK, &QPushButton::clicked, this, ui::guard([this] { fnOKClick(); }));
    connect(fnCan, &QPushButton::clicked, this, ui::guard([this] { fnCanClick(); }));

    setTabOrder(eUser, ePassword);
    setTabOrder(ePassword, fnOK);
    setTabOrder(fnOK, fnCan);

    // Sized before centring, so frameGeometry below already has the final outer size.
    SetClientSize(225, 179);

    // Attempts counts wrong passwords over this dialog's lifetime; each dialog ShowLogon creates
    // starts again at zero.
    Attempts = 0;
    eUser->clear();
    ePassword->clear();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(CentredOnScreen(screen->geometry().size(), frameGeometry().size()));
}

void TfrmVLogon::FormShow()
{
    TfrmVBase::FormShow();
    // Each show starts from a neutral state, with all badges hidden and both backgrounds at button
    // face, so an unknown kind keeps no badge or colours from an earlier show.
    for (ui::ImageBox* picture :
         {iKind0Image, iKind1Image, iKind2Image, iKind3Image, iKind5Image, iKind6Image, iKind7Image})
        picture->hide();
    setBackground(pLogon, ui::btnFace());
    setBackground(this, ui::btnFace());

    if (const TLogonKind* k = findKind(LogonKind)) {
        setWindowTitle(QString::fromLatin1(k->caption));
        // Found by the object name the constructor gave. Every kind in kKinds has one, so the
        // pointer is not null for a kind that findKind returned.
        auto* picture = pLogon->findChild<ui::ImageBox*>(QStringLiteral("iKind%1Image").arg(k->kind));
        picture->move(1, 1);
        picture->show();
        setBackground(pLogon, ui::fromRGB(k->panelRGB));
        setBackground(this, ui::fromRGB(k->windowRGB));
        // AppKey is set only here, so for a kind with no row it keeps its earlier value; each
        // audit row written by checkLogon carries it.
        AppKey = QString::fromLatin1(k->appKey);
    }
    // Badging replaces the kind's caption but keeps its picture and colours.
    if (BadgingOn)
        setWindowTitle(QStringLiteral("Logon to ") + BadgeName);
    eUser->setFocus();
}

void TfrmVLogon::setModalResult(TModalResult result)
{
    // None only records the value; OK and Cancel also close the dialog, which ends the modal wait
    // in ShowLogon.
    ModalResult = result;
    if (result != TModalResult::None)
        close();
}

void TfrmVLogon::setStatus(const QString& text)
{
    // Panel 2 holds the status text; panels 0 and 1 hold the user code and the security level.
    BaseStatusBar->setPanelText(2, text);
    // The dialog is narrow: a text its last panel cannot show whole takes the whole bar.
    BaseStatusBar->setWholeText(BaseStatusBar->fits(2, text) ? QString() : text);
    // Repainted at once so the text shows before the following database call returns.
    BaseStatusBar->repaint();
}

void TfrmVLogon::fnOKClick()
{
    // Cleared first so that an earlier result does not linger when this click neither logs on nor
    // cancels.
    ModalResult = TModalResult::None;
    // An empty code neither queries the database nor counts as an attempt.
    if (eUser->text().isEmpty()) {
        ui::Messages::error(QStringLiteral("Please enter a User Code! (Try Guest if you are a visitor)"));
        return;
    }
    // Both values are uppercased with LatinUpper before the check, so the case of a to z as typed
    // makes no difference to the lookup or the comparison.
    CurrentUserID = LatinUpper(eUser->text());
    if (frmVCommon)
        frmVCommon->StatusUserCode = CurrentUserID;
    CurrentPassword = LatinUpper(ePassword->text());
    try {
        checkLogon();
    } catch (const std::exception& error) {
        // The error's own message: never a value of the user's row, which holds the stored password.
        ui::Messages::error(kInternalError + errorText(error));
        LoggedOn = false;
    }
}

void TfrmVLogon::checkLogon()
{
    setStatus(QStringLiteral("Logging on to database..."));
    // Query0 belongs to DataWrapper and may hold an earlier statement, so it is closed before its
    // text is replaced.
    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT ThePassword,DisplayName,SecLvl,Email FROM V_USER_V4"));
    q->SetSQLText(q->GetSQLText() + QStringLiteral(" WHERE TheUserid = ?"));
    q->PrepareSQL();
    // The code is bound as parameter 1, never pasted into the SQL text. Fields are numbered from 1
    // in SELECT order: 1 is ThePassword, 2 DisplayName, 3 SecLvl.
    q->SetParamString(1, CurrentUserID);
    q->Execute();
    setStatus(QStringLiteral("Validating data..."));

    // An unknown code is reported but not audited, and it does not add to Attempts, so it cannot
    // end the program.
    if (!q->Fetch()) {
        ui::Messages::error(QStringLiteral("Sorry - user code: ") + CurrentUserID + QStringLiteral(" does not exist!"));
        return;
    }
    const QString storedPassword = q->FieldString(1);
    CurrentDisplayName = q->FieldString(2);
    CurrentSecLvl = q->FieldInteger(3);
    if (frmVCommon)
        frmVCommon->StatusSecLvl = CurrentSecLvl;

    // Checked before the visitor rule. A visitor who types no password matches the empty stored
    // password here, so the logon is audited like any other, or refused under kind 0 because level
    // 10 is above 2.
    if (CurrentPassword == storedPassword) {
        // Kind 0 needs security level 2 or lower; level 3 is refused even with the right password.
        if (LogonKind == 0 && CurrentSecLvl > 2) {
            ui::Messages::error(QStringLiteral("Sorry - you must be an Administrator to use this module"));
            LoggedOn = false;
            // When the trail cannot take the row, the internal-error path keeps the dialog open (nobody is
            // logged on), so that another user may log on or the dialog be cancelled.
            auditLogon(AppKey, QStringLiteral("Logon NOT Successfull"),
                       QStringLiteral("User ") + CurrentUserID
                           + QStringLiteral(" tried to logon and must be an Administrator. "),
                       QStringLiteral("the refused logon"));
            // Reached only after the refusal's audit row was written.
            ui::endProgram(1);
            return;
        }
        // Set before the audit write; if that write fails, fnOKClick's handler sets it back to
        // false and the dialog stays open.
        LoggedOn = true;
        auditLogon(AppKey, QStringLiteral("Logon"), QStringLiteral("User ") + CurrentUserID + QStringLiteral(" logged on. "),
                   QStringLiteral("the logon"));
        setModalResult(TModalResult::OK);
        DataWrapper->Query0->CloseSQL();
        return;
    }
    // Reached only when the typed password differs from the stored one, so a visitor who types a
    // non-empty password logs on here, and no audit row is written for it.
    if (storedPassword.isEmpty() && CurrentSecLvl == 10) {
        // A visitor logs on with any password.
        LoggedOn = true;
        setModalResult(TModalResult::OK);
        DataWrapper->Query0->CloseSQL();
        return;
    }

    ui::Messages::error(QStringLiteral("Incorrect password!"));
    // The guess counts even when its audit row cannot be written.
    ++Attempts;
    // A failure to write this row is reported here, not rethrown, so the attempt limit below is
    // still checked.
    try {
        // The typed password stays out of the trail.
        auditLogon(AppKey, QStringLiteral("Logon NOT Successfull"),
                   QStringLiteral("User ") + CurrentUserID + QStringLiteral(" used wrong password."),
                   QStringLiteral("the failed logon"));
    } catch (const std::exception& error) {
        ui::Messages::error(kInternalError + errorText(error));
        LoggedOn = false;
    }
    // Attempts 1 to 3 leave the dialog open for another try; the fourth wrong password ends the
    // program.
    if (Attempts > 3) {
        ui::Messages::error(QStringLiteral("Sorry - more than three attempts at guessing a password!"));
        LoggedOn = false;
        ui::endProgram(1);
        return;
    }
}

void TfrmVLogon::fnCanClick()
{
    setModalResult(TModalResult::Cancel);
}

void TfrmVLogon::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // Because the focused button is clicked first, Enter on Cancel cancels rather than logging on.
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter presses the focused button, otherwise the default one.
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        (button ? button : fnOK)->click();
        return;
    }
    // Escape behaves as Cancel, closing the dialog with TModalResult::Cancel.
    case Qt::Key_Escape:
        fnCan->click();
        return;
    default:
        TfrmVBase::keyPressEvent(event);
    }
}

bool ShowLogon(QWidget* owner, quint8 kind)
{
    // The dialog is destroyed when this function returns, after the modal loop has ended.
    auto dialog = std::make_unique<TfrmVLogon>(owner);
    // Set before showing, because FormShow reads it to pick the caption, badge, colours and key.
    dialog->LogonKind = kind;
    ui::showModal(dialog.get());
    return true;
}
