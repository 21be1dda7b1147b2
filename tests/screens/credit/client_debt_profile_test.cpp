/*
 * Checks how credit sales are grouped into client debt profiles, the totals and search filters
 * over those profiles, how a payment is spread across open sales, how a sale is settled, and how
 * dates are formatted. Each sale is written as a short Sale record, and venta() turns it into a
 * credit Venta, so a case lists only what differs from the defaults. describe() renders a whole
 * result as one string, so a case is checked with a single expectation. The table-driven tests
 * name each row through SCOPED_TRACE, so a failure reports which row broke.
 */
#include "screens/credit/client_debt_profile.h"

#include "utils/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One credit sale in the fewest fields. It is filled by aggregate initialisation in field order,
// so a case that sets a later field, such as the day or mobileBs, must also spell out every
// earlier one.
struct Sale {
    const char *id;
    double total;
    double cash = 0;
    std::optional<QString> name = std::nullopt;
    std::optional<QString> phone = std::nullopt;
    bool settled = false;
    int day = 1; // of March 2025
    double mobileBs = 0;
    // A rate of 0, NaN or a negative value makes mobileBs count as no payment at all, as the last
    // grouping case expects.
    double tasa = 36.5;
};

// Every sale built here is a credit sale that is already synchronised, has no change given back
// and is dated 10:00 local time on its day. So when a test sees sincronizado turn false, the code
// under test must have reset it.
Venta venta(const Sale &s)
{
    return Venta{.id = QString::fromLatin1(s.id),
                 .totalDolar = s.total,
                 .fechaVenta = DateTime::local(2025, 3, s.day, 10),
                 .sincronizado = true,
                 .pagoEfectivoDolar = s.cash,
                 .pagoMobileBs = s.mobileBs,
                 .vueltoBs = 0,
                 .tasaBcvUsada = s.tasa,
                 .buyerName = s.name,
                 .esFiado = true,
                 .fiadoSaldado = s.settled,
                 .buyerPhone = s.phone};
}

std::vector<Venta> ventas(std::initializer_list<Sale> sales)
{
    std::vector<Venta> out;
    for (const Sale &s : sales)
        out.push_back(venta(s));
    return out;
}

// Two decimals, so an owed 0.004 prints as 0.00. The describe strings therefore compare amounts at
// cent precision, while the underlying totals keep the fraction.
QString money(double v) { return NumberText::fixed(v, 2); }

// Each profile as "name|phone|pending|settled|ids of its pending sales|state", in order.
QString describe(const std::vector<ClientDebtProfile> &profiles)
{
    QStringList out;
    for (const ClientDebtProfile &p : profiles) {
        QStringList ids;
        for (const Venta &v : p.pendingSales)
            ids << v.id;
        // withDebt is tested first, so a profile that still owes reads as debt even when it also
        // has settled sales.
        const QString state = p.withDebt()    ? QStringLiteral("debt")
                              : p.isSettled() ? QStringLiteral("settled")
                                              : QStringLiteral("-");
        out << p.name + QLatin1Char('|') + p.phone + QLatin1Char('|') + money(p.pendingTotal) + QLatin1Char('|') +
                   money(p.settledTotal) + QLatin1Char('|') + ids.join(QLatin1Char(',')) + QLatin1Char('|') + state;
    }
    return out.join(QStringLiteral("; "));
}

// The expected strings list profiles by what they owe, largest first, and ties keep the order in
// which their sales came. For example, Rosa and Juan both owe 0.004 and come before Pedro, who
// owes 0.
TEST(ClientDebtProfile, GroupsSalesIntoProfiles)
{
    const QString ana = QStringLiteral("Ana");
    struct Case {
        const char *name;
        std::vector<Venta> sales;
        const char *expected;
    } cases[] = {
        {"phones that differ by blanks at their ends are one customer; the same name without a phone is another",
         ventas({{"a", 5, 0, ana, QStringLiteral(" 0414-111 ")},
                 {"b", 3, 0, QStringLiteral("Ana B."), QStringLiteral("0414-111")},
                 {"c", 2, 0, ana, std::nullopt}}),
         "Ana|0414-111|8.00|0.00|a,b|debt; Ana|Sin teléfono|2.00|0.00|c|debt"},
        {"no phone and no name is \"Consumidor\"; a name of blanks is a customer of its own shown as typed",
         ventas({{"a", 1, 0, std::nullopt, QStringLiteral("  ")},
                 {"b", 2, 0, std::nullopt},
                 {"c", 4, 0, QStringLiteral("   ")},
                 {"d", 3, 0, QStringLiteral("")}}),
         "   |Sin teléfono|7.00|0.00|c,d|debt; Consumidor|Sin teléfono|3.00|0.00|a,b|debt"},
        {"instalments sharing a phone are one profile named after the first; without a phone each is its own",
         ventas({{"k1", 3.34, 0, QStringLiteral("Luis (Cuota 1/3)"), QStringLiteral("0412")},
                 {"k2", 3.33, 0, QStringLiteral("Luis (Cuota 2/3)"), QStringLiteral("0412")},
                 {"m1", 5, 0, QStringLiteral("Eva (Cuota 1/2)")},
                 {"m2", 5, 0, QStringLiteral("Eva (Cuota 2/2)")}}),
         "Luis (Cuota 1/3)|0412|6.67|0.00|k1,k2|debt; Eva (Cuota 1/2)|Sin teléfono|5.00|0.00|m1|debt; "
         "Eva (Cuota 2/2)|Sin teléfono|5.00|0.00|m2|debt"},
        {"only settled sales: nothing owed, settled; 0.004 owed with settled sales is settled, without is neither",
         ventas({{"s1", 9, 0, QStringLiteral("Pedro"), QStringLiteral("1"), true},
                 {"s2", 1, 0, QStringLiteral("Pedro"), QStringLiteral("1"), true},
                 {"t1", 0.004, 0, QStringLiteral("Rosa"), QStringLiteral("2")},
                 {"t2", 2, 0, QStringLiteral("Rosa"), QStringLiteral("2"), true},
                 {"u1", 0.004, 0, QStringLiteral("Juan"), QStringLiteral("3")}}),
         "Rosa|2|0.00|2.00|t1|settled; Juan|3|0.00|0.00|u1|-; Pedro|1|0.00|10.00||settled"},
        {"what is owed subtracts the payments already made: cash, and mobile bolívars at the sale's rate",
         ventas({{"a", 10, 4, ana, QStringLiteral("1")},
                 {"b", 10, 0, QStringLiteral("Beto"), QStringLiteral("2"), false, 1, 365, 36.5},
                 {"c", 5, 0, QStringLiteral("Ciro"), QStringLiteral("3"), false, 1, 73, 36.5},
                 {"d", 5, 7, QStringLiteral("Dani"), QStringLiteral("4")}}),
         "Ana|1|6.00|0.00|a|debt; Ciro|3|3.00|0.00|c|debt; Beto|2|0.00|0.00|b|-; Dani|4|0.00|0.00|d|-"},
        {"a rate that is not a finite number above 0 counts no mobile payment",
         ventas({{"a", 4, 0, ana, QStringLiteral("1"), false, 1, 73, 0},
                 {"b", 3, 0, QStringLiteral("Beto"), QStringLiteral("2"), false, 1, 73,
                  std::numeric_limits<double>::quiet_NaN()},
                 {"c", 2, 0, QStringLiteral("Ciro"), QStringLiteral("3"), false, 1, 73, -36.5}}),
         "Ana|1|4.00|0.00|a|debt; Beto|2|3.00|0.00|b|debt; Ciro|3|2.00|0.00|c|debt"},
    };
    // In the payments case, Beto's 365 Bs at 36.5 is 10 paid on a total of 10, so he owes 0.
    // Ciro's 73 Bs is 2 paid on 5, so he owes 3. Dani's 7 in cash on 5 shows 0.00 owed, not -2.00.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(ClientDebtProfile::build(c.sales)), QString::fromUtf8(c.expected));
    }
}

TEST(ClientDebtProfile, KeysAndTotals)
{
    // The key is the trimmed phone. Without a phone it becomes "name_" plus the trimmed name, and
    // without a name it becomes "name_Sin Nombre". A name made only of blanks gives "name_", which
    // is a key of its own.
    EXPECT_EQ(ClientDebtProfile::groupKey(venta({"a", 1, 0, QStringLiteral(" Ana "), QStringLiteral(" 0414 ")})),
              QStringLiteral("0414"));
    EXPECT_EQ(ClientDebtProfile::groupKey(venta({"a", 1, 0, QStringLiteral(" Ana "), QStringLiteral(" ")})),
              QStringLiteral("name_Ana"));
    EXPECT_EQ(ClientDebtProfile::groupKey(venta({"a", 1})), QStringLiteral("name_Sin Nombre"));
    EXPECT_EQ(ClientDebtProfile::groupKey(venta({"a", 1, 0, QStringLiteral("  ")})), QStringLiteral("name_"));

    const auto profiles =
        ClientDebtProfile::build(ventas({{"a", 10, 4, QStringLiteral("Ana"), QStringLiteral("1")},
                                         {"b", 5, 0, QStringLiteral("Ana"), QStringLiteral("1")},
                                         {"c", 7, 0, QStringLiteral("Eva"), QStringLiteral("2"), true},
                                         {"d", 0.004, 0, QStringLiteral("Leo"), QStringLiteral("3")}}));
    // The pending total is 6 (10 minus 4 paid) plus 5 plus Leo's 0.004, so the unrounded 11.004.
    // There is only one debtor: Ana's profile. Leo's 0.004 falls below the half-cent threshold and
    // does not count.
    const DebtTotals totals = DebtTotals::of(profiles);
    EXPECT_DOUBLE_EQ(totals.pending, 11.004);
    EXPECT_DOUBLE_EQ(totals.settled, 7);
    EXPECT_EQ(totals.debtors, 1);
}

TEST(ClientDebtProfile, SearchAndFilter)
{
    const auto profiles = ClientDebtProfile::build(ventas({
        {"a", 10, 0, QStringLiteral("maría pérez"), QStringLiteral("0414-555")},
        {"b", 3, 0, QStringLiteral("JOSÉ"), std::nullopt},
        {"c", 4, 0, QStringLiteral("Carla"), QStringLiteral("0212-999"), true},
        {"d", 0.004, 0, QStringLiteral("Nadie"), QStringLiteral("0416")},
    }));
    // filterProfiles returns indices into profiles rather than copies, in profile order, which is
    // why the names are looked up with at().
    const auto names = [&](const QString &q, DebtFilter f) {
        QStringList out;
        for (const size_t at : filterProfiles(profiles, q, f))
            out << profiles.at(at).name;
        return out.join(QLatin1Char(','));
    };
    struct Case {
        const char *query;
        DebtFilter filter;
        const char *expected;
    } cases[] = {
        {"", DebtFilter::all, "maría pérez,JOSÉ,Nadie,Carla"},
        {"  MARÍA ", DebtFilter::all, "maría pérez"},
        {"josé", DebtFilter::all, "JOSÉ"},
        {"jose", DebtFilter::all, ""},
        {"0414", DebtFilter::all, "maría pérez"},
        {"teléfono", DebtFilter::all, "JOSÉ"},
        {"", DebtFilter::active, "maría pérez,JOSÉ"},
        {"", DebtFilter::settled, "Carla"},
        {"a", DebtFilter::settled, "Carla"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(names(QString::fromUtf8(c.query), c.filter), QString::fromUtf8(c.expected));
    }
}

// Each changed sale as "id cash open|settled", then the rest.
QString describe(const AbonoPlan &plan)
{
    QStringList out;
    for (const Venta &v : plan.changed) {
        out << v.id + QLatin1Char(' ') + money(v.pagoEfectivoDolar) + QLatin1Char(' ') +
                   (v.fiadoSaldado ? QStringLiteral("settled") : QStringLiteral("open")) +
                   (v.sincronizado ? QStringLiteral(" synced!") : QString());
    }
    // " synced!" marks a changed sale that is still flagged as synchronised. No expected string
    // contains it, so every changed sale must come back marked for sync.
    out << QStringLiteral("rest ") + money(plan.rest);
    return out.join(QStringLiteral("; "));
}

// In ab, A is older (day 2) and owes 6; B is younger (day 9) and owes 5. A payment of 10 therefore
// gives A 6, bringing its cash to 10 and settling it, and gives B the remaining 4.
TEST(ClientDebtProfile, SpreadsAPaymentOverTheOpenSalesOldestFirst)
{
    // B is listed first but is the younger sale.
    const std::vector<Venta> ab =
        ventas({{"B", 5, 0, std::nullopt, std::nullopt, false, 9}, {"A", 10, 4, std::nullopt, std::nullopt, false, 2}});
    struct Case {
        const char *name;
        std::vector<Venta> pending;
        double amount;
        const char *expected;
    } cases[] = {
        {"10: A receives the 6 it owes and is settled; B receives the other 4 and stays open", ab, 10,
         "A 10.00 settled; B 4.00 open; rest 0.00"},
        {"6: exactly A's open balance settles A; B is untouched", ab, 6, "A 10.00 settled; rest 0.00"},
        {"15: both settled with what each owed, 4 left to give back", ab, 15,
         "A 10.00 settled; B 5.00 settled; rest 4.00"},
        {"3 on A alone: its cash becomes 7, it stays open", ventas({{"A", 10, 4}}), 3, "A 7.00 open; rest 0.00"},
        {"a mobile payment of 73 Bs at 36.5 counts 2 paid", ventas({{"M", 5, 0, {}, {}, false, 1, 73, 36.5}}), 3,
         "M 3.00 settled; rest 0.00"},
        {"a payment above the whole debt settles every sale, oldest first",
         ventas({{"C", 2, 0, {}, {}, false, 5}, {"A", 1, 0, {}, {}, false, 1}, {"B", 3, 1, {}, {}, false, 3}}), 100,
         "A 1.00 settled; B 3.00 settled; C 2.00 settled; rest 95.00"},
        {"what is left after a settlement goes to the next sale, however little", ab, 6.004,
         "A 10.00 settled; B 0.00 open; rest 0.00"},
        {"a balance that binary rounding puts a hair above the typed cents is covered", ventas({{"R", 1.1, 0.8}}), 0.3,
         "R 1.10 settled; rest 0.00"},
        {"an overpaid open sale is settled without booking anything",
         ventas({{"P", 5, 6}, {"Q", 2, 0, {}, {}, false, 4}}), 1, "P 6.00 settled; Q 1.00 open; rest 0.00"},
        {"equal dates keep the order they were read in",
         ventas({{"X", 2, 0, {}, {}, false, 1}, {"Y", 2, 0, {}, {}, false, 1}}), 3,
         "X 2.00 settled; Y 1.00 open; rest 0.00"},
    };
    const DateTime now = DateTime::local(2025, 3, 20, 15, 30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const AbonoPlan plan = spreadAbono(c.pending, c.amount, now);
        EXPECT_EQ(describe(plan), QString::fromUtf8(c.expected));
        // Only the changed sales that end up settled get fechaSaldo set to the moment of the
        // payment; sales that stay open get none.
        for (const Venta &v : plan.changed)
            EXPECT_EQ(v.fechaSaldo, v.fiadoSaldado ? std::optional<DateTime>(now) : std::nullopt) << v.id.toStdString();
    }
}

// A payment a fraction of a cent short of a sale's open balance settled the sale and booked the
// whole balance as paid: "5.996" on an open 6 stored 6 in cash.
TEST(ClientDebtProfile, APaymentAFractionShortBooksWhatWasPaidAndLeavesTheSaleOpen)
{
    // A owes 6 and receives 5.996, so its cash becomes 9.996. It stays open and unsynchronised,
    // and nothing is left over.
    const AbonoPlan plan = spreadAbono(ventas({{"A", 10, 4}}), 5.996, DateTime::local(2025, 3, 20, 15, 30));
    ASSERT_EQ(plan.changed.size(), 1u);
    const Venta &a = plan.changed[0];
    EXPECT_DOUBLE_EQ(a.pagoEfectivoDolar, 4 + 5.996);
    EXPECT_FALSE(a.fiadoSaldado);
    EXPECT_EQ(a.fechaSaldo, std::nullopt);
    EXPECT_FALSE(a.sincronizado);
    EXPECT_EQ(plan.rest, 0);
    // The page's half-cent threshold still reads what is left as nothing owed.
    const ClientDebtProfile profile = ClientDebtProfile::build(plan.changed).front();
    // The 0.004 left over is below the profile's half-cent threshold, so the profile reads as not
    // owing even though the sale stays open.
    EXPECT_NEAR(profile.pendingTotal, 0.004, 1e-9);
    EXPECT_FALSE(profile.withDebt());
}

// A payment that is not a finite amount booked not-a-number as cash, or settled every open sale
// with an infinite amount; beyond 10^12 it is no amount either. None of them changes anything.
TEST(ClientDebtProfile, APaymentThatIsNotAnAmountChangesNothing)
{
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, both infinities, an amount above 10^12, zero and a negative amount each leave every
    // sale unchanged and return nothing left over.
    for (const double amount : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1.5e12, 0.0, -5.0}) {
        SCOPED_TRACE(amount);
        const AbonoPlan plan = spreadAbono(ventas({{"A", 10, 4}, {"B", 5, 0, {}, {}, false, 3}}), amount,
                                           DateTime::local(2025, 3, 20, 15, 30));
        EXPECT_EQ(describe(plan), QStringLiteral("rest 0.00"));
    }
}

TEST(ClientDebtProfile, SettlingKeepsThePayments)
{
    // A has 4 paid in cash and 73 Bs paid by mobile at the default rate of 36.5.
    Venta open = venta({"A", 10, 4, {}, {}, false, 1, 73});
    const DateTime now = DateTime::local(2025, 3, 20, 15, 30);
    // settledVenta returns a settled, unsynchronised copy dated now. It keeps both payments
    // exactly as they were instead of topping them up to the total.
    const Venta settled = settledVenta(open, now);
    EXPECT_TRUE(settled.fiadoSaldado);
    EXPECT_EQ(settled.fechaSaldo, now);
    EXPECT_FALSE(settled.sincronizado);
    EXPECT_EQ(settled.pagoEfectivoDolar, 4);
    EXPECT_EQ(settled.pagoMobileBs, 73);
    EXPECT_FALSE(open.fiadoSaldado); // a copy
}

TEST(ClientDebtProfile, FormatsDatesOnATwelveHourClock)
{
    struct Case {
        DateTime at;
        const char *expected;
    } cases[] = {
        {DateTime::local(2025, 3, 5, 9, 7), "05/03/2025 9:07 AM"},
        {DateTime::local(2025, 3, 5, 0, 30), "05/03/2025 12:30 AM"},
        {DateTime::local(2025, 3, 5, 12, 5), "05/03/2025 12:05 PM"},
        {DateTime::local(2025, 12, 31, 23, 59), "31/12/2025 11:59 PM"},
        // A value carried in UTC shows the local wall clock (Caracas, UTC-4).
        {DateTime::utc(2025, 3, 5, 2, 15), "04/03/2025 10:15 PM"},
    };
    // The hour has no leading zero while the day and month do. Midnight shows as 12 AM and noon as
    // 12 PM. The UTC case expects the process to run in the Caracas zone.
    for (const Case &c : cases)
        EXPECT_EQ(formatFecha(c.at), QString::fromLatin1(c.expected)) << c.expected;
}

} // namespace
