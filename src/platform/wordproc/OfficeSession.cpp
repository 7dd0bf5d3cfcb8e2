#include "platform/wordproc/OfficeSession.h"

#include "platform/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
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

// Waits in an event loop that repaints but takes no user input; returns the code the loop was left with.
int waitFor(const std::function<void(QEventLoop&)>& connect, int milliseconds)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(-1); });
    connect(loop);
    timer.start(milliseconds);
    return loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

OfficeSession::OfficeSession(const QString& workFolder)
    : m_workFolder(workFolder)
{
}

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
    m_steps.append(QJsonObject {{QStringLiteral("op"), QStringLiteral("open")},
                                {QStringLiteral("url"), fileUrl(document)},
                                {QStringLiteral("path"), native(document)}});
}

void OfficeSession::addBlock(const char* op, const QString& html, const QString& baseFolder)
{
    const QString name = QString::fromLatin1(op) + QStringLiteral(".html");
    QString base = baseFolder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // The base keeps the template's pictures and links working from the scratch folder.
    const QString page = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><base href=\"%1\"></head>"
                                        "<body>%2</body></html>\n")
                             .arg(fileUrl(base).toHtmlEscaped(), html);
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
    // What the office says goes to a log that outlives the print, so that a failure can be looked into.
    writeFile(logFile(m_workFolder), QByteArray());

    // An office that dies before the document is done has written nothing the next start would trip over: it is
    // started once more, with a fresh profile, and only a second failure is reported.
    for (int start = 1;; ++start) {
        const Attempt attempt = runOnce(dir, start);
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

OfficeSession::Attempt OfficeSession::runOnce(const QString& dir, int start)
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
                           {QStringLiteral("connectSeconds"), qMax(5, settings().timeout / 1000)},
                           {QStringLiteral("steps"), steps}};
    writeFile(jobFile, QJsonDocument(job).toJson());

    QProcess office;
    office.setProgram(settings().office);
    office.setArguments(
        {QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
         QStringLiteral("--norestore"), QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
         QStringLiteral("-env:UserInstallation=") + fileUrl(dir + QStringLiteral("profile-%1").arg(start)),
         QStringLiteral("--accept=pipe,name=%1;urp;StarOffice.ComponentContext").arg(pipe)});
    const QString log = logFile(m_workFolder);
    appendToLog(log,
                QStringLiteral("--- start %1: %2 %3\n")
                    .arg(start)
                    .arg(settings().office, office.arguments().join(QLatin1Char(' ')))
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

    const auto officeFailed = [&office] {
        return office.state() == QProcess::NotRunning
            && (office.exitStatus() != QProcess::NormalExit || office.exitCode() != 0);
    };
    enum { ScriptDone = 0, OfficeEnded = 1, TimedOut = -1 };
    const int outcome = waitFor(
        [&](QEventLoop& loop) {
            QObject::connect(&python, &QProcess::finished, &loop, [&loop] { loop.exit(ScriptDone); });
            QObject::connect(&office, &QProcess::finished, &loop, [&loop] { loop.exit(OfficeEnded); });
        },
        settings().timeout);
    // The office also ends when the script has asked it to quit, a moment before the script itself ends; and when
    // it dies the script reports the step it was on. A script that never reached the office has nothing to report.
    if (outcome == OfficeEnded && python.state() != QProcess::NotRunning
        && (!officeFailed() || python.readAllStandardOutput().contains("connected")))
        waitFor(
            [&](QEventLoop& loop) {
                QObject::connect(&python, &QProcess::finished, &loop, [&loop] { loop.exit(ScriptDone); });
            },
            officeFailed() ? 1500 : 5000);
    const bool endedUnderTheScript = outcome == OfficeEnded && python.state() != QProcess::NotRunning;

    QString failure;
    const QString document
        = m_steps.isEmpty() ? QString() : m_steps.at(0).toObject().value(QStringLiteral("path")).toString();
    QByteArray scriptErrors = python.state() == QProcess::NotRunning ? python.readAllStandardError() : QByteArray();
    if (outcome == TimedOut) {
        failure = QStringLiteral("LibreOffice did not finish the document %1 within %2 seconds.")
                      .arg(document)
                      .arg(settings().timeout / 1000);
    } else if (endedUnderTheScript) {
        failure = office.exitStatus() == QProcess::NormalExit
            ? QStringLiteral("LibreOffice ended unexpectedly (status %1) while working on the document %2.")
                  .arg(office.exitCode())
                  .arg(document)
            : QStringLiteral("LibreOffice ended unexpectedly (signal %1) while working on the document %2.")
                  .arg(office.exitCode())
                  .arg(document);
    } else if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        const QStringList lines = QString::fromUtf8(scriptErrors).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (python.exitStatus() != QProcess::NormalExit)
            failure = QStringLiteral("The word-processor script crashed (signal %1) on the document %2.")
                          .arg(python.exitCode())
                          .arg(document);
        else
            failure = lines.isEmpty()
                ? QStringLiteral("The word-processor script failed (status %1) on the document %2.")
                      .arg(python.exitCode())
                      .arg(document)
                : lines.last().trimmed();
    }

    // The script has asked the office to quit; give it a moment (less after a failure, when the request may not
    // have reached it), then end whatever is left.
    if (office.state() != QProcess::NotRunning)
        waitFor(
            [&](QEventLoop& loop) { QObject::connect(&office, &QProcess::finished, &loop, [&loop] { loop.exit(0); }); },
            failure.isEmpty() ? 10000 : 3000);
    // Died: ended of itself before the script was done with it, or with a crash or a failure status (a script
    // that lost its office fails as well). An office ended by the timeout does not count: it hung, and would again.
    const bool died = outcome != TimedOut && (endedUnderTheScript || officeFailed());
    cleanUp();
    scriptErrors += python.readAllStandardError();
    // The office's own lines first; the script's messages follow in the log.
    const QString output = failure.isEmpty() ? QString() : officeOutput(log, outputFrom);
    if (!scriptErrors.isEmpty())
        appendToLog(log, "--- the word-processor script:\n" + scriptErrors);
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
            if (line.isEmpty() || line.startsWith(QStringLiteral("--- ")))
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
