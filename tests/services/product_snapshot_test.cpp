#include "services/product_snapshot.h"

#include <QStringMatcher>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Products unlike one another in every field, the texts included (empty, accented, capitals).
std::vector<Producto> varied()
{
    std::vector<Producto> all;
    const char *names[] = {"Harina PAN", "", "Café Ñandú", "Jabón\tazul", "ÁRBOL"};
    const char *codes[] = {"7501", "", "ABC-9", "7504", "x"};
    const char *categorias[] = {"Víveres", "", "Víveres", "Limpieza", "General"};
    for (int i = 0; i < 5; ++i)
        all.push_back(Producto{.localId = i == 1 ? std::nullopt : std::optional<int64_t>(10 * i + 3),
                               .id = QStringLiteral("id-%1").arg(i),
                               .codigoBarras = QString::fromUtf8(codes[i]),
                               .nombre = QString::fromUtf8(names[i]),
                               .precioDolar = 1.25 * i,
                               .precioCompra = 0.5 + i,
                               .stockLocal = i == 4 ? -3 : 7 * i,
                               .sincronizado = i % 2 == 0,
                               .exentoIva = i % 3 == 0,
                               .alertaMinima = i + 1,
                               .precioMayorDolar = 2.5 * i,
                               .gananciaDetal = 30.0 + i,
                               .gananciaMayor = 20.0 + i,
                               .divisaCosto = i == 2 ? QStringLiteral("Bs") : QStringLiteral("Dólar"),
                               .ingresoCostoTipo = i == 3 ? QStringLiteral("bulto") : QStringLiteral("unitario"),
                               .unidadesPorBulto = 12 + i,
                               .costoBulto = 6.5 * i,
                               .categoria = QString::fromUtf8(categorias[i])});
    // The store hands them out in ascending store id; the one without comes first.
    std::swap(all[0], all[1]);
    return all;
}

TEST(ProductSnapshot, GivesBackEveryRecordWholeAndKeepsEachRepeatedTextOnce)
{
    const std::vector<Producto> all = varied();
    const auto snapshot = ProductSnapshot::of(all);
    EXPECT_EQ(snapshot->productos(), all);
    EXPECT_EQ(snapshot->producto(3), all[3]);
    // Víveres, "", Limpieza, General; Dólar, Bs; unitario, bulto.
    EXPECT_EQ(snapshot->textCount(), 8u);
    EXPECT_EQ(snapshot->effectiveCategoria(0), QStringLiteral("General")); // stored empty
    EXPECT_EQ(snapshot->categoriaIndex(1), snapshot->categoriaIndex(2));   // both Víveres
    EXPECT_TRUE(ProductSnapshot::of({})->productos().empty());

    // Positions by store id (the one without sorts first) and by id.
    EXPECT_EQ(snapshot->positionOfLocalId(23), 2u);
    EXPECT_EQ(snapshot->positionOfLocalId(22), std::nullopt);
    EXPECT_EQ(snapshot->lowerBound(22), 2u);
    EXPECT_EQ(snapshot->lowerBound(1000), 5u);
    EXPECT_EQ(snapshot->positionOfId(u"id-1"), 0u);
    EXPECT_EQ(snapshot->positionOfId(u"id-9"), std::nullopt);
}

TEST(ProductSnapshot, FindsAStoreIdInAnUnbrokenRunAndAcrossGapsAlike)
{
    // One without a store id first, then 1..6, a gap, 40..43: a lookup that reads where an
    // unbroken run would put the id must agree with a search everywhere.
    std::vector<Producto> all{Producto{.id = QStringLiteral("none")}};
    for (int64_t id : std::initializer_list<int64_t>{1, 2, 3, 4, 5, 6, 40, 41, 42, 43})
        all.push_back(Producto{.localId = id, .id = QStringLiteral("id-%1").arg(id)});
    const auto snapshot = ProductSnapshot::of(all);
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(snapshot->positionOfLocalId(*all[i].localId), i) << *all[i].localId;
    for (int64_t absent : std::initializer_list<int64_t>{0, 7, 36, 39, 44, -1, std::numeric_limits<int64_t>::min()})
        EXPECT_EQ(snapshot->positionOfLocalId(absent), std::nullopt) << absent;
}

TEST(ProductSnapshot, ABuilderTakesProductsOverFromTheLastAndLeavesItAsItWas)
{
    const std::vector<Producto> all = varied();
    const auto last = ProductSnapshot::of(all);
    ProductSnapshot::Builder builder(last);
    builder.addFrom(0, 2);
    Producto changed = all[2];
    changed.nombre = QStringLiteral("Otro nombre más largo");
    changed.categoria = QStringLiteral("Nueva");
    builder.add(changed);
    builder.addFrom(4, 5); // the fourth is gone
    EXPECT_EQ(builder.lastLocalId(), all[4].localId);
    const auto next = builder.finish();
    EXPECT_EQ(next->productos(), (std::vector<Producto>{all[0], all[1], changed, all[4]}));
    EXPECT_EQ(last->productos(), all);
    EXPECT_EQ(next->textCount(), last->textCount() + 1);
}

TEST(ProductSnapshot, TheSearchTextsAreLoweredAndAMatchStaysWithinOneText)
{
    const auto snapshot = ProductSnapshot::of(varied());
    const ProductSnapshot::Search &search = snapshot->search();
    EXPECT_EQ(&snapshot->search(), &search); // made once
    EXPECT_EQ(search.loweredNames.at(2), QStringLiteral("café ñandú"));
    EXPECT_EQ(search.loweredNames.at(0), QString());
    EXPECT_EQ(search.loweredCodes->at(2), QStringLiteral("abc-9"));
    EXPECT_EQ(snapshot->codigos().at(2), QStringLiteral("ABC-9"));
    EXPECT_TRUE(search.codesMayHold(u"C-9"));
    EXPECT_FALSE(search.codesMayHold(u"C-8"));
    EXPECT_FALSE(search.codesMayHold(u"abc"));
    EXPECT_TRUE(search.loweredCodesMayHold(u"abc"));
    EXPECT_FALSE(search.loweredCodesMayHold(u"ABC"));
    const struct {
        const char16_t *pattern;
        std::vector<uint32_t> names;
    } cases[] = {
        {u"a", {1, 2, 3}}, // each text once, however often it holds it
        {u"pan", {1}},     // "harina pan"
        {u"ú", {2}},
        {u"árbol", {4}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(search.loweredNames.find(QStringMatcher(QString::fromUtf16(c.pattern))), c.names)
            << QString::fromUtf16(c.pattern).toStdString();
    // Never across the end of one text into the next.
    EXPECT_TRUE(search.loweredNames.text.contains(QStringLiteral("pan") + QChar(u'\0') + QStringLiteral("caf")));
    EXPECT_TRUE(
        search.loweredNames.find(QStringMatcher(QStringLiteral("pan") + QChar(u'\0') + QStringLiteral("caf"))).empty());

    // Without a capital in any barcode, the lowered barcodes are the barcodes themselves.
    std::vector<Producto> plain = varied();
    plain[2].codigoBarras = QStringLiteral("abc-9");
    const auto lower = ProductSnapshot::of(plain);
    EXPECT_EQ(lower->search().loweredCodes, &lower->codigos());
}

// The two pages' searches and category lists go through these, over the products of varied():
// names "", "Harina PAN", "Café Ñandú", "Jabón\tazul", "ÁRBOL"; barcodes "", "7501", "ABC-9",
// "7504", "x"; categories "", "Víveres", "Víveres", "Limpieza", "General".
TEST(ProductSnapshot, FindsNamesAndBarcodesAsStoredOrLoweredAndListsEachCategoryOnce)
{
    const auto snapshot = ProductSnapshot::of(varied());
    using Codes = ProductSnapshot::Codes;
    const struct {
        const char16_t *query;
        std::vector<uint32_t> asStored;
        std::vector<uint32_t> lowered;
    } cases[] = {
        {u"", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}, // every product
        {u"a", {1, 2, 3}, {1, 2, 3}},            // the third by its name and its lowered barcode, once
        {u"b", {3, 4}, {2, 3, 4}},               // a lowered barcode before two names, in store order
        {u"abc", {}, {2}},
        {u"ABC", {2}, {}},   // the query as given: never lowered, and no lowered barcode has capitals
        {u"HARINA", {}, {}}, // names are compared lowered
        {u"750", {1, 3}, {1, 3}},
        {u"x", {4}, {4}}, // a barcode of one character, no name holding it
        {u"ñandú", {2}, {2}},
        {u"7501x", {}, {}},
    };
    for (const auto &c : cases) {
        const QString query = QString::fromUtf16(c.query);
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(snapshot->find(query, Codes::asStored), c.asStored);
        EXPECT_EQ(snapshot->find(query, Codes::lowered), c.lowered);
    }
    // Never across the end of one text into the next.
    EXPECT_TRUE(snapshot->find(QStringLiteral("pan") + QChar(u'\0') + QStringLiteral("caf"), Codes::lowered).empty());
    EXPECT_TRUE(ProductSnapshot::of({})->find(u"", Codes::asStored).empty());

    // "" and "General" are one category, in the place of the first product with either.
    EXPECT_EQ(snapshot->categories(), (QStringList{"General", "Víveres", "Limpieza"}));
    std::vector<int> positions;
    for (size_t i = 0; i < snapshot->size(); ++i)
        positions.push_back(snapshot->categoryPosition(i));
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 1, 2, 0}));
    EXPECT_TRUE(ProductSnapshot::of({})->categories().isEmpty());

    // A snapshot built from another keeps the other's table of texts, unused ones included.
    ProductSnapshot::Builder builder(snapshot);
    builder.addFrom(3, 4); // Limpieza
    Producto nuevo = varied()[1];
    nuevo.categoria = QStringLiteral("Nueva");
    builder.add(nuevo);
    builder.addFrom(1, 2); // Víveres
    const auto next = builder.finish();
    EXPECT_EQ(next->categories(), (QStringList{"Limpieza", "Nueva", "Víveres"}));
    EXPECT_EQ(next->categoryPosition(2), 2);
}

} // namespace
