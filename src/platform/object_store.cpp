#include "platform/object_store.h"

#include "core/log.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------
// The open database: one SQLite connection with a cache of prepared statements.

namespace {

// 2: the sales' date index became (fechaVenta DESC, localId); the plain one is dropped.
constexpr int kSchemaVersion = 2;
constexpr const char *kNombreCollation = "velnor_nombre";

[[noreturn]] void throwSqlite(sqlite3 *db, const char *what)
{
    throw ObjectStoreError(QStringLiteral("SQLite error while %1: %2")
                               .arg(QLatin1String(what), QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory")));
}

int compareNombres(void *collator, int lengthA, const void *a, int lengthB, const void *b)
{
    const auto *c = static_cast<const QCollator *>(collator);
    return c->compare(QString::fromUtf8(static_cast<const char *>(a), lengthA),
                      QString::fromUtf8(static_cast<const char *>(b), lengthB));
}

void destroyCollator(void *collator) { delete static_cast<QCollator *>(collator); }

// An aggregate of (store id, number) rows: the sum of the numbers added from 0.0 in ascending
// store id, whatever order the rows come in (a NULL number is a stored not-a-number). SQL's SUM
// adds in the order the rows come, which is not ours to fix; ordering them with ORDER BY costs a
// sort and a step out to C++ per row, where this collects them in the statement and sorts once.
constexpr const char *kSumByLocalId = "velnor_sum_by_local_id";
using IdAndNumber = std::pair<int64_t, double>;

void sumByLocalIdStep(sqlite3_context *context, int, sqlite3_value **values)
{
    auto **rows = static_cast<std::vector<IdAndNumber> **>(sqlite3_aggregate_context(context, sizeof(void *)));
    if (!rows) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (!*rows) {
        *rows = new std::vector<IdAndNumber>();
        (*rows)->reserve(1024); // a busy day's sales
    }
    const double number = sqlite3_value_type(values[1]) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN()
                                                                       : sqlite3_value_double(values[1]);
    (*rows)->emplace_back(sqlite3_value_int64(values[0]), number);
}

void sumByLocalIdFinal(sqlite3_context *context)
{
    auto **rows = static_cast<std::vector<IdAndNumber> **>(sqlite3_aggregate_context(context, 0));
    double total = 0.0;
    if (rows && *rows) {
        std::vector<IdAndNumber> &found = **rows;
        // Walked by the date index, newest first: usually descending store ids.
        if (std::is_sorted(found.rbegin(), found.rend()))
            std::reverse(found.begin(), found.end());
        else
            std::sort(found.begin(), found.end());
        for (const IdAndNumber &row : found)
            total += row.second;
        delete *rows;
        *rows = nullptr;
    }
    sqlite3_result_double(context, total);
}

// An aggregate that appends each row it is given, (localId, id, buyerName, fechaVenta,
// nroFactura, sincronizado, totalDolar, tasaBcvUsada, pagoEfectivoDolar, pagoMobileBs), to the
// listing of the run in progress on this thread (tListingRun, set around the step, as the store
// runs on one thread): the rows are gathered in the statement, with no step out to C++ per row. Rows that do not come
// newest first, then by ascending store id, are put in that order at the end. A text that is not UTF-8 stops the
// gathering and names its column in the listing's `invalidText`.
constexpr const char *kListing = "velnor_listing";

struct ListingRun {
    VentaListing *listing = nullptr;
    const char *invalidText = nullptr;
    bool unordered = false;
};
thread_local ListingRun *tListingRun = nullptr;
// A sale's id and buyer's name, as room is made for them: a generated id and a short name.
constexpr size_t kListedTextBytes = 48;

std::optional<std::string_view> listedText(sqlite3_value *value)
{
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
    const std::string_view utf8(bytes ? bytes : "", size_t(sqlite3_value_bytes(value)));
    return utf8;
}

double listedNumber(sqlite3_value *value)
{
    // NULL (a stored not-a-number) reads as not-a-number, as in a record.
    return sqlite3_value_type(value) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN()
                                                    : sqlite3_value_double(value);
}

void listingStep(sqlite3_context *context, int, sqlite3_value **values)
{
    ListingRun *run = tListingRun;
    if (!run || run->invalidText)
        return;
    VentaListing::Row row;
    row.localId = sqlite3_value_int64(values[0]);
    const std::optional<std::string_view> id = listedText(values[1]);
    const std::optional<std::string_view> buyerName = listedText(values[2]);
    for (const auto &[text, name] : {std::pair{id, "id"}, std::pair{buyerName, "buyerName"}})
        if (text && !QByteArrayView(text->data(), qsizetype(text->size())).isValidUtf8()) {
            run->invalidText = name;
            return;
        }
    row.fechaVentaUs = sqlite3_value_int64(values[3]);
    if (sqlite3_value_type(values[4]) != SQLITE_NULL)
        row.nroFactura = sqlite3_value_int64(values[4]);
    row.sincronizado = sqlite3_value_int64(values[5]) != 0;
    row.totalDolar = listedNumber(values[6]);
    row.tasaBcvUsada = listedNumber(values[7]);
    row.pagoEfectivoDolar = listedNumber(values[8]);
    row.pagoMobileBs = listedNumber(values[9]);
    VentaListing &listing = *run->listing;
    if (!listing.empty()) {
        const VentaListing::Row &last = listing.rows.back();
        if (row.fechaVentaUs > last.fechaVentaUs ||
            (row.fechaVentaUs == last.fechaVentaUs && row.localId < last.localId))
            run->unordered = true;
    }
    listing.append(row, id.value_or(std::string_view()), buyerName);
    (void)context;
}

void listingFinal(sqlite3_context *context) { sqlite3_result_null(context); }

} // namespace

class StoreConnection {
    struct Cached {
        sqlite3_stmt *stmt = nullptr;
        bool busy = false;
        size_t rows = 0; // the rows its last run gave, for the next run's reservation
    };

public:
    // A statement's shape, for the statements whose text follows from it (a query's kind,
    // collection, conditions, order, limit): found by these words, the text is built only when
    // the statement is first prepared. Words past `size` are 0.
    struct Shape {
        static constexpr size_t kWords = 16;
        std::array<uintptr_t, kWords> words{};
        size_t size = 0;
        bool full = false; // more words than fit: the statement is found by its text instead
        void add(uintptr_t word)
        {
            if (size == kWords)
                full = true;
            else
                words[size++] = word;
        }
        bool operator<(const Shape &other) const { return words < other.words; }
    };

    StoreConnection(QString name, sqlite3 *db) : _name(std::move(name)), _db(db) {}
    ~StoreConnection() { close(); }
    StoreConnection(const StoreConnection &) = delete;
    StoreConnection &operator=(const StoreConnection &) = delete;

    bool isOpen() const { return _db != nullptr; }
    sqlite3 *db() const
    {
        if (!_db)
            throw ObjectStoreError(QStringLiteral("The store \"%1\" is closed").arg(_name));
        return _db;
    }
    void close()
    {
        if (!_db)
            return;
        for (auto &[sql, cached] : _cache)
            sqlite3_finalize(cached.stmt);
        for (auto &[sql, cached] : _fixed)
            sqlite3_finalize(cached.stmt);
        for (auto &[shape, cached] : _shaped)
            sqlite3_finalize(cached.stmt);
        _cache.clear();
        _fixed.clear();
        _shaped.clear();
        sqlite3_close_v2(_db);
        _db = nullptr;
        _depth = 0;
        walIndexMapped = false;
        walIndexSeenValid = false;
    }
    void exec(const char *sql, const char *what)
    {
        if (sqlite3_exec(db(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throwSqlite(_db, what);
    }

    // A prepared statement taken from the cache, reset and unbound when it is given back. A
    // statement whose text is a static (the write paths') is found by the text's address, and a
    // query's by its shape, so their text is neither built nor compared again.
    class Statement {
    public:
        Statement(StoreConnection &connection, const QByteArray &sql) : _connection(connection)
        {
            connection.db();
            auto it = connection._cache.find(sql);
            if (it == connection._cache.end())
                it = connection._cache.emplace(sql, Cached{}).first;
            take(it->second, [&] { return sql; });
        }
        Statement(StoreConnection &connection, const QByteArray *staticSql) : _connection(connection)
        {
            connection.db();
            take(connection._fixed[staticSql], [&] { return *staticSql; });
        }
        // `sql()` gives the statement's text; it is called only when a statement is prepared.
        template <typename Sql>
        Statement(StoreConnection &connection, const Shape &shape, Sql &&sql) : _connection(connection)
        {
            connection.db();
            if (!shape.full) {
                take(connection._shaped[shape], sql);
                return;
            }
            const QByteArray text = sql();
            auto it = connection._cache.find(text);
            if (it == connection._cache.end())
                it = connection._cache.emplace(text, Cached{}).first;
            take(it->second, [&] { return text; });
        }
        ~Statement()
        {
            if (!_stmt)
                return;
            if (_cached) {
                if (!_connection._db)
                    return; // finalized when the store was closed
                sqlite3_reset(_stmt);
                sqlite3_clear_bindings(_stmt);
                _cached->busy = false;
            } else {
                sqlite3_finalize(_stmt);
            }
        }
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;

        void bindNull(int i) { check(sqlite3_bind_null(_stmt, i)); }
        void bindInt(int i, int64_t v) { check(sqlite3_bind_int64(_stmt, i, v)); }
        void bindDouble(int i, double v) { check(sqlite3_bind_double(_stmt, i, v)); }
        void bindText(int i, const QString &v)
        {
            const QByteArray utf8 = v.toUtf8();
            check(sqlite3_bind_text64(_stmt, i, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                                      SQLITE_UTF8));
        }
        // An empty text as the empty text, not NULL (which a null pointer would bind).
        void bindUtf8(int i, QByteArrayView utf8)
        {
            check(sqlite3_bind_text64(_stmt, i, utf8.isEmpty() ? "" : utf8.data(), sqlite3_uint64(utf8.size()),
                                      SQLITE_TRANSIENT, SQLITE_UTF8));
        }
        void bindOptionalInt(int i, const std::optional<int64_t> &v) { v ? bindInt(i, *v) : bindNull(i); }
        // Runs one step; true while a row is there.
        bool step()
        {
            const int rc = sqlite3_step(_stmt);
            if (rc == SQLITE_ROW)
                return true;
            if (rc == SQLITE_DONE)
                return false;
            throwSqlite(_connection._db, "running a statement");
        }
        // Runs one step and gives SQLite's code (SQLITE_ROW, SQLITE_DONE or the failure), throwing
        // nothing: for a caller that takes one failure in its stride.
        int stepCode() { return sqlite3_step(_stmt); }
        sqlite3_stmt *handle() const { return _stmt; }
        // The rows the cached statement's last run gave (0 for a statement of its own), and
        // what to tell the next run.
        size_t lastRows() const { return _cached ? _cached->rows : 0; }
        void setLastRows(size_t rows)
        {
            if (_cached)
                _cached->rows = rows;
        }

    private:
        // Uses the cached statement unless it is in use (a statement run inside another's
        // loop), in which case a statement of its own is prepared and finalized afterwards.
        template <typename Sql> void take(Cached &cached, Sql &&sqlText)
        {
            if (cached.stmt && !cached.busy) {
                _stmt = cached.stmt;
                _cached = &cached;
                _cached->busy = true;
                return;
            }
            const bool cache = !cached.stmt;
            const QByteArray sql = sqlText();
            if (sqlite3_prepare_v3(_connection._db, sql.constData(), int(sql.size()),
                                   cache ? SQLITE_PREPARE_PERSISTENT : 0, &_stmt, nullptr) != SQLITE_OK)
                throwSqlite(_connection._db, "preparing a statement");
            if (cache) {
                cached = Cached{_stmt, true, 0};
                _cached = &cached;
            }
        }
        void check(int rc)
        {
            if (rc != SQLITE_OK)
                throwSqlite(_connection._db, "binding a value");
        }
        StoreConnection &_connection;
        sqlite3_stmt *_stmt = nullptr;
        Cached *_cached = nullptr;
    };

    int &depth() { return _depth; }
    const QString &name() const { return _name; }
    // The store ids of the records of one collection written through this connection (rolled
    // back or not), in order; kEvery for a write whose rows are not known (a clear, a replaced
    // duplicate). Entry i is change number base + i; the oldest half goes when it grows long.
    struct ChangeLog {
        static constexpr int64_t kEvery = -1;
        static constexpr size_t kLimit = 1 << 16;
        std::vector<int64_t> entries;
        uint64_t base = 0;
        uint64_t end() const { return base + entries.size(); }
        void note(int64_t localId)
        {
            if (entries.size() >= kLimit) {
                const size_t dropped = kLimit / 2;
                entries.erase(entries.begin(), entries.begin() + std::ptrdiff_t(dropped));
                base += dropped;
            }
            entries.push_back(localId);
        }
    };
    static constexpr int64_t kEveryProducto = ChangeLog::kEvery;
    static constexpr int64_t kEveryVenta = ChangeLog::kEvery;
    ChangeLog productoLog;
    ChangeLog ventaLog;
    // The shared wal-index header as it stood just before a data_version read that began its own
    // read transaction, and the value read (dataVersion() below).
    static constexpr size_t kWalIndexHeaderBytes = 96; // both copies of the header
    std::array<unsigned char, kWalIndexHeaderBytes> walIndexSeen{};
    bool walIndexSeenValid = false;
    bool walMode = false;        // the journal is the write-ahead log
    bool walIndexMapped = false; // a data_version read has run, so the WAL index is mapped
    uint64_t dataVersionSeen = 0;
    void noteProducto(int64_t localId) { productoLog.note(localId); }
    void noteVenta(int64_t localId) { ventaLog.note(localId); }

private:
    QString _name;
    sqlite3 *_db;
    // All node-based: the entries keep their address.
    std::map<QByteArray, Cached> _cache;
    std::unordered_map<const QByteArray *, Cached> _fixed;
    std::map<Shape, Cached> _shaped;
    int _depth = 0; // open write transactions (1) and savepoints inside it (2, 3, ...)
};

using Statement = StoreConnection::Statement;

// ---------------------------------------------------------------------------------------------
// Write transactions.

WriteTransaction::WriteTransaction(std::shared_ptr<StoreConnection> connection) : _connection(std::move(connection))
{
    const int depth = _connection->depth();
    if (depth == 0)
        _connection->exec("BEGIN IMMEDIATE", "beginning a write transaction");
    else
        _connection->exec(QByteArray("SAVEPOINT s" + QByteArray::number(depth)).constData(), "opening a savepoint");
    _depth = ++_connection->depth();
}

void WriteTransaction::commit()
{
    if (_done)
        return;
    if (_depth == 1)
        _connection->exec("COMMIT", "committing a write transaction");
    else
        _connection->exec(QByteArray("RELEASE s" + QByteArray::number(_depth - 1)).constData(),
                          "releasing a savepoint");
    _done = true;
    --_connection->depth();
}

WriteTransaction::~WriteTransaction()
{
    if (_done || !_connection->isOpen())
        return;
    sqlite3 *db = _connection->db();
    // SQLite may already have rolled the whole transaction back itself (a full disk, for one).
    if (!sqlite3_get_autocommit(db)) {
        if (_depth == 1) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            const QByteArray savepoint = "s" + QByteArray::number(_depth - 1);
            sqlite3_exec(db, QByteArray("ROLLBACK TO " + savepoint + "; RELEASE " + savepoint).constData(), nullptr,
                         nullptr, nullptr);
        }
    }
    --_connection->depth();
}

// ---------------------------------------------------------------------------------------------
// The schemas: one table per record type, one column per field (every field but localId), in
// name order.

namespace {

template <typename T>
using MemberPtr =
    std::variant<QString T::*, std::optional<QString> T::*, int64_t T::*, std::optional<int64_t> T::*, double T::*,
                 bool T::*, DateTime T::*, std::optional<DateTime> T::*, std::optional<ItemsJson> T::*>;

template <typename T> struct Property {
    const char *name;
    MemberPtr<T> member;
    bool shared = false; // a text many records hold alike (a sale's buyer, a product's category)
};

struct Index {
    const char *property;
    bool unique;
    bool replace;                // for a unique index: a put deletes the other record instead of failing
    const char *order = nullptr; // the indexed columns when not just the property, in SQL
};

template <typename T> struct Schema;

template <> struct Schema<Producto> {
    static constexpr const char *table = "Producto";
    static inline const std::vector<Property<Producto>> properties = {
        {"alertaMinima", &Producto::alertaMinima},
        {"categoria", &Producto::categoria, true},
        {"codigoBarras", &Producto::codigoBarras},
        {"costoBulto", &Producto::costoBulto},
        {"divisaCosto", &Producto::divisaCosto, true},
        {"exentoIva", &Producto::exentoIva},
        {"gananciaDetal", &Producto::gananciaDetal},
        {"gananciaMayor", &Producto::gananciaMayor},
        {"id", &Producto::id},
        {"ingresoCostoTipo", &Producto::ingresoCostoTipo, true},
        {"nombre", &Producto::nombre},
        {"precioCompra", &Producto::precioCompra},
        {"precioDolar", &Producto::precioDolar},
        {"precioMayorDolar", &Producto::precioMayorDolar},
        {"sincronizado", &Producto::sincronizado},
        {"stockLocal", &Producto::stockLocal},
        {"unidadesPorBulto", &Producto::unidadesPorBulto},
    };
    static inline const std::vector<Index> indexes = {{"id", true, true}, {"codigoBarras", true, false}};
};

template <> struct Schema<Venta> {
    static constexpr const char *table = "Venta";
    static inline const std::vector<Property<Venta>> properties = {
        {"buyerName", &Venta::buyerName, true},
        {"buyerPhone", &Venta::buyerPhone, true},
        {"buyerRif", &Venta::buyerRif, true},
        {"esFiado", &Venta::esFiado},
        {"fechaSaldo", &Venta::fechaSaldo},
        {"fechaVenta", &Venta::fechaVenta},
        {"fiadoSaldado", &Venta::fiadoSaldado},
        {"id", &Venta::id},
        {"itemsJson", &Venta::itemsJson},
        {"nroFactura", &Venta::nroFactura},
        {"pagoEfectivoDolar", &Venta::pagoEfectivoDolar},
        {"pagoMobileBs", &Venta::pagoMobileBs},
        {"sincronizado", &Venta::sincronizado},
        {"tasaBcvUsada", &Venta::tasaBcvUsada},
        {"totalDolar", &Venta::totalDolar},
        {"vueltoBs", &Venta::vueltoBs},
    };
    // fechaVenta newest first, ties by ascending store id: the order of the sales lists, so they
    // and the date ranges walk the index instead of sorting.
    static inline const std::vector<Index> indexes = {
        {"id", true, true},
        {"fechaVenta", false, false, "\"fechaVenta\" DESC, localId"},
        {"sincronizado", false, false},
        {"esFiado", false, false},
        {"fiadoSaldado", false, false},
        {"buyerRif", false, false, "\"buyerRif\", \"fechaVenta\" DESC, localId"}};
};

template <> struct Schema<CierreCaja> {
    static constexpr const char *table = "CierreCaja";
    static inline const std::vector<Property<CierreCaja>> properties = {
        {"esperadoEfectivoBs", &CierreCaja::esperadoEfectivoBs},
        {"esperadoEfectivoUsd", &CierreCaja::esperadoEfectivoUsd},
        {"esperadoPagoMovilBs", &CierreCaja::esperadoPagoMovilBs},
        {"facturaFinal", &CierreCaja::facturaFinal},
        {"facturaInicial", &CierreCaja::facturaInicial},
        {"fechaCierre", &CierreCaja::fechaCierre},
        {"fondoEfectivoBs", &CierreCaja::fondoEfectivoBs},
        {"fondoEfectivoUsd", &CierreCaja::fondoEfectivoUsd},
        {"observaciones", &CierreCaja::observaciones},
        {"realEfectivoBs", &CierreCaja::realEfectivoBs},
        {"realEfectivoUsd", &CierreCaja::realEfectivoUsd},
        {"realPagoMovilBs", &CierreCaja::realPagoMovilBs},
        {"totalVendidoUsd", &CierreCaja::totalVendidoUsd},
        {"totalVueltoBs", &CierreCaja::totalVueltoBs},
    };
    static inline const std::vector<Index> indexes = {};
};

template <> struct Schema<Cliente> {
    static constexpr const char *table = "Cliente";
    static inline const std::vector<Property<Cliente>> properties = {
        {"cedulaRif", &Cliente::cedulaRif},
        {"direccion", &Cliente::direccion},
        {"fechaRegistro", &Cliente::fechaRegistro},
        {"id", &Cliente::id},
        {"nombre", &Cliente::nombre},
        {"telefono", &Cliente::telefono},
    };
    static inline const std::vector<Index> indexes = {{"id", true, true}, {"cedulaRif", true, true}};
};

template <> struct Schema<Proveedor> {
    static constexpr const char *table = "Proveedor";
    static inline const std::vector<Property<Proveedor>> properties = {
        {"contactoNombre", &Proveedor::contactoNombre},
        {"direccion", &Proveedor::direccion},
        {"email", &Proveedor::email},
        {"fechaRegistro", &Proveedor::fechaRegistro},
        {"id", &Proveedor::id},
        {"nombre", &Proveedor::nombre},
        {"notas", &Proveedor::notas},
        {"rif", &Proveedor::rif},
        {"telefono", &Proveedor::telefono},
    };
    static inline const std::vector<Index> indexes = {{"id", true, true}, {"rif", true, true}};
};

template <> struct Schema<ProductoEliminado> {
    static constexpr const char *table = "ProductoEliminado";
    static inline const std::vector<Property<ProductoEliminado>> properties = {
        {"id", &ProductoEliminado::id},
        {"sincronizado", &ProductoEliminado::sincronizado},
    };
    static inline const std::vector<Index> indexes = {{"id", true, true}};
};

template <typename> inline constexpr bool kAlwaysFalse = false;

QByteArray quoted(const char *identifier) { return '"' + QByteArray(identifier) + '"'; }

// The column's SQL type and, for the fields that always hold a value, its DEFAULT: the value a
// default-constructed record holds, which is what the field reads as when a record lacks it. So
// a column added to an older table gives its old rows their read-as value.
template <typename T> QByteArray columnDefinition(const Property<T> &property)
{
    static const T defaults{};
    QByteArray definition = quoted(property.name);
    std::visit(
        [&](auto member) {
            using V = std::remove_cvref_t<decltype(defaults.*member)>;
            const V &value = defaults.*member;
            if constexpr (std::is_same_v<V, QString>) {
                definition += " TEXT NOT NULL DEFAULT '" + value.toUtf8().replace('\'', "''") + "'";
            } else if constexpr (std::is_same_v<V, std::optional<QString>> ||
                                 std::is_same_v<V, std::optional<ItemsJson>>) {
                definition += " TEXT";
            } else if constexpr (std::is_same_v<V, int64_t>) {
                definition += " INTEGER NOT NULL DEFAULT " + QByteArray::number(qlonglong(value));
            } else if constexpr (std::is_same_v<V, bool>) {
                definition += QByteArray(" INTEGER NOT NULL DEFAULT ") + (value ? "1" : "0");
            } else if constexpr (std::is_same_v<V, DateTime>) {
                definition +=
                    " INTEGER NOT NULL DEFAULT " + QByteArray::number(qlonglong(value.microsecondsSinceEpoch()));
            } else if constexpr (std::is_same_v<V, std::optional<int64_t>> ||
                                 std::is_same_v<V, std::optional<DateTime>>) {
                definition += " INTEGER";
            } else if constexpr (std::is_same_v<V, double>) {
                // Not-a-number is stored as NULL, so a double column always allows it.
                definition += " REAL";
                if (!std::isnan(value))
                    definition += " DEFAULT " + QByteArray::number(value, 'g', 17);
            } else {
                static_assert(kAlwaysFalse<V>);
            }
        },
        property.member);
    return definition;
}

template <typename T>
void bindProperty(Statement &statement, int parameter, const T &record, const Property<T> &property)
{
    std::visit(
        [&](auto member) {
            using V = std::remove_cvref_t<decltype(record.*member)>;
            const V &value = record.*member;
            if constexpr (std::is_same_v<V, QString>) {
                statement.bindText(parameter, value);
            } else if constexpr (std::is_same_v<V, std::optional<QString>>) {
                value ? statement.bindText(parameter, *value) : statement.bindNull(parameter);
            } else if constexpr (std::is_same_v<V, std::optional<ItemsJson>>) {
                value ? statement.bindUtf8(parameter, value->utf8()) : statement.bindNull(parameter);
            } else if constexpr (std::is_same_v<V, int64_t>) {
                statement.bindInt(parameter, value);
            } else if constexpr (std::is_same_v<V, std::optional<int64_t>>) {
                statement.bindOptionalInt(parameter, value);
            } else if constexpr (std::is_same_v<V, double>) {
                std::isnan(value) ? statement.bindNull(parameter) : statement.bindDouble(parameter, value);
            } else if constexpr (std::is_same_v<V, bool>) {
                statement.bindInt(parameter, value ? 1 : 0);
            } else if constexpr (std::is_same_v<V, DateTime>) {
                statement.bindInt(parameter, value.microsecondsSinceEpoch());
            } else if constexpr (std::is_same_v<V, std::optional<DateTime>>) {
                value ? statement.bindInt(parameter, value->microsecondsSinceEpoch()) : statement.bindNull(parameter);
            } else {
                static_assert(kAlwaysFalse<V>);
            }
        },
        property.member);
}

// Whether `text` is valid UTF-8 (RFC 3629: no overlong form, no surrogate, nothing beyond
// U+10FFFF), as QByteArrayView::isValidUtf8 decides, and in `ascii` whether every byte is below
// 0x80. Runs of ASCII, most of what the store holds, are passed 16 or 8 bytes at a time.
bool validUtf8(QByteArrayView text, bool &ascii)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *const end = s + text.size();
    ascii = true;
    while (s < end) {
#if defined(__SSE2__)
        while (end - s >= 16) {
            const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)));
            if (high) {
                s += __builtin_ctz(unsigned(high));
                break;
            }
            s += 16;
        }
#endif
        while (end - s >= 8) {
            uint64_t word;
            std::memcpy(&word, s, 8);
            if (word & 0x8080808080808080ULL)
                break;
            s += 8;
        }
        if (s == end)
            break;
        const unsigned char c = *s;
        if (c < 0x80) {
            ++s;
            continue;
        }
        ascii = false;
        const auto follows = [&](int i) { return (s[i] & 0xC0) == 0x80; };
        if (c < 0xC2) // a continuation byte, or the lead of an overlong two-byte form
            return false;
        if (c < 0xE0) {
            if (end - s < 2 || !follows(1))
                return false;
            s += 2;
        } else if (c < 0xF0) {
            if (end - s < 3 || !follows(1) || !follows(2) || (c == 0xE0 && s[1] < 0xA0) || (c == 0xED && s[1] > 0x9F))
                return false;
            s += 3;
        } else if (c < 0xF5) {
            if (end - s < 4 || !follows(1) || !follows(2) || !follows(3) || (c == 0xF0 && s[1] < 0x90) ||
                (c == 0xF4 && s[1] > 0x8F))
                return false;
            s += 4;
        } else {
            return false;
        }
    }
    return true;
}

// A column's value as the row holds it: read through its sqlite3_value, one lookup per column
// instead of one per question (type, text, size). The value is unprotected, which only matters
// to a connection shared between threads; the store's is not (SQLITE_OPEN_NOMUTEX, one thread).
// The text's UTF-8 bytes, checked (they last until the row moves on); `ascii` tells whether they
// are all ASCII.
QByteArrayView readUtf8(sqlite3_value *value, const char *table, const char *property, bool &ascii)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
    const int size = sqlite3_value_bytes(value);
    const QByteArrayView utf8(bytes, size);
    if (!validUtf8(utf8, ascii))
        throw FormatException(
            QStringLiteral("Invalid UTF-8 in the stored %1.%2").arg(QLatin1String(table), QLatin1String(property)));
    return utf8;
}

QString readText(sqlite3_value *value, const char *table, const char *property)
{
    // Checked first: fromUtf8 would replace what is malformed. A leading BOM is content.
    bool ascii = false;
    const QByteArrayView utf8 = readUtf8(value, table, property, ascii);
    return ascii ? QString::fromLatin1(utf8) : textOfUtf8(utf8);
}

// The last text read from each shared column (Property::shared) of a run of reads: a record that
// holds the same bytes shares that QString (implicitly, as any copy does) instead of converting
// its own, which saves an allocation and a conversion for each of the many sales sold to no one
// in particular and each product of a common category. The run's sale lines share blocks too.
template <typename T> class SharedTexts {
public:
    // The text of `value`, the column of property `property`.
    QString read(sqlite3_value *value, size_t property)
    {
        Last &last = _last[property];
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
        const size_t size = size_t(sqlite3_value_bytes(value));
        if (last.read && last.utf8.size() == size && std::memcmp(last.utf8.data(), bytes, size) == 0)
            return last.text;
        last.text = readText(value, Schema<T>::table, Schema<T>::properties[property].name);
        last.utf8.assign(bytes, size);
        last.read = true;
        return last.text;
    }

    // The sale lines of one more record of the run, in the run's shared blocks.
    ItemsJson lines(QByteArrayView utf8) { return _lines.add(utf8); }

private:
    struct Last {
        std::string utf8;
        QString text;
        bool read = false;
    };
    std::vector<Last> _last = std::vector<Last>(Schema<T>::properties.size());
    ItemsJsonBlocks _lines;
};

// Reads column `column` into the record's field; a NULL column (and a NaN double) leaves the
// field as it is, holding its read-as value. `shared`, when given, serves the shared texts.
template <typename T>
void readProperty(sqlite3_stmt *stmt, int column, T &record, const Property<T> &property,
                  SharedTexts<T> *shared = nullptr, size_t number = 0)
{
    sqlite3_value *value = sqlite3_column_value(stmt, column);
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return;
    std::visit(
        [&](auto member) {
            using V = std::remove_cvref_t<decltype(record.*member)>;
            V &field = record.*member;
            if constexpr (std::is_same_v<V, QString> || std::is_same_v<V, std::optional<QString>>) {
                field = shared && property.shared ? shared->read(value, number)
                                                  : readText(value, Schema<T>::table, property.name);
            } else if constexpr (std::is_same_v<V, std::optional<ItemsJson>>) {
                bool ascii = false;
                const QByteArrayView utf8 = readUtf8(value, Schema<T>::table, property.name, ascii);
                field = shared ? shared->lines(utf8) : ItemsJson::fromValidUtf8(utf8);
            } else if constexpr (std::is_same_v<V, int64_t> || std::is_same_v<V, std::optional<int64_t>>) {
                field = sqlite3_value_int64(value);
            } else if constexpr (std::is_same_v<V, double>) {
                const double number = sqlite3_value_double(value);
                if (!std::isnan(number))
                    field = number;
            } else if constexpr (std::is_same_v<V, bool>) {
                field = sqlite3_value_int64(value) != 0;
            } else if constexpr (std::is_same_v<V, DateTime> || std::is_same_v<V, std::optional<DateTime>>) {
                field = DateTime::fromMicrosecondsSinceEpoch(sqlite3_value_int64(value), false);
            } else {
                static_assert(kAlwaysFalse<V>);
            }
        },
        property.member);
}

template <typename T> int propertyNumber(const char *name)
{
    const auto &properties = Schema<T>::properties;
    for (size_t i = 0; i < properties.size(); ++i)
        if (qstrcmp(properties[i].name, name) == 0)
            return int(i);
    return -1;
}

template <typename T> QByteArray columnList()
{
    QByteArray list;
    for (const auto &property : Schema<T>::properties) {
        if (!list.isEmpty())
            list += ", ";
        list += quoted(property.name);
    }
    return list;
}

// The columns of T, or of T but `blank`, which is not read: its field keeps its default.
template <typename T> QByteArray selectSql(const char *blank = nullptr)
{
    QByteArray list;
    for (const auto &property : Schema<T>::properties) {
        if (!list.isEmpty())
            list += ", ";
        list += blank && qstrcmp(property.name, blank) == 0 ? QByteArray("NULL") : quoted(property.name);
    }
    return "SELECT localId, " + list + " FROM " + quoted(Schema<T>::table);
}

// Reads the row into `record`, a default-constructed record; `shared`, when given, holds the
// shared texts of the rows read before it.
template <typename T> void readInto(sqlite3_stmt *stmt, T &record, SharedTexts<T> *shared = nullptr)
{
    record.localId = sqlite3_column_int64(stmt, 0);
    const auto &properties = Schema<T>::properties;
    for (size_t i = 0; i < properties.size(); ++i)
        readProperty(stmt, int(i) + 1, record, properties[i], shared, i);
}

template <typename T> T readRecord(sqlite3_stmt *stmt)
{
    T record{};
    readInto(stmt, record);
    return record;
}

template <typename T> QByteArray indexName(const Index &index)
{
    QByteArray name = QByteArray(Schema<T>::table) + "_" + index.property;
    if (index.order)
        name += "_sorted";
    return name;
}

// Brings one table to the current form: creates it, adds the columns an older file lacks and
// creates the missing indexes.
template <typename T> void ensureTable(StoreConnection &connection)
{
    const QByteArray table = quoted(Schema<T>::table);
    QByteArray create = "CREATE TABLE IF NOT EXISTS " + table + " (localId INTEGER PRIMARY KEY AUTOINCREMENT";
    for (const auto &property : Schema<T>::properties)
        create += ", " + columnDefinition(property);
    create += ")";
    connection.exec(create.constData(), "creating a table");

    QList<QByteArray> existing;
    {
        Statement info(connection, "SELECT name FROM pragma_table_info(?)");
        info.bindText(1, QString::fromLatin1(Schema<T>::table));
        while (info.step())
            existing.append(reinterpret_cast<const char *>(sqlite3_column_text(info.handle(), 0)));
    }
    for (const auto &property : Schema<T>::properties) {
        if (existing.contains(QByteArray(property.name)))
            continue;
        const QByteArray alter = "ALTER TABLE " + table + " ADD COLUMN " + columnDefinition(property);
        connection.exec(alter.constData(), "adding a column");
    }
    for (const Index &index : Schema<T>::indexes) {
        const QByteArray sql = QByteArray("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
                               quoted(indexName<T>(index).constData()) + " ON " + table + " (" +
                               (index.order ? QByteArray(index.order) : quoted(index.property)) + ")";
        connection.exec(sql.constData(), "creating an index");
    }
}

// The unsynced sales' count, kept by the store file itself: one row that triggers on the sales
// table move with every insert, delete and change of `sincronizado`, whichever connection (or
// build) writes. The store's own writes never use REPLACE (whose implicit delete fires no
// trigger unless recursive_triggers is on, as it is on the store's connection).
constexpr const char *kUnsyncedVentasSchema[] = {
    "CREATE TABLE IF NOT EXISTS \"VentaSinSincronizar\" (id INTEGER PRIMARY KEY CHECK (id = 1), n INTEGER NOT NULL)",
    "CREATE TRIGGER IF NOT EXISTS \"VentaSinSincronizar_insert\" AFTER INSERT ON \"Venta\" "
    "WHEN NEW.\"sincronizado\" IS 0 BEGIN UPDATE \"VentaSinSincronizar\" SET n = n + 1; END",
    "CREATE TRIGGER IF NOT EXISTS \"VentaSinSincronizar_delete\" AFTER DELETE ON \"Venta\" "
    "WHEN OLD.\"sincronizado\" IS 0 BEGIN UPDATE \"VentaSinSincronizar\" SET n = n - 1; END",
    "CREATE TRIGGER IF NOT EXISTS \"VentaSinSincronizar_update\" AFTER UPDATE OF \"sincronizado\" ON \"Venta\" "
    "WHEN (OLD.\"sincronizado\" IS 0) <> (NEW.\"sincronizado\" IS 0) BEGIN UPDATE \"VentaSinSincronizar\" "
    "SET n = n + (NEW.\"sincronizado\" IS 0) - (OLD.\"sincronizado\" IS 0); END",
};

// Creates the count and its triggers where the file lacks any of them (a file of an older
// version) or its row, and then counts the unsynced sales once, in the open's transaction.
void ensureUnsyncedVentasCount(StoreConnection &connection)
{
    {
        Statement present(connection, "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('VentaSinSincronizar', "
                                      "'VentaSinSincronizar_insert', 'VentaSinSincronizar_delete', "
                                      "'VentaSinSincronizar_update')");
        present.step();
        if (sqlite3_column_int(present.handle(), 0) == int(std::size(kUnsyncedVentasSchema))) {
            Statement row(connection, "SELECT COUNT(*) FROM \"VentaSinSincronizar\"");
            row.step();
            if (sqlite3_column_int(row.handle(), 0) == 1)
                return;
        }
    }
    for (const char *sql : kUnsyncedVentasSchema)
        connection.exec(sql, "creating the unsynced sales' count");
    connection.exec("DELETE FROM \"VentaSinSincronizar\"; INSERT INTO \"VentaSinSincronizar\" (id, n) "
                    "SELECT 1, COUNT(*) FROM \"Venta\" WHERE \"sincronizado\" = 0",
                    "counting the unsynced sales");
}

// The texts of a collection's write statements, built once. Parameters are numbered: ?N holds
// property N-1 and the one after the last property holds the store id, so every statement
// binds the same way.
template <typename T> struct WriteSql {
    struct Probe {
        int property;
        QByteArray sql;
    };
    std::vector<Probe> replaceDeletes; // unique with replace: the other record goes
    std::vector<Probe> refuseChecks;   // unique without replace: another record refuses the put
    std::vector<int> indexed;          // the properties some index holds
    QByteArray readIndexed;            // their stored values, by store id
    std::vector<QByteArray> updates;   // by the set of indexed properties that change (bit i: indexed[i])
    QByteArray insert;
    QByteArray insertWithId;
    QByteArray remove;

    static const WriteSql &get()
    {
        static const WriteSql sql;
        return sql;
    }

private:
    WriteSql()
    {
        const auto &properties = Schema<T>::properties;
        const QByteArray table = quoted(Schema<T>::table);
        const QByteArray idParameter = "?" + QByteArray::number(qsizetype(properties.size()) + 1);
        auto parameter = [](int number) { return "?" + QByteArray::number(number + 1); };
        for (const Index &index : Schema<T>::indexes) {
            const int number = propertyNumber<T>(index.property);
            if (std::find(indexed.begin(), indexed.end(), number) == indexed.end())
                indexed.push_back(number);
            if (index.order) // the other columns of a sorted index: fechaVenta, localId
                for (const auto &property : properties)
                    if (QByteArray(index.order).contains(quoted(property.name)) &&
                        std::find(indexed.begin(), indexed.end(), propertyNumber<T>(property.name)) == indexed.end())
                        indexed.push_back(propertyNumber<T>(property.name));
            if (!index.unique)
                continue;
            const QByteArray where =
                " WHERE " + quoted(index.property) + " = " + parameter(number) + " AND localId IS NOT " + idParameter;
            if (index.replace)
                replaceDeletes.push_back({number, "DELETE FROM " + table + where});
            else
                refuseChecks.push_back({number, "SELECT localId FROM " + table + where + " LIMIT 1"});
        }
        readIndexed = "SELECT ";
        for (size_t i = 0; i < indexed.size(); ++i)
            readIndexed += (i ? ", " : "") + quoted(properties[indexed[i]].name);
        readIndexed += " FROM " + table + " WHERE localId = " + idParameter;
        for (unsigned mask = 0; mask < (1u << indexed.size()); ++mask) {
            QByteArray update = "UPDATE " + table + " SET ";
            bool first = true;
            for (size_t i = 0; i < properties.size(); ++i) {
                const auto at = std::find(indexed.begin(), indexed.end(), int(i));
                if (at != indexed.end() && !(mask & (1u << (at - indexed.begin()))))
                    continue;
                update += (first ? "" : ", ") + quoted(properties[i].name) + " = " + parameter(int(i));
                first = false;
            }
            updates.push_back(update + " WHERE localId = " + idParameter);
        }
        QByteArray values;
        for (size_t i = 0; i < properties.size(); ++i)
            values += (i ? ", " : "") + parameter(int(i));
        insert = "INSERT INTO " + table + " (" + columnList<T>() + ") VALUES (" + values + ")";
        insertWithId =
            "INSERT INTO " + table + " (" + columnList<T>() + ", localId) VALUES (" + values + ", " + idParameter + ")";
        remove = "DELETE FROM " + table + " WHERE localId = ?";
    }
};

// Binds every property and, where the statement takes it, the store id, in the numbering of
// WriteSql.
template <typename T> void bindRecord(Statement &statement, const T &record)
{
    const auto &properties = Schema<T>::properties;
    for (size_t i = 0; i < properties.size(); ++i)
        bindProperty(statement, int(i) + 1, record, properties[i]);
    if (sqlite3_bind_parameter_count(statement.handle()) > int(properties.size()))
        statement.bindOptionalInt(int(properties.size()) + 1, record.localId);
}

// Whether the stored column holds what the record's property would store.
template <typename T> bool storedAs(sqlite3_stmt *stmt, int column, const T &record, const Property<T> &property)
{
    const int type = sqlite3_column_type(stmt, column);
    return std::visit(
        [&](auto member) {
            using V = std::remove_cvref_t<decltype(record.*member)>;
            const V &value = record.*member;
            auto sameText = [&](const QString &text) {
                if (type != SQLITE_TEXT)
                    return false;
                const QByteArray utf8 = text.toUtf8();
                const auto *bytes = sqlite3_column_text(stmt, column);
                return sqlite3_column_bytes(stmt, column) == utf8.size() &&
                       std::memcmp(bytes, utf8.constData(), size_t(utf8.size())) == 0;
            };
            auto sameInt = [&](int64_t v) { return type == SQLITE_INTEGER && sqlite3_column_int64(stmt, column) == v; };
            if constexpr (std::is_same_v<V, QString>) {
                return sameText(value);
            } else if constexpr (std::is_same_v<V, std::optional<QString>>) {
                return value ? sameText(*value) : type == SQLITE_NULL;
            } else if constexpr (std::is_same_v<V, int64_t>) {
                return sameInt(value);
            } else if constexpr (std::is_same_v<V, std::optional<int64_t>>) {
                return value ? sameInt(*value) : type == SQLITE_NULL;
            } else if constexpr (std::is_same_v<V, bool>) {
                return sameInt(value ? 1 : 0);
            } else if constexpr (std::is_same_v<V, DateTime>) {
                return sameInt(value.microsecondsSinceEpoch());
            } else if constexpr (std::is_same_v<V, std::optional<DateTime>>) {
                return value ? sameInt(value->microsecondsSinceEpoch()) : type == SQLITE_NULL;
            } else {
                return false; // a double is never indexed: always written
            }
        },
        property.member);
}

// Writes the record's row: an update of the row with its store id, leaving out the indexed
// columns that keep their value (so their index entries stay as they are), or an insert.
template <typename T> void insertOrUpdate(StoreConnection &connection, const T &record)
{
    const WriteSql<T> &sql = WriteSql<T>::get();
    const auto &properties = Schema<T>::properties;
    if (record.localId) {
        std::optional<unsigned> changed;
        {
            Statement read(connection, &sql.readIndexed);
            read.bindInt(int(properties.size()) + 1, *record.localId);
            if (read.step()) {
                changed = 0;
                for (size_t i = 0; i < sql.indexed.size(); ++i)
                    if (!storedAs(read.handle(), int(i), record, properties[sql.indexed[i]]))
                        *changed |= 1u << i;
            }
        }
        if (changed) {
            Statement update(connection, &sql.updates[*changed]);
            bindRecord(update, record);
            update.step();
            return;
        }
    }
    Statement insert(connection, record.localId ? &sql.insertWithId : &sql.insert);
    bindRecord(insert, record);
    insert.step();
}

// A put as one part of an open write transaction, with no savepoint of its own.
template <typename T> int64_t putRecord(StoreConnection &connection, T &record)
{
    const WriteSql<T> &sql = WriteSql<T>::get();
    const auto &properties = Schema<T>::properties;
    // A record without a store id is nearly always new: its insert is tried first, and the unique
    // indexes are probed only when one of them refuses it (the refused insert leaves nothing).
    // An insert that succeeds met no record holding its unique values, so the probes would have
    // found none.
    if (!record.localId) {
        Statement insert(connection, &sql.insert);
        bindRecord(insert, record);
        const int rc = insert.stepCode();
        if (rc == SQLITE_DONE) {
            const int64_t localId = sqlite3_last_insert_rowid(connection.db());
            if constexpr (std::is_same_v<T, Producto>)
                connection.noteProducto(localId);
            if constexpr (std::is_same_v<T, Venta>)
                connection.noteVenta(localId);
            return localId;
        }
        if (rc != SQLITE_CONSTRAINT_UNIQUE)
            throwSqlite(connection.db(), "running a statement");
    }
    // Unique with replace first, so that a record which holds both this id and this barcode is
    // replaced; then unique without replace: a barcode that some other product still holds
    // refuses the put, and the enclosing transaction undoes the deletions above.
    for (const auto &probe : sql.replaceDeletes) {
        Statement remove(connection, &probe.sql);
        bindProperty(remove, probe.property + 1, record, properties[probe.property]);
        remove.bindOptionalInt(int(properties.size()) + 1, record.localId);
        remove.step();
        if (sqlite3_changes(connection.db()) > 0) {
            if constexpr (std::is_same_v<T, Producto>)
                connection.noteProducto(StoreConnection::kEveryProducto);
            if constexpr (std::is_same_v<T, Venta>)
                connection.noteVenta(StoreConnection::kEveryVenta);
        }
    }
    for (const auto &probe : sql.refuseChecks) {
        Statement other(connection, &probe.sql);
        bindProperty(other, probe.property + 1, record, properties[probe.property]);
        other.bindOptionalInt(int(properties.size()) + 1, record.localId);
        if (other.step()) {
            QString value;
            std::visit(
                [&](auto member) {
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(record.*member)>, QString>)
                        value = record.*member;
                },
                properties[probe.property].member);
            throw UniqueViolationError(
                QStringLiteral("Unique index violated: another %1 has %2 \"%3\"")
                    .arg(QLatin1String(Schema<T>::table), QLatin1String(properties[probe.property].name), value));
        }
    }
    insertOrUpdate(connection, record);
    const int64_t localId = record.localId ? *record.localId : sqlite3_last_insert_rowid(connection.db());
    if constexpr (std::is_same_v<T, Producto>)
        connection.noteProducto(localId);
    if constexpr (std::is_same_v<T, Venta>)
        connection.noteVenta(localId);
    return localId;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Collections.

template <StoredRecord T> int64_t Collection<T>::put(T &record)
{
    WriteTransaction transaction(_connection);
    const int64_t localId = putRecord(*_connection, record);
    transaction.commit();
    record.localId = localId;
    return localId;
}

template <StoredRecord T> int64_t Collection<T>::putWithin(WriteTransaction &, T &record)
{
    const int64_t localId = putRecord(*_connection, record);
    record.localId = localId;
    return localId;
}

template <StoredRecord T> void Collection<T>::putAll(std::vector<T> &records)
{
    std::vector<T> copies = records; // the caller's records change only when all are stored
    WriteTransaction transaction(_connection);
    for (T &record : copies)
        record.localId = putRecord(*_connection, record);
    transaction.commit();
    records = std::move(copies);
}

template <StoredRecord T>
bool Collection<T>::decrementStock(const QString &id, int64_t cantidad) requires std::same_as<T, Producto>
{
    // The product's store id reaches the change log through a function of the connection's own
    // (RETURNING would cost a temporary table per run, about half the statement's time). Should
    // SQLite call it for a row whose stock then falls short, the log names one product more than
    // changed, which it may.
    static const QByteArray sql = "UPDATE \"Producto\" SET \"stockLocal\" = \"stockLocal\" - ?1, \"sincronizado\" = 0 "
                                  "WHERE \"id\" = ?2 AND \"stockLocal\" >= ?1 AND velnor_producto_written(localId)";
    Statement statement(*_connection, &sql);
    statement.bindInt(1, cantidad);
    statement.bindText(2, id);
    statement.step();
    return sqlite3_changes(_connection->db()) > 0;
}

template <StoredRecord T> bool Collection<T>::setSincronizado(int64_t localId) requires RecordWithSyncFlag<T>
{
    static const QByteArray sql = "UPDATE " + quoted(Schema<T>::table) + " SET \"sincronizado\" = 1 WHERE localId = ?";
    WriteTransaction transaction(_connection);
    Statement statement(*_connection, &sql);
    statement.bindInt(1, localId);
    statement.step();
    const bool changed = sqlite3_changes(_connection->db()) > 0;
    if constexpr (std::is_same_v<T, Producto>)
        _connection->noteProducto(localId);
    if constexpr (std::is_same_v<T, Venta>)
        _connection->noteVenta(localId);
    transaction.commit();
    return changed;
}

template <StoredRecord T> int64_t Collection<T>::countUnsynced() const requires std::same_as<T, Venta>
{
    static const QByteArray sql = "SELECT n FROM \"VentaSinSincronizar\"";
    {
        Statement statement(*_connection, &sql);
        if (statement.step())
            return sqlite3_column_int64(statement.handle(), 0);
    }
    // The row is made at open; should something have removed it since, the sales are counted.
    return query().sincronizadoEqualTo(false).count();
}

template <StoredRecord T> std::optional<T> Collection<T>::get(int64_t localId) const
{
    static const QByteArray sql = selectSql<T>() + " WHERE localId = ?";
    Statement statement(*_connection, &sql);
    statement.bindInt(1, localId);
    if (!statement.step())
        return std::nullopt;
    return readRecord<T>(statement.handle());
}

template <StoredRecord T>
std::vector<std::optional<T>> Collection<T>::getByIds(const std::vector<QString> &ids) const requires RecordWithId<T>
{
    // The ids are bound into an IN list of one of a few lengths, a shorter list repeating its last
    // id to fill it: a handful of statements serves every length.
    static constexpr std::array<size_t, 4> kLengths = {8, 32, 128, 512};
    static const std::array<QByteArray, kLengths.size()> sqls = [] {
        std::array<QByteArray, kLengths.size()> texts;
        for (size_t k = 0; k < kLengths.size(); ++k) {
            texts[k] = selectSql<T>() + " WHERE \"id\" IN (?";
            for (size_t i = 1; i < kLengths[k]; ++i)
                texts[k] += ",?";
            texts[k] += ") ORDER BY localId";
        }
        return texts;
    }();
    QHash<QString, T> byId;
    for (size_t from = 0; from < ids.size();) {
        const size_t left = ids.size() - from;
        size_t k = 0;
        while (k + 1 < kLengths.size() && kLengths[k] < left)
            ++k;
        const size_t n = std::min(left, kLengths[k]);
        Statement statement(*_connection, &sqls[k]);
        for (size_t i = 0; i < kLengths[k]; ++i)
            statement.bindText(int(i) + 1, ids[from + std::min(i, n - 1)]);
        while (statement.step()) {
            T record = readRecord<T>(statement.handle());
            if (!byId.contains(record.id))
                byId.insert(record.id, std::move(record));
        }
        from += n;
    }
    std::vector<std::optional<T>> records;
    records.reserve(ids.size());
    for (const QString &id : ids) {
        const auto it = byId.constFind(id);
        records.push_back(it == byId.cend() ? std::nullopt : std::optional<T>(*it));
    }
    return records;
}

template <StoredRecord T>
std::vector<std::optional<T>>
Collection<T>::getStocksByIds(const std::vector<QString> &ids) const requires std::same_as<T, Producto>
{
    // As getByIds, but three columns, and the ids bound from their UTF-8 kept here. A product's id
    // is unique, so each row is the only one of its id and no order is needed.
    static constexpr std::array<size_t, 4> kLengths = {8, 32, 128, 512};
    static const std::array<QByteArray, kLengths.size()> sqls = [] {
        std::array<QByteArray, kLengths.size()> texts;
        for (size_t k = 0; k < kLengths.size(); ++k) {
            texts[k] = "SELECT \"id\", \"nombre\", \"stockLocal\" FROM \"Producto\" WHERE \"id\" IN (?";
            for (size_t i = 1; i < kLengths[k]; ++i)
                texts[k] += ",?";
            texts[k] += ")";
        }
        return texts;
    }();
    std::vector<QByteArray> utf8;
    utf8.reserve(ids.size());
    for (const QString &id : ids)
        utf8.push_back(id.toUtf8());
    std::vector<std::optional<T>> records(ids.size());
    for (size_t from = 0; from < ids.size();) {
        const size_t left = ids.size() - from;
        size_t k = 0;
        while (k + 1 < kLengths.size() && kLengths[k] < left)
            ++k;
        const size_t n = std::min(left, kLengths[k]);
        Statement statement(*_connection, &sqls[k]);
        for (size_t i = 0; i < kLengths[k]; ++i) {
            const QByteArray &id = utf8[from + std::min(i, n - 1)];
            if (sqlite3_bind_text64(statement.handle(), int(i) + 1, id.constData(), sqlite3_uint64(id.size()),
                                    SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
                throwSqlite(_connection->db(), "binding a value");
        }
        while (statement.step()) {
            sqlite3_stmt *stmt = statement.handle();
            const QByteArrayView id(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)),
                                    sqlite3_column_bytes(stmt, 0));
            for (size_t i = from; i < from + n; ++i) {
                if (records[i] || QByteArrayView(utf8[i]) != id)
                    continue;
                T &record = records[i].emplace();
                record.id = ids[i];
                if (sqlite3_column_type(stmt, 1) != SQLITE_NULL)
                    record.nombre = readText(sqlite3_column_value(stmt, 1), Schema<T>::table, "nombre");
                if (sqlite3_column_type(stmt, 2) != SQLITE_NULL)
                    record.stockLocal = sqlite3_column_int64(stmt, 2);
            }
        }
        from += n;
    }
    return records;
}

template <StoredRecord T> bool Collection<T>::remove(int64_t localId) { return removeAll({localId}) > 0; }

template <StoredRecord T> int64_t Collection<T>::removeAll(const std::vector<int64_t> &localIds)
{
    WriteTransaction transaction(_connection);
    int64_t removed = 0;
    for (const int64_t localId : localIds) {
        Statement statement(*_connection, &WriteSql<T>::get().remove);
        statement.bindInt(1, localId);
        statement.step();
        removed += sqlite3_changes(_connection->db());
        if constexpr (std::is_same_v<T, Producto>)
            _connection->noteProducto(localId);
        if constexpr (std::is_same_v<T, Venta>)
            _connection->noteVenta(localId);
    }
    transaction.commit();
    return removed;
}

template <StoredRecord T> void Collection<T>::clear()
{
    WriteTransaction transaction(_connection);
    if constexpr (std::is_same_v<T, Producto>)
        _connection->noteProducto(StoreConnection::kEveryProducto);
    if constexpr (std::is_same_v<T, Venta>)
        _connection->noteVenta(StoreConnection::kEveryVenta);
    Statement statement(*_connection, "DELETE FROM " + quoted(Schema<T>::table));
    statement.step();
    transaction.commit();
}

// ---------------------------------------------------------------------------------------------
// Queries.

namespace {

template <StoredRecord T> QByteArray whereClause(const std::vector<typename Query<T>::Condition> &conditions)
{
    using Op = typename Query<T>::Op;
    QByteArray where;
    for (const auto &condition : conditions) {
        where += where.isEmpty() ? " WHERE " : " AND ";
        where += quoted(condition.column);
        switch (condition.op) {
        case Op::Equal: where += " = ?"; break;
        case Op::Above: where += " > ?"; break;
        case Op::AtLeast: where += " >= ?"; break;
        case Op::Below: where += " < ?"; break;
        case Op::AtMost: where += " <= ?"; break;
        }
    }
    return where;
}

template <StoredRecord T>
void bindConditions(Statement &statement, const std::vector<typename Query<T>::Condition> &conditions)
{
    int parameter = 1;
    for (const auto &condition : conditions) {
        if (const auto *text = std::get_if<QString>(&condition.value))
            statement.bindText(parameter++, *text);
        else
            statement.bindInt(parameter++, std::get<int64_t>(condition.value));
    }
}

template <StoredRecord T> QByteArray orderClause(typename Query<T>::Sort sort, const char *sortColumn)
{
    using Sort = typename Query<T>::Sort;
    switch (sort) {
    case Sort::None: break;
    case Sort::Descending: return " ORDER BY " + quoted(sortColumn) + " DESC, localId";
    case Sort::Nombre: return " ORDER BY " + quoted(sortColumn) + " COLLATE " + kNombreCollation + ", localId";
    }
    return " ORDER BY localId";
}

template <StoredRecord T>
QByteArray querySql(const std::vector<typename Query<T>::Condition> &conditions, typename Query<T>::Sort sort,
                    const char *sortColumn, int64_t limit, const char *blank)
{
    QByteArray sql = selectSql<T>(blank) + whereClause<T>(conditions) + orderClause<T>(sort, sortColumn);
    if (limit >= 0)
        sql += " LIMIT ?";
    return sql;
}

// What a query's statement is for; with the query's parts it makes the statement's shape.
enum class QueryKind : uintptr_t { records = 1, count, sum, max, categorias, stockFigures, listing };

template <StoredRecord T>
StoreConnection::Shape queryShape(QueryKind kind, const std::vector<typename Query<T>::Condition> &conditions,
                                  typename Query<T>::Sort sort = {}, const char *sortColumn = nullptr,
                                  bool limited = false, const char *blank = nullptr)
{
    // The columns are the literals of Query's blocks: one address per column and block.
    StoreConnection::Shape shape;
    shape.add(uintptr_t(kind));
    shape.add(reinterpret_cast<uintptr_t>(Schema<T>::table));
    shape.add(uintptr_t(sort));
    shape.add(reinterpret_cast<uintptr_t>(sortColumn));
    shape.add(uintptr_t(limited));
    shape.add(reinterpret_cast<uintptr_t>(blank));
    for (const auto &condition : conditions) {
        shape.add(reinterpret_cast<uintptr_t>(condition.column));
        shape.add(uintptr_t(condition.op));
    }
    return shape;
}

// The query's statement, prepared (found by the query's shape) and bound, at most `limit` records
// (none when negative), handed to `run`.
template <StoredRecord T, typename Run>
auto withRecords(StoreConnection &connection, const std::vector<typename Query<T>::Condition> &conditions,
                 typename Query<T>::Sort sort, const char *sortColumn, int64_t limit, const char *blank, Run &&run)
{
    Statement statement(connection, queryShape<T>(QueryKind::records, conditions, sort, sortColumn, limit >= 0, blank),
                        [&] { return querySql<T>(conditions, sort, sortColumn, limit, blank); });
    bindConditions<T>(statement, conditions);
    if (limit >= 0)
        statement.bindInt(int(conditions.size()) + 1, limit);
    return run(statement);
}

// Runs the query in its order, at most `limit` records (none when negative).
template <StoredRecord T>
std::vector<T> runQuery(StoreConnection &connection, const std::vector<typename Query<T>::Condition> &conditions,
                        typename Query<T>::Sort sort, const char *sortColumn, int64_t limit, const char *blank)
{
    return withRecords<T>(connection, conditions, sort, sortColumn, limit, blank, [&](Statement &statement) {
        // As many as the statement gave last time (a long list is not moved record by record as it
        // grows), or a small limit.
        size_t expected = statement.lastRows();
        if (limit >= 0)
            expected = expected ? std::min(expected, size_t(limit)) : limit < 4096 ? size_t(limit) : 0;
        std::vector<T> records;
        records.reserve(expected);
        SharedTexts<T> shared;
        while (statement.step())
            readInto(statement.handle(), records.emplace_back(), &shared);
        statement.setLastRows(records.size());
        // Far fewer than last time: not kept at the last run's size.
        if (records.capacity() > 2 * records.size() + 64)
            records.shrink_to_fit();
        return records;
    });
}

} // namespace

template <StoredRecord T> std::vector<T> Query<T>::findAll() const
{
    return runQuery<T>(*_connection, _conditions, _sort, _sortColumn, _limit, _blankColumn);
}

template <StoredRecord T> void Query<T>::forEach(const std::function<void(const T &)> &visit) const
{
    withRecords<T>(*_connection, _conditions, _sort, _sortColumn, _limit, _blankColumn, [&](Statement &statement) {
        T record;
        SharedTexts<T> shared;
        while (statement.step()) {
            record = T{};
            readInto(statement.handle(), record, &shared);
            visit(record);
        }
    });
}

namespace {
// Where each of ProductoRow's texts lies among the product's properties.
const std::array<size_t, ProductoRow::kTexts> &productoTextProperties()
{
    static const std::array<size_t, ProductoRow::kTexts> properties = [] {
        std::array<size_t, ProductoRow::kTexts> at{};
        const std::pair<ProductoRow::Text, const char *> names[] = {
            {ProductoRow::kId, "id"},
            {ProductoRow::kCodigoBarras, "codigoBarras"},
            {ProductoRow::kNombre, "nombre"},
            {ProductoRow::kCategoria, "categoria"},
            {ProductoRow::kDivisaCosto, "divisaCosto"},
            {ProductoRow::kIngresoCostoTipo, "ingresoCostoTipo"},
        };
        for (const auto &[text, name] : names)
            at[text] = size_t(propertyNumber<Producto>(name));
        return at;
    }();
    return properties;
}
} // namespace

template <StoredRecord T>
void Query<T>::forEachRow(
    const std::function<void(const ProductoRow &)> &visit) const requires std::same_as<T, Producto>
{
    const auto &properties = Schema<Producto>::properties;
    const auto &textProperties = productoTextProperties();
    // The other properties are read into the record as a record read does.
    std::vector<size_t> others;
    for (size_t i = 0; i < properties.size(); ++i)
        if (std::find(textProperties.begin(), textProperties.end(), i) == textProperties.end())
            others.push_back(i);
    withRecords<T>(*_connection, _conditions, _sort, _sortColumn, _limit, _blankColumn, [&](Statement &statement) {
        ProductoRow row;
        sqlite3_stmt *stmt = statement.handle();
        while (statement.step()) {
            row.record = Producto{};
            row.record.localId = sqlite3_column_int64(stmt, 0);
            for (const size_t i : others)
                readProperty<Producto>(stmt, int(i) + 1, row.record, properties[i], nullptr, i);
            for (size_t text = 0; text < textProperties.size(); ++text) {
                const size_t property = textProperties[text];
                sqlite3_value *value = sqlite3_column_value(stmt, int(property) + 1);
                if (sqlite3_value_type(value) == SQLITE_NULL) {
                    row.texts[text].reset();
                    continue;
                }
                const auto *bytes = reinterpret_cast<const char *>(sqlite3_value_text(value));
                const QByteArrayView utf8(bytes, sqlite3_value_bytes(value));
                if (!utf8.isValidUtf8())
                    throw FormatException(
                        QStringLiteral("Invalid UTF-8 in the stored %1.%2")
                            .arg(QLatin1String(Schema<Producto>::table), QLatin1String(properties[property].name)));
                row.texts[text] = utf8;
            }
            visit(row);
        }
    });
}

template <StoredRecord T> std::optional<T> Query<T>::findFirst() const
{
    std::vector<T> first =
        runQuery<T>(*_connection, _conditions, _sort, _sortColumn, _limit == 0 ? 0 : 1, _blankColumn);
    if (first.empty())
        return std::nullopt;
    return std::move(first.front());
}

template <StoredRecord T> int64_t Query<T>::count() const
{
    Statement statement(*_connection, queryShape<T>(QueryKind::count, _conditions), [&] {
        return "SELECT COUNT(*) FROM " + quoted(Schema<T>::table) + whereClause<T>(_conditions);
    });
    bindConditions<T>(statement, _conditions);
    statement.step();
    return sqlite3_column_int64(statement.handle(), 0);
}

template <StoredRecord T> QString Query<T>::queryPlan() const
{
    Statement statement(*_connection,
                        "EXPLAIN QUERY PLAN " + querySql<T>(_conditions, _sort, _sortColumn, _limit, _blankColumn));
    bindConditions<T>(statement, _conditions);
    if (_limit >= 0)
        statement.bindInt(int(_conditions.size()) + 1, _limit);
    QStringList steps;
    while (statement.step())
        steps << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement.handle(), 3)));
    return steps.join(u'\n');
}

template <StoredRecord T> double Query<T>::sumTotalDolar() const requires std::same_as<T, Venta>
{
    Statement statement(*_connection, queryShape<T>(QueryKind::sum, _conditions), [&] {
        return QByteArray("SELECT ") + kSumByLocalId + "(localId, totalDolar) FROM " + quoted(Schema<T>::table) +
               whereClause<T>(_conditions);
    });
    bindConditions<T>(statement, _conditions);
    statement.step();
    return sqlite3_column_double(statement.handle(), 0);
}

template <StoredRecord T> VentaListing Query<T>::listing() const requires std::same_as<T, Venta>
{
    Statement statement(*_connection, queryShape<T>(QueryKind::listing, _conditions), [&] {
        return QByteArray("SELECT ") + kListing +
               "(localId, id, buyerName, fechaVenta, nroFactura, sincronizado, totalDolar, tasaBcvUsada, "
               "pagoEfectivoDolar, pagoMobileBs) FROM " +
               quoted(Schema<T>::table) + whereClause<T>(_conditions);
    });
    bindConditions<T>(statement, _conditions);
    // Room for the most rows a run of this statement gave (the month after a day, not the day's),
    // handed back below when far fewer came.
    VentaListing listing;
    listing.rows.reserve(statement.lastRows());
    listing.texts.reserve(statement.lastRows() * kListedTextBytes);
    ListingRun run{.listing = &listing};
    tListingRun = &run;
    try {
        statement.step();
    } catch (...) {
        tListingRun = nullptr;
        throw;
    }
    tListingRun = nullptr;
    if (run.invalidText)
        throw FormatException(QStringLiteral("Invalid UTF-8 in the stored %1.%2")
                                  .arg(QLatin1String(Schema<T>::table), QLatin1String(run.invalidText)));
    if (run.unordered)
        std::stable_sort(listing.rows.begin(), listing.rows.end(), [](const auto &a, const auto &b) {
            return a.fechaVentaUs != b.fechaVentaUs ? a.fechaVentaUs > b.fechaVentaUs : a.localId < b.localId;
        });
    statement.setLastRows(std::max(listing.size(), statement.lastRows()));
    if (listing.rows.capacity() > 2 * listing.size() + 64) {
        listing.rows.shrink_to_fit();
        listing.texts.shrink_to_fit();
    }
    return listing;
}

template <StoredRecord T> std::optional<int64_t> Query<T>::maxNroFactura() const requires std::same_as<T, Venta>
{
    Statement statement(*_connection, queryShape<T>(QueryKind::max, _conditions), [&] {
        return "SELECT MAX(nroFactura) FROM " + quoted(Schema<T>::table) + whereClause<T>(_conditions);
    });
    bindConditions<T>(statement, _conditions);
    statement.step();
    if (sqlite3_column_type(statement.handle(), 0) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(statement.handle(), 0);
}

template <StoredRecord T> QStringList Query<T>::categorias() const requires std::same_as<T, Producto>
{
    const int defaultParameter = int(_conditions.size()) + 1;
    Statement statement(*_connection, queryShape<T>(QueryKind::categorias, _conditions), [&] {
        return "SELECT c FROM (SELECT COALESCE(\"categoria\", ?" + QByteArray::number(defaultParameter) +
               ") AS c, localId FROM " + quoted(Schema<T>::table) + whereClause<T>(_conditions) +
               ") WHERE c <> '' GROUP BY c ORDER BY MIN(localId)";
    });
    bindConditions<T>(statement, _conditions);
    statement.bindText(defaultParameter, Producto{}.categoria);
    QStringList out;
    while (statement.step())
        out << readText(sqlite3_column_value(statement.handle(), 0), Schema<T>::table, "categoria");
    return out;
}

template <StoredRecord T>
void Query<T>::forEachStockFigure(const std::function<void(const T &)> &visit) const requires std::same_as<T, Producto>
{
    static const std::array<const Property<T> *, 5> properties = [] {
        std::array<const Property<T> *, 5> found{};
        const char *names[] = {"stockLocal", "precioDolar", "precioCompra", "divisaCosto", "categoria"};
        for (size_t i = 0; i < found.size(); ++i)
            found[i] = &Schema<T>::properties[size_t(propertyNumber<T>(names[i]))];
        return found;
    }();
    Statement statement(*_connection, queryShape<T>(QueryKind::stockFigures, _conditions), [&] {
        QByteArray columns = "localId";
        for (const Property<T> *property : properties)
            columns += ", " + quoted(property->name);
        return "SELECT " + columns + " FROM " + quoted(Schema<T>::table) + whereClause<T>(_conditions) +
               " ORDER BY localId";
    });
    bindConditions<T>(statement, _conditions);
    const T blank{};
    T record{};
    // A text whose bytes are those of the row before is that row's text: the texts repeat.
    std::array<std::string, 5> lastBytes;
    std::array<bool, 5> lastWasText{};
    while (statement.step()) {
        sqlite3_stmt *row = statement.handle();
        record.localId = sqlite3_column_int64(row, 0);
        for (size_t i = 0; i < properties.size(); ++i) {
            const int column = int(i) + 1;
            const Property<T> &property = *properties[i];
            if (sqlite3_column_type(row, column) == SQLITE_TEXT) {
                const std::string_view bytes(reinterpret_cast<const char *>(sqlite3_column_text(row, column)),
                                             size_t(sqlite3_column_bytes(row, column)));
                if (lastWasText[i] && lastBytes[i] == bytes)
                    continue;
                lastBytes[i].assign(bytes);
                lastWasText[i] = true;
            } else {
                lastWasText[i] = false;
            }
            std::visit([&](auto member) { record.*member = blank.*member; }, property.member);
            readProperty(row, column, record, property);
        }
        visit(record);
    }
}

template class Collection<Producto>;
template class Collection<Venta>;
template class Collection<CierreCaja>;
template class Collection<Cliente>;
template class Collection<Proveedor>;
template class Collection<ProductoEliminado>;
template class Query<Producto>;
template class Query<Venta>;
template class Query<CierreCaja>;
template class Query<Cliente>;
template class Query<Proveedor>;
template class Query<ProductoEliminado>;

// ---------------------------------------------------------------------------------------------
// The store.

ObjectStore::ObjectStore(QString folder, QString name, std::shared_ptr<StoreConnection> connection)
    : _folder(std::move(folder)), _name(std::move(name)), _connection(std::move(connection))
{
}

ObjectStore::~ObjectStore() { close(); }

static QString storeFilePath(const QString &folder, const QString &name)
{
    return folder + QStringLiteral("/") + name + QStringLiteral(".sqlite");
}

QString ObjectStore::filePath() const { return storeFilePath(_folder, _name); }

bool ObjectStore::isOpen() const { return _connection->isOpen(); }

void ObjectStore::close() { _connection->close(); }

namespace {
// The shared wal-index header of the open WAL database into `header`; false when there is none to
// read (no WAL index mapped yet, or a file system without shared memory).
bool readWalIndexHeader(sqlite3 *db, std::array<unsigned char, StoreConnection::kWalIndexHeaderBytes> &header)
{
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
        file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return false;
    volatile void *region = nullptr;
    // Region 0 is mapped by the first read of the WAL; with bExtend 0 nothing new is mapped.
    if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK || !region)
        return false;
    const volatile unsigned char *bytes = static_cast<const volatile unsigned char *>(region);
    for (size_t i = 0; i < header.size(); ++i)
        header[i] = bytes[i];
    return true;
}

// SQLite's data_version. The PRAGMA opens and ends a read transaction, whose shared-memory locks
// are system calls; but in WAL mode every commit, by any connection of any process, rewrites the
// wal-index header (that is how readers learn of it). So while the header is byte for byte what it
// was just before a read that began its own transaction, no commit has happened since and that
// read's value stands. The header is taken before the PRAGMA runs: a commit between the two shows
// as a changed header on the next call.
uint64_t dataVersion(StoreConnection &connection)
{
    sqlite3 *db = connection.db();
    std::array<unsigned char, StoreConnection::kWalIndexHeaderBytes> header{};
    // The first read maps the WAL index; only later ones look at it.
    const bool haveHeader = connection.walMode && connection.walIndexMapped && readWalIndexHeader(db, header);
    if (haveHeader && connection.walIndexSeenValid && header == connection.walIndexSeen)
        return connection.dataVersionSeen;
    // Inside an open read transaction the PRAGMA gives that transaction's view, not the latest.
    const bool ownTransaction = sqlite3_txn_state(db, "main") == SQLITE_TXN_NONE;
    static const QByteArray sql = "PRAGMA data_version";
    Statement statement(connection, &sql);
    const uint64_t version = statement.step() ? uint64_t(sqlite3_column_int64(statement.handle(), 0)) : 0;
    connection.walIndexMapped = true;
    if (ownTransaction) {
        connection.walIndexSeen = header;
        connection.walIndexSeenValid = haveHeader;
        connection.dataVersionSeen = version;
    }
    return version;
}
} // namespace

namespace {
// What `log` holds after `mark` (a ProductosMark or a VentasMark), `now` being the mark now.
template <typename Changes, typename Mark>
Changes changesSince(const StoreConnection::ChangeLog &log, const Mark &mark, const Mark &now)
{
    Changes changes;
    changes.mark = now;
    if (mark.dataVersion != now.dataVersion || mark.change < log.base || mark.change > now.change) {
        changes.everything = true;
        return changes;
    }
    for (auto at = log.entries.begin() + std::ptrdiff_t(mark.change - log.base); at != log.entries.end(); ++at) {
        if (*at == StoreConnection::ChangeLog::kEvery) {
            changes.everything = true;
            changes.localIds.clear();
            return changes;
        }
        changes.localIds.push_back(*at);
    }
    std::sort(changes.localIds.begin(), changes.localIds.end());
    changes.localIds.erase(std::unique(changes.localIds.begin(), changes.localIds.end()), changes.localIds.end());
    return changes;
}
} // namespace

ProductosMark ObjectStore::productosMark() const { return {dataVersion(*_connection), _connection->productoLog.end()}; }

ProductosChanges ObjectStore::productosChangedSince(const ProductosMark &mark) const
{
    return changesSince<ProductosChanges>(_connection->productoLog, mark, productosMark());
}

VentasMark ObjectStore::ventasMark() const { return {dataVersion(*_connection), _connection->ventaLog.end()}; }

VentasChanges ObjectStore::ventasChangedSince(const VentasMark &mark) const
{
    return changesSince<VentasChanges>(_connection->ventaLog, mark, ventasMark());
}

void ObjectStore::clear()
{
    writeTransaction([this] {
        productos().clear();
        ventas().clear();
        cierreCajas().clear();
        clientes().clear();
        proveedors().clear();
        productoEliminados().clear();
    });
}

// Opens the SQLite file and brings it to the current form.
static std::shared_ptr<StoreConnection> openConnection(const QString &path, const QString &name)
{
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto connection = std::make_shared<StoreConnection>(name, db);
    if (rc != SQLITE_OK)
        throwSqlite(db, "opening the store");
    sqlite3_extended_result_codes(db, 1);
    auto *collator = new QCollator(QLocale(QLocale::Spanish, QLocale::Venezuela));
    collator->setCaseSensitivity(Qt::CaseInsensitive);
    if (sqlite3_create_collation_v2(db, kNombreCollation, SQLITE_UTF8, collator, compareNombres, destroyCollator) !=
        SQLITE_OK) {
        delete collator;
        throwSqlite(db, "registering the name order");
    }
    // velnor_producto_written(localId): notes a product written by a statement of this
    // connection in its change log, and is true. Direct calls only: no trigger or view of the file
    // can call it.
    const auto noteWritten = [](sqlite3_context *context, int, sqlite3_value **values) {
        static_cast<StoreConnection *>(sqlite3_user_data(context))->noteProducto(sqlite3_value_int64(values[0]));
        sqlite3_result_int(context, 1);
    };
    if (sqlite3_create_function_v2(db, "velnor_producto_written", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, connection.get(),
                                   noteWritten, nullptr, nullptr, nullptr) != SQLITE_OK)
        throwSqlite(db, "registering the change log's function");
    if (sqlite3_create_function_v2(db, kSumByLocalId, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                   sumByLocalIdStep, sumByLocalIdFinal, nullptr) != SQLITE_OK)
        throwSqlite(db, "registering the sum in store-id order");
    if (sqlite3_create_function_v2(db, kListing, 10, SQLITE_UTF8, nullptr, nullptr, listingStep, listingFinal,
                                   nullptr) != SQLITE_OK)
        throwSqlite(db, "registering the sales' listing");

    // journal_mode answers with the mode in force. SQLite refuses WAL only where the file system
    // cannot share memory; the rollback journal it keeps then, with synchronous=FULL, is as
    // durable, so the till still opens its store.
    {
        Statement journal(*connection, "PRAGMA journal_mode=WAL");
        const QByteArray mode =
            journal.step() ? QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(journal.handle(), 0)))
                           : QByteArray();
        connection->walMode = mode.toLower() == "wal";
        if (!connection->walMode)
            Log::line(QStringLiteral("ObjectStore: %1 keeps journal mode %2 (no write-ahead log)")
                          .arg(path, QString::fromLatin1(mode)));
    }
    connection->exec("PRAGMA synchronous=FULL", "setting the sync mode");
    connection->exec("PRAGMA recursive_triggers=ON", "setting the triggers' mode");
    sqlite3_busy_timeout(db, 5000);

    {
        WriteTransaction transaction(connection);
        int version = 0;
        {
            Statement userVersion(*connection, "PRAGMA user_version");
            if (userVersion.step())
                version = sqlite3_column_int(userVersion.handle(), 0);
        }
        // Every open brings the six tables to their current form; a schema step that must
        // change stored data goes here, keyed on `version`.
        if (version < 2)
            connection->exec("DROP INDEX IF EXISTS \"Venta_fechaVenta\"", "dropping an old index");
        ensureTable<Producto>(*connection);
        ensureTable<Venta>(*connection);
        ensureUnsyncedVentasCount(*connection);
        ensureTable<CierreCaja>(*connection);
        ensureTable<Cliente>(*connection);
        ensureTable<Proveedor>(*connection);
        ensureTable<ProductoEliminado>(*connection);
        if (version < kSchemaVersion)
            connection->exec(QByteArray("PRAGMA user_version=" + QByteArray::number(kSchemaVersion)).constData(),
                             "writing the schema version");
        transaction.commit();
    }
    return connection;
}

std::unique_ptr<ObjectStore> ObjectStore::open(const QString &folder, const QString &name)
{
    // The whole text: "$" alone would also let a name end in a line break.
    static const QRegularExpression validName(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]+")));
    if (!validName.match(name).hasMatch())
        throw ArgumentError(QStringLiteral("Invalid store name: %1").arg(name));

    // The folders and the file this open makes, so that a failed open leaves none of them.
    QStringList madeFolders;
    for (QString missing = QDir::cleanPath(folder); !missing.isEmpty() && !QFileInfo::exists(missing);
         missing = QFileInfo(missing).path())
        madeFolders.prepend(missing);
    const QString path = storeFilePath(folder, name);
    bool madeFile = false;
    try {
        for (const QString &made : madeFolders) {
            if (!QDir().mkdir(made, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
                throw ObjectStoreError(QStringLiteral("Cannot create the store folder %1").arg(folder));
        }
        // Create the file ourselves so it is private from the start; SQLite gives its journal
        // files the database file's mode.
        if (!QFileInfo::exists(path)) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw ObjectStoreError(
                    QStringLiteral("Cannot create the store file %1: %2").arg(path, file.errorString()));
            madeFile = true;
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        std::shared_ptr<StoreConnection> connection = openConnection(path, name);
        return std::unique_ptr<ObjectStore>(new ObjectStore(folder, name, std::move(connection)));
    } catch (...) {
        if (madeFile)
            for (const char *suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(path + QLatin1String(suffix));
        for (auto made = madeFolders.crbegin(); made != madeFolders.crend(); ++made)
            QDir().rmdir(*made);
        throw;
    }
}
