/*
 * Builds and drives the home dashboard: a header with greeting, rate chip and sync chip, period
 * buttons, four metric cards and five section cards, all built in the constructor and afterwards
 * only re-laid out or refilled. Data comes from the store through HomeRecords: _loadDashboardData
 * asks HomeRecords::look for what changed, applies it, rebuilds only the lists whose parts
 * changed, and then _redraw refreshes the figures, recomputing them only when the sales, period,
 * rate or time frame differ from the last computation. The first load reads only today's sales.
 * Once the metric cards have painted, the event filter starts a whole-month load, and choosing a
 * period first does the same. Rate, connectivity and pending-count listeners redraw the parts they
 * feed, and the sync, rate and stock coroutines check a QPointer after each await so that a page
 * destroyed meanwhile is not touched.
 */
#include "screens/home/home_screen.h"

#include "screens/home/stock_alert_list.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/common/app_services.h"
#include "screens/common/rate_refresh.h"
#include "screens/home/dialogs/sale_detail_dialog.h"
#include "screens/home/home_charts.h"
#include "screens/home/stock_alert_list.h"
#include "services/database_service.h"
#include "theme/app_theme.h"
#include "utils/display_text.h"
#include "widgets/figure_card.h"
#include "widgets/loading_stack.h"
#include "widgets/tap_frame.h"
#include "widgets/ui_kit.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <bit>
#include <exception>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

namespace {
// How long, in milliseconds, this page's snackbars stay up; the held-back rate message and the
// stock confirmation use their own lengths.
constexpr int kSnackMs = 4000;

using HomeFigures::fixed;

// Cuts text to its first n characters and returns shorter text whole; an id "a1b2c3d4e5" with n =
// 8 gives "a1b2c3d4".
QString firstChars(const QString &text, int n) { return text.size() > n ? text.left(n) : text; }

using DisplayText::twoDigits;

// Makes an empty section frame marked with the "homeCard" property; _redraw restyles the metric
// cards by changing that same property, so the page's style sheet selects on it.
QFrame *sectionCard(const QString &objectName, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(objectName);
    card->setProperty("homeCard", QStringLiteral("true"));
    card->setAttribute(Qt::WA_StyledBackground);
    // A section keeps its own height; the column's spare room stays below the sections.
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return card;
}

// Gives every section the same inner margins and spacing; the layout is installed on the card
// itself, so widgets added to it are laid out inside the card.
QVBoxLayout *cardColumn(QFrame *card)
{
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(14);
    return column;
}

} // namespace

// Builds every fixed part in display order, then subscribes to the rate and sync sources, lays out
// cards and sections, fills the lists from the still-empty records and draws once before the first
// load starts; the navigation callbacks may be empty and are checked before each call.
HomeScreen::HomeScreen(std::function<void()> onNavigateToSales, std::function<void()> onNavigateToInventory,
                       std::function<void()> onNavigateToReports, ObservableValue<int> &activeIndexNotifier,
                       RateServices &rates, SalesServices &sales, DesktopServices &desktop, QWidget *parent)
    : ActivatablePage(Page::Home, &activeIndexNotifier, parent), onNavigateToSales(std::move(onNavigateToSales)),
      onNavigateToInventory(std::move(onNavigateToInventory)), onNavigateToReports(std::move(onNavigateToReports)),
      _rates(rates), _sales(sales), _desktop(desktop)
{
    setStyleSheet(AppTheme::Sheets::dashboardPage());
    setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The loading stack shows either its spinner or the scroll area, switched by _redraw through
    // setLoading.
    _stack = new LoadingStack(this);
    _stack->spinner()->setObjectName(QStringLiteral("homeSpinner"));
    outer->addWidget(_stack);

    _scroll = new QScrollArea(_stack);
    _scroll->setObjectName(QStringLiteral("homeScroll"));
    // The content is resized to the viewport, so it scrolls only where its own minimum size
    // exceeds the visible area.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _stack->setContent(_scroll);
    auto *content = new QWidget(_scroll);
    content->setObjectName(QStringLiteral("homeContent"));
    _scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(20);

    _buildHeader(column);
    _buildTimeFilterButtons(column);

    // The cards' order matters: _redraw fills _metrics[0] to [3] by index as total, count, average
    // and alerts, and only index 3 takes the warning style.
    _metricsBox = new QWidget(content);
    _metricsBox->setObjectName(QStringLiteral("homeMetrics"));
    _metricsGrid = new QGridLayout(_metricsBox);
    _metricsGrid->setContentsMargins(0, 0, 0, 0);
    _metricsGrid->setSpacing(16);
    _metrics.push_back(_buildMetricCard(QStringLiteral("metricTotal"), Icons::attachMoney, Colors::primary));
    _metrics.push_back(_buildMetricCard(QStringLiteral("metricCount"), Icons::shoppingBasket, Colors::caption));
    _metrics.push_back(_buildMetricCard(QStringLiteral("metricAverage"), Icons::receiptLong, Colors::primary));
    _metrics.push_back(_buildMetricCard(QStringLiteral("metricAlerts"), Icons::warning, Colors::danger));
    // The filter watches this box for resizes, to reflow the cards, and for paints, to start the
    // pending month load.
    _metricsBox->installEventFilter(this);
    column->addWidget(_metricsBox);

    auto *sections = new QHBoxLayout;
    sections->setSpacing(20);
    _leftColumn = new QVBoxLayout;
    _leftColumn->setSpacing(20);
    _rightColumn = new QWidget(content);
    _rightColumnLayout = new QVBoxLayout(_rightColumn);
    _rightColumnLayout->setContentsMargins(0, 0, 0, 0);
    _rightColumnLayout->setSpacing(20);
    sections->addLayout(_leftColumn, 3);
    sections->addWidget(_rightColumn, 2, Qt::AlignTop);
    column->addLayout(sections);
    // The stretch below the sections keeps spare height under them instead of spreading it among
    // them.
    column->addStretch(1);

    // The sections are built unplaced; _placeSections later puts them into one or two columns.
    _chartSection = _buildSalesChartSection();
    _actionsSection = _buildQuickActionsSection();
    _paymentSection = _buildPaymentBreakdownSection();
    _recentSection = _buildRecentSalesSection();
    _alertsSection = _buildStockAlertsSection();

    // The rate is read once here and then kept current by the listener, which redraws the whole
    // page because every dollar-to-bolívar figure depends on it.
    _tasaBcv = _rates.tasa->value();
    _tasaSubscription = _rates.tasa->addListener([this](const double &tasa) {
        _tasaBcv = tasa;
        _redraw();
    });
    // Either sync source may be absent; without them the chip reads as offline with zero pending.
    if (_sales.isOnline)
        _onlineSubscription = _sales.isOnline->addListener([this](const bool &) { _redrawSyncChip(); });
    if (_sales.pendingCount)
        _pendingSubscription = _sales.pendingCount->addListener([this](const int &) { _redrawSyncChip(); });

    // Placement and lists run before any data arrives, so the page starts with its full, empty
    // layout; the load asks only for today (true) and leaves the month for later.
    _placeMetricCards();
    _placeSections();
    _rebuildLists();
    _redraw();
    _loadDashboardData(true);
}

HomeScreen::~HomeScreen() = default;

// Each activation reads what changed since the last load, and the whole month too if it is still
// pending.
void HomeScreen::activated() { _loadDashboardData(); }

// ---- structure ------------------------------------------------------------------------------

void HomeScreen::_buildHeader(QVBoxLayout *column)
{
    // Header widgets are parented to the scroll content, which the constructor sets before calling
    // here.
    QWidget *content = _scroll->widget();
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    _greeting = label(QString(), 26, 800, Colors::heading, content);
    _greeting->setObjectName(QStringLiteral("homeGreeting"));
    titles->addWidget(_greeting);
    titles->addWidget(
        label(QStringLiteral("Resumen operativo de Kestral para hoy"), 14, 400, Colors::caption, content));
    row->addLayout(titles, 1);

    auto *rateChip = new QFrame(content);
    rateChip->setObjectName(QStringLiteral("rateChip"));
    rateChip->setAttribute(Qt::WA_StyledBackground);
    auto *rateRow = new QHBoxLayout(rateChip);
    rateRow->setContentsMargins(14, 6, 8, 6);
    rateRow->setSpacing(8);
    rateRow->addWidget(UiKit::iconLabel(Icons::currencyExchange, 18, Colors::primaryDeep, rateChip));
    _rateText = label(QString(), 13, 700, Colors::primaryDeep, rateChip);
    _rateText->setObjectName(QStringLiteral("rateChipText"));
    rateRow->addWidget(_rateText);
    // The refresh button and the spinner share one 26×26 place and swap visibility while a refresh
    // runs; see _redrawRateChip.
    _rateRefresh = UiKit::refreshButton(QStringLiteral("rateRefresh"), 18, 26, rateChip);
    _rateRefresh->setToolTip(QStringLiteral("Actualizar tasa"));
    connect(_rateRefresh, &QPushButton::clicked, this, [this] { _refreshTasa(); });
    rateRow->addWidget(_rateRefresh);
    _rateSpinner = new UiKit::Spinner(18, 2.5, rateChip);
    _rateSpinner->setObjectName(QStringLiteral("rateSpinner"));
    _rateSpinner->setFixedSize(26, 26);
    _rateSpinner->hide();
    rateRow->addWidget(_rateSpinner);
    row->addWidget(rateChip, 0, Qt::AlignVCenter);

    // The sync chip is a button that holds its own layout of dot, text and icon instead of button
    // text, so _redrawSyncChip sizes it from that layout's hint.
    _syncChip = new QPushButton(content);
    _syncChip->setObjectName(QStringLiteral("syncChip"));
    _syncChip->setAutoDefault(false);
    auto *syncRow = new QHBoxLayout(_syncChip);
    syncRow->setContentsMargins(14, 8, 14, 8);
    syncRow->setSpacing(8);
    _syncDot = new QLabel(_syncChip);
    _syncDot->setFixedSize(10, 10);
    syncRow->addWidget(_syncDot);
    _syncText = label(QString(), 13, 600, Colors::bodyStrong, _syncChip);
    _syncText->setObjectName(QStringLiteral("syncChipText"));
    syncRow->addWidget(_syncText);
    _syncIcon = UiKit::iconLabel(Icons::sync, 16, Colors::primary, _syncChip);
    syncRow->addWidget(_syncIcon);
    _syncChip->setMinimumHeight(38);
    // A click syncs only when online with sales pending; in every other state the chip is just an
    // indicator, matching the arrow cursor _redrawSyncChip gives it.
    connect(_syncChip, &QPushButton::clicked, this, [this] {
        const bool online = _sales.isOnline && _sales.isOnline->value();
        const int pending = _sales.pendingCount ? _sales.pendingCount->value() : 0;
        if (online && pending > 0)
            _syncAndReload();
    });
    row->addWidget(_syncChip, 0, Qt::AlignVCenter);
    column->addLayout(row);
}

void HomeScreen::_buildTimeFilterButtons(QVBoxLayout *column)
{
    QWidget *content = _scroll->widget();
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // Each button's text is the period string itself: _redraw checks the buttons by comparing
    // their text with _selectedPeriod, and the click passes the same string, so these labels must
    // stay equal to the DashboardPeriod values.
    const std::pair<QString, const char *> periods[] = {{DashboardPeriod::hoy, "periodHoy"},
                                                        {DashboardPeriod::semana, "periodSemana"},
                                                        {DashboardPeriod::mes, "periodMes"}};
    for (const auto &[period, name] : periods) {
        auto *button = new QPushButton(period, content);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("homePeriod", QStringLiteral("true"));
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        // The period is captured by value, so each button keeps its own period after the loop
        // ends.
        connect(button, &QPushButton::clicked, this, [this, p = period] { _selectPeriod(p); });
        _periodButtons.push_back(button);
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addLayout(row);
}

// Metric cards start with empty texts that _redraw fills; their child labels get names derived
// from the card's, e.g. "metricTotalValue" for the card "metricTotal".
FigureCard *HomeScreen::_buildMetricCard(const QString &objectName, char16_t icon, QRgb iconColor)
{
    auto *card = new FigureCard(
        QString(), icon, iconColor,
        {.margins = {20, 18, 18, 18}, .spacing = 12, .textSpacing = 6, .minimumHeight = 110, .stretchBelow = true},
        _metricsBox);
    card->setObjectName(objectName);
    card->setProperty("homeCard", QStringLiteral("true"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    card->titleLabel()->setObjectName(objectName + QStringLiteral("Title"));
    card->valueLabel()->setObjectName(objectName + QStringLiteral("Value"));
    card->subtitleLabel()->setObjectName(objectName + QStringLiteral("Caption"));
    return card;
}

QFrame *HomeScreen::_buildSalesChartSection()
{
    QFrame *card = sectionCard(QStringLiteral("salesChartSection"), _scroll->widget());
    QVBoxLayout *column = cardColumn(card);
    auto *header = new QHBoxLayout;
    // Title and subtitle start empty; _redraw sets them for the selected period.
    _chartTitle = UiKit::sectionTitle(QString(), card);
    _chartTitle->setObjectName(QStringLiteral("chartTitle"));
    _chartSubtitle = label(QString(), 13, 500, Colors::caption, card);
    _chartSubtitle->setObjectName(QStringLiteral("chartSubtitle"));
    header->addWidget(_chartTitle, 1);
    header->addWidget(_chartSubtitle);
    column->addLayout(header);
    _chart = new SalesBarChart(card);
    _chart->setObjectName(QStringLiteral("salesChart"));
    column->addWidget(_chart);
    return card;
}

QFrame *HomeScreen::_buildPaymentBreakdownSection()
{
    QFrame *card = sectionCard(QStringLiteral("paymentSection"), _scroll->widget());
    QVBoxLayout *column = cardColumn(card);
    // The same title for every period; the figures are the selected period's.
    column->addWidget(UiKit::sectionTitle(QStringLiteral("Distribución de Pagos (Hoy)"), card));
    _splitBar = new PaymentSplitBar(card);
    _splitBar->setObjectName(QStringLiteral("paymentSplitBar"));
    column->addWidget(_splitBar);
    auto *legends = new QHBoxLayout;
    // legend builds a colored square with a caption and a value label, and writes the value
    // label's address into the given member so _redraw can set its text later.
    auto legend = [card](const QString &caption, QRgb color, QLabel **valueLabel, const QString &name) {
        auto *box = new QHBoxLayout;
        box->setSpacing(8);
        auto *square = new QLabel(card);
        square->setFixedSize(10, 10);
        square->setStyleSheet(AppTheme::Sheets::fill(color, 2));
        box->addWidget(square, 0, Qt::AlignTop | Qt::AlignHCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(caption, 12, 600, Colors::caption, card));
        *valueLabel = label(QString(), 14, 700, Colors::heading, card);
        (*valueLabel)->setObjectName(name);
        texts->addWidget(*valueLabel);
        box->addLayout(texts);
        return box;
    };
    legends->addLayout(
        legend(QStringLiteral("Efectivo ($)"), Colors::primary, &_cashLegend, QStringLiteral("cashLegend")));
    legends->addStretch(1);
    legends->addLayout(legend(QStringLiteral("Pago Móvil (Bs)"), Colors::dashboardMobile, &_mobileLegend,
                              QStringLiteral("mobileLegend")));
    column->addLayout(legends);
    return card;
}

QFrame *HomeScreen::_buildQuickActionsSection()
{
    QFrame *card = sectionCard(QStringLiteral("quickActionsSection"), _scroll->widget());
    QVBoxLayout *column = cardColumn(card);
    column->addWidget(UiKit::sectionTitle(QStringLiteral("Accesos Rápidos"), card));
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    // call wraps a pointer to one of the navigation members into a tap handler that runs it only
    // while the page lives and the callback is set; calling an empty std::function would throw.
    QPointer<HomeScreen> self(this);
    auto call = [self](std::function<void()> HomeScreen::*callback) {
        return [self, callback] {
            if (self && (self->*callback))
                (self->*callback)();
        };
    };
    grid->addWidget(_buildActionButton(Colors::primary, Icons::addShoppingCart, QStringLiteral("Nueva Venta"),
                                       QStringLiteral("actionNuevaVenta"), call(&HomeScreen::onNavigateToSales)),
                    0, 0);
    grid->addWidget(_buildActionButton(Colors::caption, Icons::inventory, QStringLiteral("Ver Inventario"),
                                       QStringLiteral("actionInventario"), call(&HomeScreen::onNavigateToInventory)),
                    0, 1);
    // Sync is a member coroutine, not a navigation callback, so it gets its own guarded lambda.
    grid->addWidget(_buildActionButton(Colors::caption, Icons::sync, QStringLiteral("Sincronizar"),
                                       QStringLiteral("actionSincronizar"),
                                       [self] {
                                           if (self)
                                               self->_syncAndReload();
                                       }),
                    1, 0);
    grid->addWidget(_buildActionButton(Colors::caption, Icons::barChart, QStringLiteral("Ver Reportes"),
                                       QStringLiteral("actionReportes"), call(&HomeScreen::onNavigateToReports)),
                    1, 1);
    column->addLayout(grid);
    return card;
}

QPushButton *HomeScreen::_buildActionButton(QRgb color, char16_t icon, const QString &text, const QString &objectName,
                                            std::function<void()> onTap)
{
    auto *button = new QPushButton(text, _scroll->widget());
    button->setObjectName(objectName);
    button->setProperty("homeAction", QStringLiteral("true"));
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(UiKit::icon(icon, color, 22, button)));
    button->setIconSize(QSize(22, 22));
    // The page is the connection's context, so the handler is disconnected when the page is
    // destroyed.
    connect(button, &QPushButton::clicked, this, std::move(onTap));
    return button;
}

QFrame *HomeScreen::_buildRecentSalesSection()
{
    QFrame *card = sectionCard(QStringLiteral("recentSalesSection"), _scroll->widget());
    QVBoxLayout *column = cardColumn(card);
    auto *header = new QHBoxLayout;
    header->addWidget(UiKit::sectionTitle(QStringLiteral("Últimas Transacciones"), card), 1);
    auto *history =
        UiKit::textButton(QStringLiteral("Ver Historial"), Colors::primary, 4, 8, Colors::primaryLight, card);
    history->setObjectName(QStringLiteral("verHistorial"));
    connect(history, &QPushButton::clicked, this, [this] {
        if (onNavigateToReports)
            onNavigateToReports();
    });
    header->addWidget(history);
    column->addLayout(header);
    // _rebuildRecent clears and fills _recentList; the header above it stays.
    _recentList = new QVBoxLayout;
    _recentList->setSpacing(0);
    column->addLayout(_recentList);
    return card;
}

QFrame *HomeScreen::_buildStockAlertsSection()
{
    QFrame *card = sectionCard(QStringLiteral("stockAlertsSection"), _scroll->widget());
    QVBoxLayout *column = cardColumn(card);
    auto *header = new QHBoxLayout;
    header->addWidget(UiKit::sectionTitle(QStringLiteral("Existencias Críticas"), card), 1);
    _alertCount = label(QString(), 12, 700, Colors::danger, card);
    _alertCount->setObjectName(QStringLiteral("alertCount"));
    header->addWidget(_alertCount);
    column->addLayout(header);
    // _rebuildAlerts shows either this empty label or the list, never both.
    _alertsEmpty = label(QStringLiteral("Todo el inventario está óptimo."), 14, 500, Colors::hint, card);
    _alertsEmpty->setObjectName(QStringLiteral("alertsEmpty"));
    column->addWidget(_alertsEmpty);
    // At most 220 high; it scrolls within itself.
    _alertList = new StockAlertList(
        220, [this](const Producto &producto) { _adjustStock(producto); }, card);
    column->addWidget(_alertList);
    return card;
}

// Tapping a row opens that sale's detail. The Venta is captured by value, so the row does not
// depend on the records being kept unchanged, and the QPointer skips the call once the page is
// gone.
QWidget *HomeScreen::_buildSaleRow(const Venta &venta, QWidget *parent)
{
    QPointer<HomeScreen> self(this);
    auto *row = new TapFrame(
        [self, venta] {
            if (self)
                self->_showSaleDetailModal(venta);
        },
        parent);
    row->setAttribute(Qt::WA_StyledBackground);
    row->setObjectName(QStringLiteral("saleRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(6, 10, 6, 10);
    line->setSpacing(12);
    // The icon comes from the payment mix: mobile only gives the phone in the mobile color, both
    // methods the wallet, and cash only or no payment keeps the default payments icon; 0 cash with
    // 150 Bs mobile shows the phone.
    const double mobile = HomeFigures::amount(venta.pagoMobileBs);
    const double cash = HomeFigures::amount(venta.pagoEfectivoDolar);
    char16_t icon = Icons::payments;
    QRgb color = Colors::primary;
    if (mobile > 0 && cash == 0) {
        icon = Icons::phoneAndroid;
        color = Colors::dashboardMobile;
    } else if (mobile > 0 && cash > 0) {
        icon = Icons::wallet;
        color = Colors::caption;
    }
    auto *badge = new UiKit::IconBadge(icon, QColor::fromRgba(color), 38, UiKit::IconBadge::Shape::circle, row);
    badge->setObjectName(QStringLiteral("salePaymentIcon"));
    // The chosen icon code is also stored as an int property on the badge.
    badge->setProperty("paymentIcon", int(icon));
    line->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = label(QStringLiteral("Venta #") + firstChars(venta.id, 8), 14, 700, Colors::heading, row);
    title->setObjectName(QStringLiteral("saleRowTitle"));
    texts->addWidget(title);
    // The time is shown as local HH:MM, padded by twoDigits, e.g. 09:05.
    const DateTime when = venta.fechaVenta.toLocal();
    texts->addWidget(label(twoDigits(when.hour()) + u':' + twoDigits(when.minute()) + QStringLiteral(" • Tasa: ") +
                               fixed(venta.tasaBcvUsada, 2) + QStringLiteral(" Bs"),
                           12, 500, Colors::caption, row));
    line->addLayout(texts, 1);
    auto *amounts = new QVBoxLayout;
    amounts->setSpacing(2);
    auto *usd = label(QStringLiteral("$") + fixed(venta.totalDolar, 2), 14, 800, Colors::heading, row);
    usd->setObjectName(QStringLiteral("saleRowTotal"));
    usd->setAlignment(Qt::AlignRight);
    amounts->addWidget(usd);
    // The bolívar total uses the sale's own rate, not the current one: 12.50 $ at 36.40 gives
    // "455.00 Bs".
    auto *bs = label(fixed(HomeFigures::amount(venta.totalDolar) * HomeFigures::amount(venta.tasaBcvUsada), 2) +
                         QStringLiteral(" Bs"),
                     12, 500, Colors::caption, row);
    bs->setAlignment(Qt::AlignRight);
    amounts->addWidget(bs);
    line->addLayout(amounts);
    // The cloud icon shows whether the sale is synced (primary color) or still pending (orange).
    line->addWidget(UiKit::iconLabel(venta.sincronizado ? Icons::cloudDone : Icons::cloudOff, 20,
                                     venta.sincronizado ? Colors::primary : Colors::orange, row));
    return row;
}

// ---- layout ---------------------------------------------------------------------------------

void HomeScreen::_placeMetricCards()
{
    // Cards per row come from the box's width: above 900 px four, above 500 px two, otherwise one.
    // At 700 px the four cards land at (0,0), (0,1), (1,0) and (1,1).
    const int width = _metricsBox->width();
    const int perRow = width > 900 ? 4 : width > 500 ? 2 : 1;
    // The grid is rebuilt only when the count changes, since every resize of the box calls here.
    if (perRow == _metricsPerRow)
        return;
    _metricsPerRow = perRow;
    for (FigureCard *card : _metrics)
        _metricsGrid->removeWidget(card);
    // Only the used columns stretch; unused ones get 0, so a narrower arrangement leaves no empty
    // column sharing the width.
    for (int c = 0; c < 4; ++c)
        _metricsGrid->setColumnStretch(c, c < perRow ? 1 : 0);
    for (size_t i = 0; i < _metrics.size(); ++i)
        _metricsGrid->addWidget(_metrics[i], int(i) / perRow, int(i) % perRow);
}

// Rebuilds the columns on the first call and afterwards only when the window crosses 1100 px. Wide
// puts the chart and recent sales on the left and actions, payments and alerts on the right;
// narrow stacks all five on the left and hides the right column.
void HomeScreen::_placeSections()
{
    // The window's width decides, not the page's.
    const bool wide = window()->width() > 1100;
    if (_sectionsPlaced && wide == _twoColumns)
        return;
    _sectionsPlaced = true;
    _twoColumns = wide;
    // takeAt removes widget items and stretches alike, which is why the stretches are added again
    // below.
    for (QVBoxLayout *layout : {_leftColumn, _rightColumnLayout})
        while (QLayoutItem *item = layout->takeAt(0))
            delete item; // the item only: the sections stay
    if (wide) {
        _leftColumn->addWidget(_chartSection);
        _leftColumn->addWidget(_recentSection);
        _rightColumnLayout->addWidget(_actionsSection);
        _rightColumnLayout->addWidget(_paymentSection);
        _rightColumnLayout->addWidget(_alertsSection);
    } else {
        for (QFrame *section : {_chartSection, _actionsSection, _paymentSection, _recentSection, _alertsSection})
            _leftColumn->addWidget(section);
    }
    // The trailing stretches keep each column's spare height below its sections, matching their
    // Maximum height policy.
    _leftColumn->addStretch(1);
    _rightColumnLayout->addStretch(1);
    _rightColumn->setVisible(wide);
}

// Both resize and show check the layout again, since the window's width may have changed while the
// page was hidden.
void HomeScreen::resizeEvent(QResizeEvent *event)
{
    ActivatablePage::resizeEvent(event);
    _placeSections();
}

void HomeScreen::showEvent(QShowEvent *event)
{
    ActivatablePage::showEvent(event);
    _placeSections();
}

bool HomeScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _metricsBox && event->type() == QEvent::Resize)
        _placeMetricCards();
    // The page's first frame is out once its figures have painted: the month follows, unless the
    // page was left at once (its next activation reads the month then).
    if (watched == _metricsBox && event->type() == QEvent::Paint && _monthPending)
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                _loadWholeMonth();
        });
    // No event is consumed here; each one goes on to the base filter.
    return ActivatablePage::eventFilter(watched, event);
}

// ---- drawing --------------------------------------------------------------------------------

void HomeScreen::_redraw()
{
    // The spinner follows _isLoading. The figures are recomputed only when the sales version,
    // period, rate or time frame changed, so the frequent redraws from listeners reuse the last
    // ones.
    _stack->setLoading(_isLoading);
    const DateTime now = DateTime::now();
    // The rate is compared bit for bit: a NaN rate matches itself and does not force a recompute
    // on every redraw, while 0.0 and -0.0 count as different.
    const bool figuresStand = _figuresFrom && _figuresFrom->ventas == _ventasVersion &&
                              _figuresFrom->period == _selectedPeriod &&
                              std::bit_cast<uint64_t>(_figuresFrom->tasa) == std::bit_cast<uint64_t>(_tasaBcv) &&
                              HomeFigures::sameFrame(_selectedPeriod, _figuresFrom->now, now);
    if (!figuresStand) {
        _figures = HomeFigures::compute(_records.ventas(), _selectedPeriod, _tasaBcv, now);
        _figuresFrom = FiguresFrom{_ventasVersion, _selectedPeriod, _tasaBcv, now};
    }
    _greeting->setText(HomeFigures::greeting(now.hour()) + QStringLiteral(", Administrador!"));
    _redrawRateChip();
    _redrawSyncChip();
    // Only the button whose text equals the selected period is checked; all others are unchecked.
    for (QPushButton *button : _periodButtons)
        button->setChecked(button->text() == _selectedPeriod);

    const DashboardFigures &f = _figures;
    const QString bracket = QStringLiteral(" (") + _selectedPeriod + u')';
    auto setCard = [](FigureCard *card, const QString &title, const QString &value, const QString &caption) {
        card->setTitle(title);
        card->setValue(value);
        card->setSubtitle(caption);
    };
    // Only the first two card titles name the period; average and alerts keep fixed titles.
    setCard(_metrics[0], QStringLiteral("Total Ventas") + bracket, QStringLiteral("$") + fixed(f.total, 2),
            QStringLiteral("Equiv. a Bs. ") + fixed(f.totalBs, 2));
    setCard(_metrics[1], QStringLiteral("Transacciones") + bracket, QString::number(f.count),
            QStringLiteral("Operaciones registradas"));
    setCard(_metrics[2], QStringLiteral("Ticket Promedio"), QStringLiteral("$") + fixed(f.average, 2),
            QStringLiteral("Promedio por compra"));
    const StockAlerts &alerts = _records.alerts();
    // The alert card counts out-of-stock plus low-stock products: 2 agotados and 3 bajos show 5,
    // captioned "2 agotados / 3 bajos".
    setCard(_metrics[3], QStringLiteral("Alertas Stock"), QString::number(alerts.agotados + alerts.bajos),
            QString::number(alerts.agotados) + QStringLiteral(" agotados / ") + QString::number(alerts.bajos) +
                QStringLiteral(" bajos"));
    // Styled again only when the warning comes or goes: a polish is a style sheet's whole pass.
    const bool warning = alerts.agotados + alerts.bajos > 0;
    if (_alertsWarning != warning) {
        _alertsWarning = warning;
        // Every card is restyled, but only the alerts card, index 3, ever takes the warning state
        // and the bold red caption.
        for (size_t i = 0; i < _metrics.size(); ++i) {
            FigureCard *card = _metrics[i];
            const bool warn = i == 3 && warning;
            card->setProperty("homeCard", warn ? QStringLiteral("warning") : QStringLiteral("true"));
            card->style()->unpolish(card);
            card->style()->polish(card);
            QLabel *caption = card->subtitleLabel();
            UiKit::setLabelColor(caption, warn ? Colors::danger : Colors::caption);
            QFont font = caption->font();
            font.setWeight(warn ? QFont::Bold : QFont::Medium);
            caption->setFont(font);
        }
    }

    // Any period other than semana and mes, hoy included, gets the hourly titles.
    if (_selectedPeriod == DashboardPeriod::semana) {
        _chartTitle->setText(QStringLiteral("Rendimiento Semanal (USD)"));
        _chartSubtitle->setText(QStringLiteral("Últimos 7 días"));
    } else if (_selectedPeriod == DashboardPeriod::mes) {
        _chartTitle->setText(QStringLiteral("Rendimiento Mensual (USD)"));
        _chartSubtitle->setText(QStringLiteral("Últimas 4 semanas"));
    } else {
        _chartTitle->setText(QStringLiteral("Rendimiento de Hoy (USD)"));
        _chartSubtitle->setText(QStringLiteral("Distribución por Horas"));
    }
    _chart->setBuckets(f.buckets, f.chartMax);

    // The bar gets the shares as they are; the legends show them with no decimals next to the
    // amounts with two.
    _splitBar->setShares(f.split.cashShare, f.split.mobileShare);
    _cashLegend->setText(QStringLiteral("$") + fixed(f.split.cash, 2) + QStringLiteral(" (") +
                         fixed(f.split.cashShare, 0) + QStringLiteral("%)"));
    _mobileLegend->setText(fixed(f.split.mobileBs, 2) + QStringLiteral(" Bs (") + fixed(f.split.mobileShare, 0) +
                           QStringLiteral("%)"));
}

void HomeScreen::_redrawRateChip()
{
    _rateText->setText(QStringLiteral("BCV: ") + fixed(_tasaBcv, 2) + QStringLiteral(" Bs/$"));
    // While a refresh runs, the spinner replaces the refresh button, so no second refresh can be
    // clicked.
    _rateRefresh->setVisible(!_isRefreshingTasa);
    _rateSpinner->setVisible(_isRefreshingTasa);
}

void HomeScreen::_redrawSyncChip()
{
    const bool online = _sales.isOnline && _sales.isOnline->value();
    const int pending = _sales.pendingCount ? _sales.pendingCount->value() : 0;
    // A style sheet set again is parsed and applied again, even when it is the same.
    const QString dot = AppTheme::Sheets::fill(online ? Colors::primary : Colors::orange, 5);
    if (_syncDot->styleSheet() != dot)
        _syncDot->setStyleSheet(dot);
    // The text follows the state: offline with 3 pending reads "Offline (3)", online with 3
    // pending "Sincronizar 3 pend.", online with none "En Línea".
    if (!online)
        _syncText->setText(QStringLiteral("Offline (") + QString::number(pending) + u')');
    else if (pending > 0)
        _syncText->setText(QStringLiteral("Sincronizar ") + QString::number(pending) + QStringLiteral(" pend."));
    else
        _syncText->setText(QStringLiteral("En Línea"));
    _syncIcon->setVisible(online && pending > 0);
    // The minimum size follows the child layout's hint, since the button has no text of its own to
    // size itself by and would not grow with the label.
    _syncChip->setMinimumSize(_syncChip->layout()->sizeHint());
    _syncChip->setCursor(online && pending > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HomeScreen::_rebuildLists()
{
    // Both lists are rebuilt together only at construction; loads rebuild each one only when apply
    // reports it changed.
    _rebuildRecent();
    _rebuildAlerts();
}

void HomeScreen::_rebuildRecent()
{
    // Rows may be torn down from inside their own button's click: deleted later.
    UiKit::clearLayout(_recentList, UiKit::Removal::later);
    // Rows and the empty label are parented to the recent-sales section card.
    QWidget *recentParent = _recentSection;
    const std::vector<Venta> &latest = _records.latest();
    if (latest.empty()) {
        auto *empty =
            label(QStringLiteral("No hay transacciones registradas todavía."), 14, 500, Colors::hint, recentParent);
        empty->setObjectName(QStringLiteral("recentEmpty"));
        _recentList->addWidget(empty);
    }
    // A divider goes between neighboring rows, none before the first; with no sales only the empty
    // label is added.
    for (size_t i = 0; i < latest.size(); ++i) {
        if (i > 0)
            _recentList->addWidget(UiKit::divider(recentParent));
        _recentList->addWidget(_buildSaleRow(latest[i], recentParent));
    }
}

void HomeScreen::_rebuildAlerts()
{
    // The badge counts the listed products; with at least one it is red on a light-red fill,
    // otherwise primary on muted.
    const std::vector<Producto> &productos = _records.alerts().productos;
    const int count = int(productos.size());
    _alertCount->setText(QString::number(count) + QStringLiteral(" alertas"));
    _alertCount->setStyleSheet(AppTheme::Sheets::text({.color = count > 0 ? Colors::danger : Colors::primary}) +
                               AppTheme::Sheets::fill(count > 0 ? Colors::dangerLight : Colors::muted, 10) +
                               QStringLiteral(" padding: 4px 10px;"));
    _alertsEmpty->setVisible(count == 0);
    _alertList->setVisible(count > 0);
    _alertList->setProductos(productos);
}

// ---- actions --------------------------------------------------------------------------------

void HomeScreen::_selectPeriod(const QString &period)
{
    // A period change is drawn from the kept sales; while the month is still pending, the month is
    // loaded first and that load redraws when it ends.
    _selectedPeriod = period;
    if (_monthPending)
        _loadWholeMonth(); // redraws once loaded
    else
        _redraw();
}

// Loads only while the month is still pending, so triggers that arrive after it was read do
// nothing.
void HomeScreen::_loadWholeMonth()
{
    if (_monthPending)
        _loadDashboardData();
}

// Reads what changed since the last load, applies it, rebuilds what changed and redraws; todayOnly
// limits the sales to today for the first paint. On failure the records stay as they were and an
// error is logged and shown. Either way, if the page still exists, loading ends and the page is
// redrawn.
QCoro::Task<void> HomeScreen::_loadDashboardData(bool todayOnly)
{
    QPointer<HomeScreen> self(this);
    DatabaseService *db = _sales.database;
    // A full load clears the pending flag before reading, so paints and period clicks during it
    // start no second month load; a failed full load does not set it again.
    if (!todayOnly)
        _monthPending = false; // once, even when this load fails
    _isLoading = true;
    try {
        // Only what changed since the last load is read. The store answers at once, so a load
        // normally ends before anything could be painted: the spinner is put up only when the
        // look has to wait.
        const DateTime now = DateTime::now();
        // The built page shows "Hoy" first: today's sales alone, the month once it has painted.
        std::optional<DateTime> from;
        if (todayOnly)
            from = now.toLocal().startOfDay().addMicroseconds(-1);
        auto looking = HomeRecords::look(*db, _records.seen(), now, from);
        // The page is drawn here only if the look has to wait, which puts up the spinner; a look
        // that is already finished goes straight to apply without that extra draw.
        if (!looking.isReady())
            _redraw();
        HomeRecords::Look look = co_await std::move(looking);
        // The page may be gone after the await; nothing is applied then.
        if (!self)
            co_return;
        const HomeRecords::Changed changed = _records.apply(std::move(look));
        // Only a successful today-only load marks the month pending, which the next paint of the
        // metric cards turns into a full load.
        _monthPending = todayOnly;
        if (changed.ventas) {
            // Bumping the version makes _redraw recompute the figures; they are computed there,
            // not here.
            ++_ventasVersion;
            int odd = 0;
            for (const HomeFigures::SaleFigure &v : _records.ventas())
                odd += HomeFigures::amount(v.pagoMobileBs) != 0 && !HomeFigures::hasUsableRate(v);
            if (odd > 0)
                Log::line(QStringLiteral("Inicio: %1 ventas con una tasa no válida; su pago móvil no cuenta en dólares")
                              .arg(odd));
        }
        if (changed.latest)
            _rebuildRecent();
        if (changed.alerts)
            _rebuildAlerts();
    } catch (...) {
        const QString text = errorText(std::current_exception());
        Log::line(QStringLiteral("Error al cargar datos: ") + text);
        // The snackbar needs a live page to anchor to; the log line is written either way.
        if (self)
            _desktop.showMessage(this, QStringLiteral("Error al cargar datos: ") + text, Snackbar::Kind::Error,
                                 kSnackMs);
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, so the spinner never stays up after a load ends.
    _isLoading = false;
    _redraw();
}

// Syncs the pending sales, then reloads the dashboard. A sync failure is only logged, and the
// reload still runs, so the page shows the store and pending count as the sync left them.
QCoro::Task<void> HomeScreen::_syncAndReload()
{
    QPointer<HomeScreen> self(this);
    auto sync = _sales.syncPendingVentas;
    try {
        auto syncing = sync();
        co_await std::move(syncing);
    } catch (...) {
        Log::line(QStringLiteral("Error al sincronizar: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    auto loading = _loadDashboardData();
    co_await std::move(loading);
}

QCoro::Task<void> HomeScreen::_refreshTasa()
{
    // A refresh already running makes further calls return at once.
    if (_isRefreshingTasa)
        co_return;
    QPointer<HomeScreen> self(this);
    _isRefreshingTasa = true;
    _redrawRateChip();
    auto fetch = _rates.fetchAndSaveTasa;
    // show checks self on every call, so a result that arrives after the page closed shows
    // nothing.
    ShowMessage show = [self, desktop = &_desktop](const QString &text, Snackbar::Kind kind, int ms) {
        if (self)
            desktop->showMessage(self, text, kind, ms);
    };
    try {
        auto fetching = fetch(true);
        const RateServices::Refresh result = co_await std::move(fetching);
        // A rate held back as out of range is told first, once (and only to a page still shown).
        // Only a rate obtained online is reported as updated.
        const std::optional<QString> heldBack = self ? takeHeldBackText(_rates) : std::nullopt;
        if (heldBack)
            show(*heldBack, Snackbar::Kind::Error, kHeldBackMessageMs);
        else if (result.refreshed)
            show(QStringLiteral("Tasa BCV actualizada desde DolarApi."), Snackbar::Kind::Confirmation, kSnackMs);
        else
            show(QStringLiteral("Error al actualizar tasa: ") + noFreshRateText(), Snackbar::Kind::Error, kSnackMs);
    } catch (...) {
        show(QStringLiteral("Error al actualizar tasa: ") + errorText(std::current_exception()), Snackbar::Kind::Error,
             kSnackMs);
    }
    if (!self)
        co_return;
    // The chip goes back to the refresh button after success and failure alike.
    _isRefreshingTasa = false;
    _redrawRateChip();
}

// Raises a product's local stock by 10, saves it and reloads: stock 3 becomes 13. A result below
// zero, as from -15 giving -5, saves nothing.
QCoro::Task<void> HomeScreen::_adjustStock(Producto producto)
{
    const int64_t stock = producto.stockLocal + 10;
    if (stock < 0)
        co_return;
    QPointer<HomeScreen> self(this);
    DatabaseService *db = _sales.database;
    // The loaded product stays as it was until the save has succeeded and the page reloads.
    Producto changed = producto;
    changed.stockLocal = stock;
    try {
        // If the save fails, an error is logged and, while the page lives, shown; the page is not
        // reloaded.
        auto saving = db->saveProducto(changed);
        co_await std::move(saving);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        Log::line(QStringLiteral("Error al ajustar stock: ") + text);
        if (self)
            _desktop.showMessage(this, QStringLiteral("Error al ajustar stock: ") + text, Snackbar::Kind::Error,
                                 kSnackMs);
        co_return;
    }
    if (!self)
        co_return;
    // The reload picks up the saved product through the store's change marks, so the alert list
    // and counts are updated before the confirmation appears.
    auto loading = _loadDashboardData();
    co_await std::move(loading);
    if (!self)
        co_return;
    // The confirmation stays up for one second, shorter than the other snackbars.
    _desktop.showMessage(this,
                         QStringLiteral("Stock de \"") + changed.nombre + QStringLiteral("\" ajustado a ") +
                             QString::number(stock) + u'.',
                         Snackbar::Kind::Confirmation, 1000);
}

// Opens the tapped sale's detail through showSaleDetail, with the copy of the sale that the row
// captured.
void HomeScreen::_showSaleDetailModal(const Venta &venta) { showSaleDetail(venta); }
