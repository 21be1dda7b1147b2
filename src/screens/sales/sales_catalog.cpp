#include "screens/sales/sales_catalog.h"

#include "theme/app_theme.h"

#include <QSet>
#include <QStringMatcher>

#include <algorithm>
#include <limits>

namespace {
constexpr int64_t kMaxStock = 99999;
} // namespace

char16_t SalesCatalog::productIcon(const QString &nombre)
{
    namespace Icons = AppTheme::Icons;
    const QString n = nombre.toLower();
    static const std::pair<const char *, char16_t> table[] = {
        {"harina", Icons::grain},   {"pan", Icons::grain},       {"arroz", Icons::riceBowl},
        {"pasta", Icons::dinnerDining}, {"cafe", Icons::coffee}, {"café", Icons::coffee},
        {"malta", Icons::localDrink},   {"polar", Icons::localDrink}, {"refresco", Icons::localDrink},
    };
    for (const auto &[word, icon] : table)
        if (n.contains(QString::fromUtf8(word)))
            return icon;
    return Icons::shoppingBag;
}

bool SalesCatalog::load(std::vector<Producto> productos, const QString &text)
{
    return load(std::make_shared<const std::vector<Producto>>(std::move(productos)), text);
}

bool SalesCatalog::load(Productos productos, const QString &text)
{
    _shared = productos ? std::move(productos) : std::make_shared<const std::vector<Producto>>();
    _lowered.clear();
    const std::vector<Producto> &all = *_shared;
    qsizetype namesLength = 0;
    qsizetype codesLength = 0;
    for (const Producto &p : all) {
        namesLength += p.nombre.size() + 1;
        codesLength += p.codigoBarras.size() + 1;
    }
    _names.clear();
    _names.reserve(namesLength);
    _nameStarts.clear();
    _nameStarts.reserve(all.size() + 1);
    _codes.clear();
    _codes.reserve(codesLength);
    _codeStarts.clear();
    _codeStarts.reserve(all.size() + 1);
    _barcodeChars.reset();
    QStringList categorias;
    QSet<QString> seen;
    for (const Producto &p : all) {
        _nameStarts.push_back(static_cast<uint32_t>(_names.size()));
        _names += p.nombre.toLower();
        _names += QChar(u'\0');
        _codeStarts.push_back(static_cast<uint32_t>(_codes.size()));
        _codes += p.codigoBarras;
        _codes += QChar(u'\0');
        for (const QChar c : p.codigoBarras)
            _barcodeChars.set(c.unicode());
        const QString categoria = p.effectiveCategoria();
        if (!seen.contains(categoria)) {
            seen.insert(categoria);
            categorias << categoria;
        }
    }
    _nameStarts.push_back(static_cast<uint32_t>(_names.size()));
    _codeStarts.push_back(static_cast<uint32_t>(_codes.size()));
    countAlerts();
    const bool changed = categorias != _categorias;
    _categorias = std::move(categorias);
    _rows = filterPositions(text);
    return changed;
}

void SalesCatalog::countAlerts()
{
    // The stock in memory changes only at a load and after a sale, which count again.
    int alerts = 0;
    for (const Producto &p : *_shared)
        if (p.stockLocal >= 0 && p.stockLocal <= Producto::kStockBajoMax)
            ++alerts;
    _alertCount = alerts;
}

std::vector<uint32_t> SalesCatalog::matches(const QStringMatcher &matcher, const QString &buffer,
                                           const std::vector<uint32_t> &starts)
{
    std::vector<uint32_t> found;
    const qsizetype length = matcher.pattern().size();
    qsizetype from = 0;
    size_t position = 0;
    for (qsizetype at = matcher.indexIn(buffer, from); at >= 0; at = matcher.indexIn(buffer, from)) {
        // The text the match begins in (positions only move forward), and whether it ends there:
        // a match across a NUL into the next text does not count.
        while (starts[position + 1] <= uint32_t(at))
            ++position;
        if (at + length < qsizetype(starts[position + 1])) {
            found.push_back(static_cast<uint32_t>(position));
            from = starts[position + 1]; // each text once
        } else {
            from = at + 1;
        }
    }
    return found;
}

std::vector<uint32_t> SalesCatalog::filterPositions(const QString &text) const
{
    const QString q = normalized(text);
    const bool anyCategory = _selectedCategory == kTodas;
    const auto inCategory = [&](uint32_t i) {
        return anyCategory || (*_shared)[i].effectiveCategoria() == _selectedCategory;
    };
    std::vector<uint32_t> rows;
    if (q.isEmpty()) {
        rows.reserve(size());
        for (uint32_t i = 0; i < size(); ++i)
            if (inCategory(i))
                rows.push_back(i);
        return rows;
    }
    const QStringMatcher matcher(q); // the query's skip table, made once per filter
    std::vector<uint32_t> byName = matches(matcher, _names, _nameStarts);
    // A query holding a character that no barcode holds can only match names. The barcode is
    // compared as stored: a query is lower case, so capitals never match.
    bool barcodes = true;
    for (const QChar c : q)
        barcodes = barcodes && _barcodeChars.test(c.unicode());
    const std::vector<uint32_t> byCode = barcodes ? matches(matcher, _codes, _codeStarts) : std::vector<uint32_t>{};
    // Both in store order: merged, each product once.
    rows.reserve(byName.size() + byCode.size());
    size_t a = 0, b = 0;
    while (a < byName.size() || b < byCode.size()) {
        uint32_t next;
        if (b == byCode.size() || (a < byName.size() && byName[a] <= byCode[b])) {
            next = byName[a++];
            if (b < byCode.size() && byCode[b] == next)
                ++b;
        } else {
            next = byCode[b++];
        }
        if (inCategory(next))
            rows.push_back(next);
    }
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
    if (q == _lastQuery)
        return false;
    _lastQuery = q;
    ++_filterRuns;
    _rows = filterPositions(q);
    _selectedIndex = _rows.empty() ? -1 : 0;
    return true;
}

bool SalesCatalog::selectCategory(const QString &categoria, const QString &text)
{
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
    _selectedIndex = _selectedIndex < n - 1 ? _selectedIndex + 1 : 0;
    return true;
}

bool SalesCatalog::moveUp()
{
    const int n = static_cast<int>(_rows.size());
    if (n < 1)
        return false;
    _selectedIndex = std::clamp(_selectedIndex - 1, 0, n - 1);
    return true;
}

const Producto *SalesCatalog::selectedProducto() const
{
    if (_selectedIndex < 0 || _selectedIndex >= static_cast<int>(_rows.size()))
        return nullptr;
    return &rowProducto(_selectedIndex);
}

std::optional<uint32_t> SalesCatalog::positionOf(const Producto &producto) const
{
    const std::vector<Producto> &all = *_shared;
    // Read from the store, the products come in ascending store id.
    if (producto.localId) {
        const auto at = std::lower_bound(all.begin(), all.end(), *producto.localId, [](const Producto &p, int64_t id) {
            return p.localId.value_or(std::numeric_limits<int64_t>::min()) < id;
        });
        if (at != all.end() && at->localId == producto.localId && at->id == producto.id)
            return uint32_t(at - all.begin());
    }
    for (uint32_t i = 0; i < all.size(); ++i)
        if (all[i].id == producto.id)
            return i;
    return std::nullopt;
}

void SalesCatalog::lowerStock(const std::vector<CartItem> &soldLines)
{
    for (const CartItem &line : soldLines) {
        const std::optional<uint32_t> found = positionOf(line.producto);
        if (!found)
            continue; // not in the catalogue
        auto lowered = _lowered.find(*found);
        if (lowered == _lowered.end())
            lowered = _lowered.emplace(*found, (*_shared)[*found]).first;
        Producto &p = lowered->second;
        const auto alerting = [](int64_t stock) { return stock >= 0 && stock <= Producto::kStockBajoMax; };
        const bool before = alerting(p.stockLocal);
        p.stockLocal = std::clamp<int64_t>(p.stockLocal - line.cantidad, 0, kMaxStock);
        // The bell follows the products the sale changed; the others are as they were.
        _alertCount += int(alerting(p.stockLocal)) - int(before);
    }
}

std::vector<Producto> SalesCatalog::firstProductos(size_t n) const
{
    std::vector<Producto> out;
    for (uint32_t i = 0; i < std::min<size_t>(n, size()); ++i)
        out.push_back(producto(i));
    return out;
}

std::vector<Producto> SalesCatalog::alertingProductos() const
{
    std::vector<Producto> out;
    for (uint32_t i = 0; i < size(); ++i) {
        const Producto &p = producto(i);
        if (p.stockLocal >= 0 && p.stockLocal <= Producto::kStockBajoMax)
            out.push_back(p);
    }
    return out;
}
