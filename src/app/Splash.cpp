/*
 * Splash window: a fixed-size frame with a built-in picture and a progress bar of range 0 to 21
 * along its bottom, which start-up advances as it builds windows. When shown, it swaps in the
 * badge picture from the badge folder if the settings are loaded and that file exists and reads.
 */
#include "app/Splash.h"

#include "data/GParm.h"
#include "platform/Errors.h"
#include "platform/ui/Jpeg.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QVBoxLayout>

TfrmSplash* frmSplash = nullptr;

// The pictures are compiled into a static library: register them before the first use.
static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

TfrmSplash::TfrmSplash(QWidget* parent)
    : ui::Form(parent)
{
    initAppResources();
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("System is loading...... Please Wait"));
    setFixedSize(454, 421);
    move(161, 36);

    Image1 = new ui::ImageBox(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 457, 401);
    QFile builtIn(QStringLiteral(":/app/images/splash.jpg"));
    if (builtIn.open(QIODevice::ReadOnly))
        Image1->setImage(ui::decodeJpeg(builtIn.readAll()));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 21);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    // The bar fills the last 20 pixels of the 421-pixel-high window, just below the 401-pixel
    // picture.
    ProgressBar1->setGeometry(0, 421 - 20, 454, 20);
}

void TfrmSplash::FormShow()
{
    if (!Ini)
        return;
    const QString badge = Ini->DataPaths.Badgepath + QStringLiteral("TrainBadge.JPG");
    if (!QFileInfo::exists(badge))
        return;
    try {
        Image1->loadFromFile(badge);
    } catch (const vask::Error&) {
        // A badge that cannot be read leaves the built-in picture.
    }
}

void TfrmSplash::SetProgress(int value)
{
    ProgressBar1->setValue(value);
    // Repainting at once makes each step visible, because no event loop runs while the windows are
    // being made.
    ProgressBar1->repaint();
}
