/*
 * Shows the stored clients beside the selected client's card and purchase history, and runs the
 * register, edit and delete dialogs and the reprint of a past invoice. DirectoryRecords holds the
 * loaded list and its search. The list pane reports queries and clicked rows, and a clicked row
 * selects a client whose sales are read through _ventasByRif. The _selection counter ties each
 * history answer to the click that asked for it. Saves and deletions go through DirectoryUi
 * helpers and end by reloading the list. Each redraw rebuilds the detail widgets from scratch.
 */
#include "screens/directory/clients_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "models/buyer.h"
#include "screens/common/app_services.h"
#include "screens/directory/client_history.h"
#include "screens/directory/detail_card.h"
#include "screens/directory/dialogs/confirm_deletion_dialog.h"
#include "screens/directory/dialogs/form_dialog.h"
#include "screens/directory/dialogs/invoice_dialog.h"
#include "screens/directory/directory_list_pane.h"
#include "screens/directory/directory_search.h"
#include "services/database_service.h"
#include "services/pdf_invoice_service.h"
#include "theme/app_theme.h"
#include "utils/currency_formatter.h"
#include "utils/identifiers.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;
using UiKit::label;

namespace {
// How long every message on this page stays up, in milliseconds.
constexpr int kToastMs = 3000;

// An empty form field becomes an absent optional, so an edit that clears the phone removes it
// instead of storing an empty text.
std::optional<QString> unlessEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A label that lets clicks through to the row button it sits on.
QLabel *rowLabel(const QString &text, int size, int weight, QRgb color, const char *name, QWidget *parent)
{
    QLabel *l = label(text, size, weight, color, parent);
    l->setObjectName(QLatin1String(name));
    // Without this the label would take the press, and the row's clicked signal would not fire
    // when its text is clicked.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}
} // namespace

// The records key clients by cedulaRif; _redrawList uses the same key to mark the selected row.
ClientsScreen::ClientsScreen(ObservableValue<int> &activeIndexNotifier, SalesServices &sales, DesktopServices &desktop,
                             QWidget *parent)
    : ActivatablePage(Page::Clients, &activeIndexNotifier, parent), _desktop(desktop), _db(sales.database),
      _records([](const Cliente &c) { return c.cedulaRif; }, DirectorySearch::filterClientes)
{
    setObjectName(QStringLiteral("clientsScreen"));
    // The default history read captures only the database pointer; setVentasByRif can replace it.
    DatabaseService *db = _db;
    _ventasByRif = [db](QString cedulaRif) { return db->getVentasByClienteRif(std::move(cedulaRif)); };

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    _listPane = new DirectoryListPane(
        QStringLiteral("clients"),
        {.title = QStringLiteral("Clientes Registrados"),
         .searchHint = QStringLiteral("Buscar por nombre o cédula/RIF..."),
         .emptyStored = QStringLiteral("No hay clientes registrados"),
         .emptyIcon = Icons::people},
        [this](const QString &q) { _applySearch(q); }, this);
    row->addWidget(_listPane, 4);
    _detail = new QWidget(this);
    _detail->setObjectName(QStringLiteral("clientsDetail"));
    _detailColumn = new QVBoxLayout(_detail);
    _detailColumn->setContentsMargins(0, 0, 0, 0);
    _detailColumn->setSpacing(16);
    row->addWidget(_detail, 6);

    // With no argument the dialog opens in register mode.
    connect(_listPane->newButton(), &QPushButton::clicked, this, [this] { _showClientDialog(); });
    connect(_listPane, &DirectoryListPane::rowClicked, this, [this](int index) {
        // shownAt gives null for an index outside the shown rows, and such a click does nothing.
        if (const Cliente *client = _records.shownAt(index))
            _selectClient(*client);
    });

    // Draws the no-selection state first, so the detail side has content before any load.
    _redrawDetail();
    // Behind another page the first read waits for the page's activation, which reloads anyway:
    // a store that fails at start-up is reported on this page, not over another one.
    if (isActivePage())
        _loadClients();
}

QString ClientsScreen::lastSearchQuery() const { return _listPane->lastSearchQuery(); }

void ClientsScreen::activated() { _loadClients(); }

void ClientsScreen::_showToast(const QString &text, Snackbar::Kind kind)
{
    _desktop.showMessage(this, text, kind, kToastMs);
}

// ---- list ----

QCoro::Task<void> ClientsScreen::_loadClients()
{
    DatabaseService *db = _db;
    // The records get the read, the current selection and three callbacks: one redraws the list,
    // one redraws both the list and the detail, and one turns a failure into an error message.
    return _records.load(
        QPointer<QObject>(this), [db] { return db->getAllClientes(); }, _selectedClient, [this] { _redrawList(); },
        [this] {
            _redrawList();
            _redrawDetail();
        },
        [this](const QString &error) {
            _showToast(QStringLiteral("Error al cargar clientes: ") + error, Snackbar::Kind::Error);
        });
}

void ClientsScreen::_applySearch(const QString &q)
{
    _records.search(q);
    // The search only changes the records' state, so the rows are redrawn here.
    _redrawList();
}

void ClientsScreen::_redrawList()
{
    // While a load runs, the pane shows its loading state instead of the previous rows.
    if (_records.isLoading()) {
        _listPane->showLoading();
        return;
    }
    // The selected client's cedulaRif picks the row to mark.
    _listPane->showRows(_records.rows(_selectedClient, [](const Cliente &c) { return c.cedulaRif; }));
}

// ---- selection and history ----

QCoro::Task<void> ClientsScreen::_selectClient(Cliente client)
{
    // Each call takes a new number, and current() compares it with _selection after the read. If A
    // and then B are clicked quickly, only B's sales are applied, even when A's answer arrives
    // last.
    const uint64_t selection = ++_selection;
    _selectedClient = client;
    _isLoadingSales = true;
    // Both parts are redrawn before the read, so the new card and the history spinner show at
    // once.
    _redrawList();
    _redrawDetail();
    QPointer<ClientsScreen> self(this);
    // An answer for an earlier selection (or a deleted client) is dropped.
    const auto current = [self, selection] { return self && self->_selection == selection; };
    try {
        // The read is started before the await; both the success path and the failure path check
        // current() before touching the page.
        auto reading = _ventasByRif(client.cedulaRif);
        std::vector<Venta> ventas = co_await std::move(reading);
        if (!current())
            co_return;
        _clientSales = std::move(ventas);
        _isLoadingSales = false;
        _redrawDetail();
    } catch (...) {
        if (!current())
            co_return;
        _isLoadingSales = false;
        // A failed read clears the history, so the previous client's sales do not stay under the
        // new client's card.
        _clientSales.clear();
        _redrawDetail();
        _showToast(QStringLiteral("Error al cargar facturas: ") + errorText(std::current_exception()),
                   Snackbar::Kind::Error);
    }
}

void ClientsScreen::_redrawDetail()
{
    // The old widgets are removed later, because a redraw can start from a click on a button
    // inside this column, such as the card's delete button.
    UiKit::clearLayout(_detailColumn, UiKit::Removal::later);
    if (!_selectedClient) {
        _detailColumn->addWidget(UiKit::emptyState(Icons::person,
                                                   QStringLiteral("Selecciona un cliente para ver su ficha y facturas"),
                                                   QStringLiteral("clientsNoSelection"), _detail));
        return;
    }
    _detailColumn->addWidget(_buildClientCard(*_selectedClient));
    _detailColumn->addWidget(UiKit::sectionTitle(QStringLiteral("Historial de Compras / Facturas"), _detail));
    // Stretch 1 gives the history all the height left under the card and the title.
    _detailColumn->addWidget(_buildHistory(), 1);
}

QWidget *ClientsScreen::_buildClientCard(const Cliente &client)
{
    DirectoryUi::DataCard card = DirectoryUi::dataCard(client.nombre, QStringLiteral("Eliminar Cliente"), _detail);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(10);
    chips->addWidget(UiKit::infoChip(Icons::badge, QStringLiteral("RIF/C.I: ") + client.cedulaRif,
                                     QStringLiteral("rifChip"), card.card));
    // A client without a phone shows "N/A".
    chips->addWidget(UiKit::infoChip(Icons::phone,
                                     QStringLiteral("Tel: ") + client.telefono.value_or(QStringLiteral("N/A")),
                                     QStringLiteral("telChip"), card.card));
    chips->addStretch();
    card.body->addLayout(chips);
    // The address line appears only when an address is stored.
    if (client.direccion)
        card.body->addWidget(
            DirectoryUi::iconLine(Icons::locationOn, *client.direccion, QStringLiteral("detailDireccion"), card.card));
    // The edit button reads _selectedClient at click time, so it always edits the client selected
    // then.
    connect(card.edit, &QPushButton::clicked, this, [this] {
        if (_selectedClient)
            _showClientDialog(*_selectedClient);
    });
    connect(card.remove, &QPushButton::clicked, this, [this] { _deleteSelectedClient(); });
    return card.card;
}

QWidget *ClientsScreen::_buildHistory()
{
    // The spinner stands for "still reading" and the empty state for "read, no sales"; the two
    // never mix.
    if (_isLoadingSales) {
        auto *box = new QWidget(_detail);
        auto *column = new QVBoxLayout(box);
        auto *spinner = new UiKit::Spinner(32, 3, box);
        spinner->setObjectName(QStringLiteral("historyLoading"));
        column->addWidget(spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
        column->addStretch();
        return box;
    }
    if (_clientSales.empty())
        return UiKit::emptyState(Icons::receiptLong, QStringLiteral("Este cliente aún no registra facturas de compra."),
                                 QStringLiteral("historyEmpty"), _detail);
    auto *scroll = new QScrollArea(_detail);
    scroll->setObjectName(QStringLiteral("historyScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(Sheets::historyScroll());
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(10);
    // The row's position i names its button historyRow_i.
    for (size_t i = 0; i < _clientSales.size(); ++i)
        column->addWidget(_buildHistoryRow(_clientSales[i], static_cast<int>(i)));
    column->addStretch();
    scroll->setWidget(content);
    return scroll;
}

QWidget *ClientsScreen::_buildHistoryRow(const Venta &venta, int row)
{
    // The button has no parent yet; the column's layout reparents it when the row is added.
    auto *button = new QPushButton;
    button->setObjectName(QStringLiteral("historyRow_%1").arg(row));
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(Sheets::historyRowButton());
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);

    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(rowLabel(QStringLiteral("Factura N° ") + ClientHistory::numberText(venta), 15, 700,
                                 Colors::heading, "historyTitle", button));
    // The badge text and its colours all follow sincronizado: green "Sincronizado" or amber
    // "Pendiente".
    QLabel *badge = rowLabel(venta.sincronizado ? QStringLiteral("Sincronizado") : QStringLiteral("Pendiente"), 11, 700,
                             venta.sincronizado ? Colors::successDark : Colors::amber, "historyBadge", button);
    badge->setStyleSheet(Sheets::frame(QStringLiteral("historyBadge"),
                                       venta.sincronizado ? Colors::successLight : Colors::amberLight, 0, 8) +
                         Sheets::text({.color = venta.sincronizado ? Colors::successDark : Colors::amber}));
    badge->setContentsMargins(8, 2, 8, 2);
    titleRow->addWidget(badge);
    titleRow->addStretch();
    left->addLayout(titleRow);
    left->addWidget(rowLabel(QStringLiteral("Fecha: ") + ClientHistory::dateText(venta), 13, 400, Colors::caption,
                             "historyDate", button));
    left->addWidget(rowLabel(ClientHistory::paymentLine(venta), 13, 400, Colors::caption, "historyPayment", button));
    layout->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    // The bolívar total uses the rate stored with the sale, not the current one: 10 USD sold at
    // 36.5 shows 365 Bs.
    QLabel *bs = rowLabel(CurrencyFormatter::toBs(venta.totalDolar * venta.tasaBcvUsada), 16, 800, Colors::heading,
                          "historyBs", button);
    bs->setAlignment(Qt::AlignRight);
    right->addWidget(bs);
    QLabel *usdLabel =
        rowLabel(ClientHistory::usdText(venta.totalDolar), 13, 500, Colors::caption, "historyUsd", button);
    usdLabel->setAlignment(Qt::AlignRight);
    right->addWidget(usdLabel);
    layout->addLayout(right);
    QLabel *arrow = UiKit::iconLabel(Icons::arrowForwardIos, 16, Colors::hint, button);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(arrow);
    // The minimum height comes from the layout's size hint, so the button cannot squeeze its two
    // text columns.
    button->setMinimumHeight(layout->sizeHint().height());

    // The lambda holds its own copy of venta, so the dialog shows the sale as it was when the row
    // was built.
    connect(button, &QPushButton::clicked, this, [this, venta] { _showInvoiceDetailsDialog(venta); });
    return button;
}

// ---- invoice detail and reprint ----

void ClientsScreen::_showInvoiceDetailsDialog(const Venta &venta)
{
    // The reprint callback can run after the page is gone; the guarded pointer turns it into no
    // action then.
    QPointer<ClientsScreen> self(this);
    showInvoiceDetails(venta, [self](const Venta &sold) {
        if (self)
            self->_reprint(sold);
    });
}

QCoro::Task<void> ClientsScreen::_reprint(Venta venta)
{
    QString fault;
    // An unusable stored line stops the reprint before printing; fault names that line for the
    // log.
    std::optional<QList<PdfItem>> items = ClientHistory::reprintItems(venta, &fault);
    if (!items) {
        Log::line(QStringLiteral("Reimpresión cancelada: ") + fault);
        co_return;
    }
    try {
        // The number is 0 when the sale has none.
        const int64_t numero = ClientHistory::reprintNumber(venta);
        // The buyer texts are read before venta is moved into the print call.
        QString buyerName = Buyer::nameOf(venta);
        QString buyerRif = Buyer::rifOf(venta);
        auto printing = PdfInvoiceService::imprimirYGenerarPdf(std::move(venta), std::move(*items), numero,
                                                               std::move(buyerName), std::move(buyerRif));
        co_await std::move(printing);
    } catch (...) {
        // A print failure is only logged; the page shows no message.
        Log::line(QStringLiteral("Error al imprimir PDF: ") + errorText(std::current_exception()));
    }
}

// ---- the client dialog and the deletion ----

QCoro::Task<void> ClientsScreen::_showClientDialog(std::optional<Cliente> clientToEdit)
{
    const bool editing = clientToEdit.has_value();
    // Register mode starts from an empty Cliente, so every field starts blank.
    const Cliente shown = clientToEdit.value_or(Cliente{});
    DirectoryUi::FormDialog dialog =
        DirectoryUi::formDialog(QStringLiteral("clientDialog"),
                                editing ? QStringLiteral("Editar Cliente") : QStringLiteral("Registrar Cliente"),
                                editing ? Icons::edit : Icons::personAdd, 400,
                                editing ? QStringLiteral("Guardar Cambios") : QStringLiteral("Registrar"));
    QLineEdit *nombre = DirectoryUi::formField(dialog, QStringLiteral("Nombre / Razón Social *"), QString(),
                                               QStringLiteral("clientNombre"), shown.nombre);
    QLineEdit *rif =
        DirectoryUi::formField(dialog, QStringLiteral("RIF / Cédula *"), QStringLiteral("V-12345678-0 o V12345678"),
                               QStringLiteral("clientRif"), shown.cedulaRif);
    // The ID cannot be changed while editing; the save path relies on this and keeps the stored
    // cedulaRif.
    rif->setEnabled(!editing);
    QLineEdit *telefono = DirectoryUi::formField(dialog, QStringLiteral("Teléfono"), QString(),
                                                 QStringLiteral("clientTelefono"), shown.telefono.value_or(QString()));
    telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    QPlainTextEdit *direccion = DirectoryUi::formArea(
        dialog, QStringLiteral("Dirección"), QStringLiteral("clientDireccion"), shown.direccion.value_or(QString()));

    QPointer<ClientsScreen> self(this);
    QWidget *card = dialog.card;
    // The dialog card is the connection's context, so the connection ends with the dialog; self
    // guards against the page being gone.
    connect(dialog.save, &QPushButton::clicked, card, [=] {
        if (!self)
            return;
        self->_saveClient(card,
                          {nombre->text().trimmed(), Identifiers::fiscalIdNormalForm(rif->text()),
                           telefono->text().trimmed(), direccion->toPlainText().trimmed()},
                          clientToEdit);
    });
    auto showing = DialogHost::show(
        card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true, .confirm = dialog.save});
    co_await std::move(showing);
}

QCoro::Task<void> ClientsScreen::_saveClient(QWidget *dialog, ClientForm form, std::optional<Cliente> edited)
{
    // Either required field left empty stops the save with a warning, and the dialog stays open.
    if (form.nombre.isEmpty() || form.cedulaRif.isEmpty()) {
        _showToast(QStringLiteral("Por favor llene los campos obligatorios (*)"), Snackbar::Kind::WarningDark);
        co_return;
    }
    DatabaseService *db = _db;
    QPointer<ClientsScreen> self(this);
    // The store step captures the database pointer and copies of the form, not the page.
    auto store = [db, form, edited]() -> QCoro::Task<DirectoryUi::SaveOutcome> {
        // An edit keeps localId, id, cedulaRif and fechaRegistro from the stored client; only the
        // name, phone and address come from the form.
        if (edited) {
            // The cédula or RIF never changes: no uniqueness test.
            Cliente cliente{.localId = edited->localId,
                            .id = edited->id,
                            .cedulaRif = edited->cedulaRif,
                            .nombre = form.nombre,
                            .telefono = unlessEmpty(form.telefono),
                            .direccion = unlessEmpty(form.direccion),
                            .fechaRegistro = edited->fechaRegistro};
            auto saving = db->saveCliente(cliente);
            co_await std::move(saving);
            co_return DirectoryUi::SaveOutcome{QStringLiteral("Cliente actualizado con éxito"), true};
        }
        // A new client is looked up by the normalised ID first; a match returns a failed outcome
        // with its message, and nothing is written.
        auto lookup = db->getClienteByCedulaRif(form.cedulaRif);
        const std::optional<Cliente> existing = co_await std::move(lookup);
        if (existing)
            co_return DirectoryUi::SaveOutcome{QStringLiteral("Ya existe un cliente registrado con ese RIF/C.I."),
                                               false};
        // A new client gets a fresh id and the current time as its registration date; localId
        // stays absent.
        Cliente cliente{.id = Identifiers::newRecordId(),
                        .cedulaRif = form.cedulaRif,
                        .nombre = form.nombre,
                        .telefono = unlessEmpty(form.telefono),
                        .direccion = unlessEmpty(form.direccion),
                        .fechaRegistro = DateTime::now()};
        auto saving = db->saveCliente(cliente);
        co_await std::move(saving);
        co_return DirectoryUi::SaveOutcome{QStringLiteral("Cliente registrado con éxito"), true};
    };
    // runSave runs the store step; its reload callback is guarded, so it does nothing once the
    // page is gone.
    auto saving = DirectoryUi::runSave(QPointer<QWidget>(this), QPointer<QWidget>(dialog), &_desktop,
                                       QStringLiteral("Error al guardar cliente: "), store, [self] {
                                           if (self)
                                               self->_loadClients();
                                       });
    co_await std::move(saving);
}

QCoro::Task<void> ClientsScreen::_deleteSelectedClient()
{
    if (!_selectedClient)
        co_return;
    const Cliente client = *_selectedClient;
    DatabaseService *db = _db;
    // A client without a localId is passed as -1.
    const int64_t localId = client.localId.value_or(-1);
    QPointer<ClientsScreen> self(this);
    auto deleting = DirectoryUi::confirmAndDelete(
        QStringLiteral("¿Eliminar Cliente?"), client.nombre, [db, localId] { return db->deleteCliente(localId); },
        QPointer<QWidget>(this), &_desktop, QStringLiteral("Error al eliminar cliente: "));
    const bool deleted = co_await std::move(deleting);
    // Nothing changes on the page when it is gone or the deletion did not happen.
    if (!self || !deleted)
        co_return;
    // The client's sales keep their buyer texts.
    _showToast(QStringLiteral("Cliente eliminado"), Snackbar::Kind::Success);
    // The selection and its history are cleared before the redraws, so the detail shows the
    // no-selection state.
    _selectedClient.reset();
    _clientSales.clear();
    _isLoadingSales = false;
    // Raising _selection makes a history read still running for the deleted client drop its answer
    // on arrival.
    ++_selection;
    _redrawList();
    _redrawDetail();
    // The reload drops the deleted client from the list.
    _loadClients();
}
