/*
 * Turns stored sales and closings into the texts of a list row, and writes the report's times in
 * local time from their parts, padded to two digits.
 */
#include "screens/reports/report_rows.h"

#include "core/date_time.h"
#include "models/buyer.h"
#include "utils/currency_formatter.h"
#include "utils/display_text.h"
#include "utils/identifiers.h"

using DisplayText::dayText;
using DisplayText::money;
using DisplayText::twoDigits;

QString ReportTexts::timeText(const DateTime &when)
{
    const DateTime l = when.toLocal();
    return twoDigits(l.hour()) + QLatin1Char(':') + twoDigits(l.minute());
}

QString ReportTexts::stampText(const DateTime &when)
{
    const DateTime l = when.toLocal();
    // The year is padded to four digits, so year 987 is written as "0987".
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(QString::number(l.year()).rightJustified(4, QLatin1Char('0')), twoDigits(l.month()), twoDigits(l.day()),
             twoDigits(l.hour()), twoDigits(l.minute()), twoDigits(l.second()));
}

ReportRow ReportRow::ofVenta(const Venta &v)
{
    using ReportTexts::timeText;
    // A synced sale gets the synced badge and any other sale the pending one. The amount in
    // bolívares is the dollar total times the rate stored with the sale, so 10 dollars at 36.5
    // gives 365 before formatting.
    return ReportRow{.badge = v.sincronizado ? ReportRow::Badge::synced : ReportRow::Badge::pending,
                     .title = Buyer::nameOf(v),
                     .subtitle =
                         dayText(v.fechaVenta) + QLatin1Char(' ') + timeText(v.fechaVenta) + QStringLiteral(" • ") +
                         (v.nroFactura ? QStringLiteral("FACT. N° ") + Identifiers::invoiceNumberText(*v.nroFactura)
                                       : QStringLiteral("Venta Sin Factura")),
                     .amount = CurrencyFormatter::toBs(v.totalDolar * v.tasaBcvUsada),
                     .amountSub = QStringLiteral("$") + money(v.totalDolar)};
}

ReportRow ReportRow::ofCierre(const CierreCaja &c)
{
    using ReportTexts::timeText;
    // A closing never carries a badge, so its row shows the list's icon, and its second amount
    // line is empty.
    return ReportRow{.badge = ReportRow::Badge::none,
                     .title = QStringLiteral("Cierre del ") + dayText(c.fechaCierre) + QLatin1Char(' ') +
                              timeText(c.fechaCierre),
                     .subtitle = QStringLiteral("Facturas: N° ") + QString::number(c.facturaInicial) +
                                 QStringLiteral(" - N° ") + QString::number(c.facturaFinal),
                     .amount = QStringLiteral("$") + money(c.totalVendidoUsd),
                     .amountSub = QString()};
}
