/*
 * Runs the suppliers page: a searchable list pane on the left, and on the right either an empty
 * state or the selected supplier's data card above a notes editor. `_records` loads the suppliers
 * from the database, filters them on each search and turns them into list rows, while
 * `_selectedSupplier` holds a copy of the chosen record that every load refreshes by id. Notes
 * saves, the create/edit dialog and deletion each await the database and test a QPointer
 * afterwards, since the page may be destroyed meanwhile. Dialog saves and deletions end in a full
 * reload; a notes save instead patches the lists in place.
 */
#include "screens/directory/suppliers_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/common/app_services.h"
#include "screens/directory/detail_card.h"
#include "screens/directory/dialogs/confirm_deletion_dialog.h"
#include "screens/directory/dialogs/form_dialog.h"
#include "screens/directory/directory_list_pane.h"
#include "screens/directory/directory_search.h"
#include "services/database_service.h"
#include "theme/app_theme.h"
#include "utils/identifiers.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;
using UiKit::label;

namespace {
// Display time passed to showMessage for every toast this page shows.
constexpr int kToastMs = 3000;

// Turns an empty form text into an absent value, so optional supplier fields store nothing instead
// of "". The dialog trims its fields first, so a field of only spaces also ends up absent.
std::optional<QString> unlessEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

SuppliersScreen::SuppliersScreen(ObservableValue<int> &activeIndexNotifier, SalesServices &sales,
                                 DesktopServices &desktop, QWidget *parent)
    : ActivatablePage(Page::Suppliers, &activeIndexNotifier, parent), _desktop(desktop), _db(sales.database),
      _records([](const Proveedor &p) { return p.id; }, DirectorySearch::filterProveedores)
{
    setObjectName(QStringLiteral("suppliersScreen"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    // The pane hands each search text to _applySearch. The stretch factors 4 and 6 give the list
    // four tenths of the row's width and the detail six tenths.
    _listPane = new DirectoryListPane(
        QStringLiteral("suppliers"),
        {.title = QStringLiteral("Proveedores Registrados"),
         .searchHint = QStringLiteral("Buscar por nombre, RIF o contacto..."),
         .emptyStored = QStringLiteral("No hay proveedores registrados"),
         .emptyIcon = Icons::localShipping},
        [this](const QString &q) { _applySearch(q); }, this);
    row->addWidget(_listPane, 4);

    // The detail column stacks the empty state and the supplier detail; _redrawDetail keeps
    // exactly one of the two visible.
    _detail = new QWidget(this);
    _detailColumn = new QVBoxLayout(_detail);
    _detailColumn->setContentsMargins(0, 0, 0, 0);
    _emptyDetail = UiKit::emptyState(Icons::localShipping,
                                     QStringLiteral("Selecciona un proveedor para ver su ficha y notas comerciales"),
                                     QStringLiteral("suppliersNoSelection"), _detail);
    _detailColumn->addWidget(_emptyDetail);

    _supplierDetail = new QWidget(_detail);
    auto *supplierColumn = new QVBoxLayout(_supplierDetail);
    supplierColumn->setContentsMargins(0, 0, 0, 0);
    supplierColumn->setSpacing(16);
    // Only this slot is emptied and refilled on each detail redraw; the notes card below it is
    // built once.
    _cardSlot = new QVBoxLayout;
    _cardSlot->setContentsMargins(0, 0, 0, 0);
    supplierColumn->addLayout(_cardSlot);

    // The notes card lives as long as the page: typed notes stay until a selection or load
    // replaces them.
    auto *notes = new QFrame(_supplierDetail);
    notes->setObjectName(QStringLiteral("notesCard"));
    notes->setStyleSheet(Sheets::frame(notes->objectName(), Colors::surface, Colors::border, 16));
    auto *notesColumn = new QVBoxLayout(notes);
    notesColumn->setContentsMargins(20, 16, 20, 18);
    notesColumn->setSpacing(12);
    auto *notesHead = new QHBoxLayout;
    notesHead->addWidget(UiKit::sectionTitle(QStringLiteral("Notas y Acuerdos Comerciales"), notes), 1);
    // Visible only while a notes save runs; _redrawNotesButton toggles it.
    _notesSpinner = new UiKit::Spinner(16, 2, notes);
    notesHead->addWidget(_notesSpinner);
    _saveNotesButton = new QPushButton(notes);
    _saveNotesButton->setObjectName(QStringLiteral("saveNotes"));
    _saveNotesButton->setAutoDefault(false);
    _saveNotesButton->setCursor(Qt::PointingHandCursor);
    _saveNotesButton->setStyleSheet(Sheets::primaryButton());
    _saveNotesButton->setMinimumHeight(36);
    _saveNotesButton->setIconSize(QSize(18, 18));
    notesHead->addWidget(_saveNotesButton);
    notesColumn->addLayout(notesHead);
    // Despite its name, this is the plain-text editor holding the selected supplier's notes.
    _notesController = new QPlainTextEdit(notes);
    _notesController->setObjectName(QStringLiteral("notesEditor"));
    _notesController->setPlaceholderText(
        QStringLiteral("Escribe aquí información útil, acuerdos de pago, días de visita de venta, facturas "
                       "pendientes, montos mínimos..."));
    _notesController->setStyleSheet(Sheets::textArea());
    notesColumn->addWidget(_notesController, 1);
    supplierColumn->addWidget(notes, 1);
    _detailColumn->addWidget(_supplierDetail);
    row->addWidget(_detail, 6);

    // Called without a supplier, so the dialog opens in create mode.
    connect(_listPane->newButton(), &QPushButton::clicked, this, [this] { _showSupplierDialog(); });
    connect(_listPane, &DirectoryListPane::rowClicked, this, [this](int index) {
        // The index is a row of the filtered list, so it is mapped through the shown records; a
        // row outside the list yields nullptr and the click is ignored.
        if (const Proveedor *supplier = _records.shownAt(index))
            _selectSupplier(*supplier);
    });
    // _saveNotes itself ignores the click when nothing is selected or a save is already running.
    connect(_saveNotesButton, &QPushButton::clicked, this, [this] { _saveNotes(); });

    // Drawing once here gives the button its idle text and icon with the spinner hidden, and
    // starts the detail on the empty state.
    _redrawNotesButton();
    _redrawDetail();
    // Behind another page the first read waits for the page's activation, which reloads anyway:
    // a store that fails at start-up is reported on this page, not over another one.
    if (isActivePage())
        _loadSuppliers();
}

// Each activation rereads the store; a selection survives, because load() swaps it for its stored
// form by id.
void SuppliersScreen::activated() { _loadSuppliers(); }

void SuppliersScreen::_showToast(const QString &text, Snackbar::Kind kind)
{
    _desktop.showMessage(this, text, kind, kToastMs);
}

// ---- list ----

QCoro::Task<void> SuppliersScreen::_loadSuppliers()
{
    // The read lambda captures only the database pointer; the callbacks capture `this`, which
    // holds because load() runs none of them once the page is gone.
    DatabaseService *db = _db;
    return _records.load(
        QPointer<QObject>(this), [db] { return db->getAllProveedores(); }, _selectedSupplier, [this] { _redrawList(); },
        [this] {
            // A load puts the stored notes back: what was typed and not saved goes.
            if (_selectedSupplier)
                _showNotesOf(*_selectedSupplier);
            // Needed because load() only redrew the list before the read, when it showed the
            // spinner; this redraw marks the refreshed selection.
            _redrawList();
            _redrawDetail();
        },
        [this](const QString &error) {
            _showToast(QStringLiteral("Error al cargar proveedores: ") + error, Snackbar::Kind::Error);
        });
}

void SuppliersScreen::_applySearch(const QString &q)
{
    // The filter always runs over every stored record, so shortening the query widens the list
    // again.
    _records.search(q);
    _redrawList();
}

void SuppliersScreen::_redrawList()
{
    // While a load runs the pane shows its spinner instead of rows; the shown records are left
    // untouched.
    if (_records.isLoading()) {
        _listPane->showLoading();
        return;
    }
    // The lambda gives each row's second line, e.g. "RIF: J-12345678-9"; the row whose id matches
    // the selection is marked.
    _listPane->showRows(_records.rows(_selectedSupplier, [](const Proveedor &p) { return p.rif; }));
}

// ---- selection and detail ----

void SuppliersScreen::_selectSupplier(const Proveedor &supplier)
{
    // The selection is a copy, so a later change to it, such as a notes save, must also be pushed
    // into `_records`.
    _selectedSupplier = supplier;
    // Replaces the editor text, dropping any unsaved notes typed for the previously selected
    // supplier.
    _showNotesOf(supplier);
    _redrawList();
    _redrawDetail();
}

void SuppliersScreen::_showNotesOf(const Proveedor &supplier)
{
    _notesController->setPlainText(supplier.notas.value_or(QString()));
}

void SuppliersScreen::_redrawDetail()
{
    _emptyDetail->setVisible(!_selectedSupplier);
    _supplierDetail->setVisible(_selectedSupplier.has_value());
    // Every redraw builds a new card, so the old one is cleared first; otherwise cards would pile
    // up in the slot.
    UiKit::clearLayout(_cardSlot, UiKit::Removal::later);
    if (!_selectedSupplier)
        return;
    const Proveedor &p = *_selectedSupplier;
    DirectoryUi::DataCard card = DirectoryUi::dataCard(p.nombre, QStringLiteral("Eliminar Proveedor"), _supplierDetail);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(10);
    chips->addWidget(
        UiKit::infoChip(Icons::badge, QStringLiteral("RIF: ") + p.rif, QStringLiteral("rifChip"), card.card));
    // A missing phone reads "N/A", a missing contact or email reads "No registrado", and a missing
    // address leaves its line out entirely.
    chips->addWidget(UiKit::infoChip(Icons::phone, QStringLiteral("Tel: ") + p.telefono.value_or(QStringLiteral("N/A")),
                                     QStringLiteral("telChip"), card.card));
    chips->addStretch();
    card.body->addLayout(chips);
    const QString none = QStringLiteral("No registrado");
    card.body->addWidget(
        DirectoryUi::iconLine(Icons::person, QStringLiteral("Vendedor / Contacto: ") + p.contactoNombre.value_or(none),
                              QStringLiteral("detailContacto"), card.card));
    card.body->addWidget(DirectoryUi::iconLine(Icons::mail, QStringLiteral("Correo: ") + p.email.value_or(none),
                                               QStringLiteral("detailCorreo"), card.card));
    if (p.direccion)
        card.body->addWidget(
            DirectoryUi::iconLine(Icons::locationOn, *p.direccion, QStringLiteral("detailDireccion"), card.card));
    connect(card.edit, &QPushButton::clicked, this, [this] {
        // Reads the selection at click time rather than the record this card was built from.
        if (_selectedSupplier)
            _showSupplierDialog(*_selectedSupplier);
    });
    connect(card.remove, &QPushButton::clicked, this, [this] { _deleteSelectedSupplier(); });
    _cardSlot->addWidget(card.card);
}

// ---- notes ----

void SuppliersScreen::_redrawNotesButton()
{
    // A single flag drives all four states: while saving, the spinner shows, the button is
    // disabled and reads "Guardando..." with no icon.
    _notesSpinner->setVisible(_isSavingNotes);
    _saveNotesButton->setEnabled(!_isSavingNotes);
    _saveNotesButton->setText(_isSavingNotes ? QStringLiteral("Guardando...") : QStringLiteral("Guardar Notas"));
    _saveNotesButton->setIcon(
        _isSavingNotes ? QIcon() : QIcon(UiKit::icon(Icons::save, Colors::onPrimary, 18, _saveNotesButton)));
}

QCoro::Task<void> SuppliersScreen::_saveNotes()
{
    // Allows only one notes save at a time, even if a click arrives before the button is disabled.
    if (!_selectedSupplier || _isSavingNotes)
        co_return;
    _isSavingNotes = true;
    _redrawNotesButton();
    // The notes go into a copy: the page's records change only once the store has them.
    Proveedor changed = *_selectedSupplier;
    // Notes are stored trimmed; an editor holding only whitespace saves an empty text, not an
    // absent value.
    changed.notas = _notesController->toPlainText().trimmed();
    // The page may be destroyed during the await, so every access after it goes through `self`.
    QPointer<SuppliersScreen> self(this);
    try {
        auto saving = _db->saveProveedor(changed);
        co_await std::move(saving);
        if (self) {
            // The selection may have changed during the await; it takes the saved copy only if the
            // same id is still selected, so a newer selection is not overwritten.
            if (self->_selectedSupplier && self->_selectedSupplier->id == changed.id)
                self->_selectedSupplier = changed;
            // Updates both the stored and the shown lists by id without a reload, so the current
            // filter stays and later searches see the new notes.
            self->_records.replace(changed);
            self->_showToast(QStringLiteral("Notas comerciales guardadas con éxito"), Snackbar::Kind::Success);
        }
    } catch (...) {
        if (self)
            self->_showToast(QStringLiteral("Error al guardar notas: ") + errorText(std::current_exception()),
                             Snackbar::Kind::Error);
    }
    // The flag is reset after both success and failure; once the page is gone, nothing is touched.
    if (!self)
        co_return;
    // The editor keeps the text as typed.
    _isSavingNotes = false;
    _redrawNotesButton();
}

// ---- the supplier dialog and the deletion ----

QCoro::Task<void> SuppliersScreen::_showSupplierDialog(std::optional<Proveedor> supplierToEdit)
{
    // Without an argument the dialog creates a supplier; with one it edits, and `shown` fills the
    // fields from it. A default Proveedor leaves every field empty.
    const bool editing = supplierToEdit.has_value();
    const Proveedor shown = supplierToEdit.value_or(Proveedor{});
    DirectoryUi::FormDialog dialog =
        DirectoryUi::formDialog(QStringLiteral("supplierDialog"),
                                editing ? QStringLiteral("Editar Proveedor") : QStringLiteral("Registrar Proveedor"),
                                editing ? Icons::edit : Icons::localShipping, 420,
                                editing ? QStringLiteral("Guardar Cambios") : QStringLiteral("Registrar"));
    const QString empty;
    QLineEdit *nombre = DirectoryUi::formField(dialog, QStringLiteral("Nombre / Razón Social *"), empty,
                                               QStringLiteral("supplierNombre"), shown.nombre);
    QLineEdit *rif = DirectoryUi::formField(dialog, QStringLiteral("RIF *"), QStringLiteral("J-12345678-9"),
                                            QStringLiteral("supplierRif"), shown.rif);
    // The RIF cannot change while editing; _saveSupplier also keeps the stored RIF for edits.
    rif->setEnabled(!editing);
    QLineEdit *contacto =
        DirectoryUi::formField(dialog, QStringLiteral("Persona de Contacto / Vendedor"), empty,
                               QStringLiteral("supplierContacto"), shown.contactoNombre.value_or(empty));
    QLineEdit *telefono = DirectoryUi::formField(dialog, QStringLiteral("Teléfono de contacto"), empty,
                                                 QStringLiteral("supplierTelefono"), shown.telefono.value_or(empty));
    telefono->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    QLineEdit *email = DirectoryUi::formField(dialog, QStringLiteral("Correo Electrónico"), empty,
                                              QStringLiteral("supplierEmail"), shown.email.value_or(empty));
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    QPlainTextEdit *direccion =
        DirectoryUi::formArea(dialog, QStringLiteral("Dirección Comercial"), QStringLiteral("supplierDireccion"),
                              shown.direccion.value_or(empty));

    // The handler's context is the card, so the connection ends with the dialog; `self` covers the
    // page going away first.
    QPointer<SuppliersScreen> self(this);
    QWidget *card = dialog.card;
    connect(dialog.save, &QPushButton::clicked, card, [=] {
        if (!self)
            return;
        // Every text is trimmed, and the RIF is brought to fiscalIdNormalForm, which is the form
        // the uniqueness lookup and a new record use. `supplierToEdit` is captured by value, so
        // create versus edit is fixed when the dialog opens.
        self->_saveSupplier(card,
                            {nombre->text().trimmed(), Identifiers::fiscalIdNormalForm(rif->text()),
                             contacto->text().trimmed(), telefono->text().trimmed(), email->text().trimmed(),
                             direccion->toPlainText().trimmed()},
                            supplierToEdit);
    });
    // A tap outside does not close the form, Escape does, and the save button is passed as the
    // dialog's confirm button.
    auto showing = DialogHost::show(
        card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true, .confirm = dialog.save});
    co_await std::move(showing);
}

QCoro::Task<void> SuppliersScreen::_saveSupplier(QWidget *dialog, SupplierForm form, std::optional<Proveedor> edited)
{
    // Name and RIF are required and are checked after trimming, so spaces alone count as empty;
    // the dialog stays open and nothing is stored.
    if (form.nombre.isEmpty() || form.rif.isEmpty()) {
        _showToast(QStringLiteral("Por favor llene los campos obligatorios (*)"), Snackbar::Kind::WarningDark);
        co_return;
    }
    DatabaseService *db = _db;
    QPointer<SuppliersScreen> self(this);
    // Captures the database pointer, the form and the edited record by value rather than `this`,
    // so the store step never touches the page.
    auto store = [db, form, edited]() -> QCoro::Task<DirectoryUi::SaveOutcome> {
        // C++ requires designated initializers in the order the members are declared in Proveedor.
        Proveedor proveedor{.telefono = unlessEmpty(form.telefono),
                            .direccion = unlessEmpty(form.direccion),
                            .email = unlessEmpty(form.email),
                            .contactoNombre = unlessEmpty(form.contacto)};
        proveedor.nombre = form.nombre;
        if (edited) {
            // The RIF and the notes stay as stored: no uniqueness test.
            proveedor.localId = edited->localId;
            proveedor.id = edited->id;
            proveedor.rif = edited->rif;
            proveedor.notas = edited->notas;
            proveedor.fechaRegistro = edited->fechaRegistro;
            auto saving = db->saveProveedor(proveedor);
            co_await std::move(saving);
            co_return DirectoryUi::SaveOutcome{QStringLiteral("Proveedor actualizado con éxito"), true};
        }
        // Only creation checks uniqueness, looking up the normalised RIF; a match returns saved
        // false, so runSave shows the message in red and the dialog stays open.
        auto lookup = db->getProveedorByRif(form.rif);
        const std::optional<Proveedor> existing = co_await std::move(lookup);
        if (existing)
            co_return DirectoryUi::SaveOutcome{QStringLiteral("Ya existe un proveedor registrado con ese RIF."), false};
        // A new record gets a fresh id and the current time; its localId keeps its default.
        proveedor.id = Identifiers::newRecordId();
        proveedor.rif = form.rif;
        proveedor.notas = QString(); // an empty text, not absent
        proveedor.fechaRegistro = DateTime::now();
        auto saving = db->saveProveedor(proveedor);
        co_await std::move(saving);
        co_return DirectoryUi::SaveOutcome{QStringLiteral("Proveedor registrado con éxito"), true};
    };
    // runSave shows the outcome, green once stored and red when refused. After a stored save it
    // closes the dialog and calls the reload lambda, which checks `self` again because the page
    // may be gone by then.
    auto saving = DirectoryUi::runSave(QPointer<QWidget>(this), QPointer<QWidget>(dialog), &_desktop,
                                       QStringLiteral("Error al guardar proveedor: "), store, [self] {
                                           if (self)
                                               self->_loadSuppliers();
                                       });
    co_await std::move(saving);
}

QCoro::Task<void> SuppliersScreen::_deleteSelectedSupplier()
{
    if (!_selectedSupplier)
        co_return;
    // Copied before the confirmation is awaited, since the selection can change while the dialog
    // is open.
    const Proveedor supplier = *_selectedSupplier;
    DatabaseService *db = _db;
    // deleteProveedor takes the local id; a record without one passes -1.
    const int64_t localId = supplier.localId.value_or(-1);
    QPointer<SuppliersScreen> self(this);
    auto deleting = DirectoryUi::confirmAndDelete(
        QStringLiteral("¿Eliminar Proveedor?"), supplier.nombre, [db, localId] { return db->deleteProveedor(localId); },
        QPointer<QWidget>(this), &_desktop, QStringLiteral("Error al eliminar proveedor: "));
    // False on cancel or on failure; confirmAndDelete has already shown any failure message.
    const bool deleted = co_await std::move(deleting);
    if (!self || !deleted)
        co_return;
    _showToast(QStringLiteral("Proveedor eliminado"), Snackbar::Kind::Success);
    // The editor keeps its text, hidden until the next selection replaces it.
    _selectedSupplier.reset();
    _redrawList();
    _redrawDetail();
    _loadSuppliers();
}
