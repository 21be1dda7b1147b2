#pragma once

#include "core/observable_value.h"
#include "services/shop_settings.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>
#include <utility>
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
// force gave nothing usable (offline, error status, bad reply, a rate held back as out of range).
// When the rate in force is not one the service fetches (the custom rate), any source that
// answered with a rate it stored counts.
struct TasaRefresh {
    double tasa = 36.12;
    bool refreshed = false;
};

// Owns the exchange rate the till charges at. Keeps the official dollar, official euro, USDT
// and custom rates in the preference store, publishes the rate in force, its type and the
// miscellaneous surcharge, refreshes the first three from the public rate service, keeps a short
// history of rate changes and runs the 10-minute refresh timer while the main layout is open.
// A fetched rate more than twice or less than half the stored rate of its source is held back:
// a wrong answer of the rate service would otherwise be charged at once. Everything runs on the
// UI thread.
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
    // True while the rate in force is the built-in default rather than a rate somebody fetched or
    // typed: no rate of the kind charged ("pos_tasa_type") is stored, or the kind is unknown.
    // Initially true; published with the rate (just before it).
    static ObservableValue<bool> tasaIsDefaultNotifier;

    // Awaits fetchAllRatesOnline(force) and returns the rate in force with whether this call
    // obtained fresh rates. Network and reply failures are logged, never raised; a failure of
    // the preference store itself (also a stored value of the wrong type) reaches the caller.
    QCoro::Task<TasaRefresh> fetchAndSaveTasa(bool force = false);

    // The online refresh. Without `force` it does nothing while "auto_actualizar_tasa" is false
    // or while the stored rates are fresh (isFetchNeeded). Otherwise it asks the three sources
    // in turn, stores every usable rate (adding a history entry when it moved by more than
    // 0.0001), stores the end time and republishes the rates in force. A rate outside
    // isWithinRange of its source's stored rate is logged and neither stored, nor written to the
    // history, nor put in force; it waits in takeHeldBackNotices. Returns whether the source
    // behind the rate in force gave a rate it stored (see TasaRefresh::refreshed).
    // Raises only as fetchAndSaveTasa does.
    // One round at a time, each source asked once per round: a refresh asked while a round runs
    // waits for that round and takes its result (or its error), except a forced one asked while
    // an unforced round runs, which waits for it and then runs one forced round, shared by every
    // refresh asked in the meantime.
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

    // Whether `candidate` may replace the stored rate `stored` without a second look: from half
    // to twice it, both ends included. With nothing usable stored (absent, not above 0, not
    // finite) any candidate may.
    static bool isWithinRange(std::optional<double> stored, double candidate);
    // A rate as the rate messages write it: two decimals after a "." ("1000000.00"); a rate that
    // two decimals would show as 0.00 shows its first two significant digits ("0.000000001"),
    // and one of 1e15 or more the exponent form ("1.00e+18").
    static QString rateFigure(double rate);
    // The name the messages give a stored rate: "Dólar Oficial (BCV)", "Euro Oficial (BCV)",
    // "USDT" and "Personalizada" (after "Tasa " or "La tasa ").
    static QString rateName(StoredRate rate);

    // The messages, in source order, for the fetched rates held back as out of range that nobody
    // has been told of yet: "Tasa <fuente> recibida (<valor>) fuera de rango frente a la guardada
    // (<guardada>); se mantiene la guardada. Puede fijarla a mano en Configuración o con la tasa
    // manual." Each source and held-back value is handed out once for the life of the process,
    // to whichever caller takes it first. A source that has since given a rate within range has
    // nothing waiting.
    QStringList takeHeldBackNotices();
    // "Tasa predeterminada (36.12 Bs/$): aún no se ha obtenido ni escrito una tasa." (with the
    // rate and sign in force), the first time it is asked while tasaIsDefaultNotifier is true;
    // nothing on every later call of the process, and nothing while a stored rate is in force.
    std::optional<QString> takeDefaultTasaNotice();
    // What a shown rate adds while it is the built-in default: " · predeterminada, sin actualizar".
    static QString defaultTasaMark();

    // Starts (or restarts) the periodic refresh: one refresh that is not forced at once, then one
    // on every tick of a repeating 600 s timer. Returns at once; refresh failures are logged.
    void startPeriodicCheck();
    // Stops the periodic refresh (also when none runs).
    void stopPeriodicCheck();
    bool isPeriodicCheckRunning() const { return !_periodicTimer.isNull(); }
    // Online refreshes that have started and not yet ended, those waiting for another's round
    // included.
    int refreshesInProgress() const { return _refreshesInProgress; }

    // The built-in HTTPS base address of the public rate service (scheme and host). The support
    // page checks its connection against the same address.
    static QString baseUrl();

    // Test seams. An empty base address restores the built-in one; 0 restores a default.
    static void setBaseUrlForTests(const QString &baseUrl);
    static void setPeriodicIntervalForTests(int intervalMs);
    static void setTimeLimitsForTests(int connectTimeoutMs, int replyTimeoutMs);
    static int periodicIntervalMs();
    // Forgets what the held-back and default-rate notices have told.
    void resetNoticesForTests();

    TasaService(const TasaService &) = delete;
    TasaService &operator=(const TasaService &) = delete;

private:
    TasaService();
    QCoro::Task<void> runUnforcedRefresh();
    // One round of the online refresh: what fetchAllRatesOnline does, for one caller alone.
    QCoro::Task<bool> runRound(bool force);

    void holdBack(int source, double recibida, double guardada);
    void dropHeldBack(int source);

    QPointer<QTimer> _periodicTimer;
    int _refreshesInProgress = 0;
    // A round of the online refresh and the callers that wait for its end.
    struct Round;
    std::shared_ptr<Round> _running; // the round under way
    std::shared_ptr<Round> _queued;  // a forced round asked while an unforced one runs

    // A fetched rate held back and not yet told, by its place in the list of sources.
    struct HeldBack {
        int source;
        double recibida;
        double guardada;
    };
    std::vector<HeldBack> _untold;
    std::set<std::pair<int, double>> _told;
    bool _defaultTold = false;
};
