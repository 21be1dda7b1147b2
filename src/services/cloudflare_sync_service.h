#pragma once

#include "core/observable_value.h"
#include "models/producto.h"
#include "models/producto_eliminado.h"
#include "models/venta.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

// The state of the cloud sync.
enum class SyncStatus {
    idle,    // nothing to report (initially, and 4 s after a final value)
    syncing, // a run is under way
    success, // the last run ended well
    error,   // the last run failed in one of its steps
};

// Pushes what changed in the open tenant's store to the business's cloud service: unsynced
// products, then product deletions, then unsynced sales, each kind in batch POSTs of at most
// `kBatchSize` records, and marks what the service accepted. Follows the machine's connectivity
// and starts a run when it comes back. One run at a time; a call that meets a running run returns
// at once. Runs on the UI thread.
class ObjectStore;

class CloudflareSyncService final : public QObject {
    Q_OBJECT
public:
    static CloudflareSyncService &instance();

    // Most records one batch request carries; a backlog goes as several batches, one after the
    // other, each under its own time limit.
    static constexpr int kBatchSize = 500;

    // False until init has run; then true while a network connection is up.
    ObservableValue<bool> isOnline{false};
    ObservableValue<SyncStatus> syncStatus{SyncStatus::idle};
    // Number of stored sales not yet accepted by the cloud service; 0 until counted.
    ObservableValue<int> pendingCount{0};

    // First call: reads the current connectivity and subscribes to its changes (never cancelled).
    // Every call: recounts the pending sales, then starts a run without waiting when online.
    // Failures of the recount reach the caller.
    QCoro::Task<void> init();

    // One full run: products, deletions, sales. Returns at once while offline or while a run is
    // under way. The run reads the tenant id and the bearer token once, at its start. Each step
    // reads its unsynced records a batch at a time in ascending store id, sends the batch and
    // marks what was accepted before it reads the next, so a record refused or left unmarked is
    // not read again in the same run; a failed batch ends its step, and what earlier batches
    // delivered stays marked. A record is marked synced only when the stored record still equals
    // what was sent; the run stops, reading, sending and marking nothing more, once the open
    // tenant changes. Ends in `success` only when every step ended well (a refused record in
    // "failed_ids" is not a failure), else `error`. Never raises.
    QCoro::Task<void> syncPendingVentas();

    // Makes the database service's background trigger start runs (done when the service is built;
    // again after the database service has been reset).
    static void installSyncTrigger();

    // Sets pendingCount to the number of unsynced sales. Failures of the store reach the caller.
    QCoro::Task<void> updatePendingCount();

    // What the service reads and marks in the open tenant's store.
    struct Backend {
        // The tenant whose store is open now (empty when none is open).
        std::function<QString()> openTenant;
        std::function<QCoro::Task<std::vector<Venta>>()> getUnsyncedVentas;
        // At most `limit` unsynced records whose store id is above `afterLocalId`, ascending.
        std::function<QCoro::Task<std::vector<Producto>>(int64_t afterLocalId, int limit)> getUnsyncedProductosAfter;
        std::function<QCoro::Task<std::vector<ProductoEliminado>>(int64_t afterLocalId, int limit)>
            getUnsyncedProductoEliminadosAfter;
        std::function<QCoro::Task<std::vector<Venta>>(int64_t afterLocalId, int limit)> getUnsyncedVentasAfter;
        // The number of unsynced sales, for pendingCount; when unset, getUnsyncedVentas is counted.
        std::function<QCoro::Task<int64_t>()> countUnsyncedVentas;
        // Each marks the stored record with the id of `sent` synced only when it still equals
        // `sent`, checked in the marking transaction; returns whether it marked it.
        std::function<QCoro::Task<bool>(Producto sent)> markProductoAsSynced;
        std::function<QCoro::Task<bool>(ProductoEliminado sent)> markProductoEliminadoAsSynced;
        std::function<QCoro::Task<bool>(Venta sent)> markVentaAsSynced;
    };
    // Marks the stored record with the id of `sent` synced only when it still equals `sent` (store
    // id and every field), read and written in one write transaction; returns whether it did.
    // Store errors reach the caller.
    static bool markIfUnchanged(ObjectStore &store, const Producto &sent);
    static bool markIfUnchanged(ObjectStore &store, const Venta &sent);
    static bool markIfUnchanged(ObjectStore &store, const ProductoEliminado &sent);

    // Test seams. An empty backend restores the database service.
    void setBackendForTests(std::optional<Backend> backend);
    // Replaces the platform's connectivity for init; the first init then reads `online()` instead.
    void setConnectivityForTests(std::function<bool()> online);
    // Delivers a connectivity change as the platform would.
    void simulateConnectivityChangeForTests(bool online) { _handleConnectivity(online); }
    // Runs the pending return to idle now, as if its 4 s had passed; false when none is pending.
    bool fireStatusResetForTests();
    void setRequestTimeoutForTests(int ms) { _requestTimeoutMs = ms; }
    // The credential-store entry of the token (empty restores the real one).
    static void setTokenEntryForTests(const QString &entry);
    // Forgets the connectivity subscription and every value, as at process start.
    void resetForTests();

    // The bearer token from the credential store; a token left in the preference store under
    // "auth_token" is moved there first. Empty when none is set.
    static QCoro::Task<QString> readToken();
    // Whether a bearer token is set, as readToken would find it, without moving or writing
    // anything. Throws when the credential store cannot be reached.
    static QCoro::Task<bool> hasToken();
    // Stores the bearer token (the empty text removes it).
    static QCoro::Task<void> writeToken(QString token);

private:
    CloudflareSyncService();

    struct Run;
    enum class StepResult { done, failed };
    template <typename T> struct Step;

    void _handleConnectivity(bool online);
    void _setStatus(SyncStatus status);
    void resetToIdle();
    Backend backend() const;
    QCoro::Task<StepResult> syncPendingProductos(Run &run);
    QCoro::Task<StepResult> syncPendingDeletions(Run &run);
    QCoro::Task<StepResult> syncVentas(Run &run);
    // The shared shape of the three steps above.
    template <typename T> QCoro::Task<StepResult> syncStep(Run &run, const Step<T> &step);
    template <typename T>
    QCoro::Task<StepResult> syncBatch(Run &run, const Step<T> &step, const Backend &b, const std::vector<T> &records);

    bool _subscribed = false;
    QTimer _resetTimer;
    int _requestTimeoutMs = 15000;
    std::optional<Backend> _testBackend;
    std::function<bool()> _testConnectivity;
    bool _loggedNoBackend = false;
};

// The facade most callers use; forwards to CloudflareSyncService.
class SyncService final {
public:
    static SyncService &instance();
    CloudflareSyncService &cloudService;

    QCoro::Task<void> init() { return cloudService.init(); }
    QCoro::Task<void> syncPendingVentas() { return cloudService.syncPendingVentas(); }
    QCoro::Task<void> updatePendingCount() { return cloudService.updatePendingCount(); }

private:
    SyncService() : cloudService(CloudflareSyncService::instance()) {}
};
