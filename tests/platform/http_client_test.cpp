/*
 * Drives the shared HTTP client against a local test server whose handler chooses each reply and
 * which records each request it receives. The tests cover five cases: a full round trip of method,
 * headers, query and body; a deadline on a server that never answers; an error status that still
 * carries its body; a port where nothing listens; and a host outside the machine. Each send or get
 * returns a task, which runTask runs to the response and whose exceptions it rethrows. A
 * response's replied() is false when no reply arrived, whether from a timeout or from a network
 * error.
 */
#include "local_http_server.h"
#include "platform/http_client.h"
#include "test_env.h"

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheReply)
{
    LocalHttpServer server;
    server.setHandler([](const LocalHttpServer::Request &) {
        // A status other than 200 and a header of the reply's own let the test tell the server's
        // answer apart from any default.
        auto reply = LocalHttpServer::Reply::with(201, "{\"ok\":true}");
        reply.headers = {{"X-Extra", "1"}};
        return reply;
    });
    HttpRequest req;
    req.method = "POST";
    req.url = server.url(QStringLiteral("/api/x?tenant_id=a"));
    req.headers = {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}};
    req.body = "{\"a\":1}";
    const HttpResponse res = runTask(HttpClient::instance().send(req));
    EXPECT_EQ(res.status, 201);
    EXPECT_EQ(res.body, QByteArray("{\"ok\":true}"));
    // Header lookup ignores case: the server sent X-Extra, and the client reads it back as
    // x-extra. The same holds for the Authorization header the server recorded.
    EXPECT_EQ(res.header("x-extra"), QByteArray("1"));
    ASSERT_EQ(server.requests().size(), 1u);
    // The query string is kept apart from the path: /api/x?tenant_id=a arrives as path /api/x with
    // the item tenant_id=a.
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/api/x"));
    EXPECT_EQ(server.requests()[0].query.queryItemValue(QStringLiteral("tenant_id")), QStringLiteral("a"));
    EXPECT_EQ(server.requests()[0].header("authorization"), QByteArray("Bearer t"));
    EXPECT_EQ(server.requests()[0].body, QByteArray("{\"a\":1}"));
}

TEST(HttpClient, AServerThatNeverAnswersEndsAtTheDeadline)
{
    LocalHttpServer server;
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Reply::hang(); });
    HttpRequest req;
    req.url = server.url(QStringLiteral("/slow"));
    // With 200 ms as the limit, the server's never-ending reply must end as a timeout, not as a
    // reply.
    req.timeoutMs = 200;
    const HttpResponse res = runTask(HttpClient::instance().send(req));
    EXPECT_TRUE(res.timedOut);
    EXPECT_FALSE(res.replied());
}

TEST(HttpClient, ErrorStatusStillCarriesTheReply)
{
    LocalHttpServer server;
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Reply::with(500, "boom"); });
    const HttpResponse res = runTask(HttpClient::instance().get(server.url(QStringLiteral("/"))));
    EXPECT_EQ(res.status, 500);
    EXPECT_EQ(res.body, QByteArray("boom"));
    // A 500 status is a reply like any other. The body arrives whole, and the call is not treated
    // as a timeout.
    EXPECT_FALSE(res.timedOut);
}

TEST(HttpClient, NoServerListeningIsANetworkError)
{
    quint16 port;
    {
        // The server is destroyed at the end of this block. The port it held is then known, and
        // nothing listens on it any more.
        LocalHttpServer gone;
        port = gone.port();
    }
    const HttpResponse res =
        runTask(HttpClient::instance().get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)), 2000));
    EXPECT_FALSE(res.replied());
    EXPECT_NE(res.error, QNetworkReply::NoError);
}

TEST(TestSupport, RunTaskRethrowsWhatTheTaskRaises)
{
    auto failing = []() -> QCoro::Task<int> {
        // The await against port 1 fails with a network error and returns before the throw. The
        // exception therefore comes from a task that has already suspended once.
        co_await HttpClient::instance().get(QUrl(QStringLiteral("http://127.0.0.1:1/")), 500);
        throw std::runtime_error("boom");
    };
    EXPECT_THROW(runTask(failing()), std::runtime_error);
}

TEST(HttpClient, UnderTestsNothingLeavesTheMachine)
{
    // While the tests run, this public host name is expected to fail name lookup rather than be
    // reached.
    const HttpResponse res = runTask(HttpClient::instance().get(QUrl(QStringLiteral("https://example.com/")), 2000));
    EXPECT_FALSE(res.replied());
    EXPECT_EQ(res.error, QNetworkReply::HostNotFoundError);
}
