/*
 * Drives AdminPanelScreen through widgets looked up by object name, checking the figure cards, the
 * tenant switch and the database reset. Each test seeds the store through PageTest helpers and
 * then calls build(), which takes a fresh service set and constructs the page over the shared
 * window. Seeding before build() matters, because the figures are read on construction and
 * afterwards only on activation or refresh. Messages go into messages instead of a snackbar,
 * except in the last test. DialogHost is bound to the window in SetUp, and any dialog still open
 * is dismissed in TearDown before the page is deleted.
 */
#include "screens/system/admin_panel_screen.h"

#include "core/log.h"
#include "page_test.h"
#include "platform/preference_store.h"
#include "widgets/dialog_host.h"
#include "widgets/snackbar.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {
using Kind = Snackbar::Kind;

class AdminPanelTest : public PageTest {
protected:
    // The page watches this index. Setting it to AdminPanelScreen::kPageIndex reloads the figures,
    // and any other value leaves them as they are.
    ObservableValue<int> activeIndex{0};
    // The test owns the page: it is deleted in TearDown, and a test deletes it itself before
    // calling build() again.
    AdminPanelScreen *page = nullptr;

    void SetUp() override
    {
        PageTest::SetUp();
        // Confirmation dialogs open over this window, and the reset tests reach them through
        // DialogHost::topCard().
        DialogHost::setHostWindow(&window);
    }
    void TearDown() override
    {
        // A dialog left open by a failed assertion is dismissed and awaited, so the page is
        // deleted only once no dialog remains.
        if (DialogHost::isOpen())
            DialogHost::close(DialogHost::topCard(), DialogHost::kDismissed);
        waitUntil([] { return !DialogHost::isOpen(); });
        delete page;
        // Unbound before PageTest tears the window down, so no later test finds a stale host.
        DialogHost::setHostWindow(nullptr);
        PageTest::TearDown();
    }
    void build()
    {
        // The page gets the sales and desktop parts of a new set. Their default showMessage fills
        // messages, which is why the last test swaps in the real one.
        sets = services();
        page = new AdminPanelScreen(activeIndex, sets.sales, sets.desktop, &window);
        page->resize(window.size());
        window.show();
    }
    // The label must exist, because the result of findChild is dereferenced without a check.
    QString text(const char *name) const { return page->findChild<QLabel *>(QLatin1String(name))->text(); }
    QLineEdit *field() const { return page->findChild<QLineEdit *>(QStringLiteral("tenantField")); }
    // Types the id as a user would and presses the switch button. It then waits for the loading
    // flag to clear, because the switch may finish after the click returns.
    void switchTo(const QString &typed)
    {
        field()->setText(typed);
        click("switchTenantButton");
        waitUntil([this] { return !page->isLoading(); });
    }
    // Lists the folders under tenants in the app dir. Each opened store adds one, so a refused id
    // is seen as this list not growing.
    QStringList tenantFolders() const
    {
        return QDir(appDir() + QStringLiteral("/tenants")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    QString storedTenant() const
    {
        return PreferenceStore::instance().getString(QStringLiteral("tenant_id")).value_or(QStringLiteral("<none>"));
    }
    // Puts one record in each of the six collections that collectionCounts reads. The single sale
    // is unsynced, so the pending count becomes 1.
    void fillAllCollections()
    {
        addProduct(QStringLiteral("p1"));
        addSale(QStringLiteral("v1"), false);
        CierreCaja c{.fechaCierre = DateTime::now(),
                     .facturaInicial = 1,
                     .facturaFinal = 2,
                     .totalVendidoUsd = 1,
                     .esperadoEfectivoUsd = 1,
                     .esperadoPagoMovilBs = 0,
                     .realEfectivoUsd = 1,
                     .realPagoMovilBs = 0};
        store().cierreCajas().put(c);
        Cliente cl{.id = QStringLiteral("c1"), .cedulaRif = QStringLiteral("V1"), .nombre = QStringLiteral("Ana")};
        store().clientes().put(cl);
        Proveedor pr{.id = QStringLiteral("s1"), .rif = QStringLiteral("J1"), .nombre = QStringLiteral("Polar")};
        store().proveedors().put(pr);
        ProductoEliminado pe{.id = QStringLiteral("gone")};
        store().productoEliminados().put(pe);
    }
    // The order is products, sales, cash closings, customers, suppliers and deleted products. It
    // matches the expected vectors in the reset tests.
    std::vector<int64_t> collectionCounts()
    {
        ObjectStore &s = store();
        return {s.productos().count(), s.ventas().count(),     s.cierreCajas().count(),
                s.clientes().count(),  s.proveedors().count(), s.productoEliminados().count()};
    }
};
} // namespace

TEST_F(AdminPanelTest, FiguresCountEveryStoredRecordAndTheUnsyncedCardFollowsItsCount)
{
    // Four sales in all: one synced cash sale and three unsynced instalments. That gives sales 4
    // and unsynced 3.
    addProduct(QStringLiteral("a"));
    addProduct(QStringLiteral("b"));
    addSale(QStringLiteral("cash"), true);
    // A credit sale in three instalments is three stored sales.
    for (const char *id : {"i1", "i2", "i3"})
        addSale(QLatin1String(id), false, true);
    build();

    EXPECT_EQ(text("productCountValue"), "2");
    EXPECT_EQ(text("salesCountValue"), "4");
    EXPECT_EQ(text("unsyncedCountValue"), "3");
    EXPECT_EQ(text("unsyncedSubtitle"), "Requiere conexión Supabase");
    // While unsynced sales remain, the badge carries the warning tint.
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("unsyncedBadge"))->property("tint").toString(), "#EA580C");

    // The instalments are marked synced directly in the store. The page shows this only after the
    // refresh below.
    for (const char *id : {"i1", "i2", "i3"}) {
        Venta v = *store().ventas().query().idEqualTo(QLatin1String(id)).findFirst();
        v.sincronizado = true;
        store().ventas().put(v);
    }
    click("refreshButton");
    EXPECT_EQ(text("unsyncedCountValue"), "0");
    EXPECT_EQ(text("unsyncedSubtitle"), "Todo al día");
    EXPECT_EQ(page->findChild<QWidget *>(QStringLiteral("unsyncedBadge"))->property("tint").toString(), "#64748B");
    EXPECT_FALSE(page->isLoading());
    // After the refresh, the stack shows the cards again and not the loading spinner.
    EXPECT_NE(page->findChild<QStackedWidget *>()->currentWidget(), page->findChild<QWidget *>("statsSpinner"))
        << "the cards, not the spinner";
}

TEST_F(AdminPanelTest, FiguresReloadWhenThePageBecomesActiveOnly)
{
    build();
    addProduct(QStringLiteral("later"));

    // Any index other than kPageIndex keeps the figures from build(), so the product added later
    // stays unseen.
    activeIndex.setValue(3);
    EXPECT_EQ(text("productCountValue"), "0");
    activeIndex.setValue(AdminPanelScreen::kPageIndex);
    EXPECT_EQ(text("productCountValue"), "1");
}

TEST_F(AdminPanelTest, FiguresKeepTheirValuesAndLogWhenTheStoreCannotBeRead)
{
    addProduct(QStringLiteral("a"));
    build();
    ASSERT_EQ(text("productCountValue"), "1");

    // Closing the store makes the next read fail. The figures must keep their last values, the
    // error is logged, and the loading flag still clears.
    store().close();
    Log::Capture log;
    click("refreshButton");
    EXPECT_EQ(text("productCountValue"), "1");
    EXPECT_TRUE(log.contains(QStringLiteral("Error loading admin stats: "))) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(page->isLoading());
}

TEST_F(AdminPanelTest, TenantFieldShowsTheStoredTenantOrTheDefault)
{
    build();
    // No tenant is stored yet, so the field falls back to the default id.
    EXPECT_EQ(field()->text(), "dostrelino_default");
    // Deleted before the rebuild, because build() overwrites the pointer.
    delete page;
    PreferenceStore::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("bodega_oeste"));
    build();
    EXPECT_EQ(field()->text(), "bodega_oeste");
}

TEST_F(AdminPanelTest, SwitchOpensTheTrimmedIdsStoreThenStoresIt)
{
    addProduct(QStringLiteral("old"));
    build();

    // Surrounding blanks are trimmed first. The opened store, the saved preference and the field
    // all read the trimmed id.
    switchTo(QStringLiteral("  bodega_centro  "));
    EXPECT_EQ(store().name(), "bodega_centro");
    EXPECT_EQ(storedTenant(), "bodega_centro");
    EXPECT_EQ(field()->text(), "bodega_centro");
    EXPECT_EQ(text("productCountValue"), "0") << "the figures are the new store's";
    // Exactly one success message, shown for 4000 ms.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Cambiado al comercio: bodega_centro con éxito.");
    EXPECT_EQ(messages[0].kind, Kind::Success);
    EXPECT_EQ(messages[0].durationMs, 4000);

    // Switching to the tenant already open succeeds as well.
    switchTo(QStringLiteral("bodega_centro"));
    EXPECT_EQ(messageTexts().last(), "Cambiado al comercio: bodega_centro con éxito.");
    EXPECT_EQ(store().name(), "bodega_centro");
}

TEST_F(AdminPanelTest, RefusedIdsChangeNothing)
{
    PreferenceStore::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("dostrelino_default"));
    addProduct(QStringLiteral("kept"));
    build();

    // Each id breaks the allowed-character rule: a blank inside, a path separator, a dot-only
    // name, or a letter outside plain ASCII.
    const struct {
        const char *name;
        QString id;
    } cases[] = {
        {"inner blank", QStringLiteral("bodega centro")},
        {"slash", QStringLiteral("a/b")},
        {"backslash", QStringLiteral("a\\b")},
        {"dot", QStringLiteral("..")},
        {"accented letter", QStringLiteral("bodegá")},
        {"other letter", QStringLiteral("ñandú")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        switchTo(c.id);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error al cambiar de comercio: el identificador solo")))
            << messages[0].text.toStdString();
        EXPECT_EQ(messages[0].kind, Kind::Error);
        // The folder list stays at the one default folder, which shows the refused id created no
        // store.
        EXPECT_EQ(tenantFolders(), QStringList{"dostrelino_default"}) << "no store is opened";
        EXPECT_EQ(store().name(), "dostrelino_default");
        EXPECT_EQ(storedTenant(), "dostrelino_default");
        EXPECT_EQ(store().productos().count(), 1) << "the old store still answers";
    }

    // Blanks only: nothing at all.
    messages.clear();
    // After trimming the id is empty: no message is shown and no folder appears.
    switchTo(QStringLiteral("   "));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(tenantFolders(), QStringList{"dostrelino_default"});
}

TEST_F(AdminPanelTest, AStoreThatFailsToOpenLeavesTheStoredTenantAndTheOpenStore)
{
    // A tenant whose store file is not a store.
    const QString folder = appDir() + QStringLiteral("/tenants/roto");
    // The store file is 4096 bytes of 'x', so it exists but cannot be opened as an SQLite
    // database.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile garbage(folder + QStringLiteral("/roto.sqlite"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();

    PreferenceStore::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("dostrelino_default"));
    addProduct(QStringLiteral("kept"));
    build();

    switchTo(QStringLiteral("roto"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error al cambiar de comercio: ")));
    // The error prefix must be followed by a non-empty reason.
    EXPECT_GT(messages[0].text.size(), QStringLiteral("Error al cambiar de comercio: ").size());
    EXPECT_EQ(messages[0].kind, Kind::Error);
    EXPECT_EQ(storedTenant(), "dostrelino_default") << "the next start still opens the old store";
    EXPECT_EQ(store().name(), "dostrelino_default");
    EXPECT_EQ(store().productos().count(), 1);
    EXPECT_FALSE(page->isLoading());
}

TEST_F(AdminPanelTest, ConfirmedResetEmptiesEveryCollectionAndRefreshesTheSalesFigures)
{
    fillAllCollections();
    // Pending count of the cloud sync. The update counts the single unsynced sale from
    // fillAllCollections.
    ObservableValue<int> &pending = CloudflareSyncService::instance().pendingCount;
    runTask(SyncService::instance().updatePendingCount());
    ASSERT_EQ(pending.value(), 1);
    build();
    ASSERT_EQ(text("salesCountValue"), "1");

    click("resetButton");
    ASSERT_TRUE(DialogHost::isOpen());
    QWidget *card = DialogHost::topCard();
    // The confirmation card carries an explanatory label.
    EXPECT_TRUE(card->findChild<QLabel *>() != nullptr);
    click(DialogHost::topCard(), "resetConfirmButton");
    // The reset completes asynchronously, and its message marks the end.
    ASSERT_TRUE(waitUntil([this] { return !messages.empty(); }));

    EXPECT_EQ(collectionCounts(), (std::vector<int64_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(text("productCountValue"), "0");
    EXPECT_EQ(text("salesCountValue"), "0");
    EXPECT_EQ(text("unsyncedCountValue"), "0");
    // Listeners of sales are notified once, after the reset.
    EXPECT_EQ(salesNotified, 1);
    EXPECT_EQ(pending.value(), 0) << "the sync status shows the empty store";
    EXPECT_EQ(messageTexts(), QStringList{"Base de datos restablecida con éxito."});
    EXPECT_FALSE(page->isLoading());
}

TEST_F(AdminPanelTest, CancelledOrDismissedResetChangesNothing)
{
    fillAllCollections();
    build();

    const struct {
        const char *name;
        std::function<void()> answer;
    } cases[] = {
        {"Cancelar", [this] { click(DialogHost::topCard(), "resetCancelButton"); }},
        {"click outside",
         [this] {
             // Clicks at (3, 3) of the card's parent, outside the card itself, which dismisses the
             // dialog.
             QTest::mouseClick(DialogHost::topCard()->parentWidget(), Qt::LeftButton, {}, {3, 3});
         }},
        {"Escape", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        click("resetButton");
        ASSERT_TRUE(DialogHost::isOpen());
        c.answer();
        ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
        // Lets any handler still queued run, so the checks below see its effects if it changed
        // anything.
        QCoreApplication::processEvents();
        EXPECT_EQ(collectionCounts(), (std::vector<int64_t>{1, 1, 1, 1, 1, 1}));
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(salesNotified, 0);
    }
}

TEST_F(AdminPanelTest, ResetIsOneTransactionAFailureKeepsEveryRecord)
{
    fillAllCollections();
    // Make the last collection the store clears refuse its delete, from a second connection.
    {
        sqlite3 *raw = nullptr;
        // A second connection to the same file adds a trigger that aborts every delete on
        // ProductoEliminado.
        ASSERT_EQ(sqlite3_open(store().filePath().toUtf8().constData(), &raw), SQLITE_OK);
        char *error = nullptr;
        const int rc = sqlite3_exec(raw,
                                    "CREATE TRIGGER refuse BEFORE DELETE ON ProductoEliminado "
                                    "BEGIN SELECT RAISE(ABORT, 'borrado rechazado'); END;",
                                    nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(raw);
    }
    build();

    click("resetButton");
    click(DialogHost::topCard(), "resetConfirmButton");
    ASSERT_TRUE(waitUntil([this] { return !messages.empty(); }));

    // Every count is still 1, so the deletes that ran before the trigger fired were rolled back
    // with it.
    EXPECT_EQ(collectionCounts(), (std::vector<int64_t>{1, 1, 1, 1, 1, 1}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error al restablecer la base de datos: ")));
    // The trigger's own abort text reaches the user's message.
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("borrado rechazado"))) << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].kind, Kind::Error);
    EXPECT_EQ(salesNotified, 0);
    EXPECT_EQ(text("salesCountValue"), "1");
    EXPECT_FALSE(page->isLoading());
}

TEST_F(AdminPanelTest, MessagesAppearInTheSharedSnackbar)
{
    sets = services();
    // The real showMessage is used, so the message appears in the snackbar rather than in
    // messages.
    sets.desktop.showMessage = DesktopServices::real().showMessage;
    page = new AdminPanelScreen(activeIndex, sets.sales, sets.desktop, &window);
    window.show();

    switchTo(QStringLiteral("a/b"));
    // Snackbar::current finds the snackbar shown for this page.
    Snackbar *shown = Snackbar::current(page);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text().startsWith(QStringLiteral("Error al cambiar de comercio: ")));
    EXPECT_EQ(shown->kind(), Snackbar::Kind::Error);
    EXPECT_EQ(shown->durationMs(), 4000);

    switchTo(QStringLiteral("bodega_oeste"));
    EXPECT_EQ(Snackbar::current(page)->text(), "Cambiado al comercio: bodega_oeste con éxito.");
    EXPECT_EQ(Snackbar::current(page)->kind(), Snackbar::Kind::Success);
}
