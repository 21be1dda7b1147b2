#pragma once

#include "core/date_time.h"
#include "models/venta.h"

#include <QString>

#include <vector>

// One customer's credit account: the credit sales that share a phone (or, without one, a buyer
// name). Built afresh from the stored credit sales at every load of the credit-accounts page and
// never stored. The page reads those sales without their lines (see withPaymentOf).
struct ClientDebtProfile {
    // Half a cent: what the page counts as owing something, as having paid something and as money
    // to give back. Whether a payment settles a sale is not decided by it (spreadAbono).
    static constexpr double kTolerance = 0.005;

    QString name;                    // the group's first sale's buyer name; "Consumidor" without one
    QString phone;                   // the group's key when it is a phone; "Sin teléfono" otherwise
    std::vector<Venta> pendingSales; // not yet settled, in the order of the sales read
    double pendingTotal = 0;         // what is owed: the open balances of the pending sales (none below 0)
    double settledTotal = 0;         // the totals of the settled sales

    bool withDebt() const { return pendingTotal > kTolerance; }
    bool isSettled() const { return pendingTotal <= kTolerance && settledTotal > 0; }

    // What has been paid on a sale, in dollars: cash plus the mobile bolívars at the sale's own
    // rate. A rate that is not a finite number above 0 makes the mobile part 0; an amount that is
    // not finite counts as 0.
    static double paidDolar(const Venta &venta);
    // Its total less what has been paid (below 0 when overpaid).
    static double openBalance(const Venta &venta);
    // The grouping key: the phone trimmed when that is not empty, else "name_" and the buyer name
    // trimmed ("Sin Nombre" when the sale has none).
    static QString groupKey(const Venta &venta);

    // The profiles of `fiados` (credit sales, settled ones included) grouped by key in the order
    // keys first appear, then ordered by pending total, largest first (equal totals keep that order).
    // The pending sales are moved out of `fiados`; the settled ones are only added up.
    static std::vector<ClientDebtProfile> build(std::vector<Venta> fiados);
};

// The page's three figures over a load's profiles.
struct DebtTotals {
    double pending = 0;
    double settled = 0;
    int debtors = 0;

    static DebtTotals of(const std::vector<ClientDebtProfile> &profiles);
};

// The list's filter.
enum class DebtFilter { all, active, settled };

// The positions in `profiles` of the profiles whose lower-cased name contains the lower-cased,
// trimmed `search`, or whose phone contains it as typed, that pass `filter`; ascending.
std::vector<size_t> filterProfiles(const std::vector<ClientDebtProfile> &profiles, const QString &search,
                                   DebtFilter filter);

// A copy of `venta` settled at `now`: settled, dated, to be sent again; its payments unchanged.
Venta settledVenta(Venta venta, const DateTime &now);

// What a settlement or a payment (settledVenta, spreadAbono) changed on `changed`, a sale read
// without its lines, applied to `stored`, the same sale read whole just before it is written:
// `stored` with the cash, the settlement, its date and the sync flag of `changed`. A store write
// replaces the whole record, so a sale written from `changed` itself would lose its lines.
Venta withPaymentOf(Venta stored, const Venta &changed);

// A payment spread over a customer's open sales.
struct AbonoPlan {
    std::vector<Venta> changed; // the sales the payment touched, oldest first, each to be stored
    double rest = 0;            // what is left after the last sale: money to give back
};

// Spreads `amount` dollars over `pending`, oldest `fechaVenta` first (equal dates in the given
// order). A sale whose open balance the remaining amount covers receives that balance as cash and
// is settled at `now`; otherwise it receives the remaining amount and stays open, however little
// it lacks. It stops when nothing is left or the sales are exhausted. Every payment is booked as
// cash in dollars. An amount that is not finite, not above 0 or beyond NumberText::kMaxAmount
// changes nothing (an empty plan).
AbonoPlan spreadAbono(std::vector<Venta> pending, double amount, const DateTime &now);

// A date-time as the page shows it: "05/03/2025 9:07 AM" (local time, 12-hour clock).
QString formatFecha(const DateTime &dateTime);
