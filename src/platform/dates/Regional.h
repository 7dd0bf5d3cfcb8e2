#pragma once
// The program's own regional settings. Dates are stored "yyyy/mm/dd" and times "hh:mm:ss" whatever the machine's
// locale; month names are English.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace dates {

struct Regional
{
    static QString shortDateFormat() { return QStringLiteral("yyyy/MM/dd"); }
    static QChar dateSeparator() { return u'/'; }
    static QString longTimeFormat() { return QStringLiteral("hh:mm:ss"); }
    static QString shortTimeFormat() { return QStringLiteral("hh:mm"); }

    // "yyyy/mm/dd"
    static QString formatDate(const QDate& date);
    // "hh:mm:ss", 24 hours
    static QString formatTime(const QTime& time);
    static QString formatShortTime(const QTime& time);
    // Date and time as the program writes them together: "yyyy/mm/dd hh:mm:ss".
    static QString formatDateTime(const QDateTime& dateTime);
    // English month name, 1 = "January"; empty outside 1..12.
    static QString monthName(int month);
    static QString shortMonthName(int month);
};

} // namespace dates
