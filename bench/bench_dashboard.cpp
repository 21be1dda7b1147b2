// Measures the dashboard (Inicio) on a store of 50,000 products and 200,000 sales (about 500 a day
// over 400 days), a variant of the bench store where 500 products are low on stock (every 100th
// product holds 0 to 10 units), so that the page shows 500 stock alerts.
//
// "load and paint": the page built over the real services at 1366x768, loaded and painted (a
// synchronous repaint of the whole page); and, once built, activated again (the active-page value
// back to 0, as when the user returns to it) and painted. The floor is the same rows read through
// bare SQL on a second connection, statements prepared once: the products that can be alerts
// (every column stepped), one aggregate over the month's sales and the five latest sales.
// The goal is under 100 ms.
// "figures": "Este Mes" (the sales after today's midnight minus 29 days) read as the page reads
// them (without their lines) and every figure worked out (totals, count, average, payment split,
// the four weekly bars), against one SQL aggregate over the same rows (the count and the sums of
// the totals and of both payments, one statement). The figures alone, over the sales already read,
// are printed beside it.
// Each ratio is the median of 10 alternating rounds of the operation and its floor in this run.

#include "bench_store.h"

#include "core/date_time.h"
#include "platform/object_store.h"
#include "screens/common/app_services.h"
#include "screens/home/home_figures.h"
#include "screens/home/home_screen.h"
#include "screens/home/stock_alert_list.h"
#include "services/app_config.h"
#include "services/database_service.h"
#include "services/tasa_service.h"

#include <QApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
constexpr int kRounds = 10;
constexpr int kAlerts = 500;

DatabaseService &db() { return DatabaseService::instance(); }

// The bench store with every 100th product at 0 to 10 units, opened by the database service; a
// second connection to the same file for the bare SQL.
sqlite3 *raw()
{
    static sqlite3 *connection = [] {
        const QString appDir = BenchStore::prepareAppDir(QStringLiteral("bench"), true);
        sqlite3 *c = nullptr;
        sqlite3_open_v2(QFile::encodeName(appDir + QStringLiteral("/tenants/bench/bench.sqlite")).constData(), &c,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(c, "UPDATE Producto SET stockLocal = (localId / 100) % 11 WHERE localId % 100 = 0", nullptr,
                     nullptr, nullptr);
        QCoro::waitFor(db().init(QStringLiteral("bench")));
        return c;
    }();
    return connection;
}

sqlite3_stmt *prepare(const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(raw(), sql, -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(raw()));
        std::exit(1);
    }
    return stmt;
}

// Steps every row and column of `stmt`, then resets it; the number of rows.
int stepAll(sqlite3_stmt *stmt)
{
    int rows = 0;
    int64_t sink = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            sink += sqlite3_column_bytes(stmt, i) + sqlite3_column_int64(stmt, i);
    }
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(sink);
    return rows;
}

// One SQL aggregate over the sales of "Este Mes": what the figures' floor runs.
constexpr const char *kMonthAggregate = "SELECT COUNT(*), SUM(totalDolar), SUM(pagoEfectivoDolar), SUM(pagoMobileBs), "
                                        "SUM(pagoMobileBs / tasaBcvUsada) FROM Venta WHERE fechaVenta > ?";

// The month's sales as the page keeps them: each one's figures, read one at a time.
std::vector<HomeFigures::SaleFigure> readFigures(DateTime from)
{
    std::vector<HomeFigures::SaleFigure> figures;
    QCoro::waitFor(db().forEachVentaFigureAfter(from, [&](const Venta &v) { figures.emplace_back(v); }));
    return figures;
}

void monthFigures(benchmark::State &state)
{
    const DateTime now = DateTime::now();
    const DateTime from = HomeFigures::loadFrom(now);
    sqlite3_stmt *stmt = prepare(kMonthAggregate);
    sqlite3_bind_int64(stmt, 1, from.microsecondsSinceEpoch());
    for (auto _ : state) {
        double sink = 0;
        int count = 0;
        double opUs = 0, floorUs = 0;
        const double ratio = BenchStore::medianRatio(
            kRounds,
            [&] {
                const std::vector<HomeFigures::SaleFigure> ventas = readFigures(from);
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
        const std::vector<HomeFigures::SaleFigure> loaded = readFigures(from);
        const double computeUs = BenchStore::medianUs(
            kRounds, [&] { sink += HomeFigures::compute(loaded, DashboardPeriod::mes, 36.5, now).total; });
        benchmark::DoNotOptimize(sink);
        state.counters["ratio"] = ratio;
        state.counters["ms"] = opUs / 1000;
        std::printf("dashboard \"Este Mes\" figures over %d sales: %.1f ms; one SQL aggregate %.1f ms; ratio %.2f\n"
                    "  of which the figures alone: %.1f ms\n",
                    count, opUs / 1000, floorUs / 1000, ratio, computeUs / 1000);
    }
    sqlite3_finalize(stmt);
}

void loadAndPaint(benchmark::State &state)
{
    raw();
    AppServices services = AppServices::real();
    services.desktop.showMessage = [](QWidget *, const QString &, Snackbar::Kind, int) {};
    ObservableValue<int> active{0};
    const auto build = [&] {
        auto page =
            std::make_unique<HomeScreen>([] {}, [] {}, [] {}, active, services.rates, services.sales, services.desktop);
        page->resize(1366, 768);
        page->show();
        page->repaint();
        return page;
    };

    sqlite3_stmt *productos = prepare("SELECT * FROM Producto WHERE stockLocal < ? ORDER BY localId");
    sqlite3_bind_int64(productos, 1, HomeFigures::kAlertStockBelow);
    sqlite3_stmt *month = prepare(kMonthAggregate);
    sqlite3_bind_int64(month, 1, HomeFigures::loadFrom(DateTime::now()).microsecondsSinceEpoch());
    sqlite3_stmt *latest = prepare("SELECT * FROM Venta ORDER BY fechaVenta DESC, localId LIMIT 5");
    int alertRows = 0;
    const auto bareSql = [&] {
        alertRows = stepAll(productos);
        stepAll(month);
        stepAll(latest);
    };

    for (auto _ : state) {
        std::unique_ptr<HomeScreen> page;
        double builtUs = 0, floorUs = 0;
        const double builtRatio = BenchStore::medianRatio(
            kRounds, [&] { page = build(); }, bareSql, &builtUs, &floorUs, [&] { page.reset(); });
        auto *list = page->findChild<StockAlertList *>();
        const int shown = list ? list->alerts().rowCount() : -1;
        if (shown != kAlerts || alertRows != kAlerts) {
            std::fprintf(stderr, "the page shows %d stock alerts, the store holds %d\n", shown, alertRows);
            std::exit(1);
        }
        double againUs = 0, againFloorUs = 0;
        const double againRatio = BenchStore::medianRatio(
            kRounds,
            [&] {
                active.setValue(0);
                page->repaint();
            },
            bareSql, &againUs, &againFloorUs, [&] { active.setValue(1); });
        state.counters["built ms"] = builtUs / 1000;
        state.counters["activated ms"] = againUs / 1000;
        std::printf("dashboard with %d stock alerts, built, loaded and painted: %.1f ms; the same rows through bare "
                    "SQL %.1f ms; ratio %.2f (goal: under 100 ms)\n"
                    "  activated again and painted: %.1f ms; bare SQL %.1f ms; ratio %.2f (goal: under 100 ms)\n",
                    shown, builtUs / 1000, floorUs / 1000, builtRatio, againUs / 1000, againFloorUs / 1000, againRatio);
    }
    sqlite3_finalize(productos);
    sqlite3_finalize(month);
    sqlite3_finalize(latest);
}

} // namespace

int main(int argc, char **argv)
{
    BenchStore::quietOffscreenNotes();
    QApplication app(argc, argv);
    AppConfig::setBaseUrlForTests(QStringLiteral("https://127.0.0.1:9"));
    TasaService::setBaseUrlForTests(QStringLiteral("https://127.0.0.1:9"));
    raw(); // opens the store before the cases take their times
    benchmark::RegisterBenchmark("dashboard load and paint, 500 stock alerts", loadAndPaint)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dashboard \"Este Mes\" figures vs SQL aggregate", monthFigures)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    const int status = BenchStore::runBenchmarks(argc, argv);
    DatabaseService::instance().resetForTests();
    return status;
}
