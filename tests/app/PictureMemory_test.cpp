// Every place that shows a picture (splash, main window badge, print forms' logo, certificate, answer pictures),
// given pictures that once took the program to hundreds of megabytes, each in a child process whose peak memory is
// compared with that of the same place without a picture.
#include "platform/ui/Jpeg.h"
#include "support/Pictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr qint64 BoundKb = 100 * 1024;
// Shown or refused within this much of the processor's time, in every place (the time on the clock is the program's
// own bound, four or five seconds, which a busy machine may reach first: then the picture is refused as taking too
// long, and that is one of the outcomes a case may allow).
constexpr qint64 BoundCpuMs = 10000;

struct ProbeRun
{
    QString place;
    QString picture; // empty: none
    qint64 maxRssKb = -1;
    qint64 ms = -1, cpuMs = -1;
    QString shown, file, message;
};

// Runs the probe for every run, four at a time.
void probe(std::vector<ProbeRun>& runs, const QString& folder)
{
    for (size_t first = 0; first < runs.size(); first += 4) {
        std::vector<std::unique_ptr<QProcess>> batch;
        for (size_t i = first; i < std::min(first + 4, runs.size()); ++i) {
            auto process = std::make_unique<QProcess>();
            QStringList arguments {runs[i].place};
            if (!runs[i].picture.isEmpty())
                arguments << folder + u'/' + runs[i].picture;
            process->start(QStringLiteral(VASK_PICTURE_PROBE), arguments);
            batch.push_back(std::move(process));
        }
        for (size_t k = 0; k < batch.size(); ++k) {
            QProcess& process = *batch[k];
            ProbeRun& run = runs[first + k];
            ASSERT_TRUE(process.waitForFinished(60000)) << run.place.toStdString();
            const QString line = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
            static const QRegularExpression format(
                QStringLiteral("^maxrss_kb=(\\d+) ms=(\\d+) cpu_ms=(\\d+) shown=(\\S+) file=(\\S+) message=(.*)$"));
            const QRegularExpressionMatch m = format.match(line);
            ASSERT_TRUE(m.hasMatch()) << run.place.toStdString() << ": " << line.toStdString() << "\n"
                                      << process.readAllStandardError().toStdString();
            run.maxRssKb = m.captured(1).toLongLong();
            run.ms = m.captured(2).toLongLong();
            run.cpuMs = m.captured(3).toLongLong();
            run.shown = m.captured(4);
            run.file = m.captured(5);
            run.message = m.captured(6);
        }
    }
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

TEST(PictureMemory, EveryPlaceShowsLargePicturesWithinOneHundredMegabytesOrRefusesThem)
{
    QTemporaryDir dir;
    // A small progressive picture, then declaring 8,192 x 8,192 pixels: it once cost 211 MB to refuse.
    QImage small(120, 100, QImage::Format_RGB32);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            small.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, ((x + y) * 11) % 256));
    QByteArray progressiveSmall;
    {
        QBuffer buffer(&progressiveSmall);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(small));
    }
    write(dir.filePath(QStringLiteral("baseline.jpg")), testsupport::baselineJpeg(8192, 8192));
    write(dir.filePath(QStringLiteral("progressive.jpg")), testsupport::progressiveJpeg(8192, 8192));
    write(dir.filePath(QStringLiteral("bomb.png")), testsupport::pngBomb(8000, 8000, 6));
    write(dir.filePath(QStringLiteral("declaring.jpg")), testsupport::withDeclaredSize(progressiveSmall, 8192, 8192));
    // A baseline picture of noise (about 60 MB, under every file limit but the logo's): its bytes held by a place
    // several times over once took it to +304 MB.
    write(dir.filePath(QStringLiteral("noise.jpg")), testsupport::noiseJpeg(8192, 8192, 90));
    // 40,000 scans of the same coefficients (5 MB, valid): decoded for minutes before it was shown.
    write(dir.filePath(QStringLiteral("scans.jpg")), testsupport::repeatedScansJpeg(8192, 8192, 40000));
    // 70 such scans, within the scan cap: over a second a decoding, so that four answers meet their time limit.
    write(dir.filePath(QStringLiteral("slow.jpg")), testsupport::repeatedScansJpeg(8192, 8192, 70));
    // A logo carrying 30 MB of text (Qt's reader once kept it several times over: +201 MB), and a JPEG carrying 20 MB
    // of Exif and comment segments.
    QImage logo(400, 300, QImage::Format_RGB32);
    logo.fill(qRgb(30, 90, 160));
    QByteArray logoPng;
    {
        QBuffer buffer(&logoPng);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&buffer, "png").write(logo));
    }
    write(dir.filePath(QStringLiteral("text.png")),
          testsupport::withPngChunk(logoPng, "tEXt", QByteArray("Comment\0", 8) + QByteArray(30 << 20, 'x')));
    QByteArray commented = testsupport::withJpegSegments(progressiveSmall, 0xE1, 10 << 20);
    write(dir.filePath(QStringLiteral("comments.jpg")), testsupport::withJpegSegments(commented, 0xFE, 10 << 20));

    // What each place shows of each picture: its size, or nothing with a message holding the given words (the
    // splash keeps its built-in picture and says nothing; a logo that cannot be read prints no picture).
    const QString shown = QStringLiteral("shown");
    const QString none = QStringLiteral("none");
    const QString notJpeg = QStringLiteral("not a JPEG picture");
    const QString damaged = QStringLiteral("The picture data is damaged");
    const QString tooLarge = QStringLiteral("The picture cannot be read: The picture is too large to be shown.");
    const QString tooLargeFile = QStringLiteral("is too large to be a picture.");
    const QString scans = QStringLiteral("The picture takes too long to be shown: it has more than 100 scans.");
    const QString any; // shown or refused, within the bounds
    const QString badging = QStringLiteral("Database not yet converted. Contact VASK.");
    const char* pictures[] = {"baseline.jpg", "progressive.jpg", "bomb.png", "declaring.jpg", "noise.jpg",
                              "scans.jpg",    "slow.jpg",        "text.png", "comments.jpg"};
    const struct
    {
        const char* place;
        QString expected[std::size(pictures)]; // "shown", a size, the words of the refusal, or any outcome
    } places[] = {
        {"splash", {shown, shown, none, none, shown, none, any, none, shown}},
        {"badge", {shown, shown, badging, badging, shown, badging, any, badging, shown}},
        {"logo",
         {QStringLiteral("500x500"), QStringLiteral("500x500"), QStringLiteral("500x500"), none, tooLargeFile, scans,
          any, QStringLiteral("400x300"), QStringLiteral("120x100")}},
        {"certificate", {shown, shown, notJpeg, damaged, tooLarge, scans, any, tooLarge, shown}},
        // The four answers' 20 MB pass what an examination keeps.
        {"answers",
         {QStringLiteral("320x240"), QStringLiteral("320x240"), notJpeg, damaged, tooLarge, scans, any, tooLarge,
          tooLarge}},
    };

    std::vector<ProbeRun> runs;
    for (const auto& p : places) {
        for (const char* picture : pictures) {
            if (runs.empty() || runs.back().place != QLatin1String(p.place))
                runs.emplace_back().place = QString::fromLatin1(p.place);
            ProbeRun& run = runs.emplace_back();
            run.place = QString::fromLatin1(p.place);
            run.picture = QString::fromLatin1(picture);
        }
    }
    probe(runs, dir.path());
    if (HasFatalFailure())
        return;

    std::map<QString, qint64> without;
    for (const ProbeRun& run : runs)
        if (run.picture.isEmpty())
            without[run.place] = run.maxRssKb;
    std::printf("%-12s %-16s %10s %8s %8s  %s\n", "place", "picture", "added MB", "ms", "cpu ms", "outcome");
    for (const ProbeRun& run : runs) {
        if (run.picture.isEmpty())
            continue;
        const auto& p = *std::find_if(std::begin(places), std::end(places),
                                      [&](const auto& k) { return run.place == QLatin1String(k.place); });
        const int index = int(std::find_if(std::begin(pictures), std::end(pictures),
                                           [&](const char* k) { return run.picture == QLatin1String(k); })
                              - std::begin(pictures));
        const QString& expected = p.expected[index];
        const qint64 added = run.maxRssKb - without[run.place];
        const std::string what = run.place.toStdString() + ", " + run.picture.toStdString();
        std::printf("%-12s %-16s %10.1f %8lld %8lld  %s %s\n", qPrintable(run.place), qPrintable(run.picture),
                    double(added) / 1024, run.ms, run.cpuMs, qPrintable(run.shown), qPrintable(run.message));
        EXPECT_LE(added, BoundKb) << what;
        EXPECT_LE(run.cpuMs, BoundCpuMs) << what;
        // The program's own time bound (4 s on the clock), reached on a busy machine, refuses a picture it would
        // show: the place then shows none, with the refusal's words or those it says for any picture it cannot show.
        const bool outOfTime = run.ms >= ui::PictureDecodeMilliseconds && run.shown == none
            && (run.message.isEmpty() || run.message.contains(QStringLiteral("The picture takes too long to be shown."))
                || run.message == badging);
        if (expected.isEmpty() || outOfTime) {
            // Either.
        } else if (expected == shown) {
            EXPECT_NE(run.shown, none) << what;
        } else if (expected.contains(u'x') && !expected.contains(u' ')) {
            EXPECT_EQ(run.shown, expected) << what;
        } else {
            EXPECT_EQ(run.shown, none) << what;
            if (expected != none) {
                EXPECT_TRUE(run.message.contains(expected)) << what << ": " << run.message.toStdString();
            }
        }
        // The copy for other applications holds the stored bytes, whatever is shown; a picture too large to be read
        // from the database has none.
        if (run.place == QLatin1String("certificate") || run.place == QLatin1String("answers")) {
            EXPECT_EQ(run.file, expected == tooLarge ? none : QStringLiteral("same")) << what;
        }
    }
}
