/*
 * Builds and runs the support page: a card with two contact channels opened through the desktop
 * services, and a diagnostics card showing the connection kind, the ping latency, the tenant id
 * and the product and sale counts. Each shown value lives in a member field. Loaders and
 * connectivity handlers update those fields and then call _showValues, which is the only writer of
 * the labels and badge colours. Resize events on the cards area, caught by the event filter,
 * switch the two cards between stacked and side by side.
 */
#include "screens/system/support_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "services/app_config.h"
#include "services/database_service.h"
#include "services/shop_settings.h"
#include "widgets/ui_kit.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using namespace UiKit;
namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;

namespace {
// How long, in milliseconds, the failure snackbars of the channel buttons stay on screen.
constexpr int kMessageMs = 4000;
constexpr int kRowIconSize = 40;
constexpr int kRowSpacing = 14;
// Only _testPing's status-200 branch writes a text containing "ms". This text, like "N/A", lacks
// it, so _showValues gives the badge the orange colour for both.
const QString kPingError = QStringLiteral("Error de ping (Timeout)");

// An icon button that stretches across its row horizontally while keeping a fixed height.
QPushButton *wideButton(const QString &text, char16_t code, QRgb iconColor, const QString &objectName, QWidget *parent)
{
    QPushButton *button = iconButton(text, code, iconColor, objectName, parent);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// A bare card frame. The "supportCard" property gives style rules one thing to match for every
// card, while objectName keeps each card addressable on its own.
QFrame *supportCard(QWidget *parent, const QString &objectName)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setProperty("supportCard", true);
    return frame;
}

} // namespace

// The query is written already percent-encoded ("%20" for the blank) and parsed in StrictMode, so
// a malformed address gives an invalid QUrl rather than a silently repaired one.
QUrl SupportScreen::supportMailUrl()
{
    return QUrl(QStringLiteral("mailto:") + AppConfig::supportEmail() + QStringLiteral("?subject=Soporte%20VelnorPOS"),
                QUrl::StrictMode);
}

SupportScreen::SupportScreen(ObservableValue<int> &activeIndexNotifier, SalesServices &sales,
                             ConnectivityServices &connectivity, DesktopServices &desktop, QWidget *parent)
    : ActivatablePage(Page::Support, &activeIndexNotifier, parent), _sales(sales), _connectivity(connectivity),
      _desktop(desktop)
{
    // _build must come first: both connectivity paths below end in _showValues, which writes to
    // the labels _build creates.
    _build();
    // This call is not awaited. The connection line shows "Cargando..." until the first answer
    // arrives, and an empty answer leaves it there.
    _checkConnectivity();
    // The subscription is held in a member, so later connection changes reach
    // _onConnectivityChanged for as long as the page lives.
    _connectivitySubscription =
        _connectivity.watchConnectivity([this](const QList<ConnectionKind> &kinds) { _onConnectivityChanged(kinds); });
}

SupportScreen::~SupportScreen() = default;

void SupportScreen::_build()
{
    // pageFrame returns the scrolling content widget, its column layout and the header parts. The
    // subtitle wraps so that a long text does not widen the page.
    const auto [content, column, header] = pageFrame(
        this, AppTheme::Sheets::supportPage(), QStringLiteral("supportScroll"), QStringLiteral("supportContent"),
        Icons::supportAgent, QStringLiteral("Soporte Técnico y Diagnóstico"),
        QStringLiteral("Comunícate con soporte o revisa el estado del sistema"));
    header.subtitle->setWordWrap(true);

    // The cards get their own area, so that this area's width, not the page's, decides their
    // arrangement.
    _cardsArea = new QWidget(content);
    _cardsArea->setObjectName(QStringLiteral("supportCards"));
    // The layout starts top to bottom. _placeCards may turn it once the area is resized.
    _cardsLayout = new QBoxLayout(QBoxLayout::TopToBottom, _cardsArea);
    _cardsLayout->setContentsMargins(0, 0, 0, 0);
    _cardsLayout->setSpacing(24);
    _channelsCard = _buildSupportChannelsCard();
    _diagnosticCard = _buildSystemDiagnosticCard();
    _cardsLayout->addWidget(_channelsCard);
    _cardsLayout->addWidget(_diagnosticCard);
    // Routes the area's events to eventFilter, which reacts only to resizes.
    _cardsArea->installEventFilter(this);
    column->addWidget(_cardsArea);
    column->addStretch(1);

    // Fills the labels from the fields' initial values: "Cargando...", "N/A", the default tenant
    // id and zero counts.
    _showValues();
}

QWidget *SupportScreen::_buildSupportChannelsCard()
{
    QFrame *frame = supportCard(_cardsArea, QStringLiteral("channelsCard"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(sectionTitle(QStringLiteral("Canales de Atención"), frame));
    column->addSpacing(10);
    auto *intro = label(QStringLiteral("Si tienes dudas sobre el sistema, requieres asistencia técnica o deseas "
                                       "solicitar una nueva funcionalidad, escríbenos directamente:"),
                        14, 400, Colors::body, frame);
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addSpacing(20);

    // One channel: its wide button and, centred under it, the address it uses.
    auto channel = [this, frame, column](const QString &text, char16_t icon, QRgb iconColor, const QString &name,
                                         const QString &caption, const QString &captionName,
                                         QCoro::Task<void> (SupportScreen::*open)()) {
        QPushButton *button = wideButton(text, icon, iconColor, name, frame);
        // The member-function pointer lets one lambda serve both channels. The returned task is
        // dropped, so the opening runs without being awaited.
        connect(button, &QPushButton::clicked, this, [this, open] { (this->*open)(); });
        column->addWidget(button);
        column->addSpacing(8);
        QLabel *line = label(caption, 13, 600, Colors::body, frame);
        line->setObjectName(captionName);
        line->setAlignment(Qt::AlignHCenter);
        column->addWidget(line);
    };
    channel(QStringLiteral("CHAT DE SOPORTE WHATSAPP"), Icons::phone, Colors::surface, QStringLiteral("whatsAppButton"),
            QStringLiteral("Número directo: ") + AppConfig::supportPhone(), QStringLiteral("phoneCaption"),
            &SupportScreen::_launchWhatsApp);
    column->addSpacing(20);
    channel(QStringLiteral("ENVIAR CORREO ELECTRÓNICO"), Icons::email, Colors::primary, QStringLiteral("emailButton"),
            QStringLiteral("Correo: ") + AppConfig::supportEmail(), QStringLiteral("emailCaption"),
            &SupportScreen::_launchEmail);
    column->addStretch(1);
    return frame;
}

QWidget *SupportScreen::_buildSystemDiagnosticCard()
{
    QFrame *frame = supportCard(_cardsArea, QStringLiteral("diagnosticCard"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(0);

    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(sectionTitle(QStringLiteral("Diagnóstico de Sistema"), frame), 1);
    auto *refresh = refreshButton(QStringLiteral("diagnosticsRefreshButton"), 20, 32, frame);
    // Refresh reloads the counts and tenant id and measures the latency again, but does not
    // re-read the connection kind.
    connect(refresh, &QPushButton::clicked, this, [this] {
        _loadMetrics();
        _testPing();
    });
    titleRow->addWidget(refresh);
    column->addLayout(titleRow);
    column->addSpacing(12);

    // The tenant badge stays a local, unlike the other two. Its colour is fixed here after the
    // build and is never changed by _showValues.
    IconBadge *tenantBadge = nullptr;
    column->addWidget(
        _buildDiagRow(Icons::wifi, QStringLiteral("Conexión a Internet"), &_connectionValue, &_connectionBadge, frame));
    column->addWidget(divider(frame));
    column->addWidget(
        _buildDiagRow(Icons::speed, QStringLiteral("Latencia de Red (Ping)"), &_pingValue, &_pingBadge, frame));
    column->addWidget(divider(frame));
    column->addWidget(_buildDiagRow(Icons::storage, QStringLiteral("Comercio Local (Tenant ID)"), &_tenantValue,
                                    &tenantBadge, frame));
    // The names can only be set here, after the rows exist, because _buildDiagRow hands the labels
    // and badges back through the out-pointers.
    _connectionValue->setObjectName(QStringLiteral("connectionValue"));
    _connectionBadge->setObjectName(QStringLiteral("connectionBadge"));
    _pingValue->setObjectName(QStringLiteral("pingValue"));
    _pingBadge->setObjectName(QStringLiteral("pingBadge"));
    _tenantValue->setObjectName(QStringLiteral("tenantValue"));
    tenantBadge->setObjectName(QStringLiteral("tenantBadge"));
    tenantBadge->setColor(QColor::fromRgba(Colors::primary));
    column->addSpacing(8);

    // Aligned with the rows' texts, beside their icons.
    auto *countsRow = new QHBoxLayout;
    // Indents the counts line by the badge width plus the row spacing (40 + 14 = 54 pixels), so it
    // lines up with the row captions.
    countsRow->setContentsMargins(kRowIconSize + kRowSpacing, 0, 0, 0);
    _countsLine = label(QString(), 13, 600, Colors::body, frame);
    _countsLine->setObjectName(QStringLiteral("countsLine"));
    countsRow->addWidget(_countsLine);
    column->addLayout(countsRow);
    column->addSpacing(20);

    auto *contact = wideButton(QStringLiteral("CONTACTAR SOPORTE POR WHATSAPP"), Icons::chat, Colors::surface,
                               QStringLiteral("contactWhatsAppButton"), frame);
    // This second WhatsApp button shares the channel button's handler and its failure message.
    connect(contact, &QPushButton::clicked, this, [this] { _launchWhatsApp(); });
    column->addWidget(contact);
    column->addStretch(1);
    return frame;
}

// Builds one diagnostics row and returns its value label and badge through the two out-pointers,
// which must point to writable slots. The badge starts in the caption colour until _showValues
// colours it.
QWidget *SupportScreen::_buildDiagRow(char16_t iconCode, const QString &caption, QLabel **value, IconBadge **badge,
                                      QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(kRowSpacing);
    *badge =
        new IconBadge(iconCode, QColor::fromRgba(Colors::caption), kRowIconSize, IconBadge::Shape::roundedSquare, row);
    layout->addWidget(*badge, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(caption, 12, 700, Colors::body, row));
    *value = label(QString(), 15, 700, Colors::heading, row);
    (*value)->setWordWrap(true);
    texts->addWidget(*value);
    layout->addLayout(texts, 1);
    return row;
}

bool SupportScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only the cards area's resizes are acted on. Every event still goes on to the base filter, so
    // none is swallowed.
    if (watched == _cardsArea && event->type() == QEvent::Resize)
        _placeCards(_cardsArea->width());
    return QWidget::eventFilter(watched, event);
}

void SupportScreen::_placeCards(int width)
{
    // Example: a width of 800 stays stacked, while 801 puts the cards side by side.
    const bool sideBySide = width > kSideBySideMinWidth;
    // Returns early when both the flag and the layout's direction already match the wanted mode,
    // so resizes within one range do not redo the layout.
    if (sideBySide == _sideBySide &&
        _cardsLayout->direction() == (sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    _sideBySide = sideBySide;
    _cardsLayout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side the channels card takes 5 parts of the width and the diagnostics card 6.
    _cardsLayout->setStretch(0, sideBySide ? 5 : 0);
    _cardsLayout->setStretch(1, sideBySide ? 6 : 0);
}

void SupportScreen::_showValues()
{
    // Every change to the shown fields has to be followed by a call here to become visible.
    _connectionValue->setText(_connectionStatus);
    // Case-sensitive on purpose: "Desconectado" does not contain "Conectado".
    _connectionBadge->setColor(
        QColor::fromRgba(_connectionStatus.contains(QLatin1String("Conectado")) ? Colors::success : Colors::danger));
    _pingValue->setText(_pingResult);
    _pingBadge->setColor(
        QColor::fromRgba(_pingResult.contains(QLatin1String("ms")) ? Colors::success : Colors::orange));
    _tenantValue->setText(_tenantId);
    // Example: 12 products and 30 sales read "Productos: 12 | Ventas: 30".
    _countsLine->setText(QStringLiteral("Productos: ") + QString::number(_productCount) +
                         QStringLiteral(" | Ventas: ") + QString::number(_salesCount));
}

QCoro::Task<void> SupportScreen::_loadMetrics()
{
    try {
        // Taken before the first wait. If the page is destroyed while the counts load, the
        // coroutine returns without touching its members.
        QPointer<SupportScreen> self(this);
        DatabaseService *database = _sales.database;
        // The counts are awaited one after the other. A throw from either lands in the catch
        // before any field is written, so all three keep their old values.
        auto countingProducts = database->countProductos();
        const int64_t products = co_await std::move(countingProducts);
        // Every stored sale record counts once, each instalment of a credit sale included.
        auto countingSales = database->countVentas();
        const int64_t sales = co_await std::move(countingSales);
        const QString tenant = ShopSettings::tenantId();
        if (!self)
            co_return;
        // The 64-bit counts are narrowed to int for display.
        _productCount = int(products);
        _salesCount = int(sales);
        _tenantId = tenant;
        _showValues();
    } catch (...) {
        Log::line(QStringLiteral("Error cargando métricas de soporte: ") + errorText(std::current_exception()));
    }
    co_return;
}

QCoro::Task<void> SupportScreen::_testPing()
{
    // Guards against the page being destroyed while the request is out; nothing is written when it
    // is gone.
    QPointer<SupportScreen> self(this);
    ConnectivityServices *connectivity = &_connectivity;
    // One request to the rate service's "/v1/dolares" address, bounded by the service's own
    // timeout. Only whether it replied, its status and the elapsed time are used.
    auto pinging = connectivity->ping(QUrl(connectivity->rateServiceBaseUrl() + QStringLiteral("/v1/dolares")),
                                      connectivity->pingTimeoutMs);
    const ConnectivityServices::Ping response = co_await std::move(pinging);
    if (!self)
        co_return;
    if (response.replied && response.status == 200) {
        // Example: a 200 reply after 85 ms shows "85 ms" and turns the badge to the success
        // colour.
        _pingResult = QString::number(response.elapsedMs) + QStringLiteral(" ms");
        _showValues();
    } else if (!response.replied) {
        // No reply in time, or a transport error. A reply with another status changes nothing.
        _pingResult = kPingError;
        _showValues();
    }
}

QCoro::Task<void> SupportScreen::_checkConnectivity()
{
    // Asks once for the current connection kinds. Only the first kind decides the status.
    QPointer<SupportScreen> self(this);
    ConnectivityServices *connectivity = &_connectivity;
    try {
        auto asking = connectivity->connectionKinds();
        const QList<ConnectionKind> kinds = co_await std::move(asking);
        // An empty list, like a failed query, leaves the connection text as it was.
        if (self && !kinds.isEmpty())
            _updateConnectivityStatus(kinds.first());
    } catch (...) {
        Log::line(QStringLiteral("Error leyendo el estado de la conexión: ") + errorText(std::current_exception()));
    }
}

void SupportScreen::_onConnectivityChanged(const QList<ConnectionKind> &kinds)
{
    // Applies the same first-kind rule as _checkConnectivity to each change, and ignores an empty
    // list.
    if (!kinds.isEmpty())
        _updateConnectivityStatus(kinds.first());
}

void SupportScreen::_updateConnectivityStatus(ConnectionKind kind)
{
    // Only Wi-Fi, Ethernet and mobile count as connected. Bluetooth, VPN, other and none leave the
    // status empty.
    QString status;
    switch (kind) {
    case ConnectionKind::wifi: status = QStringLiteral("Conectado vía Wi-Fi"); break;
    case ConnectionKind::ethernet: status = QStringLiteral("Conectado vía Cable (Ethernet)"); break;
    case ConnectionKind::mobile: status = QStringLiteral("Conectado vía Red Móvil"); break;
    case ConnectionKind::bluetooth:
    case ConnectionKind::vpn:
    case ConnectionKind::other:
    case ConnectionKind::none: break;
    }
    if (status.isEmpty()) {
        // Disconnected also resets the latency to "N/A", so an old measurement is not shown next
        // to "Desconectado".
        _connectionStatus = QStringLiteral("Desconectado");
        _pingResult = QStringLiteral("N/A");
    } else {
        // The latency line keeps its old value until the measurement ends.
        _testPing();
        _connectionStatus = status;
    }
    _showValues();
}

QCoro::Task<void> SupportScreen::_launchWhatsApp()
{
    // When the desktop cannot open the chat link, an error snackbar gives the number in its
    // readable form so it can be saved by hand.
    if (!_desktop.openUrl(AppConfig::supportChatUrl()))
        _desktop.showMessage(this,
                             QStringLiteral("No se pudo abrir WhatsApp. Por favor, guarda el número ") +
                                 AppConfig::supportPhoneForReading() + QStringLiteral("."),
                             Snackbar::Kind::Error, kMessageMs);
    co_return;
}

QCoro::Task<void> SupportScreen::_launchEmail()
{
    // The mail failure is reported with the Info kind, not Error, and names no address.
    if (!_desktop.openUrl(supportMailUrl()))
        _desktop.showMessage(this, QStringLiteral("No se pudo abrir la app de correo."), Snackbar::Kind::Info,
                             kMessageMs);
    co_return;
}

void SupportScreen::showEvent(QShowEvent *event)
{
    // The base handler runs first, so the page's own show handling is kept.
    ActivatablePage::showEvent(event);
    // Loads the figures on the first show only. activated() also sets the flag, so a page
    // activated before it was shown does not load twice.
    if (!_readOnce) {
        _readOnce = true;
        _loadMetrics();
    }
}
