#include "platform/sysinfo/SysInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SysInfo, MemoryFromMeminfo)
{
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
    EXPECT_EQ(old.MemoryLoaded, QStringLiteral("75 %"));
    EXPECT_EQ(old.MemVirtFree, QStringLiteral("0"));
    EXPECT_EQ(old.MemPageTotal, QStringLiteral("n/a"));
    const sysinfo::MemoryFacts none = sysinfo::parseMeminfo(QString());
    EXPECT_EQ(none.MemoryLoaded, QStringLiteral("n/a"));
    EXPECT_EQ(none.MemPhysTotal, QStringLiteral("n/a"));
}

TEST(SysInfo, KernelBuildAndProcessor)
{
    EXPECT_EQ(sysinfo::parseBuildNumber(QStringLiteral("#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)\n")),
              QStringLiteral("1"));
    EXPECT_EQ(sysinfo::parseBuildNumber(QStringLiteral("#127-Ubuntu SMP")), QStringLiteral("127"));
    EXPECT_EQ(sysinfo::parseBuildNumber(QString()), QStringLiteral("n/a"));
    EXPECT_EQ(sysinfo::parseProcessorType(QStringLiteral("processor\t: 0\nvendor_id\t: X\n"
                                                         "model name\t: Intel(R) Xeon(R) Gold  \n"
                                                         "model name\t: second\n")),
              QStringLiteral("Intel(R) Xeon(R) Gold"));
    EXPECT_EQ(sysinfo::parseProcessorType(QStringLiteral("processor : 0\n")), QString());
}

TEST(SysInfo, MachineFactsAreAllFilled)
{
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
    EXPECT_TRUE(f.CapsLockState == QStringLiteral("ON") || f.CapsLockState == QStringLiteral("OFF")
                || f.CapsLockState == QStringLiteral("n/a"));
}

TEST(SysInfo, TemporaryNamesAreNewAndLeaveNoFile)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const QString a = sysinfo::newTempFileName(folder);
    const QString b = sysinfo::newTempFileName(folder);
    EXPECT_TRUE(a.startsWith(folder + QStringLiteral("tmp")));
    EXPECT_NE(a, b);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(SysInfo, PrintersSortedByName)
{
    sysinfo::setPrinterSource([] {
        return QStringList {QStringLiteral("zebra"), QStringLiteral("Canon"), QStringLiteral("brother")};
    });
    EXPECT_EQ(sysinfo::allPrinters(),
              (QStringList {QStringLiteral("brother"), QStringLiteral("Canon"), QStringLiteral("zebra")}));
    sysinfo::setPrinterSource([] { return QStringList(); });
    EXPECT_TRUE(sysinfo::allPrinters().isEmpty());
    sysinfo::setPrinterSource(nullptr);
}

TEST(SysInfo, EnvironmentInBlockOrder)
{
    qputenv("VASK_SYSINFO_LAST", "1");
    const QStringList env = sysinfo::environmentStrings();
    ASSERT_FALSE(env.isEmpty());
    EXPECT_EQ(env.last(), QStringLiteral("VASK_SYSINFO_LAST=1"));
    EXPECT_TRUE(env.contains(QStringLiteral("PATH=") + qEnvironmentVariable("PATH")));
    qunsetenv("VASK_SYSINFO_LAST");
}
