// Measures the dashboard's "Este Mes" on a store of 50,000 products and 200,000 sales (about 500
// a day over 400 days): the sales after the start of the month read through the database service
// (without their lines, as the page reads them)
// and every figure of the period worked out (totals, count, average, payment split, the four
// weekly bars), against one SQL aggregate over the same rows on a second connection (count and
// the sums of the totals and of both payments, one statement prepared once). The ratio is the
// median of 10 alternating rounds of the two in this run; the goal is under 100 ms and at most
// 3 times the aggregate. The figures alone, over the sales already read, are printed beside it.
//
// The page's whole load is timed on its own beside it: the products that can be stock alerts, the
// month's sales and the five latest.

#include "bench_store.h"

#include "core/date_time.h"
#include "platform/object_store.h"
#include "screens/home/home_figures.h"
#include "services/database_service.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {
constexpr int kRounds = 10;

DatabaseService &db()
{
    return DatabaseService::instance();
}

sqlite3 *raw() { return BenchStore::openBigStore(QStringLiteral("bench")); }

void monthFigures(benchmark::State &state)
{
    const DateTime now = DateTime::now();
    const DateTime from = HomeFigures::loadFrom(now);
    sqlite3_stmt *stmt = nullptr;
    const char *sql = "SELECT COUNT(*), SUM(totalDolar), SUM(pagoEfectivoDolar), SUM(pagoMobileBs), "
                      "SUM(pagoMobileBs / tasaBcvUsada) FROM Venta WHERE fechaVenta > ?";
    if (sqlite3_prepare_v2(raw(), sql, -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(raw()));
        return;
    }
    sqlite3_bind_int64(stmt, 1, from.microsecondsSinceEpoch());
    for (auto _ : state) {
        double sink = 0;
        int count = 0;
        double opUs = 0, floorUs = 0;
        const double ratio = BenchStore::medianRatio(
            kRounds,
            [&] {
                const std::vector<Venta> ventas = QCoro::waitFor(db().getVentaFiguresAfter(from));
                const DashboardFigures f = HomeFigures::compute(ventas, DashboardPeriod::mes, 36.5, now);
                sink += f.total + f.split.mobileShare;
                count = f.count;
            },
            [&] {
                if (sqlite3_step(stmt) == SQLITE_ROW)
                    sink += sqlite3_column_double(stmt, 1) + sqlite3_column_double(stmt, 4);
                sqlite3_reset(stmt);
            },
            &opUs, &floorUs);
        const std::vector<Venta> loaded = QCoro::waitFor(db().getVentaFiguresAfter(from));
        const double computeUs = BenchStore::medianUs(kRounds, [&] {
            sink += HomeFigures::compute(loaded, DashboardPeriod::mes, 36.5, now).total;
        });
        std::printf("  of which the figures alone: %.1f ms\n", computeUs / 1000);
        benchmark::DoNotOptimize(sink);
        state.counters["ratio"] = ratio;
        state.counters["ms"] = opUs / 1000;
        std::printf("\"Este Mes\" figures over %d sales: %.1f ms, one SQL aggregate %.1f ms, ratio %.2f\n", count,
                    opUs / 1000, floorUs / 1000, ratio);
    }
    sqlite3_finalize(stmt);
}

void pageLoad(benchmark::State &state)
{
    raw();
    for (auto _ : state) {
        const double us = BenchStore::medianUs(kRounds, [] {
            const std::vector<Producto> productos =
                QCoro::waitFor(db().getProductosStockBelow(HomeFigures::kAlertStockBelow));
            const StockAlerts alerts = HomeFigures::stockAlerts(productos);
            const std::vector<Venta> ventas =
                QCoro::waitFor(db().getVentaFiguresAfter(HomeFigures::loadFrom(DateTime::now())));
            const std::vector<Venta> latest = QCoro::waitFor(db().getLatestVentas(5));
            benchmark::DoNotOptimize(alerts.agotados + ventas.size() + latest.size());
        });
        state.counters["ms"] = us / 1000;
        std::printf("the page's whole load (products that can be alerts, month's sales without lines, latest 5): %.1f ms\n", us / 1000);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    raw(); // opens the store before the cases take their times
    benchmark::RegisterBenchmark("dashboard \"Este Mes\" figures vs SQL aggregate", monthFigures)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dashboard load", pageLoad)->Iterations(1)->Unit(benchmark::kMillisecond);
    return BenchStore::runBenchmarks(argc, argv);
}
