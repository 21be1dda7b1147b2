// Measures start-up to the main layout with a store of 50,000 products and 200,000 sales
// against the same start-up with an empty store: the real start-up steps (preference, store
// opening, LAN role, sync set-up) under the splash with its minimum time and pauses skipped,
// then the main layout built, shown and its first events handled (the sidebar's total of
// today's sales among them). The figure is the difference of the medians of 5 alternating
// rounds of the two in this run. Also measured: the first open of a store written by the
// previous version, which builds the sales' new indexes.
//
// Nothing leaves the machine: the cloud and rate addresses point at a closed port on
// 127.0.0.1 and the sync counts itself offline.

#include "bench_store.h"

#include "core/app_paths.h"
#include "core/clock.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "screens/shell/main_layout_screen.h"
#include "screens/common/app_services.h"
#include "screens/shell/splash_screen.h"
#include "services/app_config.h"
#include "services/cloudflare_sync_service.h"
#include "services/database_service.h"
#include "services/tasa_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRounds = 5;
int64_t g_skippedMicros = 0; // the splash's pauses, skipped

ClockServices instantTiming()
{
    ClockServices t;
    t.pause = [](int ms) -> QCoro::Task<void> {
        g_skippedMicros += int64_t(ms) * 1000;
        co_return;
    };
    t.nowMicros = [] { return Clock::nowMicros() + g_skippedMicros; };
    return t;
}

void useAppDir(const QString &dir)
{
    AppPaths::setAppDataDirForTests(dir);
    PreferenceStore::reloadForTests();
    PreferenceStore::instance().setBool(QStringLiteral("auto_actualizar_tasa"), false);
    DatabaseService::instance().resetForTests();
}

// One start-up, from the first step to the main layout's first frame.
void startUp(const QString &dir)
{
    useAppDir(dir);
    bool ready = false;
    static AppServices services = AppServices::real();
    {
        SplashScreen splash(StartupSteps::from(services), instantTiming(), [&ready] { ready = true; });
        QElapsedTimer limit;
        limit.start();
        while (!ready && limit.elapsed() < 60'000 &&
               !splash.statusMessage().startsWith(QStringLiteral("Error al iniciar: ")))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!ready) {
            std::fprintf(stderr, "start-up failed: %s\n", qPrintable(splash.statusMessage()));
            std::exit(1);
        }
    }
    auto *layout = new MainLayoutScreen(services);
    layout->resize(1366, 768);
    layout->show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    delete layout;
}

// Marks every sale of the store unsynced: a till that was offline for a long time.
void makeBacklog(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db, "UPDATE Venta SET sincronizado = 0; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void BM_StartupBigAgainstEmpty(benchmark::State &state)
{
    const QString big = BenchStore::prepareAppDir(QStringLiteral("bench"), true);
    const QString backlog = BenchStore::prepareAppDir(QStringLiteral("bench"), true);
    makeBacklog(backlog + QStringLiteral("/tenants/bench/bench.sqlite"));
    const QString empty = BenchStore::prepareAppDir(QStringLiteral("bench"), false);
    for (const QString &dir : {big, backlog, empty}) {
        useAppDir(dir);
        PreferenceStore::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("bench"));
    }
    startUp(empty); // settles what the first start-up of the process builds once
    for (auto _ : state) {
        const struct {
            const char *name;
            QString dir;
        } stores[] = {{"big store, nearly all synced", big}, {"big store, every sale unsynced", backlog}};
        for (const auto &store : stores) {
            double bigUs = 0, emptyUs = 0;
            BenchStore::medianRatio(
                kRounds, [&] { startUp(store.dir); }, [&] { startUp(empty); }, &bigUs, &emptyUs);
            state.counters[store.name] = (bigUs - emptyUs) / 1000;
            std::printf("start-up to the main layout: %s %.1f ms, empty store %.1f ms, %.1f ms later "
                        "(medians of %d alternating rounds)\n",
                        store.name, bigUs / 1000, emptyUs / 1000, (bigUs - emptyUs) / 1000, kRounds);
        }
    }
}
BENCHMARK(BM_StartupBigAgainstEmpty)->Iterations(1)->Unit(benchmark::kMillisecond);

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
    QApplication app(argc, argv);
    AppConfig::setBaseUrlForTests(QStringLiteral("https://127.0.0.1:9"));
    TasaService::setBaseUrlForTests(QStringLiteral("https://127.0.0.1:9"));
    CloudflareSyncService::instance().setConnectivityForTests([] { return false; });
    return BenchStore::runBenchmarks(argc, argv);
}
