/*
 * Checks SaleRecords, which turns a frozen sale into what is stored and printed: credit totals
 * split into whole-cent instalments, the buyer RIF and name in stored form, cart lines as JSON and
 * receipt items, quantities summed per product id, and the Venta records themselves. The record
 * tests go from a cart through SaleSnapshot::of to SaleRecords::build. Build is given an invoice
 * number, the first record's id, the sale time and an id generator for any further records.
 */
#include "screens/sales/sale_records.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Products here differ only by code: the id is "id-" plus the code, the name "Café " plus the
// code, the stock 100, and the wholesale price 0 unless given.
Producto product(const QString &code, double price, bool exento = false, double mayor = 0)
{
    return Producto{.id = QStringLiteral("id-") + code,
                    .codigoBarras = code,
                    .nombre = QStringLiteral("Café ") + code,
                    .precioDolar = price,
                    .precioCompra = 0,
                    .stockLocal = 100,
                    .exentoIva = exento,
                    .precioMayorDolar = mayor};
}

// The count sits behind a shared_ptr, so every copy of the returned function advances the same
// number. It starts at 1 and is raised before use, so the first call gives "id2" and the next
// "id3". Those match the second and third instalments, while the first keeps the id passed to
// build.
std::function<QString()> counter()
{
    auto n = std::make_shared<int>(1);
    return [n] { return QStringLiteral("id%1").arg(++*n); };
}

TEST(SaleRecords, InstalmentsInWholeCentsWithTheRemainderFirst)
{
    struct Case {
        double total;
        int n;
        std::vector<double> amounts;
    };
    // Amounts are split in cents and the leftover cents go to the first instalments. 1000 cents
    // over 3 is 333 with 1 left, giving 3.34, 3.33, 3.33. Over 6 it is 166 with 4 left, so four of
    // 1.67 and two of 1.66.
    const Case cases[] = {
        {10.00, 1, {10.00}},           {10.00, 3, {3.34, 3.33, 3.33}}, {10.00, 6, {1.67, 1.67, 1.67, 1.67, 1.66, 1.66}},
        {1.005, 2, {0.50, 0.50}},                               // 1.005 × 100 is 100.49999999999999: 100 cents
        {0.125, 2, {0.07, 0.06}},                               // 12.5 cents round half away from zero: 13
        {0.01, 3, {0.01, 0.00, 0.00}}, {12.3456, 1, {12.3456}}, // one instalment keeps the total as is
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " / " + std::to_string(c.n));
        EXPECT_EQ(SaleRecords::instalmentAmounts(c.total, c.n), c.amounts);
    }
}

// A credit total far beyond any sale went through llround into negative instalments (above about
// 9.2e16 dollars the cents no longer fit in 64 bits), and one that is not finite was shared out as
// is. Neither is an amount a sale can carry.
TEST(SaleRecords, InstalmentsRefuseATotalThatIsNotAnAmount)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Totals beyond 10^12 of either sign, infinities and NaN throw ArgumentError for any number of
    // instalments. That holds even for one, which otherwise passes the total through unrounded.
    for (const double total : {1e17, -1e17, 1.5e12, inf, -inf, std::numeric_limits<double>::quiet_NaN()})
        for (const int n : {1, 3}) {
            SCOPED_TRACE(std::to_string(total) + " / " + std::to_string(n));
            EXPECT_THROW(SaleRecords::instalmentAmounts(total, n), ArgumentError);
        }
    // 10^12 itself is still an amount and splits exactly in two.
    EXPECT_EQ(SaleRecords::instalmentAmounts(1e12, 2), (std::vector<double>{5e11, 5e11}));
}

TEST(SaleRecords, BuyerTextsInTheirStoredForm)
{
    // The RIF is trimmed and upper-cased. A blank one and the padded no-identification phrase both
    // store Buyer::sinIdentificacion.
    EXPECT_EQ(SaleRecords::buyerRif(QStringLiteral("  j-123456 ")), QStringLiteral("J-123456"));
    EXPECT_EQ(SaleRecords::buyerRif(QStringLiteral("   ")), Buyer::sinIdentificacion);
    EXPECT_EQ(SaleRecords::buyerRif(QStringLiteral(" Venta Sin Identificación ")), Buyer::sinIdentificacion);
    // A name is only trimmed, and a null name becomes Buyer::consumidorFinal.
    EXPECT_EQ(SaleRecords::buyerName(QStringLiteral("  Ana  ")), QStringLiteral("Ana"));
    EXPECT_EQ(SaleRecords::buyerName(QString()), Buyer::consumidorFinal);
}

TEST(SaleRecords, SaleLinesJsonAtThePriceCharged)
{
    // The third field marks a wholesale line. The second line charges its wholesale 1.25 rather
    // than 1.5. The third asks for wholesale but has a wholesale price of 0, so it charges its
    // retail 4. The JSON price is the one charged, with a whole price written as "2.0".
    std::vector<CartItem> lines{{product(QStringLiteral("7591"), 2), 2, false},
                                {product(QStringLiteral("7592"), 1.5, true, 1.25), 3, true},
                                {product(QStringLiteral("7593"), 4, false, 0), 1, true}};
    EXPECT_EQ(SaleRecords::itemsJson(lines),
              QStringLiteral(
                  R"([{"nombre":"Café 7591","codigoBarras":"7591","precioDolar":2.0,"cantidad":2,"exentoIva":false},)"
                  R"({"nombre":"Café 7592","codigoBarras":"7592","precioDolar":1.25,"cantidad":3,"exentoIva":true},)"
                  R"({"nombre":"Café 7593","codigoBarras":"7593","precioDolar":4.0,"cantidad":1,"exentoIva":false}])"));
    const QList<PdfItem> items = SaleRecords::receiptItems(lines);
    ASSERT_EQ(items.size(), 3);
    // Receipt items hold name, quantity, unit price charged and line total: 3 × 1.25 = 3.75.
    EXPECT_EQ(items[1], (PdfItem{QStringLiteral("Café 7592"), 3, 1.25, 3.75}));
    EXPECT_EQ(items[2], (PdfItem{QStringLiteral("Café 7593"), 1, 4, 4}));
}

TEST(SaleRecords, QuantitiesPerProductInOrder)
{
    Producto a = product(QStringLiteral("A"), 1);
    Producto b = product(QStringLiteral("B"), 1);
    Producto a2 = a;
    a2.codigoBarras = QStringLiteral("A2"); // the same product under a barcode changed meanwhile
    // Quantities are keyed by product id, not barcode, in order of first appearance. B comes
    // first, and A's two lines under different barcodes add to 1 + 4 = 5.
    const auto cantidades = SaleRecords::cantidades({{b, 2, false}, {a, 1, false}, {a2, 4, false}});
    const std::vector<std::pair<QString, int64_t>> expected{{QStringLiteral("id-B"), 2}, {QStringLiteral("id-A"), 5}};
    EXPECT_EQ(cantidades, expected);
}

// One $10 product at a rate of 40 with the surcharge off, so the total is exactly $10 or 400 Bs.
// The buyer texts carry padding and lower case so the records show them normalised.
SaleSnapshot snapshot(bool fiado, int cuotas)
{
    SalesCart cart;
    cart.tasa = 40;
    cart.miscelaneosEnabled = false;
    cart.addProducto(product(QStringLiteral("A"), 10));
    cart.clienteNombre = QStringLiteral(" Ana ");
    cart.clienteRif = QStringLiteral("v-1");
    cart.clienteTelefono = QStringLiteral(" 0414 ");
    if (fiado) {
        cart.selectMetodo(MetodoPago::fiado);
        cart.planCuotas = cuotas;
    } else {
        cart.planCuotas = cuotas; // counts only on credit
        cart.selectMetodo(MetodoPago::efectivo);
        cart.efectivo = QStringLiteral("20");
    }
    return SaleSnapshot::of(cart);
}

TEST(SaleRecords, PaidSaleIsOneRecordWithItsPayment)
{
    const DateTime now = DateTime::local(2026, 12, 16, 10, 30);
    const std::vector<Venta> records =
        SaleRecords::build(snapshot(false, 3), 42, QStringLiteral("sale"), now, counter());
    ASSERT_EQ(records.size(), 1u);
    const Venta &v = records[0];
    EXPECT_EQ(v.id, QStringLiteral("sale"));
    EXPECT_EQ(v.totalDolar, 10);
    EXPECT_EQ(v.fechaVenta, now);
    EXPECT_EQ(v.pagoEfectivoDolar, 20);
    EXPECT_EQ(v.pagoMobileBs, 0);
    // The change is 20 − 10 = $10, stored in bolívares at the rate: 10 × 40 = 400.
    EXPECT_EQ(v.vueltoBs, 400);
    EXPECT_EQ(v.tasaBcvUsada, 40);
    EXPECT_EQ(v.buyerName, QStringLiteral("Ana"));
    EXPECT_EQ(v.buyerRif, QStringLiteral("V-1"));
    EXPECT_EQ(v.nroFactura, 42);
    EXPECT_FALSE(v.esFiado);
    // The phone typed into the cart is not stored on a paid sale; only the credit records carry
    // it.
    EXPECT_FALSE(v.buyerPhone);
    EXPECT_FALSE(v.sincronizado);
}

TEST(SaleRecords, CreditSaleInThreeInstalments)
{
    const DateTime now = DateTime::local(2026, 12, 16, 10, 30);
    const SaleSnapshot sale = snapshot(true, 3);
    const std::vector<Venta> records = SaleRecords::build(sale, 7, QStringLiteral("sale"), now, counter());
    ASSERT_EQ(records.size(), 3u);
    const double amounts[] = {3.34, 3.33, 3.33};
    const QString ids[] = {QStringLiteral("sale"), QStringLiteral("id2"), QStringLiteral("id3")};
    // Each instalment is its own record. It carries the amount from instalmentAmounts, a date 15
    // days after the previous one and a name tagged "(Cuota k/3)". It has no payment or change,
    // and shares the first record's invoice number and items JSON.
    for (int k = 0; k < 3; ++k) {
        const Venta &v = records[static_cast<size_t>(k)];
        SCOPED_TRACE(k);
        EXPECT_EQ(v.id, ids[k]);
        EXPECT_EQ(v.totalDolar, amounts[k]);
        EXPECT_EQ(v.fechaVenta, now.addDays(15 * k));
        EXPECT_EQ(v.buyerName, QStringLiteral("Ana (Cuota %1/3)").arg(k + 1));
        EXPECT_EQ(v.buyerPhone, QStringLiteral("0414"));
        EXPECT_EQ(v.pagoEfectivoDolar, 0);
        EXPECT_EQ(v.pagoMobileBs, 0);
        EXPECT_EQ(v.vueltoBs, 0);
        EXPECT_EQ(v.nroFactura, 7);
        EXPECT_TRUE(v.esFiado);
        EXPECT_FALSE(v.fiadoSaldado);
        EXPECT_EQ(v.itemsJson, records[0].itemsJson);
    }
    // The receipt prints the whole total.
    const Venta receipt = SaleRecords::receipt(sale, records[0], now);
    // The receipt keeps the first record's id but carries the sale's full $10, not the first
    // instalment's 3.34.
    EXPECT_EQ(receipt.id, QStringLiteral("sale"));
    EXPECT_EQ(receipt.totalDolar, 10);
}

TEST(SaleRecords, CreditWithOnePaymentKeepsThePlainName)
{
    // A single instalment is still a credit record with the phone. Its name carries no instalment
    // tag, and its total is the whole $10.
    const std::vector<Venta> records =
        SaleRecords::build(snapshot(true, 1), 1, QStringLiteral("sale"), DateTime::now(), counter());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].buyerName, QStringLiteral("Ana"));
    EXPECT_EQ(records[0].totalDolar, 10);
    EXPECT_TRUE(records[0].esFiado);
    EXPECT_EQ(records[0].buyerPhone, QStringLiteral("0414"));
}

} // namespace
