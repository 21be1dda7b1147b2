#pragma once

#include "models/venta.h"
#include "screens/sales/sale_checkout.h"
#include "screens/sales/sale_records.h"
#include "screens/sales/sales_cart.h"
#include "widgets/snackbar.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CatalogPanel;
class QWidget;
class SalesCatalog;
struct DesktopServices;
struct RateServices;
struct SalesServices;

// The point-of-sale page's road from the charge to the stored sale: the checkout's guard and stock
// check, the notice of a sale at the built-in default rate, the confirmation, the store, the count
// and sync after it, the success dialog with its print, and the reset that follows a stored sale.
// Beside it, the catalogue's load from the shared catalogue, whose stock the sales lower in
// memory. It works on the page's cart and catalogue and on the panel the catalogue shows in; what
// only the page does (its messages, its redraws, its focus) it asks through `Page`. The page owns
// the flow: nothing of it runs once the page is gone, but for what a stored sale still starts.
class SaleFlow final {
public:
    struct Page {
        QWidget *widget = nullptr; // where messages show
        std::function<void(const QString &text, Snackbar::Kind kind)> toast;
        // Every text, figure and control from the state.
        std::function<void()> redraw;
        // After a stored sale, only what it changed: the cart and the payment, the bell when its
        // count moved, the cards of the products sold (by catalogue position).
        std::function<void(bool alertsMoved, const std::vector<uint32_t> &sold)> redrawAfterSale;
        // The search field takes the keyboard, its text selected.
        std::function<void()> focusSearch;
    };
    SaleFlow(Page page, SalesCart &cart, SalesCatalog &catalog, CatalogPanel &catalogPanel, RateServices &rates,
             SalesServices &sales, DesktopServices &desktop);

    bool isProcessing() const { return _isProcessing; }
    bool isLoadingProductos() const { return _isLoadingProductos; }

    // The sale: checks, stock, confirmation, records, store, success dialog and reset. Never
    // raises; a request while one is under way is ignored.
    QCoro::Task<void> processVenta();
    // After a stored sale: the cart and payment back to their start and the sold units taken off
    // the catalogue's stock in memory (the result rows stay: the filter never reads the stock);
    // only what that changed is redrawn: the cart, the payment, the bell, the sold products' cards.
    void resetAfterSale(const std::vector<CartItem> &soldLines);
    // The catalogue from the shared catalogue, filtered by `searchText`, when it holds other
    // products than those loaded; then the page redraws. A failure is logged and keeps the lists.
    QCoro::Task<void> loadProducts(QString searchText);

private:
    // The first line that the store cannot serve, as the message shown; none when all can.
    QCoro::Task<std::optional<QString>> _validateCartStock();
    QCoro::Task<bool> _confirmVenta(const SaleSnapshot &sale);
    void _showVentaSuccessDialog(const Venta &venta, const std::vector<CartItem> &lines, int64_t nroFactura,
                                 const QString &buyerName, const QString &buyerRif);
    // Prints the receipt of a stored sale.
    static QCoro::Task<void> _imprimirYGenerarPdf(Venta venta, std::vector<CartItem> lines, int64_t nroFactura,
                                                  QString buyerName, QString buyerRif);

    Page _page;
    SalesCart &_state;
    SalesCatalog &_salesCatalog;
    CatalogPanel *_catalogPanel;
    RateServices &_rates;
    SalesServices &_sales;
    DesktopServices &_desktop;
    SaleCheckout _checkout;
    bool _isProcessing = false;
    bool _isLoadingProductos = true;
};
