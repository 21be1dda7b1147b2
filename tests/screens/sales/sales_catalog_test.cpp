#include "screens/sales/sales_catalog.h"

#include "theme/app_theme.h"

#include <gtest/gtest.h>

namespace {

Producto product(const char *code, const char *nombre, const char *categoria, int64_t units)
{
    return Producto{.id = QStringLiteral("id-") + QLatin1String(code),
                    .codigoBarras = QLatin1String(code),
                    .nombre = QString::fromUtf8(nombre),
                    .precioDolar = 1,
                    .stockLocal = units,
                    .categoria = QString::fromUtf8(categoria)};
}

// Five products over four categories (one left empty), one of them at 0 units.
std::vector<Producto> shelf()
{
    return {product("7501", "Arroz Mary", "Víveres", 5), product("7502", "ARROZ Integral", "", 5),
            product("ABC123", "Café molido", "General", 5), product("7504", "Cafe Amigo", "Bebidas", 0),
            product("7505", "Jabón azul", "Limpieza", 11)};
}

QStringList codesOf(const std::vector<Producto> &productos)
{
    QStringList codes;
    for (const Producto &p : productos)
        codes << p.codigoBarras;
    return codes;
}

TEST(SalesCatalog, TheFilterComparesLoweredNamesAndBarcodesAsStored)
{
    SalesCatalog catalog;
    catalog.load(shelf(), QString());
    const struct {
        const char *query;
        const char *categoria;
        QStringList expected;
    } cases[] = {
        {"  ARroz  ", "Todas", {"7501", "7502"}},
        {"cafe", "Todas", {"7504"}}, // accents are compared as written
        {"café", "Todas", {"ABC123"}},
        {"ABC", "Todas", {}}, // the query is lowered, the barcode is not
        {"123", "Todas", {"ABC123"}},
        {"jab", "Todas", {"7505"}},          // no barcode holds a "j": names only
        {"", "General", {"7502", "ABC123"}}, // an empty category and the literal "General"
        {"arroz", "General", {"7502"}},
        {"", "Ferretería", {}},
        {"", "Todas", {"7501", "7502", "ABC123", "7504", "7505"}},
        {"a", "Todas", {"7501", "7502", "ABC123", "7504", "7505"}}, // names and codes: each product once
        {"75", "Todas", {"7501", "7502", "7504", "7505"}},          // codes alone
        {"05", "Todas", {"7505"}},                                  // the last text of the buffer
        {"mary", "Todas", {"7501"}},
        {"maryarroz", "Todas", {}}, // the names are searched one by one, never across two
        {"a", "Bebidas", {"7504"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.query) + " / " + c.categoria);
        catalog.selectCategory(QString::fromUtf8(c.categoria), QString());
        EXPECT_EQ(codesOf(catalog.filterProducts(QString::fromUtf8(c.query))), c.expected);
    }
    // A query that holds the character between two texts still matches within one text only.
    catalog.selectCategory(QStringLiteral("Todas"), QString());
    EXPECT_EQ(codesOf(catalog.filterProducts(QStringLiteral("mary") + QChar(u'\0') + QStringLiteral("arroz"))),
              QStringList{});
    EXPECT_EQ(codesOf(catalog.filterProducts(QStringLiteral("01") + QChar(u'\0') + QStringLiteral("75"))),
              QStringList{});
    // The chips: each category once, in order of first appearance; the bell counts 0 to 10 units.
    EXPECT_EQ(catalog.categorias(), (QStringList{"Víveres", "General", "Bebidas", "Limpieza"}));
    EXPECT_EQ(catalog.alertCount(), 4);
}

TEST(SalesCatalog, ASearchFiltersOnceAndSelectsTheFirstRow)
{
    SalesCatalog catalog;
    catalog.load(shelf(), QString());
    EXPECT_EQ(catalog.selectedIndex(), -1); // a load keeps the selection
    EXPECT_TRUE(catalog.applyQuery(QStringLiteral("arroz ")));
    EXPECT_EQ(catalog.lastQuery(), QStringLiteral("arroz"));
    EXPECT_EQ(codesOf(catalog.rowProductos()), (QStringList{"7501", "7502"}));
    EXPECT_EQ(catalog.selectedIndex(), 0);
    EXPECT_TRUE(catalog.moveDown());
    EXPECT_FALSE(catalog.applyQuery(QStringLiteral("  ARROZ  "))); // the same query: nothing
    EXPECT_EQ(catalog.selectedIndex(), 1);
    EXPECT_EQ(catalog.filterRuns(), 1);
    EXPECT_FALSE(catalog.selectCategory(QStringLiteral("Todas"), QStringLiteral("arroz")));
    EXPECT_TRUE(catalog.selectCategory(QStringLiteral("General"), QStringLiteral("arroz")));
    EXPECT_EQ(codesOf(catalog.rowProductos()), QStringList{"7502"});
    EXPECT_EQ(catalog.filterRuns(), 2);
    EXPECT_TRUE(catalog.applyQuery(QStringLiteral("zzz")));
    EXPECT_EQ(catalog.selectedIndex(), -1);
    EXPECT_FALSE(catalog.selectedProducto());
}

TEST(SalesCatalog, SelectionMovesWrapDownAndStopUp)
{
    SalesCatalog catalog;
    catalog.load(shelf(), QString());
    catalog.applyQuery(QStringLiteral("a")); // all five
    const struct {
        bool down;
        int expected;
    } moves[] = {{true, 1}, {true, 2}, {true, 3}, {true, 4}, {true, 0}, {false, 0}, {true, 1}, {false, 0}};
    for (const auto &m : moves) {
        SCOPED_TRACE(std::to_string(m.expected));
        EXPECT_TRUE(m.down ? catalog.moveDown() : catalog.moveUp());
        EXPECT_EQ(catalog.selectedIndex(), m.expected);
    }
    ASSERT_TRUE(catalog.selectedProducto());
    EXPECT_EQ(catalog.selectedProducto()->codigoBarras, QStringLiteral("7501"));
    catalog.applyQuery(QStringLiteral("zzz"));
    EXPECT_FALSE(catalog.moveDown());
    EXPECT_FALSE(catalog.moveUp());
    EXPECT_EQ(catalog.selectedIndex(), -1);
}

TEST(SalesCatalog, ASaleLowersTheStockInMemoryWithinItsBounds)
{
    SalesCatalog catalog;
    std::vector<Producto> productos = shelf();
    productos.push_back(product("7506", "Harina", "Víveres", 99999));
    catalog.load(std::move(productos), QString());
    const Producto outside = product("9999", "Fuera", "", 5);
    const std::vector<uint32_t> lowered = catalog.lowerStock({{catalog.producto(0), 2, false},
                                                              {catalog.producto(4), 20, false}, // more than there is: 0
                                                              {outside, 1, false}});
    EXPECT_EQ(lowered, (std::vector<uint32_t>{0, 4})); // the line outside the catalogue is skipped
    EXPECT_EQ(catalog.producto(0).stockLocal, 3);
    EXPECT_EQ(catalog.producto(4).stockLocal, 0);
    EXPECT_EQ(catalog.alertCount(), 5); // "Jabón azul" joins the bell
    // The loaded products are shared with other pages: they keep the stock the store gave.
    EXPECT_EQ(catalog.loaded()->producto(0).stockLocal, 5);
    EXPECT_EQ(catalog.alertingProductos().size(), 5u);
    // A new load starts again from what it is given.
    const SalesCatalog::Productos again = catalog.loaded();
    catalog.load(again, QString());
    EXPECT_EQ(catalog.producto(0).stockLocal, 5);
    EXPECT_EQ(catalog.alertCount(), 4);
}

TEST(SalesCatalog, IconsFromWordsOfTheName)
{
    namespace Icons = AppTheme::Icons;
    EXPECT_EQ(SalesCatalog::productIcon(QStringLiteral("Empanada de queso")), Icons::grain); // "pan"
    EXPECT_EQ(SalesCatalog::productIcon(QStringLiteral("café molido")), Icons::coffee);
    EXPECT_EQ(SalesCatalog::productIcon(QStringLiteral("jabón azul")), Icons::shoppingBag);
}

} // namespace
