// Measures the sales page on a store of 50,000 products and 200,000 sales, in the till's look.
//
// A scanned product added to a cart of 50 lines, every figure worked out again: in the cart
// alone (SalesCart::addProducto, then every figure and the change box), and on the page
// (_addProductoToCart, which also redraws the page, then the layout and paint of the frame),
// the page built offscreen at 1366×768 and shown. Half the additions open a 51st line (removed
// again, untimed), half add a unit to a line already there. The figure is the median time per
// addition, set against one frame's budget of 16 ms.
//
// The page's sale path for a confirmed sale of 20 lines, on a till that cannot sync: every sale of
// the store waits for the cloud. The path is the page's steps (the stock re-read, the snapshot,
// the invoice number, the records, the client lookup, processVenta, the pending count, the
// receipt and its lines, the page reset) and the frame Qt lays out and paints after the reset,
// from the event loop, every turn of it until nothing is left to do (a layout that settles over
// several turns may paint in each): what the cashier waits for. The cart is filled and drawn, to
// the last turn, before the path starts, so that none of its filling is counted in the path. The
// floor is the durable work of the same sale: DatabaseService::processVenta of the same kind of
// cart, its records built beforehand, and the invoice number's one data sync, a 4 KiB block
// written into a file of the counter's size and synced (the path's two data syncs, the counter's
// and the commit's). The floor's sale begins as the path's does, after the same untimed work: the
// page's cart filled with the floor's products and drawn, and the page's stock re-read of them.
// Run back to back instead, its first data sync comes right after the last sale's and costs less
// than half of one after a pause, which the till's first sync always follows; that floor is
// printed too. The confirmation and success dialogs wait for a cashier and are left out.
// The write-ahead log is checkpointed, untimed, before each side's sales, so that SQLite's
// automatic checkpoint, which costs about a sale, falls on none. The ratio is the median of 10
// rounds of the three sides in this run, their order turning with the rounds.
// BM_PageSalesAlone runs 100 of the page's sales and nothing else, to count their system calls
// (strace -f -c -e trace=fdatasync,fsync, less a run of --benchmark_filter=BM_CartAdd).
//
// One applied search over the 50,000 products (the debounced search firing: the filter over the
// names lowered at load and the barcodes, the result list's new rows, the highlight reset)
// against the bare scan of the same texts for the same query: one QStringMatcher over the same
// lowered names in one contiguous buffer, and over the barcodes too when the query could be
// part of one, each match counted once per text. Rounds alternate the two; half the queries are
// a product number ("número 123"), half the last six digits of a barcode. The ratio is the
// median of the rounds. The frame that follows (layout and paint of the cards on screen) is
// reported beside it.
//
// Nothing leaves the machine: the cloud and rate addresses point at a closed port on 127.0.0.1,
// the sync counts itself offline and the rate refresh does nothing.

#include "bench_store.h"

#include "core/app_paths.h"

#include "platform/object_store.h"
#include "screens/common/app_services.h"
#include "screens/sales/sale_checkout.h"
#include "screens/sales/sale_records.h"
#include "screens/sales/sales_cart.h"
#include "screens/sales/sales_screen.h"
#include "services/database_service.h"
#include "services/shop_settings.h"
#include "theme/app_theme.h"
#include "utils/identifiers.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <QStringMatcher>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {
constexpr int kCartLines = 50;
constexpr int kAdditions = 200; // per kind (new line, existing line)
constexpr double kFrameUs = 16'000;
constexpr int kSaleLines = 20;
constexpr int kSalesPerRound = 5;
constexpr int kRounds = 10;
const QString kBuyerRif = QStringLiteral("V-12345678");

using BenchStore::median;
using BenchStore::timeUs;

// The event loop's turns after a sale's reset, until it has nothing left to do: a function of its
// own, so that a profiler can count it apart:
//   valgrind --tool=callgrind --toggle-collect='(anonymous namespace)::frameAfterSale()'
[[gnu::noinline]] void frameAfterSale() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

struct Fixture {
    std::mt19937 random{17};
    AppServices services;
    std::unique_ptr<SalesScreen> page;
    int64_t floorInvoice = 1'000'000;
    sqlite3 *raw = nullptr; // a second connection to the store's file, for its checkpoints
    int mostLogPages = 0;   // the longest log a side's sales left, in pages
    int counterFile = -1;   // the floor's file of the invoice counter's size
    int counterWrites = 0;

    Fixture()
    {
        BenchStore::prepareAppDir(QStringLiteral("bench"), true);
        QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("bench")));
        DatabaseService::instance().setSyncHandler([] {});
        services = AppServices::real();
        services.desktop.showMessage = [](QWidget *, const QString &, Snackbar::Kind, int) {};
        services.rates.fetchAndSaveTasa = [](bool) -> QCoro::Task<RateServices::Refresh> { co_return {}; };
        page = std::make_unique<SalesScreen>([] {}, nullptr, nullptr, services.rates, services.sales, services.desktop);
        page->resize(1366, 768);
        page->show();
        for (int i = 0; i < 100 && page->isLoadingProductos(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (page->catalog().size() != size_t(BenchStore::kProducts)) {
            std::fprintf(stderr, "the page loaded %zu products\n", page->catalog().size());
            std::exit(1);
        }
        // The buyer of the page's sales is a known client: the lookup finds it.
        Cliente buyer{.id = Identifiers::newRecordId(),
                      .cedulaRif = kBuyerRif,
                      .nombre = QStringLiteral("Ana Pérez"),
                      .fechaRegistro = DateTime::now()};
        QCoro::waitFor(DatabaseService::instance().saveCliente(buyer));
        QCoreApplication::processEvents();
        sqlite3_open_v2(QFile::encodeName(DatabaseService::instance().store().filePath()).constData(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        // A till that cannot sync: every sale waits for the cloud.
        // The log it leaves is emptied, so that the first side's checkpoint does not report it.
        if (sqlite3_exec(raw, "UPDATE Venta SET sincronizado = 0; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr,
                         nullptr) != SQLITE_OK ||
            QCoro::waitFor(DatabaseService::instance().countUnsyncedVentas()) < BenchStore::kSales) {
            std::fprintf(stderr, "could not mark the sales unsynced: %s\n", sqlite3_errmsg(raw));
            std::exit(1);
        }
        // Beside the real counter, on the same file system, of its size.
        const QByteArray counterPath = QFile::encodeName(AppPaths::appDataDir() + QStringLiteral("/floor_counter"));
        counterFile = ::open(counterPath.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        const std::array<char, 8192> zeros{};
        if (counterFile < 0 || ::write(counterFile, zeros.data(), zeros.size()) != ssize_t(zeros.size()) ||
            ::fsync(counterFile) != 0) {
            std::fprintf(stderr, "could not make the floor's counter file\n");
            std::exit(1);
        }
    }

    void checkpoint() { mostLogPages = std::max(mostLogPages, BenchStore::checkpointLog(raw)); }

    ~Fixture()
    {
        sqlite3_close(raw);
        ::close(counterFile);
        page.reset();
        DatabaseService::instance().resetForTests();
    }

    Producto product(int i) const { return page->catalog().producto(uint32_t(size_t(i))); }

    // `n` distinct products of the store, picked at random.
    std::vector<int> pick(int n)
    {
        std::uniform_int_distribution<int> any(0, BenchStore::kProducts - 1);
        std::vector<int> picked;
        while (int(picked.size()) < n) {
            const int i = any(random);
            if (std::find(picked.begin(), picked.end(), i) == picked.end())
                picked.push_back(i);
        }
        return picked;
    }

    // The records of a 20-line sale paid in full of these products, built as the page builds them.
    std::vector<Venta> floorRecords(const std::vector<int> &picked, DatabaseService::Cantidades *cantidades)
    {
        SalesCart cart;
        for (int i : picked)
            cart.addProducto(product(i));
        cart.clienteRif = kBuyerRif;
        const SaleSnapshot sale = SaleSnapshot::of(cart);
        if (cantidades)
            *cantidades = SaleRecords::cantidades(sale.lines);
        return SaleRecords::build(sale, ++floorInvoice, Identifiers::newRecordId(), DateTime::now(),
                                  &Identifiers::newRecordId);
    }

    // The invoice counter's durable step, bare: one 4 KiB block written into the other half of a
    // file of its size, and a data sync.
    void counterSync()
    {
        std::array<char, 4096> block{};
        block[0] = char(++counterWrites);
        if (::pwrite(counterFile, block.data(), block.size(), off_t(counterWrites % 2) * 4096) !=
                ssize_t(block.size()) ||
            ::fdatasync(counterFile) != 0) {
            std::fprintf(stderr, "the floor's counter write failed\n");
            std::exit(1);
        }
    }

    // How the floor's sale begins: at once after the one before (back to back), or after what
    // comes before the durable work on the till, untimed: the page's cart filled with the same
    // products and drawn, and the page's stock re-read of them.
    enum class FloorStart { backToBack, asOnTheTill };

    // The floor: the counter's data sync and the store's own call for a prepared sale.
    double floorSale(FloorStart start)
    {
        const std::vector<int> picked = pick(kSaleLines);
        DatabaseService::Cantidades cantidades;
        std::vector<Venta> records = floorRecords(picked, &cantidades);
        if (start == FloorStart::asOnTheTill) {
            for (int i : picked)
                page->addToCart(product(i));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            SaleCheckout checkout(services.sales);
            if (QCoro::waitFor(checkout.checkStock(page->cart().cart))) {
                std::fprintf(stderr, "the floor's stock check refused its sale\n");
                std::exit(1);
            }
        }
        double counterUs = 0;
        const double total = timeUs([&] {
            counterUs = timeUs([&] { counterSync(); });
            QCoro::waitFor(
                DatabaseService::instance().processVenta(records.front(), std::move(cantidades), std::nullopt, {}));
            QCoreApplication::sendPostedEvents();
        });
        if (start == FloorStart::asOnTheTill) {
            page->resetAfterSale({});
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        FloorSteps &steps = floorSteps[size_t(start)];
        steps.counter.push_back(counterUs);
        steps.store.push_back(total - counterUs);
        return total;
    }
    struct FloorSteps {
        std::vector<double> counter, store; // sale by sale
    };
    std::array<FloorSteps, 2> floorSteps;

    struct Steps {
        double validate = 0, snapshot = 0, invoice = 0, records = 0, lookup = 0, store = 0, pending = 0, receipt = 0,
               reset = 0;
        double frame = 0; // Qt's layout and paint once the page is back in the event loop
    };

    // The page's steps for a sale the cashier confirmed, its cart filled beforehand, without the
    // frame after them.
    double pageSale(Steps &steps)
    {
        for (int i : pick(kSaleLines))
            page->addToCart(product(i));
        auto *rif = page->findChild<QLineEdit *>(QStringLiteral("clienteRif"));
        rif->setText(kBuyerRif);
        Q_EMIT rif->textEdited(kBuyerRif);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

        DatabaseService &db = DatabaseService::instance();
        double total = 0;
        const auto step = [&](double &into, auto &&fn) {
            const double us = timeUs(fn);
            into = us;
            total += us;
        };
        std::optional<QString> stockMessage;
        SaleCheckout checkout(services.sales);
        step(steps.validate, [&] { stockMessage = QCoro::waitFor(checkout.checkStock(page->cart().cart)); });
        if (stockMessage) {
            std::fprintf(stderr, "stock check: %s\n", qPrintable(*stockMessage));
            std::exit(1);
        }
        SaleSnapshot sale;
        std::vector<Venta> records;
        int64_t nroFactura = 0;
        step(steps.snapshot, [&] { sale = SaleSnapshot::of(page->cart()); });
        const QString saleId = Identifiers::newRecordId();
        step(steps.invoice, [&] { nroFactura = ShopSettings::takeInvoiceNumber(); });
        step(steps.records, [&] {
            records = SaleRecords::build(sale, nroFactura, saleId, DateTime::now(), &Identifiers::newRecordId);
        });
        std::optional<Cliente> nuevoCliente;
        step(steps.lookup, [&] {
            if (sale.buyerRif == Buyer::sinIdentificacion)
                return;
            const std::optional<Cliente> existing = QCoro::waitFor(db.getClienteByCedulaRif(sale.buyerRif));
            if (!existing)
                nuevoCliente = Cliente{.id = Identifiers::newRecordId(),
                                       .cedulaRif = sale.buyerRif,
                                       .nombre = sale.buyerName,
                                       .fechaRegistro = DateTime::now()};
        });
        step(steps.store, [&] {
            std::vector<Venta> cuotas(std::make_move_iterator(records.begin() + 1),
                                      std::make_move_iterator(records.end()));
            records.resize(1);
            QCoro::waitFor(
                db.processVenta(records.front(), SaleRecords::cantidades(sale.lines), nuevoCliente, std::move(cuotas)));
            QCoreApplication::sendPostedEvents();
        });
        step(steps.pending, [&] { QCoro::waitFor(services.sales.updatePendingCount()); });
        step(steps.receipt, [&] {
            const Venta receipt = SaleRecords::receipt(sale, records.front(), DateTime::now());
            const QList<PdfItem> items = SaleRecords::receiptItems(sale.lines);
            benchmark::DoNotOptimize(receipt);
            benchmark::DoNotOptimize(items);
        });
        step(steps.reset, [&] { page->resetAfterSale(sale.lines); });
        // What the cashier then sees is the next frame, which Qt lays out and paints from the event
        // loop: part of the path, timed as a step of its own.
        steps.frame = timeUs(&frameAfterSale);
        return total;
    }
};

// Made at first use; ended before the application object, as the page must be.
std::unique_ptr<Fixture> g_fixture;

Fixture &fixture()
{
    if (!g_fixture)
        g_fixture = std::make_unique<Fixture>();
    return *g_fixture;
}

void readEveryFigure(const SalesCart &cart)
{
    for (double figure :
         {cart.baseTotalUsd(), cart.surchargeUsd(), cart.totalUsd(), cart.totalBs(), cart.subtotalBs(), cart.ivaBs(),
          cart.pagoEfectivoDolar(), cart.pagoMobileBs(), cart.totalPagadoUsd(), cart.vueltoUsd(), cart.vueltoBs()})
        benchmark::DoNotOptimize(figure);
    bool enough = cart.pagoSuficiente();
    benchmark::DoNotOptimize(enough);
    ChangeBox box = cart.changeBox();
    benchmark::DoNotOptimize(box);
}

void reportAddition(benchmark::State &state, const char *what, const std::vector<double> &newLine,
                    const std::vector<double> &existingLine)
{
    std::vector<double> all = newLine;
    all.insert(all.end(), existingLine.begin(), existingLine.end());
    const double us = median(all);
    state.counters["us"] = us;
    state.counters["of 16 ms"] = us / kFrameUs;
    std::printf("%s: %.1f us per addition, %.4f of a 16 ms frame (new line %.1f us, existing line %.1f us; "
                "medians of %d each)\n",
                what, us, us / kFrameUs, median(newLine), median(existingLine), kAdditions);
}

void BM_CartAddToFiftyLines(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        SalesCart cart;
        const std::vector<int> picked = f.pick(kCartLines + kAdditions);
        for (int i = 0; i < kCartLines; ++i)
            cart.addProducto(f.product(picked[size_t(i)]));
        std::vector<double> newLine, existingLine;
        for (int k = 0; k < kAdditions; ++k) {
            const Producto &fresh = f.product(picked[size_t(kCartLines + k)]);
            newLine.push_back(timeUs([&] {
                cart.addProducto(fresh);
                readEveryFigure(cart);
            }));
            cart.cart.pop_back();
            const Producto &there = cart.cart[size_t(k % kCartLines)].producto;
            existingLine.push_back(timeUs([&] {
                cart.addProducto(there);
                readEveryFigure(cart);
            }));
        }
        reportAddition(state, "cart of 50 lines, add a product and read every figure", newLine, existingLine);
    }
}
BENCHMARK(BM_CartAddToFiftyLines)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageAddToFiftyLines(benchmark::State &state)
{
    Fixture &f = fixture();
    SalesScreen &page = *f.page;
    for (auto _ : state) {
        const std::vector<int> picked = f.pick(kCartLines + kAdditions);
        for (int i = 0; i < kCartLines; ++i)
            page.addToCart(f.product(picked[size_t(i)]));
        QCoreApplication::processEvents();
        std::vector<double> newLine, existingLine, calls;
        const auto frame = [&](const Producto &p) {
            const double call = timeUs([&] { page.addToCart(p); });
            calls.push_back(call);
            return call + timeUs([] { QCoreApplication::processEvents(); }); // the frame: layout and paint
        };
        for (int k = 0; k < kAdditions; ++k) {
            newLine.push_back(frame(f.product(picked[size_t(kCartLines + k)])));
            auto *row = page.findChild<QWidget *>(QStringLiteral("cartRow_%1").arg(kCartLines));
            row->findChild<QPushButton *>(QStringLiteral("remove"))->click();
            QCoreApplication::processEvents();
            existingLine.push_back(frame(page.cart().cart[size_t(k % kCartLines)].producto));
        }
        if (page.cart().cart.size() != size_t(kCartLines))
            state.SkipWithError("the page's cart did not stay at 50 lines");
        reportAddition(state, "page with 50 lines, _addProductoToCart and its frame", newLine, existingLine);
        std::printf("  of which _addProductoToCart itself (the redraw, before layout and paint): %.1f us\n",
                    median(calls));
        page.clearCart();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_PageAddToFiftyLines)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageSaleOverProcessVenta(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        std::vector<double> ratios, ratiosWithoutFrame, ratiosBeforeReset, ratiosBackToBack, pageUs, floorUs,
            backToBackUs;
        std::vector<Fixture::Steps> steps;
        f.checkpoint(); // what came before
        f.mostLogPages = 0;
        for (int round = 0; round < kRounds; ++round) {
            double pageRound = 0, resetRound = 0, frameRound = 0, floorRound = 0, backToBackRound = 0;
            const auto pages = [&] {
                for (int i = 0; i < kSalesPerRound; ++i) {
                    pageRound += f.pageSale(steps.emplace_back());
                    resetRound += steps.back().reset;
                    frameRound += steps.back().frame;
                }
            };
            const auto floors = [&](Fixture::FloorStart start, double &into) {
                for (int i = 0; i < kSalesPerRound; ++i)
                    into += f.floorSale(start);
            };
            // Each side from a checkpointed log, in an order that turns with the rounds.
            for (int k = 0; k < 3; ++k) {
                f.checkpoint();
                switch ((round + k) % 3) {
                case 0: pages(); break;
                case 1: floors(Fixture::FloorStart::asOnTheTill, floorRound); break;
                default: floors(Fixture::FloorStart::backToBack, backToBackRound); break;
                }
            }
            pageUs.push_back((pageRound + frameRound) / kSalesPerRound);
            floorUs.push_back(floorRound / kSalesPerRound);
            backToBackUs.push_back(backToBackRound / kSalesPerRound);
            ratios.push_back((pageRound + frameRound) / floorRound);
            ratiosWithoutFrame.push_back(pageRound / floorRound);
            ratiosBeforeReset.push_back((pageRound - resetRound) / floorRound);
            ratiosBackToBack.push_back((pageRound + frameRound) / backToBackRound);
        }
        f.checkpoint();
        if (f.mostLogPages >= BenchStore::kAutoCheckpointPages)
            state.SkipWithError("a side's sales reached the automatic checkpoint");
        const double r = median(ratios);
        state.counters["ratio"] = r;
        state.counters["ratio back to back"] = median(ratiosBackToBack);
        std::printf("page's sale path with its frame, 20 lines, every sale unsynced: %.0f us per sale; processVenta "
                    "and the counter's data sync, begun as on the till, %.0f us; ratio %.2f (goal: at most 3; median "
                    "of %d rounds of the three sides; the longest log a side left: %d pages)\n",
                    median(pageUs), median(floorUs), r, kRounds, f.mostLogPages);
        std::printf("  without the frame: ratio %.2f; without the frame and the page reset: ratio %.2f\n",
                    median(ratiosWithoutFrame), median(ratiosBeforeReset));
        std::printf("  against the floor's sales run back to back: %.0f us, ratio %.2f\n", median(backToBackUs),
                    median(ratiosBackToBack));
        state.counters["ratio without frame"] = median(ratiosWithoutFrame);
        state.counters["ratio before reset"] = median(ratiosBeforeReset);
        const auto stepMedian = [&](double Fixture::Steps::*member) {
            std::vector<double> v;
            for (const auto &s : steps)
                v.push_back(s.*member);
            return median(v);
        };
        std::printf(
            "  its steps (medians, us): stock re-read %.0f, snapshot %.0f, invoice number %.0f, records %.0f, "
            "client lookup %.0f, processVenta %.0f, pending count %.0f, receipt %.0f, page reset %.0f; then the frame "
            "(layout and paint) %.0f\n",
            stepMedian(&Fixture::Steps::validate), stepMedian(&Fixture::Steps::snapshot),
            stepMedian(&Fixture::Steps::invoice), stepMedian(&Fixture::Steps::records),
            stepMedian(&Fixture::Steps::lookup), stepMedian(&Fixture::Steps::store),
            stepMedian(&Fixture::Steps::pending), stepMedian(&Fixture::Steps::receipt),
            stepMedian(&Fixture::Steps::reset), stepMedian(&Fixture::Steps::frame));
        for (const auto start : {Fixture::FloorStart::asOnTheTill, Fixture::FloorStart::backToBack}) {
            const Fixture::FloorSteps &fs = f.floorSteps[size_t(start)];
            std::printf("  the floor's steps %s (medians, us): the counter's data sync %.0f, processVenta %.0f\n",
                        start == Fixture::FloorStart::asOnTheTill ? "begun as on the till" : "back to back",
                        median(fs.counter), median(fs.store));
        }
    }
}
BENCHMARK(BM_PageSaleOverProcessVenta)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SearchOverBareScan(benchmark::State &state)
{
    Fixture &f = fixture();
    SalesScreen &page = *f.page;
    // The very texts the page searches, each in one buffer, every text ended by a NUL, with where
    // each begins (the buffer's end last): the lowered names and the barcodes the snapshot keeps.
    const TextColumn &names = page.catalog().loaded()->search().loweredNames;
    const TextColumn &codes = page.catalog().loaded()->codigos();
    const auto count = [](const QStringMatcher &matcher, const TextColumn &texts) {
        return int(BenchStore::textsHolding(matcher, texts));
    };
    std::uniform_int_distribution<int> any(0, BenchStore::kProducts - 1);
    for (auto _ : state) {
        std::vector<double> ratios, applied, bare, frames;
        int matches = 0;
        for (int round = 0; round < 2 * kRounds; ++round) {
            const int product = any(f.random);
            const QString query = round % 4 < 2
                                      ? QStringLiteral("NÚMERO %1 ").arg(product)
                                      : page.catalog().producto(uint32_t(size_t(product))).codigoBarras.right(6);
            const QString q = query.toLower().trimmed();
            const bool digits = !q.isEmpty() && std::all_of(q.begin(), q.end(), [](QChar c) { return c.isDigit(); });
            page.searchField()->setText(query); // starts the debounce, untimed
            double pageUs = 0, floorUs = 0;
            const auto apply = [&] { pageUs = timeUs([&] { page.fireSearchDebounceForTests(); }); };
            const auto scan = [&] {
                floorUs = timeUs([&] {
                    const QStringMatcher matcher(q);
                    matches = count(matcher, names) + (digits ? count(matcher, codes) : 0);
                });
            };
            if (round % 2 == 0) {
                apply();
                scan();
            } else {
                scan();
                apply();
            }
            frames.push_back(timeUs([] { QCoreApplication::processEvents(); }));
            // A product whose name and barcode both hold the query is counted twice by the scan.
            if (page.catalog().lastQuery() != q || page.catalog().rowProductos().empty() ||
                page.catalog().rowProductos().size() > size_t(matches)) {
                state.SkipWithError("the page did not apply the query");
                return;
            }
            applied.push_back(pageUs);
            bare.push_back(floorUs);
            ratios.push_back(pageUs / floorUs);
        }
        f.checkpoint();
        if (f.mostLogPages >= BenchStore::kAutoCheckpointPages)
            state.SkipWithError("a side's sales reached the automatic checkpoint");
        const double r = median(ratios);
        state.counters["ratio"] = r;
        std::printf("one applied search over 50,000 products: %.0f us, a bare matcher scan of the same names "
                    "(and barcodes) %.0f us, "
                    "ratio %.2f (median of %d alternating rounds); the frame after it %.0f us\n",
                    median(applied), median(bare), r, 2 * kRounds, median(frames));
        page.searchField()->clear();
        page.fireSearchDebounceForTests();
    }
}
BENCHMARK(BM_SearchOverBareScan)->Iterations(1)->Unit(benchmark::kMillisecond);

// The page's sales and nothing else, to count their system calls from outside.
void BM_PageSalesAlone(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            Fixture::Steps steps;
            f.pageSale(steps);
        }
    }
}
BENCHMARK(BM_PageSalesAlone)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchStore::quietOffscreenNotes();
    QApplication app(argc, argv);
    // The till's look (its style, palette, fonts and style sheet), as the cashier sees the page.
    AppTheme::apply(app);
    BenchStore::keepTheTillOffline();
    const int status = BenchStore::runBenchmarks(argc, argv);
    g_fixture.reset();
    return status;
}
