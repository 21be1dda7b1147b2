/*
 * Assembles the sales page: a header, a collapsible catalogue panel, the cart panel and a
 * collapsible payment panel with drag handles between them, all inside a barcode scanner listener.
 * The cart and payment live in _state, the products in _salesCatalog. SaleFlow loads products and
 * runs the sale, and SaleSettings follows the rate and fiscal settings; both call back through
 * toast and redraw lambdas. Input comes from panel actions, KeyRouter bindings, scanned codes and
 * dialogs. Each handler changes state, then calls the full _redraw() or a narrower one. Search
 * typing is debounced, and coroutines hold a QPointer to the page to return if it was destroyed
 * during an await.
 */
#include "screens/sales/sales_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/common/app_services.h"
#include "screens/common/product_editor.h"
#include "screens/sales/cart_panel.h"
#include "screens/sales/catalog_model.h"
#include "screens/sales/catalog_panel.h"
#include "screens/sales/dialogs/client_search_dialog.h"
#include "screens/sales/dialogs/quantity_dialog.h"
#include "screens/sales/dialogs/session_info_dialog.h"
#include "screens/sales/dialogs/stock_alerts_dialog.h"
#include "screens/sales/dialogs/wifi_relay_dialog.h"
#include "screens/sales/panel_edges.h"
#include "screens/sales/payment_panel.h"
#include "screens/sales/sale_settings.h"
#include "screens/sales/sales_header.h"
#include "services/database_service.h"
#include "services/wifi_scanner_service.h"
#include "theme/app_theme.h"
#include "utils/identifiers.h"
#include "widgets/barcode_scanner_listener.h"
#include "widgets/camera_scan_dialog.h"
#include "widgets/cashier_assistant_dialog.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"
#include "widgets/scanner_hook.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;

namespace {
// How long each toast stays, passed to showMessage.
constexpr int kToastMs = 2000;
// Each search change restarts the wait, so the filter runs this long after the last keystroke.
constexpr int kSearchDebounceMs = 180;

} // namespace

// Static, so the card's button geometry can be read without a page.
QRect SalesScreen::catalogAddButtonRect(const QRect &card) { return CatalogDelegate::addButtonRect(card); }

SalesScreen::SalesScreen(std::function<void()> onNavigateToInventory, std::function<void()> onNavigateToSales,
                         ObservableValue<int> *activeIndexNotifier, RateServices &rates, SalesServices &sales,
                         DesktopServices &desktop, QWidget *parent)
    : ActivatablePage(Page::Sales, activeIndexNotifier, parent),
      onNavigateToInventory(std::move(onNavigateToInventory)), onNavigateToSales(std::move(onNavigateToSales)),
      _rates(rates), _sales(sales), _desktop(desktop), _db(sales.database)
{
    setObjectName(QStringLiteral("salesScreen"));
    // The returned setter holds a QPointer, so a rate change after the dialog is deleted does
    // nothing.
    makeCashierAssistant = [](double totalDolar, double tasa) {
        auto *dialog = new CashierAssistantDialog(totalDolar, tasa);
        QPointer<CashierAssistantDialog> open(dialog);
        return CashierAssistant{dialog, [open](double t) {
                                    if (open)
                                        open->setTasa(t);
                                }};
    };
    // The page's own focus: Escape brings it here when there is nothing else to undo. A
    // container: a click gives it the focus, Tab never stops at it.
    setFocusPolicy(Qt::ClickFocus);
    // Single-shot and restarted by each change (see _onSearchChanged).
    _searchDebounce = new QTimer(this);
    _searchDebounce->setObjectName(QStringLiteral("searchDebounce"));
    _searchDebounce->setSingleShot(true);
    _searchDebounce->setInterval(kSearchDebounceMs);
    connect(_searchDebounce, &QTimer::timeout, this, [this] { _applySearch(); });
    // Parented to the page, which stops it in the destructor.
    _wifiScanner = new WifiScannerService(this);
    // Must run before SaleFlow, which takes *_catalogPanel, and before _bindKeys() and the focus
    // scope, which use _scanner and _searchField.
    _buildLayout();
    // SaleFlow keeps references to _state, _salesCatalog and the catalogue panel, which are
    // members of this page.
    _saleFlow = std::make_unique<SaleFlow>(
        SaleFlow::Page{
            .widget = this,
            .toast = [this](const QString &text, Snackbar::Kind kind) { _showToast(text, kind); },
            .redraw = [this] { _redraw(); },
            .redrawAfterSale = [this](bool alertsMoved,
                                      const std::vector<uint32_t> &sold) { _redrawAfterSale(alertsMoved, sold); },
            .focusSearch = [this] { _focusSearch(); }},
        _state, _salesCatalog, *_catalogPanel, _rates, _sales, _desktop);
    // The Enter binding reads _scanner, so keys are bound after the layout exists.
    _bindKeys();
    DialogHost::setFocusScope(this, _searchField);

    // The rate and the surcharge, followed from their start to the page's end.
    _saleSettings = std::make_unique<SaleSettings>(
        SaleSettings::Page{.widget = this,
                           .redraw = [this] { _redraw(); },
                           .toast = [this](const QString &text, Snackbar::Kind kind) { _showToast(text, kind); }},
        _state, _rates, _desktop);
    // Without an online flag, the header shows offline; a change only redraws the header, not the
    // whole page.
    if (_sales.isOnline)
        _onlineSubscription = _sales.isOnline->addListener([this](const bool &) { _redrawHeader(); });
    if (_rates.tasaIsDefault) {
        // Shows the default-rate mark on the payment panel while the rate is the default, and
        // clears it otherwise.
        const auto markDefault = [this](bool isDefault) {
            _paymentPanel->setDefaultRateMark(isDefault ? TasaService::defaultTasaMark().trimmed() : QString());
        };
        _tasaIsDefaultSubscription =
            _rates.tasaIsDefault->addListener([markDefault](const bool &on) { markDefault(on); });
        // Applies the current value now; the listener covers later changes.
        markDefault(_rates.tasaIsDefault->value());
    }

    // Also run at each activation (see activated()).
    _saleSettings->startRateRefresh();
    _saleSettings->loadFiscalSettings();
    // The products are read when the page first shows (or is activated), not before.
    _redraw();
    QPointer<SalesScreen> self(this);
    // Deferred to the event loop, when the page may be visible; _focusSearch() returns while it is
    // not.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_focusSearch();
    });
}

SalesScreen::~SalesScreen()
{
    // Stops the timer and relay, and removes the key bindings, whose lambdas capture this page.
    _wifiScanner->stop();
    _searchDebounce->stop();
    KeyRouter::instance().unbindAll(this);
}

// ---- layout ----

void SalesScreen::_buildLayout()
{
    // The outer layout holds only the scanner listener, which wraps the content widget (see
    // hookScanner below).
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("salesContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The two search fields mirror each other: this one copies into the catalogue panel, and the
    // panel copies back through setSearchText(), which skips equal text, so the echo stops there.
    _header = new SalesHeader(SalesHeader::Actions{.searchChanged =
                                                       [this](const QString &text) {
                                                           _catalogPanel->setSearchText(text);
                                                           _onSearchChanged();
                                                       },
                                                   .searchSelectionChanged = [this] { _onSearchChanged(); },
                                                   .showAlerts = [this] { _showNotificationsDialog(); },
                                                   .showSession = [this] { _showSessionInfoModal(); }});
    // Cached, because the search text is read by loads, filters, Escape and focus.
    _searchField = _header->searchField();
    column->addWidget(_header);
    column->addWidget(UiKit::divider(content));

    auto *work = new QWidget(content);
    work->setObjectName(QStringLiteral("salesWorkArea"));
    auto *row = new QHBoxLayout(work);
    row->setContentsMargins(PanelLayout::kWorkMargins, PanelLayout::kWorkMargins, PanelLayout::kWorkMargins,
                            PanelLayout::kWorkMargins);
    row->setSpacing(PanelLayout::kWorkSpacing);
    _catalogPanel = new CatalogPanel(
        _salesCatalog, _state.tasa,
        CatalogPanel::Actions{.close = [this] { _setShowCatalogPanel(false); },
                              .searchChanged = [this](const QString &text) { _header->setSearchText(text); },
                              .camera = [this] { _triggerCameraScanner(); },
                              .wifi = [this] { _triggerWifiScanner(); },
                              .selectCategory = [this](const QString &categoria) { _selectCategory(categoria); },
                              .add = [this](const Producto &producto) { _addProductoToCart(producto); },
                              .showAll = [this] { _openInventory(); }});
    row->addWidget(_catalogPanel);
    row->addWidget(_buildCatalogStrip());
    // The handles report horizontal drags to the panel layout, which resizes the side panels.
    _catalogHandle = new ResizeHandle([this](double dx) { _dragCatalogHandle(dx); });
    _catalogHandle->setObjectName(QStringLiteral("catalogHandle"));
    row->addWidget(_catalogHandle);
    _cartPanel = new CartPanel(
        _state, CartPanel::Actions{.linesChanged = [this] { _recalculatePayment(); },
                                   .sweep =
                                       [this] {
                                           _state.sweep();
                                           _redraw();
                                       },
                                   .editQuantity = [this](const QString &code) { _showQuantityDialog(code); },
                                   .addFrequent =
                                       [this](int i) {
                                           // The frequent products are the catalogue's first five
                                           // (see _redrawFrequent), so button i is position i; an
                                           // index beyond a catalogue reloaded smaller, or
                                           // negative and so huge as size_t, is ignored.
                                           if (static_cast<size_t>(i) < _salesCatalog.size())
                                               _addProductoToCart(_salesCatalog.producto(static_cast<uint32_t>(i)));
                                       },
                                   .minimumWidthChanged = [this] { _redrawPanels(); },
                                   .keyEndedCode = [this] { return _scanner->lastKeyEndedCode(); }});
    row->addWidget(_cartPanel, 1);
    _paymentHandle = new ResizeHandle([this](double dx) { _dragPaymentHandle(dx); });
    _paymentHandle->setObjectName(QStringLiteral("paymentHandle"));
    row->addWidget(_paymentHandle);
    _paymentPanel = new PaymentPanel(
        _state, PaymentPanel::Actions{.close = [this] { _setShowPaymentPanel(false); },
                                      .assistant = [this] { _openCashierAssistant(); },
                                      .setMiscelaneos = [this](bool on) { _saleSettings->storeMiscelaneosEnabled(on); },
                                      .chooseMetodo = [this](const QString &metodo) { _chooseMetodo(metodo); },
                                      .changed = [this] { _redraw(); },
                                      .amountEdited = [this] { _redrawPayment(); },
                                      .searchClient = [this] { _showSearchClientDialog(); },
                                      .syncTasa = [this] { _saleSettings->syncTasaOnline(); },
                                      .finalize = [this] { _saleFlow->processVenta(); },
                                      .leastWidthChanged = [this] { _redrawPanels(); }});
    row->addWidget(_paymentPanel);
    row->addWidget(_buildPaymentStrip());
    column->addWidget(work, 1);

    // Enabled only while this is the active page (see _redraw()).
    _scanner = hookScanner(this, content, isActivePage(), [this](const QString &code) { _handleBarcodeScanned(code); });
    // A scan is a scan whatever field has the focus: the field does not keep the code's characters.
    _scanner->setRestoresFocusedField(true);
    outer->addWidget(_scanner);
}

QWidget *SalesScreen::_buildCatalogStrip()
{
    // Shown while the catalogue panel is collapsed; its click opens the panel again.
    _catalogStrip = collapsedPanelStrip(QStringLiteral("catalogStrip"), Icons::search, Colors::body,
                                        Icons::chevronRight, Colors::caption, [this] { _setShowCatalogPanel(true); });
    return _catalogStrip;
}

QWidget *SalesScreen::_buildPaymentStrip()
{
    // The payment strip mirrors the catalogue strip, with its icons the other way round.
    _paymentStrip = collapsedPanelStrip(QStringLiteral("paymentStrip"), Icons::chevronLeft, Colors::caption,
                                        Icons::payments, Colors::body, [this] { _setShowPaymentPanel(true); });
    return _paymentStrip;
}

void SalesScreen::_bindKeys()
{
    auto &router = KeyRouter::instance();
    // Each binding first records the key's name in _lastKeyAction, then runs its action; `name` is
    // a string literal, so capturing the pointer is enough.
    const auto on = [&](QKeyCombination key, const char *name, std::function<void()> action) {
        router.bind(this, key, [this, name, action = std::move(action)] {
            _lastKeyAction = QLatin1String(name);
            action();
        });
    };
    on(QKeyCombination(Qt::Key_F2), "F2", [this] { _focusSearch(); });
    on(QKeyCombination(Qt::ControlModifier, Qt::Key_K), "Ctrl+K", [this] { _focusSearch(); });
    on(QKeyCombination(Qt::Key_F3), "F3", [this] { _handleF3(); });
    on(QKeyCombination(Qt::Key_F6), "F6", [this] { _openCashierAssistant(); });
    on(QKeyCombination(Qt::Key_F8), "F8", [this] { _handleF8(); });
    on(QKeyCombination(Qt::Key_F10), "F10", [this] { _selectEfectivo(); });
    on(QKeyCombination(Qt::Key_F11), "F11", [this] { _selectPagoMovil(); });
    on(QKeyCombination(Qt::Key_F12), "F12", [this] { _handleF12(); });
    on(QKeyCombination(Qt::Key_Escape), "Escape", [this] { _handleEscape(); });
    on(QKeyCombination(Qt::Key_Up), "Up", [this] { _keyboardMoveUp(); });
    on(QKeyCombination(Qt::Key_Down), "Down", [this] { _keyboardMoveDown(); });
    // The main Enter only: the keypad's Enter carries the keypad modifier and is not bound.
    on(QKeyCombination(Qt::Key_Return), "Enter", [this] {
        // The Enter that closed a scanned code belongs to the code, not to the selection.
        if (_scanner->lastKeyEndedCode())
            return;
        _keyboardAddSelected();
    });
}

// ---- redraw ----

void SalesScreen::_redraw()
{
    // Redraws every part; _redrawCount counts full and after-sale redraws.
    ++_redrawCount;
    // Codes are not taken while another page is active.
    _scanner->setScannerEnabled(isActivePage());
    _paymentPanel->syncFields();
    _redrawCart();
    _paymentPanel->redrawExtraPagoMovil();
    _redrawPayment();
    _redrawCatalog();
    _redrawScanStatus();
    _redrawFrequent();
    _redrawHeader();
    _catalogPanel->redrawWifi(_wifiScanner->isRunning());
    _redrawPanels();
}

void SalesScreen::_redrawHeader()
{
    // Offline when the page has no online flag.
    _header->redraw(_sales.isOnline && _sales.isOnline->value(), _salesCatalog.alertCount());
    _applyWidthThresholds();
}

// The thresholds use the window's width, not the page's.
void SalesScreen::_applyWidthThresholds() { _header->applyWidth(window()->width()); }

void SalesScreen::resizeEvent(QResizeEvent *event)
{
    ActivatablePage::resizeEvent(event);
    _applyWidthThresholds();
    _redrawPanels();
}

void SalesScreen::showEvent(QShowEvent *event)
{
    ActivatablePage::showEvent(event);
    _applyWidthThresholds();
    // loaded() stays null until the first load, so only the first show reads the products; later
    // loads come from activated() and the flow.
    if (!_salesCatalog.loaded())
        _saleFlow->loadProducts(_searchField->text());
}

PanelLayout::Room SalesScreen::_panelRoom() const
{
    // The widths the panels need come from their minimum size hints, which change with their
    // content.
    return {.pageWidth = width(),
            .cartLeast = _cartPanel->minimumSizeHint().width(),
            .paymentLeast = _paymentPanel->minimumSizeHint().width()};
}

void SalesScreen::_redrawPanels()
{
    // Widths are set even on hidden panels, so a panel opened again comes back at its computed
    // width.
    const PanelLayout::Widths w = _panels.widths(_panelRoom());
    _catalogPanel->setVisible(_panels.showCatalogPanel());
    _catalogHandle->setVisible(_panels.showCatalogPanel());
    _catalogStrip->setVisible(!_panels.showCatalogPanel());
    _catalogPanel->setFixedWidth(static_cast<int>(w.catalog));
    _paymentPanel->setVisible(_panels.showPaymentPanel());
    _paymentHandle->setVisible(_panels.showPaymentPanel());
    _paymentStrip->setVisible(!_panels.showPaymentPanel());
    _paymentPanel->setFixedWidth(static_cast<int>(w.payment));
}

void SalesScreen::_setShowCatalogPanel(bool show)
{
    _panels.setShowCatalogPanel(show);
    _redrawPanels();
}

void SalesScreen::_setShowPaymentPanel(bool show)
{
    _panels.setShowPaymentPanel(show);
    _redrawPanels();
}

void SalesScreen::_dragCatalogHandle(double dx)
{
    // The layout clamps the drag against the room; the panels are then resized to match.
    _panels.dragCatalogHandle(dx, _panelRoom());
    _redrawPanels();
}

void SalesScreen::_dragPaymentHandle(double dx)
{
    _panels.dragPaymentHandle(dx, _panelRoom());
    _redrawPanels();
}

void SalesScreen::_redrawCatalog() { _catalogPanel->redrawList(_saleFlow->isLoadingProductos()); }

void SalesScreen::_redrawScanStatus() { _cartPanel->redrawScanStatus(_lastScannedCode); }

// The first five products in store order, with the stock lowered by sales.
void SalesScreen::_redrawFrequent() { _cartPanel->redrawFrequent(_salesCatalog.firstProductos(5), _state.tasa); }

void SalesScreen::_redrawCart() { _cartPanel->redrawCart(_saleSettings->ventaMayorEnabled()); }

void SalesScreen::_redrawAfterSale(bool alertsMoved, const std::vector<uint32_t> &sold)
{
    // One redraw of what a sale changes: the cart and the payment back to their start, the bell
    // when its count moved and the cards of the sold products on screen. The rest of the page
    // (scanner, frequent products, panels, the other cards) shows nothing the sale changed.
    ++_redrawCount;
    _paymentPanel->syncFields();
    _redrawCart();
    _paymentPanel->redrawExtraPagoMovil();
    _redrawPayment();
    // settleHeight() runs only here, not in the full redraw.
    _paymentPanel->settleHeight();
    if (alertsMoved)
        _redrawHeader();
    // Only the cards of the sold positions are repainted; the other cards show no stock the sale
    // changed.
    _catalogPanel->repaintCardsOf(sold);
}

void SalesScreen::_redrawPayment()
{
    _paymentPanel->redrawPayment(_saleSettings->tasaLabel(), _saleSettings->isSyncingTasa());
}

void SalesScreen::_chooseMetodo(const QString &metodo)
{
    // The cart reports which field to focus; focus is given after the redraw so it lands on the
    // updated panel.
    const SalesCart::Focus focus = _state.selectMetodo(metodo);
    _redraw();
    _paymentPanel->focusAfterMethod(focus);
}

// ---- cart and payment ----

bool SalesScreen::_addProductoToCart(const Producto &producto)
{
    // A refusal comes back as text and is shown as a warning; nothing is redrawn.
    if (const std::optional<QString> refusal = _state.addProducto(producto)) {
        _showToast(*refusal, Snackbar::Kind::Warning);
        return false;
    }
    _redraw();
    return true;
}

void SalesScreen::_recalculatePayment()
{
    _state.recalculatePayment();
    _redraw();
}

void SalesScreen::_clearCart()
{
    _state.clearCart();
    _redraw();
    _showToast(QStringLiteral("Carrito vaciado."), Snackbar::Kind::Info);
}

void SalesScreen::_handleF8()
{
    // On an empty cart, F8 does nothing and shows no toast.
    if (!_state.cart.empty())
        _clearCart();
}

void SalesScreen::_selectEfectivo() { _chooseMetodo(MetodoPago::efectivo); }

void SalesScreen::_selectPagoMovil() { _chooseMetodo(MetodoPago::pagoMovil); }

void SalesScreen::_handleF12()
{
    // F12 does nothing on an empty cart; with too little payment it shows a warning instead of
    // charging.
    if (_state.cart.empty())
        return;
    if (_state.pagoSuficiente())
        _saleFlow->processVenta();
    else
        _showToast(QStringLiteral("Ingresa el monto de pago antes de cobrar."), Snackbar::Kind::Warning);
}

// ---- state and activation ----

void SalesScreen::activeIndexChanged(int index)
{
    // Any page change redraws, so the scanner is enabled or disabled to match.
    Q_UNUSED(index);
    _redraw();
}

// Unlike showEvent, each activation reloads the products and restarts the rate refresh.
void SalesScreen::activated()
{
    _saleSettings->startRateRefresh();
    _saleSettings->loadFiscalSettings();
    _saleFlow->loadProducts(_searchField->text());
    QPointer<SalesScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_focusSearch();
    });
}

void SalesScreen::_onSearchChanged()
{
    // start() restarts a running timer, so only the last change of a burst searches.
    _searchDebounce->start(); // a pending search starts again
}

bool SalesScreen::searchDebounceActive() const { return _searchDebounce->isActive(); }

void SalesScreen::fireSearchDebounceForTests()
{
    // Runs a pending search at once, and does nothing when none is pending.
    if (!_searchDebounce->isActive())
        return;
    _searchDebounce->stop();
    _applySearch();
}

void SalesScreen::_applySearch()
{
    // Adding a trailing space changes nothing after normalizing, so the rows are not replaced and
    // the list is not scrolled.
    const QString q = SalesCatalog::normalized(_searchField->text());
    if (q == _salesCatalog.lastQuery())
        return;
    // The catalogue change runs inside the panel's replaceRows().
    _catalogPanel->replaceRows([&] { _salesCatalog.applyQuery(q); });
    _catalogPanel->scrollToTop();
    _redrawCatalog();
}

void SalesScreen::_selectCategory(const QString &categoria)
{
    // A click on the current chip filters nothing, but the chips are checked again to show the
    // selected category.
    if (categoria == _salesCatalog.selectedCategory()) {
        _catalogPanel->checkSelectedChip();
        return;
    }
    // The raw text is passed; the catalogue normalizes it when filtering.
    _catalogPanel->replaceRows([&] { _salesCatalog.selectCategory(categoria, _searchField->text()); });
    _catalogPanel->checkSelectedChip();
    _catalogPanel->scrollToTop();
    _redrawCatalog();
}

void SalesScreen::_keyboardMoveDown()
{
    // Nothing is redrawn on an empty list.
    if (_salesCatalog.moveDown())
        _redrawCatalog();
}

void SalesScreen::_keyboardMoveUp()
{
    if (_salesCatalog.moveUp())
        _redrawCatalog();
}

void SalesScreen::_keyboardAddSelected()
{
    const std::optional<Producto> selected = _salesCatalog.selectedProducto();
    if (!selected)
        return;
    const Producto producto = *selected;
    // The toast names the product only when the cart took it.
    if (_addProductoToCart(producto))
        _showToast(QStringLiteral("Agregado: ") + producto.nombre, Snackbar::Kind::Confirmation);
}

void SalesScreen::_handleEscape()
{
    // Escape undoes one thing at a time: with "pan" typed and a full cart, the first press clears
    // the search, the second the cart and the third focuses the page.
    if (!_searchField->text().isEmpty()) {
        // Clearing emits the change that restarts the debounced search.
        _searchField->clear();
        return;
    }
    if (!_state.cart.empty()) {
        _clearCart();
        return;
    }
    setFocus();
}

void SalesScreen::_openInventory()
{
    if (onNavigateToInventory)
        onNavigateToInventory();
}

void SalesScreen::_focusSearch()
{
    if (!isVisible())
        return;
    _searchField->setFocus();
    // Selects all the text, so typing replaces the last query.
    _searchField->setSelection(0, static_cast<int>(_searchField->text().size()));
}

void SalesScreen::_showToast(const QString &text, Snackbar::Kind kind)
{
    _desktop.showMessage(this, text, kind, kToastMs);
}

QCoro::Task<void> SalesScreen::_handleBarcodeScanned(QString code)
{
    // An open editor takes relayed codes into its own barcode field.
    if (ProductDialogWidget::isOpen())
        co_return;
    // Codes that arrive while a sale is being confirmed or stored are not part of it.
    if (_saleFlow->isProcessing() || !isActivePage())
        co_return;
    // The code shows in the scan status before the lookup answers.
    _lastScannedCode = code;
    _redrawScanStatus();
    // The page may be gone when the lookup resumes.
    QPointer<SalesScreen> self(this);
    try {
        auto lookup = _db->getProductoByCodigoBarras(code);
        const std::optional<Producto> producto = co_await std::move(lookup);
        // A sale may have started during the lookup; the code then stays out of it.
        if (!self || self->_saleFlow->isProcessing())
            co_return;
        if (!producto) {
            // An unknown code is reported and offered for registration with the code filled in.
            _showToast(QStringLiteral("Código no registrado: ") + code, Snackbar::Kind::Warning);
            _showRegisterProductDialog(code);
        } else if (_addProductoToCart(*producto)) {
            _showToast(QStringLiteral("Agregado: ") + producto->nombre, Snackbar::Kind::Confirmation);
        }
    } catch (...) {
        // Lookup errors are logged only; no toast is shown.
        Log::line(QStringLiteral("Error al buscar el código: ") + errorText(std::current_exception()));
    }
}

void SalesScreen::_showRegisterProductDialog(const QString &code)
{
    // At most one editor at a time.
    if (ProductDialogWidget::isOpen())
        return;
    QPointer<SalesScreen> self(this);
    ProductDialogWidget::Params params;
    params.initialBarcode = code;
    params.databaseService = _db;
    params.uuid = ProductDialogWidget::defaultUuid();
    // When the page is gone, an already finished task is returned instead.
    params.onSaved = [self, code]() -> QCoro::Task<void> {
        if (self)
            return self->_afterRegisterSaved(code);
        return []() -> QCoro::Task<void> { co_return; }();
    };
    params.showMessage = _desktop.showMessage;
    // Not awaited: the editor closes itself; leaving it without saving changes nothing here.
    [](ProductDialogWidget::Params p) -> QCoro::Task<void> {
        try {
            auto editing = ProductDialogWidget::open(std::move(p));
            co_await std::move(editing);
        } catch (...) {
            Log::line(QStringLiteral("Error en el editor de producto: ") + errorText(std::current_exception()));
        }
    }(std::move(params));
}

QCoro::Task<void> SalesScreen::_afterRegisterSaved(QString code)
{
    QPointer<SalesScreen> self(this);
    // The database is copied before the awaits, so the second lookup does not reach through the
    // page.
    DatabaseService *db = _db;
    try {
        // Products are reloaded first so the new product is in the catalogue, and only then looked
        // up by the scanned code.
        auto loading = _saleFlow->loadProducts(_searchField->text());
        co_await std::move(loading);
        if (!self)
            co_return;
        auto lookup = db->getProductoByCodigoBarras(code);
        const std::optional<Producto> producto = co_await std::move(lookup);
        // None when the barcode was changed in the editor: nothing is added.
        if (self && producto && self->_addProductoToCart(*producto))
            self->_showToast(QStringLiteral("Producto registrado e incorporado."), Snackbar::Kind::Confirmation);
    } catch (...) {
        Log::line(QStringLiteral("Error al buscar el producto registrado: ") + errorText(std::current_exception()));
    }
}

void SalesScreen::_triggerCameraScanner()
{
    QPointer<SalesScreen> self(this);
    // The callback needs the dialog it belongs to, which does not exist yet when the callback is
    // built; the shared pointer is filled just after.
    auto card = std::make_shared<QPointer<QWidget>>();
    auto *scan = new CameraScanDialog([self, card](const QString &code) {
        // One code per opening; its outcome shows once the dialog has gone.
        if (*card)
            DialogHost::close(*card, 0);
        if (self)
            self->_handleBarcodeScanned(code);
    });
    *card = scan;
    DialogHost::show(scan, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true});
}

// ---- the phone relay ----

void SalesScreen::_triggerWifiScanner()
{
    // The relay button toggles: a running relay is stopped.
    if (_wifiScanner->isRunning()) {
        _wifiScanner->stop();
        _redraw();
        return;
    }
    // The page takes relayed codes from the stream, through its scanner listener.
    const QString url = _wifiScanner->start([](const QString &) {});
    _redraw();
    // Off screen, the relay runs but its dialog is not shown.
    if (!isVisible())
        return;
    QPointer<SalesScreen> self(this);
    // Not awaited; once the relay dialog closes the page redraws, but after an error it only logs.
    [](QString scannerUrl, QPointer<SalesScreen> page) -> QCoro::Task<void> {
        try {
            auto showing = showWifiRelay(std::move(scannerUrl));
            co_await std::move(showing);
        } catch (...) {
            Log::line(QStringLiteral("No se pudo mostrar el lector Wi-Fi: ") + errorText(std::current_exception()));
            co_return;
        }
        if (page)
            page->_redraw();
    }(url, self);
}

// ---- dialogs ----

QCoro::Task<void> SalesScreen::_showQuantityDialog(QString codigoBarras)
{
    // The first cart line with the barcode, or none.
    const auto lineOf = [this](const QString &code) -> CartItem * {
        for (CartItem &item : _state.cart)
            if (item.producto.codigoBarras == code)
                return &item;
        return nullptr;
    };
    const CartItem *line = lineOf(codigoBarras);
    if (!line)
        co_return;
    QPointer<SalesScreen> self(this);
    auto asking = askQuantity(*line);
    const std::optional<int64_t> cantidad = co_await std::move(asking);
    // The pointer found before the await is not reused: the line is looked up again, and a line
    // removed meanwhile gets nothing.
    if (!self || !cantidad)
        co_return;
    // No stock check and no message: the sale checks the stock again.
    if (CartItem *item = lineOf(codigoBarras)) {
        item->cantidad = *cantidad;
        _recalculatePayment();
    }
}

void SalesScreen::_handleF3() { _showSearchClientDialog(); }

QCoro::Task<void> SalesScreen::_showSearchClientDialog()
{
    QPointer<SalesScreen> self(this);
    std::vector<Cliente> clientes;
    try {
        // A read error is logged and no dialog opens.
        auto reading = _db->getAllClientes();
        clientes = co_await std::move(reading);
    } catch (...) {
        Log::line(QStringLiteral("Error al leer los clientes: ") + errorText(std::current_exception()));
        co_return;
    }
    // After the read, the page must still exist and be visible to ask.
    if (!self || !isVisible())
        co_return;

    auto asking = askClient(std::move(clientes));
    const std::optional<Cliente> picked = co_await std::move(asking);
    if (!self || !picked)
        co_return;
    // The picked client's name and id go into the sale state, shown after the redraw.
    _state.clienteNombre = picked->nombre;
    _state.clienteRif = picked->cedulaRif;
    _redraw();
}

// The alert list reads through the overlay, so it includes sales since the load.
void SalesScreen::_showNotificationsDialog() { showStockAlerts(_salesCatalog.alertingProductos()); }

void SalesScreen::_showSessionInfoModal() { showSessionInfo(); }

void SalesScreen::_openCashierAssistant()
{
    if (!makeCashierAssistant)
        return;
    // The total as it is now; the rate live, for as long as the assistant is open.
    CashierAssistant assistant = makeCashierAssistant(_state.totalUsd(), _rates.tasa->value());
    // A factory that gives no card opens nothing and subscribes to nothing.
    if (!assistant.card)
        return;
    // Kept in a member; opening again replaces the previous one.
    _assistantTasaSubscription = _rates.tasa->addListener([setTasa = assistant.setTasa](const double &tasa) {
        if (setTasa)
            setTasa(tasa);
    });
    QPointer<SalesScreen> self(this);
    [](QWidget *card, QPointer<SalesScreen> page) -> QCoro::Task<void> {
        // Awaits the dialog's close, then drops the rate subscription if the page still exists.
        auto showing = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true});
        co_await std::move(showing);
        // Closing it changes nothing on the page.
        if (page)
            page->_assistantTasaSubscription = Subscription();
    }(assistant.card, self);
}
