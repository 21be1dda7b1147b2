#pragma once

#include "core/observable_value.h"
#include "models/cliente.h"
#include "models/producto.h"
#include "screens/common/activatable_page.h"
#include "screens/sales/panel_layout.h"
#include "screens/sales/sale_flow.h"
#include "screens/sales/sale_records.h"
#include "screens/sales/sale_settings.h"
#include "screens/sales/sales_cart.h"
#include "screens/sales/sales_catalog.h"
#include "widgets/snackbar.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BarcodeScannerListener;
class CartPanel;
class CatalogPanel;
class DatabaseService;
class PaymentPanel;
class QLineEdit;
class QTimer;
class QWidget;
class SalesHeader;
class WifiScannerService;
struct DesktopServices;
struct RateServices;
struct SalesServices;

// The point-of-sale page (Page::Sales): the catalogue, the cart, the payment panel and the sale.
// Its cart and payment live in a SalesCart; every change of them redraws the page. The page
// refreshes the rate and reads its tax and pricing settings when it is built, and its products
// when it first shows; all three again whenever the active-page value becomes its index (never,
// without a value). It redraws at every change of that value; the cart, the payment and the
// buyer fields are never reset by activation. Its keys are bound around its content, so while
// the focus is inside the page they win over the main layout's page keys, text fields included.
// The search (SalesCatalog) matches a name lower-cased or a barcode as stored, over the search
// texts the product snapshot makes once for both pages, 180 ms after the text's last change.
class SalesScreen final : public ActivatablePage {
    Q_OBJECT
public:
    SalesScreen(std::function<void()> onNavigateToInventory, std::function<void()> onNavigateToSales,
                ObservableValue<int> *activeIndexNotifier, RateServices &rates, SalesServices &sales,
                DesktopServices &desktop, QWidget *parent = nullptr);
    ~SalesScreen() override;

    // "Ver todos los productos": whoever built the page decides where it leads (page 2 in the main
    // layout, a standalone inventory in the page's place outside it); unset, it does nothing.
    std::function<void()> onNavigateToInventory;
    // Where "Punto de Venta" of an inventory reached from this page leads; the page never calls it
    // itself, it only holds it for whoever builds that inventory.
    std::function<void()> onNavigateToSales;

    // What the page holds, for tests.
    const SalesCart &cart() const { return _state; }
    // The catalogue: the products, the result list and its selection, the categories, the bell's count.
    const SalesCatalog &catalog() const { return _salesCatalog; }
    QString tasaLabel() const { return _saleSettings->tasaLabel(); }
    bool ventaMayorEnabled() const { return _saleSettings->ventaMayorEnabled(); }
    bool isProcessing() const { return _saleFlow->isProcessing(); }
    bool isSyncingTasa() const { return _saleSettings->isSyncingTasa(); }
    bool isLoadingProductos() const { return _saleFlow->isLoadingProductos(); }
    QLineEdit *searchField() const { return _searchField; }
    bool showCatalogPanel() const { return _panels.showCatalogPanel(); }
    bool showPaymentPanel() const { return _panels.showPaymentPanel(); }
    double catalogPanelWidth() const { return _panels.catalogPanelWidth(); }
    double paymentPanelWidth() const { return _panels.paymentPanelWidth(); }
    // Where a result card's add button lies within the card's rectangle.
    static QRect catalogAddButtonRect(const QRect &card);
    // Test seam for the search's debounce: whether it is pending, and running it now.
    bool searchDebounceActive() const;
    void fireSearchDebounceForTests();
    BarcodeScannerListener *scannerListener() const { return _scanner; }
    // The last page key handled by the page itself ("F2", "F3", ...), for tests.
    QString lastKeyAction() const { return _lastKeyAction; }
    // How often the page has redrawn.
    int redrawCount() const { return _redrawCount; }

    std::optional<QString> lastScannedCode() const { return _lastScannedCode; }
    // The phone relay: created stopped, stopped when the page ends.
    WifiScannerService &wifiScanner() const { return *_wifiScanner; }

    // Adds one unit of `producto` as its add button does (a refusal shows as a message); false
    // when the cart refused it.
    bool addToCart(const Producto &producto) { return _addProductoToCart(producto); }
    // Empties the cart as F8 does when it holds lines.
    void clearCart() { _clearCart(); }
    // What follows a stored sale of `soldLines` (the sale calls it; benchmarks time it alone).
    void resetAfterSale(const std::vector<CartItem> &soldLines) { _saleFlow->resetAfterSale(soldLines); }
    // The scan route's entry: a code from the scanner, the phone relay or the manual entry.
    QCoro::Task<void> handleScannedCode(QString code) { return _handleBarcodeScanned(std::move(code)); }

    // The cashier assistant's card, made for the sale total in USD and the live rate. The page
    // shows it as a dialog and, while it is open, hands every new rate to `setTasa` (the card is
    // never rebuilt, so what the cashier entered stays). A CashierAssistantDialog unless replaced;
    // while unset, F6 and the button do nothing.
    struct CashierAssistant {
        QWidget *card = nullptr;
        std::function<void(double tasa)> setTasa;
    };
    std::function<CashierAssistant(double totalDolar, double tasa)> makeCashierAssistant;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void activated() override;
    void activeIndexChanged(int index) override;

private:
    // Cart and payment.
    bool _addProductoToCart(const Producto &producto);
    void _recalculatePayment();
    void _clearCart();
    void _handleF8();
    void _selectEfectivo();
    void _selectPagoMovil();
    void _handleF12();

    // Catalogue, search and keys.
    void _onSearchChanged();
    void _selectCategory(const QString &categoria);
    void _focusSearch();
    void _keyboardMoveUp();
    void _keyboardMoveDown();
    void _keyboardAddSelected();
    void _handleEscape();
    // The panels' room at the page's width, and the drags of the two resize handles.
    PanelLayout::Room _panelRoom() const;
    void _dragCatalogHandle(double dx);
    void _dragPaymentHandle(double dx);
    void _setShowCatalogPanel(bool show);
    void _setShowPaymentPanel(bool show);

    // A scanned, relayed or typed-in code: ignored while a product editor is open, while a sale
    // is under way or while the page is not active; a code a product carries adds that product,
    // an unknown one opens the product editor to register it. A failed store read is logged and
    // shows nothing.
    QCoro::Task<void> _handleBarcodeScanned(QString code);
    // Opens the product editor for a new product carrying `code` (not while one is open); once
    // saved, the catalogue is reloaded and the product added to the cart.
    void _showRegisterProductDialog(const QString &code);
    // The manual-entry dialog: its code is handled as a scan once the dialog has closed.
    void _triggerCameraScanner();

    // The phone relay.
    // The relay button: stops a running session, or starts one and shows the relay dialog (its
    // close button and "Entendido" only close it; the session keeps running).
    void _triggerWifiScanner();

    // Dialogs.
    // The quantity of a cart line: opens over the page and, with a quantity, sets the line's
    // (found again by its barcode) and prefills the payment again.
    QCoro::Task<void> _showQuantityDialog(QString codigoBarras);
    // F3 and "Buscar": the stored clients, filtered as typed; choosing one fills the name and RIF.
    QCoro::Task<void> _showSearchClientDialog();
    void _handleF3();
    // The bell: the catalogue's products at 0 and from 1 to 10, as loaded.
    void _showNotificationsDialog();
    // The "AD" chip: fixed texts only.
    void _showSessionInfoModal();
    // F6 and "Asistente F6".
    void _openCashierAssistant();

    // Layout and redraw.
    void _buildLayout();
    QWidget *_buildCatalogStrip();
    QWidget *_buildPaymentStrip();
    void _bindKeys();

    // Redraw: every text, figure and control from the state.
    void _redraw();
    void _redrawCart();
    void _redrawPayment();
    void _redrawCatalog();
    // What a stored sale changed (the sale flow tells what): the cart, the payment, the bell, the
    // cards of the products sold.
    void _redrawAfterSale(bool alertsMoved, const std::vector<uint32_t> &sold);
    void _redrawScanStatus();
    void _redrawFrequent();
    void _redrawHeader();
    void _redrawPanels();
    void _applyWidthThresholds();
    void _applySearch();
    void _openInventory();
    void _chooseMetodo(const QString &metodo);

    void _showToast(const QString &text, Snackbar::Kind kind);

    QCoro::Task<void> _afterRegisterSaved(QString code);

    RateServices &_rates;
    SalesServices &_sales;
    DesktopServices &_desktop;
    DatabaseService *_db;

    SalesCart _state;
    SalesCatalog _salesCatalog;
    // What the page follows of the rates and the shop's settings.
    std::unique_ptr<SaleSettings> _saleSettings;
    // The sale road and the catalogue load; made once the panels exist.
    std::unique_ptr<SaleFlow> _saleFlow;
    std::optional<QString> _lastScannedCode; // none until a code is scanned
    QTimer *_searchDebounce = nullptr;
    PanelLayout _panels;
    QString _lastKeyAction;
    int _redrawCount = 0;

    Subscription _assistantTasaSubscription; // while the cashier assistant is open
    Subscription _tasaIsDefaultSubscription;

    BarcodeScannerListener *_scanner = nullptr;
    Subscription _onlineSubscription;
    WifiScannerService *_wifiScanner = nullptr;

    SalesHeader *_header = nullptr;
    QLineEdit *_searchField = nullptr; // the header's
    CatalogPanel *_catalogPanel = nullptr;
    QWidget *_catalogStrip = nullptr;
    QWidget *_catalogHandle = nullptr;
    CartPanel *_cartPanel = nullptr;
    QWidget *_paymentHandle = nullptr;
    PaymentPanel *_paymentPanel = nullptr;
    QWidget *_paymentStrip = nullptr;
};
