#pragma once

#include "models/cierre_caja.h"
#include "models/venta.h"

#include <QString>

class DateTime;

// One row of the sales or closings list, as the list paints it.
struct ReportRow {
    enum class Badge { none, synced, pending };
    Badge badge = Badge::none;
    QString title;
    QString subtitle;
    QString amount;
    QString amountSub;

    // A sale: its sync badge, the buyer, the day and time with the invoice number ("Venta Sin
    // Factura" without one), the total in bolívares at the sale's rate and in dollars.
    static ReportRow ofVenta(const Venta &v);
    // A closing: "Cierre del" its day and time, its invoice range and the dollars sold; no badge.
    static ReportRow ofCierre(const CierreCaja &c);
};

// The times the reports write, in local time.
namespace ReportTexts {
// HH:MM.
QString timeText(const DateTime &when);
// yyyy-mm-dd HH:MM:SS.
QString stampText(const DateTime &when);
} // namespace ReportTexts
