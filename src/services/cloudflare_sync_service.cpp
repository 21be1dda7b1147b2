#include "services/cloudflare_sync_service.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/log.h"
#include "core/soft_assert.h"
#include "platform/credential_store.h"
#include "platform/http_client.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "services/app_config.h"
#include "services/database_service.h"
#include "services/preference_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInformation>
#include <QSet>
#include <QStringDecoder>

namespace {
const QString kTenantKey = PrefKey::tenantId;
const QString kLegacyTokenKey = PrefKey::legacyAuthToken;
constexpr int kStatusResetMs = 4000;
constexpr int kLoggedBodyChars = 300;

QString &tokenEntry()
{
    static QString entry = QStringLiteral("cloud_auth_token");
    return entry;
}

bool reachable(QNetworkInformation::Reachability r)
{
    // Unknown: the backend cannot tell; count it as online and let requests fail.
    return r != QNetworkInformation::Reachability::Disconnected;
}

// The reply body as text: UTF-8 for application/json without a charset, the charset it names
// otherwise, Latin-1 when it names none.
QString replyText(const HttpResponse &response)
{
    const QByteArray contentType = response.header("Content-Type");
    QByteArray charset;
    for (const QByteArray &part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset="))
            charset = p.mid(8).trimmed().replace('"', "");
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(response.body);
    }
    if (contentType.split(';').value(0).trimmed().toLower() == "application/json")
        return QString::fromUtf8(response.body);
    return QString::fromLatin1(response.body);
}

// The ids the service refused; throws when the reply is not an object or "failed_ids" is malformed.
QSet<QString> failedIds(const HttpResponse &response)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(replyText(response).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw FormatException(QStringLiteral("La respuesta del servicio no es un objeto JSON."));
    const QJsonValue failed = doc.object().value(QStringLiteral("failed_ids"));
    QSet<QString> ids;
    if (failed.isUndefined() || failed.isNull())
        return ids;
    if (!failed.isArray())
        throw TypeError(QStringLiteral("\"failed_ids\" no es una lista."));
    for (const QJsonValue &id : failed.toArray()) {
        if (!id.isString())
            throw TypeError(QStringLiteral("\"failed_ids\" contiene un valor que no es texto."));
        ids.insert(id.toString());
    }
    return ids;
}

} // namespace

// What one run works with, read once when it starts.
struct CloudflareSyncService::Run {
    QString tenant;               // the cloud identity: the stored tenant id
    QString storeTenant;          // the tenant whose store was open when the run started
    std::optional<QString> token; // read at the first step that has records to send
    bool tenantChanged = false;

    // Whether the store the run started on is still the open one; logs once when it is not.
    bool sameTenant(const Backend &b)
    {
        if (!tenantChanged && b.openTenant() != storeTenant) {
            tenantChanged = true;
            Log::line(QStringLiteral("[Sync] ⚠️ El comercio abierto cambió durante el sync. Sync cancelado."));
        }
        return !tenantChanged;
    }
};

CloudflareSyncService &CloudflareSyncService::instance()
{
    static CloudflareSyncService service;
    return service;
}

CloudflareSyncService::CloudflareSyncService()
{
    _resetTimer.setSingleShot(true);
    _resetTimer.setInterval(kStatusResetMs);
    connect(&_resetTimer, &QTimer::timeout, this, &CloudflareSyncService::resetToIdle);
    installSyncTrigger();
}

void CloudflareSyncService::installSyncTrigger()
{
    // Runs after stored sales and saved or deleted products, never on a LAN client; the run is
    // not awaited.
    DatabaseService::instance().setSyncHandler([] { CloudflareSyncService::instance().syncPendingVentas(); });
}

void CloudflareSyncService::setBackendForTests(std::optional<Backend> backend) { _testBackend = std::move(backend); }
void CloudflareSyncService::setConnectivityForTests(std::function<bool()> online)
{
    _testConnectivity = std::move(online);
}
void CloudflareSyncService::setTokenEntryForTests(const QString &entry)
{
    tokenEntry() = entry.isEmpty() ? QStringLiteral("cloud_auth_token") : entry;
}

bool CloudflareSyncService::fireStatusResetForTests()
{
    if (!_resetTimer.isActive())
        return false;
    _resetTimer.stop();
    resetToIdle();
    return true;
}

void CloudflareSyncService::resetToIdle()
{
    // A run that started meanwhile keeps its status.
    if (syncStatus.value() != SyncStatus::syncing)
        syncStatus.setValue(SyncStatus::idle);
}

void CloudflareSyncService::resetForTests()
{
    _subscribed = false;
    _resetTimer.stop();
    _requestTimeoutMs = 15000;
    _loggedNoBackend = false;
    isOnline.setValue(false);
    syncStatus.setValue(SyncStatus::idle);
    pendingCount.setValue(0);
    if (auto *info = QNetworkInformation::instance())
        disconnect(info, nullptr, this, nullptr);
}

CloudflareSyncService::Backend CloudflareSyncService::backend() const
{
    if (_testBackend)
        return *_testBackend;
    Backend b;
    b.openTenant = [] {
        DatabaseService &db = DatabaseService::instance();
        return db.isInitialized() ? db.store().name() : QString();
    };
    b.getUnsyncedVentas = [] { return DatabaseService::instance().getUnsyncedVentas(); };
    b.getUnsyncedProductosAfter = [](int64_t after, int limit) {
        return DatabaseService::instance().getUnsyncedProductosAfter(after, limit);
    };
    b.getUnsyncedProductoEliminadosAfter = [](int64_t after, int limit) {
        return DatabaseService::instance().getUnsyncedProductoEliminadosAfter(after, limit);
    };
    b.getUnsyncedVentasAfter = [](int64_t after, int limit) {
        return DatabaseService::instance().getUnsyncedVentasAfter(after, limit);
    };
    b.countUnsyncedVentas = [] { return DatabaseService::instance().countUnsyncedVentas(); };
    b.markProductoAsSynced = [](Producto sent) -> QCoro::Task<bool> {
        co_return markIfUnchanged(DatabaseService::instance().store(), sent);
    };
    b.markProductoEliminadoAsSynced = [](ProductoEliminado sent) -> QCoro::Task<bool> {
        co_return markIfUnchanged(DatabaseService::instance().store(), sent);
    };
    b.markVentaAsSynced = [](Venta sent) -> QCoro::Task<bool> {
        co_return markIfUnchanged(DatabaseService::instance().store(), sent);
    };
    return b;
}

namespace {
// Everything a record holds; doubles that are not numbers compare equal here, as they are
// written alike.
QByteArray content(const Producto &p) { return toJsonBytes(p.toJson()) + (p.sincronizado ? "|1" : "|0"); }
QByteArray content(const Venta &v) { return toJsonBytes(v.toJson()); }
QByteArray content(const ProductoEliminado &e) { return e.id.toUtf8() + (e.sincronizado ? "|1" : "|0"); }

template <typename T> bool markIfUnchangedIn(ObjectStore &store, Collection<T> collection, const T &sent)
{
    return store.writeTransaction([&] {
        std::optional<T> stored = collection.query().idEqualTo(sent.id).findFirst();
        if (!stored || stored->localId != sent.localId || content(*stored) != content(sent))
            return false;
        stored->sincronizado = true;
        collection.put(*stored);
        return true;
    });
}
} // namespace

bool CloudflareSyncService::markIfUnchanged(ObjectStore &store, const Producto &sent)
{
    return markIfUnchangedIn(store, store.productos(), sent);
}
bool CloudflareSyncService::markIfUnchanged(ObjectStore &store, const Venta &sent)
{
    return markIfUnchangedIn(store, store.ventas(), sent);
}
bool CloudflareSyncService::markIfUnchanged(ObjectStore &store, const ProductoEliminado &sent)
{
    return markIfUnchangedIn(store, store.productoEliminados(), sent);
}

QCoro::Task<QString> CloudflareSyncService::readToken()
{
    PreferenceStore &prefs = PreferenceStore::instance();
    if (prefs.containsKey(kLegacyTokenKey)) {
        const QString legacy = prefs.getString(kLegacyTokenKey).value_or(QString());
        if (!legacy.isEmpty() && (co_await CredentialStore::read(tokenEntry())).isEmpty())
            co_await CredentialStore::write(tokenEntry(), legacy);
        prefs.remove(kLegacyTokenKey);
    }
    co_return co_await CredentialStore::read(tokenEntry());
}

QCoro::Task<bool> CloudflareSyncService::hasToken()
{
    // The credential store is read first, so that a store out of reach fails even when the
    // preference store still holds a legacy token.
    auto reading = CredentialStore::read(tokenEntry());
    const QString stored = co_await std::move(reading);
    co_return !stored.isEmpty() ||
        !PreferenceStore::instance().getString(kLegacyTokenKey).value_or(QString()).isEmpty();
}

QCoro::Task<void> CloudflareSyncService::writeToken(QString token)
{
    if (token.isEmpty())
        co_await CredentialStore::remove(tokenEntry());
    else
        co_await CredentialStore::write(tokenEntry(), token);
    if (PreferenceStore::instance().containsKey(kLegacyTokenKey))
        PreferenceStore::instance().remove(kLegacyTokenKey);
}

QCoro::Task<void> CloudflareSyncService::init()
{
    bool runStarted = false;
    if (!_subscribed) {
        bool online = true;
        if (_testConnectivity) {
            online = _testConnectivity();
        } else {
            QNetworkInformation *info = QNetworkInformation::instance();
            if (!info && QNetworkInformation::loadDefaultBackend())
                info = QNetworkInformation::instance();
            if (info) {
                online = reachable(info->reachability());
                connect(info, &QNetworkInformation::reachabilityChanged, this,
                        [this](QNetworkInformation::Reachability r) { _handleConnectivity(reachable(r)); });
            } else if (!_loggedNoBackend) {
                _loggedNoBackend = true;
                Log::line(QStringLiteral("[Sync] Sin información de conectividad del sistema; se asume conexión."));
            }
        }
        _subscribed = true;
        // Coming online starts a run here; with nothing to send it may already have ended, and
        // a second one would only repeat it.
        runStarted = online && !isOnline.value();
        _handleConnectivity(online);
    }
    co_await updatePendingCount();
    if (isOnline.value() && !runStarted)
        syncPendingVentas();
}

void CloudflareSyncService::_handleConnectivity(bool online)
{
    const bool wasOffline = !isOnline.value();
    isOnline.setValue(online);
    Log::line(QStringLiteral("[Sync] 📶 ") + (online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE")));
    if (online && wasOffline)
        syncPendingVentas();
}

void CloudflareSyncService::_setStatus(SyncStatus status)
{
    syncStatus.setValue(status);
    if (status != SyncStatus::syncing)
        _resetTimer.start();
}

QCoro::Task<void> CloudflareSyncService::updatePendingCount()
{
    const Backend b = backend();
    if (b.countUnsyncedVentas) {
        const int64_t count = co_await b.countUnsyncedVentas();
        pendingCount.setValue(int(count));
        co_return;
    }
    const std::vector<Venta> ventas = co_await b.getUnsyncedVentas();
    pendingCount.setValue(int(ventas.size()));
}

namespace {
// The batch POST: bearer token, "X-Tenant-Id", the tenant query parameter, and a body of
// "tenant_id" then the batch key. Throws PlatformError when no HTTP reply arrived.
QCoro::Task<HttpResponse> postBatch(QString path, QString batchKey, OrderedJson items, QString tenant, QString token,
                                    int timeoutMs)
{
    HttpRequest request;
    request.method = "POST";
    request.url = AppConfig::workerUri(path, {{QStringLiteral("tenant_id"), tenant}});
    request.headers = {
        {"Content-Type", "application/json; charset=utf-8"},
        {"Authorization", "Bearer " + token.toUtf8()},
        {"X-Tenant-Id", tenant.toUtf8()},
    };
    request.body = toJsonBytes(OrderedJson::object({{"tenant_id", tenant}, {batchKey, std::move(items)}}));
    request.timeoutMs = timeoutMs;
    HttpResponse response = co_await HttpClient::instance().send(std::move(request));
    if (!response.replied())
        throw PlatformError(response.errorString);
    co_return response;
}

QString workerRefusal(const HttpResponse &response, const QString &words)
{
    return QStringLiteral("[Sync] ❌ Worker respondió ") + QString::number(response.status) + words +
           Log::sanitized(replyText(response), kLoggedBodyChars);
}

OrderedJson recordItem(const Producto &p) { return p.toJson(); }
OrderedJson recordItem(const Venta &v) { return v.toJson(); }
OrderedJson recordItem(const ProductoEliminado &e) { return e.id; }
} // namespace

// What one kind of record needs to be sent: its log lines, where and under which key it goes,
// and how it is read and marked.
template <typename T> struct CloudflareSyncService::Step {
    QString start, nothing, cancel, closing, replyWords, errorPrefix;
    QString path, batchKey;
    std::function<QCoro::Task<std::vector<T>>(int64_t, int)> Backend::*fetch;
    std::function<QCoro::Task<bool>(T)> Backend::*mark;
    bool needsOnline;   // ends at once as failed while offline
    bool countsPending; // keeps pendingCount up to date
};

// Sends the unsynced records batch by batch, each batch read (never more than kBatchSize
// records), sent and its accepted records marked before the next is read. Paging by store id
// keeps refused and unmarked records from being read again in the same run.
template <typename T>
QCoro::Task<CloudflareSyncService::StepResult> CloudflareSyncService::syncStep(Run &run, const Step<T> &step)
{
    if (step.needsOnline && !isOnline.value())
        co_return StepResult::failed;
    try {
        const Backend b = backend();
        Log::line(step.start);
        int64_t after = 0;
        for (bool first = true;; first = false) {
            // Every read and every post checks that the store is still the run's: after a failed
            // step or batch the next read would otherwise take another business's records and
            // post them under this run's tenant id.
            if (!run.sameTenant(b))
                co_return StepResult::failed;
            auto fetchTask = (b.*step.fetch)(after, kBatchSize);
            const std::vector<T> records = co_await std::move(fetchTask);
            if (records.empty()) {
                if (first) {
                    Log::line(step.nothing);
                    if (step.countsPending)
                        pendingCount.setValue(0);
                }
                co_return StepResult::done;
            }
            VELNOR_ASSERT(records.back().localId && *records.back().localId > after, co_return StepResult::failed);
            after = *records.back().localId;
            auto batchTask = syncBatch(run, step, b, records);
            if (co_await std::move(batchTask) == StepResult::failed)
                co_return StepResult::failed;
            if (qsizetype(records.size()) < kBatchSize)
                co_return StepResult::done;
        }
    } catch (...) {
        Log::line(step.errorPrefix + Log::sanitized(errorText(std::current_exception())));
    }
    co_return StepResult::failed;
}

// Sends one batch and marks each record the service accepted while the run's store is still the
// open one. Errors reach the caller.
template <typename T>
QCoro::Task<CloudflareSyncService::StepResult>
CloudflareSyncService::syncBatch(Run &run, const Step<T> &step, const Backend &b, const std::vector<T> &records)
{
    if (!run.token) {
        auto tokenTask = readToken();
        run.token = co_await std::move(tokenTask);
    }
    if (run.tenant.isEmpty() || run.token->isEmpty()) {
        Log::line(step.cancel);
        co_return StepResult::failed;
    }
    OrderedJson items = OrderedJson::array();
    for (const T &r : records)
        items.push_back(recordItem(r));
    if (!run.sameTenant(b))
        co_return StepResult::failed;
    auto postTask = postBatch(step.path, step.batchKey, std::move(items), run.tenant, *run.token, _requestTimeoutMs);
    const HttpResponse response = co_await std::move(postTask);
    if (response.status != 200) {
        Log::line(workerRefusal(response, step.replyWords));
        co_return StepResult::failed;
    }
    const QSet<QString> failed = failedIds(response);
    int marked = 0;
    for (const T &r : records) {
        if (failed.contains(r.id))
            continue;
        if (!run.sameTenant(b))
            co_return StepResult::failed;
        auto markTask = (b.*step.mark)(r);
        if (co_await std::move(markTask))
            ++marked;
    }
    if (step.countsPending) {
        auto countTask = updatePendingCount();
        co_await std::move(countTask);
    }
    Log::line(QStringLiteral("[Sync] 🎉 %1/%2").arg(marked).arg(qsizetype(records.size())) + step.closing);
    co_return StepResult::done;
}

QCoro::Task<CloudflareSyncService::StepResult> CloudflareSyncService::syncPendingProductos(Run &run)
{
    static const Step<Producto> step{
        QStringLiteral("[Sync] 🔄 Buscando productos pendientes de sincronizar…"),
        QStringLiteral("[Sync] ✅ No hay productos pendientes."),
        QStringLiteral("[Sync] ⚠️ Sin tenant_id o token. Sync de productos cancelado."),
        QStringLiteral(" productos sincronizados."),
        QStringLiteral(" a sync de productos: "),
        QStringLiteral("[Sync] ❌ Error en sync de productos: "),
        QStringLiteral("/api/productos/batch"),
        QStringLiteral("productos"),
        &Backend::getUnsyncedProductosAfter,
        &Backend::markProductoAsSynced,
        true,
        false,
    };
    return syncStep(run, step);
}

QCoro::Task<CloudflareSyncService::StepResult> CloudflareSyncService::syncPendingDeletions(Run &run)
{
    static const Step<ProductoEliminado> step{
        QStringLiteral("[Sync] 🔄 Buscando eliminaciones de productos pendientes…"),
        QStringLiteral("[Sync] ✅ No hay eliminaciones pendientes."),
        QStringLiteral("[Sync] ⚠️ Sin tenant_id o token. Sync de eliminaciones cancelado."),
        QStringLiteral(" eliminaciones sincronizadas."),
        QStringLiteral(" a sync de eliminaciones: "),
        QStringLiteral("[Sync] ❌ Error en sync de eliminaciones: "),
        QStringLiteral("/api/productos/delete-batch"),
        QStringLiteral("ids"),
        &Backend::getUnsyncedProductoEliminadosAfter,
        &Backend::markProductoEliminadoAsSynced,
        true,
        false,
    };
    return syncStep(run, step);
}

QCoro::Task<CloudflareSyncService::StepResult> CloudflareSyncService::syncVentas(Run &run)
{
    static const Step<Venta> step{
        QStringLiteral("[Sync] 🔄 Iniciando sync de ventas con Cloudflare…"),
        QStringLiteral("[Sync] ✅ No hay ventas pendientes."),
        QStringLiteral("[Sync] ⚠️ Sin tenant_id o token. Sync cancelado."),
        QStringLiteral(" ventas sincronizadas."),
        QStringLiteral(": "),
        QStringLiteral("[Sync] ❌ Error en sync: "),
        QStringLiteral("/api/ventas/batch"),
        QStringLiteral("ventas"),
        &Backend::getUnsyncedVentasAfter,
        &Backend::markVentaAsSynced,
        false,
        true,
    };
    return syncStep(run, step);
}

QCoro::Task<void> CloudflareSyncService::syncPendingVentas()
{
    // Both before the first wait, so of two calls made together only one runs.
    if (syncStatus.value() == SyncStatus::syncing || !isOnline.value())
        co_return;
    _setStatus(SyncStatus::syncing);

    Run run;
    try {
        run.tenant = PreferenceStore::instance().getString(kTenantKey).value_or(QString());
        run.storeTenant = backend().openTenant();
    } catch (...) {
        Log::line(QStringLiteral("[Sync] ❌ Error en sync: ") + Log::sanitized(errorText(std::current_exception())));
        _setStatus(SyncStatus::error);
        co_return;
    }
    // A tenant switch under way (the new id stored, the old store still open): send nothing.
    if (!run.tenant.isEmpty() && run.tenant != run.storeTenant) {
        Log::line(QStringLiteral("[Sync] ⚠️ El comercio abierto cambió durante el sync. Sync cancelado."));
        _setStatus(SyncStatus::error);
        co_return;
    }

    bool ok = co_await syncPendingProductos(run) == StepResult::done;
    if (!run.tenantChanged)
        ok = (co_await syncPendingDeletions(run) == StepResult::done) && ok;
    if (!run.tenantChanged)
        ok = (co_await syncVentas(run) == StepResult::done) && ok;
    _setStatus(ok && !run.tenantChanged ? SyncStatus::success : SyncStatus::error);
}

SyncService &SyncService::instance()
{
    static SyncService service;
    return service;
}
