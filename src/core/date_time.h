#pragma once

#include <QDateTime>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

// An instant with microsecond precision, carried either as UTC or as local time.
// QDateTime keeps only milliseconds; it is used only at the UI edge.
class DateTime {
public:
    DateTime() = default;
    static DateTime fromMicrosecondsSinceEpoch(int64_t us, bool utc = false) { return DateTime(us, utc); }
    static DateTime fromMillisecondsSinceEpoch(int64_t ms, bool utc = false) { return DateTime(ms * 1000, utc); }
    // Local wall-clock time in the machine's zone (mktime rules for gaps and overlaps).
    static DateTime local(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month = 1, int day = 1, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);
    // The current time from the injectable clock, as local time.
    static DateTime now();

    int64_t microsecondsSinceEpoch() const { return _us; }
    int64_t millisecondsSinceEpoch() const;
    bool isUtc() const { return _utc; }
    DateTime toUtc() const { return DateTime(_us, true); }
    DateTime toLocal() const { return DateTime(_us, false); }

    // Broken-down fields in the zone the value carries.
    int year() const { return fields().year; }
    int month() const { return fields().month; }
    int day() const { return fields().day; }
    int hour() const { return fields().hour; }
    int minute() const { return fields().minute; }
    int second() const { return fields().second; }
    int millisecond() const { return static_cast<int>(subSecondMicros() / 1000); }
    int microsecond() const { return static_cast<int>(subSecondMicros() % 1000); }
    int weekday() const { return fields().weekday; } // 1 = Monday ... 7 = Sunday
    // Offset from UTC in seconds for this instant (0 for UTC values).
    int offsetSeconds() const { return fields().offsetSeconds; }

    DateTime addMicroseconds(int64_t us) const { return DateTime(_us + us, _utc); }
    DateTime addMilliseconds(int64_t ms) const { return addMicroseconds(ms * 1000); }
    DateTime addSeconds(int64_t s) const { return addMicroseconds(s * 1000000); }
    // Calendar days in the carried zone, keeping the wall-clock time.
    DateTime addDays(int days) const;
    // Midnight at the start of this value's day, in its zone.
    DateTime startOfDay() const;

    // ISO-8601 extended form: milliseconds always, microseconds when not zero,
    // six-digit signed years outside 0..9999, "Z" for UTC, no designator for local time.
    QString toIso8601() const;
    // Accepts an ISO-8601 date or date-time ("T" or blank, optional fraction, "Z" or offset).
    // Without a zone designator the text is local time. Years -290000 to 290000; any other
    // year (beyond what int64 microseconds hold) is a format error. Throws FormatException.
    static DateTime parse(const QString &text);
    static std::optional<DateTime> tryParse(const QString &text);

    QDateTime toQDateTime() const;
    static DateTime fromQDateTime(const QDateTime &dt);

    // Same instant and same zone kind, like the record rules compare dates.
    bool operator==(const DateTime &other) const { return _us == other._us && _utc == other._utc; }
    bool isAtSameMomentAs(const DateTime &other) const { return _us == other._us; }
    bool isBefore(const DateTime &other) const { return _us < other._us; }
    bool isAfter(const DateTime &other) const { return _us > other._us; }
    std::strong_ordering compareInstant(const DateTime &other) const { return _us <=> other._us; }

private:
    DateTime(int64_t us, bool utc) : _us(us), _utc(utc) {}
    struct Fields {
        int year, month, day, hour, minute, second, weekday, offsetSeconds;
    };
    Fields fields() const;
    int64_t subSecondMicros() const;

    int64_t _us = 0;
    bool _utc = false;
};
