/*
 * Tests for the shell sidebar in the main layout: which entries it shows, the admin entry
 * controlled by a preference, selection following page switches, the settings sub-menu folding and
 * unfolding, the collapse and expand width animation with its tooltips, and today's sales shown in
 * dollars and bolívares. Most tests drive the fixture's fake services through `fake` and use
 * waitUntil to wait for asynchronous updates. A derived fixture swaps in the real database
 * service, so a processed sale must reach the sidebar through the store's own notifier.
 */
#include "../../services/fake_platform.h"
#include "core/date_time.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/main_layout_screen.h"
#include "services/database_service.h"
#include "services/hardware_service.h"
#include "shell/fake_shell.h"
#include "shell/main_layout_fixture.h"
#include "test_env.h"
#include "widgets/dialog_host.h"

#include <QLabel>
#include <QTest>

#include <memory>

namespace {
class AppSidebarTest : public MainLayoutFixture {
protected:
    MainLayoutScreen &open() { return openLayout(false); }
    AppSidebar &sidebar() { return *_layout->sidebar(); }
    // Builds one list that captures both visibility and selection: each of the three settings
    // sub-entries visible within the sidebar adds its label, with "*" added to the selected one.
    // The list is empty while the sub-menu is folded.
    QStringList visibleSubEntries()
    {
        QStringList shown;
        for (int i = 0; i < 3; ++i)
            if (sidebar().subEntry(i)->isVisibleTo(&sidebar()))
                shown << sidebar().subEntry(i)->label() + (sidebar().subEntry(i)->isSelected() ? "*" : "");
        return shown;
    }
};
} // namespace

TEST_F(AppSidebarTest, EntriesAndTheAdminEntry)
{
    // Indexed by page number; index 6 is the admin entry.
    const QStringList labels = {
        "Inicio",        "Punto de Venta", "Inventario",  "Clientes",           "Reportes",
        "Configuración", "Administrador",  "Proveedores", "Cuentas por Cobrar", "Soporte Técnico"};
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        // The preference is set before open() on each pass, so each layout is built with that
        // setting.
        PreferenceStore::instance().setBool(QStringLiteral("admin_panel_enabled"), admin);
        open();
        for (int page = 0; page < 10; ++page) {
            SidebarRow *row = sidebar().entry(page);
            // Without the admin preference, page 6 has no row at all (null), not just a hidden
            // one.
            if (page == 6 && !admin) {
                EXPECT_EQ(row, nullptr);
                continue;
            }
            ASSERT_NE(row, nullptr) << page;
            EXPECT_EQ(row->label(), labels[page]);
            EXPECT_TRUE(row->isVisibleTo(&sidebar()));
            // Only the home page, page 0, starts selected.
            EXPECT_EQ(row->isSelected(), page == 0);
        }
        // A click switches the active page and moves the selection mark away from page 0.
        sidebar().entry(7)->clicked();
        EXPECT_EQ(_layout->activeIndex(), 7);
        EXPECT_TRUE(sidebar().entry(7)->isSelected());
        EXPECT_FALSE(sidebar().entry(0)->isSelected());
    }
}

TEST_F(AppSidebarTest, SettingsSubMenuUnfoldsOnPageFiveAndFoldsElsewhere)
{
    open();
    EXPECT_FALSE(sidebar().configMenuOpen());
    QTest::keyClick(_layout.get(), Qt::Key_F6); // reached by its key
    EXPECT_TRUE(sidebar().configMenuOpen());
    // Opening the settings page selects sub-entry 0 by default.
    EXPECT_EQ(visibleSubEntries(), (QStringList{"General*", "Equipos / Cajas", "Configurar Recibo"}));
    // Leaving page 5 folds the sub-menu and hides every sub-entry.
    sidebar().entry(0)->clicked();
    EXPECT_FALSE(sidebar().configMenuOpen());
    EXPECT_TRUE(visibleSubEntries().isEmpty());

    sidebar().configEntry()->clicked(); // from another page: unfolds and switches
    EXPECT_EQ(_layout->activeIndex(), 5);
    EXPECT_TRUE(sidebar().configMenuOpen());
    // The settings entry toggles the sub-menu only when page 5 is already active.
    sidebar().configEntry()->clicked(); // on page 5: folds
    EXPECT_FALSE(sidebar().configMenuOpen());
    sidebar().configEntry()->clicked();
    EXPECT_TRUE(sidebar().configMenuOpen());

    // A sub-entry click publishes its index on the layout's sub-tab notifier and moves the "*".
    sidebar().subEntry(2)->clicked();
    EXPECT_EQ(_layout->settingsSubTabNotifier().value(), 2);
    EXPECT_EQ(visibleSubEntries(), (QStringList{"General", "Equipos / Cajas", "Configurar Recibo*"}));
    // On another page, no sub-entry is marked, even though the notifier keeps its value.
    _layout->switchTab(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(sidebar().subEntry(i)->isSelected());
    // A sub-entry tapped from another page switches to the settings page.
    _layout->settingsSubTabNotifier().setValue(1);
    // The value set on the notifier while away is marked once the settings page opens.
    sidebar().configEntry()->clicked();
    EXPECT_EQ(visibleSubEntries(), (QStringList{"General", "Equipos / Cajas*", "Configurar Recibo"}));
}

TEST_F(AppSidebarTest, NarrowingHidesLabelsAtOnceAndWideningShowsThemAtOnce)
{
    open();
    SidebarRow *clients = sidebar().entry(3);
    EXPECT_EQ(sidebar().width(), AppSidebar::kWideWidth);
    EXPECT_TRUE(clients->toolTip().isEmpty());
    // Collapsing hides the labels and sets tooltips at once, while the width only reaches
    // kNarrowWidth after the animation.
    sidebar().toggle();
    EXPECT_TRUE(sidebar().isCollapsed());
    EXPECT_FALSE(clients->showsLabel());
    EXPECT_EQ(clients->toolTip(), QStringLiteral("Clientes"));
    EXPECT_TRUE(sidebar().configEntry()->toolTip().isEmpty()); // the settings entry has none
    ASSERT_TRUE(waitUntil([&] { return sidebar().width() == AppSidebar::kNarrowWidth; }));
    // Expanding shows the labels and clears the tooltips at once, before the width has finished
    // growing.
    sidebar().toggle();
    EXPECT_TRUE(clients->showsLabel());
    EXPECT_TRUE(clients->toolTip().isEmpty());
    EXPECT_LT(sidebar().width(), AppSidebar::kWideWidth); // still growing
    ASSERT_TRUE(waitUntil([&] { return sidebar().width() == AppSidebar::kWideWidth; }));
}

TEST_F(AppSidebarTest, TodaysSalesFollowTheSalesValueAndTheRate)
{
    open();
    EXPECT_EQ(sidebar().todayUsdText(), QStringLiteral("$0.00 USD"));
    EXPECT_EQ(sidebar().todayBsText(), QStringLiteral("Bs. 0.00"));
    fake.todayTotal = 12.5;
    // A change on the sales notifier makes the sidebar query the total again, and the fake then
    // returns todayTotal.
    fake.salesUpdate.setValue(1); // a sale was processed
    ASSERT_TRUE(waitUntil([&] { return sidebar().todayTotal() == 12.5; }));
    EXPECT_EQ(sidebar().findChild<QLabel *>(QStringLiteral("salesUsd"))->text(), QStringLiteral("$12.50 USD"));
    // 12.5 × 36.12 = 451.50 at the fake's starting rate.
    EXPECT_EQ(sidebar().findChild<QLabel *>(QStringLiteral("salesBs"))->text(), QStringLiteral("Bs. 451.50"));
    const int queries = fake.todayQueries;
    // 12.5 × 40 = 500.00. A rate change reuses the stored total, so the query count stays the
    // same.
    fake.tasa.setValue(40.0); // only the bolívar line changes
    EXPECT_EQ(fake.todayQueries, queries);
    EXPECT_EQ(sidebar().findChild<QLabel *>(QStringLiteral("salesBs"))->text(), QStringLiteral("Bs. 500.00"));
    sidebar().toggle();
    // In collapsed mode, the tooltip combines the heading and both figures on separate lines.
    EXPECT_EQ(sidebar().todayTooltip(), QStringLiteral("Ventas de hoy:\n$12.50 USD\nBs. 500.00"));
    fake.todayFails = true;
    fake.salesUpdate.setValue(2);
    ASSERT_TRUE(waitUntil([&] { return sidebar().todayTotal() == 0.0; })); // a failed query shows 0
}

namespace {
// The sidebar over the real database service of a fresh tenant store.
class AppSidebarStoreTest : public AppSidebarTest {
protected:
    // Points the hardware service at fake platform objects and starts a fresh database, then
    // replaces the fake sales hooks with the real notifier and query. This happens before any test
    // calls open(), so the sidebar connects to them.
    void SetUp() override
    {
        AppSidebarTest::SetUp();
        PreferenceStore::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("test-machine"));
        HardwareService::instance().resetForTests();
        HardwareService::instance().setPlatformForTests(&runner, &machine);
        DatabaseService::instance().resetForTests();
        DatabaseService::instance().setSyncHandler([] {});
        runTask(DatabaseService::instance().init());
        fake.services.sales.salesUpdate = &DatabaseService::salesUpdateNotifier;
        fake.services.sales.salesTotalToday = []() -> QCoro::Task<double> {
            auto query = DatabaseService::instance().getSalesTotalToday();
            co_return co_await std::move(query);
        };
    }
    void TearDown() override
    {
        // The layout is destroyed and posted events are delivered before the services it was
        // connected to are reset, reversing SetUp.
        _layout.reset();
        QCoreApplication::sendPostedEvents();
        DatabaseService::instance().resetForTests();
        HardwareService::instance().setPlatformForTests(nullptr, nullptr);
        HardwareService::instance().resetForTests();
        AppSidebarTest::TearDown();
    }
    // These outlive their use by HardwareService, whose pointers are cleared in TearDown.
    FakeProcessRunner runner;
    FakeMachineInfo machine;
};
} // namespace

TEST_F(AppSidebarStoreTest, TodaysFigureFollowsAProcessedSale)
{
    Producto harina{.id = QStringLiteral("harina"),
                    .codigoBarras = QStringLiteral("111"),
                    .nombre = QStringLiteral("Harina"),
                    .precioDolar = 6.25,
                    .precioCompra = 3.0,
                    .stockLocal = 10};
    // Puts the product in stock so the sale below can take two units from it.
    DatabaseService::instance().store().productos().put(harina);
    open();
    QCoreApplication::processEvents();
    EXPECT_EQ(sidebar().findChild<QLabel *>(QStringLiteral("salesUsd"))->text(), QStringLiteral("$0.00 USD"));

    Venta sale{.id = QStringLiteral("v1"),
               .totalDolar = 12.5,
               .fechaVenta = DateTime::now(),
               .sincronizado = false,
               .pagoEfectivoDolar = 12.5,
               .pagoMobileBs = 0,
               .vueltoBs = 0,
               .tasaBcvUsada = 36.12};
    // Sells 2 × 6.25 = 12.5 dollars of the product.
    runTask(DatabaseService::instance().processVenta(sale, {{QStringLiteral("harina"), 2}}, std::nullopt));
    // Only the real sales notifier fired by processVenta triggers the refresh; nothing is set by
    // hand.
    ASSERT_TRUE(waitUntil([&] { return sidebar().todayTotal() == 12.5; })); // no other action needed
    EXPECT_EQ(sidebar().findChild<QLabel *>(QStringLiteral("salesUsd"))->text(), QStringLiteral("$12.50 USD"));
    // Same figure as the fake-driven test: 12.5 × 36.12 = 451.50.
    EXPECT_EQ(sidebar().findChild<QLabel *>(QStringLiteral("salesBs"))->text(), QStringLiteral("Bs. 451.50"));
}
