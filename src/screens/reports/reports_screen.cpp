/*
 * Shows the sales of a chosen date range with their totals and a fiscal audit of one sale, shows
 * the cash closings with the reconciliation of one, and runs the day's cash closing. Loads are
 * coroutines: _loadData reads sales and closings while the spinner shows, and _readVentas reads
 * only the sales. Each load takes a new _loadGeneration and drops its result if a later read has
 * started, or if the page is gone, which the QPointer checks catch. Results pass through _refilter
 * into the figures, the two ReportRowsModels and the two detail panels, which are rebuilt only
 * when what they would show has changed.
 */
#include "screens/reports/reports_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "models/buyer.h"
#include "screens/common/app_services.h"
#include "screens/reports/dialogs/cierre_caja_dialog.h"
#include "screens/reports/dialogs/range_picker_dialog.h"
#include "screens/reports/report_parts.h"
#include "screens/reports/report_rows.h"
#include "screens/reports/report_rows_model.h"
#include "services/database_service.h"
#include "services/pdf_invoice_service.h"
#include "theme/app_theme.h"
#include "utils/currency_formatter.h"
#include "utils/display_text.h"
#include "utils/identifiers.h"
#include "widgets/figure_card.h"
#include "widgets/loading_stack.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <memory>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;
using B = DatabaseService::Bound;

namespace {
// How long each snackbar from this page stays on screen, in milliseconds.
constexpr int kMessageMs = 4000;

using DisplayText::dayText;
using DisplayText::money;
using ReportTexts::stampText;
using ReportTexts::timeText;

// What a closing confirmed on a page that is gone gets: nothing is stored.
QCoro::Task<bool> notStored() { co_return false; }
} // namespace

using ReportParts::detailFrame;
using ReportParts::detailRow;
using ReportParts::heading;
using ReportParts::listPanel;
using ReportParts::panelCard;
using ReportParts::prompt;
using ReportParts::rowsView;
using ReportParts::showDifference;
using ReportParts::sidedRow;

ReportsScreen::ReportsScreen(ObservableValue<int> &activeIndexNotifier, SalesServices &sales, DesktopServices &desktop,
                             QWidget *parent)
    : ActivatablePage(Page::Reports, &activeIndexNotifier, parent), _sales(sales), _desktop(desktop),
      _db(sales.database)
{
    // The first range comes from the starting filter and today's local date. It is dereferenced
    // unchecked, so forFilter must return a range for that filter.
    _selectedRange = *ReportRange::forFilter(_selectedFilter, localDate(DateTime::now()));
    _buildLayout();
    // A page that is not active yet loads later, on activation.
    if (isActivePage())
        _loadData();
}

ReportsScreen::~ReportsScreen() = default;

// Each activation reads the range's sales and all closings again.
void ReportsScreen::activated() { _loadData(); }

void ReportsScreen::_showMessage(const QString &text)
{
    _desktop.showMessage(this, text, Snackbar::Kind::Info, kMessageMs);
}

// ---- layout ----

void ReportsScreen::_buildLayout()
{
    setStyleSheet(AppTheme::Sheets::reportsPage());
    // The stack's pages cover the page whole and fill their backgrounds: nothing under the page
    // (the window's background) is painted for it, and a repaint of it starts at the page.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The stack shows either the content or its spinner page, and _setLoading switches between
    // them.
    _stack = new LoadingStack(this);
    outer->addWidget(_stack);
    _stack->spinner()->setObjectName(QStringLiteral("reportsSpinner"));
    // The page's background is its stack's pages' own (the content or the spinner's page), which
    // cover it whole: the page under them is never filled only to be painted over.
    _stack->spinnerPage()->setObjectName(QStringLiteral("reportsLoading"));

    auto *content = new QWidget(_stack);
    content->setObjectName(QStringLiteral("reportsContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 24, 28, 20);
    column->setSpacing(14);
    column->addWidget(_buildHeader());

    auto *tabRow = new QHBoxLayout;
    tabRow->setSpacing(4);
    const QStringList tabNames = {QStringLiteral("Ventas y Auditoría"), QStringLiteral("Historial de Cierres Z")};
    for (int i = 0; i < tabNames.size(); ++i) {
        auto *tab = new QPushButton(tabNames[i], content);
        tab->setObjectName(i == 0 ? QStringLiteral("tabVentas") : QStringLiteral("tabCierres"));
        tab->setProperty("reportsTab", true);
        tab->setCheckable(true);
        tab->setCursor(Qt::PointingHandCursor);
        // Each tab's lambda captures its own index, so the click shows the matching page of
        // _tabPages.
        connect(tab, &QPushButton::clicked, this, [this, i] { _showTab(i); });
        _tabs << tab;
        tabRow->addWidget(tab);
    }
    tabRow->addStretch();
    column->addLayout(tabRow);
    _tabPages = new QStackedWidget(content);
    _tabPages->addWidget(_buildVentasTab());
    _tabPages->addWidget(_buildCierresTab());
    column->addWidget(_tabPages, 1);
    _stack->setContent(content);
    // Starts on the sales tab, with the spinner up until the first load completes.
    _showTab(0);
    _setLoading(true);
}

QWidget *ReportsScreen::_buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(QStringLiteral("Reportes y Auditoría Fiscal"), 26, 800, Colors::heading, header));
    titles->addWidget(label(QStringLiteral("Historial de facturación de Forma Libre y conciliación de caja"), 14, 500,
                            Colors::caption, header));
    row->addLayout(titles, 1);
    auto *cierre = UiKit::iconButton(QStringLiteral("Cierre de Caja"), Icons::pointOfSale, Colors::onPrimary,
                                     QStringLiteral("cierreCajaButton"), header);
    auto *sync = UiKit::iconButton(QStringLiteral("Sincronizar Pendientes"), Icons::cloudUpload, Colors::primary,
                                   QStringLiteral("syncButton"), header);
    connect(cierre, &QPushButton::clicked, this, [this] { _showCierreCajaDialog(); });
    connect(sync, &QPushButton::clicked, this, [this] { _syncPendientes(); });
    row->addWidget(cierre);
    row->addSpacing(8);
    row->addWidget(sync);
    return header;
}

FigureCard *ReportsScreen::_buildKpiCard(const QString &title, const QString &objectName, char16_t icon, QRgb color)
{
    auto *card = new FigureCard(title, icon, color,
                                {.margins = {16, 14, 14, 14},
                                 .title = {12, 600, Colors::caption},
                                 .value = {20, 800, Colors::heading},
                                 .subtitle = {11, 500, Colors::hint},
                                 .badgeShape = UiKit::IconBadge::Shape::roundedSquare},
                                this);
    card->setProperty("reportsCard", true);
    card->valueLabel()->setObjectName(objectName);
    // The value label is named after `objectName` and the subtitle label after it with "Sub", for
    // example "kpiTotalBs" and "kpiTotalBsSub".
    card->subtitleLabel()->setObjectName(objectName + QStringLiteral("Sub"));
    return card;
}

QWidget *ReportsScreen::_buildVentasTab()
{
    auto *tab = new QWidget(this);
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(14);

    auto *filters = new QHBoxLayout;
    filters->setSpacing(8);
    const QStringList names = {QStringLiteral("Hoy"), QStringLiteral("Esta Semana"), QStringLiteral("Este Mes"),
                               QStringLiteral("Personalizado")};
    for (const QString &name : names) {
        auto *chip = new QPushButton(name, tab);
        // Spaces are removed from the name, so "Esta Semana" becomes "chipEstaSemana".
        chip->setObjectName(QStringLiteral("chip") + QString(name).remove(QLatin1Char(' ')));
        chip->setProperty("reportsChip", true);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        if (name == QLatin1String("Personalizado")) {
            chip->setIcon(QIcon(UiKit::icon(Icons::calendarToday, Colors::body, 16, tab)));
            chip->setIconSize(QSize(16, 16));
        }
        // A click toggles a checkable chip. The lambda first puts every chip back to the current
        // filter, and _redrawVentas later checks the new one once the filter really changes, so a
        // cancelled or failed choice leaves the chips as they were. _selectFilter is started here,
        // not awaited.
        connect(chip, &QPushButton::clicked, this, [this, name] {
            for (QPushButton *c : _chips)
                c->setChecked(c->text() == _selectedFilter);
            _selectFilter(name);
        });
        _chips << chip;
        filters->addWidget(chip);
    }
    filters->addStretch();
    _rangeLabel = label(QString(), 13, 600, Colors::body, tab);
    _rangeLabel->setObjectName(QStringLiteral("rangeLabel"));
    filters->addWidget(_rangeLabel);
    column->addLayout(filters);

    auto *kpis = new QHBoxLayout;
    kpis->setSpacing(14);
    _kpiTotal = _buildKpiCard(QStringLiteral("Total Facturado (Bs)"), QStringLiteral("kpiTotalBs"), Icons::money,
                              Colors::primary);
    kpis->addWidget(_kpiTotal);
    _kpiEfectivo = _buildKpiCard(QStringLiteral("Caja Efectivo USD"), QStringLiteral("kpiEfectivo"), Icons::payments,
                                 Colors::success);
    kpis->addWidget(_kpiEfectivo);
    _kpiEfectivo->setSubtitle(QStringLiteral("Total en divisas físicas"));
    _kpiPagoMovil = _buildKpiCard(QStringLiteral("Caja Pago Móvil"), QStringLiteral("kpiPagoMovil"),
                                  Icons::phoneAndroid, Colors::orange);
    kpis->addWidget(_kpiPagoMovil);
    _kpiPagoMovil->setSubtitle(QStringLiteral("Total recibido en bolívares"));
    _kpiFacturas = _buildKpiCard(QStringLiteral("Facturas Emitidas"), QStringLiteral("kpiFacturas"), Icons::receipt,
                                 Colors::primaryDeep);
    kpis->addWidget(_kpiFacturas);
    _kpiFacturas->setSubtitle(QStringLiteral("Ventas locales registradas"));
    column->addLayout(kpis);

    auto *panels = new QHBoxLayout;
    panels->setSpacing(14);
    _ventasModel = new ReportRowsModel(this);
    _ventasList = rowsView(_ventasModel, Icons::receipt, QStringLiteral("ventasList"), tab);
    connect(_ventasList, &QListView::clicked, this, [this](const QModelIndex &i) { _selectVentaRow(i.row()); });
    // The list panel takes 5 parts of the width against the detail card's 4.
    panels->addWidget(listPanel(QStringLiteral("Registro de Transacciones"), _ventasList, &_ventasEmpty,
                                QStringLiteral("No hay ventas en este rango de fechas."), tab),
                      5);
    QFrame *detail = panelCard(tab);
    detail->setObjectName(QStringLiteral("auditCard"));
    // Each redraw of the audit panel deletes the old panel and adds a new one to this layout.
    _auditHost = new QVBoxLayout(detail);
    _auditHost->setContentsMargins(0, 0, 0, 0);
    panels->addWidget(detail, 4);
    column->addLayout(panels, 1);
    return tab;
}

QWidget *ReportsScreen::_buildCierresTab()
{
    auto *tab = new QWidget(this);
    auto *panels = new QHBoxLayout(tab);
    panels->setContentsMargins(0, 6, 0, 0);
    panels->setSpacing(14);
    _cierresModel = new ReportRowsModel(this);
    _cierresList = rowsView(_cierresModel, Icons::inventory, QStringLiteral("cierresList"), tab);
    connect(_cierresList, &QListView::clicked, this, [this](const QModelIndex &i) { _selectCierreRow(i.row()); });
    panels->addWidget(listPanel(QStringLiteral("Historial de Arqueos y Cierres Z"), _cierresList, &_cierresEmpty,
                                QStringLiteral("No hay cierres de caja registrados todavía."), tab),
                      5);
    QFrame *detail = panelCard(tab);
    detail->setObjectName(QStringLiteral("cierreCard"));
    _cierreHost = new QVBoxLayout(detail);
    _cierreHost->setContentsMargins(0, 0, 0, 0);
    panels->addWidget(detail, 4);
    return tab;
}

void ReportsScreen::_showTab(int index)
{
    for (int i = 0; i < _tabs.size(); ++i)
        _tabs[i]->setChecked(i == index);
    _tabPages->setCurrentIndex(index);
}

void ReportsScreen::_setLoading(bool loading)
{
    _isLoading = loading;
    _stack->setLoading(loading);
}

// ---- loads and figures ----

QCoro::Task<void> ReportsScreen::_loadData()
{
    // The database, range and generation are copied before the first suspension. The page may
    // change them, or be destroyed, while the reads run.
    QPointer<ReportsScreen> self(this);
    DatabaseService *db = _db;
    const ReportRange range = _selectedRange;
    // A newer load or read takes a higher number. If a load takes 3 and the user then picks a
    // filter, _readVentas takes 4, and the load's result is dropped when it arrives.
    const int generation = ++_loadGeneration;
    _setLoading(true);
    VentaListing ventas;
    std::vector<CierreCaja> cierres;
    try {
        if (!db)
            throw StateError(QStringLiteral("no store is open"));
        // The range includes its start and excludes its end. Sales are read first, then the
        // closings.
        auto readingVentas = db->getVentaListingBetween(range.from(), B::Included, range.until(), B::Excluded);
        ventas = co_await std::move(readingVentas);
        auto readingCierres = db->getAllCierreCajas();
        cierres = co_await std::move(readingCierres);
    } catch (...) {
        // The progress indicator stays until a later load completes.
        Log::line(QStringLiteral("Error al cargar los reportes: ") + errorText(std::current_exception()));
        co_return;
    }
    // Members are read only once `self` shows the page still exists.
    if (!self || generation != self->_loadGeneration)
        co_return;
    _filteredVentas = std::move(ventas);
    _cierres = std::move(cierres);
    // _refilter runs before the spinner is hidden, so the content appears already filled.
    _refilter();
    _setLoading(false);
    // Counts successful loads only; _confirmCierre compares it to learn whether its reload
    // succeeded.
    ++_loadCount;
}

// Reads only the sales, without the spinner. A failure is shown as an error snackbar as well as
// logged, and the lists stay as they were.
QCoro::Task<void> ReportsScreen::_readVentas()
{
    QPointer<ReportsScreen> self(this);
    DatabaseService *db = _db;
    const ReportRange range = _selectedRange;
    const int generation = ++_loadGeneration;
    VentaListing ventas;
    try {
        if (!db)
            throw StateError(QStringLiteral("no store is open"));
        auto reading = db->getVentaListingBetween(range.from(), B::Included, range.until(), B::Excluded);
        ventas = co_await std::move(reading);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        Log::line(QStringLiteral("Error al cargar las ventas: ") + text);
        if (self)
            self->_desktop.showMessage(self, QStringLiteral("Error al cargar las ventas: ") + text,
                                       Snackbar::Kind::Error, kMessageMs);
        co_return;
    }
    if (!self || generation != self->_loadGeneration)
        co_return;
    _filteredVentas = std::move(ventas);
    _refilter();
}

void ReportsScreen::_refilter()
{
    // The figures are recomputed from the new listing, and the first sale and the first closing
    // become the selected ones.
    _figures = ReportFigures::of(_filteredVentas);
    _selectedVenta = _filteredVentas.empty() ? std::nullopt : std::optional<Venta>(_filteredVentas.venta(0));
    _linesReadFor.clear(); // read again: the sale may have changed since
    _selectedCierre = _cierres.empty() ? std::nullopt : std::optional<CierreCaja>(_cierres.front());
    _redrawVentas();
    _redrawCierres();
}

// The filter is taken by value, so the coroutine keeps its own copy across its suspensions.
QCoro::Task<void> ReportsScreen::_selectFilter(QString filter)
{
    // A tap on the chip already selected does nothing, "Personalizado" included.
    if (filter == _selectedFilter)
        co_return;
    // "Personalizado" is not made the filter here; _selectCustomDateRange does that only once a
    // range is picked.
    if (filter == QLatin1String("Personalizado")) {
        auto picking = _selectCustomDateRange();
        co_await std::move(picking);
        co_return;
    }
    const std::optional<ReportRange> range = ReportRange::forFilter(filter, localDate(DateTime::now()));
    // A filter with no range changes nothing.
    if (!range)
        co_return;
    _selectedFilter = filter;
    _selectedRange = *range;
    auto reading = _readVentas();
    co_await std::move(reading);
}

QCoro::Task<void> ReportsScreen::_selectCustomDateRange()
{
    QPointer<ReportsScreen> self(this);
    const QDate today = localDate(DateTime::now());
    std::optional<ReportRange> picked;
    try {
        // The picker starts from the current range and offers the dates selectable from today. If
        // the picker throws, `picked` stays empty and is handled like a cancel.
        auto picking = pickRange(ReportRange::pickerStart(_selectedRange, today), ReportRange::selectable(today));
        picked = co_await std::move(picking);
    } catch (...) {
        Log::line(QStringLiteral("Error en el selector de fechas: ") + errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    if (!picked) {
        _redrawVentas(); // the chips as they were
        co_return;
    }
    _selectedFilter = QStringLiteral("Personalizado");
    _selectedRange = *picked;
    auto reading = _readVentas();
    co_await std::move(reading);
}

void ReportsScreen::_selectVentaRow(int row)
{
    // Clicks outside the listing are ignored.
    if (row < 0 || row >= static_cast<int>(_filteredVentas.size()))
        return;
    _selectedVenta = _filteredVentas.venta(static_cast<size_t>(row));
    // Cleared so that the audit panel reads the whole newly selected sale.
    _linesReadFor.clear();
    // Repaints only the old and new selected rows instead of resetting the list.
    _ventasModel->setSelected(row);
    _redrawAuditPanel();
}

void ReportsScreen::_selectCierreRow(int row)
{
    if (row < 0 || row >= static_cast<int>(_cierres.size()))
        return;
    _selectedCierre = _cierres[static_cast<size_t>(row)];
    _cierresModel->setSelected(row);
    _redrawCierrePanel();
}

// ---- the sales tab ----

void ReportsScreen::_redrawVentas()
{
    // Checks only the chip whose text is the current filter, which also restores the chips after a
    // click that changed nothing.
    for (QPushButton *chip : _chips)
        chip->setChecked(chip->text() == _selectedFilter);
    _rangeLabel->setText(QStringLiteral("Rango: ") + _selectedRange.text());
    _kpiTotal->setValue(QStringLiteral("Bs. ") + money(_figures.totalBs));
    _kpiTotal->setSubtitle(QStringLiteral("Ref. $") + money(_figures.totalUsd));
    _kpiEfectivo->setValue(QStringLiteral("$") + money(_figures.totalEfectivoUsd));
    _kpiPagoMovil->setValue(QStringLiteral("Bs. ") + money(_figures.totalPagoMovilBs));
    _kpiFacturas->setValue(QString::number(_figures.facturasEmitidas));

    // Finds the selected sale in the new listing by id, stopping at the first match. It stays -1
    // when the sale is not in the range, and no row is highlighted.
    int selected = -1;
    if (_selectedVenta) {
        const QByteArray id = _selectedVenta->id.toUtf8();
        for (size_t i = 0; i < _filteredVentas.size() && selected < 0; ++i)
            if (_filteredVentas.idIs(i, id))
                selected = static_cast<int>(i);
    }
    // A row's sale is made when the list paints the row.
    _ventasModel->setRows(
        static_cast<int>(_filteredVentas.size()),
        [this](int i) { return ReportRow::ofVenta(_filteredVentas.venta(static_cast<size_t>(i))); }, selected);
    // The list and the empty text swap, so exactly one of them fills the panel.
    _ventasList->setVisible(!_filteredVentas.empty());
    _ventasEmpty->setVisible(_filteredVentas.empty());
    _redrawAuditPanel();
}

QCoro::Task<void> ReportsScreen::_readAuditedLines()
{
    // The list holds the sales without their lines; the audited one is read whole.
    QPointer<ReportsScreen> self(this);
    // The id is copied before the read, so the result can be checked against the selection once
    // the read returns.
    const QString id = _selectedVenta->id;
    std::optional<Venta> whole;
    try {
        if (_db) {
            auto reading = _db->getVentaById(id);
            whole = co_await std::move(reading);
        }
    } catch (...) {
        Log::line(QStringLiteral("Error al leer la venta: ") + errorText(std::current_exception()));
    }
    // The result is dropped if the page is gone or another sale has been selected since.
    if (!self || !_selectedVenta || _selectedVenta->id != id)
        co_return;
    // If the read fails or finds nothing, the listing's copy of the sale stays, and the detail
    // shows that no product lines are available.
    if (whole)
        _selectedVenta = std::move(*whole);
    // Marking the sale as read even after a failure keeps the redraw below from starting another
    // read, and another after that.
    _linesReadFor = id;
    _redrawAuditPanel();
}

void ReportsScreen::_redrawAuditPanel()
{
    // The read is started without being awaited. _readAuditedLines calls back here when it
    // completes, and the panel is built then.
    if (_selectedVenta && _linesReadFor != _selectedVenta->id) {
        _readAuditedLines();
        return;
    }
    // The split the receipt prints: the shop's IVA rate and mode, exempt lines apart.
    PdfReceiptSettings settings;
    if (_selectedVenta) {
        try {
            settings = PdfInvoiceService::readReceiptSettings();
        } catch (...) {
            Log::line(QStringLiteral("Error al leer la configuración del IVA: ") + errorText(std::current_exception()));
        }
    }
    // A new list (another range, a reload) mostly audits the same sale as before, read again
    // unchanged: the panel shown already says all of it.
    AuditShown shown{_selectedVenta, settings.iva, settings.modoIva};
    if (_auditPanel && _auditShown == shown)
        return;
    _auditShown = std::move(shown);
    // Deleting the old panel also takes it out of _auditHost. The new one is created without a
    // parent, and adding it to the layout parents it to the audit card.
    delete _auditPanel;
    _auditPanel = new QWidget;
    _auditPanel->setObjectName(QStringLiteral("auditPanel"));
    _auditHost->addWidget(_auditPanel);
    if (!_selectedVenta) {
        auto *column = new QVBoxLayout(_auditPanel);
        column->addWidget(prompt(Icons::receipt, QStringLiteral("Seleccione una venta"),
                                 QStringLiteral("para auditar fiscalmente"), _auditPanel));
        return;
    }
    // A copy, so both print buttons reprint this sale even after the selection has moved on.
    const Venta v = *_selectedVenta;
    QPushButton *iconButton = nullptr;
    QPushButton *fullButton = nullptr;
    QVBoxLayout *rows =
        detailFrame(_auditPanel, QStringLiteral("Auditoría Fiscal"), QStringLiteral("Reimprimir factura"),
                    QStringLiteral("auditRows"), &iconButton, &fullButton, QStringLiteral("Reimprimir Factura Fiscal"));
    QWidget *host = rows->parentWidget();
    for (QPushButton *b : {iconButton, fullButton})
        connect(b, &QPushButton::clicked, this, [this, v] { _reimprimirFactura(v); });

    // A sale without an invoice shows "N/A" both as its number and as its control number;
    // otherwise the control number is the invoice text with "00-" in front.
    const QString numero = v.nroFactura ? Identifiers::invoiceNumberText(*v.nroFactura) : QStringLiteral("N/A");
    rows->addWidget(detailRow(QStringLiteral("N° Factura:"), numero, QStringLiteral("auditFactura"), host));
    rows->addWidget(detailRow(QStringLiteral("N° Control:"), v.nroFactura ? QStringLiteral("00-") + numero : numero,
                              QStringLiteral("auditControl"), host));
    rows->addWidget(detailRow(QStringLiteral("Cliente:"), Buyer::nameOf(v), QStringLiteral("auditCliente"), host));
    rows->addWidget(detailRow(QStringLiteral("RIF / C.I.:"), Buyer::rifOf(v), QStringLiteral("auditRif"), host));
    rows->addWidget(detailRow(QStringLiteral("Fecha:"), stampText(v.fechaVenta), QStringLiteral("auditFecha"), host));
    rows->addWidget(detailRow(QStringLiteral("Tasa de Cambio:"),
                              QStringLiteral("Bs. ") + CurrencyFormatter::toTasa(v.tasaBcvUsada),
                              QStringLiteral("auditTasa"), host));

    const SaleAudit audit = SaleAudit::of(v, settings.iva, settings.modoIva);
    // Item prices are in dollars and are turned into bolívares at the sale's own rate, so a unit
    // price of 2.5 at a rate of 40 shows as 100.
    const double rate = v.tasaBcvUsada;

    heading(rows, QStringLiteral("Detalle de Productos:"), host);
    // A sale with no items gets a note in place of its product lines.
    if (audit.items.isEmpty()) {
        auto *note = new QWidget(host);
        auto *line = new QHBoxLayout(note);
        line->setContentsMargins(0, 4, 0, 4);
        line->addWidget(UiKit::iconLabel(Icons::info, 16, Colors::hint, note));
        auto *text =
            label(QStringLiteral("Detalle de productos no disponible para esta venta."), 12, 500, Colors::hint, note);
        text->setObjectName(QStringLiteral("auditNoLines"));
        text->setWordWrap(true);
        line->addWidget(text, 1);
        rows->addWidget(note);
    }
    // Lines are named auditLine0, auditLine1 and so on, in item order.
    int n = 0;
    for (const PdfItem &item : audit.items) {
        sidedRow(rows,
                 item.nombre + QStringLiteral(" x") + QString::number(item.cantidad) + QStringLiteral(" (Bs. ") +
                     money(item.precioUnitario * rate) + QLatin1Char(')'),
                 QStringLiteral("Bs. ") + money(item.subtotal * rate), QStringLiteral("auditLine%1").arg(n++), false,
                 host, 12);
    }

    rows->addSpacing(6);
    rows->addWidget(UiKit::divider(host));
    // The shop's IVA rate, formatted by money() and followed by a percent sign, appears in both
    // the base and the tax captions.
    const QString ratePct = money(settings.iva) + QLatin1Char('%');
    // The exempt amount is shown only when there is one.
    if (audit.tax.exento > 0)
        sidedRow(rows, QStringLiteral("Monto Exento:"), QStringLiteral("Bs. ") + money(audit.tax.exento),
                 QStringLiteral("auditExento"), false, host);
    // The base shown is audit.tax.base with the exempt amount taken off.
    sidedRow(rows, QStringLiteral("Base Imponible (BI ") + ratePct + QStringLiteral("):"),
             QStringLiteral("Bs. ") + money(audit.tax.base - audit.tax.exento), QStringLiteral("auditBase"), false,
             host);
    sidedRow(rows, QStringLiteral("IVA G (") + ratePct + QStringLiteral("):"),
             QStringLiteral("Bs. ") + money(audit.tax.iva), QStringLiteral("auditIva"), false, host);
    // The commission surcharge is shown only when it is positive.
    if (audit.recargoBs > 0)
        sidedRow(rows, QStringLiteral("Recargo por Comisión:"), QStringLiteral("Bs. ") + money(audit.recargoBs),
                 QStringLiteral("auditRecargo"), false, host);
    sidedRow(rows, QStringLiteral("Total Factura:"), QStringLiteral("Bs. ") + money(audit.totalBs),
             QStringLiteral("auditTotal"), true, host);
    sidedRow(rows, QStringLiteral("Total Ref. USD:"), QStringLiteral("$") + money(v.totalDolar),
             QStringLiteral("auditTotalUsd"), false, host);

    heading(rows, QStringLiteral("Conciliación de Pagos:"), host);
    sidedRow(rows, QStringLiteral("Efectivo USD:"), QStringLiteral("$") + money(v.pagoEfectivoDolar),
             QStringLiteral("auditEfectivo"), false, host);
    sidedRow(rows, QStringLiteral("Pago Móvil Bs:"), QStringLiteral("Bs. ") + money(v.pagoMobileBs),
             QStringLiteral("auditPagoMovil"), false, host);
    sidedRow(rows, QStringLiteral("Vuelto Bs:"), QStringLiteral("Bs. ") + money(v.vueltoBs),
             QStringLiteral("auditVuelto"), false, host);
    rows->addStretch();
}

QCoro::Task<void> ReportsScreen::_reimprimirFactura(Venta venta)
{
    // The items, number, name and RIF are all taken from the sale before it is moved into the
    // print call.
    const QList<PdfItem> items = SaleAudit::parseVentaItems(venta);
    const int64_t numero = SaleTexts::reprintNumber(venta);
    _showMessage(QStringLiteral("Generando ticket de Factura N° ") + Identifiers::invoiceNumberText(numero) +
                 QStringLiteral("..."));
    const QString name = Buyer::nameOf(venta);
    const QString rif = Buyer::rifOf(venta);
    try {
        auto printing = PdfInvoiceService::imprimirYGenerarPdf(std::move(venta), items, numero, name, rif);
        co_await std::move(printing);
    } catch (...) {
        Log::line(QStringLiteral("Error al imprimir PDF: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<void> ReportsScreen::_syncPendientes()
{
    QPointer<ReportsScreen> self(this);
    _showMessage(QStringLiteral("Sincronizando ventas pendientes..."));
    try {
        auto syncing = _sales.syncPendingVentas();
        co_await std::move(syncing);
    } catch (...) {
        Log::line(QStringLiteral("Error al sincronizar: ") + errorText(std::current_exception()));
    }
    // The page reloads whether or not the sync succeeded, but only if the page still exists.
    if (!self)
        co_return;
    auto loading = _loadData();
    co_await std::move(loading);
}

// ---- the closings tab ----

void ReportsScreen::_redrawCierres()
{
    // Finds the selected closing in the new list by localId, stopping at the first match; -1 if it
    // is no longer listed.
    int selected = -1;
    if (_selectedCierre)
        for (size_t i = 0; i < _cierres.size() && selected < 0; ++i)
            if (_cierres[i].localId == _selectedCierre->localId)
                selected = static_cast<int>(i);
    _cierresModel->setRows(
        static_cast<int>(_cierres.size()),
        [this](int i) { return ReportRow::ofCierre(_cierres[static_cast<size_t>(i)]); }, selected);
    _cierresList->setVisible(!_cierres.empty());
    _cierresEmpty->setVisible(_cierres.empty());
    _redrawCierrePanel();
}

void ReportsScreen::_redrawCierrePanel()
{
    // A reload or another range mostly shows the same closing again: the panel already says it.
    if (_cierrePanel && _cierreShown == _selectedCierre)
        return;
    _cierreShown = _selectedCierre;
    // Deleting the old panel takes it out of _cierreHost, and adding the new one to that layout
    // parents it to the closing card.
    delete _cierrePanel;
    _cierrePanel = new QWidget;
    _cierrePanel->setObjectName(QStringLiteral("cierrePanel"));
    _cierreHost->addWidget(_cierrePanel);
    if (!_selectedCierre) {
        auto *column = new QVBoxLayout(_cierrePanel);
        column->addWidget(prompt(Icons::inventory, QStringLiteral("Seleccione un cierre"),
                                 QStringLiteral("para ver el arqueo detallado"), _cierrePanel));
        return;
    }
    // A copy, so the print buttons reprint this closing even after the selection changes.
    const CierreCaja c = *_selectedCierre;
    QPushButton *iconButton = nullptr;
    QPushButton *fullButton = nullptr;
    QVBoxLayout *rows =
        detailFrame(_cierrePanel, QStringLiteral("Arqueo de Caja"), QStringLiteral("Reimprimir Reporte Z"),
                    QStringLiteral("cierreRows"), &iconButton, &fullButton, QStringLiteral("Reimprimir Reporte Z"));
    QWidget *host = rows->parentWidget();
    for (QPushButton *b : {iconButton, fullButton})
        connect(b, &QPushButton::clicked, this, [this, c] { _reimprimirCierre(c); });

    const QString usd = QStringLiteral("$");
    const QString bs = QStringLiteral("Bs. ");
    rows->addWidget(detailRow(QStringLiteral("Fecha Cierre:"),
                              dayText(c.fechaCierre) + QLatin1Char(' ') + timeText(c.fechaCierre),
                              QStringLiteral("cierreFecha"), host));
    rows->addWidget(detailRow(QStringLiteral("Factura Inicial:"), Identifiers::invoiceNumberText(c.facturaInicial),
                              QStringLiteral("cierreFacturaInicial"), host));
    rows->addWidget(detailRow(QStringLiteral("Factura Final:"), Identifiers::invoiceNumberText(c.facturaFinal),
                              QStringLiteral("cierreFacturaFinal"), host));
    rows->addWidget(detailRow(QStringLiteral("Total Vendido:"), usd + money(c.totalVendidoUsd),
                              QStringLiteral("cierreTotalVendido"), host));

    // If either fund is positive, the cash section's expected caption says it includes the fund.
    const bool fondos = c.fondoEfectivoUsd > 0 || c.fondoEfectivoBs > 0;
    // The funds section appears only when a fund or the change given is positive, and each of its
    // rows only when its own amount is.
    if (fondos || c.totalVueltoBs > 0) {
        heading(rows, QStringLiteral("FONDOS Y VUELTOS DE CAJA:"), host)->setObjectName(QStringLiteral("cierreFondos"));
        if (c.fondoEfectivoUsd > 0)
            sidedRow(rows, QStringLiteral("Fondo Inicial USD:"), usd + money(c.fondoEfectivoUsd),
                     QStringLiteral("cierreFondoUsd"), false, host);
        if (c.fondoEfectivoBs > 0)
            sidedRow(rows, QStringLiteral("Fondo Inicial Bs:"), bs + money(c.fondoEfectivoBs),
                     QStringLiteral("cierreFondoBs"), false, host);
        if (c.totalVueltoBs > 0)
            sidedRow(rows, QStringLiteral("Vuelto en Bs. Entregado:"), bs + money(c.totalVueltoBs),
                     QStringLiteral("cierreVuelto"), false, host);
    }
    // Adds a bold row with no value and lets showDifference fill it with the
    // counted-minus-expected difference, its mark and its tone colour.
    const auto difference = [&](const QString &text, double counted, double expected, const QString &mark,
                                const QString &name) {
        showDifference(sidedRow(rows, text, QString(), name, true, host), CashDifference::of(counted, expected), mark);
    };
    heading(rows, QStringLiteral("CONCILIACIÓN EN EFECTIVO (USD):"), host);
    sidedRow(rows, fondos ? QStringLiteral("Esperado (Fondo + Recibido):") : QStringLiteral("Esperado en Caja:"),
             usd + money(c.esperadoEfectivoUsd), QStringLiteral("cierreEsperadoUsd"), false, host);
    sidedRow(rows, QStringLiteral("Contado Real:"), usd + money(c.realEfectivoUsd), QStringLiteral("cierreRealUsd"),
             false, host);
    difference(QStringLiteral("Diferencia Efectivo:"), c.realEfectivoUsd, c.esperadoEfectivoUsd, usd,
               QStringLiteral("cierreDiferenciaUsd"));
    // The cash section in bolívares appears only when its expected or counted amount is positive.
    if (c.esperadoEfectivoBs > 0 || c.realEfectivoBs > 0) {
        heading(rows, QStringLiteral("CONCILIACIÓN EN EFECTIVO (BS):"), host)
            ->setObjectName(QStringLiteral("cierreCajaBs"));
        sidedRow(rows, QStringLiteral("Esperado (Fondo - Vuelto):"), bs + money(c.esperadoEfectivoBs),
                 QStringLiteral("cierreEsperadoBs"), false, host);
        sidedRow(rows, QStringLiteral("Contado Real:"), bs + money(c.realEfectivoBs), QStringLiteral("cierreRealBs"),
                 false, host);
        difference(QStringLiteral("Diferencia Bs Caja:"), c.realEfectivoBs, c.esperadoEfectivoBs, bs,
                   QStringLiteral("cierreDiferenciaBs"));
    }
    heading(rows, QStringLiteral("CONCILIACIÓN EN PAGO MÓVIL (BANCO):"), host);
    sidedRow(rows, QStringLiteral("Esperado en Banco:"), bs + money(c.esperadoPagoMovilBs),
             QStringLiteral("cierreEsperadoBanco"), false, host);
    sidedRow(rows, QStringLiteral("Ingresado Real:"), bs + money(c.realPagoMovilBs), QStringLiteral("cierreRealBanco"),
             false, host);
    difference(QStringLiteral("Diferencia Banco:"), c.realPagoMovilBs, c.esperadoPagoMovilBs, bs,
               QStringLiteral("cierreDiferenciaBanco"));
    // Notes appear only when present and not empty. They are shown as plain text in italics so
    // that their characters are not read as markup.
    if (c.observaciones && !c.observaciones->isEmpty()) {
        heading(rows, QStringLiteral("OBSERVACIONES:"), host);
        auto *text = label(*c.observaciones, 13, 400, Colors::body, host);
        text->setObjectName(QStringLiteral("cierreObservaciones"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        QFont italic = text->font();
        italic.setItalic(true);
        text->setFont(italic);
        rows->addWidget(text);
    }
    rows->addStretch();
}

QCoro::Task<void> ReportsScreen::_reimprimirCierre(CierreCaja cierre)
{
    // A failed print is only logged; the snackbar shown here is the only feedback.
    _showMessage(QStringLiteral("Reimprimiendo Cierre Z del ") + dayText(cierre.fechaCierre) + QStringLiteral("..."));
    try {
        auto printing = PdfInvoiceService::imprimirCierreCaja(std::move(cierre));
        co_await std::move(printing);
    } catch (...) {
        Log::line(QStringLiteral("Error al imprimir PDF de Cierre: ") + errorText(std::current_exception()));
    }
}

// ---- the cash closing ----

QCoro::Task<void> ReportsScreen::_showCierreCajaDialog()
{
    QPointer<ReportsScreen> self(this);
    // Today is the local date when the dialog is opened, and the closing covers that one day.
    const DateTime opened = DateTime::now();
    const QDate today = localDate(opened);
    const ReportRange day{today, today};
    // The day's sales as stored now, whatever the page last loaded.
    std::vector<Venta> ventas;
    try {
        if (!_db)
            throw StateError(QStringLiteral("no store is open"));
        // Reads the database again instead of using the listing, which may hold another range or
        // be out of date.
        auto reading = _db->getVentasBetween(day.from(), B::Included, day.until(), B::Excluded);
        ventas = co_await std::move(reading);
    } catch (...) {
        const QString text = QStringLiteral("Error al leer las ventas del día: ") + errorText(std::current_exception());
        Log::line(text);
        if (self)
            self->_desktop.showMessage(self, text, Snackbar::Kind::Error, kMessageMs);
        co_return;
    }
    if (!self)
        co_return;
    auto showing =
        showCierreCaja(today, CierreExpected::of(ventas), [self](CierreCaja cierre, std::function<bool()> closeIfOpen) {
            if (!self)
                return notStored();
            // The returned task tells the dialog whether the closing was stored.
            return self->_confirmCierre(std::move(cierre), std::move(closeIfOpen));
        });
    co_await std::move(showing);
}

QCoro::Task<bool> ReportsScreen::_confirmCierre(CierreCaja cierre, std::function<bool()> closeIfOpen)
{
    QPointer<ReportsScreen> self(this);
    // The services are copied to a pointer before the first suspension, so messages reach them
    // without reading a member of a page that may be gone.
    DesktopServices *desktop = &_desktop;
    try {
        auto saving = _db->saveCierreCaja(cierre);
        co_await std::move(saving);
    } catch (...) {
        const QString text = QStringLiteral("Error al guardar el cierre: ") + errorText(std::current_exception());
        Log::line(text);
        if (self)
            desktop->showMessage(self, text, Snackbar::Kind::Error, kMessageMs);
        // Nothing was stored, so returning false lets the dialog confirm again.
        co_return false;
    }
    // Stored: from here on nothing may let the same closing be stored again.
    try {
        auto printing = PdfInvoiceService::imprimirCierreCaja(cierre);
        co_await std::move(printing);
    } catch (...) {
        // A print failure is only logged; the closing is already stored.
        Log::line(QStringLiteral("Error al imprimir PDF de Cierre: ") + errorText(std::current_exception()));
    }
    // The page is gone, but the closing is stored, so the dialog is still told true.
    if (!self)
        co_return true;
    const int loadsBefore = _loadCount;
    auto loading = _loadData();
    co_await std::move(loading);
    if (!self)
        co_return true;
    // The counter rises only when a load completes and is kept; a failed load, or one superseded
    // by a newer read, leaves it unchanged.
    const bool reloaded = _loadCount > loadsBefore;
    // The success message is shown only if the dialog was still open and has just been closed.
    if (closeIfOpen())
        desktop->showMessage(self, QStringLiteral("🎉 Cierre de Caja guardado e impreso con éxito."),
                             Snackbar::Kind::Success, kMessageMs);
    // Warns that the history may lack the new closing while still reporting it as stored.
    if (!reloaded) {
        Log::line(QStringLiteral("Cierre guardado; no se pudo recargar el historial."));
        desktop->showMessage(self, QStringLiteral("Cierre guardado. No se pudo recargar el historial de cierres."),
                             Snackbar::Kind::Warning, kMessageMs);
    }
    co_return true;
}
