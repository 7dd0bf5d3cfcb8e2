#pragma once
// JPEG pictures decoded with libjpeg. An unreadable, cut or non-JPEG file raises vask::FileError.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ui {

QImage decodeJpeg(const QByteArray& bytes);
QImage loadJpeg(const QString& fileName);
// Encodes an image as JPEG (quality 0..100); used where the program itself makes a picture file.
QByteArray encodeJpeg(const QImage& image, int quality = 90);

} // namespace ui
