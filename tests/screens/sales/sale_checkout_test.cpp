/*
 * Tests how SaleCheckout stores a sale and checks a cart, over a fresh store from PageTest with
 * rates faked through FakeRateSet. SetUp wraps the sales services' updatePendingCount so a test
 * can run code right after the real count, then builds one SaleCheckout over those services. Each
 * test stocks products with stock(), turns a cart into a snapshot with saleOf(), runs the
 * checkout's coroutines to completion with runTask, and reads sales, clients and products back
 * from the database. The tests pin invoice numbering after a failed store, how failures after a
 * store are reported, syncing only online, client creation by RIF, the guards, and which cart line
 * the stock check names.
 */
#include "screens/sales/sale_checkout.h"

#include "core/errors.h"
#include "page_test.h"
#include "services/shop_settings.h"

#include <gtest/gtest.h>

namespace {

// A checkout over a fresh store, with the pending count and the sync recorded.
class SaleCheckoutTest : public PageTest, protected FakeRateSet {
protected:
    // Called after the real pending count finishes. It is read when the wrapper runs, so a test
    // may set it after SetUp, as the unsaved-sale test does to throw at that point.
    std::function<void()> pendingCountHook;
    std::unique_ptr<SaleCheckout> checkout;

    void SetUp() override
    {
        PageTest::SetUp();
        sets = services();
        useFakeRates(sets);
        // The original count is captured into the lambda so the wrapper calls it rather than
        // itself. The wrapper is installed before the checkout is built from sets.sales below, so
        // the checkout sees the wrapped hook.
        sets.sales.updatePendingCount = [this, count = sets.sales.updatePendingCount]() -> QCoro::Task<void> {
            co_await count();
            if (pendingCountHook)
                pendingCountHook();
        };
        checkout = std::make_unique<SaleCheckout>(sets.sales);
    }

    // Puts a product into the store with id "id-" plus the code and name "Producto " plus the
    // code; the expected error texts quote that name. A negative unit count is allowed here, which
    // the stock check test uses.
    Producto stock(const QString &code, double price, int64_t units)
    {
        Producto p{.id = QStringLiteral("id-") + code,
                   .codigoBarras = code,
                   .nombre = QStringLiteral("Producto ") + code,
                   .precioDolar = price,
                   .precioCompra = 1,
                   .stockLocal = units};
        store().productos().put(p);
        return p;
    }
    // A cash sale of `units` of `p` at 40 Bs/USD, paid exactly, for the buyer typed.
    static SaleSnapshot saleOf(const Producto &p, int64_t units, const QString &nombre = QString(),
                               const QString &rif = QString())
    {
        SalesCart cart;
        cart.tasa = 40;
        cart.cart.push_back({p, units, false});
        cart.selectMetodo(MetodoPago::efectivo);
        cart.clienteNombre = nombre;
        cart.clienteRif = rif;
        return SaleSnapshot::of(cart);
    }
    std::vector<Venta> ventas() { return runTask(db().getAllVentas()); }
};

TEST_F(SaleCheckoutTest, AFailedStoreLeavesAGapInTheNumbering)
{
    const Producto p = stock(QStringLiteral("7501"), 10, 1);
    try {
        // Two units against a stock of one must throw. The catch below checks the stock message,
        // then that nothing was stored.
        runTask(checkout->store(saleOf(p, 2)));
        FAIL() << "a sale of more than the stock was stored";
    } catch (const std::exception &) {
        EXPECT_TRUE(errorText(std::current_exception())
                        .contains(QStringLiteral("Stock insuficiente para Producto 7501. Disponible: 1.")));
    }
    EXPECT_TRUE(ventas().empty());
    EXPECT_EQ(ShopSettings::fiscalControlInicial(), 2); // number 1 is used up

    // One unit less, and the next sale carries the next number.
    const SaleCheckout::Stored stored = runTask(checkout->store(saleOf(p, 1)));
    EXPECT_EQ(stored.nroFactura, 2);
    ASSERT_EQ(ventas().size(), 1u);
    EXPECT_EQ(ventas()[0].nroFactura, 2);
    EXPECT_EQ(ventas()[0].id, stored.first.id);
    EXPECT_EQ(runTask(db().getProductoByCodigoBarras(QStringLiteral("7501")))->stockLocal, 0);
}

TEST_F(SaleCheckoutTest, AStoredSaleIsNeverReportedAsUnsaved)
{
    const Producto p = stock(QStringLiteral("7501"), 10, 5);
    // The store itself succeeds. Only the step after it fails, and afterStored must hand that
    // error back as text, not as a lost sale.
    pendingCountHook = [] { throw Exception(QStringLiteral("disco lleno")); };
    online.setValue(true);
    runTask(checkout->store(saleOf(p, 1)));
    const std::optional<QString> afterwards = runTask(checkout->afterStored());
    ASSERT_TRUE(afterwards);
    EXPECT_TRUE(afterwards->contains(QStringLiteral("disco lleno")));
    EXPECT_EQ(ventas().size(), 1u);
    EXPECT_EQ(syncs, 0); // the count failed before the sync was asked for
}

TEST_F(SaleCheckoutTest, ASaleStartsTheSyncOnlyOnline)
{
    const Producto p = stock(QStringLiteral("7501"), 10, 5);
    // Offline first, then online. Neither run reports a problem, both sales are kept, and only the
    // online run asks for a sync.
    for (bool isOnline : {false, true}) {
        online.setValue(isOnline);
        runTask(checkout->store(saleOf(p, 1)));
        EXPECT_EQ(runTask(checkout->afterStored()), std::nullopt);
    }
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(ventas().size(), 2u);
}

TEST_F(SaleCheckoutTest, OnlyACedulaRifTheStoreDoesNotKnowBecomesANewClient)
{
    // The stock of 100 covers the six one-unit sales below.
    const Producto p = stock(QStringLiteral("7501"), 1, 100);
    Cliente known{.id = QStringLiteral("c1"),
                  .cedulaRif = QStringLiteral("J-1"),
                  .nombre = QStringLiteral("Tienda"),
                  .fechaRegistro = DateTime::now()};
    runTask(db().saveCliente(known));
    // The cases run in order on one store, so each expected list keeps the clients created by
    // earlier cases. From these cases: the RIF is trimmed and upper-cased (" j-1" finds J-1,
    // "v-12345" is saved as V-12345), the name is trimmed, an empty name becomes CONSUMIDOR FINAL,
    // and the default text counts as no identification.
    const struct {
        const char *name, *nombre, *rif;
        QStringList clientes; // "RIF nombre", in the store's order by RIF
    } cases[] = {
        {"no identification", "Ana", "", {"J-1 Tienda"}},
        {"the default text", "Ana", "Venta Sin Identificación", {"J-1 Tienda"}},
        {"a known one, typed in lower case", "Otro nombre", " j-1", {"J-1 Tienda"}},
        {"an unknown one", " Ana Pérez ", "v-12345", {"J-1 Tienda", "V-12345 Ana Pérez"}},
        {"the same again", "Ana", "V-12345", {"J-1 Tienda", "V-12345 Ana Pérez"}},
        {"an unknown one without a name", "", "E-9", {"E-9 CONSUMIDOR FINAL", "J-1 Tienda", "V-12345 Ana Pérez"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SaleSnapshot sale = saleOf(p, 1, QString::fromUtf8(c.nombre), QString::fromUtf8(c.rif));
        const QString id = runTask(checkout->store(sale)).first.id;
        QStringList clientes;
        std::vector<Cliente> stored = runTask(db().getAllClientes());
        // Sorted by RIF so the comparison does not depend on the order the store returns clients
        // in.
        std::sort(stored.begin(), stored.end(),
                  [](const Cliente &a, const Cliente &b) { return a.cedulaRif < b.cedulaRif; });
        for (const Cliente &k : stored)
            clientes << k.cedulaRif + QLatin1Char(' ') + k.nombre;
        EXPECT_EQ(clientes, c.clientes);
        const std::vector<Venta> all = ventas();
        const auto venta = std::find_if(all.begin(), all.end(), [&](const Venta &v) { return v.id == id; });
        ASSERT_NE(venta, all.end());
        // The sale keeps the snapshot's buyer RIF whether or not a client was created for it.
        EXPECT_EQ(venta->buyerRif, sale.buyerRif);
    }
}

TEST_F(SaleCheckoutTest, GuardsAndTheStockCheck)
{
    SalesCart cart;
    cart.tasa = 40;
    const auto refusal = [&cart]() -> QString {
        const auto r = SaleCheckout::guard(cart);
        return r ? r->text + (r->warning ? QStringLiteral(" (warning)") : QString()) : QStringLiteral("<none>");
    };
    // An empty cart is refused only as a warning.
    EXPECT_EQ(refusal(), QStringLiteral("El carrito está vacío. (warning)"));
    const Producto a = stock(QStringLiteral("7501"), 10, 5);
    const Producto b = stock(QStringLiteral("7502"), 10, 1);
    cart.cart = {{a, 2, false}, {b, 2, false}};
    cart.selectMetodo(MetodoPago::efectivo);
    cart.efectivo = QStringLiteral("39.99");
    EXPECT_EQ(refusal(), QStringLiteral("El monto pagado no cubre el total de la venta."));
    // A fiado first needs a name other than the default, which is matched after trimming, then a
    // phone number.
    cart.selectMetodo(MetodoPago::fiado);
    cart.clienteNombre = QStringLiteral(" CONSUMIDOR FINAL ");
    EXPECT_EQ(refusal(), QStringLiteral("Ingrese el nombre del cliente para el fiado."));
    cart.clienteNombre = QStringLiteral("Ana");
    EXPECT_EQ(refusal(), QStringLiteral("Ingrese el teléfono del deudor para el fiado."));
    cart.clienteTelefono = QStringLiteral("0414");
    // The guard passes even though the second line asks 2 units of a product with 1 in stock.
    // Stock is left to checkStock below.
    EXPECT_EQ(refusal(), QStringLiteral("<none>"));

    EXPECT_EQ(runTask(checkout->checkStock(cart.cart)),
              QStringLiteral("Stock insuficiente para Producto 7502. Disponible: 1."));
    // Once the product is deleted by its local id, the message changes from too few units to a
    // product gone. Dropping that line leaves a cart that passes.
    runTask(db().deleteProducto(*runTask(db().getProductoByCodigoBarras(QStringLiteral("7502")))->localId));
    EXPECT_EQ(runTask(checkout->checkStock(cart.cart)),
              QStringLiteral("El producto Producto 7502 ya no existe en inventario."));
    cart.cart.pop_back();
    EXPECT_EQ(runTask(checkout->checkStock(cart.cart)), std::nullopt);
}

// The stock check reads every line's product at once and still answers for the first line the
// store cannot serve, as a line-by-line read would: a product gone, or fewer units than the line
// holds (negative stock too), with the stored name; a line of exactly the stock passes.
TEST_F(SaleCheckoutTest, TheStockCheckNamesTheFirstLineTheStoreCannotServe)
{
    const Producto a = stock(QStringLiteral("A"), 1, 5);
    const Producto b = stock(QStringLiteral("B"), 1, 1);
    // Not const, so that its cart copy can carry an old name while the message still shows the
    // stored "Producto C".
    Producto c = stock(QStringLiteral("C"), 1, 3);
    const Producto d = stock(QStringLiteral("D"), 1, -2);
    const Producto gone = stock(QStringLiteral("G"), 1, 9);
    // Deleted from the store while the Producto value stays usable as a cart line.
    runTask(db().deleteProducto(*runTask(db().getProductoByUuid(gone.id))->localId));
    c.nombre = QStringLiteral("Nombre viejo"); // the cart's copy, from before a rename
    const QString goneText = QStringLiteral("El producto Producto G ya no existe en inventario.");
    const struct {
        const char *name;
        std::vector<std::pair<Producto, int64_t>> lines;
        std::optional<QString> expected;
    } cases[] = {
        {"every line exactly its stock", {{a, 5}, {b, 1}, {c, 3}}, std::nullopt},
        {"one line one short",
         {{a, 5}, {b, 1}, {c, 4}},
         QStringLiteral("Stock insuficiente para Producto C. Disponible: 3.")},
        {"a product gone among lines that pass", {{a, 1}, {gone, 1}, {c, 1}}, goneText},
        {"one short before one gone",
         {{b, 2}, {gone, 1}},
         QStringLiteral("Stock insuficiente para Producto B. Disponible: 1.")},
        {"one gone before one short", {{gone, 1}, {b, 2}}, goneText},
        {"a negative stock", {{a, 1}, {d, 1}}, QStringLiteral("Stock insuficiente para Producto D. Disponible: -2.")},
    };
    // Each case is checked against the same stock, so each expected result assumes that checkStock
    // leaves the stock as it was.
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<CartItem> lines;
        for (const auto &[producto, units] : k.lines)
            lines.push_back({producto, units, false});
        EXPECT_EQ(runTask(checkout->checkStock(lines)), k.expected);
    }
}

} // namespace
