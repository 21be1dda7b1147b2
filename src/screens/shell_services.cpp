#include "screens/shell_services.h"

#include "core/clock.h"
#include "core/log.h"
#include "platform/preference_store.h"
#include "services/tasa_service.h"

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
        // Stand-ins until the process-wide services are wired in: the initial values those
        // services publish, and calls that do nothing.
        static ObservableValue<int> salesUpdate(0);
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
        s.salesUpdate = &salesUpdate;
        s.salesTotalToday = []() -> QCoro::Task<double> { co_return 0.0; };
        s.checkForUpdates = [](QPointer<QWidget>) -> QCoro::Task<void> { co_return; };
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
    s.initDatabase = [](std::optional<QString>) -> QCoro::Task<void> { co_return; };
    s.lanMode = []() -> QCoro::Task<StartupRole> { co_return StartupRole::standalone; };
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
