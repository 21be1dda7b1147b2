/*
 * Carries a sale from the cart's checks to the store. `guard` tests the cart alone and reads
 * nothing. `checkStock` reads every line's product in one call and compares the quantities.
 * `store` takes an invoice number, builds the records and passes them, with any new client, to one
 * `processVenta` call. `afterStored` refreshes the pending count. The two service pointers are the
 * only state, and `store` and `afterStored` copy them into locals before their first wait.
 */
#include "screens/sales/sale_checkout.h"

#include "core/errors.h"
#include "models/buyer.h"
#include "screens/common/app_services.h"
#include "services/database_service.h"
#include "services/shop_settings.h"
#include "utils/identifiers.h"

#include <exception>
#include <iterator>

SaleCheckout::SaleCheckout(SalesServices &sales) : _sales(&sales), _db(sales.database) {}

std::optional<SaleCheckout::Refusal> SaleCheckout::guard(const SalesCart &cart)
{
    // The checks run in order and the first failure wins; only the empty cart comes back as a
    // warning.
    if (cart.cart.empty())
        return Refusal{QStringLiteral("El carrito está vacío."), true};
    if (!cart.pagoSuficiente())
        return Refusal{QStringLiteral("El monto pagado no cubre el total de la venta.")};
    if (cart.metodoPago == MetodoPago::fiado) {
        const QString name = cart.clienteNombre.trimmed();
        // A name equal to the default buyer counts as no name, the same as a blank one.
        if (name.isEmpty() || name == Buyer::consumidorFinal)
            return Refusal{QStringLiteral("Ingrese el nombre del cliente para el fiado.")};
        if (cart.clienteTelefono.trimmed().isEmpty())
            return Refusal{QStringLiteral("Ingrese el teléfono del deudor para el fiado.")};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> SaleCheckout::checkStock(std::vector<CartItem> lines)
{
    // One read of every line's product, its name and stock alone; the lines are then checked in order.
    std::vector<QString> ids;
    ids.reserve(lines.size());
    for (const CartItem &line : lines)
        ids.push_back(line.producto.id);
    auto reading = _db->getProductoStocksByUuids(std::move(ids));
    const std::vector<std::optional<Producto>> stored = co_await std::move(reading);
    // The results are read by position, so `stored[i]` is taken as the answer for `lines[i]`.
    for (size_t i = 0; i < lines.size(); ++i) {
        const CartItem &line = lines[i];
        if (!stored[i])
            co_return QStringLiteral("El producto ") + line.producto.nombre +
                QStringLiteral(" ya no existe en inventario.");
        // With 3 units stored and a line of 5, the message ends "Disponible: 3.", naming the
        // stored product's name.
        if (stored[i]->stockLocal < line.cantidad)
            co_return QStringLiteral("Stock insuficiente para ") + stored[i]->nombre +
                QStringLiteral(". Disponible: ") + QString::number(stored[i]->stockLocal) + QStringLiteral(".");
    }
    co_return std::nullopt;
}

QCoro::Task<SaleCheckout::Stored> SaleCheckout::store(SaleSnapshot sale)
{
    DatabaseService *db = _db;
    const QString saleId = Identifiers::newRecordId();
    // The number is used up before any record exists: a sale that fails leaves a gap.
    const int64_t nroFactura = ShopSettings::takeInvoiceNumber();
    std::vector<Venta> records =
        SaleRecords::build(sale, nroFactura, saleId, DateTime::now(), &Identifiers::newRecordId);

    std::optional<Cliente> nuevoCliente;
    // A buyer without identification never triggers a lookup or a new client.
    if (sale.buyerRif != Buyer::sinIdentificacion) {
        auto lookup = db->getClienteByCedulaRif(sale.buyerRif);
        const std::optional<Cliente> existing = co_await std::move(lookup);
        if (!existing)
            nuevoCliente = Cliente{.id = Identifiers::newRecordId(),
                                   .cedulaRif = sale.buyerRif,
                                   .nombre = sale.buyerName,
                                   .fechaRegistro = DateTime::now()};
    }
    // The first record lowers the stock; the other instalments go into the same transaction.
    std::vector<Venta> cuotas(std::make_move_iterator(records.begin() + 1), std::make_move_iterator(records.end()));
    // The tail was moved into `cuotas`, so only the first record is left; it is the one returned
    // in `Stored`.
    records.resize(1);
    auto storing =
        db->processVenta(records.front(), SaleRecords::cantidades(sale.lines), nuevoCliente, std::move(cuotas));
    co_await std::move(storing);
    co_return Stored{nroFactura, std::move(records.front())};
}

QCoro::Task<std::optional<QString>> SaleCheckout::afterStored()
{
    SalesServices *sales = _sales;
    try {
        auto counting = sales->updatePendingCount();
        co_await std::move(counting);
        // An unset online flag counts as offline, so no sync starts.
        if (sales->isOnline && sales->isOnline->value())
            sales->syncPendingVentas(); // not awaited
    } catch (...) {
        // The error comes back as text instead of being thrown, because the sale is already
        // stored.
        co_return errorText(std::current_exception());
    }
    co_return std::nullopt;
}
