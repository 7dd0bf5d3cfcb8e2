/*
 * Checks the system facts module: the parsers for meminfo text, the kernel version string and
 * cpuinfo, then live reads of the machine. It also covers the caps-lock state read from a private
 * Xvfb display, temporary file names, the printer list through a replaceable source, and the
 * environment list. The parsers get fixed text, so their expected values are exact; the live tests
 * check only presence and form, except where the test sets the state itself. The printer source
 * and DISPLAY are reset before their tests end.
 */
#include "platform/sysinfo/SysInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Xlib's macros clash with Qt's headers: after them.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

TEST(SysInfo, MemoryFromMeminfo)
{
    // MemoryLoaded is (1000 - 250) / 1000 = 75 % with MemAvailable as the free amount, MemPhysFree
    // is that 250, and MemVirtFree is CommitLimit minus Committed_AS, 1012 - 900 = 112.
    const sysinfo::MemoryFacts m = sysinfo::parseMeminfo(QStringLiteral("MemTotal:        1000 kB\n"
                                                                        "MemFree:          100 kB\n"
                                                                        "MemAvailable:     250 kB\n"
                                                                        "SwapTotal:        512 kB\n"
                                                                        "SwapFree:         500 kB\n"
                                                                        "CommitLimit:     1012 kB\n"
                                                                        "Committed_AS:     900 kB\n"));
    EXPECT_EQ(m.MemoryLoaded, QStringLiteral("75 %"));
    EXPECT_EQ(m.MemPhysTotal, QStringLiteral("1000"));
    EXPECT_EQ(m.MemPhysFree, QStringLiteral("250"));
    EXPECT_EQ(m.MemPageTotal, QStringLiteral("512"));
    EXPECT_EQ(m.MemPageFree, QStringLiteral("500"));
    EXPECT_EQ(m.MemVirtTotal, QStringLiteral("1012"));
    EXPECT_EQ(m.MemVirtFree, QStringLiteral("112"));

    // An older kernel without MemAvailable, overcommitted; an unreadable file.
    const sysinfo::MemoryFacts old = sysinfo::parseMeminfo(
        QStringLiteral("MemTotal: 400 kB\nMemFree: 100 kB\nCommitLimit: 10 kB\nCommitted_AS: 30 kB\n"));
    // Without MemAvailable, MemFree is used instead: (400 - 100) / 400 = 75 %; 30 committed over a
    // limit of 10 gives 0, not a negative number, and a missing SwapTotal gives "n/a".
    EXPECT_EQ(old.MemoryLoaded, QStringLiteral("75 %"));
    EXPECT_EQ(old.MemVirtFree, QStringLiteral("0"));
    EXPECT_EQ(old.MemPageTotal, QStringLiteral("n/a"));
    // Empty input yields "n/a" for each field checked, not 0 or an empty string.
    const sysinfo::MemoryFacts none = sysinfo::parseMeminfo(QString());
    EXPECT_EQ(none.MemoryLoaded, QStringLiteral("n/a"));
    EXPECT_EQ(none.MemPhysTotal, QStringLiteral("n/a"));
}

TEST(SysInfo, KernelBuildAndProcessor)
{
    // The build number is the digits right after '#', ending at the first non-digit: "#127-Ubuntu"
    // gives 127.
    EXPECT_EQ(sysinfo::parseBuildNumber(QStringLiteral("#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)\n")),
              QStringLiteral("1"));
    EXPECT_EQ(sysinfo::parseBuildNumber(QStringLiteral("#127-Ubuntu SMP")), QStringLiteral("127"));
    EXPECT_EQ(sysinfo::parseBuildNumber(QString()), QStringLiteral("n/a"));
    EXPECT_EQ(sysinfo::parseProcessorType(QStringLiteral("processor\t: 0\nvendor_id\t: X\n"
                                                         "model name\t: Intel(R) Xeon(R) Gold  \n"
                                                         "model name\t: second\n")),
              QStringLiteral("Intel(R) Xeon(R) Gold"));
    // No model name line yields an empty string, unlike the "n/a" of the other parsers; with two
    // such lines the first wins and its trailing spaces go.
    EXPECT_EQ(sysinfo::parseProcessorType(QStringLiteral("processor : 0\n")), QString());
}

TEST(SysInfo, MachineFactsAreAllFilled)
{
    // Reads the real machine, so values are checked for presence and form only; fields with no
    // source on Linux are expected to be "n/a".
    const sysinfo::MachineFacts f = sysinfo::readMachineFacts();
    for (const QString* value : {&f.Platform, &f.ProcessorNumber, &f.ProcessorType, &f.ScreenWidth, &f.ColorDepth,
                                 &f.CapsLockState, &f.TimeZone, &f.TimeZoneDiff, &f.VersionWIN, &f.BuildNumber,
                                 &f.TempPath, &f.CurrentUser, &f.Computername, &f.Memory.MemPhysTotal})
        EXPECT_FALSE(value->isEmpty());
    EXPECT_EQ(f.Platform, QStringLiteral("Linux"));
    EXPECT_GE(f.ProcessorNumber.toInt(), 1);
    EXPECT_TRUE(f.TempPath.endsWith(u'/'));
    EXPECT_EQ(f.RegisteredOwner, QStringLiteral("n/a"));
    EXPECT_EQ(f.FreeGdiRes, QStringLiteral("n/a"));
    EXPECT_TRUE(f.CapsLockState == QStringLiteral("ON") || f.CapsLockState == QStringLiteral("OFF"));
}

namespace {

// An X display server of the test's own. It picks a free display number itself and writes it to its output once it
// takes connections (-displayfd), which no other program starting a server at the same time can take from it. It
// keeps its keyboard state when a client leaves (-noreset), so that one connection can set what another reads.
class OwnDisplay
{
public:
    // Starts Xvfb with a small 24-bit screen and TCP listening off; name() stays empty when the
    // server fails to start or writes no display number within 10 seconds.
    OwnDisplay()
    {
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("320x240x24")});
        if (!m_server.waitForStarted(5000))
            return;
        QByteArray number;
        // Reads in 50 ms slices because the number may arrive in pieces; stopping also when the
        // process ends keeps a crashed server from costing the full wait.
        QTest::qWaitFor(
            [&] {
                m_server.waitForReadyRead(50);
                number += m_server.readAllStandardOutput();
                return number.contains('\n') || m_server.state() != QProcess::Running;
            },
            10000);
        // The output holds only the number, e.g. "5\n", which becomes the display name ":5".
        if (number.contains('\n') && m_server.state() == QProcess::Running)
            m_name = u':' + QString::fromLatin1(number.trimmed());
    }
    ~OwnDisplay()
    {
        // The server runs until this object is destroyed, so the display lives for the whole test.
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

void setCapsLock(const QString& display, bool on)
{
    // A separate client connection: thanks to -noreset the lock set here outlasts XCloseDisplay
    // and is what readMachineFacts finds.
    Display* connection = XOpenDisplay(display.toLatin1().constData());
    ASSERT_NE(connection, nullptr);
    XkbLockModifiers(connection, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    // XSync waits until the server has handled the request, so the lock is in place when this
    // function returns.
    XSync(connection, False);
    XCloseDisplay(connection);
}

} // namespace

TEST(SysInfo, CapsLockStateIsTheDisplayServersLight)
{
    OwnDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "no Xvfb could be started";
    // Restores DISPLAY in its destructor, so the variable is back as it was even when an ASSERT
    // ends the test early.
    struct RestoreDisplay
    {
        QByteArray value = qgetenv("DISPLAY");
        bool set = qEnvironmentVariableIsSet("DISPLAY");
        ~RestoreDisplay() { set ? qputenv("DISPLAY", value) : qunsetenv("DISPLAY"); }
    } restore;
    qputenv("DISPLAY", display.name().toLatin1());

    setCapsLock(display.name(), true);
    EXPECT_EQ(sysinfo::readMachineFacts().CapsLockState, QStringLiteral("ON"));
    setCapsLock(display.name(), false);
    EXPECT_EQ(sysinfo::readMachineFacts().CapsLockState, QStringLiteral("OFF"));
    // No server to ask: "OFF", never a third text.
    qputenv("DISPLAY", ":199.7");
    EXPECT_EQ(sysinfo::readMachineFacts().CapsLockState, QStringLiteral("OFF"));
    qunsetenv("DISPLAY");
    EXPECT_EQ(sysinfo::readMachineFacts().CapsLockState, QStringLiteral("OFF"));
}

TEST(SysInfo, TemporaryNamesAreNewAndLeaveNoFile)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString a = sysinfo::newTempFileName(folder);
    const QString b = sysinfo::newTempFileName(folder);
    EXPECT_TRUE(a.startsWith(folder + QStringLiteral("tmp")));
    EXPECT_NE(a, b);
    // newTempFileName only picks a name: the folder is still empty after two calls.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(SysInfo, PrintersSortedByName)
{
    // The source replaces the real printer query; allPrinters sorts without regard to case, so
    // "brother" comes before "Canon".
    sysinfo::setPrinterSource([] {
        return QStringList {QStringLiteral("zebra"), QStringLiteral("Canon"), QStringLiteral("brother")};
    });
    EXPECT_EQ(sysinfo::allPrinters(),
              (QStringList {QStringLiteral("brother"), QStringLiteral("Canon"), QStringLiteral("zebra")}));
    sysinfo::setPrinterSource([] { return QStringList(); });
    EXPECT_TRUE(sysinfo::allPrinters().isEmpty());
    // nullptr restores the default source, so later tests do not see this list.
    sysinfo::setPrinterSource(nullptr);
}

TEST(SysInfo, EnvironmentInBlockOrder)
{
    // A variable set just now is expected last, so the list follows the order of the process
    // environment rather than being sorted.
    qputenv("VASK_SYSINFO_LAST", "1");
    const QStringList env = sysinfo::environmentStrings();
    ASSERT_FALSE(env.isEmpty());
    EXPECT_EQ(env.last(), QStringLiteral("VASK_SYSINFO_LAST=1"));
    EXPECT_TRUE(env.contains(QStringLiteral("PATH=") + qEnvironmentVariable("PATH")));
    qunsetenv("VASK_SYSINFO_LAST");
}
