#pragma once
// JPEG pictures decoded with libjpeg. An unreadable, cut or non-JPEG file raises vask::FileError.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ui {

// A decoded picture holds at most this many pixels (4 bytes each, 256 MB). A file that declares more is refused
// before anything is allocated: a few hundred bytes can declare 65,500 x 65,500 pixels.
constexpr qint64 MaxPicturePixels = 64LL * 1024 * 1024;

QImage decodeJpeg(const QByteArray& bytes);
QImage loadJpeg(const QString& fileName);
// A picture of any kind Qt reads (JPEG through decodeJpeg), within the same budget; raises vask::FileError.
QImage decodePicture(const QByteArray& bytes);
// Puts Qt's own picture readers under the same budget; called once when the program starts.
void limitPictureReaders();
// Encodes an image as JPEG (quality 0..100); used where the program itself makes a picture file.
QByteArray encodeJpeg(const QImage& image, int quality = 90);

} // namespace ui
