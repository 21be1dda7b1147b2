#include "screens/shell_services.h"

#include "core/clock.h"
#include "core/log.h"
#include "platform/preference_store.h"
#include "services/database_service.h"
#include "services/lan_config.h"
#include "services/tasa_service.h"
#include "services/update_service.h"
#include "widgets/update_dialog.h"

#include <QCoroTimer>
#include <QTimer>

namespace {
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
    static ShellServices services = [] {
        TasaService::instance(); // its creation loads the stored rate
        ShellServices s;
        s.tasa = &TasaService::tasaNotifier;
        s.tasaType = &TasaService::tasaTypeNotifier;
        s.tasaMiscelaneos = &TasaService::tasaMiscelaneosNotifier;
        s.miscelaneosEnabled = &TasaService::miscelaneosEnabledNotifier;
        s.fetchAndSaveTasa = [](bool force) -> QCoro::Task<RateRefresh> {
            const TasaRefresh result = co_await TasaService::instance().fetchAndSaveTasa(force);
            co_return RateRefresh{result.tasa, result.refreshed};
        };
        s.labelForType = &TasaService::getLabelForType;
        s.setMiscelaneosEnabled = &TasaService::setMiscelaneosEnabled;
        s.startPeriodicCheck = [] { TasaService::instance().startPeriodicCheck(); };
        s.stopPeriodicCheck = [] { TasaService::instance().stopPeriodicCheck(); };
        s.salesUpdate = &DatabaseService::salesUpdateNotifier;
        s.salesTotalToday = []() -> QCoro::Task<double> {
            co_return co_await DatabaseService::instance().getSalesTotalToday();
        };
        s.checkForUpdates = [](QPointer<QWidget> over) -> QCoro::Task<void> {
            const UpdateInfo info = co_await UpdateService::instance().checkForUpdate();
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
        co_return PreferenceStore::instance().getString(QStringLiteral("tenant_id"));
    };
    s.initDatabase = [](std::optional<QString> tenantId) -> QCoro::Task<void> {
        co_await DatabaseService::instance().init(tenantId);
    };
    s.lanMode = []() -> QCoro::Task<StartupRole> {
        switch (co_await LanConfig::getMode()) {
        case LanMode::server:
            co_return StartupRole::server;
        case LanMode::client:
            co_return StartupRole::client;
        case LanMode::standalone:
            break;
        }
        co_return StartupRole::standalone;
    };
    s.startLanServer = []() -> QCoro::Task<void> { co_return; };
    s.initSync = []() -> QCoro::Task<void> { co_return; };
    return s;
}

SplashTiming SplashTiming::real()
{
    SplashTiming t;
    t.pause = &timerPause;
    t.nowMicros = &Clock::nowMicros;
    return t;
}
