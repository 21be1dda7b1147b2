#pragma once

#include "core/observable_value.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

// What the shell (main layout, top bar, sidebar, manual rate dialog) uses of the services, as
// one set of values and calls, so the shell can be built over fakes in tests. Every pointer and
// call is set; the values outlive every screen built over them.
struct ShellServices {
    // Exchange rates: the rate in force, its source code, the surcharge and its switch.
    ObservableValue<double> *tasa = nullptr;
    ObservableValue<QString> *tasaType = nullptr;
    ObservableValue<double> *tasaMiscelaneos = nullptr;
    ObservableValue<bool> *miscelaneosEnabled = nullptr;
    // Refreshes the rates online (forced or not) and yields the rate in force and whether this
    // call obtained it fresh; raises only when the preference store fails.
    struct RateRefresh {
        double tasa = 36.12;
        bool refreshed = false;
    };
    std::function<QCoro::Task<RateRefresh>(bool force)> fetchAndSaveTasa;
    // The chip's label of a source code.
    std::function<QString(const QString &code)> labelForType;
    // Stores the surcharge switch and publishes it in `miscelaneosEnabled`.
    std::function<QCoro::Task<void>(bool enabled)> setMiscelaneosEnabled;
    // The 10-minute rate refresh: started when the main layout opens, stopped when it closes.
    std::function<void()> startPeriodicCheck;
    std::function<void()> stopPeriodicCheck;

    // Sales: raised after every processed or received sale; today's dollar total.
    ObservableValue<int> *salesUpdate = nullptr;
    std::function<QCoro::Task<double>()> salesTotalToday;

    // Checks for an application update and, when one is available and `over` still lives, opens
    // the update dialog over it without waiting for it. Raises when the check fails.
    std::function<QCoro::Task<void>(QPointer<QWidget> over)> checkForUpdates;

    // The set over the process-wide services.
    static ShellServices &real();
};

// The till's LAN role as the start-up sequence sees it.
enum class StartupRole { standalone, server, client };

// The start-up steps the splash runs, in order. Each raises on failure.
struct StartupSteps {
    std::function<QCoro::Task<std::optional<QString>>()> readTenantId; // the preference "tenant_id"
    std::function<QCoro::Task<void>(std::optional<QString> tenantId)> initDatabase;
    std::function<QCoro::Task<StartupRole>()> lanMode;
    std::function<QCoro::Task<void>()> startLanServer;
    std::function<QCoro::Task<void>()> initSync;

    // The steps over the process-wide services.
    static StartupSteps real();
};

// The splash's clock and pauses.
struct SplashTiming {
    std::function<QCoro::Task<void>(int ms)> pause; // a one-shot timer
    std::function<int64_t()> nowMicros;             // the local clock, microseconds

    static SplashTiming real();
};
