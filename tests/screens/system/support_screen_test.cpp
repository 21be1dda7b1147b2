/*
 * Drives SupportScreen with every outside dependency replaced. A LocalHttpServer stands for the
 * rate service, a fake monotonic clock measures latency, and the connectivity and URL-opening
 * hooks are lambdas over fixture fields. The server handler advances the clock by replyDelayMs on
 * each request, so the shown latency equals that delay, for example 143 ms. Tests set kinds,
 * reply, pingTimeoutMs or canOpen before build(), which wires them into the service set.
 * connectivityListener keeps the page's subscription, so a test can push connection changes.
 */
#include "screens/system/support_screen.h"

#include "core/clock.h"
#include "core/log.h"
#include "local_http_server.h"
#include "page_test.h"
#include "platform/preference_store.h"
#include "services/app_config.h"
#include "services/tasa_service.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using Kind = Snackbar::Kind;

class SupportScreenTest : public PageTest {
protected:
    ObservableValue<int> activeIndex{0};
    LocalHttpServer rates;
    // Answer sent for each request until a test replaces it. Only its status and timing are
    // checked, never the body.
    LocalHttpServer::Reply reply = LocalHttpServer::Reply::with(200, R"([{"promedio": 36.5}])");
    // Only differences of this clock count, so its starting value cancels out of every latency.
    int64_t nowMs = 1000;
    int replyDelayMs = 0; // what the monotonic clock advances while the server answers
    // Copied into the services at build(), so a new limit needs a rebuild, as in the timeout test.
    int pingTimeoutMs = 10000;
    // Returned whenever the page asks for connection kinds. The lambda reads the field at call
    // time.
    QList<ConnectionKind> kinds{ConnectionKind::none};
    // Holds the page's listener while its subscription lives, and is emptied when that
    // subscription ends.
    std::function<void(const QList<ConnectionKind> &)> connectivityListener;
    QList<QUrl> opened;
    // Returned by openUrl. When it is false, the page must report that the link could not be
    // opened.
    bool canOpen = true;
    SupportScreen *page = nullptr;

    void SetUp() override
    {
        PageTest::SetUp();
        // Latency is read from this clock, so the measurement depends only on what the handler
        // adds.
        Clock::setMonotonicForTests([this] { return nowMs; });
        rates.setHandler([this](const LocalHttpServer::Request &) {
            // Advancing the clock inside the handler puts the delay between the request and the
            // answer.
            nowMs += replyDelayMs;
            return reply;
        });
    }
    void TearDown() override
    {
        delete page;
        PageTest::TearDown();
    }
    void build()
    {
        sets = services();
        sets.connectivity.rateServiceBaseUrl = [this] { return rates.baseUrl(); };
        sets.connectivity.pingTimeoutMs = pingTimeoutMs;
        sets.connectivity.connectionKinds = [this]() -> QCoro::Task<QList<ConnectionKind>> { co_return kinds; };
        sets.connectivity.watchConnectivity = [this](std::function<void(const QList<ConnectionKind> &)> listener) {
            connectivityListener = std::move(listener);
            // Ending the subscription clears the listener, and the last connectivity test checks
            // exactly that.
            return Subscription([this] { connectivityListener = nullptr; });
        };
        sets.desktop.openUrl = [this](const QUrl &url) {
            opened << url;
            return canOpen;
        };
        page = new SupportScreen(activeIndex, sets.sales, sets.connectivity, sets.desktop, &window);
        page->resize(window.size());
        window.show();
    }
    QString value(const char *name) const { return page->findChild<QLabel *>(QLatin1String(name))->text(); }
    // Badge colours are read from the widget's "tint" property as a string.
    QString tint(const char *name) const
    {
        return page->findChild<QWidget *>(QLatin1String(name))->property("tint").toString();
    }
};

const QString kGreen = QStringLiteral("#16A34A");
const QString kRed = QStringLiteral("#DC2626");
const QString kOrange = QStringLiteral("#EA580C");
} // namespace

TEST_F(SupportScreenTest, ConnectedKindsMeasureTheLatencyWithOneGetToTheRateService)
{
    const struct {
        const char *name;
        ConnectionKind kind;
        QString status;
    } cases[] = {
        {"wifi", ConnectionKind::wifi, QStringLiteral("Conectado vía Wi-Fi")},
        {"ethernet", ConnectionKind::ethernet, QStringLiteral("Conectado vía Cable (Ethernet)")},
        {"mobile", ConnectionKind::mobile, QStringLiteral("Conectado vía Red Móvil")},
    };
    replyDelayMs = 143;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        delete page;
        const size_t before = rates.requests().size();
        // vpn is listed alongside the real kind, and the status still names only the real one.
        kinds = {c.kind, ConnectionKind::vpn};
        build();
        EXPECT_EQ(value("connectionValue"), c.status);
        EXPECT_EQ(tint("connectionBadge"), kGreen);
        ASSERT_TRUE(waitUntil([this] { return value("pingValue") != "N/A"; }));
        EXPECT_EQ(value("pingValue"), "143 ms");
        EXPECT_EQ(tint("pingBadge"), kGreen);
        // Exactly one request per build, because the server's log keeps earlier cases' requests.
        ASSERT_EQ(rates.requests().size(), before + 1);
        EXPECT_EQ(rates.requests().back().method, "GET");
        EXPECT_EQ(rates.requests().back().path, "/v1/dolares");
    }
}

TEST_F(SupportScreenTest, OtherKindsReadDisconnectedAndSendNothing)
{
    for (ConnectionKind kind : {ConnectionKind::none, ConnectionKind::other, ConnectionKind::bluetooth}) {
        // The kind's integer value labels the failing case.
        SCOPED_TRACE(int(kind));
        delete page;
        kinds = {kind};
        build();
        EXPECT_EQ(value("connectionValue"), "Desconectado");
        EXPECT_EQ(tint("connectionBadge"), kRed) << "the colour test is case-sensitive";
        EXPECT_EQ(value("pingValue"), "N/A");
        EXPECT_EQ(tint("pingBadge"), kOrange);
    }
    // One measurement of our own: had the page sent one, the server would have seen it first.
    runTask(page->testPing());
    EXPECT_EQ(rates.requests().size(), 1u);
}

TEST_F(SupportScreenTest, EmptyConnectionListsChangeNothing)
{
    // An empty list leaves the loading text both at start and when pushed by the listener.
    kinds = {};
    build();
    EXPECT_EQ(value("connectionValue"), "Cargando...");
    connectivityListener({});
    EXPECT_EQ(value("connectionValue"), "Cargando...");
}

TEST_F(SupportScreenTest, LatencyLineAfterAnOtherStatusNoAnswerOrNoServer)
{
    build(); // not connected: nothing measured yet
    replyDelayMs = 20;
    // Calling testPing directly measures even while the page reads as disconnected.
    runTask(page->testPing());
    ASSERT_EQ(value("pingValue"), "20 ms");

    // A non-200 status keeps both the last value and its tint.
    reply = LocalHttpServer::Reply::with(503, "down");
    runTask(page->testPing());
    EXPECT_EQ(value("pingValue"), "20 ms") << "another status changes nothing";
    EXPECT_EQ(tint("pingBadge"), kGreen);

    // No answer within the time limit (a short one here).
    delete page;
    pingTimeoutMs = 300;
    build();
    // The server never answers, so the ping ends at the 300 ms limit.
    reply = LocalHttpServer::Reply::hang();
    runTask(page->testPing());
    EXPECT_EQ(value("pingValue"), "Error de ping (Timeout)");
    EXPECT_EQ(tint("pingBadge"), kOrange);

    quint16 closedPort = 0;
    {
        // The server closes when it leaves this scope, leaving a port with nothing listening.
        LocalHttpServer gone;
        closedPort = gone.port();
    }
    delete page;
    page = nullptr;
    sets = services();
    sets.connectivity.rateServiceBaseUrl = [closedPort] {
        return QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
    };
    // Built directly rather than through build(), so only the base URL hook points at the closed
    // port.
    page = new SupportScreen(activeIndex, sets.sales, sets.connectivity, sets.desktop, &window);
    runTask(page->testPing());
    EXPECT_EQ(value("pingValue"), "Error de ping (Timeout)") << "a transport error reads the same";
}

TEST_F(SupportScreenTest, LosingTheConnectionTurnsTheLatencyBackToNA)
{
    kinds = {ConnectionKind::ethernet};
    replyDelayMs = 35;
    build();
    ASSERT_TRUE(waitUntil([this] { return value("pingValue") == "35 ms"; }));
    ASSERT_TRUE(connectivityListener);

    // Losing the connection turns the latency to N/A at once, without a request.
    connectivityListener({ConnectionKind::none});
    EXPECT_EQ(value("connectionValue"), "Desconectado");
    EXPECT_EQ(value("pingValue"), "N/A");

    connectivityListener({ConnectionKind::wifi});
    EXPECT_EQ(value("connectionValue"), "Conectado vía Wi-Fi");
    EXPECT_EQ(value("pingValue"), "N/A") << "the old value stays until the measurement ends";
    ASSERT_TRUE(waitUntil([this] { return value("pingValue") == "35 ms"; }));

    delete page;
    page = nullptr;
    EXPECT_FALSE(connectivityListener) << "the page ends its subscription";
}

TEST_F(SupportScreenTest, MetricsShowTheCountsAndTheTenantAndReloadOnActivation)
{
    addProduct(QStringLiteral("a"));
    addSale(QStringLiteral("cash"), true);
    for (const char *id : {"i1", "i2", "i3"})
        addSale(QLatin1String(id), false, true);
    build();
    EXPECT_EQ(value("countsLine"), "Productos: 1 | Ventas: 4");
    EXPECT_EQ(value("tenantValue"), "dostrelino_default") << "no tenant stored";
    EXPECT_EQ(tint("tenantBadge"), "#2563EB");

    PreferenceStore::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("bodega_centro"));
    addSale(QStringLiteral("elsewhere"), false);
    // Any other index leaves the counts alone, even though a sale was added and the tenant
    // changed.
    activeIndex.setValue(4);
    EXPECT_EQ(value("countsLine"), "Productos: 1 | Ventas: 4");
    activeIndex.setValue(SupportScreen::kPageIndex);
    EXPECT_EQ(value("countsLine"), "Productos: 1 | Ventas: 5");
    EXPECT_EQ(value("tenantValue"), "bodega_centro");
    // Lets a request the activation might have queued go out before asserting that none did.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rates.requests().empty()) << "activation does not measure the latency";

    // The refresh button reloads the counts and measures again.
    addProduct(QStringLiteral("b"));
    click("diagnosticsRefreshButton");
    EXPECT_EQ(value("countsLine"), "Productos: 2 | Ventas: 5");
    // The refresh button sends exactly one new request.
    ASSERT_TRUE(waitUntil([this] { return rates.requests().size() == 1; }));
}

TEST_F(SupportScreenTest, MetricsKeepTheirValuesAndLogWhenTheStoreCannotBeRead)
{
    addProduct(QStringLiteral("a"));
    build();
    store().close();
    Log::Capture log;
    // Activating after the store closed fails the read. The old counts stay and the error is
    // logged.
    activeIndex.setValue(SupportScreen::kPageIndex);
    EXPECT_EQ(value("countsLine"), "Productos: 1 | Ventas: 0");
    EXPECT_TRUE(log.contains(QStringLiteral("Error cargando métricas de soporte: ")));
}

TEST_F(SupportScreenTest, ChannelsOpenTheChatAndMailLinksAndSayWhenTheyCannot)
{
    build();
    EXPECT_EQ(value("phoneCaption"), QStringLiteral("Número directo: ") + AppConfig::supportPhone());
    EXPECT_EQ(value("emailCaption"), QStringLiteral("Correo: ") + AppConfig::supportEmail());
    EXPECT_TRUE(AppConfig::supportPhone().startsWith('+'));

    click("whatsAppButton");
    // Both chat buttons open the same chat URL.
    click("contactWhatsAppButton");
    click("emailButton");
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], AppConfig::supportChatUrl());
    EXPECT_EQ(opened[1], AppConfig::supportChatUrl());
    // The mail link carries a subject, with its blank percent-encoded.
    EXPECT_EQ(opened[2].toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:") + AppConfig::supportEmail() + QStringLiteral("?subject=Soporte%20VelnorPOS"));

    // When opening fails, each channel shows its own error. The WhatsApp error gives the number in
    // reading form.
    canOpen = false;
    click("whatsAppButton");
    click("emailButton");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, QStringLiteral("No se pudo abrir WhatsApp. Por favor, guarda el número ") +
                                    AppConfig::supportPhoneForReading() + QStringLiteral("."));
    EXPECT_EQ(messages[0].kind, Kind::Error);
    EXPECT_EQ(messages[0].durationMs, 4000);
    EXPECT_EQ(messages[1].text, "No se pudo abrir la app de correo.");
    EXPECT_EQ(messages[1].durationMs, 4000);
}

TEST_F(SupportScreenTest, CardsStandSideBySideOnlyAbove800Px)
{
    build();
    auto *cards = page->findChild<QWidget *>(QStringLiteral("supportCards"));
    auto *channels = page->findChild<QWidget *>(QStringLiteral("channelsCard"));
    auto *diagnostic = page->findChild<QWidget *>(QStringLiteral("diagnosticCard"));

    // Wide: the cards share a row, channels on the left, with widths in about a 5 to 6 ratio.
    page->resize(1200, 760);
    ASSERT_TRUE(waitUntil([&] { return channels->y() == diagnostic->y(); }));
    EXPECT_LT(channels->x(), diagnostic->x());
    EXPECT_NEAR(double(channels->width()) / diagnostic->width(), 5.0 / 6.0, 0.05);

    // At 700 px the cards stack, channels first, each as wide as the container.
    page->resize(700, 760);
    ASSERT_TRUE(waitUntil([&] { return channels->x() == diagnostic->x(); }));
    EXPECT_LT(channels->y(), diagnostic->y()) << "channels above diagnostics";
    EXPECT_EQ(channels->width(), cards->width());
}

TEST_F(SupportScreenTest, TheLatencyIsMeasuredAgainstTheRateServicesAddress)
{
    // The page is built from default services, so its ping must target the rate service's own
    // address.
    TasaService::setBaseUrlForTests(rates.baseUrl());
    sets = services();
    page = new SupportScreen(activeIndex, sets.sales, sets.connectivity, sets.desktop, &window); // the real address
    runTask(page->testPing());
    // Reset before the assertions, so an early return cannot leave the override set.
    TasaService::setBaseUrlForTests({});
    ASSERT_EQ(rates.requests().size(), 1u);
    EXPECT_EQ(rates.requests()[0].path, "/v1/dolares");
    // The SetUp handler still runs with replyDelayMs at 0, so the clock does not move.
    EXPECT_EQ(value("pingValue"), "0 ms");
}
