/*
 * Makes a QTextDocument hold a picture for every image name it uses and strips background
 * pictures, so that Qt's layout never has to fetch one by name. A first pass over all formats
 * decides whether either walk is needed. Each distinct image name the document does not already
 * hold is given a decoded data picture, counted into the Extent, or else the marked frame, and is
 * stored with addResource. Background-picture properties are then cleared from frames, table
 * cells, blocks and character runs. It must run before the document is laid out.
 */
#include "platform/richdoc/OwnPictures.h"

#include "platform/Errors.h"
#include "platform/richdoc/Estimate.h"
#include "platform/ui/Jpeg.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <vector>

namespace richdoc {

namespace {

// These bound a single data picture: the decoded bytes, and each side in pixels.
constexpr qsizetype MaxPictureBytes = 16 * 1024 * 1024;
constexpr int MaxPictureSide = 10000;

// The picture of a data address (data:image/png;base64,...), decoded within the bounds the RTF reader keeps to;
// a null image when it is none or passes them.
QImage dataPicture(const QString& name, Extent& extent)
{
    if (!name.startsWith(QStringLiteral("data:image/"), Qt::CaseInsensitive))
        return QImage();
    const qsizetype comma = name.indexOf(u',');
    // The size is checked before decoding, since every 4 base64 characters decode to 3 bytes:
    // about 4,000 characters after the comma give about 3,000 bytes.
    if (comma < 0 || !name.left(comma).endsWith(QStringLiteral(";base64"), Qt::CaseInsensitive)
        || (name.size() - comma) / 4 * 3 > MaxPictureBytes)
        return QImage();
    QByteArray bytes = QByteArray::fromBase64(name.mid(comma + 1).toLatin1());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The reader's size comes from the picture's header, so an oversized picture is refused before
    // its pixels are decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxPictureSide || size.height() > MaxPictureSide)
        return QImage();
    const qint64 pixels = qint64(size.width()) * size.height();
    // The bound applies to the pixels already counted in extent plus this picture's, so several
    // pictures share it.
    if (extent.picturePixels + pixels > ui::MaxPicturePixels)
        return QImage();
    QImage image;
    // A JPEG is decoded by ui::decodeJpeg. Its FileError gives a null image, which the caller
    // replaces with the marked frame.
    if (reader.format() == "jpeg") {
        try {
            image = ui::decodeJpeg(bytes);
        } catch (const vask::FileError&) {
            return QImage();
        }
    } else {
        image = reader.read();
    }
    // Only a picture that actually decoded is counted.
    if (!image.isNull()) {
        ++extent.pictures;
        extent.picturePixels += pixels;
    }
    return image;
}

void dropBackground(QTextFormat& format, int& dropped)
{
    if (format.hasProperty(QTextFormat::BackgroundImageUrl)) {
        format.clearProperty(QTextFormat::BackgroundImageUrl);
        ++dropped;
    }
}

void dropBackgrounds(QTextFrame* frame, int& dropped)
{
    QTextFrameFormat format = frame->frameFormat();
    const int before = dropped;
    dropBackground(format, dropped);
    // The frame format is written back only when a property was actually cleared.
    if (dropped != before)
        frame->setFrameFormat(format);
    if (auto* table = qobject_cast<QTextTable*>(frame))
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                // A spanned grid position answers the cell that covers it. Skipping every position
                // but the cell's own row and column handles each cell once.
                if (cell.row() != r || cell.column() != c)
                    continue;
                QTextCharFormat cellFormat = cell.format();
                const int was = dropped;
                dropBackground(cellFormat, dropped);
                if (dropped != was)
                    cell.setFormat(cellFormat);
            }
    // Recursing into child frames reaches nested tables and frames.
    for (QTextFrame* child : frame->childFrames())
        dropBackgrounds(child, dropped);
}

} // namespace

QImage missingPicture()
{
    // Small: the format's size, when it has one, stretches it.
    QImage frame(48, 36, QImage::Format_RGB32);
    frame.fill(QColor(240, 240, 240));
    QPainter painter(&frame);
    painter.setPen(QPen(QColor(150, 150, 150), 1));
    painter.drawRect(0, 0, frame.width() - 1, frame.height() - 1);
    painter.drawLine(0, 0, frame.width() - 1, frame.height() - 1);
    painter.drawLine(0, frame.height() - 1, frame.width() - 1, 0);
    return frame;
}

int keepPicturesOwn(QTextDocument& doc, Extent& extent)
{
    bool pictures = false, backgrounds = false;
    for (const QTextFormat& format : doc.allFormats()) {
        pictures = pictures || format.isImageFormat();
        backgrounds = backgrounds || format.hasProperty(QTextFormat::BackgroundImageUrl);
    }
    int framed = 0;
    if (pictures) {
        // A set lets a name used many times be looked up and replaced only once.
        QSet<QString> names;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (const QTextImageFormat image = it.fragment().charFormat().toImageFormat(); image.isValid())
                    names.insert(image.name());
        for (const QString& name : names) {
            const QUrl url(name);
            // The document's own pictures are in it already; asking for any other loads nothing (the document's
            // loadResource answers none).
            if (doc.resource(QTextDocument::ImageResource, url).isValid())
                continue;
            QImage image = dataPicture(name, extent);
            if (image.isNull()) {
                image = missingPicture();
                ++framed;
            }
            // Registering the image under the name's URL is what the layout finds in place of
            // loading the name.
            doc.addResource(QTextDocument::ImageResource, url, image);
        }
    }
    if (backgrounds) {
        int dropped = 0;
        dropBackgrounds(doc.rootFrame(), dropped);
        QTextCursor cursor(&doc);
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            QTextBlockFormat blockFormat = block.blockFormat();
            const int before = dropped;
            dropBackground(blockFormat, dropped);
            if (dropped != before) {
                // A block's format can only be changed through a cursor placed in that block.
                cursor.setPosition(block.position());
                cursor.setBlockFormat(blockFormat);
            }
            struct Run
            {
                int position, length;
                QTextCharFormat format;
            };
            // The affected runs are recorded first and reformatted only after the block's
            // fragments have been walked, so the walk does not see fragments changed under it.
            std::vector<Run> runs;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                QTextCharFormat format = it.fragment().charFormat();
                const int was = dropped;
                dropBackground(format, dropped);
                if (dropped != was)
                    runs.push_back({it.fragment().position(), it.fragment().length(), format});
            }
            for (const Run& run : runs) {
                cursor.setPosition(run.position);
                cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
                cursor.setCharFormat(run.format);
            }
        }
    }
    // The count is of distinct names given the frame, not of the places in the text where they
    // appear.
    return framed;
}

} // namespace richdoc
