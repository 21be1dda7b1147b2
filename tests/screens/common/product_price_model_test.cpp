/*
 * Checks ProductPriceModel through its text fields. Each test opens a model with given
 * PriceSettings, and optionally a stored Producto. It writes into model.fields as the editor
 * would, then calls chooseDivisa, recalculatePrices, chooseIngresoCostoTipo or bultoChanged.
 * Finally it reads back the shown texts or the Producto that record() builds. Prices are bolívar
 * texts with two decimals, derived from a cost in its own currency, that currency's rate and a
 * margin; record() turns them back into dollars at the BCV rate. The last two tests run on
 * PageTest, so PriceSettings::read() and saveProduct() work against the fixture's preference store
 * and database.
 */
#include "screens/common/product_price_model.h"

#include "page_test.h"
#include "platform/preference_store.h"
#include "services/preference_keys.h"
#include "services/shop_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Switches the price formula to the fiscal method, which the expected texts show divides by one
// minus the margin: a 1 $ cost at 36.12 with 30 % gives 36.12 / 0.7 = 51.60, where the default
// method multiplies, 36.12 × 1.3 = 46.96.
PriceSettings fiscal()
{
    PriceSettings s;
    s.metodoCalculo = QStringLiteral("fiscal");
    return s;
}

// A new product's model with the settings applied, as the editor shows it once loaded.
ProductPriceModel opened(const PriceSettings &settings = {}, std::optional<Producto> editing = std::nullopt)
{
    // The product, when given, is moved into the model, which then opens as an edit of it; without
    // one the model edits a new product with this barcode.
    ProductPriceModel model(std::move(editing), QStringLiteral("7590001"));
    model.loadPrefs(settings);
    return model;
}

// A stored product whose retail margin 0 and wholesale margin −5 are not usable, so opening it
// shows the defaults 30 and 20; its empty category shows as "General".
Producto stored()
{
    return Producto{.localId = 7,
                    .id = QStringLiteral("id-7"),
                    .codigoBarras = QStringLiteral("111"),
                    .nombre = QStringLiteral("Harina"),
                    .precioDolar = 9,
                    .precioCompra = 2,
                    .stockLocal = 4,
                    .gananciaDetal = 0,
                    .gananciaMayor = -5,
                    .divisaCosto = QStringLiteral("Dólar"),
                    .categoria = QString()};
}

TEST(ProductPriceModel, PricesFromMarginsInEachCurrencyAndMethod)
{
    PriceSettings custom;
    custom.tasaPersonalizada = 50;
    struct Case {
        const char *name;
        PriceSettings settings;
        QString divisa, cost, detal, mayor;
        QString price, priceMayor;
    };
    // Each expected text is cost × rate × (1 + margin) at the default rates 36.12 BCV, 800 euro
    // and 745 USDT: euro 2 × 800 × 1.3 = 2080.00, USDT 745 × 1.3 = 968.50, custom 50 × 1.1 =
    // 55.00. The fiscal cases divide instead: 36.12 / (1 + 1) = 18.06 for −100 % and 36.12 / 0.01
    // = 3612.00 for 99 %.
    const Case cases[] = {
        {"new product, simple", {}, "Dólar", "1.0", "30", "20", "46.96", "43.34"},
        {"new product, fiscal", fiscal(), "Dólar", "1.0", "30", "20", "51.60", "45.15"},
        {"BCV is the official rate", {}, "BCV", "1", "30", "20", "46.96", "43.34"},
        {"euro", {}, "Euro", "2", "30", "0", "2080.00", "1600.00"},
        {"usdt", {}, "USDT", "1", "30", "20", "968.50", "894.00"},
        {"custom rate", custom, "Personalizada", "1", "10", "0", "55.00", "50.00"},
        {"unknown currency takes the official rate", {}, "Yen", "1", "0", "0", "36.12", "36.12"},
        {"unreadable texts count as 0", {}, "Dólar", "1,5", "abc", "", "0.00", "0.00"},
        {"fiscal: 100 % or more has no price", fiscal(), "Dólar", "1", "100", "150", "", ""},
        {"fiscal: a negative margin lowers the price", fiscal(), "Dólar", "1", "-100", "99", "18.06", "3612.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProductPriceModel model = opened(c.settings);
        model.fields.cost = c.cost;
        model.fields.gananciaDetal = c.detal;
        model.fields.gananciaMayor = c.mayor;
        // chooseDivisa runs after the texts are set, so it is the call that prices them; "1,5" has
        // a comma, reads as 0 and gives 0.00.
        model.chooseDivisa(c.divisa);
        EXPECT_EQ(model.fields.price, c.price);
        EXPECT_EQ(model.fields.priceMayor, c.priceMayor);
    }
}

TEST(ProductPriceModel, TypedPriceSetsOnlyItsOwnMargin)
{
    struct Case {
        const char *name;
        PriceSettings settings;
        QString cost, typed;
        bool wholesale;
        QString margin;
    };
    // A margin worked out from a typed price is rounded to whole percent. In the simple case, 50
    // Bs over a 1 $ cost at 36.12 is 50 / 36.12 − 1 = 38.4 %, shown as "38". Fiscal takes 1 −
    // 36.12 / 50 = 27.8 %, shown as "28". An empty, zero or negative cost, or a fiscal price that
    // is 0 or empty, leaves the margin at "0".
    const Case cases[] = {
        {"simple", {}, "1", "50", false, "38"},
        {"fiscal", fiscal(), "1", "50", false, "28"},
        {"wholesale side", {}, "1", "50", true, "38"},
        {"empty cost", {}, "", "50", false, "0"},
        {"zero cost", {}, "0", "50", false, "0"},
        {"negative cost", fiscal(), "-2", "50", false, "0"},
        {"fiscal: price 0 has no margin", fiscal(), "1", "0", false, "0"},
        {"fiscal: empty price", fiscal(), "1", "", true, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProductPriceModel model = opened(c.settings);
        model.fields.cost = c.cost;
        // Copied before the edit, to prove the other side's price and margin are untouched.
        const ProductFields before = model.fields;
        (c.wholesale ? model.fields.priceMayor : model.fields.price) = c.typed;
        // False is passed after a typed price and true after a cost or margin edit, as every call
        // in these tests does; the second argument picks the wholesale side.
        model.recalculatePrices(false, c.wholesale);
        EXPECT_EQ(c.wholesale ? model.fields.gananciaMayor : model.fields.gananciaDetal, c.margin);
        // The other side keeps its price and margin.
        EXPECT_EQ(c.wholesale ? model.fields.price : model.fields.priceMayor,
                  c.wholesale ? before.price : before.priceMayor);
        EXPECT_EQ(c.wholesale ? model.fields.gananciaDetal : model.fields.gananciaMayor,
                  c.wholesale ? before.gananciaDetal : before.gananciaMayor);
    }
}

TEST(ProductPriceModel, EditedProductOpensWithItsChoicesStoredMarginsAndStoredPrices)
{
    Producto p = stored();
    ProductPriceModel fallback = opened({}, p);
    EXPECT_EQ(fallback.fields.gananciaDetal, "30");
    EXPECT_EQ(fallback.fields.gananciaMayor, "20");
    EXPECT_EQ(fallback.fields.cost, "2.0");
    // 9 $ × 36.12 = 325.08; the stored price wins over the one the cost and margin would give.
    EXPECT_EQ(fallback.fields.price, "325.08"); // the stored $9 at 36.12, not the cost and margin's 93.91
    // stored() sets no wholesale price, and it shows as 0.00.
    EXPECT_EQ(fallback.fields.priceMayor, "0.00");
    EXPECT_EQ(fallback.categoria(), "General");
    EXPECT_EQ(fallback.fields.costoBulto, "");

    // NaN marks the stored retail price and the wholesale margin as no number. The price then
    // shows empty and the margin falls back to its default 20, while the retail margin 12.5 is
    // kept.
    p.precioDolar = std::numeric_limits<double>::quiet_NaN();
    p.precioMayorDolar = 7.125;
    p.gananciaDetal = 12.5;
    p.gananciaMayor = std::numeric_limits<double>::quiet_NaN();
    // "Paralelo" opens as USDT, as both divisaCosto() and the record built from the model show.
    p.divisaCosto = QStringLiteral("Paralelo");
    p.categoria = QStringLiteral("Mascotas");
    p.costoBulto = 24;
    p.unidadesPorBulto = 6;
    p.alertaMinima = 2;
    ProductPriceModel model = opened({}, p);
    EXPECT_EQ(model.fields.gananciaDetal, "12.5");
    EXPECT_EQ(model.fields.gananciaMayor, "20");
    EXPECT_EQ(model.divisaCosto(), "USDT");
    EXPECT_EQ(model.fields.price, "");            // a stored price that is no number shows none
    EXPECT_EQ(model.fields.priceMayor, "257.35"); // 7.125 × 36.12 is 257.35499… in binary
    EXPECT_EQ(model.fields.costoBulto, "24.0");
    EXPECT_EQ(model.fields.unidadesPorBulto, "6");
    EXPECT_EQ(model.fields.alertaMinima, "2");
    EXPECT_EQ(model.categoria(), "Mascotas");
    // A stored category that is not among the known ones is appended to the end of the list.
    EXPECT_EQ(model.categorias().last(), "Mascotas");
    EXPECT_EQ(model.record({}).divisaCosto, "USDT");

    struct Margin {
        double stored;
        const char *shown;
    };
    // Stored margins show rounded to two decimals with trailing zeros dropped: 33.333 gives
    // "33.33" and 19.999 gives "20". A stored 0.001 shows "0", which, unlike a stored 0, does not
    // fall back to the default.
    for (const Margin m : {Margin{45, "45"}, Margin{22.5, "22.5"}, Margin{33.333, "33.33"}, Margin{0.125, "0.13"},
                           Margin{19.999, "20"}, Margin{0.001, "0"}}) {
        SCOPED_TRACE(m.shown);
        p.gananciaDetal = m.stored;
        EXPECT_EQ(opened({}, p).fields.gananciaDetal, m.shown);
    }
}

// A product whose stored prices and margins do not follow from its cost, as one written by
// another till or typed price by price: at 52.35 its cost and margins alone give 630.03 and, with
// the wholesale margin rounded to 23, 534.44.
Producto harinaJuana()
{
    // The stored 12.04 $ and 10.84 $ show at 52.35 as 630.29 and 567.47 Bs, the texts every case
    // below starts from.
    return Producto{.localId = 12,
                    .id = QStringLiteral("id-juana"),
                    .codigoBarras = QStringLiteral("7591111000017"),
                    .nombre = QStringLiteral("Harina de Maíz Amarilla Juana 1 kg"),
                    .precioDolar = 12.04,
                    .precioCompra = 8.3,
                    .stockLocal = 40,
                    .precioMayorDolar = 10.84,
                    .gananciaDetal = 45,
                    .gananciaMayor = 22.5,
                    .divisaCosto = QStringLiteral("Dólar"),
                    .categoria = QStringLiteral("Víveres")};
}

// Only the BCV rate is moved; the other rates keep their defaults, so the euro case below prices
// at 800.
PriceSettings at5235()
{
    PriceSettings s;
    s.tasaBcv = 52.35;
    return s;
}

// Opening recomputed the prices from the cost and the margins rounded to whole percent, so adding
// " Promo" to the name stored 12.03496 / 10.20898 with a wholesale margin of 23.
TEST(ProductPriceModel, OnlyAnEditedPriceFieldChangesAStoredPrice)
{
    struct Case {
        const char *name;
        std::function<void(ProductPriceModel &)> edit;
        double precioDolar, precioMayorDolar, gananciaDetal, gananciaMayor;
        double precioCompra = 8.3;
    };
    // Each case edits one thing and names what record() must then store. A margin or cost edit
    // reprices both sides from the margins, e.g. cost 9: 9 × 52.35 × 1.45 = 683.17 and × 1.225 =
    // 577.16 Bs, stored as those texts over 52.35, with the wholesale margin kept at 22.5. A typed
    // price sets only its own margin, 700 / (8.3 × 52.35) = 161 %, stored as 61, and leaves the
    // other stored price exactly as it was.
    const Case cases[] = {
        {"name, stock, category and exemption only",
         [](ProductPriceModel &m) {
             m.fields.name += QStringLiteral(" Promo");
             m.fields.stock = QStringLiteral("12");
             m.fields.alertaMinima = QStringLiteral("3");
             m.chooseCategoria(QStringLiteral("General"));
             m.setExentoIva(true);
         },
         12.04, 10.84, 45, 22.5},
        {"the cost currency alone", [](ProductPriceModel &m) { m.chooseDivisa(QStringLiteral("Euro")); },
         9628.0 / 52.35, 8134.0 / 52.35, 45, 22.5}, // 8.3 € × 800 × 1.45 and × 1.225
        {"the retail margin: both prices follow the margins",
         [](ProductPriceModel &m) {
             m.fields.gananciaDetal = QStringLiteral("50");
             m.recalculatePrices(true);
         },
         651.76 / 52.35, 532.27 / 52.35, 50, 22.5},
        {"the cost",
         [](ProductPriceModel &m) {
             m.fields.cost = QStringLiteral("9");
             m.recalculatePrices(true);
         },
         683.17 / 52.35, 577.16 / 52.35, 45, 22.5, 9},
        {"the cost kind",
         [](ProductPriceModel &m) {
             m.fields.costoBulto = QStringLiteral("99.6");
             m.fields.unidadesPorBulto = QStringLiteral("12");
             // A 99.6 pack over 12 units is the same 8.3 unit cost, yet both prices are recomputed
             // from the margins: 630.03 and 532.27 Bs.
             m.chooseIngresoCostoTipo(QStringLiteral("bulto"));
         },
         630.03 / 52.35, 532.27 / 52.35, 45, 22.5},
        {"the units per pack",
         [](ProductPriceModel &m) {
             m.fields.costoBulto = QStringLiteral("99.6");
             m.fields.unidadesPorBulto = QStringLiteral("10");
             // A 99.6 pack over 10 units is a 9.96 unit cost: 9.96 × 52.35 × 1.45 = 756.04 and ×
             // 1.225 = 638.72 Bs, and precioCompra becomes 9.96.
             m.bultoChanged();
         },
         756.04 / 52.35, 638.72 / 52.35, 45, 22.5, 9.96},
        {"the retail price sets its margin; the wholesale side stays as stored",
         [](ProductPriceModel &m) {
             m.fields.price = QStringLiteral("700");
             m.recalculatePrices(false);
         },
         700 / 52.35, 10.84, 61, 22.5},
        {"the wholesale price; the retail side stays as stored",
         [](ProductPriceModel &m) {
             m.fields.priceMayor = QStringLiteral("600");
             m.recalculatePrices(false, true);
         },
         12.04, 600 / 52.35, 45, 38},
        {"a price typed and typed back as it was shown",
         [](ProductPriceModel &m) {
             // The text changes without recalculatePrices and ends equal to what opening showed,
             // so the stored 12.04 and 10.84 come back as they were.
             m.fields.price = QStringLiteral("630.3");
             m.fields.price = QStringLiteral("630.29");
         },
         12.04, 10.84, 45, 22.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProductPriceModel model = opened(at5235(), harinaJuana());
        ASSERT_EQ(model.fields.price, "630.29");
        ASSERT_EQ(model.fields.priceMayor, "567.47");
        ASSERT_EQ(model.fields.gananciaDetal, "45");
        ASSERT_EQ(model.fields.gananciaMayor, "22.5");
        c.edit(model);
        const Producto p = model.record({});
        // Exact equality holds: a price that moved is its bolívar text divided by 52.35, and a
        // kept one is the stored double itself.
        EXPECT_EQ(p.precioDolar, c.precioDolar);
        EXPECT_EQ(p.precioMayorDolar, c.precioMayorDolar);
        EXPECT_EQ(p.gananciaDetal, c.gananciaDetal);
        EXPECT_EQ(p.gananciaMayor, c.gananciaMayor);
        EXPECT_EQ(p.precioCompra, c.precioCompra);
    }
}

// A stored margin of 0 shows as its default; a cost change priced the product from that default
// while the save wrote the 0 back, so the stored margin no longer matched the stored price.
TEST(ProductPriceModel, AMarginShownAsItsDefaultIsStoredOnceItPricedTheProduct)
{
    Producto p = harinaJuana();
    p.gananciaMayor = 0;
    {
        ProductPriceModel untouched = opened(at5235(), p);
        ASSERT_EQ(untouched.fields.gananciaMayor, "20");
        untouched.fields.name += QStringLiteral(" Promo");
        const Producto kept = untouched.record({});
        // With neither price nor margin edited, the 0 margin and the stored 10.84 are written back
        // unchanged.
        EXPECT_EQ(kept.gananciaMayor, 0);
        EXPECT_EQ(kept.precioMayorDolar, 10.84);
    }
    ProductPriceModel costChanged = opened(at5235(), p);
    costChanged.fields.cost = QStringLiteral("9");
    costChanged.recalculatePrices(true);
    const Producto repriced = costChanged.record({});
    // After the cost edit, the shown default 20 priced the wholesale side, so it is stored: 9 ×
    // 1.20 = 10.80 $.
    EXPECT_EQ(repriced.gananciaMayor, 20);
    EXPECT_EQ(repriced.gananciaDetal, 45);
    EXPECT_NEAR(repriced.precioMayorDolar, 9 * 1.20, 0.001);
}

TEST(ProductPriceModel, PackCostGivesTheUnitCost)
{
    struct Case {
        const char *name;
        QString bulk, units;
        QString cost, price;
        int64_t storedUnits;
    };
    // The unit cost is the pack cost over its units, shown with four decimals: 30 / 12 = 2.5000,
    // priced at 2.5 × 36.12 × 1.3 = 117.39. Zero, negative or unreadable units divide by 1, giving
    // 30 × 36.12 × 1.3 = 1408.68. The record keeps a typed 0 or −3 as typed, but stores the
    // unreadable "x" as 12.
    const Case cases[] = {
        {"empty pack cost", "", "12", "0.0000", "0.00", 12},
        {"30 in 12", "30", "12", "2.5000", "117.39", 12},
        {"0 units count as 1", "30", "0", "30.0000", "1408.68", 0},
        {"negative units count as 1", "30", "-3", "30.0000", "1408.68", -3},
        {"unreadable units count as 1", "30", "x", "30.0000", "1408.68", 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProductPriceModel model = opened();
        model.fields.costoBulto = c.bulk;
        model.fields.unidadesPorBulto = c.units;
        model.chooseIngresoCostoTipo(QStringLiteral("bulto"));
        EXPECT_EQ(model.fields.cost, c.cost);
        EXPECT_EQ(model.fields.price, c.price);
        model.fields.name = QStringLiteral("Caja");
        model.fields.price = QStringLiteral("1");
        // record() receives the id maker used for a new product; here it returns a fixed text.
        const Producto record = model.record([] { return QStringLiteral("new-id"); });
        EXPECT_EQ(record.unidadesPorBulto, c.storedUnits);
        EXPECT_EQ(record.ingresoCostoTipo, "bulto");
    }
}

TEST(ProductPriceModel, SaveChecksComeInOrder)
{
    const QString barcode = QStringLiteral("El código de barras no puede estar vacío.");
    const QString name = QStringLiteral("El nombre/descripción no puede estar vacío.");
    const QString price = QStringLiteral("Ingrese un precio final en bolívares válido (mayor a 0).");
    struct Case {
        const char *name;
        QString barcode, nombre, price;
        std::optional<QString> error;
    };
    // The barcode is checked first, so a blank barcode is the only error reported even when the
    // name and price are bad too. Blank means spaces only, and a price must read as a number above
    // 0 written with a point, so "1,5" fails.
    const Case cases[] = {
        {"all fine", "123", "Pan", "10", std::nullopt}, {"blank barcode first", "  ", " ", "0", barcode},
        {"blank name", "123", "   ", "10", name},       {"price 0", "123", "Pan", "0", price},
        {"empty price", "123", "Pan", "", price},       {"unreadable price", "123", "Pan", "diez", price},
        {"decimal comma", "123", "Pan", "1,5", price},  {"negative price", "123", "Pan", "-3", price},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProductPriceModel model = opened();
        model.fields.barcode = c.barcode;
        model.fields.name = c.nombre;
        model.fields.price = c.price;
        EXPECT_EQ(model.check(), c.error);
    }
}

TEST(ProductPriceModel, RecordConvertsPricesAtTheOfficialRate)
{
    ProductPriceModel model = opened();
    model.fields.name = QStringLiteral("  Queso  ");
    model.fields.barcode = QStringLiteral(" 7591 ");
    model.fields.cost = QStringLiteral("2");
    // A euro cost of 2 at the default 800 with 30 % gives 2080 Bs; precioDolar divides that by the
    // BCV rate, while precioCompra stays in euros.
    model.chooseDivisa(QStringLiteral("Euro"));
    ASSERT_EQ(model.fields.price, "2080.00");
    // An empty wholesale text is stored as 0, the stock −4 is kept, and the unreadable alert level
    // becomes 5.
    model.fields.priceMayor = QString();
    model.fields.stock = QStringLiteral("-4");
    model.fields.alertaMinima = QStringLiteral("x");
    model.setExentoIva(true);
    int made = 0;
    // The maker counts its calls, so getting "uuid-1" again from the second record() proves it ran
    // once for this model.
    const auto uuid = [&made] { return QStringLiteral("uuid-%1").arg(++made); };
    const Producto p = model.record(uuid);
    EXPECT_EQ(p.id, "uuid-1");
    EXPECT_FALSE(p.localId.has_value());
    // Barcode and name are stored trimmed.
    EXPECT_EQ(p.codigoBarras, "7591");
    EXPECT_EQ(p.nombre, "Queso");
    EXPECT_DOUBLE_EQ(p.precioCompra, 2); // euros
    EXPECT_DOUBLE_EQ(p.precioDolar, 2080 / 36.12);
    EXPECT_DOUBLE_EQ(p.precioMayorDolar, 0);
    EXPECT_EQ(p.stockLocal, -4);
    EXPECT_EQ(p.alertaMinima, 5);
    EXPECT_TRUE(p.exentoIva);
    EXPECT_FALSE(p.sincronizado);
    EXPECT_DOUBLE_EQ(p.gananciaDetal, 30);
    EXPECT_EQ(p.divisaCosto, "Euro");
    EXPECT_EQ(p.categoria, "General");
    // A retry after a refused save keeps the id.
    EXPECT_EQ(model.record(uuid).id, "uuid-1");
}

TEST(ProductPriceModel, TextsOfNumbers)
{
    // Whole numbers keep one decimal and large ones have no exponent, so 1e6 gives "1000000.0".
    // readInt trims spaces and accepts a plus sign, but a decimal or empty text gives the
    // fallback.
    EXPECT_EQ(ProductPriceModel::doubleText(1), "1.0");
    EXPECT_EQ(ProductPriceModel::doubleText(2.5), "2.5");
    EXPECT_EQ(ProductPriceModel::doubleText(0.1), "0.1");
    EXPECT_EQ(ProductPriceModel::doubleText(-3), "-3.0");
    EXPECT_EQ(ProductPriceModel::doubleText(1234567.25), "1234567.25");
    EXPECT_EQ(ProductPriceModel::doubleText(1e6), "1000000.0");
    EXPECT_EQ(ProductPriceModel::readInt(QStringLiteral(" 12 "), 5), 12);
    EXPECT_EQ(ProductPriceModel::readInt(QStringLiteral("+3"), 5), 3);
    EXPECT_EQ(ProductPriceModel::readInt(QStringLiteral("2.5"), 5), 5);
    EXPECT_EQ(ProductPriceModel::readInt(QStringLiteral(""), 5), 5);

    PriceSettings s;
    s.tasaBcv = 40;
    s.tasaUsdt = 50;
    ProductPriceModel model = opened(s);
    model.fields.price = QStringLiteral("100");
    // 100 Bs / 40 = $2.50 and 100 / 50 = $2.00; an unreadable price gives $0.00 on both sides.
    EXPECT_EQ(model.dollarHint(), "≈ $2.50 (BCV) | $2.00 (USDT)");
    model.fields.price = QStringLiteral("1,5");
    EXPECT_EQ(model.dollarHint(), "≈ $0.00 (BCV) | $0.00 (USDT)");
}

TEST(ProductPriceModel, CategoriesFromTheCatalogue)
{
    // No product and an empty barcode: only the category list is under test.
    ProductPriceModel model(std::nullopt, {});
    // The empty name, the second Mascotas and Víveres add no entry, which leaves the defaults
    // followed by Mascotas and then bebidas; the lower-case bebidas is kept as written.
    model.addCategories({QStringLiteral("Mascotas"), QString(), QStringLiteral("bebidas"), QStringLiteral("Mascotas"),
                         QStringLiteral("Víveres")});
    QStringList expected = ProductPriceModel::defaultCategorias();
    expected << "Mascotas"
             << "bebidas";
    EXPECT_EQ(model.categorias(), expected);
    // A blank name is refused. " Bebidas " is trimmed, accepted and selected, and the list stays
    // as it was.
    EXPECT_FALSE(model.addCategory(QStringLiteral("   ")));
    EXPECT_TRUE(model.addCategory(QStringLiteral(" Bebidas ")));
    EXPECT_EQ(model.categorias(), expected);
    EXPECT_EQ(model.categoria(), "Bebidas");
}

class ProductPriceSettingsTest : public PageTest {};

TEST_F(ProductPriceSettingsTest, UnusableRatesCountAsTheirDefaults)
{
    EXPECT_EQ(PriceSettings::read().tasaBcv, 36.12);
    // A stored BCV of 0, a euro of −3 and an unreadable custom rate fall back to 36.12, 800 and
    // 745; the usable USDT 50 is kept.
    ShopSettings::setStoredRate(StoredRate::Bcv, 0);
    ShopSettings::setStoredRate(StoredRate::Euro, -3);
    ShopSettings::setStoredRate(StoredRate::Usdt, 50);
    PreferenceStore::instance().setString(PrefKey::tasaPersonalizada, QStringLiteral("mucho"));
    ShopSettings::setMetodoCalculo(QStringLiteral("fiscal"));
    ShopSettings::setVentaMayorEnabled(false);
    const PriceSettings s = PriceSettings::read();
    EXPECT_EQ(s.tasaBcv, 36.12);
    EXPECT_EQ(s.tasaEuro, 800);
    EXPECT_EQ(s.tasaUsdt, 50);
    EXPECT_EQ(s.tasaPersonalizada, 745);
    EXPECT_EQ(s.metodoCalculo, "fiscal");
    EXPECT_FALSE(s.ventaMayorEnabled);
}

// A refused save must leave the model's product as it was, or a later save of the same editor
// would carry edits the store never took.
TEST_F(ProductPriceSettingsTest, RefusedSaveKeepsTheProductAndStoredOneCarriesItsId)
{
    // Another stored product already holds barcode 222, so moving this one onto it must be
    // refused.
    Producto other = stored();
    other.localId.reset();
    other.id = QStringLiteral("other");
    other.codigoBarras = QStringLiteral("222");
    store().productos().put(other);
    Producto mine = stored();
    mine.localId.reset();
    store().productos().put(mine);

    ProductPriceModel model = opened({}, mine);
    model.fields.barcode = QStringLiteral("222");
    model.fields.name = QStringLiteral("Harina nueva");
    // The refusal carries a message after the fixed prefix, and the model's product stays the one
    // it opened with.
    auto refused = runTask(model.saveProduct(db(), {}));
    EXPECT_FALSE(refused.stored);
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("Error al registrar producto: ")))
        << refused.error.toStdString();
    EXPECT_GT(refused.error.size(), QStringLiteral("Error al registrar producto: ").size());
    EXPECT_EQ(*model.product(), mine);

    // With a free barcode, the same model saves over its own entry: the local id and id match the
    // stored product, and the count stays 2.
    model.fields.barcode = QStringLiteral("333");
    auto accepted = runTask(model.saveProduct(db(), {}));
    ASSERT_TRUE(accepted.stored) << accepted.error.toStdString();
    EXPECT_EQ(accepted.producto.localId, mine.localId);
    EXPECT_EQ(accepted.producto.id, "id-7");
    auto read = runTask(db().getProductoByCodigoBarras(QStringLiteral("333")));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->nombre, "Harina nueva");
    EXPECT_EQ(runTask(db().countProductos()), 2);
}

} // namespace
