#pragma once

#include "core/date_time.h"
#include "core/errors.h"
#include "models/cierre_caja.h"
#include "models/cliente.h"
#include "models/producto.h"
#include "models/producto_eliminado.h"
#include "models/proveedor.h"
#include "models/venta.h"
#include "models/venta_listing.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

// The per-tenant object store: one SQLite database file with one table per record type, named
// after the record class, and one column per field, named after the field.
//
// - `localId` is the table's `INTEGER PRIMARY KEY AUTOINCREMENT`: a store id is never reused, not
//   even after the store has been cleared.
// - Date-times are stored as UTC microseconds and read back as local `DateTime`s.
// - A double that is not a number is stored as NULL; NULL, or a column that an older store file
//   lacked, reads as the field's default, or as not-a-number where the field has none (and the
//   read-as value of the other types: empty text, false, the smallest int, the epoch, absent).
// - Unique indexes: `id` (every collection but CierreCaja), `Cliente::cedulaRif` and
//   `Proveedor::rif` replace: a put deletes the other record that holds the value, in the same
//   transaction. `Producto::codigoBarras` refuses: a put whose barcode another product holds
//   throws UniqueViolationError and stores nothing.
// - Every write runs in one transaction (its own, or the caller's writeTransaction); WAL journal
//   with synchronous=FULL, so a committed write survives a power cut.
//
// Everything runs on the calling (UI) thread and is synchronous. Failures of SQLite throw
// ObjectStoreError; a stored text that is not valid UTF-8 makes the read throw FormatException.

// A failure of the store (SQLite's own message), also the error of a closed store.
class ObjectStoreError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// A put refused by a unique index without replace (a second product with a known barcode).
class UniqueViolationError : public ObjectStoreError {
public:
    using ObjectStoreError::ObjectStoreError;
};

class StoreConnection; // the open SQLite database; internal to the store

// Where the products stood at one moment, to ask later what changed since.
struct ProductosMark {
    uint64_t dataVersion = 0; // SQLite's data_version: moves with each commit by another connection
    uint64_t change = 0;      // the products' writes through this store so far
    bool operator==(const ProductosMark &) const = default;
};

// The products that may have changed since a mark: their store ids (added, replaced, stock
// lowered or removed; rolled-back writes included), ascending and each once; or, when that is not
// known (another connection committed, a collection was cleared, a put replaced another product
// with its id, or the mark is too old), `everything`. `mark` is where the products stand now.
struct ProductosChanges {
    bool everything = false;
    std::vector<int64_t> localIds;
    ProductosMark mark;
};

// Where the sales stood at one moment, to ask later what changed since.
struct VentasMark {
    uint64_t dataVersion = 0; // SQLite's data_version, as in ProductosMark
    uint64_t change = 0;      // the sales' writes through this store so far
    bool operator==(const VentasMark &) const = default;
};

// The sales that may have changed since a mark: their store ids (added, replaced by a put of their
// store id such as a credit payment, marked synced or removed; rolled-back writes included),
// ascending and each once; or, when that is not known (another connection committed, a collection
// was cleared, a put replaced another sale with its id, or the mark is too old), `everything`.
// `mark` is where the sales stand now.
struct VentasChanges {
    bool everything = false;
    std::vector<int64_t> localIds;
    VentasMark mark;
};
class WriteTransaction;

// A product's row as Query::forEachRow hands it over, for a reader that keeps the fields in a form
// of its own: `record` holds the store id, numbers and flags as a read record does, and its texts
// keep their read-as values; the texts the row holds are in `texts` as their UTF-8 bytes (checked
// as a read record's are), none where the column is NULL (the read-as text applies). The bytes
// last until the next row.
struct ProductoRow {
    enum Text { kId, kCodigoBarras, kNombre, kCategoria, kDivisaCosto, kIngresoCostoTipo, kTexts };
    Producto record;
    std::array<std::optional<QByteArrayView>, kTexts> texts;
};

template <typename T>
concept StoredRecord = std::same_as<T, Producto> || std::same_as<T, Venta> || std::same_as<T, CierreCaja> ||
    std::same_as<T, Cliente> || std::same_as<T, Proveedor> || std::same_as<T, ProductoEliminado>;

template <typename T>
concept RecordWithId = StoredRecord<T> && !std::same_as<T, CierreCaja>;

template <typename T>
concept RecordWithSyncFlag = std::same_as<T, Producto> || std::same_as<T, Venta> || std::same_as<T, ProductoEliminado>;

template <typename T>
concept RecordWithNombreSort = std::same_as<T, Cliente> || std::same_as<T, Proveedor>;

// A query over one collection: conditions that must all hold and at most one sort, built from
// the blocks below and run with findAll, findFirst or count. Without a sort, records come in
// ascending `localId`; with one, records with equal keys keep ascending `localId`.
// Text equality is exact and case-sensitive (no trimming, no folding); a record whose optional
// text is absent never equals a text. A Query is a value; it must not outlive its store.
template <StoredRecord T> class Query {
public:
    Query &idEqualTo(const QString &id) requires RecordWithId<T> { return whereText("id", id); }
    Query &codigoBarrasEqualTo(const QString &codigoBarras) requires std::same_as<T, Producto>
    {
        return whereText("codigoBarras", codigoBarras);
    }
    Query &nombreEqualTo(const QString &nombre) requires std::same_as<T, Producto>
    {
        return whereText("nombre", nombre);
    }
    // stockLocal < `n`.
    Query &stockLocalBelow(int64_t n) requires std::same_as<T, Producto>
    {
        _conditions.push_back({"stockLocal", Op::Below, n});
        return *this;
    }
    Query &sincronizadoEqualTo(bool sincronizado) requires RecordWithSyncFlag<T>
    {
        return whereValue("sincronizado", int64_t(sincronizado));
    }
    Query &esFiadoEqualTo(bool esFiado) requires std::same_as<T, Venta>
    {
        return whereValue("esFiado", int64_t(esFiado));
    }
    Query &buyerRifEqualTo(const QString &buyerRif) requires std::same_as<T, Venta>
    {
        return whereText("buyerRif", buyerRif);
    }
    // lower <= fechaVenta <= upper, both bounds included; compares instants, whatever zone the
    // bounds carry.
    Query &fechaVentaBetween(const DateTime &lower, const DateTime &upper) requires std::same_as<T, Venta>
    {
        return fechaVentaAfter(lower, true).fechaVentaBefore(upper, true);
    }
    // fechaVenta after `lower` (or at it, when `included`); compares instants.
    Query &fechaVentaAfter(const DateTime &lower, bool included) requires std::same_as<T, Venta>
    {
        _conditions.push_back({"fechaVenta", included ? Op::AtLeast : Op::Above, lower.microsecondsSinceEpoch()});
        return *this;
    }
    // fechaVenta before `upper` (or at it, when `included`); compares instants.
    Query &fechaVentaBefore(const DateTime &upper, bool included) requires std::same_as<T, Venta>
    {
        _conditions.push_back({"fechaVenta", included ? Op::AtMost : Op::Below, upper.microsecondsSinceEpoch()});
        return *this;
    }
    // Store ids above `localId`.
    Query &localIdAbove(int64_t localId)
    {
        _conditions.push_back({"localId", Op::Above, localId});
        return *this;
    }
    // The record with that store id (or none).
    Query &localIdEqualTo(int64_t localId) { return whereValue("localId", localId); }
    // At most `n` records (findAll); a negative `n` sets no limit.
    Query &limit(int64_t n)
    {
        _limit = n;
        return *this;
    }
    Query &sortByFechaVentaDesc() requires std::same_as<T, Venta> { return sortBy("fechaVenta", Sort::Descending); }
    // Sales without their lines: `itemsJson` is not read and comes back absent (for figures over
    // many sales).
    Query &withoutLines() requires std::same_as<T, Venta>
    {
        _blankColumn = "itemsJson";
        return *this;
    }
    Query &sortByFechaCierreDesc() requires std::same_as<T, CierreCaja>
    {
        return sortBy("fechaCierre", Sort::Descending);
    }
    Query &cedulaRifEqualTo(const QString &cedulaRif) requires std::same_as<T, Cliente>
    {
        return whereText("cedulaRif", cedulaRif);
    }
    Query &rifEqualTo(const QString &rif) requires std::same_as<T, Proveedor> { return whereText("rif", rif); }
    // Ascending by name in Spanish dictionary order, ignoring case ("ana", "Ángel", "Beto").
    Query &sortByNombre() requires RecordWithNombreSort<T> { return sortBy("nombre", Sort::Nombre); }

    // Every matching record, in the query's order.
    std::vector<T> findAll() const;
    // Every matching record in the query's order, handed to `visit` one at a time as it is read:
    // no list of them is held. `visit` must not write to the store.
    void forEach(const std::function<void(const T &)> &visit) const;
    // The same for products, each handed over as its row (see ProductoRow): no text is converted.
    void forEachRow(const std::function<void(const ProductoRow &)> &visit) const requires std::same_as<T, Producto>;
    // The first matching record in the query's order, or none.
    std::optional<T> findFirst() const;
    // The number of matching records.
    int64_t count() const;
    // The sum of `totalDolar` over the matching sales, added in ascending `localId` from 0.0
    // (so the double is the one a loop over findAll in that order gives); reads no other column.
    double sumTotalDolar() const requires std::same_as<T, Venta>;
    // The matching sales as a listing, newest `fechaVenta` first and by ascending `localId` within
    // an instant (whatever order the query asks): the members VentaListing keeps, gathered inside
    // one statement, no record built. Throws FormatException for a text that is not UTF-8.
    VentaListing listing() const requires std::same_as<T, Venta>;
    // The highest `nroFactura` of the matching sales, or none when none of them has one. Reads no
    // other column.
    std::optional<int64_t> maxNroFactura() const requires std::same_as<T, Venta>;
    // The distinct categories of the matching products that are not empty, each in the place of
    // its first product (ascending `localId`); an absent category counts as the default one.
    // Reads no other column.
    QStringList categorias() const requires std::same_as<T, Producto>;
    // The matching products in ascending `localId` with only what stock figures need read, as a
    // whole read reads it: the store id, `stockLocal`, `precioDolar`, `precioCompra`,
    // `divisaCosto` and `categoria`; each handed to `visit` in a record whose other fields are a
    // default record's. Reads no other column. `visit` must not write to the store.
    void forEachStockFigure(const std::function<void(const T &)> &visit) const requires std::same_as<T, Producto>;
    // How SQLite runs findAll, one step a line (EXPLAIN QUERY PLAN), to check that an index
    // serves it.
    QString queryPlan() const;

    // One condition of the query; public only so the store can read it.
    enum class Op { Equal, Above, AtLeast, Below, AtMost };
    struct Condition {
        const char *column;
        Op op;
        std::variant<QString, int64_t> value;
    };
    enum class Sort { None, Descending, Nombre };

private:
    template <StoredRecord> friend class Collection;
    explicit Query(std::shared_ptr<StoreConnection> connection) : _connection(std::move(connection)) {}
    Query &whereText(const char *column, const QString &value)
    {
        _conditions.push_back({column, Op::Equal, value});
        return *this;
    }
    Query &whereValue(const char *column, int64_t value)
    {
        _conditions.push_back({column, Op::Equal, value});
        return *this;
    }
    Query &sortBy(const char *column, Sort sort)
    {
        _sortColumn = column;
        _sort = sort;
        return *this;
    }

    std::shared_ptr<StoreConnection> _connection;
    std::vector<Condition> _conditions;
    const char *_sortColumn = nullptr;
    Sort _sort = Sort::None;
    int64_t _limit = -1;
    const char *_blankColumn = nullptr; // a column left unread (its field keeps its default)
};

// One collection of the open store: a small handle, cheap to copy. It keeps the database
// connection alive, but once the store is closed every call throws ObjectStoreError.
template <StoredRecord T> class Collection {
public:
    // Stores the record. Without `localId` it is inserted under a new store id, which is written
    // into `record`; with one, it replaces the stored record of that id (or is inserted under it).
    // The unique indexes apply as described at the top of this file. Runs in the caller's open
    // write transaction, or in one of its own. On failure nothing of this put is stored, `record`
    // is unchanged and the error is thrown. Returns the record's store id.
    int64_t put(T &record);
    // put as one part of the open write transaction `transaction`, with no nested step of its
    // own: when it throws, the caller must abandon the transaction (which then rolls back).
    int64_t putWithin(WriteTransaction &transaction, T &record);
    // put for each record, in order, in one write transaction: all are stored or none.
    void putAll(std::vector<T> &records);
    // Lowers `stockLocal` by `cantidad` and clears `sincronizado` on the product with that `id`
    // when its stock is at least `cantidad`; false, changing nothing, when there is no such
    // product or its stock is lower. One statement: it never leaves half a change.
    bool decrementStock(const QString &id, int64_t cantidad) requires std::same_as<T, Producto>;
    // Sets `sincronizado` on the record with that store id, touching no other column; false
    // when there is none.
    bool setSincronizado(int64_t localId) requires RecordWithSyncFlag<T>;
    // The record with that store id, or none.
    std::optional<T> get(int64_t localId) const;
    // For each of `ids`, in order, the record whose `id` it is (the first by store id), or none:
    // what `query().idEqualTo(id).findFirst()` gives for each, read with one statement for up to
    // 512 ids (a longer list takes one statement per 512).
    std::vector<std::optional<T>> getByIds(const std::vector<QString> &ids) const requires RecordWithId<T>;
    // getByIds with only `id`, `nombre` and `stockLocal` read (the other fields keep their
    // defaults): what a stock check needs of a cart's products, without the rest of each record.
    std::vector<std::optional<T>>
    getStocksByIds(const std::vector<QString> &ids) const requires std::same_as<T, Producto>;
    // Deletes the record with that store id; false (and nothing changes) when there is none.
    bool remove(int64_t localId);
    // Deletes the records with these store ids in one write transaction; returns how many were.
    int64_t removeAll(const std::vector<int64_t> &localIds);
    // Deletes every record of the collection in one write transaction.
    void clear();

    // A query over the collection, to be narrowed by its blocks: `ventas().query().esFiadoEqualTo(true)`.
    Query<T> query() const { return Query<T>(_connection); }
    // Every record in ascending `localId`.
    std::vector<T> getAll() const { return query().findAll(); }
    int64_t count() const { return query().count(); }
    // What `query().sincronizadoEqualTo(false).count()` gives, read from the count the store file
    // keeps beside the sales (one row, moved by triggers on every write of any connection), so
    // it costs the same however many sales wait for the cloud.
    int64_t countUnsynced() const requires std::same_as<T, Venta>;

private:
    friend class ObjectStore;
    explicit Collection(std::shared_ptr<StoreConnection> connection) : _connection(std::move(connection)) {}
    std::shared_ptr<StoreConnection> _connection;
};

class ObjectStore final {
public:
    // Opens the store `name` in `folder` (the file `<folder>/<name>.sqlite`), creating the folder
    // (mode 0700) and the file (mode 0600) when missing, the six tables when missing, and any
    // column or index a store file written by an older version lacks. `name` must be one or more
    // of A-Z, a-z, 0-9, "_" and "-" (else ArgumentError); a file that cannot be opened or is not
    // a store throws ObjectStoreError.
    static std::unique_ptr<ObjectStore> open(const QString &folder, const QString &name);
    ~ObjectStore();
    ObjectStore(const ObjectStore &) = delete;
    ObjectStore &operator=(const ObjectStore &) = delete;

    const QString &name() const { return _name; }
    const QString &folder() const { return _folder; }
    QString filePath() const;
    bool isOpen() const;
    // Closes the database; later calls on the store and on its collections throw ObjectStoreError.
    // Closing a closed store does nothing. A write transaction must not be open.
    void close();

    Collection<Producto> productos() const { return Collection<Producto>(_connection); }
    Collection<Venta> ventas() const { return Collection<Venta>(_connection); }
    Collection<CierreCaja> cierreCajas() const { return Collection<CierreCaja>(_connection); }
    Collection<Cliente> clientes() const { return Collection<Cliente>(_connection); }
    Collection<Proveedor> proveedors() const { return Collection<Proveedor>(_connection); }
    Collection<ProductoEliminado> productoEliminados() const { return Collection<ProductoEliminado>(_connection); }

    // Runs `fn` inside one write transaction and commits when it returns; when it throws, every
    // write it made is rolled back and the exception is rethrown. Reads inside `fn` see its own
    // writes. A writeTransaction inside another one is a nested step: its failure undoes only its
    // own writes, and nothing is durable until the outermost one commits. `fn` runs synchronously
    // and must not wait for anything (no event loop, no co_await) while the transaction is open.
    template <typename F> auto writeTransaction(F &&fn) -> std::invoke_result_t<F &>;

    // The products' mark now, and what changed since an earlier one (see ProductosChanges). Reads
    // no product.
    ProductosMark productosMark() const;
    ProductosChanges productosChangedSince(const ProductosMark &mark) const;
    // The same for the sales (see VentasChanges). Reads no sale.
    VentasMark ventasMark() const;
    VentasChanges ventasChangedSince(const VentasMark &mark) const;

    // Deletes every record of all six collections in one write transaction (store ids are still
    // not reused afterwards).
    void clear();

private:
    friend class WriteTransaction;
    ObjectStore(QString folder, QString name, std::shared_ptr<StoreConnection> connection);
    QString _folder;
    QString _name;
    std::shared_ptr<StoreConnection> _connection;
};

// A write transaction as a guard: begins in its constructor, rolls back in its destructor unless
// commit() was called. Inside another open transaction it is a nested step (a savepoint).
class WriteTransaction final {
public:
    explicit WriteTransaction(const ObjectStore &store) : WriteTransaction(store._connection) {}
    explicit WriteTransaction(std::shared_ptr<StoreConnection> connection);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;
    // Makes the writes durable (or, when nested, part of the enclosing transaction). Throws
    // ObjectStoreError when the commit fails; the destructor then rolls back.
    void commit();

private:
    std::shared_ptr<StoreConnection> _connection;
    int _depth = 0;
    bool _done = false;
};

template <typename F> auto ObjectStore::writeTransaction(F &&fn) -> std::invoke_result_t<F &>
{
    WriteTransaction transaction(*this);
    if constexpr (std::is_void_v<std::invoke_result_t<F &>>) {
        fn();
        transaction.commit();
    } else {
        auto result = fn();
        transaction.commit();
        return result;
    }
}
