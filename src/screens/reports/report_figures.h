#pragma once

#include "core/date_time.h"
#include "models/cierre_caja.h"
#include "models/venta.h"
#include "models/venta_listing.h"
#include "services/pdf_invoice_service.h"

#include <QDate>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The figures of the reports page and of the cash closing, computed without a window.

// A run of calendar days, both days included. Its sales are those dated from 00:00 of the first
// day up to, not including, 00:00 of the day after the last, so no sale falls between two days.
struct ReportRange {
    QDate first;
    QDate last;

    // 00:00 local time of the first day (included).
    DateTime from() const;
    // 00:00 local time of the day after the last (excluded).
    DateTime until() const;
    // "d/m/yyyy - d/m/yyyy".
    QString text() const;

    // The range of a filter chip on `today`: "Hoy" is today, "Esta Semana" Monday to Sunday of
    // today's week, "Este Mes" the 1st to the last day of today's month. Other labels: none.
    static std::optional<ReportRange> forFilter(const QString &filter, QDate today);
    // The days the custom range can pick from: 1 January 2025 to 31 December of `today`'s year + 5.
    static ReportRange selectable(QDate today);
    // The range the custom picker opens on: `current`, or today to today when its first day lies
    // outside the selectable days, or its first day to the last selectable one when only its last
    // day does.
    static ReportRange pickerStart(const ReportRange &current, QDate today);

    bool operator==(const ReportRange &) const = default;
};

// The local calendar day of an instant.
QDate localDate(const DateTime &when);

// The five figures of the sales tab over the sales of a range; every sale counts (credit sales,
// instalments on their due day, unsynced ones), each at its own rate.
struct ReportFigures {
    double totalUsd = 0;
    double totalBs = 0;
    double totalEfectivoUsd = 0;
    double totalPagoMovilBs = 0;
    int facturasEmitidas = 0;

    static ReportFigures of(const std::vector<Venta> &ventas);
    // The same over a listing, added in its order as over its sales.
    static ReportFigures of(const VentaListing &ventas);
};

// The audit of one sale: its lines as the receipt prints them and its tax split as the receipt
// computes it, all in bolívares at the sale's rate.
struct SaleAudit {
    QList<PdfItem> items;
    double totalBs = 0;
    PdfTaxBreakdown tax;
    // What the total holds beyond the lines' exempt amount, base and IVA: the commission
    // surcharge charged with the sale. 0 when that is half a cent or less (a rounding of the split,
    // or an instalment, whose total is a share of its lines).
    double recargoBs = 0;

    static SaleAudit of(const Venta &venta, double ivaPercent, const QString &modoIva);
    // The sale's lines from its "nombre", "cantidad" and "precioDolar": a missing name reads
    // "Producto Desconocido", a missing quantity 1 and a missing price 0. Any mistyped one of
    // these, an element that is not an object, or text that is not a JSON array gives no lines at
    // all. Never throws.
    static QList<PdfItem> parseVentaItems(const Venta &venta);
};

// The texts of a sale's identifiers as the reports show them.
namespace SaleTexts {
// The number the receipt reprints under: the sale's own, or 0 without one.
int64_t reprintNumber(const Venta &venta);
} // namespace SaleTexts

// A counted amount minus the expected one, rounded to cents before its sign and colour are
// chosen, so that what is left over from adding up fractional amounts never turns a balanced
// till red or shows "-0.00".
struct CashDifference {
    enum class Tone { balanced, over, short_ };
    double cents = 0;

    static CashDifference of(double counted, double expected);
    Tone tone() const;
    // "+" when 0 or above (the minus otherwise comes with the number), `mark`, two decimals.
    QString text(const QString &mark) const;
};

// What the till should hold at the end of a day, from that day's sales.
struct CierreExpected {
    double totalVendidoUsd = 0;
    double esperadoEfectivoUsd = 0;
    double esperadoPagoMovilBs = 0;
    double totalVueltoBs = 0;
    // The lowest and highest invoice number among the sales that have one; 0 and 0 when none has.
    int64_t facturaInicial = 0;
    int64_t facturaFinal = 0;

    static CierreExpected of(const std::vector<Venta> &ventasDelDia);

    // The closing to store: these figures, the counted amounts, the remarks trimmed (an empty
    // text, never absent), no opening float and no bolívar cash, dated `fechaCierre`.
    CierreCaja record(DateTime fechaCierre, double realEfectivoUsd, double realPagoMovilBs,
                      const QString &observaciones) const;
};
