/*
 * Drives ClientsScreen through its widgets by object name, on a DirectoryPageTest fixture whose
 * store is seeded directly or through the page's own dialogs. Helpers wait on the page's loading
 * flags and on the last applied search query, because loads, searches and history reads finish
 * asynchronously. The tests cover the delayed search, how the client dialog normalises and refuses
 * an id, store failures forced with SQL triggers, and a sale from SalesScreen joining a registered
 * client. They also cover history rows with the invoice dialog and a PDF reprint, a stale history
 * answer being ignored, deletion, screenshots, and the dialog's focus order.
 */
#include "screens/directory/clients_screen.h"

#include "../../services/pdf_tools.h"
#include "common/screenshot_shop.h"
#include "core/log.h"
#include "directory/directory_fixture.h"
#include "models/sale_line.h"
#include "screens/sales/sales_screen.h"
#include "utils/identifiers.h"

#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace {
using Kind = Snackbar::Kind;

// FakeRateSet is mixed in so a test can call useFakeRates on the fixture's sets before opening the
// sales page.
class ClientsScreenTest : public DirectoryPageTest, protected FakeRateSet {
protected:
    ClientsScreenTest() : DirectoryPageTest(3) {}
    // This stays null until build() runs, so each test must call build() before touching the page.
    ClientsScreen *clients = nullptr;

    // Records written to the store before build() show up in its first load. Records written later
    // need reactivate() before the page shows them.
    void build()
    {
        clients = new ClientsScreen(activeIndex, sets.sales, sets.desktop, &window);
        show(clients);
        ASSERT_TRUE(waitUntil([this] { return !clients->isLoading(); }));
    }
    // Writing straight to the store skips the dialog, so the id is stored exactly as given,
    // without trimming or upper-casing.
    Cliente addClient(const QString &rif, const QString &nombre, std::optional<QString> telefono = std::nullopt)
    {
        Cliente c{.id = Identifiers::newRecordId(),
                  .cedulaRif = rif,
                  .nombre = nombre,
                  .telefono = std::move(telefono),
                  .fechaRegistro = DateTime::now()};
        store().clientes().put(c);
        return c;
    }
    // Each sale totals 5 USD at rate 40, so its rows show Bs. 200,00. The buyer name is always
    // Ana, and a null nro models a sale that carries no invoice number.
    Venta addSaleFor(const QString &rif, std::optional<int64_t> nro, const QString &fecha, double efectivo = 5,
                     double mobile = 0, std::optional<QString> items = std::nullopt)
    {
        Venta v{.id = Identifiers::newRecordId(),
                .totalDolar = 5,
                .fechaVenta = DateTime::parse(fecha),
                .pagoEfectivoDolar = efectivo,
                .pagoMobileBs = mobile,
                .vueltoBs = 0,
                .tasaBcvUsada = 40,
                .buyerName = QStringLiteral("Ana"),
                .buyerRif = rif,
                .nroFactura = nro,
                .itemsJson = std::move(items)};
        store().ventas().put(v);
        return v;
    }
    // The client dialog, filled and saved.
    void registerClient(const QString &nombre, const QString &rif, const QString &telefono = QString())
    {
        click(QStringLiteral("clientsNew"));
        QWidget *card = dialog("clientDialog");
        ASSERT_TRUE(card);
        typeIn(QStringLiteral("clientNombre"), nombre, card);
        typeIn(QStringLiteral("clientRif"), rif, card);
        typeIn(QStringLiteral("clientTelefono"), telefono, card);
        click(QStringLiteral("dialogSave"), card);
    }
    // The typed text is applied after a delay, so tests wait for lastSearchQuery to equal it
    // rather than checking the list straight away.
    void waitSearchApplied(const QString &q)
    {
        ASSERT_TRUE(waitUntil([&] { return clients->lastSearchQuery() == q; }));
    }
    QStringList shownNames() { return listNames(QStringLiteral("clientsList")); }
    // The selected client's card line "RIF/C.I: …", "" when no client is selected.
    QString selectedRif() const
    {
        // The chip only exists while a client is selected, hence the empty-string fallback.
        auto *chip = clients->findChild<QLabel *>(QStringLiteral("rifChipText"));
        return chip ? chip->text() : QString();
    }
    // The title of each row of the shown purchase history.
    QStringList historyTitles() const
    {
        QStringList titles;
        // Rows are named historyRow_0, historyRow_1 and so on. The loop stops at the first index
        // it cannot find.
        for (int i = 0; QWidget *row = clients->findChild<QWidget *>(QStringLiteral("historyRow_%1").arg(i)); ++i)
            titles << text(QStringLiteral("historyTitle"), row);
        return titles;
    }
    void selectRow(int row)
    {
        tapRow(QStringLiteral("clientsList"), row);
        // Selecting a client starts its history read, and this waits for that read to finish.
        ASSERT_TRUE(waitUntil([this] { return !clients->isLoadingSales(); }));
    }
};

TEST_F(ClientsScreenTest, SearchAppliesTheTrimmedLowerCaseQueryAfterTyping)
{
    build();
    auto *search = find<QLineEdit>(QStringLiteral("clientsSearch"));
    // Blanks only apply as the empty query, yet the field is not empty.
    type(search, QStringLiteral("   "));
    // qWait(0) lets pending events run. The store is still empty, so the page shows the no-clients
    // message rather than the no-results one.
    QTest::qWait(0);
    EXPECT_EQ(text(QStringLiteral("clientsEmpty")), QStringLiteral("No hay clientes registrados"));
    addClient(QStringLiteral("V-12345678"), QStringLiteral("Ana Pérez"));
    addClient(QStringLiteral("J-40000001-2"), QStringLiteral("Bodega Luis"));
    // The two clients were written directly, so the page must reload to show them.
    reactivate();
    ASSERT_TRUE(waitUntil([this] { return shownNames().size() == 2; }));

    // The lower-case query still matches "V-12345678".
    type(search, QStringLiteral("v-1234"));
    waitSearchApplied(QStringLiteral("v-1234"));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Ana Pérez")});
    // Moving the cursor restarts the timer but applies nothing new.
    search->setCursorPosition(0);
    QTest::keyClick(search, Qt::Key_End);
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Ana Pérez")});

    // When the store has clients but none match, the empty label switches to the no-results text.
    type(search, QStringLiteral("zzz"));
    waitSearchApplied(QStringLiteral("zzz"));
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_EQ(text(QStringLiteral("clientsEmpty")), QStringLiteral("No se encontraron resultados"));

    // A save shows all clients again; the query stays typed and filters once it changes.
    type(search, QStringLiteral("ana"));
    waitSearchApplied(QStringLiteral("ana"));
    // Saving reloads the full list, so all three clients show even though "ana" is still typed.
    registerClient(QStringLiteral("Carla"), QStringLiteral("V-3"));
    ASSERT_TRUE(waitUntil([this] { return shownNames().size() == 3; }));
    EXPECT_EQ(shownNames(),
              (QStringList{QStringLiteral("Ana Pérez"), QStringLiteral("Bodega Luis"), QStringLiteral("Carla")}));
    EXPECT_EQ(search->text(), QStringLiteral("ana"));
    // Changing the text re-applies the filter, and only the match remains.
    type(search, QStringLiteral("carla"));
    waitSearchApplied(QStringLiteral("carla"));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Carla")});
}

TEST_F(ClientsScreenTest, TheDialogStoresOneFormOfTheIdAndRefusesItTwice)
{
    build();
    // The id and phone are typed padded and the id in lower case. The stored record has them
    // trimmed, with the id upper-cased.
    registerClient(QStringLiteral("José Núñez"), QStringLiteral("  v-20111222 "), QStringLiteral(" 0414-5550000 "));
    ASSERT_TRUE(waitUntil([this] { return shownNames().size() == 1; }));
    EXPECT_FALSE(DialogHost::isOpen());
    const std::vector<Cliente> all = runTask(db().getAllClientes());
    ASSERT_EQ(all.size(), 1u);
    Cliente stored = all[0];
    EXPECT_EQ(stored.cedulaRif, QStringLiteral("V-20111222"));
    EXPECT_EQ(stored.nombre, QStringLiteral("José Núñez"));
    EXPECT_EQ(stored.telefono, QStringLiteral("0414-5550000"));
    // A field left empty in the dialog is stored as absent, not as an empty string.
    EXPECT_EQ(stored.direccion, std::nullopt);
    EXPECT_EQ(messages.back().text, QStringLiteral("Cliente registrado con éxito"));
    EXPECT_EQ(messages.back().kind, Kind::Success);

    // Each refusal must leave the dialog open. The duplicate case shows the existing check
    // compares the normalised id, so "V-20111222 " collides. A blank name or id gets a warning
    // instead of an error.
    struct Case {
        const char *name, *nombre, *rif, *message;
        Kind kind;
    } refused[] = {
        {"same id in another case", "Otro", "V-20111222 ", "Ya existe un cliente registrado con ese RIF/C.I.",
         Kind::Error},
        {"blank name", "   ", "V-1", "Por favor llene los campos obligatorios (*)", Kind::WarningDark},
        {"no id", "Otro", "  ", "Por favor llene los campos obligatorios (*)", Kind::WarningDark},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        registerClient(QString::fromUtf8(c.nombre), QString::fromUtf8(c.rif));
        EXPECT_EQ(messages.back().text, QString::fromUtf8(c.message));
        EXPECT_EQ(messages.back().kind, c.kind);
        EXPECT_TRUE(dialog("clientDialog")); // stays open with what was typed
        // Dialogs are closed after each case so that the next registerClient opens a fresh dialog.
        closeDialogs(&window);
    }
    // None of the refused attempts reached the store.
    EXPECT_EQ(runTask(db().getAllClientes()).size(), 1u);

    // Editing: the id field is locked, a cleared phone is stored as absent.
    selectRow(0);
    EXPECT_EQ(text(QStringLiteral("telChipText")), QStringLiteral("Tel: 0414-5550000"));
    click(QStringLiteral("editDetail"));
    QWidget *card = dialog("clientDialog");
    ASSERT_TRUE(card);
    EXPECT_EQ(text(QStringLiteral("dialogTitle"), card), QStringLiteral("Editar Cliente"));
    // The id field is disabled while editing, so an edit cannot change the key the record is
    // looked up by.
    EXPECT_FALSE(find<QLineEdit>(QStringLiteral("clientRif"), card)->isEnabled());
    find<QLineEdit>(QStringLiteral("clientTelefono"), card)->clear();
    typeIn(QStringLiteral("clientDireccion"), QStringLiteral("Calle 5, Maracay"), card);
    click(QStringLiteral("dialogSave"), card);
    ASSERT_TRUE(waitUntil([this] { return !DialogHost::isOpen(); }));
    EXPECT_EQ(messages.back().text, QStringLiteral("Cliente actualizado con éxito"));
    // The record is fetched again by its normalised id to check what the edit wrote.
    stored = *runTask(db().getClienteByCedulaRif(QStringLiteral("V-20111222")));
    EXPECT_EQ(stored.telefono, std::nullopt);
    EXPECT_EQ(stored.direccion, QStringLiteral("Calle 5, Maracay"));
    // The chip shows "N/A" once the page reloads the record whose phone was cleared.
    ASSERT_TRUE(waitUntil([this] { return text(QStringLiteral("telChipText")) == QStringLiteral("Tel: N/A"); }));
    EXPECT_EQ(text(QStringLiteral("detailDireccion")), QStringLiteral("Calle 5, Maracay"));
}

TEST_F(ClientsScreenTest, StoreFailuresSayWhatFailedAndKeepWhatWasShown)
{
    // This client is seeded before build() so the first load shows it, and the later failing
    // reload has something to keep.
    addClient(QStringLiteral("V-1"), QStringLiteral("Ana"));
    build();
    // The trigger aborts every insert into Cliente, and its message must reach the snackbar after
    // the fixed prefix.
    storeSql("CREATE TRIGGER refuse BEFORE INSERT ON Cliente BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;");
    registerClient(QStringLiteral("Beto"), QStringLiteral("V-2"));
    EXPECT_TRUE(messages.back().text.startsWith(QStringLiteral("Error al guardar cliente: ")));
    EXPECT_TRUE(messages.back().text.contains(QStringLiteral("disco lleno")));
    EXPECT_EQ(messages.back().kind, Kind::Error);
    QWidget *card = dialog("clientDialog");
    ASSERT_TRUE(card); // stays open with what was typed
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("clientNombre"), card)->text(), QStringLiteral("Beto"));
    closeDialogs(&window);

    // A load that fails keeps the list it had.
    store().close();
    reactivate();
    ASSERT_TRUE(waitUntil([this] { return !clients->isLoading(); }));
    EXPECT_TRUE(messages.back().text.startsWith(QStringLiteral("Error al cargar clientes: ")));
    EXPECT_EQ(messages.back().kind, Kind::Error);
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Ana")});
    // The history read fails too, so the error names the invoices and no history rows appear.
    tapRow(QStringLiteral("clientsList"), 0);
    ASSERT_TRUE(waitUntil([this] { return !clients->isLoadingSales(); }));
    EXPECT_TRUE(messages.back().text.startsWith(QStringLiteral("Error al cargar facturas: ")));
    EXPECT_TRUE(historyTitles().isEmpty());
}

// A RIF typed on the sales page in another case and with blanks finds the client registered
// here: no second client is stored, and the sale is in that client's history.
TEST_F(ClientsScreenTest, ASaleWithTheIdInAnotherCaseJoinsTheRegisteredClient)
{
    // The sales page needs rates to price the cart, so fake ones are installed first.
    useFakeRates(sets);
    Producto p{.id = QStringLiteral("p1"),
               .codigoBarras = QStringLiteral("7591"),
               .nombre = QStringLiteral("Harina"),
               .precioDolar = 2,
               .precioCompra = 1,
               .stockLocal = 10};
    store().productos().put(p);

    build();
    registerClient(QStringLiteral("Ana Pérez"), QStringLiteral("V-20111222"));
    ASSERT_TRUE(waitUntil([this] { return shownNames().size() == 1; }));

    // The sales page is owned by a unique_ptr so it is destroyed before the clients page reloads.
    ObservableValue<int> salesIndex{1};
    auto *sales = new SalesScreen(nullptr, nullptr, &salesIndex, sets.rates, sets.sales, sets.desktop, &window);
    std::unique_ptr<SalesScreen> owner(sales);
    auto *catalog = sales->findChild<QListView *>(QStringLiteral("salesCatalog"));
    ASSERT_TRUE(catalog);
    sales->resize(window.size());
    sales->show(); // the page reads its products when it first shows
    sales->raise();
    ASSERT_TRUE(waitUntil([&] { return !sales->isLoadingProductos(); }));
    // This clicks the add button inside the first catalog row, using the rectangle
    // catalogAddButtonRect computes from the item's rect. That puts one Harina at price 2 in the
    // cart.
    QTest::mouseClick(catalog->viewport(), Qt::LeftButton, {},
                      SalesScreen::catalogAddButtonRect(catalog->visualRect(catalog->model()->index(0, 0))).center());
    ASSERT_EQ(sales->cart().cart.size(), 1u);
    type(sales->findChild<QLineEdit *>(QStringLiteral("clienteNombre")), QStringLiteral("Ana"));
    // The id is typed with a leading blank and in lower case, unlike the registered "V-20111222".
    type(sales->findChild<QLineEdit *>(QStringLiteral("clienteRif")), QStringLiteral(" v-20111222"));
    click(sales->findChild<QAbstractButton *>(QStringLiteral("metodoEfectivo")));
    // A cash payment of 2 covers the single item priced at 2.
    type(sales->findChild<QLineEdit *>(QStringLiteral("efectivo")), QStringLiteral("2"));
    click(sales->findChild<QAbstractButton *>(QStringLiteral("finalizarVenta")));
    QWidget *confirm = dialog("confirmVentaDialog");
    ASSERT_TRUE(confirm);
    click(QStringLiteral("confirmYes"), confirm);
    ASSERT_TRUE(dialog("ventaSuccessDialog"));
    // Closing the dialogs before the sale finishes processing could cut the save short, so the
    // test waits for processing to end first.
    ASSERT_TRUE(waitUntil([&] { return !sales->isProcessing(); }));
    closeDialogs(&window);
    owner.reset();

    reactivate();
    ASSERT_TRUE(waitUntil([this] { return !clients->isLoading(); }));
    ASSERT_EQ(shownNames(), QStringList{QStringLiteral("Ana Pérez")});
    selectRow(0);
    // The new sale shows in Ana's history as number 1, and no second client appears in the list.
    EXPECT_EQ(historyTitles(), QStringList{QStringLiteral("Factura N° 00000001")});
    const std::vector<Venta> ventas = runTask(db().getAllVentas());
    ASSERT_EQ(ventas.size(), 1u);
    EXPECT_EQ(ventas[0].buyerRif, QStringLiteral("V-20111222"));
}

TEST_F(ClientsScreenTest, HistoryRowsTheDetailAndTheReprint)
{
    addClient(QStringLiteral("V-1"), QStringLiteral("Ana"));
    // One line of 2 at 1.25 USD, which is 100 Bs. at rate 40.
    const QString lines = saleLinesJson({{.nombre = QStringLiteral("Harina PAN"),
                                          .codigoBarras = QStringLiteral("1"),
                                          .precioDolar = 1.25,
                                          .cantidad = 2}});
    // Sale 42 is paid in both cash and mobile, so its method reads as mixed.
    addSaleFor(QStringLiteral("V-1"), 42, QStringLiteral("2026-03-05T09:07:00"), 2, 50, lines);
    const Venta unnumbered =
        addSaleFor(QStringLiteral("V-1"), std::nullopt, QStringLiteral("2026-03-01T18:30:00"), 0, 0);
    addSaleFor(QStringLiteral("v-1"), 7, QStringLiteral("2026-03-02T10:00:00")); // another form: not this client's
    build();
    selectRow(0);
    // Only the two sales with the exact stored id "V-1" are listed. The "v-1" sale is left out.
    ASSERT_EQ(historyTitles().size(), 2);
    auto *first = find<QWidget>(QStringLiteral("historyRow_0"));
    EXPECT_EQ(text(QStringLiteral("historyTitle"), first), QStringLiteral("Factura N° 00000042"));
    EXPECT_EQ(text(QStringLiteral("historyDate"), first), QStringLiteral("Fecha: 5/3/2026"));
    // 5 USD times rate 40 gives Bs. 200,00, written with a decimal comma.
    EXPECT_EQ(text(QStringLiteral("historyBs"), first), QStringLiteral("Bs. 200,00"));
    EXPECT_EQ(text(QStringLiteral("historyUsd"), first), QStringLiteral("$5.00 USD"));
    EXPECT_EQ(text(QStringLiteral("historyBadge"), first), QStringLiteral("Pendiente"));
    EXPECT_EQ(text(QStringLiteral("historyTitle"), find<QWidget>(QStringLiteral("historyRow_1"))),
              QStringLiteral("Factura N° S/N"));

    click(QStringLiteral("historyRow_0"));
    QWidget *card = dialog("invoiceDialog");
    ASSERT_TRUE(card);
    EXPECT_EQ(text(QStringLiteral("invoiceDate"), card), QStringLiteral("Fecha: 5/3/2026 09:07"));
    EXPECT_EQ(text(QStringLiteral("invoiceMetodo"), card), QStringLiteral("Mixto (Efectivo/Pago Móvil)"));
    // The rate is shown with four decimals.
    EXPECT_EQ(text(QStringLiteral("invoiceTasa"), card), QStringLiteral("Bs. 40,0000"));
    EXPECT_EQ(text(QStringLiteral("invoiceTotal"), card), QStringLiteral("Bs. 200,00"));
    EXPECT_EQ(text(QStringLiteral("lineQty"), card), QStringLiteral("2 x $1.25 USD"));
    // The line's Bs. amount is 2 times 1.25 times 40, giving 100.00. It uses a decimal point,
    // unlike the comma in the total.
    EXPECT_EQ(text(QStringLiteral("lineBs"), card), QStringLiteral("Bs. 100.00"));
    click(QStringLiteral("invoiceReprint"), card);
    // The reprint writes a PDF to the sink and leaves the invoice dialog open.
    ASSERT_TRUE(waitUntil([this] { return sink.pdfs.size() == 1; }));
    EXPECT_TRUE(dialog("invoiceDialog")); // stays open
    QString printed = PdfTools::text(sink.pdfs[0]);
    EXPECT_TRUE(printed.contains(QStringLiteral("00000042"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Harina PAN"))) << printed.toStdString();
    closeDialogs(&window);

    // Without a number the receipt carries 0, never another sale's 1.
    click(QStringLiteral("historyRow_1"));
    card = dialog("invoiceDialog");
    ASSERT_TRUE(card);
    EXPECT_EQ(text(QStringLiteral("invoiceNoLines"), card),
              QStringLiteral("No hay detalles de productos para esta factura."));
    EXPECT_EQ(text(QStringLiteral("invoiceMetodo"), card), QStringLiteral("Pago Móvil / Banco"));
    click(QStringLiteral("invoiceReprint"), card);
    ASSERT_TRUE(waitUntil([this] { return sink.pdfs.size() == 2; }));
    // With no invoice number, the job is named from the first eight characters of the sale id,
    // upper-cased.
    EXPECT_EQ(sink.jobs[1], QStringLiteral("Ticket_") + unnumbered.id.left(8).toUpper() + QStringLiteral(".pdf"));
    printed = PdfTools::text(sink.pdfs[1]);
    // reprintNumber gives 0 for this sale, so the receipt shows eight zeros.
    EXPECT_TRUE(printed.contains(QStringLiteral("00000000"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QStringLiteral("00000001"))) << printed.toStdString();
}

TEST_F(ClientsScreenTest, ALineTheReprintCannotReadStopsItQuietly)
{
    addClient(QStringLiteral("V-1"), QStringLiteral("Ana"));
    // Written by another device: a quantity with a decimal point.
    addSaleFor(QStringLiteral("V-1"), 3, QStringLiteral("2026-03-05T09:07:00"), 5, 0,
               QStringLiteral(R"([{"nombre":"Queso","precioDolar":4,"cantidad":1.0}])"));
    build();
    selectRow(0);
    click(QStringLiteral("historyRow_0"));
    QWidget *card = dialog("invoiceDialog");
    ASSERT_TRUE(card);
    EXPECT_EQ(text(QStringLiteral("lineName"), card), QStringLiteral("Queso"));
    EXPECT_EQ(text(QStringLiteral("lineQty"), card), QStringLiteral("1 x $4.00 USD")); // the detail's default
    // Log::Capture collects log lines. The messages are cleared so that any snackbar raised by the
    // reprint would show up here.
    Log::Capture log;
    messages.clear();
    click(QStringLiteral("invoiceReprint"), card);
    // This lets the click handler run before checking that nothing was printed or shown.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sink.pdfs.isEmpty());
    EXPECT_TRUE(messages.empty());
    // The refusal is visible only as exactly one log line: no PDF and no snackbar.
    EXPECT_EQ(log.lines().size(), 1);
}

// Two selections in flight: the history shown is the latest one's, whichever answer comes last.
TEST_F(ClientsScreenTest, OnlyTheLatestSelectionsHistoryIsApplied)
{
    addClient(QStringLiteral("V-1"), QStringLiteral("Ana"));
    addClient(QStringLiteral("V-2"), QStringLiteral("Beto"));
    addSaleFor(QStringLiteral("V-1"), 1, QStringLiteral("2026-03-05T09:07:00"));
    addSaleFor(QStringLiteral("V-2"), 2, QStringLiteral("2026-03-05T09:07:00"));
    build();
    // Each read creates a single-shot timer under its RIF and waits until the test starts it, so
    // the test decides which answer arrives first.
    std::map<QString, std::unique_ptr<QTimer>> gates; // one per read, started by the test
    int answered = 0;
    // This replaces the history reader. Each call parks on its gate, then reads the store and
    // counts itself as answered.
    clients->setVentasByRif([&](QString rif) -> QCoro::Task<std::vector<Venta>> {
        auto &gate = gates[rif];
        gate = std::make_unique<QTimer>();
        gate->setSingleShot(true);
        QTimer *timer = gate.get();
        co_await NextTimeout{timer};
        auto reading = db().getVentasByClienteRif(rif);
        std::vector<Venta> ventas = co_await std::move(reading);
        ++answered;
        co_return ventas;
    });
    // Tapping twice without waiting leaves both reads in flight at once.
    tapRow(QStringLiteral("clientsList"), 0);
    tapRow(QStringLiteral("clientsList"), 1);
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_TRUE(clients->isLoadingSales());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("historyLoading")));

    // V-2, the latest selection, answers first. V-1 answers last, and its late result must be
    // dropped.
    gates[QStringLiteral("V-2")]->start(0);
    ASSERT_TRUE(waitUntil([&] { return answered == 1; }));
    gates[QStringLiteral("V-1")]->start(0);
    ASSERT_TRUE(waitUntil([&] { return answered == 2; }));
    // This lets the handler of the last answer run before checking what is shown.
    QCoreApplication::processEvents();
    EXPECT_EQ(selectedRif(), QStringLiteral("RIF/C.I: V-2"));
    EXPECT_EQ(historyTitles(), QStringList{QStringLiteral("Factura N° 00000002")});
    EXPECT_FALSE(clients->isLoadingSales());
}

TEST_F(ClientsScreenTest, DeletionAsksAndAFailureKeepsTheSelection)
{
    addClient(QStringLiteral("V-1"), QStringLiteral("Ana"));
    addSaleFor(QStringLiteral("V-1"), 1, QStringLiteral("2026-03-05T09:07:00"));
    build();
    selectRow(0);
    // The trigger aborts every delete from Cliente, so the first confirmation fails.
    storeSql("CREATE TRIGGER refuse BEFORE DELETE ON Cliente BEGIN SELECT RAISE(ABORT, 'borrado rechazado'); END;");

    click(QStringLiteral("deleteDetail"));
    QWidget *card = dialog("confirmDeleteDialog");
    ASSERT_TRUE(card);
    EXPECT_EQ(text(QStringLiteral("confirmDeleteText"), card),
              QStringLiteral("¿Está seguro de eliminar a Ana? Esta acción no se puede deshacer."));
    click(QStringLiteral("confirmDeleteYes"), card);
    ASSERT_TRUE(waitUntil([this] { return !messages.empty(); }));
    EXPECT_TRUE(messages.back().text.startsWith(QStringLiteral("Error al eliminar cliente: ")));
    EXPECT_TRUE(messages.back().text.contains(QStringLiteral("borrado rechazado")));
    EXPECT_EQ(messages.back().kind, Kind::Error);
    // After the failure the client stays selected.
    EXPECT_EQ(selectedRif(), QStringLiteral("RIF/C.I: V-1"));

    // Without the trigger, the second delete succeeds and clears the selection.
    storeSql("DROP TRIGGER refuse;");
    click(QStringLiteral("deleteDetail"));
    click(QStringLiteral("confirmDeleteYes"), dialog("confirmDeleteDialog"));
    ASSERT_TRUE(waitUntil([this] { return shownNames().isEmpty() && !clients->isLoading(); }));
    EXPECT_EQ(messages.back().text, QStringLiteral("Cliente eliminado"));
    EXPECT_EQ(selectedRif(), QString());
    EXPECT_EQ(text(QStringLiteral("clientsNoSelection")),
              QStringLiteral("Selecciona un cliente para ver su ficha y facturas"));
    EXPECT_EQ(runTask(db().getVentasByClienteRif(QStringLiteral("V-1"))).size(), 1u); // the sales stay
}

// The clients page on the seeded shop, in the main layout at both sizes: no client chosen, a
// client's record and invoices, one invoice, the edit dialog and the delete confirmation.
class ClientsScreenshots : public ShopScreenshots {};

TEST_P(ClientsScreenshots, Screenshots)
{
    // Each shot is taken only after the page's load, or the selected client's history read, has
    // finished.
    openLayout(Page::Clients);
    auto *page = shownPage<ClientsScreen>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));
    save(keptAtSmallSize(QStringLiteral("clients_empty_detail")));
    tapRow(page, QStringLiteral("clientsList"), 0);
    ASSERT_TRUE(waitUntil([page] { return !page->isLoadingSales(); }));
    save(keptAtSmallSize(QStringLiteral("clients_page")));
    click(page, QStringLiteral("historyRow_0"));
    ASSERT_TRUE(dialog("invoiceDialog"));
    save(keptAtSmallSize(QStringLiteral("clients_invoice")));
    // Dialogs are closed between shots so the next dialog lookup finds the one just opened.
    closeAllDialogs();
    click(page, QStringLiteral("editDetail"));
    ASSERT_TRUE(dialog("clientDialog"));
    save(keptAtSmallSize(QStringLiteral("clients_dialog")));
    closeAllDialogs();
    click(page, QStringLiteral("deleteDetail"));
    ASSERT_TRUE(dialog("confirmDeleteDialog"));
    save(keptAtSmallSize(QStringLiteral("clients_delete")));
}

VELNOR_SCREENSHOTS_AT_BOTH_SIZES(ClientsScreenshots);

} // namespace

// "Registrar Cliente" opened with the focus on "Cancelar", so typing went nowhere.
TEST_F(ClientsScreenTest, TheClientDialogOpensOnItsFirstFieldAndTabsThroughTheFieldsFirst)
{
    build();
    // The window has to be shown and active for QApplication::focusWidget to report the dialog's
    // fields.
    window.show();
    QApplication::setActiveWindow(&window);
    click(QStringLiteral("clientsNew"));
    QWidget *card = dialog("clientDialog");
    ASSERT_TRUE(card);
    QStringList order;
    // Seven focus readings, each followed by one Tab. The expected order runs through the four
    // fields, then Cancel and Save, and then wraps back to the name field.
    for (int i = 0; i < 7; ++i) {
        order << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                              : QStringLiteral("<nothing>"));
        // With a null widget, QTest sends the key to whatever widget currently has the focus.
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Tab);
    }
    EXPECT_EQ(order, (QStringList{"clientNombre", "clientRif", "clientTelefono", "clientDireccion", "dialogCancel",
                                  "dialogSave", "clientNombre"}));
}
