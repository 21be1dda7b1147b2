/*
 * Groups credit sales into per-customer accounts and works out what each one owes. Payments are
 * worked out in dollars: cash, plus mobile bolívars converted at the rate stored on the sale.
 * `build` keys each sale by phone or name and adds it to an account, and `DebtTotals::of` and
 * `filterProfiles` read those accounts for the page. `spreadAbono` and `settledVenta` produce
 * changed copies of sales. `withPaymentOf` carries those changes onto the full stored record
 * before it is written. `formatFecha` formats the dates the page shows.
 */
#include "screens/credit/client_debt_profile.h"

#include "utils/display_text.h"
#include "utils/number_text.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {
// A balance worked out by subtraction can sit a hair above the cents it stands for (1.1 − 0.8 is
// 0.30000000000000004): a payment this close covers it, and what is left this small is nothing.
// It is far below a cent, so a payment short by any fraction of one still leaves the sale open.
constexpr double kBinarySlack = 1e-9;

// Turns NaN and infinities into 0 so that one damaged amount cannot poison a sum.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

using DisplayText::twoDigits;
} // namespace

double ClientDebtProfile::paidDolar(const Venta &venta)
{
    const double tasa = venta.tasaBcvUsada;
    // For example, 360 Bs paid by mobile at a rate of 36 counts as 10 dollars.
    const double mobile = std::isfinite(tasa) && tasa > 0 ? finiteOrZero(venta.pagoMobileBs) / tasa : 0.0;
    return finiteOrZero(venta.pagoEfectivoDolar) + finiteOrZero(mobile);
}

// For example, a total of 25 with 10 in cash and 360 Bs at 36 leaves 5 open.
double ClientDebtProfile::openBalance(const Venta &venta) { return finiteOrZero(venta.totalDolar) - paidDolar(venta); }

QString ClientDebtProfile::groupKey(const Venta &venta)
{
    const QString phone = venta.buyerPhone.value_or(QString()).trimmed();
    if (!phone.isEmpty())
        return phone;
    return QStringLiteral("name_") + (venta.buyerName ? venta.buyerName->trimmed() : QStringLiteral("Sin Nombre"));
}

std::vector<ClientDebtProfile> ClientDebtProfile::build(std::vector<Venta> fiados)
{
    std::vector<ClientDebtProfile> profiles;
    std::map<QString, size_t> indexOfKey;
    for (Venta &venta : fiados) {
        const QString key = groupKey(venta);
        // The first sale seen with a key fixes that account's position, name and phone. Later
        // sales with the same key only add to its totals.
        auto [found, added] = indexOfKey.try_emplace(key, profiles.size());
        if (added) {
            const bool byPhone = !venta.buyerPhone.value_or(QString()).trimmed().isEmpty();
            ClientDebtProfile profile;
            profile.name = venta.buyerName.value_or(QStringLiteral("Consumidor"));
            profile.phone = byPhone ? key : QStringLiteral("Sin teléfono");
            profiles.push_back(std::move(profile));
        }
        ClientDebtProfile &profile = profiles[found->second];
        if (venta.fiadoSaldado) {
            profile.settledTotal += finiteOrZero(venta.totalDolar);
        } else {
            // An overpaid sale counts as 0 here, so its surplus never lowers what the customer
            // owes on other sales.
            profile.pendingTotal += std::max(0.0, openBalance(venta));
            profile.pendingSales.push_back(std::move(venta));
        }
    }
    // Because the sort is stable, accounts with equal debt keep the order in which their keys
    // first appeared.
    std::stable_sort(profiles.begin(), profiles.end(), [](const ClientDebtProfile &a, const ClientDebtProfile &b) {
        return a.pendingTotal > b.pendingTotal;
    });
    return profiles;
}

DebtTotals DebtTotals::of(const std::vector<ClientDebtProfile> &profiles)
{
    DebtTotals totals;
    for (const ClientDebtProfile &profile : profiles) {
        totals.pending += profile.pendingTotal;
        totals.settled += profile.settledTotal;
        if (profile.withDebt())
            ++totals.debtors;
    }
    return totals;
}

std::vector<size_t> filterProfiles(const std::vector<ClientDebtProfile> &profiles, const QString &search,
                                   DebtFilter filter)
{
    const QString q = search.toLower().trimmed();
    std::vector<size_t> shown;
    for (size_t i = 0; i < profiles.size(); ++i) {
        const ClientDebtProfile &profile = profiles[i];
        if (!q.isEmpty() && !profile.name.toLower().contains(q) && !profile.phone.contains(q))
            continue;
        if (filter == DebtFilter::active && !profile.withDebt())
            continue;
        if (filter == DebtFilter::settled && !profile.isSettled())
            continue;
        shown.push_back(i);
    }
    return shown;
}

Venta settledVenta(Venta venta, const DateTime &now)
{
    venta.fiadoSaldado = true;
    venta.fechaSaldo = now;
    // Marking it unsynchronised makes it go out again with the settlement.
    venta.sincronizado = false;
    return venta;
}

Venta withPaymentOf(Venta stored, const Venta &changed)
{
    stored.pagoEfectivoDolar = changed.pagoEfectivoDolar;
    stored.fiadoSaldado = changed.fiadoSaldado;
    stored.fechaSaldo = changed.fechaSaldo;
    stored.sincronizado = changed.sincronizado;
    return stored;
}

AbonoPlan spreadAbono(std::vector<Venta> pending, double amount, const DateTime &now)
{
    // The sales are sorted before the amount is checked, but an amount that is refused returns the
    // empty plan, so the sort has no effect in that case.
    std::stable_sort(pending.begin(), pending.end(),
                     [](const Venta &a, const Venta &b) { return a.fechaVenta.isBefore(b.fechaVenta); });
    AbonoPlan plan;
    if (!std::isfinite(amount) || amount <= 0 || amount > NumberText::kMaxAmount)
        return plan;
    double left = amount;
    for (Venta &venta : pending) {
        if (left <= kBinarySlack)
            break;
        const double open = std::max(0.0, ClientDebtProfile::openBalance(venta));
        const double cash = finiteOrZero(venta.pagoEfectivoDolar);
        // Example with open balances 5 and 8. With 10 to spread, the first sale gets 5 and is
        // settled; the second gets the remaining 5 and stays open. With 15 to spread, both are
        // settled and 2 is returned as rest. The slack lets 0.29999999999 settle a balance of
        // 0.30000000000000004.
        if (left >= open - kBinarySlack) {
            venta.pagoEfectivoDolar = cash + open;
            venta = settledVenta(std::move(venta), now);
            left -= open;
        } else {
            venta.pagoEfectivoDolar = cash + left;
            venta.sincronizado = false;
            left = 0;
        }
        plan.changed.push_back(std::move(venta));
    }
    // Settling inside the slack can push `left` a hair below 0; clamping keeps the rest from going
    // negative.
    plan.rest = std::max(0.0, left);
    return plan;
}

QString formatFecha(const DateTime &dateTime)
{
    const DateTime local = dateTime.toLocal();
    const int hour = local.hour();
    // Hour 0 is shown as 12 AM, hour 12 as 12 PM and hour 13 as 1 PM.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return twoDigits(local.day()) + QLatin1Char('/') + twoDigits(local.month()) + QLatin1Char('/') +
           QString::number(local.year()) + QLatin1Char(' ') + QString::number(hour12) + QLatin1Char(':') +
           twoDigits(local.minute()) + (hour < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}
