#include "screens/sales/sales_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/common/app_services.h"
#include "screens/inventory/product_editor.h"
#include "screens/common/rate_refresh.h"
#include "screens/sales/cart_panel.h"
#include "screens/sales/catalog_model.h"
#include "screens/sales/dialogs/client_search_dialog.h"
#include "screens/sales/dialogs/confirm_sale_dialog.h"
#include "screens/sales/dialogs/quantity_dialog.h"
#include "screens/sales/dialogs/sale_success_dialog.h"
#include "screens/sales/dialogs/session_info_dialog.h"
#include "screens/sales/dialogs/stock_alerts_dialog.h"
#include "screens/sales/dialogs/wifi_relay_dialog.h"
#include "screens/sales/panel_parts.h"
#include "services/database_service.h"
#include "services/shop_settings.h"
#include "services/wifi_scanner_service.h"
#include "theme/app_theme.h"
#include "utils/currency_formatter.h"
#include "utils/identifiers.h"
#include "utils/number_text.h"
#include "widgets/barcode_scanner_listener.h"
#include "widgets/camera_scan_dialog.h"
#include "widgets/cashier_assistant_dialog.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"
#include "widgets/toggle_switch.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;
using SalesPanelParts::boxed;
using SalesPanelParts::hbox;

namespace {
constexpr int kToastMs = 2000;
constexpr int kSearchDebounceMs = 180;
constexpr int kHeaderHeight = 70;
constexpr int kStripWidth = 40;
constexpr int kHandleWidth = 4;

QString money(double value)
{
    return NumberText::fixed(value, 2);
}

// The shortest decimal text that reads back as `value`, always with a decimal point.
QString shortestDecimal(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// The rate row's label for a "pos_tasa_type" value; none for a value outside the table.
std::optional<QString> tasaLabelFor(const QString &posTasaType)
{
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

struct MethodTile {
    QString metodo;
    char16_t icon;
    const char *objectName;
};
const MethodTile kMethodTiles[] = {
    {MetodoPago::pagoMovil, Icons::phoneAndroid, "metodoPagoMovil"},
    {MetodoPago::efectivo, Icons::payments, "metodoEfectivo"},
    {MetodoPago::tarjeta, Icons::creditCard, "metodoTarjeta"},
    {MetodoPago::transferencia, Icons::accountBalance, "metodoTransferencia"},
    {MetodoPago::fiado, Icons::handshake, "metodoFiado"},
};

const QStringList kPlanes = {
    QStringLiteral("Pago único (Completo)"), QStringLiteral("2 Quincenas"),         QStringLiteral("3 Cuotas (Cada 15d)"),
    QStringLiteral("4 Cuotas (Cada 15d)"),   QStringLiteral("5 Cuotas (Cada 15d)"), QStringLiteral("6 Cuotas (Cada 15d)"),
};

// Sets a field's text only when it differs, so that the cursor of a field being typed in stays.
void setFieldText(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

// A frame that calls back when it is clicked (the collapsed panels' strips).
class TapStrip final : public QFrame {
public:
    explicit TapStrip(std::function<void()> onTap) : _onTap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// The bar between two panels: a horizontal drag reports its movement since the last report.
class ResizeHandle final : public QWidget {
public:
    explicit ResizeHandle(std::function<void(double)> onDrag) : _onDrag(std::move(onDrag))
    {
        setFixedWidth(kHandleWidth);
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { _lastX = event->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const double x = event->globalPosition().x();
        const double dx = x - _lastX;
        _lastX = x;
        if (dx != 0)
            _onDrag(dx);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect().adjusted(1, 0, -1, 0), QColor(Colors::border));
    }

private:
    std::function<void(double)> _onDrag;
    double _lastX = 0;
};

} // namespace

QRect SalesScreen::catalogAddButtonRect(const QRect &card)
{
    return CatalogDelegate::addButtonRect(card);
}

char16_t SalesScreen::_getProductIcon(const QString &nombre)
{
    return SalesCatalog::productIcon(nombre);
}

SalesScreen::SalesScreen(bool showSidebar, std::function<void()> onNavigateToInventory,
                         std::function<void()> onNavigateToSales, ObservableValue<int> *activeIndexNotifier,
                         RateServices &rates, SalesServices &sales, DesktopServices &desktop, QWidget *parent)
    : ActivatablePage(1, activeIndexNotifier, parent), showSidebar(showSidebar),
      onNavigateToInventory(std::move(onNavigateToInventory)), onNavigateToSales(std::move(onNavigateToSales)),
      _rates(rates), _sales(sales), _desktop(desktop), _db(sales.database), _checkout(sales)
{
    setObjectName(QStringLiteral("salesScreen"));
    makeCashierAssistant = [](double totalDolar, double tasa) {
        auto *dialog = new CashierAssistantDialog(totalDolar, tasa);
        QPointer<CashierAssistantDialog> open(dialog);
        return CashierAssistant{dialog, [open](double t) {
                                    if (open)
                                        open->setTasa(t);
                                }};
    };
    // The page's own focus: Escape brings it here when there is nothing else to undo.
    setFocusPolicy(Qt::StrongFocus);
    _searchDebounce = new QTimer(this);
    _searchDebounce->setObjectName(QStringLiteral("searchDebounce"));
    _searchDebounce->setSingleShot(true);
    _searchDebounce->setInterval(kSearchDebounceMs);
    connect(_searchDebounce, &QTimer::timeout, this, [this] { _applySearch(); });
    _wifiScanner = new WifiScannerService(this);
    _buildLayout();
    _bindKeys();
    DialogHost::setFocusScope(this, _searchField);

    // The rate and the surcharge, followed from their start to the page's end.
    _tasaSubscription = _rates.tasa->addListener([this](const double &) { _onTasaNotifierChanged(); });
    _miscelaneosEnabledSubscription =
        _rates.miscelaneosEnabled->addListener([this](const bool &) { _onMiscelaneosChanged(); });
    _tasaMiscelaneosSubscription =
        _rates.tasaMiscelaneos->addListener([this](const double &) { _onMiscelaneosChanged(); });
    if (_sales.isOnline)
        _onlineSubscription = _sales.isOnline->addListener([this](const bool &) { _redrawHeader(); });
    _state.tasa = _rates.tasa->value();
    _state.miscelaneosEnabled = _rates.miscelaneosEnabled->value();
    _state.tasaMiscelaneos = _rates.tasaMiscelaneos->value();

    _startRateRefresh();
    _loadFiscalSettings();
    _loadProducts();
    _redraw();
    QPointer<SalesScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->_focusSearch();
    });
}

SalesScreen::~SalesScreen()
{
    _wifiScanner->stop();
    _searchDebounce->stop();
    KeyRouter::instance().unbindAll(this);
}

// ---- layout ----

void SalesScreen::_buildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("salesContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildHeader());
    column->addWidget(UiKit::divider(content));

    auto *work = new QWidget(content);
    work->setObjectName(QStringLiteral("salesWorkArea"));
    auto *row = new QHBoxLayout(work);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(4);
    row->addWidget(_buildCatalogPanel());
    row->addWidget(_buildCatalogStrip());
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
                                           if (static_cast<size_t>(i) < _salesCatalog.productos().size())
                                               _addProductoToCart(_salesCatalog.productos()[static_cast<size_t>(i)]);
                                       }});
    row->addWidget(_cartPanel, 1);
    _paymentHandle = new ResizeHandle([this](double dx) { _dragPaymentHandle(dx); });
    _paymentHandle->setObjectName(QStringLiteral("paymentHandle"));
    row->addWidget(_paymentHandle);
    row->addWidget(_buildPaymentPanel());
    row->addWidget(_buildPaymentStrip());
    column->addWidget(work, 1);

    QPointer<SalesScreen> self(this);
    _scanner = new BarcodeScannerListener(
        content,
        [self](const QString &code) {
            if (self)
                self->_handleBarcodeScanned(code);
        },
        isActivePage(), this);
    // A scan is a scan whatever field has the focus: the field does not keep the code's characters.
    _scanner->setRestoresFocusedField(true);
    outer->addWidget(_scanner);
}

QWidget *SalesScreen::_buildHeader()
{
    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("salesHeader"));
    header->setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("salesHeader"), Colors::surface, 0, 0));
    header->setFixedHeight(kHeaderHeight);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(14);

    _title = label(QStringLiteral("Punto de Venta"), 20, 700, Colors::heading, header);
    _title->setObjectName(QStringLiteral("salesTitle"));
    row->addWidget(_title);

    auto *chip = boxed(QStringLiteral("branchChip"), Colors::muted, Colors::border, 16, header);
    _branchChip = chip;
    auto *chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(10, 4, 8, 4);
    chipRow->setSpacing(6);
    chipRow->addWidget(UiKit::iconLabel(Icons::store, 16, Colors::body, chip));
    chipRow->addWidget(label(QStringLiteral("Bodega Principal"), 13, 600, Colors::bodyStrong, chip));
    chipRow->addWidget(UiKit::iconLabel(Icons::expandMore, 16, Colors::caption, chip));
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(chip, 0, Qt::AlignVCenter);
    row->addStretch(1);

    _searchField = UiKit::inputField(QStringLiteral("Buscar..."), Icons::search, header);
    _searchField->setObjectName(QStringLiteral("salesSearch"));
    _searchField->setMaximumWidth(240);
    _searchField->setMinimumWidth(140);
    auto *f2 = label(QStringLiteral("F2"), 10, 700, Colors::caption, _searchField);
    f2->setObjectName(QStringLiteral("searchF2Badge"));
    f2->setStyleSheet(AppTheme::Sheets::fill(Colors::muted, 4) + QStringLiteral(" padding: 1px 5px;"));
    f2->adjustSize();
    auto *f2Layout = new QHBoxLayout(_searchField);
    f2Layout->setContentsMargins(0, 0, 8, 0);
    f2Layout->addStretch(1);
    f2Layout->addWidget(f2);
    _searchField->setTextMargins(0, 0, f2->sizeHint().width() + 8, 0);
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        setFieldText(_catalogSearch, text);
        _onSearchChanged();
    });
    connect(_searchField, &QLineEdit::selectionChanged, this, [this] { _onSearchChanged(); });
    row->addWidget(_searchField, 1);

    _connectionDot = new QFrame(header);
    _connectionDot->setObjectName(QStringLiteral("connectionDot"));
    _connectionDot->setFixedSize(10, 10);
    _connectionText = label(QString(), 13, 600, Colors::body, header);
    _connectionText->setObjectName(QStringLiteral("connectionText"));
    auto *connection = hbox(header, 6, {_connectionDot, _connectionText});
    connection->setObjectName(QStringLiteral("connectionIndicator"));
    row->addWidget(connection);

    auto *bellBox = new QWidget(header);
    bellBox->setFixedSize(44, 44);
    auto *bell = UiKit::iconButton(QString(), Icons::notifications, Colors::body, QStringLiteral("alertsBell"), bellBox);
    bell->setStyleSheet(AppTheme::Sheets::ghostButton(Colors::body, QStringLiteral("8px"), 20, Colors::muted));
    bell->setIconSize(QSize(24, 24));
    bell->setGeometry(2, 4, 38, 38);
    connect(bell, &QPushButton::clicked, this, [this] { _showNotificationsDialog(); });
    _bellBadge = label(QString(), 9, 700, Colors::onPrimary, bellBox);
    _bellBadge->setObjectName(QStringLiteral("alertsBadge"));
    _bellBadge->setAlignment(Qt::AlignCenter);
    _bellBadge->setStyleSheet(AppTheme::Sheets::fill(Colors::danger, 8) + QStringLiteral(" padding: 0 3px;"));
    _bellBadge->setFixedHeight(16);
    _bellBadge->setMinimumWidth(16);
    _bellBadge->move(24, 2);
    row->addWidget(bellBox);

    auto *user = new TapStrip([this] { _showSessionInfoModal(); });
    user->setObjectName(QStringLiteral("userChip"));
    auto *userRow = new QHBoxLayout(user);
    userRow->setContentsMargins(4, 2, 4, 2);
    userRow->setSpacing(8);
    auto *avatar = label(QStringLiteral("AD"), 12, 700, Colors::onPrimary, user);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(32, 32);
    avatar->setStyleSheet(AppTheme::Sheets::fill(Colors::primary, 16));
    userRow->addWidget(avatar);
    _userName = hbox(user, 4, {label(QStringLiteral("Administrador"), 13, 600, Colors::bodyStrong, user),
                               UiKit::iconLabel(Icons::expandMore, 16, Colors::caption, user)});
    _userName->setObjectName(QStringLiteral("userName"));
    userRow->addWidget(_userName);
    row->addWidget(user);
    return header;
}

QWidget *SalesScreen::_buildCatalogPanel()
{
    auto *panel = boxed(QStringLiteral("salesCatalogPanel"), Colors::surface, Colors::border, 14, nullptr);
    _catalogPanel = panel;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);

    auto *close = UiKit::iconButton(QString(), Icons::chevronLeft, Colors::body, QStringLiteral("closeCatalogPanel"), panel);
    close->setToolTip(QStringLiteral("Cerrar panel de productos"));
    connect(close, &QPushButton::clicked, this, [this] { _setShowCatalogPanel(false); });
    _catalogSearch = UiKit::inputField(QStringLiteral("Buscar por nombre o código..."), Icons::search, panel);
    _catalogSearch->setObjectName(QStringLiteral("catalogSearch"));
    connect(_catalogSearch, &QLineEdit::textChanged, this, [this](const QString &text) { setFieldText(_searchField, text); });
    auto *camera = UiKit::iconButton(QString(), Icons::camera, Colors::body, QStringLiteral("cameraButton"), panel);
    camera->setToolTip(QStringLiteral("Abrir cámara / Ingreso manual"));
    connect(camera, &QPushButton::clicked, this, [this] { _triggerCameraScanner(); });
    auto *wifi = UiKit::iconButton(QString(), Icons::wifiOff, Colors::body, QStringLiteral("wifiButton"), panel);
    _wifiButton = wifi;
    connect(wifi, &QPushButton::clicked, this, [this] { _triggerWifiScanner(); });
    auto *filter = UiKit::iconButton(QString(), Icons::filterList, Colors::body, QStringLiteral("filterButton"), panel);
    filter->setToolTip(QStringLiteral("Filtrar productos"));
    auto *tools = new QHBoxLayout;
    tools->setSpacing(4);
    tools->addWidget(close);
    tools->addWidget(_catalogSearch, 1);
    for (QWidget *w : {static_cast<QWidget *>(camera), static_cast<QWidget *>(wifi), static_cast<QWidget *>(filter)})
        tools->addWidget(w);
    column->addLayout(tools);

    _chipScroll = new QScrollArea(panel);
    _chipScroll->setObjectName(QStringLiteral("categoryChips"));
    _chipScroll->setWidgetResizable(true);
    _chipScroll->setFrameShape(QFrame::NoFrame);
    _chipScroll->setStyleSheet(AppTheme::Sheets::historyScroll());
    _chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _chipScroll->setFixedHeight(36);
    _chipScroll->setVisible(false); // no chips until products are loaded
    auto *chips = new QWidget;
    _chipRow = new QHBoxLayout(chips);
    _chipRow->setContentsMargins(0, 0, 0, 0);
    _chipRow->setSpacing(6);
    _chipRow->addStretch(1);
    _chipScroll->setWidget(chips);
    column->addWidget(_chipScroll);

    column->addWidget(label(QStringLiteral("Resultados de búsqueda"), 13, 700, Colors::bodyStrong, panel));

    _catalog = new QListView(panel);
    _catalog->setObjectName(QStringLiteral("salesCatalog"));
    _catalog->setFocusPolicy(Qt::NoFocus);
    _catalog->setUniformItemSizes(true);
    _catalog->setFrameShape(QFrame::NoFrame);
    _catalog->setStyleSheet(AppTheme::Sheets::scrollTransparent());
    _catalog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _catalog->setSelectionMode(QAbstractItemView::NoSelection);
    _catalog->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _catalog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _catalogModel = new CatalogModel(_salesCatalog, _catalog);
    _catalog->setModel(_catalogModel);
    _catalog->setItemDelegate(new CatalogDelegate(*_catalogModel, _salesCatalog, _state.tasa, _catalog));
    // Only the card's add button adds; the card itself does nothing (see eventFilter).
    _catalog->viewport()->installEventFilter(this);
    column->addWidget(_catalog, 1);

    auto *loading = new QWidget(panel);
    loading->setObjectName(QStringLiteral("catalogLoading"));
    auto *loadingRow = new QHBoxLayout(loading);
    loadingRow->addStretch(1);
    loadingRow->addWidget(new UiKit::Spinner(28, 3, loading));
    loadingRow->addStretch(1);
    _catalogLoading = loading;
    column->addWidget(loading, 1);
    _catalogEmpty = label(QStringLiteral("No se encontraron productos."), 13, 500, Colors::hint, panel);
    _catalogEmpty->setObjectName(QStringLiteral("catalogEmpty"));
    _catalogEmpty->setAlignment(Qt::AlignCenter);
    column->addWidget(_catalogEmpty, 1);

    auto *all = UiKit::textButton(QStringLiteral("Ver todos los productos"), Colors::primary, 6, 8, Colors::primaryLight, panel);
    all->setObjectName(QStringLiteral("verTodos"));
    all->setIcon(QIcon(UiKit::icon(Icons::arrowForward, Colors::primary, 16, panel)));
    all->setLayoutDirection(Qt::RightToLeft);
    connect(all, &QPushButton::clicked, this, [this] { _openInventory(); });
    column->addWidget(all);
    return panel;
}

namespace {
// A collapsed panel's 40-pixel strip: two icons; a tap anywhere opens the panel again.
QWidget *collapsedStrip(const QString &objectName, char16_t first, QRgb firstColor, char16_t second, QRgb secondColor,
                        std::function<void()> onTap)
{
    auto *strip = new TapStrip(std::move(onTap));
    strip->setObjectName(objectName);
    strip->setStyleSheet(AppTheme::Sheets::frame(objectName, Colors::surface, Colors::border, 10));
    strip->setFixedWidth(kStripWidth);
    auto *column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 12, 0, 12);
    column->addWidget(UiKit::iconLabel(first, 20, firstColor, strip), 0, Qt::AlignHCenter);
    column->addWidget(UiKit::iconLabel(second, 20, secondColor, strip), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return strip;
}
} // namespace

QWidget *SalesScreen::_buildCatalogStrip()
{
    _catalogStrip = collapsedStrip(QStringLiteral("catalogStrip"), Icons::search, Colors::body, Icons::chevronRight,
                                   Colors::caption, [this] { _setShowCatalogPanel(true); });
    return _catalogStrip;
}

QWidget *SalesScreen::_buildPaymentStrip()
{
    _paymentStrip = collapsedStrip(QStringLiteral("paymentStrip"), Icons::chevronLeft, Colors::caption, Icons::payments,
                                   Colors::body, [this] { _setShowPaymentPanel(true); });
    return _paymentStrip;
}

QWidget *SalesScreen::_buildBreakdownRow(const QString &objectName, QLabel **labelOut, QLabel **valueOut, bool bold,
                                         int fontSize)
{
    auto *row = new QWidget;
    row->setObjectName(objectName);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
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
    auto *tile = UiKit::segmentButton(text, icon, nullptr);
    tile->setObjectName(objectName);
    tile->setMinimumHeight(44);
    connect(tile, &QPushButton::clicked, this, [this, text] { _chooseMetodo(text); });
    return tile;
}

QWidget *SalesScreen::_buildPaymentPanel()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("paymentScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(AppTheme::Sheets::historyScroll());
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _paymentPanel = scroll;
    auto *panel = boxed(QStringLiteral("salesPaymentPanel"), Colors::surface, Colors::border, 14, nullptr);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 10, 14, 14);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *close = UiKit::iconButton(QString(), Icons::chevronRight, Colors::body, QStringLiteral("closePaymentPanel"), panel);
    close->setToolTip(QStringLiteral("Cerrar panel de pago"));
    connect(close, &QPushButton::clicked, this, [this] { _setShowPaymentPanel(false); });
    header->addWidget(close);
    header->addWidget(label(QStringLiteral("Resumen de pago"), 16, 700, Colors::heading, panel), 1);
    auto *assistant = UiKit::textButton(QStringLiteral("Asistente F6"), Colors::primary, 4, 8, Colors::primaryLight, panel);
    assistant->setObjectName(QStringLiteral("assistantButton"));
    assistant->setIcon(QIcon(UiKit::icon(Icons::calculate, Colors::primary, 16, panel)));
    connect(assistant, &QPushButton::clicked, this, [this] { _openCashierAssistant(); });
    header->addWidget(assistant);
    column->addLayout(header);

    auto *totalCard = boxed(QStringLiteral("totalCard"), Colors::primaryLight, Colors::primaryPale, 12, panel);
    auto *totalColumn = new QVBoxLayout(totalCard);
    totalColumn->setContentsMargins(14, 10, 14, 10);
    totalColumn->setSpacing(2);
    totalColumn->addWidget(label(QStringLiteral("TOTAL A COBRAR"), 11, 700, Colors::primaryDeep, totalCard));
    _totalBsLabel = label(QString(), 26, 800, Colors::heading, totalCard);
    _totalBsLabel->setObjectName(QStringLiteral("totalBs"));
    totalColumn->addWidget(_totalBsLabel);
    _totalUsdLabel = label(QString(), 13, 500, Colors::caption, totalCard);
    _totalUsdLabel->setObjectName(QStringLiteral("totalUsd"));
    totalColumn->addWidget(_totalUsdLabel);
    column->addWidget(totalCard);

    auto *surcharge = new QHBoxLayout;
    surcharge->addWidget(UiKit::iconLabel(Icons::percent, 16, Colors::caption, panel));
    _surchargeLabel = label(QString(), 12, 500, Colors::body, panel);
    _surchargeLabel->setObjectName(QStringLiteral("surchargeLine"));
    _surchargeLabel->setWordWrap(true);
    surcharge->addWidget(_surchargeLabel, 1);
    _surchargeSwitch = new ToggleSwitch(panel);
    _surchargeSwitch->setObjectName(QStringLiteral("miscelaneosSwitch"));
    connect(_surchargeSwitch, &QAbstractButton::clicked, this, [this](bool on) {
        auto set = _rates.setMiscelaneosEnabled;
        [](std::function<QCoro::Task<void>(bool)> store, bool value, QPointer<SalesScreen> self) -> QCoro::Task<void> {
            try {
                auto storing = store(value);
                co_await std::move(storing);
            } catch (...) {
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

    column->addWidget(label(QStringLiteral("Método de pago"), 13, 700, Colors::bodyStrong, panel));
    auto *tiles = new QGridLayout;
    tiles->setSpacing(6);
    for (const MethodTile &tile : kMethodTiles) {
        QPushButton *button = _buildPaymentMethodButton(tile.metodo, tile.icon, QLatin1String(tile.objectName));
        const int i = static_cast<int>(_methodButtons.size());
        _methodButtons << button;
        tiles->addWidget(button, i / 2, i % 2);
    }
    column->addLayout(tiles);

    column->addWidget(_buildCalculator(panel));
    column->addWidget(_buildClientCard(panel));

    _notaButton = UiKit::textButton(QStringLiteral("Agregar nota a la venta"), Colors::primary, 4, 8, Colors::primaryLight, panel);
    _notaButton->setObjectName(QStringLiteral("notaButton"));
    _notaButton->setIcon(QIcon(UiKit::icon(Icons::comment, Colors::primary, 16, panel)));
    connect(_notaButton, &QPushButton::clicked, this, [this] {
        _state.showNota = true;
        _redraw();
    });
    column->addWidget(_notaButton, 0, Qt::AlignHCenter);
    _notaBox = new QWidget(panel);
    auto *notaColumn = new QVBoxLayout(_notaBox);
    notaColumn->setContentsMargins(0, 0, 0, 0);
    _nota = UiKit::inputField(QStringLiteral("Agregar nota a la venta..."), Icons::comment, _notaBox);
    _nota->setObjectName(QStringLiteral("nota"));
    connect(_nota, &QLineEdit::textEdited, this, [this](const QString &text) { _state.nota = text; });
    notaColumn->addWidget(UiKit::labelled(QStringLiteral("Notas (opcional)"), _nota, _notaBox));
    column->addWidget(_notaBox);

    _finalizar = UiKit::primaryButton(QStringLiteral("Finalizar venta"), panel);
    _finalizar->setObjectName(QStringLiteral("finalizarVenta"));
    _finalizar->setIcon(QIcon(UiKit::icon(Icons::check, Colors::onPrimary, 18, panel)));
    _finalizar->setMinimumHeight(46);
    connect(_finalizar, &QPushButton::clicked, this, [this] { _processVenta(); });
    column->addWidget(_finalizar);

    auto *cancel = UiKit::textButton(QStringLiteral("Cancelar venta"), Colors::danger, 10, 10, Colors::dangerLight, panel);
    cancel->setObjectName(QStringLiteral("cancelarVenta"));
    cancel->setIcon(QIcon(UiKit::icon(Icons::cancel, Colors::danger, 18, panel)));
    cancel->setStyleSheet(cancel->styleSheet() + QStringLiteral(" QPushButton { border: 1px solid %1; }")
                                                      .arg(AppTheme::hex(Colors::danger)));
    connect(cancel, &QPushButton::clicked, this, [this] {
        _state.cancelSale();
        _redraw();
    });
    column->addWidget(cancel);

    _footer = label(QString(), 11, 400, Colors::caption, panel);
    _footer->setObjectName(QStringLiteral("salesFooter"));
    _footer->setAlignment(Qt::AlignCenter);
    _footer->setWordWrap(true);
    column->addWidget(_footer);
    column->addStretch(1);

    scroll->setWidget(panel);
    return scroll;
}

QWidget *SalesScreen::_buildCalculator(QWidget *panel)
{
    auto *card = boxed(QStringLiteral("calculatorCard"), Colors::scaffold, Colors::border, 12, panel);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    column->addWidget(label(QStringLiteral("Calculadora Multimoneda"), 13, 700, Colors::bodyStrong, card));

    auto *cashRow = new QHBoxLayout;
    cashRow->setSpacing(6);
    cashRow->addWidget(label(QStringLiteral("Efectivo:"), 12, 600, Colors::body, card));
    _monedaUsd = UiKit::textButton(Moneda::usd, Colors::primary, 4, 8, Colors::primaryLight, card);
    _monedaUsd->setObjectName(QStringLiteral("monedaUSD"));
    _monedaBs = UiKit::textButton(Moneda::bs, Colors::primary, 4, 8, Colors::primaryLight, card);
    _monedaBs->setObjectName(QStringLiteral("monedaBs"));
    for (auto [button, moneda] : {std::pair{_monedaUsd, Moneda::usd}, {_monedaBs, Moneda::bs}}) {
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, moneda = moneda] {
            _state.setMonedaEfectivo(moneda);
            _redraw();
        });
        cashRow->addWidget(button);
    }
    _efectivoPrefix = label(QString(), 13, 700, Colors::body, card);
    _efectivoPrefix->setObjectName(QStringLiteral("efectivoPrefix"));
    _efectivo = UiKit::inputField(QString(), Icons::payments, card);
    _efectivo->setObjectName(QStringLiteral("efectivo"));
    _efectivo->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(_efectivo, &QLineEdit::textEdited, this, [this](const QString &text) {
        _state.efectivo = text;
        _redrawPayment();
    });
    cashRow->addWidget(_efectivoPrefix);
    cashRow->addWidget(_efectivo, 1);
    column->addLayout(cashRow);

    _quickCash = new QWidget(card);
    _quickCash->setObjectName(QStringLiteral("quickCash"));
    auto *chips = new QGridLayout(_quickCash);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    for (int i = 0; i < 6; ++i) {
        auto *chip = UiKit::textButton(QString(), Colors::primary, 4, 6, Colors::primaryLight, _quickCash);
        chip->setObjectName(QStringLiteral("quickCash_%1").arg(i));
        connect(chip, &QPushButton::clicked, this, [this, i] {
            const auto options = _state.quickCashChips();
            _state.quickCash(options[static_cast<size_t>(i)].second);
            _redraw();
        });
        _quickCashButtons << chip;
        chips->addWidget(chip, i / 3, i % 3);
    }
    column->addWidget(_quickCash);

    _pagoMovil = UiKit::inputField(QString(), Icons::phoneAndroid, card);
    _pagoMovil->setObjectName(QStringLiteral("pagoMovil"));
    _pagoMovil->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(_pagoMovil, &QLineEdit::textEdited, this, [this](const QString &text) {
        _state.pagoMovil = text;
        _redrawPayment();
    });
    auto *mobileRow = new QHBoxLayout;
    mobileRow->addWidget(label(QStringLiteral("Pago Móvil (Bs):"), 12, 600, Colors::body, card));
    mobileRow->addWidget(_pagoMovil, 1);
    column->addLayout(mobileRow);

    auto *extras = new QWidget(card);
    _extraRows = new QVBoxLayout(extras);
    _extraRows->setContentsMargins(0, 0, 0, 0);
    column->addWidget(extras);
    _addPagoMovil = UiKit::textButton(QStringLiteral("Agregar Banco/Pago Móvil"), Colors::primary, 4, 8,
                                      Colors::primaryLight, card);
    _addPagoMovil->setObjectName(QStringLiteral("addPagoMovil"));
    _addPagoMovil->setIcon(QIcon(UiKit::icon(Icons::add, Colors::primary, 16, card)));
    connect(_addPagoMovil, &QPushButton::clicked, this, [this] {
        if (_state.addExtraPagoMovil())
            _redraw();
    });
    column->addWidget(_addPagoMovil, 0, Qt::AlignLeft);

    auto *rateRow = new QHBoxLayout;
    _tasaRowLabel = label(QString(), 12, 600, Colors::body, card);
    _tasaRowLabel->setObjectName(QStringLiteral("tasaRowLabel"));
    rateRow->addWidget(_tasaRowLabel, 1);
    _rateRow = UiKit::textButton(QString(), Colors::primaryDeep, 4, 8, Colors::primaryLight, card);
    _rateRow->setObjectName(QStringLiteral("rateRow"));
    _rateRow->setIcon(QIcon(UiKit::icon(Icons::refresh, Colors::primaryDeep, 16, card)));
    _rateRow->setLayoutDirection(Qt::RightToLeft);
    connect(_rateRow, &QPushButton::clicked, this, [this] { _syncTasaOnline(); });
    rateRow->addWidget(_rateRow);
    column->addLayout(rateRow);

    _changeBox = new QFrame(card);
    _changeBox->setObjectName(QStringLiteral("changeBox"));
    auto *change = new QHBoxLayout(_changeBox);
    change->setContentsMargins(12, 8, 12, 8);
    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    _changeHeading = label(QString(), 11, 700, Colors::caption, _changeBox);
    _changeHeading->setObjectName(QStringLiteral("changeHeading"));
    _changeUsd = label(QString(), 12, 600, Colors::body, _changeBox);
    _changeUsd->setObjectName(QStringLiteral("changeUsd"));
    left->addWidget(_changeHeading);
    left->addWidget(_changeUsd);
    change->addLayout(left, 1);
    _changeAmount = label(QString(), 20, 800, Colors::heading, _changeBox);
    _changeAmount->setObjectName(QStringLiteral("changeAmount"));
    change->addWidget(_changeAmount);
    column->addWidget(_changeBox);
    return card;
}

QWidget *SalesScreen::_buildClientCard(QWidget *panel)
{
    auto *card = boxed(QStringLiteral("clientCard"), Colors::scaffold, Colors::border, 12, panel);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Datos del Cliente / Facturación"), 13, 700, Colors::bodyStrong, card), 1);
    auto *buscar = UiKit::textButton(QStringLiteral("Buscar"), Colors::primary, 2, 8, Colors::primaryLight, card);
    buscar->setObjectName(QStringLiteral("buscarCliente"));
    buscar->setIcon(QIcon(UiKit::icon(Icons::search, Colors::primary, 16, card)));
    connect(buscar, &QPushButton::clicked, this, [this] { _showSearchClientDialog(); });
    header->addWidget(buscar);
    column->addLayout(header);

    const auto row = [&](const QString &caption, QWidget *field, QWidget *parent, QVBoxLayout *into) {
        auto *line = new QHBoxLayout;
        QLabel *l = label(caption, 12, 600, Colors::body, parent);
        l->setFixedWidth(86);
        line->addWidget(l);
        line->addWidget(field, 1);
        into->addLayout(line);
    };
    _clienteNombre = UiKit::inputField(QStringLiteral("CONSUMIDOR FINAL"), Icons::person, card);
    _clienteNombre->setObjectName(QStringLiteral("clienteNombre"));
    connect(_clienteNombre, &QLineEdit::textEdited, this, [this](const QString &text) { _state.clienteNombre = text; });
    row(QStringLiteral("Razón Social:"), _clienteNombre, card, column);
    _clienteRif = UiKit::inputField(QStringLiteral("Venta Sin Identificación"), Icons::badge, card);
    _clienteRif->setObjectName(QStringLiteral("clienteRif"));
    connect(_clienteRif, &QLineEdit::textEdited, this, [this](const QString &text) { _state.clienteRif = text; });
    row(QStringLiteral("RIF / C.I.:"), _clienteRif, card, column);

    _fiadoBox = new QWidget(card);
    _fiadoBox->setObjectName(QStringLiteral("fiadoBox"));
    auto *fiado = new QVBoxLayout(_fiadoBox);
    fiado->setContentsMargins(0, 0, 0, 0);
    fiado->setSpacing(8);
    _clienteTelefono = UiKit::inputField(QStringLiteral("Ej. +58 414 1234567"), Icons::phone, _fiadoBox);
    _clienteTelefono->setObjectName(QStringLiteral("clienteTelefono"));
    _clienteTelefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(_clienteTelefono, &QLineEdit::textEdited, this,
            [this](const QString &text) { _state.clienteTelefono = text; });
    row(QStringLiteral("Teléfono:"), _clienteTelefono, _fiadoBox, fiado);
    _planCuotas = new UiKit::Dropdown(_fiadoBox);
    _planCuotas->setObjectName(QStringLiteral("planCuotas"));
    _planCuotas->addItems(kPlanes);
    connect(_planCuotas, &QComboBox::activated, this, [this](int index) {
        _state.planCuotas = index < 0 ? 1 : index + 1;
        _redraw();
    });
    row(QStringLiteral("Plan Pago:"), _planCuotas, _fiadoBox, fiado);
    column->addWidget(_fiadoBox);
    return card;
}

void SalesScreen::_bindKeys()
{
    auto &router = KeyRouter::instance();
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

bool SalesScreen::eventFilter(QObject *watched, QEvent *event)
{
    // A click released on a result card's add button adds that product.
    if (_catalog && watched == _catalog->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        const QModelIndex index = _catalog->indexAt(at);
        const int row = index.row();
        if (mouse->button() == Qt::LeftButton && index.isValid() && row < static_cast<int>(_salesCatalog.rows().size()) &&
            catalogAddButtonRect(_catalog->visualRect(index)).contains(at)) {
            const Producto producto = _salesCatalog.rowProducto(row);
            _addProductoToCart(producto);
        }
    }
    return ActivatablePage::eventFilter(watched, event);
}

// ---- redraw ----

void SalesScreen::_redraw()
{
    ++_redrawCount;
    _scanner->setScannerEnabled(isActivePage());
    _syncFields();
    _redrawCart();
    _redrawExtraPagoMovil();
    _redrawPayment();
    _redrawCatalog();
    _redrawScanStatus();
    _redrawFrequent();
    _redrawHeader();
    _redrawWifiButton();
    _redrawPanels();
}

void SalesScreen::_syncFields()
{
    setFieldText(_efectivo, _state.efectivo);
    setFieldText(_pagoMovil, _state.pagoMovil);
    setFieldText(_clienteNombre, _state.clienteNombre);
    setFieldText(_clienteRif, _state.clienteRif);
    setFieldText(_clienteTelefono, _state.clienteTelefono);
    setFieldText(_nota, _state.nota);
    _notaBox->setVisible(_state.showNota);
    _notaButton->setVisible(!_state.showNota);
    if (_planCuotas->currentIndex() != _state.planCuotas - 1)
        _planCuotas->setCurrentIndex(std::clamp(_state.planCuotas, 1, 6) - 1);
}

void SalesScreen::_redrawHeader()
{
    const bool online = _sales.isOnline && _sales.isOnline->value();
    _connectionDot->setStyleSheet(AppTheme::Sheets::fill(online ? Colors::primary : Colors::orange, 5));
    _connectionText->setText(online ? QStringLiteral("En línea") : QStringLiteral("Sin conexión"));
    _bellBadge->setVisible(_salesCatalog.alertCount() > 0);
    _bellBadge->setText(QString::number(_salesCatalog.alertCount()));
    _bellBadge->adjustSize();
    _applyWidthThresholds();
}

void SalesScreen::_applyWidthThresholds()
{
    const int w = window()->width();
    _title->setVisible(w > 1150);
    _branchChip->setVisible(w > 1000);
    _connectionText->setVisible(w > 900);
    _userName->setVisible(w > 1250);
}

void SalesScreen::resizeEvent(QResizeEvent *event)
{
    ActivatablePage::resizeEvent(event);
    _applyWidthThresholds();
}

void SalesScreen::showEvent(QShowEvent *event)
{
    ActivatablePage::showEvent(event);
    _applyWidthThresholds();
}

void SalesScreen::_redrawPanels()
{
    _catalogPanel->setVisible(_showCatalogPanel);
    _catalogHandle->setVisible(_showCatalogPanel);
    _catalogStrip->setVisible(!_showCatalogPanel);
    _catalogPanel->setFixedWidth(static_cast<int>(std::lround(_catalogPanelWidth)));
    _paymentPanel->setVisible(_showPaymentPanel);
    _paymentHandle->setVisible(_showPaymentPanel);
    _paymentStrip->setVisible(!_showPaymentPanel);
    _paymentPanel->setFixedWidth(static_cast<int>(std::lround(_paymentPanelWidth)));
}

void SalesScreen::_setShowCatalogPanel(bool show)
{
    _showCatalogPanel = show;
    _redrawPanels();
}

void SalesScreen::_setShowPaymentPanel(bool show)
{
    _showPaymentPanel = show;
    _redrawPanels();
}

void SalesScreen::_dragCatalogHandle(double dx)
{
    _catalogPanelWidth = std::clamp(_catalogPanelWidth + dx, 200.0, 500.0);
    _redrawPanels();
}

void SalesScreen::_dragPaymentHandle(double dx)
{
    _paymentPanelWidth = std::clamp(_paymentPanelWidth - dx, 300.0, 600.0);
    _redrawPanels();
}

void SalesScreen::_redrawCatalog()
{
    _catalogLoading->setVisible(_isLoadingProductos);
    _catalogEmpty->setVisible(!_isLoadingProductos && _salesCatalog.rows().empty());
    _catalog->setVisible(!_isLoadingProductos && !_salesCatalog.rows().empty());
    _catalog->viewport()->update(); // the highlight and the prices follow the state
}

void SalesScreen::_redrawScanStatus()
{
    _cartPanel->redrawScanStatus(_lastScannedCode);
}

void SalesScreen::_redrawFrequent()
{
    _cartPanel->redrawFrequent(_salesCatalog.productos(), _state.tasa);
}

void SalesScreen::_redrawCart()
{
    _cartPanel->redrawCart(_ventaMayorEnabled);
}

void SalesScreen::_redrawChips()
{
    for (QPushButton *chip : _chips)
        delete chip;
    _chips.clear();
    _chipScroll->setVisible(!_salesCatalog.productos().empty());
    if (_salesCatalog.productos().empty())
        return;
    QStringList all{SalesCatalog::kTodas};
    all += _salesCatalog.categorias();
    for (const QString &categoria : all) {
        auto *chip = UiKit::textButton(categoria, Colors::body, 4, 12, Colors::muted, nullptr);
        chip->setObjectName(QStringLiteral("chip_") + categoria);
        chip->setCheckable(true);
        chip->setStyleSheet(AppTheme::Sheets::segmentButton());
        connect(chip, &QPushButton::clicked, this, [this, categoria] { _selectCategory(categoria); });
        _chipRow->insertWidget(static_cast<int>(_chips.size()), chip);
        _chips << chip;
    }
    for (QPushButton *chip : _chips)
        chip->setChecked(chip->text() == _salesCatalog.selectedCategory());
}

void SalesScreen::_redrawExtraPagoMovil()
{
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
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (i < _state.extraPagoMovil.size())
                _state.extraPagoMovil[i] = text;
            _redrawPayment();
        });
        auto *remove = UiKit::iconButton(QString(), Icons::deleteIcon, Colors::danger,
                                         QStringLiteral("pagoMovilExtraDelete_%1").arg(i), row);
        connect(remove, &QPushButton::clicked, this, [this, i] {
            _state.removeExtraPagoMovil(i);
            QTimer::singleShot(0, this, [this] { _redraw(); }); // not from inside the button's own click
        });
        layout->addWidget(label(QStringLiteral("Pago Móvil #%1 (Bs):").arg(i + 2), 12, 600, Colors::body, row));
        layout->addWidget(field, 1);
        layout->addWidget(remove);
        _extraRows->addWidget(row);
        _extraFields << field;
    }
}

void SalesScreen::_redrawPayment()
{
    const SalesCart &s = _state;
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
    _recargoRow->setVisible(surcharge > 0);
    _recargoLabel->setText(QStringLiteral("Recargo por Comisión (") + percent + QStringLiteral("%)"));
    _recargoValue->setText(CurrencyFormatter::toBs(surcharge * s.tasa));
    _totalValue->setText(CurrencyFormatter::toBs(s.totalBs()));

    for (int i = 0; i < _methodButtons.size(); ++i) {
        const bool selected = kMethodTiles[i].metodo == s.metodoPago;
        QPushButton *tile = _methodButtons[i];
        if (tile->property("selected").isValid() && tile->property("selected").toBool() == selected)
            continue;
        tile->setChecked(selected);
        tile->setProperty("selected", selected);
        tile->setIcon(QIcon(UiKit::icon(selected ? Icons::checkCircle : kMethodTiles[i].icon,
                                        selected ? Colors::primary : Colors::body, 20, tile)));
    }
    const bool usd = s.monedaEfectivo == Moneda::usd;
    for (auto [half, current] : {std::pair{_monedaUsd, usd}, {_monedaBs, !usd}}) {
        if (half->property("current").isValid() && half->property("current").toBool() == current)
            continue;
        half->setProperty("current", current);
        half->setChecked(current);
        half->setStyleSheet(current ? AppTheme::Sheets::primaryButton()
                                    : AppTheme::Sheets::ghostButton(Colors::primary, QStringLiteral("4px 8px"), 6,
                                                                    Colors::primaryLight));
    }
    _efectivoPrefix->setText(usd ? QStringLiteral("$ ") : QStringLiteral("Bs "));
    const bool cash = s.metodoPago == MetodoPago::efectivo;
    _quickCash->setVisible(cash);
    const auto chips = s.quickCashChips();
    for (int i = 0; i < _quickCashButtons.size(); ++i)
        _quickCashButtons[i]->setText(chips[static_cast<size_t>(i)].first);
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
    if (_changeBox->property("tint").toString() != tint) {
        _changeBox->setProperty("tint", tint);
        _changeBox->setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("changeBox"), fill, border, 12));
    }

    _tasaRowLabel->setText(_tasaLabel);
    _rateRow->setText(money(s.tasa) + (_isSyncingTasa ? QStringLiteral("  ⟳") : QString()));
    _footer->setText(QStringLiteral("Tasa BCV: Bs. ") + shortestDecimal(s.tasa) +
                     QStringLiteral(" por USD | Ref: BCV Oficial"));
}

void SalesScreen::_focusAfterMethod(SalesCart::Focus focus)
{
    QLineEdit *field = nullptr;
    switch (focus) {
    case SalesCart::Focus::Cash:
        field = _efectivo;
        break;
    case SalesCart::Focus::FirstMobile:
        field = _pagoMovil;
        break;
    case SalesCart::Focus::BuyerName:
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
    const SalesCart::Focus focus = _state.selectMetodo(metodo);
    _redraw();
    _focusAfterMethod(focus);
}

// ---- cart and payment ----

bool SalesScreen::_addProductoToCart(const Producto &producto)
{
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
    Q_UNUSED(index);
    _redraw();
}

void SalesScreen::activated()
{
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
    try {
        const double iva = ShopSettings::fiscalIva();
        const QString modo = ShopSettings::modoIva();
        const bool mayor = ShopSettings::ventaMayorEnabled();
        const QString posTasaType = ShopSettings::posTasaType();
        _state.ivaPercent = iva;
        _state.modoIva = modo;
        _ventaMayorEnabled = mayor;
        _state.tasa = _rates.tasa->value();
        _state.miscelaneosEnabled = _rates.miscelaneosEnabled->value();
        _state.tasaMiscelaneos = _rates.tasaMiscelaneos->value();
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
    QPointer<SalesScreen> self(this);
    DatabaseService *db = _db;
    if (_salesCatalog.productos().empty() && isVisible()) {
        _isLoadingProductos = true;
        _redrawCatalog();
    }
    try {
        auto loading = db->getAllProductos();
        std::vector<Producto> productos = co_await std::move(loading);
        if (!self)
            co_return;
        bool categoriesChanged = false;
        _catalogModel->replace(
            [&] { categoriesChanged = _salesCatalog.load(std::move(productos), _searchField->text()); });
        if (categoriesChanged || _chips.isEmpty() != _salesCatalog.productos().empty())
            _redrawChips();
    } catch (...) {
        // The lists keep what they held; the result list stops showing the progress indicator.
        Log::line(QStringLiteral("Error al cargar productos: ") + errorText(std::current_exception()));
        if (!self)
            co_return;
    }
    _isLoadingProductos = false;
    _redraw();
}

std::vector<Producto> SalesScreen::_filterProducts(const QString &text) const
{
    return _salesCatalog.filterProducts(text);
}

void SalesScreen::_onSearchChanged()
{
    _searchDebounce->start(); // a pending search starts again
}

bool SalesScreen::searchDebounceActive() const
{
    return _searchDebounce->isActive();
}

void SalesScreen::fireSearchDebounceForTests()
{
    if (!_searchDebounce->isActive())
        return;
    _searchDebounce->stop();
    _applySearch();
}

void SalesScreen::_applySearch()
{
    const QString q = SalesCatalog::normalized(_searchField->text());
    if (q == _salesCatalog.lastQuery())
        return;
    _catalogModel->replace([&] { _salesCatalog.applyQuery(q); });
    _catalog->scrollToTop();
    _redrawCatalog();
}

void SalesScreen::_selectCategory(const QString &categoria)
{
    if (categoria == _salesCatalog.selectedCategory()) {
        for (QPushButton *chip : _chips)
            chip->setChecked(chip->text() == _salesCatalog.selectedCategory());
        return;
    }
    _catalogModel->replace([&] { _salesCatalog.selectCategory(categoria, _searchField->text()); });
    for (QPushButton *chip : _chips)
        chip->setChecked(chip->text() == _salesCatalog.selectedCategory());
    _catalog->scrollToTop();
    _redrawCatalog();
}

void SalesScreen::_keyboardMoveDown()
{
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
    const Producto *selected = _salesCatalog.selectedProducto();
    if (!selected)
        return;
    const Producto producto = *selected;
    if (_addProductoToCart(producto))
        _showToast(QStringLiteral("Agregado: ") + producto.nombre, Snackbar::Kind::Confirmation);
}

void SalesScreen::_handleEscape()
{
    if (!_searchField->text().isEmpty()) {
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

void SalesScreen::_onTasaNotifierChanged()
{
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
    if (_isSyncingTasa)
        co_return;
    _isSyncingTasa = true;
    _redraw();
    QPointer<SalesScreen> self(this);
    DesktopServices *desktop = &_desktop;
    auto refreshing = forcedRateRefresh(_rates, QPointer<QWidget>(this), [self, desktop](const QString &text, Snackbar::Kind kind, int ms) {
        if (self)
            desktop->showMessage(self, text, kind, ms);
    });
    co_await std::move(refreshing);
    if (self) {
        self->_isSyncingTasa = false;
        self->_redraw();
    }
}

void SalesScreen::_focusSearch()
{
    if (!isVisible())
        return;
    _searchField->setFocus();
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
    if (_isProcessing || !isActivePage())
        co_return;
    _lastScannedCode = code;
    _redrawScanStatus();
    QPointer<SalesScreen> self(this);
    try {
        auto lookup = _db->getProductoByCodigoBarras(code);
        const std::optional<Producto> producto = co_await std::move(lookup);
        if (!self || self->_isProcessing)
            co_return;
        if (!producto) {
            _showToast(QStringLiteral("Código no registrado: ") + code, Snackbar::Kind::Warning);
            _showRegisterProductDialog(code);
        } else if (_addProductoToCart(*producto)) {
            _showToast(QStringLiteral("Agregado: ") + producto->nombre, Snackbar::Kind::Confirmation);
        }
    } catch (...) {
        Log::line(QStringLiteral("Error al buscar el código: ") + errorText(std::current_exception()));
    }
}

void SalesScreen::_showRegisterProductDialog(const QString &code)
{
    if (ProductDialogWidget::isOpen())
        return;
    QPointer<SalesScreen> self(this);
    ProductDialogWidget::Params params;
    params.initialBarcode = code;
    params.databaseService = _db;
    params.uuid = ProductDialogWidget::defaultUuid();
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
    DatabaseService *db = _db;
    try {
        auto loading = _loadProducts();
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

void SalesScreen::_redrawWifiButton()
{
    const bool running = _wifiScanner->isRunning();
    if (_wifiButton->property("running").isValid() && _wifiButton->property("running").toBool() == running)
        return;
    _wifiButton->setProperty("running", running);
    _wifiButton->setIcon(QIcon(UiKit::icon(running ? Icons::wifi : Icons::wifiOff,
                                           running ? Colors::success : Colors::body, 20, _wifiButton)));
    _wifiButton->setToolTip(running ? QStringLiteral("📱 Wi-Fi activo — Esperando iPhone")
                                    : QStringLiteral("Conectar iPhone por Wi-Fi"));
}

void SalesScreen::_triggerWifiScanner()
{
    if (_wifiScanner->isRunning()) {
        _wifiScanner->stop();
        _redraw();
        return;
    }
    // The page takes relayed codes from the stream, through its scanner listener.
    const QString url = _wifiScanner->start([](const QString &) {});
    _redraw();
    if (!isVisible())
        return;
    QPointer<SalesScreen> self(this);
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
    if (!self || !cantidad)
        co_return;
    // No stock check and no message: the sale checks the stock again.
    if (CartItem *item = lineOf(codigoBarras)) {
        item->cantidad = *cantidad;
        _recalculatePayment();
    }
}

void SalesScreen::_handleF3()
{
    _showSearchClientDialog();
}

QCoro::Task<void> SalesScreen::_showSearchClientDialog()
{
    QPointer<SalesScreen> self(this);
    std::vector<Cliente> clientes;
    try {
        auto reading = _db->getAllClientes();
        clientes = co_await std::move(reading);
    } catch (...) {
        Log::line(QStringLiteral("Error al leer los clientes: ") + errorText(std::current_exception()));
        co_return;
    }
    if (!self || !isVisible())
        co_return;

    auto asking = askClient(std::move(clientes));
    const std::optional<Cliente> picked = co_await std::move(asking);
    if (!self || !picked)
        co_return;
    _state.clienteNombre = picked->nombre;
    _state.clienteRif = picked->cedulaRif;
    _redraw();
}

void SalesScreen::_showNotificationsDialog()
{
    showStockAlerts(_salesCatalog.productos());
}

void SalesScreen::_showSessionInfoModal()
{
    showSessionInfo();
}

void SalesScreen::_openCashierAssistant()
{
    if (!makeCashierAssistant)
        return;
    // The total as it is now; the rate live, for as long as the assistant is open.
    CashierAssistant assistant = makeCashierAssistant(_state.totalUsd(), _rates.tasa->value());
    if (!assistant.card)
        return;
    _assistantTasaSubscription = _rates.tasa->addListener([setTasa = assistant.setTasa](const double &tasa) {
        if (setTasa)
            setTasa(tasa);
    });
    QPointer<SalesScreen> self(this);
    [](QWidget *card, QPointer<SalesScreen> page) -> QCoro::Task<void> {
        auto showing = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true});
        co_await std::move(showing);
        // Closing it changes nothing on the page.
        if (page)
            page->_assistantTasaSubscription = Subscription();
    }(assistant.card, self);
}

// ---- the sale ----

QCoro::Task<std::optional<QString>> SalesScreen::_validateCartStock()
{
    return _checkout.checkStock(_state.cart);
}

QCoro::Task<bool> SalesScreen::_confirmVenta(const SaleSnapshot &sale)
{
    return askConfirmSale(sale);
}

QCoro::Task<void> SalesScreen::_processVenta()
{
    if (_isProcessing)
        co_return;
    if (const std::optional<SaleCheckout::Refusal> refusal = SaleCheckout::guard(_state)) {
        _showToast(refusal->text, refusal->warning ? Snackbar::Kind::Warning : Snackbar::Kind::Error);
        co_return;
    }

    _isProcessing = true;
    QPointer<SalesScreen> self(this);
    SaleCheckout *checkout = &_checkout;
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
        auto storing = checkout->store(sale);
        stored = co_await std::move(storing);
    } catch (...) {
        failed(QStringLiteral("Error al guardar la venta: ") + errorText(std::current_exception()));
        co_return;
    }

    // The sale is stored: from here on nothing reports it as unsaved, or a second F12 would
    // store it again.
    auto following = checkout->afterStored();
    const std::optional<QString> afterwards = co_await std::move(following);
    if (!self)
        co_return;

    const Venta receipt = SaleRecords::receipt(sale, stored.first, DateTime::now());
    _showVentaSuccessDialog(receipt, sale.lines, stored.nroFactura, sale.buyerName, sale.buyerRif);
    _resetAfterSale(sale.lines);
    if (afterwards)
        _desktop.showMessage(this,
                             QStringLiteral("Venta guardada. No se pudo actualizar la sincronización: ") + *afterwards,
                             Snackbar::Kind::Warning, 4000);
    _isProcessing = false;
}

void SalesScreen::_showVentaSuccessDialog(const Venta &venta, const std::vector<CartItem> &lines, int64_t nroFactura,
                                          const QString &buyerName, const QString &buyerRif)
{
    QPointer<SalesScreen> self(this);
    [](QPointer<SalesScreen> page, Venta sold, std::vector<CartItem> soldLines, int64_t number, QString name,
       QString rif) -> QCoro::Task<void> {
        auto showing = showSaleSuccess(sold, number);
        const bool print = co_await std::move(showing);
        if (print && page)
            page->_imprimirYGenerarPdf(std::move(sold), std::move(soldLines), number, std::move(name), std::move(rif));
    }(self, venta, lines, nroFactura, buyerName, buyerRif);
}

QCoro::Task<void> SalesScreen::_imprimirYGenerarPdf(Venta venta, std::vector<CartItem> lines, int64_t nroFactura,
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

void SalesScreen::_resetAfterSale(const std::vector<CartItem> &soldLines)
{
    _state.resetAfterSale();
    _salesCatalog.lowerStock(soldLines);
    // The stock shown comes from the catalogue itself; the rows change only when the filter's do.
    std::vector<uint32_t> rows = _salesCatalog.filterPositions(_searchField->text());
    if (rows != _salesCatalog.rows())
        _catalogModel->replace([&] { _salesCatalog.setRows(std::move(rows)); });
    _redraw();
}
