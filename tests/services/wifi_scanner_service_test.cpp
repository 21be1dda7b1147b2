#include "services/wifi_scanner_service.h"

#include "core/log.h"
#include "free_port.h"
#include "local_http_server.h"
#include "services/app_config.h"
#include "services/barcode_scanner_controller.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Reply = LocalHttpServer::Reply;

const QString kPollPath = QStringLiteral("/api/public/lector/poll");

class WifiScannerServiceTest : public ::testing::Test {
protected:
    LocalHttpServer cloud;
    Log::Capture log;
    QStringList stream; // every text of the scanner stream
    QStringList called; // what the start callback received
    Subscription subscription;
    std::unique_ptr<WifiScannerService> relay = std::make_unique<WifiScannerService>();

    void SetUp() override
    {
        AppConfig::setBaseUrlForTests(cloud.baseUrl());
        WifiScannerService::setTimingForTests(20, 3000);
        subscription = BarcodeScannerController::stream().listen([this](const QString &t) { stream << t; });
    }
    void TearDown() override
    {
        // A poll still under way is answered below, after the test's own handler and what it
        // captured are gone.
        cloud.setHandler([](const LocalHttpServer::Request &) { return Reply::with(204, {}); });
        relay.reset();
        while (cloud.answerHeld(Reply::with(204, {})))
            ;
        EXPECT_TRUE(waitUntil([] { return WifiScannerService::pollsWaiting() == 0; }));
        WifiScannerService::setTimingForTests(0, 0);
        AppConfig::setBaseUrlForTests({});
    }

    QString start()
    {
        return relay->start([this](const QString &code) { called << code; });
    }
    // The polls the cloud has received.
    int polls() const
    {
        int n = 0;
        for (const auto &r : cloud.requests())
            n += r.path == kPollPath;
        return n;
    }
    bool waitForPolls(int n)
    {
        return waitUntil([&] { return polls() >= n; });
    }
    QStringList logged(const QString &prefix) const
    {
        QStringList out;
        for (const QString &line : log.lines())
            if (line.startsWith(QStringLiteral("[WifiScannerService] ") + prefix))
                out << line.mid(21 + prefix.size());
        return out;
    }
    static QString sessionOf(const QString &url)
    {
        return QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("session"));
    }
};

TEST_F(WifiScannerServiceTest, StartsAnnouncesPollsStopsAndRestartsWithANewSession)
{
    EXPECT_FALSE(relay->isRunning());
    EXPECT_EQ(relay->scannerUrl(), std::nullopt);
    cloud.setHandler([](const LocalHttpServer::Request &) { return Reply::with(200, "{}"); });

    const QString url = start();
    EXPECT_TRUE(relay->isRunning());
    EXPECT_EQ(relay->scannerUrl(), url);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+/lector\\?session=[1-9]\\d{5}$"))
                    .match(url)
                    .hasMatch())
        << url.toStdString();
    EXPECT_TRUE(url.startsWith(cloud.baseUrl() + QStringLiteral("/lector?")));
    EXPECT_EQ(logged({}).mid(0, 2), (QStringList{QStringLiteral("Iniciando servicio de relé en la nube..."),
                                                 QStringLiteral("Enlace de escaneo generado: ") + url}));

    // A second start changes nothing and announces nothing.
    EXPECT_EQ(start(), url);
    EXPECT_EQ(logged(QStringLiteral("El servicio ya estaba iniciado.")).size(), 1);

    ASSERT_TRUE(waitForPolls(3));
    // The announcement went once; every poll is a bare GET carrying the page's session.
    EXPECT_EQ(stream, QStringList{QStringLiteral("__TUNNEL_URL__:") + url});
    for (const auto &r : cloud.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.path, kPollPath);
        EXPECT_EQ(r.query.toString(), QStringLiteral("session=") + sessionOf(url));
        EXPECT_TRUE(r.body.isEmpty());
        EXPECT_TRUE(r.header("Authorization").isEmpty());
        EXPECT_TRUE(r.header("Cookie").isEmpty());
    }

    relay->stop();
    EXPECT_FALSE(relay->isRunning());
    EXPECT_EQ(relay->scannerUrl(), std::nullopt);
    EXPECT_EQ(logged(QStringLiteral("Servicio de relé detenido.")).size(), 1);
    // A poll sent just before the stop may still reach the cloud; let it end first.
    ASSERT_TRUE(waitUntil([] { return WifiScannerService::pollsWaiting() == 0; }));
    const size_t beforeRestart = cloud.requests().size();

    // A restart draws a new number and polls only that one: had the old session kept ticking, its
    // polls (every 20 ms) would show among the new session's.
    QString second = start();
    while (sessionOf(second) == sessionOf(url)) { // one chance in 900,000
        relay->stop();
        second = start();
    }
    ASSERT_TRUE(waitForPolls(static_cast<int>(beforeRestart) + 3));
    for (size_t i = beforeRestart; i < cloud.requests().size(); ++i)
        EXPECT_EQ(cloud.requests()[i].query.queryItemValue(QStringLiteral("session")), sessionOf(second));
    QCoreApplication::processEvents();
    EXPECT_EQ(stream.last(), QStringLiteral("__TUNNEL_URL__:") + second);
}

TEST_F(WifiScannerServiceTest, SessionNumbersAlwaysHaveSixDigits)
{
    for (int i = 0; i < 200; ++i) {
        const QString session = sessionOf(relay->start());
        relay->stop();
        ASSERT_EQ(session.size(), 6) << session.toStdString();
        ASSERT_GE(session.toInt(), 100000);
    }
}

TEST_F(WifiScannerServiceTest, WhatEachReplyPutsOnTheStream)
{
    const QString code64(64, QLatin1Char('7'));
    const struct {
        const char *name;
        Reply reply;
        QStringList codes;  // on the stream and to the callback
        bool logsException; // "Excepción al consultar el relé: "
    } cases[] = {
        {"a code with blanks around it",
         Reply::with(200, R"({"barcode":"  7591234567895\t "})"),
         {"7591234567895"},
         false},
        {"a code of 64 characters", Reply::with(200, R"({"barcode":")" + code64.toUtf8() + R"("})"), {code64}, false},
        {"other keys beside the code", Reply::with(200, R"({"ok":true,"barcode":"A-1"})"), {"A-1"}, false},
        {"an empty code", Reply::with(200, R"({"barcode":""})"), {}, false},
        {"a blank code", Reply::with(200, R"({"barcode":"   "})"), {}, false},
        {"null", Reply::with(200, R"({"barcode":null})"), {}, false},
        {"no code", Reply::with(200, "{}"), {}, false},
        {"status 204", Reply::with(204, {}), {}, false},
        {"status 500 with a code", Reply::with(500, R"({"barcode":"7591"})"), {}, false},
        {"status 404", Reply::with(404, "no"), {}, false},
        {"a number", Reply::with(200, R"({"barcode":7591234567895})"), {}, true},
        {"a list", Reply::with(200, R"({"barcode":["7591"]})"), {}, true},
        {"not JSON", Reply::with(200, "<html>ok</html>", "text/html"), {}, true},
        {"a JSON list", Reply::with(200, R"(["7591"])"), {}, true},
        {"an empty body", Reply::with(200, {}), {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Log::Capture caseLog;
        stream.clear();
        called.clear();
        bool first = true;
        cloud.setHandler([&](const LocalHttpServer::Request &) {
            const Reply r = first ? c.reply : Reply::with(204, {});
            first = false;
            return r;
        });
        const int before = polls();
        const QString url = start();
        // The second poll leaves only after the first has been handled.
        ASSERT_TRUE(waitForPolls(before + 2));
        QCoreApplication::processEvents();
        relay->stop();
        // The session's last poll may still be on its way: it ends before the next case starts.
        ASSERT_TRUE(waitUntil([] { return WifiScannerService::pollsWaiting() == 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(stream, QStringList{QStringLiteral("__TUNNEL_URL__:") + url} + c.codes);
        EXPECT_EQ(called, c.codes);
        int exceptions = 0, received = 0;
        for (const QString &line : caseLog.lines()) {
            exceptions += line.startsWith(QStringLiteral("[WifiScannerService] Excepción al consultar el relé: "));
            received += line.startsWith(QStringLiteral("[WifiScannerService] Código recibido desde el relé: "));
        }
        EXPECT_EQ(exceptions, c.logsException ? 1 : 0);
        EXPECT_EQ(received, c.codes.size());
        if (!c.codes.isEmpty()) {
            EXPECT_TRUE(
                caseLog.contains(QStringLiteral("[WifiScannerService] Código recibido desde el relé: ") + c.codes[0]));
        }
    }
}

TEST_F(WifiScannerServiceTest, ACodeLongerThan64CharactersIsDroppedAndLogged)
{
    const QByteArray long65(65, '9');
    bool first = true;
    cloud.setHandler([&](const LocalHttpServer::Request &) {
        const Reply r = Reply::with(200, first ? R"({"barcode":")" + long65 + R"("})" : QByteArray("{}"));
        first = false;
        return r;
    });
    start();
    ASSERT_TRUE(waitForPolls(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(stream.size(), 1); // the announcement only
    EXPECT_TRUE(called.isEmpty());
    EXPECT_EQ(logged(QStringLiteral("Código descartado: ")), QStringList{QStringLiteral("más de 64 caracteres (65)")});
    EXPECT_TRUE(relay->isRunning());
}

TEST_F(WifiScannerServiceTest, AHangingCloudGetsOnePollAtATimeEachWithinItsTimeLimit)
{
    WifiScannerService::setTimingForTests(20, 400);
    // For each poll, how many earlier polls had ended at their time limit when it arrived.
    std::vector<int> timedOutBefore;
    cloud.setHandler([&](const LocalHttpServer::Request &) {
        timedOutBefore.push_back(static_cast<int>(logged(QStringLiteral("Excepción al consultar el relé: ")).size()));
        return Reply::hang();
    });
    start();
    ASSERT_TRUE(waitForPolls(3));
    relay->stop();
    // About twenty ticks passed while each poll waited; none of them sent another.
    EXPECT_EQ(std::vector<int>(timedOutBefore.begin(), timedOutBefore.begin() + 3), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(logged(QStringLiteral("Excepción al consultar el relé: ")).mid(0, 2),
              (QStringList{QStringLiteral("sin respuesta en 400 ms"), QStringLiteral("sin respuesta en 400 ms")}));
}

TEST_F(WifiScannerServiceTest, AnUnreachableCloudIsLoggedAndTheNextCodeStillArrives)
{
    AppConfig::setBaseUrlForTests(QStringLiteral("http://127.0.0.1:%1").arg(freePort()));
    start();
    ASSERT_TRUE(waitUntil([&] { return logged(QStringLiteral("Excepción al consultar el relé: ")).size() >= 3; }));
    EXPECT_TRUE(relay->isRunning());
    EXPECT_EQ(stream.size(), 1);

    // The cloud comes back within the same session.
    cloud.setHandler([](const LocalHttpServer::Request &) { return Reply::with(200, R"({"barcode":"7591"})"); });
    AppConfig::setBaseUrlForTests(cloud.baseUrl());
    ASSERT_TRUE(waitUntil([&] { return stream.contains(QStringLiteral("7591")); }));
    EXPECT_EQ(called.first(), QStringLiteral("7591"));
}

TEST_F(WifiScannerServiceTest, APollWaitingWhenTheRelayStopsStillDeliversItsCode)
{
    cloud.setHandler([](const LocalHttpServer::Request &) { return Reply::hang(); });
    const QString first = start();
    ASSERT_TRUE(waitUntil([&] { return cloud.heldCount() == 1; }));
    relay->stop();

    // A new session polls at once, whatever the old session's poll is doing.
    const QString second = start();
    ASSERT_TRUE(waitUntil([&] { return cloud.heldCount() == 2; }));
    EXPECT_EQ(cloud.requests()[1].query.queryItemValue(QStringLiteral("session")), sessionOf(second));

    // The old session's reply: its code goes on the stream, but not to the new session's callback.
    ASSERT_TRUE(cloud.answerHeld(Reply::with(200, R"({"barcode":"OLD-1"})")));
    ASSERT_TRUE(waitUntil([&] { return stream.contains(QStringLiteral("OLD-1")); }));
    EXPECT_TRUE(called.isEmpty());
    // The new session's reply goes to both.
    ASSERT_TRUE(cloud.answerHeld(Reply::with(200, R"({"barcode":"NEW-1"})")));
    ASSERT_TRUE(waitUntil([&] { return stream.contains(QStringLiteral("NEW-1")); }));
    EXPECT_EQ(called, QStringList{QStringLiteral("NEW-1")});
    EXPECT_EQ(stream,
              (QStringList{QStringLiteral("__TUNNEL_URL__:") + first, QStringLiteral("__TUNNEL_URL__:") + second,
                           QStringLiteral("OLD-1"), QStringLiteral("NEW-1")}));

    // A relay destroyed while its poll waits: the late code still reaches the stream.
    relay->stop();
    relay->start();
    ASSERT_TRUE(waitUntil([&] { return cloud.heldCount() == 1; }));
    relay.reset();
    ASSERT_TRUE(cloud.answerHeld(Reply::with(200, R"({"barcode":"LATE-1"})")));
    ASSERT_TRUE(waitUntil([&] { return stream.contains(QStringLiteral("LATE-1")); }));
}

} // namespace
