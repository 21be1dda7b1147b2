/*
 * Turns one stored sale into the texts of a client's purchase history and into the receipt lines
 * and number a reprint uses. Each function reads only the Venta it is given. The sale lines come
 * from its itemsJson through readSaleLines: detailLines fills a missing or mistyped member with a
 * fallback value, while reprintItems refuses the whole reprint at the first such line.
 */
#include "screens/directory/client_history.h"

#include "models/sale_line.h"
#include "utils/display_text.h"
#include "utils/identifiers.h"
#include "utils/number_text.h"

#include <QDateTime>

namespace ClientHistory {

namespace {
// Both dateText and dateTimeText take the date from here, so both show the same local day.
QDateTime localDate(const Venta &venta) { return venta.fechaVenta.toLocal().toQDateTime(); }
} // namespace

QString numberText(const Venta &venta)
{
    return venta.nroFactura ? Identifiers::invoiceNumberText(*venta.nroFactura) : QStringLiteral("S/N");
}

QString dateText(const Venta &venta) { return DisplayText::dayText(localDate(venta).date()); }

QString dateTimeText(const Venta &venta)
{
    return dateText(venta) + QLatin1Char(' ') + localDate(venta).time().toString(QStringLiteral("HH:mm"));
}

QString paymentLine(const Venta &venta)
{
    // The two payment names are tested independently, so a sale with both a cash and a bolívar
    // payment shows both.
    return QStringLiteral("Pago: ") + (venta.pagoEfectivoDolar > 0 ? QStringLiteral("Efectivo") : QString()) +
           QLatin1Char(' ') + (venta.pagoMobileBs > 0 ? QStringLiteral("Pago Móvil") : QString());
}

QString usdText(double amount) { return QStringLiteral("$") + NumberText::fixed(amount, 2) + QStringLiteral(" USD"); }

QString paymentMethod(const Venta &venta)
{
    const bool cash = venta.pagoEfectivoDolar > 0;
    const bool mobile = venta.pagoMobileBs > 0;
    if (cash && mobile)
        return QStringLiteral("Mixto (Efectivo/Pago Móvil)");
    if (cash)
        return QStringLiteral("Efectivo USD");
    // Every sale without a positive cash amount ends here, including one with neither payment.
    return QStringLiteral("Pago Móvil / Banco");
}

std::vector<DetailLine> detailLines(const Venta &venta)
{
    // Fallbacks for the detail dialog, so each shown line always has a name, a quantity and a
    // price.
    const SaleLine defaults{.nombre = QStringLiteral("Producto"), .precioDolar = 0, .cantidad = 1};
    std::vector<DetailLine> lines;
    if (const auto read = readSaleLines(venta.itemsJson, defaults))
        for (const ReadSaleLine &r : *read)
            lines.push_back({r.line.nombre, r.line.cantidad, r.line.precioDolar});
    return lines;
}

std::optional<QList<PdfItem>> reprintItems(const Venta &venta, QString *fault)
{
    QList<PdfItem> items;
    // A default SaleLine is enough here, because any line that would need a fallback is rejected
    // below.
    const auto read = readSaleLines(venta.itemsJson, SaleLine{});
    // Unreadable or absent lines give an empty list that can still be printed, not nullopt.
    if (!read)
        return items;
    for (size_t i = 0; i < read->size(); ++i) {
        const ReadSaleLine &r = (*read)[i];
        const auto unusable = [&](const SaleLineMembers &m) { return m.nombre || m.cantidad || m.precioDolar; };
        if (unusable(r.absent) || unusable(r.mistyped)) {
            if (fault)
                *fault = QStringLiteral("línea %1 sin nombre, cantidad o precioDolar válidos").arg(i + 1);
            return std::nullopt;
        }
        items.append(PdfItem{.nombre = r.line.nombre,
                             .cantidad = r.line.cantidad,
                             .precioUnitario = r.line.precioDolar,
                             .subtotal = r.line.precioDolar * static_cast<double>(r.line.cantidad)});
    }
    return items;
}

int64_t reprintNumber(const Venta &venta) { return venta.nroFactura.value_or(0); }

} // namespace ClientHistory
