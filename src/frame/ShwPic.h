#pragma once
// The picture viewer: a picture stretched to the window under a small panel with a close button. It is made at
// start-up and waits for a caller; nothing opens it yet.

#include "frame/vBase.h"

class QFrame;
class QToolButton;

namespace ui {
class ImageBox;
}

class TfrmShowPic : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmShowPic(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QToolButton* Exit = nullptr;
    ui::ImageBox* Image1 = nullptr;

    // Places the window as if the screen were 800 by 565 pixels.
    void FormShow() override;
    void ExitClick();
};

extern TfrmShowPic* frmShowPic;
