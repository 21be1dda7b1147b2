#pragma once

#include "screens/common/app_services.h"
#include "services/tasa_service.h"

#include <QCoroTimer>
#include <QTimer>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <utility>

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

// The application's service sets with the rates, the sales total and the update check over plain
// values, recording what the shell asks of them; the other sets are the real ones.
struct FakeShell {
    ObservableValue<double> tasa{36.12};
    ObservableValue<QString> tasaType{QStringLiteral("bcv_usd")};
    ObservableValue<double> tasaMiscelaneos{0.995};
    ObservableValue<bool> miscelaneosEnabled{true};
    ObservableValue<bool> tasaIsDefault{false};
    ObservableValue<int> salesUpdate{0};
    QStringList heldBack; // what the next refresh's failure message is to tell, taken once

    double todayTotal = 0.0;
    bool todayFails = false;
    int todayQueries = 0;
    int fetchCalls = 0;
    int forcedFetches = 0;
    bool fetchFails = false;
    bool fetchOffline = false; // the refresh reached no source
    bool fetchHangs = false;   // the forced refresh waits until `releaseFetch`
    bool releaseFetch = false;
    QString typeAfterFetch; // the code the service derives at the end of a refresh
    int timerStarts = 0;
    int timerStops = 0;
    int updateChecks = 0;
    int surchargeWrites = 0;
    AppServices services = AppServices::real();

    FakeShell()
    {
        RateServices &rates = services.rates;
        rates.tasa = &tasa;
        rates.tasaType = &tasaType;
        rates.tasaMiscelaneos = &tasaMiscelaneos;
        rates.miscelaneosEnabled = &miscelaneosEnabled;
        rates.tasaIsDefault = &tasaIsDefault;
        rates.takeHeldBackNotices = [this] { return std::exchange(heldBack, {}); };
        rates.takeDefaultTasaNotice = [] { return std::optional<QString>(); };
        services.sales.salesUpdate = &salesUpdate;
        rates.labelForType = &TasaService::getLabelForType;
        rates.fetchAndSaveTasa = [this](bool force) -> QCoro::Task<RateServices::Refresh> {
            ++fetchCalls;
            if (force)
                ++forcedFetches;
            while (fetchHangs && !releaseFetch) {
                QTimer t;
                t.start(5);
                co_await t;
            }
            if (fetchFails)
                throw std::runtime_error("sin conexión");
            if (!typeAfterFetch.isEmpty())
                tasaType.setValue(typeAfterFetch);
            co_return RateServices::Refresh{tasa.value(), !fetchOffline};
        };
        rates.setMiscelaneosEnabled = [this](bool on) -> QCoro::Task<void> {
            ++surchargeWrites;
            miscelaneosEnabled.setValue(on);
            co_return;
        };
        rates.startPeriodicCheck = [this] { ++timerStarts; };
        rates.stopPeriodicCheck = [this] { ++timerStops; };
        services.sales.salesTotalToday = [this]() -> QCoro::Task<double> {
            ++todayQueries;
            if (todayFails)
                throw std::runtime_error("store closed");
            co_return todayTotal;
        };
        services.updates.checkForUpdate = [this]() -> QCoro::Task<UpdateCheck> {
            ++updateChecks;
            co_return UpdateCheck{};
        };
    }
};
