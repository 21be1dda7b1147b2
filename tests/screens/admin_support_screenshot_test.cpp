// Renders the admin panel and the support page into PNG files for a visual check, when
// VELNOR_SCREENSHOT_DIR names a folder; skipped otherwise.
#include "admin_support_fixture.h"
#include "fake_shell.h"
#include "local_http_server.h"
#include "platform/preference_store.h"
#include "screens/admin_panel_screen.h"
#include "screens/main_layout_screen.h"
#include "screens/support_screen.h"
#include "services/tasa_service.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"

namespace {
// Screenshot fixture: it adds the skip check and sample data to PageTest.
class AdminSupportScreenshots : public PageTest {
protected:
    // The page index handed to each screen it builds.
    ObservableValue<int> activeIndex{0};

    void SetUp() override
    {
        PageTest::SetUp();
        // The skip comes after the base SetUp, so TearDown still runs and releases the store.
        if (screenshotDir().isEmpty())
            GTEST_SKIP() << "VELNOR_SCREENSHOT_DIR is not set";
        AppTheme::apply(*qApp);
        // Two products plus one synced and one unsynced sale, so the pages have data to draw.
        addProduct(QStringLiteral("a"));
        addProduct(QStringLiteral("b"));
        addSale(QStringLiteral("v1"), true);
        addSale(QStringLiteral("v2"), false);
    }
    // EXPECT_TRUE is not fatal, so a failed save is reported and the remaining screenshots are
    // still taken.
    void save(QWidget *w, const QString &name) { EXPECT_TRUE(saveScreenshot(w, name, 80)); }
};
} // namespace

// The page area of the main window at 1366 x 768 is about 1126 x 704.
TEST_F(AdminSupportScreenshots, AdminPanelAndItsResetDialog)
{
    window.resize(1126, 704);
    DialogHost::setHostWindow(&window);
    sets = services();
    auto *page = new AdminPanelScreen(activeIndex, sets.sales, sets.desktop, &window);
    page->resize(window.size());
    window.show();
    save(&window, QStringLiteral("admin.png"));

    // Opens the reset confirmation through the page's own method, with no click needed.
    page->_resetDatabase();
    save(&window, QStringLiteral("admin_reset_dialog.png"));
    // The dialog is closed as dismissed, so nothing is reset. The short settle lets the close
    // finish before the host window is cleared.
    DialogHost::close(DialogHost::topCard(), DialogHost::kDismissed);
    settle(50);
    DialogHost::setHostWindow(nullptr);
}

TEST_F(AdminSupportScreenshots, SupportPageWideAndNarrow)
{
    LocalHttpServer rates;
    // Every request to the local rate server gets 200 with an empty JSON array.
    rates.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Reply::with(200, "[]"); });
    sets = services();
    sets.connectivity.rateServiceBaseUrl = [&rates] { return rates.baseUrl(); };
    sets.connectivity.connectionKinds = []() -> QCoro::Task<QList<ConnectionKind>> {
        co_return QList<ConnectionKind>{ConnectionKind::wifi};
    };
    auto *page = new SupportScreen(activeIndex, sets.sales, sets.connectivity, sets.desktop, &window);
    window.resize(1126, 704);
    page->resize(window.size());
    window.show();
    // Waits for the measured latency to appear, so the screenshot shows a result and not a pending
    // state.
    ASSERT_TRUE(waitUntil([page] { return page->pingResult().endsWith(QLatin1String(" ms")); }));
    save(&window, QStringLiteral("support.png"));

    // Switches the status to no connection before the narrow screenshot.
    page->_updateConnectivityStatus(ConnectionKind::none);

    window.resize(760, 1000);
    page->resize(window.size());
    save(&window, QStringLiteral("support_narrow.png"));
}

TEST_F(AdminSupportScreenshots, BothPagesInTheMainLayout)
{
    LocalHttpServer rates; // the support page's latency check stays on this machine
    // Cleared again at the end of the test, so later tests use the normal base URL.
    TasaService::setBaseUrlForTests(rates.baseUrl());
    PreferenceStore::instance().setBool(QStringLiteral("admin_panel_enabled"), true);
    FakeShell fake;
    window.resize(1366, 768);
    DialogHost::setHostWindow(&window);
    auto *layout = new MainLayoutScreen(fake.services, &window);
    layout->resize(window.size());
    window.show();
    // Lets the layout finish its first updates before the tabs are switched.
    settle(200);
    layout->switchTab(AdminPanelScreen::kPageIndex);
    save(&window, QStringLiteral("main_admin.png"));
    layout->switchTab(SupportScreen::kPageIndex);
    save(&window, QStringLiteral("main_support.png"));
    // The layout is deleted while the host window is still registered, and the host is cleared
    // only afterwards.
    delete layout;
    DialogHost::setHostWindow(nullptr);
    TasaService::setBaseUrlForTests({});
}
