/*
 * Checks how ReportRow turns a sale or a cash closing into the five texts a report row shows, by
 * flattening each row into one line and comparing it whole. Each sale case is converted with
 * ofVenta and compared under its own trace name.
 */
#include "screens/reports/report_rows.h"

#include <gtest/gtest.h>

namespace {

// A row as one line: badge | title | subtitle | amount | amount below.
QString describe(const ReportRow &r)
{
    // Synced and pending sales show a short badge; any other badge, as closing rows carry, prints
    // a dash.
    const char *badge = r.badge == ReportRow::Badge::synced    ? "Sinc"
                        : r.badge == ReportRow::Badge::pending ? "Pend"
                                                               : "-";
    return QString::fromLatin1(badge) + QStringLiteral(" | ") + r.title + QStringLiteral(" | ") + r.subtitle +
           QStringLiteral(" | ") + r.amount + QStringLiteral(" | ") + r.amountSub;
}

TEST(ReportRowTest, SaleRowsShowTheBuyerTheLocalTimeAndBothTotals)
{
    struct Case {
        const char *name;
        Venta venta;
        const char *expected;
    };
    // Bolívar amounts are total × rate with a comma decimal and dot thousands: 4 × 40 = 160,00,
    // 2.5 × 40 = 100,00 and 1234.5 × 36.5 = 45.059,25, while dollars keep a dot. Invoice numbers
    // pad to eight digits (17 → 00000017) and a longer one, 123456789, shows whole.
    const Case cases[] = {
        {"numbered and synced",
         Venta{.id = QStringLiteral("a"),
               .totalDolar = 4,
               .fechaVenta = DateTime::local(2026, 3, 11, 10, 30),
               .sincronizado = true,
               .tasaBcvUsada = 40,
               .buyerName = QStringLiteral("María Pérez"),
               .nroFactura = 17},
         "Sinc | María Pérez | 11/3/2026 10:30 • FACT. N° 00000017 | Bs. 160,00 | $4.00"},
        {"no number, no buyer, early in the day",
         Venta{.id = QStringLiteral("b"),
               .totalDolar = 2.5,
               .fechaVenta = DateTime::local(2026, 3, 1, 9, 5),
               .tasaBcvUsada = 40},
         "Pend | CONSUMIDOR FINAL | 1/3/2026 09:05 • Venta Sin Factura | Bs. 100,00 | $2.50"},
        // Stored in UTC: shown on the local day, which is the day before here (UTC-4).
        {"a UTC instant after local midnight",
         Venta{.id = QStringLiteral("c"),
               .totalDolar = 1234.5,
               .fechaVenta = DateTime::utc(2026, 3, 11, 2, 30),
               .tasaBcvUsada = 36.5,
               .nroFactura = 123456789},
         "Pend | CONSUMIDOR FINAL | 10/3/2026 22:30 • FACT. N° 123456789 | Bs. 45.059,25 | $1234.50"},
    };
    // SCOPED_TRACE puts the case name on any failure inside the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(ReportRow::ofVenta(c.venta)), QString::fromUtf8(c.expected));
    }
}

TEST(ReportRowTest, ClosingRowsShowTheDayTheInvoiceRangeAndTheDollarsSold)
{
    // Closing rows put the closing's local day and time in the title and the first and last
    // invoice, unpadded, in the subtitle; the dollars sold are the amount, with nothing below.
    const CierreCaja c{.fechaCierre = DateTime::local(2026, 3, 10, 20, 5),
                       .facturaInicial = 21,
                       .facturaFinal = 22,
                       .totalVendidoUsd = 15.5};
    EXPECT_EQ(describe(ReportRow::ofCierre(c)),
              QString::fromUtf8("- | Cierre del 10/3/2026 20:05 | Facturas: N° 21 - N° 22 | $15.50 | "));
    // stampText gives an instant in local time as year-month-day and seconds: 11:08:09 UTC becomes
    // 07:08:09 under the four-hour offset the sale cases assume.
    EXPECT_EQ(ReportTexts::stampText(DateTime::utc(2026, 3, 1, 11, 8, 9)), QStringLiteral("2026-03-01 07:08:09"));
}

} // namespace
