/*
 * Frames are a fixed header holding the kind and the payload length as two quint32 copied raw, in
 * the machine's own byte order, followed by the payload bytes. Each payload is a QDataStream
 * encoding with the version pinned. frame builds a frame and takeFrame peels whole frames off the
 * front of a receive buffer. Each encode/decode pair must write and read the same fields in the
 * same order, because nothing in the payload names them.
 */
#include "platform/richdoc/WorkerProtocol.h"

#include <QDataStream>
#include <QIODevice>
#include <cstring>

namespace richdoc::worker {

namespace {

// Both writing and reading set this version, so the two sides agree on how doubles and strings are
// encoded whatever Qt's default is.
constexpr QDataStream::Version StreamVersion = QDataStream::Qt_6_0;

// The header is copied as raw bytes: its size (two quint32, 8 bytes) is the header's length on the
// wire, and native byte order holds because the worker is a child on the same machine.
struct Head
{
    quint32 kind;
    quint32 length;
};

template <typename Write> QByteArray written(Write write)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    write(stream);
    return out;
}

// A payload shorter than the fields read leaves the stream not Ok and gives false; fields read
// before the failure stay written in the caller's struct.
template <typename Read> bool read(const QByteArray& payload, Read readAll)
{
    QDataStream stream(payload);
    stream.setVersion(StreamVersion);
    readAll(stream);
    return stream.status() == QDataStream::Ok;
}

// The order here must match operator>> below field for field.
QDataStream& operator<<(QDataStream& out, const Extent& e)
{
    return out << e.paragraphs << e.cells << e.collapsedCells << e.gridCells << e.nodes << e.characters
               << e.longestParagraph << e.pictures << e.picturePixels;
}

QDataStream& operator>>(QDataStream& in, Extent& e)
{
    return in >> e.paragraphs >> e.cells >> e.collapsedCells >> e.gridCells >> e.nodes >> e.characters
        >> e.longestParagraph >> e.pictures >> e.picturePixels;
}

} // namespace

QByteArray frame(Kind kind, const QByteArray& payload)
{
    const Head head {quint32(kind), quint32(payload.size())};
    QByteArray out(reinterpret_cast<const char*>(&head), sizeof head);
    out += payload;
    return out;
}

bool takeFrame(QByteArray& buffer, Frame& out, bool& damaged)
{
    damaged = false;
    // Fewer than 8 bytes means the header is not whole yet: wait for more without flagging damage.
    if (buffer.size() < qsizetype(sizeof(Head)))
        return false;
    Head head;
    std::memcpy(&head, buffer.constData(), sizeof head);
    // The length is checked before waiting for the body, so a garbled length such as 300 MiB (over
    // the 256 MiB bound) is reported at once instead of buffering toward it.
    if (head.length > MaxFrame) {
        damaged = true;
        return false;
    }
    // For example, a header saying 20 with only 8+12 bytes buffered passes; 8+11 returns false and
    // removes nothing.
    if (buffer.size() < qsizetype(sizeof(Head) + head.length))
        return false;
    // An unknown kind value passes through unchecked; the caller compares it against what it
    // expects.
    out.kind = Kind(head.kind);
    out.payload = buffer.mid(sizeof(Head), head.length);
    buffer.remove(0, qsizetype(sizeof(Head) + head.length));
    return true;
}

QByteArray encode(const OpenRequest& r)
{
    return written([&](QDataStream& s) {
        s << r.limits.bytes << r.limits.milliseconds << r.limits.estimate << r.width << r.pageHeight;
    });
}

bool decode(const QByteArray& payload, OpenRequest& r)
{
    return read(payload, [&](QDataStream& s) {
        s >> r.limits.bytes >> r.limits.milliseconds >> r.limits.estimate >> r.width >> r.pageHeight;
    });
}

QByteArray encode(const LaidOut& l)
{
    return written([&](QDataStream& s) {
        // missingPictures goes as qint32 so its width on the wire is fixed; decode reads it into a
        // qint32 and then assigns it.
        s << l.width << l.extent << qint32(l.missingPictures) << l.first.from << l.first.to << l.first.text
          << l.first.picture << l.lines;
    });
}

bool decode(const QByteArray& payload, LaidOut& l)
{
    return read(payload, [&](QDataStream& s) {
        qint32 missing = 0;
        s >> l.width >> l.extent >> missing >> l.first.from >> l.first.to >> l.first.text >> l.first.picture >> l.lines;
        l.missingPictures = missing;
    });
}

QByteArray encode(const Slice& slice)
{
    return written([&](QDataStream& s) { s << slice.from << slice.to << slice.text << slice.picture; });
}

bool decode(const QByteArray& payload, Slice& slice)
{
    return read(payload, [&](QDataStream& s) { s >> slice.from >> slice.to >> slice.text >> slice.picture; });
}

QByteArray encodePair(double a, double b)
{
    return written([&](QDataStream& s) { s << a << b; });
}

bool decodePair(const QByteArray& payload, double& a, double& b)
{
    return read(payload, [&](QDataStream& s) { s >> a >> b; });
}

QByteArray encodeText(const QString& text)
{
    return written([&](QDataStream& s) { s << text; });
}

bool decodeText(const QByteArray& payload, QString& text)
{
    return read(payload, [&](QDataStream& s) { s >> text; });
}

} // namespace richdoc::worker
