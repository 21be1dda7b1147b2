/*
 * Holds the sales page's cart and payment and works out every figure from them on demand. Lines
 * come in through addProducto, which checks the stock held in memory. Each change of the lines or
 * the method prefills the amount fields through recalculatePayment or selectMetodo, writing texts
 * with writeAmount, and the getters read them back with readAmount. Totals chain from baseTotalUsd
 * through the surcharge to totalBs, payments lead to vueltoUsd, figuresInRange gates
 * pagoSuficiente, and changeBox turns the change into the box's texts and tint.
 */
#include "screens/sales/sales_cart.h"

#include "utils/number_text.h"

#include <cmath>

// NaN and infinities fail isfinite, so a price that is not a number counts as no price.
bool CartItem::hasPrice(double price) { return std::isfinite(price) && price > 0; }

double CartItem::unitPrice() const
{
    // Example: a wholesale line of a product stored with 0 as its wholesale price charges the
    // retail price.
    if (isMayor && hasPrice(producto.precioMayorDolar))
        return producto.precioMayorDolar;
    return producto.precioDolar;
}

QStringList MetodoPago::all() { return {pagoMovil, efectivo, tarjeta, transferencia, fiado}; }

double SalesCart::readAmount(const QString &text) { return NumberText::readAmount(text, 0.0); }

QString SalesCart::writeAmount(double value) { return NumberText::fixed(std::isfinite(value) ? value : 0.0, 2); }

std::optional<QString> SalesCart::addProducto(const Producto &producto)
{
    CartItem *line = nullptr;
    for (CartItem &item : cart)
        if (item.producto.codigoBarras == producto.codigoBarras) {
            line = &item;
            break;
        }
    const int64_t wanted = line ? line->cantidad + 1 : 1;
    const int64_t stock = producto.stockLocal;
    // Example: stock 2 with a line already holding 2 makes wanted 3, refused with "Disponible: 2".
    // A stock of 0 or less refuses even the first unit.
    if (stock < 1 || stock < wanted)
        return QStringLiteral("Stock insuficiente para ") + producto.nombre + QStringLiteral(". Disponible: ") +
               QString::number(stock);
    if (line)
        ++line->cantidad;
    else
        cart.push_back(CartItem{producto, 1, false});
    recalculatePayment();
    return std::nullopt;
}

void SalesCart::recalculatePayment()
{
    extraPagoMovil.clear();
    if (metodoPago == MetodoPago::efectivo) {
        // Cash gets the exact total in its own currency and mobile gets 0; every other method puts
        // the whole total in Bs into the mobile field.
        efectivo = writeAmount(monedaEfectivo == Moneda::usd ? totalUsd() : totalBs());
        pagoMovil = writeAmount(0);
    } else {
        efectivo = writeAmount(0);
        pagoMovil = writeAmount(totalBs());
    }
}

SalesCart::Focus SalesCart::selectMetodo(const QString &metodo)
{
    metodoPago = metodo;
    if (metodo == MetodoPago::efectivo) {
        efectivo = writeAmount(monedaEfectivo == Moneda::usd ? totalUsd() : totalBs());
        pagoMovil = writeAmount(0);
        return Focus::Cash;
    }
    if (metodo == MetodoPago::fiado) {
        efectivo = writeAmount(0);
        pagoMovil = writeAmount(0);
        // The default name is cleared so that a credit sale starts with an empty name field to
        // fill in.
        if (clienteNombre == Buyer::consumidorFinal)
            clienteNombre.clear();
        return Focus::BuyerName;
    }
    efectivo = writeAmount(0);
    pagoMovil = writeAmount(totalBs());
    return metodo == MetodoPago::pagoMovil ? Focus::FirstMobile : Focus::Unchanged;
}

void SalesCart::setMonedaEfectivo(const QString &moneda)
{
    if (moneda == monedaEfectivo)
        return;
    // Read before the currency changes, so the value is in the old one. Example: 10.00 USD at rate
    // 36.12 becomes 361.20 Bs, and back again 10.00.
    const double value = readAmount(efectivo);
    monedaEfectivo = moneda;
    efectivo = writeAmount(moneda == Moneda::usd ? value / tasa : value * tasa);
}

void SalesCart::quickCash(double amount)
{
    // kExacto is -1, outside the chips' positive amounts, so it can stand for the exact total.
    if (amount == kExacto)
        amount = monedaEfectivo == Moneda::usd ? totalUsd() : totalBs();
    efectivo = writeAmount(amount);
}

std::vector<std::pair<QString, double>> SalesCart::quickCashChips() const
{
    if (monedaEfectivo == Moneda::usd)
        return {{QStringLiteral("Exacto"), kExacto}, {QStringLiteral("$1"), 1},   {QStringLiteral("$5"), 5},
                {QStringLiteral("$10"), 10},         {QStringLiteral("$20"), 20}, {QStringLiteral("$50"), 50}};
    return {{QStringLiteral("Exacto"), kExacto}, {QStringLiteral("Bs 50"), 50},   {QStringLiteral("Bs 100"), 100},
            {QStringLiteral("Bs 200"), 200},     {QStringLiteral("Bs 500"), 500}, {QStringLiteral("Bs 1000"), 1000}};
}

bool SalesCart::addExtraPagoMovil()
{
    if (extraPagoMovil.size() >= kMaxExtraPagoMovil)
        return false;
    extraPagoMovil << writeAmount(0);
    return true;
}

void SalesCart::removeExtraPagoMovil(int index)
{
    // An index out of range is ignored.
    if (index >= 0 && index < extraPagoMovil.size())
        extraPagoMovil.removeAt(index);
}

void SalesCart::clearCart()
{
    cart.clear();
    efectivo = writeAmount(0);
    pagoMovil = writeAmount(0);
    nota.clear();
}

void SalesCart::cancelSale()
{
    cart.clear();
    efectivo = writeAmount(0);
    pagoMovil = writeAmount(0);
}

void SalesCart::sweep()
{
    cart.clear();
    // Unlike clearCart and cancelSale, the note stays and the extra mobile fields go; the prefill
    // for the empty cart writes 0.00 into both amounts.
    recalculatePayment();
}

void SalesCart::resetAfterSale()
{
    cart.clear();
    // The method, the rate, IVA and surcharge settings are left as they are.
    monedaEfectivo = Moneda::usd;
    efectivo = writeAmount(0);
    pagoMovil = writeAmount(0);
    extraPagoMovil.clear();
    clienteNombre = Buyer::consumidorFinal;
    clienteTelefono.clear();
    clienteRif = Buyer::sinIdentificacion;
    nota.clear();
    showNota = false;
    planCuotas = 1;
}

bool SalesCart::ivaApplies(const CartItem &item) const { return !item.producto.exentoIva && ivaPercent > 0; }

double SalesCart::lineTotal(const CartItem &item) const
{
    const double subtotal = item.subtotal();
    // Example: subtotal 10.00 at 16 %: "sumar" gives 11.60; any other mode takes the price as
    // already holding the IVA and gives 10.00.
    if (ivaApplies(item) && modoIva == QLatin1String("sumar"))
        return subtotal * (1 + ivaPercent / 100);
    return subtotal;
}

double SalesCart::baseTotalUsd() const
{
    double sum = 0;
    for (const CartItem &item : cart)
        sum += lineTotal(item);
    return sum;
}

double SalesCart::surchargePercent() const
{
    double r = tasaMiscelaneos;
    // A value between 0 and 0.05 is read as a fraction: the default 0.00995 becomes 0.995 %, while
    // 1 stays 1 %. Example: base 100.00 at 0.995 % gives a surcharge of 0.995.
    if (r > 0 && r < 0.05)
        r *= 100;
    return r;
}

double SalesCart::surchargeUsd() const
{
    if (!miscelaneosEnabled)
        return 0;
    return baseTotalUsd() * surchargePercent() / 100;
}

double SalesCart::totalUsd() const { return baseTotalUsd() + surchargeUsd(); }

double SalesCart::totalBs() const { return totalUsd() * tasa; }

double SalesCart::subtotalBs() const
{
    const bool sumar = modoIva == QLatin1String("sumar");
    double sum = 0;
    for (const CartItem &item : cart) {
        const double subtotal = item.subtotal();
        // Outside "sumar" the IVA is taken out of the price: 11.60 at 16 % leaves 10.00. The
        // surcharge is not part of this figure.
        sum += ivaApplies(item) && !sumar ? subtotal / (1 + ivaPercent / 100) : subtotal;
    }
    return tasa * sum;
}

double SalesCart::ivaBs() const
{
    const bool sumar = modoIva == QLatin1String("sumar");
    double sum = 0;
    for (const CartItem &item : cart) {
        if (item.producto.exentoIva)
            continue;
        const double subtotal = item.subtotal();
        // Example at 16 %: "sumar" on 10.00 gives 1.60; included on 11.60 gives 11.60 / 1.16 ×
        // 0.16 = 1.60; each is then times the rate.
        sum += tasa * (sumar ? subtotal * ivaPercent / 100 : subtotal / (1 + ivaPercent / 100) * ivaPercent / 100);
    }
    return sum;
}

double SalesCart::pagoEfectivoDolar() const
{
    const double value = readAmount(efectivo);
    // Cash typed in Bs turns into dollars at the cart's rate.
    return monedaEfectivo == Moneda::usd ? value : value / tasa;
}

double SalesCart::pagoMobileBs() const
{
    double sum = readAmount(pagoMovil);
    for (const QString &extra : extraPagoMovil)
        sum += readAmount(extra);
    return sum;
}

double SalesCart::totalPagadoUsd() const { return pagoEfectivoDolar() + pagoMobileBs() / tasa; }

double SalesCart::vueltoUsd() const { return totalPagadoUsd() - totalUsd(); }

double SalesCart::vueltoBs() const { return vueltoUsd() * tasa; }

bool SalesCart::figuresInRange() const
{
    const auto amount = [](double value) { return std::isfinite(value) && std::abs(value) <= NumberText::kMaxAmount; };
    // The rate is checked first, before the figures that divide by it are worked out.
    if (!std::isfinite(tasa) || tasa <= 0)
        return false;
    return amount(totalUsd()) && amount(totalBs()) && std::isfinite(totalPagadoUsd()) && std::isfinite(vueltoBs());
}

bool SalesCart::pagoSuficiente() const
{
    if (!figuresInRange())
        return false;
    // A credit sale needs no payment once its figures are in range.
    if (metodoPago == MetodoPago::fiado)
        return true;
    const double paid = totalPagadoUsd();
    const double total = totalUsd();
    if (std::isnan(paid) || std::isnan(total))
        return false;
    // Up to half a cent short still passes: a total of 10.00 accepts 9.996 but not 9.99.
    return paid >= total - kTolerance;
}

ChangeBox SalesCart::changeBox() const
{
    const double d = vueltoUsd();
    ChangeBox box;
    // Example: total 10.00, paid 9.00, rate 36.12: d = -1 gives "FALTA PAGAR", "$1.00 USD", "Bs.
    // 36.12" and red.
    if (d < -kTolerance) {
        box.heading = QStringLiteral("FALTA PAGAR");
        box.usdLine = QStringLiteral("$%1 USD").arg(NumberText::fixed(-d, 2));
        box.amount = QStringLiteral("Bs. ") + NumberText::fixed(-d * tasa, 2);
        box.tint = ChangeBox::Tint::Red;
        return box;
    }
    box.heading = QStringLiteral("VUELTO / CAMBIO");
    // The dollar line shows only for change above half a cent: paid 12.00 on 10.00 at 36.12 gives
    // "$2.00 USD" and a green "Bs. 72.24".
    if (d > kTolerance)
        box.usdLine = QStringLiteral("$%1 USD").arg(NumberText::fixed(d, 2));
    const double bs = d * tasa;
    const bool change = bs > kTolerance;
    box.amount = QStringLiteral("Bs. ") + (change ? NumberText::fixed(bs, 2) : QStringLiteral("0.00"));
    box.tint = change ? ChangeBox::Tint::Green : ChangeBox::Tint::Neutral;
    return box;
}
