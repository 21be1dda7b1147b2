// Renders the shell's screens into PNG files for a visual check, when VELNOR_SCREENSHOT_DIR
// names a folder (scripts/screenshots sets it); skipped otherwise.
#include "fake_shell.h"
#include "screens/app_sidebar.h"
#include "screens/main_layout_screen.h"
#include "screens/page_table.h"
#include "screens/splash_screen.h"
#include "screens/velnorpos_app.h"
#include "test_env.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

namespace {
// Fixture over AppDirTest whose SetUp skips before any theme is applied, so a run without the
// folder changes no application styling.
class Screenshots : public AppDirTest {
protected:
    void SetUp() override
    {
        // The base setup runs before the skip check, and gtest still runs TearDown after a skip in
        // SetUp, so the base always has its own state to undo.
        AppDirTest::SetUp();
        if (screenshotDir().isEmpty())
            GTEST_SKIP() << "VELNOR_SCREENSHOT_DIR is not set";
        // The theme is applied to the whole application, so every widget built later in the test
        // is drawn with it.
        AppTheme::apply(*qApp);
    }
    // A failed write is a non-fatal failure, so the remaining images of the same test are still
    // taken.
    void save(QWidget *w, const QString &name) { EXPECT_TRUE(saveScreenshot(w, name)); }
};
} // namespace

TEST_F(Screenshots, SplashMainLayoutAndRateDialog)
{
    // The fake shell supplies the services the main layout is built over; todayTotal gives the
    // layout a non-zero total to draw.
    FakeShell fake;
    fake.todayTotal = 12.5;
    AppWindow window;
    window.resize(1366, 768);
    // Dialogs opened by the layout are placed over this window; the host is cleared at the end so
    // nothing outside the test keeps a pointer to the destroyed window.
    DialogHost::setHostWindow(&window);
    StartupSteps steps;
    steps.readTenantId = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    bool releaseDb = false;
    // Polls releaseDb every 10 ms, holding the splash at its database step until the flag is set
    // after the splash image is saved.
    steps.initDatabase = [&releaseDb](std::optional<QString>) -> QCoro::Task<void> {
        while (!releaseDb) {
            QTimer t;
            t.start(10);
            co_await t;
        }
    };
    steps.lanMode = []() -> QCoro::Task<StartupRole> { co_return StartupRole::standalone; };
    steps.startLanServer = []() -> QCoro::Task<void> { co_return; };
    steps.initSync = []() -> QCoro::Task<void> { co_return; };
    window.setScreen(new SplashScreen(steps, ClockServices::real(), [] {}));
    window.show();
    settle(1300);
    save(&window, QStringLiteral("splash.png"));
    // Lets the pending initDatabase coroutine end before the splash is replaced.
    releaseDb = true;

    auto *layout = new MainLayoutScreen(fake.services);
    window.setScreen(layout);
    settle(300);
    save(&window, QStringLiteral("main_wide.png"));
    layout->switchTab(Page::Settings);
    settle(100);
    save(&window, QStringLiteral("main_settings.png"));
    // Captures the toggled sidebar as main_narrow; the second toggle restores it before the dialog
    // and page images.
    layout->sidebar()->toggle();
    settle(400);
    save(&window, QStringLiteral("main_narrow.png"));
    layout->sidebar()->toggle();
    settle(400);

    layout->_showManualTasaDialog();
    settle(100);
    auto *box = DialogHost::topCard()->findChild<QComboBox *>(QStringLiteral("rateSource"));
    ASSERT_NE(box, nullptr);
    // setCurrentIndex alone does not emit activated, which Qt emits only on user interaction, so
    // the signal is raised by hand for the dialog to react.
    box->setCurrentIndex(4);
    Q_EMIT box->activated(4);
    settle(100);
    save(&window, QStringLiteral("manual_rate_dialog.png"));
    DialogHost::close(DialogHost::topCard());
    settle(50);

    // Every other page of the table in the main layout (admin and support have writers of their own).
    for (const PageRow &row : pageTable()) {
        // Home and Settings are captured above; these two pages are saved by other tests.
        if (row.page == Page::Home || row.page == Page::Settings || row.page == Page::Admin ||
            row.page == Page::Support)
            continue;
        layout->switchTab(row.page);
        save(&window, QStringLiteral("main_page_%1.png").arg(pageIndex(row.page)));
    }
    DialogHost::setHostWindow(nullptr);
}
