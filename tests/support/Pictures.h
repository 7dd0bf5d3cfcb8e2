#pragma once
// Picture files for tests, made in memory in milliseconds: large JPEGs written row by row or bit by bit (never
// held as an image), PNG files that inflate to far more than they hold, and pictures that declare more than they
// hold.

#include <QByteArray>

namespace testsupport {

// A baseline JPEG of a smooth pattern, encoded a row at a time.
QByteArray baselineJpeg(int width, int height, int quality = 75);
// A progressive JPEG (4:2:0 colour, a DC scan and one AC scan of the brightness) written bit by bit: every
// brightness block carries one coefficient besides its DC. Width and height are multiples of 16.
QByteArray progressiveJpeg(int width, int height);
// A baseline JPEG (4:2:0 colour) of random noise, encoded a row at a time: about a byte a pixel at quality 75.
QByteArray noiseJpeg(int width, int height, int quality = 75);
// A progressive JPEG of grey squares whose scans each code one component's coefficients whole (a DC scan of all
// components, then one AC scan each), with the first AC scan repeated so that there are scans in all. Every scan
// decodes to the same coefficients: libjpeg reads it without a warning, and at the cost of a scan each time.
QByteArray repeatedScansJpeg(int width, int height, int scans);
// The same JPEG declaring another size in its frame header: its data ends long before that many rows.
QByteArray withDeclaredSize(QByteArray jpeg, int width, int height);

// A PNG of width x height pixels, all zero, of colour type 6 (8-bit red, green, blue and alpha) or 3 (8-bit
// palette), compressed by a deflate stream of long repeats: a few hundred bytes per megabyte it inflates to.
QByteArray pngBomb(int width, int height, int colourType);
// A small PNG whose header declares another size (its checksum made to match).
QByteArray pngDeclaring(int width, int height);

// The picture with a chunk of the given type and data inserted after its header.
QByteArray withPngChunk(const QByteArray& png, const char* type, const QByteArray& data);
// The JPEG with segments of the given marker (an application segment 0xE0 to 0xEF, or a comment 0xFE) holding bytes in
// all, inserted after its start.
QByteArray withJpegSegments(const QByteArray& jpeg, int marker, qint64 bytes);

// A Windows metafile as RTF holds one (without the header that places it): a yellow frame with a dark blue edge over
// the whole picture, a red triangle in its right part and the words "Lockout 7" at its bottom left, in a window of
// 3000 x 2000 units. framesAgain: the frame is drawn that many times more (a metafile slow to draw).
QByteArray windowsMetafile(int framesAgain = 0);

quint32 crc32(const QByteArray& data);

} // namespace testsupport
