#pragma once

#include "core/date_time.h"
#include "models/producto.h"
#include "models/venta.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <vector>

// The dashboard's periods. The label is the value and is shown in the metric titles.
namespace DashboardPeriod {
inline const QString hoy = QStringLiteral("Hoy");
inline const QString semana = QStringLiteral("Esta Semana");
inline const QString mes = QStringLiteral("Este Mes");
} // namespace DashboardPeriod

// One bar of the sales chart: its label and the dollar sum of the sales that fall into it.
struct ChartBucket {
    QString day;
    double amount = 0;
    bool operator==(const ChartBucket &) const = default;
};

// The products at 10 units or less (negative stock included), lowest stock first, and how many of
// them are out of stock (exactly 0) and low (the others).
struct StockAlerts {
    std::vector<Producto> productos;
    int agotados = 0;
    int bajos = 0;
};

// Cash (dollars) and mobile payments (bolívares, and in dollars at each sale's own rate) as parts
// of their sum, in percent; both shares 0 when the sum is 0. `oddRateSales` counts the sales whose
// mobile payment could not be turned into dollars (their rate is not a number above 0): they add
// nothing to the mobile dollars, but their bolívares still count.
struct PaymentSplit {
    double cash = 0;
    double mobileUsd = 0;
    double mobileBs = 0;
    double cashShare = 0;
    double mobileShare = 0;
    int oddRateSales = 0;
};

// Everything the dashboard shows of the sales for one period.
struct DashboardFigures {
    double total = 0;   // dollars
    double totalBs = 0; // the total at the page's current rate
    int count = 0;
    double average = 0;
    PaymentSplit split;
    std::vector<ChartBucket> buckets;
    double chartMax = 1.0;
};

// The dashboard's arithmetic over the loaded sales and products, with no window. "Now" is passed
// in; every date is read in local time. The periods are rolling: "Esta Semana" keeps the sales
// after today's midnight minus 6 × 24 h, "Este Mes" after today's midnight minus 29 × 24 h, with
// no upper bound (instalments dated ahead count at once); "Hoy" keeps today's calendar date.
// An amount that is not a finite number (a record stored before the field existed) counts as 0.
namespace HomeFigures {

constexpr int64_t kDayUs = int64_t(86400) * 1000000;

// The instant after which every sale that any figure reads lies (the start of "Este Mes"): a page
// that reads the sales after it gets the same figures as from every stored sale.
DateTime loadFrom(DateTime now);

// What the figures read of a sale: its date and its amounts, kept for the month's sales instead
// of the whole records.
struct SaleFigure {
    int64_t localId = 0;
    DateTime fechaVenta{};
    double totalDolar = 0;
    double pagoEfectivoDolar = 0;
    double pagoMobileBs = 0;
    double tasaBcvUsada = 0;

    SaleFigure() = default;
    SaleFigure(const Venta &venta) // NOLINT(google-explicit-constructor): a sale is read as its figures
        : localId(venta.localId.value_or(0)), fechaVenta(venta.fechaVenta), totalDolar(venta.totalDolar),
          pagoEfectivoDolar(venta.pagoEfectivoDolar), pagoMobileBs(venta.pagoMobileBs), tasaBcvUsada(venta.tasaBcvUsada)
    {
    }
};

bool inPeriod(const QString &period, const SaleFigure &venta, DateTime now);

// Whether the figures of `period` over the same sales are the same at `a` as at `b`: everything
// they take of the moment (the dates of today, of the week's bars and of the month's windows, and
// where the period begins) is.
bool sameFrame(const QString &period, DateTime a, DateTime b);

// The figures of `period` over `ventas` (any order), the total in bolívares at `tasa`.
DashboardFigures compute(const std::vector<SaleFigure> &ventas, const QString &period, double tasa, DateTime now);

// Products with a stock below this are alerts: out of stock at 0, low otherwise (negative included).
inline constexpr int64_t kAlertStockBelow = Producto::kStockBajoMax + 1;
// The alerts among `productos`, the lowest stock first (ties in the given order).
StockAlerts stockAlerts(const std::vector<Producto> &productos);

// The chart's scale: the largest amount, never below 1.0; a bar's height in logical pixels, 5 to 100.
double chartMaximum(const std::vector<ChartBucket> &buckets);
double barHeight(double amount, double chartMax);

// "¡Buenos días", "¡Buenas tardes" or "¡Buenas noches" for an hour of day (0-23).
QString greeting(int hour);

// `value`, or 0 when it is not a finite number.
inline double amount(double value) { return std::isfinite(value) ? value : 0; }

// `value` with `decimals` decimals, "." before them and no grouping, as the dashboard writes its
// amounts; a value that is not a finite number shows as 0.
QString fixed(double value, int decimals);

// Whether the sale's own rate turns its bolívares into dollars: a number above 0.
inline bool hasUsableRate(const SaleFigure &venta)
{
    return std::isfinite(venta.tasaBcvUsada) && venta.tasaBcvUsada > 0;
}

} // namespace HomeFigures
