#pragma once

#include "models/buyer.h"
#include "models/producto.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// One line of the sales cart.
struct CartItem {
    Producto producto; // the object the line was made from (catalogue entry or scanned product)
    int64_t cantidad = 1;
    bool isMayor = false; // wholesale line

    // Whether `price` is a price at all: finite and above 0. A product stored without a
    // wholesale price holds 0 there.
    static bool hasPrice(double price);
    // The price charged per unit: the wholesale price on a wholesale line when the product has
    // one, the retail price otherwise. Totals, the sale-lines JSON and the receipt all use it.
    double unitPrice() const;
    double subtotal() const { return unitPrice() * static_cast<double>(cantidad); }
};

// The payment methods, in the order of their tiles.
namespace MetodoPago {
inline const QString pagoMovil = QStringLiteral("Pago Móvil");
inline const QString efectivo = QStringLiteral("Efectivo");
inline const QString tarjeta = QStringLiteral("Tarjeta");
inline const QString transferencia = QStringLiteral("Transferencia");
inline const QString fiado = QStringLiteral("Fiado");
QStringList all();
} // namespace MetodoPago

namespace Moneda {
inline const QString usd = QStringLiteral("USD");
inline const QString bs = QStringLiteral("Bs");
} // namespace Moneda

// What the change box shows.
struct ChangeBox {
    enum class Tint { Neutral, Green, Red };
    QString heading;                // "VUELTO / CAMBIO" or "FALTA PAGAR"
    std::optional<QString> usdLine; // "$1.50 USD"
    QString amount;                 // "Bs. 60.00"
    Tint tint = Tint::Neutral;
};

// The cart and the payment of the sales page, held in memory until the sale is stored: the
// lines, the amount fields' texts, the method, the buyer fields and the figures derived from
// them. Every figure is worked out from the present values; nothing is cached. The page mirrors
// the texts in its fields and calls these operations; tests drive it without a window.
class SalesCart final {
public:
    // Where the focus goes after a method is chosen.
    enum class Focus { Unchanged, Cash, FirstMobile, BuyerName };

    static constexpr int kMaxExtraPagoMovil = 2;
    // Half a cent: the tolerance of every "is it enough / is it non-zero" question on dollars.
    static constexpr double kTolerance = 0.005;

    std::vector<CartItem> cart;

    QString metodoPago = MetodoPago::pagoMovil;
    QString monedaEfectivo = Moneda::usd;
    QString efectivo = QStringLiteral("0.00");
    QString pagoMovil = QStringLiteral("0.00");
    QStringList extraPagoMovil; // at most kMaxExtraPagoMovil
    int planCuotas = 1;

    QString clienteNombre = Buyer::consumidorFinal;
    QString clienteRif = Buyer::sinIdentificacion;
    QString clienteTelefono;
    QString nota;
    bool showNota = false;

    // Kept current by the page from the rate service and the settings.
    double tasa = 36.12;
    double ivaPercent = 16;
    QString modoIva = QStringLiteral("incluido");
    double tasaMiscelaneos = 0.00995;
    bool miscelaneosEnabled = true;

    // An amount field's value: a finite number with "." as decimal separator, within
    // NumberText::kMaxAmount either way; anything else counts as 0.
    static double readAmount(const QString &text);
    // An amount as written into a field: two decimals, "." (a value that is not finite as 0.00).
    static QString writeAmount(double value);

    // Adds one unit of `producto` (a new retail line, or one more on the line with its barcode)
    // when its stock in memory allows it, then prefills the amounts. Returns the refusal message
    // when it does not; the cart then stays as it was.
    std::optional<QString> addProducto(const Producto &producto);
    // After a change of the lines: drops the extra mobile fields and prefills the amounts.
    void recalculatePayment();
    // Chooses a method and prefills as its tile does (also when it is chosen already); the extra
    // mobile fields stay. Returns where the focus goes.
    Focus selectMetodo(const QString &metodo);
    // Switches the cash currency, converting the cash amount; the current one does nothing.
    void setMonedaEfectivo(const QString &moneda);
    // A quick-cash chip: sets the cash amount; kExacto sets the exact total in the cash currency.
    static constexpr double kExacto = -1;
    void quickCash(double amount);
    // The quick-cash chips of the present cash currency: label and amount.
    std::vector<std::pair<QString, double>> quickCashChips() const;
    // "Agregar Banco/Pago Móvil": false once there are two extra fields.
    bool addExtraPagoMovil();
    void removeExtraPagoMovil(int index);

    // The three ways to empty the cart.
    void clearCart();  // F8 / Escape: also the two amounts and the note
    void cancelSale(); // "Cancelar venta": also the two amounts
    void sweep();      // the sweep icon: then recalculatePayment
    // After a stored sale: the lines, the amounts (cash in USD), the buyer fields, the note and
    // the plan go back to their start; the method stays.
    void resetAfterSale();

    // Figures, dollars unless named Bs.
    double baseTotalUsd() const;
    // The surcharge rate as a percentage (an older fraction between 0 and 0.05 taken × 100).
    double surchargePercent() const;
    double surchargeUsd() const;
    double totalUsd() const;
    double totalBs() const;
    double subtotalBs() const;
    double ivaBs() const;
    double pagoEfectivoDolar() const;
    double pagoMobileBs() const;
    double totalPagadoUsd() const;
    double vueltoUsd() const;
    double vueltoBs() const;
    // False whenever figuresInRange() is, for every method ("Fiado" included).
    bool pagoSuficiente() const;
    // Whether the figures can be charged and stored: a finite rate above 0, totals within
    // NumberText::kMaxAmount in both currencies, and finite payments and change. A stored price
    // or a rate gone wrong makes them not.
    bool figuresInRange() const;

    ChangeBox changeBox() const;
    // The number of instalments a sale takes: the plan on credit, else 1.
    int cuotas() const { return metodoPago == MetodoPago::fiado ? planCuotas : 1; }

private:
    // A line's subtotal with the IVA that mode "sumar" adds.
    double lineTotal(const CartItem &item) const;
    bool ivaApplies(const CartItem &item) const;
};
