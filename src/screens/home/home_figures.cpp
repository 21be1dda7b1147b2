/*
 * Computes the dashboard's figures from the dates and amounts of sales. Each instant is turned
 * once into a local day number and hour. A ChartFrame decides which bar a sale falls into, and a
 * PeriodFilter decides whether it counts toward the totals and the payment split. Both are built
 * from the same "now" but answer independently. A sale dated ahead passes the rolling filter but
 * lands in no bar, and the month's bars span 28 dates while its filter spans 30. compute runs both
 * over every sale in one pass, then derives the average, shares and chart scale.
 */
#include "screens/home/home_figures.h"

#include "utils/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace HomeFigures {

namespace {
constexpr int64_t kSecondUs = 1000000;
constexpr int64_t kDaySeconds = 86400;

// Rounds toward negative infinity, not toward zero, so instants before 1970 fall on the previous
// day. For example, floorDiv(-7, 2) is -4 where -7 / 2 is -3.
int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// An instant as local wall-clock time: the day number of its calendar date (0 = 1970-01-01) and
// the hour. One zone lookup per instant.
struct LocalTime {
    int64_t day;
    int hour;
};

LocalTime localTime(const DateTime &instant)
{
    const DateTime local = instant.toLocal();
    // Adding the zone offset to the floored epoch seconds gives wall-clock seconds. For example,
    // with an offset of -14400, 02:00 UTC on day 100 becomes 22:00 on day 99.
    const int64_t seconds = floorDiv(local.microsecondsSinceEpoch(), kSecondUs) + local.offsetSeconds();
    const int64_t day = floorDiv(seconds, kDaySeconds);
    return {day, int((seconds - day * kDaySeconds) / 3600)};
}

// 1 = Monday ... 7 = Sunday; day 0 was a Thursday.
int weekday(int64_t day) { return int(((day + 3) % 7 + 7) % 7) + 1; }

struct HourRange {
    const char *label;
    int start;
    int end;
};
// Each range ends before its end hour, and "20+" runs through 23. A sale at 07:30 today counts in
// the "Hoy" totals but falls into no bar.
constexpr std::array<HourRange, 7> kHourRanges{{
    {"08-10", 8, 10},
    {"10-12", 10, 12},
    {"12-14", 12, 14},
    {"14-16", 14, 16},
    {"16-18", 16, 18},
    {"18-20", 18, 20},
    {"20+", 20, 24},
}};

const std::array<QString, 7> &weekdayLabels()
{
    static const std::array<QString, 7> labels{QStringLiteral("Lun"), QStringLiteral("Mar"), QStringLiteral("Mié"),
                                               QStringLiteral("Jue"), QStringLiteral("Vie"), QStringLiteral("Sáb"),
                                               QStringLiteral("Dom")};
    return labels;
}

// Where a sale falls on the chart of a period: the bucket index, or -1 for none. The week's bars
// are the seven calendar dates ending today; the month's four windows end at today's midnight
// minus 0, 7, 14 and 21 days, each counting its end date whole and beginning 7 × 24 h before its
// end. The date where one window begins and the one before it ends belongs to the earlier window
// (where it is the end date, counted whole); the oldest window begins at its start instant.
struct ChartFrame {
    QString period;
    int64_t today = 0;
    std::array<int64_t, 7> weekDays{};
    std::array<int64_t, 4> monthEndDays{};
    std::array<int64_t, 4> monthStartDays{};
    int64_t oldestStartUs = 0;

    ChartFrame(const QString &p, const DateTime &now) : period(p)
    {
        today = localTime(now).day;
        // The seven dates are read from now minus n × 24 h, oldest first, so index 6 is today's
        // date.
        for (int n = 6; n >= 0; --n)
            weekDays[size_t(6 - n)] = localTime(now.addMicroseconds(-n * kDayUs)).day;
        const DateTime midnight = now.toLocal().startOfDay();
        // The windows are filled oldest first: index 0 ends 21 days before today's midnight and
        // index 3 ends at it. For example, with today as day 100, the end dates are 79, 86, 93 and
        // 100 and the start dates are 72, 79, 86 and 93.
        for (int n = 3; n >= 0; --n) {
            const DateTime end = midnight.addMicroseconds(-n * 7 * kDayUs);
            const DateTime start = end.addMicroseconds(-7 * kDayUs);
            monthEndDays[size_t(3 - n)] = localTime(end).day;
            monthStartDays[size_t(3 - n)] = localTime(start).day;
            if (n == 3)
                oldestStartUs = start.microsecondsSinceEpoch();
        }
    }

    int bucketOf(const SaleFigure &venta, const LocalTime &t) const
    {
        if (period == DashboardPeriod::semana) {
            for (size_t i = 0; i < weekDays.size(); ++i)
                if (weekDays[i] == t.day)
                    return int(i);
            return -1;
        }
        if (period == DashboardPeriod::mes) {
            // The first window whose end date is not before the sale's date takes it. With the
            // dates above, day 86 goes to window 1 and day 87 to window 2. A date after today
            // matches no window and gives -1.
            for (size_t i = 0; i < monthEndDays.size(); ++i) {
                if (t.day > monthEndDays[i])
                    continue;
                // From index 1 on, a window's start date is the previous window's end date, which
                // that earlier window has already claimed. Only the oldest window compares exact
                // instants, so a sale before its start instant is left out.
                const bool begun =
                    i == 0 ? venta.fechaVenta.microsecondsSinceEpoch() >= oldestStartUs : t.day > monthStartDays[i];
                return begun ? int(i) : -1;
            }
            return -1;
        }
        // Any period other than the week or the month uses the hour bars, and only for today's
        // date.
        if (t.day != today)
            return -1;
        for (size_t i = 0; i < kHourRanges.size(); ++i)
            if (t.hour >= kHourRanges[i].start && t.hour < kHourRanges[i].end)
                return int(i);
        return -1;
    }

    std::vector<ChartBucket> emptyBuckets() const
    {
        std::vector<ChartBucket> buckets;
        if (period == DashboardPeriod::semana) {
            for (size_t i = 0; i < weekDays.size(); ++i)
                buckets.push_back({i + 1 == weekDays.size() ? DashboardPeriod::hoy
                                                            : weekdayLabels()[size_t(weekday(weekDays[i]) - 1)],
                                   0});
        } else if (period == DashboardPeriod::mes) {
            for (int number = 1; number <= 4; ++number)
                buckets.push_back({QStringLiteral("Sem ") + QString::number(number), 0});
        } else {
            for (const HourRange &range : kHourRanges)
                buckets.push_back({QString::fromLatin1(range.label), 0});
        }
        return buckets;
    }
};

// The period's rule: today's calendar date, or strictly after the rolling start.
struct PeriodFilter {
    bool rolling;
    int64_t fromUs;
    int64_t today;

    PeriodFilter(const QString &period, const DateTime &now)
        : rolling(period == DashboardPeriod::semana || period == DashboardPeriod::mes),
          fromUs(now.toLocal()
                     .startOfDay()
                     .addMicroseconds(-(period == DashboardPeriod::semana ? 6 : 29) * kDayUs)
                     .microsecondsSinceEpoch()),
          today(localTime(now).day)
    {
    }
    bool keeps(const SaleFigure &venta, const LocalTime &t) const
    {
        // The rolling test compares exact instants, strictly after the start, with no upper bound.
        // "Hoy" compares local dates only.
        return rolling ? venta.fechaVenta.microsecondsSinceEpoch() > fromUs : t.day == today;
    }
};
} // namespace

// The same start instant the month's filter uses, built the same way from today's local midnight.
DateTime loadFrom(DateTime now) { return now.toLocal().startOfDay().addMicroseconds(-29 * kDayUs); }

bool inPeriod(const QString &period, const SaleFigure &venta, DateTime now)
{
    return PeriodFilter(period, now).keeps(venta, localTime(venta.fechaVenta));
}

bool sameFrame(const QString &period, DateTime a, DateTime b)
{
    // Both sides are built from scratch at each instant and compared field by field. Two instants
    // that give the same dates and starts therefore yield the same figures over the same sales.
    const ChartFrame chartA(period, a), chartB(period, b);
    const PeriodFilter filterA(period, a), filterB(period, b);
    return chartA.today == chartB.today && chartA.weekDays == chartB.weekDays &&
           chartA.monthEndDays == chartB.monthEndDays && chartA.monthStartDays == chartB.monthStartDays &&
           chartA.oldestStartUs == chartB.oldestStartUs && filterA.fromUs == filterB.fromUs &&
           filterA.today == filterB.today;
}

DashboardFigures compute(const std::vector<SaleFigure> &ventas, const QString &period, double tasa, DateTime now)
{
    DashboardFigures f;
    const ChartFrame frame(period, now);
    f.buckets = frame.emptyBuckets();
    const PeriodFilter filter(period, now);
    for (const SaleFigure &venta : ventas) {
        const LocalTime t = localTime(venta.fechaVenta);
        const double total = amount(venta.totalDolar);
        // A sale's bar is filled whether or not the filter keeps it. The totals below use only the
        // filter.
        const int bucket = frame.bucketOf(venta, t);
        if (bucket >= 0)
            f.buckets[size_t(bucket)].amount += total;
        if (!filter.keeps(venta, t))
            continue;
        f.total += total;
        ++f.count;
        f.split.cash += amount(venta.pagoEfectivoDolar);
        const double bs = amount(venta.pagoMobileBs);
        f.split.mobileBs += bs;
        // When the sale's rate is unusable, its bolívares still add to mobileBs but not to the
        // dollar side. It is counted as odd only if it actually has a mobile payment.
        if (hasUsableRate(venta))
            f.split.mobileUsd += bs / venta.tasaBcvUsada;
        else if (bs != 0)
            ++f.split.oddRateSales;
    }
    // The bolívar total uses the rate passed in, not each sale's own rate.
    f.totalBs = amount(f.total * tasa);
    f.average = f.count > 0 ? f.total / f.count : 0;
    // The shares come from cash plus mobile dollars only, so odd-rate bolívares do not move them.
    // For example, cash 60 and mobile 40 give shares of 60 and 40.
    const double sum = f.split.cash + f.split.mobileUsd;
    if (sum > 0) {
        f.split.cashShare = f.split.cash / sum * 100;
        f.split.mobileShare = f.split.mobileUsd / sum * 100;
    }
    f.chartMax = chartMaximum(f.buckets);
    return f;
}

StockAlerts stockAlerts(const std::vector<Producto> &productos)
{
    StockAlerts alerts;
    for (const Producto &p : productos) {
        // Stock at or above the threshold is skipped. Anything below it is an alert, including
        // negative stock, which is counted as low rather than out.
        if (p.stockLocal >= kAlertStockBelow)
            continue;
        alerts.productos.push_back(p);
        if (p.stockLocal == 0)
            ++alerts.agotados;
        else
            ++alerts.bajos;
    }
    // A stable sort keeps products with equal stock in the order they came.
    std::stable_sort(alerts.productos.begin(), alerts.productos.end(),
                     [](const Producto &a, const Producto &b) { return a.stockLocal < b.stockLocal; });
    return alerts;
}

double chartMaximum(const std::vector<ChartBucket> &buckets)
{
    // The scale starts at 1.0, so a chart with every amount at 0 still divides safely and shows
    // only 5 px bars.
    double maximum = 1.0;
    for (const ChartBucket &b : buckets)
        maximum = std::max(maximum, amount(b.amount));
    return maximum;
}

double barHeight(double value, double chartMax)
{
    // For example, 50 on a scale of 200 gives 25. An amount of 0, or a scale of 0 or less, gives
    // the 5 px floor. A non-finite result also falls back to 5.
    const double height = chartMax > 0 ? amount(value) / chartMax * 100 : 0;
    return std::clamp(amount(height), 5.0, 100.0);
}

QString greeting(int hour)
{
    // Hours 12 to 18 are afternoon and 5 to 11 are morning. The rest, 19 to 4, are night.
    if (hour >= 12 && hour <= 18)
        return QStringLiteral("¡Buenas tardes");
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("¡Buenos días");
    return QStringLiteral("¡Buenas noches");
}

QString fixed(double value, int decimals) { return NumberText::fixed(amount(value), decimals); }

} // namespace HomeFigures
