#include "screens/inventory/inventory_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/inventory/product_editor.h"
#include "services/database_service.h"
#include "services/product_catalogue.h"
#include "theme/app_theme.h"
#include "utils/display_text.h"
#include "utils/number_text.h"
#include "widgets/barcode_scanner_listener.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/figure_card.h"
#include "widgets/key_router.h"
#include "widgets/scanner_hook.h"
#include "widgets/tap_frame.h"
#include "widgets/ui_kit.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <memory>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

namespace {
constexpr int kInventoryPage = 2;
constexpr int kMessageMs = 2000;
constexpr int kSearchDebounceMs = 180;
constexpr int kConfirmYes = 1;

using DisplayText::money;

QString whole(double value)
{
    return NumberText::fixed(value, 0);
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

void logFailure(const QString &action)
{
    Log::line(action + QStringLiteral(": ") + errorText(std::current_exception()));
}

QPushButton *kindButton(const QString &text, const char *kind, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setProperty("invKind", QString::fromLatin1(kind));
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton *iconOnlyButton(char16_t icon, QRgb color, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setProperty("invIcon", true);
    b->setObjectName(name);
    b->setIcon(QIcon(UiKit::icon(icon, color, 20, parent)));
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QFrame *invCard(const QString &name, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setProperty("invCard", true);
    f->setAttribute(Qt::WA_StyledBackground);
    return f;
}

QRgb marginColor(double m)
{
    if (m > 30)
        return Colors::primary;
    if (m > 15)
        return Colors::amber;
    return Colors::error;
}

QRgb statusColor(InventoryCatalogue::Status s)
{
    switch (s) {
    case InventoryCatalogue::Status::agotado:
        return Colors::error;
    case InventoryCatalogue::Status::disponible:
        return Colors::primary;
    case InventoryCatalogue::Status::stockBajo:
        break;
    }
    return Colors::deepAmber;
}

// The table's columns after the image: caption and share of the free width. The first three
// hold names, which give way (cut with an ellipsis; the product's name on two lines); the others
// hold figures, which never do.
struct TableColumn {
    const char *caption;
    int share;
};
constexpr TableColumn kColumns[] = {{"Producto", 3}, {"Código barras", 2}, {"Categoría", 2}, {"Costo", 1},
                                    {"Precio", 2},   {"Margen", 1},        {"Stock", 2},     {"Estado", 2}};
constexpr int kImageWidth = 44;
constexpr int kImageGap = 16;
constexpr int kActionsWidth = 80;

// A cell of a table row (or of its header): its share of the free width, at least what
// fitColumns gives its column.
void addCell(QHBoxLayout *row, QWidget *cell, int column)
{
    QSizePolicy policy = cell->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    policy.setHorizontalStretch(kColumns[column].share);
    cell->setSizePolicy(policy);
    cell->setProperty("invColumn", column);
    row->addWidget(cell, kColumns[column].share);
}

// Gives every cell of a column the same least width: the widest figure (or header word) of the
// column as shown, so that the header and the rows keep one set of columns and figures are
// never cut.
void fitColumns(QWidget *table)
{
    constexpr int n = int(std::size(kColumns));
    int least[n] = {};
    const QList<QWidget *> cells = table->findChildren<QWidget *>();
    for (QWidget *cell : cells) {
        const QVariant column = cell->property("invColumn");
        if (column.isValid())
            least[column.toInt()] = std::max(least[column.toInt()], cell->minimumSizeHint().width());
    }
    for (QWidget *cell : cells) {
        const QVariant column = cell->property("invColumn");
        if (column.isValid() && cell->minimumWidth() != least[column.toInt()])
            cell->setMinimumWidth(least[column.toInt()]);
    }
}

// A tab's frame: a borderless scroll area around its content column.
struct TabFrame {
    QScrollArea *scroll;
    QWidget *content;
    QVBoxLayout *column;
};
TabFrame tabFrame()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("inventoryTabContent"));
    return {scroll, content, new QVBoxLayout(content)};
}

QWidget *fixedCell(QWidget *cell, int width)
{
    cell->setFixedWidth(width);
    return cell;
}
} // namespace

InventoryScreen::InventoryScreen(bool showSidebar, std::function<void()> onNavigateToSales,
                                 ObservableValue<int> *activeIndexNotifier, RateServices &rates, SalesServices &sales,
                                 DesktopServices &desktop, QWidget *parent)
    : ActivatablePage(kInventoryPage, activeIndexNotifier, parent), showSidebar(showSidebar),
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
    if (showSidebar)
        row->addWidget(_sidebar = _buildSidebar());
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    _tabs = new QStackedWidget(content);
    _tabs->addWidget(_buildUnifiedTab());
    _tabs->addWidget(_buildToolsTab());
    column->addWidget(_tabs, 1);
    row->addLayout(column, 1);

    _scanner = hookScanner(this, content, isActivePage(), [this](const QString &code) { _onBarcodeScanned(code); });
    outer->addWidget(_scanner);
    // Entering the page, or a dialog whose opener is gone, leaves the keyboard in the catalogue's
    // search (the header's while the tools are shown).
    DialogHost::setFocusScope(this, _searchController);
    _bindTableKeys();

    _tasaSubscription = _rates.tasa->addListener([this](const double &value) {
        _tasaBcv = value;
        _redrawKpis();
        _redrawTable();
        _redrawDetail();
    });
    _redraw();
    _loadTasaBcv();
    // The products are read when the page first shows (or is activated), not before.
}

InventoryScreen::~InventoryScreen()
{
    KeyRouter::instance().unbindAll(this);
}

void InventoryScreen::showEvent(QShowEvent *event)
{
    ActivatablePage::showEvent(event);
    if (!_loaded)
        _loadData();
}

// ---- activation and loads ----

void InventoryScreen::activated()
{
    _loadTasaBcv();
    _loadData();
}

void InventoryScreen::activeIndexChanged(int)
{
    _scanner->setScannerEnabled(isActivePage());
}

QCoro::Task<void> InventoryScreen::_loadTasaBcv()
{
    try {
        auto refreshing = _rates.fetchAndSaveTasa(false);
        co_await std::move(refreshing);
    } catch (...) {
        logFailure(QStringLiteral("Error al actualizar la tasa"));
    }
}

QCoro::Task<void> InventoryScreen::_loadData()
{
    try {
        // The shared catalogue reads only what changed since it last looked.
        ProductCatalogue::Productos productos = _sales.catalogue->current();
        const PriceSettings rates = PriceSettings::read();
        std::optional<Producto> selected;
        if (!productos->empty()) {
            std::optional<size_t> at;
            if (_selectedProduct)
                at = productos->positionOf(*_selectedProduct);
            selected = productos->producto(at.value_or(0));
        }
        _selectedProduct = std::move(selected);
        _catalogue.setProducts(std::move(productos), rates);
        _loaded = true;
        _redraw();
    } catch (...) {
        logFailure(QStringLiteral("Error al cargar el inventario"));
    }
    co_return;
}

// ---- filters and searches ----

void InventoryScreen::_onFilterChanged()
{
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
    if (_tabController->currentIndex() == 0)
        _searchController->setText(_kpiSearchController->text().trimmed().toLower());
}

void InventoryScreen::_onTabChanged(int index)
{
    _tabs->setCurrentIndex(index);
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
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (old == _rows || now == _rows)
            _markKeyboardRow();
    });
}

std::optional<size_t> InventoryScreen::_selectedPosition() const
{
    if (!_selectedProduct)
        return std::nullopt;
    for (size_t i = _catalogue.pageFirst(); i < _catalogue.pageEnd(); ++i)
        if (_catalogue.filteredAt(i).id == _selectedProduct->id)
            return i;
    return std::nullopt;
}

bool InventoryScreen::_enterRows()
{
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
    if (!at) {
        _select(_catalogue.filteredAt(_catalogue.pageFirst()));
        _markKeyboardRow();
        return;
    }
    if (step < 0 && *at == 0) {
        _searchController->setFocus(Qt::OtherFocusReason);
        return;
    }
    const size_t next = step < 0 ? *at - 1 : *at + 1;
    if (next >= _catalogue.filteredCount())
        return;
    if (next < _catalogue.pageFirst())
        _catalogue.setPage(_catalogue.currentPage() - 1);
    else if (next >= _catalogue.pageEnd())
        _catalogue.setPage(_catalogue.currentPage() + 1);
    _select(_catalogue.filteredAt(next));
    _markKeyboardRow();
}

void InventoryScreen::_editSelected()
{
    if (_selectedPosition())
        _openProductDialog(_selectedProduct);
}

void InventoryScreen::_markKeyboardRow()
{
    const bool focused = _rows->hasFocus();
    QPointer<QWidget> marked;
    for (QWidget *row : _rows->findChildren<QWidget *>(QStringLiteral("inventoryRow"), Qt::FindDirectChildrenOnly)) {
        const bool mark = focused && row->property("selected").toBool();
        if (row->property("keyFocus").toBool() != mark) {
            row->setProperty("keyFocus", mark);
            row->style()->unpolish(row);
            row->style()->polish(row);
        }
        if (mark)
            marked = row;
    }
    if (!marked)
        return;
    // The rows lie below the fold of a small screen: the selected one is scrolled to, once the
    // rows just built are shown and laid out.
    QTimer::singleShot(0, marked, [this, marked] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (marked)
            _catalogueScroll->ensureWidgetVisible(marked, 0, 24);
    });
}

// ---- header ----

QWidget *InventoryScreen::_buildHeader()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("inventoryHeader"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(70);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(16);
    row->addWidget(UiKit::iconLabel(Icons::inventory, 24, Colors::primary, bar));
    // The tabs show whole; the title gives way where the header is short.
    QLabel *title = UiKit::elidedLabel(QStringLiteral("Gestión de Inventario"), 18, 800, Colors::heading, bar);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(title);

    _tabController = new QTabBar(bar);
    _tabController->setObjectName(QStringLiteral("inventoryTabs"));
    _tabController->addTab(QStringLiteral("Inventario y Catálogo"));
    _tabController->addTab(QStringLiteral("Herramientas"));
    _tabController->setDrawBase(false);
    _tabController->setExpanding(false);
    _tabController->setUsesScrollButtons(false);
    connect(_tabController, &QTabBar::currentChanged, this, [this](int index) { _onTabChanged(index); });
    row->addWidget(_tabController, 1);

    _kpiSearchController = UiKit::inputField(QStringLiteral("Buscar..."), Icons::search, bar);
    _kpiSearchController->setObjectName(QStringLiteral("inventoryHeaderSearch"));
    _kpiSearchController->setFixedWidth(250);
    connect(_kpiSearchController, &QLineEdit::textChanged, this, [this] { _onKpiSearchChanged(); });
    row->addWidget(_kpiSearchController);

    auto *chip = new QPushButton(bar);
    chip->setObjectName(QStringLiteral("inventoryUserChip"));
    chip->setAutoDefault(false);
    chip->setCursor(Qt::PointingHandCursor);
    auto *chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(6, 2, 8, 2);
    chipRow->setSpacing(8);
    auto *badge = label(QStringLiteral("AD"), 12, 800, Colors::primary, chip);
    badge->setProperty("invAvatar", true);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(30, 30);
    badge->setStyleSheet(AppTheme::Sheets::fill(Colors::primaryLight, 15));
    chipRow->addWidget(badge);
    chipRow->addWidget(label(QStringLiteral("Administrador"), 13, 600, Colors::heading, chip));
    chipRow->addWidget(UiKit::iconLabel(Icons::keyboardArrowDown, 18, Colors::caption, chip));
    chip->setFixedHeight(40);
    chip->setMinimumWidth(196);
    connect(chip, &QPushButton::clicked, this, [this] { _showSessionInfoModal(); });
    row->addWidget(chip);
    return bar;
}

// ---- catalogue tab ----

FigureCard *InventoryScreen::_buildKpiCard(const QString &title, char16_t icon, QRgb color, const QString &name)
{
    auto *card = new FigureCard(title, icon, color,
                                {.badgePlace = FigureCard::BadgePlace::top,
                                 .margins = {20, 18, 20, 18},
                                 .spacing = 6,
                                 .value = {22, 800, Colors::heading},
                                 .subtitle = {12, 700, color},
                                 .elidedSubtitle = true,
                                 .badgeSize = 40});
    card->setObjectName(name);
    card->setProperty("invCard", true);
    card->setAttribute(Qt::WA_StyledBackground);
    card->valueLabel()->setObjectName(name + QStringLiteral("Value"));
    card->subtitleLabel()->setObjectName(name + QStringLiteral("Subtitle"));
    return card;
}

QWidget *InventoryScreen::_buildUnifiedTab()
{
    auto [scroll, content, column] = tabFrame();
    _catalogueScroll = scroll;
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto *kpis = new QHBoxLayout;
    kpis->setSpacing(16);
    _kpiValuation = _buildKpiCard(QStringLiteral("Valoración Stock (Costo / Venta)"), Icons::money, Colors::primary,
                                  QStringLiteral("kpiValuation"));
    _kpiAlerta = _buildKpiCard(QStringLiteral("En Alerta"), Icons::warning, Colors::amber, QStringLiteral("kpiAlerta"));
    _kpiAgotados =
        _buildKpiCard(QStringLiteral("Agotados"), Icons::cancel, Colors::error, QStringLiteral("kpiAgotados"));
    _kpiUnits = _buildKpiCard(QStringLiteral("Total Existencias"), Icons::inventory, Colors::caption,
                              QStringLiteral("kpiUnits"));
    for (FigureCard *card : {_kpiValuation, _kpiAlerta, _kpiAgotados, _kpiUnits})
        kpis->addWidget(card, 1);
    column->addLayout(kpis);

    auto *split = new QHBoxLayout;
    split->setSpacing(16);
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
    QFrame *card = invCard(QStringLiteral("inventoryCatalogue"), nullptr);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(14);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(10);
    _searchController =
        UiKit::inputField(QStringLiteral("Buscar por nombre o código de barras..."), Icons::search, card);
    _searchController->setObjectName(QStringLiteral("inventorySearch"));
    connect(_searchController, &QLineEdit::textChanged, this, [this] { _searchDebounce.start(); });
    tools->addWidget(_searchController, 1);
    _categoryBox = new UiKit::Dropdown(card);
    _categoryBox->setObjectName(QStringLiteral("inventoryCategory"));
    _categoryBox->setMinimumWidth(150);
    connect(_categoryBox, &QComboBox::activated, this, [this](int index) {
        _catalogue.setCategory(_categoryBox->itemText(index));
        _redrawFilters();
        _redrawTable();
    });
    tools->addWidget(_categoryBox);
    _statusBox = new UiKit::Dropdown(card);
    _statusBox->setObjectName(QStringLiteral("inventoryStatus"));
    _statusBox->setMinimumWidth(140);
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

    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 8, 0);
    header->setSpacing(8);
    auto caption = [card](const QString &text) { return label(text, 11, 700, Colors::caption, card); };
    // The image's caption may reach into the gap after the image.
    header->addWidget(fixedCell(caption(QStringLiteral("Imagen")), kImageWidth + kImageGap + header->spacing()));
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        QLabel *text = caption(QString::fromUtf8(kColumns[i].caption));
        // A caption breaks between its words rather than being cut.
        text->setWordWrap(true);
        addCell(header, text, i);
    }
    header->addWidget(fixedCell(caption(QStringLiteral("Acciones")), kActionsWidth));
    column->addLayout(header);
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

QWidget *InventoryScreen::_buildStatusChip(const Producto &p, QWidget *parent)
{
    const auto status = InventoryCatalogue::status(p.stockLocal);
    const QString text = InventoryCatalogue::statusText(status);
    auto *chip = new QFrame(parent);
    chip->setProperty("invStatus", text);
    chip->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 3, 6, 3);
    auto *l = label(text, 11, 700, statusColor(status), chip);
    l->setObjectName(QStringLiteral("statusChipText"));
    row->addWidget(l);
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

QWidget *InventoryScreen::_buildProductRow(const Producto &p)
{
    const QString id = p.id;
    // A press anywhere outside the row's buttons selects its product. The selection redraws the
    // table, this row included, so it runs after the press has been handled.
    auto *rowFrame = new TapFrame(
        [this, id] {
            if (auto found = _catalogue.findById(id))
                _select(std::move(found));
        },
        _rows, TapFrame::Trigger::press);
    rowFrame->setObjectName(QStringLiteral("inventoryRow"));
    rowFrame->setProperty("invRow", true);
    const bool selected = _selectedProduct && _selectedProduct->id == p.id;
    rowFrame->setProperty("selected", selected);
    rowFrame->setProperty("keyFocus", selected && _rows->hasFocus());
    rowFrame->setAttribute(Qt::WA_StyledBackground);
    rowFrame->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(rowFrame);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);

    auto *avatar = label(InventoryCatalogue::initials(p.nombre), 13, 800, Colors::primary, rowFrame);
    avatar->setStyleSheet(AppTheme::Sheets::fill(Colors::primaryLight, 22));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(kImageWidth, kImageWidth);
    row->addWidget(avatar);
    row->addSpacing(kImageGap);

    auto *name = new UiKit::ElidedLabel(rowFrame);
    name->setObjectName(QStringLiteral("rowName"));
    name->setText(p.nombre);
    name->setFont(AppTheme::font(14, 700));
    UiKit::setLabelColor(name, Colors::heading);
    name->setMaxLines(2);
    name->setToolTip(p.nombre);
    addCell(row, name, 0);
    auto *code = new UiKit::ElidedLabel(rowFrame);
    code->setText(p.codigoBarras);
    code->setFont(QFont(QStringLiteral("monospace"), 10));
    addCell(row, code, 1);
    auto *category = new UiKit::ElidedLabel(rowFrame);
    category->setObjectName(QStringLiteral("rowCategory"));
    category->setText(p.effectiveCategoria());
    addCell(row, category, 2);
    const PriceSettings &rates = _catalogue.rates();
    auto *cost =
        label(QStringLiteral("$") + money(InventoryCatalogue::costUsd(p, rates)), 13, 500, Colors::body, rowFrame);
    cost->setObjectName(QStringLiteral("rowCost"));
    addCell(row, cost, 3);
    auto *price = new QWidget(rowFrame);
    auto *priceColumn = new QVBoxLayout(price);
    priceColumn->setContentsMargins(0, 0, 0, 0);
    priceColumn->setSpacing(0);
    auto *usd = label(QStringLiteral("$") + money(p.precioDolar), 14, 800, Colors::heading, price);
    usd->setObjectName(QStringLiteral("rowPrice"));
    priceColumn->addWidget(usd);
    auto *bs = label(QStringLiteral("Bs. ") + money(p.precioDolar * _tasaBcv), 11, 500, Colors::caption, price);
    bs->setObjectName(QStringLiteral("rowPriceBs"));
    priceColumn->addWidget(bs);
    addCell(row, price, 4);
    const double m = InventoryCatalogue::margin(p, rates);
    auto *marginLabel = label(whole(m) + QStringLiteral("%"), 13, 800, marginColor(m), rowFrame);
    marginLabel->setObjectName(QStringLiteral("rowMargin"));
    addCell(row, marginLabel, 5);
    auto *stock = label(QString::number(p.stockLocal) + QStringLiteral(" uds"), 13, 600, Colors::bodyStrong, rowFrame);
    stock->setObjectName(QStringLiteral("rowStock"));
    addCell(row, stock, 6);
    auto *statusCell = new QWidget(rowFrame);
    auto *statusRow = new QHBoxLayout(statusCell);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->addWidget(_buildStatusChip(p, statusCell));
    statusRow->addStretch(1);
    addCell(row, statusCell, 7);

    auto *actions = new QWidget(rowFrame);
    auto *actionsRow = new QHBoxLayout(actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(4);
    auto *edit = iconOnlyButton(Icons::edit, Colors::primary, QStringLiteral("rowEdit"), actions);
    auto *bin = iconOnlyButton(Icons::deleteIcon, Colors::error, QStringLiteral("rowDelete"), actions);
    connect(edit, &QPushButton::clicked, this, [this, id] {
        if (auto found = _catalogue.findById(id))
            _openProductDialog(std::move(found));
    });
    connect(bin, &QPushButton::clicked, this, [this, id] {
        if (auto found = _catalogue.findById(id))
            _deleteProduct(*found);
    });
    actionsRow->addWidget(edit);
    actionsRow->addWidget(bin);
    row->addWidget(fixedCell(actions, kActionsWidth));
    return rowFrame;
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
    const auto &f = _catalogue.figures();
    const double gain = f.saleValue - f.costValue;
    _kpiValuation->setValue(QStringLiteral("$") + whole(f.costValue) + QStringLiteral(" / $") + whole(f.saleValue));
    _kpiValuation->setSubtitle(QStringLiteral("Ganancia est.: $") + whole(gain) + QStringLiteral(" (Bs. ") +
                              whole(gain * _tasaBcv) + QStringLiteral(")"));
    _kpiAlerta->setValue(QString::number(f.alerta));
    _kpiAlerta->setSubtitle(QStringLiteral("Existencias críticas (<=10)"));
    _kpiAgotados->setValue(QString::number(f.agotados));
    _kpiAgotados->setSubtitle(QStringLiteral("Productos sin stock"));
    _kpiUnits->setValue(QString::number(f.units) + QStringLiteral(" uds"));
    _kpiUnits->setSubtitle(QStringLiteral("Total unidades físicas"));
}

void InventoryScreen::_redrawFilters()
{
    QStringList entries{InventoryCatalogue::kTodas};
    entries << _catalogue.categories();
    {
        const QSignalBlocker blocker(_categoryBox);
        _categoryBox->clear();
        _categoryBox->addItems(entries);
        _categoryBox->setCurrentIndex(int(entries.indexOf(_catalogue.category())));
    }
    {
        const QSignalBlocker blocker(_statusBox);
        _statusBox->setCurrentIndex(_statusBox->findText(_catalogue.statusFilter()));
    }

    _chips->setVisible(!_catalogue.all().empty());
    if (entries != _chipCategories) {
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
    for (int i = 0; i < _chipsRow->count(); ++i)
        if (auto *chip = qobject_cast<QPushButton *>(_chipsRow->itemAt(i)->widget()))
            chip->setChecked(chip->text() == _catalogue.category());
}

void InventoryScreen::_redrawTable()
{
    UiKit::clearLayout(_rowsColumn, UiKit::Removal::now);
    if (_catalogue.filteredCount() == 0) {
        auto *none = label(QStringLiteral("No se encontraron productos."), 14, 500, Colors::caption, _rows);
        none->setObjectName(QStringLiteral("inventoryEmpty"));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(120);
        _rowsColumn->addWidget(none);
    } else {
        for (size_t i = _catalogue.pageFirst(); i < _catalogue.pageEnd(); ++i)
            _rowsColumn->addWidget(_buildProductRow(_catalogue.filteredAt(i)));
    }
    fitColumns(_rows->parentWidget());
    _footer->setText(_catalogue.footerText());

    UiKit::clearLayout(_pager, UiKit::Removal::now);
    QWidget *owner = _footer->parentWidget();
    const int current = _catalogue.currentPage();
    const int count = _catalogue.pageCount();
    auto *previous = iconOnlyButton(Icons::chevronLeft, Colors::body, QStringLiteral("pagerPrevious"), owner);
    previous->setEnabled(current >= 2);
    connect(previous, &QPushButton::clicked, this, [this] {
        _afterClick([this] {
            _catalogue.setPage(_catalogue.currentPage() - 1);
            _redrawTable();
        });
    });
    _pager->addWidget(previous);
    for (const int k : _catalogue.pageButtons()) {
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
    delete _detail;
    _detail = _buildDetailPanel();
    _detailHolder->layout()->addWidget(_detail);
}

// ---- product card ----

QWidget *InventoryScreen::_buildDetailPanel()
{
    QFrame *card = invCard(QStringLiteral("inventoryDetail"), _detailHolder);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(10);
    if (!_selectedProduct) {
        card->setFixedHeight(520);
        auto *text =
            label(QStringLiteral("Seleccione un producto para ver el detalle"), 14, 500, Colors::caption, card);
        text->setObjectName(QStringLiteral("detailPlaceholder"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        return card;
    }
    const Producto &p = *_selectedProduct;
    auto *head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("Ficha de Producto"), 16, 800, Colors::heading, card), 1);
    auto *close = iconOnlyButton(Icons::close, Colors::caption, QStringLiteral("detailClose"), card);
    connect(close, &QPushButton::clicked, this, [this] { _afterClick([this] { _select(std::nullopt); }); });
    head->addWidget(close);
    column->addLayout(head);

    auto *tile = label(InventoryCatalogue::initials(p.nombre), 26, 800, Colors::primary, card);
    tile->setProperty("invAvatar", true);
    tile->setStyleSheet(AppTheme::Sheets::fill(Colors::primaryLight, 16));
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(80, 80);
    column->addWidget(tile, 0, Qt::AlignHCenter);
    auto *name = label(p.nombre, 17, 800, Colors::heading, card);
    name->setObjectName(QStringLiteral("detailName"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    column->addWidget(name);
    auto *supplier = label(QStringLiteral("Sin proveedor"), 12, 500, Colors::caption, card);
    supplier->setAlignment(Qt::AlignCenter);
    column->addWidget(supplier);
    column->addWidget(_buildStatusChip(p, card), 0, Qt::AlignHCenter);

    const struct {
        const char *label;
        QString value;
        QRgb color;
        const char *name;
    } rows[] = {
        {"Código de barras", p.codigoBarras, Colors::heading, "detailBarcode"},
        {"Precio de venta",
         QStringLiteral("$") + money(p.precioDolar) + QStringLiteral(" (Bs. ") + money(p.precioDolar * _tasaBcv) +
             QStringLiteral(")"),
         Colors::heading, "detailPrice"},
        {"Stock actual", QString::number(p.stockLocal) + QStringLiteral(" unidades"), Colors::primary, "detailStock"},
        {"Stock mínimo", QStringLiteral("10 unidades"), Colors::deepAmber, "detailMinimum"},
        {"Categoría", p.effectiveCategoria(), Colors::heading, "detailCategory"},
    };
    for (const auto &r : rows) {
        column->addWidget(UiKit::divider(card));
        auto *line = new QHBoxLayout;
        line->addWidget(label(QString::fromUtf8(r.label), 12, 500, Colors::caption, card));
        auto *value = label(r.value, 13, 700, r.color, card);
        value->setObjectName(QString::fromLatin1(r.name));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value, 1);
        column->addLayout(line);
    }

    column->addSpacing(6);
    column->addWidget(label(QStringLiteral("Ajuste de Stock Rápido"), 14, 800, Colors::heading, card));
    auto stockButton = [this, card](const QString &text, const char *kind, int64_t delta) {
        auto *b = kindButton(text, kind, QStringLiteral("stock") + text, card);
        connect(b, &QPushButton::clicked, this, [this, delta] {
            _afterClick([this, delta] {
                if (_selectedProduct)
                    _adjustStock(*_selectedProduct, delta);
            });
        });
        return b;
    };
    auto *minus = new QHBoxLayout;
    minus->addWidget(stockButton(QStringLiteral("-10"), "minus", -10));
    minus->addWidget(stockButton(QStringLiteral("-5"), "minus", -5));
    column->addLayout(minus);
    auto *plus = new QHBoxLayout;
    plus->addWidget(stockButton(QStringLiteral("+5"), "plus", 5));
    plus->addWidget(stockButton(QStringLiteral("+10"), "plus", 10));
    column->addLayout(plus);
    auto *restock = kindButton(QStringLiteral("Reabastecer (+50)"), "restock", QStringLiteral("stockRestock"), card);
    connect(restock, &QPushButton::clicked, this, [this] {
        _afterClick([this] {
            if (_selectedProduct)
                _adjustStock(*_selectedProduct, 50);
        });
    });
    column->addWidget(restock);

    auto *actions = new QHBoxLayout;
    auto *edit = kindButton(QStringLiteral("Editar"), "outlined", QStringLiteral("detailEdit"), card);
    edit->setIcon(QIcon(UiKit::icon(Icons::edit, Colors::primary, 18, card)));
    connect(edit, &QPushButton::clicked, this, [this] {
        if (_selectedProduct)
            _openProductDialog(_selectedProduct);
    });
    auto *remove = kindButton(QStringLiteral("Eliminar"), "delete", QStringLiteral("detailDelete"), card);
    remove->setIcon(QIcon(UiKit::icon(Icons::deleteIcon, Colors::surface, 18, card)));
    connect(remove, &QPushButton::clicked, this, [this] {
        if (_selectedProduct)
            _deleteProduct(*_selectedProduct);
    });
    actions->addWidget(edit);
    actions->addWidget(remove);
    column->addLayout(actions);
    return card;
}

// ---- operations on one product ----

QCoro::Task<void> InventoryScreen::_adjustStock(Producto producto, int64_t delta)
{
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
    if (!self)
        co_return;
    auto loading = _loadData();
    co_await std::move(loading);
    if (self)
        _showSnackBar(QStringLiteral("Stock de ") + quoted(producto.nombre) + QStringLiteral(" ajustado a ") +
                          QString::number(target) + QStringLiteral("."),
                      Snackbar::Kind::Confirmation);
}

namespace {
// A confirmation card: title, text, "Cancelar" (result 0) and a red action (kConfirmYes).
DialogCard *confirmCard(const QString &name, const QString &title, const QStringList &paragraphs,
                        const QString &action)
{
    auto *card = new DialogCard(name, {.margins = {24, 22, 24, 18},
                                       .spacing = 12,
                                       .width = 440,
                                       .styleSheet = AppTheme::Sheets::inventoryPage()});
    card->addHeader({.title = label(title, 19, 800, Colors::heading, card)});
    for (const QString &text : paragraphs) {
        auto *l = label(text, 14, 400, Colors::body, card);
        l->setObjectName(QStringLiteral("confirmText"));
        l->setWordWrap(true);
        card->column()->addWidget(l);
    }
    auto *no = UiKit::textButton(QStringLiteral("Cancelar"), Colors::body, 8, 14, Colors::muted, card);
    no->setObjectName(QStringLiteral("confirmCancel"));
    auto *yes = kindButton(action, "delete", QStringLiteral("confirmAccept"), card);
    card->closesWith(no, 0);
    card->closesWith(yes, kConfirmYes);
    card->addButtonRow({no, yes});
    return card;
}
} // namespace

QCoro::Task<void> InventoryScreen::_deleteProduct(Producto producto)
{
    QPointer<InventoryScreen> self(this);
    QFrame *card = confirmCard(QStringLiteral("deleteProductDialog"), QStringLiteral("¿Eliminar Producto?"),
                               {QStringLiteral("¿Está seguro de que desea eliminar ") + quoted(producto.nombre) +
                                QStringLiteral("? Esta acción no se puede deshacer.")},
                               QStringLiteral("Eliminar"));
    auto asking = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true});
    const int answer = co_await std::move(asking);
    if (answer != kConfirmYes || !self || !producto.localId)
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
    if (_selectedProduct && _selectedProduct->id == producto.id)
        _selectedProduct.reset();
    auto loading = _loadData();
    co_await std::move(loading);
}

void InventoryScreen::_openProductDialog(std::optional<Producto> product, const QString &initialBarcode)
{
    if (ProductDialogWidget::isOpen())
        return;
    QPointer<InventoryScreen> self(this);
    ProductDialogWidget::Params params;
    params.product = product ? std::make_shared<Producto>(*product) : nullptr;
    params.initialBarcode = initialBarcode;
    params.databaseService = _dbService;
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
    _kpiSearchController->setText(code);
    _searchController->setText(code);
    _searchDebounce.stop();
    _onFilterChanged();
    QPointer<InventoryScreen> self(this);
    try {
        auto lookup = _dbService->getProductoByCodigoBarras(code);
        const std::optional<Producto> producto = co_await std::move(lookup);
        if (!self)
            co_return;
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

// ---- tools tab ----

QWidget *InventoryScreen::_buildToolsTab()
{
    auto [scroll, content, column] = tabFrame();
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(8);
    column->addWidget(
        label(QStringLiteral("Mantenimiento y Utilidades de Base de Datos"), 22, 800, Colors::heading, content));
    column->addWidget(label(QStringLiteral("Operaciones avanzadas para la gestión de datos locales y sincronización."),
                            14, 400, Colors::caption, content));
    column->addSpacing(16);

    auto toolCard = [content](const QString &name, char16_t icon, QRgb color, const QString &title,
                              const QString &description, QPushButton *button) {
        QFrame *card = invCard(name, content);
        auto *c = new QVBoxLayout(card);
        c->setContentsMargins(24, 24, 24, 24);
        c->setSpacing(12);
        c->addWidget(
            new UiKit::IconBadge(icon, QColor::fromRgba(color), 48, UiKit::IconBadge::Shape::roundedSquare, card));
        c->addWidget(label(title, 18, 800, Colors::heading, card));
        auto *text = label(description, 14, 400, Colors::caption, card);
        text->setWordWrap(true);
        c->addWidget(text);
        c->addStretch(1);
        button->setParent(card);
        c->addWidget(button);
        return card;
    };
    auto *clear = kindButton(QStringLiteral("Vaciar Base de Datos"), "clear", QStringLiteral("toolsClear"), nullptr);
    clear->setIcon(QIcon(UiKit::icon(Icons::deleteIcon, Colors::error, 18, content)));
    connect(clear, &QPushButton::clicked, this, [this] { _confirmClearAllData(); });
    auto *sync = kindButton(QStringLiteral("Forzar Sincronización"), "sync", QStringLiteral("toolsSync"), nullptr);
    sync->setIcon(QIcon(UiKit::icon(Icons::sync, Colors::primary, 18, content)));
    connect(sync, &QPushButton::clicked, this, [this] { _forceSync(); });

    auto *cards = new QHBoxLayout;
    cards->setSpacing(20);
    cards->addWidget(toolCard(QStringLiteral("toolsClearCard"), Icons::deleteIcon, Colors::error,
                              QStringLiteral("Limpiar Base de Datos"),
                              QStringLiteral("Elimina de forma definitiva todos los registros locales de productos y "
                                             "ventas de esta caja. Esta operación no se puede deshacer."),
                              clear),
                     1);
    cards->addWidget(toolCard(QStringLiteral("toolsSyncCard"), Icons::sync, Colors::primary,
                              QStringLiteral("Estado de Sincronización"),
                              QStringLiteral("Ventas pendientes de sincronizar con el servidor de la nube (Supabase). "
                                             "Asegúrese de tener conexión a Internet activa."),
                              sync),
                     1);
    column->addLayout(cards);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QCoro::Task<void> InventoryScreen::_confirmClearAllData()
{
    QPointer<InventoryScreen> self(this);
    QStringList paragraphs{
        QStringLiteral("Esto borrará todos los registros locales de productos y ventas de forma permanente."),
        QStringLiteral("También se borrarán los clientes, los proveedores y los cierres de caja, que solo existen "
                       "en esta caja.")};
    try {
        auto countingVentas = _dbService->countUnsyncedVentas();
        const int64_t ventas = co_await std::move(countingVentas);
        auto countingProductos = _dbService->countUnsyncedProductos();
        const int64_t productos = co_await std::move(countingProductos);
        auto countingEliminados = _dbService->countUnsyncedProductoEliminados();
        const int64_t eliminados = co_await std::move(countingEliminados);
        if (ventas + productos + eliminados > 0)
            paragraphs << QStringLiteral("Aún no han llegado a la nube y se perderán: %1 ventas, %2 productos y %3 "
                                         "eliminaciones de productos.")
                              .arg(ventas)
                              .arg(productos)
                              .arg(eliminados);
    } catch (...) {
        logFailure(QStringLiteral("Error al contar los registros sin sincronizar"));
    }
    if (!self)
        co_return;
    QFrame *card = confirmCard(QStringLiteral("clearDatabaseDialog"), QStringLiteral("¿Limpiar Base de Datos?"),
                               paragraphs, QStringLiteral("Borrar todo"));
    auto asking = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true});
    const int answer = co_await std::move(asking);
    if (answer == kConfirmYes && self)
        _clearAllData();
}

QCoro::Task<void> InventoryScreen::_clearAllData()
{
    QPointer<InventoryScreen> self(this);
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
    _select(std::nullopt);
    auto loading = _loadData();
    co_await std::move(loading);
    if (self)
        _showSnackBar(QStringLiteral("Base de datos local formateada completamente."), Snackbar::Kind::Error);
}

QCoro::Task<void> InventoryScreen::_forceSync()
{
    QPointer<InventoryScreen> self(this);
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

void InventoryScreen::_showSessionInfoModal()
{
    auto *card = new DialogCard(QStringLiteral("inventoryDialog"), {.margins = {24, 20, 24, 20},
                                                                    .spacing = 10,
                                                                    .width = 400,
                                                                    .styleSheet = AppTheme::Sheets::inventoryPage()});
    QVBoxLayout *column = card->column();
    card->addHeader({.icon = UiKit::iconLabel(Icons::badge, 22, Colors::primary, card),
                     .title = label(QStringLiteral("Información de Sesión"), 17, 800, Colors::heading, card),
                     .close = iconOnlyButton(Icons::close, Colors::caption, QStringLiteral("sessionClose"), card),
                     .closeResult = 0});
    auto *badge = label(QStringLiteral("AD"), 26, 800, Colors::primary, card);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(80, 80);
    badge->setStyleSheet(AppTheme::Sheets::fill(Colors::primaryLight, 40));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto *who = label(QStringLiteral("Administrador"), 17, 800, Colors::heading, card);
    who->setAlignment(Qt::AlignCenter);
    column->addWidget(who);
    auto *role = label(QStringLiteral("Rol: Administrador de Bodega"), 13, 500, Colors::caption, card);
    role->setAlignment(Qt::AlignCenter);
    column->addWidget(role);
    column->addWidget(UiKit::divider(card));
    const struct {
        char16_t icon;
        const char *label;
        const char *value;
        bool isStatus;
    } rows[] = {{Icons::store, "Sucursal", "Bodega Principal", false},
                {Icons::computer, "Caja Activa", "Caja 01", false},
                {Icons::wifi, "Conectividad", "En Línea / Sincronizado", true}};
    for (const auto &r : rows) {
        auto *line = new QHBoxLayout;
        line->addWidget(UiKit::iconLabel(r.icon, 18, Colors::caption, card));
        line->addWidget(label(QString::fromUtf8(r.label), 13, 500, Colors::caption, card), 1);
        if (r.isStatus)
            line->addWidget(label(QStringLiteral("●"), 10, 700, Colors::primary, card));
        line->addWidget(
            label(QString::fromUtf8(r.value), 13, 700, r.isStatus ? Colors::primary : Colors::heading, card));
        column->addLayout(line);
    }
    auto *ok = kindButton(QStringLiteral("Entendido"), "primary", QStringLiteral("sessionOk"), card);
    card->closesWith(ok, 0);
    column->addWidget(ok);
    DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .confirm = ok});
}

// ---- standalone sidebar ----

QWidget *InventoryScreen::_buildSidebar()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("inventorySidebar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        AppTheme::Sheets::frame(QStringLiteral("inventorySidebar"), Colors::surface, 0, 0) +
        QStringLiteral("QFrame#inventorySidebar { border-right: 1px solid %1; }").arg(AppTheme::hex(Colors::border)));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(10, 0, 10, 14);
    column->setSpacing(4);
    _sidebar = bar;
    _redrawSidebar();
    return bar;
}

void InventoryScreen::_redrawSidebar()
{
    auto *column = static_cast<QVBoxLayout *>(_sidebar->layout());
    UiKit::clearLayout(column, UiKit::Removal::now);
    QWidget *bar = _sidebar;
    const bool collapsed = _isSidebarCollapsed;
    bar->setFixedWidth(collapsed ? 70 : 250);
    auto *brand = new QWidget(bar);
    brand->setFixedHeight(70);
    auto *brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(4, 0, 0, 0);
    brandRow->addWidget(UiKit::iconLabel(Icons::shoppingCart, 28, Colors::primary, brand));
    if (!collapsed)
        brandRow->addWidget(label(QStringLiteral("VelnorPOS\nPunto de Venta"), 14, 800, Colors::heading, brand), 1);
    column->addWidget(brand);
    const struct {
        char16_t icon;
        const char *text;
    } entries[] = {{Icons::home, "Inicio"},          {Icons::pointOfSale, "Punto de Venta"},
                   {Icons::inventory, "Inventario"}, {Icons::people, "Clientes"},
                   {Icons::barChart, "Reportes"},    {Icons::settings, "Configuración"}};
    for (const auto &e : entries) {
        const QString text = QString::fromUtf8(e.text);
        const bool active = text == QStringLiteral("Inventario");
        auto *item = new QPushButton(collapsed ? QString() : text, bar);
        item->setObjectName(QStringLiteral("inventorySidebarItem"));
        item->setToolTip(collapsed ? text : QString());
        item->setIcon(QIcon(UiKit::icon(e.icon, active ? Colors::primary : Colors::caption, 20, bar)));
        item->setAutoDefault(false);
        item->setStyleSheet(AppTheme::Sheets::ghostButton(active ? Colors::heading : Colors::caption,
                                                          QStringLiteral("10px 12px"), 10, Colors::mintPale));
        // Only the sales entry leads anywhere; the callback may put another page in this one's place,
        // so it runs once the click has been handled.
        if (e.icon == Icons::pointOfSale)
            connect(item, &QPushButton::clicked, this, [this] {
                _afterClick([this] {
                    if (onNavigateToSales)
                        onNavigateToSales();
                });
            });
        column->addWidget(item);
    }
    column->addStretch(1);
    auto *toggle = new QPushButton(collapsed ? QString() : QStringLiteral("Minimizar"), bar);
    toggle->setObjectName(QStringLiteral("inventorySidebarToggle"));
    toggle->setToolTip(collapsed ? QStringLiteral("Expandir") : QString());
    toggle->setIcon(
        QIcon(UiKit::icon(collapsed ? Icons::doubleArrowRight : Icons::doubleArrowLeft, Colors::caption, 20, bar)));
    toggle->setAutoDefault(false);
    toggle->setStyleSheet(
        AppTheme::Sheets::ghostButton(Colors::caption, QStringLiteral("10px 12px"), 10, Colors::muted));
    // The redraw replaces this button: it runs once the click has been handled.
    connect(toggle, &QPushButton::clicked, this, [this] {
        QTimer::singleShot(0, this, [this] {
            _isSidebarCollapsed = !_isSidebarCollapsed;
            _redrawSidebar();
        });
    });
    column->addWidget(toggle);
}

// ---- messages ----

void InventoryScreen::_afterClick(std::function<void()> action)
{
    QTimer::singleShot(0, this, std::move(action));
}

void InventoryScreen::_showSnackBar(const QString &text, Snackbar::Kind kind)
{
    _desktop.showMessage(this, text, kind, kMessageMs);
}
