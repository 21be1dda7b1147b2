// Measures the inventory page's catalogue on a store of 50,000 products.
//
// "filter": one pass of InventoryCatalogue's three filters over the whole catalogue (the search
// text against the lower-cased name and barcode, the category and the stock status), for a query
// that no product holds (both texts of every product are searched) and for one that a few hold.
// Its floor is a bare QStringMatcher scan of the very buffers the page searches (the lowered
// names and barcodes its snapshot keeps; the barcodes only where they hold every character of
// the query, as the page does), counting the texts that hold the query; the two run in
// alternating rounds and the ratio is the median of 10 rounds of this run. The budget is 2× the
// floor.
//
// "page": the page's reload (the shared catalogue brought up to the store; the figures, the
// filters and the rows of the first page drawn again where their products changed), the page
// built offscreen at 1366×768, with nothing changed and after one product written; set against
// the page switch's budget.
//
// "first visit": a fresh main layout over the big store (and a catalogue that has read nothing,
// as in a fresh process), 1366×768, shown; at its first paint the switch to Inventario at once,
// timed from switchTab to the first paint of one of the page's rows. The goal is the page
// switch's 100 ms; beside it the part that is the page's activation (switchTab returning, before
// layout and paint). Then, in the same layout, the switch back from another page with nothing
// changed and with one product of the first page written (untimed) while away, each in alternating
// rounds with its floor: a repaint of the page as shown, to the first paint of a row.

#include "bench_store.h"

#include "screens/common/app_services.h"
#include "screens/inventory/inventory_catalogue.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/shell/main_layout_screen.h"
#include "services/database_service.h"
#include "services/product_catalogue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QStringMatcher>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {
constexpr int kRounds = 10;

DatabaseService &db() { return DatabaseService::instance(); }

void open()
{
    static bool opened = [] {
        BenchStore::prepareAppDir(QStringLiteral("bench"), true);
        QCoro::waitFor(db().init(QStringLiteral("bench")));
        db().setSyncHandler([] {});
        return true;
    }();
    (void)opened;
}

void BM_FilterPass(benchmark::State &state)
{
    open();
    InventoryCatalogue catalogue;
    catalogue.setProducts(QCoro::waitFor(db().getAllProductos()), PriceSettings{});
    const ProductSnapshot::Search &search = catalogue.all().search();
    const auto count = BenchStore::textsHolding;
    for (auto _ : state) {
        for (const char *query : {"zzz", "número 4999"}) {
            const QString q = QString::fromUtf8(query);
            double opUs = 0, floorUs = 0;
            size_t found = 0, bare = 0;
            const double ratio = BenchStore::medianRatio(
                kRounds,
                [&] {
                    catalogue.setQuery(q);
                    found = catalogue.filteredCount();
                },
                [&] {
                    const QStringMatcher matcher(q);
                    size_t n = count(matcher, search.loweredNames);
                    if (search.loweredCodesMayHold(q))
                        n += count(matcher, *search.loweredCodes);
                    bare = n;
                    benchmark::DoNotOptimize(n);
                },
                &opUs, &floorUs);
            state.counters[std::string("ratio ") + query] = ratio;
            std::printf("filter pass over %zu products for \"%s\" (%zu found, %zu texts held it): %.2f ms; bare "
                        "matcher scan of the lowered names and barcodes %.2f ms; ratio %.2f; budget 2\n",
                        catalogue.all().size(), query, found, bare, opUs / 1000, floorUs / 1000, ratio);
        }
    }
}
BENCHMARK(BM_FilterPass)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageReload(benchmark::State &state)
{
    open();
    AppServices services = AppServices::real();
    services.desktop.showMessage = [](QWidget *, const QString &, Snackbar::Kind, int) {};
    services.rates.fetchAndSaveTasa = [](bool) -> QCoro::Task<RateServices::Refresh> { co_return {}; };
    ObservableValue<int> active{2};
    InventoryScreen page(
        false, [] {}, &active, services.rates, services.sales, services.desktop);
    page.resize(1366, 768);
    page.show();
    QCoro::waitFor(page.reload());
    auto *footer = page.findChild<QLabel *>(QStringLiteral("inventoryFooter"));
    // The page takes the shared catalogue, which reads only what changed: there is no bare read of
    // the same work, so the reload is set against the page switch's budget of 100 ms.
    std::optional<Producto> written = QCoro::waitFor(db().getProductoByUuid(BenchStore::productId(17)));
    for (auto _ : state) {
        const double unchangedUs = BenchStore::medianUs(kRounds, [&] { QCoro::waitFor(page.reload()); });
        double afterWriteUs = 0;
        if (written) {
            std::vector<double> rounds;
            for (int i = 0; i < kRounds; ++i) {
                written->precioDolar += 0.01;
                QCoro::waitFor(db().saveProducto(*written)); // untimed: the store's own write
                rounds.push_back(BenchStore::timeUs([&] { QCoro::waitFor(page.reload()); }));
            }
            afterWriteUs = BenchStore::median(rounds);
        }
        state.counters["unchanged ms"] = unchangedUs / 1000;
        state.counters["after a write ms"] = afterWriteUs / 1000;
        std::printf("page reload (%s): nothing changed %.1f ms, after one product written %.1f ms; budget 100 ms\n",
                    footer ? qPrintable(footer->text()) : "no footer", unchangedUs / 1000, afterWriteUs / 1000);
    }
}
BENCHMARK(BM_PageReload)->Iterations(1)->Unit(benchmark::kMillisecond);

// Runs the event loop until `done`; a limit of 10 s ends the benchmark.
void processUntil(const std::function<bool()> &done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake; // WaitForMoreEvents sleeps until an event: the timer bounds the sleep
    wake.start(20);
    while (!done()) {
        if (elapsed.elapsed() > 10'000) {
            std::fprintf(stderr, "bench_inventory: nothing painted within 10 s\n");
            std::exit(2);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Sees the paints of the main layout and of the inventory page's rows.
class PaintWatch final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && layout) {
            if (watched == layout.data())
                layoutPainted = true;
            else if (watched->objectName() == QLatin1String("inventoryRow") && page &&
                     page->isAncestorOf(static_cast<QWidget *>(watched)))
                rowPainted = true;
        }
        return false;
    }

    QPointer<QWidget> layout;
    QPointer<QWidget> page;
    bool layoutPainted = false;
    bool rowPainted = false;
};

void BM_FirstVisit(benchmark::State &state)
{
    open();
    BenchStore::keepTheTillOffline();
    AppServices services = AppServices::real();
    services.desktop.showMessage = [](QWidget *, const QString &, Snackbar::Kind, int) {};
    services.rates.fetchAndSaveTasa = [](bool) -> QCoro::Task<RateServices::Refresh> { co_return {}; };
    services.rates.startPeriodicCheck = [] {};
    services.rates.stopPeriodicCheck = [] {};
    services.updates.checkForUpdate = []() -> QCoro::Task<UpdateCheck> { co_return {}; };
    services.sales.syncPendingVentas = []() -> QCoro::Task<void> { co_return; };
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    const int inventory = pageIndex(Page::Inventory);
    const int away = pageIndex(Page::Support); // reads nothing when shown

    std::unique_ptr<ProductCatalogue> catalogue;
    std::unique_ptr<MainLayoutScreen> layout;
    const auto openLayout = [&] {
        layout.reset();
        catalogue = std::make_unique<ProductCatalogue>(db());
        services.sales.catalogue = catalogue.get();
        layout = std::make_unique<MainLayoutScreen>(services);
        watch.layout = layout.get();
        watch.page = layout->page(inventory);
        watch.layoutPainted = false;
        layout->resize(1366, 768);
        layout->show();
        processUntil([&] { return watch.layoutPainted; });
    };
    const auto switchTo = [&](int index, double *activationUs = nullptr) {
        watch.rowPainted = false;
        const double us = BenchStore::timeUs([&] { layout->switchTab(index); });
        if (activationUs)
            *activationUs = us;
        if (index == inventory)
            processUntil([&] { return watch.rowPainted; });
    };
    // What the page leaves for after its paint runs untimed before the next side is timed: the
    // events until a pass over them finds next to nothing to do.
    const auto settle = [] {
        for (int quiet = 0; quiet < 2;) {
            const double us = BenchStore::timeUs([] { QCoreApplication::processEvents(); });
            quiet = us < 300 ? quiet + 1 : 0;
        }
    };
    const auto repaint = [&] {
        watch.rowPainted = false;
        layout->page(inventory)->update();
        processUntil([&] { return watch.rowPainted; });
    };

    for (auto _ : state) {
        std::vector<double> firsts, activations;
        for (int round = 0; round < 7; ++round) {
            openLayout(); // untimed
            double activationUs = 0;
            firsts.push_back(BenchStore::timeUs([&] { switchTo(inventory, &activationUs); }));
            activations.push_back(activationUs);
        }
        const double firstMs = BenchStore::median(firsts) / 1000;
        state.counters["first visit ms"] = firstMs;
        std::printf("first visit to Inventario after the main layout's first paint, switchTab to the first paint "
                    "of its rows: %.1f ms (goal: at most 100 ms); of which the activation %.1f ms (medians of %zu, "
                    "a fresh layout and catalogue each)\n",
                    firstMs, BenchStore::median(activations) / 1000, firsts.size());

        // The same layout from here on: the page as the first visit left it.
        std::optional<Producto> written = QCoro::waitFor(db().getProductoByUuid(BenchStore::productId(3)));
        for (const bool write : {false, true}) {
            // Even rounds switch first, odd ones repaint first (the page is shown from the round before).
            std::vector<double> ops, floors, ratios;
            const auto switched = [&] {
                switchTo(away); // untimed, as the write
                if (write && written) {
                    written->precioDolar += 0.01;
                    QCoro::waitFor(db().saveProducto(*written));
                }
                settle();
                return BenchStore::timeUs([&] { switchTo(inventory); });
            };
            for (int round = 0; round < kRounds; ++round) {
                double op = 0, floor = 0;
                const auto repainted = [&] {
                    settle();
                    return BenchStore::timeUs(repaint);
                };
                if (round % 2 == 0) {
                    op = switched();
                    floor = repainted();
                } else {
                    floor = repainted();
                    op = switched();
                }
                ops.push_back(op);
                floors.push_back(floor);
                ratios.push_back(op / floor);
            }
            const double opMs = BenchStore::median(ops) / 1000;
            state.counters[write ? "after a write ms" : "unchanged ms"] = opMs;
            std::printf("switch back to Inventario, %s: %.1f ms to the first paint of its rows; a repaint of the "
                        "page shown %.1f ms; ratio %.2f (goal: at most 100 ms; medians of %d alternating rounds)\n",
                        write ? "one product of its first page written" : "nothing changed", opMs,
                        BenchStore::median(floors) / 1000, BenchStore::median(ratios), kRounds);
        }
    }
    layout.reset();
    catalogue.reset();
    qApp->removeEventFilter(&watch);
}
BENCHMARK(BM_FirstVisit)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchStore::quietOffscreenNotes();
    QApplication app(argc, argv);
    const int status = BenchStore::runBenchmarks(argc, argv);
    DatabaseService::instance().resetForTests();
    return status;
}
