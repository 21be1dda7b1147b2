#pragma once

#include "core/observable_value.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <vector>

class QTimer;

// One entry of the stored rate history as the settings page shows it: the date text ("" when
// absent), the rate (NaN when the entry holds no number) and its source ("Manual" when absent).
struct TasaHistorialEntry {
    QString fecha;
    double tasa;
    QString origen;
};

// What a refresh gave its caller: the rate in force afterwards and whether this call obtained
// that rate fresh from the public rate service. `refreshed` is false when the refresh was
// skipped (automatic updating off, rates still fresh) or when the source behind the rate in
// force gave nothing usable (offline, error status, bad reply). When the rate in force is not
// one the service fetches (the custom rate), any source that answered counts.
struct TasaRefresh {
    double tasa = 36.12;
    bool refreshed = false;
};

// Owns the exchange rate the till charges at. Keeps the official dollar, official euro, USDT
// and custom rates in the preference store, publishes the rate in force, its type and the
// miscellaneous surcharge, refreshes the first three from the public rate service, keeps a short
// history of rate changes and runs the 10-minute refresh timer while the main layout is open.
// Everything runs on the UI thread.
class TasaService final {
public:
    // Created at first use; creating it loads the stored rate (getSavedTasa) without waiting.
    static TasaService &instance();

    // The rate in force (bolívares per unit of its source's currency), 36.12 until loaded.
    static ObservableValue<double> tasaNotifier;
    // Its type code: "bcv_usd", "bcv_eur", "paralelo_usd", "paralelo_eur" or "custom".
    static ObservableValue<QString> tasaTypeNotifier;
    // The miscellaneous surcharge in percent, after the fraction rule (initially 0.00995).
    static ObservableValue<double> tasaMiscelaneosNotifier;
    // Whether the surcharge applies.
    static ObservableValue<bool> miscelaneosEnabledNotifier;

    // Awaits fetchAllRatesOnline(force) and returns the rate in force with whether this call
    // obtained fresh rates. Network and reply failures are logged, never raised; a failure of
    // the preference store itself (also a stored value of the wrong type) reaches the caller.
    QCoro::Task<TasaRefresh> fetchAndSaveTasa(bool force = false);

    // The online refresh. Without `force` it does nothing while "auto_actualizar_tasa" is false
    // or while the stored rates are fresh (isFetchNeeded). Otherwise it asks the three sources
    // in turn, stores every usable rate (adding a history entry when it moved by more than
    // 0.0001), stores the end time and republishes the rates in force. Returns whether the
    // source behind the rate in force gave a usable rate (see TasaRefresh::refreshed).
    // Raises only as fetchAndSaveTasa does.
    QCoro::Task<bool> fetchAllRatesOnline(bool force = false);

    // Derives the rate in force from the stored settings, publishes the surcharge switch, the
    // surcharge, the type and the rate (in that order) and returns the rate. Raises the
    // preference store's errors (a stored value of the wrong type).
    QCoro::Task<double> updateActiveTasaNotifier();

    // updateActiveTasaNotifier, or on failure logs it, publishes 36.12 and returns that. Never raises.
    QCoro::Task<double> getSavedTasa();

    // Whether a refresh that is not forced may go online: yes while the euro or USDT rate is not
    // stored, while the last fetch is 10 whole minutes old or more, when the last fetch time lies
    // in the future (the clock was set back), and when anything fails on the way.
    QCoro::Task<bool> isFetchNeeded();

    // Adds {"fecha", "tasa", "origen"} at the front of "tasa_historial" (at most 20 entries,
    // "fecha" in UTC−4 as dd/MM/yyyy HH:mm whatever the machine's zone). Failures are logged and
    // leave the stored history as it was.
    static QCoro::Task<void> saveToHistorial(QString origen, double tasa);
    // The stored "tasa_historial", newest first, one entry per element of the stored list.
    // An unreadable or absent history reads as empty (logged when unreadable).
    static std::vector<TasaHistorialEntry> getTasaHistorial();

    // The label of a rate type code ("Tasa Manual" for any unknown code).
    static QString getLabelForType(const QString &type);

    // Stores "miscelaneos_enabled", then publishes it. Raises the preference store's errors.
    static QCoro::Task<void> setMiscelaneosEnabled(bool enabled);

    // Surcharge rule: a value strictly between 0 and 0.05 is a fraction (times 100); any other
    // value is a percent and is returned unchanged.
    static double surchargePercent(double stored);

    // Starts (or restarts) the periodic refresh: one refresh that is not forced at once, then one
    // on every tick of a repeating 600 s timer. Returns at once; refresh failures are logged.
    void startPeriodicCheck();
    // Stops the periodic refresh (also when none runs).
    void stopPeriodicCheck();
    bool isPeriodicCheckRunning() const { return !_periodicTimer.isNull(); }
    // Online refreshes that have started and not yet ended (they are not serialised).
    int refreshesInProgress() const { return _refreshesInProgress; }

    // The built-in HTTPS base address of the public rate service (scheme and host). The support
    // page checks its connection against the same address.
    static QString baseUrl();

    // Test seams. An empty base address restores the built-in one; 0 restores a default.
    static void setBaseUrlForTests(const QString &baseUrl);
    static void setPeriodicIntervalForTests(int intervalMs);
    static void setTimeLimitsForTests(int connectTimeoutMs, int replyTimeoutMs);
    static int periodicIntervalMs();

    TasaService(const TasaService &) = delete;
    TasaService &operator=(const TasaService &) = delete;

private:
    TasaService();
    QCoro::Task<void> runUnforcedRefresh();

    QPointer<QTimer> _periodicTimer;
    int _refreshesInProgress = 0;
};
