/*
 * Holds the sales page's catalogue state without widgets: a shared product snapshot that is never
 * changed here, an overlay of stock lowered by sales since the load, the category list, the
 * low-stock count, the filtered rows and the selected row. A load swaps the snapshot, drops the
 * overlay, recounts alerts and filters again. applyQuery and selectCategory filter again and reset
 * the selection. lowerStock writes the overlay and moves the count by the difference. Product
 * reads go through producto() and stockLocal(), so the overlay wins over the snapshot's stock.
 */
#include "screens/sales/sales_catalog.h"

#include "theme/app_theme.h"

#include <algorithm>

namespace {
// Upper bound lowerStock clamps to; with the lower bound of 0, the overlay never holds a negative
// stock.
constexpr int64_t kMaxStock = 99999;
} // namespace

char16_t SalesCatalog::productIcon(const QString &nombre)
{
    namespace Icons = AppTheme::Icons;
    const QString n = nombre.toLower();
    // Matched by substring, first entry first: "Harina PAN" lowers to "harina pan", and "harina"
    // is tried before "pan", so it gets grain. Any name containing "pan" also gets grain.
    static const std::pair<const char *, char16_t> table[] = {
        {"harina", Icons::grain},       {"pan", Icons::grain},        {"arroz", Icons::riceBowl},
        {"pasta", Icons::dinnerDining}, {"cafe", Icons::coffee},      {"café", Icons::coffee},
        {"malta", Icons::localDrink},   {"polar", Icons::localDrink}, {"refresco", Icons::localDrink},
    };
    // "Café con leche" does not contain "cafe" (é is not e) but does contain "café", so it gets
    // coffee.
    for (const auto &[word, icon] : table)
        if (n.contains(QString::fromUtf8(word)))
            return icon;
    // A name with none of the words gets the shopping bag.
    return Icons::shoppingBag;
}

bool SalesCatalog::load(std::vector<Producto> productos, const QString &text)
{
    // Wraps the vector in a snapshot and takes the shared-snapshot path.
    return load(ProductSnapshot::of(productos), text);
}

bool SalesCatalog::load(Productos productos, const QString &text)
{
    // A null snapshot becomes an empty one, so _shared is set after any load; producto() and
    // stockLocal() dereference it without a check.
    _shared = productos ? std::move(productos) : ProductSnapshot::of({});
    // The overlay's positions belong to the previous snapshot, so they are dropped before anything
    // reads stock.
    _lowered.clear();
    const ProductSnapshot &all = *_shared;
    // countAlerts reads the snapshot directly, which matches stockLocal only because the overlay
    // was just cleared.
    countAlerts();
    // Compared before overwriting: the same categories in the same order give false.
    const bool changed = all.categories() != _categorias;
    _categorias = all.categories();
    // Filters with the current category; _selectedIndex and _lastQuery are left as they were, and
    // selectedProducto() checks the index against the new rows.
    _rows = filterPositions(text);
    return changed;
}

void SalesCatalog::prepareSearch() const
{
    // Does nothing before the first load.
    if (_shared)
        _shared->search();
}

Producto SalesCatalog::producto(uint32_t i) const
{
    // The snapshot's record, with its stock replaced by the overlay's where a sale lowered it;
    // needs a load and i below size().
    Producto p = _shared->producto(i);
    p.stockLocal = stockLocal(i);
    return p;
}

int64_t SalesCatalog::stockLocal(uint32_t i) const
{
    // The empty check skips the hash lookup in the usual case of no sale since the load.
    if (!_lowered.empty())
        if (const auto found = _lowered.find(i); found != _lowered.end())
            return found->second;
    return _shared->stockLocal(i);
}

void SalesCatalog::countAlerts()
{
    // The stock in memory changes only at a load and after a sale, which count again.
    int alerts = 0;
    for (size_t i = 0; i < size(); ++i) {
        const int64_t stock = _shared->stockLocal(i);
        // Stock from 0 to kStockBajoMax counts; negative stock does not.
        if (stock >= 0 && stock <= Producto::kStockBajoMax)
            ++alerts;
    }
    _alertCount = alerts;
}

std::vector<uint32_t> SalesCatalog::filterPositions(const QString &text) const
{
    const QString q = normalized(text);
    const bool anyCategory = _selectedCategory == kTodas;
    const auto inCategory = [&](uint32_t i) {
        return anyCategory || _shared->effectiveCategoria(i) == _selectedCategory;
    };
    // The barcode is compared as stored: a query is lower case, so capitals never match.
    std::vector<uint32_t> found = _shared->find(q, ProductSnapshot::Codes::asStored);
    // For "Todas", the snapshot's matches are the result as they stand.
    if (anyCategory)
        return found;
    // Otherwise only matches whose effective category equals the selected one are kept.
    std::vector<uint32_t> rows;
    rows.reserve(found.size());
    for (const uint32_t i : found)
        if (inCategory(i))
            rows.push_back(i);
    return rows;
}

std::vector<Producto> SalesCatalog::filterProducts(const QString &text) const
{
    std::vector<Producto> out;
    for (uint32_t i : filterPositions(text))
        out.push_back(producto(i));
    return out;
}

std::vector<Producto> SalesCatalog::rowProductos() const
{
    std::vector<Producto> out;
    out.reserve(_rows.size());
    for (uint32_t i : _rows)
        out.push_back(producto(i));
    return out;
}

bool SalesCatalog::applyQuery(const QString &text)
{
    const QString q = normalized(text);
    // "Pan " after "pan" normalizes to the same query, so nothing is filtered and the selection
    // stays.
    if (q == _lastQuery)
        return false;
    _lastQuery = q;
    // Counts only real filter passes.
    ++_filterRuns;
    _rows = filterPositions(q);
    _selectedIndex = _rows.empty() ? -1 : 0;
    return true;
}

bool SalesCatalog::selectCategory(const QString &categoria, const QString &text)
{
    // Compares only the category: the same category with a new text returns false without
    // filtering.
    if (categoria == _selectedCategory)
        return false;
    _selectedCategory = categoria;
    ++_filterRuns;
    _rows = filterPositions(text);
    _selectedIndex = _rows.empty() ? -1 : 0;
    return true;
}

bool SalesCatalog::moveDown()
{
    const int n = static_cast<int>(_rows.size());
    if (n < 1)
        return false;
    // Wraps: with 3 rows, index 2 goes to 0, and -1 (none) goes to 0.
    _selectedIndex = _selectedIndex < n - 1 ? _selectedIndex + 1 : 0;
    return true;
}

bool SalesCatalog::moveUp()
{
    const int n = static_cast<int>(_rows.size());
    if (n < 1)
        return false;
    // Clamped, not wrapped: 0 stays 0, -1 becomes 0, and an index left beyond a shorter list, say
    // 5 with 3 rows, becomes 2.
    _selectedIndex = std::clamp(_selectedIndex - 1, 0, n - 1);
    return true;
}

std::optional<Producto> SalesCatalog::selectedProducto() const
{
    // Covers -1 and an index left beyond the rows by a load that shortened them.
    if (_selectedIndex < 0 || _selectedIndex >= static_cast<int>(_rows.size()))
        return std::nullopt;
    return rowProducto(_selectedIndex);
}

std::optional<uint32_t> SalesCatalog::positionOf(const Producto &producto) const
{
    if (const std::optional<size_t> at = _shared->positionOf(producto))
        return uint32_t(*at);
    return std::nullopt;
}

std::vector<uint32_t> SalesCatalog::lowerStock(const std::vector<CartItem> &soldLines)
{
    std::vector<uint32_t> lowered;
    lowered.reserve(soldLines.size());
    // Two lines of one product subtract in turn, because the second reads the overlay: stock 10
    // with lines of 3 and 4 gives 7, then 3, and the position is listed twice.
    for (const CartItem &line : soldLines) {
        const std::optional<uint32_t> found = positionOf(line.producto);
        if (!found)
            continue; // not in the catalogue
        lowered.push_back(*found);
        const int64_t stock = stockLocal(*found);
        // Stock 2 with 5 sold gives 0, not -3.
        const int64_t now = std::clamp<int64_t>(stock - line.cantidad, 0, kMaxStock);
        _lowered[*found] = now;
        // From -2 with 1 sold, the stock becomes 0: it was not counted before and is counted now,
        // so the count goes up by 1.
        const auto alerting = [](int64_t s) { return s >= 0 && s <= Producto::kStockBajoMax; };
        // The bell follows the products the sale changed; the others are as they were.
        _alertCount += int(alerting(now)) - int(alerting(stock));
    }
    return lowered;
}

std::vector<Producto> SalesCatalog::firstProductos(size_t n) const
{
    std::vector<Producto> out;
    // With n larger than the catalogue, every product is returned.
    for (uint32_t i = 0; i < std::min<size_t>(n, size()); ++i)
        out.push_back(producto(i));
    return out;
}

std::vector<Producto> SalesCatalog::alertingProductos() const
{
    std::vector<Producto> out;
    for (uint32_t i = 0; i < size(); ++i) {
        // Reads through the overlay, so the list reflects sales since the load.
        const int64_t stock = stockLocal(i);
        if (stock >= 0 && stock <= Producto::kStockBajoMax)
            out.push_back(producto(i));
    }
    return out;
}
