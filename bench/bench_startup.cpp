// Measures the till's start with a store of 50,000 products and 200,000 sales against the same
// start with an empty store, each round a fresh process: bench_startup_probe, which starts as
// src/main.cpp does (splash with its real timing, then the main layout) over an application-support
// folder prepared here (HOME and XDG_DATA_HOME point at it), with nothing leaving the machine.
// In the big stores 1% of the products are low on stock (every 100th holds 0 to 10 units, at or
// under the dashboard's alert line), so that Inicio starts with 500 stock alerts as a real shop's would.
//
// "start-up": exec to the main layout's first paint (the goal: at most +150 ms over the empty
// store) and to its showEvent (its Show event, seen by the probe); the big store nearly all synced,
// and with every sale unsynced (the cloud sync's pending count sees 200,000). Medians of 9
// alternating rounds of a big store and the empty one; the figure is the difference and the ratio
// to the empty store.
// "memory": the resident set once the start-up has settled (3 s after the main layout showed) and
// after every page was shown and painted, the big store (every sale unsynced) against the empty
// one; medians of 3 alternating rounds; goal: at most 1.5 times the empty store. Then the same with
// 200,000 products (the big store's products four times over, the same 1% low), which is beyond
// the shop the till is sized for: reported with the bytes each product adds, not held to the goal.
// "page switch": on the big store with nothing changed, switchTab to Ventas, Inventario and Inicio
// until the page's first paint, against a repaint of the same page already shown; medians of 10
// alternating rounds in one process (goal: at most 100 ms).
// Also measured in this process: the first open of a store written by the previous version,
// which builds the sales' new indexes.

#include "bench_store.h"

#include "platform/object_store.h"
#include "platform/preference_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
constexpr int kStartRounds = 9;
constexpr int kMemoryRounds = 3;

// A folder for the probe to run over: HOME and the XDG folders inside it, the application-support
// folder where the till looks for it, the tenant chosen, the automatic rate refresh off.
struct Root {
    QString path;

    QString appDir() const { return path + QStringLiteral("/data/Velnor/VelnorPOS"); }
    QString storeFile() const { return appDir() + QStringLiteral("/tenants/bench/bench.sqlite"); }
};

void execOrExit(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, message ? message : "?");
        std::exit(1);
    }
    sqlite3_close(db);
}

constexpr int kLowStockEvery = 100; // 1% of the products

// Every 100th product of the store at 0 to 10 units: 500 stock alerts among 50,000 products.
void giveLowStock(const QString &path)
{
    execOrExit(path, "UPDATE Producto SET stockLocal = (localId / 100) % 11 WHERE localId % 100 = 0;"
                     "PRAGMA wal_checkpoint(TRUNCATE)");
}

// The store's products `times` times over: each copy with its own id, barcode and name, the
// rest as the original (its stock too, so 1% stay low).
void multiplyProducts(const QString &path, int times)
{
    const QByteArray sql =
        QStringLiteral(
            "WITH RECURSIVE copy(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM copy WHERE k < %1) "
            "INSERT INTO Producto (alertaMinima, categoria, codigoBarras, costoBulto, divisaCosto, exentoIva, "
            "gananciaDetal, gananciaMayor, id, ingresoCostoTipo, nombre, precioCompra, precioDolar, "
            "precioMayorDolar, sincronizado, stockLocal, unidadesPorBulto) "
            "SELECT alertaMinima, categoria, '76' || k || substr(codigoBarras, 4), costoBulto, divisaCosto, "
            "exentoIva, gananciaDetal, gananciaMayor, id || '-' || k, ingresoCostoTipo, "
            "'Producto de prueba número ' || (k * %2 + localId - 1), precioCompra, precioDolar, precioMayorDolar, "
            "sincronizado, stockLocal, unidadesPorBulto FROM copy, Producto WHERE localId <= %2 ORDER BY k, localId;"
            "PRAGMA wal_checkpoint(TRUNCATE)")
            .arg(times - 1)
            .arg(BenchStore::kProducts)
            .toUtf8();
    execOrExit(path, sql.constData());
}

enum class Store { Empty, Big, BigTimesFour };

Root makeRoot(Store store)
{
    Root root{BenchStore::temporaryDir()};
    BenchStore::prepareAppDirAt(root.appDir(), QStringLiteral("bench"), store != Store::Empty);
    PreferenceStore::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("bench"));
    PreferenceStore::instance().setBool(QStringLiteral("auto_actualizar_tasa"), false);
    for (const char *dir : {"home", "config", "cache"})
        QDir().mkpath(root.path + u'/' + QLatin1String(dir));
    if (store != Store::Empty)
        giveLowStock(root.storeFile());
    if (store == Store::BigTimesFour)
        multiplyProducts(root.storeFile(), 4);
    return root;
}

// Marks every sale of the store unsynced: a till that was offline for a long time.
void makeBacklog(const QString &path)
{
    execOrExit(path, "UPDATE Venta SET sincronizado = 0; PRAGMA wal_checkpoint(TRUNCATE)");
}

int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One run of the probe in `mode` over `root`: what it wrote ("name value" lines), and the instant
// just before it was started under "started".
QMap<QString, double> runProbe(const Root &root, const char *mode)
{
    QProcess probe;
    probe.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_startup_probe"));
    probe.setArguments({QString::fromLatin1(mode)});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.path + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.path + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.path + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root.path + QStringLiteral("/cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(env);
    probe.setStandardErrorFile(root.path + QStringLiteral("/probe.log"));
    QMap<QString, double> values;
    values[QStringLiteral("started")] = double(steadyNs());
    probe.start();
    if (!probe.waitForFinished(180'000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        QFile log(root.path + QStringLiteral("/probe.log"));
        log.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "the start-up probe (%s) failed:\n%s\n", mode, log.readAll().right(4000).constData());
        std::exit(1);
    }
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2)
            values[QString::fromLatin1(parts[0])] = parts[1].toDouble();
    }
    return values;
}

struct StartTimes {
    double shownMs;
    double paintedMs;
};

StartTimes startOnce(const Root &root)
{
    const QMap<QString, double> v = runProbe(root, "start");
    const double started = v.value(QStringLiteral("started"));
    return {(v.value(QStringLiteral("shown")) - started) / 1e6, (v.value(QStringLiteral("painted")) - started) / 1e6};
}

void BM_StartupBigAgainstEmpty(benchmark::State &state)
{
    const Root big = makeRoot(Store::Big);
    const Root backlog = makeRoot(Store::Big);
    makeBacklog(backlog.storeFile());
    const Root empty = makeRoot(Store::Empty);
    for (const Root *root : {&big, &backlog, &empty})
        startOnce(*root); // the first start over a folder builds what later ones find (the empty store)
    for (auto _ : state) {
        const struct {
            const char *name;
            const Root &root;
        } stores[] = {{"big store, nearly all synced", big}, {"big store, every sale unsynced", backlog}};
        for (const auto &store : stores) {
            std::vector<double> bigShown, bigPainted, emptyShown, emptyPainted;
            for (int round = 0; round < kStartRounds; ++round) {
                const bool bigFirst = round % 2 == 0;
                const StartTimes first = startOnce(bigFirst ? store.root : empty);
                const StartTimes second = startOnce(bigFirst ? empty : store.root);
                const StartTimes &b = bigFirst ? first : second;
                const StartTimes &e = bigFirst ? second : first;
                bigShown.push_back(b.shownMs);
                bigPainted.push_back(b.paintedMs);
                emptyShown.push_back(e.shownMs);
                emptyPainted.push_back(e.paintedMs);
            }
            const double bs = BenchStore::median(bigShown), es = BenchStore::median(emptyShown);
            const double bp = BenchStore::median(bigPainted), ep = BenchStore::median(emptyPainted);
            state.counters[store.name] = bp - ep;
            std::printf("start-up, exec to the main layout's first paint: %s, %d stock alerts, %.1f ms; empty "
                        "store %.1f ms: %+.1f ms, ratio %.3f (goal: at most +150 ms)\n"
                        "  to its showEvent: %.1f ms against %.1f ms: %+.1f ms, ratio %.3f\n",
                        store.name, BenchStore::kProducts / kLowStockEvery, bp, ep, bp - ep, bp / ep, bs, es, bs - es,
                        bs / es);
        }
        std::printf("  (medians of %d + %d alternating rounds, a fresh process each)\n", kStartRounds, kStartRounds);
    }
}
BENCHMARK(BM_StartupBigAgainstEmpty)->Iterations(1)->Unit(benchmark::kMillisecond);

// The resident set after every page with the big store (50,000 products) of the last run, in MB:
// what a product beyond them costs in the run with 200,000.
double g_pagesMb50k = 0;

void BM_MemoryBigAgainstEmpty(benchmark::State &state, Store store)
{
    const int products = BenchStore::kProducts * (store == Store::BigTimesFour ? 4 : 1);
    const Root big = makeRoot(store);
    makeBacklog(big.storeFile());
    const Root empty = makeRoot(Store::Empty);
    runProbe(empty, "start"); // creates the empty store
    for (auto _ : state) {
        std::vector<double> bigStart, bigPages, emptyStart, emptyPages;
        for (int round = 0; round < kMemoryRounds; ++round) {
            const bool bigFirst = round % 2 == 0;
            const QMap<QString, double> first = runProbe(bigFirst ? big : empty, "memory");
            const QMap<QString, double> second = runProbe(bigFirst ? empty : big, "memory");
            const QMap<QString, double> &b = bigFirst ? first : second;
            const QMap<QString, double> &e = bigFirst ? second : first;
            bigStart.push_back(b.value(QStringLiteral("rss_start")));
            bigPages.push_back(b.value(QStringLiteral("rss_pages")));
            emptyStart.push_back(e.value(QStringLiteral("rss_start")));
            emptyPages.push_back(e.value(QStringLiteral("rss_pages")));
        }
        const double bs = BenchStore::median(bigStart) / 1024, es = BenchStore::median(emptyStart) / 1024;
        const double bp = BenchStore::median(bigPages) / 1024, ep = BenchStore::median(emptyPages) / 1024;
        state.counters["start ratio"] = bs / es;
        state.counters["pages ratio"] = bp / ep;
        const bool beyond = store == Store::BigTimesFour;
        std::printf("memory (resident set), %d products and %d sales, every sale unsynced, against the empty store:\n"
                    "  after start-up: %.1f MB against %.1f MB, ratio %.2f%s\n"
                    "  after visiting every page: %.1f MB against %.1f MB, ratio %.2f%s\n",
                    products, BenchStore::kSales, bs, es, bs / es,
                    beyond ? " (beyond the shop's size: reported, no goal)" : " (goal: at most 1.5)", bp, ep, bp / ep,
                    beyond ? "" : " (goal: at most 1.5)");
        if (!beyond)
            g_pagesMb50k = bp;
        else if (g_pagesMb50k > 0)
            std::printf("  each product beyond the first %d: %.0f bytes after every page\n", BenchStore::kProducts,
                        (bp - g_pagesMb50k) * 1024 * 1024 / (products - BenchStore::kProducts));
        std::printf("  (medians of %d alternating rounds, a fresh process each)\n", kMemoryRounds);
    }
}
BENCHMARK_CAPTURE(BM_MemoryBigAgainstEmpty, 50k products, Store::Big)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemoryBigAgainstEmpty, 200k products, Store::BigTimesFour)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_PageSwitch(benchmark::State &state)
{
    const Root big = makeRoot(Store::Big);
    for (auto _ : state) {
        const QMap<QString, double> v = runProbe(big, "switch");
        for (const char *page : {"ventas", "inventario", "inicio"}) {
            const QString name = QString::fromLatin1(page);
            const double us = v.value(name + QStringLiteral("_us"));
            const double floorUs = v.value(name + QStringLiteral("_floor_us"));
            const double ratio = v.value(name + QStringLiteral("_ratio"));
            state.counters[page] = us / 1000;
            std::printf("page switch to %s on the big store, switchTab to its first paint: %.1f ms; a repaint of "
                        "the page shown %.1f ms; ratio %.2f (goal: at most 100 ms)\n",
                        page, us / 1000, floorUs / 1000, ratio);
        }
        std::printf("  (medians of 10 alternating rounds in one process)\n");
    }
}
BENCHMARK(BM_PageSwitch)->Iterations(1)->Unit(benchmark::kMillisecond);

// The big store as the previous version left it: the plain date index, schema version 1.
void makeOlder(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db,
                 "DROP INDEX \"Venta_fechaVenta_sorted\"; DROP INDEX \"Venta_buyerRif_sorted\";"
                 "CREATE INDEX \"Venta_fechaVenta\" ON \"Venta\" (\"fechaVenta\"); PRAGMA user_version=1;"
                 "PRAGMA wal_checkpoint(TRUNCATE)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void BM_FirstOpenOfAnOlderStore(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<double> ms;
        for (int i = 0; i < 3; ++i) {
            const QString dir = BenchStore::prepareAppDir(QStringLiteral("older"), true);
            const QString folder = dir + QStringLiteral("/tenants/older");
            makeOlder(folder + QStringLiteral("/older.sqlite"));
            QElapsedTimer open;
            open.start();
            ObjectStore::open(folder, QStringLiteral("older"))->close();
            ms.push_back(double(open.nsecsElapsed()) / 1e6);
            QDir(dir).removeRecursively();
        }
        std::sort(ms.begin(), ms.end());
        state.counters["ms"] = ms[1];
        std::printf("first open of a store of the previous version (builds the sales' indexes): %.1f ms "
                    "(median of 3)\n",
                    ms[1]);
    }
}
BENCHMARK(BM_FirstOpenOfAnOlderStore)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return BenchStore::runBenchmarks(argc, argv);
}
