/*
 * Tests the SQLite-backed object store for products, sales, cash closings, clients, suppliers and
 * product-deletion records through its typed collections, chained queries, transactions and change
 * marks. A fixture opens the store of tenant t1 in a fresh temporary folder, and reopen closes it
 * and opens the same file again, so round trips go through the disk. RawDb opens a second SQLite
 * connection on the same file: it shows what was written, damages stored bytes, builds tables
 * without the store's newer columns, and commits the way another writer would. Small builders make
 * records with few fields set, and ids and texts turn results into ordered lists of ids for
 * comparison.
 */
#include "platform/object_store.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace {

// Direct SQL on a store file, to build older or damaged files and to look at what was stored.
class RawDb {
public:
    explicit RawDb(const QString &path)
    {
        // A failed open is reported as a failed expectation rather than thrown, so the test goes
        // on and its later checks fail too.
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &_db), SQLITE_OK);
    }
    ~RawDb() { sqlite3_close(_db); }
    void exec(const QByteArray &sql)
    {
        char *error = nullptr;
        // sqlite3_exec runs every statement in the text, so one call can carry several statements
        // separated by semicolons. SQLite's message is shown on failure and then freed.
        EXPECT_EQ(sqlite3_exec(_db, sql.constData(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }
    // The first column of the first row as text ("NULL" for NULL).
    QByteArray scalar(const QByteArray &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(_db, sql.constData(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(_db);
        // A query with no row returns the marker text "no row". This keeps it apart from "NULL",
        // which means a row whose column is NULL.
        QByteArray value = "no row";
        if (sqlite3_step(stmt) == SQLITE_ROW)
            value = sqlite3_column_type(stmt, 0) == SQLITE_NULL
                        ? QByteArray("NULL")
                        : QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return value;
    }

private:
    sqlite3 *_db = nullptr;
};

// The prices of 1.5 and 1 and the stock of 10 are fixed. The test on rolled-back product writes
// relies on that stock of 10.
Producto producto(const char *id, const char *codigo, const char *nombre = "Producto")
{
    return Producto{.id = QString::fromUtf8(id),
                    .codigoBarras = QString::fromUtf8(codigo),
                    .nombre = QString::fromUtf8(nombre),
                    .precioDolar = 1.5,
                    .precioCompra = 1,
                    .stockLocal = 10};
}

// A sale of 5 dollars paid in cash, with nothing owed in change, stored as unsynced, at a rate of
// 36.5, and with an optional buyer RIF. Fields it does not set keep the record's defaults.
Venta venta(const char *id, const DateTime &fecha, std::optional<QString> buyerRif = std::nullopt)
{
    return Venta{.id = QString::fromUtf8(id),
                 .totalDolar = 5,
                 .fechaVenta = fecha,
                 .sincronizado = false,
                 .pagoEfectivoDolar = 5,
                 .pagoMobileBs = 0,
                 .vueltoBs = 0,
                 .tasaBcvUsada = 36.5,
                 .buyerRif = std::move(buyerRif)};
}

Cliente cliente(const char *id, const char *cedula, const char *nombre)
{
    // Every client made here has the same registration time, so only the id, the cedula and the
    // name tell clients apart.
    return Cliente{.id = QString::fromUtf8(id),
                   .cedulaRif = QString::fromUtf8(cedula),
                   .nombre = QString::fromUtf8(nombre),
                   .fechaRegistro = DateTime::local(2026, 1, 2, 3, 4, 5)};
}

Proveedor proveedor(const char *id, const char *rif, const char *nombre)
{
    return Proveedor{.id = QString::fromUtf8(id),
                     .rif = QString::fromUtf8(rif),
                     .nombre = QString::fromUtf8(nombre),
                     .fechaRegistro = DateTime::local(2026, 1, 2)};
}

// ids keeps the order of the results, so comparing with texts checks the order as well as which
// records came back.
template <typename T> std::vector<QString> ids(const std::vector<T> &records)
{
    std::vector<QString> out;
    for (const T &r : records)
        out.push_back(r.id);
    return out;
}

std::vector<QString> texts(std::initializer_list<const char *> list)
{
    std::vector<QString> out;
    for (const char *s : list)
        out.push_back(QString::fromUtf8(s));
    return out;
}

// Each test gets its own temporary folder. The store lives two levels down, in tenants/t1, so
// opening it must also create those folders.
class ObjectStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        reopen();
    }
    QString folder() const { return _dir.path() + QStringLiteral("/tenants/t1"); }
    void reopen()
    {
        // The old store is released before the new one opens, so two ObjectStore objects never
        // hold the file at the same time.
        _store.reset();
        _store = ObjectStore::open(folder(), QStringLiteral("t1"));
    }
    // The reference is valid only until the next reopen, which replaces the object.
    ObjectStore &store() { return *_store; }

    QTemporaryDir _dir;
    std::unique_ptr<ObjectStore> _store;
};

} // namespace

// The values sit at the edges: the largest int64 stock, a negative alert level, a negative total,
// invoice number 0, an empty but present phone, a null category and a fechaSaldo before 1970. Each
// must come back equal after a reopen.
TEST_F(ObjectStoreTest, EveryRecordRoundTripsWithAllFieldsThroughAReopenedStore)
{
    Producto p{.id = QStringLiteral("p1"),
               .codigoBarras = QStringLiteral("759"),
               .nombre = QStringLiteral("Café ñ"),
               .precioDolar = 2.75,
               .precioCompra = 1.1,
               .stockLocal = std::numeric_limits<int64_t>::max(),
               .sincronizado = true,
               .exentoIva = true,
               .alertaMinima = -1,
               .precioMayorDolar = 2.5,
               .gananciaDetal = 12.5,
               .gananciaMayor = 7,
               .divisaCosto = QStringLiteral("Euro"),
               .ingresoCostoTipo = QStringLiteral("bulto"),
               .unidadesPorBulto = 24,
               .costoBulto = 26.4,
               .categoria = QString()};
    Venta v{.id = QStringLiteral("v1"),
            .totalDolar = -3.25,
            .fechaVenta = DateTime::local(2026, 3, 5, 14, 7, 9, 120, 5),
            .sincronizado = true,
            .pagoEfectivoDolar = 1,
            .pagoMobileBs = 2,
            .vueltoBs = 3,
            .tasaBcvUsada = 36.52,
            .buyerName = QStringLiteral("José"),
            .buyerRif = QStringLiteral("V-1"),
            .nroFactura = 0,
            .itemsJson = QStringLiteral("[]"),
            .esFiado = true,
            .fiadoSaldado = true,
            .buyerPhone = QStringLiteral(""),
            .fechaSaldo = DateTime::local(1969, 12, 31, 23, 0, 0, 0, 1)};
    CierreCaja c{.fechaCierre = DateTime::local(2026, 3, 5, 22),
                 .facturaInicial = 1,
                 .facturaFinal = 99,
                 .totalVendidoUsd = 100,
                 .esperadoEfectivoUsd = 50,
                 .esperadoPagoMovilBs = 1825,
                 .realEfectivoUsd = 49.5,
                 .realPagoMovilBs = 1825,
                 .fondoEfectivoUsd = 10,
                 .fondoEfectivoBs = 365,
                 .totalVueltoBs = 12,
                 .esperadoEfectivoBs = 1,
                 .realEfectivoBs = 2,
                 .observaciones = QStringLiteral("faltó 0,50 $")};
    Cliente cl = cliente("c1", "V-123", "Ana");
    cl.telefono = QStringLiteral("0414");
    cl.direccion = QStringLiteral("Av. Bolívar\n2");
    Proveedor pr{.id = QStringLiteral("s1"),
                 .rif = QStringLiteral("J-1"),
                 .nombre = QStringLiteral("Dist"),
                 .telefono = QStringLiteral("1"),
                 .direccion = QStringLiteral("2"),
                 .email = QStringLiteral("3"),
                 .contactoNombre = QStringLiteral("4"),
                 .notas = QStringLiteral("5"),
                 .fechaRegistro = DateTime::local(2025, 12, 31, 23, 59, 59, 999)};
    ProductoEliminado pe{.id = QStringLiteral("p0"), .sincronizado = true};
    // A sale with only the builder's fields shows that optional fields left unset stay unset after
    // the round trip.
    Venta minimal = venta("v2", DateTime::local(2026, 1, 1));

    store().productos().put(p);
    store().ventas().put(v);
    store().ventas().put(minimal);
    store().cierreCajas().put(c);
    store().clientes().put(cl);
    store().proveedors().put(pr);
    store().productoEliminados().put(pe);
    reopen();

    // put writes the assigned localId back into the record passed in. written.localId is therefore
    // the key for reading it, and equality compares the localId too.
    auto expectSame = [](const auto &collection, const auto &written) {
        ASSERT_TRUE(written.localId.has_value());
        const auto read = collection.get(*written.localId);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, written); // every field, localId included
    };
    {
        SCOPED_TRACE("Producto");
        expectSame(store().productos(), p);
    }
    {
        SCOPED_TRACE("Venta");
        expectSame(store().ventas(), v);
        expectSame(store().ventas(), minimal);
    }
    {
        SCOPED_TRACE("CierreCaja");
        expectSame(store().cierreCajas(), c);
    }
    {
        SCOPED_TRACE("Cliente");
        expectSame(store().clientes(), cl);
    }
    {
        SCOPED_TRACE("Proveedor");
        expectSame(store().proveedors(), pr);
    }
    {
        SCOPED_TRACE("ProductoEliminado");
        expectSame(store().productoEliminados(), pe);
    }
}

// A read for the stock figures over every product reads their five columns as a whole read does,
// and leaves every other field as a default record has it.
TEST_F(ObjectStoreTest, AReadOfTheStockFiguresReadsOnlyTheirColumns)
{
    // Every field the narrow read keeps is set to a value unlike the default, so a column that is
    // not read or is put in the wrong field shows up.
    Producto p{.id = QStringLiteral("p1"),
               .codigoBarras = QStringLiteral("759"),
               .nombre = QStringLiteral("Café"),
               .precioDolar = 2.75,
               .precioCompra = 1.1,
               .stockLocal = -3,
               .sincronizado = true,
               .alertaMinima = 9,
               .divisaCosto = QStringLiteral("Euro"),
               .ingresoCostoTipo = QStringLiteral("bulto"),
               .unidadesPorBulto = 24,
               .categoria = QStringLiteral("Víveres")};
    store().productos().put(p);
    // The same texts, then none: a text is the row's own whether or not the row before held it.
    Producto same{.id = QStringLiteral("p3"),
                  .codigoBarras = QStringLiteral("761"),
                  .precioDolar = 1,
                  .stockLocal = 2,
                  .divisaCosto = QStringLiteral("Euro"),
                  .categoria = QStringLiteral("Víveres")};
    store().productos().put(same);
    Producto unset{.id = QStringLiteral("p2"), .codigoBarras = QStringLiteral("760")}; // NaN prices, no stock
    store().productos().put(unset);
    std::vector<Producto> read;
    for (int round = 0; round < 2; ++round) { // the second through the kept statement
        read.clear();
        store().productos().query().forEachStockFigure([&](const Producto &r) { read.push_back(r); });
        ASSERT_EQ(read.size(), 3u);
        EXPECT_EQ(read[1].categoria, "Víveres");
        EXPECT_EQ(read[1].divisaCosto, "Euro");
        EXPECT_EQ(read[1].stockLocal, 2);
        EXPECT_EQ(read[2].categoria, unset.categoria);
        EXPECT_EQ(read[2].divisaCosto, unset.divisaCosto);
        // The narrow read follows localId order, so p, which was put first, is at index 0, and p2,
        // which was put last, is at index 2.
        const Producto &r = read[0];
        EXPECT_EQ(r.localId, p.localId);
        EXPECT_EQ(r.stockLocal, -3);
        EXPECT_EQ(r.precioDolar, 2.75);
        EXPECT_EQ(r.precioCompra, 1.1);
        EXPECT_EQ(r.divisaCosto, "Euro");
        EXPECT_EQ(r.categoria, "Víveres");
        // Fields outside the narrow read must equal those of a record built with no arguments.
        const Producto blank;
        EXPECT_EQ(r.id, blank.id);
        EXPECT_EQ(r.codigoBarras, blank.codigoBarras);
        EXPECT_EQ(r.nombre, blank.nombre);
        EXPECT_EQ(r.sincronizado, blank.sincronizado);
        EXPECT_EQ(r.alertaMinima, blank.alertaMinima);
        EXPECT_EQ(r.ingresoCostoTipo, blank.ingresoCostoTipo);
        EXPECT_EQ(r.unidadesPorBulto, blank.unidadesPorBulto);
        // For a product with no prices, the narrow read and the whole read must agree: both give
        // NaN for each price, and the stock matches.
        const Producto whole = *store().productos().get(*unset.localId);
        EXPECT_TRUE(std::isnan(read[2].precioDolar) && std::isnan(whole.precioDolar));
        EXPECT_TRUE(std::isnan(read[2].precioCompra) && std::isnan(whole.precioCompra));
        EXPECT_EQ(read[2].stockLocal, whole.stockLocal);
    }
    // The whole read is not taken for the narrow one, nor the other way round.
    EXPECT_EQ(store().productos().getAll()[0].nombre, "Café");
}

TEST_F(ObjectStoreTest, DateTimesAreStoredAsUtcMicrosecondsAndReadBackAsLocalTime)
{
    // fechaVenta is written as an integer count of microseconds since the epoch, in UTC.
    // fechaSaldo, which was never set, is stored as NULL.
    Venta v = venta("v", DateTime::utc(2026, 3, 5, 18, 0, 0, 0, 7));
    store().ventas().put(v);
    RawDb raw(store().filePath());
    EXPECT_EQ(raw.scalar("SELECT fechaVenta FROM Venta"),
              QByteArray::number(qlonglong(DateTime::utc(2026, 3, 5, 18, 0, 0, 0, 7).microsecondsSinceEpoch())));
    EXPECT_EQ(raw.scalar("SELECT fechaSaldo FROM Venta"), "NULL");
    const Venta read = *store().ventas().get(*v.localId);
    EXPECT_FALSE(read.fechaVenta.isUtc());
    EXPECT_EQ(read.fechaVenta, DateTime::local(2026, 3, 5, 14, 0, 0, 0, 7)); // Caracas is UTC-4
}

TEST_F(ObjectStoreTest, PutsAssignIdsUpdateInPlaceAndRemoveById)
{
    auto productos = store().productos();
    Producto a = producto("a", "1");
    Producto b = producto("b", "2");
    // A record with no localId gets the next one, and put returns it: a gets 1 and b gets 2.
    EXPECT_EQ(productos.put(a), 1);
    EXPECT_EQ(productos.put(b), 2);
    EXPECT_EQ(a.localId, 1);

    a.stockLocal = 3;
    // With its localId set, a is updated in place: the count stays at 2 and row 1 now has stock 3.
    EXPECT_EQ(productos.put(a), 1); // same record, updated in place
    EXPECT_EQ(productos.count(), 2);
    EXPECT_EQ(productos.get(1)->stockLocal, 3);

    // A new object carrying b's localId overwrites row 2, so the name changes and the count does
    // not.
    Producto edited = producto("b", "2", "Nuevo nombre"); // a new object given the stored record's ids
    edited.localId = b.localId;
    productos.put(edited);
    EXPECT_EQ(productos.count(), 2);
    EXPECT_EQ(productos.get(2)->nombre, QStringLiteral("Nuevo nombre"));

    Producto withUnknownId = producto("c", "3");
    withUnknownId.localId = 40;
    // A localId chosen by the caller is kept as given, here 40, even though no row had it.
    EXPECT_EQ(productos.put(withUnknownId), 40);
    EXPECT_TRUE(productos.get(40).has_value());

    EXPECT_TRUE(productos.remove(1));
    EXPECT_FALSE(productos.remove(1));
    EXPECT_FALSE(productos.get(1).has_value());
    // removeAll returns how many rows it removed: 2 and 40 exist and 7 does not, so the result is
    // 2.
    EXPECT_EQ(productos.removeAll({2, 7, 40}), 2);
    EXPECT_EQ(productos.count(), 0);

    Producto later = producto("d", "4");
    // The table is empty, yet the next id follows the highest one ever given, which was 40, so the
    // new id is 41.
    EXPECT_EQ(productos.put(later), 41); // ids are never reused
}

// A barcode that belongs to another product is refused with UniqueViolationError. A matching
// product id, client cedula, supplier rif, sale id or deletion id instead replaces the stored row.
TEST_F(ObjectStoreTest, UniqueIndexesReplaceOrRefuse)
{
    struct Case {
        const char *name;
        std::function<void(ObjectStore &)> check;
    } cases[] = {
        {"a second product with a known barcode is refused and nothing is stored",
         [](ObjectStore &s) {
             Producto first = producto("a", "759");
             s.productos().put(first);
             Producto second = producto("b", "759");
             // Nothing changes after the refusal: second still has no localId, and only a is
             // stored.
             EXPECT_THROW(s.productos().put(second), UniqueViolationError);
             EXPECT_FALSE(second.localId.has_value());
             EXPECT_EQ(ids(s.productos().getAll()), texts({"a"}));
         }},
        {"the same product put again with a new name is fine",
         [](ObjectStore &s) {
             Producto first = producto("a", "759");
             s.productos().put(first);
             first.nombre = QStringLiteral("Otro");
             EXPECT_NO_THROW(s.productos().put(first));
             EXPECT_EQ(s.productos().get(*first.localId)->nombre, QStringLiteral("Otro"));
         }},
        {"a known id with another product's barcode is refused and keeps both",
         [](ObjectStore &s) {
             Producto a = producto("a", "1");
             Producto b = producto("b", "2");
             s.productos().put(a);
             s.productos().put(b);
             // clash has a's id but b's barcode. Replacing a would collide with b, so the put is
             // refused and both rows stay.
             Producto clash = producto("a", "2");
             EXPECT_THROW(s.productos().put(clash), UniqueViolationError);
             EXPECT_EQ(ids(s.productos().getAll()), texts({"a", "b"}));
         }},
        {"a known product id replaces that product under a new localId",
         [](ObjectStore &s) {
             Producto a = producto("a", "1");
             s.productos().put(a);
             Producto again = producto("a", "1", "Recibido otra vez");
             s.productos().put(again);
             const auto all = s.productos().getAll();
             ASSERT_EQ(all.size(), 1u);
             // The replacement is a new row: its localId is larger than the one a had.
             EXPECT_GT(*all[0].localId, *a.localId);
             EXPECT_EQ(all[0].nombre, QStringLiteral("Recibido otra vez"));
         }},
        {"a client with a known cedula replaces the old one under a new, larger localId",
         [](ObjectStore &s) {
             Cliente old = cliente("c1", "V-1", "Ana");
             Cliente other = cliente("c2", "V-2", "Beto");
             s.clientes().put(old);
             s.clientes().put(other);
             // c3 is a new id with c1's cedula, so it takes c1's place under a localId larger than
             // c2's. The count stays at 2.
             Cliente renewed = cliente("c3", "V-1", "Ana María");
             s.clientes().put(renewed);
             const auto found = s.clientes().query().cedulaRifEqualTo(QStringLiteral("V-1")).findAll();
             ASSERT_EQ(found.size(), 1u);
             EXPECT_EQ(found[0].id, QStringLiteral("c3"));
             EXPECT_GT(*found[0].localId, *other.localId);
             EXPECT_EQ(s.clientes().count(), 2);
         }},
        {"a supplier with a known rif replaces the old one",
         [](ObjectStore &s) {
             Proveedor old = proveedor("s1", "J-1", "Viejo");
             s.proveedors().put(old);
             Proveedor renewed = proveedor("s2", "J-1", "Nuevo");
             s.proveedors().put(renewed);
             EXPECT_EQ(ids(s.proveedors().getAll()), texts({"s2"}));
         }},
        {"a sale received twice is stored once",
         [](ObjectStore &s) {
             Venta first = venta("v1", DateTime::local(2026, 1, 1));
             Venta twice = venta("v1", DateTime::local(2026, 1, 1));
             s.ventas().put(first);
             // Putting the same sale id again replaces the first row, so the count stays at 1.
             s.ventas().put(twice);
             EXPECT_EQ(s.ventas().count(), 1);
         }},
        {"a deletion record with a known id replaces the older one",
         [](ObjectStore &s) {
             ProductoEliminado a{.id = QStringLiteral("p"), .sincronizado = true};
             ProductoEliminado b{.id = QStringLiteral("p")};
             s.productoEliminados().put(a);
             s.productoEliminados().put(b);
             const auto all = s.productoEliminados().getAll();
             ASSERT_EQ(all.size(), 1u);
             // The second put, whose flag was left at its default, replaced the synced one.
             EXPECT_FALSE(all[0].sincronizado);
         }},
        {"cash closings have no unique index",
         [](ObjectStore &s) {
             CierreCaja a{.fechaCierre = DateTime::local(2026, 1, 1)};
             CierreCaja b = a;
             s.cierreCajas().put(a);
             s.cierreCajas().put(b);
             // Two identical closings are stored as two rows, because nothing makes a closing
             // unique.
             EXPECT_EQ(s.cierreCajas().count(), 2);
         }},
        {"a refused put inside a write transaction abandons the whole transaction",
         [](ObjectStore &s) {
             Producto a = producto("a", "1");
             s.productos().put(a);
             EXPECT_THROW(s.writeTransaction([&] {
                 Venta sale = venta("v", DateTime::local(2026, 1, 1));
                 s.ventas().put(sale);
                 Producto clash = producto("b", "1");
                 s.productos().put(clash);
             }),
                          UniqueViolationError);
             // The sale put before the clash inside the transaction is gone too, and the first
             // product is still there alone.
             EXPECT_EQ(s.ventas().count(), 0);
             EXPECT_EQ(s.productos().count(), 1);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store. Clearing does not reset ids, so localIds keep
        // rising from one case to the next.
        store().clear();
        c.check(store());
    }
}

// Equality compares texts byte for byte. It does no trimming, no number-like matching and no case
// folding, and a NULL RIF matches no text, not even the empty one.
TEST_F(ObjectStoreTest, EqualityIsExactAndCaseSensitive)
{
    Producto p = producto("a", "0759", "Harina");
    store().productos().put(p);
    Producto q = producto("b", "760", "Harina");
    store().productos().put(q);
    Venta withRif = venta("v1", DateTime::local(2026, 1, 1), QStringLiteral("V-12"));
    Venta lower = venta("v2", DateTime::local(2026, 1, 1), QStringLiteral("v-12"));
    Venta withoutRif = venta("v3", DateTime::local(2026, 1, 1));
    store().ventas().put(withRif);
    store().ventas().put(lower);
    store().ventas().put(withoutRif);
    Cliente cl = cliente("c", "V-1", "Ana");
    store().clientes().put(cl);

    struct Case {
        const char *name;
        std::function<std::vector<QString>()> run;
        std::vector<QString> expected;
    } cases[] = {
        {"barcode found as written",
         [&] { return ids(store().productos().query().codigoBarrasEqualTo("0759").findAll()); }, texts({"a"})},
        {"barcode with a trailing blank",
         [&] { return ids(store().productos().query().codigoBarrasEqualTo("0759 ").findAll()); },
         {}},
        {"barcode without its leading zero",
         [&] { return ids(store().productos().query().codigoBarrasEqualTo("759").findAll()); },
         {}},
        {"barcode and name together",
         [&] { return ids(store().productos().query().codigoBarrasEqualTo("760").nombreEqualTo("Harina").findAll()); },
         texts({"b"})},
        {"barcode right, name differs in case",
         [&] { return ids(store().productos().query().codigoBarrasEqualTo("760").nombreEqualTo("harina").findAll()); },
         {}},
        {"product id", [&] { return ids(store().productos().query().idEqualTo("b").findAll()); }, texts({"b"})},
        {"buyer RIF in upper case", [&] { return ids(store().ventas().query().buyerRifEqualTo("V-12").findAll()); },
         texts({"v1"})},
        {"buyer RIF in lower case", [&] { return ids(store().ventas().query().buyerRifEqualTo("v-12").findAll()); },
         texts({"v2"})},
        {"a sale without RIF never equals the empty text",
         [&] { return ids(store().ventas().query().buyerRifEqualTo("").findAll()); },
         {}},
        {"client cedula with different case",
         [&] { return ids(store().clientes().query().cedulaRifEqualTo("v-1").findAll()); },
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.expected);
    }
}

// A read of many ids at once gives, for each id in order, what its own idEqualTo query gives:
// repeated ids, unknown ones and ids that differ only in case, in lists of every length the read
// binds and longer than the longest.
TEST_F(ObjectStoreTest, GetByIdsGivesEachIdsOwnRecordInOrder)
{
    std::vector<Producto> stored;
    for (int i = 0; i < 600; ++i) {
        Producto p = producto("", "");
        // Ids p0 to p599 and barcodes 750 to 75599 are all unique, so putAll stores 600 rows. The
        // stock equals the index, so each read can be told apart.
        p.id = QStringLiteral("p%1").arg(i);
        p.codigoBarras = QStringLiteral("75%1").arg(i);
        p.stockLocal = i;
        stored.push_back(p);
    }
    // putAll assigns a localId to each record in the vector.
    store().productos().putAll(stored);
    Cliente cl = cliente("c", "V-1", "Ana");
    store().clientes().put(cl);
    // `n` ids from p0 on, every third one unknown ("q…") and every seventh in upper case.
    const auto some = [](int n) {
        std::vector<QString> out;
        for (int i = 0; i < n; ++i)
            out.push_back((i % 3 == 1   ? QStringLiteral("q%1")
                           : i % 7 == 0 ? QStringLiteral("P%1")
                                        : QStringLiteral("p%1"))
                              .arg(i % 600));
        return out;
    };
    const struct {
        const char *name;
        std::vector<QString> ids;
    } cases[] = {
        {"none", {}},
        {"one", texts({"p5"})},
        {"one unknown", texts({"x"})},
        {"repeated, unknown and in another case", texts({"p3", "x", "p3", "P3", "p599", ""})},
        {"eight", some(8)},
        {"nine", some(9)},
        {"five hundred and twelve", some(512)},
        {"five hundred and thirteen", some(513)},
        {"past every product, names repeated", some(1300)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The read returns one slot per requested id, in the order requested, with an empty slot
        // for an id that matches no record.
        const std::vector<std::optional<Producto>> read = store().productos().getByIds(c.ids);
        ASSERT_EQ(read.size(), c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i)
            EXPECT_EQ(read[i], store().productos().query().idEqualTo(c.ids[i]).findFirst()) << c.ids[i].toStdString();
        // The stock check's read: the same products, their id, name and stock alone.
        const std::vector<std::optional<Producto>> stocks = store().productos().getStocksByIds(c.ids);
        ASSERT_EQ(stocks.size(), c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i) {
            SCOPED_TRACE(c.ids[i].toStdString());
            ASSERT_EQ(stocks[i].has_value(), read[i].has_value());
            if (!read[i])
                continue;
            EXPECT_EQ(stocks[i]->id, read[i]->id);
            EXPECT_EQ(stocks[i]->nombre, read[i]->nombre);
            EXPECT_EQ(stocks[i]->stockLocal, read[i]->stockLocal);
            EXPECT_EQ(stocks[i]->codigoBarras, Producto{}.codigoBarras) << "a column not read";
        }
    }
    // Another collection's read finds its own records only.
    const auto clientes = store().clientes().getByIds(texts({"p1", "c"}));
    ASSERT_EQ(clientes.size(), 2u);
    EXPECT_FALSE(clientes[0]);
    EXPECT_EQ(clientes[1], cl);
}

TEST_F(ObjectStoreTest, FlagQueriesFindUnsyncedRecordsAndCreditSales)
{
    Venta synced = venta("synced", DateTime::local(2026, 1, 1));
    synced.sincronizado = true;
    Venta credit = venta("credit", DateTime::local(2026, 1, 2));
    credit.esFiado = true;
    Venta plain = venta("plain", DateTime::local(2026, 1, 3));
    for (Venta *v : {&synced, &credit, &plain})
        store().ventas().put(*v);
    Producto unsynced = producto("p1", "1");
    Producto done = producto("p2", "2");
    done.sincronizado = true;
    store().productos().put(unsynced);
    store().productos().put(done);
    ProductoEliminado gone{.id = QStringLiteral("p9")};
    store().productoEliminados().put(gone);

    // Both unsynced sales come back in store order. The credit sale counts as unsynced because the
    // builder leaves every sale unsynced.
    EXPECT_EQ(ids(store().ventas().query().sincronizadoEqualTo(false).findAll()), texts({"credit", "plain"}));
    EXPECT_EQ(store().ventas().query().sincronizadoEqualTo(false).count(), 2);
    EXPECT_EQ(ids(store().ventas().query().esFiadoEqualTo(true).findAll()), texts({"credit"}));
    EXPECT_EQ(ids(store().productos().query().sincronizadoEqualTo(false).findAll()), texts({"p1"}));
    EXPECT_EQ(ids(store().productoEliminados().query().sincronizadoEqualTo(false).findAll()), texts({"p9"}));
    // Conditions are combined with AND: p9 is unsynced, so asking for it as synced finds nothing.
    EXPECT_EQ(ids(store().productoEliminados().query().idEqualTo("p9").sincronizadoEqualTo(true).findAll()), texts({}));
}

// Both bounds are inclusive, to the microsecond: a sale one microsecond outside either end is
// excluded.
TEST_F(ObjectStoreTest, FechaVentaBetweenIncludesBothBounds)
{
    const DateTime day = DateTime::local(2026, 3, 5);
    const DateTime end = DateTime::local(2026, 3, 5, 23, 59, 59, 999);
    struct Sale {
        const char *id;
        DateTime at;
    } sales[] = {
        {"just before", day.addMicroseconds(-1)},    {"at the lower bound", day},
        {"midday", DateTime::local(2026, 3, 5, 12)}, {"at the upper bound", end},
        {"just after", end.addMicroseconds(1)},      {"next day", DateTime::local(2026, 3, 6)},
    };
    for (const auto &s : sales) {
        Venta v = venta(s.id, s.at);
        store().ventas().put(v);
    }
    EXPECT_EQ(ids(store().ventas().query().fechaVentaBetween(day, end).findAll()),
              texts({"at the lower bound", "midday", "at the upper bound"}));
    // Bounds given in UTC compare as the same instants.
    EXPECT_EQ(store().ventas().query().fechaVentaBetween(day.toUtc(), end.toUtc()).count(), 3);
}

TEST_F(ObjectStoreTest, OrderOfResults)
{
    // Stored out of date order; the store id gives the order without a sort.
    for (const auto &[id, fecha] :
         std::vector<std::pair<const char *, DateTime>>{{"mid", DateTime::local(2026, 2, 1)},
                                                        {"old", DateTime::local(2026, 1, 1)},
                                                        {"future", DateTime::local(2026, 9, 1)},
                                                        {"mid-too", DateTime::local(2026, 2, 1)}}) {
        Venta v = venta(id, fecha, QStringLiteral("V-1"));
        store().ventas().put(v);
    }
    Venta updated = *store().ventas().query().idEqualTo("mid").findFirst();
    updated.totalDolar = 99;
    store().ventas().put(updated); // an update keeps its place
    for (const char *nombre : {"zoe", "Ángel", "Beto", "ana", "Óscar"}) {
        Cliente c = cliente(nombre, nombre, nombre);
        store().clientes().put(c);
        Proveedor p = proveedor(nombre, nombre, nombre);
        store().proveedors().put(p);
    }
    for (int day : {3, 1, 2}) {
        CierreCaja c{.fechaCierre = DateTime::local(2026, 1, day), .facturaInicial = day};
        store().cierreCajas().put(c);
    }

    auto facturas = [](const std::vector<CierreCaja> &cierres) {
        std::vector<int64_t> out;
        for (const auto &c : cierres)
            out.push_back(c.facturaInicial);
        return out;
    };
    // Without a sort, results come in localId order, which the update of mid left unchanged.
    EXPECT_EQ(ids(store().ventas().getAll()), texts({"mid", "old", "future", "mid-too"}));
    EXPECT_EQ(ids(store().ventas().query().buyerRifEqualTo("V-1").findAll()),
              texts({"mid", "old", "future", "mid-too"}));
    // mid and mid-too share a date, and the descending sort keeps mid first. A tie falls back to
    // ascending localId.
    EXPECT_EQ(ids(store().ventas().query().sortByFechaVentaDesc().findAll()),
              texts({"future", "mid", "mid-too", "old"}));
    EXPECT_EQ(store().ventas().query().sortByFechaVentaDesc().findFirst()->id, QStringLiteral("future"));
    EXPECT_EQ(store().ventas().query().findFirst()->id, QStringLiteral("mid"));
    EXPECT_FALSE(store().ventas().query().idEqualTo("none").findFirst().has_value());
    // The closings were put with days 3, 1 and 2, and the descending sort reads them as 3, 2, 1.
    EXPECT_EQ(facturas(store().cierreCajas().query().sortByFechaCierreDesc().findAll()),
              (std::vector<int64_t>{3, 2, 1}));
    // Sorting by name ignores case and accents: ana, Ángel, Beto, Óscar, zoe. Plain byte order
    // would put Beto and then the lower-case names before both accented ones.
    const auto byName = texts({"ana", "Ángel", "Beto", "Óscar", "zoe"});
    EXPECT_EQ(ids(store().clientes().query().sortByNombre().findAll()), byName);
    EXPECT_EQ(ids(store().proveedors().query().sortByNombre().findAll()), byName);
}

// Queries keep their prepared statements by shape (collection, conditions' columns and
// comparisons, order, limit, unread column): two queries that differ in any one of those must
// never run each other's statement, and one shape must bind each query's own values.
TEST_F(ObjectStoreTest, QueriesOfOtherShapesNeverShareAStatement)
{
    const DateTime day = DateTime::local(2026, 3, 5);
    std::vector<Venta> all;
    for (int i = 0; i < 6; ++i) {
        // Six sales: day i%3, so sales 0 and 3 fall on the first day. Odd i gets buyer V-1, i of 3
        // or more is on credit, the total is 2^i and the lines read "[i]".
        Venta v =
            venta(QByteArray::number(i).constData(), day.addDays(i % 3), i % 2 ? QStringLiteral("V-1") : QString());
        v.totalDolar = 1 << i;
        v.esFiado = i >= 3;
        v.itemsJson = QStringLiteral("[%1]").arg(i);
        store().ventas().put(v);
        all.push_back(v);
    }
    // Each call starts a new query, so one case's conditions never carry over into the next.
    auto q = [this] { return store().ventas().query(); };
    // Each read as ids (with "*" for a sale read without its lines) and the figure it gives.
    auto describe = [](const std::vector<Venta> &ventas) {
        QStringList out;
        for (const Venta &v : ventas)
            out << v.id + (v.itemsJson ? "" : "*");
        return out.join(u' ');
    };
    const DateTime second = day.addDays(1);
    // For "added", the sales on or after the second day are 1, 2, 4 and 5, whose totals 2+4+16+32
    // give 54. For "highest invoice", the builder sets no invoice number, so maxNroFactura is
    // empty and value_or gives -1.
    const struct {
        const char *name;
        std::function<QString()> read;
        const char *expected;
    } cases[] = {
        {"after, excluded", [&] { return describe(q().fechaVentaAfter(second, false).findAll()); }, "2 5"},
        {"after, included", [&] { return describe(q().fechaVentaAfter(second, true).findAll()); }, "1 2 4 5"},
        {"after another day", [&] { return describe(q().fechaVentaAfter(day, false).findAll()); }, "1 2 4 5"},
        {"before, excluded", [&] { return describe(q().fechaVentaBefore(second, false).findAll()); }, "0 3"},
        {"before, included", [&] { return describe(q().fechaVentaBefore(second, true).findAll()); }, "0 1 3 4"},
        {"sorted", [&] { return describe(q().fechaVentaBefore(second, true).sortByFechaVentaDesc().findAll()); },
         "1 4 0 3"},
        {"limited", [&] { return describe(q().fechaVentaBefore(second, true).limit(2).findAll()); }, "0 1"},
        {"without lines", [&] { return describe(q().fechaVentaBefore(second, true).withoutLines().findAll()); },
         "0* 1* 3* 4*"},
        {"first", [&] { return describe({*q().fechaVentaBefore(second, true).findFirst()}); }, "0"},
        {"a flag", [&] { return describe(q().esFiadoEqualTo(true).findAll()); }, "3 4 5"},
        {"the other flag value", [&] { return describe(q().esFiadoEqualTo(false).findAll()); }, "0 1 2"},
        {"a text", [&] { return describe(q().buyerRifEqualTo("V-1").findAll()); }, "1 3 5"},
        {"two conditions", [&] { return describe(q().buyerRifEqualTo("V-1").esFiadoEqualTo(true).findAll()); }, "3 5"},
        {"counted", [&] { return QString::number(q().fechaVentaAfter(second, true).count()); }, "4"},
        {"counted, another flag", [&] { return QString::number(q().esFiadoEqualTo(false).count()); }, "3"},
        {"added", [&] { return QString::number(q().fechaVentaAfter(second, true).sumTotalDolar()); }, "54"},
        {"highest invoice", [&] { return QString::number(q().maxNroFactura().value_or(-1)); }, "-1"},
        {"by store id", [&] { return describe({*store().ventas().get(*all[4].localId)}); }, "4"},
    };
    // The second round runs every shape again with its statements already kept. A statement run
    // for the wrong shape, or with stale values, fails there.
    for (int round = 0; round < 2; ++round)
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.read(), QString::fromUtf8(c.expected));
        }
}

// The sales lists of 200,000 sales must walk an index in their order, not sort in a temporary
// B-tree on each read.
TEST_F(ObjectStoreTest, SalesListsInDateOrderUseAnIndexAndNoTemporarySort)
{
    // 50 sales spread over days 1 to 28, with buyers V-0 to V-4, give the index something to walk.
    for (int i = 0; i < 50; ++i) {
        Venta v = venta(QByteArray("v" + QByteArray::number(i)).constData(), DateTime::local(2026, 1, 1 + i % 28),
                        QStringLiteral("V-%1").arg(i % 5));
        store().ventas().put(v);
    }
    const DateTime from = DateTime::local(2026, 1, 5);
    const DateTime to = DateTime::local(2026, 1, 9);
    auto ventas = [this] { return store().ventas().query(); };
    const struct {
        const char *name;
        Query<Venta> query;
    } cases[] = {
        {"every sale", ventas().sortByFechaVentaDesc()},
        {"the latest five", ventas().sortByFechaVentaDesc().limit(5)},
        {"a closed range", ventas().fechaVentaBetween(from, to).sortByFechaVentaDesc()},
        {"a half-open range", ventas().fechaVentaAfter(from, true).fechaVentaBefore(to, false).sortByFechaVentaDesc()},
        {"after an instant", ventas().fechaVentaAfter(from, false).sortByFechaVentaDesc()},
        {"one buyer", ventas().buyerRifEqualTo(QStringLiteral("V-1")).sortByFechaVentaDesc()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // queryPlan returns SQLite's plan text. "TEMP B-TREE" would mean a sort step, and "USING
        // INDEX" means an index supplies the rows.
        const QString plan = c.query.queryPlan();
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
        EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX"))) << plan.toStdString();
    }
}

TEST_F(ObjectStoreTest, NotANumberIsStoredAsNullAndReadsAsTheDefault)
{
    Producto p = producto("a", "1");
    p.precioDolar = std::nan("");
    p.costoBulto = std::nan("");
    // Infinity is a real value and is stored as such. Only NaN turns into NULL.
    p.gananciaMayor = std::numeric_limits<double>::infinity();
    store().productos().put(p);
    CierreCaja c{.fechaCierre = DateTime::local(2026, 1, 1), .totalVendidoUsd = 4, .fondoEfectivoUsd = std::nan("")};
    store().cierreCajas().put(c);

    RawDb raw(store().filePath());
    // Both NaN fields hold NULL in the file, so the expression gives 1.
    EXPECT_EQ(raw.scalar("SELECT costoBulto IS NULL AND precioDolar IS NULL FROM Producto"), "1");
    const Producto read = *store().productos().get(*p.localId);
    // A NULL read back gives the field's default where it has one, here 0 for costoBulto and
    // fondoEfectivoUsd, and NaN where it has none.
    EXPECT_EQ(read.costoBulto, 0.0);           // has a default
    EXPECT_TRUE(std::isnan(read.precioDolar)); // has none
    EXPECT_EQ(read.gananciaMayor, std::numeric_limits<double>::infinity());
    const CierreCaja cierre = *store().cierreCajas().get(*c.localId);
    EXPECT_EQ(cierre.fondoEfectivoUsd, 0.0);
    // realEfectivoUsd was never set, and it reads back as NaN as well.
    EXPECT_TRUE(std::isnan(cierre.realEfectivoUsd));
}

TEST(ObjectStoreOlderFile, ColumnsMissingFromAnOlderTableReadAsTheirDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/old.sqlite");
    {
        // A store written before alertaMinima, costoBulto, categoria, precioDolar, tasaBcvUsada,
        // fechaSaldo, fiadoSaldado and the Proveedor table existed.
        RawDb raw(path);
        // The file is built by hand: Producto, Venta and CierreCaja lack some of the store's
        // columns, and Proveedor does not exist at all.
        raw.exec("CREATE TABLE Producto (localId INTEGER PRIMARY KEY AUTOINCREMENT, codigoBarras TEXT, "
                 "divisaCosto TEXT, exentoIva INTEGER, gananciaDetal REAL, gananciaMayor REAL, id TEXT, "
                 "ingresoCostoTipo TEXT, nombre TEXT, precioCompra REAL, precioMayorDolar REAL, "
                 "sincronizado INTEGER, stockLocal INTEGER, unidadesPorBulto INTEGER)");
        raw.exec("INSERT INTO Producto (codigoBarras, divisaCosto, exentoIva, gananciaDetal, gananciaMayor, id, "
                 "ingresoCostoTipo, nombre, precioCompra, precioMayorDolar, sincronizado, stockLocal, "
                 "unidadesPorBulto) VALUES ('759', 'BCV', 1, 1, 2, 'p1', 'bulto', 'Viejo', 0.5, 3, 1, 7, 6)");
        raw.exec("CREATE TABLE Venta (localId INTEGER PRIMARY KEY AUTOINCREMENT, buyerName TEXT, buyerPhone TEXT, "
                 "buyerRif TEXT, esFiado INTEGER, fechaVenta INTEGER, id TEXT, itemsJson TEXT, nroFactura INTEGER, "
                 "pagoEfectivoDolar REAL, pagoMobileBs REAL, sincronizado INTEGER, totalDolar REAL, vueltoBs REAL)");
        raw.exec("INSERT INTO Venta (esFiado, fechaVenta, id, pagoEfectivoDolar, pagoMobileBs, sincronizado, "
                 "totalDolar, vueltoBs) VALUES (1, 0, 'v1', 1, 2, 0, 3, 4)");
        raw.exec("CREATE TABLE CierreCaja (localId INTEGER PRIMARY KEY AUTOINCREMENT, facturaFinal INTEGER)");
        raw.exec("INSERT INTO CierreCaja (facturaFinal) VALUES (9)");
    }
    // The open brings the file up to date: it adds the missing columns, the new table and the
    // indexes, and it keeps the rows already there.
    auto store = ObjectStore::open(dir.path(), QStringLiteral("old"));

    const Producto p = *store->productos().get(1);
    // A missing column reads as the field's default: an alert level of 5, a costoBulto of 0 and a
    // category of "General". precioDolar has no default and reads as NaN.
    EXPECT_EQ(p.alertaMinima, 5);
    EXPECT_EQ(p.costoBulto, 0.0);
    EXPECT_EQ(p.categoria, QStringLiteral("General"));
    EXPECT_TRUE(std::isnan(p.precioDolar));
    EXPECT_EQ(p.nombre, QStringLiteral("Viejo"));
    EXPECT_EQ(p.stockLocal, 7);

    const Venta v = *store->ventas().get(1);
    EXPECT_TRUE(std::isnan(v.tasaBcvUsada));
    EXPECT_FALSE(v.fechaSaldo.has_value());
    EXPECT_FALSE(v.fiadoSaldado);
    EXPECT_TRUE(v.esFiado);
    EXPECT_EQ(v.fechaVenta, DateTime::fromMicrosecondsSinceEpoch(0)); // the epoch, in local time
    EXPECT_EQ(ids(store->ventas().query().sincronizadoEqualTo(false).findAll()), texts({"v1"}));

    const CierreCaja c = *store->cierreCajas().get(1);
    // facturaInicial has no default, and a missing integer reads as the smallest int64.
    EXPECT_EQ(c.facturaInicial, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(c.facturaFinal, 9);
    EXPECT_TRUE(std::isnan(c.totalVendidoUsd));
    EXPECT_EQ(c.totalVueltoBs, 0.0);
    EXPECT_FALSE(c.observaciones.has_value());

    // The added columns and the new table take writes, and the indexes are in place.
    Producto clash = producto("p2", "759");
    // The barcode index now exists on the upgraded table, and 759 already belongs to p1.
    EXPECT_THROW(store->productos().put(clash), UniqueViolationError);
    Proveedor s = proveedor("s", "J", "n");
    EXPECT_NO_THROW(store->proveedors().put(s));
}

TEST_F(ObjectStoreTest, MalformedUtf8FailsTheReadWithAFormatError)
{
    struct Case {
        const char *name;
        const char *hex;
        bool valid;
        QString text = {}; // what a valid one reads as
    } cases[] = {
        {"truncated sequence", "C3", false},
        {"overlong slash", "C0AF", false},
        {"encoded surrogate", "EDA080", false},
        {"byte FF", "41FF42", false},
        {"beyond U+10FFFF", "F4908080", false},
        {"accents and a leading BOM are content", "EFBBBFC3B1", true, QChar(0xFEFF) + QStringLiteral("ñ")},
        {"a four-byte character after 17 ASCII bytes", "4141414141414141414141414141414141F09F8D95", true,
         QStringLiteral("AAAAAAAAAAAAAAAAA🍕")},
        {"overlong three bytes", "E080AF", false},
        {"overlong four bytes", "F08080AF", false},
        {"a lone continuation byte", "80", false},
        {"lead byte F5", "F5808080", false},
        // Past a run of ASCII, which the check passes many bytes at a time.
        {"truncated after 20 ASCII bytes", "4141414141414141414141414141414141414141C3", false},
        {"truncated after 9 ASCII bytes", "414141414141414141E282", false},
    };
    // One product and one sale are stored. Each case then overwrites their text columns with raw
    // bytes through a second connection.
    Producto p = producto("a", "1");
    store().productos().put(p);
    // The sale lines are kept as their bytes, not converted: they are checked all the same.
    Venta v = venta("v", DateTime::now());
    v.itemsJson = QStringLiteral("[]");
    store().ventas().put(v);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            RawDb raw(store().filePath());
            // A CAST of a blob to TEXT stores the bytes as they are, so the store's own writing
            // does not touch them.
            raw.exec(QByteArray("UPDATE Producto SET nombre = CAST(x'") + c.hex + "' AS TEXT)");
            raw.exec(QByteArray("UPDATE Venta SET itemsJson = CAST(x'") + c.hex + "' AS TEXT)");
        }
        if (c.valid) {
            // Valid bytes read back exactly, the BOM included. itemsJson keeps the bytes as utf8()
            // and converts them only in toString().
            EXPECT_EQ(store().productos().get(1)->nombre, c.text);
            const std::optional<ItemsJson> lines = store().ventas().get(1)->itemsJson;
            ASSERT_TRUE(lines);
            EXPECT_EQ(lines->utf8(), QByteArray::fromHex(c.hex));
            EXPECT_EQ(lines->toString(), c.text);
        } else {
            // Invalid bytes fail single reads and list reads alike, in both tables, whichever
            // column holds them.
            EXPECT_THROW(store().productos().get(1), FormatException);
            EXPECT_THROW(store().productos().getAll(), FormatException);
            EXPECT_THROW(store().ventas().get(1), FormatException);
            EXPECT_THROW(store().ventas().getAll(), FormatException);
        }
    }
}

// A list read shares one text among the records that hold the same bytes in a column many
// records repeat (the buyer, the category): each record still reads what it holds, and a malformed
// text after a good one still fails the read.
TEST_F(ObjectStoreTest, RepeatedTextsReadAsEachRecordHoldsThem)
{
    // The repeats are interleaved with other values: a different name, a NULL, two empty texts and
    // a longer text that starts like the repeated one. Each must read back exactly as stored.
    const std::optional<QString> names[] = {QStringLiteral("CONSUMIDOR FINAL"),
                                            QStringLiteral("CONSUMIDOR FINAL"),
                                            QStringLiteral("Ana Pérez"),
                                            QStringLiteral("CONSUMIDOR FINAL"),
                                            std::nullopt,
                                            QString(),
                                            QString(),
                                            QStringLiteral("CONSUMIDOR FINALES")};
    const DateTime day = DateTime::local(2026, 3, 10);
    for (size_t i = 0; i < std::size(names); ++i) {
        Venta v = venta(QByteArray::number(qulonglong(i)).constData(), day.addSeconds(int64_t(i)));
        v.buyerName = names[i];
        store().ventas().put(v);
    }
    std::vector<std::optional<QString>> read;
    for (const Venta &v : store().ventas().getAll())
        read.push_back(v.buyerName);
    EXPECT_EQ(read, std::vector<std::optional<QString>>(std::begin(names), std::end(names)));

    Producto first = producto("a", "1");
    first.categoria = QStringLiteral("Bebidas");
    Producto second = producto("b", "2");
    second.categoria = QStringLiteral("Bebidas");
    store().productos().put(first);
    store().productos().put(second);
    {
        RawDb raw(store().filePath());
        // The first row's category stays valid, and the second's is replaced by bytes the read
        // must reject. The list read must fail rather than reuse the first row's equal-looking
        // text.
        raw.exec("UPDATE Producto SET categoria = CAST(x'42C3' AS TEXT) WHERE id = 'b'");
    }
    EXPECT_THROW(store().productos().getAll(), FormatException);
}

// The sale lines, kept as their UTF-8 bytes, go into the store and come back as they were: absent
// stays absent and empty stays empty (not NULL), a long text whole; each sale keeps its own once
// the rest of the list is gone, and a copy changed later leaves the others alone.
TEST_F(ObjectStoreTest, SalesReadTogetherEachKeepTheirOwnLines)
{
    // A text of 70 KiB of x's inside brackets, to check that a long value comes back whole.
    const QString longer = QStringLiteral("[") + QString(70 * 1024, u'x') + QStringLiteral("]");
    const std::optional<QString> lines[] = {
        QStringLiteral("[]"), std::nullopt, QString(), QStringLiteral(R"([{"nombre":"Café 🍕","cantidad":2}])"), longer,
        QStringLiteral("[1]")};
    const DateTime day = DateTime::local(2026, 3, 10);
    // A long read copies the lines of its first thousand sales apart and shares blocks among the
    // rest: the cases come once at the start and once past the thousandth sale.
    constexpr size_t kFirst = 1000;
    std::vector<Venta> sales;
    for (size_t i = 0; i < kFirst + 2 * std::size(lines); ++i) {
        sales.push_back(venta(QByteArray::number(qulonglong(i)).constData(), day.addSeconds(int64_t(i))));
        // c runs through the six cases for the first thousand sales and starts again at the
        // thousandth. Sale kFirst+c therefore holds case c for each c.
        const size_t c = i < kFirst ? i % std::size(lines) : (i - kFirst) % std::size(lines);
        if (lines[c])
            sales.back().itemsJson = *lines[c];
    }
    store().ventas().putAll(sales);
    std::vector<Venta> all = store().ventas().getAll();
    ASSERT_EQ(all.size(), sales.size());
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        // Absent lines stay absent and empty ones stay empty, so has_value must match before the
        // bytes are compared.
        ASSERT_EQ(all[i].itemsJson.has_value(), sales[i].itemsJson.has_value());
        if (sales[i].itemsJson) {
            EXPECT_EQ(all[i].itemsJson->utf8(), sales[i].itemsJson->utf8());
        }
    }
    // kept is a copy of case 3, and changed is a copy of case 4. Clearing the list and then
    // editing changed must leave kept's lines intact.
    const Venta kept = all[kFirst + 3];
    Venta changed = all[kFirst + 4];
    all.clear();
    changed.itemsJson = QStringLiteral("[2]");
    EXPECT_EQ(kept.itemsJson->toString(), *lines[3]);
    EXPECT_EQ(changed.itemsJson->utf8(), "[2]");
}

// The rows of a listing hold what the sales read whole hold for the members it keeps, newest
// first and by ascending store id within an instant, whatever order the rows come in; a malformed
// id or buyer fails the read as a whole record's does.
TEST_F(ObjectStoreTest, AListingHoldsTheSalesListedMembersNewestFirst)
{
    const DateTime day = DateTime::local(2026, 3, 10);
    struct Case {
        const char *id;
        int64_t seconds; // after `day`
        std::optional<QString> buyer;
        std::optional<int64_t> nro;
        double movil;
    };
    // Two sales share an instant, 30 s after the start of the day. One has a NaN mobile payment,
    // one has no invoice number, and one has an empty but present buyer.
    const Case cases[] = {
        {"old", 0, QStringLiteral("CONSUMIDOR FINAL"), 7, 0},
        {"newest", 90, QStringLiteral("CONSUMIDOR FINAL"), std::nullopt, 12.5},
        {"same-instant-a", 30, QStringLiteral("Ana Pérez"), 8, std::numeric_limits<double>::quiet_NaN()},
        {"same-instant-b", 30, std::nullopt, 9, 1},
        {"bom", 60, QChar(0xFEFF) + QStringLiteral("ñ 🐦"), 10, 0},
        {"empty-name", 45, QString(), 11, 0},
    };
    for (const Case &c : cases) {
        Venta v = venta(c.id, day.addSeconds(c.seconds));
        v.buyerName = c.buyer;
        v.nroFactura = c.nro;
        v.pagoMobileBs = c.movil;
        // Sales with an even invoice number are marked synced: bom (10) is synced, old (7) is not,
        // and newest, with no number, is not.
        v.sincronizado = c.nro && *c.nro % 2 == 0;
        v.itemsJson = QStringLiteral("[]");
        store().ventas().put(v);
    }
    // The whole records, sorted newest first, are the reference that each listing must match field
    // by field.
    const std::vector<Venta> expected = store().ventas().query().sortByFechaVentaDesc().findAll();
    // Equal doubles, NaN (stored as NULL) included.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    // A bare query walks the table by store id, out of the list's order; a ranged one the date index.
    for (const VentaListing &listing :
         {store().ventas().query().listing(), store().ventas().query().fechaVentaAfter(day, true).listing()}) {
        ASSERT_EQ(listing.size(), expected.size());
        for (size_t i = 0; i < listing.size(); ++i) {
            const Venta &e = expected[i];
            SCOPED_TRACE(e.id.toStdString());
            const Venta v = listing.venta(i);
            EXPECT_EQ(v.localId, e.localId);
            EXPECT_EQ(v.id, e.id);
            EXPECT_EQ(v.buyerName, e.buyerName);
            EXPECT_EQ(v.fechaVenta, e.fechaVenta);
            EXPECT_EQ(v.nroFactura, e.nroFactura);
            EXPECT_EQ(v.sincronizado, e.sincronizado);
            for (auto member :
                 {&Venta::totalDolar, &Venta::tasaBcvUsada, &Venta::pagoEfectivoDolar, &Venta::pagoMobileBs})
                EXPECT_TRUE(same(v.*member, e.*member)) << v.*member << " " << e.*member;
            // The rest as a new sale has it.
            EXPECT_FALSE(v.itemsJson || v.buyerRif || v.buyerPhone || v.fechaSaldo || v.esFiado);
            // idIs compares the stored UTF-8 id directly. A longer text must not match.
            EXPECT_TRUE(listing.idIs(i, e.id.toUtf8()));
            EXPECT_FALSE(listing.idIs(i, e.id.toUtf8() + "x"));
        }
    }
    // A range that starts after every sale gives an empty listing.
    EXPECT_TRUE(store().ventas().query().fechaVentaAfter(day.addDays(1), true).listing().empty());

    // Each column in turn gets bad bytes on one row, and the listing must throw. The row is then
    // set to "fixed" before the next column is tried.
    for (const char *column : {"buyerName", "id"}) {
        SCOPED_TRACE(column);
        {
            RawDb raw(store().filePath());
            raw.exec(QByteArray("UPDATE Venta SET ") + column + " = CAST(x'42C3' AS TEXT) WHERE id = 'bom'");
        }
        EXPECT_THROW(store().ventas().query().fechaVentaAfter(day, true).listing(), FormatException);
        {
            RawDb raw(store().filePath());
            raw.exec(QByteArray("UPDATE Venta SET ") + column + " = 'fixed' WHERE " + column +
                     " = CAST(x'42C3' AS TEXT)");
        }
    }
}

TEST_F(ObjectStoreTest, WriteTransactionsCommitOrRollBackAsAWhole)
{
    Producto a = producto("a", "1");
    // writeTransaction returns whatever its function returns, here the new localId.
    const int64_t id = store().writeTransaction([&] {
        store().productos().put(a);
        a.stockLocal = 4;
        store().productos().put(a);
        EXPECT_EQ(store().productos().get(*a.localId)->stockLocal, 4); // reads see the transaction's writes
        return *a.localId;
    });
    EXPECT_EQ(store().productos().get(id)->stockLocal, 4);

    // Any exception rolls back both the sale and the removal, and then reaches the caller
    // unchanged.
    EXPECT_THROW(store().writeTransaction([&] {
        Venta v = venta("v", DateTime::local(2026, 1, 1));
        store().ventas().put(v);
        store().productos().remove(id);
        throw StateError(QStringLiteral("Stock insuficiente"));
    }),
                 StateError);
    EXPECT_EQ(store().ventas().count(), 0);
    EXPECT_TRUE(store().productos().get(id).has_value());

    // A failing nested step undoes only itself.
    store().writeTransaction([&] {
        Venta kept = venta("kept", DateTime::local(2026, 1, 1));
        store().ventas().put(kept);
        try {
            store().writeTransaction([&] {
                Venta dropped = venta("dropped", DateTime::local(2026, 1, 1));
                store().ventas().put(dropped);
                throw Exception(QStringLiteral("x"));
            });
        } catch (const Exception &) {
        }
    });
    EXPECT_EQ(ids(store().ventas().getAll()), texts({"kept"}));

    {
        // A guard that goes out of scope without a commit rolls back. The count stays at 1, which
        // is "kept".
        WriteTransaction guard(store());
        Venta uncommitted = venta("uncommitted", DateTime::local(2026, 1, 1));
        store().ventas().put(uncommitted);
    }
    EXPECT_EQ(store().ventas().count(), 1);

    std::vector<Producto> batch = {producto("b", "2"), producto("c", "1")}; // "1" is taken by a
    EXPECT_THROW(store().productos().putAll(batch), UniqueViolationError);
    // putAll is all or nothing: b, which comes first, gets no localId when c is refused.
    EXPECT_FALSE(batch[0].localId.has_value());
    EXPECT_EQ(store().productos().count(), 1);
}

TEST_F(ObjectStoreTest, ClearEmptiesEveryCollectionAndNeverReusesIds)
{
    Producto p = producto("a", "1");
    Venta v = venta("v", DateTime::local(2026, 1, 1));
    CierreCaja c{.fechaCierre = DateTime::local(2026, 1, 1)};
    Cliente cl = cliente("c", "V", "n");
    Proveedor pr = proveedor("s", "J", "n");
    ProductoEliminado pe{.id = QStringLiteral("x")};
    store().productos().put(p);
    store().ventas().put(v);
    store().cierreCajas().put(c);
    store().clientes().put(cl);
    store().proveedors().put(pr);
    store().productoEliminados().put(pe);

    store().clear();
    // The sum of the six counts is 0 only if every collection is empty.
    EXPECT_EQ(store().productos().count() + store().ventas().count() + store().cierreCajas().count() +
                  store().clientes().count() + store().proveedors().count() + store().productoEliminados().count(),
              0);
    Producto next = producto("a", "1");
    // Ids continue past those the cleared rows had.
    EXPECT_GT(store().productos().put(next), *p.localId);
}

TEST_F(ObjectStoreTest, EachRecordHasItsTableWithOneColumnPerField)
{
    struct Case {
        const char *table;
        const char *columns; // in property order: by name, upper case before lower case
    } cases[] = {
        {"Producto", "localId,alertaMinima,categoria,codigoBarras,costoBulto,divisaCosto,exentoIva,gananciaDetal,"
                     "gananciaMayor,id,ingresoCostoTipo,nombre,precioCompra,precioDolar,precioMayorDolar,"
                     "sincronizado,stockLocal,unidadesPorBulto"},
        {"Venta", "localId,buyerName,buyerPhone,buyerRif,esFiado,fechaSaldo,fechaVenta,fiadoSaldado,id,itemsJson,"
                  "nroFactura,pagoEfectivoDolar,pagoMobileBs,sincronizado,tasaBcvUsada,totalDolar,vueltoBs"},
        {"CierreCaja", "localId,esperadoEfectivoBs,esperadoEfectivoUsd,esperadoPagoMovilBs,facturaFinal,"
                       "facturaInicial,fechaCierre,fondoEfectivoBs,fondoEfectivoUsd,observaciones,realEfectivoBs,"
                       "realEfectivoUsd,realPagoMovilBs,totalVendidoUsd,totalVueltoBs"},
        {"Cliente", "localId,cedulaRif,direccion,fechaRegistro,id,nombre,telefono"},
        {"Proveedor", "localId,contactoNombre,direccion,email,fechaRegistro,id,nombre,notas,rif,telefono"},
        {"ProductoEliminado", "localId,id,sincronizado"},
    };
    RawDb raw(store().filePath());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(raw.scalar(QByteArray("SELECT group_concat(name) FROM pragma_table_info('") + c.table + "')"),
                  QByteArray(c.columns));
    }
}

TEST_F(ObjectStoreTest, FilesArePrivateAndJournaledForDurability)
{
    Producto p = producto("a", "1");
    store().productos().put(p);
    auto mode = [](const QString &path) {
        struct stat info {};
        EXPECT_EQ(stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 0777;
    };
    // The database file and its WAL file are readable only by their owner, and the tenant folder
    // allows only its owner in.
    EXPECT_EQ(mode(store().filePath()), 0600u);
    EXPECT_EQ(mode(store().filePath() + QStringLiteral("-wal")), 0600u);
    EXPECT_EQ(mode(folder()), 0700u);
    RawDb raw(store().filePath());
    EXPECT_EQ(raw.scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), "2");
    // The file is in WAL mode, carries user_version 2 and has six indexes whose names start with
    // Venta_.
    EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'Venta_%'"), "6");
}

// An open that fails used to leave the folders it had made: a tenant id too long for a file
// name left an empty tenant folder behind.
TEST(ObjectStoreFailedOpen, LeavesNoFolderOrFileItMade)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/tenants/nuevo");
    // The tenant id of 250 characters is the only cause of failure here. The tenants folder did
    // not exist before the call and must not exist after it.
    EXPECT_THROW(ObjectStore::open(folder, QString(250, u'n')), ObjectStoreError);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/tenants")));

    // A damaged file in a folder that was there stays, and so does the folder.
    QDir().mkpath(folder);
    QFile damaged(folder + QStringLiteral("/danada.sqlite"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    // 4096 bytes of 'x' are not a database, so the open fails. It must leave both the file and the
    // folder, which it did not make.
    EXPECT_THROW(ObjectStore::open(folder, QStringLiteral("danada")), ObjectStoreError);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/danada.sqlite")));
}

TEST_F(ObjectStoreTest, RefusedNamesDamagedFilesAndClosedStores)
{
    // The empty name and names with separators, dots, spaces, non-ASCII letters or newlines are
    // refused with ArgumentError. A name of letters, digits, underscore and hyphen opens.
    for (const char *name : {"", "../x", "a/b", "a b", "a.b", "ñ", "a\\b", "abc\n", "\nabc"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ObjectStore::open(_dir.path(), QString::fromUtf8(name)), ArgumentError);
    }
    EXPECT_NO_THROW(ObjectStore::open(_dir.path(), QStringLiteral("Dostrelino_default-2")));

    {
        QFile junk(_dir.path() + QStringLiteral("/junk.sqlite"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    }
    EXPECT_THROW(ObjectStore::open(_dir.path(), QStringLiteral("junk")), ObjectStoreError);

    // A collection handle taken before close fails when used afterwards. A second close does not
    // throw.
    auto productos = store().productos();
    store().close();
    EXPECT_FALSE(store().isOpen());
    EXPECT_THROW(productos.count(), ObjectStoreError);
    Producto p = producto("a", "1");
    EXPECT_THROW(store().productos().put(p), ObjectStoreError);
    EXPECT_THROW(store().clear(), ObjectStoreError);
    EXPECT_NO_THROW(store().close());
}

TEST_F(ObjectStoreTest, ProductChangesSinceAMarkNameTheWrittenProductsOrEverything)
{
    auto productos = store().productos();
    Producto a = producto("a", "1"), b = producto("b", "2"), c = producto("c", "3");
    productos.put(a);
    productos.put(b);
    productos.put(c);
    // A mark is a point in the products' record of changes. productosChangedSince lists the
    // localIds written after it, or sets everything when it cannot name the rows.
    const ProductosMark start = store().productosMark();
    EXPECT_FALSE(store().productosChangedSince(start).everything);
    EXPECT_TRUE(store().productosChangedSince(start).localIds.empty());

    // A stock drop, a replaced product, a removal and a new one: each named once, ascending.
    EXPECT_TRUE(productos.decrementStock(QStringLiteral("c"), 2));
    EXPECT_FALSE(productos.decrementStock(QStringLiteral("c"), 100)); // refused: nothing written
    a.nombre = QStringLiteral("Otro");
    productos.put(a);
    productos.put(a);
    productos.remove(*b.localId);
    Producto d = producto("d", "4");
    productos.put(d);
    ProductosChanges changes = store().productosChangedSince(start);
    EXPECT_FALSE(changes.everything);
    // a was put twice, b was removed, c was decremented and d is new. Each is named once, in
    // ascending order.
    EXPECT_EQ(changes.localIds, (std::vector<int64_t>{*a.localId, *b.localId, *c.localId, *d.localId}));
    // changes.mark equals the current mark, so passing it back reports nothing new.
    EXPECT_EQ(changes.mark, store().productosMark());
    EXPECT_TRUE(store().productosChangedSince(changes.mark).localIds.empty());

    // A rolled-back write is named too: reading it again finds what is stored.
    const ProductosMark beforeRollback = store().productosMark();
    EXPECT_THROW(store().writeTransaction([&] {
        productos.decrementStock(QStringLiteral("a"), 1);
        throw ObjectStoreError(QStringLiteral("abandoned"));
    }),
                 ObjectStoreError);
    // The rolled-back decrement still names a. a's stock is still 10, as the builder set it.
    EXPECT_EQ(store().productosChangedSince(beforeRollback).localIds, std::vector<int64_t>{*a.localId});
    EXPECT_EQ(productos.get(*a.localId)->stockLocal, 10);

    // Writes to other collections are not product changes.
    const ProductosMark beforeSale = store().productosMark();
    Venta v = venta("v1", DateTime::local(2026, 3, 1));
    store().ventas().put(v);
    EXPECT_EQ(store().productosMark(), beforeSale);

    // Where the rows are not known: a put that replaces another product with its id, a clear.
    const ProductosMark beforeReplace = store().productosMark();
    // otherA has a's id but no localId, so it replaces a's row under a new localId, and the change
    // is reported as everything.
    Producto otherA = producto("a", "9");
    productos.put(otherA);
    EXPECT_TRUE(store().productosChangedSince(beforeReplace).everything);
    const ProductosMark beforeClear = store().productosMark();
    productos.clear();
    EXPECT_TRUE(store().productosChangedSince(beforeClear).everything);
}

// What the sales' mark reports after each kind of write: the store ids written, each once and
// ascending, or everything where the store cannot tell which.
TEST_F(ObjectStoreTest, SaleChangesSinceAMarkNameTheWrittenSalesOrEverything)
{
    auto ventas = store().ventas();
    std::vector<Venta> stored = {venta("v1", DateTime::local(2026, 3, 1)), venta("v2", DateTime::local(2026, 3, 2)),
                                 venta("v3", DateTime::local(2026, 3, 3))};
    ventas.putAll(stored);
    const int64_t v1 = *stored[0].localId, v2 = *stored[1].localId, v3 = *stored[2].localId;
    // Each case takes a mark, writes, and compares the sorted ids it wrote with the change list.
    // The products' mark must stay put unless the case says it also writes products.
    constexpr bool kEverything = true;
    const struct {
        const char *name;
        std::function<std::vector<int64_t>()> write; // the store ids it writes
        bool everything = false;
        bool productos = false; // it also writes products (else the products' mark must not move)
    } cases[] = {
        {"nothing", [] { return std::vector<int64_t>{}; }},
        {"a new sale",
         [&] {
             Venta v = venta("v4", DateTime::local(2026, 3, 4));
             return std::vector<int64_t>{ventas.put(v)};
         }},
        {"a credit payment: the sale put again under its store id",
         [&] {
             // Put back under v1's own localId, this is an update in place, so v1 is named and
             // nothing more.
             Venta paid = *ventas.get(v1);
             paid.esFiado = true;
             paid.fiadoSaldado = true;
             ventas.put(paid);
             return std::vector<int64_t>{v1};
         }},
        {"marked synced",
         [&] {
             EXPECT_TRUE(ventas.setSincronizado(v2));
             return std::vector<int64_t>{v2};
         }},
        {"removed",
         [&] {
             Venta again = venta("v3", DateTime::local(2026, 3, 3));
             EXPECT_TRUE(ventas.remove(v3));
             const int64_t back = ventas.put(again); // a new store id
             return std::vector<int64_t>{v3, back};
         }},
        {"several writes, each named once",
         [&] {
             Venta a = *ventas.get(v2), b = *ventas.get(v1);
             ventas.put(a);
             ventas.put(b);
             // a is put twice and b once, yet each localId appears once in the changes.
             ventas.put(a);
             return std::vector<int64_t>{v1, v2};
         }},
        {"a rolled-back write",
         [&] {
             EXPECT_THROW(store().writeTransaction([&] {
                 ventas.setSincronizado(v1);
                 throw ObjectStoreError(QStringLiteral("abandoned"));
             }),
                          ObjectStoreError);
             return std::vector<int64_t>{v1};
         }},
        {"a product write is no sale change",
         [&] {
             Producto p = producto("p", "1");
             store().productos().put(p);
             return std::vector<int64_t>{};
         },
         false, true},
        {"a put that replaces another sale with its id",
         [&] {
             Venta twin = venta("v1", DateTime::local(2026, 3, 9));
             // twin has v1's id but no localId, so it replaces v1's row and only everything can
             // describe the change.
             ventas.put(twin);
             return std::vector<int64_t>{};
         },
         kEverything},
        {"another connection's commit",
         [&] {
             // A commit by another connection cannot be traced to rows. Every mark, the products'
             // included, then reports everything.
             RawDb(store().filePath()).exec("UPDATE Venta SET totalDolar = 7");
             return std::vector<int64_t>{};
         },
         kEverything, true},
        {"a mark too old: more writes since than the log keeps",
         [&] {
             // None of these 70,000 ids is stored, so removeAll removes nothing. Even so, the mark
             // taken before this case must now report everything.
             std::vector<int64_t> missing(70'000);
             std::iota(missing.begin(), missing.end(), 1'000'000);
             EXPECT_EQ(ventas.removeAll(missing), 0);
             return std::vector<int64_t>{};
         },
         kEverything},
        {"the sales cleared",
         [&] {
             ventas.clear();
             return std::vector<int64_t>{};
         },
         kEverything},
        {"the store cleared",
         [&] {
             store().clear();
             return std::vector<int64_t>{};
         },
         kEverything, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const VentasMark mark = store().ventasMark();
        const ProductosMark productosBefore = store().productosMark();
        std::vector<int64_t> written = c.write();
        // The written ids are sorted because the changes list each id once, in ascending order.
        std::sort(written.begin(), written.end());
        const VentasChanges changes = store().ventasChangedSince(mark);
        EXPECT_EQ(changes.everything, c.everything);
        // When everything is set, the id list must be empty rather than partial.
        EXPECT_EQ(changes.localIds, c.everything ? std::vector<int64_t>{} : written);
        EXPECT_EQ(changes.mark, store().ventasMark());
        // From where they stand now, nothing has changed.
        const VentasChanges after = store().ventasChangedSince(changes.mark);
        EXPECT_FALSE(after.everything);
        EXPECT_TRUE(after.localIds.empty());
        if (!c.productos) {
            const ProductosChanges productos = store().productosChangedSince(productosBefore);
            EXPECT_FALSE(productos.everything);
            EXPECT_TRUE(productos.localIds.empty());
        }
    }
}

// The mark reads data_version only when the shared WAL index moved since its last read; every
// commit elsewhere must still show, round after round, whatever came between.
TEST_F(ObjectStoreTest, AnotherConnectionsCommitChangesEverything)
{
    Producto a = producto("a", "1");
    store().productos().put(a);
    RawDb other(store().filePath());
    const struct {
        const char *name;
        std::function<void()> before; // what happens after the mark, before the other commit
        QByteArray otherSql;
    } cases[] = {
        {"a commit", [] {}, "UPDATE Producto SET nombre = 'Uno'"},
        {"again, with nothing between", [] {}, "UPDATE Producto SET nombre = 'Dos'"},
        {"after a write of our own",
         [&] {
             a.nombre = QStringLiteral("Propio");
             store().productos().put(a);
         },
         "UPDATE Producto SET nombre = 'Tres'"},
        {"after marks that found nothing new",
         [&] {
             for (int i = 0; i < 3; ++i)
                 store().productosMark();
         },
         "UPDATE Producto SET nombre = 'Cuatro'"},
        {"a commit that restarts the log", [] {},
         "PRAGMA wal_checkpoint(TRUNCATE); UPDATE Producto SET nombre = 'Cinco'"},
        {"a commit of a stock", [] {}, "UPDATE Producto SET stockLocal = stockLocal + 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Two marks taken back to back with no commit between them must be equal.
        const ProductosMark mark = store().productosMark();
        EXPECT_EQ(store().productosMark(), mark);
        c.before();
        const ProductosMark beforeCommit = store().productosMark();
        // other is a second connection. Its commit must show as everything in every round,
        // including after a checkpoint that truncates the log.
        other.exec(c.otherSql);
        const ProductosChanges changes = store().productosChangedSince(beforeCommit);
        EXPECT_TRUE(changes.everything);
        // Once the mark has caught up with the foreign commit, nothing new is reported.
        EXPECT_FALSE(store().productosChangedSince(changes.mark).everything);
    }
}

// The unsynced sales' count is kept by the store file (a one-row table and triggers), so reading
// it costs the same whatever the backlog; it must stay what counting the sales gives after every
// kind of write, by this connection or another.
TEST_F(ObjectStoreTest, TheUnsyncedSalesCountStaysExactThroughEveryWrite)
{
    const DateTime day = DateTime::local(2026, 5, 1);
    auto ventas = [&] { return store().ventas(); };
    // Finds a sale by its id, so cases can reach its current localId after earlier replacements.
    auto byId = [&](const char *id) { return *ventas().query().idEqualTo(QString::fromUtf8(id)).findFirst(); };
    auto put = [&](Venta v) { ventas().put(v); };
    auto synced = [&](const char *id) {
        Venta v = venta(id, day);
        v.sincronizado = true;
        return v;
    };
    RawDb other(store().filePath());
    const struct {
        const char *name;
        std::function<void()> write;
        int64_t unsynced; // after the write
    } cases[] = {
        {"an unsynced sale added", [&] { put(venta("a", day)); }, 1},
        {"a synced sale added", [&] { put(synced("b")); }, 1},
        {"several in one putAll",
         [&] {
             std::vector<Venta> more = {venta("c", day), venta("d", day), synced("e")};
             ventas().putAll(more);
         },
         3},
        {"a sale marked synced", [&] { ventas().setSincronizado(*byId("c").localId); }, 2},
        {"marked synced again", [&] { ventas().setSincronizado(*byId("c").localId); }, 2},
        {"a stored sale put back unsynced (its store id)",
         [&] {
             Venta v = byId("c");
             v.sincronizado = false;
             put(v);
         },
         3},
        {"a stored sale put with its flag unchanged",
         [&] {
             Venta v = byId("c");
             v.totalDolar = 99;
             put(v);
         },
         3},
        {"a stored sale put back synced",
         [&] {
             Venta v = byId("a");
             v.sincronizado = true;
             put(v);
         },
         2},
        {"an unsynced sale replaced by a synced one with its id (no store id)", [&] { put(synced("d")); }, 1},
        {"a synced sale replaced by an unsynced one with its id", [&] { put(venta("d", day)); }, 2},
        {"a sale put under a store id no sale has",
         [&] {
             Venta v = venta("f", day);
             v.localId = 500;
             put(v);
         },
         3},
        {"a sale put under another sale's store id, taking the id of a third",
         [&] {
             Venta v = venta("g", day);
             // The case needs two removals and one change: d's row goes, f's row is overwritten as
             // "d", and the count falls from 3 to 2.
             v.id = QStringLiteral("d"); // d (unsynced) goes; f's row (unsynced) becomes "d", still unsynced
             v.localId = byId("f").localId;
             put(v);
         },
         2},
        {"a sale removed", [&] { ventas().remove(*byId("d").localId); }, 1},
        {"a synced sale removed", [&] { ventas().remove(*byId("b").localId); }, 1},
        {"a rolled-back transaction",
         [&] {
             EXPECT_THROW(store().writeTransaction([&] {
                 put(venta("h", day));
                 ventas().setSincronizado(*byId("c").localId);
                 throw StateError(QStringLiteral("no"));
             }),
                          StateError);
         },
         1},
        {"a nested step rolled back inside a committed one",
         [&] {
             store().writeTransaction([&] {
                 put(venta("i", day));
                 EXPECT_THROW(store().writeTransaction([&] {
                     put(venta("j", day));
                     throw StateError(QStringLiteral("no"));
                 }),
                              StateError);
             });
         },
         2},
        {"another connection inserts", [&] { other.exec("INSERT INTO Venta (id, sincronizado) VALUES ('k', 0)"); }, 3},
        {"another connection marks them all synced", [&] { other.exec("UPDATE Venta SET sincronizado = 1"); }, 0},
        {"another connection marks two unsynced",
         [&] { other.exec("UPDATE Venta SET sincronizado = 0 WHERE id IN ('c', 'k')"); }, 2},
        {"another connection deletes one", [&] { other.exec("DELETE FROM Venta WHERE id = 'k'"); }, 1},
        {"the sales cleared", [&] { ventas().clear(); }, 0},
        {"sales added after a clear", [&] { put(venta("l", day)); }, 1},
        {"the whole store cleared", [&] { store().clear(); }, 0},
        {"reopened",
         [&] {
             put(venta("m", day));
             // The count is kept in the file, so it survives a close and reopen.
             reopen();
         },
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        // countUnsynced reads the kept count, while the query counts the rows. The two must agree
        // after every case.
        EXPECT_EQ(store().ventas().countUnsynced(), c.unsynced);
        EXPECT_EQ(store().ventas().query().sincronizadoEqualTo(false).count(), c.unsynced);
    }
}

// A store file written before the count existed (or one that lost part of it) gets it at its
// first open, counted once from the sales; from then on every writer keeps it, an older build's
// plain statements included.
TEST(ObjectStoreOlderFile, TheUnsyncedSalesCountIsMadeAtTheFirstOpenOfAFileWithoutIt)
{
    const struct {
        const char *name;
        QByteArray removed; // what the previous version's file lacks
    } cases[] = {
        {"no count at all", "DROP TRIGGER VentaSinSincronizar_insert; DROP TRIGGER VentaSinSincronizar_delete; "
                            "DROP TRIGGER VentaSinSincronizar_update; DROP TABLE VentaSinSincronizar"},
        {"the count without its row", "DELETE FROM VentaSinSincronizar"},
        {"the count without one of its triggers", "DROP TRIGGER VentaSinSincronizar_update"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const DateTime day = DateTime::local(2026, 5, 1);
        {
            auto store = ObjectStore::open(dir.path(), QStringLiteral("old"));
            for (const char *id : {"a", "b", "c"}) {
                Venta v = venta(id, day);
                store->ventas().put(v);
            }
        }
        {
            RawDb raw(dir.path() + QStringLiteral("/old.sqlite"));
            // With the count gone or incomplete, these writes change sales that nothing counts.
            raw.exec(c.removed);
            // Written while nothing kept the count, as the previous version wrote.
            raw.exec("INSERT INTO Venta (id, sincronizado) VALUES ('d', 0), ('e', 1)");
            raw.exec("UPDATE Venta SET sincronizado = 1 WHERE id = 'a'");
        }
        auto store = ObjectStore::open(dir.path(), QStringLiteral("old"));
        // The open counts again: a was marked synced and e was inserted synced, which leaves b, c
        // and d, so 3.
        EXPECT_EQ(store->ventas().countUnsynced(), 3);
        // Another connection writing the file afterwards, as a build without the count writes.
        RawDb raw(store->filePath());
        raw.exec("INSERT INTO Venta (id, sincronizado) VALUES ('f', 0)");
        raw.exec("UPDATE Venta SET sincronizado = 1 WHERE id = 'b'");
        // After the open, the triggers count plain SQL from another connection: f is added and b
        // is synced, so the count is still 3.
        EXPECT_EQ(store->ventas().countUnsynced(), 3);
        EXPECT_EQ(store->ventas().query().sincronizadoEqualTo(false).count(), 3);
        // The count table holds exactly one row, even after an open that had to create it or
        // refill it.
        EXPECT_EQ(raw.scalar("SELECT COUNT(*) FROM VentaSinSincronizar"), "1");
    }
}
