/*
 * Checks the record types' JSON forms and default values, and what a store written before most
 * product columns existed reads back. The helpers in the anonymous namespace build fixtures, and
 * the tests compare toJson output byte for byte, which pins both key order and number formatting.
 * Venta::fromJson is driven from the JSON of a minimal sale with one edit at a time. It must
 * either read a lenient form or throw a TypeError naming the key, or a FormatException for an
 * unreadable date. The default-value tests tie what the record constructors give to what a stored
 * record lacking a column reads as.
 */
#include "core/errors.h"
#include "models/cierre_caja.h"
#include "models/cliente.h"
#include "models/producto.h"
#include "models/producto_eliminado.h"
#include "models/proveedor.h"
#include "models/venta.h"
#include "platform/object_store.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Every field differs from its default, the stock is negative and the name holds quotes, so the
// exact JSON below shows escaping, signs and that sincronizado is left out.
Producto fullProducto()
{
    return Producto{.id = QStringLiteral("6f1c2a8e-1b2c-4d3e-8f40-0a1b2c3d4e5f"),
                    .codigoBarras = QStringLiteral("7591234567890"),
                    .nombre = QStringLiteral("Harina PAN 1kg \"especial\""),
                    .precioDolar = 1.25,
                    .precioCompra = 0.9,
                    .stockLocal = -3,
                    .sincronizado = true,
                    .exentoIva = true,
                    .alertaMinima = 12,
                    .precioMayorDolar = 1.1,
                    .gananciaDetal = 30,
                    .gananciaMayor = 15.5,
                    .divisaCosto = QStringLiteral("BCV"),
                    .ingresoCostoTipo = QStringLiteral("bulto"),
                    .unidadesPorBulto = 20,
                    .costoBulto = 18,
                    .categoria = QStringLiteral("Víveres")};
}

// Every optional field is set. The time carries 120 ms and 5 µs, which the expected JSON writes as
// "14:07:09.120005", so sub-millisecond precision must survive writing and reading.
Venta fullVenta()
{
    return Venta{.id = QStringLiteral("a6d3a0f4-7c55-4a0e-9a7e-2f7f0c1d9b11"),
                 .totalDolar = 12.5,
                 .fechaVenta = DateTime::local(2026, 3, 5, 14, 7, 9, 120, 5),
                 .sincronizado = true,
                 .pagoEfectivoDolar = 10,
                 .pagoMobileBs = 91.3,
                 .vueltoBs = 0.25,
                 .tasaBcvUsada = 36.52,
                 .buyerName = QStringLiteral("José Pérez"),
                 .buyerRif = QStringLiteral("V-12345678"),
                 .nroFactura = 42,
                 .itemsJson = QStringLiteral(R"([{"nombre":"Harina","cantidad":2}])"),
                 .esFiado = true,
                 .fiadoSaldado = true,
                 .buyerPhone = QStringLiteral("0414-1234567"),
                 .fechaSaldo = DateTime::local(2026, 4, 1, 9, 0, 0)};
}

// Only the fields fromJson requires are set. The optional ones are written as null, or as 0 for
// the credit flags, and the 7 ms shows as ".007".
Venta minimalVenta()
{
    return Venta{.id = QStringLiteral("v-1"),
                 .totalDolar = 3,
                 .fechaVenta = DateTime::local(2026, 3, 5, 8, 0, 0, 7),
                 .sincronizado = false,
                 .pagoEfectivoDolar = 3,
                 .pagoMobileBs = 0,
                 .vueltoBs = 0,
                 .tasaBcvUsada = 36.5};
}

// A parse failure is recorded as a non-fatal failure with the offending text, and an empty object
// is returned, so the calling test carries on and fails on its own checks.
QJsonObject parseObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.constData();
    return doc.object();
}

// The JSON a till posts for a minimal sale, with `edit` applied to it.
QJsonObject postedVenta(const std::function<void(QJsonObject &)> &edit = {})
{
    // Starting from the written text rather than a hand-built object keeps the cases in step with
    // whatever toJson emits. With no edit, the sale comes back unchanged.
    QJsonObject json = parseObject(minimalVenta().toJson().toJson());
    if (edit)
        edit(json);
    return json;
}

} // namespace

// A product stored before most of its properties existed must read each missing one as its
// read-as value, and for the fields with a default that value is the default a new product gets:
// a default changed in the record but not in the store's reader (or the reverse) shows here.
TEST(ProductoRecord, FieldsMissingFromAnOlderStoreReadAsTheirDefaults)
{
    QTemporaryDir dir;
    {
        // Creates a Producto table with only localId and id, as an older store would have, and
        // inserts one row, which receives localId 1.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dir.path() + QStringLiteral("/old.sqlite")).constData(), &db),
                  SQLITE_OK);
        const char *sql = "CREATE TABLE Producto (localId INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT);"
                          "INSERT INTO Producto (id) VALUES ('p-old');";
        char *error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        // Asserting only after freeing the message and closing the handle lets a failed statement
        // stop the test without leaving the database open.
        ASSERT_EQ(rc, SQLITE_OK);
    }
    // get(1) fetches that row by its localId. Every column the old table lacks must come back as
    // the value checked below.
    const std::optional<Producto> read = ObjectStore::open(dir.path(), QStringLiteral("old"))->productos().get(1);
    ASSERT_TRUE(read.has_value());
    const Producto &p = *read;
    // Only the fields without a default are passed, so the rest show what a new product is
    // constructed with.
    const Producto fresh{.id = QStringLiteral("p"),
                         .codigoBarras = QStringLiteral("1"),
                         .nombre = QStringLiteral("n"),
                         .precioDolar = 2,
                         .precioCompra = 1,
                         .stockLocal = 0};

    // Seventeen significant digits tell any two doubles apart, so a default that is only close to
    // the expected one still fails.
    const auto number = [](double v) { return QString::number(v, 'g', 17); };
    struct Case {
        const char *field;
        QString read;
        QString expected;
        QString constructed; // what a new product gets; empty for fields that must be passed
    };
    const QString kNaN = QStringLiteral("nan");
    // Fields with no constructed value read as sentinels: an empty text, NaN for prices and the
    // least int64 for stock. localId falls back to -1, so an absent id cannot pass as 1.
    const Case cases[] = {
        {"localId", QString::number(p.localId.value_or(-1)), QStringLiteral("1"), {}},
        {"id", p.id, QStringLiteral("p-old"), {}},
        {"codigoBarras", p.codigoBarras, QString(), {}},
        {"nombre", p.nombre, QString(), {}},
        {"precioDolar", number(p.precioDolar), kNaN, {}},
        {"precioCompra", number(p.precioCompra), kNaN, {}},
        {"stockLocal", QString::number(p.stockLocal), QString::number(std::numeric_limits<int64_t>::min()), {}},
        {"sincronizado", QString::number(p.sincronizado), QStringLiteral("0"), QString::number(fresh.sincronizado)},
        {"exentoIva", QString::number(p.exentoIva), QStringLiteral("0"), QString::number(fresh.exentoIva)},
        {"alertaMinima", QString::number(p.alertaMinima), QStringLiteral("5"), QString::number(fresh.alertaMinima)},
        {"precioMayorDolar", number(p.precioMayorDolar), QStringLiteral("0"), number(fresh.precioMayorDolar)},
        {"gananciaDetal", number(p.gananciaDetal), QStringLiteral("0"), number(fresh.gananciaDetal)},
        {"gananciaMayor", number(p.gananciaMayor), QStringLiteral("0"), number(fresh.gananciaMayor)},
        {"divisaCosto", p.divisaCosto, QStringLiteral("Dólar"), fresh.divisaCosto},
        {"ingresoCostoTipo", p.ingresoCostoTipo, QStringLiteral("unitario"), fresh.ingresoCostoTipo},
        {"unidadesPorBulto", QString::number(p.unidadesPorBulto), QStringLiteral("1"),
         QString::number(fresh.unidadesPorBulto)},
        {"costoBulto", number(p.costoBulto), QStringLiteral("0"), number(fresh.costoBulto)},
        {"categoria", p.categoria, QStringLiteral("General"), fresh.categoria},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.read, c.expected);
        // A case written with {} leaves constructed null, which marks the fields that must be
        // passed. A field with a default checks both the stored reading and the constructed value
        // against the same expected text.
        if (!c.constructed.isNull()) {
            EXPECT_EQ(c.constructed, c.expected) << "a new product's default";
        }
    }
}

// The product's JSON keeps sixteen keys in a fixed order and leaves out localId and sincronizado.
// exentoIva is written as the integer 1 or 0, not as a JSON boolean, and whole amounts such as 30
// carry no point.
TEST(ProductoRecord, JsonHasSixteenKeysInOrderWithoutLocalIdOrSyncFlag)
{
    Producto p = fullProducto();
    p.localId = 7;
    EXPECT_EQ(p.toJson().toJson(),
              QByteArray(R"({"id":"6f1c2a8e-1b2c-4d3e-8f40-0a1b2c3d4e5f","codigo_barras":"7591234567890",)"
                         R"("nombre":"Harina PAN 1kg \"especial\"","precio_dolar":1.25,"precio_compra":0.9,)"
                         R"("stock_local":-3,"exento_iva":1,"alerta_minima":12,"precio_mayor_dolar":1.1,)"
                         R"("ganancia_detal":30,"ganancia_mayor":15.5,"divisa_costo":"BCV",)"
                         R"("ingreso_costo_tipo":"bulto","unidades_por_bulto":20,"costo_bulto":18,)"
                         R"("categoria":"Víveres"})"));
    p.exentoIva = false;
    EXPECT_EQ(parseObject(p.toJson().toJson()).value(QStringLiteral("exento_iva")), QJsonValue(0));
}

TEST(VentaRecord, JsonWritesEveryKeyInOrderWithNullsForAbsentFields)
{
    // Unset optional keys are still written, as null, so every key keeps its position.
    // sincronizado is a JSON boolean while the credit flags are integers. Dates are local times
    // without an offset, with milliseconds, plus microseconds only when there are some.
    EXPECT_EQ(minimalVenta().toJson().toJson(),
              QByteArray(R"({"id":"v-1","total_dolar":3,"fecha_venta":"2026-03-05T08:00:00.007","sincronizado":false,)"
                         R"("pago_efectivo_dolar":3,"pago_mobile_bs":0,"vuelto_bs":0,"tasa_bcv_usada":36.5,)"
                         R"("buyer_name":null,"buyer_rif":null,"nro_factura":null,"items_json":null,)"
                         R"("es_fiado":0,"fiado_saldado":0,"buyer_phone":null,"fecha_saldo":null})"));
    EXPECT_EQ(fullVenta().toJson().toJson(),
              QByteArray(R"({"id":"a6d3a0f4-7c55-4a0e-9a7e-2f7f0c1d9b11","total_dolar":12.5,)"
                         R"("fecha_venta":"2026-03-05T14:07:09.120005","sincronizado":true,)"
                         R"("pago_efectivo_dolar":10,"pago_mobile_bs":91.3,"vuelto_bs":0.25,"tasa_bcv_usada":36.52,)"
                         R"("buyer_name":"José Pérez","buyer_rif":"V-12345678","nro_factura":42,)"
                         R"("items_json":"[{\"nombre\":\"Harina\",\"cantidad\":2}]","es_fiado":1,"fiado_saldado":1,)"
                         R"("buyer_phone":"0414-1234567","fecha_saldo":"2026-04-01T09:00:00.000"})"));
}

TEST(VentaRecord, FromJsonOfToJsonGivesTheSameSale)
{
    // The third sale uses UTC times, one of them before 1970, so the round trip must keep the time
    // zone and handle instants before the epoch.
    const Venta cases[] = {minimalVenta(), fullVenta(), [] {
                               Venta utc = fullVenta();
                               utc.fechaVenta = DateTime::utc(2026, 1, 2, 3, 4, 5, 6);
                               utc.fechaSaldo = DateTime::utc(1960, 1, 1);
                               return utc;
                           }()};
    for (const Venta &original : cases) {
        SCOPED_TRACE(original.toJson().toJson().constData());
        // localId is set only on the copy that is written, so equality with the original shows
        // that toJson drops it and fromJson leaves it unset.
        Venta withId = original;
        withId.localId = 99;
        const Venta back = Venta::fromJson(parseObject(withId.toJson().toJson()));
        EXPECT_EQ(back, original); // every field, and no localId
    }
}

// Integers are read as doubles, and es_fiado is true only for the number 1; 2, null and absence
// give false. An offset in fecha_saldo is converted to its UTC instant (10:00 at -04:00 is 14:00
// UTC), unknown keys are skipped, and an integral double is taken as an integer.
TEST(VentaRecord, FromJsonReadsLenientFormsOfOptionalKeys)
{
    struct Case {
        const char *name;
        std::function<void(QJsonObject &)> edit;
        std::function<void(const Venta &)> check;
    } cases[] = {
        {"integer total is a double", [](QJsonObject &j) { j[QStringLiteral("total_dolar")] = 10; },
         [](const Venta &v) { EXPECT_EQ(v.totalDolar, 10.0); }},
        {"es_fiado 1 is credit", [](QJsonObject &j) { j[QStringLiteral("es_fiado")] = 1; },
         [](const Venta &v) { EXPECT_TRUE(v.esFiado); }},
        {"es_fiado 2 is not credit", [](QJsonObject &j) { j[QStringLiteral("es_fiado")] = 2; },
         [](const Venta &v) { EXPECT_FALSE(v.esFiado); }},
        {"es_fiado null", [](QJsonObject &j) { j[QStringLiteral("es_fiado")] = QJsonValue::Null; },
         [](const Venta &v) { EXPECT_FALSE(v.esFiado); }},
        {"es_fiado missing", [](QJsonObject &j) { j.remove(QStringLiteral("es_fiado")); },
         [](const Venta &v) { EXPECT_FALSE(v.esFiado); }},
        {"fiado_saldado 1", [](QJsonObject &j) { j[QStringLiteral("fiado_saldado")] = 1; },
         [](const Venta &v) { EXPECT_TRUE(v.fiadoSaldado); }},
        {"optional keys all missing",
         [](QJsonObject &j) {
             for (const char *k : {"buyer_name", "buyer_rif", "nro_factura", "items_json", "es_fiado", "fiado_saldado",
                                   "buyer_phone", "fecha_saldo"})
                 j.remove(QLatin1String(k));
         },
         [](const Venta &v) { EXPECT_EQ(v, minimalVenta()); }},
        {"fecha_saldo with offset is that instant",
         [](QJsonObject &j) { j[QStringLiteral("fecha_saldo")] = QStringLiteral("2026-03-05 10:00:00-04:00"); },
         [](const Venta &v) { EXPECT_EQ(v.fechaSaldo, DateTime::utc(2026, 3, 5, 14)); }},
        {"negative amounts and a non-UUID id pass",
         [](QJsonObject &j) {
             j[QStringLiteral("id")] = QStringLiteral("x");
             j[QStringLiteral("vuelto_bs")] = -4.5;
         },
         [](const Venta &v) { EXPECT_EQ(v.vueltoBs, -4.5); }},
        {"unknown keys are ignored", [](QJsonObject &j) { j[QStringLiteral("extra")] = QJsonValue(true); },
         [](const Venta &v) { EXPECT_EQ(v, minimalVenta()); }},
        {"invoice number written as 4.0 is the integer 4",
         [](QJsonObject &j) {
             j[QStringLiteral("nro_factura")] = parseObject("{\"v\":4.0}").value(QStringLiteral("v"));
         },
         [](const Venta &v) { EXPECT_EQ(v.nroFactura, 4); }},
        {"large invoice number", [](QJsonObject &j) { j[QStringLiteral("nro_factura")] = qint64(1) << 53; },
         [](const Venta &v) { EXPECT_EQ(v.nroFactura, int64_t(1) << 53); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.check(Venta::fromJson(postedVenta(c.edit)));
    }
}

TEST(VentaRecord, FromJsonRefusesMissingOrMistypedKeys)
{
    enum Kind { Type, Format };
    struct Case {
        const char *name;
        const char *text; // applied over a valid posted sale: key and raw JSON value ("-" removes)
        const char *value;
        Kind kind;
    } cases[] = {
        {"id missing", "id", "-", Type},
        {"id a number", "id", "5", Type},
        {"total_dolar missing", "total_dolar", "-", Type},
        {"total_dolar a string", "total_dolar", R"("10")", Type},
        {"total_dolar null", "total_dolar", "null", Type},
        {"fecha_venta missing", "fecha_venta", "-", Type},
        {"fecha_venta a number", "fecha_venta", "1700000000", Type},
        {"fecha_venta not a date", "fecha_venta", R"("ayer")", Format},
        {"sincronizado missing", "sincronizado", "-", Type},
        {"sincronizado as 1", "sincronizado", "1", Type},
        {"pago_efectivo_dolar missing", "pago_efectivo_dolar", "-", Type},
        {"pago_mobile_bs a bool", "pago_mobile_bs", "true", Type},
        {"vuelto_bs missing", "vuelto_bs", "-", Type},
        {"tasa_bcv_usada an array", "tasa_bcv_usada", "[36.5]", Type},
        {"buyer_name a number", "buyer_name", "7", Type},
        {"buyer_rif an object", "buyer_rif", "{}", Type},
        {"nro_factura with a fraction", "nro_factura", "4.5", Type},
        {"nro_factura a string", "nro_factura", R"("4")", Type},
        {"items_json an array", "items_json", "[]", Type},
        {"es_fiado true", "es_fiado", "true", Type},
        {"fiado_saldado with a fraction", "fiado_saldado", "0.5", Type},
        {"buyer_phone a bool", "buyer_phone", "false", Type},
        {"fecha_saldo a number", "fecha_saldo", "0", Type},
        {"fecha_saldo not a date", "fecha_saldo", R"("30/02/2026")", Format},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject json = postedVenta();
        const QString key = QString::fromLatin1(c.text);
        // Wrapping the raw value as {"v":...} and parsing it turns texts such as [36.5] or {} into
        // a QJsonValue of that JSON type.
        if (QByteArray(c.value) == "-")
            json.remove(key);
        else
            json[key] = parseObject(QByteArray("{\"v\":") + c.value + "}").value(QStringLiteral("v"));
        if (c.kind == Type) {
            // Catching only TypeError lets the message be inspected. Any other exception escapes,
            // and gtest reports it as a failure.
            try {
                Venta::fromJson(json);
                ADD_FAILURE() << "accepted";
            } catch (const TypeError &e) {
                EXPECT_TRUE(e.message().contains(key)) << e.message().toStdString();
            }
        } else {
            EXPECT_THROW(Venta::fromJson(json), FormatException);
        }
    }
}

// Three keys are broken at once. fecha_venta comes before sincronizado in the key order, so its
// format error is reported first even though a key is missing. Once the date is repaired, the
// missing sincronizado wins over the mistyped buyer_name further on.
TEST(VentaRecord, FirstBadKeyInOrderDecidesTheError)
{
    QJsonObject json = postedVenta([](QJsonObject &j) {
        j.remove(QStringLiteral("sincronizado"));
        j[QStringLiteral("fecha_venta")] = QStringLiteral("no es fecha");
        j[QStringLiteral("buyer_name")] = 3;
    });
    EXPECT_THROW(Venta::fromJson(json), FormatException);
    // A date without a time must parse, or this would throw FormatException again instead of the
    // TypeError expected next.
    json[QStringLiteral("fecha_venta")] = QStringLiteral("2026-01-01");
    try {
        Venta::fromJson(json);
        ADD_FAILURE() << "accepted";
    } catch (const TypeError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"sincronizado\""))) << e.message().toStdString();
    }
}

// Unset optional texts are written as null in their fixed places. A date built from a day alone
// prints midnight with ".000", and 999 ms prints in full.
TEST(ClienteProveedorRecords, JsonFormsInOrderWithNullOptionals)
{
    const Cliente cliente{.id = QStringLiteral("c1"),
                          .cedulaRif = QStringLiteral("V-1"),
                          .nombre = QStringLiteral("Ana"),
                          .direccion = QStringLiteral("Calle 5"),
                          .fechaRegistro = DateTime::local(2026, 1, 31, 23, 59, 59, 999)};
    EXPECT_EQ(cliente.toJson().toJson(),
              QByteArray(R"({"id":"c1","cedula_rif":"V-1","nombre":"Ana","telefono":null,"direccion":"Calle 5",)"
                         R"("fecha_registro":"2026-01-31T23:59:59.999"})"));
    const Proveedor proveedor{.id = QStringLiteral("s1"),
                              .rif = QStringLiteral("J-2"),
                              .nombre = QStringLiteral("Distribuidora"),
                              .email = QStringLiteral("a@b.ve"),
                              .notas = QStringLiteral("los lunes"),
                              .fechaRegistro = DateTime::local(2026, 2, 1)};
    EXPECT_EQ(proveedor.toJson().toJson(),
              QByteArray(R"({"id":"s1","rif":"J-2","nombre":"Distribuidora","telefono":null,"direccion":null,)"
                         R"("email":"a@b.ve","contacto_nombre":null,"notas":"los lunes",)"
                         R"("fecha_registro":"2026-02-01T00:00:00.000"})"));
}

// Required numbers default to values no real record holds, NaN or the least int64, so a field the
// reader never filled differs from zero. fondoEfectivoBs defaults to a plain 0 and observaciones
// to absent.
TEST(RecordDefaults, FieldsNotPassedHoldTheirReadAsValues)
{
    // The store's reader starts from a default record, so these are also what a stored record
    // that lacks a property reads as.
    const Producto p;
    EXPECT_TRUE(std::isnan(p.precioDolar));
    EXPECT_EQ(p.stockLocal, std::numeric_limits<int64_t>::min());
    const Venta v;
    EXPECT_TRUE(std::isnan(v.tasaBcvUsada));
    EXPECT_EQ(v.fechaVenta, DateTime::fromMicrosecondsSinceEpoch(0)); // the epoch, local time
    EXPECT_FALSE(v.fechaVenta.isUtc());
    const CierreCaja c;
    EXPECT_EQ(c.facturaInicial, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(c.fondoEfectivoBs, 0.0);
    EXPECT_FALSE(c.observaciones.has_value());
    EXPECT_FALSE(ProductoEliminado{}.sincronizado);
}
