#include "support/Pictures.h"

#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <vector>

namespace testsupport {

namespace {

void put16(QByteArray& out, int value)
{
    out += char((value >> 8) & 0xFF);
    out += char(value & 0xFF);
}

void put32(QByteArray& out, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((value >> shift) & 0xFF);
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray body = QByteArray(type, 4) + data;
    QByteArray chunk;
    put32(chunk, quint32(data.size()));
    chunk += body;
    put32(chunk, crc32(body));
    return chunk;
}

// Bits of a deflate stream: packed from the least significant bit; Huffman codes go most significant bit first.
class DeflateBits
{
public:
    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    void code(quint32 value, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    QByteArray finish()
    {
        if (m_used > 0)
            m_out += char(m_byte);
        return m_out;
    }

private:
    void bit(quint32 b)
    {
        m_byte |= b << m_used;
        if (++m_used == 8) {
            m_out += char(m_byte);
            m_byte = 0;
            m_used = 0;
        }
    }
    QByteArray m_out;
    quint32 m_byte = 0;
    int m_used = 0;
};

// A zlib stream of count zero bytes: one literal, then repeats of 258 bytes at distance 1 (fixed Huffman codes,
// 13 bits each), then literals for the rest.
QByteArray zlibZeros(qint64 count)
{
    DeflateBits d;
    d.bits(1, 1); // last block
    d.bits(1, 2); // fixed Huffman codes
    d.code(0x30, 8); // literal 0
    qint64 left = count - 1;
    for (; left >= 258; left -= 258) {
        d.code(0xC5, 8); // length 258
        d.code(0, 5); // distance 1
    }
    for (; left > 0; --left)
        d.code(0x30, 8);
    d.code(0, 7); // end of block
    QByteArray stream("\x78\x01", 2);
    stream += d.finish();
    // Adler-32 of zeros: the sum stays 1, the sum of sums is the count.
    put32(stream, (quint32(count % 65521) << 16) | 1);
    return stream;
}

} // namespace

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0U - (crc & 1)));
    }
    return ~crc;
}

QByteArray baselineJpeg(int width, int height, int quality)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3] = static_cast<unsigned char>(x * 255 / width);
            row[size_t(x) * 3 + 1] = static_cast<unsigned char>(y * 255 / height);
            row[size_t(x) * 3 + 2] = ((x / 512 + y / 512) % 2) ? 200 : 60;
        }
        unsigned char* line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray result(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return result;
}

QByteArray progressiveJpeg(int width, int height)
{
    QByteArray f("\xFF\xD8", 2);
    // Quantisation table 0: all 8.
    f += QByteArray("\xFF\xDB\x00\x43\x00", 5) + QByteArray(64, '\x08');
    // Progressive frame: brightness sampled 2 x 2, the two colour components 1 x 1.
    f += QByteArray("\xFF\xC2\x00\x11\x08", 5);
    put16(f, height);
    put16(f, width);
    f += QByteArray("\x03\x01\x22\x00\x02\x11\x00\x03\x11\x00", 10);
    // Huffman tables 0 for DC (symbols 0, 1, 2) and AC (end of band 0x00, run 0 size 1 0x01, 0xE0): codes 0, 10,
    // 110.
    const QByteArray counts = QByteArray("\x01\x01\x01", 3) + QByteArray(13, '\0');
    f += QByteArray("\xFF\xC4\x00\x2A", 4) + QByteArray(1, '\x00') + counts + QByteArray("\x00\x01\x02", 3)
        + QByteArray(1, '\x10') + counts + QByteArray("\x00\x01\xE0", 3);

    // DC scan of all three components: every difference 0 (code 0), six blocks a unit.
    f += QByteArray("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x00\x00", 14);
    const qint64 units = qint64(width / 16) * (height / 16);
    const qint64 dcBits = units * 6;
    f += QByteArray(qsizetype(dcBits / 8), '\0');
    if (dcBits % 8)
        f += char(0xFF >> (dcBits % 8)); // padded with ones

    // AC scan of the brightness, coefficients 1 to 63: each block "10" "1" (coefficient 1 is +1) then "0" (end).
    f += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x01\x3F\x00", 10);
    const qint64 blocks = qint64(width / 8) * (height / 8);
    f += QByteArray(qsizetype(blocks / 2), '\xAA');
    if (blocks % 2)
        f += '\xAF';
    f += QByteArray("\xFF\xD9", 2);
    return f;
}

namespace {

// A JPEG from libjpeg, its rows given by row(y, pixels) as 8-bit red, green and blue.
template <typename Row>
QByteArray encodeRows(int width, int height, int quality, const jpeg_scan_info* scans, int scanCount, Row row)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (scans) {
        info.scan_info = scans;
        info.num_scans = scanCount;
        info.optimize_coding = TRUE;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> pixels(size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        row(int(info.next_scanline), pixels.data());
        unsigned char* line = pixels.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray result(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return result;
}

} // namespace

QByteArray noiseJpeg(int width, int height, int quality)
{
    quint64 state = 0x9E3779B97F4A7C15ULL;
    return encodeRows(width, height, quality, nullptr, 0, [&](int, unsigned char* pixels) {
        for (int x = 0; x < width * 3; x += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            for (int k = 0; k < 8 && x + k < width * 3; ++k)
                pixels[x + k] = static_cast<unsigned char>(state >> (8 * k));
        }
    });
}

QByteArray repeatedScansJpeg(int width, int height, int scans)
{
    // Colour components 0, 1, 2; Ss, Se, Ah, Al.
    jpeg_scan_info script[4] {};
    script[0].comps_in_scan = 3;
    for (int c = 0; c < 3; ++c)
        script[0].component_index[c] = c;
    for (int c = 0; c < 3; ++c) {
        script[1 + c].comps_in_scan = 1;
        script[1 + c].component_index[0] = c;
        script[1 + c].Ss = 1;
        script[1 + c].Se = 63;
    }
    // Grey squares: an AC scan of them is a few runs of empty blocks, some bytes for thousands of blocks.
    const QByteArray jpeg = encodeRows(width, height, 75, script, 4, [&](int y, unsigned char* pixels) {
        for (int x = 0; x < width; ++x)
            std::memset(pixels + size_t(x) * 3, ((x / 512 + y / 512) % 2) ? 160 : 96, 3);
    });
    // The second scan (the brightness's AC coefficients) runs from its marker to the next scan's marker, and any
    // tables written between; repeated right after itself.
    QList<qsizetype> starts;
    for (qsizetype i = 2; i + 1 < jpeg.size(); ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xDA)
            starts << i;
    if (starts.size() != 4) {
        std::fprintf(stderr, "repeatedScansJpeg: %d scans written\n", int(starts.size()));
        return QByteArray();
    }
    // The tables libjpeg writes before a scan (DHT) belong to it: the brightness's AC scan begins at its table.
    qsizetype begin = starts[1];
    for (qsizetype i = starts[0]; i < starts[1]; ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xC4) {
            begin = i;
            break;
        }
    qsizetype end = starts[2];
    for (qsizetype i = starts[1]; i < starts[2]; ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == 0xC4) {
            end = i;
            break;
        }
    const QByteArray scan = jpeg.mid(begin, end - begin);
    QByteArray result = jpeg.left(end);
    for (int k = 0; k < scans - 4; ++k)
        result += scan;
    result += jpeg.mid(end);
    return result;
}

QByteArray withDeclaredSize(QByteArray jpeg, int width, int height)
{
    int i = 2;
    while (i + 9 < jpeg.size()) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
        i += 2 + (static_cast<unsigned char>(jpeg[i + 2]) << 8) + static_cast<unsigned char>(jpeg[i + 3]);
    }
    std::fprintf(stderr, "withDeclaredSize: no frame header\n");
    return QByteArray();
}

QByteArray pngBomb(int width, int height, int colourType)
{
    const int bytesPerPixel = colourType == 6 ? 4 : 1;
    QByteArray header;
    put32(header, quint32(width));
    put32(header, quint32(height));
    header += char(8);
    header += char(colourType);
    header += QByteArray(3, '\0');
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    png += pngChunk("IHDR", header);
    if (colourType == 3)
        png += pngChunk("PLTE", QByteArray(3, '\0'));
    png += pngChunk("IDAT", zlibZeros(qint64(height) * (1 + qint64(width) * bytesPerPixel)));
    png += pngChunk("IEND", QByteArray());
    return png;
}

QByteArray pngDeclaring(int width, int height)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    for (int k = 0; k < 4; ++k) {
        png[16 + k] = char(width >> (24 - 8 * k));
        png[20 + k] = char(height >> (24 - 8 * k));
    }
    const quint32 crc = crc32(png.mid(12, 17));
    for (int k = 0; k < 4; ++k)
        png[29 + k] = char(crc >> (24 - 8 * k));
    return png;
}

} // namespace testsupport

namespace testsupport {

QByteArray withPngChunk(const QByteArray& png, const char* type, const QByteArray& data)
{
    // After the signature and the header chunk (8 + 25 bytes).
    return png.left(33) + pngChunk(type, data) + png.mid(33);
}

QByteArray withJpegSegments(const QByteArray& jpeg, int marker, qint64 bytes)
{
    QByteArray segments;
    segments.reserve(bytes + bytes / 65000 * 4 + 8);
    for (qint64 left = bytes; left > 0;) {
        const int length = int(std::min<qint64>(left, 65533));
        segments += char(0xFF);
        segments += char(marker);
        put16(segments, length + 2);
        for (int i = 0; i < length; ++i)
            segments += char('A' + i % 26);
        left -= length;
    }
    // After the start-of-image marker.
    return jpeg.left(2) + segments + jpeg.mid(2);
}

namespace {

void putWord(QByteArray& out, int value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

int g_longestRecord = 0;

void record(QByteArray& out, int function, std::initializer_list<int> words, const QByteArray& raw = QByteArray())
{
    const int size = 3 + int(words.size()) + int((raw.size() + 1) / 2);
    g_longestRecord = std::max(g_longestRecord, size);
    putWord(out, size & 0xFFFF);
    putWord(out, size >> 16);
    putWord(out, function);
    for (int w : words)
        putWord(out, w);
    out += raw;
    if (raw.size() % 2)
        out += '\0';
}

} // namespace

QByteArray windowsMetafile(int framesAgain)
{
    g_longestRecord = 0;
    QByteArray records;
    record(records, 0x0103, {8}); // mapping mode: anisotropic
    record(records, 0x020B, {0, 0}); // window origin (y, x)
    record(records, 0x020C, {2000, 3000}); // window extent (y, x)
    // Brush 0: the yellow of the frame; pen 1: dark blue, 40 units wide.
    record(records, 0x02FC, {0, 255 | (224 << 8), 128, 0});
    record(records, 0x02FA, {0, 40, 0, 0, 128});
    record(records, 0x012D, {0});
    record(records, 0x012D, {1});
    for (int i = 0; i <= framesAgain; ++i)
        record(records, 0x041B, {1950, 2950, 50, 50}); // rectangle (bottom, right, top, left)
    // Brush 2: red, for a triangle on the right.
    record(records, 0x02FC, {0, 192 | (32 << 8), 32, 0});
    record(records, 0x012D, {2});
    record(records, 0x0324, {3, 1800, 1600, 2400, 400, 2900, 1600});
    // Font 3, transparent text in black.
    QByteArray font;
    for (int w : {-220, 0, 0, 0, 700})
        putWord(font, w);
    font += QByteArray(8, '\0');
    font += QByteArray("Arial").leftJustified(32, '\0');
    record(records, 0x02FB, {}, font);
    record(records, 0x012D, {3});
    record(records, 0x0102, {1});
    record(records, 0x0209, {0, 0});
    record(records, 0x0521, {9}, QByteArray("Lockout 7") + QByteArray(1, '\0') + QByteArray("\x3a\x07\xc8\x00", 4));
    record(records, 0x0000, {});
    QByteArray file;
    putWord(file, 1); // in memory
    putWord(file, 9); // header words
    putWord(file, 0x0300);
    const int words = (18 + int(records.size())) / 2;
    putWord(file, words & 0xFFFF);
    putWord(file, words >> 16);
    putWord(file, 4); // objects
    putWord(file, g_longestRecord & 0xFFFF); // the longest record, in words
    putWord(file, g_longestRecord >> 16);
    putWord(file, 0);
    return file + records;
}

} // namespace testsupport
