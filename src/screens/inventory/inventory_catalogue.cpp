#include "screens/inventory/inventory_catalogue.h"

#include <algorithm>
#include <map>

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
    case Status::agotado:
        return kAgotado;
    case Status::disponible:
        return kDisponible;
    case Status::stockBajo:
        break;
    }
    return kStockBajo;
}

QString InventoryCatalogue::initials(const QString &nombre)
{
    return nombre.left(2).toUpper();
}

double InventoryCatalogue::costUsd(const Producto &p, const PriceSettings &rates)
{
    // PriceSettings::read gives finite rates above 0 only, so the division is safe. An older
    // "Paralelo" is the USDT rate, as the editor reads it.
    const QString divisa = p.divisaCosto == QStringLiteral("Paralelo") ? QStringLiteral("USDT") : p.divisaCosto;
    return p.precioCompra * ProductPriceModel::rateFor(divisa, rates) / rates.tasaBcv;
}

double InventoryCatalogue::margin(const Producto &p, const PriceSettings &rates)
{
    if (!(p.precioDolar > 0))
        return 0;
    return (p.precioDolar - costUsd(p, rates)) / p.precioDolar * 100;
}

void InventoryCatalogue::setProducts(std::vector<Producto> productos, const PriceSettings &rates)
{
    setProducts(std::make_shared<const std::vector<Producto>>(std::move(productos)), rates);
}

void InventoryCatalogue::setProducts(Productos productos, const PriceSettings &rates)
{
    if (!productos)
        productos = std::make_shared<const std::vector<Producto>>();
    if (productos == _shared && rates == _rates) {
        applyFilters(); // what the filters compare is as it was
        return;
    }
    _shared = std::move(productos);
    _rates = rates;
    const std::vector<Producto> &loaded = *_shared;
    _searchText.clear();
    _searchStarts.clear();
    _nameLengths.clear();
    _categoryOf.clear();
    _statusOf.clear();
    qsizetype searchLength = 0;
    for (const Producto &p : loaded)
        searchLength += p.nombre.size() + 1 + p.codigoBarras.size();
    _searchText.reserve(searchLength);
    _searchStarts.reserve(loaded.size() + 1);
    _nameLengths.reserve(loaded.size());
    _categoryOf.reserve(loaded.size());
    _statusOf.reserve(loaded.size());
    _figures = {};
    _categories.clear();
    std::map<QString, int> positions;
    for (const Producto &p : loaded) {
        const QString name = p.nombre.toLower();
        _nameLengths.push_back(name.size());
        _searchStarts.push_back(uint32_t(_searchText.size()));
        _searchText += name;
        _searchText += QChar(kJoin);
        _searchText += p.codigoBarras.toLower();
        const auto [at, added] = positions.emplace(p.effectiveCategoria(), int(_categories.size()));
        if (added)
            _categories << at->first;
        _categoryOf.push_back(at->second);
        _statusOf.push_back(status(p.stockLocal));

        const auto s = double(p.stockLocal);
        _figures.costValue += costUsd(p, rates) * s;
        _figures.saleValue += p.precioDolar * s;
        _figures.units += p.stockLocal;
        if (p.stockLocal == 0)
            ++_figures.agotados;
        else if (p.stockLocal >= 1 && p.stockLocal <= Producto::kStockBajoMax)
            ++_figures.alerta;
    }
    _searchStarts.push_back(uint32_t(_searchText.size()));
    applyFilters();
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
    const int category = int(_categories.indexOf(_category));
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
    // A query holding the joining character could match across name and barcode: it searches
    // the two apart.
    const bool apart = _query.contains(QChar(kJoin));
    for (size_t i = 0; i < all().size(); ++i) {
        if (!anyCategory && _categoryOf[i] != category)
            continue;
        if (wanted && _statusOf[i] != *wanted)
            continue;
        const QStringView text =
            QStringView(_searchText).mid(_searchStarts[i], qsizetype(_searchStarts[i + 1] - _searchStarts[i]));
        const bool found = apart ? text.left(_nameLengths[i]).contains(_query) ||
                                       text.mid(_nameLengths[i] + 1).contains(_query)
                                 : text.contains(_query);
        if (found)
            _filtered.push_back(int(i));
    }
}

int InventoryCatalogue::pageCount() const
{
    return int((_filtered.size() + kItemsPerPage - 1) / kItemsPerPage);
}

void InventoryCatalogue::setPage(int page)
{
    if (page >= 1 && page <= pageCount())
        _currentPage = page;
}

size_t InventoryCatalogue::pageFirst() const
{
    return std::min(size_t(_currentPage - 1) * kItemsPerPage, _filtered.size());
}

size_t InventoryCatalogue::pageEnd() const
{
    return std::min(size_t(_currentPage) * kItemsPerPage, _filtered.size());
}

QString InventoryCatalogue::footerText() const
{
    const size_t s = size_t(_currentPage - 1) * kItemsPerPage + 1;
    return QStringLiteral("Mostrando %1 a %2 de %3 productos")
        .arg(QString::number(s), QString::number(pageEnd()), QString::number(_filtered.size()));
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
    for (const Producto &p : all())
        if (p.id == id)
            return p;
    return std::nullopt;
}
