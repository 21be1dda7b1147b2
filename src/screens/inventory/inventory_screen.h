#pragma once

#include "core/observable_value.h"
#include "models/producto.h"
#include "screens/common/activatable_page.h"
#include "screens/common/app_services.h"
#include "screens/inventory/inventory_catalogue.h"
#include "services/database_service.h"

#include <QCoroTask>
#include <QTimer>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class BarcodeScannerListener;
class InventorySidebar;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class StockFiguresRow;
namespace UiKit {
class Dropdown;
}

// The inventory page (page 2): the owner's view of the catalogue. Two tabs: the catalogue with
// its figures over the whole stock, the filtered table eight rows to a page and the card of the
// selected product with its stock buttons; and the maintenance tools (emptying the local store,
// forcing a cloud sync).
//
// It reloads whenever the active-page value becomes 2 (never on its own without a value) and
// takes scanned codes only while it is the active page (always without a value). A stock change,
// a deletion or an emptying of the store ends with a reload; a failed one changes nothing on the
// page and is logged.
class InventoryScreen final : public ActivatablePage {
    Q_OBJECT
public:
    InventoryScreen(bool showSidebar, std::function<void()> onNavigateToSales,
                    ObservableValue<int> *activeIndexNotifier, RateServices &rates, SalesServices &sales,
                    DesktopServices &desktop, QWidget *parent = nullptr);
    ~InventoryScreen() override;

    // True only for a page shown on its own (the main layout passes false): a sidebar of its own
    // at the left edge.
    bool showSidebar;
    // Leads to the sales page: the standalone sidebar's "Punto de Venta" calls it (the main
    // layout's page, which has no sidebar, never does).
    std::function<void()> onNavigateToSales;

    // The page's catalogue and filters, as last loaded.
    const InventoryCatalogue &catalogue() const { return _catalogue; }

    // Brings the page up to the store, as an activation does (what the benchmark times).
    QCoro::Task<void> reload() { return _loadData(); }

    // The product rows built so far: a reload keeps the rows whose products did not change (nor
    // their selection, the rates or the bolívar rate) and builds only the others.
    int rowsBuilt() const { return _rowsBuilt; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void activated() override;
    void activeIndexChanged(int index) override;

private:
    // Takes the shared catalogue as the store holds it now (read again only where it changed),
    // keeps the selection (the fresh record) or selects the first, and applies the filters again
    // (back to page 1). Only what changed since the last load is drawn again: nothing when no
    // product changed, otherwise the rows of the changed products and the figures and filters
    // that moved with them.
    QCoro::Task<void> _loadData();
    // The first load while the shared catalogue is still to be read: the first page, its figures
    // and filters from a read of the few columns they need; the whole catalogue is taken once the
    // page has painted (the read ahead's slices first, so that input is served), or at once when
    // input comes before it (see eventFilter).
    QCoro::Task<void> _loadFirstPage();
    void _takeWholeCatalogueWhenRead();
    // Stores the product with its stock moved by `delta` (refused below 0); the page takes the
    // new stock only once the store accepted it.
    QCoro::Task<void> _adjustStock(Producto producto, int64_t delta);
    // Asks, then deletes the product (the store records the deletion for the cloud).
    QCoro::Task<void> _deleteProduct(Producto producto);
    // Empties the whole local store (no confirmation here: the tools' dialog asks).
    QCoro::Task<void> _clearAllData();
    // "Forzar Sincronización".
    QCoro::Task<void> _forceSync();
    // A code from the scanner: fills the searches, then selects its product or opens the editor.
    QCoro::Task<void> _onBarcodeScanned(QString code);
    // Opens the product editor for `product` or a new one, unless one is open.
    void _openProductDialog(std::optional<Producto> product, const QString &initialBarcode = QString());
    // The tools' confirmation of the emptying; completes when it has closed.
    QCoro::Task<void> _confirmClearAllData();
    void _showSessionInfoModal();

    QWidget *_buildUnifiedTab();
    QWidget *_buildCatalogueCard();
    QWidget *_buildProductRow(const Producto &p, bool selected);

    QCoro::Task<void> _loadTasaBcv();
    void _onFilterChanged();
    void _onSearchSettled();
    void _onKpiSearchChanged();
    void _onTabChanged(int index);
    void _select(std::optional<Producto> producto);

    // The keyboard in the table: Down from a search field enters the rows, Up and Down move the
    // selection (across pages; Up from the very first row goes back to the search), Enter opens
    // the selected product's editor.
    void _bindTableKeys();
    bool _enterRows();
    void _moveSelection(int step);
    void _editSelected();
    // Where the selected product stands in the filtered list, when it is on the page shown.
    std::optional<size_t> _selectedPosition() const;
    // The selected row shows that the rows have the keyboard; it is kept in view.
    void _markKeyboardRow();
    // Gives each row the keyboard's mark it should have; returns the row that has it, if any.
    QWidget *_syncKeyboardMarks();

    void _redraw();
    void _redrawKpis();
    void _redrawFilters();
    void _redrawTable();
    // The rows of the page shown (or the placeholder), built again only where they changed.
    void _redrawRows();
    void _redrawDetail();
    void _showSnackBar(const QString &text, Snackbar::Kind kind);
    // Runs `action` once the click being handled has ended: for buttons whose action redraws the
    // part of the page that holds them.
    void _afterClick(std::function<void()> action);

    RateServices &_rates;
    SalesServices &_sales;
    DesktopServices &_desktop;
    DatabaseService *_dbService;
    double _tasaBcv;
    InventoryCatalogue _catalogue;
    std::optional<Producto> _selectedProduct;
    bool _loaded = false;                        // the products were read once
    DatabaseService::ChangeMark<Producto> _seen; // where the products stood at the last load
    bool _searchAfterPaint = false;              // the search's texts are made once the page has painted
    bool _wholePending = false;                  // only the first page is there (_loadFirstPage)
    bool _waitingForTheWhole = false;            // told when the catalogue's read ahead ends

    // What is drawn, to draw again only what changed. A row of the page shown: the product it was
    // built from and whether it showed it selected.
    struct ShownRow {
        QWidget *widget = nullptr;
        QString id;
        std::optional<int64_t> localId;
        bool selected = false;
    };
    std::vector<ShownRow> _shownRows;
    QWidget *_noRows = nullptr; // the placeholder while no product passes the filters
    // The rows that show what is no longer so: every one, or those of these store ids.
    bool _allRowsStale = true;
    std::set<int64_t> _staleLocalIds;
    int _rowsBuilt = 0;
    int _pagerPage = -1; // the pager shown: its current page and page count
    int _pagerCount = -1;
    std::optional<InventoryCatalogue::Figures> _figuresShown;
    double _figuresTasa = 0;
    bool _detailBuilt = false;
    std::optional<Producto> _detailShown;
    double _detailTasa = 0;
    Subscription _tasaSubscription;

    BarcodeScannerListener *_scanner = nullptr;
    QTabBar *_tabController = nullptr;
    QStackedWidget *_tabs = nullptr;
    QLineEdit *_kpiSearchController = nullptr;
    QLineEdit *_searchController = nullptr;
    QTimer _searchDebounce;
    UiKit::Dropdown *_categoryBox = nullptr;
    UiKit::Dropdown *_statusBox = nullptr;
    QWidget *_chips = nullptr;
    QHBoxLayout *_chipsRow = nullptr;
    QStringList _chipCategories;
    StockFiguresRow *_figures = nullptr;
    QScrollArea *_catalogueScroll = nullptr;
    QWidget *_rows = nullptr;
    QMetaObject::Connection _focusFollow; // the rows' keyboard mark follows the focus
    QVBoxLayout *_rowsColumn = nullptr;
    QLabel *_footer = nullptr;
    QHBoxLayout *_pager = nullptr;
    QFrame *_detailHolder = nullptr;
    QWidget *_detail = nullptr;
    InventorySidebar *_sidebar = nullptr; // only on a page shown on its own
};
