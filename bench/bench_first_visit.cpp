// Measures the first visit to Ventas on a store of 50,000 products and 200,000 sales, and on the
// same store grown to 200,000 products (reported; the shop of the design holds 50,000).
//
// Each round builds a fresh main layout over the real services (a fresh products' catalogue too,
// as a till that has just started holds none), offscreen at 1366x768, shows it and runs the events
// until its first paint; then at once switches to Ventas and runs the events until the sales
// catalogue's list paints with rows. The figure is the median of the rounds, from switchTab to that
// paint; the goal is at most 100 ms, the page switch's. A repaint of the list so shown (once what it
// does after its first paint has run) is printed beside it, and the list is checked to hold every
// product.
//
// Nothing leaves the machine: the cloud and rate addresses point at a closed port on 127.0.0.1 and
// the sync counts itself offline.

#include "bench_store.h"

#include "platform/object_store.h"
#include "screens/common/app_services.h"
#include "screens/shell/main_layout_screen.h"
#include "services/database_service.h"
#include "services/product_catalogue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {
constexpr int kRounds = 7;
constexpr int kBigProducts = 200'000;

DatabaseService &db() { return DatabaseService::instance(); }

// Sees the paints of the main layout and of the sales catalogue's list.
class Watch final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched == layout)
                layoutPainted = true;
            if (list && watched == list->viewport() && list->isVisible() && list->model()->rowCount() > 0)
                listPainted = true;
        }
        return false;
    }

    QObject *layout = nullptr;
    QPointer<QListView> list;
    bool layoutPainted = false;
    bool listPainted = false;
};

void fail(const char *what)
{
    std::fprintf(stderr, "bench_first_visit: %s\n", what);
    std::exit(1);
}

// Runs the events until `done`; fails after 20 s, saying `what` did not happen.
void processUntil(const std::function<bool()> &done, const char *what)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake; // WaitForMoreEvents sleeps until an event: the timer bounds the sleep
    wake.start(5);
    while (!done()) {
        if (elapsed.elapsed() > 20'000)
            fail(what);
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

struct Visit {
    double firstVisitUs = 0;
    double repaintUs = 0;
    int rows = 0;
};

// One round: a fresh main layout shown and painted, then at once the switch to Ventas.
Visit visitOnce(Watch &watch)
{
    AppServices services = AppServices::real();
    ProductCatalogue catalogue(db());
    services.sales.catalogue = &catalogue;
    services.desktop.showMessage = [](QWidget *, const QString &, Snackbar::Kind, int) {};
    Visit visit;
    {
        MainLayoutScreen layout(services);
        layout.resize(1366, 768);
        watch.layout = &layout;
        watch.layoutPainted = false;
        watch.list = layout.page(pageIndex(Page::Sales))->findChild<QListView *>(QStringLiteral("salesCatalog"));
        if (!watch.list)
            fail("no sales catalogue list");
        watch.listPainted = false;
        layout.show();
        processUntil([&] { return watch.layoutPainted; }, "the main layout never painted");
        visit.firstVisitUs = BenchStore::timeUs([&] {
            layout.switchTab(Page::Sales);
            processUntil([&] { return watch.listPainted; }, "the catalogue list never painted with rows");
        });
        visit.rows = watch.list->model()->rowCount();
        // What the page does after its first paint (the search's texts) is left to run, untimed.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        visit.repaintUs = BenchStore::timeUs([&] {
            watch.listPainted = false;
            watch.list->viewport()->update();
            processUntil([&] { return watch.listPainted; }, "the catalogue list never painted again");
        });
        watch.layout = nullptr;
        watch.list = nullptr;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return visit;
}

void measure(benchmark::State &state, const char *store, int64_t products)
{
    Watch watch;
    qApp->installEventFilter(&watch);
    for (auto _ : state) {
        std::vector<double> visits, repaints;
        int rows = 0;
        for (int round = 0; round < kRounds; ++round) {
            const Visit visit = visitOnce(watch);
            visits.push_back(visit.firstVisitUs);
            repaints.push_back(visit.repaintUs);
            rows = visit.rows;
        }
        if (rows != products) {
            std::fprintf(stderr, "the list shows %d of %lld products\n", rows, static_cast<long long>(products));
            std::exit(1);
        }
        const double ms = BenchStore::median(visits) / 1000;
        state.counters["ms"] = ms;
        std::printf("first visit to Ventas, %s: switchTab right after the main layout's first paint to the first "
                    "paint of the catalogue list with rows (%d products): %.1f ms (median of %d rounds, a fresh main "
                    "layout each); a repaint of the list shown %.1f ms%s\n",
                    store, rows, ms, kRounds, BenchStore::median(repaints) / 1000,
                    products == BenchStore::kProducts ? " (goal: at most 100 ms)" : " (reported)");
    }
    qApp->removeEventFilter(&watch);
}

void BM_FirstVisitToVentas(benchmark::State &state)
{
    BenchStore::prepareAppDir(QStringLiteral("bench"), true);
    QCoro::waitFor(db().init(QStringLiteral("bench")));
    measure(state, "50,000 products / 200,000 sales", BenchStore::kProducts);
}
BENCHMARK(BM_FirstVisitToVentas)->Iterations(1)->Unit(benchmark::kMillisecond);

// The big store with 150,000 more products (the same kind, written untimed), opened as a tenant.
void BM_FirstVisitToVentasAt200kProducts(benchmark::State &state)
{
    const QString tenant = QStringLiteral("bench200k");
    BenchStore::prepareAppDir(tenant, true);
    QCoro::waitFor(db().init(tenant));
    {
        sqlite3 *raw = nullptr;
        sqlite3_open(QFile::encodeName(db().store().filePath()).constData(), &raw);
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(raw,
                           "INSERT INTO Producto (id, codigoBarras, nombre, categoria, precioDolar, precioCompra, "
                           "stockLocal, sincronizado) VALUES (?, ?, ?, ?, ?, ?, 1000000000, 1)",
                           -1, &insert, nullptr);
        for (int i = BenchStore::kProducts; i < kBigProducts; ++i) {
            const QByteArray id = BenchStore::productId(i).toUtf8();
            const QByteArray code = BenchStore::barcode(i).toUtf8();
            const QByteArray name = QStringLiteral("Producto de prueba número %1").arg(i).toUtf8();
            const QByteArray categoria = QStringLiteral("Categoría %1").arg(i % 40).toUtf8();
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, categoria.constData(), int(categoria.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 5, 1.25 + i % 50);
            sqlite3_bind_double(insert, 6, 0.8 + i % 40);
            if (sqlite3_step(insert) != SQLITE_DONE)
                fail(sqlite3_errmsg(raw));
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    measure(state, "200,000 products / 200,000 sales", kBigProducts);
}
BENCHMARK(BM_FirstVisitToVentasAt200kProducts)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchStore::quietOffscreenNotes();
    QApplication app(argc, argv);
    BenchStore::keepTheTillOffline();
    const int status = BenchStore::runBenchmarks(argc, argv);
    DatabaseService::instance().resetForTests();
    return status;
}
