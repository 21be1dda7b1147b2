#include "screens/shell_services.h"

#include "core/clock.h"
#include "core/log.h"
#include "platform/preference_store.h"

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

QString rateLabelForType(const QString &code)
{
    if (code == QLatin1String("bcv_usd"))
        return QStringLiteral("Dólar Oficial (BCV)");
    if (code == QLatin1String("bcv_eur"))
        return QStringLiteral("Euro Oficial (BCV)");
    if (code == QLatin1String("paralelo_usd"))
        return QStringLiteral("Tasa USDT");
    if (code == QLatin1String("paralelo_eur"))
        return QStringLiteral("Euro Alternativo");
    if (code == QLatin1String("custom"))
        return QStringLiteral("Tasa Personalizada");
    return QStringLiteral("Tasa Manual");
}

ShellServices &ShellServices::real()
{
    static ShellServices services = [] {
        // Stand-ins until the process-wide services are wired in: the initial values those
        // services publish, and calls that do nothing.
        static ObservableValue<double> tasa(36.12);
        static ObservableValue<QString> tasaType(QStringLiteral("bcv_usd"));
        static ObservableValue<double> tasaMiscelaneos(0.995);
        static ObservableValue<bool> miscelaneosEnabled(true);
        static ObservableValue<int> salesUpdate(0);
        ShellServices s;
        s.tasa = &tasa;
        s.tasaType = &tasaType;
        s.tasaMiscelaneos = &tasaMiscelaneos;
        s.miscelaneosEnabled = &miscelaneosEnabled;
        s.fetchAndSaveTasa = [](bool) -> QCoro::Task<RateRefresh> { co_return RateRefresh{tasa.value(), false}; };
        s.labelForType = &rateLabelForType;
        s.setMiscelaneosEnabled = [](bool enabled) -> QCoro::Task<void> {
            PreferenceStore::instance().setBool(QStringLiteral("miscelaneos_enabled"), enabled);
            miscelaneosEnabled.setValue(enabled);
            co_return;
        };
        s.startPeriodicCheck = [] {};
        s.stopPeriodicCheck = [] {};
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
