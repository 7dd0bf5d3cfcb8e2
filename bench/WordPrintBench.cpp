// The word-processor print as the user sees it, measured by hand: how long after the click the first sign shows
// (the progress window painted, else the preview or the error message), and when the print ends. One print per
// process, without a database (print flags off), the shipped company templates:
//
//   vask-wordprint-bench FILE [OFFICE [LIMIT_MS]]
//
// OFFICE replaces the office command (a script standing in for a hung office, say); LIMIT_MS the time limit. The
// figures go to stdout on one line: first sign, its kind, the end, the outcome. With VASK_WORDBENCH_SHOTS set to a
// folder, the progress window is pictured there twice (once the time shows, and at a page when the office reports
// pages), and a refusal or failure message once.

#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/Errors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "platform/wordproc/OfficeSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

QString g_shots;
QElapsedTimer g_clock;
qint64 g_firstSign = -1;
QString g_firstKind;

void sign(const char* kind)
{
    if (g_firstSign < 0) {
        g_firstSign = g_clock.elapsed();
        g_firstKind = QString::fromLatin1(kind);
    }
}

// The window's picture under a plain caption bar with its title, as the window manager would draw it.
void shoot(QWidget* window, const QString& name)
{
    if (g_shots.isEmpty())
        return;
    const QPixmap body = window->grab();
    const int bar = 22;
    QImage image(body.width(), body.height() + bar, QImage::Format_RGB32);
    image.fill(QColor(0x1F, 0x4E, 0x79));
    QPainter p(&image);
    p.drawPixmap(0, bar, body);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(6, 0, image.width() - 12, bar), Qt::AlignLeft | Qt::AlignVCenter, window->windowTitle());
    p.end();
    const QString file = g_shots + u'/' + name + QStringLiteral(".png");
    if (!image.save(file))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

// Notes the first painting of the progress window.
class PaintWatch final : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == u"BusyText")
            sign("progress window");
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vask-wordprint-bench FILE [OFFICE [LIMIT_MS]]\n");
        return 2;
    }
    g_shots = qEnvironmentVariable("VASK_WORDBENCH_SHOTS");
    const QString source = QString::fromLocal8Bit(argv[1]);
    if (argc > 2)
        wordproc::OfficeSession::setOfficeProgram(QString::fromLocal8Bit(argv[2]));
    if (argc > 3)
        wordproc::OfficeSession::setTimeout(QString::fromLatin1(argv[3]).toInt());

    QTemporaryDir dir;
    IniFileName = dir.filePath(QStringLiteral("VASK.INI"));
    {
        QFile ini(IniFileName);
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write("[DataPaths]\nBlankTemplate=" VASK_SOURCE_DIR "/db/demo/templates\n");
    }
    Ini = new CIni;
    WorkFolder = dir.path() + u'/';
    // The templates window writes the stored document into the work folder under HEPROC and its type.
    const QString document = WorkFolder + QStringLiteral("HEPROC.") + QFileInfo(source).suffix();
    QFile::copy(source, document);

    // The preview is noted and closed at once; a message box is pictured and answered.
    ui::ModalRunner::setTestMode(true);
    qint64 previewAt = -1;
    ui::ModalRunner::queuePlayer([&](ui::Form*) {
        previewAt = g_clock.elapsed();
        sign("preview");
    });
    QTimer look;
    look.setInterval(50);
    bool timeShot = false;
    bool pageShot = false;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                sign("message");
                shoot(box, QStringLiteral("word-progress-message"));
                box->accept();
            } else if (w->objectName() == u"frmBusy") {
                const auto* text = w->findChild<QLabel*>(QStringLiteral("BusyText"));
                const QString shown = text ? text->text() : QString();
                if (!timeShot && shown.contains(QStringLiteral(" s (given up after "))) {
                    timeShot = true;
                    shoot(w, QStringLiteral("word-progress-window"));
                }
                // A page a third of the way through, so the picture shows the count moving.
                const QStringList words = shown.section(u'\n', 0, 0).split(u' ');
                if (!pageShot && shown.startsWith(QStringLiteral("Laying out page ")) && words.size() >= 6
                    && words[3].toInt() * 3 >= words[5].chopped(3).toInt()) {
                    pageShot = true;
                    shoot(w, QStringLiteral("word-progress-pages"));
                }
            }
        }
    });
    look.start();
    PaintWatch watch;
    app.installEventFilter(&watch);

    QString outcome = QStringLiteral("printed");
    frmCommon = new TfrmCommon;
    g_clock.start();
    try {
        frmCommon->PrintWordDocument(document, QStringLiteral("Lockout Procedure"), QStringLiteral("AAA-BBB-CCC-7"),
                                     QStringLiteral("Quality Department"), QStringLiteral("North Site"), 3,
                                     QStringLiteral("2024/03/05"), QStringLiteral("2024/02/01"),
                                     QStringLiteral("Jane Smith"), QStringLiteral("Adam Jones"), QString(), QString(),
                                     QString(), QString(), QString(), QString(), QStringLiteral("P"),
                                     QStringLiteral("A4"), true);
        if (previewAt < 0)
            outcome = QStringLiteral("refused or told");
    } catch (const vask::Error& e) {
        // As the program's error handler shows it.
        const qint64 at = g_clock.elapsed();
        outcome = QStringLiteral("failed: ") + e.message().section(u'\n', 0, 0);
        ui::Messages::error(e.message());
        if (g_firstSign < 0) {
            g_firstSign = at;
            g_firstKind = QStringLiteral("message");
        }
    }
    const qint64 end = g_clock.elapsed();
    std::printf("first sign %lld ms (%s), end %lld ms, %s\n", static_cast<long long>(g_firstSign),
                qPrintable(g_firstKind), static_cast<long long>(end), qPrintable(outcome));
    return 0;
}
