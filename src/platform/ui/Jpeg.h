#pragma once
// JPEG pictures decoded with libjpeg. An unreadable, cut or non-JPEG file raises vask::FileError.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

namespace ui {

// A decoded picture holds at most this many pixels (4 bytes each, 256 MB). A file that declares more is refused
// before anything is allocated: a few hundred bytes can declare 65,500 x 65,500 pixels.
constexpr qint64 MaxPicturePixels = 64LL * 1024 * 1024;

// What a picture shown in a box may cost at most: its file's bytes, the decoder's own working memory (every block
// it allocates, and the whole picture's coefficients of a progressive file), the decoded pixels and their shrunk
// copy together, and what the place holds besides (heldElsewhere below: the bytes and pictures of the answers shown
// beside it). A picture that needs more is refused as too large to be shown, before it costs that: the decoder
// counts its memory as it allocates it.
constexpr qint64 PictureMemoryBudget = 80LL * 1024 * 1024;

// The most scans a JPEG may have. Encoders write about ten (libjpeg's progressive script ten, one scan a colour
// for a sequential picture of separate colours); each scan costs a pass over the whole picture's coefficients, so
// that a few bytes of repeated scans could keep the decoder busy for minutes.
constexpr int MaxPictureScans = 100;

// How long decoding one picture may take, or the pictures a place shows together (see PictureTimeLimit), before it
// is given up: far more than any picture within the pixel budget needs.
constexpr int PictureDecodeMilliseconds = 4000;

// The most bytes of a picture the program reads from the database: while the database hands them over they are
// held twice (three times while they are stored again), and a file this large already takes much of the budget
// below. A larger one is refused as too large to be shown before it is read.
constexpr qint64 StoredPictureBytes = 24LL * 1024 * 1024;

// While one lives, the pictures decoded on this thread share its time limit (the answers of a question, shown
// together, are given up together once it is spent) instead of PictureDecodeMilliseconds each.
class PictureTimeLimit
{
public:
    explicit PictureTimeLimit(int milliseconds);
    ~PictureTimeLimit();
    PictureTimeLimit(const PictureTimeLimit&) = delete;
    PictureTimeLimit& operator=(const PictureTimeLimit&) = delete;
    // The limit in force on this thread, if any.
    static const QDeadlineTimer* current();

private:
    QDeadlineTimer m_deadline;
    PictureTimeLimit* m_outer;
};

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
// still fills the box and then shrunk to it, or only the part the box shows; within PictureMemoryBudget, less
// heldElsewhere, at most MaxPictureScans scans and within the time limit. An empty box decodes the whole picture.
// fileName, when given, is named in the error.
QImage decodeJpegFor(const QByteArray& bytes, const PictureBox& box, const QString& fileName = QString(),
                     qint64 heldElsewhere = 0);
// A JPEG file for a box: one whose bytes and pixels alone would pass the budget is refused from its size and
// header, before it is read.
QImage loadJpegFor(const QString& fileName, const PictureBox& box);
// The message of a picture refused as too large to be shown, as decodeJpegFor raises it.
QString pictureTooLargeMessage();

// A picture of any kind Qt reads, for a box, within PictureMemoryBudget (an empty box: whole, within the pixel
// budget): JPEG through decodeJpegFor, a PNG shrunk while it is read; raises vask::FileError.
QImage decodePictureFor(const QByteArray& bytes, const PictureBox& box);
// The bytes of a PNG or JPEG picture without what does not make its pixels: a PNG's ancillary chunks (text, dates,
// colour profiles, Exif data...; its transparency stays) and a JPEG's application segments and comments (Adobe's
// stays, which tells how its colours are stored). Any other bytes, and a picture without such parts, are given back
// as they are. readPictureFile reads a file so, passing over what it leaves out without reading it.
QByteArray pictureEssentials(const QByteArray& bytes);
QByteArray readPictureFile(QFile& file);
// Puts Qt's own picture readers under the same budget; called once when the program starts.
void limitPictureReaders();
// Encodes an image as JPEG (quality 0..100); used where the program itself makes a picture file.
QByteArray encodeJpeg(const QImage& image, int quality = 90);

namespace detail {
// The JPEG decoder with the memory its coefficient store may use set by the caller (tests of the store).
QImage decodeJpegWithStore(const QByteArray& bytes, const PictureBox& box, qint64 storeLimit);
// The JPEG decoder whose scan count is not looked at before decoding (as if the file's structure did not show it):
// only the limits enforced while it decodes hold. maxScans and milliseconds stand in for the usual limits.
QImage decodeJpegEnforcedOnly(const QByteArray& bytes, const PictureBox& box, int maxScans, int milliseconds);
} // namespace detail

} // namespace ui
