// Measures a sale as the till commits it, on a store of 50,000 products and 200,000 sales:
// DatabaseService::processVenta of a 20-line cart, and of a credit sale in 3 instalments.
//
// Floor: the same work as the fewest plain SQLite statements on a second connection to the same
// file, in one transaction with the store's durability (WAL, synchronous=FULL): BEGIN IMMEDIATE,
// one guarded UPDATE of the stock per line, the INSERT of the sale (and of each further
// instalment), COMMIT. Each ratio is the median of 10 alternating rounds of the two in this run.
// The write-ahead log is checkpointed, untimed, before each side's sales, and no side writes
// enough to reach SQLite's automatic checkpoint (1,000 pages, on both connections): that
// checkpoint falls on whichever connection's commit crosses it, and it costs about as much as
// a sale: with the bare side's connection never checkpointing, one run gave the service 1,466 us
// a sale against 735 us. Which side took more of them decided the ratio (0.70 to 1.37). Both
// sides' sales pay for checkpoints alike in use; here neither does.

#include "bench_store.h"

#include "core/date_time.h"
#include "platform/object_store.h"
#include "services/database_service.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {
constexpr int kCartLines = 20;
constexpr int kSalesPerRound = 10;
constexpr int kRounds = 10;

struct Fixture {
    std::mt19937 random{42};
    int saleNumber = 0;
    sqlite3 *raw = nullptr;
    sqlite3_stmt *update = nullptr;
    sqlite3_stmt *insert = nullptr;

    Fixture()
    {
        BenchStore::prepareAppDir(QStringLiteral("bench"), true);
        QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("bench")));
        DatabaseService::instance().setSyncHandler([] {});
        const QByteArray path = QFile::encodeName(DatabaseService::instance().store().filePath());
        sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(raw, 5000);
        sqlite3_prepare_v2(raw,
                           "UPDATE Producto SET stockLocal = stockLocal - ?1, sincronizado = 0 "
                           "WHERE id = ?2 AND stockLocal >= ?1",
                           -1, &update, nullptr);
        sqlite3_prepare_v2(raw,
                           "INSERT INTO Venta (id, totalDolar, fechaVenta, sincronizado, pagoEfectivoDolar, "
                           "pagoMobileBs, vueltoBs, tasaBcvUsada, nroFactura, itemsJson, buyerName, esFiado, "
                           "fiadoSaldado) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
                           -1, &insert, nullptr);
    }
    ~Fixture()
    {
        sqlite3_finalize(update);
        sqlite3_finalize(insert);
        sqlite3_close(raw);
        DatabaseService::instance().resetForTests();
    }

    int mostLogPages = 0; // the longest log a side's sales left, in pages

    void checkpoint() { mostLogPages = std::max(mostLogPages, BenchStore::checkpointLog(raw)); }

    Venta sale(const QString &id, const DateTime &fecha, const QString &items, bool fiado = false)
    {
        return Venta{.id = id,
                     .totalDolar = 25.5,
                     .fechaVenta = fecha,
                     .sincronizado = false,
                     .pagoEfectivoDolar = fiado ? 0.0 : 20.0,
                     .pagoMobileBs = fiado ? 0.0 : 200.0,
                     .vueltoBs = 0,
                     .tasaBcvUsada = 36.5,
                     .buyerName = QStringLiteral("Ana Pérez"),
                     .nroFactura = saleNumber,
                     .itemsJson = items,
                     .esFiado = fiado};
    }

    // The sale-lines JSON the sales page stores with a sale.
    static QString linesJson(const DatabaseService::Cantidades &cantidades)
    {
        QString json = QStringLiteral("[");
        for (const auto &[id, cantidad] : cantidades)
            json += QStringLiteral(R"(%1{"nombre":"Producto %2","codigoBarras":"%2","precioDolar":2.5,)"
                                   R"("cantidad":%3,"exentoIva":false})")
                        .arg(json.size() > 1 ? QStringLiteral(",") : QString(), id)
                        .arg(cantidad);
        return json + u']';
    }

    // A cart of 20 distinct products, as the sales page builds it.
    DatabaseService::Cantidades cart(QString *itemsJson)
    {
        std::uniform_int_distribution<int> pick(0, BenchStore::kProducts - 1);
        DatabaseService::Cantidades cantidades;
        while (int(cantidades.size()) < kCartLines) {
            const QString id = BenchStore::productId(pick(random));
            if (std::any_of(cantidades.begin(), cantidades.end(), [&](const auto &e) { return e.first == id; }))
                continue;
            cantidades.emplace_back(id, 1 + int(cantidades.size() % 3));
        }
        *itemsJson = linesJson(cantidades);
        return cantidades;
    }

    // The sale (and its further instalments) through the database service.
    void serviceSale(int instalments)
    {
        QString items;
        DatabaseService::Cantidades cantidades = cart(&items);
        const DateTime now = DateTime::now();
        ++saleNumber;
        Venta v = sale(QStringLiteral("svc-%1").arg(saleNumber), now, items, instalments > 1);
        std::vector<Venta> cuotas;
        for (int k = 2; k <= instalments; ++k)
            cuotas.push_back(
                sale(QStringLiteral("svc-%1-%2").arg(saleNumber).arg(k), now.addDays(15 * (k - 1)), items, true));
        QCoro::waitFor(
            DatabaseService::instance().processVenta(v, std::move(cantidades), std::nullopt, std::move(cuotas)));
        QCoreApplication::sendPostedEvents(); // the queued sync request belongs to the sale's cost
    }

    // Binds the sale's values; the texts are bound in place and must outlive the statement's step.
    struct BoundTexts {
        QByteArray id, json, name;
    };
    BoundTexts bindSale(const Venta &v)
    {
        BoundTexts texts{v.id.toUtf8(), v.itemsJson->utf8().toByteArray(), v.buyerName->toUtf8()};
        sqlite3_bind_text(insert, 1, texts.id.constData(), int(texts.id.size()), SQLITE_STATIC);
        sqlite3_bind_double(insert, 2, v.totalDolar);
        sqlite3_bind_int64(insert, 3, v.fechaVenta.microsecondsSinceEpoch());
        sqlite3_bind_double(insert, 4, v.pagoEfectivoDolar);
        sqlite3_bind_double(insert, 5, v.pagoMobileBs);
        sqlite3_bind_double(insert, 6, v.vueltoBs);
        sqlite3_bind_double(insert, 7, v.tasaBcvUsada);
        sqlite3_bind_int64(insert, 8, *v.nroFactura);
        sqlite3_bind_text(insert, 9, texts.json.constData(), int(texts.json.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 10, texts.name.constData(), int(texts.name.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 11, v.esFiado ? 1 : 0);
        return texts;
    }

    // The same sale as plain SQLite: the stock check and decrement as one guarded UPDATE per line.
    bool floorSale(int instalments)
    {
        QString items;
        const DatabaseService::Cantidades cantidades = cart(&items);
        const DateTime now = DateTime::now();
        ++saleNumber;
        sqlite3_exec(raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        bool ok = true;
        for (const auto &[id, cantidad] : cantidades) {
            const QByteArray utf8 = id.toUtf8();
            sqlite3_bind_int64(update, 1, cantidad);
            sqlite3_bind_text(update, 2, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
            ok = sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(raw) == 1 && ok;
            sqlite3_reset(update);
        }
        for (int k = 1; k <= instalments; ++k) {
            const QString id = QStringLiteral("raw-%1-%2").arg(saleNumber).arg(k);
            const BoundTexts texts = bindSale(sale(id, now.addDays(15 * (k - 1)), items, instalments > 1));
            ok = sqlite3_step(insert) == SQLITE_DONE && ok;
            sqlite3_reset(insert);
        }
        sqlite3_exec(raw, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        return ok;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_ProcessVenta(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        f.serviceSale(1);
}
BENCHMARK(BM_ProcessVenta)->Unit(benchmark::kMicrosecond);

void BM_ProcessVentaFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        if (!f.floorSale(1))
            state.SkipWithError("floor sale failed");
}
BENCHMARK(BM_ProcessVentaFloor)->Unit(benchmark::kMicrosecond);

// The ratios, each the median of alternating rounds of kSalesPerRound sales.
void ratio(benchmark::State &state, int instalments, const char *what)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        f.checkpoint(); // what the benchmarks before left
        f.mostLogPages = 0;
        double opUs = 0, floorUs = 0;
        const double r = BenchStore::medianRatio(
            kRounds,
            [&] {
                for (int i = 0; i < kSalesPerRound; ++i)
                    f.serviceSale(instalments);
            },
            [&] {
                for (int i = 0; i < kSalesPerRound; ++i)
                    f.floorSale(instalments);
            },
            &opUs, &floorUs, nullptr, BenchStore::Memory::AsLeft, [&] { f.checkpoint(); });
        if (f.mostLogPages >= BenchStore::kAutoCheckpointPages)
            state.SkipWithError("a side's sales reached the automatic checkpoint");
        state.counters["ratio"] = r;
        std::printf("%s: %.0f us per sale, floor %.0f us, ratio %.2f (median of %d alternating rounds; "
                    "the longest log a side left: %d pages)\n",
                    what, opUs / kSalesPerRound, floorUs / kSalesPerRound, r, kRounds, f.mostLogPages);
    }
}

void BM_ProcessVentaRatio(benchmark::State &state) { ratio(state, 1, "processVenta, 20 lines"); }
BENCHMARK(BM_ProcessVentaRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CreditSaleRatio(benchmark::State &state) { ratio(state, 3, "credit sale in 3 instalments, 20 lines"); }
BENCHMARK(BM_CreditSaleRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchStore::runBenchmarks(argc, argv);
}
