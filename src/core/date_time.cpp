/*
 * Converts between an int64 microsecond count and calendar fields, ISO-8601 text and QDateTime.
 * UTC values go through the integer civil-date arithmetic of daysFromCivil and gmtime_r. Local
 * values go through mktime and localtime_r, so they follow the machine's zone rules. Broken-down
 * fields are recomputed from the count on every access, and the UTC flag set at construction
 * decides which path each conversion takes.
 */
#include "core/date_time.h"

#include "core/clock.h"
#include "core/errors.h"

#include <QRegularExpression>

#include <ctime>

namespace {
constexpr int64_t kMicrosPerSecond = 1000000;
// int64 microseconds reach about 292,277 years either side of 1970; these bounds leave room for
// any zone offset, so no accepted text can overflow.
constexpr int kMaxYear = 290000;

// Rounds toward negative infinity, unlike C++ division: floorDiv(-7, 2) gives -4 where -7 / 2
// gives -3, so instants before 1970 split into correct second and sub-second parts.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date; month and day may overflow.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d)
{
    // Folds an overflowing month into the year first: month 14 of 2023 becomes month 2 of 2024,
    // and month 0 becomes month 12 of the year before.
    y += floorDiv(m - 1, 12);
    m = (m - 1) - floorDiv(m - 1, 12) * 12 + 1;
    // Counts years from March so the leap day falls last; January and February belong to the
    // previous year.
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
    // 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

int64_t utcMicros(int64_t y, int64_t mo, int64_t d, int64_t h, int64_t mi, int64_t s, int64_t ms, int64_t us)
{
    const int64_t days = daysFromCivil(y, mo, d);
    return ((days * 86400 + h * 3600 + mi * 60 + s) * 1000 + ms) * 1000 + us;
}

int64_t localMicros(int y, int mo, int d, int h, int mi, int s, int64_t subMicros)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A value of -1 lets mktime decide whether daylight saving applies; mktime also normalises
    // out-of-range fields, which local and addDays rely on for second and day overflow.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    return static_cast<int64_t>(t) * kMicrosPerSecond + subMicros;
}

QString pad(int64_t v, int width) { return QString::number(v).rightJustified(width, u'0'); }
} // namespace

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond)
{
    const int64_t sub = int64_t(millisecond) * 1000 + microsecond;
    // Sub-second arguments beyond one second carry into the seconds: 1500 ms gives one extra
    // second with 500000 microseconds left, and negative values borrow through floorDiv.
    const int64_t extraSeconds = floorDiv(sub, kMicrosPerSecond);
    return DateTime(
        localMicros(year, month, day, hour, minute, second + int(extraSeconds), sub - extraSeconds * kMicrosPerSecond),
        false);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond, int microsecond)
{
    // No carry is needed here because utcMicros is linear arithmetic in which overflowing fields
    // simply add on.
    return DateTime(utcMicros(year, month, day, hour, minute, second, millisecond, microsecond), true);
}

DateTime DateTime::now() { return DateTime(Clock::nowMicros(), false); }

// Rounds down for instants before 1970: -1 microsecond gives -1 millisecond.
int64_t DateTime::millisecondsSinceEpoch() const { return floorDiv(_us, 1000); }

// Always within 0..999999, also for negative counts: -1 microsecond gives 999999.
int64_t DateTime::subSecondMicros() const { return _us - floorDiv(_us, kMicrosPerSecond) * kMicrosPerSecond; }

DateTime::Fields DateTime::fields() const
{
    // Only whole seconds go to the C conversion; tm_wday's Sunday 0 is mapped to 7 below, and
    // tm_gmtoff supplies the local offset.
    const std::time_t seconds = static_cast<std::time_t>(floorDiv(_us, kMicrosPerSecond));
    std::tm tm{};
    if (_utc)
        gmtime_r(&seconds, &tm);
    else
        localtime_r(&seconds, &tm);
    return Fields{tm.tm_year + 1900,
                  tm.tm_mon + 1,
                  tm.tm_mday,
                  tm.tm_hour,
                  tm.tm_min,
                  tm.tm_sec,
                  tm.tm_wday == 0 ? 7 : tm.tm_wday,
                  _utc ? 0 : int(tm.tm_gmtoff)};
}

DateTime DateTime::addDays(int days) const
{
    const Fields f = fields();
    // Rebuilds from the fields with the day overflowed, so Jan 31 plus one day gives Feb 1; the
    // local path asks mktime again, keeping the wall-clock time across a daylight-saving change
    // rather than adding 24 hours.
    if (_utc)
        return DateTime(utcMicros(f.year, f.month, f.day + days, f.hour, f.minute, f.second, 0, subSecondMicros()),
                        true);
    return DateTime(localMicros(f.year, f.month, f.day + days, f.hour, f.minute, f.second, subSecondMicros()), false);
}

DateTime DateTime::startOfDay() const
{
    const Fields f = fields();
    if (_utc)
        return DateTime::utc(f.year, f.month, f.day);
    return DateTime::local(f.year, f.month, f.day);
}

QString DateTime::toIso8601() const
{
    const Fields f = fields();
    QString year;
    // Years -5 and 12000 come out as -000005 and +012000.
    if (f.year >= 0 && f.year <= 9999)
        year = pad(f.year, 4);
    else
        year = (f.year < 0 ? QStringLiteral("-") : QStringLiteral("+")) + pad(std::abs(f.year), 6);
    QString out = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                      .arg(year, pad(f.month, 2), pad(f.day, 2), pad(f.hour, 2), pad(f.minute, 2), pad(f.second, 2),
                           pad(millisecond(), 3));
    // Microseconds add three more fraction digits only when non-zero: 1 ms 500 us prints .001500,
    // while 2 ms prints .002.
    if (microsecond() != 0)
        out += pad(microsecond(), 3);
    // Local values carry no designator, so tryParse reads them back as local time.
    if (_utc)
        out += u'Z';
    return out;
}

std::optional<DateTime> DateTime::tryParse(const QString &text)
{
    // Groups: 1 year, 2 month, 3 day, 4 to 6 time, 7 fraction, 8 the whole zone, 9 offset sign, 10
    // and 11 offset hours and minutes; separators are optional, so the basic form matches too.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString yearText = m.captured(1);
    // Six digits need a sign, and a sign needs six digits.
    const bool signedYear = yearText.startsWith(u'+') || yearText.startsWith(u'-');
    const qsizetype digits = yearText.size() - (signedYear ? 1 : 0);
    // Six digits without a sign fail here and five digits on the next check: 202400 is refused,
    // +202400 passes.
    if ((digits == 6) != signedYear && digits != 4)
        return std::nullopt;
    if (digits == 5)
        return std::nullopt;
    const int year = yearText.toInt();
    if (year < -kMaxYear || year > kMaxYear)
        return std::nullopt;
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Hour 24 and day 31 pass for every month and roll over through the arithmetic, so 2023-02-31
    // lands on 3 March.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 || second > 59)
        return std::nullopt;
    int64_t sub = 0;
    if (!m.captured(7).isEmpty())
        sub = m.captured(7).left(6).leftJustified(6, u'0').toLongLong();
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return DateTime(localMicros(year, month, day, hour, minute, second, sub), false);
    // Reads the fields as UTC, then subtracts the offset: 10:00+02:00 becomes 08:00Z; a bare Z
    // leaves group 9 empty and no offset is applied.
    int64_t us = utcMicros(year, month, day, hour, minute, second, 0, sub);
    if (!m.captured(9).isEmpty()) {
        const int sign = m.captured(9) == u"-" ? -1 : 1;
        const int64_t offsetMinutes = m.captured(10).toInt() * 60 + m.captured(11).toInt();
        us -= sign * offsetMinutes * 60 * kMicrosPerSecond;
    }
    return DateTime(us, true);
}

DateTime DateTime::parse(const QString &text)
{
    if (auto parsed = tryParse(text))
        return *parsed;
    throw FormatException(QStringLiteral("Invalid date format\n") + text);
}

QDateTime DateTime::toQDateTime() const
{
    // The sub-millisecond part is dropped because QDateTime holds milliseconds only.
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch(), Qt::UTC);
    return _utc ? dt : dt.toLocalTime();
}

DateTime DateTime::fromQDateTime(const QDateTime &dt)
{
    // Only a Qt::UTC spec marks the result UTC; values with an offset or zone spec become local,
    // keeping the same instant.
    return DateTime(dt.toMSecsSinceEpoch() * 1000, dt.timeSpec() == Qt::UTC);
}
