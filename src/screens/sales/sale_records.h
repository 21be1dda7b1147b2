#pragma once

#include "core/date_time.h"
#include "models/venta.h"
#include "screens/sales/sales_cart.h"
#include "services/pdf_invoice_service.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// What the cashier confirmed: one copy of the lines, the figures, the payments, the buyer and the
// rate, taken when the confirmation is answered. The stored records, the quantities and the
// receipt are all built from it, so a code that reaches the cart or a rate that changes while the
// sale is being stored changes nothing of it.
struct SaleSnapshot {
    std::vector<CartItem> lines;
    double totalUsd = 0;
    double pagoEfectivoDolar = 0;
    double pagoMobileBs = 0;
    double vueltoBs = 0; // never below 0
    double tasa = 0;
    bool fiado = false;
    int cuotas = 1;
    QString buyerName;  // trimmed, or "CONSUMIDOR FINAL" when that leaves nothing
    QString buyerRif;   // normal form, or "Venta Sin Identificación"
    QString buyerPhone; // trimmed

    static SaleSnapshot of(const SalesCart &cart);
};

namespace SaleRecords {

// The typed cédula/RIF as stored and compared: trimmed and in upper case; the empty text and the
// default "Venta Sin Identificación" give that default, as written.
QString buyerRif(const QString &typed);
// The typed buyer name trimmed, or "CONSUMIDOR FINAL" when that leaves nothing.
QString buyerName(const QString &typed);

// The amounts of `n` instalments of `total`: the total in whole cents (halves away from zero)
// shared out so that the first ones carry the remainder cents. One instalment is the total as is.
// A total that is not finite or lies beyond NumberText::kMaxAmount throws ArgumentError.
std::vector<double> instalmentAmounts(double total, int n);

// The records one sale stores, first the one that lowers the stock: one for a sale paid now, one
// per instalment for a credit sale (due 15 days apart from `now`, " (Cuota k/n)" after the name
// when n is 2 or more). `ids` gives each record's id; the first is `saleId`. A total out of range
// throws as instalmentAmounts does, before any record is built.
std::vector<Venta> build(const SaleSnapshot &sale, int64_t nroFactura, const QString &saleId, DateTime now,
                         const std::function<QString()> &ids);

// The sale the receipt prints (not stored): the whole total, the payments and the change.
Venta receipt(const SaleSnapshot &sale, const Venta &first, DateTime now);
// One receipt line per cart line, in cart order, at the price charged.
QList<PdfItem> receiptItems(const std::vector<CartItem> &lines);
// Product id → units sold, in order of first appearance.
std::vector<std::pair<QString, int64_t>> cantidades(const std::vector<CartItem> &lines);
// The sale-lines JSON of the cart.
QString itemsJson(const std::vector<CartItem> &lines);

} // namespace SaleRecords
