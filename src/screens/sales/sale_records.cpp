/*
 * Turns the cart into what a sale stores and prints. SaleSnapshot::of freezes the cart's lines,
 * figures, payments and normalised buyer fields once. build splits that snapshot into one record,
 * or one per instalment on credit, with instalmentAmounts sharing the total out in whole cents.
 * receipt rebuilds from the first record the single sale the receipt shows. receiptItems,
 * itemsJson and cantidades read the same lines, at the charged unit price or by product id, so
 * every output follows the figures taken in the snapshot.
 */
#include "screens/sales/sale_records.h"

#include "core/errors.h"
#include "models/buyer.h"
#include "models/sale_line.h"
#include "utils/identifiers.h"
#include "utils/number_text.h"

#include <algorithm>
#include <cmath>

SaleSnapshot SaleSnapshot::of(const SalesCart &cart)
{
    SaleSnapshot s;
    s.lines = cart.cart;
    s.totalUsd = cart.totalUsd();
    s.pagoEfectivoDolar = cart.pagoEfectivoDolar();
    s.pagoMobileBs = cart.pagoMobileBs();
    // A short payment gives a negative change; the snapshot keeps 0 in its place.
    const double vuelto = cart.vueltoBs();
    s.vueltoBs = vuelto > 0 ? vuelto : 0;
    s.tasa = cart.tasa;
    // Credit is decided by the method alone; the instalment count comes from cuotas(), which is 1
    // for any other method.
    s.fiado = cart.metodoPago == MetodoPago::fiado;
    s.cuotas = cart.cuotas();
    s.buyerName = SaleRecords::buyerName(cart.clienteNombre);
    s.buyerRif = SaleRecords::buyerRif(cart.clienteRif);
    s.buyerPhone = cart.clienteTelefono.trimmed();
    return s;
}

namespace SaleRecords {

QString buyerRif(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    // Both the empty text and the default come back as the default, so the default is never passed
    // to the normal form.
    if (trimmed.isEmpty() || trimmed == Buyer::sinIdentificacion)
        return Buyer::sinIdentificacion;
    return Identifiers::fiscalIdNormalForm(trimmed);
}

QString buyerName(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    return trimmed.isEmpty() ? Buyer::consumidorFinal : trimmed;
}

std::vector<double> instalmentAmounts(double total, int n)
{
    // Beyond this the cents would not even fit in 64 bits; the cart never lets such a total through.
    if (!std::isfinite(total) || std::abs(total) > NumberText::kMaxAmount)
        throw ArgumentError(QStringLiteral("Total de la venta fuera de rango: ") + QString::number(total));
    if (n <= 1)
        return {total};
    // std::llround rounds halves away from zero; the shares are whole cents, the first r one more.
    const auto cents = static_cast<int64_t>(std::llround(total * 100));
    int64_t base = cents / n;
    // Example: total -10.00 in 3 gives cents -1000; the division truncates to -333 with remainder
    // -1, so base becomes -334.
    if (cents % n < 0)
        --base; // floor, so that 0 <= r < n also for a negative total
    // Example: 10.00 in 3 gives base 333 and r 1, so 3.34, 3.33, 3.33; for -10.00, r is 2, giving
    // -3.33, -3.33, -3.34. Either way the shares add up to the total.
    const int64_t r = cents - base * n;
    std::vector<double> amounts;
    amounts.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        amounts.push_back(static_cast<double>(i < r ? base + 1 : base) / 100);
    return amounts;
}

std::vector<Venta> build(const SaleSnapshot &sale, int64_t nroFactura, const QString &saleId, DateTime now,
                         const std::function<QString()> &ids)
{
    // A sale paid now is one record whatever the plan holds; a credit plan of 0 or less still
    // gives one record.
    const int n = sale.fiado ? std::max(1, sale.cuotas) : 1;
    const std::vector<double> amounts = instalmentAmounts(sale.totalUsd, n);
    const QString json = itemsJson(sale.lines);
    std::vector<Venta> records;
    records.reserve(static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k) {
        QString name = sale.buyerName;
        if (n >= 2)
            name += QStringLiteral(" (Cuota %1/%2)").arg(k).arg(n);
        // Example: credit in 3 with total 10.00 gives the ids saleId, ids(), ids(), the amounts
        // 3.34, 3.33, 3.33 and the dates now, now + 15 and now + 30 days. On credit the payments
        // and change are 0 and the phone is kept; a sale paid now keeps its payments and has no
        // phone.
        Venta v{.id = k == 1 ? saleId : ids(),
                .totalDolar = amounts[static_cast<size_t>(k - 1)],
                .fechaVenta = now.addDays(15 * (k - 1)),
                .sincronizado = false,
                .pagoEfectivoDolar = sale.fiado ? 0 : sale.pagoEfectivoDolar,
                .pagoMobileBs = sale.fiado ? 0 : sale.pagoMobileBs,
                .vueltoBs = sale.fiado ? 0 : sale.vueltoBs,
                .tasaBcvUsada = sale.tasa,
                .buyerName = name,
                .buyerRif = sale.buyerRif,
                .nroFactura = nroFactura,
                .itemsJson = json,
                .esFiado = sale.fiado,
                .fiadoSaldado = false,
                .buyerPhone = sale.fiado ? std::optional<QString>(sale.buyerPhone) : std::nullopt,
                .fechaSaldo = std::nullopt};
        records.push_back(std::move(v));
    }
    return records;
}

Venta receipt(const SaleSnapshot &sale, const Venta &first, DateTime now)
{
    Venta v = first;
    // The local id is cleared and the total is the whole sale, not the first instalment's share;
    // payments and buyer fields stay those of the first record.
    v.localId = std::nullopt;
    v.totalDolar = sale.totalUsd;
    v.fechaVenta = now;
    return v;
}

QList<PdfItem> receiptItems(const std::vector<CartItem> &lines)
{
    QList<PdfItem> items;
    items.reserve(static_cast<qsizetype>(lines.size()));
    for (const CartItem &line : lines)
        items.append(PdfItem{line.producto.nombre, line.cantidad, line.unitPrice(), line.subtotal()});
    return items;
}

std::vector<std::pair<QString, int64_t>> cantidades(const std::vector<CartItem> &lines)
{
    std::vector<std::pair<QString, int64_t>> result;
    for (const CartItem &line : lines) {
        // Lines that share a product id add up: 2 and 3 units give one entry of 5, at the place of
        // the first of them.
        auto found = std::find_if(result.begin(), result.end(),
                                  [&](const auto &entry) { return entry.first == line.producto.id; });
        if (found != result.end())
            found->second += line.cantidad;
        else
            result.emplace_back(line.producto.id, line.cantidad);
    }
    return result;
}

QString itemsJson(const std::vector<CartItem> &lines)
{
    std::vector<SaleLine> saleLines;
    saleLines.reserve(lines.size());
    for (const CartItem &line : lines)
        saleLines.push_back(SaleLine{line.producto.nombre, line.producto.codigoBarras, line.unitPrice(), line.cantidad,
                                     line.producto.exentoIva});
    return saleLinesJson(saleLines);
}

} // namespace SaleRecords
