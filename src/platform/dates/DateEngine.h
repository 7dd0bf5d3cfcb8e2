#pragma once
// The date engine of the calendar windows: one Gregorian date that is set one element at a time (year, month,
// day), stepped a month at a time and read back as year, month, day, weekday (Sunday first) and month length.
//
// Setting an element follows the rules callers rely on: a value below 1, a month above 12 and a day beyond the
// length of the current month are ignored; a value equal to the current one changes nothing; any other change
// that names no existing date (the month 4 while the engine holds a 31st, a common year while it holds
// 29 February, a year beyond 9999) raises vask::ConversionError and leaves the date as it was.

#include <QDate>
#include <QString>
#include <optional>

namespace dates {

class DateEngine final
{
public:
    // Starts on the clock's today.
    DateEngine();
    explicit DateEngine(const QDate& date);

    QDate date() const { return QDate(m_year, m_month, m_day); }
    // Sets the whole date at once; an invalid date raises vask::ConversionError.
    void setDate(const QDate& date);

    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    void setYear(int year);
    void setMonth(int month);
    void setDay(int day);

    // 1 = Sunday .. 7 = Saturday.
    int dayOfWeek() const;
    int daysInMonth() const;

    // One month forward or back; the day is kept, cut to the length of the new month.
    void nextMonth();
    void prevMonth();

    // Sets the engine from a stored date text: the year from characters 1 to 4, the month from 6 and 7 and the
    // day from 9 and 10, each through the setters above and in that order; with dayFirst the day is set to 1
    // before. A part that is no integer raises vask::ConversionError.
    void setFromText(const QString& text, bool dayFirst);

    // "yyyy/mm/dd"
    QString shortDate() const;

private:
    void change(int year, int month, int day);

    int m_year = 2000;
    int m_month = 1;
    int m_day = 1;
};

// Days of a month of the Gregorian calendar; 0 for a month outside 1..12.
int daysInMonth(int year, int month);
// 1 = Sunday .. 7 = Saturday.
int dayOfWeek(const QDate& date);

// A decimal integer as the program reads it from text: leading blanks and a sign allowed, nothing after the
// digits. Anything else, an empty text included, raises vask::ConversionError.
int textToInt(const QString& text);

// The date a stored "yyyy/mm/dd" text names (year in characters 1 to 4, month in 6 and 7, day in 9 and 10; the
// separators are not read), or nothing when those parts are no integers or name no existing date.
std::optional<QDate> storedDate(const QString& text);

} // namespace dates
