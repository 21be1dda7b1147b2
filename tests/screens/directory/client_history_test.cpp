/*
 * Checks the static text and parsing helpers of ClientHistory, plus Buyer's fallback labels,
 * against sales built by the local sale() helper. The first test covers the row texts: the padded
 * invoice number, dates and payment labels, and the number a reprint carries. The second runs one
 * JSON table through two parsers. reprintItems refuses the whole list when any member has the
 * wrong type. detailLines always yields lines and puts defaults in the members it cannot read.
 */
#include "models/buyer.h"
#include "screens/directory/client_history.h"

#include <gtest/gtest.h>

namespace {

// Every sale built here totals 10 at rate 40, is dated 5 March 2026 09:07 and has no invoice
// number or buyer. Only the item JSON and the two payment amounts vary.
Venta sale(std::optional<QString> itemsJson, double efectivo = 0, double mobile = 0)
{
    return Venta{.id = QStringLiteral("v"),
                 .totalDolar = 10,
                 .fechaVenta = DateTime::parse(QStringLiteral("2026-03-05T09:07:00")),
                 .pagoEfectivoDolar = efectivo,
                 .pagoMobileBs = mobile,
                 .tasaBcvUsada = 40,
                 .itemsJson = std::move(itemsJson)};
}

TEST(ClientHistory, RowTextsAndTheNumberAReprintCarries)
{
    Venta numbered = sale(std::nullopt, 5, 0);
    numbered.nroFactura = 42;
    // numberText pads the number to eight digits, so 42 becomes "00000042".
    EXPECT_EQ(ClientHistory::numberText(numbered), QStringLiteral("00000042"));
    EXPECT_EQ(ClientHistory::reprintNumber(numbered), 42);
    // A sale without a number (one received over the LAN) must not print as invoice 1, which
    // belongs to another sale.
    const Venta unnumbered = sale(std::nullopt);
    EXPECT_EQ(ClientHistory::numberText(unnumbered), QStringLiteral("S/N"));
    EXPECT_EQ(ClientHistory::reprintNumber(unnumbered), 0);
    // With no buyer name or RIF on the sale, Buyer falls back to the generic final-consumer
    // labels.
    EXPECT_EQ(Buyer::nameOf(unnumbered), QStringLiteral("CONSUMIDOR FINAL"));
    EXPECT_EQ(Buyer::rifOf(unnumbered), QStringLiteral("Venta Sin Identificación"));
    // Day and month are written without leading zeros, day first, so 5 March gives "5/3/2026".
    EXPECT_EQ(ClientHistory::dateText(numbered), QStringLiteral("5/3/2026"));
    EXPECT_EQ(ClientHistory::dateTimeText(numbered), QStringLiteral("5/3/2026 09:07"));

    // Each case pairs the cash and mobile amounts with the expected method label and receipt line.
    // An absent amount drops its word but keeps its blank, so cash only gives "Pago: Efectivo "
    // and nothing paid gives "Pago:  ".
    struct Case {
        const char *name;
        double efectivo, mobile;
        const char *method, *line;
    } cases[] = {
        {"both", 5, 100, "Mixto (Efectivo/Pago Móvil)", "Pago: Efectivo Pago Móvil"},
        {"cash", 5, 0, "Efectivo USD", "Pago: Efectivo "},
        {"mobile", 0, 100, "Pago Móvil / Banco", "Pago:  Pago Móvil"},
        {"credit, nothing paid", 0, 0, "Pago Móvil / Banco", "Pago:  "},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE tags any failure inside the loop with the case name.
        SCOPED_TRACE(c.name);
        const Venta v = sale(std::nullopt, c.efectivo, c.mobile);
        EXPECT_EQ(ClientHistory::paymentMethod(v), QString::fromUtf8(c.method));
        EXPECT_EQ(ClientHistory::paymentLine(v), QString::fromUtf8(c.line));
    }
}

// Both parsers read the same JSON. A missing, empty, non-array or unparseable text still prints,
// with zero items. A member of the wrong type refuses the reprint, while the detail falls back to
// "Producto", quantity 1 or price 0.00 for that member.
TEST(ClientHistory, ReprintNeedsEveryMemberTheDetailFallsBack)
{
    struct Case {
        const char *name;
        std::optional<QString> json;
        bool prints;
        int items;               // when it prints
        // For example, "cantidad":2.0 is refused by reprintItems, yet the detail shows quantity 1
        // for it.
        const char *firstDetail; // nombre, cantidad, precio of the first detail line, or ""
    } cases[] = {
        {"lines as written",
         R"([{"nombre":"Harina","codigoBarras":"1","precioDolar":1.5,"cantidad":2,"exentoIva":false}])", true, 1,
         "Harina 2 1.50"},
        {"a whole price", R"([{"nombre":"Arroz","precioDolar":3,"cantidad":1}])", true, 1, "Arroz 1 3.00"},
        {"no lines", std::nullopt, true, 0, ""},
        {"empty text", QString(), true, 0, ""},
        {"not an array", R"({"nombre":"x"})", true, 0, ""},
        {"not JSON", QStringLiteral("[{"), true, 0, ""},
        {"no quantity", R"([{"nombre":"Pan","precioDolar":1}])", false, 0, "Pan 1 1.00"},
        {"a quantity with a point", R"([{"nombre":"Pan","precioDolar":1,"cantidad":2.0}])", false, 0, "Pan 1 1.00"},
        {"a price as text", R"([{"nombre":"Pan","precioDolar":"1","cantidad":2}])", false, 0, "Pan 2 0.00"},
        {"a number as name", R"([{"nombre":7,"precioDolar":1,"cantidad":2}])", false, 0, "Producto 2 1.00"},
        {"not an object", R"([5])", false, 0, "Producto 1 0.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Venta v = sale(c.json);
        QString fault;
        // The fault string is only checked when the reprint is refused, and it must then be
        // non-empty.
        const auto items = ClientHistory::reprintItems(v, &fault);
        ASSERT_EQ(items.has_value(), c.prints);
        if (items)
            EXPECT_EQ(items->size(), c.items);
        else
            EXPECT_FALSE(fault.isEmpty());
        const auto detail = ClientHistory::detailLines(v);
        // The first detail line is flattened to one string, with the price fixed to two decimals,
        // so the table can compare it with a single literal.
        const QString first = detail.empty()
                                  ? QString()
                                  : detail[0].nombre + QLatin1Char(' ') + QString::number(detail[0].cantidad) +
                                        QLatin1Char(' ') + QString::number(detail[0].precioDolar, 'f', 2);
        EXPECT_EQ(first, QLatin1String(c.firstDetail));
    }
    // This uses the overload without a fault pointer and compares the whole PdfItem. Its last
    // value, 3.0, equals quantity 2 times price 1.5.
    const auto items =
        ClientHistory::reprintItems(sale(QStringLiteral(R"([{"nombre":"Harina","precioDolar":1.5,"cantidad":2}])")));
    ASSERT_TRUE(items && items->size() == 1);
    EXPECT_EQ(items->at(0), (PdfItem{QStringLiteral("Harina"), 2, 1.5, 3.0}));
}

} // namespace
