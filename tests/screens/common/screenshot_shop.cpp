/*
 * Builds a fixed demo shop and the ShopScreenshots fixture that shows it in screen tests. Every
 * value comes from index arithmetic over constant tables, not from randomness. So each run stores
 * the same 200 products, clients and suppliers, 30 days of sales, and the closings of the seven
 * days before today. products() and ledger() build their lists once in function statics, and the
 * ledger's sale lines come from the catalogue through linesFrom. SetUp pins the clock at now(),
 * makes animations end at once, seeds the store and preferences, and swaps network, sync and LAN
 * services for fakes; openLayout shows the main window, and save() writes it once it is still.
 */
#include "common/screenshot_shop.h"

#include "core/clock.h"
#include "models/sale_line.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "services/lan_config.h"
#include "services/preference_keys.h"
#include "services/print_sink.h"
#include "services/shop_settings.h"
#include "services/tasa_service.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <memory>

namespace ScreenshotShop {
namespace {

// Fixed ids in the form of a version 4 UUID: a digit per collection, then the serial number
// spread over seven hex digits (an odd factor modulo 2^28 keeps them distinct), as the screens
// show an id's first eight characters; the serial again at the end.
QString fixedId(char kind, int n)
{
    // For example, n = 10 ends in the group 00000000000a, and the kind character plus the seven
    // masked hex digits give the first eight characters.
    const uint32_t spread = (uint32_t(n) * 0x9E3779B1u) & 0x0FFFFFFFu;
    return QString(QLatin1Char(kind)) + QStringLiteral("%1").arg(spread, 7, 16, QLatin1Char('0')) +
           QStringLiteral("-0000-4000-8000-") + QStringLiteral("%1").arg(n, 12, 16, QLatin1Char('0'));
}

// Rounds to cents, halves away from zero as std::round does: 1.25 × 5.8 gives 7.25.
double money(double v) { return std::round(v * 100) / 100; }

struct Family {
    const char *name;
    const char *categoria;
    double price;
    bool weighed; // sold by weight: presentations by the kilo, not in packs
};

// Fifty product families of a Venezuelan bodega; each comes in four presentations.
const Family kFamilies[] = {
    {"Harina de maíz precocida blanca PAN 1 kg", "Víveres", 1.25, false},
    {"Harina de maíz precocida amarilla PAN 1 kg", "Víveres", 1.30, false},
    {"Arroz blanco tipo I Mary Premium 1 kg", "Víveres", 1.10, false},
    {"Pasta larga spaghetti Primor 1 kg", "Víveres", 1.40, false},
    {"Pasta corta de sémola Ronco 500 g", "Víveres", 0.95, false},
    {"Aceite vegetal de girasol Mazeite 1 litro", "Víveres", 3.20, false},
    {"Azúcar refinada Montalbán 1 kg", "Víveres", 1.35, false},
    {"Caraotas negras seleccionadas Pantera 500 g", "Víveres", 1.15, false},
    {"Café molido tostado Fama de América 500 g", "Víveres", 4.80, false},
    {"Leche en polvo completa La Campiña 400 g", "Víveres", 5.60, false},
    {"Atún en aceite vegetal Margarita 170 g", "Víveres", 1.90, false},
    {"Sardinas en salsa de tomate La Gaviota 170 g", "Víveres", 1.05, false},
    {"Mayonesa regular Mavesa 445 g", "Víveres", 2.70, false},
    {"Salsa de tomate kétchup Pampero 397 g", "Víveres", 1.85, false},
    {"Margarina con sal Mavesa 500 g", "Víveres", 2.40, false},
    {"Avena en hojuelas Quaker 400 g", "Víveres", 1.75, false},
    {"Lentejas seleccionadas El Cochinito 500 g", "Víveres", 1.20, false},
    {"Sal refinada yodada Sek 1 kg", "Víveres", 0.60, false},
    {"Harina de trigo todo uso Robin Hood 1 kg", "Víveres", 1.45, false},
    {"Vinagre blanco de caña Tigo 1 litro", "Víveres", 0.85, false},
    {"Refresco de cola Pepsi botella retornable 2 litros", "Bebidas", 1.90, false},
    {"Refresco sabor uva Frescolita 2 litros", "Bebidas", 1.80, false},
    {"Malta Polar botella no retornable 355 ml", "Bebidas", 0.90, false},
    {"Agua mineral sin gas Minalba 1,5 litros", "Bebidas", 0.80, false},
    {"Jugo de naranja pasteurizado Yukery 1 litro", "Bebidas", 2.10, false},
    {"Cerveza Polar Pilsen lata 355 ml", "Bebidas", 1.00, false},
    {"Té frío sabor limón Lipton 500 ml", "Bebidas", 1.10, false},
    {"Bebida achocolatada en polvo Toddy 400 g", "Bebidas", 3.40, false},
    {"Chicha de arroz lista para tomar La Criolla 1 litro", "Bebidas", 1.95, false},
    {"Refresco de limón 7Up lata 355 ml", "Bebidas", 0.85, false},
    {"Queso blanco llanero semiduro", "Charcutería", 6.50, true},
    {"Jamón de espalda ahumado Plumrose", "Charcutería", 8.90, true},
    {"Mortadela especial Plumrose", "Charcutería", 4.30, true},
    {"Queso amarillo gouda Paisa", "Charcutería", 9.80, true},
    {"Chorizo ahumado tipo alemán", "Charcutería", 7.40, true},
    {"Salchichón tipo Milano", "Charcutería", 11.20, true},
    {"Queso de mano artesanal", "Charcutería", 7.90, true},
    {"Jabón en polvo para ropa Ace floral 900 g", "Limpieza", 3.60, false},
    {"Jabón azul en barra Las Llaves 250 g", "Limpieza", 0.60, false},
    {"Lavaplatos en crema Axion limón 450 g", "Limpieza", 1.70, false},
    {"Cloro desinfectante Nevex 1 litro", "Limpieza", 1.10, false},
    {"Suavizante de ropa Suavitel primavera 850 ml", "Limpieza", 2.50, false},
    {"Desinfectante aromático Mistolín lavanda 1 litro", "Limpieza", 1.60, false},
    {"Papel higiénico doble hoja Rosal 4 rollos", "Limpieza", 2.30, false},
    {"Crema dental con flúor Colgate triple acción 100 ml", "Higiene personal", 1.90, false},
    {"Champú para cabello normal Pantene 400 ml", "Higiene personal", 4.70, false},
    {"Jabón de tocador Protex avena 110 g", "Higiene personal", 0.95, false},
    {"Desodorante en barra Rexona hombre 50 g", "Higiene personal", 2.80, false},
    {"Toallas sanitarias nocturnas Always 8 unidades", "Higiene personal", 2.20, false},
    {"Pañales desechables Huggies etapa 3 paquete de 30", "Higiene personal", 9.50, false},
};

struct Presentation {
    const char *suffix;
    double factor;
};
// factor multiplies the family's price, so larger packs cost a little less per unit: six units
// cost 5.8 times one, and 24 cost 21.5 times.
const Presentation kPacked[] = {{"", 1}, {" — paquete de 6", 5.8}, {" — caja de 12", 11.2}, {" — bulto de 24", 21.5}};
// Weighed families come as kilo fractions and a whole 3 kg piece priced at 2.9 times the kilo.
const Presentation kWeighed[] = {
    {" por kilo", 1}, {" por medio kilo", 0.52}, {" por cuarto de kilo", 0.27}, {" pieza entera de 3 kg", 2.9}};

// Stock by position: a few out of stock, one below zero, some at or under the alert level,
// some low, the rest plenty.
int64_t stockFor(int i)
{
    // The checks run in order and the first match wins. i = 5 gives 0, i = 3 gives 1 + 3 = 4, i =
    // 0 gives 6, and i = 1 falls through to 12 + 37 = 49. The fall-through range is 12 to 151.
    if (i == 42)
        return -3;
    if (i % 17 == 5)
        return 0;
    if (i % 11 == 3)
        return 1 + i % 4;
    if (i % 9 == 0)
        return 6 + i % 5;
    return 12 + (i * 37) % 140;
}

std::vector<Producto> buildProducts()
{
    // i counts products across all families, 0 to 199, and drives every field that varies.
    std::vector<Producto> list;
    int i = 0;
    for (const Family &f : kFamilies) {
        const Presentation *presentations = f.weighed ? kWeighed : kPacked;
        for (int k = 0; k < 4; ++k, ++i) {
            const double price = money(f.price * presentations[k].factor);
            // Every ninth product from i = 4 has its cost in euros. Its cost is divided by 1.09,
            // so cost × 1.09 is the dollar cost its margin is taken from.
            const bool euro = i % 9 == 4;
            // The dollar cost is 70 % to 78 % of the price, set by i % 5. For i = 1: price 1.25 ×
            // 5.8 = 7.25, cost 7.25 × 0.72 = 5.22, and a margin of 7.25 / 5.22 − 1, rounded to
            // tenths of a percent, 38.9.
            const double cost = money(price * (0.7 + (i % 5) * 0.02) / (euro ? 1.09 : 1.0));
            // Barcodes are 759 followed by ten digits that grow with i. Only products from i = 195
            // on are unsynchronised. Unit presentations of Víveres with i a multiple of 3 are
            // VAT-exempt, and unit presentations with even i get a 93 % wholesale price. The
            // 24-pack of a non-weighed family is entered as a pack of 24 costing 24 unit costs.
            Producto p{.id = fixedId('1', i + 1),
                       .codigoBarras = QStringLiteral("759%1").arg(2000000000LL + i * 104729LL),
                       .nombre = QString::fromUtf8(f.name) + QString::fromUtf8(presentations[k].suffix),
                       .precioDolar = price,
                       .precioCompra = cost,
                       .stockLocal = stockFor(i),
                       .sincronizado = i < 195,
                       .exentoIva = QLatin1String(f.categoria) == QLatin1String("Víveres") && k == 0 && i % 3 == 0,
                       .precioMayorDolar = k == 0 && i % 2 == 0 ? money(price * 0.93) : 0,
                       .gananciaDetal = std::round((price / (euro ? cost * 1.09 : cost) - 1) * 1000) / 10,
                       .divisaCosto = euro ? QStringLiteral("Euro") : QStringLiteral("Dólar"),
                       .ingresoCostoTipo = k == 3 && !f.weighed ? QStringLiteral("bulto") : QStringLiteral("unitario"),
                       .unidadesPorBulto = k == 3 && !f.weighed ? 24 : 1,
                       .costoBulto = k == 3 && !f.weighed ? money(cost * 24) : 0,
                       .categoria = QString::fromUtf8(f.categoria)};
            list.push_back(p);
        }
    }
    return list;
}

struct Person {
    const char *rif;
    const char *nombre;
    const char *telefono;
    const char *direccion;
};
const Person kClients[] = {
    {"V-12345678", "Ana Pérez", "0414-5550101", "Calle Real de Sabana Grande, edificio Luz, piso 3, Caracas"},
    {"J-40000001-2", "Bodega y Charcutería Los Hermanos Rodríguez", "0243-2345678", "Av. Las Delicias, Maracay"},
    {"V-9876543", "Carlos Mena", "", ""},
    {"V-15234876", "Rosa Martínez", "0414-5551234", "Urb. La Floresta, calle 4, casa 12"},
    {"V-18765432", "Luis Gómez", "0424-7770011", ""},
    {"V-11222333", "Pedro Silva", "0412-3339988", "Barrio San Vicente, vereda 7"},
    {"V-20111222", "Carmen Ruiz", "", ""},
    {"E-84123456", "María Fernanda Rodríguez de Castillo", "0416-9012345", "Res. Los Samanes, torre B, apto. 8-2"},
    {"V-7654321", "José Gregorio Hernández", "0426-1112233", ""},
    {"J-31234567-8", "Inversiones Los Andes C.A.", "0212-9876543", "Zona Industrial La Hamaca, galpón 14"},
    {"V-22333444", "Yusmary Contreras", "0414-4445566", ""},
    {"V-16777888", "Jesús Alberto Blanco", "", "Calle Miranda, casa 45"},
    {"V-13555666", "Daniela Márquez", "0424-3216549", ""},
    {"V-19888999", "Wilmer Rangel", "0412-7418529", "Sector El Limón, calle principal"},
};

std::optional<QString> optional(const char *text)
{
    // An empty C string gives no value rather than an empty text.
    return *text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

// One credit sale: on the day `daysAgo` at `hour`, for client `client`, with its lines from
// `firstProduct` on; `cuotas` instalments a fortnight apart (1: one debt), `paid` dollars paid in
// cash at the till, settled or not.
struct Credit {
    int daysAgo;
    int hour;
    int client;
    int firstProduct;
    int lines;
    int cuotas;
    double paid;
    bool settled;
};
// client indexes kClients and firstProduct the catalogue. The credit seven days ago runs in three
// instalments; the one three days ago runs in two, with 20 $ paid towards the first.
const Credit kCredits[] = {
    {9, 10, 3, 8, 4, 1, 12.5, false}, {5, 17, 3, 40, 3, 1, 0, false}, {2, 11, 3, 121, 2, 1, 0, false},
    {7, 9, 4, 20, 5, 3, 0, false},    {12, 16, 5, 60, 3, 1, 0, true}, {6, 12, 5, 88, 2, 1, 0, true},
    {4, 18, 6, 150, 2, 1, 2, false},  {0, 9, 10, 12, 3, 1, 0, false}, {3, 13, 1, 100, 6, 2, 20, false},
};

// The lines of a sale: `count` products from `first` on, in steps of 17 over the catalogue.
std::vector<SaleLine> linesFrom(int first, int count, int seed)
{
    // Calls products(), so the catalogue is built before any sale line.
    const std::vector<Producto> &catalogue = products();
    std::vector<SaleLine> lines;
    for (int k = 0; k < count; ++k) {
        // Steps of 17 wrap around the 200 products, and quantities cycle from 1 to 3 with seed +
        // k.
        const Producto &p = catalogue[size_t((first + k * 17) % int(catalogue.size()))];
        lines.push_back({p.nombre, p.codigoBarras, p.precioDolar, 1 + (seed + k) % 3, p.exentoIva});
    }
    return lines;
}

double totalOf(const std::vector<SaleLine> &lines)
{
    double total = 0;
    for (const SaleLine &l : lines)
        total += l.precioDolar * double(l.cantidad);
    // A sale's total is rounded to cents once, after summing its lines.
    return money(total);
}

// The rate of `daysAgo` days before today: it rises a little every day.
double tasaOf(int daysAgo) { return money(kTasa - daysAgo * 0.04); }

// Thirty days of history: the oldest is 29 days before today.
constexpr int kDays = 30;
constexpr int64_t kFirstInvoice = 1001;

// nextInvoice is the next free invoice number; after building it is one past the last invoice
// used.
struct Ledger {
    std::vector<Venta> sales;
    std::vector<CierreCaja> closings;
    int64_t nextInvoice = kFirstInvoice;
};

Ledger buildLedger()
{
    Ledger ledger;
    // n counts every sale and instalment across all days and gives each its own id; days run
    // oldest first, so invoice numbers grow with time.
    int n = 0;
    const DateTime today = now().startOfDay();
    for (int daysAgo = kDays - 1; daysAgo >= 0; --daysAgo) {
        const DateTime day = today.addDays(-daysAgo);
        const double tasa = tasaOf(daysAgo);
        // The closing spans from the day's first invoice to facturaFinal, which is set after the
        // day's sales and credits.
        const int64_t firstOfDay = ledger.nextInvoice;
        CierreCaja closing{.fechaCierre = day.addSeconds(20 * 3600 + 5 * 60),
                           .facturaInicial = firstOfDay,
                           .facturaFinal = firstOfDay,
                           .totalVendidoUsd = 0,
                           .esperadoEfectivoUsd = 0,
                           .esperadoPagoMovilBs = 0,
                           .realEfectivoUsd = 0,
                           .realPagoMovilBs = 0};
        // Today's sales run up to 14:40; other days from 7:30 to 19:30.
        const int count = daysAgo == 0 ? 9 : 5 + (daysAgo * 5) % 7;
        for (int s = 0; s < count; ++s, ++n) {
            // Today's sales start at 8:10 and come 48 minutes apart. Other days spread their sales
            // evenly over 720 minutes from 7:30, so 5 sales fall 144 minutes apart, the last at
            // 17:06. (n × 13) % 60 adds seconds.
            const int minutes = daysAgo == 0 ? 8 * 60 + 10 + s * 48 : 7 * 60 + 30 + s * (720 / count);
            const std::vector<SaleLine> lines = linesFrom((n * 31) % 200, 1 + n % 5, n);
            const double total = totalOf(lines);
            // The last three of today's sales stay unsynchronised, and each sale takes the next
            // invoice number.
            Venta v{.id = fixedId('2', n + 1),
                    .totalDolar = total,
                    .fechaVenta = day.addSeconds(int64_t(minutes) * 60 + (n * 13) % 60),
                    .sincronizado = !(daysAgo == 0 && s >= count - 3),
                    .pagoEfectivoDolar = 0,
                    .pagoMobileBs = 0,
                    .vueltoBs = 0,
                    .tasaBcvUsada = tasa,
                    .nroFactura = ledger.nextInvoice++,
                    .itemsJson = saleLinesJson(lines)};
            switch (n % 4) {
            case 0: // cash in dollars, change in bolívares
                // A total of 3.40 pays 4 $, and 0.60 $ of change is given in bolívares at the
                // day's rate.
                v.pagoEfectivoDolar = std::ceil(total);
                v.vueltoBs = money((v.pagoEfectivoDolar - total) * tasa);
                break;
            case 1: // pago móvil
                v.pagoMobileBs = money(total * tasa);
                break;
            case 2: // part in cash, the rest by pago móvil
                // At most 5 whole dollars are paid in cash: 3.40 gives 3 $ plus 0.40 × tasa, and
                // 12.30 gives 5 $ plus 7.30 × tasa.
                v.pagoEfectivoDolar = std::min(5.0, std::floor(total));
                v.pagoMobileBs = money((total - v.pagoEfectivoDolar) * tasa);
                break;
            default: v.pagoEfectivoDolar = total;
            }
            // Every fifth sale names a buyer, cycling through the clients.
            if (n % 5 == 0) {
                const Person &c = kClients[size_t(n / 5) % std::size(kClients)];
                v.buyerName = QString::fromUtf8(c.nombre);
                v.buyerRif = QString::fromLatin1(c.rif);
                v.buyerPhone = optional(c.telefono);
            }
            // These running sums are rounded to cents only once the day is done.
            closing.totalVendidoUsd += total;
            closing.esperadoEfectivoUsd += v.pagoEfectivoDolar;
            closing.esperadoPagoMovilBs += v.pagoMobileBs;
            closing.totalVueltoBs += v.vueltoBs;
            ledger.sales.push_back(v);
        }
        for (const Credit &c : kCredits) {
            if (c.daysAgo != daysAgo)
                continue;
            // All instalments of a credit share one invoice number and the same lines, but each
            // takes its own id from n.
            const Person &client = kClients[size_t(c.client)];
            const std::vector<SaleLine> lines = linesFrom(c.firstProduct, c.lines, c.client);
            const double total = totalOf(lines);
            const int64_t nro = ledger.nextInvoice++;
            const DateTime when = day.addSeconds(int64_t(c.hour) * 3600 + 25 * 60);
            for (int q = 0; q < c.cuotas; ++q, ++n) {
                // Every instalment but the last is total / cuotas rounded, and the last takes the
                // rest, so they add up: 10.00 in three gives 3.33, 3.33 and 3.34.
                const double share = q + 1 < c.cuotas ? money(total / c.cuotas)
                                                      : money(total - money(total / c.cuotas) * (c.cuotas - 1));
                QString name = QString::fromUtf8(client.nombre);
                if (c.cuotas > 1)
                    name += QStringLiteral(" (Cuota %1/%2)").arg(q + 1).arg(c.cuotas);
                Venta v{.id = fixedId('2', n + 1),
                        .totalDolar = share,
                        .fechaVenta = c.cuotas > 1 ? when.addDays(q * 15) : when,
                        .sincronizado = daysAgo > 0,
                        .pagoEfectivoDolar = q == 0 ? c.paid : 0,
                        .pagoMobileBs = 0,
                        .vueltoBs = 0,
                        .tasaBcvUsada = tasaOf(daysAgo),
                        .buyerName = name,
                        .buyerRif = QString::fromLatin1(client.rif),
                        .nroFactura = nro,
                        .itemsJson = saleLinesJson(lines),
                        .esFiado = true,
                        .fiadoSaldado = c.settled,
                        .buyerPhone = optional(client.telefono),
                        .fechaSaldo = c.settled ? std::optional<DateTime>(when.addDays(4)) : std::nullopt};
                // Instalments add to the day's sales and expected cash, but not to pago móvil or
                // change.
                closing.totalVendidoUsd += share;
                closing.esperadoEfectivoUsd += v.pagoEfectivoDolar;
                ledger.sales.push_back(v);
            }
        }
        closing.facturaFinal = ledger.nextInvoice - 1;
        closing.totalVendidoUsd = money(closing.totalVendidoUsd);
        closing.esperadoEfectivoUsd = money(closing.esperadoEfectivoUsd);
        closing.esperadoPagoMovilBs = money(closing.esperadoPagoMovilBs);
        closing.totalVueltoBs = money(closing.totalVueltoBs);
        // The cashier counts what is expected, but now and then a few dollars short.
        closing.realEfectivoUsd = closing.esperadoEfectivoUsd - (daysAgo % 3 == 0 ? 2 : 0);
        closing.realPagoMovilBs = closing.esperadoPagoMovilBs;
        closing.fondoEfectivoUsd = 20;
        closing.fondoEfectivoBs = 500;
        if (daysAgo == 3)
            closing.observaciones =
                QStringLiteral("Billete de $2 roto devuelto al cliente. Faltó cambio en bolívares.");
        // The last week was closed every evening; today is still open.
        if (daysAgo >= 1 && daysAgo <= 7)
            ledger.closings.push_back(closing);
    }
    return ledger;
}

const Ledger &ledger()
{
    // Built on first use, then shared by sales(), closings() and seedPreferences().
    static const Ledger built = buildLedger();
    return built;
}

} // namespace

// Every date here is measured from this fixed local moment, so relative dates are the same in
// every run.
DateTime now() { return DateTime::local(2026, 3, 11, 15); }

QString businessName() { return QStringLiteral("Inversiones La Esquina de Don Pedro, C.A."); }

const std::vector<Producto> &products()
{
    // Built once; every call returns the same list.
    static const std::vector<Producto> list = buildProducts();
    return list;
}

std::vector<Cliente> clients()
{
    std::vector<Cliente> list;
    int i = 0;
    for (const Person &p : kClients) {
        // Registration dates step 11 days apart, the first 189 days before now().
        list.push_back(Cliente{.id = fixedId('3', ++i),
                               .cedulaRif = QString::fromLatin1(p.rif),
                               .nombre = QString::fromUtf8(p.nombre),
                               .telefono = optional(p.telefono),
                               .direccion = optional(p.direccion),
                               .fechaRegistro = now().addDays(-200 + i * 11)});
    }
    return list;
}

std::vector<Proveedor> suppliers()
{
    struct Supplier {
        const char *rif, *nombre, *contacto, *telefono, *email, *direccion, *notas;
    };
    const Supplier table[] = {
        {"J-30111222-3", "Lácteos del Centro C.A.", "Carlos Mena", "0241-5551234", "ventas@lacteoscentro.com",
         "Zona Industrial Castillito, Valencia", "Visita los martes. Crédito a 15 días. Pedido mínimo $50."},
        {"J-29876543-1", "Distribuidora de Alimentos Región Central", "Marisol Pacheco", "0243-5559876", "",
         "Av. Intercomunal Turmero, galpón 3", "Entrega harina y pasta los jueves."},
        {"J-40222333-4", "Harinas y Granos Mena C.A.", "", "0244-3211234", "", "", ""},
        {"J-31555666-7", "Charcutería Industrial de Aragua", "Rafael Torres", "0414-4561237",
         "pedidos@charcuteriaaragua.com", "Carretera Nacional Cagua, km 4", "Cadena de frío: recibir antes de las 10."},
        {"G-20000123-4", "Distribuidora Sol", "", "", "", "", ""},
        {"J-41234987-0", "Productos de Limpieza El Brillo, C.A.", "Nelson Ruiz", "0412-9873214", "", "",
         "Descuento del 5 % pagando en divisas."},
        {"J-30987654-2", "Bebidas y Refrescos del Llano", "Yelitza Campos", "0246-4317788", "", "Calabozo, Guárico",
         ""},
        {"J-50123456-9", "Importadora Higiene Total 2020, C.A.", "", "0212-2425566", "info@higienetotal.com.ve",
         "Los Ruices, Caracas", ""},
    };
    std::vector<Proveedor> list;
    int i = 0;
    for (const Supplier &s : table) {
        // Registration dates step 17 days apart, the first 283 days before now().
        list.push_back(Proveedor{.id = fixedId('4', ++i),
                                 .rif = QString::fromLatin1(s.rif),
                                 .nombre = QString::fromUtf8(s.nombre),
                                 .telefono = optional(s.telefono),
                                 .direccion = optional(s.direccion),
                                 .email = optional(s.email),
                                 .contactoNombre = optional(s.contacto),
                                 .notas = optional(s.notas),
                                 .fechaRegistro = now().addDays(-300 + i * 17)});
    }
    return list;
}

// Returns copies of the cached ledger's lists.
std::vector<Venta> sales() { return ledger().sales; }

std::vector<CierreCaja> closings() { return ledger().closings; }

void seedStore(ObjectStore &store)
{
    // Each list is copied into a local before putAll, so the cached lists are never passed in.
    std::vector<Producto> catalogue = products();
    store.productos().putAll(catalogue);
    std::vector<Cliente> c = clients();
    store.clientes().putAll(c);
    std::vector<Proveedor> s = suppliers();
    store.proveedors().putAll(s);
    std::vector<Venta> v = sales();
    store.ventas().putAll(v);
    std::vector<CierreCaja> z = closings();
    store.cierreCajas().putAll(z);
}

void seedPreferences()
{
    ShopSettings::setBusinessProfile(
        {.nombre = businessName(),
         .rif = QStringLiteral("J-40512345-6"),
         .direccion = QStringLiteral("Av. Bolívar c/ calle Páez, local 3, Maracay, Aragua"),
         .telefono = QStringLiteral("0243-5551234")},
        QString());
    // The stored BCV rate is kTasa, the same base from which tasaOf counts back for older days.
    ShopSettings::setStoredRate(StoredRate::Bcv, kTasa);
    ShopSettings::setStoredRate(StoredRate::Euro, 39.82);
    ShopSettings::setStoredRate(StoredRate::Usdt, 38.9);
    ShopSettings::setStoredRate(StoredRate::Personalizada, 37.2);
    ShopSettings::setPosTasaType(QStringLiteral("bcv"));
    ShopSettings::setTasaMiscelaneos(0.995);
    ShopSettings::setMiscelaneosEnabled(true);
    ShopSettings::setAutoActualizarTasa(false);
    ShopSettings::setMetodoCalculo(QStringLiteral("simple"));
    ShopSettings::setFiscalIva(16);
    ShopSettings::setModoIva(QStringLiteral("incluido"));
    ShopSettings::setVentaMayorEnabled(true);
    ShopSettings::setSyncServiceEnabled(true);
    // Fiscal numbering continues after the ledger's last invoice.
    ShopSettings::setFiscalControlInicial(ledger().nextInvoice);
    PreferenceStore &prefs = PreferenceStore::instance();
    prefs.setBool(PrefKey::adminPanelEnabled, true);
    // The last rate fetch is recorded 25 minutes before now().
    prefs.setInt(PrefKey::tasaLastFetchTime, now().addSeconds(-25 * 60).millisecondsSinceEpoch());
    // The rate history is stored as one JSON text whose entries hold fecha, tasa and origen.
    prefs.setString(PrefKey::tasaHistorial,
                    QString::fromUtf8(R"j([{"fecha":"11/03/2026 08:00","tasa":36.5,"origen":"Dólar Oficial (BCV)"},)j"
                                      R"j({"fecha":"10/03/2026 16:42","tasa":36.6,"origen":"Edición Manual"},)j"
                                      R"j({"fecha":"10/03/2026 08:00","tasa":36.46,"origen":"Dólar Oficial (BCV)"},)j"
                                      R"j({"fecha":"09/03/2026 08:00","tasa":36.42,"origen":"Dólar Oficial (BCV)"},)j"
                                      R"j({"fecha":"06/03/2026 08:00","tasa":36.3,"origen":"Dólar Oficial (BCV)"}])j"));
    // Each LAN setting is an asynchronous task, run to completion here.
    runTask(LanConfig::setMode(LanMode::server));
    runTask(LanConfig::setServerIp(QStringLiteral("192.168.1.100")));
    runTask(LanConfig::setServerPort(8080));
    runTask(LanConfig::setLanSecret(QStringLiteral("caja-principal-2026")));
}

} // namespace ScreenshotShop

std::string screenSizeName(const ::testing::TestParamInfo<QSize> &info)
{
    // Names a parameterised case by its size, e.g. 1280x800.
    return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
}

void settleAnimations(QWidget *root)
{
    // Endless animations (loopCount < 0) are paused at time 0, so every shot shows the same frame;
    // finite ones still running jump to their end.
    for (QAbstractAnimation *animation : root->findChildren<QAbstractAnimation *>()) {
        if (animation->loopCount() < 0) {
            animation->pause();
            animation->setCurrentTime(0);
        } else if (animation->state() != QAbstractAnimation::Stopped) {
            animation->setCurrentTime(animation->totalDuration());
        }
    }
}

// Installed for the object's lifetime, so animations run on this driver only while it exists.
InstantAnimations::InstantAnimations() { install(); }

InstantAnimations::~InstantAnimations() { uninstall(); }

void InstantAnimations::start()
{
    QAnimationDriver::start();
    // A 16 ms timer ticks while animations run.
    _frames.start(16, this);
}

void InstantAnimations::stop()
{
    _frames.stop();
    QAnimationDriver::stop();
}

void InstantAnimations::timerEvent(QTimerEvent *)
{
    // Never set back: the clock only moves forward, by more than any animation of the program lasts.
    _elapsedMs += 10000;
    advance();
}

void ShopScreenshots::SetUp()
{
    PageTest::SetUp();
    // The skip leaves SetUp before anything below, so _seeded stays false and TearDown leaves the
    // LAN key alone.
    if (writesScreenshots() && screenshotDir().isEmpty())
        GTEST_SKIP() << "VELNOR_SCREENSHOT_DIR is not set";
    AppTheme::apply(*qApp);
    _animations = std::make_unique<InstantAnimations>();
    // A text cursor that does not blink is drawn the same in every run.
    QApplication::setCursorFlashTime(0);
    const int64_t us = ScreenshotShop::now().microsecondsSinceEpoch();
    // Clock readings are pinned to now(), given in microseconds.
    Clock::setNowForTests([us] { return us; });
    // The LAN key lives in the keyring under an entry of the screenshot writers' own.
    LanConfig::setSecretEntryForTests(QStringLiteral("screenshot-shop"));
    _seeded = true; // from here on the teardown removes the key again
    // A local server answers every rate request with a fixed average, and TasaService is pointed
    // at it.
    _rateServer.setHandler(
        [](const LocalHttpServer::Request &) { return LocalHttpServer::Reply::with(200, "{\"promedio\":36.5}"); });
    TasaService::setBaseUrlForTests(_rateServer.baseUrl());
    // Printed output goes to the fixture's printed sink.
    PrintSink::setCurrent(&printed);
    ScreenshotShop::seedStore(store());
    ScreenshotShop::seedPreferences();

    // Starts from the fixture's services and replaces each one that would reach the network, sync,
    // LAN, updates or a file dialog. The fakes are bound to fixture members, so a test steers
    // rates, online state, pending count and update results by setting those members.
    sets = services();
    RateServices &rates = sets.rates;
    rates.tasa = &tasa;
    rates.tasaType = &tasaType;
    rates.tasaMiscelaneos = &tasaMiscelaneos;
    rates.miscelaneosEnabled = &miscelaneosEnabled;
    rates.tasaIsDefault = &tasaIsDefault;
    rates.takeHeldBackNotices = [] { return QStringList(); };
    rates.takeDefaultTasaNotice = [] { return std::optional<QString>(); };
    // A refresh returns the current tasa with false and fetches nothing.
    rates.fetchAndSaveTasa = [this](bool) -> QCoro::Task<RateServices::Refresh> {
        co_return RateServices::Refresh{tasa.value(), false};
    };
    rates.setMiscelaneosEnabled = [this](bool on) -> QCoro::Task<void> {
        miscelaneosEnabled.setValue(on);
        co_return;
    };
    rates.startPeriodicCheck = [] {};
    rates.stopPeriodicCheck = [] {};
    SalesServices &sales = sets.sales;
    sales.isOnline = &online;
    sales.pendingCount = &pending;
    sales.initSync = []() -> QCoro::Task<void> { co_return; };
    sales.updatePendingCount = []() -> QCoro::Task<void> { co_return; };
    sales.syncPendingVentas = []() -> QCoro::Task<void> { co_return; };
    sets.lan.startServer = []() -> QCoro::Task<void> { co_return; };
    sets.lan.stopServer = []() -> QCoro::Task<void> { co_return; };
    sets.updates.checkForUpdate = [this]() -> QCoro::Task<UpdateCheck> { co_return updateCheck; };
    ConnectivityServices &net = sets.connectivity;
    net.rateServiceBaseUrl = [] { return QStringLiteral("https://pydolarve.org"); };
    net.ping = [](QUrl, int) -> QCoro::Task<ConnectivityServices::Ping> {
        co_return ConnectivityServices::Ping{.replied = true, .status = 200, .elapsedMs = 84};
    };
    net.connectionKinds = []() -> QCoro::Task<QList<ConnectionKind>> {
        co_return QList<ConnectionKind>{ConnectionKind::wifi};
    };
    // Listeners are kept by id; the Subscription's callback erases that id, and announceConnection
    // calls each one still kept.
    net.watchConnectivity = [this](std::function<void(const QList<ConnectionKind> &)> listener) {
        const int id = _nextConnectionListener++;
        _connectionListeners.emplace(id, std::move(listener));
        return Subscription([this, id] { _connectionListeners.erase(id); });
    };
    sets.desktop.chooseImageFile = [](QWidget *) -> QCoro::Task<QString> { co_return QString(); };
}

void ShopScreenshots::useFont(bool fallback)
{
    AppTheme::useFallbackFontForTests(fallback);
    AppTheme::apply(*qApp);
}

void ShopScreenshots::TearDown()
{
    // Dialogs are closed while the window still exists; then the window is destroyed and the
    // layout pointer cleared.
    if (app)
        closeDialogs(app.get());
    app.reset();
    layout = nullptr;
    DialogHost::setHostWindow(nullptr);
    PrintSink::setCurrent(nullptr);
    _animations.reset();
    // Puts the regular font back if a test switched to the fallback.
    if (AppTheme::fontFamily() != QLatin1String("Outfit"))
        useFont(false);
    TasaService::setBaseUrlForTests({});
    // The LAN key and keyring entry are cleared only when SetUp got as far as changing them.
    if (_seeded) {
        runTask(LanConfig::setLanSecret(QString()));
        LanConfig::setSecretEntryForTests(QString());
    }
    PageTest::TearDown();
}

MainLayoutScreen &ShopScreenshots::openLayout(Page page, QSize windowSize)
{
    app = std::make_unique<AppWindow>();
    // An invalid size means the fixture's screenSize().
    app->resize(windowSize.isValid() ? windowSize : screenSize());
    // Dialogs are hosted by this window from here on.
    DialogHost::setHostWindow(app.get());
    layout = new MainLayoutScreen(sets);
    app->setScreen(layout);
    app->show();
    // Made the active window, so it takes focus and key events as a real window would.
    QApplication::setActiveWindow(app.get());
    layout->switchTab(page);
    settle(50);
    return *layout;
}

QString ShopScreenshots::sized(const QString &base) const
{
    // A base of "cart" at 1280×800 becomes cart_1280x800.png.
    return QStringLiteral("%1_%2x%3.png").arg(base).arg(screenSize().width()).arg(screenSize().height());
}

QString ShopScreenshots::keptAtSmallSize(const QString &base) const
{
    // At the small size the file name carries no size.
    return atSmallSize() ? base + QStringLiteral(".png") : sized(base);
}

void ShopScreenshots::saveWidget(QWidget *widget, const QString &fileName)
{
    auto spinning = [widget] {
        for (const UiKit::Spinner *s : widget->findChildren<UiKit::Spinner *>())
            if (s->isVisible())
                return true;
        return false;
    };
    // Waits until no spinner is visible, settles events, freezes animations and waits for the
    // driver to stop. A failed wait is reported, but the shot is still written.
    EXPECT_TRUE(waitUntil([&] { return !spinning(); })) << fileName.toStdString() << ": still loading";
    settle(60);
    settleAnimations(widget);
    EXPECT_TRUE(waitUntil([this] { return !_animations->isRunning(); }))
        << fileName.toStdString() << ": an animation still runs";
    EXPECT_TRUE(saveScreenshot(widget, fileName, 20)) << fileName.toStdString();
}

void ShopScreenshots::save(const QString &fileName)
{
    // There is nothing to save unless openLayout has made the window.
    ASSERT_TRUE(app);
    saveWidget(app.get(), fileName);
}

void ShopScreenshots::announceConnection(const QList<ConnectionKind> &kinds)
{
    // Copied first, so a listener that unsubscribes during the call does not change the map being
    // walked.
    const auto listeners = _connectionListeners;
    for (const auto &[id, listener] : listeners)
        listener(kinds);
}

void ShopScreenshots::closeAllDialogs()
{
    // Closes every dialog of the open window, then lets events settle.
    closeDialogs(app.get());
    settle(20);
}
