#include "screens/inventory/inventory_screen.h"

#include "common/screen_fit.h"
#include "common/screenshot_shop.h"
#include "page_test.h"
#include "platform/preference_store.h"
#include "screens/common/product_editor.h"
#include "services/barcode_scanner_controller.h"
#include "services/product_catalogue.h"
#include "widgets/barcode_scanner_listener.h"
#include "widgets/dialog_host.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {
using Kind = Snackbar::Kind;

class InventoryScreenTest : public PageTest, protected FakeRateSet {
protected:
    ObservableValue<int> activeIndex{2};
    InventoryScreen *page = nullptr;

    void SetUp() override
    {
        PageTest::SetUp();
        DialogHost::setHostWindow(&window);
        sets = services();
        useFakeRates(sets);
        PreferenceStore::instance().setDouble(QStringLiteral("tasa_bcv"), 40);
        PreferenceStore::instance().setDouble(QStringLiteral("tasa_euro"), 44);
    }
    void TearDown() override
    {
        closeDialogs(&window);
        delete page;
        DialogHost::setHostWindow(nullptr);
        PageTest::TearDown();
    }

    void build(ObservableValue<int> *notifier, bool sidebar = false)
    {
        page = new InventoryScreen(sidebar, nullptr, notifier, sets.rates, sets.sales, sets.desktop, &window);
        page->resize(window.size());
        page->show();
        window.show();
        QCoreApplication::processEvents();
    }
    void build() { build(&activeIndex); }

    Producto stock(const QString &name, int64_t units, const QString &barcode = QString(), double price = 10,
                   double cost = 5, const QString &divisa = QStringLiteral("Dólar"))
    {
        Producto p{.id = QStringLiteral("id-") + name,
                   .codigoBarras = barcode.isEmpty() ? QStringLiteral("759") + name : barcode,
                   .nombre = name,
                   .precioDolar = price,
                   .precioCompra = cost,
                   .stockLocal = units,
                   .divisaCosto = divisa};
        store().productos().put(p);
        return p;
    }
    QString text(const QString &name) const
    {
        auto *l = find<QLabel>(name);
        return l ? l->text() : QString();
    }
    // The text of a label that may not be there (yet); for waits.
    QString shown(const QString &name) const
    {
        auto *l = page->findChild<QLabel *>(name);
        return l ? l->text() : QString();
    }
    // "Mostrando 1 a 8 de 17 productos" ends with the number of products that pass the filters.
    bool footerCounts(int filtered) const
    {
        return shown(QStringLiteral("inventoryFooter")).endsWith(QStringLiteral(" de %1 productos").arg(filtered));
    }
    bool scannerEnabled() const
    {
        auto *listener = page->findChild<BarcodeScannerListener *>();
        EXPECT_TRUE(listener);
        return listener && listener->enabled();
    }
    QStringList rowTexts(const char *cell) const
    {
        QStringList out;
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("inventoryRow")))
            if (auto *l = row->findChild<QLabel *>(QLatin1String(cell)))
                out << l->text();
        return out;
    }
    QStringList pageButtons() const
    {
        QStringList out;
        for (auto *b : page->findChildren<QPushButton *>(QStringLiteral("pagerPage")))
            out << b->text() + (b->isChecked() ? QStringLiteral("*") : QString());
        return out;
    }
    QStringList dialogTexts(const char *name)
    {
        QStringList out;
        if (QWidget *card = dialog(name))
            for (auto *l : card->findChildren<QLabel *>(QStringLiteral("confirmText")))
                out << l->text();
        return out;
    }
    int64_t storedStock(const QString &name)
    {
        return runTask(db().getProductoByUuid(QStringLiteral("id-") + name))->stockLocal;
    }
    // A second connection makes the store refuse every product update.
    void refuseProductUpdates()
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(store().filePath().toUtf8().constData(), &raw), SQLITE_OK);
        char *error = nullptr;
        const int rc = sqlite3_exec(raw,
                                    "CREATE TRIGGER refuse BEFORE UPDATE ON Producto "
                                    "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;",
                                    nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(raw);
    }
};

TEST_F(InventoryScreenTest, AnEmptyStoreShowsZerosNoChipsAndThePlaceholder)
{
    build();
    EXPECT_EQ(text("kpiValuationValue"), "$0 / $0");
    EXPECT_EQ(text("kpiAlertaValue"), "0");
    EXPECT_EQ(text("kpiAgotadosValue"), "0");
    EXPECT_EQ(text("kpiUnitsValue"), "0 uds");
    EXPECT_FALSE(find("inventoryChipScroll")->isVisible());
    EXPECT_EQ(text("inventoryEmpty"), "No se encontraron productos.");
    EXPECT_EQ(text("inventoryFooter"), "Mostrando 1 a 0 de 0 productos");
    EXPECT_TRUE(pageButtons().isEmpty());
    EXPECT_FALSE(find<QPushButton>("pagerPrevious")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("pagerNext")->isEnabled());
    EXPECT_EQ(text("detailPlaceholder"), "Seleccione un producto para ver el detalle");
}

TEST_F(InventoryScreenTest, FiguresRowsAndPagingOverSeventeenProducts)
{
    stock(QStringLiteral("Queso"), 11, QStringLiteral("Q1"), 57.59, 2, QStringLiteral("Euro"));
    for (int i = 1; i < 17; ++i)
        stock(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), i == 1 ? 0 : (i == 2 ? -2 : 10));
    build();

    // Euro cost 2 × 44 / 40 = 2.2 $; 14 products of 10 at cost 5, price 10; one at 0, one at −2.
    EXPECT_EQ(text("kpiValuationValue"), "$714 / $2013");
    EXPECT_EQ(text("kpiValuationSubtitle"), "Ganancia est.: $1299 (Bs. 51972)");
    EXPECT_EQ(text("kpiAlertaValue"), "14");
    EXPECT_EQ(text("kpiAgotadosValue"), "1");
    EXPECT_EQ(text("kpiUnitsValue"), "149 uds");

    EXPECT_EQ(rowTexts("rowCost").first(), "$2.20");
    EXPECT_EQ(rowTexts("rowPrice").first(), "$57.59");
    EXPECT_EQ(rowTexts("rowPriceBs").first(), "Bs. 2303.60");
    EXPECT_EQ(rowTexts("rowMargin").first(), "96%");
    EXPECT_EQ(rowTexts("rowCategory").first(), "General");
    EXPECT_EQ(rowTexts("rowName").size(), 8);
    EXPECT_EQ(pageButtons(), (QStringList{"1*", "2", "3"}));
    EXPECT_EQ(text("detailName"), "Queso"); // the first product is selected

    click(QStringLiteral("pagerNext"));
    ASSERT_TRUE(waitUntil([this] { return pageButtons() == QStringList{"1", "2*", "3"}; }));
    click(QStringLiteral("pagerNext"));
    ASSERT_TRUE(waitUntil([this] { return pageButtons() == QStringList{"1", "2", "3*"}; }));
    EXPECT_EQ(rowTexts("rowName"), QStringList{"P16"});
    EXPECT_EQ(text("inventoryFooter"), "Mostrando 17 a 17 de 17 productos");
    EXPECT_FALSE(find<QPushButton>("pagerNext")->isEnabled());

    // Typing in the search returns to page 1 once the text settles.
    type(find<QLineEdit>("inventorySearch"), QStringLiteral("p"));
    ASSERT_TRUE(waitUntil([this] { return pageButtons() == QStringList{"1*", "2"}; }));

    // Rate changes redraw the bolívar figures.
    tasa.setValue(50);
    type(find<QLineEdit>("inventorySearch"), QString());
    ASSERT_TRUE(waitUntil([this] { return footerCounts(17); }));
    EXPECT_EQ(rowTexts("rowPriceBs").first(), "Bs. 2879.50");
}

// A blank or a change of case in the search left the table on its page: the text filters no
// differently, and the return to page 1 was skipped along with the filter.
TEST_F(InventoryScreenTest, ABlankOrAChangeOfCaseInTheSearchReturnsToPageOne)
{
    for (int i = 1; i <= 17; ++i)
        stock(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), 10);
    stock(QStringLiteral("Queso"), 10, QStringLiteral("Q1")); // left out by "p": the footer shows the search settled
    build();
    auto *search = find<QLineEdit>("inventorySearch");
    type(search, QStringLiteral("p"));
    ASSERT_TRUE(waitUntil([this] { return footerCounts(17); }));
    for (const char *typed : {"p ", "P", " P "}) {
        SCOPED_TRACE(typed);
        click(QStringLiteral("pagerNext"));
        ASSERT_TRUE(waitUntil([this] { return pageButtons() == QStringList{"1", "2*", "3"}; }));
        type(search, QLatin1String(typed));
        EXPECT_TRUE(waitUntil([this] { return pageButtons() == QStringList{"1*", "2", "3"}; }));
        EXPECT_TRUE(footerCounts(17));
    }
}

TEST_F(InventoryScreenTest, HeaderSearchFeedsTheCatalogueOnTheFirstTabOnly)
{
    stock(QStringLiteral("harina"), 20);
    stock(QStringLiteral("arroz"), 20);
    build();
    auto *header = find<QLineEdit>("inventoryHeaderSearch");
    auto *search = find<QLineEdit>("inventorySearch");
    type(header, QStringLiteral("HAR"));
    EXPECT_EQ(search->text(), "har");
    ASSERT_TRUE(waitUntil([this] { return footerCounts(1); }));

    auto *tabs = find<QTabBar>("inventoryTabs");
    tabs->setCurrentIndex(1);
    EXPECT_TRUE(header->text().isEmpty());
    EXPECT_EQ(search->text(), "har"); // cleared while the second tab shows: no effect
    type(header, QStringLiteral("ARROZ"));
    EXPECT_EQ(search->text(), "har");
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(header->text().isEmpty());
    EXPECT_TRUE(search->text().isEmpty());
}

TEST_F(InventoryScreenTest, StockButtonsStoreAndRefuseBelowZero)
{
    stock(QStringLiteral("Leche"), 3);
    build();
    click(QStringLiteral("stock-5"));
    ASSERT_TRUE(waitUntil([this] { return messages.size() == 1; }));
    EXPECT_EQ(messages[0].text, "El stock no puede ser menor a 0.");
    EXPECT_EQ(messages[0].kind, Kind::Warning);
    EXPECT_EQ(storedStock(QStringLiteral("Leche")), 3);

    click(QStringLiteral("stock+5"));
    ASSERT_TRUE(waitUntil([this] { return messages.size() == 2; }));
    click(QStringLiteral("stock-10"));
    ASSERT_TRUE(waitUntil([this] { return messages.size() == 3; }));
    EXPECT_EQ(messages[1].text, "Stock de \"Leche\" ajustado a 8.");
    EXPECT_EQ(messages[1].kind, Kind::Confirmation);
    EXPECT_EQ(messages[2].text, "El stock no puede ser menor a 0.");
    click(QStringLiteral("stock-5"));
    ASSERT_TRUE(waitUntil([this] { return messages.size() == 4; }));
    click(QStringLiteral("stock-5")); // 3 left after the first
    ASSERT_TRUE(waitUntil([this] { return messages.size() == 5; }));
    EXPECT_EQ(storedStock(QStringLiteral("Leche")), 3);
    EXPECT_EQ(text("detailStock"), "3 unidades");
    EXPECT_FALSE(runTask(db().getProductoByUuid(QStringLiteral("id-Leche")))->sincronizado);
}

TEST_F(InventoryScreenTest, RestockFromANegativeStock)
{
    stock(QStringLiteral("Pan"), -4);
    build();
    click(QStringLiteral("stockRestock"));
    ASSERT_TRUE(waitUntil([this] { return !messages.empty(); }));
    EXPECT_EQ(storedStock(QStringLiteral("Pan")), 46);
    EXPECT_EQ(rowTexts("rowStock"), QStringList{"46 uds"});
}

// A refused save used to leave the new stock in the page's product, so the next press stored
// both adjustments.
TEST_F(InventoryScreenTest, ARefusedStockChangeChangesNothing)
{
    stock(QStringLiteral("Arroz"), 10);
    build();
    refuseProductUpdates();
    click(QStringLiteral("stock+5"));
    // The refused save is logged; the page reads the store again only on its next load.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(storedStock(QStringLiteral("Arroz")), 10);
    EXPECT_EQ(text("detailStock"), "10 unidades");

    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(store().filePath().toUtf8().constData(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "DROP TRIGGER refuse", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    click(QStringLiteral("stock+5"));
    ASSERT_TRUE(waitUntil([this] { return !messages.empty(); }));
    EXPECT_EQ(storedStock(QStringLiteral("Arroz")), 15);
}

TEST_F(InventoryScreenTest, DeletionAsksRecordsTheDeletionAndKeepsOrMovesTheSelection)
{
    stock(QStringLiteral("A"), 20);
    stock(QStringLiteral("B"), 20);
    stock(QStringLiteral("C"), 20);
    build();
    auto rowDelete = [this](int row) {
        auto rows = page->findChildren<QWidget *>(QStringLiteral("inventoryRow"));
        QTest::mouseClick(rows.at(row)->findChild<QPushButton *>(QStringLiteral("rowDelete")), Qt::LeftButton);
    };

    rowDelete(1);
    EXPECT_EQ(dialogTexts("deleteProductDialog"),
              QStringList{"¿Está seguro de que desea eliminar \"B\"? Esta acción no se puede deshacer."});
    answer("deleteProductDialog", "confirmCancel");
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    EXPECT_EQ(runTask(db().countProductos()), 3);

    // Deleting another product keeps the selection.
    QTest::mouseClick(page->findChildren<QWidget *>(QStringLiteral("inventoryRow")).at(2), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return shown(QStringLiteral("detailName")) == QStringLiteral("C"); }));
    rowDelete(1);
    answer("deleteProductDialog", "confirmAccept");
    ASSERT_TRUE(waitUntil([this] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].text, "Producto \"B\" eliminado.");
    EXPECT_EQ(messages[0].kind, Kind::Error);
    EXPECT_EQ(text("detailName"), "C");
    const auto gone = store().productoEliminados().getAll();
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].id, "id-B");
    EXPECT_FALSE(gone[0].sincronizado);

    // Deleting the selected one selects the first product.
    click(QStringLiteral("detailDelete"));
    answer("deleteProductDialog", "confirmAccept");
    ASSERT_TRUE(waitUntil([this] { return messages.size() == 2; }));
    EXPECT_EQ(text("detailName"), "A");
    EXPECT_EQ(rowTexts("rowName"), QStringList{"A"});
}

TEST_F(InventoryScreenTest, EmptyingTheStoreSaysWhatGoesAndWhatNeverReachedTheCloud)
{
    stock(QStringLiteral("A"), 20); // stored unsynced
    addSale(QStringLiteral("v1"), false);
    addSale(QStringLiteral("v2"), false);
    addSale(QStringLiteral("v3"), true);
    Cliente cl{.id = QStringLiteral("c1"), .cedulaRif = QStringLiteral("V1"), .nombre = QStringLiteral("Ana")};
    store().clientes().put(cl);
    build();
    find<QTabBar>("inventoryTabs")->setCurrentIndex(1);

    click(QStringLiteral("toolsClear"));
    EXPECT_EQ(dialogTexts("clearDatabaseDialog"),
              (QStringList{"Esto borrará todos los registros locales de productos y ventas de forma permanente.",
                           "También se borrarán los clientes, los proveedores y los cierres de caja, que solo "
                           "existen en esta caja.",
                           "Aún no han llegado a la nube y se perderán: 2 ventas, 1 productos y 0 eliminaciones de "
                           "productos."}));
    answer("clearDatabaseDialog", "confirmCancel");
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    EXPECT_EQ(runTask(db().countProductos()), 1);

    click(QStringLiteral("toolsClear"));
    answer("clearDatabaseDialog", "confirmAccept");
    ASSERT_TRUE(waitUntil([this] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].text, "Base de datos local formateada completamente.");
    EXPECT_EQ(messages[0].kind, Kind::Error);
    EXPECT_EQ(runTask(db().countProductos()), 0);
    EXPECT_EQ(runTask(db().countVentas()), 0);
    EXPECT_EQ(store().clientes().count(), 0);
    EXPECT_EQ(pendingCounts, 1);
    EXPECT_EQ(text("detailPlaceholder"), "Seleccione un producto para ver el detalle");
    EXPECT_EQ(text("inventoryEmpty"), "No se encontraron productos.");

    // With nothing unsynced the warning has no count line.
    click(QStringLiteral("toolsClear"));
    EXPECT_EQ(dialogTexts("clearDatabaseDialog").size(), 2);
}

TEST_F(InventoryScreenTest, ForcedSyncShowsItsMessageAndReloads)
{
    build();
    stock(QStringLiteral("Nuevo"), 20);
    click(QStringLiteral("toolsSync"));
    ASSERT_TRUE(waitUntil([this] { return rowTexts("rowName") == QStringList{"Nuevo"}; }));
    EXPECT_EQ(syncs, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Forzando sincronización de catálogo y ventas...");
    EXPECT_EQ(messages[0].kind, Kind::Confirmation);
}

TEST_F(InventoryScreenTest, ScannedCodesFindTheirProductOrOpenTheEditorOnlyOnThisPage)
{
    stock(QStringLiteral("Refresco"), 20, QStringLiteral("ABC123"));
    stock(QStringLiteral("Otro"), 20);
    build();
    EXPECT_TRUE(scannerEnabled());

    BarcodeScannerController::emit(QStringLiteral("ABC123"));
    ASSERT_TRUE(waitUntil([this] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].text, "Producto encontrado: Refresco");
    EXPECT_EQ(text("detailName"), "Refresco");
    EXPECT_EQ(rowTexts("rowName"), QStringList{"Refresco"}); // the upper-case barcode passes the filter
    EXPECT_EQ(find<QLineEdit>("inventoryHeaderSearch")->text(), "ABC123");

    BarcodeScannerController::emit(QStringLiteral("999"));
    ASSERT_TRUE(waitUntil([] { return ProductDialogWidget::isOpen(); }));
    EXPECT_EQ(messages[1].text, "Código no registrado: 999. Abriendo registro...");
    EXPECT_EQ(messages[1].kind, Kind::WarningAccent);
    // While the editor is open the code is its own (it says so); the page leaves it alone.
    BarcodeScannerController::emit(QStringLiteral("ABC123"));
    ASSERT_TRUE(waitUntil([this] { return messages.size() >= 3; }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].text, "Código de barras capturado: ABC123");
    closeDialogs(&window);

    fetches.clear();
    const int reloads = page->reloadCount();
    activeIndex.setValue(1);
    EXPECT_FALSE(scannerEnabled());
    activeIndex.setValue(2);
    EXPECT_TRUE(scannerEnabled());
    EXPECT_EQ(page->reloadCount(), reloads + 1);
    EXPECT_EQ(fetches, std::vector<bool>{false});
}

TEST_F(InventoryScreenTest, EditingOpensTheEditorAndItsSaveReloads)
{
    stock(QStringLiteral("Leche"), 20, QStringLiteral("L1"));
    build();
    click(QStringLiteral("detailEdit"));
    ASSERT_TRUE(waitUntil([] { return ProductDialogWidget::isOpen(); }));
    auto *card = qobject_cast<ProductDialogWidget *>(DialogHost::topCard());
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitUntil([card] { return !card->isLoading(); }));
    click(QStringLiteral("inventoryNewProduct")); // a second editor does not open
    EXPECT_EQ(DialogHost::openCount(), 1);
    auto *name = card->findChild<QLineEdit *>(QStringLiteral("nameField"));
    ASSERT_TRUE(name);
    name->setText(QStringLiteral("Leche entera"));
    card->findChild<QPushButton *>(QStringLiteral("productSave"))->click();
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));
    EXPECT_EQ(rowTexts("rowName"), QStringList{"Leche entera"});
    EXPECT_EQ(text("detailName"), "Leche entera");
}

// The table could be reached only by the mouse or some 27 Tabs (the row's pencil, or the card's
// "Editar"). Down from the search enters the rows, the arrows move the selection and the card,
// across pages, and Enter opens the selected product's editor; the Enter that ended a scanned
// code does not.
TEST_F(InventoryScreenTest, TheRowsByKeysSelectAcrossPagesAndEnterOpensTheEditor)
{
    for (int i = 1; i <= 10; ++i)
        stock(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), 20,
              QStringLiteral("9%1").arg(i, 4, 10, QLatin1Char('0')));
    build();
    QApplication::setActiveWindow(&window);
    // Keys as the window system sends them, to the focus; typed by hand 300 ms apart, a
    // scanner's 8 ms apart (the listener times keys without a timestamp by the injected clock).
    int64_t keyClock = 5'000'000;
    Clock::setMonotonicForTests([&keyClock] { return keyClock; });
    const auto key = [&](Qt::Key k) {
        keyClock += 300;
        QTest::keyClick(QApplication::focusWidget(), k);
    };
    const auto rows = [this] { return find("inventoryRows"); };
    auto *search = find<QLineEdit>("inventorySearch");
    search->setFocus();

    key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), rows());
    EXPECT_EQ(text("detailName"), "P01"); // the product already shown stays selected
    for (int i = 0; i < 8; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(text("detailName"), "P09");
    EXPECT_EQ(pageButtons(), (QStringList{"1", "2*"}));
    key(Qt::Key_Down);
    key(Qt::Key_Down); // past the last row: it stays
    EXPECT_EQ(text("detailName"), "P10");
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(text("detailName"), "P08");
    EXPECT_EQ(pageButtons(), (QStringList{"1*", "2"}));
    // The selected row shows the keyboard is in the rows, and is scrolled into view.
    QWidget *marked = nullptr;
    for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("inventoryRow")))
        if (row->property("keyFocus").toBool())
            marked = row;
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->findChild<QLabel *>(QStringLiteral("rowName"))->text(), "P08");
    EXPECT_TRUE(waitUntil([marked] { return marked->visibleRegion().boundingRect().size() == marked->size(); }));

    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return ProductDialogWidget::isOpen(); }));
    auto *editor = qobject_cast<ProductDialogWidget *>(DialogHost::topCard());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([editor] { return !editor->isLoading(); }));
    EXPECT_EQ(editor->findChild<QLineEdit *>(QStringLiteral("nameField"))->text(), "P08");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == rows(); }));

    // Up from the first row goes back to the search; a search entered anew selects its first row.
    for (int i = 0; i < 8; ++i)
        key(Qt::Key_Up);
    EXPECT_EQ(text("detailName"), "P01");
    EXPECT_EQ(QApplication::focusWidget(), search);
    type(search, QStringLiteral("p05"));
    ASSERT_TRUE(waitUntil([this] { return footerCounts(1); }));
    keyClock = typedUntilMs; // type() keeps its own clock
    Clock::setMonotonicForTests([&keyClock] { return keyClock; });
    key(Qt::Key_Down);
    EXPECT_EQ(text("detailName"), "P05");

    // A code scanned while the rows have the keyboard selects its product; its Enter opens nothing.
    keyClock += 1000;
    for (const char c : QByteArrayLiteral("90003")) {
        keyClock += 8;
        QTest::keyClick(QApplication::focusWidget(), c);
    }
    keyClock += 8;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return text("detailName") == "P03"; }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(ProductDialogWidget::isOpen());
    EXPECT_EQ(QApplication::focusWidget(), rows());
    Clock::setMonotonicForTests({});
}

// An activation drew the whole page again, each of its eight rows built anew, however little
// had changed. Now the rows whose products did not change stay the very widgets they were.
TEST_F(InventoryScreenTest, AnActivationBuildsAgainOnlyTheRowsWhoseProductsChanged)
{
    for (int i = 1; i <= 10; ++i)
        stock(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), 20);
    build();
    const auto rows = [this] {
        std::vector<QWidget *> out;
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("inventoryRow")))
            out.push_back(row);
        return out;
    };
    const auto write = [this](const QString &name, int64_t units) {
        std::optional<Producto> p = runTask(db().getProductoByUuid(QStringLiteral("id-") + name));
        ASSERT_TRUE(p);
        p->stockLocal = units;
        runTask(db().saveProducto(*p));
    };
    const auto reactivate = [this] {
        activeIndex.setValue(0);
        activeIndex.setValue(2);
        QCoreApplication::processEvents();
    };
    struct Case {
        const char *name;
        std::function<void()> change;
        std::vector<int> rebuilt; // the positions on the page whose rows are new widgets
        QStringList names;        // the rows' products afterwards
        QString units;            // "Total Existencias" afterwards
    };
    const QStringList firstEight{"P01", "P02", "P03", "P04", "P05", "P06", "P07", "P08"};
    const Case cases[] = {
        {"nothing changed", [] {}, {}, firstEight, "200 uds"},
        {"a product of the page written", [&] { write(QStringLiteral("P03"), 4); }, {2}, firstEight, "184 uds"},
        {"a product of another page written", [&] { write(QStringLiteral("P10"), 0); }, {}, firstEight, "164 uds"},
        {"a product of the page deleted: the rows after it move up, the last one is new",
         [&] { runTask(db().deleteProducto(*runTask(db().getProductoByUuid(QStringLiteral("id-P02")))->localId)); },
         {7},
         {"P01", "P03", "P04", "P05", "P06", "P07", "P08", "P09"},
         "144 uds"},
        {"another connection's write: every row",
         [this] { writeFromAnotherConnection("UPDATE Producto SET alertaMinima = 6 WHERE nombre = 'P05'"); },
         {0, 1, 2, 3, 4, 5, 6, 7},
         {"P01", "P03", "P04", "P05", "P06", "P07", "P08", "P09"},
         "144 uds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QPointer<QWidget>> before;
        for (QWidget *row : rows())
            before.emplace_back(row);
        const int builtBefore = page->rowsBuilt();
        c.change();
        reactivate();
        EXPECT_EQ(rowTexts("rowName"), c.names);
        EXPECT_EQ(text("kpiUnitsValue"), c.units);
        EXPECT_EQ(page->rowsBuilt() - builtBefore, int(c.rebuilt.size()));
        const std::vector<QWidget *> after = rows();
        ASSERT_EQ(after.size(), 8u);
        for (size_t at = 0; at < after.size(); ++at) {
            const bool isNew = std::find(c.rebuilt.begin(), c.rebuilt.end(), int(at)) != c.rebuilt.end();
            const bool wasThere =
                std::any_of(before.begin(), before.end(), [&](const QPointer<QWidget> &w) { return w == after[at]; });
            EXPECT_EQ(wasThere, !isNew) << "row " << at;
        }
    }
    EXPECT_EQ(rowTexts("rowStock").at(1), "4 uds"); // P03's row, built again, shows its new stock
}

// The first load, while the shared catalogue is still to be read, shows its first page from a read
// of the few columns it needs: the same figures, filters, footer and rows as the whole catalogue
// gives; the whole one, taken once the page has painted, keeps those rows.
TEST_F(InventoryScreenTest, TheFirstLoadShowsItsFirstPageAsTheWholeCatalogueDoes)
{
    stock(QStringLiteral("Queso"), 11, QStringLiteral("Q1"), 57.59, 2, QStringLiteral("Euro"));
    for (int i = 1; i < 12; ++i) {
        Producto p = stock(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), i % 4 == 0 ? 0 : (i % 4) * 7 - 9,
                           QString(), 3.3 * i, 1.7 * i, i % 3 ? QStringLiteral("Dólar") : QStringLiteral("Paralelo"));
        p.categoria = i % 5 ? QStringLiteral("Cat %1").arg(i % 3) : QString();
        store().productos().put(p);
    }
    PreferenceStore::instance().setDouble(QStringLiteral("tasa_usdt"), 47.5);
    page = new InventoryScreen(false, nullptr, &activeIndex, sets.rates, sets.sales, sets.desktop, &window);
    page->resize(window.size());
    window.show();
    page->show(); // the first load, in its showEvent
    ASSERT_TRUE(page->catalogue().isFirstPageOnly());
    const auto shownTexts = [this] {
        QStringList out;
        for (const char *name : {"kpiValuationValue", "kpiValuationSubtitle", "kpiAlertaValue", "kpiAgotadosValue",
                                 "kpiUnitsValue", "inventoryFooter", "detailName"})
            out << text(QString::fromLatin1(name));
        for (const char *cell :
             {"rowName", "rowCategory", "rowCost", "rowPrice", "rowPriceBs", "rowMargin", "rowStock"})
            out << rowTexts(cell);
        out << pageButtons();
        auto *box = find<QComboBox>("inventoryCategory");
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        for (auto *chip : page->findChildren<QPushButton *>(QStringLiteral("inventoryChip")))
            out << chip->text();
        return out;
    };
    const QStringList firstPage = shownTexts();
    std::vector<QPointer<QWidget>> rows;
    for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("inventoryRow")))
        rows.emplace_back(row);
    const int built = page->rowsBuilt();

    ASSERT_TRUE(waitUntil([this] { return !page->catalogue().isFirstPageOnly(); }));
    EXPECT_EQ(page->catalogue().shared(), sets.sales.catalogue->current());
    EXPECT_EQ(shownTexts(), firstPage);
    EXPECT_EQ(page->rowsBuilt(), built);
    EXPECT_EQ(rows.size(), 8u);
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](const QPointer<QWidget> &row) { return !row.isNull(); }));
    EXPECT_EQ(firstPage.first(), text("kpiValuationValue"));
}

// Input that comes before the whole catalogue is there waits for it: without that, the pager's
// next page read past the few products of the first page.
TEST_F(InventoryScreenTest, InputBeforeTheWholeCatalogueWaitsForIt)
{
    for (int i = 1; i <= 10; ++i)
        stock(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), 20);
    struct Case {
        const char *name;
        std::function<void()> input;
        QStringList names; // the rows afterwards
        QString selected;
    };
    const Case cases[] = {
        {"the next page",
         [this] { QTest::mouseClick(find<QPushButton>("pagerNext"), Qt::LeftButton); },
         {"P09", "P10"},
         "P01"},
        {"a row pressed",
         [this] {
             QTest::mousePress(page->findChildren<QWidget *>(QStringLiteral("inventoryRow")).at(2), Qt::LeftButton);
         },
         {"P01", "P02", "P03", "P04", "P05", "P06", "P07", "P08"},
         "P03"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delete page;
        db().resetForTests(); // a fresh start: the shared catalogue holds nothing
        runTask(db().init());
        page = new InventoryScreen(false, nullptr, &activeIndex, sets.rates, sets.sales, sets.desktop, &window);
        page->resize(window.size());
        window.show();
        page->show();
        ASSERT_TRUE(page->catalogue().isFirstPageOnly());
        c.input();
        EXPECT_FALSE(page->catalogue().isFirstPageOnly());
        ASSERT_TRUE(waitUntil([&] { return rowTexts("rowName") == c.names; }));
        EXPECT_TRUE(waitUntil([&] { return shown(QStringLiteral("detailName")) == c.selected; }));
    }
}

// Input while another page is shown leaves the first page to the read ahead, which the page then
// takes once, when the read ends.
TEST_F(InventoryScreenTest, InputOnAnotherPageLeavesTheFirstPageToTheReadAhead)
{
    for (int i = 1; i <= 10; ++i)
        stock(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), 20);
    page = new InventoryScreen(false, nullptr, &activeIndex, sets.rates, sets.sales, sets.desktop, &window);
    page->resize(window.size());
    window.show();
    page->show();
    ASSERT_TRUE(page->catalogue().isFirstPageOnly());
    activeIndex.setValue(0);
    QLineEdit elsewhere(&window); // a field of the page shown instead
    QTest::keyClick(&elsewhere, Qt::Key_A);
    EXPECT_TRUE(page->catalogue().isFirstPageOnly());
    const int wholeReads = sets.sales.catalogue->wholeReads();
    ASSERT_TRUE(waitUntil([this] { return !page->catalogue().isFirstPageOnly(); })); // the read ahead ended
    EXPECT_EQ(page->catalogue().shared(), sets.sales.catalogue->current());
    EXPECT_EQ(sets.sales.catalogue->wholeReads(), wholeReads); // taken from the read ahead, not read again
}

// The keys and the keyboard's mark go on working on rows kept across an activation and on a row
// built again for its changed product.
TEST_F(InventoryScreenTest, TheRowsByKeysOverKeptAndRebuiltRows)
{
    for (int i = 1; i <= 10; ++i)
        stock(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), 20);
    build();
    QApplication::setActiveWindow(&window);
    int64_t keyClock = 5'000'000; // keys typed by hand, 300 ms apart (see the test above)
    Clock::setMonotonicForTests([&keyClock] { return keyClock; });
    const auto key = [&](Qt::Key k) {
        keyClock += 300;
        QTest::keyClick(QApplication::focusWidget(), k);
    };
    const auto marked = [this] {
        QStringList out;
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("inventoryRow")))
            if (row->property("keyFocus").toBool())
                out << row->findChild<QLabel *>(QStringLiteral("rowName"))->text();
        return out;
    };
    const auto rowOf = [this](const QString &name) -> QWidget * {
        for (QWidget *row : page->findChildren<QWidget *>(QStringLiteral("inventoryRow")))
            if (row->findChild<QLabel *>(QStringLiteral("rowName"))->text() == name)
                return row;
        return nullptr;
    };
    QWidget *rows = find("inventoryRows");
    find<QLineEdit>("inventorySearch")->setFocus();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), rows);
    EXPECT_EQ(text("detailName"), "P03");
    EXPECT_EQ(marked(), QStringList{"P03"});

    // Kept: the same widgets, the mark where it was; the arrows go on from it.
    const QPointer<QWidget> p03 = rowOf(QStringLiteral("P03"));
    const QPointer<QWidget> p04 = rowOf(QStringLiteral("P04"));
    const QPointer<QWidget> p05 = rowOf(QStringLiteral("P05"));
    const int built = page->rowsBuilt();
    activeIndex.setValue(0);
    activeIndex.setValue(2);
    EXPECT_EQ(page->rowsBuilt(), built);
    EXPECT_EQ(rowOf(QStringLiteral("P03")), p03.data());
    EXPECT_EQ(QApplication::focusWidget(), rows);
    EXPECT_EQ(marked(), QStringList{"P03"});
    key(Qt::Key_Down);
    EXPECT_EQ(text("detailName"), "P04");
    EXPECT_EQ(marked(), QStringList{"P04"});
    // Only the two rows whose selection moved are built again.
    EXPECT_EQ(page->rowsBuilt(), built + 2);
    EXPECT_FALSE(p03);
    EXPECT_FALSE(p04);
    EXPECT_EQ(rowOf(QStringLiteral("P05")), p05.data());

    // Rebuilt: the selected product changed; its new row carries the selection and the mark.
    std::optional<Producto> changed = runTask(db().getProductoByUuid(QStringLiteral("id-P04")));
    ASSERT_TRUE(changed);
    changed->stockLocal = 3;
    runTask(db().saveProducto(*changed));
    const QPointer<QWidget> oldP04 = rowOf(QStringLiteral("P04"));
    activeIndex.setValue(0);
    activeIndex.setValue(2);
    EXPECT_FALSE(oldP04);
    EXPECT_EQ(text("detailName"), "P04");
    EXPECT_EQ(text("detailStock"), "3 unidades");
    EXPECT_EQ(marked(), QStringList{"P04"});
    EXPECT_EQ(rowOf(QStringLiteral("P04"))->findChild<QLabel *>(QStringLiteral("rowStock"))->text(), "3 uds");
    key(Qt::Key_Up);
    EXPECT_EQ(text("detailName"), "P03");
    EXPECT_EQ(marked(), QStringList{"P03"});
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return ProductDialogWidget::isOpen(); }));
    auto *editor = qobject_cast<ProductDialogWidget *>(DialogHost::topCard());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([editor] { return !editor->isLoading(); }));
    EXPECT_EQ(editor->findChild<QLineEdit *>(QStringLiteral("nameField"))->text(), "P04");
    Clock::setMonotonicForTests({});
}

TEST_F(InventoryScreenTest, AStandalonePageHasItsOwnSidebarAndScansWithoutAnActivePage)
{
    build(nullptr, true);
    auto *sidebar = find("inventorySidebar");
    ASSERT_TRUE(waitUntil([sidebar] { return sidebar->width() == 250; }));
    EXPECT_TRUE(scannerEnabled());
    click(QStringLiteral("inventorySidebarToggle"));
    ASSERT_TRUE(waitUntil([sidebar] { return sidebar->width() == 70; }));
    ASSERT_TRUE(waitUntil([this] {
        auto *t = page->findChild<QPushButton *>(QStringLiteral("inventorySidebarToggle"));
        return t && t->toolTip() == QStringLiteral("Expandir");
    }));
    // Folded, an entry's name is its tooltip; open again, its text.
    auto entries = [this] {
        QStringList out;
        for (auto *entry : page->findChildren<QPushButton *>(QStringLiteral("inventorySidebarItem")))
            out << entry->text() + QLatin1Char('|') + entry->toolTip();
        return out;
    };
    EXPECT_EQ(entries(),
              (QStringList{"|Inicio", "|Punto de Venta", "|Inventario", "|Clientes", "|Reportes", "|Configuración"}));
    click(QStringLiteral("inventorySidebarToggle"));
    ASSERT_TRUE(waitUntil([sidebar] { return sidebar->width() == 250; }));
    EXPECT_EQ(entries(),
              (QStringList{"Inicio|", "Punto de Venta|", "Inventario|", "Clientes|", "Reportes|", "Configuración|"}));
}

TEST_F(InventoryScreenTest, SessionDialogClosesOnItsButton)
{
    build();
    click(QStringLiteral("inventoryUserChip"));
    answer("inventoryDialog", "sessionOk");
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
}

// The inventory on the seeded shop, in the main layout at both sizes: the list, a product's
// detail, the delete confirmation, the session card, and the tools with their clearing dialog.
class InventoryScreenshots : public ShopScreenshots {};

TEST_P(InventoryScreenshots, Screenshots)
{
    openLayout(Page::Inventory);
    auto *page = shownPage<InventoryScreen>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([page] { return page->findChild<QWidget *>(QStringLiteral("inventoryRow")); }));
    save(sized(QStringLiteral("inventory")));
    click(page->findChildren<QWidget *>(QStringLiteral("inventoryRow")).at(1));
    ASSERT_TRUE(waitUntil([page] { return page->findChild<QWidget *>(QStringLiteral("detailDelete")); }));
    save(sized(QStringLiteral("inventory_detail")));
    click(page, QStringLiteral("detailDelete"));
    ASSERT_TRUE(dialog("deleteProductDialog"));
    save(sized(QStringLiteral("inventory_delete")));
    closeAllDialogs();
    if (auto *chip = page->findChild<QWidget *>(QStringLiteral("inventoryUserChip")); chip && chip->isVisible()) {
        click(chip);
        ASSERT_TRUE(dialog("inventoryDialog"));
        save(sized(QStringLiteral("inventory_session")));
        closeAllDialogs();
    }
    find<QTabBar>(page, QStringLiteral("inventoryTabs"))->setCurrentIndex(1);
    save(sized(QStringLiteral("inventory_tools")));
    click(page, QStringLiteral("toolsClear"));
    ASSERT_TRUE(dialog("clearDatabaseDialog"));
    save(sized(QStringLiteral("inventory_clear_database")));
}

VELNOR_SCREENSHOTS_AT_BOTH_SIZES(InventoryScreenshots);

// Every figure, caption, chip and button of the catalogue's table shows whole at both screen sizes,
// in Outfit and in the fallback font: the columns of names give way (the product's name on two
// lines, then an ellipsis, the whole name as tooltip). Found: at 1366 the cost, the status chip and
// the captions "Código barras" and "Margen" were cut, and at both sizes each row's edit and delete
// buttons (64 px each) overlapped in their 80 px cell.
class InventoryScreenFit : public ShopScreenshots {
protected:
    bool writesScreenshots() const override { return false; }
};

TEST_P(InventoryScreenFit, EveryFigureAndButtonOfTheTableShowsWhole)
{
    for (const bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "fallback font" : "Outfit");
        useFont(fallback);
        openLayout(Page::Inventory);
        auto *page = shownPage<InventoryScreen>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitUntil([page] { return page->findChild<QWidget *>(QStringLiteral("inventoryRow")); }));
        for (const bool last : {false, true}) {
            SCOPED_TRACE(last ? "last page" : "first page");
            settle(20);
            const QList<QWidget *> rows = page->findChildren<QWidget *>(QStringLiteral("inventoryRow"));
            ASSERT_FALSE(rows.isEmpty());
            EXPECT_EQ(ScreenFit::describeUnfit(find<QWidget>(page, QStringLiteral("inventoryCatalogue"))), "");
            for (QWidget *row : rows) {
                auto *edit = row->findChild<QWidget *>(QStringLiteral("rowEdit"));
                auto *bin = row->findChild<QWidget *>(QStringLiteral("rowDelete"));
                ASSERT_TRUE(edit && bin);
                EXPECT_LE(edit->geometry().right(), bin->geometry().left()) << "the buttons overlap";
            }
            if (last)
                break;
            const QList<QPushButton *> pages = page->findChildren<QPushButton *>(QStringLiteral("pagerPage"));
            ASSERT_FALSE(pages.isEmpty());
            auto *footer = find<QLabel>(page, QStringLiteral("inventoryFooter"));
            const QString before = footer->text();
            click(pages.last());
            waitUntil([&] { return footer->text() != before; });
        }
        app.reset();
        layout = nullptr;
    }
}

VELNOR_SCREENSHOTS_AT_BOTH_SIZES(InventoryScreenFit);

} // namespace

// The page lists the products the application holds once in memory; a write by another
// connection to the store file is read at the next activation.
TEST_F(InventoryScreenTest, AnotherConnectionsWriteShowsAtTheNextActivation)
{
    stock(QStringLiteral("Arroz"), 5);
    stock(QStringLiteral("Queso"), 11);
    build();
    EXPECT_EQ(rowTexts("rowName"), (QStringList{"Arroz", "Queso"}));
    ASSERT_TRUE(waitUntil([this] { return !page->catalogue().isFirstPageOnly(); })); // once painted
    EXPECT_EQ(page->catalogue().shared(), sets.sales.catalogue->current());          // one read, shared

    writeFromAnotherConnection("UPDATE Producto SET nombre = 'Arroz Mary' WHERE nombre = 'Arroz'");
    activeIndex.setValue(0);
    EXPECT_EQ(rowTexts("rowName"), (QStringList{"Arroz", "Queso"})); // behind another page: as it was
    activeIndex.setValue(2);
    EXPECT_EQ(rowTexts("rowName"), (QStringList{"Arroz Mary", "Queso"}));
}
