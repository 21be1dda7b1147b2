/*
 * Builds and serves the benchmark fixtures: a large SQLite store generated once per calendar day
 * into a cache folder, then copied into a temporary application folder for each tenant, plus the
 * timing helpers that set an operation beside its floor. generate fills tables that the store
 * itself has just created; cachedBigStore names the file after today's date, so the dated sales
 * always end today. prepareAppDirAt points the app paths and preferences at the folder before any
 * copy. medianRatio alternates which side runs first and takes the median of each round's ratio,
 * and openBigStore and checkpointLog give bare SQLite access to the file the database service
 * uses.
 */
#include "bench_store.h"

#include <malloc.h>

#include "core/app_paths.h"
#include "core/date_time.h"
#include "core/log.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "services/app_config.h"
#include "services/cloudflare_sync_service.h"
#include "services/database_service.h"
#include "services/product_snapshot.h"
#include "services/tasa_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringMatcher>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace BenchStore {

// Zero-padded to six digits, so i = 42 gives "prod-000042" and ids sort in insertion order up to
// 999999.
QString productId(int i) { return QStringLiteral("prod-%1").arg(i, 6, 10, QLatin1Char('0')); }

// Ten padded digits after "759", so i = 1 gives "7590000000001", the same barcode the sales' item
// JSON carries.
QString barcode(int i) { return QStringLiteral("759%1").arg(i, 10, 10, QLatin1Char('0')); }

namespace {

// Any failure prints the statement and SQLite's message, then ends the process with status 1.
void exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "bench store: %s: %s\n", sql, message ? message : "?");
        std::exit(1);
    }
}

void bindText(sqlite3_stmt *stmt, int i, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // this function returns.
    sqlite3_bind_text(stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Writes the big store with the store's own schema (the store creates the tables), its
// records inserted in one transaction by plain statements. Nearly everything is synced, as on
// a till that is online: 20 products and 50 sales wait for the cloud.
void generate(const QString &folder, const QString &name)
{
    // Opening and closing through ObjectStore creates the file with the store's schema, so the raw
    // inserts below find their tables.
    ObjectStore::open(folder, name)->close();
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(folder + u'/' + name + QStringLiteral(".sqlite")).constData(), &db);
    // With synchronous off and a single transaction, the rows are written without a sync per
    // insert.
    exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN");
    sqlite3_stmt *producto = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Producto (id, codigoBarras, nombre, categoria, precioDolar, precioCompra, "
                       "stockLocal, sincronizado) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &producto, nullptr);
    for (int i = 0; i < kProducts; ++i) {
        bindText(producto, 1, productId(i));
        bindText(producto, 2, barcode(i));
        bindText(producto, 3, QStringLiteral("Producto de prueba número %1").arg(i));
        bindText(producto, 4, QStringLiteral("Categoría %1").arg(i % 40));
        sqlite3_bind_double(producto, 5, 1.25 + i % 50);
        sqlite3_bind_double(producto, 6, 0.8 + i % 40);
        sqlite3_bind_int64(producto, 7, 1'000'000'000);
        // Only the last 20 products are unsynced: with 50,000 products, indices 49,980 to 49,999.
        sqlite3_bind_int(producto, 8, i < kProducts - 20 ? 1 : 0);
        sqlite3_step(producto);
        sqlite3_reset(producto);
    }
    sqlite3_finalize(producto);

    sqlite3_stmt *venta = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Venta (id, totalDolar, fechaVenta, sincronizado, pagoEfectivoDolar, pagoMobileBs, "
                       "vueltoBs, tasaBcvUsada, nroFactura, itemsJson, buyerName, buyerRif, esFiado, fiadoSaldado) "
                       "VALUES (?, ?, ?, ?, ?, ?, 0, 36.5, ?, ?, ?, ?, ?, 0)",
                       -1, &venta, nullptr);
    // Every sale gets this same item list, bound with SQLITE_STATIC; that is valid because lines
    // outlives every step.
    const QByteArray lines = R"([{"nombre":"Producto de prueba número 1","codigoBarras":"7590000000001",)"
                             R"("precioDolar":2.5,"cantidad":1,"exentoIva":false},{"nombre":"Producto de prueba )"
                             R"(número 2","codigoBarras":"7590000000002","precioDolar":3.25,"cantidad":2,)"
                             R"("exentoIva":false},{"nombre":"Producto de prueba número 3","codigoBarras":)"
                             R"("7590000000003","precioDolar":1.0,"cantidad":1,"exentoIva":true}])";
    const DateTime today = DateTime::now().startOfDay();
    for (int i = 0; i < kSales; ++i) {
        // Oldest first, as a till stores them: store ids follow the dates.
        const int day = kDays - 1 - i / (kSales / kDays);
        // Sales of one day fall a minute apart from 08:00, so the 500th of a day (index 499) lands
        // at 16:19.
        const DateTime fecha = today.addDays(-day).addSeconds(8 * 3600 + (i % (kSales / kDays)) * 60);
        bindText(venta, 1, QStringLiteral("venta-%1").arg(i));
        sqlite3_bind_double(venta, 2, 1.0 + (i % 97) * 0.37);
        sqlite3_bind_int64(venta, 3, fecha.microsecondsSinceEpoch());
        // The last 50 sales stay unsynced, waiting for the cloud.
        sqlite3_bind_int(venta, 4, i < kSales - 50 ? 1 : 0);
        sqlite3_bind_double(venta, 5, 10.0);
        sqlite3_bind_double(venta, 6, 200.0);
        // Invoice numbers start at 1 and follow the insertion order.
        sqlite3_bind_int64(venta, 7, i + 1);
        sqlite3_bind_text(venta, 8, lines.constData(), int(lines.size()), SQLITE_STATIC);
        // Every tenth sale names one of 500 recurring buyers: i = 1230 gives "Cliente 230" and
        // "V-10000230".
        const bool cliente = i % 10 == 0;
        if (cliente) {
            bindText(venta, 9, QStringLiteral("Cliente %1").arg(i % 500));
            bindText(venta, 10, QStringLiteral("V-%1").arg(10'000'000 + i % 500));
        } else {
            sqlite3_bind_text(venta, 9, "CONSUMIDOR FINAL", -1, SQLITE_STATIC);
            sqlite3_bind_text(venta, 10, "Venta Sin Identificación", -1, SQLITE_STATIC);
        }
        // Every 50th sale is recorded as fiado, and none is settled.
        sqlite3_bind_int(venta, 11, i % 50 == 0 ? 1 : 0);
        sqlite3_step(venta);
        sqlite3_reset(venta);
    }
    sqlite3_finalize(venta);
    // A TRUNCATE checkpoint moves every row into the .sqlite file and empties the log, so copying
    // that one file carries the whole store.
    exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

// The cached big store, generated when missing (once a day: the sales end today).
QString cachedBigStore()
{
    const QString dir = QStringLiteral(VELNOR_BENCH_CACHE_DIR);
    // The date's first ten ISO characters with the dashes removed give a yyyymmdd suffix, so each
    // new day gets its own file name.
    const QString name = QStringLiteral("big_%1").arg(DateTime::now().toIso8601().left(10).remove(u'-'));
    const QString path = dir + u'/' + name + QStringLiteral(".sqlite");
    // Generation runs only when today's file is missing; files from earlier days are left where
    // they are.
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(dir);
        const auto start = std::chrono::steady_clock::now();
        generate(dir, name);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("generated the store of %d products and %d sales in %.1f s: %s\n", kProducts, kSales, took.count(),
                    qPrintable(path));
    }
    return path;
}

} // namespace

QString prepareAppDir(const QString &tenant, bool big)
{
    const QString appDir = temporaryDir();
    prepareAppDirAt(appDir, tenant, big);
    return appDir;
}

QString temporaryDir()
{
    // The static vector keeps each QTemporaryDir alive until exit, when its folder is removed.
    // Holding them through unique_ptr keeps each object in place as the vector grows.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

void prepareAppDirAt(const QString &appDir, const QString &tenant, bool big)
{
    QDir().mkpath(appDir);
    // Paths and preferences are redirected and reloaded first, so the settings below are written
    // into this folder.
    AppPaths::setAppDataDirForTests(appDir);
    PreferenceStore::reloadForTests();
    PreferenceStore::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("bench-machine"));
    // The key is per tenant, so the cleanup is marked done only for this tenant.
    PreferenceStore::instance().setBool(QStringLiteral("legacy_demo_products_removed_") + tenant, true);
    if (big) {
        const QString folder = appDir + QStringLiteral("/tenants/") + tenant;
        QDir().mkpath(folder);
        const QString target = folder + u'/' + tenant + QStringLiteral(".sqlite");
        QFile::copy(cachedBigStore(), target);
        // Owner read and write are set on the copy so the store can open it for writing.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

double timeUs(const std::function<void()> &fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Sorted {1,2,3} gives 2; sorted {1,2,3,4} gives the mean of the middle two, 2.5.
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void keepTheTillOffline()
{
    // Both base URLs go to port 9 on the loopback address, so requests fail locally instead of
    // waiting on the network.
    AppConfig::setBaseUrlForTests(QStringLiteral("https://127.0.0.1:9"));
    TasaService::setBaseUrlForTests(QStringLiteral("https://127.0.0.1:9"));
    CloudflareSyncService::instance().setConnectivityForTests([] { return false; });
}

int runBenchmarks(int argc, char **argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Velnor"));
    QCoreApplication::setApplicationName(QStringLiteral("VelnorPOS"));
    benchmark::Initialize(&argc, argv);
    // Arguments the benchmark library did not consume end the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The till's own log (its services starting and failing to reach the closed cloud and rate
    // addresses, each sale's sync note) says nothing about the figures: kept out of the output.
    Log::Capture tillLog;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only a count of the captured lines is printed, to stderr, and only when there were any.
    if (!tillLog.lines().isEmpty())
        std::fprintf(stderr, "(%lld lines of the till's log left out)\n",
                     static_cast<long long>(tillLog.lines().size()));
    return 0;
}

double medianUs(int rounds, const std::function<void()> &operation)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i)
        times.push_back(timeUs(operation));
    return median(times);
}

double medianRatio(int rounds, const std::function<void()> &operation, const std::function<void()> &floor,
                   double *operationUs, double *floorUs, const std::function<void()> &prepare, Memory memory,
                   const std::function<void()> &beforeEachSide)
{
    // beforeEachSide and malloc_trim run before the clock starts, so only the side itself is
    // timed.
    const auto time = [&](const std::function<void()> &side) {
        if (beforeEachSide)
            beforeEachSide();
        if (memory == Memory::Fresh)
            malloc_trim(0);
        return timeUs(side);
    };
    std::vector<double> ops, floors, ratios;
    for (int i = 0; i < rounds; ++i) {
        if (prepare)
            prepare();
        double op = 0, fl = 0;
        // Alternating the order keeps either side from always running second, after the other has
        // warmed caches.
        if (i % 2 == 0) {
            op = time(operation);
            fl = time(floor);
        } else {
            fl = time(floor);
            op = time(operation);
        }
        ops.push_back(op);
        floors.push_back(fl);
        // The ratio is taken per round and its median returned, so both times of a pair come from
        // the same conditions.
        ratios.push_back(op / fl);
    }
    if (operationUs)
        *operationUs = median(ops);
    if (floorUs)
        *floorUs = median(floors);
    return median(ratios);
}

size_t textsHolding(const QStringMatcher &matcher, const TextColumn &texts)
{
    size_t n = 0;
    size_t text = 0;
    // After a match at `at`, text advances to the text whose end starts[text + 1] lies past `at`,
    // and the next search starts at that end. Several hits in one text therefore count once. With
    // texts "ab", "cab" (starts 0, 3, 7) and pattern "ab", the hits at 0 and 4 give n = 2.
    for (qsizetype at = matcher.indexIn(texts.text); at >= 0;) {
        while (texts.starts[text + 1] <= at)
            ++text;
        ++n;
        at = matcher.indexIn(texts.text, texts.starts[text + 1]);
    }
    return n;
}

sqlite3 *openBigStore(const QString &tenant)
{
    // The static initialiser runs on the first call only, so the tenant of later calls is ignored.
    static sqlite3 *connection = [&tenant] {
        prepareAppDir(tenant, true);
        DatabaseService &db = DatabaseService::instance();
        QCoro::waitFor(db.init(tenant));
        sqlite3 *c = nullptr;
        // This is a connection separate from the service's own, opened without SQLite mutexes.
        sqlite3_open_v2(QFile::encodeName(db.store().filePath()).constData(), &c,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        return c;
    }();
    return connection;
}

int checkpointLog(sqlite3 *connection)
{
    // A connection learns the file's journal mode from its first read.
    sqlite3_exec(connection, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    int logPages = 0, moved = 0;
    // A log page count of -1 means the file is not in WAL mode, which is treated as a failure like
    // an error code.
    if (sqlite3_wal_checkpoint_v2(connection, nullptr, SQLITE_CHECKPOINT_RESTART, &logPages, &moved) != SQLITE_OK ||
        logPages < 0) {
        std::fprintf(stderr, "checkpoint: %s\n", logPages < 0 ? "not in WAL mode" : sqlite3_errmsg(connection));
        std::exit(1);
    }
    return logPages;
}

void quietOffscreenNotes()
{
    // The static captures the handler installed before the first call, so calling again installs
    // the same filter rather than wrapping the filter in itself.
    static const QtMessageHandler standard = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (!text.contains(QLatin1String("does not support propagateSizeHints")))
            standard(type, context, text);
    });
}

} // namespace BenchStore
