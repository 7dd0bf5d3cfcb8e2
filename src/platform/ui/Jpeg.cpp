#include "platform/ui/Jpeg.h"

#include "platform/Errors.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace ui {

namespace {

struct ErrorManager
{
    jpeg_error_mgr base;
    char message[JMSG_LENGTH_MAX];
    int warnings;
};

struct JpegFailure
{
    QString reason;
};

// libjpeg's own handler would end the process; the library is built to unwind, so a C++ exception is safe here.
void onError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    // Running out of the memory budget means the picture is too large for it, not that the program is short.
    if (info->err->msg_code == JERR_OUT_OF_MEMORY || info->err->msg_code == JERR_NO_BACKING_STORE)
        throw JpegFailure {QStringLiteral("The picture is too large to be shown.")};
    (*info->err->format_message)(info, manager->message);
    throw JpegFailure {QString::fromLatin1(manager->message)};
}

void onMessage(j_common_ptr info, int level)
{
    // Level -1 is a warning about corrupt data (for example a file cut inside its image data).
    if (level < 0)
        ++reinterpret_cast<ErrorManager*>(info->err)->warnings;
}

void outputNothing(j_common_ptr) { }

const char* const Damaged = "The picture data is damaged.";

QString tooManyPixels(qint64 width, qint64 height)
{
    return QStringLiteral("The picture data is damaged: it declares %1 x %2 pixels, more than a picture may have.")
        .arg(width)
        .arg(height);
}

// Decodes into image; returns an empty text on success, else the reason. Nothing larger than the pixel budget is
// ever allocated, and a file whose data ends early is given up at the first row it lacks.
QString decode(const QByteArray& bytes, QImage& image)
{
    jpeg_decompress_struct info {};
    ErrorManager errors {};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    errors.base.output_message = outputNothing;

    QImage* out = &image;
    jpeg_create_decompress(&info);
    try {
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        if (qint64(info.image_width) * info.image_height > MaxPicturePixels) {
            jpeg_destroy_decompress(&info);
            return tooManyPixels(info.image_width, info.image_height);
        }
        // A progressive picture is held whole inside the library while its scans are read: the same budget.
        info.mem->max_memory_to_use = static_cast<long>(MaxPicturePixels * 4);
        const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
        info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
        jpeg_start_decompress(&info);
        if (errors.warnings > 0) {
            jpeg_destroy_decompress(&info);
            return QString::fromLatin1(Damaged);
        }

        const int width = static_cast<int>(info.output_width);
        const int height = static_cast<int>(info.output_height);
        const int components = info.output_components;
        *out = QImage(width, height, QImage::Format_RGB32);
        if (out->isNull()) {
            jpeg_destroy_decompress(&info);
            return QStringLiteral("The picture is too large to be shown.");
        }
        QByteArray scan(width * components, '\0');
        // Adobe writes CMYK inverted; its marker says so.
        const bool inverted = cmyk && info.saw_Adobe_marker;
        while (info.output_scanline < info.output_height) {
            auto* row = reinterpret_cast<JSAMPLE*>(scan.data());
            // Missing data is only a warning, after which the library makes up the remaining rows.
            if (jpeg_read_scanlines(&info, &row, 1) != 1 || errors.warnings > 0) {
                jpeg_destroy_decompress(&info);
                *out = QImage();
                return QString::fromLatin1(Damaged);
            }
            auto* line = reinterpret_cast<QRgb*>(out->scanLine(static_cast<int>(info.output_scanline) - 1));
            const auto* px = reinterpret_cast<const unsigned char*>(scan.constData());
            for (int x = 0; x < width; ++x) {
                if (cmyk) {
                    int c = px[x * 4], m = px[x * 4 + 1], y = px[x * 4 + 2], k = px[x * 4 + 3];
                    if (!inverted) {
                        c = 255 - c;
                        m = 255 - m;
                        y = 255 - y;
                        k = 255 - k;
                    }
                    line[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
                } else if (components == 3) {
                    line[x] = qRgb(px[x * 3], px[x * 3 + 1], px[x * 3 + 2]);
                } else {
                    line[x] = qRgb(px[x], px[x], px[x]);
                }
            }
        }
        jpeg_finish_decompress(&info);
    } catch (const JpegFailure& failure) {
        jpeg_destroy_decompress(&info);
        *out = QImage();
        return failure.reason;
    }
    jpeg_destroy_decompress(&info);
    if (errors.warnings > 0) {
        *out = QImage();
        return QString::fromLatin1(Damaged);
    }
    return QString();
}

} // namespace

QImage decodeJpeg(const QByteArray& bytes)
{
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF
        || static_cast<unsigned char>(bytes[1]) != 0xD8)
        throw vask::FileError(QStringLiteral("The picture is not a JPEG picture."));
    QImage image;
    const QString reason = decode(bytes, image);
    if (!reason.isEmpty())
        throw vask::FileError(QStringLiteral("The picture cannot be read: %1").arg(reason));
    return image;
}

QImage loadJpeg(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw vask::FileError(QStringLiteral("Cannot open the picture file %1.").arg(fileName));
    // A picture within the budget never needs a file larger than the budget's bytes.
    if (file.size() > MaxPicturePixels * 4)
        throw vask::FileError(QStringLiteral("The picture file %1 is too large to be a picture.").arg(fileName));
    try {
        return decodeJpeg(file.readAll());
    } catch (const vask::FileError& error) {
        throw vask::FileError(QStringLiteral("%1 (%2)").arg(error.message(), fileName));
    }
}

QImage decodePicture(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xD8"))
        return decodeJpeg(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > MaxPicturePixels)
        throw vask::FileError(
            QStringLiteral("The picture cannot be read: %1").arg(tooManyPixels(size.width(), size.height())));
    const QImage image = reader.read();
    if (image.isNull())
        throw vask::FileError(QStringLiteral("The picture cannot be read: %1")
                                  .arg(reader.error() == QImageReader::UnsupportedFormatError
                                           ? QStringLiteral("It is not a picture the program can show.")
                                           : QString::fromLatin1(Damaged)));
    return image;
}

void limitPictureReaders()
{
    QImageReader::setAllocationLimit(static_cast<int>(MaxPicturePixels * 4 / (1024 * 1024)));
}

QByteArray encodeJpeg(const QImage& source, int quality)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info {};
    ErrorManager errors {};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_create_compress(&info);
    try {
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = static_cast<JDIMENSION>(image.width());
        info.image_height = static_cast<JDIMENSION>(image.height());
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            auto* row = const_cast<JSAMPLE*>(image.constScanLine(static_cast<int>(info.next_scanline)));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
    } catch (const JpegFailure& failure) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw vask::FileError(QStringLiteral("Cannot write the picture: %1").arg(failure.reason));
    }
    jpeg_destroy_compress(&info);
    QByteArray result(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return result;
}

} // namespace ui
