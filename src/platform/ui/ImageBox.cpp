/*
 * Picture control that keeps a QImage and paints it stretched, shrunk to fit, centred or at the
 * top left. Loading goes through the JPEG decoder with the box from pictureBox(), so the decoded
 * picture is never larger than the control or the largest screen needs.
 */
#include "platform/ui/ImageBox.h"

#include "platform/ui/Jpeg.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace ui {

ImageBox::ImageBox(QWidget* parent)
    : QWidget(parent)
{
}

void ImageBox::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void ImageBox::loadFromFile(const QString& fileName)
{
    setImage(loadJpegFor(fileName, pictureBox()));
}

void ImageBox::showJpeg(const QByteArray& bytes, const QString& fileName, qint64 heldElsewhere)
{
    setImage(decodeJpegFor(bytes, pictureBox(), fileName, heldElsewhere));
}

PictureBox ImageBox::pictureBox() const
{
    QSize screen;
    // Largest width and height over all screens, with 1920 x 1080 when no screen reports a size.
    for (const QScreen* s : QGuiApplication::screens())
        screen = screen.expandedTo(s->size());
    if (screen.isEmpty())
        screen = QSize(1920, 1080);
    // E.g. a 3000 x 500 control on a 1920 x 1080 screen gives 1920 x 500.
    const QSize own = size().isEmpty() ? screen : size().boundedTo(screen);
    // Stretch takes precedence over proportional, and either one over centring.
    if (m_stretch)
        return {own, PictureFit::Stretch};
    if (m_proportional)
        return {own, PictureFit::Shrink};
    return {screen, m_center ? PictureFit::Centre : PictureFit::TopLeft};
}

void ImageBox::setStretch(bool on)
{
    m_stretch = on;
    update();
}

void ImageBox::setCenter(bool on)
{
    m_center = on;
    update();
}

void ImageBox::setProportional(bool on)
{
    m_proportional = on;
    update();
}

void ImageBox::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRect target(QPoint(0, 0), m_image.size());
    if (m_stretch) {
        target = rect();
    } else if (m_proportional && (m_image.width() > width() || m_image.height() > height())) {
        target.setSize(m_image.size().scaled(size(), Qt::KeepAspectRatio));
    }
    if (m_center && !m_stretch)
        target.moveCenter(rect().center());
    painter.drawImage(target, m_image);
}

void ImageBox::mouseReleaseEvent(QMouseEvent* event)
{
    // Fires only when the release falls inside the control, so a press dragged out is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void ImageBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace ui
