// Seeds and reads back the store of the end-to-end tests, through the program's own services, in
// the application-support folder the environment gives (XDG_DATA_HOME), exactly where velnorpos
// finds it: the default tenant, as no tenant id is stored.
//
//   e2e_store seed   the products and clients of e2e_shop.h and the settings that make every
//                    amount known
//                    (`seed admin`: with the admin page's entry and key as well)
//   e2e_store dump   prints the store as lines: the next invoice number, the products with their
//                    stock, and every sale (by invoice number, instalments by due date) with
//                    its payment and its lines
//
// Exits 0, or 1 with the error on stderr.

#include "e2e_shop.h"

#include "core/errors.h"
#include "models/sale_line.h"
#include "platform/preference_store.h"
#include "services/database_service.h"
#include "services/preference_keys.h"
#include "services/shop_settings.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace {

QString money(double v) { return QString::number(v, 'f', 2); }

void openStore()
{
    // A fixed fingerprint, so opening the store starts no hardware tool (the app reuses it).
    PreferenceStore &prefs = PreferenceStore::instance();
    if (!prefs.getString(PrefKey::hwFingerprint))
        prefs.setString(PrefKey::hwFingerprint, QStringLiteral("e2e-till"));
    runTask(DatabaseService::instance().init());
}

int seed()
{
    ShopSettings::setPosTasaType(QStringLiteral("bcv"));
    ShopSettings::setStoredRate(StoredRate::Bcv, E2eShop::kTasa);
    ShopSettings::setAutoActualizarTasa(false);
    ShopSettings::setMiscelaneosEnabled(false);
    ShopSettings::setModoIva(QStringLiteral("incluido"));
    ShopSettings::setFiscalControlInicial(E2eShop::kFirstInvoice);
    openStore();
    int n = 0;
    for (const E2eShop::Item &item : E2eShop::kItems) {
        Producto producto{.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(++n, 12, 10, QLatin1Char('0')),
                          .codigoBarras = QString::fromUtf8(item.codigoBarras),
                          .nombre = QString::fromUtf8(item.nombre),
                          .precioDolar = item.precioDolar,
                          .precioCompra = item.precioDolar / 2,
                          .stockLocal = item.stock};
        runTask(DatabaseService::instance().saveProducto(producto));
    }
    for (const E2eShop::Client &client : E2eShop::kClients) {
        Cliente cliente{.id = QStringLiteral("00000000-0000-4000-9000-%1").arg(++n, 12, 10, QLatin1Char('0')),
                        .cedulaRif = QString::fromUtf8(client.cedulaRif),
                        .nombre = QString::fromUtf8(client.nombre),
                        .telefono = QString::fromUtf8(client.telefono),
                        .fechaRegistro = DateTime::now()};
        runTask(DatabaseService::instance().saveCliente(cliente));
    }
    return 0;
}

QString describeLines(const std::optional<ItemsJson> &itemsJson)
{
    const auto lines = readSaleLines(itemsJson, SaleLine{});
    if (!lines)
        return QStringLiteral("(no lines)");
    QStringList out;
    for (const ReadSaleLine &read : *lines)
        out << QStringLiteral("%1 x%2 at %3")
                   .arg(read.line.nombre)
                   .arg(read.line.cantidad)
                   .arg(money(read.line.precioDolar));
    return out.join(QStringLiteral(", "));
}

int dump()
{
    openStore();
    std::printf("next invoice: %lld\n", static_cast<long long>(ShopSettings::fiscalControlInicial()));
    const std::vector<Producto> productos = runTask(DatabaseService::instance().getAllProductos());
    std::printf("products: %zu\n", productos.size());
    for (const Producto &p : productos)
        std::printf("%s %s: stock %lld\n", qPrintable(p.codigoBarras), qPrintable(p.nombre),
                    static_cast<long long>(p.stockLocal));
    std::vector<Venta> ventas = runTask(DatabaseService::instance().getAllVentas());
    // By invoice number; the instalments of a credit sale, which share theirs, by due date.
    std::stable_sort(ventas.begin(), ventas.end(), [](const Venta &a, const Venta &b) {
        if (a.nroFactura.value_or(0) != b.nroFactura.value_or(0))
            return a.nroFactura.value_or(0) < b.nroFactura.value_or(0);
        return a.fechaVenta.microsecondsSinceEpoch() < b.fechaVenta.microsecondsSinceEpoch();
    });
    std::printf("sales: %zu\n", ventas.size());
    for (const Venta &v : ventas)
        std::printf("invoice %lld: %s USD, cash %s USD, mobile %s Bs, change %s Bs, rate %s, %s%s; %s\n",
                    static_cast<long long>(v.nroFactura.value_or(-1)), qPrintable(money(v.totalDolar)),
                    qPrintable(money(v.pagoEfectivoDolar)), qPrintable(money(v.pagoMobileBs)),
                    qPrintable(money(v.vueltoBs)), qPrintable(money(v.tasaBcvUsada)),
                    qPrintable(v.buyerName.value_or(QStringLiteral("(no buyer)"))), v.esFiado ? " (credit)" : "",
                    qPrintable(describeLines(v.itemsJson)));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velnor"));
    QCoreApplication::setApplicationName(QStringLiteral("VelnorPOS"));
    const QString command = app.arguments().value(1);
    try {
        if (command == u"seed" && argc == 2)
            return seed();
        if (command == u"seed" && argc == 3 && app.arguments().at(2) == u"admin") {
            PreferenceStore::instance().setBool(PrefKey::adminPanelEnabled, true);
            return seed();
        }
        if (command == u"dump" && argc == 2)
            return dump();
    } catch (...) {
        std::fprintf(stderr, "e2e_store: %s\n", qPrintable(errorText(std::current_exception())));
        return 1;
    }
    std::fprintf(stderr, "usage: e2e_store seed [admin] | dump\n");
    return 64;
}
