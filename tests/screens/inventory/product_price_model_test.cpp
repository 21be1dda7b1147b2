/*
 * Covers the product editor's pricing logic through ProductPriceModel's public fields and calls.
 * Margins turn a cost in a chosen currency into a bolívar price. A typed price turns back into a
 * margin. record() turns the fields into a Producto priced in dollars at the official rate. Each
 * case builds the model through opened(), writes fields, then calls a chooser or
 * recalculatePrices() to derive the other values. The last two tests use PageTest's preference
 * store and database, where stored rates are read and products persisted.
 */
#include "screens/inventory/product_price_model.h"

#include "page_test.h"
#include "platform/preference_store.h"
#include "services/preference_keys.h"
#include "services/shop_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Settings for the fiscal method, where the margin is a share of the selling price (price = cost ×
// rate ÷ (1 − margin)) rather than a markup on cost; 30 % on 36.12 gives 36.12 ÷ 0.7 = 51.60.
PriceSettings fiscal()
{
    PriceSettings s;
    s.metodoCalculo = QStringLiteral("fiscal");
    return s;
}

// A new product's model with the settings applied, as the editor shows it once loaded.
ProductPriceModel opened(const PriceSettings &settings = {}, std::optional<Producto> editing = std::nullopt)
{
    // loadPrefs() runs after construction, as in the editor, so the derived fields already reflect
    // the given rates and method when a case starts writing.
    ProductPriceModel model(std::move(editing), QStringLiteral("7590001"));
    model.loadPrefs(settings);
    return model;
}

// A stored product whose retail margin is 0 and wholesale margin is negative, so opening it shows
// the fallback margins 30 and 20; its empty category shows as General.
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
    // Worked numbers with the simple method: 1 dollar at the default official rate 36.12 and a 30
    // % markup is 1 × 1.3 × 36.12 = 46.956, shown as 46.96. Fiscal divides instead, and a −100 %
    // fiscal margin halves the price: 36.12 ÷ 2 = 18.06. The USDT case implies 745 Bs per unit
    // (968.50 ÷ 1.3). Text that does not read as a number, such as "1,5", counts as 0.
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
        // The currency choice triggers the recalculation that fills both prices, after cost and
        // margins are already in place.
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
    // Margins back from a typed price are rounded to whole percent. Simple gives (50 ÷ 36.12 − 1)
    // × 100 ≈ 38.4 → 38. Fiscal gives (1 − 36.12 ÷ 50) × 100 ≈ 27.8 → 28. A cost that is empty,
    // zero or negative, or a fiscal price of 0 or nothing, yields 0.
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
        // Snapshot taken before typing, so the side that was not typed can be compared against it
        // afterwards.
        const ProductFields before = model.fields;
        (c.wholesale ? model.fields.priceMayor : model.fields.price) = c.typed;
        // The wholesale flag names the side whose price was typed; only that side's margin may
        // change.
        model.recalculatePrices(false, c.wholesale);
        EXPECT_EQ(c.wholesale ? model.fields.gananciaMayor : model.fields.gananciaDetal, c.margin);
        // The other side keeps its price and margin.
        EXPECT_EQ(c.wholesale ? model.fields.price : model.fields.priceMayor,
                  c.wholesale ? before.price : before.priceMayor);
        EXPECT_EQ(c.wholesale ? model.fields.gananciaDetal : model.fields.gananciaMayor,
                  c.wholesale ? before.gananciaDetal : before.gananciaMayor);
    }
}

TEST(ProductPriceModel, EditedProductOpensWithItsChoicesAndRoundedMargins)
{
    Producto p = stored();
    // Margins of 0 and −5 are replaced by the fallbacks 30 and 20. The cost shows as doubleText
    // renders it, and an absent pack cost shows as empty text.
    ProductPriceModel fallback = opened({}, p);
    EXPECT_EQ(fallback.fields.gananciaDetal, "30");
    EXPECT_EQ(fallback.fields.gananciaMayor, "20");
    EXPECT_EQ(fallback.fields.cost, "2.0");
    EXPECT_EQ(fallback.fields.price, "93.91"); // 1.3 × 2 × 36.12, the stored dollar price is never shown
    EXPECT_EQ(fallback.categoria(), "General");
    EXPECT_EQ(fallback.fields.costoBulto, "");

    // A fractional margin is rounded (12.5 shows as 13), a NaN margin falls back to 20, and the
    // cost currency Paralelo is read as USDT.
    p.gananciaDetal = 12.5;
    p.gananciaMayor = std::numeric_limits<double>::quiet_NaN();
    p.divisaCosto = QStringLiteral("Paralelo");
    p.categoria = QStringLiteral("Mascotas");
    p.costoBulto = 24;
    p.unidadesPorBulto = 6;
    p.alertaMinima = 2;
    ProductPriceModel model = opened({}, p);
    EXPECT_EQ(model.fields.gananciaDetal, "13");
    EXPECT_EQ(model.fields.gananciaMayor, "20");
    EXPECT_EQ(model.divisaCosto(), "USDT");
    EXPECT_EQ(model.fields.price, "1683.70"); // 1.13 × 2 × 745
    EXPECT_EQ(model.fields.costoBulto, "24.0");
    EXPECT_EQ(model.fields.unidadesPorBulto, "6");
    EXPECT_EQ(model.fields.alertaMinima, "2");
    EXPECT_EQ(model.categoria(), "Mascotas");
    // A stored category missing from the list is appended at its end.
    EXPECT_EQ(model.categorias().last(), "Mascotas");
    // record() writes back the mapped currency name, not the stored Paralelo.
    EXPECT_EQ(model.record({}).divisaCosto, "USDT");
}

TEST(ProductPriceModel, PackCostGivesTheUnitCost)
{
    struct Case {
        const char *name;
        QString bulk, units;
        QString cost, price;
        int64_t storedUnits;
    };
    // The unit cost is pack cost ÷ units, shown with four decimals: 30 ÷ 12 = 2.5000, priced 2.5 ×
    // 1.3 × 36.12 = 117.39. Units that are zero, negative or unreadable divide by 1 (30 × 1.3 ×
    // 36.12 = 1408.68). Yet record() stores the typed integer for 0 and −3, and 12 for the
    // unreadable text.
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
        // Switching the cost entry to per-pack is what derives the unit cost and price from the
        // pack fields.
        model.chooseIngresoCostoTipo(QStringLiteral("bulto"));
        EXPECT_EQ(model.fields.cost, c.cost);
        EXPECT_EQ(model.fields.price, c.price);
        // Name and price are filled before record(), so the stored units and entry kind can be
        // read from a complete product.
        model.fields.name = QStringLiteral("Caja");
        model.fields.price = QStringLiteral("1");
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
    // Checks run barcode, then name, then price, and only the first failure is reported: the
    // second case fails all three yet gets the barcode message. Blank means whitespace only. The
    // price must read as a number above 0, and a decimal comma does not read.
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
        // check() returns nullopt only when every check passes.
        EXPECT_EQ(model.check(), c.error);
    }
}

TEST(ProductPriceModel, RecordConvertsPricesAtTheOfficialRate)
{
    ProductPriceModel model = opened();
    model.fields.name = QStringLiteral("  Queso  ");
    model.fields.barcode = QStringLiteral(" 7591 ");
    model.fields.cost = QStringLiteral("2");
    // Euro at the default rate of 800 with the default 30 % markup: 2 × 1.3 × 800 = 2080.00.
    model.chooseDivisa(QStringLiteral("Euro"));
    ASSERT_EQ(model.fields.price, "2080.00");
    model.fields.priceMayor = QString();
    model.fields.stock = QStringLiteral("-4");
    model.fields.alertaMinima = QStringLiteral("x");
    model.setExentoIva(true);
    int made = 0;
    // Each call numbers a new id, so a repeated id later shows that the generator was not called
    // again.
    const auto uuid = [&made] { return QStringLiteral("uuid-%1").arg(++made); };
    // record() trims name and barcode and keeps the cost in its own currency. It converts the
    // bolívar price to dollars at the official rate (2080 ÷ 36.12) and stores an empty wholesale
    // price as 0. A negative stock is kept, and an unreadable minimum alert falls back to 5.
    const Producto p = model.record(uuid);
    EXPECT_EQ(p.id, "uuid-1");
    EXPECT_FALSE(p.localId.has_value());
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
    // doubleText always shows at least one decimal and no exponent form, even for 1e6.
    EXPECT_EQ(ProductPriceModel::doubleText(1), "1.0");
    EXPECT_EQ(ProductPriceModel::doubleText(2.5), "2.5");
    EXPECT_EQ(ProductPriceModel::doubleText(0.1), "0.1");
    EXPECT_EQ(ProductPriceModel::doubleText(-3), "-3.0");
    EXPECT_EQ(ProductPriceModel::doubleText(1234567.25), "1234567.25");
    EXPECT_EQ(ProductPriceModel::doubleText(1e6), "1000000.0");
    // readInt trims and accepts a leading plus sign, but returns the given fallback for a decimal
    // or empty text.
    EXPECT_EQ(ProductPriceModel::readInt(QStringLiteral(" 12 "), 5), 12);
    EXPECT_EQ(ProductPriceModel::readInt(QStringLiteral("+3"), 5), 3);
    EXPECT_EQ(ProductPriceModel::readInt(QStringLiteral("2.5"), 5), 5);
    EXPECT_EQ(ProductPriceModel::readInt(QStringLiteral(""), 5), 5);

    PriceSettings s;
    s.tasaBcv = 40;
    s.tasaUsdt = 50;
    ProductPriceModel model = opened(s);
    model.fields.price = QStringLiteral("100");
    // Each rate divides the bolívar price: 100 ÷ 40 = 2.50 and 100 ÷ 50 = 2.00. An unreadable
    // price counts as 0.
    EXPECT_EQ(model.dollarHint(), "≈ $2.50 (BCV) | $2.00 (USDT)");
    model.fields.price = QStringLiteral("1,5");
    EXPECT_EQ(model.dollarHint(), "≈ $0.00 (BCV) | $0.00 (USDT)");
}

TEST(ProductPriceModel, CategoriesFromTheCatalogue)
{
    ProductPriceModel model(std::nullopt, {});
    // Empty names and repeats are skipped, and new names keep their case. Víveres is not appended,
    // so the list ends up as the defaults plus Mascotas and bebidas.
    model.addCategories({QStringLiteral("Mascotas"), QString(), QStringLiteral("bebidas"), QStringLiteral("Mascotas"),
                         QStringLiteral("Víveres")});
    QStringList expected = ProductPriceModel::defaultCategorias();
    expected << "Mascotas"
             << "bebidas";
    EXPECT_EQ(model.categorias(), expected);
    // Blank text is refused. A trimmed name matching an existing one regardless of case leaves the
    // list unchanged, but becomes the selected category as typed.
    EXPECT_FALSE(model.addCategory(QStringLiteral("   ")));
    EXPECT_TRUE(model.addCategory(QStringLiteral(" Bebidas ")));
    EXPECT_EQ(model.categorias(), expected);
    EXPECT_EQ(model.categoria(), "Bebidas");
}

class ProductPriceSettingsTest : public PageTest {};

TEST_F(ProductPriceSettingsTest, UnusableRatesCountAsTheirDefaults)
{
    // With nothing stored, the official rate reads as its default.
    EXPECT_EQ(PriceSettings::read().tasaBcv, 36.12);
    ShopSettings::setStoredRate(StoredRate::Bcv, 0);
    ShopSettings::setStoredRate(StoredRate::Euro, -3);
    ShopSettings::setStoredRate(StoredRate::Usdt, 50);
    PreferenceStore::instance().setString(PrefKey::tasaPersonalizada, QStringLiteral("mucho"));
    ShopSettings::setMetodoCalculo(QStringLiteral("fiscal"));
    ShopSettings::setVentaMayorEnabled(false);
    // A zero, negative or unreadable stored rate reads as its default (36.12, 800, 745); a
    // positive one is kept.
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
    // Another product already holds barcode 222, so the edit to that barcode is refused as a
    // duplicate.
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
    // The refusal carries the store's reason after the fixed prefix, and model.product() still
    // equals the product as opened, without the new name or barcode.
    auto refused = runTask(model.saveProduct(db(), {}));
    EXPECT_FALSE(refused.stored);
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("Error al registrar producto: ")))
        << refused.error.toStdString();
    EXPECT_GT(refused.error.size(), QStringLiteral("Error al registrar producto: ").size());
    EXPECT_EQ(*model.product(), mine);

    model.fields.barcode = QStringLiteral("333");
    // The accepted save updates the same row: it keeps the local id and id, and the product count
    // stays at 2.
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
