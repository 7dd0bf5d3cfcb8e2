#pragma once
// Base of the windows the user works in: a status bar (user code, security level, status text) whose click opens
// the system-information window. Derived windows put their controls on Body().

#include "frame/VSuperBase.h"
#include "platform/ui/StatusBar.h"

class QVBoxLayout;

class TfrmVBase : public TfrmVSuperBase
{
    Q_OBJECT
public:
    explicit TfrmVBase(QWidget* parent = nullptr);

    ui::StatusBar* BaseStatusBar = nullptr;

    // The area above the status bar.
    QWidget* Body() const { return m_body; }
    // Sets the form's client area; the status bar takes its bottom 25 pixels, Body() the rest.
    void SetClientSize(int width, int height);

    // Show hook: fills panels 0 and 1 from the values the logon dialog left in frmVCommon.
    virtual void FormShow();
    void BaseStatusBarDblClick();

protected:
    void showing() override { FormShow(); }

private:
    QWidget* m_body = nullptr;
};

extern TfrmVBase* frmVBase;
