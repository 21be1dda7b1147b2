/*
 * Checks how `DateTime` writes and reads ISO 8601 text: the fraction digits, years outside four
 * digits, UTC offsets, and the limits of the representable range. It also checks round trips under
 * several process time zones and calendar steps on the wall clock. `inZone` swaps the `TZ`
 * variable around a test body so local values are exercised in different zones.
 */
#include "core/date_time.h"
#include "core/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {
// Runs `body` with the process's zone set to `tz`, then restores the zone CTest gave.
template <typename F> void inZone(const char *tz, F body)
{
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", tz);
    // `tzset` is called after each change so the C library reloads the zone from `TZ`.
    tzset();
    body();
    qputenv("TZ", previous);
    tzset();
}
} // namespace

// Milliseconds always get three digits, and all six fraction digits appear only when microseconds
// are non-zero. Years outside 0–9999 take a sign and six digits, and UTC values end in `Z`. The
// 1969 case checks that a time before the epoch still writes `.999001`.
TEST(DateTimeIso, WritesMillisecondsAlwaysAndMicrosecondsOnlyWhenSet)
{
    struct Case {
        const char *name;
        DateTime value;
        const char *expected;
    } cases[] = {
        {"local, whole second", DateTime::local(2026, 3, 5, 14, 7, 9), "2026-03-05T14:07:09.000"},
        {"local, milliseconds", DateTime::local(2026, 3, 5, 14, 7, 9, 120), "2026-03-05T14:07:09.120"},
        {"local, microseconds", DateTime::local(2026, 3, 5, 14, 7, 9, 120, 5), "2026-03-05T14:07:09.120005"},
        {"utc", DateTime::utc(2026, 12, 31, 23, 59, 59, 999), "2026-12-31T23:59:59.999Z"},
        {"year 0", DateTime::utc(0, 1, 1), "0000-01-01T00:00:00.000Z"},
        {"year 10000", DateTime::utc(10000, 1, 1), "+010000-01-01T00:00:00.000Z"},
        {"year -1", DateTime::utc(-1, 6, 1), "-000001-06-01T00:00:00.000Z"},
        {"before the epoch", DateTime::utc(1969, 12, 31, 23, 59, 59, 999, 1), "1969-12-31T23:59:59.999001Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.toIso8601(), QString::fromLatin1(c.expected));
    }
}

// The seventh fraction digit is truncated, not rounded: `.1200059` reads as 120 ms 5 µs. Offsets
// convert to UTC: 14:07 at -04:00 is 18:07Z, and 14:07 at +0130 is 12:37Z.
TEST(DateTimeIso, ReadsTheAcceptedForms)
{
    struct Case {
        const char *text;
        DateTime expected;
    } cases[] = {
        {"2026-03-05T14:07:09.120", DateTime::local(2026, 3, 5, 14, 7, 9, 120)},
        {"2026-03-05 14:07:09", DateTime::local(2026, 3, 5, 14, 7, 9)},
        {"2026-03-05", DateTime::local(2026, 3, 5)},
        {"2026-03-05T14:07:09.120005", DateTime::local(2026, 3, 5, 14, 7, 9, 120, 5)},
        {"2026-03-05T14:07:09.1200059", DateTime::local(2026, 3, 5, 14, 7, 9, 120, 5)},
        {"2026-03-05T14:07:09Z", DateTime::utc(2026, 3, 5, 14, 7, 9)},
        {"2026-03-05T14:07:09-04:00", DateTime::utc(2026, 3, 5, 18, 7, 9)},
        {"2026-03-05T14:07:09+0130", DateTime::utc(2026, 3, 5, 12, 37, 9)},
        {"+010000-01-01T00:00:00.000Z", DateTime::utc(10000, 1, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTime::parse(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST(DateTimeIso, RefusesTextThatIsNoDate)
{
    // Covers empty text, a word, month 13, a date with trailing text, a two-digit year, an
    // unsigned five-digit year, and hour 25.
    for (const char *text : {"", "hoy", "2026-13-01", "2026-02-30x", "26-01-01", "10000-01-01", "2026-01-01T25:00"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(DateTime::parse(QString::fromLatin1(text)), FormatException);
    }
}

// Years to ±999999 were accepted, and "+999999-12-31T23:59:59Z" overflowed the int64
// microseconds (signed overflow) into year -169109.
TEST(DateTimeIso, YearsBeyondTheMicrosecondRangeAreFormatErrors)
{
    // ±290000 is accepted and ±290001 refused. An int64 count of microseconds spans roughly
    // ±292277 years, so +292278 is refused as well.
    struct Case {
        const char *text;
        int year; // in the zone the value carries
    } cases[] = {
        {"+290000-12-31T23:59:59.999999Z", 290000},      {"-290000-01-01T00:00:00.000Z", -290000},
        {"+290000-12-31T00:00:00.000001-23:59", 290000}, {"+290000-12-31T23:59:59.999999", 290000},
        {"-290000-01-01T00:00:00.000", -290000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const DateTime parsed = DateTime::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(parsed.year(), c.year);
        // The extreme values also survive writing and reading back.
        EXPECT_EQ(DateTime::parse(parsed.toIso8601()), parsed);
    }
    for (const char *text : {"+999999-12-31T23:59:59Z", "+290001-01-01T00:00:00Z", "-290001-12-31T23:59:59Z",
                             "-999999-01-01", "+292278-01-01"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(DateTime::parse(QString::fromLatin1(text)), FormatException);
    }
}

TEST(DateTimeIso, RoundTripsThroughTextInAnyZone)
{
    // The zones cover a whole-hour offset, one with summer time, and one with a 45-minute offset.
    // The 2026-03-29 value is the last Sunday of March, when Madrid's clocks move forward.
    for (const char *tz : {"America/Caracas", "Europe/Madrid", "Asia/Kathmandu"}) {
        SCOPED_TRACE(tz);
        inZone(tz, [] {
            const DateTime values[] = {DateTime::local(2026, 7, 1, 23, 30, 0, 1, 2), DateTime::utc(1970, 1, 1),
                                       DateTime::local(2026, 3, 29, 12)};
            for (const DateTime &v : values)
                EXPECT_EQ(DateTime::parse(v.toIso8601()), v);
        });
    }
}

TEST(DateTimeCalendar, StartOfDayAndAddDaysKeepTheWallClock)
{
    const DateTime t = DateTime::local(2026, 12, 31, 18, 45, 10, 5);
    // `startOfDay` keeps the local date at midnight. `addDays` crosses the year while keeping the
    // time of day.
    EXPECT_EQ(t.startOfDay(), DateTime::local(2026, 12, 31));
    EXPECT_EQ(t.addDays(1), DateTime::local(2027, 1, 1, 18, 45, 10, 5));
    // 2026-12-31 minus 365 days is 2025-12-31.
    EXPECT_EQ(t.addDays(-365).year(), 2025);
    // 2026-12-16 is a Wednesday, which this numbering gives as 3.
    EXPECT_EQ(DateTime::local(2026, 12, 16).weekday(), 3);
}
