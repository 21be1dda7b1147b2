/*
 * Checks InventoryCatalogue without a screen. It covers the stock-status text, the way the text,
 * category and status filters combine, the summed figures, the conversion of each cost currency to
 * dollars and the margin, and paging at eight products per page with its footer and page buttons.
 * Each test builds products through the helpers below and reads the results back through the
 * catalogue's filtered view.
 */
#include "screens/inventory/inventory_catalogue.h"

#include <gtest/gtest.h>

namespace {

// Fixed rates, so every expected figure below can be worked by hand: BCV 40, Euro 44, USDT 50,
// custom 60 bolívars per unit.
PriceSettings rates()
{
    PriceSettings s;
    s.tasaBcv = 40;
    s.tasaEuro = 44;
    s.tasaUsdt = 50;
    s.tasaPersonalizada = 60;
    return s;
}

Producto product(const QString &name, int64_t stock, const QString &category = QStringLiteral("General"),
                 const QString &barcode = QString(), double price = 10, double cost = 5,
                 const QString &divisa = QStringLiteral("Dólar"))
{
    // Gives each product a distinct id and barcode from its name ("759" + name) unless a barcode
    // is passed, so the name alone decides what a filter finds.
    return Producto{.id = QStringLiteral("id-") + name,
                    .codigoBarras = barcode.isEmpty() ? QStringLiteral("759") + name : barcode,
                    .nombre = name,
                    .precioDolar = price,
                    .precioCompra = cost,
                    .stockLocal = stock,
                    .divisaCosto = divisa,
                    .categoria = category};
}

// Reads the names in filtered order, as far as filteredCount() reaches.
QStringList names(const InventoryCatalogue &c)
{
    QStringList out;
    for (size_t i = 0; i < c.filteredCount(); ++i)
        out << c.filteredAt(i).nombre;
    return out;
}

// The cases bound each status: 0 is Agotado; 1 to 10, and any negative stock, are Stock bajo; 11
// and above are Disponible.
TEST(InventoryCatalogueTest, StockStatusFollowsTheStockAlone)
{
    const struct {
        int64_t stock;
        const char *status;
    } cases[] = {{0, "Agotado"},     {1, "Stock bajo"},     {10, "Stock bajo"},    {11, "Disponible"},
                 {-2, "Stock bajo"}, {-1000, "Stock bajo"}, {100000, "Disponible"}};
    // Streaming the stock into the expectation names the failing case.
    for (const auto &c : cases)
        EXPECT_EQ(InventoryCatalogue::statusText(product(QStringLiteral("x"), c.stock)), QString::fromUtf8(c.status))
            << c.stock;
}

TEST(InventoryCatalogueTest, FiltersCombineTextCategoryAndStatus)
{
    InventoryCatalogue c;
    c.setProducts({product(QStringLiteral("Harina PAN"), 20, QStringLiteral("Víveres"), QStringLiteral("7591001")),
                   product(QStringLiteral("Refresco"), 5, QStringLiteral("Bebidas"), QStringLiteral("ABC123")),
                   product(QStringLiteral("harina de trigo"), 0, QString(), QStringLiteral("7591002")),
                   product(QStringLiteral("Jabón"), -3, QStringLiteral("Higiene"), QStringLiteral("X-77"))},
                  rates());

    // The query is trimmed and compared without case to both the name and the barcode, but accents
    // must match as typed. The query "pan\x1f" "7591" is split into two literals because otherwise
    // the hex escape would take in the digits that follow.
    const struct {
        const char *name;
        const char *query;
        const char *category;
        const char *status;
        QStringList expected;
    } cases[] = {
        {"no filter", "", "Todas", "Todos", {"Harina PAN", "Refresco", "harina de trigo", "Jabón"}},
        {"upper-case query finds lower-case names", "  HARINA ", "Todas", "Todos", {"Harina PAN", "harina de trigo"}},
        {"barcode digits", "75910", "Todas", "Todos", {"Harina PAN", "harina de trigo"}},
        {"a scanned upper-case barcode finds its product", "ABC123", "Todas", "Todos", {"Refresco"}},
        {"lower-case part of an upper-case barcode", "abc", "Todas", "Todos", {"Refresco"}},
        {"accents count as typed", "jabón", "Todas", "Todos", {"Jabón"}},
        {"empty category is General", "", "General", "Todos", {"harina de trigo"}},
        {"category exactly", "", "Víveres", "Todos", {"Harina PAN"}},
        {"status Agotado", "", "Todas", "Agotado", {"harina de trigo"}},
        {"negative stock is Stock bajo", "", "Todas", "Stock bajo", {"Refresco", "Jabón"}},
        {"status Disponible", "", "Todas", "Disponible", {"Harina PAN"}},
        {"all three", "harina", "Víveres", "Agotado", {}},
        {"nothing matches", "zzz", "Todas", "Todos", {}},
        {"no match across the name's end and the barcode",
         "pan\x1f"
         "7591",
         "Todas",
         "Todos",
         {}},
        {"an unknown category lets nothing pass", "", "Lácteos", "Todos", {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case sets all three filters, so none carries over from the case before.
        c.setCategory(QString::fromUtf8(k.category));
        c.setStatus(QString::fromUtf8(k.status));
        c.setQuery(QString::fromUtf8(k.query));
        EXPECT_EQ(names(c), k.expected);
    }
    // Categories come in first-seen order, and the product with no category shows as General.
    EXPECT_EQ(c.categories(), (QStringList{QStringLiteral("Víveres"), QStringLiteral("Bebidas"),
                                           QStringLiteral("General"), QStringLiteral("Higiene")}));
}

TEST(InventoryCatalogueTest, FiguresCountCostsInDollarsAndNegativeStocksLowerTheSums)
{
    InventoryCatalogue c;
    c.setProducts({product(QStringLiteral("a"), 0, {}, {}, 10, 5), product(QStringLiteral("b"), 10, {}, {}, 10, 5),
                   product(QStringLiteral("c"), 11, {}, {}, 57.59, 2, QStringLiteral("Euro")),
                   product(QStringLiteral("d"), -2, {}, {}, 3, 1, QStringLiteral("USDT"))},
                  rates());
    // Units 0 + 10 + 11 − 2 = 19: the negative stock lowers the units, the cost sum and the sale
    // sum alike.
    const auto &f = c.figures();
    // Costs: b 5 $, c 2 € = 2 × 44 / 40 = 2.2 $, d 1 USDT = 50 / 40 = 1.25 $.
    EXPECT_DOUBLE_EQ(f.costValue, 5 * 10 + 2.2 * 11 - 1.25 * 2);
    EXPECT_DOUBLE_EQ(f.saleValue, 10 * 10 + 57.59 * 11 - 3 * 2);
    EXPECT_EQ(f.units, 19);
    EXPECT_EQ(f.alerta, 1);
    EXPECT_EQ(f.agotados, 1);

    InventoryCatalogue empty;
    // With no products, every figure is zero and the category list is empty.
    empty.setProducts(std::vector<Producto>{}, rates());
    EXPECT_EQ(empty.figures().units, 0);
    EXPECT_EQ(empty.figures().costValue, 0);
    EXPECT_TRUE(empty.categories().isEmpty());
}

// The cost is converted as cost × rate of its currency / BCV rate. For example, USDT 4 × 50 / 40 =
// 5 $. Paralelo uses the USDT rate. Dólar, BCV and any unknown text keep the cost as it is. The
// margin is (price − costUsd) / price × 100, so 7 against 10 gives 30. A price of zero or below
// gives a margin of 0.
TEST(InventoryCatalogueTest, CostAndMarginConvertEachCurrencyToDollars)
{
    const struct {
        const char *divisa;
        double cost;
        double price;
        double costUsd;
        double margin;
    } cases[] = {
        {"Dólar", 7, 10, 7, 30},
        {"BCV", 6.9, 10, 6.9, 31},
        {"Euro", 2, 57.59, 2.2, (57.59 - 2.2) / 57.59 * 100},
        {"USDT", 4, 10, 5, 50},
        {"Personalizada", 2, 6, 3, 50},
        {"Paralelo", 7, 10, 8.75, 12.5}, // an older name of USDT
        {"Bolívar", 7, 10, 7, 30},       // any other text: the official rate
        {"Dólar", 7, 0, 7, 0},           // no price, no margin
        {"Dólar", 7, -1, 7, 0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.divisa);
        // A stock of 1 keeps the product out of the zero-stock case; only the currency, cost and
        // price vary.
        const Producto p = product(QStringLiteral("p"), 1, {}, {}, k.price, k.cost, QString::fromUtf8(k.divisa));
        EXPECT_NEAR(InventoryCatalogue::costUsd(p, rates()), k.costUsd, 1e-9);
        EXPECT_NEAR(InventoryCatalogue::margin(p, rates()), k.margin, 1e-9);
    }
}

// Page p starts at (p − 1) × 8 and ends at the smaller of that plus 8 and the count. The footer
// shows first + 1 to end, so an empty list reads "1 a 0 de 0" while the page stays 1.
TEST(InventoryCatalogueTest, PagingEightToAPage)
{
    const struct {
        int products;
        int page;
        int pages;
        size_t first, end;
        const char *footer;
    } cases[] = {
        {0, 1, 0, 0, 0, "Mostrando 1 a 0 de 0 productos"},     {8, 1, 1, 0, 8, "Mostrando 1 a 8 de 8 productos"},
        {9, 2, 2, 8, 9, "Mostrando 9 a 9 de 9 productos"},     {17, 3, 3, 16, 17, "Mostrando 17 a 17 de 17 productos"},
        {17, 2, 3, 8, 16, "Mostrando 9 a 16 de 17 productos"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.products);
        std::vector<Producto> list;
        for (int i = 0; i < k.products; ++i)
            list.push_back(product(QString::number(i), 20));
        InventoryCatalogue c;
        c.setProducts(list, rates());
        c.setPage(k.page);
        EXPECT_EQ(c.pageCount(), k.pages);
        EXPECT_EQ(c.pageFirst(), k.first);
        EXPECT_EQ(c.pageEnd(), k.end);
        EXPECT_EQ(c.footerText(), QString::fromUtf8(k.footer));
        EXPECT_EQ(c.pageButtons().size(), size_t(k.pages));
        // Page numbers past the last page, and page 0, leave the current page unchanged. With no
        // products, the requested page 1 therefore stays 1 even though there are 0 pages.
        c.setPage(k.pages + 1); // out of range: ignored
        c.setPage(0);
        EXPECT_EQ(c.currentPage(), k.pages >= k.page ? k.page : 1);
        // Changing the query sends the view back to page 1, even when the query matches every
        // product.
        c.setQuery(QStringLiteral("1")); // every filter change returns to page 1
        EXPECT_EQ(c.currentPage(), 1);
    }
}

TEST(InventoryCatalogueTest, ManyPagesShowTheEndsAndTheCurrentNeighbourhood)
{
    std::vector<Producto> list;
    // 50,000 / 8 = 6250 pages.
    for (int i = 0; i < 50'000; ++i)
        list.push_back(product(QString::number(i), 20));
    InventoryCatalogue c;
    c.setProducts(std::move(list), rates());
    EXPECT_EQ(c.pageCount(), 6250);
    // A 0 in the button list marks a gap. The first and last pages always show, along with up to
    // two neighbours on each side of the current page.
    EXPECT_EQ(c.pageButtons(), (std::vector<int>{1, 2, 3, 0, 6250}));
    c.setPage(100);
    EXPECT_EQ(c.pageButtons(), (std::vector<int>{1, 0, 98, 99, 100, 101, 102, 0, 6250}));
    c.setPage(6250);
    EXPECT_EQ(c.pageButtons(), (std::vector<int>{1, 0, 6248, 6249, 6250}));
}

} // namespace
