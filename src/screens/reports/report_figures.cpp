/*
 * Computes the figures of the reports page and of the cash closing without any widgets.
 * ReportRange turns filter names and days into local-midnight bounds. ReportFigures and
 * CierreExpected add up sales. SaleAudit reads a sale's stored lines and compares its bolívar
 * total with the receipt's tax split. CashDifference rounds counted minus expected to cents before
 * the sign chooses the tone and the text.
 */
#include "screens/reports/report_figures.h"

#include "models/sale_line.h"
#include "utils/display_text.h"
#include "utils/number_text.h"

#include <algorithm>
#include <cmath>

namespace {
// Below this, what the audit's rows leave of the total is a rounding, not a charge.
constexpr double kHalfCentBs = 0.005;

DateTime midnight(QDate day) { return DateTime::local(day.year(), day.month(), day.day()); }

using DisplayText::dayText;
} // namespace

DateTime ReportRange::from() const { return midnight(first); }

// The end is exclusive. For example, the range 1 to 7 March ends at 00:00 on 8 March, so a sale at
// 23:59 on 7 March is included.
DateTime ReportRange::until() const { return midnight(last.addDays(1)); }

QString ReportRange::text() const { return dayText(first) + QStringLiteral(" - ") + dayText(last); }

std::optional<ReportRange> ReportRange::forFilter(const QString &filter, QDate today)
{
    if (filter == QLatin1String("Hoy"))
        return ReportRange{today, today};
    if (filter == QLatin1String("Esta Semana")) {
        // dayOfWeek runs from Monday (1) to Sunday (7). A Thursday steps back 3 days and a Sunday
        // steps back 6.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        return ReportRange{monday, monday.addDays(6)};
    }
    if (filter == QLatin1String("Este Mes")) {
        const QDate firstOfMonth(today.year(), today.month(), 1);
        // One month on, then one day back, gives the month's last day. For example, 1 February
        // 2024 becomes 1 March, then 29 February.
        return ReportRange{firstOfMonth, firstOfMonth.addMonths(1).addDays(-1)};
    }
    return std::nullopt;
}

ReportRange ReportRange::selectable(QDate today) { return {QDate(2025, 1, 1), QDate(today.year() + 5, 12, 31)}; }

ReportRange ReportRange::pickerStart(const ReportRange &current, QDate today)
{
    const ReportRange bounds = selectable(today);
    // Checked before the last day. For example, a current range starting in 2024 lies before 1
    // January 2025, so the picker opens on today to today.
    if (current.first < bounds.first || current.first > bounds.last)
        return {today, today};
    if (current.last < bounds.first || current.last > bounds.last)
        return {current.first, bounds.last};
    return current;
}

QDate localDate(const DateTime &when)
{
    const DateTime local = when.toLocal();
    return QDate(local.year(), local.month(), local.day());
}

ReportFigures ReportFigures::of(const std::vector<Venta> &ventas)
{
    ReportFigures f;
    for (const Venta &v : ventas) {
        f.totalUsd += v.totalDolar;
        // Each sale is converted at its own rate. For example, $10 at a rate of 36.5 adds 365 Bs.
        f.totalBs += v.totalDolar * v.tasaBcvUsada;
        f.totalEfectivoUsd += v.pagoEfectivoDolar;
        f.totalPagoMovilBs += v.pagoMobileBs;
    }
    // Every sale is counted, including those without an invoice number.
    f.facturasEmitidas = static_cast<int>(ventas.size());
    return f;
}

ReportFigures ReportFigures::of(const VentaListing &ventas)
{
    ReportFigures f;
    for (const VentaListing::Row &v : ventas.rows) {
        f.totalUsd += v.totalDolar;
        f.totalBs += v.totalDolar * v.tasaBcvUsada;
        f.totalEfectivoUsd += v.pagoEfectivoDolar;
        f.totalPagoMovilBs += v.pagoMobileBs;
    }
    f.facturasEmitidas = static_cast<int>(ventas.size());
    return f;
}

QList<PdfItem> SaleAudit::parseVentaItems(const Venta &venta)
{
    // The line given here fills in any member missing from an element: no name, a price of 0, a
    // quantity of 1.
    const std::optional<std::vector<ReadSaleLine>> lines = readSaleLines(
        venta.itemsJson, SaleLine{.nombre = QStringLiteral("Producto Desconocido"), .precioDolar = 0, .cantidad = 1});
    if (!lines)
        return {};
    QList<PdfItem> items;
    items.reserve(static_cast<qsizetype>(lines->size()));
    for (const ReadSaleLine &read : *lines) {
        // Only these three members are read here: one of them unreadable makes the whole list so.
        if (read.mistyped.nombre || read.mistyped.cantidad || read.mistyped.precioDolar)
            return {};
        items.append(PdfItem{.nombre = read.line.nombre,
                             .cantidad = read.line.cantidad,
                             .precioUnitario = read.line.precioDolar,
                             .subtotal = read.line.precioDolar * static_cast<double>(read.line.cantidad)});
    }
    return items;
}

SaleAudit SaleAudit::of(const Venta &venta, double ivaPercent, const QString &modoIva)
{
    SaleAudit audit;
    audit.items = parseVentaItems(venta);
    audit.totalBs = venta.totalDolar * venta.tasaBcvUsada;
    audit.tax =
        PdfInvoiceService::taxBreakdown(venta.itemsJson, audit.totalBs, venta.tasaBcvUsada, ivaPercent, modoIva);
    // The split's base already holds the exempt lines.
    const double rest = audit.totalBs - (audit.tax.base + audit.tax.iva);
    // isfinite skips NaN and infinity from a bad rate or split. The threshold drops leftovers such
    // as 0.004 Bs.
    if (std::isfinite(rest) && rest > kHalfCentBs)
        audit.recargoBs = rest;
    return audit;
}

namespace SaleTexts {
int64_t reprintNumber(const Venta &venta) { return venta.nroFactura.value_or(0); }
} // namespace SaleTexts

CashDifference CashDifference::of(double counted, double expected)
{
    const double raw = counted - expected;
    CashDifference d;
    // A non-finite difference is kept as it is, without rounding.
    d.cents = raw;
    if (std::isfinite(raw)) {
        // For example, a count of 100 against an expected 99.999999 gives 0.000001, which rounds
        // to 0.00, so the till reads balanced.
        d.cents = NumberText::fixed(raw, 2).toDouble();
        if (d.cents == 0)
            d.cents = 0; // no "-0.00"
    }
    return d;
}

CashDifference::Tone CashDifference::tone() const
{
    if (cents > 0)
        return Tone::over;
    if (cents < 0)
        return Tone::short_;
    return Tone::balanced;
}

QString CashDifference::text(const QString &mark) const
{
    // For example, 5.5 with "$" reads "+$5.50". A negative figure gets no "+", and its minus comes
    // from the number after the mark.
    return (cents >= 0 ? QStringLiteral("+") : QString()) + mark + NumberText::fixed(cents, 2);
}

CierreExpected CierreExpected::of(const std::vector<Venta> &ventasDelDia)
{
    CierreExpected e;
    std::optional<int64_t> lowest;
    std::optional<int64_t> highest;
    for (const Venta &v : ventasDelDia) {
        e.totalVendidoUsd += v.totalDolar;
        e.esperadoEfectivoUsd += v.pagoEfectivoDolar;
        e.esperadoPagoMovilBs += v.pagoMobileBs;
        e.totalVueltoBs += v.vueltoBs;
        if (v.nroFactura) {
            // value_or seeds each bound with the first numbered sale. For example, invoices 15,
            // none, 12 and 20 give 12 and 20.
            lowest = std::min(lowest.value_or(*v.nroFactura), *v.nroFactura);
            highest = std::max(highest.value_or(*v.nroFactura), *v.nroFactura);
        }
    }
    e.facturaInicial = lowest.value_or(0);
    e.facturaFinal = highest.value_or(0);
    return e;
}

CierreCaja CierreExpected::record(DateTime fechaCierre, double realEfectivoUsd, double realPagoMovilBs,
                                  const QString &observaciones) const
{
    return CierreCaja{.fechaCierre = fechaCierre,
                      .facturaInicial = facturaInicial,
                      .facturaFinal = facturaFinal,
                      .totalVendidoUsd = totalVendidoUsd,
                      .esperadoEfectivoUsd = esperadoEfectivoUsd,
                      .esperadoPagoMovilBs = esperadoPagoMovilBs,
                      .realEfectivoUsd = realEfectivoUsd,
                      .realPagoMovilBs = realPagoMovilBs,
                      .fondoEfectivoUsd = 0,
                      .fondoEfectivoBs = 0,
                      .totalVueltoBs = totalVueltoBs,
                      .esperadoEfectivoBs = 0,
                      .realEfectivoBs = 0,
                      .observaciones = observaciones.trimmed()};
}
