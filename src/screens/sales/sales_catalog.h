#pragma once

#include "models/producto.h"
#include "screens/sales/sales_cart.h"
#include "services/product_snapshot.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The sales page's catalogue, without widgets: the products as loaded (searched through the
// lowered names and the barcodes the snapshot keeps), the category set, the bell's count, the
// result list of the search and category filter, and its selection.

class SalesCatalog final {
public:
    static inline const QString kTodas = QStringLiteral("Todas");

    // The icon of a product, from words of its name.
    static char16_t productIcon(const QString &nombre);
    // A query as the filter compares it: lower-cased and trimmed.
    static QString normalized(const QString &text) { return text.toLower().trimmed(); }

    using Productos = std::shared_ptr<const ProductSnapshot>;

    // A load: the products (shared, never changed here), the categories in order of first appearance and the bell's
    // count; the stock lowered by earlier sales is forgotten. The result list becomes the products that pass `text` and
    // the selected category (the selection stays). Returns whether the categories changed.
    bool load(Productos productos, const QString &text);
    bool load(std::vector<Producto> productos, const QString &text);
    // Makes the texts a search scans (the lowered names and barcodes) for the products loaded,
    // which the first search would otherwise make: for the page to call once its rows are shown,
    // rather than at a keystroke.
    void prepareSearch() const;

    // The products as loaded, in store order; the stock of a product sold since the load is the
    // one in memory (see lowerStock).
    size_t size() const { return _shared ? _shared->size() : 0; }
    bool empty() const { return size() == 0; }
    Producto producto(uint32_t i) const;
    int64_t stockLocal(uint32_t i) const;
    // What was loaded: the same shared products while no new load came.
    const Productos &loaded() const { return _shared; }
    // The first `n` products; the products at 0 and from 1 to Producto::kStockBajoMax units.
    std::vector<Producto> firstProductos(size_t n) const;
    std::vector<Producto> alertingProductos() const;
    const QStringList &categorias() const { return _categorias; }
    // The products at 0 and from 1 to Producto::kStockBajoMax units (negative stock in neither).
    int alertCount() const { return _alertCount; }

    // The positions (see producto()) of the products that pass `text` (normalized here) and the
    // selected category, in catalogue order. A name matches lower-cased; a barcode as stored, so
    // capitals in it never match.
    std::vector<uint32_t> filterPositions(const QString &text) const;
    std::vector<Producto> filterProducts(const QString &text) const;

    // The result list and the product of its row.
    const std::vector<uint32_t> &rows() const { return _rows; }
    Producto rowProducto(int row) const { return producto(_rows[static_cast<size_t>(row)]); }
    std::vector<Producto> rowProductos() const;

    // A search: with a normalized query other than the last one, filters again and selects the
    // first row (none for an empty list). Returns whether it filtered.
    bool applyQuery(const QString &text);
    // A category chip: another category than the selected one filters again with `text` and
    // selects the first row. Returns whether it filtered.
    bool selectCategory(const QString &categoria, const QString &text);
    // Sets the result list to what filterPositions() gave (the selection stays).
    void setRows(std::vector<uint32_t> rows) { _rows = std::move(rows); }

    QString lastQuery() const { return _lastQuery; }
    QString selectedCategory() const { return _selectedCategory; }
    // How often an applied search or a category filtered the catalogue.
    int filterRuns() const { return _filterRuns; }

    // The selection: -1 for none. Down wraps to the top; Up stops at the first row. Both do
    // nothing on an empty list and return whether there was a list.
    int selectedIndex() const { return _selectedIndex; }
    bool moveDown();
    bool moveUp();
    // The selected row's product; none without a selection.
    std::optional<Producto> selectedProducto() const;

    // After a stored sale: the sold units come off the products' stock in memory (kept within 0
    // and 99,999), and the bell counts again. Lines of products outside the catalogue are skipped.
    // Gives the catalogue positions whose stock it lowered.
    std::vector<uint32_t> lowerStock(const std::vector<CartItem> &soldLines);

private:
    void countAlerts();
    // Where the first product with the record's id lies: found by its store id where it has one,
    // else by looking through.
    std::optional<uint32_t> positionOf(const Producto &producto) const;

    Productos _shared;
    // The stock of the products sold since the load, by position, as lowered in memory. The
    // shared products stay as the store gave them.
    std::unordered_map<uint32_t, int64_t> _lowered;
    QStringList _categorias;
    int _alertCount = 0;
    std::vector<uint32_t> _rows;
    int _selectedIndex = -1;
    QString _selectedCategory = kTodas;
    QString _lastQuery;
    int _filterRuns = 0;
};
