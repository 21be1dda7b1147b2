/*
 * Drives the settings page end to end over real services: a local HTTP server plays the public
 * rate service, the database, hardware and sync singletons are reset for each test, and
 * FakeServices wraps the LAN hooks to count stores and record server starts and stops. Each test
 * calls open() to build the page and wait for its start-up load and refresh, then types into
 * fields found by object name, presses buttons found by exact text, and waits for the page's busy
 * flags before checking the preference store, the rate notifiers and the snackbar. TearDown stops
 * the LAN server, clears this test's key entry and destroys the page before resetting the
 * singletons. SettingsScreenshots captures the page inside the main layout at both sizes.
 */
#include "screens/settings/settings_screen.h"

#include "build_info.h"
#include "common/screenshot_shop.h"
#include "core/app_paths.h"
#include "core/errors.h"
#include "file_size_limit.h"
#include "free_port.h"
#include "local_http_server.h"
#include "platform/http_client.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "screens/common/app_services.h"
#include "screens/settings/logo_preview.h"
#include "screens/settings/settings_format.h"
#include "screens/shell/app_sidebar.h"
#include "services/app_config.h"
#include "services/cloudflare_sync_service.h"
#include "services/database_service.h"
#include "services/hardware_service.h"
#include "services/lan_config.h"
#include "services/local_server_service.h"
#include "services/tasa_service.h"
#include "services/update_service.h"
#include "theme/app_theme.h"
#include "widget_test_env.h"
#include "widgets/dialog_host.h"
#include "widgets/snackbar.h"
#include "widgets/update_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace {

// The page's services: the real ones, recording the LAN server's starts and stops, with the
// open-file dialog standing in, a LAN load that can be made to fail as an unreachable keyring
// does, and a start that can be held open.
struct FakeServices {
    // When set, loadLan throws before the real load is called, so nothing is read.
    bool lanLoadFails = false;
    // Counts every call to storeLan, made before the real store runs, so a store that later fails
    // is still counted.
    int lanStores = 0;
    // "start" and "stop" in call order, appended before the gate or the real call, so a start held
    // at the gate is already listed.
    QStringList serverCalls;
    QTimer *startGate = nullptr; // set: start waits for its timeout, then starts nothing

    // The path the image chooser hands back; an empty string until a test sets it.
    QString chosenFile;
    AppServices sets; // what the page is built over (they outlive it)

    // The real sets, with the LAN and the open-file dialog as above.
    AppServices &make()
    {
        // Rebuilt from the real services on each call; the wrappers capture `this`, so this object
        // must outlive every task the page starts.
        sets = AppServices::real();
        LanServices &s = sets.lan;
        // Each wrapper captures the real function by value before the member is overwritten;
        // capturing s by reference would make the wrapper call itself.
        s.loadLan = [this, load = s.loadLan]() -> QCoro::Task<LanValues> {
            if (lanLoadFails)
                throw PlatformError(QStringLiteral("The name org.freedesktop.secrets was not provided"));
            auto loading = load();
            co_return co_await std::move(loading);
        };
        s.storeLan = [this, store = s.storeLan](LanValues values) -> QCoro::Task<void> {
            ++lanStores;
            auto storing = store(values);
            co_await std::move(storing);
        };
        s.startServer = [this, start = s.startServer]() -> QCoro::Task<void> {
            serverCalls << QStringLiteral("start");
            // With a gate set, the start waits until startGate next times out and returns without
            // binding any port.
            if (startGate) {
                co_await NextTimeout{startGate};
                co_return;
            }
            auto starting = start();
            co_await std::move(starting);
        };
        s.stopServer = [this, stop = s.stopServer]() -> QCoro::Task<void> {
            serverCalls << QStringLiteral("stop");
            auto stopping = stop();
            co_await std::move(stopping);
        };
        // The parent widget is ignored; the chooser returns chosenFile at once.
        sets.desktop.chooseImageFile = [this](QWidget *) -> QCoro::Task<QString> { co_return chosenFile; };
        return sets;
    }
};

class SettingsScreenTest : public AppDirTest {
protected:
    // The handler is set in SetUp; every request it gets is kept, which is how the tests count
    // rate refreshes.
    LocalHttpServer rateServer; // the public rate service: path -> "promedio", 404 for the rest
    // Path to rate; left empty, every rate request gets 404 and the page keeps the rates it
    // loaded.
    std::map<QString, double> onlineRates;
    FakeServices fake;
    // Observed by the page: 1 shows the LAN content, 2 the receipt content, any other value the
    // general content.
    ObservableValue<int> subTab{0};
    // Owned by the fixture; TearDown closes its dialogs before destroying it.
    std::unique_ptr<SettingsScreen> screen;
    PreferenceStore &prefs() { return PreferenceStore::instance(); }

    void SetUp() override
    {
        AppDirTest::SetUp();
        // The receipt card asks the store which invoice numbers the sales carry.
        prefs().setString("hw_fingerprint", "test-machine"); // no tool runs while the store opens
        // The singletons are reset so no state from an earlier test carries into this one.
        HardwareService::instance().resetForTests();
        DatabaseService::instance().resetForTests();
        CloudflareSyncService::instance().resetForTests();
        // runTask blocks until the store is open, so the page is never built over a database still
        // starting.
        runTask(DatabaseService::instance().init(DatabaseService::defaultTenantId()));
        rateServer.setHandler([this](const LocalHttpServer::Request &request) {
            const auto it = onlineRates.find(request.path);
            if (it == onlineRates.end())
                return LocalHttpServer::Reply::with(404, "{}");
            // The rate is written with 17 significant digits so the double reaches the page
            // unrounded; 39.5 goes out as {"promedio":39.5}.
            return LocalHttpServer::Reply::with(200, "{\"promedio\":" + QByteArray::number(it->second, 'g', 17) + "}");
        });
        // The rate service talks to the local server for the whole test; TearDown sets the base
        // URL back to empty.
        TasaService::setBaseUrlForTests(rateServer.baseUrl());
        // Test cases run side by side: each keeps the LAN key under an entry of its own.
        LanConfig::setSecretEntryForTests(
            QStringLiteral("settings-test-") +
            QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The LAN server reads the stored port and key as it starts; it holds no products here.
        LocalServerService::Backend backend;
        // Port and key are read again at each start, so a save that changes them reaches the
        // server only through a restart.
        backend.port = []() -> QCoro::Task<int> { co_return co_await LanConfig::getServerPort(); };
        backend.key = []() -> QCoro::Task<QString> { co_return co_await LanConfig::getLanSecret(); };
        backend.productoByCodigo = [](QString) -> QCoro::Task<std::optional<Producto>> { co_return std::nullopt; };
        backend.allProductos = []() -> QCoro::Task<std::vector<Producto>> { co_return std::vector<Producto>{}; };
        backend.saveVenta = [](Venta) -> QCoro::Task<void> { co_return; };
        backend.salesUpdated = [] {};
        LocalServerService::instance().setBackendForTests(backend);
        // The service is created before its notifiers get the test's starting values, giving every
        // test the same published rate state.
        TasaService::instance();
        TasaService::tasaNotifier.setValue(36.12);
        TasaService::tasaTypeNotifier.setValue(QStringLiteral("bcv_usd"));
        TasaService::tasaMiscelaneosNotifier.setValue(0.00995);
        TasaService::miscelaneosEnabledNotifier.setValue(true);
    }

    void TearDown() override
    {
        // The server is stopped before its backend is removed, and the key is cleared before the
        // entry name is reset, so the clear removes this test's own entry.
        TasaService::setBaseUrlForTests({});
        runTask(LocalServerService::instance().stop());
        LocalServerService::instance().setBackendForTests(std::nullopt);
        runTask(LanConfig::setLanSecret(QString()));
        LanConfig::setSecretEntryForTests(QString());
        // Dialogs are closed while the page still exists, then the host is cleared, then the page
        // is destroyed; the singletons are reset only once it is gone.
        closeDialogs(screen.get());
        DialogHost::setHostWindow(nullptr);
        screen.reset();
        CloudflareSyncService::instance().resetForTests();
        DatabaseService::instance().resetForTests();
        HardwareService::instance().resetForTests();
        AppDirTest::TearDown();
    }

    void open(int width = 1280, int height = 900)
    {
        // make() runs on each open, so a test that opens in a loop gets fresh wrappers, and the
        // assignment to screen destroys the previous page.
        AppServices &s = fake.make();
        screen = std::make_unique<SettingsScreen>(subTab, s.rates, s.sales, s.lan, s.updates, s.desktop);
        screen->resize(width, height);
        screen->show();
        DialogHost::setHostWindow(screen.get());
        // Waits for both the start-up refresh and the load; as a fatal assertion in a void helper,
        // a timeout ends only open() and the test goes on.
        ASSERT_TRUE(waitUntil([this] { return screen->startupRefreshDone() && !screen->isLoading(); }));
    }

    // Writes straight through LanConfig, past the fake's wrappers, so lanStores stays 0 and only
    // the page's saves are counted.
    void storeLan(LanMode mode, const QString &ip, int port, const QString &key)
    {
        runTask(LanConfig::setMode(mode));
        runTask(LanConfig::setServerIp(ip));
        runTask(LanConfig::setServerPort(port));
        runTask(LanConfig::setLanSecret(key));
    }
    // Read back in the order of LanValues' fields: mode, server address, port, key.
    LanValues storedLan()
    {
        return {runTask(LanConfig::getMode()), runTask(LanConfig::getServerIp()), runTask(LanConfig::getServerPort()),
                runTask(LanConfig::getLanSecret())};
    }

    // The status the LAN server answers for the whole catalogue with `key` (0: no answer).
    static int catalogueStatus(quint16 port, const QByteArray &key)
    {
        HttpRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/productos/all").arg(port));
        request.headers = {{"X-LAN-Key", key}};
        // A five-second limit, after which the status is 0.
        request.timeoutMs = 5000;
        return runTask(HttpClient::instance().send(request)).status;
    }

    // The stored rate history as "origen tasa" lines, newest first.
    QStringList history()
    {
        QStringList lines;
        // A missing history reads as an empty list; an entry stored as {"origen":"Edición
        // Manual","tasa":37.5} becomes "Edición Manual 37.5".
        const auto stored = prefs().getString("tasa_historial");
        for (const QJsonValue entry : QJsonDocument::fromJson(stored.value_or("[]").toUtf8()).array())
            lines << entry["origen"].toString() + " " + QString::number(entry["tasa"].toDouble(), 'g', 10);
        return lines;
    }

    // Finds a child by object name; a missing one records a non-fatal failure naming it and
    // returns nullptr.
    template <typename T = QLineEdit> T *field(const char *name) const
    {
        auto *widget = screen->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Matches the whole text, so "Guardar" never picks "Guardar Cambios"; passing a dialog card
    // limits the search to that card.
    QPushButton *button(const QString &text, QWidget *in = nullptr) const
    {
        for (auto *b : (in ? in : screen.get())->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    // Waits for the load and both saves only; a save that stops at a question would never clear,
    // so tests expecting a question click and wait on the dialog instead.
    void clickAndWait(QAbstractButton *b)
    {
        click(b);
        ASSERT_TRUE(
            waitUntil([this] { return !screen->isLoading() && !screen->isSavingLan() && !screen->isSavingRecibo(); }));
    }
    // What the snackbar shows over the page ("" while none is shown), and its kind.
    QString toast() const
    {
        // The snackbar shown over the page, or null when there is none.
        const Snackbar *bar = Snackbar::current(screen.get());
        return bar ? bar->text() : QString();
    }
    std::optional<Snackbar::Kind> toastKind() const
    {
        const Snackbar *bar = Snackbar::current(screen.get());
        return bar ? std::optional(bar->kind()) : std::nullopt;
    }
};

// ---- load ----

TEST_F(SettingsScreenTest, LoadShowsDefaultsWhenNothingIsStored)
{
    open();
    EXPECT_EQ(field("_tasaBcvCtrl")->text(), "36.1200");
    EXPECT_EQ(field("_tasaEuroCtrl")->text(), "800.0000");
    EXPECT_EQ(field("_tasaUsdtCtrl")->text(), "745.0000");
    EXPECT_EQ(field("_tasaPersonalizadaCtrl")->text(), "745.00");
    EXPECT_EQ(field("_tasaMiscelaneosCtrl")->text(), "0.995");
    EXPECT_EQ(field("_ivaCtrl")->text(), "16.0");
    EXPECT_EQ(field("_controlInicialCtrl")->text(), "1");
    EXPECT_EQ(field<QComboBox>("posTasaType")->currentText(), "Tasa Oficial (BCV)");
    EXPECT_TRUE(field<QCheckBox>("autoActualizarTasa")->isChecked());
    EXPECT_TRUE(field<QAbstractButton>("miscelaneosEnabled")->isChecked());
    EXPECT_EQ(field<QLabel>("miscelaneosStatus")->text(), "ACTIVADA: Aplica recargo al calcular montos en Bs");
    EXPECT_TRUE(field<QRadioButton>("simple")->isChecked());
    EXPECT_TRUE(field<QRadioButton>("incluido")->isChecked());
    EXPECT_EQ(field<QLabel>("logoStatus")->text(), "Sin archivos seleccionados");
    EXPECT_EQ(field<QLabel>("previewName")->text(), "Nombre del Negocio");
    EXPECT_EQ(field<QLabel>("versionActual")->text(), "Versión actual: " VELNOR_VERSION);
    EXPECT_EQ(rateServer.requests().size(), 3u) << "the page asks for a refresh that is not forced when it starts";
}

TEST_F(SettingsScreenTest, RatesFetchedAsThePageStartsShowOnceTheyArrive)
{
    // Only the official and parallel paths answer; every other rate request gets 404, so the euro
    // field keeps its default.
    onlineRates = {{"/v1/dolares/oficial", 39.5}, {"/v1/dolares/paralelo", 702.25}};
    open();
    EXPECT_EQ(field("_tasaBcvCtrl")->text(), "39.5000");
    EXPECT_EQ(field("_tasaUsdtCtrl")->text(), "702.2500");
    EXPECT_EQ(field("_tasaEuroCtrl")->text(), "800.0000");
}

TEST_F(SettingsScreenTest, NoRefreshWhileAutomaticUpdatingIsOff)
{
    // With automatic updating off the page sends no request at all, not even an unforced one.
    prefs().setBool("auto_actualizar_tasa", false);
    open();
    EXPECT_TRUE(rateServer.requests().empty());
    EXPECT_FALSE(field<QCheckBox>("autoActualizarTasa")->isChecked());
}

TEST_F(SettingsScreenTest, LoadFormatsStoredValues)
{
    prefs().setDouble("tasa_bcv", 36.12);
    // Shown rounded to four decimals: 41.123456 becomes "41.1235"; the custom rate shows two
    // decimals and the IVA one.
    prefs().setDouble("tasa_euro", 41.123456);
    prefs().setDouble("tasa_personalizada", 745);
    prefs().setString("pos_tasa_type", "personalizada");
    prefs().setBool("miscelaneos_enabled", false);
    prefs().setString("metodo_calculo", "fiscal");
    prefs().setString("modo_iva", "sumar");
    prefs().setBool("venta_mayor_enabled", false);
    prefs().setDouble("fiscal_iva", 8);
    prefs().setInt("fiscal_control_inicial", 1042);
    prefs().setString("fiscal_nombre", "Bodega Luz");
    prefs().setString("fiscal_direccion", "Av. Bolívar");
    open();
    EXPECT_EQ(field("_tasaBcvCtrl")->text(), "36.1200");
    EXPECT_EQ(field("_tasaEuroCtrl")->text(), "41.1235");
    EXPECT_EQ(field("_tasaPersonalizadaCtrl")->text(), "745.00");
    EXPECT_EQ(field<QComboBox>("posTasaType")->currentText(), "Tasa Personalizada");
    EXPECT_FALSE(field<QAbstractButton>("miscelaneosEnabled")->isChecked());
    EXPECT_EQ(field<QLabel>("miscelaneosStatus")->text(), "DESACTIVADA: Sin recargo adicional");
    EXPECT_TRUE(field<QRadioButton>("fiscal")->isChecked());
    EXPECT_TRUE(field<QRadioButton>("sumar")->isChecked());
    EXPECT_FALSE(field<QCheckBox>("ventaMayorEnabled")->isChecked());
    EXPECT_EQ(field("_ivaCtrl")->text(), "8.0");
    EXPECT_EQ(field("_controlInicialCtrl")->text(), "1042");
    EXPECT_EQ(field("_nombreCtrl")->text(), "Bodega Luz");
    EXPECT_EQ(field<QPlainTextEdit>("_direccionCtrl")->toPlainText(), "Av. Bolívar");
    EXPECT_EQ(field<QLabel>("previewName")->text(), "Bodega Luz");
}

TEST_F(SettingsScreenTest, SurchargeShowsAsPercentInItsShortestForm)
{
    const struct {
        const char *name;
        double stored;
        const char *shown;
    } cases[] = {
        {"a fraction is shown times 100", 0.01, "1.0"},
        {"zero stays zero", 0, "0.0"},
        {"a percent stays", 0.995, "0.995"},
        {"0.05 is a percent", 0.05, "0.05"},
        {"a fraction in double arithmetic", 0.00995, "0.9950000000000001"},
        {"a whole percent", 2, "2.0"},
    };
    // Traced: 0.00995 × 100 in double arithmetic is 0.9950000000000001, shown in full; 2 keeps one
    // decimal as "2.0".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsFormat::surcharge(c.stored), QString::fromLatin1(c.shown));
    }
    // The same formatting reaches the page field: a stored 0.01 shows as "1.0".
    prefs().setDouble("tasa_miscelaneos", 0.01);
    open();
    EXPECT_EQ(field("_tasaMiscelaneosCtrl")->text(), "1.0");
}

TEST_F(SettingsScreenTest, LoadFailureShowsTheReasonAndEndsTheSpinner)
{
    // A string stored where the load reads a double makes the load fail.
    prefs().setString("fiscal_iva", "dieciseis"); // a value of the wrong type
    open();
    EXPECT_TRUE(toast().startsWith("Error al cargar la configuración: ")) << toast().toStdString();
    EXPECT_EQ(toastKind(), Snackbar::Kind::Error);
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(field("_tasaBcvCtrl")->text(), "") << "fields that were not set keep what they held";
}

// A credential store that cannot be reached must not leave the page behind its spinner.
TEST_F(SettingsScreenTest, FailingLanLoadShowsTheMessageAndEndsTheSpinner)
{
    // The LAN load throws inside the load; the page still clears its spinner and shows the
    // exception's message after the prefix.
    fake.lanLoadFails = true;
    open();
    EXPECT_EQ(toast(), "Error al cargar la configuración: The name org.freedesktop.secrets was not provided");
    EXPECT_FALSE(screen->isLoading());
}

// ---- frame ----

TEST_F(SettingsScreenTest, SubTabValueChoosesTheContent)
{
    open();
    const struct {
        int value;
        const char *content;
    } cases[] = {{1, "lanContent"},     {2, "receiptContent"},  {0, "generalContent"},
                 {3, "generalContent"}, {-1, "generalContent"}, {2, "receiptContent"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        subTab.setValue(c.value);
        QStringList shown;
        // Exactly one of the three contents may be visible for each value.
        for (const char *content : {"generalContent", "lanContent", "receiptContent"})
            if (find<QWidget>(screen.get(), QString::fromLatin1(content))->isVisible())
                shown << QString::fromLatin1(content);
        EXPECT_EQ(shown, QStringList{QString::fromLatin1(c.content)});
    }
}

TEST_F(SettingsScreenTest, CardsStandSideBySideOnlyAbove800PixelsOfContent)
{
    open(1200, 700);
    // The margins are measured once, so resizing to width plus margins gives a content width of
    // exactly width: 800 stacks the cards, 801 puts them side by side.
    const int margins = screen->width() - screen->generalContentWidth();
    for (int width : {800, 801, 640, 1100}) {
        SCOPED_TRACE(width);
        screen->resize(width + margins, 700);
        QApplication::processEvents();
        ASSERT_EQ(screen->generalContentWidth(), width);
        EXPECT_EQ(screen->cardsSideBySide(), width > 800);
        // value(0) returns nullptr when no card carries the name, which the next line catches.
        QWidget *rates = screen->findChildren<QWidget *>(QStringLiteral("settingsCard")).value(0);
        ASSERT_NE(rates, nullptr);
    }
}

// ---- rates save ----

TEST_F(SettingsScreenTest, SaveWritesEveryValueWithItsType)
{
    open();
    type(field("_tasaBcvCtrl"), "37.5");
    type(field("_tasaPersonalizadaCtrl"), "50");
    type(field("_tasaMiscelaneosCtrl"), "0.005");
    type(field("_ivaCtrl"), "0");
    // Each click flips a loaded default: surcharge on to off, automatic updating on to off, simple
    // to fiscal, incluido to sumar, and the sync service off.
    click(field<QAbstractButton>("miscelaneosEnabled"));
    click(field<QCheckBox>("autoActualizarTasa"));
    click(field<QRadioButton>("fiscal"));
    click(field<QRadioButton>("sumar"));
    click(field<QCheckBox>("syncServiceEnabled"));
    auto *combo = field<QComboBox>("posTasaType");
    // Index 3 is the custom rate: stored as "personalizada" and published as "custom" after the
    // save.
    combo->setCurrentIndex(3);
    Q_EMIT combo->activated(3);
    EXPECT_FALSE(prefs().containsKey("pos_tasa_type")) << "nothing is stored before the save";

    clickAndWait(button("Guardar Cambios"));
    EXPECT_EQ(toast(), "Tasas de cambio y precios guardados.");
    EXPECT_EQ(toastKind(), Snackbar::Kind::Confirmation);
    EXPECT_EQ(prefs().getDouble("tasa_bcv"), 37.5);
    EXPECT_EQ(prefs().getDouble("tasa_personalizada"), 50.0);
    EXPECT_EQ(prefs().getDouble("tasa_miscelaneos"), 0.005) << "the surcharge is stored as typed";
    EXPECT_EQ(prefs().getBool("miscelaneos_enabled"), false);
    EXPECT_EQ(prefs().getBool("auto_actualizar_tasa"), false);
    EXPECT_EQ(prefs().getString("metodo_calculo"), "fiscal");
    EXPECT_EQ(prefs().getDouble("fiscal_iva"), 0.0);
    EXPECT_EQ(prefs().getString("modo_iva"), "sumar");
    EXPECT_EQ(prefs().getBool("sync_service_enabled"), false);
    // The wholesale option was not touched and is stored as true.
    EXPECT_EQ(prefs().getBool("venta_mayor_enabled"), true);
    EXPECT_EQ(prefs().getString("pos_tasa_type"), "personalizada");
    // The rate service publishes what is now stored: the custom rate in force, the surcharge as a percent.
    EXPECT_EQ(TasaService::tasaNotifier.value(), 50.0);
    EXPECT_EQ(TasaService::tasaTypeNotifier.value(), "custom");
    // The typed 0.005 is stored as is and published times 100, as 0.5.
    EXPECT_EQ(TasaService::tasaMiscelaneosNotifier.value(), 0.5);
    EXPECT_FALSE(TasaService::miscelaneosEnabledNotifier.value());
    // One entry, because the official rate went from the loaded 36.12 to 37.5.
    EXPECT_EQ(history(), QStringList{"Edición Manual 37.5"});
    EXPECT_EQ(field("_tasaMiscelaneosCtrl")->text(), "0.005") << "the fields keep the typed texts";
}

TEST_F(SettingsScreenTest, SaveRefusesATextThatIsNotANumberBeforeWriting)
{
    // A comma decimal, an empty text, letters and a value beyond the double range; each aborts the
    // save before any write, so even the valid IVA of 12 is not stored.
    for (const char *bad : {"36,12", "", "abc", "1e400"}) {
        SCOPED_TRACE(bad);
        // A new page for each text; the store is not cleared, but nothing was written by the
        // previous case.
        open();
        type(field("_tasaUsdtCtrl"), QString::fromLatin1(bad));
        type(field("_ivaCtrl"), "12");
        clickAndWait(button("Guardar Cambios"));
        EXPECT_TRUE(toast().startsWith("Error al guardar tasas: FormatException: ")) << toast().toStdString();
        EXPECT_EQ(toastKind(), Snackbar::Kind::Error);
        EXPECT_FALSE(prefs().containsKey("tasa_usdt"));
        EXPECT_FALSE(prefs().containsKey("fiscal_iva"));
        EXPECT_TRUE(history().isEmpty());
        EXPECT_FALSE(screen->isLoading());
    }
}

// A change of 0.0002 counts and one of 0.00005 does not; the entry follows the official field even
// when the euro rate is the kind in force.
TEST_F(SettingsScreenTest, HistoryGetsAnEntryOnlyWhenTheOfficialRateReallyChanged)
{
    const struct {
        const char *name;
        const char *posTasaType;
        const char *typed; // nullptr: the field is left as loaded
        int entries;
    } cases[] = {
        {"untouched", "bcv", nullptr, 0},
        {"changed by 0.0002", "bcv", "36.1202", 1},
        {"changed by 0.00005", "bcv", "36.12005", 0},
        {"euro in force, untouched", "euro", nullptr, 0},
        {"euro in force, changed", "euro", "36.5", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prefs().setDouble("tasa_bcv", 36.12);
        prefs().setDouble("tasa_euro", 41.2);
        prefs().setString("pos_tasa_type", c.posTasaType);
        // The history is removed so each case counts only its own entries.
        prefs().remove("tasa_historial");
        open();
        if (c.typed)
            type(field("_tasaBcvCtrl"), QString::fromLatin1(c.typed));
        clickAndWait(button("Guardar Cambios"));
        EXPECT_EQ(history(), c.entries ? QStringList{QStringLiteral("Edición Manual ") + c.typed} : QStringList());
    }
}

// Typing 1000000 or 24 over a stored 50 saved at once (an extra zero is an easy slip) and the
// next sale was charged at it. An edited rate beyond twice or half the stored rate of its field
// asks first, one field at a time; "Cancelar" or Escape on any of them stores nothing at all.
TEST_F(SettingsScreenTest, ATypedRateFarFromTheStoredOneAsksBeforeItIsSaved)
{
    // %1 is the field's label, %2 the typed rate and %3 the stored one, both with two decimals.
    const QString question =
        QStringLiteral("La tasa %1 escrita (%2) es más del doble o menos de la mitad de la guardada (%3).");
    struct Asked {
        QString text;
        const char *answer; // "Escape" or a button's text
    };
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, const char *>> typed; // field, text
        std::vector<Asked> asked;
        std::map<QString, double> storedAfter; // the four rates; the IVA typed beside them is 12 when saved
        bool saved;
    };
    // Three rates at 50; the custom rate has nothing stored, so it is never compared.
    const std::map<QString, double> untouched{{"tasa_bcv", 50}, {"tasa_euro", 50}, {"tasa_usdt", 50}};
    const Case cases[] = {
        {"Cancelar",
         {{"_tasaBcvCtrl", "1000000"}},
         {{question.arg("Dólar Oficial (BCV)", "1000000.00", "50.00"), "Cancelar"}},
         untouched,
         false},
        {"Escape", {{"_tasaUsdtCtrl", "24"}}, {{question.arg("USDT", "24.00", "50.00"), "Escape"}}, untouched, false},
        {"Guardar de todos modos",
         {{"_tasaEuroCtrl", "24"}},
         {{question.arg("Euro Oficial (BCV)", "24.00", "50.00"), "Guardar de todos modos"}},
         {{"tasa_bcv", 50}, {"tasa_euro", 24}, {"tasa_usdt", 50}},
         true},
        {"plausible rates are saved at once",
         {{"_tasaBcvCtrl", "95"}, {"_tasaEuroCtrl", "25"}},
         {},
         {{"tasa_bcv", 95}, {"tasa_euro", 25}, {"tasa_usdt", 50}},
         true},
        {"a field with nothing stored asks nothing",
         {{"_tasaPersonalizadaCtrl", "1000000"}},
         {},
         {{"tasa_bcv", 50}, {"tasa_euro", 50}, {"tasa_usdt", 50}, {"tasa_personalizada", 1000000}},
         true},
        {"one field at a time, the second declined",
         {{"_tasaBcvCtrl", "1000000"}, {"_tasaEuroCtrl", "0.5"}},
         {{question.arg("Dólar Oficial (BCV)", "1000000.00", "50.00"), "Guardar de todos modos"},
          {question.arg("Euro Oficial (BCV)", "0.50", "50.00"), "Cancelar"}},
         untouched,
         false},
        {"one field at a time, both confirmed",
         {{"_tasaBcvCtrl", "1000000"}, {"_tasaEuroCtrl", "0.5"}},
         {{question.arg("Dólar Oficial (BCV)", "1000000.00", "50.00"), "Guardar de todos modos"},
          {question.arg("Euro Oficial (BCV)", "0.50", "50.00"), "Guardar de todos modos"}},
         {{"tasa_bcv", 1000000}, {"tasa_euro", 0.5}, {"tasa_usdt", 50}},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The store is cleared and refilled so every case starts from the same three stored rates.
        prefs().clear();
        for (const auto &[key, value] : untouched)
            prefs().setDouble(key, value);
        open();
        for (const auto &[name, text] : c.typed)
            type(field(name), QString::fromUtf8(text));
        // The IVA of 12 marks the save: fiscal_iva exists afterwards only when the save went
        // through.
        type(field("_ivaCtrl"), "12");
        // A plain click, since a save held at a question never clears the busy flags clickAndWait
        // waits for.
        click(button("Guardar Cambios"));
        for (const Asked &asked : c.asked) {
            QWidget *card = nullptr;
            // Waits for the out-of-range dialog with this exact text, so the second field's
            // question is told apart from the first.
            ASSERT_TRUE(waitUntil([&] {
                card = DialogHost::topCard();
                return card && card->objectName() == "tasaFueraDeRangoDialog" &&
                       card->findChild<QLabel *>("tasaFueraDeRangoText")->text() == asked.text;
            })) << asked.text.toStdString();
            EXPECT_FALSE(screen->isLoading()) << "the form stays in sight while the question is open";
            EXPECT_FALSE(prefs().containsKey("fiscal_iva")) << "nothing is written before the answers";
            if (asked.answer == std::string("Escape"))
                QTest::keyClick(card, Qt::Key_Escape);
            else
                click(button(QString::fromUtf8(asked.answer), card));
            // Answering one question may open the next, so the wait is for a different top card,
            // not for an empty host.
            ASSERT_TRUE(waitUntil([&] { return DialogHost::topCard() != card; }));
        }
        ASSERT_TRUE(waitUntil([this] { return !screen->isLoading() && !DialogHost::isOpen(); }));
        std::map<QString, double> rates;
        // getDouble gives nothing for an absent key, so only stored rates enter the map and the
        // custom rate appears only where a case saved it.
        for (const char *key : {"tasa_bcv", "tasa_euro", "tasa_usdt", "tasa_personalizada"})
            if (const auto stored = prefs().getDouble(QLatin1String(key)))
                rates[QLatin1String(key)] = *stored;
        EXPECT_EQ(rates, c.storedAfter);
        EXPECT_EQ(prefs().getDouble("fiscal_iva"), c.saved ? std::optional<double>(12) : std::nullopt);
        EXPECT_EQ(toast(), c.saved ? QStringLiteral("Tasas de cambio y precios guardados.") : QString());
        if (!c.saved) {
            EXPECT_TRUE(history().isEmpty());
            // The typed texts stay, and a second save asks again.
            EXPECT_EQ(field(c.typed.front().first)->text(), QString::fromUtf8(c.typed.front().second));
        }
        // The page is destroyed at the end of each case, so the next open builds over the refilled
        // store.
        screen.reset();
    }
}

// A rate stored by hand for the kind charged is no longer the built-in default.
TEST_F(SettingsScreenTest, SavingARateOfTheKindChargedEndsTheDefaultRatesMark)
{
    // With no rate stored the published rate carries the default mark.
    runTask(TasaService::instance().updateActiveTasaNotifier());
    ASSERT_TRUE(TasaService::tasaIsDefaultNotifier.value());
    open();
    type(field("_tasaEuroCtrl"), "42");
    clickAndWait(button("Guardar Cambios"));
    EXPECT_TRUE(TasaService::tasaIsDefaultNotifier.value()) << "the euro rate is not the one charged";
    auto *combo = field<QComboBox>("posTasaType");
    // Index 1 makes the euro rate the kind charged, so the next save publishes its stored 42 and
    // clears the mark.
    combo->setCurrentIndex(1);
    Q_EMIT combo->activated(1);
    clickAndWait(button("Guardar Cambios"));
    EXPECT_FALSE(TasaService::tasaIsDefaultNotifier.value()) << "the kind charged now has a stored rate";
    EXPECT_EQ(TasaService::tasaNotifier.value(), 42);
}

// The page loads its rates once; a refresh that stores a newer rate afterwards must survive a
// later save of the card.
TEST_F(SettingsScreenTest, SaveNeverRevertsARateFetchedAfterTheLoad)
{
    prefs().setDouble("tasa_bcv", 36.12);
    prefs().setDouble("tasa_usdt", 700);
    open();
    // A later refresh (the 10-minute timer) stores fresh rates.
    onlineRates = {{"/v1/dolares/oficial", 38.75}, {"/v1/dolares/paralelo", 702.5}};
    // A forced fetch stores 38.75 and 702.5 past the page, whose fields still show the loaded
    // 36.12 and 700.
    runTask(TasaService::instance().fetchAllRatesOnline(true));
    ASSERT_EQ(prefs().getDouble("tasa_bcv"), 38.75);
    // Removed so that only the save's entries are counted.
    prefs().remove("tasa_historial");

    type(field("_tasaEuroCtrl"), "42");
    clickAndWait(button("Guardar Cambios"));
    EXPECT_EQ(prefs().getDouble("tasa_bcv"), 38.75);
    EXPECT_EQ(prefs().getDouble("tasa_usdt"), 702.5);
    EXPECT_EQ(prefs().getDouble("tasa_euro"), 42.0);
    EXPECT_EQ(TasaService::tasaNotifier.value(), 38.75);
    EXPECT_TRUE(history().isEmpty()) << "an untouched official rate adds no history entry";
    // The untouched field shows the stored rate with four decimals, while the typed euro keeps its
    // text "42".
    EXPECT_EQ(field("_tasaBcvCtrl")->text(), "38.7500") << "untouched fields show the stored rates after the save";
    EXPECT_EQ(field("_tasaEuroCtrl")->text(), "42");
}

// ---- history dialog ----

TEST_F(SettingsScreenTest, HistoryDialogListsTheStoredEntries)
{
    open();
    // With no history stored the dialog shows only the empty label.
    click(button("HISTORIAL"));
    ASSERT_TRUE(waitUntil([] { return DialogHost::isOpen(); }));
    QWidget *card = DialogHost::topCard();
    EXPECT_EQ(card->findChild<QLabel *>("historialEmpty")->text(), "No hay registros en el historial.");
    click(button("Cerrar", card));
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));

    // The second entry has no origin and shows "Manual" with its rate rounded to 35.9877; the
    // third has no date and a non-numeric rate, shown as "Bs. -".
    prefs().setString("tasa_historial", R"([{"fecha":"16/12/2026 10:05","tasa":36.5,"origen":"Edición Manual"},)"
                                        R"({"fecha":"15/12/2026 09:00","tasa":35.98765},{"tasa":"x"}])");
    click(button("HISTORIAL"));
    ASSERT_TRUE(waitUntil([] { return DialogHost::isOpen(); }));
    card = DialogHost::topCard();
    QStringList shown;
    for (QWidget *entry : card->findChildren<QWidget *>("historialEntry"))
        shown << entry->findChild<QLabel *>("fecha")->text() + " | " + entry->findChild<QLabel *>("origen")->text() +
                     " | " + entry->findChild<QLabel *>("tasa")->text();
    EXPECT_EQ(shown, QStringList({"16/12/2026 10:05 | Edición Manual | Bs. 36.5000",
                                  "15/12/2026 09:00 | Manual | Bs. 35.9877", " | Manual | Bs. -"}));
}

TEST_F(SettingsScreenTest, HistoryThatIsNotAListShowsAsEmpty)
{
    // A stored object instead of a list opens the dialog with the empty label.
    prefs().setString("tasa_historial", "{\"no\": 1}");
    open();
    click(button("HISTORIAL"));
    ASSERT_TRUE(waitUntil([] { return DialogHost::isOpen(); }));
    EXPECT_NE(DialogHost::topCard()->findChild<QLabel *>("historialEmpty"), nullptr);
}

// ---- profile and logo ----

TEST_F(SettingsScreenTest, ProfileSaveChecksNameAndIdThenStoresTrimmedValues)
{
    open();
    // A name of spaces counts as empty, and the RIF is empty too: both errors show, nothing is
    // stored and no snackbar appears.
    type(field("_nombreCtrl"), "   ");
    clickAndWait(button("Guardar"));
    EXPECT_TRUE(field<QLabel>("nombreError")->isVisible());
    EXPECT_TRUE(field<QLabel>("rifError")->isVisible());
    EXPECT_EQ(field<QLabel>("nombreError")->text(), "Requerido");
    EXPECT_FALSE(prefs().containsKey("fiscal_nombre"));
    EXPECT_TRUE(toast().isEmpty());

    // The stored values are trimmed and the RIF upper-cased; the field and the preview keep the
    // typed texts.
    type(field("_nombreCtrl"), "  Bodega Luz  ");
    type(field("_rifCtrl"), " j-12345678-9 ");
    type(field("_telefonoCtrl"), " 0414-1234567 ");
    clickAndWait(button("Guardar"));
    EXPECT_FALSE(field<QLabel>("nombreError")->isVisible());
    EXPECT_EQ(toast(), "Datos de personalización guardados.");
    EXPECT_EQ(prefs().getString("fiscal_nombre"), "Bodega Luz");
    EXPECT_EQ(prefs().getString("fiscal_rif"), "J-12345678-9");
    EXPECT_EQ(prefs().getString("fiscal_telefono"), "0414-1234567");
    EXPECT_EQ(prefs().getString("fiscal_direccion"), "");
    EXPECT_EQ(prefs().getString("business_logo_path"), "") << "no logo chosen stores the empty path";
    EXPECT_EQ(field("_rifCtrl")->text(), " j-12345678-9 ") << "the field keeps the typed case";
    EXPECT_EQ(field<QLabel>("previewName")->text(), "  Bodega Luz  ");
}

// The extension must come from the file's name: a dot in a folder name once produced a target
// path with a "/" in its "extension".
TEST_F(SettingsScreenTest, ChosenLogoIsCopiedWithTheExtensionOfItsFileName)
{
    // The folder name carries a dot and one copy of the image has no extension, the two cases the
    // extension rule must tell apart.
    QTemporaryDir source;
    ASSERT_TRUE(QDir(source.path()).mkpath("fotos.v2"));
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = source.path() + "/fotos.v2/logo.png";
    ASSERT_TRUE(image.save(png));
    const QString noExtension = source.path() + "/fotos.v2/logo";
    ASSERT_TRUE(QFile::copy(png, noExtension));

    open();
    auto *preview = field<LogoPreview>("logoPreview");
    EXPECT_FALSE(preview->showsImage());
    fake.chosenFile = png;
    click(button("Seleccionar archivo"));
    // The copy is named business_logo plus the chosen file's own extension, here ".png".
    const QString target = AppPaths::appDataDir() + "/business_logo.png";
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target); }));
    EXPECT_EQ(toast(), "Logo seleccionado en vista previa.");
    EXPECT_EQ(field<QLabel>("logoStatus")->text(), "Logo cargado");
    EXPECT_TRUE(preview->showsImage());
    EXPECT_FALSE(prefs().containsKey("business_logo_path")) << "stored only by Guardar";

    // Choosing the stored copy itself leaves it whole.
    fake.chosenFile = target;
    click(button("Seleccionar archivo"));
    EXPECT_EQ(QImage(target).size(), QSize(40, 20));

    // A file without an extension is copied to business_logo with no suffix.
    fake.chosenFile = noExtension;
    click(button("Seleccionar archivo"));
    EXPECT_TRUE(QFile::exists(AppPaths::appDataDir() + "/business_logo"));

    fake.chosenFile = source.path() + "/missing.png";
    click(button("Seleccionar archivo"));
    EXPECT_TRUE(toast().startsWith("Error al seleccionar imagen: ")) << toast().toStdString();

    // Name and RIF are needed for the profile save, which then stores the path of the last
    // successful copy.
    type(field("_nombreCtrl"), "Bodega");
    type(field("_rifCtrl"), "J-1");
    clickAndWait(button("Guardar"));
    EXPECT_EQ(prefs().getString("business_logo_path"), AppPaths::appDataDir() + "/business_logo");
}

// On a full disk the logo copy replaced the stored logo with an empty file and reported it as
// chosen: the buffered write failed and the copy was committed anyway.
TEST_F(SettingsScreenTest, ALogoCopiedOnAFullDiskKeepsTheStoredLogo)
{
    QTemporaryDir source;
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString target = AppPaths::appDataDir() + "/business_logo.png";
    // The stored logo's bytes are read first to compare with after the failed copy.
    ASSERT_TRUE(image.save(target));
    QFile stored(target);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();
    image.fill(Qt::blue);
    const QString chosen = source.path() + "/nuevo.png";
    ASSERT_TRUE(image.save(chosen));

    open();
    fake.chosenFile = chosen;
    {
        // The size limit holds only inside this scope, so the checks below run with normal writes
        // again.
        FileSizeLimit full(1);
        ASSERT_TRUE(full.active());
        click(button("Seleccionar archivo"));
        ASSERT_TRUE(waitUntil([&] { return !toast().isEmpty(); }));
    }
    EXPECT_TRUE(toast().startsWith("Error al seleccionar imagen: ")) << toast().toStdString();
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), before) << "the stored logo is the one before the failed copy";
    // Only the stored logo matches the pattern: the failed copy leaves no other file beside it.
    EXPECT_EQ(QDir(AppPaths::appDataDir()).entryList({"business_logo*"}, QDir::Files),
              QStringList{"business_logo.png"});
    EXPECT_EQ(field<QLabel>("logoStatus")->text(), "Sin archivos seleccionados");
}

TEST_F(SettingsScreenTest, StoredLogoThatNoLongerExistsShowsThePlaceholder)
{
    // The path is stored but no file exists there: the status reads loaded while the preview shows
    // no image.
    prefs().setString("business_logo_path", AppPaths::appDataDir() + "/business_logo.png");
    open();
    EXPECT_EQ(field<QLabel>("logoStatus")->text(), "Logo cargado");
    EXPECT_FALSE(field<LogoPreview>("logoPreview")->showsImage());
}

// ---- receipt card and update check ----

TEST_F(SettingsScreenTest, NextInvoiceNumberAcceptsWholeNumbersOnly)
{
    // Surrounding spaces and a negative number are accepted; an empty text, letters and a decimal
    // are refused.
    const struct {
        const char *typed;
        std::optional<qint64> stored;
    } cases[] = {{"1001", 1001},     {" -5 ", -5},          {"0", 0},
                 {"", std::nullopt}, {"12a", std::nullopt}, {"1.5", std::nullopt}};
    open();
    subTab.setValue(2);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // The key is removed before each case, so an empty result means that save wrote nothing.
        prefs().remove("fiscal_control_inicial");
        type(field("_controlInicialCtrl"), QString::fromLatin1(c.typed));
        clickAndWait(button("Guardar Configuración de Recibo"));
        EXPECT_EQ(prefs().getInt("fiscal_control_inicial"), c.stored);
        if (c.stored)
            EXPECT_EQ(toast(), "Configuración del recibo guardada.");
        else
            EXPECT_TRUE(toast().startsWith("Error al guardar configuración de recibo: ")) << toast().toStdString();
    }
}

// The card kept the counter it read when the page started: after three sales had used 65 to 67 it
// still showed 65, and saving it gave those numbers out again.
TEST_F(SettingsScreenTest, TheInvoiceCounterIsReadAgainEachTimeThePageIsShown)
{
    prefs().setInt("fiscal_control_inicial", 65);
    open();
    subTab.setValue(2);
    QLineEdit *control = field("_controlInicialCtrl");
    EXPECT_EQ(control->text(), "65");
    prefs().setInt("fiscal_control_inicial", 68); // three sales
    // Switching to another sub-tab and back reads the counter again.
    subTab.setValue(0);
    subTab.setValue(2);
    EXPECT_EQ(control->text(), "68");
    prefs().setInt("fiscal_control_inicial", 69);
    // Hiding and showing the page reads it again as well.
    screen->hide(); // another page of the main layout, then this one again
    screen->show();
    EXPECT_EQ(control->text(), "69");

    // A number typed and not saved is the owner's: showing the page again keeps it.
    type(control, "100");
    prefs().setInt("fiscal_control_inicial", 70);
    screen->hide();
    screen->show();
    EXPECT_EQ(control->text(), "100");
    clickAndWait(button("Guardar Configuración de Recibo"));
    EXPECT_EQ(prefs().getInt("fiscal_control_inicial"), 100);
    // Once saved, the field follows the store again.
    prefs().setInt("fiscal_control_inicial", 101);
    screen->hide();
    screen->show();
    EXPECT_EQ(control->text(), "101");
}

// Saving a counter at or below a number that a stored sale carries gave invoice numbers out a
// second time without a word; the card now asks first.
TEST_F(SettingsScreenTest, SavingAnIssuedInvoiceNumberAsksFirst)
{
    // Numbers 65 to 67, stored out of order, and one sale with no number; the question always
    // names 67, the highest issued.
    for (const int64_t n : {65, 67, 66}) {
        Venta v{.id = QStringLiteral("venta-%1").arg(n), .totalDolar = 1, .tasaBcvUsada = 36, .nroFactura = n};
        DatabaseService::instance().store().ventas().put(v);
    }
    Venta sinNumero{.id = QStringLiteral("sin-numero"), .totalDolar = 1, .tasaBcvUsada = 36};
    DatabaseService::instance().store().ventas().put(sinNumero);
    prefs().setInt("fiscal_control_inicial", 68);
    open();
    subTab.setValue(2);
    const struct {
        const char *typed;
        const char *answer; // the button pressed, or nullptr when nothing is asked
        qint64 stored;
        // Kept with an issued number saved on purpose, so that the owner's numbering survives a
        // counter in doubt.
        std::optional<qint64> reissueUpTo;
    } cases[] = {
        {"65", "Cancelar", 68, std::nullopt}, {"67", "Guardar de todos modos", 67, 67}, {"-5", "Cancelar", 67, 67},
        {"68", nullptr, 68, std::nullopt},    {"1001", nullptr, 1001, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        type(field("_controlInicialCtrl"), QString::fromLatin1(c.typed));
        click(button("Guardar Configuración de Recibo"));
        // One pass of the event loop lets the question appear before the top card is read.
        QCoreApplication::processEvents();
        QWidget *card = DialogHost::topCard();
        if (c.answer) {
            ASSERT_TRUE(card);
            EXPECT_EQ(card->objectName(), "facturaEmitidaDialog");
            QStringList texts;
            for (auto *l : card->findChildren<QLabel *>())
                texts << l->text();
            EXPECT_EQ(texts, (QStringList{"Número de factura ya emitido",
                                          "La factura N° 67 ya fue emitida. Si guarda " + QString::fromLatin1(c.typed) +
                                              ", las próximas ventas repetirán números de factura."}));
            EXPECT_FALSE(screen->isLoading()) << "nothing is written while the question is open";
            click(button(QString::fromUtf8(c.answer), card));
        } else {
            EXPECT_FALSE(card);
        }
        ASSERT_TRUE(waitUntil([this] { return !screen->isSavingRecibo() && !DialogHost::isOpen(); }));
        EXPECT_EQ(prefs().getInt("fiscal_control_inicial"), c.stored);
        EXPECT_EQ(prefs().counter().reissueUpTo, c.reissueUpTo);
    }
}

// The manual check asks the cloud service (a local server here) and shows what it answered.
TEST_F(SettingsScreenTest, ManualUpdateCheckShowsItsStateAndOutcome)
{
    LocalHttpServer cloud;
    AppConfig::setBaseUrlForTests(cloud.baseUrl());
    // Empty, the handler answers with hang() and holds the request open.
    std::optional<LocalHttpServer::Reply> reply; // none: hold the request
    cloud.setHandler([&](const LocalHttpServer::Request &) { return reply.value_or(LocalHttpServer::Reply::hang()); });
    open();
    subTab.setValue(2);
    EXPECT_EQ(field<QLabel>("versionActual")->text(), "Versión actual: " VELNOR_VERSION);

    // While the check runs the button gives way to the spinner row; a check that gets no answer
    // within its limit fails.
    UpdateService::setTimeLimitsForTests(300, 0);
    click(button("Buscar Actualizaciones"));
    EXPECT_TRUE(screen->isCheckingUpdate());
    EXPECT_TRUE(field<QWidget>("checkingUpdate")->isVisible());
    EXPECT_FALSE(button("Buscar Actualizaciones")->isVisible());
    ASSERT_TRUE(waitUntil([this] { return !screen->isCheckingUpdate(); }));
    EXPECT_EQ(toast(), "No se pudo verificar la actualización. Revisa tu conexión a internet.");
    EXPECT_EQ(toastKind(), Snackbar::Kind::Error);
    EXPECT_TRUE(button("Buscar Actualizaciones")->isVisible());
    UpdateService::setTimeLimitsForTests(0, 0);

    const struct {
        const char *name;
        int status;
        const char *body;
        const char *toast; // nullptr: the update dialog opens
    } cases[] = {
        {"same version", 200, R"({"success":true,"latest_version":")" VELNOR_VERSION R"("})",
         "VelnorPOS está actualizado a la última versión (" VELNOR_VERSION ")."},
        {"older version", 200, R"({"success":true,"latest_version":"0.9.9+42"})",
         "VelnorPOS está actualizado a la última versión (" VELNOR_VERSION ")."},
        {"server error", 500, "{}", "No se pudo verificar la actualización. Revisa tu conexión a internet."},
        {"no success", 200, R"({"success":"true","latest_version":"9.0.0"})",
         "No se pudo verificar la actualización. Revisa tu conexión a internet."},
        {"newer version", 200, R"({"success":true,"latest_version":"99.0.0","changelog":"Nuevo"})", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reply = LocalHttpServer::Reply::with(c.status, c.body);
        // Dismissed first, so a repeated message from the previous case cannot pass for a new one.
        Snackbar::dismiss(screen.get());
        const QString before = toast();
        click(button("Buscar Actualizaciones"));
        ASSERT_TRUE(waitUntil([this] { return !screen->isCheckingUpdate(); }));
        if (c.toast) {
            EXPECT_EQ(toast(), QString::fromUtf8(c.toast));
            EXPECT_FALSE(DialogHost::isOpen());
        } else {
            ASSERT_TRUE(waitUntil([] { return DialogHost::isOpen(); }));
            auto *dialog = qobject_cast<UpdateDialog *>(DialogHost::topCard());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->updateInfo.newestVersion, "99.0.0");
            EXPECT_EQ(toast(), before) << "no message when the dialog opens";
        }
    }
    // Every check goes to the same path of the cloud service.
    EXPECT_EQ(cloud.requests().back().path, "/api/auth/check-update");
    AppConfig::setBaseUrlForTests(QString());
}

// ---- LAN card ----

TEST_F(SettingsScreenTest, LanCardShowsTheFieldsOfTheChosenRole)
{
    storeLan(LanMode::server, "10.0.0.5", 9090, "s3creto");
    open();
    subTab.setValue(1);
    EXPECT_TRUE(field<QPushButton>("modoServidor")->isChecked());
    EXPECT_EQ(field("_serverPortCtrl")->text(), "9090");
    EXPECT_EQ(field("_lanSecretCtrl")->text(), "s3creto");
    EXPECT_EQ(field("_lanSecretCtrl")->echoMode(), QLineEdit::Password);
    const struct {
        const char *segment;
        bool fields, ip, note;
    } cases[] = {{"modoIndependiente", false, false, false},
                 {"modoCliente", true, true, false},
                 {"modoServidor", true, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.segment);
        click(field<QPushButton>(c.segment));
        EXPECT_EQ(field<QWidget>("lanFields")->isVisible(), c.fields);
        EXPECT_EQ(field("_serverIpCtrl")->isVisible(), c.ip);
        EXPECT_EQ(field<QLabel>("serverNote")->isVisible(), c.note);
    }
    EXPECT_EQ(fake.lanStores, 0) << "choosing a role stores nothing";

    // Letters are dropped as typed: "8a0b81" becomes "8081".
    type(field("_serverPortCtrl"), "8a0b81");
    EXPECT_EQ(field("_serverPortCtrl")->text(), "8081") << "letters typed into the port field are dropped";
}

TEST_F(SettingsScreenTest, LanSaveStoresTheValuesInEveryRole)
{
    storeLan(LanMode::standalone, "192.168.1.100", 9000, "clave");
    open();
    subTab.setValue(1);
    click(field<QPushButton>("modoCliente"));
    type(field("_serverIpCtrl"), " 10.0.0.9 ");
    // An empty port and spaces around the address and key, all shown stored as 8080 and trimmed.
    type(field("_serverPortCtrl"), "");
    type(field("_lanSecretCtrl"), "  clave  ");
    clickAndWait(button("Guardar Configuración de Red"));
    LanValues stored = storedLan();
    EXPECT_EQ(stored.mode, LanMode::client);
    EXPECT_EQ(stored.serverIp, "10.0.0.9");
    EXPECT_EQ(stored.serverPort, 8080) << "an empty port field stores 8080";
    EXPECT_EQ(stored.secret, "clave") << "the key is stored trimmed";
    // A save in the client role only stops the server.
    EXPECT_EQ(fake.serverCalls, QStringList{"stop"});
    EXPECT_EQ(toast(), "Configuración de red guardada.");
    EXPECT_EQ(toastKind(), Snackbar::Kind::Success);

    // Switching roles keeps the typed values, so the hidden address and the empty key are still
    // saved in standalone.
    click(field<QPushButton>("modoIndependiente"));
    click(field<QPushButton>("modoCliente"));
    type(field("_serverIpCtrl"), "10.0.0.10");
    type(field("_lanSecretCtrl"), "");
    click(field<QPushButton>("modoIndependiente"));
    clickAndWait(button("Guardar Configuración de Red"));
    stored = storedLan();
    EXPECT_EQ(stored.mode, LanMode::standalone);
    EXPECT_EQ(stored.serverIp, "10.0.0.10") << "the hidden address is stored too";
    EXPECT_EQ(stored.secret, "") << "an empty key field removes the key";
}

// A running server kept its old key until its next start, so clearing the key to lock a device
// out did nothing. A save in the server role with a new port or key restarts it.
TEST_F(SettingsScreenTest, NewKeyOrPortTakesEffectAsTheSaveEnds)
{
    // A port free on this machine, so the server can bind it.
    const quint16 port = freePort();
    open();
    subTab.setValue(1);
    click(field<QPushButton>("modoServidor"));
    type(field("_serverPortCtrl"), QString::number(port));
    type(field("_lanSecretCtrl"), "vieja");
    clickAndWait(button("Guardar Configuración de Red"));
    ASSERT_EQ(toast(), "Configuración de red guardada.");
    ASSERT_TRUE(LocalServerService::instance().isRunning());
    EXPECT_EQ(catalogueStatus(port, "vieja"), 200);

    fake.serverCalls.clear();
    clickAndWait(button("Guardar Configuración de Red"));
    // Only a start, which leaves the server running as it was.
    EXPECT_EQ(fake.serverCalls, QStringList{"start"}) << "unchanged port and key: the server runs on";

    fake.serverCalls.clear();
    type(field("_lanSecretCtrl"), "nueva");
    clickAndWait(button("Guardar Configuración de Red"));
    // A changed key stops the server and starts it again before the save ends.
    EXPECT_EQ(fake.serverCalls, QStringList({"stop", "start"}));
    EXPECT_EQ(catalogueStatus(port, "vieja"), 403) << "the old key is refused right after the save";
    EXPECT_EQ(catalogueStatus(port, "nueva"), 200);

    type(field("_lanSecretCtrl"), "");
    clickAndWait(button("Guardar Configuración de Red"));
    // A cleared key refuses the old key as well as any other.
    EXPECT_EQ(catalogueStatus(port, "nueva"), 403) << "a cleared key refuses every guarded request";

    const quint16 otherPort = freePort();
    type(field("_serverPortCtrl"), QString::number(otherPort));
    clickAndWait(button("Guardar Configuración de Red"));
    // A new port moves the server to it.
    EXPECT_EQ(LocalServerService::instance().port(), otherPort);

    click(field<QPushButton>("modoCliente"));
    clickAndWait(button("Guardar Configuración de Red"));
    EXPECT_FALSE(LocalServerService::instance().isRunning()) << "a save in another role stops the server";
}

TEST_F(SettingsScreenTest, LanSaveRefusesAPortOutOfRangeAndReportsAFailedStart)
{
    open();
    subTab.setValue(1);
    click(field<QPushButton>("modoServidor"));
    // Above 65535, zero, and a number too large for any integer; each refused before any store or
    // server call.
    for (const char *port : {"70000", "0", "99999999999999999999"}) {
        SCOPED_TRACE(port);
        type(field("_serverPortCtrl"), QString::fromLatin1(port));
        clickAndWait(button("Guardar Configuración de Red"));
        EXPECT_TRUE(toast().startsWith("Puerto no válido: ")) << toast().toStdString();
        EXPECT_EQ(toastKind(), Snackbar::Kind::Error);
        EXPECT_EQ(fake.lanStores, 0);
        EXPECT_FALSE(PreferenceStore::instance().containsKey("lan_mode"));
        EXPECT_TRUE(fake.serverCalls.isEmpty());
    }

    // A listener on any IPv4 address at a free port makes the server's bind on it fail.
    QTcpServer occupant; // another program holds the port
    ASSERT_TRUE(occupant.listen(QHostAddress::AnyIPv4, 0));
    type(field("_serverPortCtrl"), QString::number(occupant.serverPort()));
    clickAndWait(button("Guardar Configuración de Red"));
    EXPECT_TRUE(toast().startsWith("No se pudo iniciar el servidor LAN: ")) << toast().toStdString();
    EXPECT_GT(toast().size(), QStringLiteral("No se pudo iniciar el servidor LAN: ").size()) << "with the reason";
    EXPECT_EQ(toastKind(), Snackbar::Kind::Error);
    EXPECT_FALSE(LocalServerService::instance().isRunning());
}

// The gate holds the first start, so the later press and Space key arrive while the save runs and
// the button is disabled.
TEST_F(SettingsScreenTest, OverlappingLanSavesNeverStartTwoBinds)
{
    QTimer gate;
    gate.setSingleShot(true);
    fake.startGate = &gate;
    open();
    subTab.setValue(1);
    click(field<QPushButton>("modoServidor"));
    QPushButton *save = button("Guardar Configuración de Red");
    click(save);
    EXPECT_TRUE(screen->isSavingLan());
    EXPECT_FALSE(save->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return !fake.serverCalls.isEmpty(); })); // the first save is binding
    click(save);                                                            // a second press while the first save runs
    QTest::keyClick(save, Qt::Key_Space);
    // A zero timeout fires at the next loop pass and releases the held start, which returns
    // without binding.
    gate.start(0);
    ASSERT_TRUE(waitUntil([this] { return !screen->isSavingLan(); }));
    EXPECT_EQ(fake.serverCalls, QStringList{"start"});
    EXPECT_EQ(fake.lanStores, 1);
    EXPECT_TRUE(save->isEnabled());
}

// A save outlives the page: it ends its work and touches nothing of the page afterwards.
TEST_F(SettingsScreenTest, ClosingThePageWhileALanSaveRunsLetsTheSaveFinish)
{
    QTimer gate;
    gate.setSingleShot(true);
    fake.startGate = &gate;
    open();
    subTab.setValue(1);
    click(field<QPushButton>("modoServidor"));
    click(button("Guardar Configuración de Red"));
    ASSERT_TRUE(waitUntil([this] { return !fake.serverCalls.isEmpty(); }));
    // The page is destroyed while its save waits at the gate.
    screen.reset();
    gate.start(0);
    // A single-shot timer is inactive once it has fired, so this waits until the held start has
    // resumed.
    ASSERT_TRUE(waitUntil([&] { return !gate.isActive(); })); // the save resumes as the gate opens
    EXPECT_EQ(storedLan().mode, LanMode::server);
}

// The page follows the rate set it is given: the start-up refresh and the published surcharge go
// through it, so a test (or the shell) that replaces the set replaces them for the page too.
TEST_F(SettingsScreenTest, PageUsesTheRateSetItIsGiven)
{
    // The page's own notifiers and refresh replace the service's, so nothing reaches the local
    // rate server.
    ObservableValue<double> tasaMiscelaneos{0.00995};
    ObservableValue<bool> miscelaneosEnabled{true};
    std::vector<bool> refreshes;
    AppServices &s = fake.make();
    s.rates.tasaMiscelaneos = &tasaMiscelaneos;
    s.rates.miscelaneosEnabled = &miscelaneosEnabled;
    s.rates.fetchAndSaveTasa = [&](bool force) -> QCoro::Task<RateServices::Refresh> {
        refreshes.push_back(force);
        co_return RateServices::Refresh{};
    };
    screen = std::make_unique<SettingsScreen>(subTab, s.rates, s.sales, s.lan, s.updates, s.desktop);
    screen->show();
    ASSERT_TRUE(waitUntil([this] { return screen->startupRefreshDone() && !screen->isLoading(); }));
    // One unforced refresh as the page starts.
    EXPECT_EQ(refreshes, std::vector<bool>{false});
    EXPECT_TRUE(rateServer.requests().empty());

    // The typed 1.5 reaches the given notifier unchanged.
    type(field("_tasaMiscelaneosCtrl"), "1.5");
    click(field<QAbstractButton>("miscelaneosEnabled"));
    clickAndWait(button("Guardar Cambios"));
    EXPECT_EQ(tasaMiscelaneos.value(), 1.5);
    EXPECT_FALSE(miscelaneosEnabled.value());
}

// The settings on the seeded shop, in the main layout at both sizes: each sub-tab as the sidebar's
// sub-menu opens it, the rate history and the update offer; and the general sub-tab alone in a
// narrow window once.
class SettingsScreenshots : public ShopScreenshots {};

TEST_P(SettingsScreenshots, Screenshots)
{
    openLayout(Page::Settings);
    auto *page = shownPage<SettingsScreen>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([page] { return page->startupRefreshDone() && !page->isLoading(); }));
    const char *names[] = {"settings_general", "settings_lan", "settings_receipt"};
    // Sub-entries 0 to 2 open the general, LAN and receipt sub-tabs, saved under these names.
    for (int tab = 0; tab < 3; ++tab) {
        click(layout->sidebar()->subEntry(tab));
        save(keptAtSmallSize(QLatin1String(names[tab])));
    }
    click(layout->sidebar()->subEntry(0));
    click(page, QStringLiteral("historialButton"));
    ASSERT_TRUE(dialog("tasaHistorialDialog"));
    save(keptAtSmallSize(QStringLiteral("settings_history")));
    closeAllDialogs();

    click(layout->sidebar()->subEntry(2));
    const UpdateInfo offer{.updateAvailable = true,
                           .newestVersion = QStringLiteral("2.4.0"),
                           .installerUrl = QStringLiteral("https://127.0.0.1:9/velnorpos-2.4.0-setup.exe"),
                           .releaseNotes = QStringLiteral("• Cierre de caja con fondo en bolívares.\n"
                                                          "• El lector Wi-Fi se reconecta solo.\n"
                                                          "• Correcciones en el reporte Z.")};
    // The update check is replaced, so the button opens the dialog with this fixed offer.
    updateCheck = UpdateCheck{.updateAvailable = true, .openDialog = [offer] { UpdateDialog::open(offer); }};
    click(page, QStringLiteral("buscarActualizaciones"));
    ASSERT_TRUE(dialog("updateDialog"));
    ASSERT_TRUE(waitUntil([page] { return !page->isCheckingUpdate(); }));
    save(sized(QStringLiteral("settings_update_dialog")));
    closeAllDialogs();

    // The narrow image is taken only in the small-size run.
    if (!atSmallSize())
        return;
    ObservableValue<int> subTab{0};
    QWidget narrow;
    narrow.resize(760, 900);
    // Parented to the narrow widget and destroyed with it; its own sub-tab value 0 shows the
    // general content.
    auto *alone = new SettingsScreen(subTab, sets.rates, sets.sales, sets.lan, sets.updates, sets.desktop, &narrow);
    alone->resize(narrow.size());
    narrow.show();
    ASSERT_TRUE(waitUntil([alone] { return alone->startupRefreshDone() && !alone->isLoading(); }));
    saveWidget(&narrow, QStringLiteral("settings_general_narrow.png"));
}

VELNOR_SCREENSHOTS_AT_BOTH_SIZES(SettingsScreenshots);

} // namespace
