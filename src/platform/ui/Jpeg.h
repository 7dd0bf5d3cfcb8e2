#pragma once
// JPEG pictures decoded with libjpeg. An unreadable, cut or non-JPEG file raises vask::FileError.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace ui {

// A decoded picture holds at most this many pixels (4 bytes each, 256 MB). A file that declares more is refused
// before anything is allocated: a few hundred bytes can declare 65,500 x 65,500 pixels.
constexpr qint64 MaxPicturePixels = 64LL * 1024 * 1024;

// What a picture shown in a box may cost at most: its file's bytes, the decoder's own working memory (the whole
// picture's coefficients of a progressive file) and the decoded pixels together. A picture that needs more is
// refused as too large to be shown.
constexpr qint64 PictureMemoryBudget = 80LL * 1024 * 1024;

// How a picture fills the box it is shown in.
enum class PictureFit {
    Whole, // decoded whole, at its own size (no box)
    Stretch, // stretched to the box
    Shrink, // shrunk to fit the box, its proportions kept; a smaller picture keeps its own size
    TopLeft, // at its own size from its top-left corner, cut at the box's edges
    Centre, // at its own size, centred, cut at the box's edges
};

struct PictureBox
{
    QSize size;
    PictureFit fit = PictureFit::Whole;
};

// The size the picture is decoded to for a box (the size of the image decodeJpegFor gives), for a picture of the
// given size.
QSize decodedSize(QSize picture, const PictureBox& box);

QImage decodeJpeg(const QByteArray& bytes);

// The picture decoded at the size its box shows: a JPEG at the smallest of libjpeg's scales (1/8 to 8/8) that
// still fills the box and then shrunk to it, or only the part the box shows; within PictureMemoryBudget. An empty
// box decodes the whole picture. fileName, when given, is named in the error.
QImage decodeJpegFor(const QByteArray& bytes, const PictureBox& box, const QString& fileName = QString());
QImage loadJpegFor(const QString& fileName, const PictureBox& box);

// A picture of any kind Qt reads, for a box, within PictureMemoryBudget (an empty box: whole, within the pixel
// budget): JPEG through decodeJpegFor, a PNG shrunk while it is read; raises vask::FileError.
QImage decodePictureFor(const QByteArray& bytes, const PictureBox& box);
// Puts Qt's own picture readers under the same budget; called once when the program starts.
void limitPictureReaders();
// Encodes an image as JPEG (quality 0..100); used where the program itself makes a picture file.
QByteArray encodeJpeg(const QImage& image, int quality = 90);

namespace detail {
// The JPEG decoder with the memory its coefficient store may use set by the caller (tests of the store).
QImage decodeJpegWithStore(const QByteArray& bytes, const PictureBox& box, qint64 storeLimit);
} // namespace detail

} // namespace ui
