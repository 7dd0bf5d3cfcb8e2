#include "platform/wordproc/OfficeSession.h"

#include "platform/Errors.h"
#include "platform/ui/Busy.h"
#include "platform/wordproc/Protection.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPen>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <sys/types.h>
#include <unistd.h>

static void initWordprocResources()
{
    Q_INIT_RESOURCE(wordproc);
}

namespace wordproc {

namespace {

struct Settings
{
    QString office = QStringLiteral("soffice");
    QString python = QStringLiteral("/usr/bin/python3");
    int timeout = 120000;
};

Settings& settings()
{
    static Settings s;
    return s;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
}

// Centimetres to the office's 1/100 mm; absent stays absent.
QJsonValue hundredthsOfMm(const std::optional<double>& cm)
{
    if (!cm)
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(static_cast<qint64>(std::llround(*cm * 1000.0)));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw vask::FileError(QStringLiteral("The file %1 cannot be written: %2").arg(native(path), f.errorString()));
}

// The office's settings for a print, written into its fresh profile before it starts: links of a document that is
// not trusted (every stored document) are not followed, and Writer never updates links. Linked pictures, linked
// objects and pictures of web pages are then neither read from the disk nor fetched from the network.
const char* const kProfileSettings = R"XCU(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)XCU";

// The picture that a rich-text INCLUDEPICTURE field is shown as in place of the file it names (the script points
// the field at it): a grey field with a dashed red border and the words, 600 x 200 pixels (about 16 x 5 cm).
QByteArray placeholderPicture()
{
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(QColor(0xEE, 0xEE, 0xEE));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0xC0, 0x00, 0x00), 6, Qt::DashLine);
    p.setPen(pen);
    p.drawRect(QRectF(3, 3, 594, 194));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(34);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Linked picture not printed"));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Whether the system lets this user start a program without network (a network namespace of its own, through a
// user namespace); asked once.
bool privateNetworkWorks()
{
    static const bool works = [] {
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            return false;
        QProcess probe;
        probe.start(QStringLiteral("unshare"),
                    {QStringLiteral("--net"), QStringLiteral("--map-current-user"), QStringLiteral("true")});
        return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }();
    return works;
}

// Ends a process and everything it started (the office runs in a process group of its own).
void killGroup(qint64 groupId)
{
    if (groupId > 0)
        ::kill(-static_cast<pid_t>(groupId), SIGKILL);
}

void stop(QProcess& process, qint64 groupId)
{
    killGroup(groupId);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Waits until done() holds or the deadline passes, in an event loop that repaints and lets the program's own timers
// run but takes no user input (so no second print can start); done() is looked at whenever one of the processes
// ends, and every few hundredths of a second, when tick() is called as well. The deadline is looked at on the same
// beat, so it holds whatever else the loop handles. True when done() held.
bool waitUntil(const std::function<bool()>& done, const QDeadlineTimer& deadline, const std::function<void()>& tick,
               std::initializer_list<QProcess*> processes)
{
    if (done())
        return true;
    bool held = false;
    QEventLoop loop;
    const auto look = [&] {
        if (done()) {
            held = true;
            loop.quit();
        } else if (deadline.hasExpired()) {
            loop.quit();
        } else {
            tick();
        }
    };
    QTimer beat;
    beat.setInterval(40);
    QObject::connect(&beat, &QTimer::timeout, &loop, look);
    for (QProcess* process : processes)
        QObject::connect(process, &QProcess::finished, &loop, look);
    beat.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return held;
}

} // namespace

// What the progress window says while the office works: the step it is on and, after the first second, the time
// spent against the time allowed, so an office that does not answer is plain to see long before it is given up.
class OfficeSession::Progress final
{
public:
    explicit Progress(int limitMs)
        : m_busy(QStringLiteral("Loading the document"))
        , m_limitSeconds(limitMs / 1000)
    {
        m_clock.start();
    }
    void step(const QString& text)
    {
        m_step = text;
        show();
    }
    QString stepText() const { return m_step; }
    // Keeps the time shown up to date.
    void tick()
    {
        if (m_busy.due() && m_clock.elapsed() / 1000 != m_shownSeconds)
            show();
    }
    // One line of the script's account of its work.
    void scriptSaid(const QByteArray& line)
    {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.value(0) == "step") {
            const QByteArray op = words.value(1);
            if (op == "open")
                step(QStringLiteral("Opening the document..."));
            else if (op == "header" || op == "footer")
                step(QStringLiteral("Putting in the company header and footer..."));
            else if (op == "layout")
                step(QStringLiteral("Setting up the pages..."));
            else if (op == "pdf")
                step(QStringLiteral("Laying out the pages..."));
        } else if (words.value(0) == "progress" && words.size() == 4) {
            const qint64 done = words.at(2).toLongLong();
            const qint64 total = words.at(3).toLongLong();
            if (total <= 0)
                return;
            if (words.at(1) == "load")
                step(QStringLiteral("Opening the document... %1%").arg(qBound(qint64(0), done * 100 / total, qint64(100))));
            else if (words.at(1) == "pages")
                step(QStringLiteral("Laying out page %1 of %2...").arg(qMin(done + 1, total)).arg(total));
        }
    }

private:
    void show()
    {
        const qint64 ms = m_clock.elapsed();
        m_shownSeconds = ms / 1000;
        QString text = m_step;
        if (m_shownSeconds >= 1)
            text += QStringLiteral("\n%1 s (given up after %2 s)").arg(m_shownSeconds).arg(m_limitSeconds);
        m_busy.showAtOnce(text);
    }

    ui::Busy m_busy;
    QElapsedTimer m_clock;
    int m_limitSeconds;
    QString m_step;
    qint64 m_shownSeconds = -1;
};

OfficeSession::OfficeSession(const QString& workFolder)
    : m_workFolder(workFolder)
{
}

OfficeSession::~OfficeSession() = default;

void OfficeSession::setOfficeProgram(const QString& program)
{
    settings().office = program;
}

void OfficeSession::setPythonProgram(const QString& program)
{
    settings().python = program;
}

void OfficeSession::setTimeout(int milliseconds)
{
    settings().timeout = milliseconds;
}

void OfficeSession::open(const QString& document)
{
    // The script names the document as the user knows it, never by the scratch copy it is opened from.
    m_steps.append(QJsonObject {{QStringLiteral("op"), QStringLiteral("open")},
                                {QStringLiteral("url"), fileUrl(document)},
                                {QStringLiteral("document"), theDocument()}});
}

void OfficeSession::addBlock(const char* op, const QString& html, const QString& baseFolder)
{
    const QString name = QString::fromLatin1(op) + QStringLiteral(".html");
    QString base = baseFolder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // The base keeps the template's pictures and links working from the scratch folder.
    // The template's pictures go into the page itself: the office follows no link of the document it prints.
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><base href=\"%1\"></head>"
                                        "<body>%2</body></html>\n")
                             .arg(fileUrl(base).toHtmlEscaped(), embedPictures(html, base));
    m_fragments.append({name, page});
    m_steps.append(QJsonObject {{QStringLiteral("op"), QString::fromLatin1(op)}, {QStringLiteral("file"), name}});
}

void OfficeSession::replaceHeader(const QString& html, const QString& baseFolder)
{
    addBlock("header", html, baseFolder);
}

void OfficeSession::replaceFooter(const QString& html, const QString& baseFolder)
{
    addBlock("footer", html, baseFolder);
}

void OfficeSession::setPageLayout(const PageLayout& layout)
{
    m_steps.append(QJsonObject {{QStringLiteral("op"), QStringLiteral("layout")},
                                {QStringLiteral("landscape"), layout.landscape},
                                {QStringLiteral("right"), hundredthsOfMm(layout.right)},
                                {QStringLiteral("left"), hundredthsOfMm(layout.left)},
                                {QStringLiteral("bottom"), hundredthsOfMm(layout.bottom)},
                                {QStringLiteral("top"), hundredthsOfMm(layout.top)},
                                {QStringLiteral("headerDistance"), hundredthsOfMm(layout.headerDistance)},
                                {QStringLiteral("footerDistance"), hundredthsOfMm(layout.footerDistance)}});
}

void OfficeSession::exportPdf(const QString& pdfFile)
{
    m_pdfFile = pdfFile;
    m_steps.append(
        QJsonObject {{QStringLiteral("op"), QStringLiteral("pdf")}, {QStringLiteral("url"), fileUrl(pdfFile)}});
}

void OfficeSession::run()
{
    initWordprocResources();
    // The office takes seconds to start: the progress window says so before anything else is done. The time limit
    // holds for the whole job, a second start included.
    Progress progress(settings().timeout);
    progress.step(QStringLiteral("Starting the word processor..."));
    const QDeadlineTimer deadline(settings().timeout);

    // Scratch folder in the private work folder: the office profile, the script, the job and the fragments.
    QTemporaryDir scratch(m_workFolder + QStringLiteral("wordproc-XXXXXX"));
    if (!scratch.isValid())
        throw vask::FileError(
            QStringLiteral("No scratch folder can be made in %1: %2").arg(native(m_workFolder), scratch.errorString()));
    const QString dir = scratch.path() + QLatin1Char('/');

    QFile script(QStringLiteral(":/wordproc/layout_document.py"));
    if (!script.open(QIODevice::ReadOnly))
        throw vask::FileError(QStringLiteral("The word-processor script is missing from the program."));
    writeFile(dir + QStringLiteral("layout_document.py"), script.readAll());
    for (auto& [name, page] : m_fragments)
        writeFile(dir + name, page.toUtf8());
    writeFile(dir + QStringLiteral("linked-picture.png"), placeholderPicture());
    // What the office says goes to a log that outlives the print, so that a failure can be looked into.
    writeFile(logFile(m_workFolder), QByteArray());

    // An office that dies before the document is done has written nothing the next start would trip over: it is
    // started once more, with a fresh profile, and only a second failure is reported.
    for (int start = 1;; ++start) {
        if (start > 1)
            progress.step(QStringLiteral("Starting the word processor again..."));
        const Attempt attempt = runOnce(dir, start, deadline, progress);
        if (attempt.passwordAsked)
            throw ProtectedDocument(protectedMessage(m_name));
        if (attempt.failure.isEmpty())
            return;
        if (!attempt.officeDied || start == 2)
            throw vask::Error(attempt.failure);
        if (!m_pdfFile.isEmpty())
            QFile::remove(m_pdfFile);
    }
}

QString OfficeSession::logFile(const QString& workFolder)
{
    return workFolder + QStringLiteral("LibreOffice.log");
}

OfficeSession::Attempt OfficeSession::runOnce(const QString& dir, int start, const QDeadlineTimer& deadline,
                                              Progress& progress)
{
    QJsonArray steps;
    for (const QJsonValue& v : std::as_const(m_steps)) {
        QJsonObject step = v.toObject();
        if (step.contains(QStringLiteral("file")))
            step.insert(QStringLiteral("url"), fileUrl(dir + step.take(QStringLiteral("file")).toString()));
        steps.append(step);
    }
    // A pipe name of this process, session and start: the office of another program or user, or a dead office of
    // an earlier start, is never reached.
    const QString pipe = QStringLiteral("vask-wordproc-%1-%2-%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QFileInfo(QDir(dir).absolutePath()).fileName())
                             .arg(start);
    const QString jobFile = dir + QStringLiteral("job-%1.json").arg(start);
    const QJsonObject job {{QStringLiteral("pipe"), pipe},
                           // The program's limit ends the job; the script's own is only for a script left alone.
                           {QStringLiteral("connectSeconds"), deadline.remainingTime() / 1000 + 5},
                           {QStringLiteral("steps"), steps}};
    writeFile(jobFile, QJsonDocument(job).toJson());
    const QString profile = dir + QStringLiteral("profile-%1").arg(start);
    if (!QDir().mkpath(profile + QStringLiteral("/user")))
        throw vask::FileError(QStringLiteral("No office profile can be made in %1.").arg(native(profile)));
    writeFile(profile + QStringLiteral("/user/registrymodifications.xcu"), QByteArray(kProfileSettings));

    // The office program must be there before it is started inside the network namespace (which would start and
    // then fail with a status of its own).
    const QString officeProgram = settings().office.contains(QLatin1Char('/'))
        ? settings().office
        : QStandardPaths::findExecutable(settings().office);
    if (officeProgram.isEmpty() || !QFileInfo(officeProgram).isExecutable())
        throw vask::Error(QStringLiteral("LibreOffice cannot be started (%1): no such program. Is LibreOffice Writer "
                                         "installed?")
                              .arg(settings().office));
    QStringList arguments {QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
                           QStringLiteral("--norestore"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
                           QStringLiteral("-env:UserInstallation=") + fileUrl(profile),
                           QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe)};
    QProcess office;
    const QString log = logFile(m_workFolder);
    if (privateNetworkWorks()) {
        // No network at all for the office (not even the loopback): whatever a document links to by address, and
        // whichever reader of the office would follow it, there is nothing to fetch it from. The script reaches
        // the office through its pipe, a socket in the file system.
        office.setProgram(QStringLiteral("unshare"));
        arguments = QStringList {QStringLiteral("--net"), QStringLiteral("--map-current-user"), officeProgram} + arguments;
    } else {
        office.setProgram(officeProgram);
        appendToLog(log, "--- the system allows no private network namespace (unshare --net): the office runs with "
                         "the network, its own blocking of links alone keeps documents from fetching\n");
    }
    office.setArguments(arguments);
    appendToLog(log,
                QStringLiteral("--- start %1: %2 %3\n")
                    .arg(start)
                    .arg(office.program(), office.arguments().join(QLatin1Char(' ')))
                    .toUtf8());
    const qint64 outputFrom = QFileInfo(log).size();
    office.setProcessChannelMode(QProcess::MergedChannels);
    office.setStandardOutputFile(log, QIODevice::Append);
    // Its own process group, so the office and whatever it starts can be ended together.
    office.setChildProcessModifier([] { ::setsid(); });

    QProcess python;
    python.setProgram(settings().python);
    python.setArguments({dir + QStringLiteral("layout_document.py"), jobFile});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("PYTHONHOME"));
    env.remove(QStringLiteral("PYTHONPATH"));
    python.setProcessEnvironment(env);

    qint64 officeGroup = 0;
    const auto cleanUp = [&] {
        stop(python, 0);
        stop(office, officeGroup);
    };

    office.start();
    if (!office.waitForStarted(10000)) {
        const QString why = office.errorString();
        cleanUp();
        throw vask::Error(QStringLiteral("LibreOffice cannot be started (%1): %2. Is LibreOffice Writer installed?")
                              .arg(settings().office, why));
    }
    officeGroup = office.processId();

    python.start();
    if (!python.waitForStarted(10000)) {
        const QString why = python.errorString();
        cleanUp();
        throw vask::Error(
            QStringLiteral("The word-processor script cannot be run with %1: %2").arg(settings().python, why));
    }

    // The script tells how far it has come, a line at a time; the window shows it and the time spent.
    bool connected = false;
    bool passwordAsked = false;
    const auto readScript = [&] {
        while (python.canReadLine()) {
            const QByteArray line = python.readLine();
            if (line.trimmed() == "connected")
                connected = true;
            if (line.trimmed() == "protected")
                passwordAsked = true;
            progress.scriptSaid(line);
        }
    };
    const auto tick = [&] {
        readScript();
        progress.tick();
    };

    // The waits for an ending process go no further than the job's limit either.
    const auto withinLimit = [&deadline](qint64 ms) {
        return QDeadlineTimer(std::clamp<qint64>(deadline.remainingTime(), 0, ms));
    };
    const auto officeFailed = [&office] {
        return office.state() == QProcess::NotRunning
            && (office.exitStatus() != QProcess::NormalExit || office.exitCode() != 0);
    };
    enum class Outcome { ScriptDone, OfficeEnded, TimedOut };
    Outcome outcome = Outcome::TimedOut;
    const auto ended = [](const QProcess& process) { return process.state() == QProcess::NotRunning; };
    waitUntil(
        [&] {
            if (ended(python))
                outcome = Outcome::ScriptDone;
            else if (ended(office))
                outcome = Outcome::OfficeEnded;
            return outcome != Outcome::TimedOut;
        },
        deadline, tick, {&python, &office});
    readScript();
    // The office also ends when the script has asked it to quit, a moment before the script itself ends; and when
    // it dies the script reports the step it was on. A script that never reached the office has nothing to report.
    if (outcome == Outcome::OfficeEnded && !ended(python) && (!officeFailed() || connected))
        waitUntil([&] { return ended(python); }, withinLimit(officeFailed() ? 1500 : 5000), tick, {&python});
    readScript();
    const bool endedUnderTheScript = outcome == Outcome::OfficeEnded && !ended(python);

    QString failure;
    const QString document = theDocument();
    QByteArray scriptErrors = python.state() == QProcess::NotRunning ? python.readAllStandardError() : QByteArray();
    if (outcome == Outcome::TimedOut) {
        // Said as the user sees it: whether the office never came up, or where in the document it stopped.
        const int seconds = settings().timeout / 1000;
        if (!connected)
            failure = QStringLiteral("LibreOffice did not start within %1 seconds and was stopped: %2 "
                                     "was not printed.")
                          .arg(seconds)
                          .arg(document);
        else
            failure = QStringLiteral("LibreOffice did not finish %1 within %2 seconds and was stopped "
                                     "(at: %3).")
                          .arg(document)
                          .arg(seconds)
                          .arg(progress.stepText().remove(QStringLiteral("...")));
    } else if (endedUnderTheScript) {
        failure = office.exitStatus() == QProcess::NormalExit
            ? QStringLiteral("LibreOffice ended unexpectedly (status %1) while working on %2.")
                  .arg(office.exitCode())
                  .arg(document)
            : QStringLiteral("LibreOffice ended unexpectedly (signal %1) while working on %2.")
                  .arg(office.exitCode())
                  .arg(document);
    } else if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        const QStringList lines = QString::fromUtf8(scriptErrors).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (python.exitStatus() != QProcess::NormalExit)
            failure = QStringLiteral("The word-processor script crashed (signal %1) on %2.")
                          .arg(python.exitCode())
                          .arg(document);
        else
            failure = lines.isEmpty()
                ? QStringLiteral("The word-processor script failed (status %1) on %2.")
                      .arg(python.exitCode())
                      .arg(document)
                : lines.last().trimmed();
    }

    // The script has asked the office to quit; give it a moment (less after a failure, when the request may not
    // have reached it), then end whatever is left. An office that hung is ended at once: it would not quit.
    if (outcome != Outcome::TimedOut && !ended(office)) {
        if (failure.isEmpty())
            progress.step(QStringLiteral("Closing the word processor..."));
        waitUntil([&] { return ended(office); }, withinLimit(failure.isEmpty() ? 10000 : 3000), tick, {&office});
    }
    // Died: ended of itself before the script was done with it, or with a crash or a failure status (a script
    // that lost its office fails as well). An office ended by the timeout does not count: it hung, and would again.
    const bool died = outcome != Outcome::TimedOut && (endedUnderTheScript || officeFailed());
    cleanUp();
    scriptErrors += python.readAllStandardError();
    // The office's own lines first; the script's messages follow in the log.
    const QString output = failure.isEmpty() ? QString() : officeOutput(log, outputFrom);
    if (!scriptErrors.isEmpty())
        appendToLog(log, "--- the word-processor script:\n" + scriptErrors);
    if (passwordAsked)
        return {QString(), false, true};
    if (failure.isEmpty())
        return {};
    return {failure + output, died};
}

void OfficeSession::appendToLog(const QString& log, const QByteArray& text)
{
    QFile f(log);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(text.endsWith('\n') ? text : text + '\n');
}

bool OfficeSession::isRoutineOutput(const QString& line)
{
    // What the office says on every start of a machine without Java or with a font set-up it finds fault with; it
    // prints all the same and says nothing of a failure.
    static const QRegularExpression routine(
        QStringLiteral(R"(^(Warning: failed to launch javaldx\b|javaldx(: | failed)|Fontconfig (warning|error): ))"
                       R"(|^\(soffice(\.bin)?:\d+\): dconf-WARNING\b)"));
    return routine.match(line).hasMatch();
}

QString OfficeSession::officeOutput(const QString& log, qint64 from)
{
    QFile f(log);
    QStringList last;
    if (f.open(QIODevice::ReadOnly) && f.seek(from)) {
        // The end of the output is what tells why; a runaway output is not read whole.
        const qint64 tail = 64 * 1024;
        if (f.size() - from > tail)
            f.seek(f.size() - tail);
        const QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
        for (auto it = lines.crbegin(); it != lines.crend() && last.size() < 3; ++it) {
            const QString line = it->trimmed();
            if (line.isEmpty() || line.startsWith(QStringLiteral("--- ")) || isRoutineOutput(line))
                continue;
            last.prepend(line.size() > 300 ? line.left(300) + QStringLiteral("...") : line);
        }
    }
    QString text;
    if (!last.isEmpty())
        text += QStringLiteral("\nLibreOffice's last output:\n") + last.join(QLatin1Char('\n'));
    return text + QStringLiteral("\nIts whole output is kept in %1.").arg(native(log));
}

} // namespace wordproc
