#pragma once
// Picture control: shows a picture stretched to its size, or centred at its own size.

#include "platform/ui/Jpeg.h"

#include <QImage>
#include <QWidget>

namespace ui {

class ImageBox : public QWidget
{
    Q_OBJECT
public:
    explicit ImageBox(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    void clear() { setImage(QImage()); }
    // Loads a JPEG file, decoded for the control's box (pictureBox); raises vask::FileError when it cannot be read.
    void loadFromFile(const QString& fileName);
    // Shows a JPEG picture whose bytes are at hand, decoded for the box within the picture budget less
    // heldElsewhere (what the place holds besides); an error names fileName when given.
    void showJpeg(const QByteArray& bytes, const QString& fileName = QString(), qint64 heldElsewhere = 0);
    // The box a picture is decoded for: the control's size for a stretched or shrunk picture; a picture shown at
    // its own size is cut to what the largest screen can show, so that the control may grow to any screen. Never
    // more than a screen in either direction.
    PictureBox pictureBox() const;

    void setStretch(bool on);
    bool stretch() const { return m_stretch; }
    void setCenter(bool on);
    // Shrinks a larger picture to fit, keeping its proportions.
    void setProportional(bool on);

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage m_image;
    bool m_stretch = false;
    bool m_center = false;
    bool m_proportional = false;
};

} // namespace ui
