/*
 * Tests the DateEngine date editor and the free helpers daysInMonth, storedDate and textToInt.
 * Most tests run a table of cases. Each case builds an engine from a start date and makes one
 * call. It then checks either the resulting date, or that vask::ConversionError is thrown and the
 * date is left unchanged. One test installs a fixed clock through dates::Clock so that a
 * default-constructed engine starts on a known day, and uninstalls it with nullptr before the test
 * ends.
 */
#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/dates/DateEngine.h"
#include "platform/dates/Regional.h"

#include <gtest/gtest.h>

using dates::DateEngine;

namespace {

// Passes its numbers straight to QDate, so an impossible triple gives an invalid QDate, which the
// tables use to mean "expect an error".
QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

std::string str(const QDate& date)
{
    // The ISO form names the start date in failure messages.
    return date.toString(Qt::ISODate).toStdString();
}

} // namespace

TEST(DateEngine, SettingOneElementIgnoresOutOfRangeValuesAndRefusesDatesThatDoNotExist)
{
    // Failure messages print the part as its enum number: 0 year, 1 month, 2 day.
    enum Part { Year, Month, Day };
    struct Case
    {
        QDate start;
        Part part;
        int value;
        QDate expected; // invalid: a conversion error, the date unchanged
    } cases[] = {
        {d(2021, 3, 15), Year, 2024, d(2024, 3, 15)},
        {d(2021, 3, 15), Month, 11, d(2021, 11, 15)},
        {d(2021, 3, 15), Day, 31, d(2021, 3, 31)},
        // ignored: below 1, a month above 12, a day beyond the current month
        {d(2021, 3, 15), Year, 0, d(2021, 3, 15)},
        {d(2021, 3, 15), Year, -5, d(2021, 3, 15)},
        {d(2021, 3, 15), Month, 0, d(2021, 3, 15)},
        {d(2021, 3, 15), Month, 13, d(2021, 3, 15)},
        {d(2021, 3, 15), Day, 0, d(2021, 3, 15)},
        {d(2021, 4, 15), Day, 31, d(2021, 4, 15)},
        {d(2021, 2, 15), Day, 29, d(2021, 2, 15)},
        {d(2024, 2, 15), Day, 29, d(2024, 2, 29)},
        // an equal value changes nothing, even where the day would not fit
        {d(2021, 1, 31), Month, 1, d(2021, 1, 31)},
        // a year or month that names no date with the day held
        {d(2021, 1, 31), Month, 4, QDate()},
        {d(2024, 2, 29), Year, 2023, QDate()},
        {d(2024, 2, 29), Year, 2028, d(2028, 2, 29)},
        {d(2021, 3, 15), Year, 10000, QDate()},
    };
    for (const Case& c : cases) {
        DateEngine engine(c.start);
        // One lambda runs the chosen setter, so the throwing branch and the non-throwing branch
        // below exercise the same call.
        auto set = [&] {
            switch (c.part) {
            case Year:
                engine.setYear(c.value);
                break;
            case Month:
                engine.setMonth(c.value);
                break;
            case Day:
                engine.setDay(c.value);
                break;
            }
        };
        const std::string what = str(c.start) + " part " + std::to_string(c.part) + " := " + std::to_string(c.value);
        // An invalid expected date selects the error branch, where the engine must still hold its
        // start date; for example 2021-01-31 with month 4 throws and stays on January 31st.
        if (c.expected.isValid()) {
            EXPECT_NO_THROW(set()) << what;
            EXPECT_EQ(engine.date(), c.expected) << what;
        } else {
            EXPECT_THROW(set(), vask::ConversionError) << what;
            EXPECT_EQ(engine.date(), c.start) << what;
        }
    }
}

TEST(DateEngine, WeekdaySundayFirstAndMonthLengths)
{
    struct Case
    {
        int year, month;
        // firstWeekday counts Sunday as 1 through Saturday as 7, so May 2021, which begins on a
        // Saturday, gives 7.
        int firstWeekday, days;
    } cases[] = {
        {2021, 5, 7, 31}, // 31 days beginning on a Saturday
        {2021, 1, 6, 31}, // 31 days beginning on a Friday
        {2015, 2, 1, 28}, // common February beginning on a Sunday
        {2024, 2, 5, 29}, // leap February
        {2000, 2, 3, 29}, // century leap year
        {1900, 2, 5, 28}, // century common year
        {2021, 4, 5, 30},
    };
    for (const Case& c : cases) {
        DateEngine engine(d(c.year, c.month, 1));
        EXPECT_EQ(engine.dayOfWeek(), c.firstWeekday) << c.year << "/" << c.month;
        EXPECT_EQ(engine.daysInMonth(), c.days) << c.year << "/" << c.month;
        // The free function must agree with the engine, and it returns 0 rather than throwing for
        // a month outside 1 to 12.
        EXPECT_EQ(dates::daysInMonth(c.year, c.month), c.days);
    }
    EXPECT_EQ(dates::daysInMonth(2021, 0), 0);
    EXPECT_EQ(dates::daysInMonth(2021, 13), 0);
}

TEST(DateEngine, MonthStepsKeepTheDayCutToTheNewMonth)
{
    // Month steps carry across the year boundary in both directions.
    DateEngine engine(d(2021, 12, 1));
    engine.nextMonth();
    EXPECT_EQ(engine.date(), d(2022, 1, 1));
    engine.prevMonth();
    engine.prevMonth();
    EXPECT_EQ(engine.date(), d(2021, 11, 1));

    // A day beyond the new month is cut to that month's last day: January 31st, 2024 goes forward
    // to February 29th, and March 31st, 2021 goes back to February 28th.
    engine.setDate(d(2024, 1, 31));
    engine.nextMonth();
    EXPECT_EQ(engine.date(), d(2024, 2, 29));
    engine.setDate(d(2021, 3, 31));
    engine.prevMonth();
    EXPECT_EQ(engine.date(), d(2021, 2, 28));

    // Stepping past December 9999 or before January of year 1 throws; the upper case also checks
    // that the date is kept.
    engine.setDate(d(9999, 12, 1));
    EXPECT_THROW(engine.nextMonth(), vask::ConversionError);
    EXPECT_EQ(engine.date(), d(9999, 12, 1));
    engine.setDate(d(1, 1, 1));
    EXPECT_THROW(engine.prevMonth(), vask::ConversionError);
}

TEST(DateEngine, SetFromStoredText)
{
    DateEngine engine(d(2021, 1, 31));
    // Day 1 first: the month 4 then fits.
    engine.setFromText(QStringLiteral("2021/04/30"), true);
    EXPECT_EQ(engine.date(), d(2021, 4, 30));
    EXPECT_EQ(engine.shortDate(), QStringLiteral("2021/04/30"));

    // Without it the day held decides: April has no 31st.
    engine.setDate(d(2021, 1, 31));
    // With false the held 31st meets April, so the whole text is refused.
    EXPECT_THROW(engine.setFromText(QStringLiteral("2021/04/30"), false), vask::ConversionError);

    // Separators are not read.
    engine.setFromText(QStringLiteral("2022-07-09"), true);
    EXPECT_EQ(engine.date(), d(2022, 7, 9));

    // A part that is no number changes nothing.
    for (const char* bad : {"2021/0x/01", "abcd/01/01", "2021/01/", ""}) {
        // Each bad text throws and the date stays on July 9th, 2022, so a failing part leaves no
        // partial change behind.
        EXPECT_THROW(engine.setFromText(QString::fromLatin1(bad), true), vask::ConversionError) << bad;
        EXPECT_EQ(engine.date(), d(2022, 7, 9)) << bad;
    }
}

TEST(DateEngine, StartsOnTheClocksToday)
{
    // The clock reads one second before midnight, and the engine must take only its date.
    dates::FixedClock clock(QDateTime(d(2023, 6, 17), QTime(23, 59, 59)));
    dates::Clock::install(&clock);
    EXPECT_EQ(DateEngine().date(), d(2023, 6, 17));
    dates::Clock::install(nullptr);
}

TEST(StoredDate, OnlyExistingDatesOfTheStoredForm)
{
    struct Case
    {
        const char* text;
        QDate expected;
    } cases[] = {
        {"2021/03/15", d(2021, 3, 15)},  {"2024/02/29", d(2024, 2, 29)},
        {"2021.12.31", d(2021, 12, 31)}, {"2023/02/29", QDate()},
        {"2021/04/31", QDate()},         {"2021/13/01", QDate()},
        {"2021/00/10", QDate()},         {"0000/01/01", QDate()},
        {"2021/3/5", QDate()},           {"", QDate()},
        {"next week", QDate()},          {"2021/03/1x", QDate()},
    };
    // Valid texts have four digits of year and two each of month and day, with a slash or a dot
    // between them. Single-digit parts, year 0 and days that do not exist give no value.
    for (const Case& c : cases) {
        const auto got = dates::storedDate(QString::fromLatin1(c.text));
        // has_value must match the validity of the expected date, and the dates are compared only
        // when a value is present.
        EXPECT_EQ(got.has_value(), c.expected.isValid()) << c.text;
        if (got) {
            EXPECT_EQ(*got, c.expected) << c.text;
        }
    }
}

TEST(TextToInt, DecimalDigitsWithLeadingBlanksAndSign)
{
    // Leading blanks and a minus sign are accepted. Trailing blanks, fractions, letters, empty
    // text and a value too large for int all throw.
    EXPECT_EQ(dates::textToInt(QStringLiteral("12")), 12);
    EXPECT_EQ(dates::textToInt(QStringLiteral("007")), 7);
    EXPECT_EQ(dates::textToInt(QStringLiteral(" 5")), 5);
    EXPECT_EQ(dates::textToInt(QStringLiteral("-3")), -3);
    for (const char* bad : {"", " ", "5 ", "1.5", "12a", "99999999999"})
        EXPECT_THROW(dates::textToInt(QString::fromLatin1(bad)), vask::ConversionError) << bad;
}
