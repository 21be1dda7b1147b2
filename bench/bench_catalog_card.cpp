// Measures the paint of one result card of the sales catalogue (CatalogDelegate::paint) for
// product names of 100, 1,000, 10,000 and 100,000 characters, with blanks and without, onto an
// image of the card's size. The card fits the name on two lines by measuring a line's worth of it;
// what grows with the length is only the icon's search of the lowered name (linear, about 1 ms at
// 100,000 characters). The floor is one frame's budget of 16 ms (a card once cut its name one
// character at a time: 122 ms at 1,000 characters, 9.3 s at 10,000).

#include "bench_store.h"

#include "screens/sales/catalog_model.h"
#include "screens/sales/sales_catalog.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <benchmark/benchmark.h>

namespace {

void paintCard(benchmark::State &state)
{
    const qsizetype length = state.range(0);
    const QString piece = state.range(1) ? QStringLiteral("Harina de maíz ") : QStringLiteral("abcdefghij");
    QString nombre;
    while (nombre.size() < length)
        nombre += piece;
    nombre.truncate(length);
    SalesCatalog catalog;
    catalog.load({Producto{.id = QStringLiteral("id"),
                           .codigoBarras = QStringLiteral("7591"),
                           .nombre = nombre,
                           .precioDolar = 2,
                           .stockLocal = 40}},
                 QString());
    const CatalogModel model(catalog, nullptr);
    const double tasa = 36.5;
    const CatalogDelegate delegate(model, catalog, tasa, nullptr);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, CatalogDelegate::kCardHeight);
    QImage card(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&card);
        delegate.paint(&painter, option, model.index(0, 0));
    }
}

} // namespace

BENCHMARK(paintCard)
    ->ArgsProduct({{100, 1000, 10000, 100000}, {1, 0}})
    ->ArgNames({"characters", "blanks"})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    BenchStore::quietOffscreenNotes();
    QApplication app(argc, argv);
    AppTheme::apply(app);
    return BenchStore::runBenchmarks(argc, argv);
}
