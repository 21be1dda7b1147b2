/*
 * Builds and runs the point-of-sale page: a searchable product list, a cart whose rows are reused
 * and rewritten, and a payment panel, all drawn from the one SalesCart held in _state. Cashier
 * edits go into _state through textEdited and click handlers, and _redraw then rewrites every
 * label, field and visibility from it, so the widgets keep no state of their own. The rate and
 * surcharge arrive through listeners on RateServices, settings come from ShopSettings, and
 * products come from DatabaseService when the page is built and on each activation. A sale runs as
 * one coroutine: checks, a stored-stock check, confirmation, the invoice number and records, one
 * store call, then a receipt dialog and a local stock update, with _isProcessing blocking scans
 * and repeated starts until it ends.
 */
#include "screens/sales_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/app_services.h"
#include "screens/rate_refresh.h"
#include "services/database_service.h"
#include "services/shop_settings.h"
#include "theme/app_theme.h"
#include "utils/currency_formatter.h"
#include "utils/identifiers.h"
#include "utils/number_text.h"
#include "widgets/barcode_scanner_listener.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"
#include "widgets/toggle_switch.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractListModel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

namespace {
// How long a page message stays up, in milliseconds; every _showToast call uses it.
constexpr int kToastMs = 2000;
// The confirmation dialog's close code for "Sí, registrar"; any other code, the "No" button's 0
// included, counts as not confirmed.
constexpr int kConfirmYes = 1;
// Upper bound for the local stock after a sale is subtracted in _resetAfterSale; the lower bound
// there is 0.
constexpr int64_t kMaxStock = 99999;

QString money(double value)
{
    return NumberText::fixed(value, 2);
}

// The rate row's label for a "pos_tasa_type" value; none for a value outside the table.
std::optional<QString> tasaLabelFor(const QString &posTasaType)
{
    // Only these four setting values change the rate row's label; for any other value the caller
    // keeps the label it already had.
    if (posTasaType == QLatin1String("bcv"))
        return QStringLiteral("Tasa BCV:");
    if (posTasaType == QLatin1String("euro"))
        return QStringLiteral("Tasa Euro:");
    if (posTasaType == QLatin1String("usdt"))
        return QStringLiteral("Tasa USDT:");
    if (posTasaType == QLatin1String("personalizada"))
        return QStringLiteral("Tasa Manual:");
    return std::nullopt;
}

// One payment tile: the method string that is stored in the cart and shown, its icon, and the
// widget's object name.
struct MethodTile {
    QString metodo;
    char16_t icon;
    const char *objectName;
};
// The order of this table matters: the tiles are laid out two per row in this order, and
// _redrawPayment finds each button's method by the same index.
const MethodTile kMethodTiles[] = {
    {MetodoPago::pagoMovil, Icons::phoneAndroid, "metodoPagoMovil"},
    {MetodoPago::efectivo, Icons::payments, "metodoEfectivo"},
    {MetodoPago::tarjeta, Icons::creditCard, "metodoTarjeta"},
    {MetodoPago::transferencia, Icons::accountBalance, "metodoTransferencia"},
    {MetodoPago::fiado, Icons::handshake, "metodoFiado"},
};

// A plan's position plus one is the number stored in planCuotas, so "3 Cuotas (Cada 15d)" at index
// 2 stores 3.
const QStringList kPlanes = {
    QStringLiteral("Pago único (Completo)"), QStringLiteral("2 Quincenas"),         QStringLiteral("3 Cuotas (Cada 15d)"),
    QStringLiteral("4 Cuotas (Cada 15d)"),   QStringLiteral("5 Cuotas (Cada 15d)"), QStringLiteral("6 Cuotas (Cada 15d)"),
};

} // namespace

// The catalogue's rows over the filtered products: texts are made only for the rows on screen,
// so a catalogue of 50,000 products costs nothing until it is scrolled.
class CatalogModel final : public QAbstractListModel {
public:
    // Keeps a reference to the filtered vector, not a copy, so rows always read its current
    // contents and the vector must outlive the model.
    CatalogModel(const std::vector<Producto> &productos, QObject *parent)
        : QAbstractListModel(parent), _productos(productos)
    {
    }
    int rowCount(const QModelIndex &parent) const override
    {
        // A flat list: only the invisible root has rows, and a valid parent reports none.
        return parent.isValid() ? 0 : static_cast<int>(_productos.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the display role is served, and rows past the end of the vector give an empty value
        // instead of reading out of range.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount({}))
            return {};
        const Producto &p = _productos[static_cast<size_t>(index.row())];
        // One line per product: name, price in dollars with two decimals and local stock, for
        // example "Arroz  ·  $1.25  ·  Stock: 40".
        return p.nombre + QStringLiteral("  ·  $") + money(p.precioDolar) + QStringLiteral("  ·  Stock: ") +
               QString::number(p.stockLocal);
    }
    // The filtered list changed (rows, or a stock shown in them).
    void reload()
    {
        // A full reset makes the view ask again for row count and visible texts, so both the row
        // count and the stocks shown in rows are picked up.
        beginResetModel();
        endResetModel();
    }

private:
    // Bound to the page's _filteredProductos for the model's whole life.
    const std::vector<Producto> &_productos;
};

namespace {
// Sets a field's text only when it differs, so that the cursor of a field being typed in stays.
void setFieldText(QLineEdit *field, const QString &text)
{
    // Comparing first avoids setText on an unchanged field, which would move the cursor of a field
    // that is being typed in.
    if (field->text() != text)
        field->setText(text);
}
} // namespace

SalesScreen::SalesScreen(bool showSidebar, std::function<void()> onNavigateToInventory,
                         ObservableValue<int> *activeIndexNotifier, RateServices &rates, SalesServices &sales,
                         DesktopServices &desktop, QWidget *parent)
    : ActivatablePage(1, activeIndexNotifier, parent), showSidebar(showSidebar),
      onNavigateToInventory(std::move(onNavigateToInventory)), _rates(rates), _sales(sales), _desktop(desktop),
      _db(sales.database)
{
    // Widgets are built and keys bound before the listeners are added, because each listener calls
    // _redraw, which writes to these widgets.
    setObjectName(QStringLiteral("salesScreen"));
    _buildLayout();
    _bindKeys();

    // The rate and the surcharge, followed from their start to the page's end.
    _tasaSubscription = _rates.tasa->addListener([this](const double &) { _onTasaNotifierChanged(); });
    _miscelaneosEnabledSubscription =
        _rates.miscelaneosEnabled->addListener([this](const bool &) { _onMiscelaneosChanged(); });
    _tasaMiscelaneosSubscription =
        _rates.tasaMiscelaneos->addListener([this](const double &) { _onMiscelaneosChanged(); });
    // The current values are copied in once here, because the listeners only fire on later
    // changes.
    _state.tasa = _rates.tasa->value();
    _state.miscelaneosEnabled = _rates.miscelaneosEnabled->value();
    _state.tasaMiscelaneos = _rates.tasaMiscelaneos->value();

    // The same three loads that activation repeats: a rate refresh in the background, the fiscal
    // settings, then the product list.
    _startRateRefresh();
    _loadFiscalSettings();
    _loadProducts();
    _redraw();
    QPointer<SalesScreen> self(this);
    // Focus is deferred to the next event-loop turn, when the page can be visible; _focusSearch
    // does nothing while it is hidden.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_focusSearch();
    });
}

SalesScreen::~SalesScreen()
{
    // Drops every key handler bound for this page, so that the router keeps no handler that
    // captures a deleted page.
    KeyRouter::instance().unbindAll(this);
}

// ---- layout ----

void SalesScreen::_buildLayout()
{
    // Outer layout without margins; it holds only the scanner listener, which wraps the content.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("salesContent"));
    auto *row = new QHBoxLayout(content);
    // Catalogue at a fixed 320 px, cart taking all spare width (stretch 1), payment at a fixed 380
    // px.
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->addWidget(_buildCatalogPanel());
    row->addWidget(_buildCartPanel(), 1);
    row->addWidget(_buildPaymentPanel());

    QPointer<SalesScreen> self(this);
    // The listener gets the content and the page's callback; the QPointer drops codes that arrive
    // after the page is gone. Its enabled state starts from isActivePage() and every _redraw sets
    // it again.
    _scanner = new BarcodeScannerListener(
        content,
        [self](const QString &code) {
            if (self)
                self->_onBarcodeScanned(code);
        },
        isActivePage(), this);
    outer->addWidget(_scanner);
}

QWidget *SalesScreen::_buildCatalogPanel()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("salesCatalogPanel"));
    QVBoxLayout *column = UiKit::cardBody(panel, QStringLiteral("Productos"), Icons::inventory);
    // Fixed width, so only the cart column grows or shrinks with the window.
    panel->setFixedWidth(320);

    _searchField = UiKit::inputField(QStringLiteral("Buscar producto"), Icons::search, panel);
    _searchField->setObjectName(QStringLiteral("salesSearch"));
    // The filter runs again at every change of the text, programmatic changes included.
    connect(_searchField, &QLineEdit::textChanged, this, [this] { _applyFilter(); });
    column->addWidget(_searchField);

    _catalogStatus = label(QString(), 13, 400, Colors::caption, panel);
    _catalogStatus->setObjectName(QStringLiteral("salesCatalogStatus"));
    column->addWidget(_catalogStatus);

    _catalog = new QListView(panel);
    _catalog->setObjectName(QStringLiteral("salesCatalog"));
    // No focus for the list, so arrow keys and typing stay with the search field; a click still
    // adds a product.
    _catalog->setFocusPolicy(Qt::NoFocus);
    _catalog->setUniformItemSizes(true);
    _catalog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The model reads _filteredProductos directly and belongs to the list view.
    _catalogModel = new CatalogModel(_filteredProductos, _catalog);
    _catalog->setModel(_catalogModel);
    connect(_catalog, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The row is checked against the filtered vector, so a click on a row that vanished
        // through a refilter adds nothing.
        const int row = index.row();
        if (row >= 0 && row < static_cast<int>(_filteredProductos.size()))
            _addProductoToCart(_filteredProductos[static_cast<size_t>(row)]);
    });
    column->addWidget(_catalog, 1);

    auto *all = UiKit::outlinedButton(QStringLiteral("Ver todos los productos"), panel);
    all->setObjectName(QStringLiteral("verTodos"));
    connect(all, &QPushButton::clicked, this, [this] {
        // With no callback set, the button does nothing.
        if (onNavigateToInventory)
            onNavigateToInventory();
    });
    column->addWidget(all);
    return panel;
}

QWidget *SalesScreen::_buildCartPanel()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("salesCartPanel"));
    QVBoxLayout *column = UiKit::cardBody(panel, QStringLiteral("Venta actual"), Icons::shoppingCart);

    auto *header = new QHBoxLayout;
    _cartCount = label(QString(), 13, 600, Colors::caption, panel);
    _cartCount->setObjectName(QStringLiteral("cartCount"));
    header->addWidget(_cartCount, 1);
    auto *sweep = UiKit::iconButton(QString(), Icons::cleaningServices, Colors::caption, QStringLiteral("cartSweep"), panel);
    sweep->setToolTip(QStringLiteral("Vaciar carrito"));
    connect(sweep, &QPushButton::clicked, this, [this] {
        // sweep() is the cart's own operation; the page only redraws afterwards.
        _state.sweep();
        _redraw();
    });
    header->addWidget(sweep);
    column->addLayout(header);

    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("cartScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(AppTheme::Sheets::scrollTransparent());
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("salesCart"));
    // The layout keeps the empty-cart label at index 0 and a stretch at the end; cart rows are
    // inserted between them by _redrawCart.
    _cartRows = new QVBoxLayout(rows);
    _cartRows->setContentsMargins(0, 0, 0, 0);
    _cartRows->setSpacing(6);
    _cartEmpty = label(QStringLiteral("El carrito está vacío"), 14, 500, Colors::hint, rows);
    _cartEmpty->setObjectName(QStringLiteral("cartEmpty"));
    _cartEmpty->setAlignment(Qt::AlignCenter);
    _cartRows->addWidget(_cartEmpty);
    _cartRows->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);

    _clienteNombre = UiKit::inputField(QStringLiteral("Nombre del cliente"), Icons::person, panel);
    _clienteNombre->setObjectName(QStringLiteral("clienteNombre"));
    // textEdited fires only for user edits, not for setText, so rewriting the field from state in
    // _syncFields never feeds back into state.
    connect(_clienteNombre, &QLineEdit::textEdited, this, [this](const QString &text) { _state.clienteNombre = text; });
    _clienteRif = UiKit::inputField(QStringLiteral("Cédula / RIF"), Icons::badge, panel);
    _clienteRif->setObjectName(QStringLiteral("clienteRif"));
    connect(_clienteRif, &QLineEdit::textEdited, this, [this](const QString &text) { _state.clienteRif = text; });
    auto *buyer = new QHBoxLayout;
    buyer->addWidget(UiKit::labelled(QStringLiteral("Cliente:"), _clienteNombre, panel), 1);
    buyer->addWidget(UiKit::labelled(QStringLiteral("Cédula/RIF:"), _clienteRif, panel), 1);
    column->addLayout(buyer);

    _nota = UiKit::inputField(QStringLiteral("Nota de la venta"), Icons::edit, panel);
    _nota->setObjectName(QStringLiteral("nota"));
    connect(_nota, &QLineEdit::textEdited, this, [this](const QString &text) { _state.nota = text; });
    column->addWidget(_nota);

    auto *cancel = UiKit::outlinedButton(QStringLiteral("Cancelar venta"), panel);
    cancel->setObjectName(QStringLiteral("cancelarVenta"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        // cancelSale() decides what is reset; the buyer fields follow through the redraw.
        _state.cancelSale();
        _redraw();
    });
    column->addWidget(cancel);
    return panel;
}

// Builds a label and value pair and hands both labels back through the out-parameters, so callers
// keep only the ones they need to update.
QWidget *SalesScreen::_buildBreakdownRow(const QString &objectName, QLabel **labelOut, QLabel **valueOut, bool bold,
                                         int fontSize)
{
    auto *row = new QWidget;
    row->setObjectName(objectName);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // Bold rows use the heading colour and weight 700; the value label always uses 700 and is
    // named "value".
    const QRgb color = bold ? Colors::heading : Colors::caption;
    *labelOut = label(QString(), fontSize, bold ? 700 : 400, color, row);
    *valueOut = label(QString(), fontSize, 700, color, row);
    (*valueOut)->setObjectName(QStringLiteral("value"));
    layout->addWidget(*labelOut, 1);
    layout->addWidget(*valueOut);
    return row;
}

QPushButton *SalesScreen::_buildPaymentMethodButton(const QString &text, char16_t icon, const QString &objectName)
{
    // Built without a parent; adding it to the tile grid later gives it one.
    auto *tile = UiKit::segmentButton(text, icon, nullptr);
    tile->setObjectName(objectName);
    // The tile's text is the method string itself, passed on to _chooseMetodo.
    connect(tile, &QPushButton::clicked, this, [this, text] { _chooseMetodo(text); });
    return tile;
}

QWidget *SalesScreen::_buildPaymentPanel()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("paymentScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(AppTheme::Sheets::scrollTransparent());
    // The payment column has a fixed width and only scrolls vertically.
    scroll->setFixedWidth(380);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("salesPaymentPanel"));
    QVBoxLayout *column = UiKit::cardBody(panel, QStringLiteral("Pago"), Icons::paid);

    column->addWidget(label(QStringLiteral("TOTAL A COBRAR"), 12, 700, Colors::caption, panel));
    _totalBsLabel = label(QString(), 26, 800, Colors::heading, panel);
    _totalBsLabel->setObjectName(QStringLiteral("totalBs"));
    column->addWidget(_totalBsLabel);
    _totalUsdLabel = label(QString(), 13, 500, Colors::caption, panel);
    _totalUsdLabel->setObjectName(QStringLiteral("totalUsd"));
    column->addWidget(_totalUsdLabel);

    auto *surcharge = new QHBoxLayout;
    _surchargeLabel = label(QString(), 12, 500, Colors::body, panel);
    _surchargeLabel->setObjectName(QStringLiteral("surchargeLine"));
    surcharge->addWidget(_surchargeLabel, 1);
    _surchargeSwitch = new ToggleSwitch(panel);
    _surchargeSwitch->setObjectName(QStringLiteral("miscelaneosSwitch"));
    connect(_surchargeSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        // The setter is copied out, then handed to a coroutine lambda without captures; its
        // arguments live in the coroutine frame, so the store continues after this click handler
        // returns.
        auto set = _rates.setMiscelaneosEnabled;
        [](std::function<QCoro::Task<void>(bool)> store, bool value, QPointer<SalesScreen> self) -> QCoro::Task<void> {
            try {
                auto storing = store(value);
                co_await std::move(storing);
            } catch (...) {
                // A failed store shows its error only while the page exists; a successful one
                // reaches the page through the miscelaneosEnabled listener.
                if (self)
                    self->_showToast(errorText(std::current_exception()), Snackbar::Kind::Error);
            }
        }(set, on, QPointer<SalesScreen>(this));
    });
    surcharge->addWidget(_surchargeSwitch);
    column->addLayout(surcharge);

    QLabel *subtotalLabel = nullptr;
    QLabel *totalLabel = nullptr;
    column->addWidget(_buildBreakdownRow(QStringLiteral("rowSubtotal"), &subtotalLabel, &_subtotalValue, false, 12));
    subtotalLabel->setText(QStringLiteral("Subtotal"));
    column->addWidget(_buildBreakdownRow(QStringLiteral("rowIva"), &_ivaLabel, &_ivaValue, false, 12));
    _recargoRow = _buildBreakdownRow(QStringLiteral("rowRecargo"), &_recargoLabel, &_recargoValue, false, 12);
    column->addWidget(_recargoRow);
    column->addWidget(UiKit::divider(panel));
    column->addWidget(_buildBreakdownRow(QStringLiteral("rowTotal"), &totalLabel, &_totalValue, true, 14));
    totalLabel->setText(QStringLiteral("Total a cobrar"));

    auto *tiles = new QGridLayout;
    tiles->setSpacing(6);
    // Five tiles, two per row: index i goes to row i / 2 and column i % 2, so fiado, the fifth,
    // sits alone in row 2.
    for (const MethodTile &tile : kMethodTiles) {
        QPushButton *button = _buildPaymentMethodButton(tile.metodo, tile.icon, QLatin1String(tile.objectName));
        const int i = static_cast<int>(_methodButtons.size());
        _methodButtons << button;
        tiles->addWidget(button, i / 2, i % 2);
    }
    column->addLayout(tiles);

    auto *currency = new QHBoxLayout;
    currency->setSpacing(0);
    _monedaUsd = UiKit::segmentButton(Moneda::usd, Icons::attachMoney, panel);
    _monedaUsd->setObjectName(QStringLiteral("monedaUSD"));
    _monedaBs = UiKit::segmentButton(Moneda::bs, Icons::payments, panel);
    _monedaBs->setObjectName(QStringLiteral("monedaBs"));
    // Each button sets its currency in the cart and redraws; the captured moneda is copied because
    // structured bindings cannot be captured directly.
    for (auto [button, moneda] : {std::pair{_monedaUsd, Moneda::usd}, {_monedaBs, Moneda::bs}})
        connect(button, &QPushButton::clicked, this, [this, moneda = moneda] {
            _state.setMonedaEfectivo(moneda);
            _redraw();
        });
    for (QPushButton *half : {_monedaUsd, _monedaBs}) {
        half->setMinimumHeight(36);
        currency->addWidget(half);
    }
    column->addLayout(currency);

    auto *cashRow = new QHBoxLayout;
    _efectivoPrefix = label(QString(), 14, 700, Colors::body, panel);
    _efectivoPrefix->setObjectName(QStringLiteral("efectivoPrefix"));
    _efectivo = UiKit::inputField(QString(), Icons::payments, panel);
    _efectivo->setObjectName(QStringLiteral("efectivo"));
    // Only the payment is redrawn here, not the fields, so the cash field is never rewritten while
    // it is being typed in.
    connect(_efectivo, &QLineEdit::textEdited, this, [this](const QString &text) {
        _state.efectivo = text;
        _redrawPayment();
    });
    cashRow->addWidget(_efectivoPrefix);
    cashRow->addWidget(_efectivo, 1);
    auto *cash = new QWidget(panel);
    cash->setLayout(cashRow);
    cashRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(UiKit::labelled(QStringLiteral("Efectivo:"), cash, panel));

    _quickCash = new QWidget(panel);
    _quickCash->setObjectName(QStringLiteral("quickCash"));
    auto *chips = new QGridLayout(_quickCash);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    // Six quick-cash chips in two rows of three: chip i sits at row i / 3, column i % 3, so chip 4
    // is at row 1, column 1.
    for (int i = 0; i < 6; ++i) {
        auto *chip = UiKit::textButton(QString(), Colors::primary, 4, 6, Colors::primaryLight, _quickCash);
        chip->setObjectName(QStringLiteral("quickCash_%1").arg(i));
        connect(chip, &QPushButton::clicked, this, [this, i] {
            // The chips are recomputed at click time and the second member of chip i's pair is the
            // amount applied; the first member is the text _redrawPayment writes on it.
            const auto options = _state.quickCashChips();
            _state.quickCash(options[static_cast<size_t>(i)].second);
            _redraw();
        });
        _quickCashButtons << chip;
        chips->addWidget(chip, i / 3, i % 3);
    }
    column->addWidget(_quickCash);

    _pagoMovil = UiKit::inputField(QString(), Icons::phoneAndroid, panel);
    _pagoMovil->setObjectName(QStringLiteral("pagoMovil"));
    connect(_pagoMovil, &QLineEdit::textEdited, this, [this](const QString &text) {
        _state.pagoMovil = text;
        _redrawPayment();
    });
    column->addWidget(UiKit::labelled(QStringLiteral("Pago Móvil (Bs):"), _pagoMovil, panel));

    auto *extras = new QWidget(panel);
    _extraRows = new QVBoxLayout(extras);
    _extraRows->setContentsMargins(0, 0, 0, 0);
    column->addWidget(extras);
    _addPagoMovil = UiKit::textButton(QStringLiteral("Agregar Banco/Pago Móvil"), Colors::primary, 6, 8,
                                      Colors::primaryLight, panel);
    _addPagoMovil->setObjectName(QStringLiteral("addPagoMovil"));
    connect(_addPagoMovil, &QPushButton::clicked, this, [this] {
        // The cart decides whether another field is allowed; the page only redraws when it
        // accepted one.
        if (_state.addExtraPagoMovil())
            _redraw();
    });
    column->addWidget(_addPagoMovil);

    _fiadoBox = new QWidget(panel);
    _fiadoBox->setObjectName(QStringLiteral("fiadoBox"));
    auto *fiado = new QVBoxLayout(_fiadoBox);
    fiado->setContentsMargins(0, 0, 0, 0);
    _clienteTelefono = UiKit::inputField(QStringLiteral("Teléfono del deudor"), Icons::phone, _fiadoBox);
    _clienteTelefono->setObjectName(QStringLiteral("clienteTelefono"));
    connect(_clienteTelefono, &QLineEdit::textEdited, this,
            [this](const QString &text) { _state.clienteTelefono = text; });
    fiado->addWidget(UiKit::labelled(QStringLiteral("Teléfono:"), _clienteTelefono, _fiadoBox));
    _planCuotas = new UiKit::Dropdown(_fiadoBox);
    _planCuotas->setObjectName(QStringLiteral("planCuotas"));
    _planCuotas->addItems(kPlanes);
    connect(_planCuotas, &QComboBox::activated, this, [this](int index) {
        // A missing selection (-1) counts as a single payment; otherwise the plan number is the
        // index plus one.
        _state.planCuotas = index < 0 ? 1 : index + 1;
        _redraw();
    });
    fiado->addWidget(UiKit::labelled(QStringLiteral("Plan Pago:"), _planCuotas, _fiadoBox));
    column->addWidget(_fiadoBox);

    _changeBox = new QFrame(panel);
    _changeBox->setObjectName(QStringLiteral("changeBox"));
    auto *change = new QVBoxLayout(_changeBox);
    _changeHeading = label(QString(), 12, 700, Colors::caption, _changeBox);
    _changeHeading->setObjectName(QStringLiteral("changeHeading"));
    _changeUsd = label(QString(), 13, 600, Colors::body, _changeBox);
    _changeUsd->setObjectName(QStringLiteral("changeUsd"));
    _changeAmount = label(QString(), 22, 800, Colors::heading, _changeBox);
    _changeAmount->setObjectName(QStringLiteral("changeAmount"));
    change->addWidget(_changeHeading);
    change->addWidget(_changeUsd);
    change->addWidget(_changeAmount);
    column->addWidget(_changeBox);

    _rateRow = UiKit::textButton(QString(), Colors::primaryDeep, 6, 8, Colors::primaryLight, panel);
    _rateRow->setObjectName(QStringLiteral("rateRow"));
    // Clicking the rate row forces an online rate refresh.
    connect(_rateRow, &QPushButton::clicked, this, [this] { _syncTasaOnline(); });
    column->addWidget(_rateRow);

    _finalizar = UiKit::primaryButton(QStringLiteral("Finalizar venta"), panel);
    _finalizar->setObjectName(QStringLiteral("finalizarVenta"));
    // The same sale path that F12 uses, without F12's check that payment covers the total, because
    // _processVenta checks that itself.
    connect(_finalizar, &QPushButton::clicked, this, [this] { _processVenta(); });
    column->addWidget(_finalizar);
    column->addStretch(1);

    scroll->setWidget(panel);
    return scroll;
}

void SalesScreen::_bindKeys()
{
    auto &router = KeyRouter::instance();
    // Bindings are tied to this page, so the router routes them only to it and the destructor can
    // remove them all at once.
    router.bind(this, QKeyCombination(Qt::Key_F2), [this] {
        _lastKeyAction = QStringLiteral("F2");
        _focusSearch();
    });
    router.bind(this, QKeyCombination(Qt::ControlModifier, Qt::Key_K), [this] {
        _lastKeyAction = QStringLiteral("Ctrl+K");
        _focusSearch();
    });
    // F3 and F6 only record their name here; no other action is bound to them.
    for (auto [key, name] : {std::pair{Qt::Key_F3, "F3"}, {Qt::Key_F6, "F6"}})
        router.bind(this, QKeyCombination(key), [this, name = name] { _lastKeyAction = QLatin1String(name); });
    router.bind(this, QKeyCombination(Qt::Key_F8), [this] {
        _lastKeyAction = QStringLiteral("F8");
        _handleF8();
    });
    router.bind(this, QKeyCombination(Qt::Key_F10), [this] {
        _lastKeyAction = QStringLiteral("F10");
        _selectEfectivo();
    });
    router.bind(this, QKeyCombination(Qt::Key_F11), [this] {
        _lastKeyAction = QStringLiteral("F11");
        _selectPagoMovil();
    });
    router.bind(this, QKeyCombination(Qt::Key_F12), [this] {
        _lastKeyAction = QStringLiteral("F12");
        _handleF12();
    });
}

// ---- redraw ----

void SalesScreen::_redraw()
{
    // Counted for tests; every redraw also re-enables or disables the scanner depending on whether
    // the page is active.
    ++_redrawCount;
    _scanner->setScannerEnabled(isActivePage());
    // Fields first, then the cart, the extra mobile payments and the payment figures, so the
    // figures read what the fields have just shown.
    _syncFields();
    _redrawCart();
    _redrawExtraPagoMovil();
    _redrawPayment();
}

void SalesScreen::_syncFields()
{
    setFieldText(_efectivo, _state.efectivo);
    setFieldText(_pagoMovil, _state.pagoMovil);
    setFieldText(_clienteNombre, _state.clienteNombre);
    setFieldText(_clienteRif, _state.clienteRif);
    setFieldText(_clienteTelefono, _state.clienteTelefono);
    setFieldText(_nota, _state.nota);
    _nota->setVisible(_state.showNota);
    // planCuotas is clamped to 1..6 before turning it into an index; a stored 4 selects index 3,
    // "4 Cuotas (Cada 15d)".
    if (_planCuotas->currentIndex() != _state.planCuotas - 1)
        _planCuotas->setCurrentIndex(std::clamp(_state.planCuotas, 1, 6) - 1);
}

void SalesScreen::_redrawCart()
{
    const auto &cart = _state.cart;
    // Rows are kept and rewritten; only the difference in count is built or released.
    while (_cartRowWidgets.size() > cart.size()) {
        delete _cartRowWidgets.back();
        _cartRowWidgets.pop_back();
    }
    while (_cartRowWidgets.size() < cart.size()) {
        // A new row is for cart position i; its handlers capture i, so row i always acts on cart
        // line i, whatever product is there after later changes.
        const int i = static_cast<int>(_cartRowWidgets.size());
        auto *row = new QFrame;
        row->setObjectName(QStringLiteral("cartRow_%1").arg(i));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 4, 4, 4);
        auto *name = new UiKit::ElidedLabel(row);
        name->setObjectName(QStringLiteral("name"));
        layout->addWidget(name, 1);
        auto *minus = UiKit::iconButton(QString(), Icons::remove, Colors::body, QStringLiteral("minus"), row);
        auto *qty = label(QString(), 14, 700, Colors::heading, row);
        qty->setObjectName(QStringLiteral("qty"));
        auto *plus = UiKit::iconButton(QString(), Icons::add, Colors::body, QStringLiteral("plus"), row);
        auto *mayor = UiKit::textButton(QStringLiteral("Mayor"), Colors::orange, 2, 6, Colors::muted, row);
        mayor->setObjectName(QStringLiteral("mayor"));
        mayor->setCheckable(true);
        auto *subtotal = label(QString(), 14, 700, Colors::heading, row);
        subtotal->setObjectName(QStringLiteral("subtotal"));
        auto *remove = UiKit::iconButton(QString(), Icons::deleteIcon, Colors::danger, QStringLiteral("remove"), row);
        for (QWidget *w : std::initializer_list<QWidget *>{minus, qty, plus, mayor, subtotal, remove})
            layout->addWidget(w);
        connect(plus, &QPushButton::clicked, this, [this, i] {
            auto &line = _state.cart[static_cast<size_t>(i)];
            // A line cannot exceed the product's local stock: with 3 in stock and 3 in the cart, a
            // further plus shows a warning and changes nothing.
            if (line.cantidad + 1 > line.producto.stockLocal) {
                _showToast(QStringLiteral("Stock insuficiente para ") + line.producto.nombre +
                               QStringLiteral(". Disponible: ") + QString::number(line.producto.stockLocal),
                           Snackbar::Kind::Warning);
                return;
            }
            ++line.cantidad;
            _recalculatePayment();
        });
        connect(minus, &QPushButton::clicked, this, [this, i] {
            auto &line = _state.cart[static_cast<size_t>(i)];
            // Minus at one unit removes the whole line instead of leaving it at zero.
            if (line.cantidad > 1)
                --line.cantidad;
            else
                _state.cart.erase(_state.cart.begin() + i);
            _recalculatePayment();
        });
        connect(remove, &QPushButton::clicked, this, [this, i] {
            _state.cart.erase(_state.cart.begin() + i);
            _recalculatePayment();
        });
        connect(mayor, &QPushButton::clicked, this, [this, i](bool on) {
            _state.cart[static_cast<size_t>(i)].isMayor = on;
            _recalculatePayment();
        });
        // Position i + 1 skips the empty-cart label at index 0, so rows keep cart order before the
        // trailing stretch.
        _cartRows->insertWidget(i + 1, row);
        _cartRowWidgets.push_back(row);
    }
    for (size_t i = 0; i < cart.size(); ++i) {
        QWidget *row = _cartRowWidgets[i];
        const CartItem &line = cart[i];
        // Rows are found by child object name, so every label is rewritten from the current cart
        // line each time.
        row->findChild<QLabel *>(QStringLiteral("name"))->setText(line.producto.nombre);
        row->findChild<QLabel *>(QStringLiteral("qty"))->setText(QString::number(line.cantidad));
        row->findChild<QLabel *>(QStringLiteral("subtotal"))->setText(QStringLiteral("$") + money(line.subtotal()));
        auto *mayor = row->findChild<QPushButton *>(QStringLiteral("mayor"));
        // The wholesale toggle is shown only when the shop setting allows wholesale sales.
        mayor->setVisible(_ventaMayorEnabled);
        mayor->setChecked(line.isMayor);
    }
    _cartEmpty->setVisible(cart.empty());
    int64_t units = 0;
    for (const CartItem &line : cart)
        units += line.cantidad;
    // Lines and units are counted apart: lines of 3 and 2 units show "2 productos · 5 unidades".
    _cartCount->setText(QStringLiteral("%1 productos · %2 unidades").arg(cart.size()).arg(units));
}

void SalesScreen::_redrawExtraPagoMovil()
{
    // With the same number of fields, only texts are rewritten; the rows are rebuilt only when the
    // count changed.
    if (_extraFields.size() == _state.extraPagoMovil.size()) {
        for (int i = 0; i < _extraFields.size(); ++i)
            setFieldText(_extraFields[i], _state.extraPagoMovil[i]);
        return;
    }
    while (QLayoutItem *item = _extraRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _extraFields.clear();
    for (int i = 0; i < _state.extraPagoMovil.size(); ++i) {
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *field = UiKit::inputField(QString(), Icons::phoneAndroid, row);
        field->setObjectName(QStringLiteral("pagoMovilExtra_%1").arg(i));
        field->setText(_state.extraPagoMovil[i]);
        // The index check keeps a late edit on a row that is being removed from writing past the
        // list.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (i < _state.extraPagoMovil.size())
                _state.extraPagoMovil[i] = text;
            _redrawPayment();
        });
        auto *remove = UiKit::iconButton(QString(), Icons::deleteIcon, Colors::danger,
                                         QStringLiteral("pagoMovilExtraDelete_%1").arg(i), row);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            _state.removeExtraPagoMovil(i);
            // Deferred because the redraw deletes this row, and this button with it, while its
            // click is still being handled.
            QTimer::singleShot(0, this, [this] { _redraw(); }); // not from inside the button's own click
        });
        // The label counts from 2, because the main mobile payment field is the first.
        layout->addWidget(UiKit::labelled(QStringLiteral("Pago Móvil #%1 (Bs):").arg(i + 2), field, row), 1);
        layout->addWidget(remove, 0, Qt::AlignBottom);
        _extraRows->addWidget(row);
        _extraFields << field;
    }
}

void SalesScreen::_redrawPayment()
{
    const SalesCart &s = _state;
    // All figures come from SalesCart's getters; the page only formats them in bolivars or with
    // two decimals.
    _totalBsLabel->setText(CurrencyFormatter::toBs(s.totalBs()));
    _totalUsdLabel->setText(QStringLiteral("Equivalente: $") + money(s.totalUsd()) + QStringLiteral(" USD"));
    const QString percent = money(s.surchargePercent());
    _surchargeLabel->setText(QStringLiteral("Tasa Misceláneos (") + percent + QStringLiteral("%): ") +
                             (s.miscelaneosEnabled ? QStringLiteral("ACTIVADA") : QStringLiteral("DESACTIVADA")));
    _surchargeSwitch->setChecked(s.miscelaneosEnabled);
    _subtotalValue->setText(CurrencyFormatter::toBs(s.subtotalBs()));
    _ivaLabel->setText(QStringLiteral("IVA (") + NumberText::fixed(s.ivaPercent, 0) + QStringLiteral("%)"));
    _ivaValue->setText(CurrencyFormatter::toBs(s.ivaBs()));
    const double surcharge = s.surchargeUsd();
    // The surcharge row shows only for a positive surcharge; its bolivar value is surchargeUsd
    // times the rate, for example 2 USD at 36.5 gives 73.00.
    _recargoRow->setVisible(surcharge > 0);
    _recargoLabel->setText(QStringLiteral("Recargo por Comisión (") + percent + QStringLiteral("%)"));
    _recargoValue->setText(CurrencyFormatter::toBs(surcharge * s.tasa));
    _totalValue->setText(CurrencyFormatter::toBs(s.totalBs()));

    for (int i = 0; i < _methodButtons.size(); ++i) {
        // Button i is matched against kMethodTiles[i], which holds because both were filled in the
        // same loop.
        const bool selected = kMethodTiles[i].metodo == s.metodoPago;
        _methodButtons[i]->setChecked(selected);
        _methodButtons[i]->setProperty("selected", selected);
    }
    const bool usd = s.monedaEfectivo == Moneda::usd;
    _monedaUsd->setChecked(usd);
    _monedaBs->setChecked(!usd);
    _efectivoPrefix->setText(usd ? QStringLiteral("$ ") : QStringLiteral("Bs "));
    const bool cash = s.metodoPago == MetodoPago::efectivo;
    _quickCash->setVisible(cash);
    const auto chips = s.quickCashChips();
    for (int i = 0; i < _quickCashButtons.size(); ++i)
        _quickCashButtons[i]->setText(chips[static_cast<size_t>(i)].first);
    // The add button hides once the cart holds SalesCart::kMaxExtraPagoMovil extra fields.
    _addPagoMovil->setVisible(s.extraPagoMovil.size() < SalesCart::kMaxExtraPagoMovil);
    _fiadoBox->setVisible(s.metodoPago == MetodoPago::fiado);

    const ChangeBox box = s.changeBox();
    _changeHeading->setText(box.heading);
    _changeUsd->setVisible(box.usdLine.has_value());
    _changeUsd->setText(box.usdLine.value_or(QString()));
    _changeAmount->setText(box.amount);
    QRgb fill = Colors::muted;
    QRgb border = Colors::border;
    QString tint = QStringLiteral("neutral");
    if (box.tint == ChangeBox::Tint::Green) {
        fill = Colors::successLight;
        border = Colors::successBorder;
        tint = QStringLiteral("green");
    } else if (box.tint == ChangeBox::Tint::Red) {
        fill = Colors::dangerLight;
        border = Colors::error;
        tint = QStringLiteral("red");
    }
    // The style sheet is replaced only when the tint changes, not on every redraw during typing.
    if (_changeBox->property("tint").toString() != tint) {
        _changeBox->setProperty("tint", tint);
        _changeBox->setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("changeBox"), fill, border, 12));
    }

    // The rate row shows the label, the rate and a sync mark while an online refresh is running.
    _rateRow->setText(_tasaLabel + QStringLiteral(" ") + money(s.tasa) +
                      (_isSyncingTasa ? QStringLiteral("  ⟳") : QString()));
}

void SalesScreen::_focusAfterMethod(SalesCart::Focus focus)
{
    QLineEdit *field = nullptr;
    switch (focus) {
    // For cash and the first mobile payment, the field is focused and its text selected, so the
    // next typed amount replaces it.
    case SalesCart::Focus::Cash:
        field = _efectivo;
        break;
    case SalesCart::Focus::FirstMobile:
        field = _pagoMovil;
        break;
    case SalesCart::Focus::BuyerName:
        // The buyer name is focused without selecting its text.
        _clienteNombre->setFocus();
        return;
    case SalesCart::Focus::Unchanged:
        return;
    }
    field->setFocus();
    field->selectAll();
}

void SalesScreen::_chooseMetodo(const QString &metodo)
{
    // The cart chooses the method and says where focus should go; focus moves only after the
    // redraw has shown or hidden the matching fields.
    const SalesCart::Focus focus = _state.selectMetodo(metodo);
    _redraw();
    _focusAfterMethod(focus);
}

// ---- cart and payment ----

bool SalesScreen::_addProductoToCart(const Producto &producto)
{
    // The cart gives a refusal text or nothing; a refusal is shown as a warning and nothing is
    // redrawn.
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
    // The cart is emptied, redrawn, then confirmed with a short info message.
    _state.clearCart();
    _redraw();
    _showToast(QStringLiteral("Carrito vaciado."), Snackbar::Kind::Info);
}

void SalesScreen::_handleF8()
{
    // F8 with an empty cart does nothing and shows no message.
    if (!_state.cart.empty())
        _clearCart();
}

void SalesScreen::_selectEfectivo()
{
    _chooseMetodo(MetodoPago::efectivo);
}

void SalesScreen::_selectPagoMovil()
{
    _chooseMetodo(MetodoPago::pagoMovil);
}

void SalesScreen::_handleF12()
{
    // F12 on an empty cart does nothing; with lines but short payment it warns instead of starting
    // the sale.
    if (_state.cart.empty())
        return;
    if (_state.pagoSuficiente())
        _processVenta();
    else
        _showToast(QStringLiteral("Ingresa el monto de pago antes de cobrar."), Snackbar::Kind::Warning);
}

// ---- state and activation ----

void SalesScreen::activeIndexChanged(int index)
{
    // The index itself does not matter: any change redraws, and the redraw sets the scanner to the
    // new active state.
    Q_UNUSED(index);
    _redraw();
}

void SalesScreen::activated()
{
    // Rate, settings and products are fetched again on each activation; the cart and payment are
    // left as they are.
    _startRateRefresh();
    _loadFiscalSettings();
    _loadProducts();
    QPointer<SalesScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_focusSearch();
    });
}

void SalesScreen::_startRateRefresh()
{
    // Not awaited, and its result is not used: a new rate arrives through the rate value.
    [](std::function<QCoro::Task<RateServices::Refresh>(bool)> fetch) -> QCoro::Task<void> {
        try {
            auto fetching = fetch(false);
            co_await std::move(fetching);
        } catch (...) {
            Log::line(QStringLiteral("Error al actualizar la tasa: ") + errorText(std::current_exception()));
        }
    }(_rates.fetchAndSaveTasa);
}

QCoro::Task<void> SalesScreen::_loadFiscalSettings()
{
    // All four settings are read before anything is assigned, so a failing read leaves the state
    // and label as they were.
    try {
        const double iva = ShopSettings::fiscalIva();
        const QString modo = ShopSettings::modoIva();
        const bool mayor = ShopSettings::ventaMayorEnabled();
        const QString posTasaType = ShopSettings::posTasaType();
        _state.ivaPercent = iva;
        _state.modoIva = modo;
        _ventaMayorEnabled = mayor;
        // The rate and surcharge are copied again so the state matches the current values even if
        // a change came in between.
        _state.tasa = _rates.tasa->value();
        _state.miscelaneosEnabled = _rates.miscelaneosEnabled->value();
        _state.tasaMiscelaneos = _rates.tasaMiscelaneos->value();
        // An unknown rate type keeps the previous label.
        if (const auto label = tasaLabelFor(posTasaType))
            _tasaLabel = *label;
        _redraw();
    } catch (...) {
        Log::line(QStringLiteral("Error al leer la configuración fiscal: ") + errorText(std::current_exception()));
    }
    co_return;
}

QCoro::Task<void> SalesScreen::_loadProducts()
{
    // The pointer and the database are taken before the await, because the page may be destroyed
    // while the load is running.
    QPointer<SalesScreen> self(this);
    DatabaseService *db = _db;
    _isLoadingProductos = true;
    _catalogStatus->setText(QStringLiteral("Cargando productos..."));
    try {
        auto loading = db->getAllProductos();
        std::vector<Producto> productos = co_await std::move(loading);
        // A page destroyed during the load stops here without touching its members.
        if (!self)
            co_return;
        // On failure the previous list stays, and the code still clears the loading flag and
        // refilters below.
        _productos = std::move(productos);
    } catch (...) {
        // The catalogue's load shows nothing; it is logged.
        Log::line(QStringLiteral("Error al cargar productos: ") + errorText(std::current_exception()));
        if (!self)
            co_return;
    }
    _isLoadingProductos = false;
    _applyFilter();
}

void SalesScreen::_applyFilter()
{
    // Trimmed and lower-cased, then matched as a substring of the lower-cased name or barcode: "
    // ARROZ " finds "Arroz Blanco".
    const QString query = _searchField->text().trimmed().toLower();
    // The filtered list is a copy of the matching products, rebuilt in full each time; an empty
    // query copies them all.
    _filteredProductos.clear();
    for (const Producto &p : _productos)
        if (query.isEmpty() || p.nombre.toLower().contains(query) || p.codigoBarras.toLower().contains(query))
            _filteredProductos.push_back(p);
    _catalogModel->reload();
    // While loading, the status keeps the loading text instead of a count.
    _catalogStatus->setText(_isLoadingProductos ? QStringLiteral("Cargando productos...")
                                                : QStringLiteral("%1 productos").arg(_filteredProductos.size()));
}

void SalesScreen::_onTasaNotifierChanged()
{
    // A failing settings read keeps the old label, but the new rate is still taken and drawn.
    try {
        const QString posTasaType = ShopSettings::posTasaType();
        if (const auto label = tasaLabelFor(posTasaType))
            _tasaLabel = *label;
    } catch (...) {
        Log::line(QStringLiteral("Error al leer el tipo de tasa: ") + errorText(std::current_exception()));
    }
    _state.tasa = _rates.tasa->value();
    _redraw();
}

void SalesScreen::_onMiscelaneosChanged()
{
    _state.miscelaneosEnabled = _rates.miscelaneosEnabled->value();
    _state.tasaMiscelaneos = _rates.tasaMiscelaneos->value();
    _redraw();
}

QCoro::Task<void> SalesScreen::_syncTasaOnline()
{
    // A refresh already running is not started again.
    if (_isSyncingTasa)
        co_return;
    _isSyncingTasa = true;
    // The redraw shows the sync mark on the rate row before the refresh starts.
    _redraw();
    QPointer<SalesScreen> self(this);
    // The desktop services are kept by pointer, so the message callback does not go through a page
    // that may already be gone.
    DesktopServices *desktop = &_desktop;
    auto refreshing = forcedRateRefresh(_rates, QPointer<QWidget>(this), [self, desktop](const QString &text, Snackbar::Kind kind, int ms) {
        if (self)
            desktop->showMessage(self, text, kind, ms);
    });
    co_await std::move(refreshing);
    // The flag is cleared only if the page still exists after the refresh.
    if (self) {
        self->_isSyncingTasa = false;
        self->_redraw();
    }
}

void SalesScreen::_focusSearch()
{
    // A hidden page does not take focus, so a deferred call made before the page is shown does
    // nothing.
    if (isVisible())
        _searchField->setFocus();
}

void SalesScreen::_showToast(const QString &text, Snackbar::Kind kind)
{
    _desktop.showMessage(this, text, kind, kToastMs);
}

QCoro::Task<void> SalesScreen::_onBarcodeScanned(QString code)
{
    // Codes that arrive while a sale is being confirmed or stored are not part of it.
    if (_isProcessing || !isActivePage())
        co_return;
    QPointer<SalesScreen> self(this);
    try {
        auto lookup = _db->getProductoByCodigoBarras(code);
        const std::optional<Producto> producto = co_await std::move(lookup);
        // A sale can start during the lookup, so the flag is checked again; a code with no product
        // adds nothing.
        if (self && producto && !self->_isProcessing)
            self->_addProductoToCart(*producto);
    } catch (...) {
        Log::line(QStringLiteral("Error al buscar el código: ") + errorText(std::current_exception()));
    }
}

// ---- the sale ----

QCoro::Task<std::optional<QString>> SalesScreen::_validateCartStock()
{
    DatabaseService *db = _db;
    // The cart is copied, so edits during the awaits do not change the lines being checked.
    const std::vector<CartItem> lines = _state.cart;
    for (const CartItem &line : lines) {
        auto reading = db->getProductoByUuid(line.producto.id);
        const std::optional<Producto> stored = co_await std::move(reading);
        // The first problem found ends the check: a product no longer stored, or a stored stock
        // below the cart quantity, for example 5 wanted and 3 stored.
        if (!stored)
            co_return QStringLiteral("El producto ") + line.producto.nombre +
                QStringLiteral(" ya no existe en inventario.");
        if (stored->stockLocal < line.cantidad)
            co_return QStringLiteral("Stock insuficiente para ") + stored->nombre + QStringLiteral(". Disponible: ") +
                QString::number(stored->stockLocal) + QStringLiteral(".");
    }
    // No message means every line is still in stock.
    co_return std::nullopt;
}

QCoro::Task<bool> SalesScreen::_confirmVenta(const SaleSnapshot &sale)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("confirmVentaDialog"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("confirmVentaDialog"), Colors::surface, 0, 16));
    card->setFixedWidth(420);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    auto *title = new QHBoxLayout;
    title->addWidget(UiKit::iconLabel(Icons::help, 26, Colors::primary, card));
    title->addWidget(label(QStringLiteral("Confirmar Venta"), 20, 700, Colors::heading, card), 1);
    column->addLayout(title);
    auto *text = label(QStringLiteral("¿De verdad deseas registrar y procesar esta venta?"), 14, 400, Colors::body, card);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *box = new QFrame(card);
    box->setObjectName(QStringLiteral("confirmTotalBox"));
    box->setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("confirmTotalBox"), Colors::primaryLight,
                                               Colors::primaryPale, 10));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->addWidget(label(QStringLiteral("Total a pagar:"), 13, 600, Colors::caption, box));
    // The bolivar figure is the dollar total times the snapshot's rate: 10 USD at 36.5 shows
    // "$10.00 / Bs. 365.00".
    auto *amount = label(QStringLiteral("$") + money(sale.totalUsd) + QStringLiteral(" / Bs. ") +
                             money(sale.totalUsd * sale.tasa),
                         18, 800, Colors::primaryDeep, box);
    amount->setObjectName(QStringLiteral("confirmTotal"));
    boxColumn->addWidget(amount);
    column->addWidget(box);
    auto *buttons = new QHBoxLayout;
    auto *no = UiKit::outlinedButton(QStringLiteral("No, cancelar"), card);
    no->setObjectName(QStringLiteral("confirmNo"));
    auto *yes = UiKit::primaryButton(QStringLiteral("Sí, registrar"), card);
    yes->setObjectName(QStringLiteral("confirmYes"));
    // Both buttons close the dialog with a code; only kConfirmYes counts as a confirmation.
    connect(no, &QPushButton::clicked, card, [card] { DialogHost::close(card, 0); });
    connect(yes, &QPushButton::clicked, card, [card] { DialogHost::close(card, kConfirmYes); });
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    // Focus is deferred until the dialog has been shown.
    QTimer::singleShot(0, yes, [yes] { yes->setFocus(); });

    // Clicks outside the dialog do not close it; Escape does, and its result is not kConfirmYes.
    auto showing = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true});
    const int answer = co_await std::move(showing);
    co_return answer == kConfirmYes;
}

QCoro::Task<void> SalesScreen::_processVenta()
{
    // A second start while a sale is running is ignored.
    if (_isProcessing)
        co_return;
    if (_state.cart.empty()) {
        _showToast(QStringLiteral("El carrito está vacío."), Snackbar::Kind::Warning);
        co_return;
    }
    if (!_state.pagoSuficiente()) {
        _showToast(QStringLiteral("El monto pagado no cubre el total de la venta."), Snackbar::Kind::Error);
        co_return;
    }
    // A credit sale needs a real buyer name, neither empty nor the default buyer, and a debtor
    // phone number.
    if (_state.metodoPago == MetodoPago::fiado) {
        const QString name = _state.clienteNombre.trimmed();
        if (name.isEmpty() || name == Buyer::consumidorFinal) {
            _showToast(QStringLiteral("Ingrese el nombre del cliente para el fiado."), Snackbar::Kind::Error);
            co_return;
        }
        if (_state.clienteTelefono.trimmed().isEmpty()) {
            _showToast(QStringLiteral("Ingrese el teléfono del deudor para el fiado."), Snackbar::Kind::Error);
            co_return;
        }
    }

    // Set before the first await, so scans and further starts are ignored for the whole sale.
    _isProcessing = true;
    QPointer<SalesScreen> self(this);
    DatabaseService *db = _db;
    SalesServices *sales = &_sales;
    // Every failure path after this point goes through this: it clears the flag and shows the
    // error, only while the page exists.
    const auto failed = [self](const QString &text) {
        if (!self)
            return;
        self->_isProcessing = false;
        self->_showToast(text, Snackbar::Kind::Error);
    };

    std::optional<QString> stockMessage;
    try {
        auto checking = _validateCartStock();
        stockMessage = co_await std::move(checking);
    } catch (...) {
        // An error during the stock check is reported like a stock problem, with the store error
        // text.
        stockMessage = QStringLiteral("Error al guardar la venta: ") + errorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (stockMessage) {
        failed(*stockMessage);
        co_return;
    }

    // What the confirmation shows is what is stored: the cart, figures, payments, buyer and rate
    // as they are now. Codes scanned from here on are ignored (the sale is under way).
    const SaleSnapshot sale = SaleSnapshot::of(_state);
    bool confirmed = false;
    try {
        auto asking = _confirmVenta(sale);
        // An error in the dialog is logged and counts as not confirmed.
        confirmed = co_await std::move(asking);
    } catch (...) {
        Log::line(QStringLiteral("Error en la confirmación de la venta: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (!confirmed) {
        // A declined sale leaves the cart as it is and shows nothing.
        _isProcessing = false;
        co_return;
    }

    int64_t nroFactura = 0;
    std::vector<Venta> records;
    try {
        const QString saleId = Identifiers::newRecordId();
        // The number is used up before any record exists: a sale that fails leaves a gap.
        nroFactura = ShopSettings::takeInvoiceNumber();
        records = SaleRecords::build(sale, nroFactura, saleId, DateTime::now(), &Identifiers::newRecordId);

        std::optional<Cliente> nuevoCliente;
        // A buyer with identification who is not stored yet is created with the sale; a buyer
        // without identification never is.
        if (sale.buyerRif != Buyer::sinIdentificacion) {
            auto lookup = db->getClienteByCedulaRif(sale.buyerRif);
            const std::optional<Cliente> existing = co_await std::move(lookup);
            if (!existing)
                nuevoCliente = Cliente{.id = Identifiers::newRecordId(),
                                       .cedulaRif = sale.buyerRif,
                                       .nombre = sale.buyerName,
                                       .fechaRegistro = DateTime::now()};
        }
        // The first record lowers the stock; the other instalments go into the same transaction.
        std::vector<Venta> cuotas(std::make_move_iterator(records.begin() + 1), std::make_move_iterator(records.end()));
        // After the move, only the first record is kept; it is stored as the sale and later used
        // for the receipt.
        records.resize(1);
        // One call stores the first record, the sold quantities, the new client if there is one,
        // and the remaining instalments.
        auto storing = db->processVenta(records.front(), SaleRecords::cantidades(sale.lines), nuevoCliente,
                                        std::move(cuotas));
        co_await std::move(storing);
    } catch (...) {
        // A failure here keeps the cart so the sale can be tried again.
        failed(QStringLiteral("Error al guardar la venta: ") + errorText(std::current_exception()));
        co_return;
    }

    // The sale is stored: from here on nothing reports it as unsaved, or a second F12 would
    // store it again.
    std::optional<QString> afterwards;
    try {
        // A failure in the pending count or sync does not undo the sale; its text is shown as a
        // warning after the receipt.
        auto counting = sales->updatePendingCount();
        co_await std::move(counting);
        // The sync starts only when an online value exists and is true.
        if (sales->isOnline && sales->isOnline->value())
            sales->syncPendingVentas(); // not awaited
    } catch (...) {
        afterwards = errorText(std::current_exception());
    }
    if (!self)
        co_return;

    // The receipt and dialog use the snapshot, not the cart, which is reset right after.
    const Venta receipt = SaleRecords::receipt(sale, records.front(), DateTime::now());
    _showVentaSuccessDialog(receipt, sale.lines, nroFactura, sale.buyerName, sale.buyerRif);
    _resetAfterSale(sale.lines);
    if (afterwards)
        _desktop.showMessage(this,
                             QStringLiteral("Venta guardada. No se pudo actualizar la sincronización: ") + *afterwards,
                             Snackbar::Kind::Warning, 4000);
    // Cleared last, so scans arriving while the receipt is being set up are still ignored.
    _isProcessing = false;
}

void SalesScreen::_showVentaSuccessDialog(const Venta &venta, const std::vector<CartItem> &lines, int64_t nroFactura,
                                          const QString &buyerName, const QString &buyerRif)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("ventaSuccessDialog"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("ventaSuccessDialog"), Colors::surface, 0, 16));
    card->setFixedWidth(420);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(10);
    auto *icon = UiKit::iconLabel(Icons::checkCircle, 56, Colors::success, card);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto centered = [&](const QString &text, int size, int weight, QRgb color, const char *name) {
        QLabel *l = label(text, size, weight, color, card);
        l->setAlignment(Qt::AlignCenter);
        l->setObjectName(QLatin1String(name));
        column->addWidget(l);
        return l;
    };
    centered(QStringLiteral("¡Venta Procesada!"), 22, 800, Colors::heading, "successTitle");
    centered(QStringLiteral("FACTURA: ") + Identifiers::invoiceNumberText(nroFactura), 15, 700, Colors::primaryDeep,
             "successFactura");
    // Only the first eight characters of the record id are shown, in upper case.
    centered(QStringLiteral("ID: ") + venta.id.left(8).toUpper(), 12, 500, Colors::caption, "successId");
    column->addWidget(UiKit::divider(card));
    centered(QStringLiteral("Total Cobrado:"), 13, 600, Colors::caption, "successTotalCaption");
    centered(QStringLiteral("$") + money(venta.totalDolar) + QStringLiteral(" USD"), 20, 800, Colors::heading,
             "successTotalUsd");
    centered(QStringLiteral("Bs. ") + money(venta.totalDolar * venta.tasaBcvUsada), 14, 600, Colors::body,
             "successTotalBs");
    QStringList paid;
    // Only positive cash and mobile payment amounts are listed, one per line.
    if (venta.pagoEfectivoDolar > 0)
        paid << QStringLiteral("Efectivo: $") + money(venta.pagoEfectivoDolar) + QStringLiteral(" USD");
    if (venta.pagoMobileBs > 0)
        paid << QStringLiteral("Pago Móvil: Bs. ") + money(venta.pagoMobileBs);
    centered(QStringLiteral("Pagado con:"), 13, 600, Colors::caption, "successPaidCaption");
    centered(paid.join(QLatin1Char('\n')), 13, 500, Colors::body, "successPaid");
    centered(QStringLiteral("Vuelto a Entregar:"), 13, 600, Colors::caption, "successChangeCaption");
    centered(QStringLiteral("Bs. ") + money(venta.vueltoBs), 18, 800, Colors::success, "successChange");
    // The dollar reference is the change divided by the rate used, for example 73.00 Bs at 36.5
    // gives 2.00; it is shown only above SalesCart::kTolerance.
    const double vueltoUsd = venta.vueltoBs / venta.tasaBcvUsada;
    if (vueltoUsd > SalesCart::kTolerance)
        centered(QStringLiteral("Ref: $") + money(vueltoUsd) + QStringLiteral(" USD"), 12, 500, Colors::caption,
                 "successChangeUsd");

    auto *buttons = new QHBoxLayout;
    auto *print = UiKit::outlinedButton(QStringLiteral("Imprimir"), card);
    print->setObjectName(QStringLiteral("successPrint"));
    auto *next = UiKit::primaryButton(QStringLiteral("Nueva Venta ↵"), card);
    next->setObjectName(QStringLiteral("successNext"));
    buttons->addWidget(print);
    buttons->addWidget(next);
    column->addLayout(buttons);

    QPointer<SalesScreen> self(this);
    // "Nueva Venta" only closes the dialog; the cart has already been reset.
    connect(next, &QPushButton::clicked, card, [card] { DialogHost::close(card, 0); });
    // Enter on the focused "Nueva Venta" closes the dialog.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        KeyRouter::instance().bind(next, QKeyCombination(key), [card] { DialogHost::close(card, 0); });
    // Printing closes the dialog first; the sale data is captured by value, so it stays available
    // after the dialog is gone.
    connect(print, &QPushButton::clicked, card, [card, self, venta, lines, nroFactura, buyerName, buyerRif] {
        DialogHost::close(card, 0);
        if (self)
            self->_imprimirYGenerarPdf(venta, lines, nroFactura, buyerName, buyerRif);
    });
    QTimer::singleShot(0, next, [next] { next->setFocus(); });
    // The dialog is not awaited; the sale ends without waiting for it.
    DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true});
}

QCoro::Task<void> SalesScreen::_imprimirYGenerarPdf(Venta venta, std::vector<CartItem> lines, int64_t nroFactura,
                                                    QString buyerName, QString buyerRif)
{
    // The arguments are taken by value so the coroutine owns them; print and PDF errors are only
    // logged.
    try {
        auto printing = PdfInvoiceService::imprimirYGenerarPdf(std::move(venta), SaleRecords::receiptItems(lines),
                                                               nroFactura, std::move(buyerName), std::move(buyerRif));
        co_await std::move(printing);
    } catch (...) {
        Log::line(QStringLiteral("Error al imprimir PDF: ") + errorText(std::current_exception()));
    }
}

void SalesScreen::_resetAfterSale(const std::vector<CartItem> &soldLines)
{
    // The cart is reset first, then the local product list is updated to match the stored sale
    // without loading again.
    _state.resetAfterSale();
    for (const CartItem &line : soldLines) {
        auto found = std::find_if(_productos.begin(), _productos.end(),
                                  [&](const Producto &p) { return p.id == line.producto.id; });
        if (found != _productos.end())
            found->stockLocal = std::clamp<int64_t>(found->stockLocal - line.cantidad, 0, kMaxStock);
    }
    // The filtered list holds copies, so it is rebuilt to show the new stock.
    _applyFilter();
    _redraw();
}
