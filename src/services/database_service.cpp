/*
 * Keeps one open object store for the current tenant and serves the till's reads and writes
 * through it; every call first passes requireStore, which throws a StateError while no store is
 * open. init picks the tenant (argument, saved preference, or default), checks its id, opens the
 * store in a private folder and swaps it in only after the one-time demo cleanup succeeds. A
 * counter of store openings lets change marks taken of an earlier store be told apart from current
 * ones. Product and sale writes post a high-priority event through SyncQueue, and its handler runs
 * the installed sync handler unless this till is a LAN client. The catalogue's JSON is cached and
 * kept current from the store's change feed until too much has changed.
 */
#include "services/database_service.h"

#include "core/app_paths.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/log.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "services/change_follower.h"
#include "services/hardware_service.h"
#include "services/lan_config.h"
#include "services/preference_keys.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QObject>

#include <algorithm>

namespace {
const QString kLogPrefix = QStringLiteral("ObjectStore: ");
const QString kTenantKey = PrefKey::tenantId;
// Followed by the tenant id, it names the per-tenant preference flag that records the demo cleanup
// as done.
const QString kDemoCleanupKeyPrefix = PrefKey::demoCleanupPrefix;

// A stored product counts as demo stock only when both its barcode and its name equal one entry.
struct DemoProduct {
    const char *codigoBarras;
    const char *nombre;
};
// Shipped with the first versions as sample stock; removed once per tenant.
constexpr DemoProduct kDemoProducts[] = {
    {"7591001002019", "Harina PAN 1Kg"},
    {"7591000210015", "Arroz Mary 1Kg"},
    {"7591000221500", "Pasta Ronco 250g"},
    {"7591003211500", "Pasta Ronco 250g"},
    {"7591000123457", "Café Fama de América 250g"},
    {"7591001231547", "Café Fama de América 250g"},
    {"7591000300014", "Malta Polar 355ml"},
    {"7591000154321", "Aceite Mazeite 1L"},
    {"7591000112234", "Azúcar Montalbán 1Kg"},
    {"7591000416789", "Salsa de Tomate Pampero"},
};

// Read, write and search rights for the owner only, given to every folder makePrivateFolder
// creates.
constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates `path` and every missing folder above it below `base`, each private to the user.
void makePrivateFolder(const QString &base, const QString &relative)
{
    // Parts are appended one at a time, so for base "/data" and relative "a/b" the folders
    // "/data/a" and then "/data/a/b" are checked or made; empty parts from doubled slashes are
    // skipped.
    QString path = base;
    for (const QString &part : relative.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        if (QFileInfo(path).isDir())
            continue;
        // A failed mkdir is only an error when the folder still is not there afterwards, so a
        // folder that appeared between the check and the call is accepted.
        if (!QDir().mkdir(path, kPrivateFolder) && !QFileInfo(path).isDir())
            throw PlatformError(QStringLiteral("No se pudo crear la carpeta %1").arg(path));
    }
}

// Delivers the queued sync requests; a high-priority posted event runs ahead of the events that
// are already waiting.
class SyncQueue final : public QObject {
public:
    // The callback runs each time one of its events is delivered, on the thread that delivers this
    // object's events.
    explicit SyncQueue(std::function<void()> run) : _run(std::move(run)) {}
    static QEvent::Type eventType()
    {
        // The type is registered once and kept, so every posted event and the check in event() use
        // the same number.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

protected:
    bool event(QEvent *event) override
    {
        // Events of any other type keep QObject's own handling.
        if (event->type() != eventType())
            return QObject::event(event);
        _run();
        return true;
    }

private:
    std::function<void()> _run;
};
} // namespace

DatabaseService &DatabaseService::instance()
{
    // Built on first use and shared by every caller for the rest of the process.
    static DatabaseService service;
    return service;
}

DatabaseService::DatabaseService() = default;

DatabaseService::~DatabaseService() = default;

bool DatabaseService::isValidTenantId(const QString &tenantId)
{
    // The id names a folder and, with ".sqlite-wal" after it, a file: a file system holds 255
    // bytes per name.
    if (tenantId.isEmpty() || tenantId.size() > kMaxTenantIdLength)
        return false;
    // Only ASCII letters, digits, '_' and '-' pass: "caja-01" is accepted, while "caja/01",
    // "caja.01" or an accented letter make the id invalid, so it can never step outside the
    // tenants folder.
    for (const QChar c : tenantId) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

QString DatabaseService::tenantFolder(const QString &tenantId)
{
    // Builds the path without checking the id; init checks it with isValidTenantId before it uses
    // the same layout.
    return AppPaths::appDataDir() + QStringLiteral("/tenants/") + tenantId;
}

ObjectStore &DatabaseService::requireStore() const
{
    // Thrown before the first successful init and again after resetForTests.
    if (!_store)
        throw StateError(QStringLiteral("La base de datos no está inicializada"));
    return *_store;
}

ObjectStore &DatabaseService::store() const { return requireStore(); }

namespace {
template <typename Record, typename StoreMark>
DatabaseService::ChangeMark<Record> serviceMark(const StoreMark &mark, uint64_t storeOpening)
{
    // Tags the store's own mark with the opening it was taken in.
    return {storeOpening, mark.dataVersion, mark.change};
}

// What changed since `mark`, everything when it was taken of another store.
template <typename Record, typename StoreChanges>
DatabaseService::Changes<Record> serviceChanges(const DatabaseService::ChangeMark<Record> &mark, uint64_t storeOpening,
                                                const StoreChanges &changes)
{
    DatabaseService::Changes<Record> out;
    out.mark = serviceMark<Record>(changes.mark, storeOpening);
    // A mark taken in another opening is stale: with mark.storeOpening 3 and the current opening
    // 4, everything is true and localIds stays empty, so the follower rereads the whole
    // collection.
    out.everything = changes.everything || mark.storeOpening != storeOpening;
    if (!out.everything)
        out.localIds = changes.localIds;
    return out;
}
} // namespace

DatabaseService::ChangeMark<Producto> DatabaseService::productosMark() const
{
    return serviceMark<Producto>(requireStore().productosMark(), _storeOpenings);
}

DatabaseService::Changes<Producto> DatabaseService::productosChangedSince(const ChangeMark<Producto> &mark) const
{
    const ObjectStore &store = requireStore();
    // The store receives only its own part of the mark; the opening count is checked by
    // serviceChanges.
    return serviceChanges<Producto>(mark, _storeOpenings, store.productosChangedSince({mark.dataVersion, mark.change}));
}

DatabaseService::ChangeMark<Venta> DatabaseService::ventasMark() const
{
    return serviceMark<Venta>(requireStore().ventasMark(), _storeOpenings);
}

DatabaseService::Changes<Venta> DatabaseService::ventasChangedSince(const ChangeMark<Venta> &mark) const
{
    const ObjectStore &store = requireStore();
    return serviceChanges<Venta>(mark, _storeOpenings, store.ventasChangedSince({mark.dataVersion, mark.change}));
}

void DatabaseService::resetForTests()
{
    _productosJson.reset();
    // Bumping the count makes every mark handed out before the reset stale.
    ++_storeOpenings;
    if (_store)
        _store->close();
    _store.reset();
    // Later triggered syncs only log until a handler is set again.
    _syncHandler = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Opening.

QCoro::Task<void> DatabaseService::init(std::optional<QString> tenantId)
{
    const QString appDir = AppPaths::appDataDir();

    QString id;
    // An explicit tenant wins over the saved preference.
    if (tenantId) {
        id = *tenantId;
    } else {
        // A failing preference read falls back to the default tenant instead of failing the
        // opening.
        try {
            id = PreferenceStore::instance().getString(kTenantKey).value_or(defaultTenantId());
        } catch (const std::exception &error) {
            Log::line(QStringLiteral("Error leyendo PreferenceStore en db init: ") + errorText(error));
            id = defaultTenantId();
        }
    }

    // Checked before any path is built from the id.
    if (!isValidTenantId(id))
        throw ArgumentError(QStringLiteral("Identificador del comercio no válido: ") + id);

    // The tenant's own folder is made by the store's open, which removes it again when the open
    // fails: a refused or broken tenant leaves no empty folder behind.
    makePrivateFolder(appDir, QStringLiteral("tenants"));
    const QString folder = appDir + QStringLiteral("/tenants/") + id;
    // Each call takes a ticket; only the newest ticket may open a store after the await. Example:
    // the start-up opening takes 1, a login takes 2, and when the first resumes it sees 2 and
    // gives up.
    const uint64_t request = ++_initRequests;

    // Same tenant already open: only the demo cleanup runs (a no-op once its flag is set) and
    // there is no fingerprint wait. The ticket was taken above, so this also makes an earlier
    // opening still waiting give up.
    if (_store && _store->isOpen() && _store->name() == id) {
        _removeLegacyDemoProducts(*_store, id);
        Log::line(kLogPrefix + QStringLiteral("Reutilizando instancia abierta para tenant: ") + id);
        co_return;
    }

    // Its result is not used here; the opening only waits for it to finish.
    co_await HardwareService::instance().getFingerprint();
    // The fingerprint tool may take seconds. A tenant asked for meanwhile (a login while the
    // start-up opening waits) is the one the till must end up with, not whichever opening
    // resumes last.
    if (request != _initRequests) {
        Log::line(kLogPrefix + QStringLiteral("Apertura de tenant reemplazada por una posterior: ") + id);
        co_return;
    }

    // The new store must be open and cleaned before it replaces the current one, so that a
    // failure leaves the till on the store it had.
    std::unique_ptr<ObjectStore> opened = ObjectStore::open(folder, id);
    try {
        _removeLegacyDemoProducts(*opened, id);
    } catch (...) {
        // Closes the new store before the error reaches the caller; _store has not been touched
        // yet.
        opened->close();
        throw;
    }

    // Dropping the JSON cache and bumping the opening count tell every follower that marks of the
    // old store no longer apply.
    _productosJson.reset();
    ++_storeOpenings;
    // The new store is in place before the old one is closed, so a caller never meets an empty
    // slot between the two.
    std::unique_ptr<ObjectStore> previous = std::exchange(_store, std::move(opened));
    if (previous && previous->isOpen()) {
        previous->close();
        Log::line(kLogPrefix + QStringLiteral("Instancia cerrada para tenant anterior: ") + previous->name());
    }
    Log::line(kLogPrefix + QStringLiteral("DB abierta (protección por permisos) — tenant: ") + id +
              QStringLiteral(" — ruta: ") + folder);
}

void DatabaseService::_removeLegacyDemoProducts(ObjectStore &store, const QString &tenantId)
{
    const QString key = kDemoCleanupKeyPrefix + tenantId;
    // Runs on every opening until the flag is set for this tenant.
    if (PreferenceStore::instance().getBool(key).value_or(false))
        return;

    std::vector<int64_t> localIds;
    auto productos = store.productos();
    // findFirst removes at most one stored product per entry; two entries may share a name with
    // different barcodes.
    for (const DemoProduct &demo : kDemoProducts) {
        const auto found = productos.query()
                               .codigoBarrasEqualTo(QString::fromUtf8(demo.codigoBarras))
                               .nombreEqualTo(QString::fromUtf8(demo.nombre))
                               .findFirst();
        if (found)
            localIds.push_back(*found->localId);
    }
    if (!localIds.empty()) {
        productos.removeAll(localIds);
        Log::line(kLogPrefix + QStringLiteral("productos demo heredados eliminados: ") +
                  QString::number(localIds.size()));
    }
    // Set only after the removal has returned, so a failing removal leaves the flag unset and the
    // next opening tries again; a tenant with no demo products also gets the flag.
    PreferenceStore::instance().setBool(key, true);
}

// ---------------------------------------------------------------------------------------------
// Reads.

QCoro::Task<std::vector<Producto>> DatabaseService::getAllProductos() { co_return requireStore().productos().getAll(); }

QCoro::Task<QStringList> DatabaseService::getCategorias() { co_return requireStore().productos().query().categorias(); }

QCoro::Task<std::vector<Producto>> DatabaseService::getFirstProductos(int n)
{
    ObjectStore &store = requireStore();
    // A store is still required first, so n <= 0 without an open store throws instead of returning
    // empty.
    if (n <= 0)
        co_return std::vector<Producto>{};
    co_return store.productos().query().limit(n).findAll();
}

QCoro::Task<void> DatabaseService::forEachProductoStockFigure(std::function<void(const Producto &)> visit)
{
    // visit is called synchronously for each product before the task completes.
    requireStore().productos().query().forEachStockFigure(visit);
    co_return;
}

QCoro::Task<std::vector<Producto>> DatabaseService::getProductosStockBelow(int64_t n)
{
    co_return requireStore().productos().query().stockLocalBelow(n).findAll();
}

// The catalogue's JSON, product by product, as it stood at `mark`.
struct DatabaseService::ProductosJson {
    struct Entry {
        int64_t localId;
        QString codigoBarras;
        QByteArray json;
    };
    // The store mark these entries reflect; _followProductosJson moves it on after applying each
    // batch of changes.
    ProductosMark mark;
    std::vector<Entry> productos;     // ascending store id
    QHash<QString, int64_t> byCodigo; // barcode to store id
    QByteArray bytes;                 // the whole array, when `joined`
    // Cleared by every replace, so join rebuilds the array only after something changed.
    bool joined = false;

    static QByteArray render(const Producto &producto) { return toJsonBytes(producto.toJson()); }

    // Entries must be added in ascending store id, since replace and find look them up by binary
    // search.
    void add(const Producto &producto)
    {
        productos.push_back({*producto.localId, producto.codigoBarras, render(producto)});
        byCodigo.insert(producto.codigoBarras, *producto.localId);
    }
    // The product of that store id as it is stored now (`producto`), or gone (none).
    void replace(int64_t localId, const std::optional<Producto> &producto)
    {
        // Points at the entry of that id, or at the place where it would be inserted to keep the
        // order.
        const auto at = std::lower_bound(productos.begin(), productos.end(), localId,
                                         [](const Entry &entry, int64_t id) { return entry.localId < id; });
        const bool kept = at != productos.end() && at->localId == localId;
        // Another product may hold the old barcode already (ids are replaced in ascending order).
        if (kept && byCodigo.value(at->codigoBarras) == localId)
            byCodigo.remove(at->codigoBarras);
        // Example: product 7 changing barcode "A" to "B" finds its entry, drops "A" from the index
        // since it still points to 7, maps "B" to 7 and re-renders the JSON in place.
        if (producto) {
            byCodigo.insert(producto->codigoBarras, localId);
            if (kept)
                *at = {localId, producto->codigoBarras, render(*producto)};
            else
                productos.insert(at, {localId, producto->codigoBarras, render(*producto)});
        } else if (kept) {
            // A gone product loses its entry; its barcode mapping was removed above when it still
            // pointed to it.
            productos.erase(at);
        }
        joined = false;
    }
    const QByteArray *find(const QString &codigoBarras) const
    {
        const auto id = byCodigo.constFind(codigoBarras);
        if (id == byCodigo.constEnd())
            return nullptr;
        const auto at = std::lower_bound(productos.begin(), productos.end(), *id,
                                         [](const Entry &entry, int64_t localId) { return entry.localId < localId; });
        // The index may name an id whose entry is gone, so the found entry's id is checked before
        // its JSON is returned.
        return at != productos.end() && at->localId == *id ? &at->json : nullptr;
    }
    const QByteArray &join()
    {
        if (joined)
            return bytes;
        // Two brackets plus one byte per entry covers the commas with one to spare: 3 entries of
        // 10 bytes reserve 2 + 3 + 30 = 35 for an array of 34.
        qsizetype size = 2 + qsizetype(productos.size());
        for (const Entry &entry : productos)
            size += entry.json.size();
        bytes.clear();
        bytes.reserve(size);
        bytes += '[';
        for (size_t i = 0; i < productos.size(); ++i) {
            if (i)
                bytes += ',';
            bytes += productos[i].json;
        }
        bytes += ']';
        joined = true;
        return bytes;
    }
};

QByteArray DatabaseService::renderProductosJson(const std::vector<Producto> &productos)
{
    // A throwaway cache used only for join: entries carry store id 0 and no barcode index, and
    // keep the order given.
    ProductosJson rendered;
    rendered.productos.reserve(productos.size());
    for (const Producto &producto : productos)
        rendered.productos.push_back({0, {}, ProductosJson::render(producto)});
    return rendered.join();
}

bool DatabaseService::_followProductosJson(ObjectStore &store)
{
    if (!_productosJson)
        return false;
    const ProductosChanges changes = store.productosChangedSince(_productosJson->mark);
    // ChangeFollower::readsWhole decides when replaying the changes is not worth it (every change,
    // or too many ids for the cache's size); the cache is then dropped and the caller rebuilds it.
    if (ChangeFollower::readsWhole(changes.everything, changes.localIds.size(), _productosJson->productos.size())) {
        _productosJson.reset();
        return false;
    }
    auto productos = store.productos();
    // Each changed id is read again; get yields none for a removed product, which replace then
    // drops.
    for (const int64_t localId : changes.localIds)
        _productosJson->replace(localId, productos.get(localId));
    _productosJson->mark = changes.mark;
    // Returns true only when the cache now matches the store.
    return true;
}

QCoro::Task<QByteArray> DatabaseService::getAllProductosJson()
{
    ObjectStore &store = requireStore();
    // Rebuilt from a full read when there is no cache or it could not be followed.
    if (!_followProductosJson(store)) {
        auto rendered = std::make_unique<ProductosJson>();
        // Taken before the read, so the cache never claims a mark newer than the products it
        // holds.
        rendered->mark = store.productosMark();
        const std::vector<Producto> productos = store.productos().getAll();
        rendered->productos.reserve(productos.size());
        rendered->byCodigo.reserve(qsizetype(productos.size()));
        for (const Producto &producto : productos)
            rendered->add(producto);
        _productosJson = std::move(rendered);
    }
    QByteArray bytes = _productosJson->join(); // co_return of a member would move it out
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> DatabaseService::getProductoJsonByCodigoBarras(QString codigoBarras)
{
    ObjectStore &store = requireStore();
    // With a current cache the answer comes from it; otherwise one query is run and rendered
    // without filling the cache.
    if (_followProductosJson(store)) {
        const QByteArray *json = _productosJson->find(codigoBarras);
        co_return json ? std::optional<QByteArray>(*json) : std::nullopt;
    }
    const std::optional<Producto> producto = store.productos().query().codigoBarrasEqualTo(codigoBarras).findFirst();
    co_return producto ? std::optional<QByteArray>(ProductosJson::render(*producto)) : std::nullopt;
}

QCoro::Task<std::optional<Producto>> DatabaseService::getProductoByCodigoBarras(QString codigoBarras)
{
    co_return requireStore().productos().query().codigoBarrasEqualTo(codigoBarras).findFirst();
}

QCoro::Task<std::optional<Producto>> DatabaseService::getProductoByUuid(QString id)
{
    co_return requireStore().productos().query().idEqualTo(id).findFirst();
}

QCoro::Task<std::vector<std::optional<Producto>>> DatabaseService::getProductosByUuids(std::vector<QString> ids)
{
    co_return requireStore().productos().getByIds(ids);
}

QCoro::Task<std::vector<std::optional<Producto>>> DatabaseService::getProductoStocksByUuids(std::vector<QString> ids)
{
    co_return requireStore().productos().getStocksByIds(ids);
}

QCoro::Task<std::vector<Producto>> DatabaseService::getUnsyncedProductos()
{
    co_return requireStore().productos().query().sincronizadoEqualTo(false).findAll();
}

QCoro::Task<std::vector<std::optional<Producto>>> DatabaseService::getProductosByLocalIds(std::vector<int64_t> localIds)
{
    const auto productos = requireStore().productos();
    std::vector<std::optional<Producto>> found;
    found.reserve(localIds.size());
    // One result per id, in the order given, with none for an id not stored.
    for (const int64_t localId : localIds)
        found.push_back(productos.get(localId));
    co_return found;
}

QCoro::Task<std::vector<Venta>> DatabaseService::getAllVentas()
{
    co_return requireStore().ventas().query().sortByFechaVentaDesc().findAll();
}

namespace {
// The sales dated between the two instants, each bound included or not, newest first.
Query<Venta> ventasBetween(ObjectStore &store, DateTime from, DatabaseService::Bound fromBound, DateTime to,
                           DatabaseService::Bound toBound)
{
    Query<Venta> query = store.ventas().query();
    query.fechaVentaAfter(from, fromBound == DatabaseService::Bound::Included)
        .fechaVentaBefore(to, toBound == DatabaseService::Bound::Included)
        .sortByFechaVentaDesc();
    return query;
}
} // namespace

QCoro::Task<std::vector<Venta>> DatabaseService::getVentasBetween(DateTime from, Bound fromBound, DateTime to,
                                                                  Bound toBound)
{
    co_return ventasBetween(requireStore(), from, fromBound, to, toBound).findAll();
}

QCoro::Task<std::vector<Venta>> DatabaseService::getVentaFiguresBetween(DateTime from, Bound fromBound, DateTime to,
                                                                        Bound toBound)
{
    co_return ventasBetween(requireStore(), from, fromBound, to, toBound).withoutLines().findAll();
}

QCoro::Task<VentaListing> DatabaseService::getVentaListingBetween(DateTime from, Bound fromBound, DateTime to,
                                                                  Bound toBound)
{
    co_return ventasBetween(requireStore(), from, fromBound, to, toBound).listing();
}

QCoro::Task<std::optional<Venta>> DatabaseService::getVentaById(QString id)
{
    // Limited to one match, and that match is moved out rather than copied.
    std::vector<Venta> found = requireStore().ventas().query().idEqualTo(id).limit(1).findAll();
    if (found.empty())
        co_return std::nullopt;
    co_return std::move(found.front());
}

QCoro::Task<std::vector<std::optional<Venta>>> DatabaseService::getVentasByIds(std::vector<QString> ids)
{
    co_return requireStore().ventas().getByIds(ids);
}

QCoro::Task<std::vector<Venta>> DatabaseService::getVentasAfter(DateTime from)
{
    // The bound itself is excluded.
    co_return requireStore().ventas().query().fechaVentaAfter(from, false).sortByFechaVentaDesc().findAll();
}

QCoro::Task<void> DatabaseService::forEachVentaFigureAfter(DateTime from, std::function<void(const Venta &)> visit)
{
    requireStore().ventas().query().fechaVentaAfter(from, false).sortByFechaVentaDesc().withoutLines().forEach(visit);
    co_return;
}

QCoro::Task<std::vector<std::optional<Venta>>> DatabaseService::getVentaFiguresByLocalIds(std::vector<int64_t> localIds)
{
    const auto ventas = requireStore().ventas();
    std::vector<std::optional<Venta>> found;
    found.reserve(localIds.size());
    // One query per id, each without sale lines; none for an id not stored.
    for (const int64_t localId : localIds)
        found.push_back(ventas.query().localIdEqualTo(localId).withoutLines().findFirst());
    co_return found;
}

QCoro::Task<std::vector<Venta>> DatabaseService::getLatestVentas(int n)
{
    ObjectStore &store = requireStore();
    if (n <= 0)
        co_return std::vector<Venta>{};
    co_return store.ventas().query().sortByFechaVentaDesc().limit(n).findAll();
}

QCoro::Task<std::vector<Venta>> DatabaseService::getVentasByClienteRif(QString cedulaRif)
{
    co_return requireStore().ventas().query().buyerRifEqualTo(cedulaRif).sortByFechaVentaDesc().findAll();
}

QCoro::Task<std::vector<Venta>> DatabaseService::getAllFiados()
{
    co_return requireStore().ventas().query().esFiadoEqualTo(true).findAll();
}

QCoro::Task<std::vector<Venta>> DatabaseService::getFiadoFigures()
{
    co_return requireStore().ventas().query().esFiadoEqualTo(true).withoutLines().findAll();
}

QCoro::Task<std::vector<Venta>> DatabaseService::getUnsyncedVentas()
{
    co_return requireStore().ventas().query().sincronizadoEqualTo(false).findAll();
}

QCoro::Task<double> DatabaseService::getSalesTotalToday()
{
    // Today's window runs from the start of today, included, to the start of tomorrow, excluded.
    const DateTime startOfToday = DateTime::now().startOfDay();
    const DateTime startOfTomorrow = startOfToday.addDays(1).startOfDay();
    co_return requireStore()
        .ventas()
        .query()
        .fechaVentaAfter(startOfToday, true)
        .fechaVentaBefore(startOfTomorrow, false)
        .sumTotalDolar();
}

QCoro::Task<std::vector<Cliente>> DatabaseService::getAllClientes()
{
    co_return requireStore().clientes().query().sortByNombre().findAll();
}

QCoro::Task<std::optional<Cliente>> DatabaseService::getClienteByCedulaRif(QString cedulaRif)
{
    co_return requireStore().clientes().query().cedulaRifEqualTo(cedulaRif).findFirst();
}

QCoro::Task<std::vector<Proveedor>> DatabaseService::getAllProveedores()
{
    co_return requireStore().proveedors().query().sortByNombre().findAll();
}

QCoro::Task<std::optional<Proveedor>> DatabaseService::getProveedorByRif(QString rif)
{
    co_return requireStore().proveedors().query().rifEqualTo(rif).findFirst();
}

QCoro::Task<std::vector<CierreCaja>> DatabaseService::getAllCierreCajas()
{
    co_return requireStore().cierreCajas().query().sortByFechaCierreDesc().findAll();
}

QCoro::Task<std::vector<ProductoEliminado>> DatabaseService::getUnsyncedProductoEliminados()
{
    co_return requireStore().productoEliminados().query().sincronizadoEqualTo(false).findAll();
}

QCoro::Task<std::vector<Producto>> DatabaseService::getUnsyncedProductosAfter(int64_t afterLocalId, int limit)
{
    // A negative limit is passed to the query as 0.
    co_return requireStore()
        .productos()
        .query()
        .sincronizadoEqualTo(false)
        .localIdAbove(afterLocalId)
        .limit(std::max(limit, 0))
        .findAll();
}

QCoro::Task<std::vector<Venta>> DatabaseService::getUnsyncedVentasAfter(int64_t afterLocalId, int limit)
{
    co_return requireStore()
        .ventas()
        .query()
        .sincronizadoEqualTo(false)
        .localIdAbove(afterLocalId)
        .limit(std::max(limit, 0))
        .findAll();
}

QCoro::Task<std::vector<ProductoEliminado>> DatabaseService::getUnsyncedProductoEliminadosAfter(int64_t afterLocalId,
                                                                                                int limit)
{
    co_return requireStore()
        .productoEliminados()
        .query()
        .sincronizadoEqualTo(false)
        .localIdAbove(afterLocalId)
        .limit(std::max(limit, 0))
        .findAll();
}

QCoro::Task<int64_t> DatabaseService::countProductos() { co_return requireStore().productos().count(); }

QCoro::Task<int64_t> DatabaseService::countVentas() { co_return requireStore().ventas().count(); }

QCoro::Task<std::optional<int64_t>> DatabaseService::getHighestNroFactura()
{
    co_return requireStore().ventas().query().maxNroFactura();
}

QCoro::Task<int64_t> DatabaseService::countUnsyncedProductos()
{
    co_return requireStore().productos().query().sincronizadoEqualTo(false).count();
}

QCoro::Task<int64_t> DatabaseService::countUnsyncedVentas() { co_return requireStore().ventas().countUnsynced(); }

QCoro::Task<int64_t> DatabaseService::countUnsyncedProductoEliminados()
{
    co_return requireStore().productoEliminados().query().sincronizadoEqualTo(false).count();
}

// ---------------------------------------------------------------------------------------------
// Writes.

QCoro::Task<void> DatabaseService::saveProducto(Producto &producto)
{
    ObjectStore &store = requireStore();
    // Every save marks the product unsynced, also on the caller's object, so the next sync run
    // pushes it again.
    producto.sincronizado = false;
    store.productos().put(producto);
    _triggerSync();
    co_return;
}

QCoro::Task<void> DatabaseService::deleteProducto(int64_t localId)
{
    ObjectStore &store = requireStore();
    // An unknown store id is ignored without writing anything or triggering a sync.
    const auto producto = store.productos().get(localId);
    if (!producto)
        co_return;
    // Removal and deletion record are written in one transaction, so one never lands without the
    // other.
    store.writeTransaction([&] {
        store.productos().remove(localId);
        // The deletion record carries only the product's uuid, for the cloud service to delete by.
        ProductoEliminado eliminado{.id = producto->id, .sincronizado = false};
        store.productoEliminados().put(eliminado);
    });
    _triggerSync();
}

QCoro::Task<void> DatabaseService::saveVenta(Venta &venta)
{
    // Unlike saveProducto, the sale's sincronizado flag is stored as the caller set it.
    requireStore().ventas().put(venta);
    _triggerSync();
    co_return;
}

QCoro::Task<void> DatabaseService::saveVentas(std::vector<Venta> &ventas)
{
    requireStore().ventas().putAll(ventas);
    _triggerSync();
    co_return;
}

QCoro::Task<void> DatabaseService::processVenta(Venta &venta, Cantidades cantidades,
                                                std::optional<Cliente> nuevoCliente, std::vector<Venta> cuotas)
{
    ObjectStore &store = requireStore();
    // Work on copies: the caller's records take their store ids only once the sale is committed.
    Venta ventaGuardada = venta;
    std::optional<Cliente> clienteGuardado = nuevoCliente;

    {
        WriteTransaction transaction(store);
        auto productos = store.productos();
        for (const auto &[productoId, cantidad] : cantidades) {
            // The guarded decrement is the check: only when it changes nothing is the product
            // read, for the error's text. Within the transaction the read sees what earlier
            // entries left, so a product named twice is checked against that.
            if (productos.decrementStock(productoId, cantidad))
                continue;
            const auto producto = productos.query().idEqualTo(productoId).findFirst();
            if (!producto)
                throw StateError(QStringLiteral("Producto no encontrado: ") + productoId);
            throw StateError(QStringLiteral("Stock insuficiente para ") + producto->nombre +
                             QStringLiteral(". Disponible: ") + QString::number(producto->stockLocal) +
                             QStringLiteral("."));
        }
        auto ventas = store.ventas();
        // putWithin gives ventaGuardada its store id, which is copied back to the caller only
        // after the commit.
        ventas.putWithin(transaction, ventaGuardada);
        if (clienteGuardado)
            store.clientes().putWithin(transaction, *clienteGuardado);
        // The instalments are a by-value copy, so the ids they receive are not returned.
        for (Venta &cuota : cuotas)
            ventas.putWithin(transaction, cuota);
        transaction.commit();
    }

    // Only the sale's store id goes back to the caller; the new client's id does not.
    venta.localId = ventaGuardada.localId;
    // The sale is committed: a failing listener must not make it look failed (and sold twice).
    try {
        notifySalesUpdated();
    } catch (const std::exception &error) {
        Log::line(QStringLiteral("Error al notificar la venta: ") + errorText(error));
    }
    // Reached only after a successful commit, so a refused sale never triggers a sync.
    _triggerSync();
    co_return;
}

QCoro::Task<void> DatabaseService::saveCliente(Cliente &cliente)
{
    requireStore().clientes().put(cliente);
    co_return;
}

QCoro::Task<void> DatabaseService::deleteCliente(int64_t localId)
{
    requireStore().clientes().remove(localId);
    co_return;
}

QCoro::Task<void> DatabaseService::saveProveedor(Proveedor &proveedor)
{
    requireStore().proveedors().put(proveedor);
    co_return;
}

QCoro::Task<void> DatabaseService::deleteProveedor(int64_t localId)
{
    requireStore().proveedors().remove(localId);
    co_return;
}

QCoro::Task<void> DatabaseService::saveCierreCaja(CierreCaja &cierre)
{
    requireStore().cierreCajas().put(cierre);
    co_return;
}

namespace {
// Marks whatever is stored now under that uuid, without comparing it to what was sent; an unknown
// uuid changes nothing.
template <typename T> void markSynced(ObjectStore &store, Collection<T> collection, const QString &id)
{
    store.writeTransaction([&] {
        if (const auto record = collection.query().idEqualTo(id).findFirst())
            collection.setSincronizado(*record->localId);
    });
}
} // namespace

QCoro::Task<void> DatabaseService::markProductoAsSynced(QString id)
{
    ObjectStore &store = requireStore();
    markSynced(store, store.productos(), id);
    co_return;
}

QCoro::Task<void> DatabaseService::markVentaAsSynced(QString id)
{
    ObjectStore &store = requireStore();
    markSynced(store, store.ventas(), id);
    co_return;
}

QCoro::Task<void> DatabaseService::markProductoEliminadoAsSynced(QString id)
{
    ObjectStore &store = requireStore();
    markSynced(store, store.productoEliminados(), id);
    co_return;
}

QCoro::Task<void> DatabaseService::clearDatabase()
{
    requireStore().clear();
    co_return;
}

// ---------------------------------------------------------------------------------------------
// Background sync.

void DatabaseService::setSyncHandler(std::function<void()> handler) { _syncHandler = std::move(handler); }

void DatabaseService::_triggerSync()
{
    try {
        // Without an application object nothing could deliver the event, so the failure is logged
        // like any other.
        if (!QCoreApplication::instance())
            throw StateError(QStringLiteral("no hay bucle de eventos"));
        // The queue object is made on first use and kept for later triggers.
        if (!_syncQueue)
            _syncQueue = std::make_unique<SyncQueue>([this] { runScheduledSync(); });
        // Qt takes ownership of the posted event. Each write posts its own event, so several
        // writes in a row start as many handler calls.
        QCoreApplication::postEvent(_syncQueue.get(), new QEvent(SyncQueue::eventType()), Qt::HighEventPriority);
    } catch (const std::exception &error) {
        Log::line(QStringLiteral("Error al disparar sync automático: ") + errorText(error));
    }
}

// Called without being awaited from the queue's callback.
QCoro::Task<void> DatabaseService::runScheduledSync()
{
    // Runs detached from the event loop: nothing may leave it.
    try {
        // A till in LAN client mode never starts a sync of its own.
        if (co_await LanConfig::getMode() == LanMode::client)
            co_return;
        // Without an installed handler the request is only logged and is not kept for later.
        if (_syncHandler)
            _syncHandler();
        else
            Log::line(QStringLiteral("Sync automático pendiente: aún no hay servicio de sincronización"));
    } catch (const std::exception &error) {
        Log::line(QStringLiteral("Error al disparar sync automático: ") + errorText(error));
    }
}
