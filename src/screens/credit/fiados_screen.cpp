#include "screens/credit/fiados_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "models/sale_line.h"
#include "screens/common/app_services.h"
#include "services/database_service.h"
#include "theme/app_theme.h"
#include "utils/currency_formatter.h"
#include "utils/display_text.h"
#include "utils/number_text.h"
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
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <iterator>
#include <memory>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;
using UiKit::label;

namespace {
constexpr int kSuccessMs = 3000;
constexpr int kMessageMs = 4000;
constexpr int kAbonar = 1;
constexpr int kSearchDebounceMs = 180;

using DisplayText::money;

QString invoiceText(const Venta &venta)
{
    return venta.nroFactura ? QString::number(*venta.nroFactura) : QString();
}

struct FilterChoice {
    DebtFilter filter;
    const char *text;
};
const FilterChoice kFilters[] = {
    {DebtFilter::all, "Todos los Historiales"},
    {DebtFilter::active, "Solo con Deuda"},
    {DebtFilter::settled, "Solo Saldados"},
};

QLabel *named(QLabel *l, const char *name)
{
    l->setObjectName(QLatin1String(name));
    return l;
}

// The page reads its credit sales without their lines. Adds the lines of the sale `id`, read whole,
// to its history card's `details` (under their rule); a line without a number where one belongs
// shows 0 there. A failed read is logged and shows no line.
QCoro::Task<void> showSaleLines(DatabaseService *db, QPointer<QWidget> details, QString id)
{
    std::optional<Venta> whole;
    try {
        auto reading = db->getVentaById(id);
        whole = co_await std::move(reading);
    } catch (...) {
        Log::line(QStringLiteral("Error al leer los artículos de la venta: ") + errorText(std::current_exception()));
        co_return;
    }
    if (!details || !whole)
        co_return;
    auto *detailColumn = static_cast<QVBoxLayout *>(details->layout());
    const auto lines = readSaleLines(whole->itemsJson, SaleLine{});
    int at = 1;
    for (const ReadSaleLine &read : lines.value_or(std::vector<ReadSaleLine>{})) {
        auto *lineRow = new QHBoxLayout;
        auto *what = label(QString::number(read.line.cantidad) + QStringLiteral("x ") + read.line.nombre, 13, 400,
                           Colors::darkText, details);
        what->setObjectName(QStringLiteral("saleLine"));
        lineRow->addWidget(what, 1);
        auto *amount =
            label(QStringLiteral("$") + money(read.line.precioDolar * static_cast<double>(read.line.cantidad)), 13, 600,
                  Colors::darkText, details);
        amount->setObjectName(QStringLiteral("saleLineAmount"));
        lineRow->addWidget(amount);
        detailColumn->insertLayout(at++, lineRow);
    }
}

// `changed`, sales read without their lines as a settlement or a payment left them, stored whole:
// read again by their ids, in one read, just before; each given its change (withPaymentOf); all
// written in one write transaction. A sale no longer stored under its store id makes it write
// nothing: written from the line-free copy, it would come back without its lines.
QCoro::Task<void> storeWhole(DatabaseService *db, std::vector<Venta> changed)
{
    std::vector<QString> ids;
    ids.reserve(changed.size());
    for (const Venta &venta : changed)
        ids.push_back(venta.id);
    auto reading = db->getVentasByIds(std::move(ids));
    std::vector<std::optional<Venta>> stored = co_await std::move(reading);
    std::vector<Venta> whole;
    whole.reserve(changed.size());
    for (size_t i = 0; i < changed.size(); ++i) {
        if (!stored[i] || stored[i]->localId != changed[i].localId)
            throw StateError(QStringLiteral("Venta no encontrada: ") + changed[i].id);
        whole.push_back(withPaymentOf(std::move(*stored[i]), changed[i]));
    }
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
    _build();
    // The bolívar figures follow the rate in force.
    _tasaSubscription = _rates.tasa->addListener([this](const double &) { _redraw(); });
    // The credit sales are read when the page first shows (or is activated), not before.
}

void FiadosScreen::showEvent(QShowEvent *event)
{
    ActivatablePage::showEvent(event);
    if (!_readOnce) {
        _readOnce = true;
        _loadData();
    }
}

FiadosScreen::~FiadosScreen() = default;

void FiadosScreen::activated()
{
    _readOnce = true;
    _loadData();
}

// ---- layout ----

void FiadosScreen::_build()
{
    const auto [content, column, header] =
        UiKit::pageFrame(this, Sheets::fiadosPage(), QStringLiteral("fiadosScroll"), QStringLiteral("fiadosContent"),
                         Icons::handshake, QStringLiteral("Cuentas por Cobrar (Fiados)"),
                         QStringLiteral("Administra el historial crediticio de tus clientes y registra abonos en "
                                        "tiempo real."));
    auto *refresh = UiKit::iconButton(QStringLiteral("Actualizar"), Icons::refresh, Colors::primary,
                                      QStringLiteral("fiadosRefresh"), content);
    connect(refresh, &QPushButton::clicked, this, [this] { _loadData(); });
    header.row->addWidget(refresh, 0, Qt::AlignVCenter);

    // The three totals, or one spinner 100 px high in their place while loading.
    _totalsStack = new LoadingStack({.boxHeight = 100}, content);
    auto *cards = new QWidget(_totalsStack);
    auto *grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(20);
    _pendingCard = _buildTotalCard(QStringLiteral("Deuda Pendiente Total"), Colors::danger, Icons::receiptLong,
                                   "pendingTotal");
    grid->addWidget(_pendingCard, 0, 0);
    _debtorsCard = _buildTotalCard(QStringLiteral("Clientes Deudores"), Colors::amber, Icons::people, "debtors");
    grid->addWidget(_debtorsCard, 0, 1);
    _debtorsCard->setSubtitle(QStringLiteral("Con saldo pendiente activo"));
    _settledCard = _buildTotalCard(QStringLiteral("Total Cobrado/Recuperado"), Colors::success, Icons::paid,
                                   "settledTotal");
    grid->addWidget(_settledCard, 0, 2);
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    _totalsStack->setContent(cards);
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
    connect(selector, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(std::size(kFilters)))
            return;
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

QWidget *FiadosScreen::_buildRow(size_t at, int index)
{
    const ClientDebtProfile &profile = _profiles[at];
    const bool debt = profile.withDebt();
    const QRgb tone = debt ? Colors::danger : Colors::success;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("fiadosRow_") + QString::number(index));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(20, 14, 20, 14);
    line->setSpacing(16);

    const QString trimmedName = profile.name.trimmed();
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
    _totalsStack->setLoading(_isLoading);
    const double tasa = _rates.tasa->value();
    _pendingCard->setValue(QStringLiteral("$") + money(_totals.pending) + QStringLiteral(" USD"));
    _pendingCard->setSubtitle(QStringLiteral("Equiv: ") + CurrencyFormatter::toBs(_totals.pending * tasa));
    _debtorsCard->setValue(QString::number(_totals.debtors));
    _settledCard->setValue(QStringLiteral("$") + money(_totals.settled) + QStringLiteral(" USD"));
    _settledCard->setSubtitle(QStringLiteral("Equiv: ") + CurrencyFormatter::toBs(_totals.settled * tasa));
}

void FiadosScreen::_redrawList()
{
    delete _listBody;
    _listBody = new QWidget;
    _listBody->setObjectName(QStringLiteral("fiadosListBody"));
    auto *rows = new QVBoxLayout(_listBody);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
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
            if (i > 0)
                rows->addWidget(UiKit::divider(_listBody));
            rows->addWidget(_buildRow(_shown[i], static_cast<int>(i)));
        }
    }
    _listColumn->addWidget(_listBody);
}

// ---- load, search and filter ----

QCoro::Task<void> FiadosScreen::_loadData()
{
    QPointer<FiadosScreen> self(this);
    DatabaseService *db = _sales.database;
    _isLoading = true;
    _redraw();
    try {
        // Without their lines: the history reads them for one sale when it shows them.
        auto reading = db->getFiadoFigures();
        std::vector<Venta> fiados = co_await std::move(reading);
        if (!self)
            co_return;
        std::vector<ClientDebtProfile> profiles = ClientDebtProfile::build(std::move(fiados));
        _totals = DebtTotals::of(profiles);
        _profiles = std::move(profiles);
        _applyFilters();
    } catch (...) {
        Log::line(QStringLiteral("Error al cargar datos de fiados: ") + errorText(std::current_exception()));
        if (!self)
            co_return;
    }
    _isLoading = false;
    _redraw();
}

void FiadosScreen::_applyFilters()
{
    _shown = filterProfiles(_profiles, _searchController->text(), _filter);
}

void FiadosScreen::_onSearchChanged()
{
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
    auto *card = new DialogCard(QStringLiteral("fiadosHistorialDialog"), {.tone = DialogCard::Tone::dark,
                                                                          .margins = {24, 20, 24, 20},
                                                                          .spacing = 14,
                                                                          .styleSheet = Sheets::fiadosHistoryDialog()});
    QVBoxLayout *column = card->column();
    auto *close = new QPushButton(card);
    close->setObjectName(QStringLiteral("historialClose"));
    close->setIcon(QIcon(UiKit::icon(Icons::close, Colors::hint, 22, card)));
    close->setIconSize(QSize(22, 22));
    close->setCursor(Qt::PointingHandCursor);
    card->addHeader(
        {.title = named(label(profile.name, 20, 700, Colors::darkTextStrong, card), "historialName"),
         .subtitle = named(label(QStringLiteral("Tel: ") + profile.phone, 13, 400, Colors::hint, card), "historialPhone"),
         .close = close,
         .closeResult = 0,
         .closeAlignment = Qt::AlignTop});

    auto *scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("historialScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFixedSize(600, 500);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("historialContent"));
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 8, 0);
    body->setSpacing(10);

    auto *summary = new QFrame(content);
    summary->setObjectName(QStringLiteral("historialSummary"));
    auto *summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(18, 14, 18, 14);
    const auto figure = [&](const QString &caption, double amount, QRgb color, const char *name) {
        auto *box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(label(caption, 12, 600, Colors::hint, summary));
        box->addWidget(named(label(QStringLiteral("$") + money(amount), 22, 800, color, summary), name));
        summaryRow->addLayout(box, 1);
    };
    figure(QStringLiteral("Pendiente"), profile.pendingTotal, Colors::redAccent, "historialPending");
    figure(QStringLiteral("Saldado"), profile.settledTotal, Colors::successBright, "historialSettled");
    body->addWidget(summary);
    body->addSpacing(4);
    body->addWidget(label(QStringLiteral("Cuentas Pendientes"), 15, 700, Colors::darkTextStrong, content));

    if (profile.pendingSales.empty()) {
        body->addWidget(named(label(QStringLiteral("Sin facturas pendientes 🎉"), 14, 500, Colors::darkText, content),
                              "historialNone"));
    }
    for (size_t i = 0; i < profile.pendingSales.size(); ++i) {
        const Venta &venta = profile.pendingSales[i];
        auto *saleCard = new QFrame(content);
        saleCard->setObjectName(QStringLiteral("venta_") + QString::number(i));
        saleCard->setProperty("ventaCard", true);
        auto *saleColumn = new QVBoxLayout(saleCard);
        saleColumn->setContentsMargins(4, 4, 4, 4);
        saleColumn->setSpacing(0);

        // Collapsed: the whole header is the toggle.
        auto *toggle = new QPushButton(saleCard);
        toggle->setObjectName(QStringLiteral("ventaHeader"));
        toggle->setProperty("ventaHeader", true);
        toggle->setCursor(Qt::PointingHandCursor);
        auto *head = new QGridLayout(toggle);
        head->setContentsMargins(12, 10, 12, 10);
        head->setVerticalSpacing(4);
        const QString numero = venta.nroFactura ? QString::number(*venta.nroFactura) : QString::number(i);
        QLabel *parts[] = {
            named(label(QStringLiteral("Factura: #") + numero, 15, 700, Colors::darkTextStrong, toggle), "factura"),
            named(label(QStringLiteral("$") + money(venta.totalDolar), 15, 800, Colors::darkTextStrong, toggle),
                  "total"),
            named(label(formatFecha(venta.fechaVenta), 12, 400, Colors::hint, toggle), "fecha"),
            nullptr,
        };
        const double paid = ClientDebtProfile::paidDolar(venta);
        if (paid > ClientDebtProfile::kTolerance)
            parts[3] = label(QStringLiteral("Abonado: $") + money(paid) + QStringLiteral(" (Falta: $") +
                                 money(ClientDebtProfile::openBalance(venta)) + QStringLiteral(")"),
                             12, 600, Colors::amber, toggle);
        else
            parts[3] = label(QStringLiteral("Sin abonos"), 12, 600, Colors::redAccent, toggle);
        parts[3]->setObjectName(QStringLiteral("abonos"));
        for (QLabel *part : parts)
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        head->addWidget(parts[0], 0, 0);
        head->addWidget(parts[1], 0, 1, Qt::AlignRight);
        head->addWidget(parts[2], 1, 0);
        head->addWidget(parts[3], 1, 1, Qt::AlignRight);
        auto *chevron = UiKit::iconLabel(Icons::expandMore, 22, Colors::hint, toggle);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        head->addWidget(chevron, 0, 2, 2, 1, Qt::AlignVCenter);
        head->setColumnStretch(0, 1);
        toggle->setMinimumHeight(head->sizeHint().height());
        saleColumn->addWidget(toggle);

        // Expanded: the lines (read when first expanded) and the settle button.
        auto *details = new QWidget(saleCard);
        details->setObjectName(QStringLiteral("ventaDetails"));
        auto *detailColumn = new QVBoxLayout(details);
        detailColumn->setContentsMargins(12, 0, 12, 10);
        detailColumn->setSpacing(6);
        auto *rule = new QFrame(details);
        rule->setFixedHeight(1);
        rule->setStyleSheet(Sheets::fill(Colors::darkLine));
        detailColumn->addWidget(rule);
        auto *saldar = new QPushButton(QStringLiteral("Saldar esta"), details);
        saldar->setObjectName(QStringLiteral("saldarButton"));
        saldar->setCursor(Qt::PointingHandCursor);
        detailColumn->addWidget(saldar, 0, Qt::AlignRight);
        details->hide();
        saleColumn->addWidget(details);
        connect(toggle, &QPushButton::clicked, details,
                [details, chevron, db = _sales.database, id = venta.id, linesShown = false]() mutable {
                    if (!linesShown) {
                        linesShown = true;
                        showSaleLines(db, details, id);
                    }
                    const bool expand = !details->isVisible();
                    details->setVisible(expand);
                    chevron->setPixmap(
                        UiKit::icon(expand ? Icons::expandLess : Icons::expandMore, Colors::hint, 22, chevron));
                });
        QPointer<FiadosScreen> self(this);
        connect(saldar, &QPushButton::clicked, card, [self, card, venta] {
            if (self)
                self->_saldarDesdeHistorial(venta, card);
        });
        body->addWidget(saleCard);
    }
    body->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll);

    // The dialog opens on its confirming button, when it has one: Enter records a payment.
    QPushButton *abonar = nullptr;
    if (profile.withDebt()) {
        abonar = new QPushButton(QStringLiteral("Registrar Abono / Pago"), card);
        abonar->setObjectName(QStringLiteral("historialAbonar"));
        abonar->setCursor(Qt::PointingHandCursor);
        card->closesWith(abonar, kAbonar);
        column->addWidget(abonar, 0, Qt::AlignRight);
    }

    QPointer<FiadosScreen> self(this);
    [](QPointer<FiadosScreen> self, QWidget *card, QPushButton *abonar,
       ClientDebtProfile profile) -> QCoro::Task<void> {
        auto showing = DialogHost::show(
            card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .confirm = abonar});
        const int result = co_await std::move(showing);
        if (self && result == kAbonar)
            self->_registrarAbonoDialog(std::move(profile));
    }(self, card, abonar, profile);
}

// ---- settlement and payment ----

void FiadosScreen::_startSync(const QString &failurePrefix)
{
    // Not awaited: the sync never holds up the page. It catches its own failures.
    [](std::function<QCoro::Task<void>()> sync, QString prefix) -> QCoro::Task<void> {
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
        co_return false;
    }
    if (self)
        self->_startSync(QStringLiteral("Error al sincronizar venta saldada: "));
    co_return true;
}

QCoro::Task<void> FiadosScreen::_saldarDesdeHistorial(Venta venta, QWidget *historyCard)
{
    if (_isBusy)
        co_return;
    _isBusy = true;
    QPointer<FiadosScreen> self(this);
    QPointer<QWidget> card(historyCard);
    const QString numero = invoiceText(venta);
    auto settling = _saldarVentaCompleta(std::move(venta));
    const bool stored = co_await std::move(settling);
    if (!self)
        co_return;
    _isBusy = false;
    if (!stored)
        co_return; // the dialog stays open; the sale is as it was
    if (card)
        DialogHost::close(card, 0);
    _showMessage(QStringLiteral("Factura #") + numero + QStringLiteral(" saldada con éxito."), Snackbar::Kind::Success,
                 kSuccessMs);
    _loadData();
}

QCoro::Task<std::optional<double>> FiadosScreen::_askAbono(const ClientDebtProfile &profile)
{
    auto *card = new DialogCard(QStringLiteral("abonoDialog"), {.margins = {24, 24, 24, 20}, .spacing = 12, .width = 440});
    QVBoxLayout *column = card->column();
    auto *title =
        named(label(QStringLiteral("Registrar Abono - ") + profile.name, 20, 700, Colors::heading, card), "abonoTitle");
    title->setWordWrap(true);
    card->addHeader({.title = title});
    column->addWidget(
        named(label(QStringLiteral("Deuda Total Pendiente: $") + money(profile.pendingTotal) + QStringLiteral(" USD"),
                    14, 600, Colors::danger, card),
              "abonoDeuda"));
    auto *field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("abonoMonto"));
    field->setStyleSheet(Sheets::inputField());
    field->setMinimumHeight(44);
    auto *prefix = label(QStringLiteral("$ "), 14, 700, Colors::body, field);
    prefix->move(12, 0);
    prefix->setFixedHeight(44);
    field->setTextMargins(14, 0, 0, 0);
    column->addWidget(UiKit::labelled(QStringLiteral("Monto a Abonar (USD)"), field, card));
    auto *cancel = UiKit::outlinedButton(QStringLiteral("Cancelar"), card);
    cancel->setObjectName(QStringLiteral("abonoCancelar"));
    auto *abonar = UiKit::primaryButton(QStringLiteral("Abonar"), card);
    abonar->setObjectName(QStringLiteral("abonoAbonar"));
    for (QPushButton *b : {cancel, abonar})
        b->setMinimumHeight(42);
    card->addButtonRow({cancel, abonar}, DialogCard::Buttons::fill);

    // The amount is kept beside the dialog: close() carries only an int.
    auto amount = std::make_shared<double>(0.0);
    QPointer<FiadosScreen> self(this);
    const auto submit = [self, card, field, amount] {
        const double typed = NumberText::readAmount(field->text(), 0.0);
        if (typed > 0) {
            *amount = typed;
            DialogHost::close(card, kAbonar);
        } else if (self) {
            self->_showMessage(QStringLiteral("Por favor ingrese un monto válido mayor a 0."), Snackbar::Kind::Warning,
                               kMessageMs);
        }
    };
    card->closesWith(cancel, 0);
    connect(abonar, &QPushButton::clicked, card, submit);
    connect(field, &QLineEdit::returnPressed, card, submit);

    // The amount field has the focus; Enter in it registers the payment.
    auto showing = DialogHost::show(
        card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .confirm = abonar});
    const int result = co_await std::move(showing);
    if (result != kAbonar)
        co_return std::nullopt;
    co_return *amount;
}

QCoro::Task<void> FiadosScreen::_registrarAbonoDialog(ClientDebtProfile profile)
{
    QPointer<FiadosScreen> self(this);
    std::optional<double> amount;
    try {
        auto asking = _askAbono(profile);
        amount = co_await std::move(asking);
    } catch (...) {
        Log::line(QStringLiteral("Error en el diálogo de abono: ") + errorText(std::current_exception()));
    }
    if (!self || !amount || _isBusy)
        co_return;
    _isBusy = true;

    DatabaseService *db = _sales.database;
    AbonoPlan plan = spreadAbono(profile.pendingSales, *amount, DateTime::now());

    auto *progress = new DialogCard(QStringLiteral("abonoProgressDialog"), {.margins = {24, 20, 28, 20}, .spacing = -1});
    auto *progressRow = new QHBoxLayout;
    progressRow->setSpacing(16);
    progress->column()->addLayout(progressRow);
    progressRow->addWidget(new UiKit::Spinner(28, 3, progress));
    progressRow->addWidget(label(QStringLiteral("Registrando abono..."), 15, 600, Colors::heading, progress));
    QPointer<QWidget> progressCard(progress);
    auto showing = DialogHost::show(progress, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = false});

    // Every sale the payment touches is written whole in one transaction: all or none.
    std::optional<QString> failure;
    try {
        auto storing = storeWhole(db, std::move(plan.changed));
        co_await std::move(storing);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!failure && self)
        self->_startSync(QStringLiteral("Error en sync de abono: "));
    if (progressCard)
        DialogHost::close(progressCard, 0);
    co_await std::move(showing);
    if (!self)
        co_return;
    _isBusy = false;
    if (failure) {
        _showMessage(QStringLiteral("Error al registrar abono: ") + *failure, Snackbar::Kind::Error, kMessageMs);
        co_return;
    }
    _showMessage(QStringLiteral("Abono registrado con éxito para ") + profile.name + QStringLiteral("!"),
                 Snackbar::Kind::Success, kSuccessMs);
    _loadData();
    if (plan.rest <= ClientDebtProfile::kTolerance)
        co_return;
    // The change follows once the success message has been seen.
    try {
        auto pausing = _clock.pause(kSuccessMs);
        co_await std::move(pausing);
    } catch (...) {
        Log::line(QStringLiteral("Error en la pausa del vuelto: ") + errorText(std::current_exception()));
    }
    if (self)
        self->_showMessage(QStringLiteral("Vuelto a entregar: $") + money(plan.rest), Snackbar::Kind::Warning,
                           kMessageMs);
}
