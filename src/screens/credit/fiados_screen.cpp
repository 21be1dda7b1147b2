/*
 * Shows the credit-sales page: three totals, a search field and filter, and one row per customer
 * with a debt profile. _loadData reads the credit sales without their lines, groups them into
 * ClientDebtProfile entries in _profiles, computes _totals, and fills _shown with positions into
 * _profiles through _applyFilters; _redraw then rebuilds the totals and the list from that state.
 * A row opens the history dialog, from which a sale can be settled or the payment dialog opened;
 * both paths write whole sales through storeWhole, start a background sync, and reload. _isBusy
 * lets only one settlement or payment write run at a time.
 */
#include "screens/credit/fiados_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/common/app_services.h"
#include "screens/credit/dialogs/abono_dialog.h"
#include "screens/credit/dialogs/abono_progress_dialog.h"
#include "screens/credit/dialogs/debt_history_dialog.h"
#include "services/database_service.h"
#include "theme/app_theme.h"
#include "utils/currency_formatter.h"
#include "utils/display_text.h"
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
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <iterator>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;
using UiKit::label;
using UiKit::named;

namespace {
// How long success messages stay up; the change message waits this long too.
constexpr int kSuccessMs = 3000;
constexpr int kMessageMs = 4000;
// Pause after the last keystroke before the search runs.
constexpr int kSearchDebounceMs = 180;

using DisplayText::money;

// An empty string for a sale without an invoice number, so its message reads "Factura #
// saldada...".
QString invoiceText(const Venta &venta) { return venta.nroFactura ? QString::number(*venta.nroFactura) : QString(); }

struct FilterChoice {
    DebtFilter filter;
    const char *text;
};
// Order matters: the dropdown's item index selects the entry here.
const FilterChoice kFilters[] = {
    {DebtFilter::all, "Todos los Historiales"},
    {DebtFilter::active, "Solo con Deuda"},
    {DebtFilter::settled, "Solo Saldados"},
};

// `changed`, sales read without their lines as a settlement or a payment left them, stored whole:
// read again by their ids, in one read, just before; each given its change (withPaymentOf); all
// written in one write transaction. A sale no longer stored under its store id makes it write
// nothing: written from the line-free copy, it would come back without its lines.
QCoro::Task<void> storeWhole(DatabaseService *db, std::vector<Venta> changed)
{
    // The ids keep the order of changed, and the loop below reads stored[i] as the stored copy of
    // changed[i], relying on getVentasByIds returning one entry per id in the same order.
    std::vector<QString> ids;
    ids.reserve(changed.size());
    for (const Venta &venta : changed)
        ids.push_back(venta.id);
    auto reading = db->getVentasByIds(std::move(ids));
    std::vector<std::optional<Venta>> stored = co_await std::move(reading);
    std::vector<Venta> whole;
    whole.reserve(changed.size());
    for (size_t i = 0; i < changed.size(); ++i) {
        // A missing sale or one whose localId no longer matches throws before anything is saved,
        // so a failed check writes no sale at all.
        if (!stored[i] || stored[i]->localId != changed[i].localId)
            throw StateError(QStringLiteral("Venta no encontrada: ") + changed[i].id);
        // withPaymentOf combines the whole stored sale with the change carried by the line-free
        // copy.
        whole.push_back(withPaymentOf(std::move(*stored[i]), changed[i]));
    }
    // Written only after every sale has passed the check above.
    auto storing = db->saveVentas(whole);
    co_await std::move(storing);
}
} // namespace

FiadosScreen::FiadosScreen(ObservableValue<int> &activeIndexNotifier, RateServices &rates, SalesServices &sales,
                           ClockServices &clock, DesktopServices &desktop, QWidget *parent)
    : ActivatablePage(Page::Fiados, &activeIndexNotifier, parent), _rates(rates), _sales(sales), _clock(clock),
      _desktop(desktop)
{
    setObjectName(QStringLiteral("fiadosScreen"));
    // Built before the rate listener is added, since _redraw needs the cards and list to exist.
    _build();
    // The bolívar figures follow the rate in force.
    _tasaSubscription = _rates.tasa->addListener([this](const double &) { _redraw(); });
    // The credit sales are read when the page first shows (or is activated), not before.
}

// The first show loads the data once; a page already loaded by activated is not read again here.
void FiadosScreen::showEvent(QShowEvent *event)
{
    ActivatablePage::showEvent(event);
    if (!_readOnce) {
        _readOnce = true;
        _loadData();
    }
}

FiadosScreen::~FiadosScreen() = default;

// Each activation reloads, and marks the page as read so a later first show does not load again.
void FiadosScreen::activated()
{
    _readOnce = true;
    _loadData();
}

// ---- layout ----

void FiadosScreen::_build()
{
    // pageFrame returns the scroll content, its column and the header whose row takes the refresh
    // button.
    const auto [content, column, header] =
        UiKit::pageFrame(this, Sheets::fiadosPage(), QStringLiteral("fiadosScroll"), QStringLiteral("fiadosContent"),
                         Icons::handshake, QStringLiteral("Cuentas por Cobrar (Fiados)"),
                         QStringLiteral("Administra el historial crediticio de tus clientes y registra abonos en "
                                        "tiempo real."));
    auto *refresh = UiKit::iconButton(QStringLiteral("Actualizar"), Icons::refresh, Colors::primary,
                                      QStringLiteral("fiadosRefresh"), content);
    // Reloads on demand; the same spinner states as the first load are shown meanwhile.
    connect(refresh, &QPushButton::clicked, this, [this] { _loadData(); });
    header.row->addWidget(refresh, 0, Qt::AlignVCenter);

    // The three totals, or one spinner 100 px high in their place while loading.
    _totalsStack = new LoadingStack({.boxHeight = 100}, content);
    auto *cards = new QWidget(_totalsStack);
    auto *grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(20);
    _pendingCard =
        _buildTotalCard(QStringLiteral("Deuda Pendiente Total"), Colors::danger, Icons::receiptLong, "pendingTotal");
    grid->addWidget(_pendingCard, 0, 0);
    _debtorsCard = _buildTotalCard(QStringLiteral("Clientes Deudores"), Colors::amber, Icons::people, "debtors");
    grid->addWidget(_debtorsCard, 0, 1);
    _debtorsCard->setSubtitle(QStringLiteral("Con saldo pendiente activo"));
    _settledCard =
        _buildTotalCard(QStringLiteral("Total Cobrado/Recuperado"), Colors::success, Icons::paid, "settledTotal");
    grid->addWidget(_settledCard, 0, 2);
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    _totalsStack->setContent(cards);
    // Starts on the cards, not the spinner; _redrawTotals switches it with _isLoading.
    _totalsStack->showContent();
    column->addWidget(_totalsStack);
    column->addSpacing(24);

    // Search and filter.
    auto *tools = new QHBoxLayout;
    tools->setSpacing(16);
    _searchController =
        UiKit::inputField(QStringLiteral("Buscar cliente por nombre o teléfono..."), Icons::search, content);
    _searchController->setObjectName(QStringLiteral("fiadosSearch"));
    _searchController->setMinimumHeight(44);
    // Every text change restarts this single-shot timer, so _onSearchChanged runs once typing
    // pauses for kSearchDebounceMs.
    _searchDebounce = new QTimer(this);
    _searchDebounce->setSingleShot(true);
    _searchDebounce->setInterval(kSearchDebounceMs);
    connect(_searchDebounce, &QTimer::timeout, this, [this] { _onSearchChanged(); });
    connect(_searchController, &QLineEdit::textChanged, _searchDebounce, qOverload<>(&QTimer::start));
    tools->addWidget(_searchController, 1);
    auto *selector = new UiKit::Dropdown(content);
    selector->setObjectName(QStringLiteral("fiadosFilter"));
    for (const FilterChoice &choice : kFilters)
        selector->addItem(QString::fromUtf8(choice.text));
    selector->setMinimumWidth(240);
    // An index outside kFilters, such as -1 for an empty selection, is ignored.
    connect(selector, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(std::size(kFilters)))
            return;
        // Changing the filter refilters and rebuilds the list only; the totals cover all profiles
        // and stay as they are.
        _filter = kFilters[index].filter;
        _applyFilters();
        _redrawList();
    });
    _filterSelector = selector;
    tools->addWidget(selector);
    column->addLayout(tools);
    column->addSpacing(16);

    // The list of customers.
    auto *list = new QFrame(content);
    list->setObjectName(QStringLiteral("fiadosList"));
    _listColumn = new QVBoxLayout(list);
    _listColumn->setContentsMargins(0, 4, 0, 4);
    column->addWidget(list);
    column->addStretch(1);
    // Draws the initial state before any data has been read.
    _redraw();
}

FigureCard *FiadosScreen::_buildTotalCard(const QString &caption, QRgb color, char16_t icon, const char *name)
{
    auto *card = new FigureCard(caption, icon, color,
                                {.margins = {20, 18, 20, 18},
                                 .spacing = 16,
                                 .value = {26, 800, color},
                                 .badgeSize = 48,
                                 .badgeShape = UiKit::IconBadge::Shape::roundedSquare});
    card->setObjectName(QStringLiteral("fiadosCard"));
    card->valueLabel()->setObjectName(QLatin1String(name) + QStringLiteral("Value"));
    card->subtitleLabel()->setObjectName(QLatin1String(name) + QStringLiteral("Line"));
    return card;
}

// at is the profile's position in _profiles; index is the row's position on screen and only names
// the row.
QWidget *FiadosScreen::_buildRow(size_t at, int index)
{
    const ClientDebtProfile &profile = _profiles[at];
    // withDebt picks the red or green tone, the status chip, the amount colour and the button text
    // together.
    const bool debt = profile.withDebt();
    const QRgb tone = debt ? Colors::danger : Colors::success;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("fiadosRow_") + QString::number(index));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(20, 14, 20, 14);
    line->setSpacing(16);

    const QString trimmedName = profile.name.trimmed();
    // The avatar shows the first letter of the trimmed name in upper case: "  maría" shows "M"; a
    // blank name shows "C".
    auto *avatar = new QLabel(trimmedName.isEmpty() ? QStringLiteral("C") : trimmedName.left(1).toUpper(), row);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(Sheets::fiadosAvatar(tone));
    line->addWidget(avatar);

    auto *who = new QVBoxLayout;
    who->setSpacing(4);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    auto *name = new UiKit::ElidedLabel(row);
    name->setObjectName(QStringLiteral("name"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(AppTheme::font(15, 700));
    name->setStyleSheet(Sheets::text({.color = Colors::heading}));
    name->setText(profile.name);
    // Its natural width while there is room, cut with an ellipsis when there is not.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    nameRow->addWidget(name, 0);
    auto *status = new QLabel(debt ? QStringLiteral("PENDIENTE") : QStringLiteral("AL DÍA"), row);
    status->setObjectName(QStringLiteral("status"));
    status->setStyleSheet(Sheets::fiadosChip(tone, debt ? Colors::dangerLight : Colors::successLight));
    nameRow->addWidget(status, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    who->addLayout(nameRow);
    who->addWidget(named(label(QStringLiteral("Tlf: ") + profile.phone, 13, 400, Colors::caption, row), "phone"));
    line->addLayout(who, 1);

    auto *amounts = new QVBoxLayout;
    amounts->setSpacing(2);
    auto *usd = named(label(QStringLiteral("$") + money(profile.pendingTotal) + QStringLiteral(" USD"), 16, 800,
                            debt ? Colors::danger : Colors::heading, row),
                      "amount");
    usd->setAlignment(Qt::AlignRight);
    amounts->addWidget(usd);
    // The bolívar equivalent of the pending total at the current rate; the rate listener redraws
    // the list, so this follows rate changes.
    auto *bs = named(
        label(CurrencyFormatter::toBs(profile.pendingTotal * _rates.tasa->value()), 12, 500, Colors::caption, row),
        "amountBs");
    bs->setAlignment(Qt::AlignRight);
    amounts->addWidget(bs);
    line->addLayout(amounts);

    auto *open = new QPushButton(debt ? QStringLiteral("Cobrar / Ver") : QStringLiteral("Ver Detalles"), row);
    open->setObjectName(debt ? QStringLiteral("rowCobrar") : QStringLiteral("rowVer"));
    open->setAutoDefault(false);
    open->setCursor(Qt::PointingHandCursor);
    open->setMinimumWidth(130);
    // The rows are built again after every load, so `at` is a position in the list they show.
    connect(open, &QPushButton::clicked, this, [this, at] {
        // A row from an earlier list could still be clicked after _profiles shrank; the bound
        // check drops that click.
        if (at < _profiles.size())
            _verHistorialDialog(_profiles[at]);
    });
    line->addWidget(open);
    return row;
}

// ---- drawing ----

void FiadosScreen::_redraw()
{
    _redrawTotals();
    _redrawList();
}

void FiadosScreen::_redrawTotals()
{
    // While loading, the stack shows its spinner instead of the cards.
    _totalsStack->setLoading(_isLoading);
    const double tasa = _rates.tasa->value();
    // The cards show _totals, which cover every profile, whatever the search or filter.
    _pendingCard->setValue(QStringLiteral("$") + money(_totals.pending) + QStringLiteral(" USD"));
    _pendingCard->setSubtitle(QStringLiteral("Equiv: ") + CurrencyFormatter::toBs(_totals.pending * tasa));
    _debtorsCard->setValue(QString::number(_totals.debtors));
    _settledCard->setValue(QStringLiteral("$") + money(_totals.settled) + QStringLiteral(" USD"));
    _settledCard->setSubtitle(QStringLiteral("Equiv: ") + CurrencyFormatter::toBs(_totals.settled * tasa));
}

void FiadosScreen::_redrawList()
{
    // Deletes the previous body with all its rows and their connections, then builds a new one;
    // the first call deletes a null pointer, which does nothing.
    delete _listBody;
    _listBody = new QWidget;
    _listBody->setObjectName(QStringLiteral("fiadosListBody"));
    auto *rows = new QVBoxLayout(_listBody);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Loading takes precedence over the empty message, so an empty list during a read shows the
    // spinner.
    if (_isLoading) {
        auto *spinner = new UiKit::Spinner(36, 4, _listBody);
        spinner->setObjectName(QStringLiteral("fiadosListSpinner"));
        rows->addSpacing(40);
        rows->addWidget(spinner, 0, Qt::AlignCenter);
        rows->addSpacing(40);
    } else if (_shown.empty()) {
        rows->addSpacing(48);
        rows->addWidget(UiKit::iconLabel(Icons::receiptLong, 56, Colors::borderStrong, _listBody), 0, Qt::AlignCenter);
        rows->addSpacing(12);
        auto *empty =
            label(QStringLiteral("No se encontraron registros de fiados."), 15, 500, Colors::caption, _listBody);
        empty->setObjectName(QStringLiteral("fiadosEmpty"));
        rows->addWidget(empty, 0, Qt::AlignCenter);
        rows->addSpacing(48);
    } else {
        for (size_t i = 0; i < _shown.size(); ++i) {
            // Dividers go between rows only, not above the first one.
            if (i > 0)
                rows->addWidget(UiKit::divider(_listBody));
            // _shown[i] is the profile's position in _profiles, passed so the row's button can
            // find it.
            rows->addWidget(_buildRow(_shown[i], static_cast<int>(i)));
        }
    }
    _listColumn->addWidget(_listBody);
}

// ---- load, search and filter ----

QCoro::Task<void> FiadosScreen::_loadData()
{
    // The coroutine may resume after the page is destroyed; the QPointer tells it not to touch
    // members then.
    QPointer<FiadosScreen> self(this);
    DatabaseService *db = _sales.database;
    // Both the totals and the list switch to spinners for the duration of the read.
    _isLoading = true;
    _redraw();
    try {
        // Without their lines: the history reads them for one sale when it shows them.
        auto reading = db->getFiadoFigures();
        std::vector<Venta> fiados = co_await std::move(reading);
        if (!self)
            co_return;
        std::vector<ClientDebtProfile> profiles = ClientDebtProfile::build(std::move(fiados));
        // Totals come from every profile before filtering.
        _totals = DebtTotals::of(profiles);
        _profiles = std::move(profiles);
        // Refilters with the current search text and filter so the new list keeps the user's
        // selection.
        _applyFilters();
    } catch (...) {
        // On a failed read the previous profiles, totals and shown list remain, and the spinners
        // are cleared below.
        Log::line(QStringLiteral("Error al cargar datos de fiados: ") + errorText(std::current_exception()));
        if (!self)
            co_return;
    }
    _isLoading = false;
    _redraw();
}

// Runs over all of _profiles with the raw field text and the selected filter, replacing _shown.
void FiadosScreen::_applyFilters() { _shown = filterProfiles(_profiles, _searchController->text(), _filter); }

void FiadosScreen::_onSearchChanged()
{
    // Case and surrounding spaces are ignored when comparing: changing "Ana" to "ana " gives the
    // same query and nothing is redrawn.
    const QString query = _searchController->text().toLower().trimmed();
    if (query == _lastQuery)
        return;
    _lastQuery = query;
    _applyFilters();
    _redrawList();
}

// ---- history dialog ----

void FiadosScreen::_verHistorialDialog(const ClientDebtProfile &profile)
{
    QPointer<FiadosScreen> self(this);
    // The callback holds only a QPointer, so a settle requested after the page is gone does
    // nothing.
    const auto settle = [self](Venta venta, QWidget *dialog) {
        if (self)
            self->_saldarDesdeHistorial(std::move(venta), dialog);
    };
    // An immediately invoked coroutine lambda takes its state as parameters, which are copied into
    // the coroutine frame; captures would live in the lambda object, which is destroyed once this
    // statement ends. The profile is copied so the dialog does not depend on _profiles, which a
    // reload may replace.
    [](QPointer<FiadosScreen> self, ClientDebtProfile profile, DatabaseService *db,
       std::function<void(Venta, QWidget *)> settle) -> QCoro::Task<void> {
        auto showing = showDebtHistory(profile, db, std::move(settle));
        const bool abonar = co_await std::move(showing);
        // The payment dialog opens only after the history dialog has closed with its payment
        // button; a settlement closes it with 0, so it never leads here.
        if (self && abonar)
            self->_registrarAbonoDialog(std::move(profile));
    }(self, profile, _sales.database, settle);
}

// ---- settlement and payment ----

void FiadosScreen::_startSync(const QString &failurePrefix)
{
    // Not awaited: the sync never holds up the page. It catches its own failures.
    [](std::function<QCoro::Task<void>()> sync, QString prefix) -> QCoro::Task<void> {
        // Parameters are taken by value for the same reason as in _verHistorialDialog: the
        // coroutine frame keeps them while the lambda object is gone.
        try {
            auto syncing = sync();
            co_await std::move(syncing);
        } catch (...) {
            Log::line(prefix + errorText(std::current_exception()));
        }
    }(_sales.syncPendingVentas, failurePrefix);
}

void FiadosScreen::_showMessage(const QString &text, Snackbar::Kind kind, int durationMs)
{
    _desktop.showMessage(this, text, kind, durationMs);
}

// Marks the sale settled as of now and writes it whole; gives false on any failure, which is
// logged, and starts the sync only after a successful write.
QCoro::Task<bool> FiadosScreen::_saldarVentaCompleta(Venta venta)
{
    DatabaseService *db = _sales.database;
    QPointer<FiadosScreen> self(this);
    std::vector<Venta> changed{settledVenta(std::move(venta), DateTime::now())};
    try {
        auto storing = storeWhole(db, std::move(changed));
        co_await std::move(storing);
    } catch (...) {
        Log::line(QStringLiteral("Error al saldar la venta: ") + errorText(std::current_exception()));
        // No sync is started for a write that failed.
        co_return false;
    }
    if (self)
        self->_startSync(QStringLiteral("Error al sincronizar venta saldada: "));
    co_return true;
}

QCoro::Task<void> FiadosScreen::_saldarDesdeHistorial(Venta venta, QWidget *historyCard)
{
    // Ignores a second settlement or a payment request while one write is running.
    if (_isBusy)
        co_return;
    _isBusy = true;
    QPointer<FiadosScreen> self(this);
    QPointer<QWidget> card(historyCard);
    // Taken before the sale is moved into the settlement.
    const QString numero = invoiceText(venta);
    auto settling = _saldarVentaCompleta(std::move(venta));
    const bool stored = co_await std::move(settling);
    if (!self)
        co_return;
    _isBusy = false;
    if (!stored)
        co_return; // the dialog stays open; the sale is as it was
    // Closing with 0 makes showDebtHistory return false, so no payment dialog follows.
    if (card)
        DialogHost::close(card, 0);
    _showMessage(QStringLiteral("Factura #") + numero + QStringLiteral(" saldada con éxito."), Snackbar::Kind::Success,
                 kSuccessMs);
    // Reloads so the settled sale leaves the pending figures and list.
    _loadData();
}

QCoro::Task<void> FiadosScreen::_registrarAbonoDialog(ClientDebtProfile profile)
{
    QPointer<FiadosScreen> self(this);
    std::optional<double> amount;
    try {
        // Warnings from the dialog, such as an amount not above 0, become snackbars while it stays
        // open.
        auto asking = askAbono(profile, [self](const QString &warning) {
            if (self)
                self->_showMessage(warning, Snackbar::Kind::Warning, kMessageMs);
        });
        amount = co_await std::move(asking);
    } catch (...) {
        Log::line(QStringLiteral("Error en el diálogo de abono: ") + errorText(std::current_exception()));
    }
    // Nothing happens when the dialog was cancelled or failed, the page is gone, or another write
    // is running.
    if (!self || !amount || _isBusy)
        co_return;
    _isBusy = true;

    DatabaseService *db = _sales.database;
    // plan.changed holds the sales the payment alters; plan.rest is the part shown below as change
    // to hand back.
    AbonoPlan plan = spreadAbono(profile.pendingSales, *amount, DateTime::now());

    // Every sale the payment touches is written whole in one transaction: all or none.
    auto store = [self, db, changed = std::move(plan.changed)]() mutable -> QCoro::Task<void> {
        auto storing = storeWhole(db, std::move(changed));
        co_await std::move(storing);
        if (self)
            self->_startSync(QStringLiteral("Error en sync de abono: "));
    };
    std::optional<QString> failure;
    try {
        auto registering = showAbonoProgress(std::move(store));
        co_await std::move(registering);
    } catch (...) {
        // The failure is only recorded here; the message waits until the progress card has closed
        // and the page is known to exist.
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Cleared only when the page still exists; any further payment or settlement is ignored until
    // this point.
    _isBusy = false;
    // A failed write shows the error and does not reload, since no sale was written.
    if (failure) {
        _showMessage(QStringLiteral("Error al registrar abono: ") + *failure, Snackbar::Kind::Error, kMessageMs);
        co_return;
    }
    _showMessage(QStringLiteral("Abono registrado con éxito para ") + profile.name + QStringLiteral("!"),
                 Snackbar::Kind::Success, kSuccessMs);
    _loadData();
    // A rest within the tolerance gives no change message.
    if (plan.rest <= ClientDebtProfile::kTolerance)
        co_return;
    // The change follows once the success message has been seen.
    try {
        // Waits as long as the success message stays up, so the change warning appears after it; a
        // failed pause is logged and the warning is still shown.
        auto pausing = _clock.pause(kSuccessMs);
        co_await std::move(pausing);
    } catch (...) {
        Log::line(QStringLiteral("Error en la pausa del vuelto: ") + errorText(std::current_exception()));
    }
    // The page may be gone after the pause; the message is then dropped.
    if (self)
        self->_showMessage(QStringLiteral("Vuelto a entregar: $") + money(plan.rest), Snackbar::Kind::Warning,
                           kMessageMs);
}
