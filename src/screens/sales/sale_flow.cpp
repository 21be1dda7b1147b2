#include "screens/sales/sale_flow.h"

#include "core/date_time.h"
#include "core/errors.h"
#include "core/log.h"
#include "screens/common/app_services.h"
#include "screens/sales/catalog_panel.h"
#include "screens/sales/dialogs/confirm_sale_dialog.h"
#include "screens/sales/dialogs/sale_success_dialog.h"
#include "screens/sales/sales_catalog.h"
#include "services/product_catalogue.h"
#include "widgets/dialog_host.h"

#include <QPointer>
#include <QWidget>

#include <exception>

SaleFlow::SaleFlow(Page page, SalesCart &cart, SalesCatalog &catalog, CatalogPanel &catalogPanel, RateServices &rates,
                   SalesServices &sales, DesktopServices &desktop)
    : _page(std::move(page)), _state(cart), _salesCatalog(catalog), _catalogPanel(&catalogPanel), _rates(rates),
      _sales(sales), _desktop(desktop), _checkout(sales)
{
}

// ---- the sale ----

QCoro::Task<std::optional<QString>> SaleFlow::_validateCartStock() { return _checkout.checkStock(_state.cart); }

QCoro::Task<bool> SaleFlow::_confirmVenta(const SaleSnapshot &sale) { return askConfirmSale(sale); }

QCoro::Task<void> SaleFlow::processVenta()
{
    if (_isProcessing)
        co_return;
    if (const std::optional<SaleCheckout::Refusal> refusal = SaleCheckout::guard(_state)) {
        _page.toast(refusal->text, refusal->warning ? Snackbar::Kind::Warning : Snackbar::Kind::Error);
        co_return;
    }

    _isProcessing = true;
    QPointer<QWidget> self(_page.widget);
    // A copy (it holds only the services): the count and the sync after a stored sale still run
    // when the page has gone meanwhile.
    SaleCheckout checkout = _checkout;
    const auto failed = [this, self](const QString &text) {
        if (!self)
            return;
        _isProcessing = false;
        _page.toast(text, Snackbar::Kind::Error);
    };

    std::optional<QString> stockMessage;
    try {
        auto checking = _validateCartStock();
        stockMessage = co_await std::move(checking);
    } catch (...) {
        stockMessage = QStringLiteral("Error al guardar la venta: ") + errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (stockMessage) {
        failed(*stockMessage);
        co_return;
    }

    // A sale at the built-in default rate goes ahead, but the first one of the process says so
    // (told once, so it stays the kit's full time rather than the page's short one).
    if (const std::optional<QString> notice =
            _rates.takeDefaultTasaNotice ? _rates.takeDefaultTasaNotice() : std::nullopt)
        _desktop.showMessage(_page.widget, *notice, Snackbar::Kind::Warning, Snackbar::kDefaultDurationMs);

    // What the confirmation shows is what is stored: the cart, figures, payments, buyer and rate
    // as they are now. Codes scanned from here on are ignored (the sale is under way).
    const SaleSnapshot sale = SaleSnapshot::of(_state);
    bool confirmed = false;
    try {
        auto asking = _confirmVenta(sale);
        confirmed = co_await std::move(asking);
    } catch (...) {
        Log::line(QStringLiteral("Error en la confirmación de la venta: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (!confirmed) {
        _isProcessing = false;
        co_return;
    }

    SaleCheckout::Stored stored;
    try {
        auto storing = checkout.store(sale);
        stored = co_await std::move(storing);
    } catch (...) {
        failed(QStringLiteral("Error al guardar la venta: ") + errorText(std::current_exception()));
        co_return;
    }

    // The sale is stored: from here on nothing reports it as unsaved, or a second F12 would
    // store it again.
    auto following = checkout.afterStored();
    const std::optional<QString> afterwards = co_await std::move(following);
    if (!self)
        co_return;

    const Venta receipt = SaleRecords::receipt(sale, stored.first, DateTime::now());
    _showVentaSuccessDialog(receipt, sale.lines, stored.nroFactura, sale.buyerName, sale.buyerRif);
    resetAfterSale(sale.lines);
    if (afterwards)
        _desktop.showMessage(_page.widget,
                             QStringLiteral("Venta guardada. No se pudo actualizar la sincronización: ") + *afterwards,
                             Snackbar::Kind::Warning, 4000);
    _isProcessing = false;
}

void SaleFlow::_showVentaSuccessDialog(const Venta &venta, const std::vector<CartItem> &lines, int64_t nroFactura,
                                       const QString &buyerName, const QString &buyerRif)
{
    QPointer<QWidget> self(_page.widget);
    [](QPointer<QWidget> page, SaleFlow *flow, Venta sold, std::vector<CartItem> soldLines, int64_t number,
       QString name, QString rif) -> QCoro::Task<void> {
        auto showing = showSaleSuccess(sold, number);
        const bool print = co_await std::move(showing);
        if (print && page) {
            auto printing =
                _imprimirYGenerarPdf(std::move(sold), std::move(soldLines), number, std::move(name), std::move(rif));
            co_await std::move(printing);
        }
        // The page is ready for the next sale: the next word typed is the next search, not an
        // amount of the sale just stored (the dialog would give the focus back to where it was).
        if (page && !DialogHost::isOpen())
            flow->_page.focusSearch();
    }(self, this, venta, lines, nroFactura, buyerName, buyerRif);
}

QCoro::Task<void> SaleFlow::_imprimirYGenerarPdf(Venta venta, std::vector<CartItem> lines, int64_t nroFactura,
                                                 QString buyerName, QString buyerRif)
{
    try {
        auto printing = PdfInvoiceService::imprimirYGenerarPdf(std::move(venta), SaleRecords::receiptItems(lines),
                                                               nroFactura, std::move(buyerName), std::move(buyerRif));
        co_await std::move(printing);
    } catch (...) {
        Log::line(QStringLiteral("Error al imprimir PDF: ") + errorText(std::current_exception()));
    }
}

// ---- after a stored sale ----

void SaleFlow::resetAfterSale(const std::vector<CartItem> &soldLines)
{
    const int alerts = _salesCatalog.alertCount();
    _state.resetAfterSale();
    // The stock shown comes from the catalogue itself. The filter reads names, barcodes and
    // categories, never the stock, so the rows stay as they are.
    const std::vector<uint32_t> sold = _salesCatalog.lowerStock(soldLines);
    _page.redrawAfterSale(_salesCatalog.alertCount() != alerts, sold);
}

// ---- the catalogue ----

QCoro::Task<void> SaleFlow::loadProducts(QString searchText)
{
    // The shared catalogue reads only what changed since it last looked; while nothing did, it
    // hands out the products this page already holds, and the page keeps its own lowered stock.
    try {
        ProductCatalogue::Productos productos = _sales.catalogue->current();
        if (productos != _salesCatalog.loaded()) {
            bool categoriesChanged = false;
            _catalogPanel->replaceRows(
                [&] { categoriesChanged = _salesCatalog.load(std::move(productos), searchText); });
            if (categoriesChanged || !_catalogPanel->hasChips() != _salesCatalog.empty())
                _catalogPanel->redrawChips();
        }
    } catch (...) {
        // The lists keep what they held; the result list stops showing the progress indicator.
        Log::line(QStringLiteral("Error al cargar productos: ") + errorText(std::current_exception()));
    }
    _isLoadingProductos = false;
    _page.redraw();
    co_return;
}
