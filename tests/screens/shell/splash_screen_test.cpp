/*
 * Checks the start-up splash through a fake that records each step it is asked for, each pause it
 * takes and a microsecond clock that moves only when a step or pause moves it, so timings compare
 * as exact milliseconds. run() builds a SplashScreen over that fake, logs every status text with
 * the clock reading, and waits until the ready callback fires or an error status appears. Other
 * cases cover the logo's curves, the fading screen swap in AppWindow, and the real start-up steps
 * over a fresh application folder for a client till, ending on the home screen's sync chip.
 */
#include "../../services/fake_platform.h"
#include "core/errors.h"
#include "platform/preference_store.h"
#include "run_task.h"
#include "screens/home/home_screen.h"
#include "screens/shell/splash_screen.h"
#include "screens/shell/velnorpos_app.h"
#include "services/cloudflare_sync_service.h"
#include "services/database_service.h"
#include "services/hardware_service.h"
#include "shell/fake_shell.h"
#include "test_env.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {
// A start-up run over fake steps and a fake clock: every pause moves the clock on at once.
struct FakeStartup {
    // The fake clock in microseconds; only the database step (by databaseTakesMs) and each pause
    // advance it, and nowMs truncates by integer division.
    int64_t nowUs = 0;
    // Returned by lanMode, so it picks which of the server, sync and count steps the splash goes
    // on to call.
    StartupRole role = StartupRole::standalone;
    std::optional<QString> tenantId;
    int64_t databaseTakesMs = 0;
    // Each hook, when set, runs inside its step after the step's name is recorded, so a throwing
    // hook leaves that name as the last entry in calls.
    std::function<void()> failInDatabase;
    std::function<void()> failInServer;
    std::function<void()> failInCount;
    QStringList calls;
    // Every pause length asked for, in ms, in call order.
    QList<int> pauses;
    bool ready = false;
    // Stays -1 until the ready callback runs, which stamps it with the fake clock.
    int64_t readyAtMs = -1;

    int64_t nowMs() const { return nowUs / 1000; }

    // Each lambda captures this, so the FakeStartup must outlive the SplashScreen holding the
    // steps; run() keeps both in scope together.
    StartupSteps steps()
    {
        StartupSteps s;
        s.readTenantId = [this]() -> QCoro::Task<std::optional<QString>> {
            calls << QStringLiteral("tenant");
            co_return tenantId;
        };
        s.initDatabase = [this](std::optional<QString> id) -> QCoro::Task<void> {
            calls << QStringLiteral("database:") + id.value_or(QStringLiteral("<none>"));
            // The only step that costs clock time, so a slow database pushes back the timestamp of
            // every later status.
            nowUs += databaseTakesMs * 1000;
            if (failInDatabase)
                failInDatabase();
            co_return;
        };
        s.lanMode = [this]() -> QCoro::Task<StartupRole> {
            calls << QStringLiteral("lanMode");
            co_return role;
        };
        s.startLanServer = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("server");
            if (failInServer)
                failInServer();
            co_return;
        };
        s.initSync = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("sync");
            co_return;
        };
        s.countPendingSales = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("count");
            if (failInCount)
                failInCount();
            co_return;
        };
        return s;
    }

    ClockServices timing()
    {
        ClockServices t;
        t.nowMicros = [this] { return nowUs; };
        // The clock moves only after the zero timer fires, so code run during that event-loop turn
        // still reads the old time; ms is widened to int64_t before the multiply.
        t.pause = [this](int ms) -> QCoro::Task<void> {
            pauses << ms;
            QTimer tick; // let the event loop run, as a real pause does
            tick.start(0);
            co_await tick;
            nowUs += int64_t(ms) * 1000;
        };
        return t;
    }
};

struct SplashRun {
    QStringList statuses; // "text@ms"
    bool progressAfterEnd = false;
};

// The first status is read before connecting, since statusChanged reports only later changes;
// waitUntil stops on either end state, and the extra processEvents lets queued updates land before
// progress visibility is read.
SplashRun run(FakeStartup &fake)
{
    SplashRun result;
    SplashScreen splash(fake.steps(), fake.timing(), [&fake] {
        fake.ready = true;
        fake.readyAtMs = fake.nowMs();
    });
    // The first text is set within the constructor, at the start time.
    result.statuses << splash.statusMessage() + QStringLiteral("@") + QString::number(fake.nowMs());
    QObject::connect(&splash, &SplashScreen::statusChanged, [&](const QString &s) {
        result.statuses << s + QStringLiteral("@") + QString::number(fake.nowMs());
    });
    waitUntil([&] { return fake.ready || splash.statusMessage().startsWith(QStringLiteral("Error al iniciar: ")); });
    QCoreApplication::processEvents();
    result.progressAfterEnd = splash.progressVisible();
    return result;
}
} // namespace

TEST(SplashScreen, StepsInOrderWithTheirPausesAndTheMinimumTime)
{
    struct Case {
        const char *name;
        StartupRole role;
        int64_t databaseTakesMs;
        QStringList statuses;
        QStringList calls;
        int64_t readyAtMs;
    };
    // Quick standalone case traced: text at 0, 400 ms to the database text, 300 ms to each of the
    // next two (700, 1000), then the last wait stretches to the 2200 ms minimum, and ready fires
    // 200 ms later at 2400. Slow case: the database adds 3000 ms, so 400+3000+300 = 3700, then
    // 4000, then 4300 because 4000+300 is already past 2200, and ready at 4500.
    const Case cases[] = {
        {"standalone, quick steps: the last wait fills up to 2,200 ms",
         StartupRole::standalone,
         0,
         {"Cargando configuración...@0", "Conectando base de datos...@400", "Configurando red local...@700",
          "Sincronizando con Cloudflare...@1000", "¡Listo!@2200"},
         {"tenant", "database:<none>", "lanMode", "sync"},
         2400},
        {"client: no sync step, no sync text, no sync pause; only the waiting sales are counted",
         StartupRole::client,
         0,
         {"Cargando configuración...@0", "Conectando base de datos...@400", "Configurando red local...@700",
          "¡Listo!@2200"},
         {"tenant", "database:<none>", "lanMode", "count"},
         2400},
        {"server: the LAN server starts before the sync step",
         StartupRole::server,
         0,
         {"Cargando configuración...@0", "Conectando base de datos...@400", "Configurando red local...@700",
          "Sincronizando con Cloudflare...@1000", "¡Listo!@2200"},
         {"tenant", "database:<none>", "lanMode", "server", "sync"},
         2400},
        {"slow steps: ¡Listo! follows the last step without an extra wait",
         StartupRole::standalone,
         3000,
         {"Cargando configuración...@0", "Conectando base de datos...@400", "Configurando red local...@3700",
          "Sincronizando con Cloudflare...@4000", "¡Listo!@4300"},
         {"tenant", "database:<none>", "lanMode", "sync"},
         4500},
    };
    // A fresh FakeStartup per case, so calls, pauses and the clock start empty and at zero.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeStartup fake;
        fake.role = c.role;
        fake.databaseTakesMs = c.databaseTakesMs;
        const SplashRun r = run(fake);
        EXPECT_EQ(r.statuses, c.statuses);
        EXPECT_EQ(fake.calls, c.calls);
        EXPECT_TRUE(fake.ready);
        EXPECT_EQ(fake.readyAtMs, c.readyAtMs);
        EXPECT_FALSE(r.progressAfterEnd); // hidden while the status reads "¡Listo!"
    }
}

// The tenant read is always the first call, so the database step is calls[1]; the assert guards
// that index.
TEST(SplashScreen, StoredTenantIdIsPassedOnAsRead)
{
    FakeStartup fake;
    fake.tenantId = QStringLiteral("tienda_1");
    run(fake);
    ASSERT_GE(fake.calls.size(), 2);
    EXPECT_EQ(fake.calls[1], QStringLiteral("database:tienda_1"));
}

TEST(SplashScreen, AFailingStepStopsTheSequenceOnTheErrorLine)
{
    struct Case {
        const char *name;
        StartupRole role;
        std::function<void()> failInDatabase;
        std::function<void()> failInServer;
        std::function<void()> failInCount;
        QString lastStatus;
        QStringList calls;
    };
    // Each case sets one throwing hook; the expected status is "Error al iniciar: " plus the
    // exception's text, which for ArgumentError begins with "Invalid argument(s): ".
    const Case cases[] = {
        {"a refused tenant id stops at the database step",
         StartupRole::standalone,
         [] { throw ArgumentError(QStringLiteral("tenant id no válido: a/b")); },
         {},
         {},
         QStringLiteral("Error al iniciar: Invalid argument(s): tenant id no válido: a/b"),
         {"tenant", "database:<none>"}},
        {"a server till whose port is taken",
         StartupRole::server,
         {},
         [] { throw PlatformError(QStringLiteral("The address is protected")); },
         {},
         QStringLiteral("Error al iniciar: The address is protected"),
         {"tenant", "database:<none>", "lanMode", "server"}},
        {"a client whose waiting sales cannot be counted, as the sync's start would stop",
         StartupRole::client,
         {},
         {},
         [] { throw PlatformError(QStringLiteral("database disk image is malformed")); },
         QStringLiteral("Error al iniciar: database disk image is malformed"),
         {"tenant", "database:<none>", "lanMode", "count"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeStartup fake;
        fake.role = c.role;
        fake.failInDatabase = c.failInDatabase;
        fake.failInServer = c.failInServer;
        fake.failInCount = c.failInCount;
        const SplashRun r = run(fake);
        ASSERT_FALSE(r.statuses.isEmpty());
        // Only the text before "@" is compared, as the time of the error depends on where the
        // sequence stopped.
        EXPECT_TRUE(r.statuses.last().startsWith(c.lastStatus + QStringLiteral("@")))
            << r.statuses.last().toStdString();
        EXPECT_EQ(fake.calls, c.calls);
        // The ready callback must not run after a failed step.
        EXPECT_FALSE(fake.ready); // the main layout is not opened
        // Unlike after ¡Listo!, the progress indicator stays visible once an error shows.
        EXPECT_TRUE(r.progressAfterEnd);
    }
}

// Both curves take the phase of one cycle in [0, 1): scale reads 1 at the start, 1.08 midway and
// returns to 1; rotation reads +0.04 at a quarter, 0 at half, -0.04 at three quarters and 0 at the
// end. 0.999999 stands just inside the cycle's end, with a looser tolerance.
TEST(SplashScreen, LogoCycleFollowsItsCurves)
{
    EXPECT_DOUBLE_EQ(SplashLogo::scaleAt(0.0), 1.0);
    EXPECT_NEAR(SplashLogo::scaleAt(0.5), 1.08, 1e-9);
    EXPECT_NEAR(SplashLogo::scaleAt(0.999999), 1.0, 1e-4);
    EXPECT_NEAR(SplashLogo::rotationAt(0.25), 0.04, 1e-9);
    EXPECT_NEAR(SplashLogo::rotationAt(0.5), 0.0, 1e-6); // the middle of the symmetric middle half
    EXPECT_NEAR(SplashLogo::rotationAt(0.75), -0.04, 1e-9);
    EXPECT_NEAR(SplashLogo::rotationAt(0.999999), 0.0, 1e-4);
}

// replaceWithFade makes the new widget current at once but keeps the old one alive beneath it
// until the fade ends. QPointer turns null when the splash is deleted, which waitUntil polls for;
// the opacity effect is gone afterwards, and the new screen keeps filling the window on later
// resizes.
TEST(AppWindow, TheNextScreenFadesInOverTheSplashWhichIsThenRemoved)
{
    AppWindow window;
    window.resize(800, 600);
    QPointer<QWidget> splash = new QWidget;
    window.setScreen(splash);
    window.show();
    QPointer<QWidget> next = new QWidget;
    window.replaceWithFade(next, 600);
    EXPECT_EQ(window.currentScreen(), next.data());
    EXPECT_FALSE(splash.isNull()); // still beneath while the fade runs
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(next->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_LT(effect->opacity(), 1.0);
    EXPECT_EQ(next->geometry(), window.rect());
    ASSERT_TRUE(waitUntil([&] { return splash.isNull(); }));
    EXPECT_EQ(next->graphicsEffect(), nullptr);
    window.resize(1000, 700);
    EXPECT_EQ(next->geometry(), window.rect());
}

namespace {
// The real start-up steps over a fresh application folder, for a client till (which starts
// neither the LAN server nor the cloud sync, so nothing leaves the machine).
class RealStartupTest : public AppDirTest {
protected:
    // Stores a machine fingerprint and lan_mode "client" before the services are reset, points the
    // hardware service at the fake runner and machine info, and gives the database a no-op sync
    // handler.
    void SetUp() override
    {
        AppDirTest::SetUp();
        PreferenceStore::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("test-machine"));
        PreferenceStore::instance().setString(QStringLiteral("lan_mode"), QStringLiteral("client"));
        HardwareService::instance().resetForTests();
        HardwareService::instance().setPlatformForTests(&runner, &machine);
        DatabaseService::instance().resetForTests();
        DatabaseService::instance().setSyncHandler([] {});
        CloudflareSyncService::instance().resetForTests();
    }
    // Posted events are delivered first so anything the run queued reaches the services before
    // they are reset; the hardware service drops its fake platform before its own reset.
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents();
        CloudflareSyncService::instance().resetForTests();
        DatabaseService::instance().resetForTests();
        HardwareService::instance().setPlatformForTests(nullptr, nullptr);
        HardwareService::instance().resetForTests();
        AppDirTest::TearDown();
    }
    // Runs the splash over the real steps and the fake clock; returns the last status.
    QString runRealSteps(bool &ready, const AppServices &services = AppServices::real())
    {
        // Only the fake's clock is used here; the steps come from the given services, so the clock
        // moves only by pauses.
        FakeStartup clock;
        SplashScreen splash(StartupSteps::from(services), clock.timing(), [&ready] { ready = true; });
        waitUntil([&] { return ready || splash.statusMessage().startsWith(QStringLiteral("Error al iniciar: ")); });
        return splash.statusMessage();
    }
    // Members, so they outlive the hardware service's pointers to them until TearDown clears those
    // pointers.
    FakeProcessRunner runner;
    FakeMachineInfo machine;
};
} // namespace

TEST_F(RealStartupTest, WithoutATenantIdTheDefaultStoreOpensAndTheMainLayoutFollows)
{
    bool ready = false;
    EXPECT_EQ(runRealSteps(ready), QStringLiteral("¡Listo!"));
    EXPECT_TRUE(ready);
    // The real database step creates the default store's folder under the application folder when
    // no tenant id is stored.
    EXPECT_TRUE(QFileInfo::exists(appDir() + QStringLiteral("/tenants/dostrelino_default")));
}

TEST_F(RealStartupTest, ARefusedTenantIdStopsOnTheDatabaseServicesError)
{
    PreferenceStore::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("../otro"));
    bool ready = false;
    // The expected text is the splash's prefix, then "Invalid argument(s): ", then the database
    // service's own refusal message naming the stored id.
    EXPECT_EQ(runRealSteps(ready),
              QStringLiteral("Error al iniciar: Invalid argument(s): Identificador del comercio no válido: ../otro"));
    EXPECT_FALSE(ready);
}

// A client till never starts the cloud sync, whose start was the only count of the sales that
// wait: after a restart its dashboard read "Offline (0)" with sales still unsent.
TEST_F(RealStartupTest, AClientTillCountsItsWaitingSalesAtStartWithoutStartingTheSync)
{
    {
        // Opens the default store and saves sales before the reset below, so after the restart the
        // count can come only from the stored rows.
        auto opening = DatabaseService::instance().init(std::nullopt);
        runTask(std::move(opening));
        // Three of the four sales (v1, v3, v4) are unsynced, giving the expected count of 3.
        for (const auto &[id, synced] : {std::pair{"v1", false}, {"v2", true}, {"v3", false}, {"v4", false}}) {
            Venta v{.id = QString::fromLatin1(id),
                    .totalDolar = 2,
                    .fechaVenta = DateTime::local(2026, 12, 16, 10),
                    .sincronizado = synced};
            auto saving = DatabaseService::instance().saveVenta(v);
            runTask(std::move(saving));
        }
        DatabaseService::instance().resetForTests(); // the restart
        DatabaseService::instance().setSyncHandler([] {});
    }
    FakeShell shell;
    bool ready = false;
    // Runs over the fake shell's services, the same ones the home screen below reads.
    ASSERT_EQ(runRealSteps(ready, shell.services), QStringLiteral("¡Listo!"));
    CloudflareSyncService &sync = CloudflareSyncService::instance();
    // The count exists although the sync never started, because the client path runs the count
    // step instead.
    EXPECT_EQ(sync.pendingCount.value(), 3);
    EXPECT_FALSE(sync.isOnline.value()); // no connectivity followed, so no run
    EXPECT_EQ(sync.syncStatus.value(), SyncStatus::idle);

    ObservableValue<int> activeIndex{0};
    QWidget window;
    window.resize(1366, 768);
    // The first three arguments are left empty; the screen reads rates, sales and desktop from the
    // shell.
    HomeScreen home({}, {}, {}, activeIndex, shell.services.rates, shell.services.sales, shell.services.desktop,
                    &window);
    // The chip is read only once loading ends, since its text is filled in after that.
    ASSERT_TRUE(waitUntil([&] { return !home.isLoading(); }));
    auto *chip = home.findChild<QLabel *>(QStringLiteral("syncChipText"));
    ASSERT_NE(chip, nullptr);
    // The chip combines the offline state with the pending count of 3.
    EXPECT_EQ(chip->text(), QStringLiteral("Offline (3)"));
}
