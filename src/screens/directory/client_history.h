#pragma once

#include "models/venta.h"
#include "services/pdf_invoice_service.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The texts of a client's purchase history and the receipt it reprints, without a window.
namespace ClientHistory {

// "00000042" for invoice 42, "S/N" for a sale without a number.
QString numberText(const Venta &venta);
// "d/M/yyyy" of the sale's local date, day and month without leading zeros.
QString dateText(const Venta &venta);
// dateText, a blank and "HH:mm" (hour 0 to 23).
QString dateTimeText(const Venta &venta);
// The history row's "Pago: " line: "Efectivo" when cash was paid, " ", "Pago Móvil" when a
// bolívar payment was made.
QString paymentLine(const Venta &venta);
// "$12.50 USD": an amount in dollars with two decimals.
QString usdText(double amount);
// "Mixto (Efectivo/Pago Móvil)", "Efectivo USD" or, for every other sale, "Pago Móvil / Banco".
QString paymentMethod(const Venta &venta);

// One line of the detail dialog: what the stored line holds, with "Producto", 1 and 0 where a
// member is missing or of another kind.
struct DetailLine {
    QString nombre;
    int64_t cantidad = 1;
    double precioDolar = 0;
};
// The stored lines; empty when the sale has none or its lines are not a JSON array.
std::vector<DetailLine> detailLines(const Venta &venta);

// The receipt lines of a reprint, in line order: none when a stored line lacks "nombre",
// "cantidad" or "precioDolar" or holds another kind there (then `fault`, when given, names the
// first such line). Sales without readable lines reprint with no lines.
std::optional<QList<PdfItem>> reprintItems(const Venta &venta, QString *fault = nullptr);
// The number a reprint carries: the sale's own, or 0 when it has none (1 belongs to another sale).
int64_t reprintNumber(const Venta &venta);

} // namespace ClientHistory
