// Pictures in RTF as word processors write them: metafiles drawn, the picture for older readers taken where a shape's
// own cannot be drawn, and every picture that cannot be drawn shown as a marked box of its size, named in the log.

#include "platform/richdoc/Metafile.h"
#include "platform/richdoc/RichDocument.h"
#include "platform/ui/Jpeg.h"
#include "support/CpuTime.h"
#include "support/Pictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace richdoc;

namespace {

// The messages of the documents' log while one lives.
class LogRecorder
{
public:
    LogRecorder()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(record);
    }
    ~LogRecorder() { qInstallMessageHandler(m_previous); }
    static QStringList messages() { return s_messages; }

private:
    static void record(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (QLatin1String(context.category) == QLatin1String("vask.documents"))
            s_messages << message;
    }
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

struct Shown
{
    QString text; // the document's text, a picture as [WxH]
    std::vector<QImage> pictures;
    std::vector<QSizeF> sizes;
};

Shown show(const QByteArray& rtf)
{
    Document d;
    Shown shown;
    if (!d.load(rtf)) {
        shown.text = QStringLiteral("refused: ") + d.error();
        return shown;
    }
    QTextDocument* doc = d.textDocument();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b != doc->begin())
            shown.text += u'|';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isImageFormat()) {
                const QTextImageFormat image = f.charFormat().toImageFormat();
                shown.sizes.emplace_back(image.width(), image.height());
                shown.pictures.push_back(
                    doc->resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>());
                shown.text += QStringLiteral("[%1x%2]").arg(qRound(image.width())).arg(qRound(image.height()));
            } else {
                shown.text += f.text();
            }
        }
    }
    return shown;
}

QByteArray pict(const QByteArray& kind, const QByteArray& bytes,
                const QByteArray& size = "\\picwgoal3000\\pichgoal2000")
{
    return "{\\pict\\" + kind + size + " " + bytes.toHex() + "}";
}

QByteArray png(QColor colour)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// A device-independent bitmap as RTF holds it: the header and the rows of a 24-bit picture of one colour.
QByteArray dib(int width, int height, QColor colour)
{
    const int stride = (width * 3 + 3) / 4 * 4;
    QByteArray bytes(40 + stride * height, '\0');
    auto* d = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian<quint32>(40, d);
    qToLittleEndian<qint32>(width, d + 4);
    qToLittleEndian<qint32>(height, d + 8);
    qToLittleEndian<quint16>(1, d + 12);
    qToLittleEndian<quint16>(24, d + 14);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uchar* p = d + 40 + y * stride + x * 3;
            p[0] = uchar(colour.blue());
            p[1] = uchar(colour.green());
            p[2] = uchar(colour.red());
        }
    return bytes;
}

// An enhanced metafile's header record alone: its frame is 6 x 4 cm.
QByteArray emf()
{
    QByteArray bytes(88, '\0');
    auto* d = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian<quint32>(1, d);
    qToLittleEndian<quint32>(88, d + 4);
    qToLittleEndian<qint32>(6000, d + 32);
    qToLittleEndian<qint32>(4000, d + 36);
    qToLittleEndian<quint32>(0x464D4520u, d + 40);
    return bytes;
}

const QRgb Yellow = qRgb(255, 224, 128), Red = qRgb(192, 32, 32), Blank = qRgb(240, 240, 240);

// The colour at a place of the picture given as a fraction of its size.
QRgb at(const QImage& image, double x, double y)
{
    return image.pixel(int(x * (image.width() - 1)), int(y * (image.height() - 1))) | 0xFF000000u;
}

} // namespace

TEST(RtfPictures, AWindowsMetafileIsDrawnAtItsSize)
{
    const QByteArray wmf = testsupport::windowsMetafile();
    LogRecorder log;
    const Shown shown = show("{\\rtf1 Before " + pict("wmetafile8", wmf) + " after\\par}");
    EXPECT_EQ(shown.text, QStringLiteral("Before [200x133] after"));
    ASSERT_EQ(shown.pictures.size(), 1u);
    // Drawn at twice its size on the page, for the printer: the frame, the triangle on the right, the edge's blue.
    const QImage& picture = shown.pictures[0];
    EXPECT_EQ(picture.size(), QSize(400, 267));
    EXPECT_EQ(at(picture, 0.25, 0.3), Yellow);
    EXPECT_EQ(at(picture, 0.8, 0.6), Red);
    EXPECT_EQ(at(picture, 0.5, 0.004), qRgb(0, 0, 128));
    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join(u'\n').toStdString();

    // An embedded object (an equation, a chart) shows the picture of its result, often a metafile; its data is not
    // read.
    EXPECT_EQ(show("{\\rtf1 x{\\object\\objemb\\objw3000\\objh2000{\\*\\objclass Equation.3}{\\*\\objdata 01050000}"
                   "{\\result "
                   + pict("wmetafile8", wmf) + "}}y\\par}")
                  .text,
              QStringLiteral("x[200x133]y"));
    // Without a set size: its own, in hundredths of a millimetre (6 x 4 cm).
    EXPECT_EQ(show("{\\rtf1 " + pict("wmetafile8", wmf, "\\picw6000\\pich4000") + "\\par}").text,
              QStringLiteral("[227x151]"));
    // With the header that places it, as a metafile file has it, too.
    QByteArray placeable(22, '\0');
    auto* h = reinterpret_cast<uchar*>(placeable.data());
    qToLittleEndian<quint32>(0x9AC6CDD7u, h);
    qToLittleEndian<quint16>(3000, h + 10);
    qToLittleEndian<quint16>(2000, h + 12);
    qToLittleEndian<quint16>(1000, h + 14);
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= qFromLittleEndian<quint16>(h + i);
    qToLittleEndian<quint16>(sum, h + 20);
    QString reason;
    const QImage placed = drawWindowsMetafile(placeable + wmf, QSize(60, 40), reason);
    ASSERT_EQ(placed.size(), QSize(60, 40)) << reason.toStdString();
    EXPECT_EQ(at(placed, 0.8, 0.6), Red);
}

// Every picture that cannot be drawn is a marked box of its size where it stood, with the reason in the log; the
// document loads.
TEST(RtfPictures, APictureThatCannotBeDrawnIsAMarkedBoxOfItsSize)
{
    QByteArray damaged = testsupport::windowsMetafile();
    damaged.truncate(40);
    QByteArray garbage = testsupport::windowsMetafile();
    for (qsizetype i = 18; i < garbage.size(); i += 3)
        garbage[i] = char(0xFF);
    const struct
    {
        const char* what;
        QByteArray rtf;
        QString text;
        QString logged;
    } cases[] = {
        {"an enhanced metafile", pict("emfblip", emf()), QStringLiteral("[200x133]"),
         QStringLiteral("enhanced metafile (EMF)) is not drawn: enhanced metafiles are not drawn")},
        {"an enhanced metafile without a set size: its frame", pict("emfblip", emf(), ""), QStringLiteral("[227x151]"),
         QStringLiteral("enhanced metafiles are not drawn")},
        {"a metafile cut short", pict("wmetafile8", damaged), QStringLiteral("[200x133]"),
         QStringLiteral("(Windows metafile) is not drawn: ")},
        {"a metafile of garbage records", pict("wmetafile8", garbage), QStringLiteral("[200x133]"),
         QStringLiteral("(Windows metafile) is not drawn: ")},
        {"not a metafile", pict("wmetafile8", "not a metafile at all"), QStringLiteral("[200x133]"),
         QStringLiteral("it is not a Windows metafile")},
        {"a Macintosh picture", pict("macpict", "0011"), QStringLiteral("[200x133]"),
         QStringLiteral("(macpict) is not drawn: pictures of this kind are not drawn")},
        {"a damaged PNG", pict("pngblip", png(Qt::green).left(60)), QStringLiteral("[200x133]"),
         QStringLiteral("(PNG) is not drawn: its data is damaged")},
    };
    for (const auto& c : cases) {
        LogRecorder log;
        const Shown shown = show("{\\rtf1 Before " + c.rtf + " after\\par}");
        EXPECT_EQ(shown.text, QStringLiteral("Before %1 after").arg(c.text)) << c.what;
        ASSERT_EQ(shown.pictures.size(), 1u) << c.what;
        const QImage& box = shown.pictures[0];
        EXPECT_EQ(at(box, 0.5, 0.2), Blank) << c.what;
        EXPECT_NE(at(box, 0, 0), Blank) << c.what << ": framed";
        ASSERT_EQ(log.messages().size(), 1) << c.what;
        EXPECT_TRUE(log.messages()[0].contains(c.logged)) << c.what << ": " << log.messages()[0].toStdString();
    }
}

// Word writes a shape's picture (\shppict) and one for older readers (\nonshppict, a metafile) after it: the second
// is read only where the first cannot be drawn, and then stands where the first would.
TEST(RtfPictures, ThePictureForOlderReadersStandsInForAShapesPictureThatCannotBeDrawn)
{
    const QByteArray wmf = pict("wmetafile8", testsupport::windowsMetafile());
    const auto shape = [](const QByteArray& picture) { return "{\\*\\shppict" + picture + "}"; };
    const auto older = [](const QByteArray& picture) { return "{\\nonshppict" + picture + "}"; };
    const struct
    {
        const char* what;
        QByteArray rtf;
        QString text;
        QRgb colour; // at the middle of the picture's upper half
        int logged;
    } cases[] = {
        {"an EMF shape with a metafile", shape(pict("emfblip", emf())) + older(wmf), QStringLiteral("a[200x133]b"),
         Yellow, 1},
        {"a PNG shape with a metafile", shape(pict("pngblip", png(Qt::green))) + older(wmf),
         QStringLiteral("a[200x133]b"), qRgb(0, 255, 0), 0},
        {"an EMF shape alone", shape(pict("emfblip", emf())), QStringLiteral("a[200x133]b"), Blank, 1},
        {"an EMF shape whose stand-in cannot be drawn either",
         shape(pict("emfblip", emf())) + older(pict("wmetafile8", "garbage")), QStringLiteral("a[200x133]b"), Blank, 2},
        {"a metafile for older readers alone is not shown", older(wmf), QStringLiteral("ab"), 0, 0},
        {"text between the two: the box stays", shape(pict("emfblip", emf())) + "x" + older(wmf),
         QStringLiteral("a[200x133]xb"), Blank, 1},
    };
    for (const auto& c : cases) {
        LogRecorder log;
        const Shown shown = show("{\\rtf1 a" + c.rtf + "b\\par}");
        EXPECT_EQ(shown.text, c.text) << c.what;
        if (c.colour != 0) {
            ASSERT_EQ(shown.pictures.size(), 1u) << c.what;
            EXPECT_EQ(at(shown.pictures[0], 0.3, 0.2), c.colour) << c.what;
        }
        EXPECT_EQ(log.messages().size(), c.logged) << c.what << ": " << log.messages().join(u'\n').toStdString();
    }
}

TEST(RtfPictures, BitmapsAndPngWithTextChunksAreDrawn)
{
    const Shown bitmap = show("{\\rtf1 " + pict("dibitmap0", dib(30, 20, Qt::blue), "") + "\\par}");
    EXPECT_EQ(bitmap.text, QStringLiteral("[30x20]"));
    ASSERT_EQ(bitmap.pictures.size(), 1u);
    EXPECT_EQ(at(bitmap.pictures[0], 0.5, 0.5), qRgb(0, 0, 255));

    // The text a PNG carries is left out before Qt's reader sees it.
    const QByteArray withText
        = testsupport::withPngChunk(png(Qt::green), "tEXt", QByteArray("Comment\0", 8) + QByteArray(4096, 'x'));
    const Shown picture = show("{\\rtf1 " + pict("pngblip", withText, "") + "\\par}");
    ASSERT_EQ(picture.pictures.size(), 1u);
    EXPECT_EQ(picture.text, QStringLiteral("[30x20]"));
    EXPECT_TRUE(picture.pictures[0].textKeys().isEmpty());
}

// Drawing a metafile ends at its time limit however many records it has left: 3,000 frames of 4 million pixels each
// take about 12 s of the processor to draw.
TEST(RtfPictures, DrawingAMetafileStopsAtItsTimeLimit)
{
    const QByteArray slow = testsupport::windowsMetafile(3000);
    QString reason;
    const qint64 cpu = testsupport::threadCpuMs();
    EXPECT_TRUE(drawWindowsMetafile(slow, QSize(2000, 2000), reason, 200).isNull());
    EXPECT_EQ(reason, QStringLiteral("it takes too long to be drawn"));
    // Processor time, which a busy machine does not stretch: stopped near the limit, not after the drawing.
    EXPECT_LT(testsupport::threadCpuMs() - cpu, 3000);
    EXPECT_FALSE(drawWindowsMetafile(testsupport::windowsMetafile(3), QSize(200, 200), reason, 200).isNull())
        << reason.toStdString();

    // A document's metafiles share the limit (4 s): four slow ones are boxes after it (16 s if each had its own), the
    // document loads.
    const QByteArray four = pict("wmetafile8", testsupport::windowsMetafile(20000)).repeated(4);
    LogRecorder log;
    const qint64 before = testsupport::threadCpuMs();
    const Shown shown = show("{\\rtf1 " + four + "\\par}");
    EXPECT_EQ(shown.text, QStringLiteral("[200x133][200x133][200x133][200x133]"));
    EXPECT_LT(testsupport::threadCpuMs() - before, 2 * MetafileMilliseconds);
    ASSERT_EQ(log.messages().size(), 4);
    for (const QString& message : log.messages())
        EXPECT_TRUE(message.contains(QStringLiteral("it takes too long to be drawn"))) << message.toStdString();
}

// Metafiles damaged anywhere (a fixed series of random bytes written over the records): each document loads, and
// shows the picture drawn or its box.
TEST(RtfPictures, DamagedMetafilesNeverStopTheDocument)
{
    const QByteArray wmf = testsupport::windowsMetafile();
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int drawn = 0, boxes = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray damaged = wmf;
        for (int k = 0, n = 1 + int(next() % 8); k < n; ++k)
            damaged[18 + qsizetype(next() % quint32(damaged.size() - 18))] = char(next());
        LogRecorder log;
        const Shown shown = show("{\\rtf1 a" + pict("wmetafile8", damaged) + "b\\par}");
        ASSERT_EQ(shown.text, QStringLiteral("a[200x133]b")) << "round " << round;
        (log.messages().isEmpty() ? drawn : boxes) += 1;
    }
    // Most damage leaves a picture libwmf can still draw; some does not.
    EXPECT_GT(drawn, 0);
    EXPECT_GT(boxes, 0);
}
