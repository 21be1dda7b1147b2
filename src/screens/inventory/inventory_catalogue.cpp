/*
 * Holds the inventory page's products, filters and paging with no widgets. setProducts, or
 * setFirstPage before the whole store is read, installs a shared snapshot and works out each
 * product's stock status and the stock figures. applyFilters then rebuilds _filtered, the
 * positions that pass search, category and status, and the paging methods cut that list eight at a
 * time. While only a first page is held, _firstPageCount and _firstPageCategories answer for the
 * whole catalogue's count and categories.
 */
#include "screens/inventory/inventory_catalogue.h"

#include <algorithm>

InventoryCatalogue::Status InventoryCatalogue::status(int64_t stock)
{
    if (stock == 0)
        return Status::agotado;
    if (stock > Producto::kStockBajoMax)
        return Status::disponible;
    return Status::stockBajo;
}

QString InventoryCatalogue::statusText(Status status)
{
    switch (status) {
    case Status::agotado: return kAgotado;
    case Status::disponible: return kDisponible;
    case Status::stockBajo: break;
    }
    return kStockBajo;
}

QString InventoryCatalogue::initials(const QString &nombre) { return nombre.left(2).toUpper(); }

double InventoryCatalogue::costUsd(double precioCompra, const QString &divisaCosto, const PriceSettings &rates)
{
    // PriceSettings::read gives finite rates above 0 only, so the division is safe. An older
    // "Paralelo" is the USDT rate, as the editor reads it.
    const QString divisa = divisaCosto == QStringLiteral("Paralelo") ? QStringLiteral("USDT") : divisaCosto;
    // A cost of 10 in a currency whose rate is 40, at an official rate of 36, is 10 × 40 / 36 ≈
    // 11.11 dollars.
    return precioCompra * ProductPriceModel::rateFor(divisa, rates) / rates.tasaBcv;
}

double InventoryCatalogue::margin(const Producto &p, const PriceSettings &rates)
{
    // Written as !(price > 0) so that a NaN price also gives 0. Example: price 20 and a dollar
    // cost of 15 give (20 − 15) / 20 × 100 = 25.
    if (!(p.precioDolar > 0))
        return 0;
    return (p.precioDolar - costUsd(p, rates)) / p.precioDolar * 100;
}

void InventoryCatalogue::setProducts(std::vector<Producto> productos, const PriceSettings &rates)
{
    setProducts(ProductSnapshot::of(productos), rates);
}

void InventoryCatalogue::setProducts(Productos productos, const PriceSettings &rates)
{
    // A null snapshot becomes an empty one, so all() can always dereference _shared.
    if (!productos)
        productos = ProductSnapshot::of({});
    // The pointer is compared, not the contents. The shortcut is never taken while only a first
    // page is held, because that snapshot has at most eight products and its counts must be
    // replaced.
    if (productos == _shared && rates == _rates && !_firstPageCount) {
        // What the filters compare is as it was, and so is what passes them.
        _currentPage = 1;
        return;
    }
    _shared = std::move(productos);
    _rates = rates;
    _firstPageCount.reset();
    _firstPageCategories.clear();
    const ProductSnapshot &loaded = *_shared;
    // The texts a search scans are made at the first search, or by prepareSearch.
    loaded.categories();
    _statusOf.clear();
    _statusOf.reserve(loaded.size());
    _figures = {};
    for (size_t i = 0; i < loaded.size(); ++i) {
        const int64_t stock = loaded.stockLocal(i);
        _statusOf.push_back(status(stock));
        addToFigures(_figures, stock, loaded.precioDolar(i), loaded.precioCompra(i), loaded.divisaCosto(i), rates);
    }
    applyFilters();
}

void InventoryCatalogue::addToFigures(Figures &figures, int64_t stock, double precioDolar, double precioCompra,
                                      const QString &divisaCosto, const PriceSettings &rates)
{
    const auto s = double(stock);
    figures.costValue += costUsd(precioCompra, divisaCosto, rates) * s;
    figures.saleValue += precioDolar * s;
    figures.units += stock;
    if (stock == 0)
        ++figures.agotados;
    else if (stock >= 1 && stock <= Producto::kStockBajoMax)
        ++figures.alerta;
}

void InventoryCatalogue::setFirstPage(FirstPage first, const PriceSettings &rates)
{
    // Products past one page are dropped, and the count is at least the number kept, so a smaller
    // count cannot hide rows.
    if (first.productos.size() > size_t(kItemsPerPage))
        first.productos.resize(size_t(kItemsPerPage));
    _shared = ProductSnapshot::of(first.productos);
    _rates = rates;
    _figures = first.figures;
    _firstPageCount = std::max(first.count, first.productos.size());
    _firstPageCategories = std::move(first.categories);
    _statusOf.clear();
    _filtered.clear();
    for (size_t i = 0; i < _shared->size(); ++i) {
        _statusOf.push_back(status(_shared->stockLocal(i)));
        _filtered.push_back(int(i));
    }
    _currentPage = 1;
}

void InventoryCatalogue::setQuery(const QString &text)
{
    _query = text.trimmed().toLower();
    applyFilters();
}

void InventoryCatalogue::setCategory(const QString &category)
{
    _category = category;
    applyFilters();
}

void InventoryCatalogue::setStatus(const QString &statusText)
{
    _status = statusText;
    applyFilters();
}

void InventoryCatalogue::applyFilters()
{
    _filtered.clear();
    _currentPage = 1;
    const bool anyCategory = _category == kTodas;
    const int category = int(categories().indexOf(_category));
    // A category missing from the current list, or an unknown status text, leaves the list empty
    // instead of dropping that filter.
    if (!anyCategory && category < 0)
        return;
    std::optional<Status> wanted;
    if (_status != kTodos) {
        for (Status s : {Status::agotado, Status::disponible, Status::stockBajo})
            if (statusText(s) == _status)
                wanted = s;
        if (!wanted)
            return;
    }
    const auto passes = [&](size_t i) {
        return (anyCategory || all().categoryPosition(i) == category) && (!wanted || _statusOf[i] == *wanted);
    };
    // Candidate positions come from the snapshot's search for the query. Only those passing the
    // category and status tests are kept, in the order find returns them.
    for (const uint32_t i : all().find(_query, ProductSnapshot::Codes::lowered))
        if (passes(i))
            _filtered.push_back(int(i));
}

// Rounds up: 17 rows give (17 + 7) / 8 = 3 pages, and 0 rows give 0.
int InventoryCatalogue::pageCount() const { return int((filteredCount() + kItemsPerPage - 1) / kItemsPerPage); }

void InventoryCatalogue::setPage(int page)
{
    if (page >= 1 && page <= pageCount())
        _currentPage = page;
}

size_t InventoryCatalogue::pageFirst() const
{
    // Clamped to the count, so a page past the end yields an empty [first, end) instead of
    // positions outside the list.
    return std::min(size_t(_currentPage - 1) * kItemsPerPage, filteredCount());
}

size_t InventoryCatalogue::pageEnd() const { return std::min(size_t(_currentPage) * kItemsPerPage, filteredCount()); }

QString InventoryCatalogue::footerText() const
{
    // The first row's number, counted from 1: page 3 reads "Mostrando 17 a 24 de n", or up to n on
    // the last page.
    const size_t s = size_t(_currentPage - 1) * kItemsPerPage + 1;
    return QStringLiteral("Mostrando %1 a %2 de %3 productos")
        .arg(QString::number(s), QString::number(pageEnd()), QString::number(filteredCount()));
}

std::vector<int> InventoryCatalogue::pageButtons() const
{
    constexpr int kAllUpTo = 9;
    const int count = pageCount();
    std::vector<int> pages;
    if (count <= kAllUpTo) {
        for (int k = 1; k <= count; ++k)
            pages.push_back(k);
        return pages;
    }
    // With 20 pages on page 10 the buttons are 1, 0, 8, 9, 10, 11, 12, 0, 20. On page 2, from is 2
    // and to is 4, giving 1, 2, 3, 4, 0, 20.
    const int from = std::max(2, _currentPage - 2);
    const int to = std::min(count - 1, _currentPage + 2);
    pages.push_back(1);
    if (from > 2)
        pages.push_back(0);
    for (int k = from; k <= to; ++k)
        pages.push_back(k);
    if (to < count - 1)
        pages.push_back(0);
    pages.push_back(count);
    return pages;
}

std::optional<Producto> InventoryCatalogue::findById(const QString &id) const
{
    // Looks in all(), not the filtered list, so a row's action finds its product whatever the
    // filters.
    if (const std::optional<size_t> at = all().positionOfId(id))
        return all().producto(*at);
    return std::nullopt;
}
