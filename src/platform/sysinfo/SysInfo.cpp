/*
 * Gathers facts about the machine and the session as strings for a MachineFacts record whose
 * fields follow a Windows desktop's settings. It reads /proc files, uname, sysconf, the passwd
 * database, and Qt's screen, locale and time zone. Any value that cannot be had becomes "n/a". The
 * parsers take text rather than paths, so they can be fed any string. Also produces sorted printer
 * names from a replaceable source, unique temporary file names and the raw environment.
 */
#include "platform/sysinfo/SysInfo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QTimeZone>
#include <algorithm>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

// POSIX defines environ but declares it in no standard header; environmentStrings walks it.
extern char** environ;

namespace sysinfo {

namespace {

// This stays empty until setPrinterSource sets it; while it is empty, allPrinters asks Qt instead.
std::function<QStringList()>& printerSource()
{
    static std::function<QStringList()> source;
    return source;
}

// An unreadable file yields an empty string, which the parsers treat as nothing found.
QString readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

QString currentUser()
{
    // The effective user's passwd entry comes first, USER second, and "n/a" last.
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? notAvailable() : user;
}

// For example, English with territory United States gives "English (United States)", and the C
// locale gives just "C".
QString languageName(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return QStringLiteral("C");
    QString name = QLocale::languageToString(locale.language());
    if (locale.territory() != QLocale::AnyTerritory)
        name += QStringLiteral(" (") + QLocale::territoryToString(locale.territory()) + u')';
    return name;
}

QString orNotAvailable(const QString& value)
{
    return value.isEmpty() ? notAvailable() : value;
}

} // namespace

QString notAvailable()
{
    return QStringLiteral("n/a");
}

// Every "Key: number" line goes into kb, with values left in kB; a repeated key keeps its last
// value.
MemoryFacts parseMeminfo(const QString& meminfo)
{
    QHash<QString, qint64> kb;
    static const QRegularExpression line(QStringLiteral("^(\\w+):\\s+(\\d+)"), QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(meminfo); it.hasNext();) {
        const auto m = it.next();
        kb.insert(m.captured(1), m.captured(2).toLongLong());
    }
    MemoryFacts facts;
    const QString na = notAvailable();
    // Every field starts as "n/a", so a key absent from the text leaves its field that way.
    facts.MemoryLoaded = facts.MemPhysTotal = facts.MemPhysFree = facts.MemVirtTotal = facts.MemVirtFree
        = facts.MemPageTotal = facts.MemPageFree = na;
    auto number = [&](const char* key) {
        const QString k = QString::fromLatin1(key);
        return kb.contains(k) ? QString::number(kb.value(k)) : na;
    };
    // For example, MemTotal 8000000 and MemAvailable 2000000 give MemoryLoaded
    // (6000000*100/8000000) = "75 %"; the total > 0 test keeps a zero total from dividing.
    if (kb.contains(QStringLiteral("MemTotal"))) {
        const qint64 total = kb.value(QStringLiteral("MemTotal"));
        // Older kernels lack MemAvailable; free memory is then the best measure there is.
        const qint64 available = kb.contains(QStringLiteral("MemAvailable")) ? kb.value(QStringLiteral("MemAvailable"))
                                                                             : kb.value(QStringLiteral("MemFree"));
        facts.MemPhysTotal = QString::number(total);
        facts.MemPhysFree = QString::number(available);
        if (total > 0)
            facts.MemoryLoaded = QString::number((total - available) * 100 / total) + QStringLiteral(" %");
    }
    facts.MemPageTotal = number("SwapTotal");
    facts.MemPageFree = number("SwapFree");
    // Committed_AS can exceed CommitLimit, so free is clamped: a limit of 10000 with 12000
    // committed gives "0".
    if (kb.contains(QStringLiteral("CommitLimit"))) {
        const qint64 limit = kb.value(QStringLiteral("CommitLimit"));
        facts.MemVirtTotal = QString::number(limit);
        if (kb.contains(QStringLiteral("Committed_AS")))
            facts.MemVirtFree = QString::number(std::max<qint64>(0, limit - kb.value(QStringLiteral("Committed_AS"))));
    }
    return facts;
}

// For example, "#1 SMP ..." gives "1"; text not starting with '#' and digits gives "n/a".
QString parseBuildNumber(const QString& kernelVersion)
{
    static const QRegularExpression build(QStringLiteral("^#(\\d+)"));
    const auto m = build.match(kernelVersion.trimmed());
    return m.hasMatch() ? m.captured(1) : notAvailable();
}

// Only the first "model name" line counts; without one the result is empty and readMachineFacts
// falls back to Qt's architecture name.
QString parseProcessorType(const QString& cpuinfo)
{
    static const QRegularExpression model(QStringLiteral("^model name\\s*:\\s*(.*)$"),
                                          QRegularExpression::MultilineOption);
    const auto m = model.match(cpuinfo);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

MachineFacts readMachineFacts()
{
    MachineFacts f;
    const QString na = notAvailable();
    f.Memory = parseMeminfo(readTextFile(QStringLiteral("/proc/meminfo")));

    utsname names {};
    const bool haveNames = uname(&names) == 0;
    f.Platform = haveNames ? QString::fromLocal8Bit(names.sysname) : QSysInfo::kernelType();
    // sysconf gives -1 on failure; the max reports at least one processor.
    f.ProcessorNumber = QString::number(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    f.ProcessorType = parseProcessorType(readTextFile(QStringLiteral("/proc/cpuinfo")));
    if (f.ProcessorType.isEmpty())
        f.ProcessorType = QSysInfo::currentCpuArchitecture();

    f.ScreenHeight = f.ScreenWidth = f.ScreenPPi = f.ColorDepth = na;
    // Without a primary screen the four screen fields stay "n/a".
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        f.ScreenHeight = QString::number(screen->geometry().height());
        f.ScreenWidth = QString::number(screen->geometry().width());
        f.ScreenPPi = QString::number(qRound(screen->logicalDotsPerInch()));
        f.ColorDepth = QString::number(screen->depth());
    }
    // Settings of the Windows desktop that have no counterpart here.
    f.ScreenSaverDelay = f.KeyboardSpeed = f.KeyboardDelay = f.FreeGdiRes = f.FreeSysRes = na;
    // capsLockOn gives false, shown here as OFF, when no X display connection can be opened.
    f.CapsLockState = capsLockOn() ? QStringLiteral("ON") : QStringLiteral("OFF");

    const QLocale locale = QLocale::system();
    f.LocaleShortTimeFormat = locale.timeFormat(QLocale::ShortFormat);
    f.LocaleShortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    f.LocaleLongDateFormat = locale.dateFormat(QLocale::LongFormat);
    f.LocaleCurrencySymbol = orNotAvailable(locale.currencySymbol());
    f.DefaultLanguageString = languageName(locale);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    f.TimeZone = orNotAvailable(QString::fromUtf8(zone.id()));
    // The bias of standard time, as a Windows machine states it: universal time minus local time.
    f.TimeZoneDiff = QString::number(-zone.standardTimeOffset(QDateTime::currentDateTimeUtc()) / 60);

    f.VersionWIN = QSysInfo::prettyProductName();
    if (haveNames)
        f.VersionWIN += QStringLiteral(", kernel ") + QString::fromLocal8Bit(names.release);
    f.WinPath = f.WinSysPath = na;
    f.BuildNumber = parseBuildNumber(readTextFile(QStringLiteral("/proc/sys/kernel/version")));

    // The trailing slash lets newTempFileName append "tmpXXXXXX" directly to this folder.
    f.TempPath = QDir::tempPath();
    if (!f.TempPath.endsWith(u'/'))
        f.TempPath += u'/';
    f.RegisteredOwner = f.RegisteredCompany = na;
    f.CurrentUser = currentUser();
    f.Computername = orNotAvailable(QSysInfo::machineHostName());
    return f;
}

QString newTempFileName(const QString& folder)
{
    // mkstemp rewrites the six X's in place, so the name needs a writable buffer, hence data() on
    // a local QByteArray.
    QByteArray path = QFile::encodeName(folder + QStringLiteral("tmpXXXXXX"));
    const int fd = mkstemp(path.data());
    // If the file cannot be created (for example, the folder is missing), the result is empty.
    if (fd < 0)
        return QString();
    // The name is unique at this moment; the file itself is not kept.
    close(fd);
    unlink(path.constData());
    return QFile::decodeName(path);
}

QStringList allPrinters()
{
    QStringList names = printerSource() ? printerSource()() : QPrinterInfo::availablePrinterNames();
    // Names compare case-insensitively, with an exact comparison breaking ties so the order is
    // fixed: "alpha", "beta", "Beta" sort as "alpha", "Beta", "beta", since 'B' comes before 'b'.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

// Passing an empty function restores Qt's own printer list.
void setPrinterSource(std::function<QStringList()> source)
{
    printerSource() = std::move(source);
}

QStringList environmentStrings()
{
    QStringList strings;
    // Each "NAME=value" entry is kept as it stands, in the order of environ.
    for (char** entry = environ; entry && *entry; ++entry)
        strings << QString::fromLocal8Bit(*entry);
    return strings;
}

} // namespace sysinfo
