#include "screens/sales/sales_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/common/app_services.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/product_editor.h"
#include "screens/common/rate_refresh.h"
#include "screens/shell/velnorpos_app.h"
#include "services/database_service.h"
#include "services/shop_settings.h"
#include "services/wifi_scanner_service.h"
#include "theme/app_theme.h"
#include "utils/currency_formatter.h"
#include "utils/identifiers.h"
#include "utils/number_text.h"
#include "utils/qr_code.h"
#include "widgets/barcode_scanner_listener.h"
#include "widgets/camera_scan_dialog.h"
#include "widgets/cashier_assistant_dialog.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"
#include "widgets/toggle_switch.h"
#include "widgets/ui_kit.h"

#include <QAbstractListModel>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QHash>
#include <QScrollBar>
#include <QSet>
#include <QStringMatcher>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

namespace {
constexpr int kToastMs = 2000;
constexpr int kConfirmYes = 1;
constexpr int64_t kMaxStock = 99999;
// A line's quantity stops here, so that a subtotal and the quantities map cannot overflow.
constexpr int64_t kMaxCantidad = 999'999;
constexpr int kSearchDebounceMs = 180;
constexpr int kHeaderHeight = 70;
constexpr int kStripWidth = 40;
constexpr int kHandleWidth = 4;
constexpr int kCardHeight = 92;
const QString kTodas = QStringLiteral("Todas");
const QString kGeneral = QStringLiteral("General");

QString money(double value)
{
    return NumberText::fixed(value, 2);
}

QString bsPlain(double value)
{
    return QStringLiteral("Bs. ") + money(value);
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

// A dialog card of the page: its frame on `fill` and its column with the dialogs' margins.
QFrame *dialogCard(const QString &objectName, QRgb fill, QVBoxLayout **column)
{
    auto *card = new QFrame;
    card->setObjectName(objectName);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(AppTheme::Sheets::frame(objectName, fill, 0, 16));
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(24, 22, 24, 18);
    (*column)->setSpacing(12);
    return card;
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

QWidget *hbox(QWidget *parent, int spacing, const std::initializer_list<QWidget *> &widgets)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget *child : widgets)
        row->addWidget(child);
    return w;
}

QFrame *boxed(const QString &objectName, QRgb fill, QRgb border, int radius, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(objectName);
    f->setStyleSheet(AppTheme::Sheets::frame(objectName, fill, border, radius));
    return f;
}
} // namespace

// The catalogue's rows over the filtered products: a card is painted only for the rows on
// screen, so a catalogue of 50,000 products costs nothing until it is scrolled.
class CatalogModel final : public QAbstractListModel {
public:
    CatalogModel(const std::vector<Producto> &productos, const std::vector<uint32_t> &rows, QObject *parent)
        : QAbstractListModel(parent), _productos(productos), _rows(rows)
    {
    }
    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount({}))
            return {};
        return producto(index.row()).nombre;
    }
    const Producto &producto(int row) const { return _productos[_rows[static_cast<size_t>(row)]]; }
    // Replaces the rows: `change` rewrites the lists the model reads.
    template <typename Change> void replace(Change &&change)
    {
        beginResetModel();
        change();
        endResetModel();
    }

private:
    const std::vector<Producto> &_productos;
    const std::vector<uint32_t> &_rows;
};

// Paints a result card: highlight, icon, name, code, category tag, stock badge, price, add button.
class CatalogDelegate final : public QStyledItemDelegate {
public:
    CatalogDelegate(const CatalogModel &model, const int &selected, const double &tasa, QObject *parent)
        : QStyledItemDelegate(parent), _model(model), _selected(selected), _tasa(tasa)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), kCardHeight};
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Producto &p = _model.producto(index.row());
        const bool selected = index.row() == _selected;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(2, 3, -2, -3);
        painter->setPen(QPen(QColor(selected ? Colors::primary : Colors::border), selected ? 2 : 1));
        painter->setBrush(QColor(selected ? Colors::cardSelected : Colors::surface));
        painter->drawRoundedRect(card, 10, 10);

        const QRectF iconBox(card.left() + 10, card.top() + 12, 36, 36);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(Colors::muted));
        painter->drawRoundedRect(iconBox, 8, 8);
        AppTheme::drawIcon(*painter, iconBox, SalesScreen::_getProductIcon(p.nombre), QColor(Colors::body));

        const QRect add = SalesScreen::catalogAddButtonRect(option.rect);
        const double textLeft = iconBox.right() + 10;
        const double textRight = add.left() - 8;
        const double width = std::max(40.0, textRight - textLeft);
        QFont nameFont = AppTheme::font(13, 600);
        painter->setFont(nameFont);
        painter->setPen(QColor(Colors::heading));
        const QFontMetricsF fm(nameFont);
        // At most two lines, the second cut with an ellipsis.
        QString first = p.nombre;
        QString second;
        if (fm.horizontalAdvance(p.nombre) > width) {
            int cut = static_cast<int>(p.nombre.size());
            while (cut > 1 && fm.horizontalAdvance(p.nombre.left(cut)) > width)
                --cut;
            const int space = p.nombre.left(cut).lastIndexOf(QLatin1Char(' '));
            if (space > 0)
                cut = space;
            first = p.nombre.left(cut);
            second = fm.elidedText(p.nombre.mid(cut).trimmed(), Qt::ElideRight, width);
        }
        const double top = card.top() + 7;
        painter->drawText(QRectF(textLeft, top, width, 17), Qt::AlignLeft | Qt::AlignVCenter, first);
        if (!second.isEmpty())
            painter->drawText(QRectF(textLeft, top + 17, width, 17), Qt::AlignLeft | Qt::AlignVCenter, second);

        // The code and, at the right, the price in bolívares; below, the tags and the dollar price.
        const QFont priceFont = AppTheme::font(12, 700);
        const QString bs = CurrencyFormatter::toBs(p.precioDolar * _tasa);
        const double priceWidth = std::min(width * 0.55, QFontMetricsF(priceFont).horizontalAdvance(bs) + 2);
        const QRectF row2(textLeft, top + 36, width, 16);
        painter->setFont(priceFont);
        painter->setPen(QColor(Colors::primaryDeep));
        painter->drawText(row2, Qt::AlignRight | Qt::AlignVCenter,
                          QFontMetricsF(priceFont).elidedText(bs, Qt::ElideLeft, priceWidth));
        QFont small = AppTheme::font(11, 400);
        painter->setFont(small);
        painter->setPen(QColor(Colors::caption));
        const QFontMetricsF sm(small);
        painter->drawText(row2.adjusted(0, 0, -priceWidth - 6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          sm.elidedText(QStringLiteral("Cód: ") + p.codigoBarras, Qt::ElideRight,
                                        std::max(10.0, width - priceWidth - 6)));
        const QString usd = QStringLiteral("$") + money(p.precioDolar);
        const double usdWidth = sm.horizontalAdvance(usd) + 2;
        const QRectF row3(textLeft, top + 56, width, 18);
        painter->drawText(row3, Qt::AlignRight | Qt::AlignVCenter, usd);

        QFont tagFont = AppTheme::font(10, 700);
        painter->setFont(tagFont);
        const QFontMetricsF tm(tagFont);
        const QString tag = SalesScreen::categoriaOf(p).toUpper();
        const QString stock = QStringLiteral("Stock: ") + QString::number(p.stockLocal);
        double x = textLeft;
        const double tagsRight = row3.right() - usdWidth - 6;
        const auto pill = [&](const QString &text, QRgb fill, QRgb ink) {
            const double w = std::min(tm.horizontalAdvance(text) + 12, tagsRight - x);
            if (w < 16)
                return;
            const QRectF r(x, row3.top(), w, 18);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(fill));
            painter->drawRoundedRect(r, 9, 9);
            painter->setPen(QColor(ink));
            painter->drawText(r, Qt::AlignCenter, tm.elidedText(text, Qt::ElideRight, w - 8));
            x += w + 6;
        };
        const bool low = p.stockLocal <= 10;
        pill(stock, low ? Colors::dangerLight : Colors::successLight, low ? Colors::danger : Colors::successDark);
        pill(tag, Colors::muted, Colors::body);

        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(Colors::primary));
        painter->drawRoundedRect(QRectF(add), 8, 8);
        AppTheme::drawIcon(*painter, QRectF(add), Icons::add, QColor(Colors::onPrimary));
        painter->restore();
    }

private:
    const CatalogModel &_model;
    const int &_selected;
    const double &_tasa;
};

QRect SalesScreen::catalogAddButtonRect(const QRect &card)
{
    return {card.right() - 2 - 10 - 32, card.top() + (card.height() - 32) / 2, 32, 32};
}

char16_t SalesScreen::_getProductIcon(const QString &nombre)
{
    const QString n = nombre.toLower();
    static const std::pair<const char *, char16_t> table[] = {
        {"harina", Icons::grain},   {"pan", Icons::grain},       {"arroz", Icons::riceBowl},
        {"pasta", Icons::dinnerDining}, {"cafe", Icons::coffee}, {"café", Icons::coffee},
        {"malta", Icons::localDrink},   {"polar", Icons::localDrink}, {"refresco", Icons::localDrink},
    };
    for (const auto &[word, icon] : table)
        if (n.contains(QString::fromUtf8(word)))
            return icon;
    return Icons::shoppingBag;
}

QString SalesScreen::categoriaOf(const Producto &p)
{
    return p.categoria.isEmpty() ? kGeneral : p.categoria;
}

SalesScreen::SalesScreen(bool showSidebar, std::function<void()> onNavigateToInventory,
                         std::function<void()> onNavigateToSales, ObservableValue<int> *activeIndexNotifier,
                         RateServices &rates, SalesServices &sales, DesktopServices &desktop, QWidget *parent)
    : ActivatablePage(1, activeIndexNotifier, parent), showSidebar(showSidebar),
      onNavigateToInventory(std::move(onNavigateToInventory)), onNavigateToSales(std::move(onNavigateToSales)),
      _rates(rates), _sales(sales), _desktop(desktop), _db(sales.database)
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
    row->addWidget(_buildCartPanel(), 1);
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
    _catalogModel = new CatalogModel(_productos, _filtered, _catalog);
    _catalog->setModel(_catalogModel);
    _catalog->setItemDelegate(new CatalogDelegate(*_catalogModel, _selectedIndex, _state.tasa, _catalog));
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

QWidget *SalesScreen::_buildCartPanel()
{
    auto *panel = boxed(QStringLiteral("salesCartPanel"), Colors::surface, Colors::border, 14, nullptr);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto *scanner = boxed(QStringLiteral("scannerStatus"), Colors::primaryLight, Colors::primaryPale, 10, panel);
    auto *scannerColumn = new QVBoxLayout(scanner);
    scannerColumn->setContentsMargins(12, 8, 12, 8);
    scannerColumn->setSpacing(2);
    auto *ready = new QFrame(scanner);
    ready->setObjectName(QStringLiteral("scannerDot"));
    ready->setFixedSize(8, 8);
    ready->setStyleSheet(AppTheme::Sheets::fill(Colors::success, 4));
    auto *readyRow = hbox(scanner, 8,
                          {UiKit::iconLabel(Icons::qrCodeScanner, 18, Colors::primary, scanner),
                           label(QStringLiteral("Lector físico / Wi-Fi listo"), 13, 700, Colors::primaryDeep, scanner), ready});
    static_cast<QHBoxLayout *>(readyRow->layout())->addStretch(1);
    scannerColumn->addWidget(readyRow);
    _lastScanLine = label(QString(), 12, 400, Colors::body, scanner);
    _lastScanLine->setObjectName(QStringLiteral("lastScan"));
    _lastScanLine->setTextFormat(Qt::PlainText);
    scannerColumn->addWidget(_lastScanLine);
    column->addWidget(scanner);

    auto *header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Venta actual"), 16, 700, Colors::heading, panel));
    _cartCount = label(QString(), 11, 700, Colors::primaryDeep, panel);
    _cartCount->setObjectName(QStringLiteral("cartCount"));
    _cartCount->setStyleSheet(AppTheme::Sheets::fill(Colors::primarySoft, 9) + QStringLiteral(" padding: 2px 8px;"));
    header->addWidget(_cartCount);
    header->addStretch(1);
    auto *sweep = UiKit::iconButton(QString(), Icons::cleaningServices, Colors::caption, QStringLiteral("cartSweep"), panel);
    connect(sweep, &QPushButton::clicked, this, [this] {
        _state.sweep();
        _redraw();
    });
    header->addWidget(sweep);
    column->addLayout(header);

    auto *scroll = new QScrollArea(panel);
    scroll->setObjectName(QStringLiteral("cartScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(AppTheme::Sheets::historyScroll());
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("salesCart"));
    _cartRows = new QVBoxLayout(rows);
    _cartRows->setContentsMargins(0, 0, 0, 0);
    _cartRows->setSpacing(0);
    _cartEmpty = new QWidget(rows);
    _cartEmpty->setObjectName(QStringLiteral("cartEmpty"));
    auto *emptyColumn = new QVBoxLayout(_cartEmpty);
    emptyColumn->setContentsMargins(0, 40, 0, 0);
    auto *cartIcon = UiKit::iconLabel(Icons::shoppingCart, 56, Colors::borderStrong, _cartEmpty);
    cartIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(cartIcon);
    for (auto [text, size, weight, color] :
         {std::tuple{"El carrito está vacío", 16, 700, Colors::body}, {"Agrega productos desde la izquierda", 13, 400, Colors::hint}}) {
        QLabel *l = label(QString::fromUtf8(text), size, weight, color, _cartEmpty);
        l->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(l);
    }
    _cartRows->addWidget(_cartEmpty);
    _cartRows->addStretch(1);
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);

    column->addWidget(UiKit::divider(panel));
    auto *frequentHeader = new QHBoxLayout;
    frequentHeader->addWidget(label(QStringLiteral("Productos frecuentes"), 13, 700, Colors::bodyStrong, panel), 1);
    auto *verTodos = UiKit::textButton(QStringLiteral("Ver todos"), Colors::primary, 2, 6, Colors::primaryLight, panel);
    verTodos->setObjectName(QStringLiteral("frequentAll"));
    frequentHeader->addWidget(verTodos);
    column->addLayout(frequentHeader);

    auto *frequent = new QScrollArea(panel);
    frequent->setObjectName(QStringLiteral("frequentStrip"));
    frequent->setFixedHeight(90);
    frequent->setWidgetResizable(true);
    frequent->setFrameShape(QFrame::NoFrame);
    frequent->setStyleSheet(AppTheme::Sheets::historyScroll());
    frequent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *frequentContent = new QWidget;
    _frequentRow = new QHBoxLayout(frequentContent);
    _frequentRow->setContentsMargins(0, 0, 0, 0);
    _frequentRow->setSpacing(8);
    _frequentEmpty = label(QStringLiteral("Sembrando catálogo..."), 12, 400, Colors::hint, frequentContent);
    _frequentEmpty->setObjectName(QStringLiteral("frequentEmpty"));
    _frequentRow->addWidget(_frequentEmpty);
    _frequentRow->addStretch(1);
    frequent->setWidget(frequentContent);
    column->addWidget(frequent);
    return panel;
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
        if (mouse->button() == Qt::LeftButton && index.isValid() && row < static_cast<int>(_filtered.size()) &&
            catalogAddButtonRect(_catalog->visualRect(index)).contains(at)) {
            const Producto producto = _productos[_filtered[static_cast<size_t>(row)]];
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
    _bellBadge->setVisible(_alertCount > 0);
    _bellBadge->setText(QString::number(_alertCount));
    _bellBadge->adjustSize();
    _applyWidthThresholds();
}

void SalesScreen::_countAlerts()
{
    // Products at 0 and products from 1 to 10 (negative stock in neither). The stock in memory
    // changes only at a load and after a sale, which count again.
    int alerts = 0;
    for (const Producto &p : _productos)
        if (p.stockLocal >= 0 && p.stockLocal <= 10)
            ++alerts;
    _alertCount = alerts;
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
    _catalogEmpty->setVisible(!_isLoadingProductos && _filtered.empty());
    _catalog->setVisible(!_isLoadingProductos && !_filtered.empty());
    _catalog->viewport()->update(); // the highlight and the prices follow the state
}

void SalesScreen::_redrawScanStatus()
{
    const QString text = _lastScannedCode ? QStringLiteral("Último escaneo: ") + *_lastScannedCode
                                          : QStringLiteral("Escanea códigos en cualquier momento sin hacer clic en buscar.");
    if (_lastScanLine->text() == text)
        return;
    _lastScanLine->setText(text);
    UiKit::setLabelColor(_lastScanLine, _lastScannedCode ? Colors::primaryDeep : Colors::body);
}

void SalesScreen::_redrawChips()
{
    for (QPushButton *chip : _chips)
        delete chip;
    _chips.clear();
    _chipScroll->setVisible(!_productos.empty());
    if (_productos.empty())
        return;
    QStringList all{kTodas};
    all += _categorias;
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
        chip->setChecked(chip->text() == _selectedCategory);
}

void SalesScreen::_redrawFrequent()
{
    const size_t n = std::min<size_t>(5, _productos.size());
    QString shown = QString::number(_state.tasa, 'g', 17);
    for (size_t i = 0; i < n; ++i)
        shown += QLatin1Char('|') + _productos[i].id + QLatin1Char('|') + _productos[i].nombre +
                 QString::number(_productos[i].precioDolar, 'g', 17);
    if (shown == _frequentShown)
        return;
    _frequentShown = shown;
    _frequentEmpty->setVisible(n == 0);
    while (static_cast<size_t>(_frequentCards.size()) > n)
        delete _frequentCards.takeLast();
    while (static_cast<size_t>(_frequentCards.size()) < n) {
        const int i = static_cast<int>(_frequentCards.size());
        auto *card = new QPushButton;
        card->setObjectName(QStringLiteral("frequent_%1").arg(i));
        card->setFixedSize(80, 84);
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(AppTheme::Sheets::segmentButton());
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(4, 6, 4, 6);
        column->setSpacing(2);
        auto *icon = UiKit::iconLabel(Icons::shoppingBag, 24, Colors::body, card);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setAlignment(Qt::AlignCenter);
        auto *name = new UiKit::ElidedLabel(card);
        name->setObjectName(QStringLiteral("name"));
        name->setAlignment(Qt::AlignCenter);
        name->setFont(AppTheme::font(11, 600));
        auto *price = label(QString(), 10, 600, Colors::primaryDeep, card);
        price->setObjectName(QStringLiteral("price"));
        price->setAlignment(Qt::AlignCenter);
        for (QWidget *w : {static_cast<QWidget *>(icon), static_cast<QWidget *>(name), static_cast<QWidget *>(price)}) {
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(w);
        }
        connect(card, &QPushButton::clicked, this, [this, i] {
            if (static_cast<size_t>(i) < _productos.size())
                _addProductoToCart(_productos[static_cast<size_t>(i)]);
        });
        _frequentRow->insertWidget(i, card);
        _frequentCards << card;
    }
    for (size_t i = 0; i < n; ++i) {
        const Producto &p = _productos[i];
        QPushButton *card = _frequentCards[static_cast<int>(i)];
        card->findChild<QLabel *>(QStringLiteral("icon"))
            ->setPixmap(UiKit::icon(_getProductIcon(p.nombre), Colors::body, 24, card));
        card->findChild<QLabel *>(QStringLiteral("name"))->setText(p.nombre);
        card->findChild<QLabel *>(QStringLiteral("price"))->setText(bsPlain(p.precioDolar * _state.tasa));
    }
}

void SalesScreen::_redrawCart()
{
    const auto &cart = _state.cart;
    // Rows are kept and rewritten; rows beyond the cart are hidden for the next lines, and only
    // a cart longer than ever before builds new ones.
    for (size_t i = cart.size(); i < _cartRowWidgets.size(); ++i)
        _cartRowWidgets[i]->setVisible(false);
    while (_cartRowWidgets.size() < cart.size()) {
        const int i = static_cast<int>(_cartRowWidgets.size());
        auto *row = new QFrame;
        row->setObjectName(QStringLiteral("cartRow_%1").arg(i));
        auto *outer = new QVBoxLayout(row);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        auto *line = new QHBoxLayout;
        line->setContentsMargins(4, 8, 4, 8);
        line->setSpacing(8);
        auto *icon = UiKit::iconLabel(Icons::shoppingBag, 22, Colors::body, row);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setFixedSize(36, 36);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(AppTheme::Sheets::fill(Colors::muted, 8));
        line->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new UiKit::ElidedLabel(row);
        name->setObjectName(QStringLiteral("name"));
        name->setFont(AppTheme::font(13, 600));
        auto *unit = label(QString(), 11, 400, Colors::caption, row);
        unit->setObjectName(QStringLiteral("unitPrice"));
        texts->addWidget(name);
        texts->addWidget(unit);
        line->addLayout(texts, 1);
        auto *mayor = UiKit::textButton(QString(), Colors::successDark, 2, 6, Colors::successLight, row);
        mayor->setObjectName(QStringLiteral("mayor"));
        auto *minus = UiKit::iconButton(QString(), Icons::remove, Colors::body, QStringLiteral("minus"), row);
        auto *qty = UiKit::textButton(QString(), Colors::heading, 2, 6, Colors::muted, row);
        qty->setObjectName(QStringLiteral("qty"));
        qty->setMinimumWidth(28);
        connect(qty, &QPushButton::clicked, this, [this, i] {
            if (static_cast<size_t>(i) < _state.cart.size())
                _showQuantityDialog(_state.cart[static_cast<size_t>(i)].producto.codigoBarras);
        });
        auto *plus = UiKit::iconButton(QString(), Icons::add, Colors::body, QStringLiteral("plus"), row);
        auto *subtotal = label(QString(), 13, 700, Colors::heading, row);
        subtotal->setObjectName(QStringLiteral("subtotal"));
        subtotal->setMinimumWidth(90);
        subtotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *remove = UiKit::iconButton(QString(), Icons::deleteIcon, Colors::danger, QStringLiteral("remove"), row);
        for (QWidget *w : std::initializer_list<QWidget *>{mayor, minus, qty, plus, subtotal, remove})
            line->addWidget(w);
        outer->addLayout(line);
        outer->addWidget(UiKit::divider(row));
        connect(plus, &QPushButton::clicked, this, [this, i] {
            auto &item = _state.cart[static_cast<size_t>(i)];
            // No stock check here: the sale checks the stock again.
            if (item.cantidad >= kMaxCantidad)
                return;
            ++item.cantidad;
            _recalculatePayment();
        });
        connect(minus, &QPushButton::clicked, this, [this, i] {
            auto &item = _state.cart[static_cast<size_t>(i)];
            if (item.cantidad > 1)
                --item.cantidad;
            else
                _state.cart.erase(_state.cart.begin() + i);
            _recalculatePayment();
        });
        connect(remove, &QPushButton::clicked, this, [this, i] {
            _state.cart.erase(_state.cart.begin() + i);
            _recalculatePayment();
        });
        connect(mayor, &QPushButton::clicked, this, [this, i] {
            auto &item = _state.cart[static_cast<size_t>(i)];
            item.isMayor = !item.isMayor;
            _recalculatePayment();
        });
        _cartRows->insertWidget(i + 1, row);
        _cartRowWidgets.push_back(row);
    }
    for (size_t i = 0; i < cart.size(); ++i) {
        QWidget *row = _cartRowWidgets[i];
        row->setVisible(true);
        const CartItem &line = cart[i];
        auto *icon = row->findChild<QLabel *>(QStringLiteral("icon"));
        const char16_t code = _getProductIcon(line.producto.nombre);
        if (icon->property("code").toInt() != code) {
            icon->setProperty("code", int(code));
            icon->setPixmap(UiKit::icon(code, Colors::body, 22, icon));
        }
        row->findChild<QLabel *>(QStringLiteral("name"))->setText(line.producto.nombre);
        row->findChild<QLabel *>(QStringLiteral("unitPrice"))
            ->setText(bsPlain(line.unitPrice() * _state.tasa) + QStringLiteral(" c/u"));
        row->findChild<QPushButton *>(QStringLiteral("qty"))->setText(QString::number(line.cantidad));
        row->findChild<QLabel *>(QStringLiteral("subtotal"))->setText(bsPlain(line.subtotal() * _state.tasa));
        auto *mayor = row->findChild<QPushButton *>(QStringLiteral("mayor"));
        mayor->setVisible(_ventaMayorEnabled);
        const QString tag = line.isMayor ? QStringLiteral("MAYOR") : QStringLiteral("DETAL");
        if (mayor->text() != tag) {
            mayor->setText(tag);
            mayor->setStyleSheet(line.isMayor ? AppTheme::Sheets::ghostButton(Colors::purple, QStringLiteral("2px 6px"), 6,
                                                                              Colors::purpleLight)
                                              : AppTheme::Sheets::ghostButton(Colors::successDark, QStringLiteral("2px 6px"),
                                                                              6, Colors::successLight));
        }
    }
    _cartEmpty->setVisible(cart.empty());
    _cartCount->setText(QStringLiteral("%1 productos").arg(cart.size()));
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
    if (_productos.empty() && isVisible()) {
        _isLoadingProductos = true;
        _redrawCatalog();
    }
    try {
        auto loading = db->getAllProductos();
        std::vector<Producto> productos = co_await std::move(loading);
        if (!self)
            co_return;
        _catalogModel->replace([&] {
            _productos = std::move(productos);
            _catalogueLoaded();
            _filtered = _filterPositions(_searchField->text());
        });
    } catch (...) {
        // The lists keep what they held; the result list stops showing the progress indicator.
        Log::line(QStringLiteral("Error al cargar productos: ") + errorText(std::current_exception()));
        if (!self)
            co_return;
    }
    _isLoadingProductos = false;
    _redraw();
}

void SalesScreen::_catalogueLoaded()
{
    _nombresLower.clear();
    _nombresLower.reserve(_productos.size());
    _codigos.clear();
    _codigos.reserve(_productos.size());
    _barcodeChars.reset();
    _positionById.clear();
    _positionById.reserve(static_cast<qsizetype>(_productos.size()));
    QStringList categorias;
    QSet<QString> seen;
    for (const Producto &p : _productos) {
        if (!_positionById.contains(p.id)) // the first with the id
            _positionById.insert(p.id, static_cast<uint32_t>(_nombresLower.size()));
        _nombresLower.push_back(p.nombre.toLower());
        _codigos.push_back(p.codigoBarras);
        for (const QChar c : p.codigoBarras)
            _barcodeChars.set(c.unicode());
        const QString categoria = categoriaOf(p);
        if (!seen.contains(categoria)) {
            seen.insert(categoria);
            categorias << categoria;
        }
    }
    _countAlerts();
    const bool chipsChanged = categorias != _categorias || _chips.isEmpty() != _productos.empty();
    _categorias = std::move(categorias);
    if (chipsChanged)
        _redrawChips();
}

std::vector<uint32_t> SalesScreen::_filterPositions(const QString &text) const
{
    const QString q = text.toLower().trimmed();
    const bool anyCategory = _selectedCategory == kTodas;
    const QStringMatcher matcher(q); // the query's skip table, made once per filter
    // A query holding a character that no barcode holds can only match names.
    bool barcodes = true;
    for (const QChar c : q)
        barcodes = barcodes && _barcodeChars.test(c.unicode());
    std::vector<uint32_t> rows;
    const size_t n = _productos.size();
    rows.reserve(q.isEmpty() ? n : 64);
    for (size_t i = 0; i < n; ++i) {
        if (!anyCategory && categoriaOf(_productos[i]) != _selectedCategory)
            continue;
        // The barcode is compared as stored: a query is lower case, so capitals never match.
        if (q.isEmpty() || matcher.indexIn(_nombresLower[i]) >= 0 || (barcodes && matcher.indexIn(_codigos[i]) >= 0))
            rows.push_back(static_cast<uint32_t>(i));
    }
    return rows;
}

std::vector<Producto> SalesScreen::_filterProducts(const QString &text) const
{
    std::vector<Producto> out;
    for (uint32_t i : _filterPositions(text))
        out.push_back(_productos[i]);
    return out;
}

std::vector<Producto> SalesScreen::filteredProductos() const
{
    std::vector<Producto> out;
    out.reserve(_filtered.size());
    for (uint32_t i : _filtered)
        out.push_back(_productos[i]);
    return out;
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
    const QString q = _searchField->text().toLower().trimmed();
    if (q == _lastQuery)
        return;
    _lastQuery = q;
    ++_filterRuns;
    _catalogModel->replace([&] {
        _filtered = _filterPositions(q);
        _selectedIndex = _filtered.empty() ? -1 : 0;
    });
    _catalog->scrollToTop();
    _redrawCatalog();
}

void SalesScreen::_selectCategory(const QString &categoria)
{
    if (categoria == _selectedCategory) {
        for (QPushButton *chip : _chips)
            chip->setChecked(chip->text() == _selectedCategory);
        return;
    }
    _selectedCategory = categoria;
    ++_filterRuns;
    _catalogModel->replace([&] {
        _filtered = _filterPositions(_searchField->text());
        _selectedIndex = _filtered.empty() ? -1 : 0;
    });
    for (QPushButton *chip : _chips)
        chip->setChecked(chip->text() == _selectedCategory);
    _catalog->scrollToTop();
    _redrawCatalog();
}

void SalesScreen::_keyboardMoveDown()
{
    const int n = static_cast<int>(_filtered.size());
    if (n < 1)
        return;
    _selectedIndex = _selectedIndex < n - 1 ? _selectedIndex + 1 : 0;
    _redrawCatalog();
}

void SalesScreen::_keyboardMoveUp()
{
    const int n = static_cast<int>(_filtered.size());
    if (n < 1)
        return;
    _selectedIndex = std::clamp(_selectedIndex - 1, 0, n - 1);
    _redrawCatalog();
}

void SalesScreen::_keyboardAddSelected()
{
    if (_selectedIndex < 0 || _selectedIndex >= static_cast<int>(_filtered.size()))
        return;
    const Producto producto = _productos[_filtered[static_cast<size_t>(_selectedIndex)]];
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
    if (onNavigateToInventory) {
        onNavigateToInventory();
        return;
    }
    // Without the main layout: a standalone inventory page takes this page's place.
    auto *inventory = new InventoryScreen(true, onNavigateToSales, nullptr, _rates, _sales, _desktop);
    inventory->setObjectName(QStringLiteral("standaloneInventory"));
    if (auto *app = qobject_cast<AppWindow *>(window())) {
        app->replaceWithFade(inventory, 200);
        return;
    }
    QWidget *host = parentWidget();
    inventory->setParent(host);
    if (host && host->layout())
        host->layout()->replaceWidget(this, inventory);
    else
        inventory->setGeometry(geometry());
    inventory->show();
    hide();
    deleteLater();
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

namespace {

// `text` on at most two lines of `width` pixels, cut with an ellipsis when it needs more. An
// address has no blanks: the first line ends after its last "/" or "?" that fits, or anywhere.
QString twoLineElided(const QString &text, const QFontMetrics &metrics, int width)
{
    int fits = 0;
    while (fits < text.size() && metrics.horizontalAdvance(text.left(fits + 1)) <= width)
        ++fits;
    if (fits >= text.size())
        return text;
    int cut = fits;
    for (int i = fits; i > fits / 2; --i)
        if (text[i - 1] == QLatin1Char('/') || text[i - 1] == QLatin1Char('?')) {
            cut = i;
            break;
        }
    return text.left(cut) + QLatin1Char('\n') + metrics.elidedText(text.mid(cut), Qt::ElideRight, width);
}

} // namespace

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
    QFrame *card = nullptr;
    try {
        card = _buildWifiRelayDialog(url);
    } catch (...) {
        Log::line(QStringLiteral("No se pudo mostrar el lector Wi-Fi: ") + errorText(std::current_exception()));
        return;
    }
    QPointer<SalesScreen> self(this);
    [](QFrame *dialog, QPointer<SalesScreen> page) -> QCoro::Task<void> {
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("wifiRelayOk"));
        auto showing = DialogHost::show(
            dialog, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true, .confirm = ok});
        co_await std::move(showing);
        if (page)
            page->_redraw();
    }(card, self);
}

QWidget *SalesScreen::_wifiStep(const QString &step, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("wifiStep"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto *number = label(step, 12, 700, Colors::onPrimary, row);
    number->setObjectName(QStringLiteral("wifiStepNumber"));
    number->setAlignment(Qt::AlignCenter);
    number->setFixedSize(24, 24);
    number->setStyleSheet(AppTheme::Sheets::fill(Colors::primary, 12));
    line->addWidget(number, 0, Qt::AlignTop);
    auto *caption = label(text, 13, 500, Colors::bodyStrong, row);
    caption->setObjectName(QStringLiteral("wifiStepText"));
    caption->setWordWrap(true);
    line->addWidget(caption, 1);
    return row;
}

QFrame *SalesScreen::_buildWifiRelayDialog(const QString &scannerUrl)
{
    constexpr int kWidth = 420;
    constexpr int kQrSide = 220;
    QVBoxLayout *column = nullptr;
    QFrame *card = dialogCard(QStringLiteral("wifiRelayDialog"), Colors::surface, &column);
    std::unique_ptr<QFrame> owned(card); // until the dialog host takes it
    card->setStyleSheet(AppTheme::Sheets::wifiRelayDialog());
    card->setFixedWidth(kWidth);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(UiKit::iconLabel(Icons::wifi, 28, Colors::primary, card), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(QStringLiteral("Lector en Vivo Móvil"), 18, 700, Colors::heading, card));
    titles->addWidget(label(QStringLiteral("Conecta tu iPhone para escaneo en tiempo real"), 12, 500, Colors::caption, card));
    header->addLayout(titles, 1);
    auto *x = UiKit::iconButton(QString(), Icons::close, Colors::hint, QStringLiteral("wifiRelayClose"), card);
    connect(x, &QPushButton::clicked, card, [card] { DialogHost::close(card, 0); });
    header->addWidget(x, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *status = new QFrame(card);
    status->setObjectName(QStringLiteral("wifiRelayStatus"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(12, 8, 12, 8);
    statusRow->setSpacing(8);
    statusRow->addWidget(UiKit::iconLabel(Icons::checkCircle, 18, Colors::success, status));
    auto *statusText = label(QStringLiteral("Enlace HTTPS seguro activo (cámara en vivo habilitada)"), 12, 600,
                             Colors::successDark, status);
    statusText->setWordWrap(true);
    statusRow->addWidget(statusText, 1);
    column->addWidget(status);

    // Drawn one pixel per module, then enlarged by a whole factor so the modules stay square.
    const QImage modules = QrCode::image(scannerUrl, 1);
    const int factor = std::max(1, kQrSide / modules.width());
    auto *qr = new QLabel(card);
    qr->setObjectName(QStringLiteral("wifiRelayQr"));
    qr->setPixmap(QPixmap::fromImage(modules.scaled(modules.width() * factor, modules.height() * factor,
                                                    Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    qr->setAlignment(Qt::AlignCenter);
    column->addWidget(qr, 0, Qt::AlignHCenter);

    column->addWidget(_wifiStep(QStringLiteral("1"), QStringLiteral("Escanea el código QR desde la cámara de tu iPhone"), card));
    column->addWidget(_wifiStep(QStringLiteral("2"), QStringLiteral("Se abrirá un navegador seguro en HTTPS"), card));
    column->addWidget(_wifiStep(QStringLiteral("3"), QStringLiteral("Permite el acceso a la cámara trasera"), card));
    column->addWidget(_wifiStep(QStringLiteral("4"),
                                QStringLiteral("¡El lector es continuo! Escanea directamente sin tocar nada"), card));

    auto *address = new QFrame(card);
    address->setObjectName(QStringLiteral("wifiRelayAddress"));
    auto *addressRow = new QHBoxLayout(address);
    addressRow->setContentsMargins(10, 8, 10, 8);
    addressRow->setSpacing(8);
    addressRow->addWidget(UiKit::iconLabel(Icons::link, 18, Colors::primary, address), 0, Qt::AlignTop);
    auto *urlText = new QLabel(address);
    urlText->setObjectName(QStringLiteral("wifiRelayUrl"));
    urlText->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    urlText->setFont(mono);
    UiKit::setLabelColor(urlText, Colors::bodyStrong);
    urlText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    urlText->setText(twoLineElided(scannerUrl, QFontMetrics(mono), kWidth - 48 - 44));
    urlText->setToolTip(scannerUrl);
    addressRow->addWidget(urlText, 1);
    column->addWidget(address);

    auto *hint = label(QStringLiteral("Puedes ingresar este enlace seguro directamente en tu iPhone"), 12, 400,
                       Colors::caption, card);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);

    auto *ok = new QPushButton(QStringLiteral("Entendido — Iniciar Escaneo"), card);
    ok->setObjectName(QStringLiteral("wifiRelayOk"));
    ok->setAutoDefault(false);
    ok->setCursor(Qt::PointingHandCursor);
    connect(ok, &QPushButton::clicked, card, [card] { DialogHost::close(card, 0); });
    column->addWidget(ok);
    return owned.release();
}

// ---- dialogs ----

std::optional<int64_t> SalesScreen::_parseCantidad(const QString &text)
{
    const QString t = text.trimmed();
    int digitsFrom = 0;
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')))
        digitsFrom = 1;
    if (t.size() <= digitsFrom)
        return std::nullopt;
    for (int i = digitsFrom; i < t.size(); ++i)
        if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok, 10);
    if (!ok || n < 1 || n > kMaxCantidad)
        return std::nullopt;
    return n;
}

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
    QVBoxLayout *column = nullptr;
    QFrame *card = dialogCard(QStringLiteral("quantityDialog"), Colors::surface, &column);
    card->setFixedWidth(360);
    auto *title = new QHBoxLayout;
    title->addWidget(UiKit::iconLabel(Icons::edit, 24, Colors::primary, card));
    title->addWidget(label(QStringLiteral("Modificar Cantidad"), 19, 700, Colors::heading, card), 1);
    column->addLayout(title);
    auto *name = label(line->producto.nombre, 14, 500, Colors::body, card);
    name->setObjectName(QStringLiteral("quantityProduct"));
    name->setWordWrap(true);
    column->addWidget(name);
    auto *field = new QLineEdit(QString::number(line->cantidad), card);
    field->setObjectName(QStringLiteral("quantityField"));
    field->setPlaceholderText(QStringLiteral("Ej. 5"));
    field->setAlignment(Qt::AlignCenter);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setMinimumHeight(56);
    field->setStyleSheet(AppTheme::Sheets::quantityField());
    field->selectAll();
    column->addWidget(field);
    auto *buttons = new QHBoxLayout;
    auto *cancel = UiKit::outlinedButton(QStringLiteral("Cancelar"), card);
    cancel->setObjectName(QStringLiteral("quantityCancel"));
    auto *accept = UiKit::primaryButton(QStringLiteral("Aceptar"), card);
    accept->setObjectName(QStringLiteral("quantityAccept"));
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    column->addLayout(buttons);
    // The dialog's result: the quantity, or 0 for none.
    const auto submit = [card, field] {
        DialogHost::close(card, static_cast<int>(_parseCantidad(field->text()).value_or(0)));
    };
    connect(accept, &QPushButton::clicked, card, submit);
    connect(field, &QLineEdit::returnPressed, card, submit);
    connect(cancel, &QPushButton::clicked, card, [card] { DialogHost::close(card, 0); });

    QPointer<SalesScreen> self(this);
    // The field has the focus at once, with its text selected; Enter in it accepts.
    auto showing = DialogHost::show(
        card,
        DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .initialFocus = field, .confirm = accept});
    const int cantidad = co_await std::move(showing);
    if (!self || cantidad < 1)
        co_return;
    // No stock check and no message: the sale checks the stock again.
    if (CartItem *item = lineOf(codigoBarras)) {
        item->cantidad = cantidad;
        _recalculatePayment();
    }
}

std::vector<Cliente> SalesScreen::_matchingClientes(const std::vector<Cliente> &clientes, const QString &query)
{
    const QString q = query.toLower();
    std::vector<Cliente> out;
    for (const Cliente &c : clientes)
        if (c.nombre.toLower().contains(q) || c.cedulaRif.toLower().contains(q))
            out.push_back(c);
    return out;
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

    QVBoxLayout *column = nullptr;
    QFrame *card = dialogCard(QStringLiteral("clientSearchDialog"), Colors::surface, &column);
    card->setFixedSize(440, 470);
    column->addWidget(label(QStringLiteral("Buscar Cliente"), 19, 700, Colors::heading, card));
    auto *search = UiKit::inputField(QStringLiteral("Buscar por nombre o RIF..."), Icons::search, card);
    search->setObjectName(QStringLiteral("clientSearchField"));
    column->addWidget(search);
    auto *list = new QListWidget(card);
    list->setObjectName(QStringLiteral("clientSearchList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setFocusPolicy(Qt::StrongFocus);
    list->setStyleSheet(AppTheme::Sheets::clientSearchList());
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(list, 1);
    auto *empty = label(QStringLiteral("No se encontraron clientes"), 13, 500, Colors::caption, card);
    empty->setObjectName(QStringLiteral("clientSearchEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    column->addWidget(empty, 1);
    auto *cancel = UiKit::textButton(QStringLiteral("Cancelar"), Colors::primary, 6, 12, Colors::primaryLight, card);
    cancel->setObjectName(QStringLiteral("clientSearchCancel"));
    column->addWidget(cancel, 0, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, card, [card] { DialogHost::close(card, DialogHost::kDismissed); });

    auto shown = std::make_shared<std::vector<Cliente>>();
    const auto fill = [list, empty, shown, all = std::move(clientes)](const QString &query) {
        *shown = _matchingClientes(all, query);
        list->clear();
        for (const Cliente &c : *shown) {
            auto *item = new QListWidgetItem(list);
            item->setData(Qt::UserRole, c.nombre);
            item->setSizeHint(QSize(0, 54));
            auto *entry = new QWidget;
            auto *lines = new QVBoxLayout(entry);
            lines->setContentsMargins(8, 6, 8, 6);
            lines->setSpacing(2);
            lines->addWidget(label(c.nombre, 14, 700, Colors::heading, entry));
            lines->addWidget(label(QStringLiteral("RIF: ") + c.cedulaRif, 12, 400, Colors::caption, entry));
            list->setItemWidget(item, entry);
        }
        list->setVisible(!shown->empty());
        empty->setVisible(shown->empty());
    };
    fill(QString());
    connect(search, &QLineEdit::textChanged, card, fill);
    const auto pick = [this, self, shown, card](int row) {
        if (!self || row < 0 || static_cast<size_t>(row) >= shown->size())
            return;
        const Cliente &c = (*shown)[static_cast<size_t>(row)];
        _state.clienteNombre = c.nombre;
        _state.clienteRif = c.cedulaRif;
        _redraw();
        DialogHost::close(card, 0);
    };
    connect(list, &QListWidget::itemClicked, card, [list, pick](QListWidgetItem *item) { pick(list->row(item)); });

    // The keyboard: Down from anywhere in the dialog enters the matches, Up and Down move in them,
    // Enter picks the highlighted one.
    auto &router = KeyRouter::instance();
    router.bindIf(card, QKeyCombination(Qt::Key_Down), [list] {
        if (list->count() == 0 || !list->isVisible())
            return false;
        const bool entering = !list->hasFocus() || list->currentRow() < 0;
        list->setCurrentRow(entering ? std::max(list->currentRow(), 0) : std::min(list->currentRow() + 1, list->count() - 1));
        list->setFocus(Qt::OtherFocusReason);
        return true;
    });
    router.bindIf(card, QKeyCombination(Qt::Key_Up), [list] {
        if (!list->hasFocus() || list->currentRow() < 0)
            return false;
        list->setCurrentRow(std::max(list->currentRow() - 1, 0));
        return true;
    });
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)})
        router.bindIf(card, key, [list, pick] {
            if (!list->hasFocus() || list->currentRow() < 0)
                return false;
            pick(list->currentRow());
            return true;
        });
    // The search field is not focused when the dialog opens: the card is (Tab reaches the field).
    auto showing = DialogHost::show(
        card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .initialFocus = card});
    co_await std::move(showing);
}

void SalesScreen::_showNotificationsDialog()
{
    QStringList agotados;
    std::vector<std::pair<QString, int64_t>> bajos;
    for (const Producto &p : _productos) {
        if (p.stockLocal == 0)
            agotados << p.nombre;
        else if (p.stockLocal >= 1 && p.stockLocal <= 10)
            bajos.emplace_back(p.nombre, p.stockLocal);
    }
    QVBoxLayout *column = nullptr;
    QFrame *card = dialogCard(QStringLiteral("notificationsDialog"), Colors::surface, &column);
    card->setFixedWidth(440);
    auto *title = new QHBoxLayout;
    title->addWidget(UiKit::iconLabel(Icons::notifications, 24, Colors::primary, card));
    title->addWidget(label(QStringLiteral("Notificaciones de Almacén"), 19, 700, Colors::heading, card), 1);
    column->addLayout(title);
    if (agotados.isEmpty() && bajos.empty()) {
        auto *ok = UiKit::iconLabel(Icons::checkCircle, 48, Colors::success, card);
        ok->setAlignment(Qt::AlignCenter);
        column->addWidget(ok);
        auto *text = label(QStringLiteral("Todo en orden. No hay alertas de inventario."), 14, 500, Colors::body, card);
        text->setObjectName(QStringLiteral("alertsAllGood"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
    } else {
        auto *list = new QListWidget(card);
        list->setObjectName(QStringLiteral("alertsList"));
        list->setFrameShape(QFrame::NoFrame);
        list->setFocusPolicy(Qt::NoFocus);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setStyleSheet(AppTheme::Sheets::clientSearchList());
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setMinimumHeight(320);
        const auto heading = [list](const QString &text, QRgb color) {
            auto *item = new QListWidgetItem(list);
            item->setData(Qt::UserRole, text);
            item->setSizeHint(QSize(0, 34));
            item->setFlags(Qt::NoItemFlags);
            list->setItemWidget(item, label(text, 12, 800, color, nullptr));
        };
        const auto entry = [list](char16_t icon, QRgb color, const QString &name, const QString &detail) {
            auto *item = new QListWidgetItem(list);
            item->setData(Qt::UserRole, name + QStringLiteral(" / ") + detail);
            item->setSizeHint(QSize(0, 52));
            item->setFlags(Qt::NoItemFlags);
            auto *w = new QWidget;
            auto *row = new QHBoxLayout(w);
            row->setContentsMargins(6, 4, 6, 4);
            row->addWidget(UiKit::iconLabel(icon, 22, color, w));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(label(name, 14, 700, Colors::heading, w));
            texts->addWidget(label(detail, 12, 400, Colors::caption, w));
            row->addLayout(texts, 1);
            list->setItemWidget(item, w);
        };
        if (!agotados.isEmpty()) {
            heading(QStringLiteral("PRODUCTOS AGOTADOS"), Colors::danger);
            for (const QString &name : agotados)
                entry(Icons::block, Colors::danger, name, QStringLiteral("Sin existencias disponibles"));
        }
        if (!bajos.empty()) {
            heading(QStringLiteral("STOCK BAJO (≤ 10 unidades)"), Colors::orange);
            for (const auto &[name, units] : bajos)
                entry(Icons::warning, Colors::orange, name,
                      QStringLiteral("Quedan solo ") + QString::number(units) + QStringLiteral(" unidades"));
        }
        column->addWidget(list, 1);
    }
    auto *close = UiKit::textButton(QStringLiteral("Cerrar"), Colors::primary, 6, 12, Colors::primaryLight, card);
    close->setObjectName(QStringLiteral("notificationsClose"));
    connect(close, &QPushButton::clicked, card, [card] { DialogHost::close(card, 0); });
    column->addWidget(close, 0, Qt::AlignRight);
    DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .confirm = close});
}

QWidget *SalesScreen::_buildModalDetailRow(char16_t icon, const QString &caption, const QString &value, bool isStatus)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    line->addWidget(UiKit::iconLabel(icon, 18, Colors::hint, row));
    line->addWidget(label(caption, 13, 500, Colors::hint, row));
    line->addStretch(1);
    if (isStatus) {
        auto *dot = new QFrame(row);
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(AppTheme::Sheets::fill(Colors::sessionOnline, 4));
        line->addWidget(dot);
    }
    QLabel *text = label(value, 13, 700, isStatus ? Colors::sessionOnline : Colors::onPrimary, row);
    text->setObjectName(QStringLiteral("detailValue"));
    line->addWidget(text);
    return row;
}

void SalesScreen::_showSessionInfoModal()
{
    QVBoxLayout *column = nullptr;
    QFrame *card = dialogCard(QStringLiteral("sessionInfoDialog"), Colors::secondary, &column);
    card->setFixedWidth(400);
    auto *header = new QHBoxLayout;
    header->addWidget(UiKit::iconLabel(Icons::badge, 22, Colors::blueSky, card));
    header->addWidget(label(QStringLiteral("Información de Sesión"), 17, 700, Colors::onPrimary, card), 1);
    auto *x = UiKit::iconButton(QString(), Icons::close, Colors::hint, QStringLiteral("sessionClose"), card);
    connect(x, &QPushButton::clicked, card, [card] { DialogHost::close(card, 0); });
    header->addWidget(x);
    column->addLayout(header);
    auto *user = new QHBoxLayout;
    user->setSpacing(12);
    auto *avatar = label(QStringLiteral("AD"), 16, 700, Colors::onPrimary, card);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(48, 48);
    avatar->setStyleSheet(AppTheme::Sheets::fill(Colors::primary, 24));
    user->addWidget(avatar);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    who->addWidget(label(QStringLiteral("Administrador"), 16, 700, Colors::onPrimary, card));
    who->addWidget(label(QStringLiteral("Rol: Administrador de Bodega"), 12, 500, Colors::hint, card));
    user->addLayout(who, 1);
    column->addLayout(user);
    auto *rule = new QFrame(card);
    rule->setFixedHeight(1);
    rule->setStyleSheet(AppTheme::Sheets::fill(Colors::darkLine, 0));
    column->addWidget(rule);
    column->addWidget(_buildModalDetailRow(Icons::store, QStringLiteral("Sucursal"), QStringLiteral("Bodega Principal")));
    column->addWidget(_buildModalDetailRow(Icons::pointOfSale, QStringLiteral("Caja Activa"), QStringLiteral("Caja 01")));
    column->addWidget(_buildModalDetailRow(Icons::wifi, QStringLiteral("Conectividad"),
                                           QStringLiteral("En Línea / Sincronizado"), true));
    auto *ok = UiKit::primaryButton(QStringLiteral("Entendido"), card);
    ok->setObjectName(QStringLiteral("sessionOk"));
    connect(ok, &QPushButton::clicked, card, [card] { DialogHost::close(card, 0); });
    column->addWidget(ok);
    DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .confirm = ok});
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
    DatabaseService *db = _db;
    const std::vector<CartItem> lines = _state.cart;
    for (const CartItem &line : lines) {
        auto reading = db->getProductoByUuid(line.producto.id);
        const std::optional<Producto> stored = co_await std::move(reading);
        if (!stored)
            co_return QStringLiteral("El producto ") + line.producto.nombre +
                QStringLiteral(" ya no existe en inventario.");
        if (stored->stockLocal < line.cantidad)
            co_return QStringLiteral("Stock insuficiente para ") + stored->nombre + QStringLiteral(". Disponible: ") +
                QString::number(stored->stockLocal) + QStringLiteral(".");
    }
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
    connect(no, &QPushButton::clicked, card, [card] { DialogHost::close(card, 0); });
    connect(yes, &QPushButton::clicked, card, [card] { DialogHost::close(card, kConfirmYes); });
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);

    // "Sí, registrar" has the focus: Enter (or Space) registers the sale.
    auto showing = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true, .confirm = yes});
    const int answer = co_await std::move(showing);
    co_return answer == kConfirmYes;
}

QCoro::Task<void> SalesScreen::_processVenta()
{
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

    _isProcessing = true;
    QPointer<SalesScreen> self(this);
    DatabaseService *db = _db;
    SalesServices *sales = &_sales;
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

    int64_t nroFactura = 0;
    std::vector<Venta> records;
    try {
        const QString saleId = Identifiers::newRecordId();
        // The number is used up before any record exists: a sale that fails leaves a gap.
        nroFactura = ShopSettings::takeInvoiceNumber();
        records = SaleRecords::build(sale, nroFactura, saleId, DateTime::now(), &Identifiers::newRecordId);

        std::optional<Cliente> nuevoCliente;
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
        records.resize(1);
        auto storing = db->processVenta(records.front(), SaleRecords::cantidades(sale.lines), nuevoCliente,
                                        std::move(cuotas));
        co_await std::move(storing);
    } catch (...) {
        failed(QStringLiteral("Error al guardar la venta: ") + errorText(std::current_exception()));
        co_return;
    }

    // The sale is stored: from here on nothing reports it as unsaved, or a second F12 would
    // store it again.
    std::optional<QString> afterwards;
    try {
        auto counting = sales->updatePendingCount();
        co_await std::move(counting);
        if (sales->isOnline && sales->isOnline->value())
            sales->syncPendingVentas(); // not awaited
    } catch (...) {
        afterwards = errorText(std::current_exception());
    }
    if (!self)
        co_return;

    const Venta receipt = SaleRecords::receipt(sale, records.front(), DateTime::now());
    _showVentaSuccessDialog(receipt, sale.lines, nroFactura, sale.buyerName, sale.buyerRif);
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
    centered(QStringLiteral("ID: ") + venta.id.left(8).toUpper(), 12, 500, Colors::caption, "successId");
    column->addWidget(UiKit::divider(card));
    centered(QStringLiteral("Total Cobrado:"), 13, 600, Colors::caption, "successTotalCaption");
    centered(QStringLiteral("$") + money(venta.totalDolar) + QStringLiteral(" USD"), 20, 800, Colors::heading,
             "successTotalUsd");
    centered(QStringLiteral("Bs. ") + money(venta.totalDolar * venta.tasaBcvUsada), 14, 600, Colors::body,
             "successTotalBs");
    QStringList paid;
    if (venta.pagoEfectivoDolar > 0)
        paid << QStringLiteral("Efectivo: $") + money(venta.pagoEfectivoDolar) + QStringLiteral(" USD");
    if (venta.pagoMobileBs > 0)
        paid << QStringLiteral("Pago Móvil: Bs. ") + money(venta.pagoMobileBs);
    centered(QStringLiteral("Pagado con:"), 13, 600, Colors::caption, "successPaidCaption");
    centered(paid.join(QLatin1Char('\n')), 13, 500, Colors::body, "successPaid");
    centered(QStringLiteral("Vuelto a Entregar:"), 13, 600, Colors::caption, "successChangeCaption");
    centered(QStringLiteral("Bs. ") + money(venta.vueltoBs), 18, 800, Colors::success, "successChange");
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
    connect(next, &QPushButton::clicked, card, [card] { DialogHost::close(card, 0); });
    connect(print, &QPushButton::clicked, card, [card, self, venta, lines, nroFactura, buyerName, buyerRif] {
        DialogHost::close(card, 0);
        if (self)
            self->_imprimirYGenerarPdf(venta, lines, nroFactura, buyerName, buyerRif);
    });
    // "Nueva Venta" holds the focus, so that Enter closes the dialog.
    DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true, .initialFocus = next});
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
    for (const CartItem &line : soldLines) {
        const auto found = _positionById.constFind(line.producto.id);
        if (found == _positionById.cend())
            continue; // not in the catalogue
        Producto &p = _productos[*found];
        p.stockLocal = std::clamp<int64_t>(p.stockLocal - line.cantidad, 0, kMaxStock);
    }
    _countAlerts();
    // The stock shown comes from the catalogue itself; the rows change only when the filter's do.
    std::vector<uint32_t> rows = _filterPositions(_searchField->text());
    if (rows != _filtered)
        _catalogModel->replace([&] { _filtered = std::move(rows); });
    _redraw();
}
