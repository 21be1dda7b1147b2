#pragma once

#include "models/producto.h"
#include "screens/common/product_price_model.h"
#include "services/product_snapshot.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The inventory page's catalogue without a window: every stored product, the three filters
// (search text, category, stock status), the paging of the filtered list eight rows at a time,
// and the figures over the whole stock.
//
// Costs are stored in each product's cost currency; every figure here compares them with the
// dollar prices only after converting them to dollars at the stored rates (the cost currency's
// rate over the official one), as the product editor prices them.
class InventoryCatalogue final {
public:
    static inline const QString kTodas = QStringLiteral("Todas");
    static inline const QString kTodos = QStringLiteral("Todos");
    static inline const QString kDisponible = QStringLiteral("Disponible");
    static inline const QString kStockBajo = QStringLiteral("Stock bajo");
    static inline const QString kAgotado = QStringLiteral("Agotado");
    static constexpr int kItemsPerPage = 8;

    enum class Status : uint8_t { agotado, disponible, stockBajo };
    // Decided by the stock alone: 0 is "Agotado", above 10 "Disponible", anything else (1 to 10
    // and every negative stock) "Stock bajo".
    static Status status(int64_t stock);
    static QString statusText(Status status);
    static QString statusText(const Producto &p) { return statusText(status(p.stockLocal)); }
    // The first two characters of the name in upper case (the whole name when shorter).
    static QString initials(const QString &nombre);

    // The unit cost in dollars: the stored cost × the rate of its currency / the official rate.
    static double costUsd(const Producto &p, const PriceSettings &rates)
    {
        return costUsd(p.precioCompra, p.divisaCosto, rates);
    }
    static double costUsd(double precioCompra, const QString &divisaCosto, const PriceSettings &rates);
    // (price − cost) / price × 100 with the cost in dollars; 0 when the price is not above 0.
    static double margin(const Producto &p, const PriceSettings &rates);

    struct Figures {
        double costValue = 0; // Σ cost in dollars × stock
        double saleValue = 0; // Σ price × stock
        int64_t units = 0;    // Σ stock (negative stocks lower it)
        int alerta = 0;       // products with 1 ≤ stock ≤ 10
        int agotados = 0;     // products with stock 0
        bool operator==(const Figures &) const = default;
    };

    // Adds one product to figures over products at `rates`, as setProducts does for each one in
    // store order.
    static void addToFigures(Figures &figures, int64_t stock, double precioDolar, double precioCompra,
                             const QString &divisaCosto, const PriceSettings &rates);

    using Productos = std::shared_ptr<const ProductSnapshot>;

    // What the first page shows with no filter, read before the whole catalogue: its products
    // (the first ones in store order, at most a page), and over every product their number,
    // figures and effective categories (each once, in order of first appearance).
    struct FirstPage {
        std::vector<Producto> productos;
        size_t count = 0;
        Figures figures;
        QStringList categories;
    };
    // Shows only `first` until setProducts: the filters must be the defaults, and page 1 is the
    // only page with rows (filteredAt below pageEnd on it); every other figure, the footer and
    // the page buttons are those of the whole catalogue.
    void setFirstPage(FirstPage first, const PriceSettings &rates);
    bool isFirstPageOnly() const { return _firstPageCount.has_value(); }
    // Whether the filters are the defaults: no search text, every category, every status.
    bool filtersAreDefaults() const { return _query.isEmpty() && _category == kTodas && _status == kTodos; }

    // Replaces the catalogue (store order; shared, never changed here) and the rates its costs
    // are converted at; keeps the filters and applies them again (back to page 1). The same
    // products at the same rates are not worked through again: the filtered list stays as it is
    // and the table goes back to page 1.
    void setProducts(Productos productos, const PriceSettings &rates);
    void setProducts(std::vector<Producto> productos, const PriceSettings &rates);
    const ProductSnapshot &all() const { return *_shared; }
    const Productos &shared() const { return _shared; }
    const PriceSettings &rates() const { return _rates; }
    const Figures &figures() const { return _figures; }
    // Each distinct effective category once, in order of first appearance.
    const QStringList &categories() const { return _firstPageCount ? _firstPageCategories : _shared->categories(); }
    // Makes the texts a search scans (the first search with a text makes them otherwise), so
    // that the first keystroke does not wait for them.
    void prepareSearch() const { _shared->search(); }

    // The filters. Each setter applies them again and returns to page 1.
    void setQuery(const QString &text); // trimmed and lower-cased
    void setCategory(const QString &category);
    void setStatus(const QString &status);
    const QString &query() const { return _query; }
    const QString &category() const { return _category; }
    const QString &statusFilter() const { return _status; }
    // Recomputes the filtered list from the filters and returns to page 1.
    void applyFilters();

    // Positions in all() of the products that pass, in store order.
    const std::vector<int> &filtered() const { return _filtered; }
    size_t filteredCount() const { return _firstPageCount.value_or(_filtered.size()); }
    Producto filteredAt(size_t i) const { return all().producto(size_t(_filtered[i])); }

    // Paging over the filtered list, counted from 1.
    int currentPage() const { return _currentPage; }
    int pageCount() const;
    // Ignored unless 1 ≤ page ≤ pageCount().
    void setPage(int page);
    // The positions in filtered() of the current page's rows: [first, end).
    size_t pageFirst() const;
    size_t pageEnd() const;
    // "Mostrando s a e de n productos".
    QString footerText() const;
    // The page buttons to show: every page while there are few, otherwise the first, the last and
    // the current page with two on each side; 0 stands for a gap.
    std::vector<int> pageButtons() const;

    // The first product with this id, or none.
    std::optional<Producto> findById(const QString &id) const;

private:
    // What the filters compare: each product's status, worked out once per load; its category
    // and the search text through the snapshot (the lower-cased names and barcodes it keeps).
    Productos _shared = ProductSnapshot::of({});
    std::vector<Status> _statusOf;
    PriceSettings _rates;
    Figures _figures;

    QString _query;
    QString _category = kTodas;
    QString _status = kTodos;
    std::vector<int> _filtered;
    int _currentPage = 1;
    std::optional<size_t> _firstPageCount; // while only the first page is there (setFirstPage)
    QStringList _firstPageCategories;
};
