#pragma once

#include "core/date_time.h"
#include "core/observable_value.h"
#include "models/cierre_caja.h"
#include "models/cliente.h"
#include "models/producto.h"
#include "models/producto_eliminado.h"
#include "models/proveedor.h"
#include "models/venta.h"
#include "models/venta_listing.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ObjectStore;
class QObject;

// The local store of the current business (the tenant) and the one road by which the system
// reads and writes its records.
//
// Every operation returns a task that has already completed when the call returns (the store is
// synchronous); only init may wait, for the machine fingerprint. Records passed by reference are
// used only during the call. Before the first successful init every operation throws StateError.
//
// Reads see what has been committed. Each write is one write transaction: on failure nothing of
// it is stored, no sync is scheduled and the store's error (ObjectStoreError, UniqueViolationError
// for a second product with a known barcode) reaches the caller. Storing a record without
// `localId` adds it and writes the assigned id into the caller's record; with one it replaces the
// record of that id, subject to the unique indexes. Deleting an unknown `localId` does nothing.
class DatabaseService final {
public:
    // The quantities of a sale: product id and units sold, in the order the caller added them.
    using Cantidades = std::vector<std::pair<QString, int64_t>>;

    static DatabaseService &instance();
    ~DatabaseService();
    DatabaseService(const DatabaseService &) = delete;
    DatabaseService &operator=(const DatabaseService &) = delete;

    static QString defaultTenantId() { return QStringLiteral("dostrelino_default"); }
    // One to kMaxTenantIdLength of A-Z, a-z, 0-9, "_" and "-".
    static constexpr qsizetype kMaxTenantIdLength = 200;
    static bool isValidTenantId(const QString &tenantId);
    // The folder of a tenant's store: the application-support folder, "/tenants/" and the id.
    static QString tenantFolder(const QString &tenantId);

    // Grows by 1 after each processed sale and each sale received over the LAN; listeners
    // recompute what they show. Storing a sale through saveVenta leaves it alone.
    static inline ObservableValue<int> salesUpdateNotifier{0};
    static void notifySalesUpdated() { salesUpdateNotifier.setValue(salesUpdateNotifier.value() + 1); }

    // Opens the store of `tenantId`, or of the preference "tenant_id", or of "dostrelino_default"
    // when neither is there, and runs the once-per-tenant removal of the demonstration products.
    // An id that breaks the rule (isValidTenantId) throws ArgumentError ("Identificador del comercio no válido: <id>")
    // and creates nothing. Reopening the current tenant reuses its open store. Another tenant's
    // store is opened (after the machine fingerprint is settled) before the current one is closed:
    // on any failure the previous store stays open and current and the error reaches the caller.
    // When a later init is asked for while this one waits for the fingerprint, the later one
    // decides the store: this one then ends without opening anything.
    QCoro::Task<void> init(std::optional<QString> tenantId = std::nullopt);

    // True after a successful init.
    bool isInitialized() const { return _store != nullptr; }
    // Grows each time another store is opened or the store is closed: what was read from the
    // store before is then another tenant's.
    uint64_t storeOpenings() const { return _storeOpenings; }
    // The open store, for the services that read or mark it themselves (ProductCatalogue's
    // follower, the cloud sync's sent marks) and for tests; the screens cannot include it and go
    // through the calls below. Throws StateError before init. Owned by the service; valid until
    // storeOpenings() grows (another tenant's store opened, or the store closed).
    ObjectStore &store() const;

    // Where the products or the sales (`Record`) stood at one moment, to ask later which of them
    // changed since, reading no record; a mark is only compared with another of the same store.
    template <typename Record> struct ChangeMark {
        uint64_t storeOpening = 0; // storeOpenings() when it was taken
        uint64_t dataVersion = 0;
        uint64_t change = 0;
        bool operator==(const ChangeMark &) const = default;
    };
    // The records that may have changed since a mark (added, replaced, removed, marked synced;
    // rolled-back writes included): their store ids, ascending and each once. `everything` when
    // that is not known: the mark is of another store (a tenant switch, or taken before the first
    // init: a default mark), another connection committed, a collection was cleared, a put replaced
    // another record with its id, or the mark is too old. `mark` is where they stand now.
    template <typename Record> struct Changes {
        bool everything = false;
        std::vector<int64_t> localIds;
        ChangeMark<Record> mark;
    };
    // Unlike the reads below these answer at once, not as tasks. StateError before init.
    ChangeMark<Producto> productosMark() const;
    Changes<Producto> productosChangedSince(const ChangeMark<Producto> &mark) const;
    ChangeMark<Venta> ventasMark() const;
    Changes<Venta> ventasChangedSince(const ChangeMark<Venta> &mark) const;

    // Whether a bound of a date range belongs to it.
    enum class Bound { Included, Excluded };

    // Reads. Lists without a named order come in ascending `localId`.
    QCoro::Task<std::vector<Producto>> getAllProductos();
    // The products' categories that are not empty, each once, in the order of their first product.
    QCoro::Task<QStringList> getCategorias();
    // The first `n` products of getAllProductos' order (none when `n` is 0 or less).
    QCoro::Task<std::vector<Producto>> getFirstProductos(int n);
    // getAllProductos' products with only what the stock figures need read (`stockLocal`,
    // `precioDolar`, `precioCompra`, `divisaCosto`, `categoria`; every other field as in a default
    // record), each handed to `visit` as it is read: no list of them is held.
    QCoro::Task<void> forEachProductoStockFigure(std::function<void(const Producto &)> visit);
    // The products whose stock is below `n` (negative stock included), in getAllProductos' order.
    QCoro::Task<std::vector<Producto>> getProductosStockBelow(int64_t n);
    // getAllProductos' list as one JSON array, the LAN catalogue: each product as
    // renderProductosJson writes it. Each product's JSON is kept with its store id, so a call
    // renders again only the products written since the last one (all of them after a commit by
    // another connection, a clear or a tenant switch); the bytes are always those a fresh
    // renderProductosJson(getAllProductos()) gives.
    QCoro::Task<QByteArray> getAllProductosJson();
    // The products as one compact JSON array: each product's toJson, in order, joined by ",".
    static QByteArray renderProductosJson(const std::vector<Producto> &productos);
    // The product whose barcode is exactly the text, as one element of getAllProductosJson
    // (its toJson, compact), or none. Answered from the kept catalogue while there is one.
    QCoro::Task<std::optional<QByteArray>> getProductoJsonByCodigoBarras(QString codigoBarras);
    QCoro::Task<std::optional<Producto>> getProductoByCodigoBarras(QString codigoBarras);
    QCoro::Task<std::optional<Producto>> getProductoByUuid(QString id);
    // For each id, in order, what getProductoByUuid gives for it, read at once (one statement for
    // a cart's products).
    QCoro::Task<std::vector<std::optional<Producto>>> getProductosByUuids(std::vector<QString> ids);
    // The same with only `id`, `nombre` and `stockLocal` read (the other fields as a
    // default-constructed product holds them): a cart's stock check.
    QCoro::Task<std::vector<std::optional<Producto>>> getProductoStocksByUuids(std::vector<QString> ids);
    QCoro::Task<std::vector<Producto>> getUnsyncedProductos();
    // For each store id, in order, the product stored under it, or none: what changed since a mark.
    QCoro::Task<std::vector<std::optional<Producto>>> getProductosByLocalIds(std::vector<int64_t> localIds);
    // Newest `fechaVenta` first; sales of one instant by ascending `localId`.
    QCoro::Task<std::vector<Venta>> getAllVentas();
    // The sales whose `fechaVenta` lies between the two instants (whatever zone each carries),
    // each bound included or not as asked; in getAllVentas' order.
    QCoro::Task<std::vector<Venta>> getVentasBetween(DateTime from, Bound fromBound, DateTime to, Bound toBound);
    // The same without the sale lines (`itemsJson` absent): for lists and figures; the lines of
    // one sale are read with getVentaById when they are shown.
    QCoro::Task<std::vector<Venta>> getVentaFiguresBetween(DateTime from, Bound fromBound, DateTime to, Bound toBound);
    // The same sales as a listing (VentaListing: what a list row and the figures read), in one
    // statement with no record built: for the reports, which read a sale whole with getVentaById
    // when they audit it.
    QCoro::Task<VentaListing> getVentaListingBetween(DateTime from, Bound fromBound, DateTime to, Bound toBound);
    // The sale whose `id` is the text, whole; none when no sale has it.
    QCoro::Task<std::optional<Venta>> getVentaById(QString id);
    // For each id, in order, what getVentaById gives for it, read at once.
    QCoro::Task<std::vector<std::optional<Venta>>> getVentasByIds(std::vector<QString> ids);
    // The sales dated strictly after `from`, with no upper bound; in getAllVentas' order.
    QCoro::Task<std::vector<Venta>> getVentasAfter(DateTime from);
    // The same sales without their lines (`itemsJson` absent), each handed to `visit` as it is
    // read, for a page that keeps only a few of each sale's figures: no list of whole records is held.
    QCoro::Task<void> forEachVentaFigureAfter(DateTime from, std::function<void(const Venta &)> visit);
    // For each store id, in order, the sale stored under it without its lines, or none.
    QCoro::Task<std::vector<std::optional<Venta>>> getVentaFiguresByLocalIds(std::vector<int64_t> localIds);
    // The first `n` sales of getAllVentas' order (none when `n` is 0 or less).
    QCoro::Task<std::vector<Venta>> getLatestVentas(int n);
    // `buyerRif` equal to the text; newest `fechaVenta` first.
    QCoro::Task<std::vector<Venta>> getVentasByClienteRif(QString cedulaRif);
    // Every credit sale, settled or not.
    QCoro::Task<std::vector<Venta>> getAllFiados();
    // The same without the sale lines (`itemsJson` absent): for the credit accounts, which read the
    // lines of one sale with getVentaById when they are shown.
    QCoro::Task<std::vector<Venta>> getFiadoFigures();
    QCoro::Task<std::vector<Venta>> getUnsyncedVentas();
    // The sum of `totalDolar` over the sales dated from the start of today (local time) up to,
    // not including, the start of tomorrow; 0.0 with none.
    QCoro::Task<double> getSalesTotalToday();
    // By `nombre`, ascending.
    QCoro::Task<std::vector<Cliente>> getAllClientes();
    QCoro::Task<std::optional<Cliente>> getClienteByCedulaRif(QString cedulaRif);
    // By `nombre`, ascending.
    QCoro::Task<std::vector<Proveedor>> getAllProveedores();
    QCoro::Task<std::optional<Proveedor>> getProveedorByRif(QString rif);
    // Newest `fechaCierre` first.
    QCoro::Task<std::vector<CierreCaja>> getAllCierreCajas();
    QCoro::Task<std::vector<ProductoEliminado>> getUnsyncedProductoEliminados();
    // At most `limit` unsynced records whose `localId` is above `afterLocalId`, ascending
    // `localId`: a backlog read page by page.
    QCoro::Task<std::vector<Producto>> getUnsyncedProductosAfter(int64_t afterLocalId, int limit);
    QCoro::Task<std::vector<Venta>> getUnsyncedVentasAfter(int64_t afterLocalId, int limit);
    QCoro::Task<std::vector<ProductoEliminado>> getUnsyncedProductoEliminadosAfter(int64_t afterLocalId, int limit);

    // Counts, read without loading the records.
    QCoro::Task<int64_t> countProductos();
    QCoro::Task<int64_t> countVentas();
    // The highest invoice number a stored sale carries, or none when no sale has one.
    QCoro::Task<std::optional<int64_t>> getHighestNroFactura();
    QCoro::Task<int64_t> countUnsyncedProductos();
    // One read of the count the store keeps, whatever the backlog.
    QCoro::Task<int64_t> countUnsyncedVentas();
    QCoro::Task<int64_t> countUnsyncedProductoEliminados();

    // Writes. "Sync" means a background cloud sync is scheduled after the commit, unless the till
    // is a LAN client.
    // Clears `sincronizado` on the caller's record (also when the put then fails), stores it; sync.
    QCoro::Task<void> saveProducto(Producto &producto);
    // Deletes the product and records its deletion for the cloud in one transaction; sync. An
    // unknown `localId` writes nothing and schedules nothing.
    QCoro::Task<void> deleteProducto(int64_t localId);
    // Stores the sale unchanged (the caller sets `sincronizado`); sync.
    QCoro::Task<void> saveVenta(Venta &venta);
    // saveVenta for each sale, in order, in one write transaction: all are stored or none (and
    // then no caller record changes); one sync.
    QCoro::Task<void> saveVentas(std::vector<Venta> &ventas);
    // Processes a sale in one write transaction. First, for each entry in order, the product with
    // that `id` must exist (else StateError "Producto no encontrado: <id>") and hold at least the
    // quantity (else StateError "Stock insuficiente para <nombre>. Disponible: <stock>."); a
    // product named twice is checked against what the earlier entries left. Only when every entry
    // passes: the stock is lowered (and `sincronizado` cleared) on each product, and the sale, the
    // new client (which replaces a client with its `cedulaRif`), the products and then `cuotas`
    // (the further instalments of a credit sale, stored unchanged, in order) are stored. After
    // the commit salesUpdateNotifier grows by 1 (a listener that throws is logged, never
    // raised: the sale stays committed) and a sync is scheduled. On failure nothing is
    // stored. The store id assigned to `venta` is written back on success.
    QCoro::Task<void> processVenta(Venta &venta, Cantidades cantidades, std::optional<Cliente> nuevoCliente,
                                   std::vector<Venta> cuotas = {});
    QCoro::Task<void> saveCliente(Cliente &cliente);
    QCoro::Task<void> deleteCliente(int64_t localId);
    QCoro::Task<void> saveProveedor(Proveedor &proveedor);
    QCoro::Task<void> deleteProveedor(int64_t localId);
    QCoro::Task<void> saveCierreCaja(CierreCaja &cierre);
    // Set `sincronizado` on the first record with that `id`, read and written in one transaction;
    // an unknown id changes nothing.
    QCoro::Task<void> markProductoAsSynced(QString id);
    QCoro::Task<void> markVentaAsSynced(QString id);
    QCoro::Task<void> markProductoEliminadoAsSynced(QString id);
    // Removes every record of all six collections in one transaction; no sync, no notification.
    QCoro::Task<void> clearDatabase();

    // What a scheduled sync runs (the cloud sync sets it; it must not throw and must not wait).
    // Until one is set, a scheduled sync only writes a log line.
    void setSyncHandler(std::function<void()> handler);

    // Test seam: closes and forgets the store, as at process start.
    void resetForTests();

private:
    DatabaseService();

    ObjectStore &requireStore() const;
    void _removeLegacyDemoProducts(ObjectStore &store, const QString &tenantId);
    // Brings the kept catalogue JSON up to the store's products, rendering only those written
    // since; false (and nothing kept) when there is none or it must be rendered whole.
    bool _followProductosJson(ObjectStore &store);
    void _triggerSync();
    QCoro::Task<void> runScheduledSync();

    std::unique_ptr<ObjectStore> _store;
    struct ProductosJson;
    std::unique_ptr<ProductosJson> _productosJson; // of _store; cleared with each store change
    std::function<void()> _syncHandler;
    std::unique_ptr<QObject> _syncQueue; // receives the queued sync events
    uint64_t _initRequests = 0;          // inits asked for so far: the latest one decides the store
    uint64_t _storeOpenings = 0;
};
