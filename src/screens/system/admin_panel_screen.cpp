/*
 * Runs the developer page: three counts read from the local store, a field to switch the tenant
 * id, and a button that wipes the store after confirmation. Each action is a coroutine that sets
 * the shared loading flag and awaits the database through the sales services. After every await it
 * checks a QPointer to the page before touching any widget. _loadStats fills the held counts and
 * _showCounts paints them, and both the tenant switch and the reset end by reloading the counts.
 * Results reach the user as snackbars through the desktop services.
 */
#include "screens/system/admin_panel_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "services/database_service.h"
#include "services/shop_settings.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/figure_card.h"
#include "widgets/loading_stack.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace UiKit;
namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;

namespace {
// Prefix of every error message a tenant switch shows; either the validity rule or the caught
// error's text follows it.
const QString kSwitchError = QStringLiteral("Error al cambiar de comercio: ");
const QString kAllowedCharacters = QStringLiteral(
    "el identificador solo puede contener letras sin acentos (A-Z, a-z), dígitos (0-9), guion bajo (_) y guion (-).");
// How long each snackbar of this page stays on screen, in milliseconds.
constexpr int kMessageMs = 4000;

} // namespace

AdminPanelScreen::AdminPanelScreen(ObservableValue<int> &activeIndexNotifier, SalesServices &sales,
                                   DesktopServices &desktop, QWidget *parent)
    : ActivatablePage(Page::Admin, &activeIndexNotifier, parent), _sales(sales), _desktop(desktop)
{
    // _build runs first because _loadCurrentTenant writes into the tenant field that _build
    // creates.
    _build();
    _loadCurrentTenant();
}

AdminPanelScreen::~AdminPanelScreen() = default;

void AdminPanelScreen::_build()
{
    const auto [content, column, header] =
        pageFrame(this, AppTheme::Sheets::adminPage(), QStringLiteral("adminScroll"), QStringLiteral("adminContent"),
                  Icons::adminPanel, QStringLiteral("Panel de Control del Desarrollador"),
                  QStringLiteral("Herramientas de diagnóstico, base de datos local y sincronización"));
    // The refresh button starts a new load without awaiting it; the counts appear when that load
    // finishes.
    auto *refresh = refreshButton(QStringLiteral("refreshButton"), 22, 40, content);
    connect(refresh, &QPushButton::clicked, this, [this] { _loadStats(); });
    header.row->addWidget(refresh, 0, Qt::AlignVCenter);

    // Statistics, or the spinner while loading.
    _statsStack = new LoadingStack({.bare = true}, content);
    auto *grid = new QWidget(_statsStack);
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(20);
    _productCard = _buildStatCard(QStringLiteral("Productos en Catálogo"), Icons::inventory, Colors::primary, false);
    gridLayout->addWidget(_productCard, 0, 0);
    _salesCard = _buildStatCard(QStringLiteral("Ventas Registradas"), Icons::shoppingBag, Colors::success, false);
    gridLayout->addWidget(_salesCard, 0, 1);
    _unsyncedCard = _buildStatCard(QStringLiteral("Ventas sin Sincronizar"), Icons::cloudUpload, Colors::caption, true);
    gridLayout->addWidget(_unsyncedCard, 0, 2);
    // Equal stretch on the three columns keeps the cards the same width.
    for (int c = 0; c < 3; ++c)
        gridLayout->setColumnStretch(c, 1);
    // Object names let these inner widgets be found and styled by name.
    _productCard->valueLabel()->setObjectName(QStringLiteral("productCountValue"));
    _salesCard->valueLabel()->setObjectName(QStringLiteral("salesCountValue"));
    _unsyncedCard->valueLabel()->setObjectName(QStringLiteral("unsyncedCountValue"));
    _unsyncedCard->subtitleLabel()->setObjectName(QStringLiteral("unsyncedSubtitle"));
    _unsyncedCard->badge()->setObjectName(QStringLiteral("unsyncedBadge"));
    _statsStack->spinner()->setObjectName(QStringLiteral("statsSpinner"));
    _statsStack->setContent(grid);
    _statsStack->showContent();
    column->addWidget(_statsStack);
    column->addSpacing(28);
    column->addWidget(divider(content));
    column->addSpacing(24);

    // Tenant switch.
    column->addWidget(sectionTitle(QStringLiteral("Gestión de Comercios (Multi-Tenant)"), content));
    column->addSpacing(6);
    column->addWidget(label(
        QStringLiteral("Define el identificador del comercio. Al cambiarlo se abrirá una base de datos local aislada."),
        14, 400, Colors::body, content));
    column->addSpacing(16);
    column->addWidget(label(QStringLiteral("Identificador del Comercio (Tenant ID)"), 13, 600, Colors::body, content));
    column->addSpacing(6);
    auto *tenantRow = new QHBoxLayout;
    tenantRow->setSpacing(16);
    _tenantController = new QLineEdit(content);
    _tenantController->setObjectName(QStringLiteral("tenantField"));
    _tenantController->setPlaceholderText(QStringLiteral("ej: bodega_centro, bodega_oeste"));
    _tenantController->setText(_currentTenant);
    tenantRow->addWidget(_tenantController, 1);
    auto *switchButton = iconButton(QStringLiteral("Cambiar Comercio"), Icons::swapHoriz, Colors::surface,
                                    QStringLiteral("switchTenantButton"), content);
    connect(switchButton, &QPushButton::clicked, this, [this] { _switchTenant(); });
    tenantRow->addWidget(switchButton);
    column->addLayout(tenantRow);
    column->addSpacing(28);
    column->addWidget(divider(content));
    column->addSpacing(24);

    // Debugging tools.
    column->addWidget(sectionTitle(QStringLiteral("Herramientas de Depuración"), content));
    column->addSpacing(16);
    auto *reset = iconButton(QStringLiteral("Restablecer Base de Datos Local"), Icons::deleteForever, Colors::danger,
                             QStringLiteral("resetButton"), content);
    connect(reset, &QPushButton::clicked, this, [this] { _resetDatabase(); });
    auto *resetRow = new QHBoxLayout;
    resetRow->addWidget(reset);
    resetRow->addStretch(1);
    column->addLayout(resetRow);
    column->addStretch(1);

    // Paints the counts held at construction until the first load replaces them.
    _showCounts();
}

// Each card is created with this page as its parent; adding it to the grid then moves it into the
// grid widget.
FigureCard *AdminPanelScreen::_buildStatCard(const QString &title, char16_t iconCode, QRgb color, bool withSubtitle)
{
    auto *card = new FigureCard(title, iconCode, color,
                                {.margins = {22, 18, 22, 18},
                                 .spacing = 12,
                                 .minimumHeight = 116,
                                 .title = {13, 700, Colors::body},
                                 .value = {32, 800, Colors::heading},
                                 .subtitle = {12, 700, color},
                                 .withSubtitle = withSubtitle,
                                 .stretchBelow = true,
                                 .badgeSize = 52,
                                 .badgeAlignment = Qt::AlignVCenter},
                                this);
    card->setObjectName(QStringLiteral("statCard"));
    // The card shows "0" from the start; _showCounts later overwrites it with the held count.
    card->setValue(QStringLiteral("0"));
    return card;
}

void AdminPanelScreen::_showCounts()
{
    _productCard->setValue(QString::number(_productCount));
    _salesCard->setValue(QString::number(_salesCount));
    _unsyncedCard->setValue(QString::number(_unsyncedCount));
    const bool pending = _unsyncedCount > 0;
    const QRgb color = pending ? Colors::orange : Colors::caption;
    _unsyncedCard->setSubtitle(pending ? QStringLiteral("Requiere conexión Supabase") : QStringLiteral("Todo al día"));
    setLabelColor(_unsyncedCard->subtitleLabel(), color);
    _unsyncedCard->badge()->setColor(QColor::fromRgba(color));
}

void AdminPanelScreen::_setLoading(bool loading)
{
    // The flag and the stack's spinner always change together.
    _isLoading = loading;
    _statsStack->setLoading(loading);
}

void AdminPanelScreen::_message(const QString &text, Snackbar::Kind kind)
{
    _desktop.showMessage(this, text, kind, kMessageMs);
}

QCoro::Task<void> AdminPanelScreen::_loadStats()
{
    // Guards the writes below, because the page may be destroyed while a count is being awaited.
    QPointer<AdminPanelScreen> self(this);
    // The database pointer is taken before the first await, so the awaited loads do not go through
    // a page that may be gone.
    DatabaseService *database = _sales.database;
    _setLoading(true);
    try {
        // Counted in the store: no record is loaded. Every stored sale counts once, each
        // instalment of a credit sale included.
        auto countingProducts = database->countProductos();
        const int64_t products = co_await std::move(countingProducts);
        auto countingUnsynced = database->countUnsyncedVentas();
        const int64_t unsynced = co_await std::move(countingUnsynced);
        auto countingSales = database->countVentas();
        const int64_t sales = co_await std::move(countingSales);
        // The counts are applied together, and only after all three queries succeeded; a failure
        // in any of them leaves every held count unchanged.
        if (self) {
            _productCount = int(products);
            _salesCount = int(sales);
            _unsyncedCount = int(unsynced);
            _showCounts();
        }
    } catch (...) {
        // Load failures are only logged, and the cards keep the previous figures.
        Log::line(QStringLiteral("Error loading admin stats: ") + errorText(std::current_exception()));
    }
    // Runs on success and on failure alike, so the spinner stops unless the page is gone.
    if (self)
        _setLoading(false);
}

QCoro::Task<void> AdminPanelScreen::_loadCurrentTenant()
{
    try {
        // A failure to read leaves the field as _build filled it and is only logged.
        _currentTenant = ShopSettings::tenantId();
        _tenantController->setText(_currentTenant);
    } catch (...) {
        Log::line(QStringLiteral("Error leyendo el comercio actual: ") + errorText(std::current_exception()));
    }
    co_return;
}

QCoro::Task<void> AdminPanelScreen::_switchTenant()
{
    // Surrounding blanks are dropped, and an empty id is ignored without any message.
    const QString id = _tenantController->text().trimmed();
    if (id.isEmpty())
        co_return;
    // Rejected before any loading starts, so an invalid id never reaches the store.
    if (!DatabaseService::isValidTenantId(id)) {
        _message(kSwitchError + kAllowedCharacters, Snackbar::Kind::Error);
        co_return;
    }

    QPointer<AdminPanelScreen> self(this);
    // The sales set is kept as a pointer, so the calls after each await do not go through a page
    // that may have been deleted.
    SalesServices *sales = &_sales;
    _setLoading(true);
    try {
        // The store opens first and the id is stored only once it is open: an id whose store
        // cannot be opened must not become the tenant of every later start. On failure the
        // database service keeps the store that was open.
        // Tasks live in named objects, not in the co_await expression: GCC 12 may destroy
        // temporaries of a co_await full-expression twice.
        auto opening = sales->database->init(id);
        co_await std::move(opening);
        // Stored even if the page has closed in the meantime, because the new store is already
        // open.
        ShopSettings::setTenantId(id);
        if (self) {
            _currentTenant = id;
            _tenantController->setText(id);
            // _loadStats sets and clears the loading flag itself, and the success message follows
            // once the counts are shown.
            auto loading = _loadStats();
            co_await std::move(loading);
            if (self)
                _message(QStringLiteral("Cambiado al comercio: ") + id + QStringLiteral(" con éxito."),
                         Snackbar::Kind::Success);
        }
    } catch (...) {
        if (self)
            _message(kSwitchError + errorText(std::current_exception()), Snackbar::Kind::Error);
    }
    // Clears the flag after a failure too; after a success it repeats what _loadStats already did.
    if (self)
        _setLoading(false);
}

QWidget *AdminPanelScreen::_buildResetDialog()
{
    auto *card = new DialogCard(
        QStringLiteral("resetDialog"),
        {.margins = {24, 24, 24, 20}, .spacing = 12, .width = 440, .styleSheet = AppTheme::Sheets::resetDialog()});
    QVBoxLayout *column = card->column();
    card->addHeader({.title = label(QStringLiteral("¿Restablecer Base de Datos?"), 20, 700, Colors::heading, card)});
    auto *text = label(QStringLiteral("Esta acción eliminará todas las ventas locales y productos de forma permanente. "
                                      "Solo para desarrollo."),
                       14, 400, Colors::body, card);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(8);
    auto *cancel = new QPushButton(QStringLiteral("Cancelar"), card);
    cancel->setObjectName(QStringLiteral("resetCancelButton"));
    auto *confirm = new QPushButton(QStringLiteral("Restablecer"), card);
    confirm->setObjectName(QStringLiteral("resetConfirmButton"));
    // Cancel closes with 0 and confirm with kConfirmReset; only the latter leads to a reset.
    card->closesWith(cancel, 0);
    card->closesWith(confirm, kConfirmReset);
    card->addButtonRow({cancel, confirm});
    return card;
}

QCoro::Task<void> AdminPanelScreen::_resetDatabase()
{
    QPointer<AdminPanelScreen> self(this);
    SalesServices *sales = &_sales;
    // Starts as kDismissed, so a dialog that throws counts as a refusal, like any answer other
    // than kConfirmReset.
    int answer = DialogHost::kDismissed;
    try {
        const DialogHost::Options options{.dismissOnTapOutside = true, .escapeCloses = true};
        auto dialog = DialogHost::show(_buildResetDialog(), options);
        answer = co_await std::move(dialog);
    } catch (...) {
        Log::line(QStringLiteral("Error en el diálogo de restablecimiento: ") + errorText(std::current_exception()));
    }
    // The reset runs only on an explicit confirm and only while the page still exists.
    if (answer != kConfirmReset || !self)
        co_return;

    _setLoading(true);
    bool cleared = false;
    try {
        // One write transaction over all six collections: either everything goes or nothing.
        auto clearing = sales->database->clearDatabase();
        co_await std::move(clearing);
        cleared = true;
    } catch (...) {
        _message(QStringLiteral("Error al restablecer la base de datos: ") + errorText(std::current_exception()),
                 Snackbar::Kind::Error);
    }
    if (cleared) {
        // The sidebar's total and the sync status follow the store, which is now empty.
        try {
            // These calls run through the sales set even if the page closed during the clear; if
            // they fail, the failure is only logged and does not undo the reset.
            sales->notifySalesChanged();
            auto recount = sales->updatePendingCount();
            co_await std::move(recount);
        } catch (...) {
            Log::line(QStringLiteral("Error al actualizar las ventas pendientes: ") +
                      errorText(std::current_exception()));
        }
    }
    if (!self)
        co_return;
    // The counts are reloaded after a failed clear as well, to show what the store still holds.
    auto loading = _loadStats();
    co_await std::move(loading);
    if (!self)
        co_return;
    // The success message waits for the reload, so the zero counts are already on screen when it
    // appears.
    if (cleared)
        _message(QStringLiteral("Base de datos restablecida con éxito."), Snackbar::Kind::Success);
    _setLoading(false);
}

void AdminPanelScreen::showEvent(QShowEvent *event)
{
    ActivatablePage::showEvent(event);
    // Only the first show loads the counts; later shows keep the figures until a refresh, a tenant
    // switch or a reset reloads them.
    if (!_readOnce) {
        _readOnce = true;
        _loadStats();
    }
}
