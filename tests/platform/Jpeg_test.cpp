#include "platform/Errors.h"
#include "platform/ui/Jpeg.h"
#include "support/TestDb.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray demoPicture(const char* name)
{
    QFile f(testsupport::sourceDir() + QStringLiteral("/db/demo/images/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// The same JPEG declaring another size in its frame header: its data ends long before that many rows.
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
    ADD_FAILURE() << "no frame header";
    return jpeg;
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

// A small PNG whose header declares another size (its checksum made to match).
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

TEST(Jpeg, PicturesThatDeclareMoreThanTheyHoldAreRefusedAsDamaged)
{
    // Each of these once made the loader allocate the declared size (up to 17 GB) before reading a pixel.
    const QByteArray blue = demoPicture("answer-blue.jpg");
    const QByteArray certificate = demoPicture("certificate.jpg");
    const struct
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"the 200-byte bomb", bomb()},
        {"the demo picture patched to 30,000 x 30,000", withDeclaredSize(blue, 30000, 30000)},
        {"the demo picture patched to 65,500 x 65,500", withDeclaredSize(blue, 65500, 65500)},
        // Within the budget: refused at the first row its data lacks.
        {"the demo picture patched to 8,000 x 8,000", withDeclaredSize(blue, 8000, 8000)},
        {"a certificate cut in half", certificate.left(certificate.size() / 2)},
    };
    ASSERT_EQ(cases[0].bytes.size(), 200);
    for (const auto& c : cases) {
        const QString message = refusal([&] { return ui::decodeJpeg(c.bytes); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("The picture cannot be read: The picture data is damaged")))
            << c.what << ": " << message.toStdString();
    }
    // The untouched pictures still decode.
    EXPECT_EQ(ui::decodeJpeg(blue).size(), QSize(160, 120));
    EXPECT_EQ(ui::decodeJpeg(certificate).size(), QSize(640, 450));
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
    const QString message = refusal([&] { return ui::loadJpeg(file); });
    EXPECT_TRUE(message.contains(QStringLiteral("The picture data is damaged"))) << message.toStdString();
    EXPECT_TRUE(message.contains(file)) << message.toStdString();

    // Other kinds (the print forms' logo) through Qt's readers, refused by the size their header declares.
    EXPECT_EQ(refusal([] { return ui::decodePicture(pngDeclaring(8, 8)); }), QStringLiteral("decoded 8 x 8"));
    const QString png = refusal([] { return ui::decodePicture(pngDeclaring(30000, 30000)); });
    EXPECT_TRUE(png.startsWith(QStringLiteral("The picture cannot be read: The picture data is damaged")))
        << png.toStdString();
    EXPECT_TRUE(refusal([] { return ui::decodePicture(bomb()); }).contains(QStringLiteral("damaged")));
    EXPECT_EQ(refusal([] { return ui::decodePicture(demoPicture("logo.jpg")); }), QStringLiteral("decoded 240 x 80"));
    EXPECT_EQ(refusal([] { return ui::decodePicture(QByteArray("not a picture at all")); }),
              QStringLiteral("The picture cannot be read: It is not a picture the program can show."));
}
