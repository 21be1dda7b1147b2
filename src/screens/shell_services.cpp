/*
 * Builds the production sets of services that the shell and the splash screen are written against,
 * by wrapping the process-wide singletons in std::function members. ShellServices::real builds its
 * set once, on the first call, and every later call returns that same object. StartupSteps::real
 * and SplashTiming::real build a fresh value on each call. Each asynchronous call starts the
 * singleton's task and awaits it, converting the result where the shell's types differ.
 */
#include "screens/shell_services.h"

#include "core/clock.h"
#include "core/log.h"
#include "platform/preference_store.h"
#include "services/cloudflare_sync_service.h"
#include "services/database_service.h"
#include "services/lan_config.h"
#include "services/local_server_service.h"
#include "services/tasa_service.h"
#include "services/update_service.h"
#include "widgets/update_dialog.h"

#include <QCoroTimer>
#include <QTimer>

namespace {
// The timer lives in the coroutine frame, so it survives until the awaited timeout resumes the
// task.
QCoro::Task<void> timerPause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}
} // namespace

ShellServices &ShellServices::real()
{
    // A function-local static initialised by a lambda that is called once, so the singletons are
    // wired only on the first call to real().
    static ShellServices services = [] {
        TasaService::instance(); // its creation loads the stored rate
        ShellServices s;
        s.tasa = &TasaService::tasaNotifier;
        s.tasaType = &TasaService::tasaTypeNotifier;
        s.tasaMiscelaneos = &TasaService::tasaMiscelaneosNotifier;
        s.miscelaneosEnabled = &TasaService::miscelaneosEnabledNotifier;
        // Converts the rate service's result into the shell's own RateRefresh, so shell code need
        // not know TasaRefresh.
        s.fetchAndSaveTasa = [](bool force) -> QCoro::Task<RateRefresh> {
            auto fetching = TasaService::instance().fetchAndSaveTasa(force);
            const TasaRefresh result = co_await std::move(fetching);
            co_return RateRefresh{result.tasa, result.refreshed};
        };
        s.labelForType = &TasaService::getLabelForType;
        s.setMiscelaneosEnabled = &TasaService::setMiscelaneosEnabled;
        s.startPeriodicCheck = [] { TasaService::instance().startPeriodicCheck(); };
        s.stopPeriodicCheck = [] { TasaService::instance().stopPeriodicCheck(); };
        s.salesUpdate = &DatabaseService::salesUpdateNotifier;
        s.salesTotalToday = []() -> QCoro::Task<double> {
            auto query = DatabaseService::instance().getSalesTotalToday();
            co_return co_await std::move(query);
        };
        s.checkForUpdates = [](QPointer<QWidget> over) -> QCoro::Task<void> {
            auto checking = UpdateService::instance().checkForUpdate();
            const UpdateInfo info = co_await std::move(checking);
            // over is checked after the await, because the widget may have closed while the check
            // ran.
            if (info.updateAvailable && over)
                UpdateDialog::open(info); // not awaited: the check does not wait for the dialog
        };
        return s;
    }();
    return services;
}

StartupSteps StartupSteps::real()
{
    StartupSteps s;
    s.readTenantId = []() -> QCoro::Task<std::optional<QString>> {
        // Reads synchronously; the task only lets the splash await it like the other steps.
        co_return PreferenceStore::instance().getString(QStringLiteral("tenant_id"));
    };
    s.initDatabase = [](std::optional<QString> tenantId) -> QCoro::Task<void> {
        auto opening = DatabaseService::instance().init(tenantId);
        co_await std::move(opening);
    };
    s.lanMode = []() -> QCoro::Task<StartupRole> {
        auto reading = LanConfig::getMode();
        const LanMode mode = co_await std::move(reading);
        // Standalone and any value outside the three named modes both fall through to
        // StartupRole::standalone.
        switch (mode) {
        case LanMode::server:
            co_return StartupRole::server;
        case LanMode::client:
            co_return StartupRole::client;
        case LanMode::standalone:
            break;
        }
        co_return StartupRole::standalone;
    };
    s.startLanServer = []() -> QCoro::Task<void> {
        auto starting = LocalServerService::instance().start();
        co_await std::move(starting);
    };
    s.initSync = []() -> QCoro::Task<void> {
        auto starting = SyncService::instance().init();
        co_await std::move(starting);
    };
    return s;
}

SplashTiming SplashTiming::real()
{
    SplashTiming t;
    t.pause = &timerPause;
    t.nowMicros = &Clock::nowMicros;
    return t;
}
