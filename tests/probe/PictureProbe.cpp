// Shows one picture in one of the places the program shows pictures, through that place's own code, and reports
// the process's peak memory: the picture tests run it as a child process, once without a picture and once with
// each picture, so that the difference is what the picture costs.
//
//   vask-picture-probe PLACE [FILE]
//
// PLACE is splash, badge, logo, certificate or answers; without FILE the place shows no picture. The one line on
// standard output reads: maxrss_kb=N ms=N cpu_ms=N shown=WxH|none file=same|changed|none message=TEXT
// (ms on the clock, cpu_ms of the processor's time, which a busy machine does not stretch)
//
// Memory and time are measured from the moment the place starts: the probe's own copy of the picture (read from
// FILE, written to the place's file or database) is released first and the peak reset, so that the peak is what
// the place holds.
#include "app/Splash.h"
#include "app/mn.h"
#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "frame/PrintL3.h"
#include "frame/VCommon.h"
#include "platform/Errors.h"
#include "platform/report/Page.h"
#include "platform/report/Report.h"
#include "platform/ui/Form.h"
#include "platform/ui/ImageBox.h"
#include "platform/ui/Jpeg.h"
#include "platform/ui/Messages.h"
#include "records/InternalCourse.h"
#include "records/TrainHistory.h"
#include "support/CpuTime.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>

namespace {

QByteArray g_picture;
bool g_withPicture = false;
QTemporaryDir g_dir;
QElapsedTimer g_timer;
qint64 g_cpuStart = 0;

// Called once the picture is where the place finds it: from here on the peak is the place's.
void startMeasuring()
{
    // Dropping the probe's own copy first and handing freed heap back with malloc_trim lets
    // resident memory fall before the peak is reset, so the picture bytes read from FILE are not
    // counted against the place.
    g_picture.clear();
    g_picture.squeeze();
    malloc_trim(0);
    // Writing "5" to this Linux file resets the process's peak resident size (VmHWM) to its
    // current size. If that fails the probe stops with code 2, because any figure it printed would
    // include the setup.
    QFile peak(QStringLiteral("/proc/self/clear_refs"));
    if (!peak.open(QIODevice::WriteOnly) || peak.write("5") != 1) {
        std::fprintf(stderr, "cannot reset the peak memory\n");
        std::exit(2);
    }
    peak.close();
    // Both clocks start only after the reset, so ms and cpu_ms cover the place alone.
    g_timer.start();
    g_cpuStart = testsupport::processCpuMs();
}

// The peak resident memory since startMeasuring.
long peakKb()
{
    // A status line such as "VmHWM:    123456 kB" gives "123456" after dropping the six-character
    // label, trimming and taking the first word; -1 means the file or the line was not found.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Any open failure or short write ends the probe with code 2, the same code as a usage error, so a
// half-written picture is never measured.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(2);
    }
}

// A settings file naming the probe's own folders.
std::unique_ptr<CIni> settings(const QString& extra = QString())
{
    // Every place that reads settings finds its badge and bitmap folders inside the temporary
    // folder, and HOME points there too, so nothing outside it is read or written.
    QDir(g_dir.path()).mkpath(QStringLiteral("badge"));
    QDir(g_dir.path()).mkpath(QStringLiteral("bitmaps"));
    qputenv("HOME", QFile::encodeName(g_dir.path()));
    IniFileName = g_dir.path() + QStringLiteral("/VASK.INI");
    writeFile(IniFileName,
              (QStringLiteral("[DataPaths]\nBadgepath=%1/badge\nBitmapPath=%1/bitmaps\n").arg(g_dir.path()) + extra)
                  .toUtf8());
    // The global Ini points into the object the caller owns; each caller sets Ini back to null
    // before its copy is destroyed at return.
    auto ini = std::make_unique<CIni>();
    Ini = ini.get();
    return ini;
}

QString shownSize(const QImage& image)
{
    // A null image reads "none"; otherwise the size reads, for example, "320x240".
    return image.isNull() ? QStringLiteral("none") : QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
}

// Outcome holds what main prints: the shown size, any recorded message, and the state of the
// work-folder file.
struct Outcome
{
    QString shown = QStringLiteral("none");
    QString message;
    // The picture's file in the work folder, for other applications: "same" as the stored bytes, or "changed".
    QString file = QStringLiteral("none");
};

QByteArray digest(const QByteArray& bytes)
{
    // Places that compare a written file keep only this 32-byte SHA-256 of the picture, so the
    // comparison does not hold the picture's bytes while memory is measured.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QString compareFile(const QString& path, const QByteArray& expected)
{
    QFile f(path);
    // A file that cannot be opened reports "none", the same as when no file was expected.
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("none");
    return digest(f.readAll()) == expected ? QStringLiteral("same") : QStringLiteral("changed");
}

Outcome splash()
{
    auto ini = settings();
    // The picture goes into the badge folder under the name the splash window looks for, before
    // measuring starts.
    if (g_withPicture)
        writeFile(Ini->DataPaths.Badgepath + QStringLiteral("TrainBadge.JPG"), g_picture);
    startMeasuring();
    TfrmSplash window;
    const QImage builtIn = window.Image1->image();
    ui::showModeless(&window);
    window.repaint();
    window.grab();
    Outcome outcome;
    // The window counts as showing a picture only if its image's pixel data is no longer the
    // built-in image's. A window that kept its built-in image reports "none".
    if (window.Image1->image().constBits() != builtIn.constBits())
        outcome.shown = shownSize(window.Image1->image());
    Ini = nullptr;
    return outcome;
}

// The main window's first activation for a user of the command line, badging on.
class ProbeMain final : public TfrmMain
{
protected:
    // The empty override means quitting does nothing on this window, so the probe process keeps
    // running past the first activation.
    void QuitProgram() override { }
};

Outcome badge()
{
    testsupport::GlobalDatabase g(testsupport::Backend::SQLite);
    testsupport::TestDatabase& db = g.db();
    // The [Database] section points the program's own connection at the SQLite test database.
    auto ini = settings(QStringLiteral("[Database]\nDBtype=%1\nHost=%2\nDatabase=%3\nUser=%4\n")
                            .arg(db.dbType(), db.host(), db.database(), db.user()));
    db.exec(QStringLiteral("INSERT INTO V_PARM (Company, DBVer) VALUES ('Acme Manufacturing Ltd', 4)"));
    db.exec(QStringLiteral("INSERT INTO M_MODULE_V4 (ModuleID, ModuleName, BADGING) VALUES (3, 'Training', 'Y')"));
    // With a picture the badge row names AcmeBadge.jpg, and that file is written to the badge
    // folder below. Without one the name is an empty string.
    db.exec(QStringLiteral("INSERT INTO M_BADGE (BadgeName, BadgeDescription, BadgeColour, BadgePicture) "
                           "VALUES ('Acme', 'Acme branding', 'Green', ?)"),
            {g_withPicture ? QStringLiteral("AcmeBadge.jpg") : QString()});
    // JSMITH is the user that the command line's /USERID=JSMITH logs on.
    db.exec(QStringLiteral("INSERT INTO V_USER_V4 (TheUserid, ThePassword, DisplayName, SecLvl) VALUES "
                           "('JSMITH', 'SECRET', 'John Smith', 2)"));
    if (g_withPicture)
        writeFile(Ini->DataPaths.Badgepath + QStringLiteral("AcmeBadge.jpg"), g_picture);
    startMeasuring();
    TfrmVCommon common;
    frmVCommon = &common;
    // These flags are set before FormActivate so that activation takes its first-time,
    // logon-needed path.
    FirstActivate = true;
    LogonNeeded = true;
    ProbeMain window;
    const QImage builtIn = window.Image1->image();
    window.CommandLine = {QStringLiteral("training"), QStringLiteral("/USERID=JSMITH")};
    ui::showModeless(&window);
    window.FormActivate();
    window.repaint();
    window.grab();
    Outcome outcome;
    if (window.Image1->image().constBits() != builtIn.constBits())
        outcome.shown = shownSize(window.Image1->image());
    // A disabled Panel1 is reported with the same words the program shows for an unconverted
    // database.
    if (!window.Panel1->isEnabled())
        outcome.message = QStringLiteral("Database not yet converted. Contact VASK.");
    frmVCommon = nullptr;
    Ini = nullptr;
    // Parm is deleted here by hand; in logo a unique_ptr owns it instead.
    delete Parm;
    Parm = nullptr;
    return outcome;
}

Outcome logo()
{
    testsupport::GlobalDatabase g(testsupport::Backend::SQLite);
    auto ini = settings();
    if (g_withPicture)
        writeFile(Ini->DataPaths.BitmapPath + QStringLiteral("logo.pic"), g_picture);
    // PRINT_TITLE 'Y' and the CompanyLogo name make the report header look for logo.pic in the
    // bitmap folder.
    g.db().exec(QStringLiteral("INSERT INTO V_PARM (Company, DBVer, PRINT_TITLE, CompanyLogo) VALUES "
                               "('Acme Manufacturing Ltd', 4, 'Y', ?)"),
                {g_withPicture ? QStringLiteral("logo.pic") : QString()});
    startMeasuring();
    // CParm is built after measuring starts, so its reading of V_PARM counts toward the place.
    auto parm = std::make_unique<CParm>();
    Parm = parm.get();
    TfrmCommon common;
    frmCommon = &common;
    TfrmPrintL3 form;
    Outcome outcome;
    try {
        form.SetupHeader(QStringLiteral("Probe"), QStringLiteral("1"), QString(), QString(), QString(), QString(),
                         QString(), QString(), QString(), QStringLiteral("P"));
        // The first page is prepared and rendered at 96 dots per inch, then searched for the logo
        // primitive. If it is absent, shown stays "none".
        form.QuickRep1->prepare();
        const report::Page& page = form.QuickRep1->pages().at(0);
        report::renderPage(page, 96);
        if (const report::Primitive* picture = page.find(QStringLiteral("QRCompanyLogoP")))
            outcome.shown = shownSize(picture->image);
    } catch (const vask::Error& error) {
        outcome.message = error.message();
    }
    frmCommon = nullptr;
    Parm = nullptr;
    Ini = nullptr;
    return outcome;
}

Outcome certificate()
{
    testsupport::GlobalDatabase g(testsupport::Backend::SQLite);
    WorkFolder = g_dir.path() + QStringLiteral("/");
    TfrmCommon common;
    frmCommon = &common;
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (1, 'Vendor')"));
    g.db().exec(
        QStringLiteral("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle) VALUES (1, 1, 'C')"));
    // Without a picture the certificate column gets a typed null byte array rather than an empty
    // value.
    g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_USER_HISTORY (UserHistoryID, TrainUserID, VenID, VenCourseID, "
                               "FromDate, ToDate, CoursePerc, ImageCertificate) VALUES (10, 'JSMITH', 1, 1, "
                               "'2026/03/19', '2026/03/20', 86, ?)"),
                {g_withPicture ? QVariant(g_picture) : QVariant(QMetaType(QMetaType::QByteArray))});
    const QByteArray stored = digest(g_picture);
    startMeasuring(); // only the database holds it now, as in the program
    TfrmTrainHistory window;
    frmTrainHistory = &window;
    TrainHistoryMode = QStringLiteral("UPDATE");
    TrainHistoryID = 10;
    Outcome outcome;
    // In test mode the queued player runs while the modal window is open, so the size is read from
    // the window as the user would see it.
    ui::ModalRunner::queuePlayer([&](ui::Form*) {
        window.repaint();
        window.grab();
        outcome.shown = shownSize(window.Image1->image());
    });
    ui::showModal(&window);
    // The certificate written to tmp.jpg in the work folder is compared with the digest of the
    // stored bytes.
    if (g_withPicture)
        outcome.file = compareFile(WorkFolder + QStringLiteral("tmp.jpg"), stored);
    // All recorded messages are joined with " | " so that they stay on one field of the output
    // line.
    if (!ui::Messages::recordedTexts().isEmpty())
        outcome.message = ui::Messages::recordedTexts().join(QStringLiteral(" | "));
    frmTrainHistory = nullptr;
    frmCommon = nullptr;
    return outcome;
}

// One question whose four answers each show the picture in a box of 320 x 240.
Outcome answers()
{
    testsupport::GlobalDatabase g(testsupport::Backend::SQLite);
    testsupport::TestDatabase& db = g.db();
    WorkFolder = g_dir.path() + QStringLiteral("/");
    CurrentUserID = QStringLiteral("JSMITH");
    TfrmCommon common;
    frmCommon = &common;
    db.exec(QStringLiteral("INSERT INTO M_TRAINING_INTERNAL_COURSE VALUES (1, 'PIC', 'Pictures', 'About', 'Basic', "
                           "'Induction', 'Safety', 1, 50, 'N', 'Y', 0)"));
    db.exec(QStringLiteral("INSERT INTO M_TRAINING_INTERNAL_QUESTIONS VALUES (1, 1, 'Which?', 1, 'N', 0, 0, 0, 0, 0, "
                           "0, 0, 0, 0, 0, 'Y')"));
    // Answers get IDs 101 to 104. With a picture, each gets a row holding the whole picture, so
    // four copies are shown.
    for (int n = 1; n <= 4; ++n) {
        db.exec(QStringLiteral("INSERT INTO M_TRAINING_INTERNAL_ANSWERS VALUES (?, 1, ?, ?, 240, 320)"),
                {100 + n, n, QStringLiteral("Answer %1").arg(n)});
        if (g_withPicture)
            db.exec(QStringLiteral("INSERT INTO M_TRAINING_INTERNAL_ANSWERS_G (InternalAnswerID, TheFile) "
                                   "VALUES (?, ?)"),
                    {100 + n, g_picture});
    }
    const QByteArray stored = digest(g_picture);
    startMeasuring();
    TfrmInternalCourse window;
    window.setObjectName(QStringLiteral("frmInternalCourse"));
    frmInternalCourse = &window;
    Outcome outcome;
    ui::ModalRunner::queuePlayer([&](ui::Form*) {
        // The player starts the course, paints, reads the first answer's image, then finishes the
        // course so the modal run ends.
        window.StartButton->click();
        window.repaint();
        window.grab();
        outcome.shown = shownSize(window.ImageAns[0]->image());
        window.FinishedButton->click();
    });
    // "PIC" matches the course code inserted above.
    RunInternalCourse(QStringLiteral("PIC"));
    // PIC1_1.jpg is the work-folder file whose contents are compared with the stored picture.
    if (g_withPicture)
        outcome.file = compareFile(WorkFolder + QStringLiteral("PIC1_1.jpg"), stored);
    // When several messages mention a picture, the last one is kept.
    for (const QString& text : ui::Messages::recordedTexts())
        if (text.contains(QStringLiteral("picture"), Qt::CaseInsensitive))
            outcome.message = text;
    frmInternalCourse = nullptr;
    frmCommon = nullptr;
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    // Offscreen drawing is the default so the probe runs without a display; a platform already set
    // by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::ModalRunner::setTestMode(true);
    ui::Messages::startRecording();
    ui::limitPictureReaders();
    // A missing PLACE ends with code 2 before anything is measured.
    if (argc < 2) {
        std::fprintf(stderr, "usage: vask-picture-probe splash|badge|logo|certificate|answers [FILE]\n");
        return 2;
    }
    const QString place = QString::fromLocal8Bit(argv[1]);
    if (argc > 2) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 2;
        }
        g_picture = file.readAll();
        g_withPicture = true;
    }
    // Each place name maps to the function that sets it up and shows it; an unknown name exits
    // with code 2.
    const std::map<QString, std::function<Outcome()>> places {{QStringLiteral("splash"), splash},
                                                              {QStringLiteral("badge"), badge},
                                                              {QStringLiteral("logo"), logo},
                                                              {QStringLiteral("certificate"), certificate},
                                                              {QStringLiteral("answers"), answers}};
    const auto found = places.find(place);
    if (found == places.end()) {
        std::fprintf(stderr, "unknown place %s\n", argv[1]);
        return 2;
    }
    const Outcome outcome = found->second();
    // Elapsed time is read after the place function returns, so it includes destroying that
    // place's window and database.
    const qint64 ms = g_timer.elapsed();
    const qint64 cpuMs = testsupport::processCpuMs() - g_cpuStart;
    QString message = outcome.message;
    // Newlines in the message become spaces so that the output stays one line.
    message.replace(u'\n', u' ');
    std::printf("maxrss_kb=%ld ms=%lld cpu_ms=%lld shown=%s file=%s message=%s\n", peakKb(), ms, cpuMs,
                qPrintable(outcome.shown), qPrintable(outcome.file), qPrintable(message));
    return 0;
}
