/*
 * Drives SuppliersScreen on the real store through the DirectoryPageTest fixture. Suppliers are
 * put straight into the store with addSupplier, or entered through the screen's dialog and read
 * back by RIF. Tests build the screen, wait for its load, act by object name and check snackbar
 * messages, detail labels and the notes editor. One test adds triggers from a second connection so
 * the store refuses writes, then checks that a refused notes save leaves the page holding the
 * stored notes. A parameterised test saves screenshots of the page on the seeded shop.
 */
#include "screens/directory/suppliers_screen.h"

#include "common/screenshot_shop.h"
#include "directory/directory_fixture.h"
#include "utils/identifiers.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {
using Kind = Snackbar::Kind;

class SuppliersScreenTest : public DirectoryPageTest {
protected:
    // The fixture's activeIndex starts at this index, and reactivate moves away from it and back.
    SuppliersScreenTest() : DirectoryPageTest(7) {}
    SuppliersScreen *suppliers = nullptr;

    void build()
    {
        // The screen shares the fixture's activeIndex, so reactivate makes it reload; the fixture
        // deletes it in TearDown.
        suppliers = new SuppliersScreen(activeIndex, sets.sales, sets.desktop, &window);
        show(suppliers);
        // Waiting for the first load means the list and detail are filled before a test acts on
        // them.
        ASSERT_TRUE(waitUntil([this] { return !suppliers->isLoading(); }));
    }
    Proveedor addSupplier(const QString &rif, const QString &nombre, std::optional<QString> contacto = std::nullopt,
                          std::optional<QString> notas = std::nullopt)
    {
        // Each supplier gets a new record id and the current time; contact and notes stay absent
        // unless they are given.
        Proveedor p{.id = Identifiers::newRecordId(),
                    .rif = rif,
                    .nombre = nombre,
                    .contactoNombre = std::move(contacto),
                    .notas = std::move(notas),
                    .fechaRegistro = DateTime::now()};
        // Written to the store directly, so a screen already built shows it only after a reload.
        store().proveedors().put(p);
        return p;
    }
    QPlainTextEdit *notes() { return find<QPlainTextEdit>(QStringLiteral("notesEditor")); }
    QStringList shownNames() { return listNames(QStringLiteral("suppliersList")); }
    void selectRow(int row) { tapRow(QStringLiteral("suppliersList"), row); }
    // Dereferences the lookup, so it is only used for RIFs the test has stored.
    Proveedor stored(const QString &rif) { return *runTask(db().getProveedorByRif(rif)); }
};

TEST_F(SuppliersScreenTest, RegistersEditsAndFindsByContact)
{
    build();
    click(QStringLiteral("suppliersNew"));
    QWidget *card = dialog("supplierDialog");
    ASSERT_TRUE(card);
    typeIn(QStringLiteral("supplierNombre"), QStringLiteral("Lácteos del Centro"), card);
    // Typed in lower case with spaces around it, yet found below as "J-30111222-3": the saved RIF
    // is trimmed and upper-cased.
    typeIn(QStringLiteral("supplierRif"), QStringLiteral(" j-30111222-3 "), card);
    click(QStringLiteral("dialogSave"), card);
    // One row in the list means the save finished and the page reloaded.
    ASSERT_TRUE(waitUntil([this] { return shownNames().size() == 1; }));
    EXPECT_EQ(messages.back().text, QStringLiteral("Proveedor registrado con éxito"));
    Proveedor p = stored(QStringLiteral("J-30111222-3"));
    EXPECT_EQ(p.notas, QString()); // empty text, not absent
    // Fields never typed stay absent rather than empty.
    EXPECT_EQ(p.contactoNombre, std::nullopt);
    EXPECT_EQ(p.email, std::nullopt);

    click(QStringLiteral("suppliersNew"));
    card = dialog("supplierDialog");
    typeIn(QStringLiteral("supplierNombre"), QStringLiteral("Otro"), card);
    // The same RIF, already in its normalised form, is refused; the dialog stays open, so the test
    // closes it.
    typeIn(QStringLiteral("supplierRif"), QStringLiteral("J-30111222-3"), card);
    click(QStringLiteral("dialogSave"), card);
    EXPECT_EQ(messages.back().text, QStringLiteral("Ya existe un proveedor registrado con ese RIF."));
    EXPECT_EQ(messages.back().kind, Kind::Error);
    EXPECT_TRUE(dialog("supplierDialog"));
    closeDialogs(&window);

    selectRow(0);
    // Absent fields are shown as "No registrado", and the phone chip shows "N/A".
    EXPECT_EQ(text(QStringLiteral("detailContacto")), QStringLiteral("Vendedor / Contacto: No registrado"));
    EXPECT_EQ(text(QStringLiteral("detailCorreo")), QStringLiteral("Correo: No registrado"));
    EXPECT_EQ(text(QStringLiteral("telChipText")), QStringLiteral("Tel: N/A"));
    // Saved notes stay through an edit of the data.
    notes()->setPlainText(QStringLiteral("Visita los martes"));
    click(QStringLiteral("saveNotes"));
    // The notes save must finish first, so the edit below is checked against notes the store
    // already holds.
    ASSERT_TRUE(waitUntil([this] { return !suppliers->isSavingNotes(); }));
    click(QStringLiteral("editDetail"));
    card = dialog("supplierDialog");
    ASSERT_TRUE(card);
    // The RIF cannot be changed when editing.
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("supplierRif"), card)->isEnabled());
    typeIn(QStringLiteral("supplierContacto"), QStringLiteral("Carlos Mena"), card);
    typeIn(QStringLiteral("supplierEmail"), QStringLiteral("ventas@lacteos"), card);
    click(QStringLiteral("dialogSave"), card);
    // The dialog closing marks the update as saved.
    ASSERT_TRUE(waitUntil([this] { return !DialogHost::isOpen(); }));
    EXPECT_EQ(messages.back().text, QStringLiteral("Proveedor actualizado con éxito"));
    p = stored(QStringLiteral("J-30111222-3"));
    EXPECT_EQ(p.notas, QStringLiteral("Visita los martes"));
    EXPECT_EQ(p.contactoNombre, QStringLiteral("Carlos Mena"));
    EXPECT_EQ(p.email, QStringLiteral("ventas@lacteos"));
    EXPECT_EQ(notes()->toPlainText(), QStringLiteral("Visita los martes")); // the reload put them in the editor
    EXPECT_EQ(text(QStringLiteral("detailContacto")), QStringLiteral("Vendedor / Contacto: Carlos Mena"));

    addSupplier(QStringLiteral("J-2"), QStringLiteral("Harinas Mena"));
    // The second supplier was added behind the screen, so only a reload lists it.
    reactivate();
    ASSERT_TRUE(waitUntil([this] { return shownNames().size() == 2; }));
    // Only Lácteos del Centro has "Carlos" in its contact; Harinas Mena has no contact, so the
    // search in any case matches the contact field.
    type(find<QLineEdit>(QStringLiteral("suppliersSearch")), QStringLiteral("CARLOS"));
    ASSERT_TRUE(waitUntil([this] { return shownNames().size() == 1; }));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Lácteos del Centro")});
}

// A refused notes save must not leave the page holding notes the store does not have.
TEST_F(SuppliersScreenTest, NotesAreKeptOnlyOnceTheStoreHasThem)
{
    // J-1 starts with stored notes; J-2 exists only so the selection can move away and come back.
    addSupplier(QStringLiteral("J-1"), QStringLiteral("Alimentos Sol"), std::nullopt,
                QStringLiteral("Pedido mínimo $50"));
    addSupplier(QStringLiteral("J-2"), QStringLiteral("Bebidas Mar"));
    build();
    selectRow(0);
    EXPECT_EQ(notes()->toPlainText(), QStringLiteral("Pedido mínimo $50"));
    // Updates and inserts are both refused, so the notes save fails whichever write it uses.
    storeSql("CREATE TRIGGER refuseUpdate BEFORE UPDATE ON Proveedor BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;"
             "CREATE TRIGGER refuseInsert BEFORE INSERT ON Proveedor BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");

    notes()->setPlainText(QStringLiteral("Crédito a 15 días"));
    click(QStringLiteral("saveNotes"));
    ASSERT_TRUE(waitUntil([this] { return !suppliers->isSavingNotes(); }));
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().text.startsWith(QStringLiteral("Error al guardar notas: ")));
    // The store's own message follows the prefix.
    EXPECT_TRUE(messages.back().text.contains(QStringLiteral("disco lleno")));
    EXPECT_EQ(messages.back().kind, Kind::Error);
    EXPECT_EQ(notes()->toPlainText(), QStringLiteral("Crédito a 15 días")); // still typed
    // The button goes back to enabled with its idle label, so the user can try again.
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("saveNotes"))->isEnabled());
    EXPECT_EQ(find<QPushButton>(QStringLiteral("saveNotes"))->text(), QStringLiteral("Guardar Notas"));
    // The page kept the stored notes: selected again, the supplier shows them.
    selectRow(1);
    selectRow(0);
    EXPECT_EQ(notes()->toPlainText(), QStringLiteral("Pedido mínimo $50"));

    // With the triggers gone, writes succeed again.
    storeSql("DROP TRIGGER refuseUpdate; DROP TRIGGER refuseInsert;");
    notes()->setPlainText(QStringLiteral("   "));
    click(QStringLiteral("saveNotes"));
    ASSERT_TRUE(
        waitUntil([this] { return messages.back().text == QStringLiteral("Notas comerciales guardadas con éxito"); }));
    EXPECT_EQ(stored(QStringLiteral("J-1")).notas, QString()); // blanks store an empty text
    // The editor keeps the typed blanks until the row is selected again.
    EXPECT_EQ(notes()->toPlainText(), QStringLiteral("   "));
    selectRow(1);
    selectRow(0);
    EXPECT_EQ(notes()->toPlainText(), QString()); // the page took the stored notes

    // Typed and not saved: another selection, or the page becoming active, puts the stored back.
    notes()->setPlainText(QStringLiteral("borrador"));
    // Selecting another row throws away the unsaved draft.
    selectRow(1);
    EXPECT_EQ(notes()->toPlainText(), QString());
    notes()->setPlainText(QStringLiteral("borrador"));
    reactivate();
    // The reload after activation is awaited; it puts the stored, empty notes back.
    ASSERT_TRUE(waitUntil([this] { return notes()->toPlainText().isEmpty(); }));
}

TEST_F(SuppliersScreenTest, DeletingTheSelectedSupplierEmptiesTheDetail)
{
    addSupplier(QStringLiteral("J-1"), QStringLiteral("Alimentos Sol"));
    build();
    selectRow(0);
    // The delete in the detail opens a confirmation that names the supplier.
    click(QStringLiteral("deleteDetail"));
    QWidget *card = dialog("confirmDeleteDialog");
    ASSERT_TRUE(card);
    EXPECT_EQ(text(QStringLiteral("confirmDeleteText"), card),
              QStringLiteral("¿Está seguro de eliminar a Alimentos Sol? Esta acción no se puede deshacer."));
    click(QStringLiteral("confirmDeleteYes"), card);
    // Waiting for both an empty list and the end of the reload makes the message and placeholders
    // below final.
    ASSERT_TRUE(waitUntil([this] { return shownNames().isEmpty() && !suppliers->isLoading(); }));
    EXPECT_EQ(messages.back().text, QStringLiteral("Proveedor eliminado"));
    // With its only supplier deleted, the detail falls back to the no-selection view.
    EXPECT_TRUE(find<QWidget>(QStringLiteral("suppliersNoSelection"))->isVisibleTo(suppliers));
    EXPECT_EQ(text(QStringLiteral("suppliersEmpty")), QStringLiteral("No hay proveedores registrados"));
}

// The suppliers page on the seeded shop, in the main layout at both sizes: no supplier chosen, a
// supplier's record, the edit dialog and the delete confirmation.
class SuppliersScreenshots : public ShopScreenshots {};

TEST_P(SuppliersScreenshots, Screenshots)
{
    // Opened inside the main layout rather than on its own.
    openLayout(Page::Suppliers);
    auto *page = shownPage<SuppliersScreen>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));
    save(keptAtSmallSize(QStringLiteral("suppliers_empty_detail")));
    // Lácteos del Centro C.A., with every field filled in.
    auto *model = find<QListView>(page, QStringLiteral("suppliersList"))->model();
    // Walks the list to the first row whose text starts with "Lácteos".
    int lacteos = 0;
    while (lacteos < model->rowCount() &&
           !model->index(lacteos, 0).data().toString().startsWith(QStringLiteral("Lácteos")))
        ++lacteos;
    tapRow(page, QStringLiteral("suppliersList"), lacteos);
    save(keptAtSmallSize(QStringLiteral("suppliers_page")));
    click(page, QStringLiteral("editDetail"));
    ASSERT_TRUE(dialog("supplierDialog"));
    save(keptAtSmallSize(QStringLiteral("suppliers_dialog")));
    // Closes the edit dialog, so the delete confirmation is the only dialog shown.
    closeAllDialogs();
    click(page, QStringLiteral("deleteDetail"));
    ASSERT_TRUE(dialog("confirmDeleteDialog"));
    save(keptAtSmallSize(QStringLiteral("suppliers_delete")));
}

VELNOR_SCREENSHOTS_AT_BOTH_SIZES(SuppliersScreenshots);

} // namespace
