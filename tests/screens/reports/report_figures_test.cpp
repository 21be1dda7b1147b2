/*
 * Checks the reporting helpers on fixed inputs. ReportRange turns a filter or picked days into
 * whole local days with midnight bounds. ReportFigures and CierreExpected sum sales, SaleAudit
 * reads a sale's line JSON and splits its tax, and CashDifference rounds a count against its
 * expectation. Sales come from sale(), which fixes the id and time and lets each case set totals,
 * rate, payments, change and invoice number. Only the daylight-saving test touches process state;
 * it sets TZ and restores it.
 */
#include "models/buyer.h"
#include "screens/reports/report_figures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Prints a range as its ISO first and last day, so a failing case shows both dates.
QString days(const ReportRange &r)
{
    return r.first.toString(Qt::ISODate) + QStringLiteral(" .. ") + r.last.toString(Qt::ISODate);
}

TEST(ReportRangeTest, FilterRangesAreWholeCalendarDays)
{
    struct Case {
        const char *filter;
        QDate today;
        const char *expected;
    };
    // Weeks run Monday to Sunday, so a Sunday belongs to the week that began six days earlier. A
    // week can cross into the next year. A month ends on its own last day, the 29th in a leap
    // February.
    const Case cases[] = {
        {"Hoy", QDate(2026, 3, 11), "2026-03-11 .. 2026-03-11"},
        {"Esta Semana", QDate(2026, 3, 15), "2026-03-09 .. 2026-03-15"}, // a Sunday
        {"Esta Semana", QDate(2026, 3, 9), "2026-03-09 .. 2026-03-15"},  // a Monday
        {"Esta Semana", QDate(2026, 12, 31), "2026-12-28 .. 2027-01-03"},
        {"Este Mes", QDate(2026, 12, 5), "2026-12-01 .. 2026-12-31"},
        {"Este Mes", QDate(2028, 2, 29), "2028-02-01 .. 2028-02-29"},
    };
    for (const Case &c : cases) {
        const auto range = ReportRange::forFilter(QString::fromUtf8(c.filter), c.today);
        ASSERT_TRUE(range) << c.filter;
        EXPECT_EQ(days(*range), QString::fromLatin1(c.expected)) << c.filter << " " << c.today.toString().toStdString();
    }
    // The custom filter has no range of its own.
    EXPECT_FALSE(ReportRange::forFilter(QStringLiteral("Personalizado"), QDate(2026, 3, 11)));
}

TEST(ReportRangeTest, BoundsAreMidnightsSoNoInstantFallsBetweenDays)
{
    const ReportRange march{QDate(2026, 3, 1), QDate(2026, 3, 31)};
    // from() is midnight of the first day and until() is midnight after the last, an exclusive
    // bound. The last microsecond of the final day still falls inside it.
    EXPECT_EQ(march.from(), DateTime::local(2026, 3, 1));
    EXPECT_EQ(march.until(), DateTime::local(2026, 4, 1));
    EXPECT_EQ(march.text(), QStringLiteral("1/3/2026 - 31/3/2026"));
    // The next range starts exactly where this one ends.
    const ReportRange april{QDate(2026, 4, 1), QDate(2026, 4, 1)};
    EXPECT_EQ(april.from(), march.until());
    EXPECT_EQ(localDate(DateTime::local(2026, 3, 31, 23, 59, 59, 999, 999)), QDate(2026, 3, 31));
}

TEST(ReportRangeTest, MidnightsFollowTheZoneAcrossADaylightSavingChange)
{
    const char *before = std::getenv("TZ");
    const QByteArray saved = before ? QByteArray(before) : QByteArray();
    // The zone is switched through TZ and tzset() so local midnights are computed in it. The
    // previous value is put back afterwards, or removed if there was none.
    setenv("TZ", "Europe/Madrid", 1);
    tzset();
    // The clocks go forward on 29 March 2026: that day lasts 23 hours.
    const ReportRange day{QDate(2026, 3, 29), QDate(2026, 3, 29)};
    // The bounds are 23 hours apart, so until() comes from the next local midnight rather than
    // from adding 24 hours.
    EXPECT_EQ(day.until().microsecondsSinceEpoch() - day.from().microsecondsSinceEpoch(), int64_t(23) * 3600 * 1000000);
    EXPECT_EQ(day.until(), DateTime::local(2026, 3, 30));
    if (before)
        setenv("TZ", saved.constData(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(ReportRangeTest, PickerStartsInsideTheSelectableDays)
{
    const QDate today(2026, 6, 10);
    // For this day, the selectable days run from 2025-01-01 to 2031-12-31.
    EXPECT_EQ(days(ReportRange::selectable(today)), QStringLiteral("2025-01-01 .. 2031-12-31"));
    const ReportRange inside{QDate(2026, 1, 2), QDate(2026, 1, 9)};
    // A range wholly inside is kept. One starting before the first selectable day becomes today
    // alone, and one running past the last is cut at the last day.
    EXPECT_EQ(ReportRange::pickerStart(inside, today), inside);
    EXPECT_EQ(days(ReportRange::pickerStart({QDate(2024, 12, 31), QDate(2025, 1, 3)}, today)),
              QStringLiteral("2026-06-10 .. 2026-06-10"));
    EXPECT_EQ(days(ReportRange::pickerStart({QDate(2031, 12, 30), QDate(2032, 1, 2)}, today)),
              QStringLiteral("2031-12-30 .. 2031-12-31"));
}

// Builds a sale at a fixed local time with the given dollar total, rate, cash, mobile payment,
// change and optional invoice number.
Venta sale(double total, double rate, double efectivo, double movil, double vuelto, std::optional<int64_t> nro = {})
{
    return Venta{.id = QStringLiteral("v"),
                 .totalDolar = total,
                 .fechaVenta = DateTime::local(2026, 3, 11, 10),
                 .pagoEfectivoDolar = efectivo,
                 .pagoMobileBs = movil,
                 .vueltoBs = vuelto,
                 .tasaBcvUsada = rate,
                 .nroFactura = nro};
}

TEST(ReportFiguresTest, EachSaleCountsAtItsOwnRate)
{
    // Bolívares use each sale's own rate: 10 × 40 + 2.5 × 50 + 1 × 36 = 561. Issued invoices count
    // every sale even without a number. No sales gives zeros.
    const ReportFigures f = ReportFigures::of({sale(10, 40, 10, 0, 0), sale(2.5, 50, 0, 125, 0), sale(1, 36, 0, 0, 0)});
    EXPECT_DOUBLE_EQ(f.totalUsd, 13.5);
    EXPECT_DOUBLE_EQ(f.totalBs, 400 + 125 + 36);
    EXPECT_DOUBLE_EQ(f.totalEfectivoUsd, 10);
    EXPECT_DOUBLE_EQ(f.totalPagoMovilBs, 125);
    EXPECT_EQ(f.facturasEmitidas, 3);
    const ReportFigures none = ReportFigures::of(std::vector<Venta>{});
    EXPECT_EQ(none.facturasEmitidas, 0);
    EXPECT_EQ(none.totalBs, 0);
}

QString describe(const QList<PdfItem> &items)
{
    QStringList parts;
    for (const PdfItem &i : items)
        parts << QStringLiteral("%1 x%2 @%3 =%4").arg(i.nombre).arg(i.cantidad).arg(i.precioUnitario).arg(i.subtotal);
    return parts.isEmpty() ? QStringLiteral("<none>") : parts.join(QStringLiteral("; "));
}

TEST(SaleAuditTest, SaleLinesReadTheirThreeMembersOrNothing)
{
    struct Case {
        std::optional<QString> json;
        const char *expected;
    };
    // Lines come back only from a JSON array of objects whose read members have the right type. A
    // null or absent member takes its default (Producto Desconocido, quantity 1, price 0). A wrong
    // type, including 2.0 as a quantity, empties the whole result. The subtotal is quantity ×
    // price, for example 2 × 1.5 = 3.
    const Case cases[] = {
        {std::nullopt, "<none>"},
        {QStringLiteral(""), "<none>"},
        {QStringLiteral("not json"), "<none>"},
        {QStringLiteral("{\"nombre\":\"A\"}"), "<none>"},
        {QStringLiteral("[1]"), "<none>"},
        {QStringLiteral("[{\"nombre\":\"A\",\"cantidad\":2,\"precioDolar\":1.5}]"), "A x2 @1.5 =3"},
        {QStringLiteral("[{\"cantidad\":3,\"precioDolar\":2}]"), "Producto Desconocido x3 @2 =6"},
        {QStringLiteral("[{\"nombre\":null,\"cantidad\":null,\"precioDolar\":null}]"), "Producto Desconocido x1 @0 =0"},
        // One unreadable member makes every line unreadable.
        {QStringLiteral("[{\"nombre\":\"A\",\"cantidad\":1,\"precioDolar\":1},{\"nombre\":\"B\",\"cantidad\":2.0}]"),
         "<none>"},
        {QStringLiteral("[{\"nombre\":5,\"cantidad\":1}]"), "<none>"},
        {QStringLiteral("[{\"nombre\":\"A\",\"precioDolar\":\"1\"}]"), "<none>"},
        // Members this page does not read may hold anything.
        {QStringLiteral("[{\"nombre\":\"A\",\"cantidad\":1,\"precioDolar\":4,\"exentoIva\":\"x\",\"codigoBarras\":7}]"),
         "A x1 @4 =4"},
    };
    for (const Case &c : cases) {
        Venta v = sale(1, 1, 0, 0, 0);
        v.itemsJson = c.json;
        EXPECT_EQ(describe(SaleAudit::parseVentaItems(v)), QString::fromUtf8(c.expected))
            << c.json.value_or(QStringLiteral("<absent>")).toStdString();
    }
}

TEST(SaleAuditTest, TaxSplitFollowsTheShopsRateModeAndExemptLines)
{
    // 4 dollars at 29 Bs: 116 Bs in all.
    Venta v = sale(4, 29, 4, 0, 0);
    v.itemsJson = QStringLiteral("[{\"nombre\":\"A\",\"cantidad\":1,\"precioDolar\":4.0,\"exentoIva\":false}]");
    // With IVA included, the base is the total divided by 1 + rate: 116 ÷ 1.16 = 100, leaving IVA
    // of 16. The rate passed in, here 16 and then 8, sets the divisor.
    SaleAudit a = SaleAudit::of(v, 16, QStringLiteral("incluido"));
    EXPECT_NEAR(a.totalBs, 116, 1e-9);
    EXPECT_NEAR(a.tax.base, 100, 1e-9);
    EXPECT_NEAR(a.tax.iva, 16, 1e-9);

    a = SaleAudit::of(v, 8, QStringLiteral("incluido"));
    EXPECT_NEAR(a.tax.base, 116 / 1.08, 1e-9);

    // An exempt line moves its whole amount to exento, with no IVA.
    v.itemsJson = QStringLiteral("[{\"nombre\":\"A\",\"cantidad\":1,\"precioDolar\":4.0,\"exentoIva\":true}]");
    a = SaleAudit::of(v, 16, QStringLiteral("incluido"));
    EXPECT_NEAR(a.tax.exento, 116, 1e-9);
    EXPECT_NEAR(a.tax.iva, 0, 1e-9);

    // "sumar": the lines are net, the IVA on top.
    v.itemsJson = QStringLiteral("[{\"nombre\":\"A\",\"cantidad\":2,\"precioDolar\":1.0,\"exentoIva\":false}]");
    v.totalDolar = 2.32;
    // In sumar mode the lines are net: 2 × 1.0 × 29 = 58 Bs of base, plus 16 % of it, 9.28, as
    // IVA. Together they match the total of 2.32 × 29 = 67.28.
    a = SaleAudit::of(v, 16, QStringLiteral("sumar"));
    EXPECT_NEAR(a.tax.base, 58, 1e-9);
    EXPECT_NEAR(a.tax.iva, 9.28, 1e-9);
}

TEST(SaleTextsTest, DefaultsForAbsentBuyerAndNumber)
{
    Venta v = sale(1, 1, 0, 0, 0);
    // With no buyer and no invoice number, the defaults are the final-consumer name, the
    // unidentified-sale text and reprint number 0.
    EXPECT_EQ(Buyer::nameOf(v), QStringLiteral("CONSUMIDOR FINAL"));
    EXPECT_EQ(Buyer::rifOf(v), QStringLiteral("Venta Sin Identificación"));
    EXPECT_EQ(SaleTexts::reprintNumber(v), 0);
    v.nroFactura = 42;
    v.buyerName = QStringLiteral("Ana");
    EXPECT_EQ(SaleTexts::reprintNumber(v), 42);
    EXPECT_EQ(Buyer::nameOf(v), QStringLiteral("Ana"));
}

TEST(CashDifferenceTest, RoundedToCentsBeforeSignAndColour)
{
    using T = CashDifference::Tone;
    struct Case {
        double counted, expected;
        T tone;
        const char *usd;
    };
    // The difference counted − expected is rounded to cents before its sign and tone are chosen.
    // −0.004 rounds to zero, so it shows +$0.00 and is balanced, while 10.006 gives +$0.01 over. A
    // shortfall prints its sign after the prefix, as $-12.50.
    const Case cases[] = {
        {10, 10, T::balanced, "+$0.00"},         {10.004, 10, T::balanced, "+$0.00"},
        {9.996, 10, T::balanced, "+$0.00"}, // -0.004: never "-0.00", never red
        {0.1 + 0.2, 0.3, T::balanced, "+$0.00"}, {10.006, 10, T::over, "+$0.01"},
        {9.994, 10, T::short_, "$-0.01"},        {0, 12.5, T::short_, "$-12.50"},
        {150, 0, T::over, "+$150.00"},
    };
    for (const Case &c : cases) {
        const CashDifference d = CashDifference::of(c.counted, c.expected);
        EXPECT_EQ(d.tone(), c.tone) << c.counted << " - " << c.expected;
        EXPECT_EQ(d.text(QStringLiteral("$")), QString::fromLatin1(c.usd)) << c.counted << " - " << c.expected;
    }
    // The prefix is used exactly as given, so the bolívar form carries its own trailing space.
    EXPECT_EQ(CashDifference::of(150, 0).text(QStringLiteral("Bs. ")), QStringLiteral("+Bs. 150.00"));
}

TEST(CierreExpectedTest, InvoiceRangeIsTheLowestAndHighestNumberGiven)
{
    struct Case {
        std::vector<std::optional<int64_t>> numbers;
        int64_t first, last;
    };
    // The range is the lowest and highest invoice number present, skipping sales without one,
    // whatever order the sales come in. With no numbers, both ends are 0.
    const Case cases[] = {
        {{}, 0, 0},
        {{std::nullopt, std::nullopt}, 0, 0},
        {{17, std::nullopt, 15, 16}, 15, 17},
        {{40, 12}, 12, 40},                     // a gap between them
        {{1000000, 1000003}, 1000000, 1000003}, // beyond six digits
        {{5}, 5, 5},
    };
    for (const Case &c : cases) {
        std::vector<Venta> ventas;
        for (const auto &n : c.numbers)
            ventas.push_back(sale(1, 1, 1, 0, 0, n));
        const CierreExpected e = CierreExpected::of(ventas);
        EXPECT_EQ(e.facturaInicial, c.first) << c.numbers.size();
        EXPECT_EQ(e.facturaFinal, c.last) << c.numbers.size();
    }
}

TEST(CierreExpectedTest, SumsAndTheStoredRecord)
{
    // Expected sums take each sale's payments and change as given: cash 12 + 0 + 0, mobile 0 + 200
    // + 0, change 80.
    const CierreExpected e =
        CierreExpected::of({sale(10, 40, 12, 0, 80, 3), sale(5, 40, 0, 200, 0), sale(7, 40, 0, 0, 0, 4)});
    EXPECT_DOUBLE_EQ(e.totalVendidoUsd, 22);
    EXPECT_DOUBLE_EQ(e.esperadoEfectivoUsd, 12);
    EXPECT_DOUBLE_EQ(e.esperadoPagoMovilBs, 200);
    EXPECT_DOUBLE_EQ(e.totalVueltoBs, 80);

    const DateTime when = DateTime::local(2026, 3, 11, 21, 5);
    // record() copies the expected figures, the invoice range 3 to 4, the counted amounts and the
    // time. Notes made only of whitespace become a null QString; other notes are trimmed.
    const CierreCaja c = e.record(when, 11.5, 210, QStringLiteral("  \n "));
    EXPECT_EQ(c, (CierreCaja{.fechaCierre = when,
                             .facturaInicial = 3,
                             .facturaFinal = 4,
                             .totalVendidoUsd = 22,
                             .esperadoEfectivoUsd = 12,
                             .esperadoPagoMovilBs = 200,
                             .realEfectivoUsd = 11.5,
                             .realPagoMovilBs = 210,
                             .totalVueltoBs = 80,
                             .observaciones = QString()}));
    EXPECT_EQ(e.record(when, 0, 0, QStringLiteral(" faltó cambio \n")).observaciones, QStringLiteral("faltó cambio"));
}

} // namespace
