/*
 * The inventory page widget. It owns an InventoryCatalogue and draws it as stock figures, category
 * chips and filters, an eight-row table with a pager, and a detail card for the selected product,
 * next to a tools tab. Products load on first show or activation. With default filters and no
 * shared catalogue read yet, _loadFirstPage fills a quick first page and installs an application
 * event filter; after the next paint, _takeWholeCatalogueWhenRead waits for the shared
 * ProductCatalogue, and _loadData then takes it whole. Store operations await the database and
 * then reload, checking through a QPointer that the page still exists.
 */
#include "screens/inventory/inventory_screen.h"

#include "screens/common/product_editor.h"
#include "screens/inventory/dialogs/clear_database_dialog.h"
#include "screens/inventory/dialogs/delete_product_dialog.h"
#include "screens/inventory/dialogs/session_info_dialog.h"
#include "screens/inventory/inventory_header.h"
#include "screens/inventory/inventory_kit.h"
#include "screens/inventory/inventory_sidebar.h"
#include "screens/inventory/product_detail_card.h"
#include "screens/inventory/product_table.h"
#include "screens/inventory/stock_figures_row.h"
#include "screens/inventory/tools_tab.h"
#include "services/database_service.h"
#include "services/product_catalogue.h"
#include "theme/app_theme.h"
#include "widgets/barcode_scanner_listener.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"
#include "widgets/scanner_hook.h"
#include "widgets/ui_kit.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using InventoryKit::iconOnlyButton;
using InventoryKit::invCard;
using InventoryKit::kindButton;
using InventoryKit::logFailure;
using InventoryKit::quoted;
using InventoryKit::tabFrame;
using UiKit::label;

namespace {
// Snackbars stay for 2 seconds. Each keystroke restarts a 180 ms single-shot timer, so the
// catalogue filters only once the text has been still that long.
constexpr int kMessageMs = 2000;
constexpr int kSearchDebounceMs = 180;
} // namespace

InventoryScreen::InventoryScreen(bool showSidebar, std::function<void()> onNavigateToSales,
                                 ObservableValue<int> *activeIndexNotifier, RateServices &rates, SalesServices &sales,
                                 DesktopServices &desktop, QWidget *parent)
    : ActivatablePage(Page::Inventory, activeIndexNotifier, parent), showSidebar(showSidebar),
      onNavigateToSales(std::move(onNavigateToSales)), _rates(rates), _sales(sales), _desktop(desktop),
      _dbService(sales.database), _tasaBcv(rates.tasa->value())
{
    setObjectName(QStringLiteral("inventoryScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(AppTheme::Sheets::inventoryPage());

    _searchDebounce.setSingleShot(true);
    _searchDebounce.setInterval(kSearchDebounceMs);
    connect(&_searchDebounce, &QTimer::timeout, this, [this] { _onSearchSettled(); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("inventoryContent"));
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (showSidebar) {
        // The callback may put another page in this one's place: it runs once the click has been
        // handled.
        _sidebar = new InventorySidebar(
            [this] {
                _afterClick([this] {
                    if (this->onNavigateToSales)
                        this->onNavigateToSales();
                });
            },
            content);
        row->addWidget(_sidebar);
    }
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new InventoryHeader({.tabChanged = [this](int index) { _onTabChanged(index); },
                                        .searchChanged = [this] { _onKpiSearchChanged(); },
                                        .showSession = [this] { _showSessionInfoModal(); }},
                                       content);
    // The header's tab bar and search field serve as the page's tab and header-search controls for
    // the key bindings and the scanner.
    _tabController = header->tabs();
    _kpiSearchController = header->searchField();
    column->addWidget(header);
    _tabs = new QStackedWidget(content);
    // Stack index 0 is the catalogue and 1 the tools, matching the header tabs, because
    // _onTabChanged forwards the tab index unchanged.
    _tabs->addWidget(_buildUnifiedTab());
    _tabs->addWidget(inventoryToolsTab([this] { _confirmClearAllData(); }, [this] { _forceSync(); }));
    column->addWidget(_tabs, 1);
    row->addLayout(column, 1);

    // content is not added to outer directly; it reaches the page through the widget hookScanner
    // returns. Scanning starts enabled only if this page is active, and activeIndexChanged
    // switches it later.
    _scanner = hookScanner(this, content, isActivePage(), [this](const QString &code) { _onBarcodeScanned(code); });
    outer->addWidget(_scanner);
    // Entering the page, or a dialog whose opener is gone, leaves the keyboard in the catalogue's
    // search (the header's while the tools are shown).
    DialogHost::setFocusScope(this, _searchController);
    // The bindings use _searchController and _rows, so they are made only after the catalogue tab
    // is built.
    _bindTableKeys();

    // Every visible row is rebuilt on the next table redraw. The stock figures and the detail card
    // compare the rate they last drew with, so they redraw here too.
    _tasaSubscription = _rates.tasa->addListener([this](const double &value) {
        _tasaBcv = value;
        _allRowsStale = true; // their bolívar prices
        _redrawKpis();
        _redrawTable();
        _redrawDetail();
    });
    // The first redraw shows an empty catalogue; the rate refresh is started without being
    // awaited.
    _redraw();
    _loadTasaBcv();
    // The products are read when the page first shows (or is activated), not before.
}

InventoryScreen::~InventoryScreen()
{
    // Removes the application-wide event filter that _loadFirstPage may have installed.
    qApp->removeEventFilter(this);
    // The children deleted after this body still move the focus; the page must not hear of it.
    disconnect(_focusFollow);
    // Drops every key binding this page registered in _bindTableKeys.
    KeyRouter::instance().unbindAll(this);
}

void InventoryScreen::showEvent(QShowEvent *event)
{
    ActivatablePage::showEvent(event);
    // Only the first show loads; after that, fresh data comes through activated().
    if (!_loaded)
        _loadData();
}

void InventoryScreen::paintEvent(QPaintEvent *event)
{
    ActivatablePage::paintEvent(event);
    // What the page needs beyond what it shows is taken after it is seen: the whole catalogue
    // after a first page, and a search's texts, before the first keystroke can ask for them.
    if (_wholePending) {
        // While a first page is shown, each paint schedules the wait for the whole catalogue;
        // _takeWholeCatalogueWhenRead ignores repeats through _waitingForTheWhole.
        QTimer::singleShot(0, this, [this] { _takeWholeCatalogueWhenRead(); });
        return;
    }
    if (!_searchAfterPaint)
        return;
    // Once per load: _loadData sets the flag, so the search texts are built one turn after the
    // first full paint.
    _searchAfterPaint = false;
    QTimer::singleShot(0, this, [this] { _catalogue.prepareSearch(); });
}

bool InventoryScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Input before the whole catalogue is there (the page has only its first page) waits for it:
    // a key or a press may ask for any product. Input while another page is shown does not. A
    // target that the load replaced gets nothing.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (_wholePending && isActivePage()) {
            const QPointer<QObject> target(watched);
            // _loaded is already true, so _loadData takes its full path. That path has no co_await
            // and runs to its end before this event goes on.
            _loadData();
            if (!target)
                return true;
        }
        break;
    default: break;
    }
    return ActivatablePage::eventFilter(watched, event);
}

void InventoryScreen::_takeWholeCatalogueWhenRead()
{
    // Does nothing once the full load is done or while a wait is already registered.
    if (!_wholePending || _waitingForTheWhole)
        return;
    ProductCatalogue &whole = *_sales.catalogue;
    // A background read starts only if the catalogue holds nothing and no read is running;
    // otherwise the running or finished read is waited on.
    if (!whole.holdsProducts() && !whole.isReadingInBackground())
        whole.readInBackground();
    // However the read ahead ends, the load takes the catalogue then: a read that failed is done
    // again at once, or the load reports why it cannot be.
    _waitingForTheWhole = true;
    whole.whenReadAheadEnds(this, [this] {
        _waitingForTheWhole = false;
        if (_wholePending)
            _loadData();
    });
}

// ---- activation and loads ----

void InventoryScreen::activated()
{
    _loadTasaBcv();
    // A first page just shown takes the whole catalogue, up to the store as it is then, once it
    // has painted.
    if (!_wholePending)
        _loadData();
}

// The scanner listens only while this page is the active one.
void InventoryScreen::activeIndexChanged(int) { _scanner->setScannerEnabled(isActivePage()); }

QCoro::Task<void> InventoryScreen::_loadTasaBcv()
{
    try {
        // A failed refresh is only logged; the page keeps its rate, and the tasa listener redraws
        // if a new one arrives.
        auto refreshing = _rates.fetchAndSaveTasa(false);
        co_await std::move(refreshing);
    } catch (...) {
        logFailure(QStringLiteral("Error al actualizar la tasa"));
    }
}

QCoro::Task<void> InventoryScreen::_loadData()
{
    // The quick first page is used only for the first load, with default filters (setFirstPage
    // needs them) and while the shared catalogue holds nothing; otherwise the whole catalogue is
    // taken.
    if (!_loaded && _catalogue.filtersAreDefaults() && !_sales.catalogue->holdsProducts()) {
        auto loading = _loadFirstPage();
        co_await std::move(loading);
        co_return;
    }
    try {
        // What changed since the last load, asked before the catalogue is brought up to now; the
        // shared catalogue reads only what changed since it last looked.
        DatabaseService::Changes<Producto> changes = _dbService->productosChangedSince(_seen);
        ProductCatalogue::Productos productos = _sales.catalogue->current();
        const PriceSettings rates = PriceSettings::read();
        std::optional<Producto> selected;
        // The selection is found again by positionOf in the new snapshot, falling back to the
        // first product; an empty catalogue leaves nothing selected.
        if (!productos->empty()) {
            std::optional<size_t> at;
            if (_selectedProduct)
                at = productos->positionOf(*_selectedProduct);
            selected = productos->producto(at.value_or(0));
        }
        _selectedProduct = std::move(selected);
        // A full change or new rates make every row stale; otherwise only rows whose local id
        // changed are rebuilt by _redrawRows.
        if (changes.everything || !(rates == _catalogue.rates()))
            _allRowsStale = true;
        else
            _staleLocalIds.insert(changes.localIds.begin(), changes.localIds.end());
        _catalogue.setProducts(std::move(productos), rates);
        // _seen moves forward only after a successful load, so after a failure the same changes
        // are asked for again.
        _seen = changes.mark;
        _loaded = true;
        // Leaving first-page mode removes the event filter that _loadFirstPage installed.
        if (std::exchange(_wholePending, false))
            qApp->removeEventFilter(this);
        _searchAfterPaint = true;
        _redraw();
    } catch (...) {
        logFailure(QStringLiteral("Error al cargar el inventario"));
    }
    co_return;
}

QCoro::Task<void> InventoryScreen::_loadFirstPage()
{
    try {
        const DatabaseService::Changes<Producto> changes = _dbService->productosChangedSince(_seen);
        const PriceSettings rates = PriceSettings::read();
        InventoryCatalogue::FirstPage first;
        QSet<QString> categories;
        // One pass over every product gives the count, the figures and the categories in order of
        // first appearance. Only then are the first eight products read.
        auto visiting = _dbService->forEachProductoStockFigure([&](const Producto &p) {
            ++first.count;
            InventoryCatalogue::addToFigures(first.figures, p.stockLocal, p.precioDolar, p.precioCompra, p.divisaCosto,
                                             rates);
            const QString categoria = p.effectiveCategoria();
            if (!categories.contains(categoria)) {
                categories.insert(categoria);
                first.categories << categoria;
            }
        });
        co_await std::move(visiting);
        auto reading = _dbService->getFirstProductos(InventoryCatalogue::kItemsPerPage);
        first.productos = co_await std::move(reading);
        // The first product is selected so the detail card has something to show.
        _selectedProduct = first.productos.empty() ? std::nullopt : std::optional<Producto>(first.productos.front());
        _allRowsStale = true;
        _catalogue.setFirstPage(std::move(first), rates);
        _seen = changes.mark;
        _loaded = true;
        // The filter is installed only once, even if a first page is loaded again.
        if (!std::exchange(_wholePending, true))
            qApp->installEventFilter(this);
        _redraw();
    } catch (...) {
        logFailure(QStringLiteral("Error al cargar el inventario"));
    }
}

// ---- filters and searches ----

void InventoryScreen::_onFilterChanged()
{
    // setQuery trims, lower-cases and refilters; only the table depends on the query.
    _catalogue.setQuery(_searchController->text());
    _redrawTable();
}

void InventoryScreen::_onSearchSettled()
{
    // A change that filters no differently (a blank, another case) is still a change of the
    // search: the table goes back to its first page without filtering again.
    if (_searchController->text().trimmed().toLower() == _catalogue.query()) {
        _catalogue.setPage(1);
        _redrawTable();
        return;
    }
    _onFilterChanged();
}

void InventoryScreen::_onKpiSearchChanged()
{
    // The header search is copied, lower-cased, into the catalogue search only on the catalogue
    // tab, so it goes through the same debounce.
    if (_tabController->currentIndex() == 0)
        _searchController->setText(_kpiSearchController->text().trimmed().toLower());
}

void InventoryScreen::_onTabChanged(int index)
{
    _tabs->setCurrentIndex(index);
    // If the header held text, clearing it fires searchChanged. When the new tab is the catalogue,
    // that also empties the catalogue search.
    _kpiSearchController->clear();
}

void InventoryScreen::_select(std::optional<Producto> producto)
{
    _selectedProduct = std::move(producto);
    _redrawTable();
    _redrawDetail();
}

// ---- the table by keys ----

void InventoryScreen::_bindTableKeys()
{
    auto &router = KeyRouter::instance();
    // The binding's result is _enterRows's, which is false when the key is not taken.
    for (QLineEdit *search : {_searchController, _kpiSearchController})
        router.bindIf(search, QKeyCombination(Qt::Key_Down), [this] { return _enterRows(); });
    router.bind(_rows, QKeyCombination(Qt::Key_Down), [this] { _moveSelection(1); });
    router.bind(_rows, QKeyCombination(Qt::Key_Up), [this] { _moveSelection(-1); });
    // The main Enter only, as on the sales page; the one that ended a scanned code is the code's.
    router.bindIf(_rows, QKeyCombination(Qt::Key_Return), [this] {
        if (_scanner->lastKeyEndedCode())
            return false;
        _editSelected();
        return true;
    });
    // Gaining or losing focus on the rows redraws the keyboard mark, which shows only while the
    // rows have focus.
    _focusFollow = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (old == _rows || now == _rows)
            _markKeyboardRow();
    });
}

std::optional<size_t> InventoryScreen::_selectedPosition() const
{
    if (!_selectedProduct)
        return std::nullopt;
    // Only the current page is searched, so a selected product on another page counts as not
    // shown. The result is a position in filtered().
    for (size_t i = _catalogue.pageFirst(); i < _catalogue.pageEnd(); ++i)
        if (_catalogue.filteredAt(i).id == _selectedProduct->id)
            return i;
    return std::nullopt;
}

bool InventoryScreen::_enterRows()
{
    // Only the catalogue tab, with at least one product passing, takes the key.
    if (_tabController->currentIndex() != 0 || _catalogue.filteredCount() == 0)
        return false;
    // The product shown in the card stays selected when its row is on the page; otherwise the
    // page's first row is.
    if (!_selectedPosition())
        _select(_catalogue.filteredAt(_catalogue.pageFirst()));
    _rows->setFocus(Qt::OtherFocusReason);
    return true;
}

void InventoryScreen::_moveSelection(int step)
{
    if (_catalogue.filteredCount() == 0)
        return;
    const std::optional<size_t> at = _selectedPosition();
    // With no selected row on this page, the first arrow press selects the page's first row
    // instead of moving.
    if (!at) {
        _select(_catalogue.filteredAt(_catalogue.pageFirst()));
        _markKeyboardRow();
        return;
    }
    // Up from the first filtered product gives the focus back to the search field.
    if (step < 0 && *at == 0) {
        _searchController->setFocus(Qt::OtherFocusReason);
        return;
    }
    const size_t next = step < 0 ? *at - 1 : *at + 1;
    if (next >= _catalogue.filteredCount())
        return;
    // Crossing a page edge turns the page. Down from position 7, the last row of page 1, gives 8,
    // which equals pageEnd, so page 2 is shown.
    if (next < _catalogue.pageFirst())
        _catalogue.setPage(_catalogue.currentPage() - 1);
    else if (next >= _catalogue.pageEnd())
        _catalogue.setPage(_catalogue.currentPage() + 1);
    _select(_catalogue.filteredAt(next));
    _markKeyboardRow();
}

void InventoryScreen::_editSelected()
{
    // Enter edits only when the selected product is on the current page.
    if (_selectedPosition())
        _openProductDialog(_selectedProduct);
}

QWidget *InventoryScreen::_syncKeyboardMarks()
{
    // keyFocus is written only where it changes; the unpolish and polish pair makes the style
    // sheet pick up the changed dynamic property.
    const bool focused = _rows->hasFocus();
    QWidget *marked = nullptr;
    for (const ShownRow &shown : _shownRows) {
        QWidget *row = shown.widget;
        const bool mark = focused && shown.selected;
        if (row->property("keyFocus").toBool() != mark) {
            row->setProperty("keyFocus", mark);
            row->style()->unpolish(row);
            row->style()->polish(row);
        }
        if (mark)
            marked = row;
    }
    return marked;
}

void InventoryScreen::_markKeyboardRow()
{
    // A QPointer, because the row may be rebuilt and deleted before the posted call runs.
    QPointer<QWidget> marked = _syncKeyboardMarks();
    if (!marked)
        return;
    // The rows lie below the fold of a small screen: the selected one is scrolled to, once the
    // rows just built are shown and laid out.
    QTimer::singleShot(0, marked, [this, marked] {
        // Pending layout requests are handled first, so the row has its final geometry before
        // ensureWidgetVisible scrolls to it with a 24-pixel vertical margin.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (marked)
            _catalogueScroll->ensureWidgetVisible(marked, 0, 24);
    });
}

// ---- catalogue tab ----

QWidget *InventoryScreen::_buildUnifiedTab()
{
    auto [scroll, content, column] = tabFrame();
    _catalogueScroll = scroll;
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    _figures = new StockFiguresRow;
    column->addLayout(_figures);

    auto *split = new QHBoxLayout;
    split->setSpacing(16);
    // Catalogue and detail share the width 7 to 3. The detail holder stays top-aligned and has its
    // own layout, which _redrawDetail fills.
    split->addWidget(_buildCatalogueCard(), 7);
    _detailHolder = new QFrame(content);
    auto *holder = new QVBoxLayout(_detailHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    split->addWidget(_detailHolder, 3);
    split->setAlignment(_detailHolder, Qt::AlignTop);
    column->addLayout(split);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget *InventoryScreen::_buildCatalogueCard()
{
    // Created without a parent; adding it to the split places it under the tab's content.
    QFrame *card = invCard(QStringLiteral("inventoryCatalogue"), nullptr);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(14);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(10);
    _searchController =
        UiKit::inputField(QStringLiteral("Buscar por nombre o código de barras..."), Icons::search, card);
    _searchController->setObjectName(QStringLiteral("inventorySearch"));
    // Filtering happens in _onSearchSettled once the debounce runs out.
    connect(_searchController, &QLineEdit::textChanged, this, [this] { _searchDebounce.start(); });
    tools->addWidget(_searchController, 1);
    _categoryBox = new UiKit::Dropdown(card);
    _categoryBox->setObjectName(QStringLiteral("inventoryCategory"));
    _categoryBox->setMinimumWidth(150);
    // activated fires only on a user's choice, not on setCurrentIndex. Redrawing the filters keeps
    // the chips' checks in step with the box.
    connect(_categoryBox, &QComboBox::activated, this, [this](int index) {
        _catalogue.setCategory(_categoryBox->itemText(index));
        _redrawFilters();
        _redrawTable();
    });
    tools->addWidget(_categoryBox);
    _statusBox = new UiKit::Dropdown(card);
    _statusBox->setObjectName(QStringLiteral("inventoryStatus"));
    _statusBox->setMinimumWidth(140);
    // These texts are the statusText values that applyFilters compares with, plus kTodos for no
    // filter.
    _statusBox->addItems({InventoryCatalogue::kTodos, InventoryCatalogue::kDisponible, InventoryCatalogue::kStockBajo,
                          InventoryCatalogue::kAgotado});
    connect(_statusBox, &QComboBox::activated, this, [this](int index) {
        _catalogue.setStatus(_statusBox->itemText(index));
        _redrawTable();
    });
    tools->addWidget(_statusBox);
    auto *add = kindButton(QStringLiteral("Nuevo producto"), "primary", QStringLiteral("inventoryNewProduct"), card);
    add->setIcon(QIcon(UiKit::icon(Icons::add, Colors::surface, 18, card)));
    connect(add, &QPushButton::clicked, this, [this] { _openProductDialog(std::nullopt); });
    tools->addWidget(add);
    column->addLayout(tools);

    auto *chipScroll = new QScrollArea(card);
    chipScroll->setObjectName(QStringLiteral("inventoryChipScroll"));
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(46);
    _chips = new QWidget;
    _chips->setObjectName(QStringLiteral("inventoryChips"));
    _chipsRow = new QHBoxLayout(_chips);
    _chipsRow->setContentsMargins(0, 4, 0, 4);
    _chipsRow->setSpacing(8);
    chipScroll->setWidget(_chips);
    column->addWidget(chipScroll);
    _chips = chipScroll; // shown only while the catalogue holds products

    column->addLayout(ProductTable::header(card));
    column->addWidget(UiKit::divider(card));

    _rows = new QWidget(card);
    _rows->setObjectName(QStringLiteral("inventoryRows"));
    // One Tab stop for the rows; the arrows move the selection within them.
    _rows->setFocusPolicy(Qt::StrongFocus);
    UiKit::markKeyboardRows(_rows);
    _rowsColumn = new QVBoxLayout(_rows);
    _rowsColumn->setContentsMargins(0, 0, 0, 0);
    _rowsColumn->setSpacing(0);
    column->addWidget(_rows);

    column->addWidget(UiKit::divider(card));
    auto *footer = new QHBoxLayout;
    _footer = label(QString(), 13, 500, Colors::caption, card);
    _footer->setObjectName(QStringLiteral("inventoryFooter"));
    footer->addWidget(_footer, 1);
    _pager = new QHBoxLayout;
    _pager->setSpacing(6);
    footer->addLayout(_pager);
    column->addLayout(footer);
    return card;
}

QWidget *InventoryScreen::_buildProductRow(const Producto &p, bool selected)
{
    ++_rowsBuilt;
    // keyFocus is set at build time too, so a rebuilt row already shows the mark.
    const ProductTable::RowLook look{.rates = _catalogue.rates(),
                                     .tasaBcv = _tasaBcv,
                                     .selected = selected,
                                     .keyFocus = selected && _rows->hasFocus()};
    ProductTable::RowActions actions;
    // The actions carry the id and look the product up again when pressed, so they act on the
    // catalogue's current copy, not the one the row was built from.
    actions.select = [this](const QString &id) {
        if (auto found = _catalogue.findById(id))
            _select(std::move(found));
    };
    actions.edit = [this](const QString &id) {
        if (auto found = _catalogue.findById(id))
            _openProductDialog(std::move(found));
    };
    actions.remove = [this](const QString &id) {
        if (auto found = _catalogue.findById(id))
            _deleteProduct(*found);
    };
    return ProductTable::productRow(p, look, actions, _rows);
}

// ---- redraws ----

void InventoryScreen::_redraw()
{
    _redrawKpis();
    _redrawFilters();
    _redrawTable();
    _redrawDetail();
}

void InventoryScreen::_redrawKpis()
{
    // The figures row is redrawn only when the figures or the rate changed.
    if (_figuresShown == _catalogue.figures() && _figuresTasa == _tasaBcv)
        return;
    _figuresShown = _catalogue.figures();
    _figuresTasa = _tasaBcv;
    _figures->redraw(_catalogue.figures(), _tasaBcv);
}

void InventoryScreen::_redrawFilters()
{
    QStringList entries{InventoryCatalogue::kTodas};
    entries << _catalogue.categories();
    // The category box and chips are rebuilt only when the list changed; the current choice is
    // synced every time.
    const bool newEntries = entries != _chipCategories;
    {
        const QSignalBlocker blocker(_categoryBox);
        if (newEntries) {
            _categoryBox->clear();
            _categoryBox->addItems(entries);
        }
        // indexOf gives -1 for a category no longer listed, which leaves the box with no current
        // item.
        _categoryBox->setCurrentIndex(int(entries.indexOf(_catalogue.category())));
    }
    {
        const QSignalBlocker blocker(_statusBox);
        _statusBox->setCurrentIndex(_statusBox->findText(_catalogue.statusFilter()));
    }

    _chips->setVisible(!_catalogue.all().empty());
    if (newEntries) {
        _chipCategories = entries;
        UiKit::clearLayout(_chipsRow, UiKit::Removal::now);
        QWidget *holder = _chipsRow->parentWidget();
        for (const QString &category : entries) {
            auto *chip = new QPushButton(category, holder);
            chip->setProperty("invChip", true);
            chip->setObjectName(QStringLiteral("inventoryChip"));
            chip->setCheckable(true);
            chip->setAutoDefault(false);
            chip->setCursor(Qt::PointingHandCursor);
            connect(chip, &QPushButton::clicked, this, [this, chip, category] {
                // Deselecting the selected chip does nothing.
                if (_catalogue.category() == category) {
                    chip->setChecked(true);
                    return;
                }
                _catalogue.setCategory(category);
                _redrawFilters();
                _redrawTable();
            });
            _chipsRow->addWidget(chip);
        }
        _chipsRow->addStretch(1);
    }
    // The stretch has no widget and is skipped by the cast. A click toggles a checkable chip
    // before its handler runs, so the check is set again from the text.
    for (int i = 0; i < _chipsRow->count(); ++i)
        if (auto *chip = qobject_cast<QPushButton *>(_chipsRow->itemAt(i)->widget()))
            chip->setChecked(chip->text() == _catalogue.category());
}

void InventoryScreen::_redrawRows()
{
    // A row stays while it shows the same product, unchanged, with the same selection; the others
    // are built anew, and the rows end up in the page's order.
    const auto stale = [this](const std::optional<int64_t> &localId) {
        // A product with no local id is stale only when every row is.
        return _allRowsStale || (localId && _staleLocalIds.count(*localId));
    };
    std::vector<ShownRow> next;
    bool built = false;
    for (size_t i = _catalogue.pageFirst(); i < _catalogue.pageEnd(); ++i) {
        Producto p = _catalogue.filteredAt(i);
        const bool selected = _selectedProduct && _selectedProduct->id == p.id;
        // A matching row is taken out with exchange, leaving an empty ShownRow, so it is neither
        // reused twice nor deleted below.
        const auto kept = std::find_if(_shownRows.begin(), _shownRows.end(), [&](const ShownRow &row) {
            return row.widget && row.id == p.id && row.localId == p.localId && row.selected == selected;
        });
        if (kept != _shownRows.end() && !stale(p.localId)) {
            next.push_back(std::exchange(*kept, ShownRow{}));
            continue;
        }
        QWidget *row = _buildProductRow(p, selected);
        next.push_back({.widget = row, .id = std::move(p.id), .localId = p.localId, .selected = selected});
        built = true;
    }
    // The marks are spent once the visible page is redrawn; rows of other pages are not kept, so
    // they are built fresh when shown.
    _allRowsStale = false;
    _staleLocalIds.clear();

    bool moved = built;
    // Rows not carried over are deleted, and any deletion means the layout must be redone.
    for (const ShownRow &row : _shownRows)
        if (row.widget) {
            delete row.widget;
            moved = true;
        }
    _shownRows = std::move(next);
    const bool none = _shownRows.empty();
    // Nothing built, nothing deleted and the empty notice unchanged: the layout already shows the
    // right rows.
    if (!moved && none == (_noRows != nullptr))
        return;

    // Only the layout items are deleted; the kept row widgets are added again below in page order.
    while (QLayoutItem *item = _rowsColumn->takeAt(0))
        delete item;
    delete std::exchange(_noRows, nullptr);
    if (none) {
        auto *empty = label(QStringLiteral("No se encontraron productos."), 14, 500, Colors::caption, _rows);
        empty->setObjectName(QStringLiteral("inventoryEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(120);
        _rowsColumn->addWidget(empty);
        _noRows = empty;
    }
    // The rows' order among the children is the page's order too, as when they are all built anew.
    for (const ShownRow &row : _shownRows) {
        _rowsColumn->addWidget(row.widget);
        row.widget->raise();
    }
    _syncKeyboardMarks();
    ProductTable::fitColumns(_rows->parentWidget());
}

void InventoryScreen::_redrawTable()
{
    _redrawRows();
    _footer->setText(_catalogue.footerText());

    const int current = _catalogue.currentPage();
    const int count = _catalogue.pageCount();
    // The pager is rebuilt only when the page or the page count changes; the rows and the footer
    // are redrawn every time.
    if (current == _pagerPage && count == _pagerCount)
        return;
    _pagerPage = current;
    _pagerCount = count;
    UiKit::clearLayout(_pager, UiKit::Removal::now);
    QWidget *owner = _footer->parentWidget();
    auto *previous = iconOnlyButton(Icons::chevronLeft, Colors::body, QStringLiteral("pagerPrevious"), owner);
    previous->setEnabled(current >= 2);
    // Page changes run after the click, so the button that was pressed is not deleted while its
    // click is still being handled.
    connect(previous, &QPushButton::clicked, this, [this] {
        _afterClick([this] {
            _catalogue.setPage(_catalogue.currentPage() - 1);
            _redrawTable();
        });
    });
    _pager->addWidget(previous);
    for (const int k : _catalogue.pageButtons()) {
        // A 0 from pageButtons marks a gap, shown as an ellipsis.
        if (k == 0) {
            _pager->addWidget(label(QStringLiteral("…"), 13, 700, Colors::caption, owner));
            continue;
        }
        auto *b = new QPushButton(QString::number(k), owner);
        b->setObjectName(QStringLiteral("pagerPage"));
        b->setProperty("invPage", true);
        b->setCheckable(true);
        b->setChecked(k == current);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, [this, k] {
            _afterClick([this, k] {
                _catalogue.setPage(k);
                _redrawTable();
            });
        });
        _pager->addWidget(b);
    }
    auto *next = iconOnlyButton(Icons::chevronRight, Colors::body, QStringLiteral("pagerNext"), owner);
    // Next is disabled on the last page, and also when there are no pages (1 < 0 is false).
    next->setEnabled(current < count);
    connect(next, &QPushButton::clicked, this, [this] {
        _afterClick([this] {
            _catalogue.setPage(_catalogue.currentPage() + 1);
            _redrawTable();
        });
    });
    _pager->addWidget(next);
}

void InventoryScreen::_redrawDetail()
{
    // The card is rebuilt only when the selected product or the rate changed; the optionals are
    // compared by the products they hold.
    if (_detailBuilt && _detailShown == _selectedProduct && _detailTasa == _tasaBcv)
        return;
    _detailBuilt = true;
    _detailShown = _selectedProduct;
    _detailTasa = _tasaBcv;
    // On the first build _detail is null and the delete does nothing.
    delete _detail;
    // The card's buttons act on the product selected when they are pressed; those that redraw
    // the card run once the click has been handled.
    ProductDetailActions actions;
    actions.close = [this] { _afterClick([this] { _select(std::nullopt); }); };
    actions.adjustStock = [this](int64_t delta) {
        _afterClick([this, delta] {
            if (_selectedProduct)
                _adjustStock(*_selectedProduct, delta);
        });
    };
    // Edit and remove only open a dialog, so they are not deferred.
    actions.edit = [this] {
        if (_selectedProduct)
            _openProductDialog(_selectedProduct);
    };
    actions.remove = [this] {
        if (_selectedProduct)
            _deleteProduct(*_selectedProduct);
    };
    _detail = productDetailCard(_selectedProduct, _tasaBcv, actions, _detailHolder);
    _detailHolder->layout()->addWidget(_detail);
}

// ---- operations on one product ----

QCoro::Task<void> InventoryScreen::_adjustStock(Producto producto, int64_t delta)
{
    // A result below zero is refused before the store is touched: stock 2 with delta −3 gives −1.
    const int64_t target = producto.stockLocal + delta;
    if (target < 0) {
        _showSnackBar(QStringLiteral("El stock no puede ser menor a 0."), Snackbar::Kind::Warning);
        co_return;
    }
    QPointer<InventoryScreen> self(this);
    // The page's record changes only through the reload after the store accepted the copy.
    Producto changed = producto;
    changed.stockLocal = target;
    try {
        auto storing = _dbService->saveProducto(changed);
        co_await std::move(storing);
    } catch (...) {
        logFailure(QStringLiteral("Error al ajustar el stock"));
        co_return;
    }
    // The page may be gone after the save; then neither the reload nor the message runs.
    if (!self)
        co_return;
    auto loading = _loadData();
    co_await std::move(loading);
    if (self)
        _showSnackBar(QStringLiteral("Stock de ") + quoted(producto.nombre) + QStringLiteral(" ajustado a ") +
                          QString::number(target) + QStringLiteral("."),
                      Snackbar::Kind::Confirmation);
}

QCoro::Task<void> InventoryScreen::_deleteProduct(Producto producto)
{
    QPointer<InventoryScreen> self(this);
    auto asking = askDeleteProduct(producto.nombre);
    const bool confirmed = co_await std::move(asking);
    // Nothing is deleted when the user cancels, when the page is gone, or when the product has no
    // local id.
    if (!confirmed || !self || !producto.localId)
        co_return;
    try {
        auto deleting = _dbService->deleteProducto(*producto.localId);
        co_await std::move(deleting);
    } catch (...) {
        logFailure(QStringLiteral("Error al eliminar el producto"));
        co_return;
    }
    if (!self)
        co_return;
    _showSnackBar(QStringLiteral("Producto ") + quoted(producto.nombre) + QStringLiteral(" eliminado."),
                  Snackbar::Kind::Error);
    // The selection is cleared before the reload, so _loadData does not look for the deleted
    // product and selects the first one instead.
    if (_selectedProduct && _selectedProduct->id == producto.id)
        _selectedProduct.reset();
    auto loading = _loadData();
    co_await std::move(loading);
}

void InventoryScreen::_openProductDialog(std::optional<Producto> product, const QString &initialBarcode)
{
    // Only one product dialog at a time; a second request is dropped.
    if (ProductDialogWidget::isOpen())
        return;
    QPointer<InventoryScreen> self(this);
    ProductDialogWidget::Params params;
    // The dialog gets its own copy of the product; null means a new product.
    params.product = product ? std::make_shared<Producto>(*product) : nullptr;
    params.initialBarcode = initialBarcode;
    params.databaseService = _dbService;
    // onSaved holds a QPointer, so a save made after the page is gone reloads nothing.
    params.onSaved = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto loading = self->_loadData();
        co_await std::move(loading);
    };
    params.showMessage = _desktop.showMessage;
    ProductDialogWidget::open(std::move(params));
}

// ---- scanned codes ----

QCoro::Task<void> InventoryScreen::_onBarcodeScanned(QString code)
{
    if (ProductDialogWidget::isOpen())
        co_return;
    // The code goes into both search fields, and the catalogue filter is applied at once instead
    // of after the debounce.
    _kpiSearchController->setText(code);
    _searchController->setText(code);
    _searchDebounce.stop();
    _onFilterChanged();
    QPointer<InventoryScreen> self(this);
    try {
        // The store is asked directly, so a code is found even while only a first page is loaded.
        auto lookup = _dbService->getProductoByCodigoBarras(code);
        const std::optional<Producto> producto = co_await std::move(lookup);
        if (!self)
            co_return;
        // An unknown code opens a new-product dialog with the code already filled in.
        if (!producto) {
            _showSnackBar(QStringLiteral("Código no registrado: ") + code + QStringLiteral(". Abriendo registro..."),
                          Snackbar::Kind::WarningAccent);
            _openProductDialog(std::nullopt, code);
            co_return;
        }
        _showSnackBar(QStringLiteral("Producto encontrado: ") + producto->nombre, Snackbar::Kind::Confirmation);
        _select(producto);
    } catch (...) {
        logFailure(QStringLiteral("Error al buscar el código"));
    }
}

// ---- tools ----

QCoro::Task<void> InventoryScreen::_confirmClearAllData()
{
    QPointer<InventoryScreen> self(this);
    // If counting fails, unsynced keeps its default values and the dialog is still shown.
    UnsyncedRecords unsynced;
    try {
        auto countingVentas = _dbService->countUnsyncedVentas();
        const int64_t ventas = co_await std::move(countingVentas);
        auto countingProductos = _dbService->countUnsyncedProductos();
        const int64_t productos = co_await std::move(countingProductos);
        auto countingEliminados = _dbService->countUnsyncedProductoEliminados();
        const int64_t eliminados = co_await std::move(countingEliminados);
        unsynced = {.ventas = ventas, .productos = productos, .eliminados = eliminados};
    } catch (...) {
        logFailure(QStringLiteral("Error al contar los registros sin sincronizar"));
    }
    if (!self)
        co_return;
    auto asking = askClearDatabase(unsynced);
    const bool confirmed = co_await std::move(asking);
    if (confirmed && self)
        _clearAllData();
}

QCoro::Task<void> InventoryScreen::_clearAllData()
{
    QPointer<InventoryScreen> self(this);
    // The pending count is refreshed in the same try, so a failed clear skips it.
    try {
        auto clearing = _dbService->clearDatabase();
        co_await std::move(clearing);
        auto counting = _sales.updatePendingCount();
        co_await std::move(counting);
    } catch (...) {
        logFailure(QStringLiteral("Error al vaciar la base de datos"));
        co_return;
    }
    if (!self)
        co_return;
    // The selection is dropped first, so the reload starts at the first product.
    _select(std::nullopt);
    auto loading = _loadData();
    co_await std::move(loading);
    if (self)
        _showSnackBar(QStringLiteral("Base de datos local formateada completamente."), Snackbar::Kind::Error);
}

QCoro::Task<void> InventoryScreen::_forceSync()
{
    QPointer<InventoryScreen> self(this);
    // The message shows at once; a failed sync is logged and the page reloads anyway.
    _showSnackBar(QStringLiteral("Forzando sincronización de catálogo y ventas..."), Snackbar::Kind::Confirmation);
    try {
        auto syncing = _sales.syncPendingVentas();
        co_await std::move(syncing);
    } catch (...) {
        logFailure(QStringLiteral("Error al sincronizar"));
    }
    if (!self)
        co_return;
    auto loading = _loadData();
    co_await std::move(loading);
}

// ---- session dialog ----

void InventoryScreen::_showSessionInfoModal() { showInventorySessionInfo(); }

// ---- messages ----

void InventoryScreen::_afterClick(std::function<void()> action) { QTimer::singleShot(0, this, std::move(action)); }

void InventoryScreen::_showSnackBar(const QString &text, Snackbar::Kind kind)
{
    _desktop.showMessage(this, text, kind, kMessageMs);
}
