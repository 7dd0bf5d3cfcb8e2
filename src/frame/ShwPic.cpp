/*
 * Builds the picture viewer window: a raised panel holding a close button sits above an image box
 * that stretches its picture over the rest of the 482 by 361 client area.
 */
#include "frame/ShwPic.h"

#include "platform/ui/ImageBox.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"

#include <QFrame>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TfrmShowPic* frmShowPic = nullptr;

TfrmShowPic::TfrmShowPic(QWidget* parent)
    : TfrmVBase(parent)
{
    setWindowTitle(QStringLiteral("Picture"));
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new QFrame(Body());
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    // The fixed height keeps the panel at 33 pixels while the window is resized.
    Panel1->setFixedHeight(33);
    Exit = new QToolButton(Panel1);
    Exit->setObjectName(QStringLiteral("Exit"));
    Exit->setToolTip(QStringLiteral("Close Me"));
    Exit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    Exit->setAutoRaise(true);
    Exit->setGeometry(4, 4, 25, 25);
    layout->addWidget(Panel1);
    Image1 = new ui::ImageBox(Body());
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setStretch(true);
    // Stretch factor 1 gives the image box all the height the panel leaves.
    layout->addWidget(Image1, 1);
    connect(Exit, &QToolButton::clicked, this, ui::guard([this] { ExitClick(); }));
    SetClientSize(482, 361);
}

void TfrmShowPic::FormShow()
{
    // Places the global viewer when one exists, otherwise this window.
    ui::placeOn800x565(frmShowPic ? frmShowPic : this);
}

void TfrmShowPic::ExitClick()
{
    close();
}
