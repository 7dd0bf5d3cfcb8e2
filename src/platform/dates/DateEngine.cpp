/*
 * Implements the calendar date engine and the text readers it uses. Every date change goes through
 * change, which checks the whole year, month and day with exists before assigning, so a rejected
 * step leaves the date untouched. Stored texts are cut into fixed-position parts, each read by a
 * copy-free digit scan with textToInt as the fallback.
 */
#include "platform/dates/DateEngine.h"

#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/dates/Regional.h"

#include <algorithm>

namespace dates {

namespace {

const int kLastYear = 9999;

[[noreturn]] void encodeError()
{
    throw vask::ConversionError(QStringLiteral("Invalid argument to date encode"));
}

bool exists(int year, int month, int day)
{
    return year >= 1 && year <= kLastYear && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

} // namespace

int daysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && QDate::isLeapYear(year))
        return 29;
    return kDays[month - 1];
}

// Shifts Qt's numbering by one day: Sunday 7 % 7 + 1 = 1, Monday 1 % 7 + 1 = 2, Saturday 6 % 7 + 1
// = 7.
int dayOfWeek(const QDate& date)
{
    // Qt counts Monday = 1 .. Sunday = 7.
    return date.dayOfWeek() % 7 + 1;
}

namespace {

// Plain digits, the usual case (a day panel's caption, a part of a stored date), are read without copies.
std::optional<int> plainDigits(QStringView text)
{
    // Nine digits at most, so 999999999 still fits an int; longer, empty or signed text goes to
    // the slower path.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

int textToInt(const QString& text)
{
    if (const auto value = plainDigits(text))
        return *value;
    // Only spaces are skipped here; " 42" gives 42 and "-7" gives -7, while "42 " and "" are
    // rejected below.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    const QString number = text.mid(i);
    bool ok = false;
    const int value = number.toInt(&ok, 10);
    // toInt accepts surrounding white space; the program's reading does not accept anything after the digits.
    if (!ok || number.isEmpty() || number.back().isSpace())
        throw vask::ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

namespace {

// textToInt of text.mid(from, length); a part of plain digits, the usual case, is read without a copy.
int partToInt(const QString& text, qsizetype from, qsizetype length)
{
    // A part starting past the end reads an empty text and raises; a short tail is read as it is,
    // so "2024/1" gives month 1.
    if (from < text.size())
        if (const auto value = plainDigits(QStringView(text).sliced(from, std::min(length, text.size() - from))))
            return *value;
    return textToInt(text.mid(from, length));
}

} // namespace

std::optional<QDate> storedDate(const QString& text)
{
    try {
        const int year = partToInt(text, 0, 4);
        const int month = partToInt(text, 5, 2);
        const int day = partToInt(text, 8, 2);
        // Parts that parse but name no day, such as 2023/02/29, give no value, as does a
        // ConversionError.
        if (!exists(year, month, day))
            return std::nullopt;
        return QDate(year, month, day);
    } catch (const vask::ConversionError&) {
        return std::nullopt;
    }
}

DateEngine::DateEngine()
{
    // Goes through Clock::current, so a test that installed a FixedClock starts on its day.
    setDate(Clock::current().today());
}

DateEngine::DateEngine(const QDate& date)
{
    setDate(date);
}

void DateEngine::setDate(const QDate& date)
{
    if (!date.isValid() || !exists(date.year(), date.month(), date.day()))
        encodeError();
    m_year = date.year();
    m_month = date.month();
    m_day = date.day();
}

void DateEngine::change(int year, int month, int day)
{
    if (!exists(year, month, day))
        encodeError();
    m_year = year;
    m_month = month;
    m_day = day;
}

void DateEngine::setYear(int year)
{
    // A year past 9999 is not filtered here and raises in change; from 2024/02/29, setYear(2023)
    // raises too.
    if (year < 1 || year == m_year)
        return;
    change(year, m_month, m_day);
}

void DateEngine::setMonth(int month)
{
    if (month < 1 || month > 12 || month == m_month)
        return;
    change(m_year, month, m_day);
}

void DateEngine::setDay(int day)
{
    // A day past the month's end, such as 31 in April, is ignored rather than raised.
    if (day < 1 || day > daysInMonth() || day == m_day)
        return;
    change(m_year, m_month, day);
}

int DateEngine::dayOfWeek() const
{
    return dates::dayOfWeek(date());
}

int DateEngine::daysInMonth() const
{
    return dates::daysInMonth(m_year, m_month);
}

void DateEngine::nextMonth()
{
    const int year = m_month == 12 ? m_year + 1 : m_year;
    const int month = m_month == 12 ? 1 : m_month + 1;
    // The day is clipped first: 2024/01/31 steps to 2024/02/29; stepping past 9999/12 raises in
    // change.
    change(year, month, std::min(m_day, dates::daysInMonth(year, month)));
}

void DateEngine::prevMonth()
{
    const int year = m_month == 1 ? m_year - 1 : m_year;
    const int month = m_month == 1 ? 12 : m_month - 1;
    change(year, month, std::min(m_day, dates::daysInMonth(year, month)));
}

void DateEngine::setFromText(const QString& text, bool dayFirst)
{
    // Every part is read before the first is set, so that a part that is no number changes nothing.
    const int year = partToInt(text, 0, 4);
    const int month = partToInt(text, 5, 2);
    const int day = partToInt(text, 8, 2);
    // Without this, moving a held 31st to month 4 would raise: setMonth(4) checks 2024/04/31
    // before setDay(15) runs.
    if (dayFirst)
        setDay(1);
    setYear(year);
    setMonth(month);
    setDay(day);
}

QString DateEngine::shortDate() const
{
    return Regional::formatDate(date());
}

} // namespace dates
