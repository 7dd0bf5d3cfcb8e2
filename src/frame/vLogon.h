#pragma once
// The suite's logon dialog: checks a user code and password against V_USER_V4, sets the user state and writes
// each logon and each wrong password to the audit trail. Each suite module asks for its own kind (caption,
// picture, colours, application key); this module asks for kind 3.

#include "frame/vBase.h"
#include "platform/ui/ImageBox.h"

#include <QPoint>
#include <QSize>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmVLogon final : public TfrmVBase
{
    Q_OBJECT
public:
    enum class TModalResult { None, OK, Cancel };

    explicit TfrmVLogon(QWidget* owner = nullptr);

    quint8 LogonKind = 0;
    QString AppKey;
    int Attempts = 0;
    TModalResult ModalResult = TModalResult::None;

    QFrame* pLogon = nullptr;
    QLabel* lUserCode = nullptr;
    QLabel* lPassword = nullptr;
    QLineEdit* eUser = nullptr;
    QLineEdit* ePassword = nullptr;
    ui::ImageBox *iKind0Image = nullptr, *iKind1Image = nullptr, *iKind2Image = nullptr, *iKind3Image = nullptr,
                 *iKind5Image = nullptr, *iKind6Image = nullptr, *iKind7Image = nullptr;
    QPushButton* fnOK = nullptr;
    QPushButton* fnCan = nullptr;

    void FormShow() override;
    void fnOKClick();
    void fnCanClick();

    // The application key of a module kind; empty for a kind the suite does not know.
    static QString AppKeyOfKind(int kind);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setModalResult(TModalResult result);
    void checkLogon();
    void setStatus(const QString& text);
};

// Shows the logon dialog for a module kind and waits until it closes; the outcome is in LoggedOn. Always true.
bool ShowLogon(QWidget* owner, quint8 kind);

// Half of n taken to the nearest integer, an exact half going to the even neighbour.
int HalfToEven(int n);
// Where a window of the given outer size stands when centred on a screen of the given size.
QPoint CentredOnScreen(const QSize& screen, const QSize& window);
// Capitals for the unaccented Latin small letters; every other character stays as it is.
QString LatinUpper(const QString& text);
