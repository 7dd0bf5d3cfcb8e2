#pragma once
// Facts about the machine the program runs on, for the system-information window and the audit trail's machine
// block: memory, processors, screen, regional settings, time zone, user and computer names, printers and the
// environment. Every value is ready to show; a fact this operating system does not have is "n/a".

#include <QString>
#include <QStringList>
#include <functional>

namespace sysinfo {

// The text shown for a fact the machine does not have.
QString notAvailable();

struct MemoryFacts
{
    // Percentage of physical memory in use, as "<n> %".
    QString MemoryLoaded;
    // Kilobytes. Virtual memory is the commit limit and what is left of it; the page file is the swap space.
    QString MemPhysTotal, MemPhysFree, MemVirtTotal, MemVirtFree, MemPageTotal, MemPageFree;
};

struct MachineFacts
{
    MemoryFacts Memory;

    QString Platform, ProcessorNumber, ProcessorType;
    QString ScreenHeight, ScreenPPi, ScreenWidth, ScreenSaverDelay, ColorDepth;
    QString KeyboardSpeed, KeyboardDelay, FreeGdiRes, FreeSysRes;
    // "ON" when the Caps Lock light of the display server's keyboard is lit, else "OFF" (also when there is no
    // display server to ask).
    QString CapsLockState;

    QString LocaleShortTimeFormat, LocaleShortDateFormat, LocaleLongDateFormat, LocaleCurrencySymbol;
    // Universal time minus local (standard) time, in minutes.
    QString TimeZoneDiff;
    QString TimeZone, DefaultLanguageString;

    QString VersionWIN, WinPath, WinSysPath, BuildNumber;

    // The system's temporary folder, ending in "/".
    QString TempPath;
    QString RegisteredOwner, RegisteredCompany, CurrentUser, Computername;
};

// Reads every fact from the running system.
MachineFacts readMachineFacts();

// Whether the Caps Lock indicator of the keyboard of an X display server is lit: the server named by display, or
// by the DISPLAY environment value when display is empty. False when no server answers or none has such a light.
bool capsLockOn(const QString& display = QString());

// A new unique file name in folder (ending in "/") that starts with "tmp". The name is reserved on disk only for
// the moment it takes to make it: no file is left behind.
QString newTempFileName(const QString& folder);

// The printers known to the system, sorted by name.
QStringList allPrinters();
// Test seam: where the printer names come from (nullptr: the system's printer list).
void setPrinterSource(std::function<QStringList()> source);

// The process's environment block, "NAME=value", in block order.
QStringList environmentStrings();

// Parsers of the system's files, exposed for tests.
MemoryFacts parseMeminfo(const QString& meminfo);
// The build count "#n" of /proc/sys/kernel/version; "n/a" without one.
QString parseBuildNumber(const QString& kernelVersion);
// The first "model name" of /proc/cpuinfo; empty without one.
QString parseProcessorType(const QString& cpuinfo);

} // namespace sysinfo
