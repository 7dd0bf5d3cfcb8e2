/*
 * Base window with a stretching body area above a fixed 25-pixel status bar. The bar's first two
 * panels show the logged-on user's code and security level from frmVCommon. A click on the bar
 * opens the system-information window modally, passing this window's title and object name and
 * matching its stays-on-top flag.
 */
#include "frame/vBase.h"

#include "frame/VCommon.h"
#include "frame/VSystemInfo.h"
#include "platform/ui/Messages.h"

#include <QVBoxLayout>

TfrmVBase* frmVBase = nullptr;

TfrmVBase::TfrmVBase(QWidget* parent)
    : TfrmVSuperBase(parent)
{
    setWindowTitle(QStringLiteral("frmVBase"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("Body"));
    layout->addWidget(m_body, 1);
    BaseStatusBar = new ui::StatusBar({100, 20, 50}, this);
    BaseStatusBar->setObjectName(QStringLiteral("BaseStatusBar"));
    BaseStatusBar->setFixedHeight(25);
    BaseStatusBar->setToolTip(QStringLiteral("Double click to show System Info!"));
    layout->addWidget(BaseStatusBar);
    // Both signals call the same handler, so a single click opens the window too.
    connect(BaseStatusBar, &ui::StatusBar::clicked, this, ui::guard([this] { BaseStatusBarDblClick(); }));
    connect(BaseStatusBar, &ui::StatusBar::doubleClicked, this, ui::guard([this] { BaseStatusBarDblClick(); }));
    SetClientSize(329, 124);
}

void TfrmVBase::SetClientSize(int width, int height)
{
    resize(width, height);
}

void TfrmVBase::FormShow()
{
    // An absent or hidden bar keeps its texts. With no frmVCommon or an empty user code, both
    // panels are blanked.
    if (!BaseStatusBar || BaseStatusBar->isHidden())
        return;
    if (!frmVCommon || frmVCommon->StatusUserCode.isEmpty()) {
        BaseStatusBar->setPanelText(0, QString());
        BaseStatusBar->setPanelText(1, QString());
        return;
    }
    BaseStatusBar->setPanelText(0, frmVCommon->StatusUserCode);
    BaseStatusBar->setPanelText(1, QString::number(frmVCommon->StatusSecLvl));
}

void TfrmVBase::BaseStatusBarDblClick()
{
    if (!frmSystemInfo)
        return;
    // Set before showing, so that FormShow on showing picks them up.
    frmSystemInfo->SendingCaption = windowTitle();
    frmSystemInfo->SendingCodeName = objectName();
    // Opened from a window that stays on top (the logon dialog), it must stay on top too, or it opens behind it.
    const bool onTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // The flag is changed only when it differs, since setting window flags makes Qt hide and
    // recreate the window.
    if (frmSystemInfo->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        frmSystemInfo->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    ui::showModal(frmSystemInfo);
}
