/*
 * Tests HomeFigures' pure calculations against a fixed now. They cover which sales each period
 * keeps; a period's total, count, average and bolívar equivalent; the chart buckets and bar
 * heights; the payment split; stock alerts; number formatting; and the greeting. Sales and
 * products come from the small helpers sale and product, and labels and amounts flatten buckets
 * for comparison. Each compute call passes the current rate apart from each sale's own rate, so a
 * test can tell which rate a figure used.
 */
#include "screens/home/home_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
namespace P = DashboardPeriod;
// Stands for totals, payments or rates that read as not a number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Wednesday 16 December 2026, 10:00 local time.
const DateTime kNow = DateTime::local(2026, 12, 16, 10);

// Every sale shares one id and is synced, with no change given; cash and mobile payments default
// to 0 and the sale's own rate to 36.5.
Venta sale(DateTime when, double total, double cash = 0, double mobileBs = 0, double rate = 36.5)
{
    return Venta{.id = QStringLiteral("v"),
                 .totalDolar = total,
                 .fechaVenta = when,
                 .sincronizado = true,
                 .pagoEfectivoDolar = cash,
                 .pagoMobileBs = mobileBs,
                 .vueltoBs = 0,
                 .tasaBcvUsada = rate};
}

// The stock doubles as id and name, so products with different stocks are distinct.
Producto product(int64_t stock)
{
    return Producto{.id = QString::number(stock), .nombre = QString::number(stock), .stockLocal = stock};
}

QStringList labels(const std::vector<ChartBucket> &buckets)
{
    QStringList out;
    for (const ChartBucket &b : buckets)
        out << b.day;
    return out;
}

std::vector<double> amounts(const std::vector<ChartBucket> &buckets)
{
    std::vector<double> out;
    for (const ChartBucket &b : buckets)
        out.push_back(b.amount);
    return out;
}

TEST(HomeFigures, EmptyStoreGivesZeroesEverywhereAndStubBars)
{
    for (const QString &period : {P::hoy, P::semana, P::mes}) {
        SCOPED_TRACE(period.toStdString());
        // An empty list and a current rate of 40.
        const DashboardFigures f = HomeFigures::compute({}, period, 40, kNow);
        EXPECT_EQ(f.total, 0);
        EXPECT_EQ(f.totalBs, 0);
        EXPECT_EQ(f.count, 0);
        EXPECT_EQ(f.average, 0);
        EXPECT_EQ(f.split.cash + f.split.mobileUsd + f.split.mobileBs, 0);
        EXPECT_EQ(f.split.cashShare + f.split.mobileShare, 0);
        // With nothing sold, the chart scales against 1, and every zero bar gets the 5-high stub.
        EXPECT_EQ(f.chartMax, 1.0);
        for (const ChartBucket &b : f.buckets) {
            EXPECT_EQ(b.amount, 0);
            EXPECT_EQ(HomeFigures::barHeight(b.amount, f.chartMax), 5);
        }
    }
    const StockAlerts alerts = HomeFigures::stockAlerts({});
    EXPECT_TRUE(alerts.productos.empty());
    EXPECT_EQ(alerts.agotados + alerts.bajos, 0);
}

TEST(HomeFigures, PeriodBoundaries)
{
    // The start of today in local time.
    const DateTime midnight = DateTime::local(2026, 12, 16);
    struct Case {
        const char *name;
        DateTime when;
        bool hoy, semana, mes;
    } cases[] = {
        {"today at midnight", midnight, true, true, true},
        {"yesterday's last microsecond", midnight.addMicroseconds(-1), false, true, true},
        {"today 23:59:59", DateTime::local(2026, 12, 16, 23, 59, 59), true, true, true},
        {"tomorrow (an instalment)", DateTime::local(2026, 12, 17), false, true, true},
        {"in 30 days (an instalment)", DateTime::local(2027, 1, 15), false, true, true},
        {"previous Thursday 00:00:00.000", DateTime::local(2026, 12, 10), false, false, true},
        {"a microsecond later", DateTime::local(2026, 12, 10).addMicroseconds(1), false, true, true},
        {"29 days before midnight", DateTime::local(2026, 11, 17), false, false, false},
        {"a microsecond later", DateTime::local(2026, 11, 17).addMicroseconds(1), false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Venta v = sale(c.when, 1);
        EXPECT_EQ(HomeFigures::inPeriod(P::hoy, v, kNow), c.hoy);
        EXPECT_EQ(HomeFigures::inPeriod(P::semana, v, kNow), c.semana);
        EXPECT_EQ(HomeFigures::inPeriod(P::mes, v, kNow), c.mes);
        // compute counts a sale exactly when inPeriod keeps it for the month.
        EXPECT_EQ(HomeFigures::compute({v}, P::mes, 40, kNow).count, c.mes ? 1 : 0);
        // Whatever any period keeps lies after the instant the page reads from.
        if (c.hoy || c.semana || c.mes) {
            EXPECT_TRUE(c.when.isAfter(HomeFigures::loadFrom(kNow)));
        }
    }
}

TEST(HomeFigures, InstalmentsCountInTheRollingPeriodsButInNoBarBeforeTheirDay)
{
    // Two future instalments of 30 and one sale of 40 today.
    const std::vector<HomeFigures::SaleFigure> ventas = {sale(DateTime::local(2027, 1, 15, 9), 30),
                                                         sale(DateTime::local(2026, 12, 31, 9), 30),
                                                         sale(DateTime::local(2026, 12, 16, 9), 40)};
    // Hoy keeps only today's sale.
    EXPECT_EQ(HomeFigures::compute(ventas, P::hoy, 40, kNow).count, 1);
    for (const QString &period : {P::semana, P::mes}) {
        SCOPED_TRACE(period.toStdString());
        const DashboardFigures f = HomeFigures::compute(ventas, period, 40, kNow);
        EXPECT_EQ(f.count, 3);
        EXPECT_EQ(f.total, 100);
        // Only today's 40 reaches a bar: 30 + 30 + 40 = 100 in the total, 40 in the bars.
        EXPECT_EQ(f.buckets.back().amount, 40);
        double bars = 0;
        for (const ChartBucket &b : f.buckets)
            bars += b.amount;
        EXPECT_EQ(bars, 40);
    }
}

TEST(HomeFigures, TodaysChartByHourRanges)
{
    // A 1-dollar sale today at h:m.
    auto at = [](int h, int m) { return sale(DateTime::local(2026, 12, 16, h, m), 1); };
    std::vector<HomeFigures::SaleFigure> ventas = {at(7, 59), at(10, 0), at(19, 59), at(20, 0), at(23, 59)};
    ventas[1].totalDolar = 2;
    ventas[2].totalDolar = 4;
    const DashboardFigures f = HomeFigures::compute(ventas, P::hoy, 40, kNow);
    // Two-hour buckets start at 08 and end with an open "20+". 10:00 falls in "10-12", 19:59 in
    // "18-20", and 20:00 and 23:59 both in "20+", which gives 2.
    EXPECT_EQ(labels(f.buckets), (QStringList{"08-10", "10-12", "12-14", "14-16", "16-18", "18-20", "20+"}));
    EXPECT_EQ(amounts(f.buckets), (std::vector<double>{0, 2, 0, 0, 0, 4, 2}));
    EXPECT_EQ(f.total, 9); // 07:59 is in the total, in no bar
    // The largest bucket sets the scale.
    EXPECT_EQ(f.chartMax, 4);
}

TEST(HomeFigures, WeekAndMonthBars)
{
    // Each sale is at noon on its date.
    auto on = [](int month, int day, double total) { return sale(DateTime::local(2026, month, day, 12), total); };
    const std::vector<HomeFigures::SaleFigure> ventas = {
        on(12, 16, 1), on(12, 15, 2), on(12, 10, 4), on(12, 9, 8), on(11, 25, 16), on(11, 18, 32), on(11, 17, 64),
    };
    const DashboardFigures week = HomeFigures::compute(ventas, P::semana, 40, kNow);
    EXPECT_EQ(labels(week.buckets), (QStringList{"Jue", "Vie", "Sáb", "Dom", "Lun", "Mar", "Hoy"}));
    // Seven daily buckets ending with "Hoy": today 1, yesterday ("Mar") 2, the oldest day in the
    // week ("Jue") 4. The 8 falls a day before the week, so the total is 1 + 2 + 4 = 7.
    EXPECT_EQ(amounts(week.buckets), (std::vector<double>{4, 0, 0, 0, 0, 2, 1}));
    EXPECT_EQ(week.total, 7);

    // Four weeks ending today: 10-16 Dec, 3-9 Dec, 26 Nov-2 Dec, 18-25 Nov. A window's first date
    // is the earlier window's last; the 17th is in the month's total but in no bar.
    const DashboardFigures month = HomeFigures::compute(ventas, P::mes, 40, kNow);
    EXPECT_EQ(labels(month.buckets), (QStringList{"Sem 1", "Sem 2", "Sem 3", "Sem 4"}));
    // Sem 1 is the oldest window, and its 48 is the 16 and 32. Sem 3 holds the 8, and Sem 4 holds
    // 1 + 2 + 4 = 7. The total adds the 64 too: 127.
    EXPECT_EQ(amounts(month.buckets), (std::vector<double>{48, 0, 8, 7}));
    EXPECT_EQ(month.total, 127);
}

TEST(HomeFigures, PaymentSplitAtEachSalesOwnRate)
{
    const DateTime today = DateTime::local(2026, 12, 16, 9);
    // 365 Bs at 36.5 is 10 dollars, whatever the current rate.
    DashboardFigures f = HomeFigures::compute({sale(today, 20, 10, 365, 36.5)}, P::hoy, 99, kNow);
    EXPECT_DOUBLE_EQ(f.split.mobileUsd, 10);
    EXPECT_EQ(f.split.mobileBs, 365);
    EXPECT_DOUBLE_EQ(f.split.cashShare, 50);
    EXPECT_DOUBLE_EQ(f.split.mobileShare, 50);
    // The bolívar equivalent uses the current rate: 20 × 99 = 1980.
    EXPECT_DOUBLE_EQ(f.totalBs, 20 * 99);

    // A sale whose rate is 0 or not a number adds no dollars of mobile payment; the shares stay
    // those of the other sales rather than turning into NaN.
    f = HomeFigures::compute({sale(today, 20, 10, 365, 36.5), sale(today, 5, 0, 100, 0), sale(today, 5, 0, 50, kNaN)},
                             P::hoy, 40, kNow);
    EXPECT_DOUBLE_EQ(f.split.mobileUsd, 10);
    EXPECT_EQ(f.split.mobileBs, 515);
    EXPECT_DOUBLE_EQ(f.split.cashShare, 50);
    EXPECT_EQ(f.split.oddRateSales, 2);

    // Only odd sales: nothing in dollars, both shares 0.
    f = HomeFigures::compute({sale(today, 5, 0, 100, 0)}, P::hoy, 40, kNow);
    EXPECT_EQ(f.split.cashShare + f.split.mobileShare, 0);
}

TEST(HomeFigures, TotalsThatReadAsNaNCountAsZero)
{
    const DateTime today = DateTime::local(2026, 12, 16, 9);
    // One sale with every amount NaN and one of 3 in cash.
    const DashboardFigures f =
        HomeFigures::compute({sale(today, kNaN, kNaN, kNaN), sale(today, 3, 3)}, P::hoy, 40, kNow);
    EXPECT_EQ(f.total, 3);
    EXPECT_EQ(f.count, 2);
    // The NaN sale still counts as a sale but adds 0: 3 / 2 = 1.5.
    EXPECT_EQ(f.average, 1.5);
    EXPECT_EQ(f.split.cash, 3);
    EXPECT_EQ(f.split.cashShare, 100);
    // The sale is at 09:00, so it lands in the first bucket, "08-10".
    EXPECT_EQ(f.buckets[0].amount, 3);
    EXPECT_EQ(HomeFigures::barHeight(kNaN, 1.0), 5);
    // As the page writes them: no grouping, "." before the decimals, 0 for what is not a number.
    EXPECT_EQ(HomeFigures::fixed(1234.5, 2), QStringLiteral("1234.50"));
    EXPECT_EQ(HomeFigures::fixed(kNaN, 2), QStringLiteral("0.00"));
    EXPECT_EQ(HomeFigures::fixed(std::numeric_limits<double>::infinity(), 0), QStringLiteral("0"));
}

TEST(HomeFigures, StockAlertsLowestFirstWithTheFixedThreshold)
{
    // Stocks 11, 10, 0, -3 and 5.
    const StockAlerts alerts =
        HomeFigures::stockAlerts({product(11), product(10), product(0), product(-3), product(5)});
    std::vector<int64_t> stocks;
    for (const Producto &p : alerts.productos)
        stocks.push_back(p.stockLocal);
    // 11 is left out while 10 is listed, and the list runs from the lowest stock up.
    EXPECT_EQ(stocks, (std::vector<int64_t>{-3, 0, 5, 10}));
    EXPECT_EQ(alerts.agotados, 1);
    // Only a stock of exactly 0 counts as out; the negative stock counts as low with 5 and 10.
    EXPECT_EQ(alerts.bajos, 3);
}

TEST(HomeFigures, ChartScale)
{
    struct Case {
        const char *name;
        std::vector<double> amounts;
        std::vector<double> heights;
    } cases[] = {
        {"one bucket of 0.50", {0.5, 0, 0}, {50, 5, 5}},
        {"the largest is 100 high", {200, 50, 1}, {100, 25, 5}},
        {"negative amounts stay at the stub", {-4, 2}, {5, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ChartBucket> buckets;
        for (double a : c.amounts)
            buckets.push_back({QStringLiteral("x"), a});
        const double max = HomeFigures::chartMaximum(buckets);
        std::vector<double> heights;
        for (const ChartBucket &b : buckets)
            heights.push_back(HomeFigures::barHeight(b.amount, max));
        EXPECT_EQ(heights, c.heights);
    }
}

TEST(HomeFigures, GreetingByHour)
{
    // From these cases, 5 to 11 is morning, 12 to 18 afternoon, and 19 through 4 night.
    const std::pair<int, const char *> cases[] = {
        {4, "¡Buenas noches"},  {5, "¡Buenos días"},    {11, "¡Buenos días"},   {12, "¡Buenas tardes"},
        {18, "¡Buenas tardes"}, {19, "¡Buenas noches"}, {23, "¡Buenas noches"}, {0, "¡Buenas noches"},
    };
    for (const auto &[hour, text] : cases)
        EXPECT_EQ(HomeFigures::greeting(hour), QString::fromUtf8(text)) << hour;
}

} // namespace
