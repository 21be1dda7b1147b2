// Measures the dashboard (Inicio) on a store of 50,000 products and 200,000 sales (about 500 a day
// over 400 days): the bench store as it is (no product low on stock), and a second tenant of the
// same store where 516 products are low on stock (every 97th holds 0 to 10 units), so that the page
// shows 516 stock alerts.
//
// "switch": the main layout over the real services in a 1366x768 window, switched to Inicio with
// switchTab (as the sidebar and the page keys do) until the page's first paint, nothing changed
// since Inicio was last shown; before each switch the layout goes, untimed, to Soporte, a page that
// reads nothing when shown. On both stores; the goal is at most 100 ms at load 10-18 on 8 cores.
// "load and paint": the page built over the real services at 1366x768 on the store with 516
// alerts, loaded and painted (a synchronous repaint of the whole page); the goal is under 100 ms.
// The floor of both is the rows the page shows read through bare SQL on a second connection,
// statements prepared once: the products that can be alerts (every column stepped), one aggregate
// over the month's sales and the five latest sales. Beside the switch, a repaint of Inicio shown.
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
#include "screens/shell/main_layout_screen.h"
#include "services/database_service.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
constexpr int kRounds = 10;
constexpr int kAlerts = 516;

const QString kPlain = QStringLiteral("bench");
const QString kWithAlerts = QStringLiteral("alertas");

DatabaseService &db() { return DatabaseService::instance(); }

// Both tenants in one application-support folder, each with its own copy of the bench store and a
// second connection to its file for the bare SQL.
struct Tenants {
    sqlite3 *plain = nullptr;
    sqlite3 *withAlerts = nullptr;
};

sqlite3 *openRaw(const QString &appDir, const QString &tenant)
{
    sqlite3 *c = nullptr;
    const QString path = appDir + QStringLiteral("/tenants/") + tenant + u'/' + tenant + QStringLiteral(".sqlite");
    sqlite3_open_v2(QFile::encodeName(path).constData(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    return c;
}

const Tenants &tenants()
{
    static const Tenants t = [] {
        const QString appDir = BenchStore::temporaryDir();
        BenchStore::prepareAppDirAt(appDir, kWithAlerts, true);
        BenchStore::prepareAppDirAt(appDir, kPlain, true);
        Tenants opened{openRaw(appDir, kPlain), openRaw(appDir, kWithAlerts)};
        sqlite3_exec(opened.withAlerts, "UPDATE Producto SET stockLocal = (localId / 97) % 11 WHERE localId % 97 = 1",
                     nullptr, nullptr, nullptr);
        return opened;
    }();
    return t;
}

// The database service on `tenant` (a tenant switch when another one is open); its raw connection.
sqlite3 *useTenant(const QString &tenant)
{
    const Tenants &t = tenants();
    QCoro::waitFor(db().init(tenant));
    return tenant == kPlain ? t.plain : t.withAlerts;
}

sqlite3_stmt *prepare(sqlite3 *raw, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(raw));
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
    sqlite3 *raw = useTenant(kPlain);
    const DateTime now = DateTime::now();
    const DateTime from = HomeFigures::loadFrom(now);
    sqlite3_stmt *stmt = prepare(raw, kMonthAggregate);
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

// The rows the page shows, read through bare SQL: the floor.
class BareRows {
public:
    explicit BareRows(sqlite3 *raw)
        : _productos(prepare(raw, "SELECT * FROM Producto WHERE stockLocal < ? ORDER BY localId")),
          _month(prepare(raw, kMonthAggregate)),
          _latest(prepare(raw, "SELECT * FROM Venta ORDER BY fechaVenta DESC, localId LIMIT 5"))
    {
        sqlite3_bind_int64(_productos, 1, HomeFigures::kAlertStockBelow);
        sqlite3_bind_int64(_month, 1, HomeFigures::loadFrom(DateTime::now()).microsecondsSinceEpoch());
    }
    ~BareRows()
    {
        sqlite3_finalize(_productos);
        sqlite3_finalize(_month);
        sqlite3_finalize(_latest);
    }
    BareRows(const BareRows &) = delete;
    BareRows &operator=(const BareRows &) = delete;
    // Reads them; the number of alert rows.
    int read()
    {
        const int alerts = stepAll(_productos);
        stepAll(_month);
        stepAll(_latest);
        return alerts;
    }

private:
    sqlite3_stmt *_productos;
    sqlite3_stmt *_month;
    sqlite3_stmt *_latest;
};

int shownAlerts(QWidget *page)
{
    auto *list = page->findChild<StockAlertList *>();
    return list ? list->alerts().rowCount() : -1;
}

void loadAndPaint(benchmark::State &state)
{
    BareRows bare(useTenant(kWithAlerts));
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
    for (auto _ : state) {
        std::unique_ptr<HomeScreen> page;
        double builtUs = 0, floorUs = 0;
        int alertRows = 0;
        const double ratio = BenchStore::medianRatio(
            kRounds, [&] { page = build(); }, [&] { alertRows = bare.read(); }, &builtUs, &floorUs,
            [&] { page.reset(); });
        const int shown = shownAlerts(page.get());
        if (shown != kAlerts || alertRows != kAlerts) {
            std::fprintf(stderr, "the page shows %d stock alerts, the store holds %d\n", shown, alertRows);
            std::exit(1);
        }
        state.counters["ms"] = builtUs / 1000;
        state.counters["ratio"] = ratio;
        std::printf("dashboard with %d stock alerts, built, loaded and painted: %.1f ms; the same rows through bare "
                    "SQL %.1f ms; ratio %.2f (goal: under 100 ms)\n",
                    shown, builtUs / 1000, floorUs / 1000, ratio);
    }
}

// Sees the paints of the page it is told to watch.
class PaintWatch final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == page)
            painted = true;
        return false;
    }
    QObject *page = nullptr;
    bool painted = false;
};

// The main layout over the real services in its own 1366x768 window, built once.
struct Layout {
    AppServices services = AppServices::real();
    QWidget window;
    std::unique_ptr<MainLayoutScreen> layout;
    PaintWatch watch;

    Layout()
    {
        services.desktop.showMessage = [](QWidget *, const QString &, Snackbar::Kind, int) {};
        window.resize(1366, 768);
        DialogHost::setHostWindow(&window);
        layout = std::make_unique<MainLayoutScreen>(services, &window);
        layout->resize(window.size());
        qApp->installEventFilter(&watch);
        window.show();
        settle(1000);
    }
    ~Layout()
    {
        qApp->removeEventFilter(&watch);
        layout.reset();
        DialogHost::setHostWindow(nullptr);
    }

    // Runs the events for `ms`.
    static void settle(int ms)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Runs `start`, then the events until the page `index` has painted.
    void untilPainted(int index, const std::function<void()> &start)
    {
        watch.page = layout->page(index);
        watch.painted = false;
        start();
        QElapsedTimer elapsed;
        elapsed.start();
        while (!watch.painted) {
            if (elapsed.elapsed() > 10'000) {
                std::fprintf(stderr, "page %d never painted\n", index);
                std::exit(1);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
    void switchTo(Page page)
    {
        const int index = pageIndex(page);
        untilPainted(index, [&] { layout->switchTab(index); });
    }
};

// Built on the tenant open at the first call.
Layout &mainLayout()
{
    static Layout *layout = new Layout; // lives until the process ends, as the till's does
    return *layout;
}

void switchToInicio(benchmark::State &state, const QString &tenant)
{
    BareRows bare(useTenant(tenant));
    Layout &layout = mainLayout();
    const int home = pageIndex(Page::Home);
    // Inicio once on this store, untimed: what it reads then is what it has seen last.
    layout.switchTo(Page::Support);
    layout.switchTo(Page::Home);
    for (auto _ : state) {
        double switchUs = 0, floorUs = 0;
        int alertRows = 0;
        const double ratio = BenchStore::medianRatio(
            kRounds, [&] { layout.switchTo(Page::Home); }, [&] { alertRows = bare.read(); }, &switchUs, &floorUs,
            [&] { layout.switchTo(Page::Support); });
        layout.switchTo(Page::Home);
        const double repaintUs = BenchStore::medianUs(
            kRounds, [&] { layout.untilPainted(home, [&] { layout.layout->page(home)->update(); }); });
        const int shown = shownAlerts(layout.layout->page(home));
        if (shown != alertRows) {
            std::fprintf(stderr, "the page shows %d stock alerts, the store holds %d\n", shown, alertRows);
            std::exit(1);
        }
        state.counters["ms"] = switchUs / 1000;
        state.counters["ratio"] = ratio;
        std::printf("switch to Inicio through the main layout, nothing changed, %d stock alerts: %.2f ms to its first "
                    "paint; the page's rows through bare SQL %.2f ms; ratio %.2f (goal: at most 100 ms)\n"
                    "  a repaint of Inicio shown: %.2f ms; the switch is %.2f times it\n",
                    alertRows, switchUs / 1000, floorUs / 1000, ratio, repaintUs / 1000, switchUs / repaintUs);
    }
}

} // namespace

int main(int argc, char **argv)
{
    BenchStore::quietOffscreenNotes();
    QApplication app(argc, argv);
    BenchStore::keepTheTillOffline();
    tenants(); // prepares both stores before the cases take their times
    benchmark::RegisterBenchmark("switch to Inicio, 50k products / 200k sales",
                                 [](benchmark::State &state) { switchToInicio(state, kPlain); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("switch to Inicio, 516 stock alerts",
                                 [](benchmark::State &state) { switchToInicio(state, kWithAlerts); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dashboard load and paint, 516 stock alerts", loadAndPaint)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dashboard \"Este Mes\" figures vs SQL aggregate", monthFigures)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    const int status = BenchStore::runBenchmarks(argc, argv);
    DatabaseService::instance().resetForTests();
    return status;
}
