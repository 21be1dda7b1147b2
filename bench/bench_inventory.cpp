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
// "page": the page's reload (every product read, the figures, the filters and the first eight
// rows built), the page built offscreen at 1366×768, against the bare read of every product
// (DatabaseService::getAllProductos), alternating as above.

#include "bench_store.h"

#include "screens/common/app_services.h"
#include "screens/inventory/inventory_catalogue.h"
#include "screens/inventory/inventory_screen.h"
#include "services/database_service.h"

#include <QApplication>
#include <QLabel>
#include <QStringMatcher>

#include <benchmark/benchmark.h>

#include <cstdio>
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

} // namespace

int main(int argc, char **argv)
{
    BenchStore::quietOffscreenNotes();
    QApplication app(argc, argv);
    const int status = BenchStore::runBenchmarks(argc, argv);
    DatabaseService::instance().resetForTests();
    return status;
}
