/*
 * Checks SalesCart, the state behind the sale screen: lines added per barcode within stock, and
 * totals under the IVA mode and miscellaneous surcharge. It also covers payment fields read as
 * amounts, the change box and what each payment method prefills. The cash currency toggle, quick
 * cash and the ways to empty or reset the cart are tested too. Tests set public fields directly,
 * then call the methods that recompute from them, so order matters: selectMetodo and addProducto
 * rewrite the payment fields, and assigning efectivo or pagoMovil afterwards overrides that
 * prefill.
 */
#include "screens/sales/sales_cart.h"

#include "screens/sales/sale_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Shaped like the record tests' helper, but named "Producto " plus the code and with a stock that
// can be set, which the stock test sets to 0 and 3.
Producto product(const QString &code, double price, int64_t stock = 100, bool exento = false, double mayor = 0)
{
    return Producto{.id = QStringLiteral("id-") + code,
                    .codigoBarras = code,
                    .nombre = QStringLiteral("Producto ") + code,
                    .precioDolar = price,
                    .precioCompra = 0,
                    .stockLocal = stock,
                    .exentoIva = exento,
                    .precioMayorDolar = mayor};
}

// With the surcharge off, the total is the plain sum of prices. Each add is expected to return no
// message, since addProducto returns one only when it refuses.
SalesCart cartWith(std::initializer_list<Producto> products, double tasa = 40)
{
    SalesCart cart;
    cart.tasa = tasa;
    cart.miscelaneosEnabled = false;
    for (const Producto &p : products)
        EXPECT_FALSE(cart.addProducto(p).has_value());
    return cart;
}

// A fresh cart shows "0.00" in both payment fields and a neutral box with no dollar line and
// nothing owed.
TEST(SalesCart, EmptyCartShowsNothingOwedAndNoChange)
{
    SalesCart cart;
    EXPECT_EQ(cart.totalUsd(), 0);
    EXPECT_EQ(cart.surchargeUsd(), 0);
    EXPECT_EQ(cart.efectivo, QStringLiteral("0.00"));
    EXPECT_EQ(cart.pagoMovil, QStringLiteral("0.00"));
    const ChangeBox box = cart.changeBox();
    EXPECT_EQ(box.heading, QStringLiteral("VUELTO / CAMBIO"));
    EXPECT_FALSE(box.usdLine);
    EXPECT_EQ(box.amount, QStringLiteral("Bs. 0.00"));
    EXPECT_EQ(box.tint, ChangeBox::Tint::Neutral);
}

TEST(SalesCart, StockLimitsWhatIsAdded)
{
    SalesCart cart;
    // Stock is checked against the quantity already in the cart. 0 units refuse the first add. 3
    // units allow three adds to the same line, and the fourth is refused with the available count
    // in its message.
    EXPECT_EQ(cart.addProducto(product(QStringLiteral("A"), 1, 0)),
              QStringLiteral("Stock insuficiente para Producto A. Disponible: 0"));
    EXPECT_TRUE(cart.cart.empty());

    const Producto three = product(QStringLiteral("B"), 1, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(cart.addProducto(three));
    EXPECT_EQ(cart.addProducto(three), QStringLiteral("Stock insuficiente para Producto B. Disponible: 3"));
    ASSERT_EQ(cart.cart.size(), 1u);
    EXPECT_EQ(cart.cart[0].cantidad, 3);
}

TEST(SalesCart, OneLinePerBarcodeKeepingItsFirstProduct)
{
    SalesCart cart;
    Producto first = product(QStringLiteral("A"), 2);
    Producto changed = first;
    changed.precioDolar = 9;
    cart.addProducto(first);
    cart.addProducto(product(QStringLiteral("B"), 1));
    // Adding a product again under the same barcode only raises the first line's quantity. The
    // later copy's price of 9 is ignored, so the line still charges 2.
    cart.addProducto(changed);
    ASSERT_EQ(cart.cart.size(), 2u);
    EXPECT_EQ(cart.cart[0].cantidad, 2);
    EXPECT_EQ(cart.cart[0].producto.precioDolar, 2);
    EXPECT_EQ(cart.cart[1].producto.codigoBarras, QStringLiteral("B"));
}

// IVA modes: base, displayed subtotal and IVA in Bs at a rate of 10.
TEST(SalesCart, IvaInBothModes)
{
    struct Case {
        const char *modo;
        double iva;
        double price;
        bool exento;
        double base, subtotalBs, ivaBs;
    };
    // In "incluido" the price already holds the IVA: 11.60 / 1.16 = 10 base dollars, a 100 Bs
    // subtotal and 16 Bs of IVA. In "sumar" the IVA is added on top: 10 × 1.16 = 11.60. An exempt
    // product or 0 % IVA adds nothing, and in every case the total in Bs is the base times the
    // rate.
    const Case cases[] = {
        {"incluido", 16, 11.60, false, 11.60, 100.0, 16.0},
        {"sumar", 16, 10.00, false, 11.60, 100.0, 16.0},
        {"incluido", 16, 10.00, true, 10.00, 100.0, 0.0},
        {"sumar", 16, 10.00, true, 10.00, 100.0, 0.0},
        {"sumar", 0, 10.00, false, 10.00, 100.0, 0.0},
        {"otro", 16, 11.60, false, 11.60, 100.0, 16.0}, // any mode but "sumar" means included
    };
    for (const Case &c : cases) {
        SalesCart cart;
        cart.tasa = 10;
        cart.modoIva = QLatin1String(c.modo);
        cart.ivaPercent = c.iva;
        cart.miscelaneosEnabled = false;
        cart.addProducto(product(QStringLiteral("A"), c.price, 10, c.exento));
        SCOPED_TRACE(std::string(c.modo) + " iva " + std::to_string(c.iva) + (c.exento ? " exento" : ""));
        EXPECT_NEAR(cart.baseTotalUsd(), c.base, 1e-9);
        EXPECT_NEAR(cart.subtotalBs(), c.subtotalBs, 1e-9);
        EXPECT_NEAR(cart.ivaBs(), c.ivaBs, 1e-9);
        EXPECT_NEAR(cart.totalBs(), c.base * 10, 1e-9);
    }
}

TEST(SalesCart, SurchargeTakesOldFractionsAsPercent)
{
    struct Case {
        double stored;
        bool enabled;
        double percent, surcharge; // on a base of 100
    };
    // 0.00995 and 0.0499 are read as fractions and multiplied by 100, giving 0.995 % and 4.99 %.
    // 0.05 and 0.995 are taken as percent already. On a base of 100 the dollar surcharge equals
    // the percent. When disabled, the percent is still reported but nothing is charged.
    const Case cases[] = {
        {0.00995, true, 0.995, 0.995}, {0.995, true, 0.995, 0.995}, {0.05, true, 0.05, 0.05},
        {0.0499, true, 4.99, 4.99},    {0.995, false, 0.995, 0.0},  {0, true, 0, 0},
    };
    for (const Case &c : cases) {
        SalesCart cart;
        cart.tasaMiscelaneos = c.stored;
        cart.miscelaneosEnabled = c.enabled;
        cart.addProducto(product(QStringLiteral("A"), 100));
        SCOPED_TRACE(c.stored);
        EXPECT_NEAR(cart.surchargePercent(), c.percent, 1e-12);
        EXPECT_NEAR(cart.surchargeUsd(), c.surcharge, 1e-12);
        EXPECT_NEAR(cart.totalUsd(), 100 + c.surcharge, 1e-12);
    }
}

TEST(SalesCart, SurchargeAppliesToCreditToo)
{
    SalesCart cart;
    // The enabled flag keeps its default here, and 1 % on $100 gives 101 on credit as on any other
    // method.
    cart.tasaMiscelaneos = 1;
    cart.selectMetodo(MetodoPago::fiado);
    cart.addProducto(product(QStringLiteral("A"), 100));
    EXPECT_NEAR(cart.totalUsd(), 101, 1e-12);
}

// Whether the payment suffices, around the half-cent tolerance, and what the change box says.
TEST(SalesCart, ChangeAndShortfallAtTheTolerance)
{
    struct Case {
        double paidUsd;
        bool suficiente;
        const char *heading;
        const char *usdLine; // "" for none
        const char *amount;
        ChangeBox::Tint tint;
    };
    using T = ChangeBox::Tint;
    // The total is $10 at 40 Bs. A shortfall up to half a cent (0.004) still suffices and shows
    // nothing. A shortfall of 0.006 owes $0.01, or 0.006 × 40 = 0.24 Bs. An overpayment of 0.004
    // shows no dollar line, but still shows 0.16 Bs of change in green.
    const Case cases[] = {
        {10.00, true, "VUELTO / CAMBIO", "", "Bs. 0.00", T::Neutral},
        {9.996, true, "VUELTO / CAMBIO", "", "Bs. 0.00", T::Neutral},   // 0.004 short
        {9.994, false, "FALTA PAGAR", "$0.01 USD", "Bs. 0.24", T::Red}, // 0.006 short
        {10.50, true, "VUELTO / CAMBIO", "$0.50 USD", "Bs. 20.00", T::Green},
        {10.004, true, "VUELTO / CAMBIO", "", "Bs. 0.16", T::Green}, // change in Bs above half a cent
        {0, false, "FALTA PAGAR", "$10.00 USD", "Bs. 400.00", T::Red},
    };
    for (const Case &c : cases) {
        SalesCart cart = cartWith({product(QStringLiteral("A"), 10)});
        cart.selectMetodo(MetodoPago::efectivo);
        // Three decimals keep the 9.996 and 10.004 cases from being rounded away when written into
        // the field.
        cart.efectivo = QString::number(c.paidUsd, 'f', 3);
        SCOPED_TRACE(c.paidUsd);
        EXPECT_EQ(cart.pagoSuficiente(), c.suficiente);
        const ChangeBox box = cart.changeBox();
        EXPECT_EQ(box.heading, QLatin1String(c.heading));
        EXPECT_EQ(box.usdLine.value_or(QString()), QLatin1String(c.usdLine));
        EXPECT_EQ(box.amount, QLatin1String(c.amount));
        EXPECT_EQ(box.tint, c.tint);
    }
}

TEST(SalesCart, CreditAlwaysSufficesAndNaNNeverDoes)
{
    SalesCart credit = cartWith({product(QStringLiteral("A"), 10)});
    credit.selectMetodo(MetodoPago::fiado);
    credit.pagoMovil = QStringLiteral("0");
    // On credit nothing needs to be paid.
    EXPECT_TRUE(credit.pagoSuficiente());

    // With a NaN rate even 1000 Bs of mobile payment never suffices, and the box falls back to the
    // neutral heading with nothing shown.
    SalesCart nanRate = cartWith({product(QStringLiteral("A"), 10)}, std::numeric_limits<double>::quiet_NaN());
    nanRate.pagoMovil = QStringLiteral("1000");
    EXPECT_FALSE(nanRate.pagoSuficiente());
    EXPECT_EQ(nanRate.changeBox().heading, QStringLiteral("VUELTO / CAMBIO"));
    EXPECT_EQ(nanRate.changeBox().amount, QStringLiteral("Bs. 0.00"));
    // A total in Bs that is not a number is prefilled as 0.00, not as "nan".
    EXPECT_EQ(nanRate.pagoMovil, QStringLiteral("1000"));
    // The mobile field keeps what was typed until recalculatePayment rewrites it.
    nanRate.recalculatePayment();
    EXPECT_EQ(nanRate.pagoMovil, QStringLiteral("0.00"));
}

// An amount typed beyond reason (5e306 dollars at 36.12) made the change infinite, and so the
// stored sale. Beyond 10^12, in either currency and with either sign, a field holds no amount.
TEST(SalesCart, AmountsBeyondReasonCountAsNoAmount)
{
    const struct {
        const char *typed;
        double read;
    } cases[] = {{"1e12", 1e12},          {" 1000000000000.00 ", 1e12},
                 {"1000000000000.01", 0}, {"5e306", 0},
                 {"-1e12", -1e12},        {"-1.5e12", 0},
                 {"12.5", 12.5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // readAmount trims spaces, accepts exponents and keeps anything within ±10^12 inclusive.
        // Anything beyond reads as 0 rather than being clamped.
        EXPECT_EQ(SalesCart::readAmount(QLatin1String(c.typed)), c.read);
    }
    SalesCart cart = cartWith({product(QStringLiteral("A"), 10)}, 36.12);
    cart.selectMetodo(MetodoPago::efectivo);
    cart.efectivo = QStringLiteral("5e306");
    // Read as 0, the cash leaves the full 10 × 36.12 = 361.20 Bs owed, and the snapshot stores
    // neither a payment nor change.
    EXPECT_EQ(cart.pagoEfectivoDolar(), 0);
    EXPECT_FALSE(cart.pagoSuficiente());
    EXPECT_EQ(cart.changeBox().amount, QStringLiteral("Bs. 361.20"));
    const SaleSnapshot sale = SaleSnapshot::of(cart);
    EXPECT_EQ(sale.pagoEfectivoDolar, 0);
    EXPECT_EQ(sale.vueltoBs, 0);
}

// Figures that are not finite or beyond any sale (a stored price or a rate gone wrong) never let a
// sale through, not even on credit, which otherwise suffices whatever the fields hold.
TEST(SalesCart, FiguresOutOfRangeNeverSuffice)
{
    const double inf = std::numeric_limits<double>::infinity();
    // 3e10 dollars is within 10^12, but 3e10 × 40 = 1.2e12 Bs is not, so the bolívar total is
    // bounded on its own. A rate of 0 is refused as well.
    const struct {
        const char *name;
        double price;
        double tasa;
    } cases[] = {{"an infinite price", inf, 40},
                 {"a price beyond any sale", 2e12, 40},
                 {"a total in bolívares beyond any sale", 3e10, 40},
                 {"an infinite rate", 10, inf},
                 {"a rate of 0", 10, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SalesCart cart;
        cart.miscelaneosEnabled = false;
        cart.tasa = c.tasa;
        // The line is pushed straight into cart, so each figure reaches the totals without passing
        // through addProducto.
        cart.cart.push_back(CartItem{product(QStringLiteral("A"), c.price), 1, false});
        for (const QString &metodo : {MetodoPago::fiado, MetodoPago::efectivo}) {
            cart.selectMetodo(metodo);
            cart.efectivo = QStringLiteral("1e12");
            EXPECT_FALSE(cart.pagoSuficiente()) << metodo.toStdString();
        }
    }
    // 2.5e10 × 40 = 10^12 Bs exactly, which still suffices on credit.
    SalesCart fine = cartWith({product(QStringLiteral("A"), 2.5e10)}, 40); // 10^12 Bs exactly
    fine.selectMetodo(MetodoPago::fiado);
    EXPECT_TRUE(fine.pagoSuficiente());
}

TEST(SalesCart, PaidAmountsAddCashAndEveryMobileField)
{
    SalesCart cart = cartWith({product(QStringLiteral("A"), 10)}, 40);
    cart.efectivo = QStringLiteral(" 5 ");
    cart.pagoMovil = QStringLiteral("80");
    // Two extra mobile fields can be added; the third add returns false.
    ASSERT_TRUE(cart.addExtraPagoMovil());
    ASSERT_TRUE(cart.addExtraPagoMovil());
    EXPECT_FALSE(cart.addExtraPagoMovil());
    cart.extraPagoMovil[0] = QStringLiteral("40");
    cart.extraPagoMovil[1] = QStringLiteral("12,5"); // a decimal comma counts as 0
    // Mobile payments add to 80 + 40 + 0 = 120 Bs, which is $3 at 40. With $5 cash, the paid total
    // is $8 and the change is −2, i.e. $2 still owed.
    EXPECT_DOUBLE_EQ(cart.pagoMobileBs(), 120);
    EXPECT_DOUBLE_EQ(cart.totalPagadoUsd(), 8);
    EXPECT_DOUBLE_EQ(cart.vueltoUsd(), -2);

    cart.monedaEfectivo = Moneda::bs;
    cart.efectivo = QStringLiteral("1e2");
    // Cash in bolívares is divided by the rate: 100 / 40 = $2.5.
    EXPECT_DOUBLE_EQ(cart.pagoEfectivoDolar(), 2.5);

    // A change of the lines drops the extra fields.
    cart.addProducto(product(QStringLiteral("B"), 1));
    EXPECT_TRUE(cart.extraPagoMovil.isEmpty());
}

// Each method's prefill and where the focus goes.
TEST(SalesCart, MethodPrefills)
{
    struct Case {
        QString metodo;
        QString moneda;
        const char *efectivo;
        const char *pagoMovil;
        SalesCart::Focus focus;
    };
    using F = SalesCart::Focus;
    // At 36.12 the $10 total is 361.20 Bs. Mobile, card and transfer put the whole total in the
    // mobile field and zero the cash. Cash puts it in the cash field in the chosen currency.
    // Credit zeroes both and sends focus to the buyer name. Each case starts with 99 in both
    // fields, so the table shows them overwritten.
    const Case cases[] = {
        {MetodoPago::pagoMovil, Moneda::usd, "0.00", "361.20", F::FirstMobile},
        {MetodoPago::efectivo, Moneda::usd, "10.00", "0.00", F::Cash},
        {MetodoPago::efectivo, Moneda::bs, "361.20", "0.00", F::Cash},
        {MetodoPago::tarjeta, Moneda::usd, "0.00", "361.20", F::Unchanged},
        {MetodoPago::transferencia, Moneda::usd, "0.00", "361.20", F::Unchanged},
        {MetodoPago::fiado, Moneda::usd, "0.00", "0.00", F::BuyerName},
    };
    for (const Case &c : cases) {
        SalesCart cart = cartWith({product(QStringLiteral("A"), 10)}, 36.12);
        cart.addExtraPagoMovil();
        cart.extraPagoMovil[0] = QStringLiteral("5");
        cart.monedaEfectivo = c.moneda;
        cart.efectivo = QStringLiteral("99");
        cart.pagoMovil = QStringLiteral("99");
        SCOPED_TRACE(c.metodo.toStdString());
        EXPECT_EQ(cart.selectMetodo(c.metodo), c.focus);
        EXPECT_EQ(cart.metodoPago, c.metodo);
        EXPECT_EQ(cart.efectivo, QLatin1String(c.efectivo));
        EXPECT_EQ(cart.pagoMovil, QLatin1String(c.pagoMovil));
        EXPECT_EQ(cart.extraPagoMovil, QStringList{QStringLiteral("5")}); // a method change keeps them
    }
}

// Credit clears a fresh cart's buyer name so a real one gets typed, but leaves a name already
// entered.
TEST(SalesCart, CreditEmptiesOnlyTheDefaultBuyerName)
{
    SalesCart cart;
    cart.selectMetodo(MetodoPago::fiado);
    EXPECT_EQ(cart.clienteNombre, QString());
    cart.clienteNombre = QStringLiteral("Ana");
    cart.selectMetodo(MetodoPago::fiado);
    EXPECT_EQ(cart.clienteNombre, QStringLiteral("Ana"));
}

// Selecting credit zeroes both fields. A later cart change still recomputes and puts the 3 × 10 =
// 30.00 Bs total in the mobile field, leaving cash at 0.00.
TEST(SalesCart, CreditStillPrefillsMobileOnACartChange)
{
    SalesCart cart;
    cart.tasa = 10;
    cart.miscelaneosEnabled = false;
    cart.selectMetodo(MetodoPago::fiado);
    cart.addProducto(product(QStringLiteral("A"), 3));
    EXPECT_EQ(cart.pagoMovil, QStringLiteral("30.00"));
    EXPECT_EQ(cart.efectivo, QStringLiteral("0.00"));
}

TEST(SalesCart, CurrencyToggleConvertsTheCashAmount)
{
    SalesCart cart;
    // $10 at 36.5 becomes 365.00 Bs and converts back to 10.00. Selecting the currency already
    // shown does not convert again, which would otherwise turn 365.00 into 13322.50.
    cart.tasa = 36.5;
    cart.efectivo = QStringLiteral("10.00");
    cart.setMonedaEfectivo(Moneda::bs);
    EXPECT_EQ(cart.efectivo, QStringLiteral("365.00"));
    cart.setMonedaEfectivo(Moneda::bs); // the current half does nothing
    EXPECT_EQ(cart.efectivo, QStringLiteral("365.00"));
    cart.setMonedaEfectivo(Moneda::usd);
    EXPECT_EQ(cart.efectivo, QStringLiteral("10.00"));
}

TEST(SalesCart, QuickCashSetsRatherThanAdds)
{
    SalesCart cart = cartWith({product(QStringLiteral("A"), 10)}, 36.12);
    // Two taps of 5 leave 5.00, not 10.00. kExacto writes the exact total in the current currency,
    // 361.20 Bs here. The chips follow that currency, the last one reading "Bs 1000".
    cart.quickCash(5);
    cart.quickCash(5);
    EXPECT_EQ(cart.efectivo, QStringLiteral("5.00"));
    cart.monedaEfectivo = Moneda::bs;
    cart.quickCash(SalesCart::kExacto);
    EXPECT_EQ(cart.efectivo, QStringLiteral("361.20"));
    EXPECT_EQ(cart.quickCashChips().back().first, QStringLiteral("Bs 1000"));
}

// The three ways to empty the cart and what each also clears.
TEST(SalesCart, ThreeWaysToEmptyTheCart)
{
    auto filled = [] {
        SalesCart cart = cartWith({product(QStringLiteral("A"), 10)});
        cart.selectMetodo(MetodoPago::tarjeta);
        cart.efectivo = QStringLiteral("3");
        cart.addExtraPagoMovil();
        cart.nota = QStringLiteral("nota");
        cart.clienteNombre = QStringLiteral("Ana");
        cart.planCuotas = 3;
        return cart;
    };
    SalesCart clear = filled();
    clear.clearCart();
    SalesCart cancel = filled();
    cancel.cancelSale();
    SalesCart sweep = filled();
    sweep.sweep();
    // All three empty the lines and zero both payment fields, but keep the method, buyer name and
    // instalment plan. They differ in the rest: only clearCart drops the note, and only sweep
    // drops the extra mobile fields.
    for (SalesCart *c : {&clear, &cancel, &sweep}) {
        EXPECT_TRUE(c->cart.empty());
        EXPECT_EQ(c->efectivo, QStringLiteral("0.00"));
        EXPECT_EQ(c->pagoMovil, QStringLiteral("0.00"));
        EXPECT_EQ(c->metodoPago, MetodoPago::tarjeta);
        EXPECT_EQ(c->clienteNombre, QStringLiteral("Ana"));
        EXPECT_EQ(c->planCuotas, 3);
    }
    EXPECT_EQ(clear.nota, QString());
    EXPECT_EQ(cancel.nota, QStringLiteral("nota"));
    EXPECT_EQ(clear.extraPagoMovil.size(), 1);
    EXPECT_EQ(cancel.extraPagoMovil.size(), 1);
    EXPECT_TRUE(sweep.extraPagoMovil.isEmpty());
}

// A wholesale line charges the wholesale price; a product without one sells at its retail price.
TEST(SalesCart, WholesaleLinePrice)
{
    struct Case {
        double mayor;
        double unit;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The wholesale price is used only when positive and finite. 0, −1, NaN and infinity fall back
    // to the retail 2, and a line not marked wholesale charges retail whatever its wholesale
    // price.
    const Case cases[] = {{1.5, 1.5}, {0, 2}, {-1, 2}, {nan, 2}, {std::numeric_limits<double>::infinity(), 2}};
    for (const Case &c : cases) {
        CartItem line{product(QStringLiteral("A"), 2, 10, false, c.mayor), 3, true};
        SCOPED_TRACE(c.mayor);
        EXPECT_EQ(line.unitPrice(), c.unit);
        EXPECT_EQ(line.subtotal(), c.unit * 3);
        line.isMayor = false;
        EXPECT_EQ(line.unitPrice(), 2);
    }
}

TEST(SalesCart, ResetAfterSaleKeepsTheMethod)
{
    SalesCart cart = cartWith({product(QStringLiteral("A"), 10)});
    cart.selectMetodo(MetodoPago::efectivo);
    cart.monedaEfectivo = Moneda::bs;
    cart.addExtraPagoMovil();
    cart.clienteNombre = QStringLiteral("Ana");
    cart.clienteRif = QStringLiteral("V-1");
    cart.clienteTelefono = QStringLiteral("0414");
    cart.showNota = true;
    cart.planCuotas = 4;
    // Unlike the three ways of emptying, resetting after a sale also restores the buyer defaults,
    // clears the phone, hides the note and returns the plan to one instalment and the cash
    // currency to dollars. The payment method stays.
    cart.resetAfterSale();
    EXPECT_TRUE(cart.cart.empty());
    EXPECT_EQ(cart.metodoPago, MetodoPago::efectivo);
    EXPECT_EQ(cart.monedaEfectivo, Moneda::usd);
    EXPECT_TRUE(cart.extraPagoMovil.isEmpty());
    EXPECT_EQ(cart.clienteNombre, Buyer::consumidorFinal);
    EXPECT_EQ(cart.clienteRif, Buyer::sinIdentificacion);
    EXPECT_EQ(cart.clienteTelefono, QString());
    EXPECT_FALSE(cart.showNota);
    EXPECT_EQ(cart.planCuotas, 1);
}

} // namespace
