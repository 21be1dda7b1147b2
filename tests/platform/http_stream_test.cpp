/*
 * Checks the streaming form of the HTTP client. A handler receives the reply's head once through
 * onHead and then each piece of the body through onChunk, and the final response carries the
 * status and the error but no body. An onHead that returns false ends the transfer before any
 * chunk is handed on. An inactivity limit ends a body that stops arriving and reports that limit.
 * send still collects the whole body when an inactivity limit is set.
 */
#include "local_http_server.h"
#include "platform/http_client.h"
#include "raw_http_server.h"
#include "test_env.h"

TEST(HttpStream, HandsTheHeadThenEveryChunkAndKeepsNoBody)
{
    LocalHttpServer server;
    // The body is large enough to arrive in pieces. The joined chunks must equal it byte for byte,
    // in order.
    const QByteArray body(300000, 'x');
    server.setHandler([&](const LocalHttpServer::Request &) {
        return LocalHttpServer::Reply::with(200, body, "application/octet-stream");
    });
    HttpRequest request;
    request.url = server.url(QStringLiteral("/file.bin"));
    request.timeoutMs = 0;
    int heads = 0;
    QByteArray received;
    HttpStreamHandler handler;
    handler.onHead = [&](const HttpResponse &head) {
        ++heads;
        EXPECT_EQ(head.status, 200);
        // The head already shows the full Content-Length of 300000 before any chunk has been
        // handed on.
        EXPECT_EQ(head.header("Content-Length"), QByteArray::number(body.size()));
        // The head must come before any piece of the body.
        EXPECT_TRUE(received.isEmpty());
        return true;
    };
    handler.onChunk = [&](const QByteArray &chunk) {
        received += chunk;
        return true;
    };
    const HttpResponse response = runTask(HttpClient::instance().stream(request, handler));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.error, QNetworkReply::NoError);
    // Chunks go only to the handler, and the final response keeps no copy of them.
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(received, body);
}

TEST(HttpStream, AHandlerThatRefusesTheHeadStopsTheTransfer)
{
    LocalHttpServer server;
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Reply::with(404, "missing"); });
    HttpRequest request;
    request.url = server.url(QStringLiteral("/x"));
    bool chunks = false;
    HttpStreamHandler handler;
    // The head's status of 404 makes onHead return false, so the handler never receives the
    // "missing" body.
    handler.onHead = [](const HttpResponse &head) { return head.status == 200; };
    handler.onChunk = [&](const QByteArray &) {
        chunks = true;
        return true;
    };
    const HttpResponse response = runTask(HttpClient::instance().stream(request, handler));
    EXPECT_EQ(response.status, 404);
    EXPECT_FALSE(chunks);
}

TEST(HttpStream, ABodyThatStopsArrivingEndsAtTheInactivityLimitNotBefore)
{
    // The raw server sends 100 bytes of the 1000 that its header promises and nothing more. The
    // transfer can then end only through the 300 ms inactivity limit.
    RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(100, 'a'), false);
    HttpRequest request;
    request.url = server.url(QStringLiteral("/slow"));
    request.timeoutMs = 0;
    request.idleTimeoutMs = 300;
    QByteArray received;
    HttpStreamHandler handler;
    handler.onChunk = [&](const QByteArray &chunk) {
        received += chunk;
        return true;
    };
    const HttpResponse response = runTask(HttpClient::instance().stream(request, handler));
    // The status taken from the head survives the timeout. The 100 bytes that did arrive were
    // handed on, and the error text names the limit.
    EXPECT_TRUE(response.timedOut);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(received, QByteArray(100, 'a'));
    EXPECT_TRUE(response.errorString.contains(QStringLiteral("300 ms")));
}

TEST(HttpStream, SendStillCollectsTheBodyWithAnInactivityLimit)
{
    LocalHttpServer server;
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Reply::with(200, "{}"); });
    HttpRequest request;
    request.url = server.url(QStringLiteral("/"));
    request.idleTimeoutMs = 5000;
    const HttpResponse response = runTask(HttpClient::instance().send(request));
    EXPECT_EQ(response.body, QByteArray("{}"));
    // The response records the URL the request was sent to.
    EXPECT_EQ(response.url, request.url);
}
