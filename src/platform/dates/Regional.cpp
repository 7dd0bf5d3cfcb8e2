/*
 * Formats dates and times in the program's fixed layouts, padding each field with zeros through
 * QString::arg, and maps month numbers to English names.
 */
#include "platform/dates/Regional.h"

#include <array>

namespace dates {

namespace {
const std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
}

QString Regional::formatDate(const QDate& date)
{
    // An invalid date gives an empty text instead of padded numbers.
    if (!date.isValid())
        return QString();
    // Each field is padded to its width with zeros: 7 March 2024 becomes "2024/03/07".
    return QStringLiteral("%1/%2/%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString Regional::formatTime(const QTime& time)
{
    return QStringLiteral("%1:%2:%3")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QString Regional::formatShortTime(const QTime& time)
{
    return QStringLiteral("%1:%2")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString Regional::formatDateTime(const QDateTime& dateTime)
{
    return formatDate(dateTime.date()) + u' ' + formatTime(dateTime.time());
}

QString Regional::monthName(int month)
{
    if (month < 1 || month > 12)
        return QString();
    // Index month - 1 maps 1 to "January"; the range check above keeps it inside the array.
    return QString::fromLatin1(kMonths[static_cast<size_t>(month - 1)]);
}

QString Regional::shortMonthName(int month)
{
    // Months out of range stay empty; "September" becomes "Sep".
    return monthName(month).left(3);
}

} // namespace dates
