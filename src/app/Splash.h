#pragma once
// Splash window shown while the program creates its windows; it stays open behind the main window.

#include "platform/ui/Form.h"
#include "platform/ui/ImageBox.h"

class QProgressBar;

class TfrmSplash final : public ui::Form
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);

    ui::ImageBox* Image1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

    // Shows "TrainBadge.JPG" of the badge folder when there is one that can be read.
    void FormShow();
    void SetProgress(int value);

protected:
    void showing() override { FormShow(); }
};

extern TfrmSplash* frmSplash;
