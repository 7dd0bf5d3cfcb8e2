#include "platform/Errors.h"
#include "platform/ui/Jpeg.h"
#include "support/CpuTime.h"
#include "support/Pictures.h"
#include "support/TestDb.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <vector>

// Texts in failures as text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using testsupport::pngDeclaring;
using testsupport::withDeclaredSize;

namespace {

QByteArray demoPicture(const char* name)
{
    QFile f(testsupport::sourceDir() + QStringLiteral("/db/demo/images/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// 200 bytes that declare a grey picture of 65,500 x 65,500 pixels: quantisation table, frame, scan, a little data.
QByteArray bomb()
{
    QByteArray b("\xFF\xD8", 2);
    b += QByteArray("\xFF\xDB\x00\x43\x00", 5) + QByteArray(64, '\x01');
    b += QByteArray("\xFF\xC0\x00\x0B\x08\xFF\xDC\xFF\xDC\x01\x01\x11\x00", 13);
    b += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    b += QByteArray(200 - b.size(), '\x00');
    return b;
}

// Four quadrants of distinct colours: a swapped channel, a see-through pixel or a misplaced cut shows at once.
QImage quadrants(QSize size, QImage::Format format, const QList<QColor>& colours)
{
    QImage image(size, format);
    const int w = size.width() / 2, h = size.height() / 2;
    for (int q = 0; q < 4; ++q)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelColor(x + w * (q % 2), y + h * (q / 2), colours.at(q));
    return image;
}

const QList<QColor> kColours {Qt::red, Qt::green, Qt::blue, Qt::white};

QByteArray written(const QImage& image, bool progressive, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// A CMYK JPEG as Adobe writes it (inverted, with its marker): a colour (r, g, b) is stored as (r, g, b, 255).
QByteArray cmykJpeg(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(image.width()) * 4);
    while (info.next_scanline < info.image_height) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(int(info.next_scanline)));
        for (int x = 0; x < image.width(); ++x) {
            row[size_t(x) * 4] = static_cast<unsigned char>(qRed(line[x]));
            row[size_t(x) * 4 + 1] = static_cast<unsigned char>(qGreen(line[x]));
            row[size_t(x) * 4 + 2] = static_cast<unsigned char>(qBlue(line[x]));
            row[size_t(x) * 4 + 3] = 255;
        }
        unsigned char* p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray result(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return result;
}

void expectColour(const QImage& image, QPoint at, const QColor& want, const std::string& what)
{
    const QRgb pixel = image.pixel(at);
    EXPECT_EQ(qAlpha(pixel), 255) << what;
    EXPECT_NEAR(qRed(pixel), want.red(), 24) << what << " at " << at.x() << "," << at.y();
    EXPECT_NEAR(qGreen(pixel), want.green(), 24) << what << " at " << at.x() << "," << at.y();
    EXPECT_NEAR(qBlue(pixel), want.blue(), 24) << what << " at " << at.x() << "," << at.y();
}

QString refusal(const std::function<QImage()>& decode)
{
    try {
        const QImage image = decode();
        return QStringLiteral("decoded %1 x %2").arg(image.width()).arg(image.height());
    } catch (const vask::FileError& error) {
        return error.message();
    }
}

} // namespace

TEST(Jpeg, PicturesThatDeclareMoreThanTheyHoldAreRefusedAsDamagedAtOnce)
{
    // Each of these once made the loader allocate the declared size (up to 17 GB) before reading a pixel; the
    // progressive one took 121 to 230 ms and 211 MB to refuse.
    const QByteArray blue = demoPicture("answer-blue.jpg");
    const QByteArray certificate = demoPicture("certificate.jpg");
    const QByteArray smallProgressive = written(quadrants(QSize(120, 100), QImage::Format_RGB32, kColours), true, 85);
    const QByteArray largeProgressive = testsupport::progressiveJpeg(8192, 8192);
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"the 200-byte bomb", bomb()},
        {"the demo picture patched to 30,000 x 30,000", withDeclaredSize(blue, 30000, 30000)},
        {"the demo picture patched to 65,500 x 65,500", withDeclaredSize(blue, 65500, 65500)},
        {"the demo picture patched to 8,000 x 8,000", withDeclaredSize(blue, 8000, 8000)},
        {"a progressive picture patched to 8,192 x 8,192", withDeclaredSize(smallProgressive, 8192, 8192)},
        {"a progressive picture of 8,192 x 8,192 cut at 10 KB", largeProgressive.left(10 * 1024)},
        {"a certificate cut in half", certificate.left(certificate.size() / 2)},
    };
    ASSERT_EQ(cases[0].bytes.size(), 200);
    for (const auto& c : cases) {
        // Processor time, which a busy machine does not stretch: allocating and clearing the declared pixels alone
        // takes far longer.
        const qint64 cpu = testsupport::threadCpuMs();
        const QString message = refusal([&] { return ui::decodeJpeg(c.bytes); });
        EXPECT_LT(testsupport::threadCpuMs() - cpu, 50) << c.what;
        EXPECT_TRUE(message.startsWith(QStringLiteral("The picture cannot be read: The picture data is damaged")))
            << c.what << ": " << message.toStdString();
    }
    // The untouched pictures still decode.
    EXPECT_EQ(ui::decodeJpeg(blue).size(), QSize(160, 120));
    EXPECT_EQ(ui::decodeJpeg(certificate).size(), QSize(640, 450));
    EXPECT_EQ(ui::decodeJpeg(smallProgressive).size(), QSize(120, 100));
}

TEST(Jpeg, PicturesAreDecodedForTheirBox)
{
    const QImage source = quadrants(QSize(640, 480), QImage::Format_RGB32, kColours);
    const struct
    {
        const char* kind;
        QByteArray bytes;
    } pictures[] = {
        {"baseline", written(source, false)},
        {"progressive", written(source, true)},
        {"CMYK", cmykJpeg(source)},
    };
    using ui::PictureFit;
    // Where each quadrant's colour must show in the decoded picture (-1: that quadrant is not shown).
    const struct
    {
        const char* what;
        ui::PictureBox box;
        QSize size;
        QList<QPoint> at;
    } boxes[] = {
        {"no box", {}, QSize(640, 480), {{160, 120}, {480, 120}, {160, 360}, {480, 360}}},
        {"stretched to 80 x 80",
         {QSize(80, 80), PictureFit::Stretch},
         QSize(80, 80),
         {{20, 20}, {60, 20}, {20, 60}, {60, 60}}},
        {"stretched into a box larger than the picture",
         {QSize(1000, 300), PictureFit::Stretch},
         QSize(640, 300),
         {{160, 75}, {480, 75}, {160, 225}, {480, 225}}},
        {"shrunk to fit 200 x 200",
         {QSize(200, 200), PictureFit::Shrink},
         QSize(200, 150),
         {{50, 37}, {150, 37}, {50, 112}, {150, 112}}},
        {"shrunk into a box larger than the picture",
         {QSize(1000, 1000), PictureFit::Shrink},
         QSize(640, 480),
         {{160, 120}, {480, 120}, {160, 360}, {480, 360}}},
        {"cut from the top left",
         {QSize(200, 100), PictureFit::TopLeft},
         QSize(200, 100),
         {{100, 50}, {-1, -1}, {-1, -1}, {-1, -1}}},
        {"cut around the centre",
         {QSize(100, 60), PictureFit::Centre},
         QSize(100, 60),
         {{25, 15}, {75, 15}, {25, 45}, {75, 45}}},
        {"cut around the centre of a box wider than the picture",
         {QSize(1000, 100), PictureFit::Centre},
         QSize(640, 100),
         {{160, 25}, {480, 25}, {160, 75}, {480, 75}}},
    };
    for (const auto& p : pictures)
        for (const auto& b : boxes) {
            const std::string what = std::string(p.kind) + ", " + b.what;
            const QImage image = ui::decodeJpegFor(p.bytes, b.box);
            ASSERT_EQ(image.size(), b.size) << what;
            EXPECT_EQ(ui::decodedSize(QSize(640, 480), b.box), b.size) << what;
            EXPECT_EQ(image.format(), QImage::Format_RGB32) << what;
            for (int q = 0; q < 4; ++q)
                if (b.at.at(q).x() >= 0)
                    expectColour(image, b.at.at(q), kColours.at(q), what);
        }
}

TEST(Jpeg, ProgressiveCoefficientsKeptPackedDecodeAsTheWholeOnesAndStayInTheirLimit)
{
    // A picture with detail everywhere: quadrants under a fine checker of small steps.
    QImage image = quadrants(QSize(400, 304), QImage::Format_RGB32, kColours);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((x / 3 + y / 5) % 2)
                image.setPixel(x, y, QColor(image.pixel(x, y)).darker(115).rgb());
    const QByteArray progressive = written(image, true, 90);
    // Colours sampled 2 x 2: 50 x 38 blocks of brightness and 25 x 19 of each colour, 128 bytes a block.
    const qint64 whole = (50 * 38 + 2 * 25 * 19) * 128;
    const QImage plain = ui::detail::decodeJpegWithStore(progressive, {}, whole * 8);
    // Below twice the whole coefficients they are packed; the picture must not change by a single bit.
    const QImage packed = ui::detail::decodeJpegWithStore(progressive, {}, whole * 3 / 2);
    ASSERT_EQ(plain.size(), QSize(400, 304));
    EXPECT_EQ(packed, plain);
    EXPECT_EQ(ui::decodeJpeg(progressive), plain);
    // A limit the packed coefficients cannot keep refuses the picture.
    EXPECT_EQ(refusal([&] { return ui::detail::decodeJpegWithStore(progressive, {}, 16 * 1024); }),
              QStringLiteral("The picture cannot be read: The picture is too large to be shown."));

    // 8,192 x 8,192 pixels (192 MB of coefficients in libjpeg's own arrays) shown in a box of 80 x 80.
    const QImage large
        = ui::decodeJpegFor(testsupport::progressiveJpeg(8192, 8192), {QSize(80, 80), ui::PictureFit::Stretch});
    ASSERT_EQ(large.size(), QSize(80, 80));
    EXPECT_NEAR(qGray(large.pixel(40, 40)), 128, 8);
}

TEST(Jpeg, EveryReaderOfPicturesHasTheSameBudget)
{
    // Files, as the badge, the certificates and "Locate Certificate" read them; the message names the file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bomb.jpg"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bomb());
    }
    const QString message = refusal([&] { return ui::loadJpegFor(file, ui::PictureBox()); });
    EXPECT_TRUE(message.contains(QStringLiteral("The picture data is damaged"))) << message.toStdString();
    EXPECT_TRUE(message.contains(file)) << message.toStdString();

    // Other kinds (the print forms' logo) through Qt's readers, refused by the size their header declares.
    EXPECT_EQ(refusal([] { return ui::decodePictureFor(pngDeclaring(8, 8), ui::PictureBox()); }),
              QStringLiteral("decoded 8 x 8"));
    const QString png = refusal([] { return ui::decodePictureFor(pngDeclaring(30000, 30000), ui::PictureBox()); });
    EXPECT_TRUE(png.startsWith(QStringLiteral("The picture cannot be read: The picture data is damaged")))
        << png.toStdString();
    EXPECT_TRUE(
        refusal([] { return ui::decodePictureFor(bomb(), ui::PictureBox()); }).contains(QStringLiteral("damaged")));
    EXPECT_EQ(refusal([] { return ui::decodePictureFor(demoPicture("logo.jpg"), ui::PictureBox()); }),
              QStringLiteral("decoded 240 x 80"));
    EXPECT_EQ(refusal([] { return ui::decodePictureFor(QByteArray("not a picture at all"), ui::PictureBox()); }),
              QStringLiteral("The picture cannot be read: It is not a picture the program can show."));
}

TEST(Jpeg, OtherKindsForABoxAreShrunkWhileReadOrRefusedBeforeReading)
{
    const ui::PictureBox logo {QSize(500, 500), ui::PictureFit::Stretch};
    // A colour PNG is shrunk row by row as Qt reads it: 16 MB of pixels never exist at once.
    EXPECT_EQ(refusal([&] { return ui::decodePictureFor(testsupport::pngBomb(2000, 2000, 6), logo); }),
              QStringLiteral("decoded 500 x 500"));
    // Other kinds are read whole first: within the budget they are read and shrunk, beyond it refused unread.
    EXPECT_EQ(refusal([&] { return ui::decodePictureFor(testsupport::pngBomb(1000, 1000, 3), logo); }),
              QStringLiteral("decoded 500 x 500"));
    const QByteArray paletteBomb = testsupport::pngBomb(8000, 8000, 3);
    const qint64 cpu = testsupport::threadCpuMs();
    EXPECT_EQ(refusal([&] { return ui::decodePictureFor(paletteBomb, logo); }),
              QStringLiteral("The picture cannot be read: The picture is too large to be shown."));
    EXPECT_LT(testsupport::threadCpuMs() - cpu, 50);
    // A small picture keeps its size, and JPEG goes through the JPEG decoder.
    EXPECT_EQ(refusal([&] { return ui::decodePictureFor(pngDeclaring(8, 8), logo); }), QStringLiteral("decoded 8 x 8"));
    EXPECT_EQ(refusal([&] { return ui::decodePictureFor(demoPicture("logo.jpg"), logo); }),
              QStringLiteral("decoded 240 x 80"));
}

TEST(Jpeg, ColourAndGreyPicturesDecodeToTheirOwnPixels)
{
    // Four quadrants of distinct colours: a swapped channel or a see-through pixel shows at once.
    const auto quadrants = [](QImage::Format format, const QList<QColor>& colours) {
        QImage image(32, 32, format);
        for (int q = 0; q < 4; ++q)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    image.setPixelColor(x + 16 * (q % 2), y + 16 * (q / 2), colours.at(q));
        return image;
    };
    const QList<QColor> colours {Qt::red, Qt::green, Qt::blue, Qt::white};
    const QList<QColor> greys {QColor(0, 0, 0), QColor(85, 85, 85), QColor(170, 170, 170), QColor(255, 255, 255)};
    QByteArray grey;
    QBuffer buffer(&grey);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(quadrants(QImage::Format_Grayscale8, greys).save(&buffer, "JPEG", 100));
    const struct
    {
        const char* name;
        QByteArray jpeg;
        QList<QColor> expected;
    } cases[]
        = {{"colour", ui::encodeJpeg(quadrants(QImage::Format_RGB32, colours), 100), colours}, {"grey", grey, greys}};
    for (const auto& c : cases) {
        const QImage image = ui::decodeJpeg(c.jpeg);
        ASSERT_EQ(image.size(), QSize(32, 32)) << c.name;
        EXPECT_EQ(image.format(), QImage::Format_RGB32) << c.name;
        for (int q = 0; q < 4; ++q) {
            const QRgb pixel = image.pixel(8 + 16 * (q % 2), 8 + 16 * (q / 2));
            const QColor want = c.expected.at(q);
            EXPECT_EQ(qAlpha(pixel), 255) << c.name << " quadrant " << q;
            EXPECT_NEAR(qRed(pixel), want.red(), 8) << c.name << " quadrant " << q;
            EXPECT_NEAR(qGreen(pixel), want.green(), 8) << c.name << " quadrant " << q;
            EXPECT_NEAR(qBlue(pixel), want.blue(), 8) << c.name << " quadrant " << q;
        }
    }
}

TEST(Jpeg, DecodingStopsAtItsLimitsWhileItRunsWhateverTheFileShowsBefore)
{
    // 8,192 x 8,192 grey squares whose brightness scan is repeated: libjpeg reads it without a warning, each scan a
    // pass over a million blocks (about 20 ms). Decoded here with the look at the file's scans left out, as if
    // the file hid them from it: only what the decoder counts and times as it reads holds.
    const ui::PictureBox box {QSize(320, 240), ui::PictureFit::Stretch};
    const QByteArray manyScans = testsupport::repeatedScansJpeg(8192, 8192, 1500);
    const QString tooLong = QStringLiteral("The picture cannot be read: The picture takes too long to be shown.");
    const struct
    {
        const char* what;
        int maxScans, milliseconds;
        QString message;
        qint64 withinMs; // on the clock for the time limit, else of processor time
    } cases[] = {
        // The scan count, read as the scans come (unbounded, the 1,500 scans take about 30 s).
        {"scan cap", ui::MaxPictureScans, 25000,
         QStringLiteral("The picture cannot be read: The picture takes too long to be shown: it has more than 100 "
                        "scans."),
         15000},
        // The time, with no cap on the scans.
        {"time limit", 1000000, 1000, tooLong, 6000},
    };
    for (const auto& c : cases) {
        QElapsedTimer timer;
        timer.start();
        const qint64 cpu = testsupport::threadCpuMs();
        EXPECT_EQ(
            refusal([&] { return ui::detail::decodeJpegEnforcedOnly(manyScans, box, c.maxScans, c.milliseconds); }),
            c.message)
            << c.what;
        // The time limit is the clock's: it ends near its bound on any machine (a guard with room); the scan cap
        // saves the processor's time.
        if (c.milliseconds < 10000)
            EXPECT_LT(timer.elapsed(), c.withinMs) << c.what;
        else
            EXPECT_LT(testsupport::threadCpuMs() - cpu, c.withinMs) << c.what;
    }
    // With the usual limits the file's own scan count refuses it before anything is decoded.
    const qint64 cpu = testsupport::threadCpuMs();
    EXPECT_EQ(refusal([&] { return ui::decodeJpegFor(manyScans, box); }), cases[0].message);
    EXPECT_LT(testsupport::threadCpuMs() - cpu, 1000);

    // Pictures decoded together share one time limit: once it is spent the next is refused without decoding.
    const QByteArray fewScans = testsupport::repeatedScansJpeg(8192, 8192, 12);
    {
        const ui::PictureTimeLimit shared(0);
        EXPECT_EQ(refusal([&] { return ui::decodeJpegFor(fewScans, box); }), tooLong);
    }
    EXPECT_EQ(refusal([&] { return ui::decodeJpegFor(fewScans, box); }), QStringLiteral("decoded 320 x 240"));

    // The decoder's own memory counts while it allocates: a baseline picture 8,192 pixels wide needs row buffers
    // of about a megabyte, more than a limit of 256 KB, though it has no coefficients to store.
    const QByteArray wide = testsupport::baselineJpeg(8192, 64);
    EXPECT_EQ(refusal([&] { return ui::detail::decodeJpegWithStore(wide, {}, 256 * 1024); }),
              QStringLiteral("The picture cannot be read: The picture is too large to be shown."));
    EXPECT_EQ(refusal([&] { return ui::detail::decodeJpegWithStore(wide, {}, 16 * 1024 * 1024); }),
              QStringLiteral("decoded 8192 x 64"));
}

// What a picture file holds besides its pixels (a PNG's text, dates, profiles and Exif data; a JPEG's application
// segments and comments) is left out before the decoders see it, and passed over in a file without being read;
// the pixels are the same, a PNG's transparency and an Adobe JPEG's colours included.
TEST(Jpeg, TextAndOtherAncillaryPartsAreLeftOutAndThePixelsStay)
{
    QImage source = quadrants(QSize(64, 48), QImage::Format_ARGB32, kColours);
    source.setPixel(0, 0, qRgba(0, 0, 0, 0));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "png").write(source));
    }
    QImage palette(64, 48, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(200, 30, 30), qRgb(30, 200, 30)});
    palette.fill(1);
    for (int x = 0; x < 32; ++x)
        palette.setPixel(x, 5, 2);
    palette.setPixel(0, 0, 0);
    QByteArray palettePng;
    {
        QBuffer buffer(&palettePng);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "png").write(palette));
    }
    const QByteArray text = QByteArray("Comment\0", 8) + QByteArray(1 << 20, 'x');
    QByteArray padded = png;
    for (const char* type : {"tEXt", "zTXt", "iTXt", "eXIf", "iCCP", "tIME", "prVt"})
        padded = testsupport::withPngChunk(padded, type, text);
    const QByteArray cmyk = cmykJpeg(quadrants(QSize(64, 48), QImage::Format_RGB32, kColours));
    QByteArray commented = cmyk;
    for (int marker : {0xE1, 0xE2, 0xED, 0xFE})
        commented = testsupport::withJpegSegments(commented, marker, 1 << 20);
    const struct
    {
        const char* what;
        QByteArray bytes, plain; // with the parts, and without
    } cases[] = {
        {"PNG with seven kinds of chunk", padded, png},
        {"palette PNG with text", testsupport::withPngChunk(palettePng, "tEXt", text), palettePng},
        {"Adobe CMYK JPEG with Exif, a profile, Photoshop's data and a comment", commented, cmyk},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QByteArray essentials = ui::pictureEssentials(c.bytes);
        EXPECT_LE(essentials.size(), c.plain.size()) << c.what;
        EXPECT_EQ(ui::decodePictureFor(essentials, {}), ui::decodePictureFor(c.plain, {})) << c.what;
        const QString path = dir.filePath(QStringLiteral("picture"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(ui::readPictureFile(f), essentials) << c.what;
    }
    // Transparency stays, also where a palette's colour gives it.
    EXPECT_EQ(qAlpha(ui::decodePictureFor(ui::pictureEssentials(padded), {}).pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(ui::decodePictureFor(ui::pictureEssentials(cases[1].bytes), {}).pixel(0, 0)), 0);
    // A picture without such parts is the same bytes; bytes of no known kind are given back as they are.
    const QByteArray bare = testsupport::pngBomb(16, 16, 6);
    EXPECT_EQ(ui::pictureEssentials(bare).constData(), bare.constData());
    EXPECT_EQ(ui::pictureEssentials(QByteArray("not a picture")), QByteArray("not a picture"));
    // A JPEG file of large comments is shown in a box: what its comments take is never counted against the picture's
    // budget, which the file's size and the picture's 16 MB of pixels would pass.
    const QString big = dir.filePath(QStringLiteral("comments.jpg"));
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testsupport::withJpegSegments(testsupport::baselineJpeg(2000, 2000), 0xFE, 79LL * 1024 * 1024));
    f.close();
    EXPECT_EQ(ui::loadJpegFor(big, {QSize(1000, 1000), ui::PictureFit::Stretch}).size(), QSize(1000, 1000));
}
