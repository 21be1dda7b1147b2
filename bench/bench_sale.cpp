// Measures a sale as the till commits it: DatabaseService::processVenta of a 20-line cart
// against a store of 50,000 products and 200,000 sales, in one durable write transaction.
//
// Floor: the same work as the fewest plain SQLite statements on a second connection to the same
// file, also in one transaction (BEGIN IMMEDIATE, one guarded UPDATE of the stock per line, one
// INSERT of the sale, COMMIT) with the store's durability settings. The program prints both and
// their ratio. Also measured on the same store: getSalesTotalToday (about 500 sales today) and
// getAllVentas (every sale, newest first).

#include "core/app_paths.h"
#include "core/date_time.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "services/database_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {
constexpr int kProducts = 50'000;
constexpr int kSales = 200'000;
constexpr int kDays = 400; // sales spread over this many days up to today
constexpr int kCartLines = 20;

QString productId(int i)
{
    return QStringLiteral("prod-%1").arg(i, 6, 10, QLatin1Char('0'));
}

struct Fixture {
    QTemporaryDir dir;
    std::mt19937 random{42};
    int saleNumber = 0;
    sqlite3 *raw = nullptr;

    Fixture()
    {
        AppPaths::setAppDataDirForTests(dir.path());
        PreferenceStore::reloadForTests();
        PreferenceStore::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("bench"));
        QCoro::waitFor(DatabaseService::instance().init(QStringLiteral("bench")));
        DatabaseService::instance().setSyncHandler([] {});

        ObjectStore &store = DatabaseService::instance().store();
        const DateTime today = DateTime::now().startOfDay();
        store.writeTransaction([&] {
            auto productos = store.productos();
            for (int i = 0; i < kProducts; ++i) {
                Producto p{.id = productId(i),
                           .codigoBarras = QStringLiteral("759%1").arg(i, 10, 10, QLatin1Char('0')),
                           .nombre = QStringLiteral("Producto %1").arg(i),
                           .precioDolar = 1.0 + i % 50,
                           .precioCompra = 0.5 + i % 40,
                           .stockLocal = 1'000'000'000};
                productos.put(p);
            }
            auto ventas = store.ventas();
            // Stored sales carry the lines of a three-line cart, as most sales do.
            const QString threeLines = linesJson({{productId(1), 1}, {productId(2), 2}, {productId(3), 1}});
            for (int i = 0; i < kSales; ++i) {
                const DateTime fecha = today.addDays(-(i % kDays)).addSeconds(8 * 3600 + (i / kDays) % 36000);
                Venta v = sale(QStringLiteral("old-%1").arg(i), fecha, threeLines);
                ventas.put(v);
            }
        });

        const QByteArray path = QFile::encodeName(store.filePath());
        sqlite3_open_v2(path.constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(raw, 5000);
    }
    ~Fixture()
    {
        sqlite3_close(raw);
        DatabaseService::instance().resetForTests();
    }

    Venta sale(const QString &id, const DateTime &fecha, const QString &items = QString())
    {
        return Venta{.id = id,
                     .totalDolar = 25.5,
                     .fechaVenta = fecha,
                     .sincronizado = false,
                     .pagoEfectivoDolar = 20,
                     .pagoMobileBs = 200,
                     .vueltoBs = 0,
                     .tasaBcvUsada = 36.5,
                     .nroFactura = saleNumber,
                     .itemsJson = items.isEmpty() ? std::nullopt : std::optional<QString>(items)};
    }

    // The sale-lines JSON the sales page stores with a sale.
    static QString linesJson(const DatabaseService::Cantidades &cantidades)
    {
        QJsonArray items;
        for (const auto &[id, cantidad] : cantidades)
            items.append(QJsonObject{{"nombre", QStringLiteral("Producto ") + id},
                                     {"codigoBarras", id},
                                     {"precioDolar", 2.5},
                                     {"cantidad", qint64(cantidad)},
                                     {"exentoIva", false}});
        return QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact));
    }

    // A cart of 20 distinct products, as the sales page builds it.
    DatabaseService::Cantidades cart(QString *itemsJson)
    {
        std::uniform_int_distribution<int> pick(0, kProducts - 1);
        DatabaseService::Cantidades cantidades;
        while (int(cantidades.size()) < kCartLines) {
            const QString id = productId(pick(random));
            if (std::any_of(cantidades.begin(), cantidades.end(), [&](const auto &e) { return e.first == id; }))
                continue;
            cantidades.emplace_back(id, 1 + int(cantidades.size() % 3));
        }
        *itemsJson = linesJson(cantidades);
        return cantidades;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

double g_processVentaUs = 0;
double g_floorUs = 0;

template <typename Fn> double perIteration(benchmark::State &state, Fn &&body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return state.iterations() ? elapsed.count() / double(state.iterations()) : 0;
}

void BM_GetSalesTotalToday(benchmark::State &state)
{
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(DatabaseService::instance().getSalesTotalToday()));
}
BENCHMARK(BM_GetSalesTotalToday)->Unit(benchmark::kMicrosecond);

void BM_GetAllVentas(benchmark::State &state)
{
    fixture();
    for (auto _ : state) {
        auto ventas = QCoro::waitFor(DatabaseService::instance().getAllVentas());
        benchmark::DoNotOptimize(ventas.data());
    }
}
BENCHMARK(BM_GetAllVentas)->Unit(benchmark::kMillisecond);
void BM_ProcessVenta(benchmark::State &state)
{
    Fixture &f = fixture();
    g_processVentaUs = perIteration(state, [&] {
        QString items;
        DatabaseService::Cantidades cantidades = f.cart(&items);
        Venta v = f.sale(QStringLiteral("svc-%1").arg(++f.saleNumber), DateTime::now(), items);
        QCoro::waitFor(DatabaseService::instance().processVenta(v, std::move(cantidades), std::nullopt));
        QCoreApplication::sendPostedEvents(); // the queued sync request belongs to the sale's cost
    });
}
BENCHMARK(BM_ProcessVenta)->Unit(benchmark::kMicrosecond);

// The same sale as plain SQLite: the stock check and decrement as one guarded UPDATE per line.
void BM_ProcessVentaFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    sqlite3 *db = f.raw;
    sqlite3_stmt *update = nullptr;
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "UPDATE Producto SET stockLocal = stockLocal - ?1, sincronizado = 0 "
                       "WHERE id = ?2 AND stockLocal >= ?1",
                       -1, &update, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO Venta (id, totalDolar, fechaVenta, sincronizado, pagoEfectivoDolar, pagoMobileBs, "
                       "vueltoBs, tasaBcvUsada, nroFactura, itemsJson, esFiado, fiadoSaldado) "
                       "VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?, 0, 0)",
                       -1, &insert, nullptr);
    g_floorUs = perIteration(state, [&] {
        QString items;
        const DatabaseService::Cantidades cantidades = f.cart(&items);
        const Venta v = f.sale(QStringLiteral("raw-%1").arg(++f.saleNumber), DateTime::now(), items);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        bool ok = true;
        for (const auto &[id, cantidad] : cantidades) {
            const QByteArray utf8 = id.toUtf8();
            sqlite3_bind_int64(update, 1, cantidad);
            sqlite3_bind_text(update, 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            ok = sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(db) == 1 && ok;
            sqlite3_reset(update);
        }
        const QByteArray id = v.id.toUtf8();
        const QByteArray json = v.itemsJson->toUtf8();
        sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 2, v.totalDolar);
        sqlite3_bind_int64(insert, 3, v.fechaVenta.microsecondsSinceEpoch());
        sqlite3_bind_double(insert, 4, v.pagoEfectivoDolar);
        sqlite3_bind_double(insert, 5, v.pagoMobileBs);
        sqlite3_bind_double(insert, 6, v.vueltoBs);
        sqlite3_bind_double(insert, 7, v.tasaBcvUsada);
        sqlite3_bind_int64(insert, 8, *v.nroFactura);
        sqlite3_bind_text(insert, 9, json.constData(), int(json.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE && ok;
        sqlite3_reset(insert);
        sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
        if (!ok)
            state.SkipWithError("floor sale failed");
    });
    sqlite3_finalize(update);
    sqlite3_finalize(insert);
}
BENCHMARK(BM_ProcessVentaFloor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velnor"));
    QCoreApplication::setApplicationName(QStringLiteral("VelnorPOS"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_processVentaUs > 0 && g_floorUs > 0)
        std::printf("processVenta %.1f us, floor %.1f us, ratio %.2f\n", g_processVentaUs, g_floorUs,
                    g_processVentaUs / g_floorUs);
    return 0;
}
