#include "core/log.h"
#include "local_http_server.h"
#include "platform/preference_store.h"
#include "screens/common/activatable_page.h"
#include "screens/common/rate_refresh.h"
#include "screens/sales/sales_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/main_layout_screen.h"
#include "screens/shell/top_bar.h"
#include "services/tasa_service.h"
#include "shell/fake_shell.h"
#include "shell/main_layout_fixture.h"
#include "test_env.h"
#include "widgets/dialog_host.h"
#include "widgets/snackbar.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <vector>

namespace {
class MainLayoutTest : public MainLayoutFixture {
protected:
    MainLayoutScreen &open() { return openLayout(true); }

    void press(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : _layout.get();
        QTest::keyClick(target, key, mods);
    }

    int reloads(int page) const { return static_cast<ActivatablePage *>(_layout->page(page))->reloadCount(); }
};
} // namespace

TEST_F(MainLayoutTest, PageKeys)
{
    struct Case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool admin;
        int expected; // -1: nothing switches
    };
    const Qt::KeyboardModifiers none;
    const Case cases[] = {
        {"F1", Qt::Key_F1, none, false, 0},
        {"F2", Qt::Key_F2, none, false, 1},
        {"F3", Qt::Key_F3, none, false, 2},
        {"F4", Qt::Key_F4, none, false, 3},
        {"F5", Qt::Key_F5, none, false, 4},
        {"F6", Qt::Key_F6, none, false, 5},
        {"F7 without the admin flag", Qt::Key_F7, none, false, -1},
        {"F7 with the admin flag", Qt::Key_F7, none, true, 6},
        {"F8", Qt::Key_F8, none, false, 7},
        {"F9", Qt::Key_F9, none, false, 8},
        {"Ctrl+1", Qt::Key_1, Qt::ControlModifier, false, 0},
        {"Ctrl+2", Qt::Key_2, Qt::ControlModifier, false, 1},
        {"Ctrl+5", Qt::Key_5, Qt::ControlModifier, false, 4},
        {"Ctrl+7 without the admin flag", Qt::Key_7, Qt::ControlModifier, false, -1},
        {"Ctrl+7 with the admin flag", Qt::Key_7, Qt::ControlModifier, true, 6},
        {"Ctrl+9", Qt::Key_9, Qt::ControlModifier, false, 8},
        {"Shift+F2", Qt::Key_F2, Qt::ShiftModifier, false, -1},
        {"Alt+F3", Qt::Key_F3, Qt::AltModifier, false, -1},
        {"Ctrl+F1", Qt::Key_F1, Qt::ControlModifier, false, -1},
        {"Ctrl+keypad 1", Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, false, -1},
        {"Ctrl+Shift+2", Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier, false, -1},
        {"1 without Ctrl", Qt::Key_1, none, false, -1},
        {"F10 has no page", Qt::Key_F10, none, false, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceStore::instance().setBool(QStringLiteral("admin_panel_enabled"), c.admin);
        MainLayoutScreen &layout = open();
        layout.switchTab(9); // the support page has no key
        QCoreApplication::processEvents();
        press(c.key, c.mods);
        EXPECT_EQ(layout.activeIndex(), c.expected < 0 ? 9 : c.expected);
        EXPECT_EQ(layout.activeIndexNotifier().value(), layout.activeIndex());
    }
}

TEST_F(MainLayoutTest, SalesPageKeysWinWhileTheFocusIsInsideIt)
{
    MainLayoutScreen &layout = open();
    layout.switchTab(1);
    auto *sales = static_cast<SalesScreen *>(layout.page(1));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == sales->searchField(); }));
    press(Qt::Key_F3);
    EXPECT_EQ(layout.activeIndex(), 1);
    EXPECT_EQ(sales->lastKeyAction(), QStringLiteral("F3"));
    press(Qt::Key_F4); // not a key of the sales page
    EXPECT_EQ(layout.activeIndex(), 3);
}

TEST_F(MainLayoutTest, NoPageKeyActsWhileADialogIsOpen)
{
    MainLayoutScreen &layout = open();
    layout.topBar()->rateChip()->doubleTapped(); // the manual rate dialog
    ASSERT_TRUE(DialogHost::isOpen());
    press(Qt::Key_F4);
    QTest::keyClick(&layout, Qt::Key_F4); // even sent to the layout beneath
    EXPECT_EQ(layout.activeIndex(), 0);
    DialogHost::close(DialogHost::topCard());
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &layout; })); // focus comes back
    press(Qt::Key_F4);
    EXPECT_EQ(layout.activeIndex(), 3);
}

// After a dialog closed the focus was left on nothing, so no page key acted until a click: the
// layout's focus recovery returned early while the dialog was open and never looked again.
TEST_F(MainLayoutTest, AfterADialogClosesThePageKeysWorkAgain)
{
    // Keys as the window system delivers them: to the focus widget, else to the window.
    const auto key = [](Qt::Key k) { QTest::keyClick(static_cast<QWidget *>(nullptr), k); };
    MainLayoutScreen &layout = open();
    layout.switchTab(1);
    auto *sales = static_cast<SalesScreen *>(layout.page(1));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == sales->searchField(); }));

    for (const bool fromNothing : {false, true}) {
        SCOPED_TRACE(fromNothing ? "the focus on nothing" : "the focus in the sales search");
        layout.switchTab(1);
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == sales->searchField(); }));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(); // the page's own "focus the search" after the switch
        if (fromNothing)
            QApplication::focusWidget()->clearFocus();
        layout.topBar()->rateChip()->doubleTapped(); // the manual rate dialog
        ASSERT_TRUE(DialogHost::isOpen());
        key(Qt::Key_Escape);
        ASSERT_FALSE(DialogHost::isOpen());
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget(); }));
        EXPECT_EQ(QApplication::focusWidget(), fromNothing ? static_cast<QWidget *>(&layout) : sales->searchField());
        key(Qt::Key_F4);
        EXPECT_EQ(layout.activeIndex(), 3);
    }
}

// A page entered by its key left the keyboard where the last page had it, or nowhere: on the
// inventory, typed text was lost. Each page now takes it where a user types first, and one
// without a text field takes it itself, so that the next page key still works.
TEST_F(MainLayoutTest, EveryPageEnteredByItsKeyTakesTheKeyboard)
{
    struct Visit {
        Qt::Key key;
        int page;
        const char *field; // the text field that takes typed text; null: the page itself, "": its first one
    };
    const Visit visits[] = {
        {Qt::Key_F1, 0, nullptr},
        {Qt::Key_F3, 2, "inventorySearch"},
        {Qt::Key_F4, 3, "clientsSearch"},
        {Qt::Key_F5, 4, nullptr},
        {Qt::Key_F6, 5, ""},
        {Qt::Key_F7, 6, "tenantField"},
        {Qt::Key_F8, 7, "suppliersSearch"},
        {Qt::Key_F9, 8, "fiadosSearch"},
        {Qt::Key_F2, 1, "salesSearch"},
        {Qt::Key_F1, 0, nullptr},
    };
    PreferenceStore::instance().setBool(QStringLiteral("admin_panel_enabled"), true);
    MainLayoutScreen &layout = open();
    // The settings read at start (the LAN secret from the keyring) fill the fields once, as at
    // a till, where that is long over before anyone types.
    auto *settings = qobject_cast<SettingsScreen *>(layout.page(5));
    ASSERT_TRUE(waitUntil([&] { return settings->startupRefreshDone() && !settings->isLoading(); }));
    layout.switchTab(9); // the support page has no key
    QCoreApplication::processEvents();
    for (const Visit &v : visits) {
        SCOPED_TRACE(QKeySequence(v.key).toString().toStdString());
        QTest::keyClick(static_cast<QWidget *>(nullptr), v.key); // to the focus, as the window system sends it
        ASSERT_EQ(layout.activeIndex(), v.page);
        QWidget *page = layout.page(v.page);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(); // whatever the page does after its first frame
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (!v.field) {
            EXPECT_EQ(focus, page) << focus->objectName().toStdString();
            continue;
        }
        auto *field = qobject_cast<QLineEdit *>(focus);
        ASSERT_NE(field, nullptr) << focus->metaObject()->className() << " " << focus->objectName().toStdString();
        EXPECT_TRUE(page->isAncestorOf(field));
        if (*v.field) {
            EXPECT_EQ(field->objectName(), QLatin1String(v.field));
        }
        QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("zq"));
        EXPECT_TRUE(field->text().endsWith(QStringLiteral("zq"))) << field->text().toStdString();
    }
}

TEST_F(MainLayoutTest, APageReloadsOnceEachTimeItBecomesActive)
{
    MainLayoutScreen &layout = open();
    int notifications = 0;
    auto sub = layout.activeIndexNotifier().addListener([&](const int &) { ++notifications; });
    EXPECT_EQ(reloads(3), 0); // built at start, not reloaded until shown
    layout.switchTab(3);
    EXPECT_EQ(reloads(3), 1); // within the switch
    EXPECT_EQ(layout.shownPage(), layout.page(3));
    layout.switchTab(3);
    layout.sidebar()->entry(3)->clicked();
    EXPECT_EQ(reloads(3), 1);
    EXPECT_EQ(notifications, 1);
    layout.switchTab(0);
    layout.switchTab(3);
    EXPECT_EQ(reloads(3), 2);
    EXPECT_EQ(reloads(0), 1);

    // The settings page follows the sub-tab value; a sub-entry on page 5 switches no page.
    layout.switchTab(5);
    notifications = 0;
    layout.sidebar()->subEntry(2)->clicked();
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(static_cast<SettingsScreen *>(layout.page(5))->shownSubTab(), 2);
}

TEST_F(MainLayoutTest, PageCallbacksSwitchThroughTheLayout)
{
    MainLayoutScreen &layout = open();
    auto *sales = static_cast<SalesScreen *>(layout.page(1));
    sales->onNavigateToInventory();
    EXPECT_EQ(layout.activeIndex(), 2);
    EXPECT_EQ(reloads(2), 1);
    // What the sales page hands to a standalone inventory leads back to it.
    sales->onNavigateToSales();
    EXPECT_EQ(layout.activeIndex(), 1);
}

TEST_F(MainLayoutTest, AdminFlagIsReadOnceWhenTheLayoutOpens)
{
    PreferenceStore::instance().setBool(QStringLiteral("admin_panel_enabled"), true);
    MainLayoutScreen &layout = open();
    EXPECT_TRUE(layout.isAdmin());
    EXPECT_NE(layout.sidebar()->entry(6), nullptr);
    PreferenceStore::instance().setBool(QStringLiteral("admin_panel_enabled"), false);
    press(Qt::Key_F7);
    EXPECT_EQ(layout.activeIndex(), 6); // the value read at opening holds until the next start

    PreferenceStore::instance().setString(QStringLiteral("admin_panel_enabled"), QStringLiteral("yes"));
    Log::Capture log;
    MainLayoutScreen &again = open();
    EXPECT_FALSE(again.isAdmin());
    EXPECT_EQ(again.sidebar()->entry(6), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Error verificando activacion admin: ")));
}

TEST_F(MainLayoutTest, BusinessProfileInTheTopBar)
{
    struct Case {
        const char *name;
        std::optional<QString> name_;
        std::optional<QString> rif;
        QString shownName;
        QString shownId;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, QStringLiteral("VelnorPOS"), QString()},
        {"an empty stored name stays empty", QString(), QStringLiteral("J-1"), QString(),
         QStringLiteral("|  RIF: J-1")},
        {"a j-id with blanks", QStringLiteral("Bodega"), QStringLiteral("  j-123 "), QStringLiteral("Bodega"),
         QStringLiteral("|  RIF: J-123")},
        {"a V id shows the name alone", QStringLiteral("Bodega"), QStringLiteral("V-123"), QStringLiteral("Bodega"),
         QString()},
        {"G and C ids", QStringLiteral("Ente"), QStringLiteral("g-20"), QStringLiteral("Ente"),
         QStringLiteral("|  RIF: G-20")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceStore::instance().clear();
        if (c.name_)
            PreferenceStore::instance().setString(QStringLiteral("fiscal_nombre"), *c.name_);
        if (c.rif)
            PreferenceStore::instance().setString(QStringLiteral("fiscal_rif"), *c.rif);
        MainLayoutScreen &layout = open();
        EXPECT_EQ(layout.topBar()->businessNameText(), c.shownName);
        EXPECT_EQ(layout.topBar()->businessIdText(), c.shownId);
    }
    EXPECT_EQ(TopBar::formatBusinessId(QStringLiteral("c-9")), QStringLiteral("RIF: C-9"));
    EXPECT_EQ(TopBar::formatBusinessId(QString()), QString());
}

TEST_F(MainLayoutTest, UnreadableBusinessProfileKeepsTheDefaults)
{
    // A profile value of the wrong type makes the read fail; the layout must open regardless.
    PreferenceStore::instance().setInt(QStringLiteral("fiscal_nombre"), 7);
    Log::Capture log;
    MainLayoutScreen &layout = open();
    EXPECT_EQ(layout.topBar()->businessNameText(), QStringLiteral("VelnorPOS"));
    EXPECT_EQ(layout.topBar()->businessIdText(), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("Error al cargar el perfil del negocio: ")));
}

TEST_F(MainLayoutTest, RateTimerRunsWhileTheLayoutLivesAndUpdatesAreCheckedOnce)
{
    open();
    EXPECT_EQ(fake.timerStarts, 1);
    EXPECT_EQ(fake.timerStops, 0);
    ASSERT_TRUE(waitUntil([&] { return fake.updateChecks == 1; }));
    _window->hide();
    _window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.updateChecks, 1);
    _layout.reset();
    EXPECT_EQ(fake.timerStops, 1);

    fake.services.updates.checkForUpdate = []() -> QCoro::Task<UpdateCheck> {
        throw std::runtime_error("servidor no disponible");
        co_return UpdateCheck{};
    };
    Log::Capture log;
    open();
    ASSERT_TRUE(waitUntil([&] {
        return log.contains(QStringLiteral("Error al verificar actualizaciones de fondo: servidor no disponible"));
    }));
}

// The update check (and the read ahead of the products beside it) waits until the first frame is
// painted: before it, only what that frame shows is done.
TEST_F(MainLayoutTest, TheUpdateCheckWaitsForTheFirstFrame)
{
    class FirstPaint final : public QObject {
    public:
        explicit FirstPaint(const int &checks) : _checks(checks) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && checksAtFirstPaint < 0)
                checksAtFirstPaint = _checks;
            return false;
        }
        int checksAtFirstPaint = -1;

    private:
        const int &_checks;
    };
    FirstPaint watch(fake.updateChecks);
    _window = std::make_unique<QWidget>();
    _window->resize(1200, 760);
    DialogHost::setHostWindow(_window.get());
    _layout = std::make_unique<MainLayoutScreen>(fake.services, _window.get());
    _layout->resize(_window->size());
    _layout->installEventFilter(&watch);
    _window->show();
    ASSERT_TRUE(waitUntil([&] { return fake.updateChecks == 1; }));
    EXPECT_EQ(watch.checksAtFirstPaint, 0);
}

TEST_F(MainLayoutTest, RateChipShowsTheRateInForceAndItsSource)
{
    MainLayoutScreen &layout = open();
    RateChip *chip = layout.topBar()->rateChip();
    EXPECT_EQ(chip->text(), QStringLiteral("Dólar Oficial (BCV): 36.12 Bs/$"));
    fake.tasa.setValue(1234.5);
    EXPECT_EQ(chip->text(), QStringLiteral("Dólar Oficial (BCV): 1234.50 Bs/$"));
    fake.tasaType.setValue(QStringLiteral("paralelo_eur"));
    EXPECT_EQ(chip->text(), QStringLiteral("Euro Alternativo: 1234.50 Bs/€"));
    fake.tasaType.setValue(QStringLiteral("paralelo_usd"));
    EXPECT_EQ(chip->text(), QStringLiteral("Tasa USDT: 1234.50 Bs/$"));
}

TEST_F(MainLayoutTest, ForcedRefreshRunsOnceAtATime)
{
    MainLayoutScreen &layout = open();
    fake.fetchHangs = true;
    layout.topBar()->rateChip()->tapped();
    EXPECT_TRUE(layout.isSyncingTasa());
    EXPECT_TRUE(layout.topBar()->rateChip()->isSyncing());
    ASSERT_NE(Snackbar::current(&layout), nullptr);
    EXPECT_EQ(Snackbar::current(&layout)->text(), QStringLiteral("Sincronizando tasa de cambio..."));
    EXPECT_EQ(Snackbar::current(&layout)->durationMs(), 1000);
    layout.topBar()->rateChip()->tapped(); // ignored while the first runs
    EXPECT_EQ(fake.forcedFetches, 1);
    fake.releaseFetch = true;
    ASSERT_TRUE(waitUntil([&] { return !layout.isSyncingTasa(); }));
    EXPECT_FALSE(layout.topBar()->rateChip()->isSyncing());
    EXPECT_EQ(Snackbar::current(&layout)->text(), QStringLiteral("Dólar Oficial (BCV) sincronizada: 36.12 Bs/Ref"));
    EXPECT_EQ(Snackbar::current(&layout)->kind(), Snackbar::Kind::Success);

    fake.fetchHangs = false;
    fake.fetchFails = true;
    layout.topBar()->rateChip()->tapped();
    ASSERT_TRUE(waitUntil([&] { return !layout.isSyncingTasa(); }));
    EXPECT_EQ(Snackbar::current(&layout)->text(), QStringLiteral("Error al sincronizar: sin conexión"));
    EXPECT_EQ(Snackbar::current(&layout)->kind(), Snackbar::Kind::Error);
    EXPECT_EQ(fake.forcedFetches, 2);

    // A refresh that reached no source is not reported as synchronised.
    fake.fetchFails = false;
    fake.fetchOffline = true;
    layout.topBar()->rateChip()->tapped();
    ASSERT_TRUE(waitUntil([&] { return !layout.isSyncingTasa(); }));
    EXPECT_EQ(
        Snackbar::current(&layout)->text(),
        QStringLiteral("Error al sincronizar: no se obtuvo una tasa nueva del servicio de tasas; se mantiene la tasa "
                       "guardada"));
    EXPECT_EQ(Snackbar::current(&layout)->kind(), Snackbar::Kind::Error);
}

namespace {
// The main layout over the real rate service, which asks a local rate server; the 10-minute
// timer stays off.
class MainLayoutRatesTest : public MainLayoutTest {
protected:
    void SetUp() override
    {
        MainLayoutTest::SetUp();
        rateServer.setHandler([this](const LocalHttpServer::Request &request) {
            const auto it = answers.find(request.path);
            if (it == answers.end())
                return LocalHttpServer::Reply::with(404, "{}");
            return LocalHttpServer::Reply::with(200, "{\"promedio\":" + QByteArray::number(it->second, 'g', 17) + "}");
        });
        TasaService::setBaseUrlForTests(rateServer.baseUrl());
        TasaService::instance().resetNoticesForTests();
        RateServices real = RateServices::real();
        real.startPeriodicCheck = [] {};
        real.stopPeriodicCheck = [] {};
        fake.services.rates = real;
    }
    void TearDown() override
    {
        MainLayoutTest::TearDown();
        TasaService::instance().resetNoticesForTests();
        TasaService::setBaseUrlForTests({});
    }
    // Taps the rate chip and waits for the forced refresh; returns the message it ended with.
    QString tapChip(MainLayoutScreen &layout)
    {
        layout.topBar()->rateChip()->tapped();
        EXPECT_TRUE(waitUntil([&] { return !layout.isSyncingTasa(); }));
        const Snackbar *bar = Snackbar::current(&layout);
        return bar ? bar->text() : QString();
    }

    LocalHttpServer rateServer;
    std::map<QString, double> answers;
};
} // namespace

// The stand-in rate service answered 1,000,000 and the chip said "Dólar Oficial (BCV)
// sincronizada: 1000000.00 Bs/Ref"; every sale was charged at it. The rate is held back and the
// refresh's failure message tells it, once.
TEST_F(MainLayoutRatesTest, AHeldBackRateIsToldOnceByTheChipsFailureMessage)
{
    PreferenceStore::instance().setDouble(QStringLiteral("tasa_bcv"), 50);
    runTask(TasaService::instance().updateActiveTasaNotifier());
    MainLayoutScreen &layout = open();
    answers = {{QStringLiteral("/v1/dolares/oficial"), 1e6}};
    EXPECT_EQ(tapChip(layout),
              QStringLiteral("Tasa Dólar Oficial (BCV) recibida (1000000.00) fuera de rango frente a la guardada "
                             "(50.00); se mantiene la guardada. Puede fijarla a mano en Configuración o con la tasa "
                             "manual."));
    EXPECT_EQ(Snackbar::current(&layout)->kind(), Snackbar::Kind::Error);
    EXPECT_EQ(Snackbar::current(&layout)->durationMs(), kHeldBackMessageMs);
    EXPECT_EQ(layout.topBar()->rateChip()->text(), QStringLiteral("Dólar Oficial (BCV): 50.00 Bs/$"));

    EXPECT_EQ(tapChip(layout), QStringLiteral("Error al sincronizar: ") + noFreshRateText()) << "told once";
    answers = {{QStringLiteral("/v1/dolares/oficial"), 51}};
    EXPECT_EQ(tapChip(layout), QStringLiteral("Dólar Oficial (BCV) sincronizada: 51.00 Bs/Ref"));
}

// With nothing ever fetched or typed the chip read "Dólar Oficial (BCV): 36.12 Bs/$", as if live.
TEST_F(MainLayoutRatesTest, TheChipMarksTheBuiltInDefaultRateUntilARateOfTheKindChargedIsStored)
{
    runTask(TasaService::instance().updateActiveTasaNotifier());
    MainLayoutScreen &layout = open();
    RateChip *chip = layout.topBar()->rateChip();
    EXPECT_EQ(chip->text(), QStringLiteral("Dólar Oficial (BCV): 36.12 Bs/$ · predeterminada, sin actualizar"));
    answers = {{QStringLiteral("/v1/dolares/oficial"), 36.5}};
    EXPECT_EQ(tapChip(layout), QStringLiteral("Dólar Oficial (BCV) sincronizada: 36.50 Bs/Ref"));
    EXPECT_EQ(chip->text(), QStringLiteral("Dólar Oficial (BCV): 36.50 Bs/$"));

    // The kind charged changes to one with nothing stored, and back to the stored one.
    PreferenceStore::instance().setString(QStringLiteral("pos_tasa_type"), QStringLiteral("euro"));
    runTask(TasaService::instance().updateActiveTasaNotifier());
    EXPECT_EQ(chip->text(), QStringLiteral("Euro Oficial (BCV): 800.00 Bs/€ · predeterminada, sin actualizar"));
    PreferenceStore::instance().setString(QStringLiteral("pos_tasa_type"), QStringLiteral("bcv"));
    runTask(TasaService::instance().updateActiveTasaNotifier());
    EXPECT_EQ(chip->text(), QStringLiteral("Dólar Oficial (BCV): 36.50 Bs/$"));
}

TEST_F(MainLayoutTest, ChipTapsSingleAndDouble)
{
    MainLayoutScreen &layout = open();
    RateChip *chip = layout.topBar()->rateChip();
    QTest::mouseDClick(chip, Qt::LeftButton);
    EXPECT_TRUE(DialogHost::isOpen());
    DialogHost::close(DialogHost::topCard());
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return fake.forcedFetches >= 1; }));
    // Had the double tap also counted as a single tap, its refresh would have come first.
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.forcedFetches, 1);
}

// The page table names every page once; the main layout puts each row's page at the row's index
// and the sidebar shows the row's label there, so a row added with the wrong index shows up here.
TEST_F(MainLayoutTest, EveryPageHasOneRowBuiltAtItsIndexAndListedInTheSidebar)
{
    PreferenceStore::instance().setBool(QStringLiteral("admin_panel_enabled"), true);
    MainLayoutScreen &layout = open();
    std::vector<int> seen;
    for (const PageRow &row : pageTable()) {
        const int index = pageIndex(row.page);
        SCOPED_TRACE(row.label.toStdString());
        seen.push_back(index);
        ASSERT_NE(layout.page(index), nullptr);
        if (auto *activatable = qobject_cast<ActivatablePage *>(layout.page(index))) {
            EXPECT_EQ(activatable->pageIndex(), index);
        }
        ASSERT_NE(layout.sidebar()->entry(index), nullptr);
        EXPECT_EQ(layout.sidebar()->entry(index)->label(), row.label);
    }
    std::sort(seen.begin(), seen.end());
    std::vector<int> all(kPageCount);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(seen, all);
    EXPECT_NE(qobject_cast<SettingsScreen *>(layout.page(pageIndex(Page::Settings))), nullptr);
}
