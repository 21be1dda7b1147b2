/*
 * Exercises the product editor dialog through its child widgets, found by object name, against the
 * database and store that PageTest supplies. ProductDialogTest builds the editor's Params with a
 * fixed UUID, a save callback that counts its calls, and a sink that records snackbar messages. It
 * opens the editor through ProductDialogWidget::open and waits for loading to end before typing,
 * clicking and reading fields. The tests cover the one-editor rule, barcodes from the scanner
 * controller and the camera dialog, the category dialog, prices worked out from cost, margin and
 * stored rates, and saves that succeed, fail or wait. ProductEditorScreenshots opens the editor
 * from the seeded inventory page and saves images of its tabs and dialogs.
 */
#include "screens/common/product_editor.h"

#include "common/screenshot_shop.h"
#include "core/errors.h"
#include "page_test.h"
#include "screens/inventory/inventory_screen.h"
#include "services/barcode_scanner_controller.h"
#include "services/shop_settings.h"
#include "widgets/camera_scan_dialog.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets the fixture window as the dialog host, shown at 1366×768. The messages list,
// db(), store(), waitUntil and runTask come from PageTest.
class ProductDialogTest : public PageTest {
protected:
    // Only the default onSaved increments this, so tests that replace onSaved leave it at zero.
    int saves = 0;
    // A coroutine rather than a plain function, so a replacement can suspend (as the Escape test
    // does) or throw inside the task (as the failed-callback test does).
    std::function<QCoro::Task<void>()> onSaved = [this]() -> QCoro::Task<void> {
        ++saves;
        co_return;
    };

    void SetUp() override
    {
        PageTest::SetUp();
        // Dialogs opened through DialogHost attach to this window, so DialogHost::topCard and
        // openCount see them.
        DialogHost::setHostWindow(&window);
        window.resize(1366, 768);
        window.show();
    }
    void TearDown() override
    {
        // Closes any editor or nested dialog a test left open, so the next test's single-editor
        // check starts clean.
        closeDialogs(&window);
        PageTest::TearDown();
    }

    // A null product opens the editor in create mode. A stored product opens it in edit mode,
    // where the test expects the product's own barcode to win over initialBarcode.
    ProductDialogWidget::Params params(std::shared_ptr<Producto> product = nullptr, const QString &barcode = {})
    {
        ProductDialogWidget::Params p;
        p.product = std::move(product);
        p.initialBarcode = barcode;
        p.databaseService = &db();
        // A fixed UUID lets a test read the new product back with getProductoByUuid after saving.
        p.uuid = [] { return QStringLiteral("00000000-0000-4000-8000-000000000001"); };
        // The lambda calls the member when the editor calls it, not when Params is built, so a
        // test may reassign onSaved before or after calling params.
        p.onSaved = [this] { return onSaved(); };
        // Records every snackbar so tests can check its text, kind and duration; the target widget
        // is ignored.
        p.showMessage = [this](QWidget *, const QString &text, Snackbar::Kind kind, int ms) {
            messages.push_back({text, kind, ms});
        };
        return p;
    }

    // Opens an editor and returns its card once it has loaded.
    ProductDialogWidget *openEditor(ProductDialogWidget::Params p)
    {
        // The task that open returns is dropped here; the card is read straight from the host.
        ProductDialogWidget::open(std::move(p));
        auto *card = qobject_cast<ProductDialogWidget *>(DialogHost::topCard());
        // EXPECT rather than ASSERT because the function returns a value. Callers get nullptr when
        // no editor card is on top and must check it themselves.
        EXPECT_NE(card, nullptr);
        if (card) {
            EXPECT_TRUE(waitUntil([card] { return !card->isLoading(); }));
        }
        return card;
    }

    template <typename T = QLineEdit> static T *find(QWidget *card, const char *name)
    {
        // Reports the missing name through gtest but still returns nullptr, so the caller's next
        // dereference crashes the test.
        T *w = card->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Replaces a field's text through real key events, so the editor's text-edited handlers run as
    // they would for a user.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        // Typed characters then overwrite the whole selection. For an empty string a Backspace
        // deletes the selection instead.
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        for (QChar ch : text) {
            // QTest types only ASCII; other characters arrive as the key event's text.
            QKeyEvent press(QEvent::KeyPress, ch.unicode() < 128 ? QChar(ch).toUpper().unicode() : 0, Qt::NoModifier,
                            QString(ch));
            // Only a press is sent; a line edit inserts text on the press.
            QCoreApplication::sendEvent(field, &press);
        }
    }
    static void selectTab(QWidget *card, int index) { find<QTabBar>(card, "productTabs")->setCurrentIndex(index); }
    // Uses isVisibleTo(card), so a label that is hidden, whether by its tab or by having no error,
    // reads as empty even if it still holds text.
    static QString errorShown(QWidget *card)
    {
        auto *label = find<QLabel>(card, "productErrorText");
        return label->isVisibleTo(card) ? label->text() : QString();
    }
    // Routes the key through KeyRouter as a real keypress would be. The return value tells whether
    // some handler took the key.
    static bool pressEscape(QWidget *target)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        return KeyRouter::instance().route(target, &press);
    }
    // Puts the product into the store, so the editor and save-time checks can find it, and returns
    // the same shared instance, so tests can watch whether the editor changes it in place.
    static std::shared_ptr<Producto> storedProduct(const QString &id, const QString &barcode)
    {
        auto p = std::make_shared<Producto>(Producto{.id = id,
                                                     .codigoBarras = barcode,
                                                     .nombre = QStringLiteral("Arroz"),
                                                     .precioDolar = 2,
                                                     .precioCompra = 1,
                                                     .stockLocal = 8});
        store().productos().put(*p);
        return p;
    }
};

TEST_F(ProductDialogTest, OpensForANewOrAnEditedProduct)
{
    // Create mode: the scanned code pre-fills the barcode, and default cost 1.0 gives the retail
    // price 46.96 (1.0 × 1.30 × 36.12 ≈ 46.956) and wholesale 43.34 (1.0 × 1.20 × 36.12 ≈ 43.344).
    ProductDialogWidget *card = openEditor(params(nullptr, QStringLiteral("7591234")));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(find<QLabel>(card, "productTitle")->text(), "Crear Producto");
    EXPECT_EQ(find(card, "barcodeField")->text(), "7591234");
    EXPECT_EQ(find(card, "costField")->text(), "1.0");
    EXPECT_EQ(find(card, "priceField")->text(), "46.96");
    EXPECT_EQ(find(card, "priceMayorField")->text(), "43.34");
    // The hint turns the bolívar price back into dollars at each rate: 46.96 ÷ 36.12 ≈ 1.30 at
    // BCV.
    EXPECT_EQ(find<QLabel>(card, "dollarHint")->text(), "≈ $1.30 (BCV) | $0.06 (USDT)");
    EXPECT_EQ(find<QComboBox>(card, "categoriaBox")->currentText(), "General");
    // Discarding has to close the editor before the second open, otherwise the one-editor rule
    // would keep the first one up.
    find<QPushButton>(card, "productDiscard")->click();
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));

    // Edit mode with a conflicting scanned code "999": the title changes and the stored barcode
    // and stock are shown.
    card = openEditor(params(storedProduct(QStringLiteral("p1"), QStringLiteral("111")), QStringLiteral("999")));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(find<QLabel>(card, "productTitle")->text(), "Editar Producto");
    EXPECT_EQ(find(card, "barcodeField")->text(), "111");
    EXPECT_EQ(find(card, "stockField")->text(), "8");
}

// Two scanned codes handled in one event-loop turn must not stack two editors.
TEST_F(ProductDialogTest, OnlyOneEditorAtATime)
{
    // Both calls run in the same event-loop turn. The test expects the second call's task to be
    // ready at once while the first one's stays pending until its editor closes.
    auto first = ProductDialogWidget::open(params(nullptr, QStringLiteral("1")));
    auto second = ProductDialogWidget::open(params(nullptr, QStringLiteral("2")));
    EXPECT_TRUE(ProductDialogWidget::isOpen());
    EXPECT_TRUE(second.isReady());
    EXPECT_FALSE(first.isReady());
    EXPECT_EQ(DialogHost::openCount(), 1);
    auto *card = qobject_cast<ProductDialogWidget *>(DialogHost::topCard());
    ASSERT_NE(card, nullptr);
    // The editor on screen is the first call's, with barcode "1"; the second code did not replace
    // it.
    EXPECT_EQ(find(card, "barcodeField")->text(), "1");

    // Escape from a field inside the card is consumed and closes the editor, which completes the
    // first call's task.
    EXPECT_TRUE(pressEscape(find(card, "nameField")));
    ASSERT_TRUE(waitUntil([&] { return first.isReady() && !ProductDialogWidget::isOpen(); }));
    // Once the editor has closed, a new one can open.
    EXPECT_NE(openEditor(params()), nullptr);
}

TEST_F(ProductDialogTest, RelayedCodesLandInTheBarcodeFieldOnAnyTab)
{
    ProductDialogWidget *card = openEditor(params());
    ASSERT_NE(card, nullptr);
    // Saving with an empty name puts up an error, so the test can check that a relayed code clears
    // it.
    find<QPushButton>(card, "productSave")->click(); // empty name: an error to clear
    ASSERT_FALSE(errorShown(card).isEmpty());
    // Moves off the barcode's tab to show that codes still land in the field.
    selectTab(card, 1);

    // The test expects neither this tunnel message nor the following 65-character code to reach
    // the field; only the third emission lands and produces a message.
    BarcodeScannerController::emit(QStringLiteral("__TUNNEL_URL__:https://example.invalid/lector"));
    BarcodeScannerController::emit(QString(65, QLatin1Char('9')));
    // Markup is kept as literal text in the field and in the snackbar, not interpreted.
    BarcodeScannerController::emit(QStringLiteral("<b>7592</b>"));
    ASSERT_TRUE(waitUntil([&] { return find(card, "barcodeField")->text() == "<b>7592</b>"; }));
    EXPECT_EQ(errorShown(card), "");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Código de barras capturado: <b>7592</b>");
    EXPECT_EQ(messages[0].kind, Snackbar::Kind::Confirmation);
    // One short confirmation lasting 1000 ms per accepted code.
    EXPECT_EQ(messages[0].durationMs, 1000);
}

TEST_F(ProductDialogTest, TapOutsideKeepsItAndCodesAfterClosingAreDropped)
{
    ProductDialogWidget *card = openEditor(params());
    ASSERT_NE(card, nullptr);
    QWidget *scrim = card->parentWidget();
    ASSERT_NE(scrim, nullptr);
    // A click on the scrim at its corner lies outside the card; the editor must stay open so
    // unsaved edits are not lost.
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(4, 4));
    // Delivers any deferred close before the check, so a dismissal would show up here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ProductDialogWidget::isOpen());

    // Emitted while the editor is open, just before discard. The test expects no snackbar to
    // result.
    BarcodeScannerController::emit(QStringLiteral("7597"));
    find<QPushButton>(card, "productDiscard")->click();
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));
    // Empty messages shows that the code reached no handler once the editor had gone.
    EXPECT_TRUE(messages.empty());
}

TEST_F(ProductDialogTest, CameraDialogFillsTheBarcode)
{
    ProductDialogWidget *card = openEditor(params());
    ASSERT_NE(card, nullptr);
    // The scan button sits on the inventory tab (index 2).
    selectTab(card, 2);
    find<QPushButton>(card, "productScan")->click();
    auto *scan = qobject_cast<CameraScanDialog *>(DialogHost::topCard());
    ASSERT_NE(scan, nullptr);
    // Surrounding spaces are trimmed before the code reaches the barcode field.
    scan->codeField()->setText(QStringLiteral("  7593  "));
    scan->submitButton()->click();
    // Read without waiting: the field is filled synchronously by the submit click, while closing
    // the scan dialog happens later.
    EXPECT_EQ(find(card, "barcodeField")->text(), "7593");
    ASSERT_TRUE(waitUntil([] { return DialogHost::openCount() == 1; }));
    // Camera codes, unlike scanner-relayed ones, produce no confirmation snackbar.
    EXPECT_TRUE(messages.empty());
}

TEST_F(ProductDialogTest, AddCategoryDialog)
{
    ProductDialogWidget *card = openEditor(params());
    ASSERT_NE(card, nullptr);
    auto *categories = find<QComboBox>(card, "categoriaBox");
    // The category count before adding, to tell a reused category from a new one.
    const int offered = categories->count();
    // Opens the category dialog from the editor, enters a name and submits it. It returns the
    // dialog so a test can act on it if it stays open.
    const auto add = [&](const QString &name) {
        find<QPushButton>(card, "productAddCategory")->click();
        QWidget *dialog = DialogHost::topCard();
        find(dialog, "categoryName")->setText(name);
        find<QPushButton>(dialog, "categoryAdd")->click();
        return dialog;
    };
    // A blank name is refused: the dialog stays open, making two open dialogs. A QPointer lets the
    // test wait for it to be destroyed after Cancel.
    QPointer<QWidget> blank = add(QStringLiteral("   "));
    EXPECT_EQ(DialogHost::openCount(), 2);
    find<QPushButton>(blank, "categoryCancel")->click();
    ASSERT_TRUE(waitUntil([&] { return blank.isNull(); }));

    // "Bebidas" is already offered, so the count stays the same and the existing entry is
    // selected.
    add(QStringLiteral("Bebidas"));
    ASSERT_TRUE(waitUntil([] { return DialogHost::openCount() == 1; }));
    EXPECT_EQ(categories->count(), offered);
    EXPECT_EQ(categories->currentText(), "Bebidas");

    // After trimming, " bebidas " differs from "Bebidas" only in case, yet it is added as a new
    // entry, so matching is case-sensitive.
    add(QStringLiteral(" bebidas "));
    ASSERT_TRUE(waitUntil([] { return DialogHost::openCount() == 1; }));
    EXPECT_EQ(categories->count(), offered + 1);
    EXPECT_EQ(categories->currentText(), "bebidas");
}

// "Nueva Categoría" did not add on Enter: the keyboard had to reach for the mouse.
TEST_F(ProductDialogTest, TheCategoryDialogTakesTheKeyboard)
{
    window.show();
    // Focus checks need an active window; without it focusWidget stays null.
    QApplication::setActiveWindow(&window);
    ProductDialogWidget *card = openEditor(params());
    ASSERT_NE(card, nullptr);
    // The editor puts focus on the name field once it opens.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == find(card, "nameField"); }));
    find<QPushButton>(card, "productAddCategory")->click();
    QWidget *dialog = DialogHost::topCard();
    EXPECT_EQ(QApplication::focusWidget(), find(dialog, "categoryName"));
    // A null widget makes QTest deliver keys to whatever widget holds focus, so the name reaches
    // the field only if the category dialog really took the keyboard.
    QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("Lacteos"));
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([] { return DialogHost::openCount() == 1; }));
    EXPECT_EQ(find<QComboBox>(card, "categoriaBox")->currentText(), "Lacteos");
    // Closing the category dialog hands focus back to the field that had it in the editor.
    EXPECT_EQ(QApplication::focusWidget(), find(card, "nameField")) << "back where it was in the editor";
}

TEST_F(ProductDialogTest, TypingDrivesThePricesAndSaveStoresTheProduct)
{
    ProductDialogWidget *card = openEditor(params(nullptr, QStringLiteral("7594")));
    ASSERT_NE(card, nullptr);
    type(find(card, "nameField"), QStringLiteral("Café molido"));
    // Typing a price works the margin out backwards from cost 1.0: 50 ÷ (1.0 × 36.12) ≈ 1.384,
    // shown as 38. Wholesale stays at 43.34.
    type(find(card, "priceField"), QStringLiteral("50"));
    EXPECT_EQ(find(card, "gananciaDetalField")->text(), "38");
    EXPECT_EQ(find(card, "priceMayorField")->text(), "43.34");
    // Changing the cost reapplies the 38% margin just derived: 1.38 × 2 × 36.12 ≈ 99.69. Wholesale
    // follows in the same way.
    type(find(card, "costField"), QStringLiteral("2"));
    EXPECT_EQ(find(card, "priceField")->text(), "99.69"); // 1.38 × 2 × 36.12
    find<QCheckBox>(card, "exentoBox")->setChecked(true);

    find<QPushButton>(card, "productSave")->click();
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));
    EXPECT_EQ(saves, 1);
    // The fixed UUID from params identifies the new row.
    auto stored = runTask(db().getProductoByUuid(QStringLiteral("00000000-0000-4000-8000-000000000001")));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->nombre, "Café molido");
    EXPECT_EQ(stored->codigoBarras, "7594");
    EXPECT_TRUE(stored->exentoIva);
    // The stored dollar price is the bolívar price divided by the same 36.12 rate, not a rounded
    // value.
    EXPECT_DOUBLE_EQ(stored->precioDolar, 99.69 / 36.12);
}

// The cost-currency list was filled before the stored rates were read and never again, so it
// showed the default rates while the prices were worked out at the stored ones.
TEST_F(ProductDialogTest, CostCurrencyListShowsTheStoredRatesThePricesUse)
{
    // Stored rates are written before the editor opens, so the list and the prices must both use
    // them.
    PreferenceStore &prefs = PreferenceStore::instance();
    prefs.setDouble(QStringLiteral("tasa_bcv"), 40.5);
    prefs.setDouble(QStringLiteral("tasa_euro"), 44.256);
    prefs.setDouble(QStringLiteral("tasa_usdt"), 51);
    prefs.setDouble(QStringLiteral("tasa_personalizada"), 47.125);
    ProductDialogWidget *card = openEditor(params(nullptr, QStringLiteral("7595")));
    ASSERT_NE(card, nullptr);
    auto *divisa = find<QComboBox>(card, "divisaBox");
    QStringList entries;
    for (int i = 0; i < divisa->count(); ++i)
        entries << divisa->itemText(i) + QStringLiteral(" = ") + divisa->itemData(i).toString();
    // Each cost-currency entry shows its stored rate to two decimals (44.256 → 44.26, 47.125 →
    // 47.13) and carries a currency key as item data.
    EXPECT_EQ(entries, (QStringList{"Dólar ($) = Dólar", "Bs. - Tasa Oficial BCV (Bs. 40.50) = BCV",
                                    "Bs. - Tasa Euro (Bs. 44.26) = Euro", "Bs. - Tasa USDT (Bs. 51.00) = USDT",
                                    "Bs. - Tasa Personalizada (Bs. 47.13) = Personalizada"}));
    EXPECT_EQ(divisa->currentText(), "Dólar ($)");
    // Default cost 1.0 with the 30% margin at the stored BCV rate 40.50 gives 52.65.
    EXPECT_EQ(find(card, "priceField")->text(), "52.65"); // 1.0 × 1.30 × 40.50: the rate the list shows
}

// The editor showed the margins rounded to whole percent and recomputed the prices from them at
// opening and at save: adding " Promo" to the name repriced the product to 12.03496 / 10.20898.
TEST_F(ProductDialogTest, ANameOnlyEditKeepsThePricesAndACostCurrencyChangeReprices)
{
    // BCV rate 52.35 turns the stored dollar prices into bolívars: 12.04 × 52.35 ≈ 630.29 and
    // 10.84 × 52.35 ≈ 567.47.
    ShopSettings::setStoredRate(StoredRate::Bcv, 52.35);
    auto harina = std::make_shared<Producto>(Producto{.id = QStringLiteral("juana"),
                                                      .codigoBarras = QStringLiteral("7591111000017"),
                                                      .nombre = QStringLiteral("Harina de Maíz Amarilla Juana 1 kg"),
                                                      .precioDolar = 12.04,
                                                      .precioCompra = 8.3,
                                                      .stockLocal = 40,
                                                      .precioMayorDolar = 10.84,
                                                      .gananciaDetal = 45,
                                                      .gananciaMayor = 22.5});
    store().productos().put(*harina);
    const auto storedNow = [] { return runTask(db().getProductoByUuid(QStringLiteral("juana"))).value_or(Producto{}); };

    ProductDialogWidget *card = openEditor(params(harina));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(find(card, "priceField")->text(), "630.29");
    EXPECT_EQ(find(card, "priceMayorField")->text(), "567.47");
    // Margins are shown as stored (22.5 stays 22.5), not rounded to whole percent.
    EXPECT_EQ(find(card, "gananciaDetalField")->text(), "45");
    EXPECT_EQ(find(card, "gananciaMayorField")->text(), "22.5");
    type(find(card, "nameField"), QStringLiteral("Harina de Maíz Amarilla Juana 1 kg Promo"));
    find<QPushButton>(card, "productSave")->click();
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));
    Producto saved = storedNow();
    EXPECT_EQ(saved.nombre, "Harina de Maíz Amarilla Juana 1 kg Promo");
    // Exact equality: an edit to the name alone must write back the stored dollar prices and
    // margins unchanged.
    EXPECT_EQ(saved.precioDolar, 12.04);
    EXPECT_EQ(saved.precioMayorDolar, 10.84);
    EXPECT_EQ(saved.gananciaDetal, 45);
    EXPECT_EQ(saved.gananciaMayor, 22.5);

    // Reopens with the same instance, which the first save updated in place.
    card = openEditor(params(harina));
    ASSERT_NE(card, nullptr);
    selectTab(card, 1);
    auto *divisa = find<QComboBox>(card, "divisaBox");
    const int euro = divisa->findData(QStringLiteral("Euro"));
    // setCurrentIndex alone does not emit activated, the user-choice signal the editor reprices
    // on, so the test emits it by hand.
    divisa->setCurrentIndex(euro);
    Q_EMIT divisa->activated(euro);
    // Cost is now read in euros: 8.3 × 800 × 1.45 = 9628.00 in bolívars, keeping the 45% margin.
    EXPECT_EQ(find(card, "priceField")->text(), "9628.00"); // 8.3 € × 800 × 1.45
    find<QPushButton>(card, "productSave")->click();
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));
    saved = storedNow();
    EXPECT_EQ(saved.divisaCosto, "Euro");
    // Dollar prices are the bolívar prices over the BCV rate; wholesale 8134 is 8.3 × 800 × 1.225
    // with the 22.5% margin kept.
    EXPECT_EQ(saved.precioDolar, 9628.0 / 52.35);
    EXPECT_EQ(saved.precioMayorDolar, 8134.0 / 52.35);
    EXPECT_EQ(saved.gananciaMayor, 22.5);
}

// A refused save used to write the edits into the caller's product anyway, so the inventory's
// stock buttons later stored what the user had been told had failed.
TEST_F(ProductDialogTest, RefusedSaveLeavesTheCallersProductUnchanged)
{
    // A second product already owns barcode "222", so giving "mine" that barcode makes the save
    // fail.
    storedProduct(QStringLiteral("other"), QStringLiteral("222"));
    auto mine = storedProduct(QStringLiteral("mine"), QStringLiteral("111"));
    const Producto before = *mine;
    ProductDialogWidget *card = openEditor(params(mine));
    ASSERT_NE(card, nullptr);
    selectTab(card, 2);
    type(find(card, "barcodeField"), QStringLiteral("222"));
    type(find(card, "stockField"), QStringLiteral("50"));
    find<QPushButton>(card, "productSave")->click();
    // Waits for the save to end rather than for a close, because a refused save keeps the editor
    // open.
    ASSERT_TRUE(waitUntil([&] { return !card->isSaving(); }));

    EXPECT_TRUE(ProductDialogWidget::isOpen());
    // The caller's shared product must equal its copy from before the save: the editor writes into
    // it only after the store accepts.
    EXPECT_EQ(*mine, before);
    // The error label is checked on the General tab.
    selectTab(card, 0);
    const QString error = errorShown(card);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error al registrar producto: "))) << error.toStdString();
    EXPECT_EQ(find(card, "barcodeField")->text(), "222");
    // The save button comes back so the user can correct the input and retry.
    EXPECT_TRUE(find<QPushButton>(card, "productSave")->isEnabled());
    EXPECT_EQ(saves, 0);

    type(find(card, "barcodeField"), QStringLiteral("333"));
    find<QPushButton>(card, "productSave")->click();
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));
    // After a successful save the caller's instance carries the edits, while localId keeps its old
    // value.
    EXPECT_EQ(mine->codigoBarras, "333");
    EXPECT_EQ(mine->stockLocal, 50);
    EXPECT_EQ(mine->localId, before.localId);
}

// The store accepted the product but the caller's reload failed: reporting the save as failed
// invited a retry that stored a second product.
TEST_F(ProductDialogTest, FailedAfterSaveCallbackStillCountsAsSaved)
{
    // The store has saved by the time this throws, so the editor must still close and report the
    // save.
    onSaved = []() -> QCoro::Task<void> {
        throw Exception(QStringLiteral("catálogo ilegible"));
        co_return;
    };
    ProductDialogWidget *card = openEditor(params(nullptr, QStringLiteral("7595")));
    ASSERT_NE(card, nullptr);
    type(find(card, "nameField"), QStringLiteral("Leche"));
    find<QPushButton>(card, "productSave")->click();
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));
    // Exactly one row proves the product was stored once.
    EXPECT_EQ(runTask(db().countProductos()), 1);
    ASSERT_EQ(messages.size(), 1u);
    // The callback's failure shows as one warning containing the exception text, not as a failed
    // save.
    EXPECT_EQ(messages[0].kind, Snackbar::Kind::Warning);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("catálogo ilegible"))) << messages[0].text.toStdString();
}

TEST_F(ProductDialogTest, EscapeWaitsForARunningSave)
{
    QTimer release;
    release.setSingleShot(true);
    // The save cannot complete until the single-shot timer fires, which keeps the editor in its
    // saving state.
    onSaved = [&release]() -> QCoro::Task<void> { co_await NextTimeout{&release}; };
    ProductDialogWidget *card = openEditor(params(nullptr, QStringLiteral("7596")));
    ASSERT_NE(card, nullptr);
    type(find(card, "nameField"), QStringLiteral("Pan"));
    find<QPushButton>(card, "productSave")->click();
    ASSERT_TRUE(card->isSaving());
    // Both save and discard are disabled while the save runs, so neither can start a second save
    // or close mid-save.
    EXPECT_FALSE(find<QPushButton>(card, "productSave")->isEnabled());
    EXPECT_FALSE(find<QPushButton>(card, "productDiscard")->isEnabled());
    // Escape is ignored during the save; processEvents runs any close it might have queued.
    pressEscape(find(card, "nameField"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(ProductDialogWidget::isOpen());
    // Starting the timer with a zero interval lets the callback resume on the next event-loop turn
    // and finish the save.
    release.start(0);
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));
}

TEST_F(ProductDialogTest, WholesaleCardWhenWholesaleIsOff)
{
    ShopSettings::setVentaMayorEnabled(false);
    ProductDialogWidget *card = openEditor(params());
    ASSERT_NE(card, nullptr);
    // With wholesale selling off, both wholesale fields are read-only and the wholesale card gets
    // a graphics effect.
    EXPECT_TRUE(find(card, "priceMayorField")->isReadOnly());
    EXPECT_TRUE(find(card, "gananciaMayorField")->isReadOnly());
    EXPECT_NE(find<QWidget>(card, "mayorCard")->graphicsEffect(), nullptr);
    type(find(card, "costField"), QStringLiteral("2"));
    // Wholesale is still worked out from cost: 2 × 1.20 × 36.12 ≈ 86.69.
    EXPECT_EQ(find(card, "priceMayorField")->text(), "86.69");
}

// The product editor over the inventory page of the seeded shop, in the main layout at both sizes:
// a new product's three tabs, a refused save, the new-category dialog, a stored product, and the
// pack cost in euros with wholesale selling switched off.
class ProductEditorScreenshots : public ShopScreenshots {
protected:
    // Set by the test once the inventory page is shown; null until then.
    InventoryScreen *inventory = nullptr;

    // Opens the editor with `button` of the inventory page and returns its card once loaded.
    ProductDialogWidget *openWith(QWidget *button)
    {
        click(button);
        ProductDialogWidget *card = nullptr;
        // Polls until the top card is a loaded editor; the click may open it after a delay.
        EXPECT_TRUE(waitUntil([&card] {
            card = qobject_cast<ProductDialogWidget *>(DialogHost::topCard());
            return card && !card->isLoading();
        }));
        return card;
    }
    // Same as the other fixture's tab selection but uses this fixture's find, which takes a
    // QString name.
    static void selectTab(QWidget *card, int index)
    {
        find<QTabBar>(card, QStringLiteral("productTabs"))->setCurrentIndex(index);
    }
};

TEST_P(ProductEditorScreenshots, Screenshots)
{
    openLayout(Page::Inventory);
    inventory = shownPage<InventoryScreen>();
    ASSERT_TRUE(inventory);
    // Waits for at least one inventory row, so the page is populated before the editor opens over
    // it.
    ASSERT_TRUE(waitUntil([this] { return inventory->findChild<QWidget *>(QStringLiteral("inventoryRow")); }));
    ProductDialogWidget *card = openWith(find<QWidget>(inventory, QStringLiteral("inventoryNewProduct")));
    ASSERT_TRUE(card);
    type(find<QLineEdit>(card, QStringLiteral("nameField")),
         QStringLiteral("Harina de maíz precocida blanca PAN 1 kg"));
    type(find<QLineEdit>(card, QStringLiteral("barcodeField")), QStringLiteral("7591234567890"));
    // One image per tab of a new product with a name and barcode filled in.
    save(keptAtSmallSize(QStringLiteral("product_general")));
    selectTab(card, 1);
    save(keptAtSmallSize(QStringLiteral("product_prices")));
    selectTab(card, 2);
    save(keptAtSmallSize(QStringLiteral("product_inventory")));
    // Empties the barcode before saving, so the refused save's error can be captured on the
    // General tab.
    type(find<QLineEdit>(card, QStringLiteral("barcodeField")), QString());
    QTest::keyClick(find<QLineEdit>(card, QStringLiteral("barcodeField")), Qt::Key_Backspace);
    click(card, QStringLiteral("productSave"));
    selectTab(card, 0);
    save(keptAtSmallSize(QStringLiteral("product_error")));
    click(card, QStringLiteral("productAddCategory"));
    // The category dialog is looked up by its object name as the top dialog.
    QWidget *category = dialog("addCategoryDialog");
    ASSERT_TRUE(category);
    type(find<QLineEdit>(category, QStringLiteral("categoryName")), QStringLiteral("Productos de temporada"));
    save(sized(QStringLiteral("product_category_dialog")));
    click(category, QStringLiteral("categoryCancel"));
    // After Cancel the editor must be the dialog on top again.
    ASSERT_TRUE(dialog("productDialog"));
    click(card, QStringLiteral("productDiscard"));
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));

    // A stored product, from its row.
    card = openWith(find<QWidget>(inventory, QStringLiteral("rowEdit")));
    ASSERT_TRUE(card);
    save(sized(QStringLiteral("product_edit_general")));
    selectTab(card, 1);
    save(sized(QStringLiteral("product_edit_prices")));
    click(card, QStringLiteral("productDiscard"));
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));

    // Pack cost in euros, with wholesale selling switched off.
    ShopSettings::setVentaMayorEnabled(false);
    card = openWith(find<QWidget>(inventory, QStringLiteral("inventoryNewProduct")));
    ASSERT_TRUE(card);
    selectTab(card, 1);
    // Switches cost entry to per-pack by button text, since the button is found by its label.
    for (QPushButton *b : card->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("POR BULTO"))
            b->click();
    auto *divisa = find<QComboBox>(card, QStringLiteral("divisaBox"));
    // Index 2 is the Euro entry in the list the rate test checks; activated is emitted by hand
    // because setCurrentIndex does not emit it.
    divisa->setCurrentIndex(2);
    Q_EMIT divisa->activated(2);
    type(find<QLineEdit>(card, QStringLiteral("costoBultoField")), QStringLiteral("30"));
    save(keptAtSmallSize(QStringLiteral("product_prices_bulto")));
}

// Instantiates the parameterized screenshot test for each of its size parameters.
VELNOR_SCREENSHOTS_AT_BOTH_SIZES(ProductEditorScreenshots);

} // namespace
