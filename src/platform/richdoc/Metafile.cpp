#include "platform/richdoc/Metafile.h"

#include <QDeadlineTimer>
#include <QPainter>
#include <QtEndian>
#include <cstdlib>
#include <cstring>
#include <libwmf/api.h>
#include <libwmf/gd.h>

namespace richdoc {

namespace {

// libwmf's allocations for one picture, counted against MaxMetafileBytes: beyond it an allocation fails, which the
// player reports as an error of its own and stops (nothing is thrown through it).
struct Allocations
{
    qint64 used = 0;
};

// Each block carries its size in front of it, so that a block given back is counted off.
constexpr size_t Header = 16;

void* allocate(void* context, size_t size)
{
    auto& a = *static_cast<Allocations*>(context);
    if (size > size_t(MaxMetafileBytes) || a.used + qint64(size) > MaxMetafileBytes)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + Header));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    a.used += qint64(size);
    return block + Header;
}

void release(void* context, void* memory)
{
    if (!memory)
        return;
    auto& a = *static_cast<Allocations*>(context);
    unsigned char* block = static_cast<unsigned char*>(memory) - Header;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    a.used -= qint64(size);
    std::free(block);
}

void* reallocate(void* context, void* memory, size_t size)
{
    if (!memory)
        return allocate(context, size);
    auto& a = *static_cast<Allocations*>(context);
    unsigned char* block = static_cast<unsigned char*>(memory) - Header;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > size_t(MaxMetafileBytes) || a.used - qint64(old) + qint64(size) > MaxMetafileBytes)
        return nullptr;
    auto* moved = static_cast<unsigned char*>(std::realloc(block, size + Header));
    if (!moved)
        return nullptr;
    std::memcpy(moved, &size, sizeof size);
    a.used += qint64(size) - qint64(old);
    return moved + Header;
}

// Called by the player after every record: a non-zero answer ends the drawing. Past the time a picture may take, the
// drawing is given up (the process that lays a document out has its own bound besides, which this only comes before).
int onRecord(void* context, float)
{
    return static_cast<const QDeadlineTimer*>(context)->hasExpired() ? 1 : 0;
}

quint16 word(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// A metafile's header: the placeable header (its key) or the metafile's own (kept in memory or on disk, nine words,
// of Windows 3.0 or earlier).
bool looksLikeWindowsMetafile(const QByteArray& bytes)
{
    if (bytes.size() >= 22 && qFromLittleEndian<quint32>(bytes.constData()) == 0x9AC6CDD7u)
        return true;
    if (bytes.size() < 18)
        return false;
    const quint16 type = word(bytes, 0), headerWords = word(bytes, 2), version = word(bytes, 4);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

QString why(wmf_error_t error)
{
    switch (error) {
    case wmf_E_InsMem:
        return QStringLiteral("it needs more memory than a picture may take");
    case wmf_E_EOF:
        return QStringLiteral("its data ends early");
    case wmf_E_UserExit:
        return QStringLiteral("it takes too long to be drawn");
    case wmf_E_BadFormat:
    case wmf_E_BadFile:
        return QStringLiteral("its data is damaged");
    default:
        return QStringLiteral("the metafile player failed (error %1)").arg(int(error));
    }
}

} // namespace

QImage drawWindowsMetafile(const QByteArray& bytes, QSize size, QString& reason, int milliseconds)
{
    if (!looksLikeWindowsMetafile(bytes)) {
        reason = QStringLiteral("it is not a Windows metafile");
        return QImage();
    }
    if (size.isEmpty()) {
        reason = QStringLiteral("it has no size");
        return QImage();
    }
    Allocations allocations;
    wmfAPI_Options options {};
    options.context = &allocations;
    options.malloc = allocate;
    options.realloc = reallocate;
    options.free = release;
    options.function = wmf_gd_function;
    const unsigned long flags
        = WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* api = nullptr;
    wmf_error_t error = wmf_api_create(&api, flags, &options);
    if (error != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        reason = why(error);
        return QImage();
    }
    const QDeadlineTimer deadline(milliseconds);
    wmf_status_function(api, const_cast<QDeadlineTimer*>(&deadline), onRecord);
    wmf_gd_t* device = WMF_GD_GetData(api);
    device->type = wmf_gd_image;
    QByteArray data = bytes; // the player reads, but its reader is declared to write
    error = wmf_mem_open(api, reinterpret_cast<unsigned char*>(data.data()), long(data.size()));
    wmfD_Rect box {};
    if (error == wmf_E_None)
        error = wmf_scan(api, 0, &box);
    QImage image;
    if (error == wmf_E_None) {
        device->bbox = box;
        device->width = static_cast<unsigned int>(size.width());
        device->height = static_cast<unsigned int>(size.height());
        error = wmf_play(api, 0, &box);
    }
    // The player draws into a true-colour picture of the size asked for: its pixels are width x height integers.
    if (error == wmf_E_None && device->gd_image) {
        const int* pixels = wmf_gd_image_pixels(device->gd_image);
        const int width = int(device->width), height = int(device->height);
        image = QImage(width, height, QImage::Format_RGB32);
        if (!image.isNull() && pixels && QSize(width, height) == size)
            for (int y = 0; y < height; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                const int* row = pixels + size_t(y) * size_t(width);
                for (int x = 0; x < width; ++x)
                    line[x] = 0xFF000000u | (quint32(row[x]) & 0xFFFFFFu);
            }
        else
            image = QImage();
        if (image.isNull())
            reason = QStringLiteral("the metafile player drew nothing");
    } else if (error == wmf_E_None) {
        reason = QStringLiteral("the metafile player drew nothing");
    }
    if (error != wmf_E_None)
        reason = why(error);
    wmf_api_destroy(api);
    return image;
}

QSizeF enhancedMetafileFrame(const QByteArray& bytes)
{
    // The header record (type 1) holds the bounds in pixels, then the frame in 0.01 mm; its signature is " EMF".
    if (bytes.size() < 44 || qFromLittleEndian<quint32>(bytes.constData()) != 1
        || qFromLittleEndian<quint32>(bytes.constData() + 40) != 0x464D4520u)
        return QSizeF();
    const auto at = [&](int offset) { return double(qFromLittleEndian<qint32>(bytes.constData() + offset)); };
    const QSizeF frame(at(32) - at(24), at(36) - at(28));
    return frame.width() > 0 && frame.height() > 0 ? frame : QSizeF();
}

QImage picturePlaceholder(QSize size, const QString& label)
{
    QImage image(size.expandedTo(QSize(8, 8)), QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    QPen pen(QColor(128, 128, 128));
    pen.setWidth(1);
    painter.setPen(pen);
    const QRect frame = image.rect().adjusted(0, 0, -1, -1);
    painter.drawRect(frame);
    painter.drawLine(frame.topLeft(), frame.bottomRight());
    painter.drawLine(frame.bottomLeft(), frame.topRight());
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(std::clamp(image.height() / 8, 6, 14));
    painter.setFont(font);
    const QRect text = image.rect().adjusted(4, 4, -4, -4);
    const QRect needed = painter.boundingRect(text, Qt::AlignCenter | Qt::TextWordWrap, label);
    painter.fillRect(needed.adjusted(-2, -1, 2, 1).intersected(frame.adjusted(1, 1, 0, 0)), QColor(240, 240, 240));
    painter.setPen(QColor(64, 64, 64));
    painter.drawText(text, Qt::AlignCenter | Qt::TextWordWrap, label);
    return image;
}

} // namespace richdoc
