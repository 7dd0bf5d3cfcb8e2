#include "data/AddAudit.h"

#include "data/DataMod.h"
#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/dates/Regional.h"
#include "platform/sysinfo/SysInfo.h"

namespace {

// The widest text the suite's details column takes on every server.
constexpr int kDetailsLimit = 65535;

QString label(const char* text)
{
    return QString::fromLatin1(text).leftJustified(24, u' ');
}

bool isSecretName(const QString& name)
{
    for (const char* word : {"PASS", "SECRET", "TOKEN", "KEY"})
        if (name.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

// The machine block is gathered from the system and may hold characters the suite's single-byte columns cannot
// store; those become "?" so that a printer or variable name can never make the audit row fail.
QString singleByte(const QString& text)
{
    static const QString cp1252Extras = QString::fromUtf8("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) || cp1252Extras.contains(c))
            continue;
        c = u'?';
    }
    return out;
}

QStringList splitLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    QStringList lines = normalised.split(u'\n');
    // A text that ends with a line break has no empty line after it.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString joinLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace

QString AuditPrinterList(const QStringList& printers)
{
    QStringList items;
    for (const QString& name : printers) {
        bool quote = false;
        for (const QChar c : name)
            if (c == u' ' || c == u',' || c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7F)
                quote = true;
        if (quote) {
            QString escaped = name;
            escaped.replace(u'"', QStringLiteral("\"\""));
            items << u'"' + escaped + u'"';
        } else {
            items << name;
        }
    }
    return items.join(u',');
}

QStringList AuditMachineBlock()
{
    const sysinfo::MachineFacts f = sysinfo::readMachineFacts();
    const sysinfo::MemoryFacts& m = f.Memory;
    QStringList lines {QStringLiteral(" "), QStringLiteral("System Information"), QStringLiteral("=================="),
                       QStringLiteral(" ")};
    const QString tempFileName = sysinfo::newTempFileName(f.TempPath);
    const std::pair<const char*, QString> facts[] = {
        {"Memory Load :", m.MemoryLoaded},
        {"Memory Physical Total :", m.MemPhysTotal},
        {"Memory Physical Free :", m.MemPhysFree},
        {"Memory Virtual Total :", m.MemVirtTotal},
        {"Memory Virtual Free :", m.MemVirtFree},
        {"Memory Pagefile Total :", m.MemPageTotal},
        {"Memory Pagefile Free :", m.MemPageFree},
        {"Build Number :", f.BuildNumber},
        {nullptr, QStringLiteral("CAPS Lock State:   ") + f.CapsLockState},
        {"Color Depth :", f.ColorDepth},
        {"Computer Name :", f.Computername},
        {"Current User :", f.CurrentUser},
        {"Default Language :", f.DefaultLanguageString},
        {"Free GDI Res :", f.FreeGdiRes},
        {"Free Sys Res :", f.FreeSysRes},
        {"Keyboard Delay :", f.KeyboardDelay},
        {"Keyboard Speed :", f.KeyboardSpeed},
        {"Currency Symbol :", f.LocaleCurrencySymbol},
        {"Long Date Format :", f.LocaleLongDateFormat},
        {"Short Date Format :", f.LocaleShortDateFormat},
        {"Short Time Format :", f.LocaleShortTimeFormat},
        {"Platform :", f.Platform},
        {"Number of Processors :", f.ProcessorNumber},
        {"Processor Type :", f.ProcessorType},
        {"Registered Company :", f.RegisteredCompany},
        {"Registered Owner :", f.RegisteredOwner},
        {"Screen Height :", f.ScreenHeight},
        {"Screen PPi :", f.ScreenPPi},
        {"Screen Saver Delay :", f.ScreenSaverDelay},
        {"Screen Width :", f.ScreenWidth},
        {"Temporary Path :", f.TempPath},
        {"Temp File Name :", tempFileName},
        {"Time Zone :", f.TimeZone},
        {"Time Zone Difference :", f.TimeZoneDiff},
        {"Windows Version :", f.VersionWIN},
        {"Windows Path :", f.WinPath},
        {"Windows System Path :", f.WinSysPath},
        {"User Name :", f.RegisteredOwner},
        {"User Company :", f.RegisteredCompany},
        {"Current User :", f.CurrentUser},
        {"Printers :", AuditPrinterList(sysinfo::allPrinters())},
    };
    for (const auto& [caption, value] : facts)
        lines << (caption ? label(caption) + value : value);
    lines << QStringLiteral(" ") << QStringLiteral(" ") << QStringLiteral("Basic Environment Options");
    const QStringList environment = sysinfo::environmentStrings();
    // The first string of the block is left out, as the suite's other modules write it.
    for (qsizetype i = 1; i < environment.size(); ++i) {
        const QString& entry = environment.at(i);
        const qsizetype eq = entry.indexOf(u'=', 1);
        const QString name = eq < 0 ? entry : entry.left(eq);
        // The trail is shared by the whole suite: secrets in the environment must not reach it.
        lines << (eq >= 0 && isSecretName(name) ? name + QStringLiteral("=***") : entry);
    }
    for (QString& line : lines)
        line = singleByte(line);
    return lines;
}

QString AuditDetailsText(const QString& MoreDetails, bool withMachineBlock)
{
    const QStringList callerLines = splitLines(MoreDetails);
    if (!withMachineBlock)
        return joinLines(callerLines);
    const QString caller = joinLines(callerLines);
    QStringList block = AuditMachineBlock();
    // A very large environment is shortened from its end so the row still fits the column.
    QString text = caller + joinLines(block);
    while (text.size() > kDetailsLimit && block.size() > 4) {
        block.removeLast();
        text = caller + joinLines(block);
    }
    return text;
}

void AddAudit(const QString& Module, const QString& ScreenCode, const QString& WhatWasDone, const QString& MoreDetails)
{
    if (!DataWrapper)
        throw vask::DatabaseError(QStringLiteral("The database is not connected."));
    const bool withMachine = Parm && Parm->bSysInfoForUsers;
    const QString details = AuditDetailsText(MoreDetails, withMachine);
    // One reading of the clock, so that date and time belong together also at midnight.
    const QDateTime now = dates::Clock::current().now();
    const QString date = dates::Regional::formatDate(now.date()).left(10);
    const QString time = dates::Regional::formatTime(now.time()).left(10);

    TVASKQuery* q = DataWrapper->Query6;
    if (!q->DBConnection)
        throw vask::DatabaseError(QStringLiteral("The database is not connected."));
    // The id and the whole row, details included, in one transaction: all or nothing, and another writer of the
    // suite that takes the same id makes this one try again with the next.
    const QString module = Module.left(20);
    const QString screen = ScreenCode.left(40);
    const QString user = CurrentUserID.left(20);
    const QString done = WhatWasDone.left(35);
    TNewRecord row;
    StoreNewRecord(*q->DBConnection, row, [&] {
        // A run whose commit went unanswered with its connection may have stored the row.
        const std::optional<qint32> id
            = NewRecordID(*q, QStringLiteral("V_SYSTEM_AUDIT"), QStringLiteral("Audit_ID"), row,
                          {{QStringLiteral("TheModule"), module},
                           {QStringLiteral("TheScreenCode"), screen},
                           {QStringLiteral("TheUserID"), user},
                           {QStringLiteral("TheDate"), date},
                           {QStringLiteral("TheTime"), time},
                           {QStringLiteral("WhatWasDone"), done}});
        if (!id)
            return;
        q->CloseSQL();
        q->SetSQLText(QStringLiteral("INSERT INTO V_SYSTEM_AUDIT (Audit_ID, TheModule, TheScreenCode, "));
        q->SetSQLText(q->GetSQLText() + QStringLiteral("TheUserID, TheDate, TheTime, WhatWasDone, MoreDetails ) "));
        q->SetSQLText(q->GetSQLText() + QStringLiteral(" VALUES(?,?,?,?,?,?,?,?) "));
        q->PrepareSQL();
        q->SetParamInteger(1, *id);
        q->SetParamString(2, module);
        q->SetParamString(3, screen);
        q->SetParamString(4, user);
        q->SetParamString(5, date);
        q->SetParamString(6, time);
        q->SetParamString(7, done);
        q->SetParamMemo(8, details);
        q->Execute();
        q->CloseSQL();
    });
}
