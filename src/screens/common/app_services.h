#pragma once

#include "core/observable_value.h"
#include "services/lan_config.h"
#include "services/tasa_service.h"
#include "widgets/snackbar.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkInformation>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class DatabaseService;
class PrintSink;
class ProductCatalogue;
class QWidget;

// The services the screens use, one set per domain. VelnorposApp builds every set once over the
// process-wide services (AppServices::real) and hands them down; each page takes only the sets
// it uses, and a test replaces a whole set (or single members of one) with its own. Every
// pointer and call is set; a set outlives every screen built over it.

// Exchange rates: the rate in force, its source code, the surcharge and its switch, the refreshes,
// the notices about rates nobody chose, and the history.
struct RateServices {
    ObservableValue<double> *tasa = nullptr;
    ObservableValue<QString> *tasaType = nullptr;
    ObservableValue<double> *tasaMiscelaneos = nullptr;
    ObservableValue<bool> *miscelaneosEnabled = nullptr;
    // True while `tasa` is the built-in default: no rate of the kind charged was ever stored.
    ObservableValue<bool> *tasaIsDefault = nullptr;

    struct Refresh {
        double tasa = 36.12;
        bool refreshed = false;
    };
    // Refreshes the rates online (forced or not) and yields the rate in force and whether this
    // call obtained it fresh; raises only when the preference store fails.
    std::function<QCoro::Task<Refresh>(bool force)> fetchAndSaveTasa;
    // The messages about fetched rates held back as out of range that nobody was told of yet;
    // each one is handed out once per process (a refresh's failure message shows them).
    std::function<QStringList()> takeHeldBackNotices;
    // The message for the first charge at the built-in default rate: once per process, and
    // nothing while a stored rate is in force.
    std::function<std::optional<QString>()> takeDefaultTasaNotice;
    // Publishes the stored rate of the charged source in `tasa`.
    std::function<QCoro::Task<void>()> updateActiveTasaNotifier;
    // Adds an entry to the rate history.
    std::function<QCoro::Task<void>(QString origen, double tasa)> saveToHistorial;
    // The stored history, newest first (empty when unreadable).
    std::function<std::vector<TasaHistorialEntry>()> getTasaHistorial;
    // The chip's label of a source code.
    std::function<QString(const QString &code)> labelForType;
    // Stores the surcharge switch and publishes it in `miscelaneosEnabled`.
    std::function<QCoro::Task<void>(bool enabled)> setMiscelaneosEnabled;
    // The 10-minute rate refresh: started when the main layout opens, stopped when it closes.
    std::function<void()> startPeriodicCheck;
    std::function<void()> stopPeriodicCheck;

    static RateServices real();
};

// Sales and catalogue: the database service over the open tenant's store, the sales signal, the
// cloud sync and the printer.
struct SalesServices {
    DatabaseService *database = nullptr;
    // The products in memory, over `database`: shared by the pages that list the catalogue.
    ProductCatalogue *catalogue = nullptr;
    // Where receipts and Z reports print (the system print dialog in the application).
    PrintSink *printSink = nullptr;
    // Raised after every processed or received sale.
    ObservableValue<int> *salesUpdate = nullptr;
    // Today's dollar total.
    std::function<QCoro::Task<double>()> salesTotalToday;
    // Tells the listeners of `salesUpdate` that the stored sales changed.
    std::function<void()> notifySalesChanged;
    // Starts the cloud sync (start-up).
    std::function<QCoro::Task<void>()> initSync;
    // Recounts the sales that wait for the cloud (the sync status). Raises on a store failure.
    std::function<QCoro::Task<void>()> updatePendingCount;
    // Sends what waits for the cloud; returns at once while a sync runs or the till is offline.
    // Catches its own failures.
    std::function<QCoro::Task<void>()> syncPendingVentas;
    // Whether a network connection is up.
    ObservableValue<bool> *isOnline = nullptr;
    // The number of sales that wait for the cloud (0 until counted).
    ObservableValue<int> *pendingCount = nullptr;

    static SalesServices real();
};

// The LAN values behind the LAN settings.
struct LanValues {
    LanMode mode = LanMode::standalone;
    QString serverIp;
    int serverPort = 8080;
    QString secret; // "" while no key is set
};

// LAN settings and the LAN server. Every call raises the stores' and the server's failures.
struct LanServices {
    std::function<QCoro::Task<LanValues>()> loadLan;
    // Stores the role, the address, the port and the key, in this order (an empty key removes it).
    std::function<QCoro::Task<void>(LanValues values)> storeLan;
    std::function<QCoro::Task<void>()> startServer;
    std::function<QCoro::Task<void>()> stopServer;

    static LanServices real();
};

// What an update check found: whether a newer build exists and how to offer it.
struct UpdateCheck {
    bool updateAvailable = false;
    std::function<void()> openDialog; // opens the update dialog (a tap outside does not close it)
};

// Application updates.
struct UpdateServices {
    // Raises when the check fails.
    std::function<QCoro::Task<UpdateCheck>()> checkForUpdate;

    static UpdateServices real();
};

// The kinds of network connection the platform reports.
enum class ConnectionKind { wifi, ethernet, mobile, bluetooth, vpn, other, none };

// The connection kinds for the platform's reachability and transport medium: none while
// disconnected, otherwise the medium's kind (other when the medium is unknown).
QList<ConnectionKind> connectionKindsFor(QNetworkInformation::Reachability reachability,
                                         QNetworkInformation::TransportMedium medium);

// The network connection and the latency check.
struct ConnectivityServices {
    // The public exchange-rate service's base address (scheme and host).
    std::function<QString()> rateServiceBaseUrl;
    // The total time the latency check waits for the rate service's reply.
    int pingTimeoutMs = 4000;
    // One GET of `url`: whether any reply came within `timeoutMs`, its status and the time it took.
    struct Ping {
        bool replied = false;
        int status = 0;
        int64_t elapsedMs = 0;
    };
    std::function<QCoro::Task<Ping>(QUrl url, int timeoutMs)> ping;
    // The current connection kinds, first the one in use; empty when the platform reports none.
    std::function<QCoro::Task<QList<ConnectionKind>>()> connectionKinds;
    // Calls `listener` with the connection kinds on every change until the subscription ends.
    std::function<Subscription(std::function<void(const QList<ConnectionKind> &)> listener)> watchConnectivity;

    static ConnectivityServices real();
};

// The clock and the pauses of timed sequences.
struct ClockServices {
    std::function<QCoro::Task<void>(int ms)> pause; // a one-shot timer
    std::function<int64_t()> nowMicros;             // the local clock, microseconds

    static ClockServices real();
};

// The desktop around the application: files, links and the floating messages.
struct DesktopServices {
    // The open-file dialog for one image; completes with its path, or "" when cancelled.
    std::function<QCoro::Task<QString>(QWidget *parent)> chooseImageFile;
    // Opens a web or mail link in an external application; false when the platform cannot.
    std::function<bool(const QUrl &url)> openUrl;
    // Shows a floating message in the window of `page` for `durationMs`.
    std::function<void(QWidget *page, const QString &text, Snackbar::Kind kind, int durationMs)> showMessage;

    static DesktopServices real();
};

// Every set, as the composition root builds them.
struct AppServices {
    RateServices rates;
    SalesServices sales;
    LanServices lan;
    UpdateServices updates;
    ConnectivityServices connectivity;
    ClockServices clock;
    DesktopServices desktop;

    // The sets over the process-wide services.
    static AppServices real();
};
