/*
 * Drives LocalServerService, the LAN HTTP server of a till, over real sockets on 127.0.0.1. The
 * first fixture replaces its data access with a Backend of closures over in-memory products and
 * received sales. The second runs it over the real DatabaseService, LanConfig and credential
 * store. Requests go through HttpClient or as raw bytes on a QTcpSocket, so routing, the X-LAN-Key
 * check, CORS headers, byte-exact replies, keep-alive turns, body limits, chunked bodies, time
 * limits and the connection cap can all be seen. Several tests send a plain barcode lookup and a
 * form only QHttpServer reads, and require equal bytes back.
 */
#include "services/local_server_service.h"

#include "core/errors.h"
#include "core/log.h"
#include "fake_platform.h"
#include "free_port.h"
#include "platform/http_client.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "services/database_service.h"
#include "services/hardware_service.h"
#include "services/lan_config.h"
#include "services/shop_settings.h"
#include "test_env.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <QUuid>
#include <gtest/gtest.h>

namespace {
// The LAN key the backend hands the server; keyed routes answer only when X-LAN-Key carries
// exactly this text.
constexpr char kKey[] = "clave-secreta";

// The error a task raises, or none.
std::exception_ptr raisedBy(QCoro::Task<void> &&task)
{
    // Catching everything lets a test compare the error's text through errorText, whatever the
    // error's type.
    try {
        runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A sale as a client till posts it; it claims to be synced already.
QByteArray saleJson(const QString &id, qsizetype padTo = 0)
{
    // sincronizado is set true so the server's clearing of it on receipt can be seen. padTo
    // appends spaces, which keep the JSON valid, to reach an exact body size such as the 1 MiB of
    // the size test.
    Venta v{.id = id,
            .totalDolar = 10,
            .fechaVenta = DateTime::local(2024, 1, 2, 10),
            .sincronizado = true,
            .pagoEfectivoDolar = 10,
            .pagoMobileBs = 0,
            .vueltoBs = 0,
            .tasaBcvUsada = 36.5};
    QByteArray json = toJsonBytes(v.toJson());
    // Only pads upward: a padTo not above the JSON's length leaves it as it is.
    if (padTo > json.size())
        json += QByteArray(padTo - json.size(), ' ');
    return json;
}

// A reply read straight off the socket, so the status, header order, raw bytes and whether the
// server closed can be checked where HttpClient would hide them.
struct RawReply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool closed = false;
    QByteArray bytes; // the reply as it came, head and body
    QByteArray header(const QByteArray &name) const
    {
        // Case-insensitive, the first matching header wins, and a missing header gives an empty
        // array.
        for (const auto &[k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return {};
    }
};

// Sends raw bytes to 127.0.0.1:port and reads one reply (headers, then Content-Length bytes
// unless `head`).
RawReply rawRequest(quint16 port, const QByteArray &bytes, bool head = false)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    // A server that refuses at once may have answered and closed before the connect is seen.
    EXPECT_TRUE(
        waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState || socket.bytesAvailable(); }));
    // Writes only while connected, since a refused peer such as the 65th connection may find the
    // socket already closed with the reply waiting.
    if (socket.state() == QAbstractSocket::ConnectedState)
        socket.write(bytes);
    QByteArray data;
    RawReply reply;
    // False until the blank line has come and, unless head, Content-Length bytes after it. For
    // example, a head whose CR LF CR LF starts at offset 100 with Content-Length 41 needs 100 + 4
    // + 41 = 145 bytes.
    auto parsed = [&] {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const QList<QByteArray> lines = data.left(end).split('\n');
        // The status is the second blank-separated word of the first line, or 0 when there is
        // none.
        reply.status = lines.value(0).split(' ').value(1).toInt();
        reply.headers.clear();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Lines are split at LF and trimmed, which also strips each line's CR.
            const QByteArray l = lines[i].trimmed();
            const qsizetype c = l.indexOf(':');
            reply.headers.append({l.left(c).trimmed(), l.mid(c + 1).trimmed()});
        }
        // HEAD replies announce a Content-Length but send no body, so head makes the expected body
        // length zero.
        const qint64 length = head ? 0 : reply.header("Content-Length").toLongLong();
        if (data.size() - end - 4 < length)
            return false;
        reply.body = data.mid(end + 4, length);
        reply.bytes = data;
        return true;
    };
    // Stops at the first whole reply or when the server closes; if the close comes first, bytes
    // and body stay empty.
    waitUntil([&] {
        data += socket.readAll();
        return parsed() || socket.state() == QAbstractSocket::UnconnectedState;
    });
    // closed records whether the server had ended the connection when the wait stopped.
    reply.closed = socket.state() == QAbstractSocket::UnconnectedState;
    return reply;
}

class LocalServerTest : public AppDirTest {
protected:
    void SetUp() override
    {
        AppDirTest::SetUp();
        // A fresh free port per test, which the backend's port closure hands to the server at
        // start.
        _port = freePort();
        LocalServerService::Backend b;
        // The closures read the fixture's fields when they are called, so a test can change _port
        // or _key between starts and see which values a start took.
        b.port = [this]() -> QCoro::Task<int> { co_return _port; };
        b.key = [this]() -> QCoro::Task<QString> { co_return QString(_key); }; // a copy: co_return moves from an lvalue
        // Records every barcode that reaches the backend, with its text as the server passed it.
        b.productoByCodigo = [this](QString codigo) -> QCoro::Task<std::optional<Producto>> {
            _lookups.append(codigo);
            for (const Producto &p : _productos)
                if (p.codigoBarras == codigo)
                    co_return p;
            co_return std::nullopt;
        };
        b.allProductos = [this]() -> QCoro::Task<std::vector<Producto>> {
            co_return std::vector<Producto>(_productos.begin(), _productos.end());
        };
        // Keeps the sale as the server passes it, so tests see any change the server made, such as
        // sincronizado cleared.
        b.saveVenta = [this](Venta venta) -> QCoro::Task<void> {
            _received.append(venta);
            co_return;
        };
        // Counts notifications, one expected per stored sale.
        b.salesUpdated = [this] { ++_salesUpdates; };
        LocalServerService::instance().setBackendForTests(b);
    }
    void TearDown() override
    {
        // The server is stopped before its test backend and limits are cleared, so the next test
        // starts it with the defaults.
        runTask(LocalServerService::instance().stop());
        LocalServerService::instance().setBackendForTests(std::nullopt);
        LocalServerService::instance().setConnectionLimitsForTests(std::nullopt);
        AppDirTest::TearDown();
    }

    // Uses the port the server reports rather than _port, since a start while running keeps its
    // first port.
    HttpResponse send(QByteArray method, const QString &pathAndQuery, QList<QPair<QByteArray, QByteArray>> headers = {},
                      QByteArray body = {})
    {
        HttpRequest r;
        r.method = std::move(method);
        r.url =
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(LocalServerService::instance().port()).arg(pathAndQuery));
        r.headers = std::move(headers);
        r.body = std::move(body);
        r.timeoutMs = 5000;
        return runTask(HttpClient::instance().send(r));
    }

    int _port = 0;
    QString _key = kKey;
    QStringList _lookups;
    QList<Producto> _productos = {
        Producto{.id = "p1",
                 .codigoBarras = "7591",
                 .nombre = "Harina",
                 .precioDolar = 1.5,
                 .precioCompra = 1,
                 .stockLocal = 4},
        Producto{
            .id = "p2", .codigoBarras = "7592", .nombre = "Café", .precioDolar = 3, .precioCompra = 2, .stockLocal = 0},
    };
    QList<Venta> _received;
    int _salesUpdates = 0;
};

// Every reply, error replies included, must carry these three CORS headers.
void expectCors(const HttpResponse &r)
{
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(r.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    EXPECT_EQ(r.header("Access-Control-Allow-Headers"), "Content-Type, X-LAN-Key");
}

TEST_F(LocalServerTest, RoutesAnswerWithTheirStatusAndBody)
{
    runTask(LocalServerService::instance().start());
    const QByteArray key = kKey;
    const QByteArray sale = saleJson("v-1");
    QByteArray withoutDate = sale;
    withoutDate.replace("\"fecha_venta\"", "\"fecha\"");
    const QByteArray p1 = toJsonBytes(_productos[0].toJson());
    const QByteArray all = "[" + p1 + "," + toJsonBytes(_productos[1].toJson()) + "]";
    // An empty replyBody skips the body check. For 500 only the error prefix is checked, since the
    // rest quotes the parser's message.
    struct Case {
        const char *name;
        QByteArray method;
        QString path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int status;
        QByteArray replyBody;
    } cases[] = {
        {"health needs no key", "GET", "/health", {}, {}, 200, R"({"status":"online","server_ip":"0.0.0.0"})"},
        {"product found", "GET", "/api/productos?codigo=7591", {{"X-LAN-Key", key}}, {}, 200, p1},
        {"key header in lower case", "GET", "/api/productos?codigo=7591", {{"x-lan-key", key}}, {}, 200, p1},
        {"codigo missing",
         "GET",
         "/api/productos",
         {{"X-LAN-Key", key}},
         {},
         400,
         R"({"error":"Parámetro codigo requerido."})"},
        {"codigo empty",
         "GET",
         "/api/productos?codigo=",
         {{"X-LAN-Key", key}},
         {},
         400,
         R"({"error":"Parámetro codigo requerido."})"},
        {"leading blank is kept",
         "GET",
         "/api/productos?codigo=%207591",
         {{"X-LAN-Key", key}},
         {},
         404,
         R"({"error":"Producto no encontrado."})"},
        {"unknown barcode",
         "GET",
         "/api/productos?codigo=000",
         {{"X-LAN-Key", key}},
         {},
         404,
         R"({"error":"Producto no encontrado."})"},
        {"catalogue", "GET", "/api/productos/all", {{"X-LAN-Key", key}}, {}, 200, all},
        {"wrong key",
         "GET",
         "/api/productos/all",
         {{"X-LAN-Key", "otra"}},
         {},
         403,
         R"({"error":"Clave LAN incorrecta."})"},
        {"key in other case",
         "GET",
         "/api/productos/all",
         {{"X-LAN-Key", "CLAVE-SECRETA"}},
         {},
         403,
         R"({"error":"Clave LAN incorrecta."})"},
        {"key with a character more",
         "GET",
         "/api/productos/all",
         {{"X-LAN-Key", key + "x"}},
         {},
         403,
         R"({"error":"Clave LAN incorrecta."})"},
        {"no key header", "POST", "/api/ventas", {}, sale, 403, R"({"error":"Clave LAN incorrecta."})"},
        {"trailing slash", "GET", "/api/productos/", {{"X-LAN-Key", key}}, {}, 404, "Route not found"},
        {"options", "OPTIONS", "/api/ventas", {}, {}, 404, "Route not found"},
        {"GET on the sales path", "GET", "/api/ventas", {{"X-LAN-Key", key}}, {}, 404, "Route not found"},
        {"sale stored",
         "POST",
         "/api/ventas",
         {{"X-LAN-Key", key}, {"Content-Type", "application/json"}},
         sale,
         200,
         R"({"success":true,"id":"v-1"})"},
        {"malformed JSON", "POST", "/api/ventas", {{"X-LAN-Key", key}}, "{nope", 500, {}},
        {"JSON array", "POST", "/api/ventas", {{"X-LAN-Key", key}}, "[]", 500, {}},
        {"sale without date", "POST", "/api/ventas", {{"X-LAN-Key", key}}, withoutDate, 500, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResponse r = send(c.method, c.path, c.headers, c.body);
        EXPECT_EQ(r.status, c.status);
        if (!c.replyBody.isEmpty()) {
            EXPECT_EQ(r.body, c.replyBody);
        }
        if (c.status == 500) {
            EXPECT_TRUE(r.body.startsWith(R"({"error":"No se pudo guardar la venta: )")) << r.body.constData();
        }
        // Only the unknown-route reply is text/plain; every other reply, errors included, is
        // application/json.
        EXPECT_EQ(r.header("Content-Type"), c.replyBody == "Route not found" ? "text/plain" : "application/json");
        expectCors(r);
    }
    // Only the sale stored case reaches saveVenta. The post without a key gets 403, and the
    // malformed JSON, the array and the sale without a date give 500 without a stored sale.
    ASSERT_EQ(_received.size(), 1);
    EXPECT_EQ(_received[0].id, "v-1");
    EXPECT_FALSE(_received[0].sincronizado) << "a sale from a client till has not reached the cloud";
    EXPECT_EQ(_salesUpdates, 1);
    // The lookups reached the backend only for requests with a non-empty codigo and the right key.
    // %207591 arrives decoded with its leading blank, and the wrong-key and missing-codigo
    // requests never reach it.
    EXPECT_EQ(_lookups, QStringList({"7591", "7591", " 7591", "000"}));
}

TEST_F(LocalServerTest, WithoutAKeyOnlyTheHealthCheckAnswers)
{
    // With an empty key every keyed route answers 403, even to an empty X-LAN-Key, so an empty
    // header never matches an empty key and no lookup reaches the backend.
    _key.clear();
    runTask(LocalServerService::instance().start());
    EXPECT_EQ(send("GET", "/health").status, 200);
    EXPECT_EQ(send("GET", "/api/productos/all").status, 403);
    EXPECT_EQ(send("GET", "/api/productos/all", {{"X-LAN-Key", ""}}).status, 403);
    EXPECT_EQ(send("GET", "/api/productos?codigo=7591", {{"X-LAN-Key", ""}}).status, 403);
    EXPECT_TRUE(_lookups.isEmpty());
}

TEST_F(LocalServerTest, HeadIsAnsweredLikeGetWithoutABody)
{
    runTask(LocalServerService::instance().start());
    // One connection: the HEAD reply, then a GET reply; nothing may lie between the two.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), _port);
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    QByteArray data;
    auto readUntil = [&](const QByteArray &end) {
        return waitUntil([&] {
            data += socket.readAll();
            return data.endsWith(end);
        });
    };
    socket.write("HEAD /health HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(readUntil("\r\n\r\n"));
    // The GET reply must begin where the HEAD head ended; a stray body after the head would show
    // at the start of data.
    const QByteArray headReply = std::exchange(data, {});
    socket.write("GET /api/productos/all HTTP/1.1\r\nHost: x\r\nX-LAN-Key: " + QByteArray(kKey) + "\r\n\r\n");
    // The catalogue body is a JSON array, so its closing bracket marks the end of the GET reply.
    ASSERT_TRUE(readUntil("]"));
    EXPECT_TRUE(headReply.startsWith("HTTP/1.1 200 OK\r\n")) << headReply.constData();
    EXPECT_TRUE(headReply.contains("Content-Type: application/json\r\n"));
    EXPECT_TRUE(headReply.contains("Content-Length: 41\r\n"));
    EXPECT_TRUE(headReply.contains("Access-Control-Allow-Headers: Content-Type, X-LAN-Key\r\n"));
    EXPECT_TRUE(data.startsWith("HTTP/1.1 200 OK\r\n")) << data.constData();
}

// A reply goes out as one message written at once: the status line, the headers, the empty line
// and the body, byte for byte, and for HEAD the same head alone.
TEST_F(LocalServerTest, RepliesAreTheirHeadAndBodyByteForByte)
{
    runTask(LocalServerService::instance().start());
    // The exact head, headers in this order; Connection: close is there because each request asks
    // for it.
    const QByteArray head = "HTTP/1.1 200 OK\r\n"
                            "Content-Type: application/json\r\n"
                            "Content-Length: 41\r\n"
                            "Access-Control-Allow-Origin: *\r\n"
                            "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                            "Access-Control-Allow-Headers: Content-Type, X-LAN-Key\r\n"
                            "Connection: close\r\n\r\n";
    for (const char *method : {"GET", "HEAD"}) {
        SCOPED_TRACE(method);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), _port);
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(QByteArray(method) + " /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray data;
        // The server closes because the request asked it to, so waiting for the close means data
        // holds every byte sent.
        ASSERT_TRUE(waitUntil([&] {
            data += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }));
        // Picks up any bytes that arrived along with the close.
        data += socket.readAll();
        EXPECT_EQ(data, head + (QByteArray(method) == "GET" ? R"({"status":"online","server_ip":"0.0.0.0"})" : ""));
    }
}

// The barcode lookup in its plain forms is read by the server itself, every other form by
// QHttpServer; both must answer with the same bytes. Each pair differs only in the form (a
// percent-encoded query, a header QHttpServer alone reads), so their replies must be equal.
TEST_F(LocalServerTest, TheBarcodeLookupAnswersAlikeInEveryFormOfItsRequest)
{
    runTask(LocalServerService::instance().start());
    const QByteArray key = "X-LAN-Key: " + QByteArray(kKey) + "\r\n";
    const struct {
        const char *name;
        QByteArray plain;
        QByteArray other;
        int status;
    } cases[] = {
        {"found", "GET /api/productos?codigo=7591 HTTP/1.1\r\nHost: x\r\n" + key,
         "GET /api/productos?codigo=%37591 HTTP/1.1\r\nHost: x\r\n" + key, 200},
        {"found, the key in lower case",
         "GET /api/productos?codigo=7592 HTTP/1.1\r\nx-lan-key: " + QByteArray(kKey) + "\r\n",
         "GET /api/productos?codigo=7592 HTTP/1.1\r\nx-lan-key: " + QByteArray(kKey) + "\r\nX-Pad:  x \r\n", 200},
        {"head", "HEAD /api/productos?codigo=7591 HTTP/1.1\r\n" + key,
         "HEAD /api/productos?codigo=759%31 HTTP/1.1\r\n" + key, 200},
        {"asks to close", "GET /api/productos?codigo=7591 HTTP/1.1\r\nConnection: keep-alive, close\r\n" + key,
         "GET /api/productos?codigo=%37591 HTTP/1.1\r\nConnection: keep-alive, close\r\n" + key, 200},
        {"another parameter first", "GET /api/productos?a=1&codigo=7591 HTTP/1.1\r\n" + key,
         "GET /api/productos?a=%31&codigo=7591 HTTP/1.1\r\n" + key, 200},
        {"unknown", "GET /api/productos?codigo=000 HTTP/1.1\r\n" + key,
         "GET /api/productos?codigo=%30%30%30 HTTP/1.1\r\n" + key, 404},
        {"no codigo", "GET /api/productos?otro=7591 HTTP/1.1\r\n" + key,
         "GET /api/productos?otro=%37591 HTTP/1.1\r\n" + key, 400},
        {"empty query", "GET /api/productos? HTTP/1.1\r\n" + key, "GET /api/productos HTTP/1.1\r\n" + key, 400},
        {"wrong key", "GET /api/productos?codigo=7591 HTTP/1.1\r\nX-LAN-Key: otra\r\n",
         "GET /api/productos?codigo=%37591 HTTP/1.1\r\nX-LAN-Key: otra\r\n", 403},
        {"no key", "GET /api/productos?codigo=7591 HTTP/1.1\r\nHost: x\r\n",
         "GET /api/productos?codigo=%37591 HTTP/1.1\r\nHost: x\r\n", 403},
    };
    // Each case stops after its last header line, so the added CR LF ends the head; HEAD requests
    // are read without a body.
    auto exchange = [&](const QByteArray &request) {
        return rawRequest(_port, request + "\r\n", request.startsWith("HEAD")).bytes;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray plain = exchange(c.plain);
        EXPECT_TRUE(plain.startsWith("HTTP/1.1 " + QByteArray::number(c.status) + " ")) << plain.constData();
        // The two forms must give the same reply byte for byte: status line, headers and body.
        EXPECT_EQ(plain, exchange(c.other));
    }
}

// A NUL in a header name was taken for a token character (strchr finds the string's end), so the
// server answered such a lookup itself while QHttpServer reads the request otherwise: the lookup
// must go to QHttpServer and get its answer, the one it gives the same request with the barcode
// percent-encoded.
TEST_F(LocalServerTest, ANulInAHeaderNameLeavesTheLookupToQHttpServer)
{
    runTask(LocalServerService::instance().start());
    const QByteArray key = "X-LAN-Key: " + QByteArray(kKey) + "\r\n\r\n";
    static constexpr char kNulLine[] = "Hos\0: 127.0.0.1\r\n";
    const QByteArray nul(kNulLine, sizeof kNulLine - 1);
    const QByteArray plain = "GET /api/productos?codigo=7591 HTTP/1.1\r\n" + nul + key;
    const QByteArray encoded = "GET /api/productos?codigo=%37591 HTTP/1.1\r\n" + nul + key;
    // The percent-encoded form only QHttpServer reads gives the reference reply, and the form with
    // the NUL must equal it, here a 403.
    const QByteArray reply = rawRequest(_port, plain).bytes;
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 403 ")) << reply.constData();
    EXPECT_EQ(reply, rawRequest(_port, encoded).bytes);
}

// Plain barcode lookups, read by the server itself, and requests QHttpServer reads take turns on
// one kept-alive connection: each must get its own reply, in order.
TEST_F(LocalServerTest, BarcodeLookupsAndOtherRequestsShareAConnection)
{
    runTask(LocalServerService::instance().start());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), _port);
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    const QByteArray key = "X-LAN-Key: " + QByteArray(kKey) + "\r\n\r\n";
    const QByteArray p1 = toJsonBytes(_productos[0].toJson());
    const QByteArray p2 = toJsonBytes(_productos[1].toJson());
    const struct {
        QByteArray request;
        QByteArray body;
    } steps[] = {
        {"GET /api/productos?codigo=7591 HTTP/1.1\r\n" + key, p1},
        {"GET /health HTTP/1.1\r\n\r\n", R"({"status":"online","server_ip":"0.0.0.0"})"},
        {"GET /api/productos?codigo=7592 HTTP/1.1\r\n" + key, p2},
        {"GET /api/productos?codigo=759%32 HTTP/1.1\r\n" + key, p2},
        {"GET /api/productos?codigo=7591 HTTP/1.1\r\n" + key, p1},
        {"POST /api/ventas HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", R"({"error":"Clave LAN incorrecta."})"},
        {"GET /api/productos?codigo=7592 HTTP/1.1\r\n" + key, p2},
        {"GET /api/productos/all HTTP/1.1\r\n" + key, "[" + p1 + "," + p2 + "]"},
        {"GET /api/productos?codigo=7591 HTTP/1.1\r\n" + key, p1},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.request.constData());
        socket.write(step.request);
        QByteArray data;
        ASSERT_TRUE(waitUntil([&] {
            data += socket.readAll();
            // Stops once the expected body has arrived, or past 4096 bytes, so that replies
            // running past it are still reported by the checks below.
            return data.endsWith(step.body) || data.size() > 4096;
        }));
        EXPECT_TRUE(data.startsWith("HTTP/1.1 ")) << data.constData();
        // Exactly one status line per step: a doubled reply or one left over from an earlier step
        // would make two.
        EXPECT_EQ(data.count("HTTP/1.1 "), 1) << data.constData();
    }
}

TEST_F(LocalServerTest, OversizeBodiesAreRefusedBeforeTheyAreRead)
{
    runTask(LocalServerService::instance().start());
    // 1 MiB, 1,048,576 bytes, is the body bound: a sale padded to exactly that is stored, while
    // one byte more gets 413.
    const qint64 limit = 1024 * 1024;
    const QByteArray fits = saleJson("v-big", limit);
    auto post = [&](const QByteArray &body, qint64 declared, const QByteArray &extra = {}) {
        return rawRequest(_port, "POST /api/ventas HTTP/1.1\r\nHost: x\r\nX-LAN-Key: " + QByteArray(kKey) +
                                     "\r\nContent-Length: " + QByteArray::number(declared) + "\r\n" + extra + "\r\n" +
                                     body);
    };
    // A declared length far over the bound is refused on the header alone, though only one body
    // byte follows. A head of over 70 KiB with no blank line gets 431.
    struct Case {
        const char *name;
        QByteArray body;
        qint64 declared;
        QByteArray extra;
        int status;
    } cases[] = {
        {"exactly 1 MiB", fits, limit, {}, 200},
        {"one byte over", fits + ' ', limit + 1, {}, 413},
        {"declared far over, little sent", "{", 50 * limit, {}, 413},
        {"headers without end", QByteArray(), 0, "X-Pad: " + QByteArray(70 * 1024, 'a') + "\r\n", 431},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RawReply r = post(c.body, c.declared, c.extra);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    }
    {
        // On a kept-alive connection the guard follows each request in turn.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), _port);
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        QByteArray data;
        socket.write("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        ASSERT_TRUE(waitUntil([&] { return (data += socket.readAll()).endsWith("}"); }));
        data.clear();
        // 2,000,000 is above 1,048,576, so this second request on the connection is refused with
        // 413 even though the first was served.
        socket.write("POST /api/ventas HTTP/1.1\r\nHost: x\r\nX-LAN-Key: " + QByteArray(kKey) +
                     "\r\nContent-Length: 2000000\r\n\r\n{");
        ASSERT_TRUE(waitUntil([&] { return (data += socket.readAll()).endsWith("}"); }));
        EXPECT_TRUE(data.startsWith("HTTP/1.1 413 ")) << data.constData();
    }
    // Of all these posts only the one of exactly 1 MiB was stored.
    ASSERT_EQ(_received.size(), 1);
    EXPECT_EQ(_received[0].id, "v-big");
    // The server goes on serving.
    EXPECT_EQ(send("GET", "/health").status, 200);
}

// Chunked sale posts were refused with 411; the server stores any sale it can read, within the
// same 1 MiB bound, counted as the chunks arrive.
TEST_F(LocalServerTest, ChunkedSalesAreStoredWithinTheSameBound)
{
    runTask(LocalServerService::instance().start());
    // A chunk is its size in hex, an optional extension, CR LF, the bytes and CR LF. For example,
    // the first 7 bytes of a sale give 7, CR LF, those bytes, CR LF.
    auto chunk = [](const QByteArray &bytes, const QByteArray &extension = {}) {
        return QByteArray::number(bytes.size(), 16) + extension + "\r\n" + bytes + "\r\n";
    };
    const QByteArray head = "POST /api/ventas HTTP/1.1\r\nHost: x\r\nX-LAN-Key: " + QByteArray(kKey) + "\r\n";
    const QByteArray chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    const QByteArray first = saleJson("v-c1");
    const QByteArray second = saleJson("v-c2");
    // Two chunks of 600 KiB come to 1,228,800 bytes, over the 1,048,576 bound though each fits
    // alone, so the bound is counted across chunks.
    const QByteArray half(600 * 1024, ' ');
    struct Case {
        const char *name;
        QByteArray request;
        int status;
    } cases[] = {
        {"in pieces", chunked + chunk(first.left(7)) + chunk(first.mid(7)) + "0\r\n\r\n", 200},
        {"with an extension and a trailer", chunked + chunk(second, ";n=1") + "0\r\nX-Fin: 1\r\n\r\n", 200},
        {"over 1 MiB in all", chunked + chunk(half) + chunk(half) + "0\r\n\r\n", 413},
        {"a size that is no number", chunked + "zz\r\n{}\r\n0\r\n\r\n", 400},
        {"a size past any bound", chunked + "1000000000\r\n{", 400},
        {"a length as well",
         head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(first) + "0\r\n\r\n", 400},
        {"another coding", head + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 411},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rawRequest(_port, c.request).status, c.status);
    }
    // Only the two well-formed chunked sales were stored; the cases refused with 413, 400 or 411
    // stored nothing.
    ASSERT_EQ(_received.size(), 2);
    EXPECT_EQ(_received[0].id, "v-c1");
    EXPECT_EQ(_received[1].id, "v-c2");
}

// The server never let a connection go: idle peers and slow senders (a byte now and then, so
// never idle) held the till's descriptors and memory for good.
TEST_F(LocalServerTest, ConnectionsThatOverstayATimeLimitAreClosed)
{
    // An hour is far past the wait below, so only the limit a case makes short can close its
    // connection.
    constexpr int kLong = 3600 * 1000;
    constexpr int kShort = 100;
    const QByteArray post = "POST /api/ventas HTTP/1.1\r\nHost: x\r\nX-LAN-Key: " + QByteArray(kKey) + "\r\n";
    // Each case makes one limit 100 ms. The first field bounds receiving a head, which also covers
    // sending nothing and sending blank lines after a reply. The second bounds idling after a
    // reply. The third bounds receiving a body, plain or chunked.
    struct Case {
        const char *name;
        LanConnectionLimits limits;
        QByteArray start;
        QByteArray trickle; // sent again and again while the test waits for the close
        bool replyFirst = false;
    } cases[] = {
        {"nothing sent", {kShort, kLong, kLong}, {}, {}},
        {"a head sent a byte at a time", {kShort, kLong, kLong}, "GET /health HTTP/1.1\r\nX-Pad: ", "a"},
        {"blank lines after a reply, one at a time",
         {kShort, kLong, kLong},
         "GET /health HTTP/1.1\r\nHost: x\r\n\r\n",
         "\r\n",
         true},
        {"a body sent a byte at a time", {kLong, kLong, kShort}, post + "Content-Length: 100000\r\n\r\n", " "},
        {"chunks sent a byte at a time",
         {kLong, kLong, kShort},
         post + "Transfer-Encoding: chunked\r\n\r\n100000\r\n",
         " "},
        {"idle after a reply", {kLong, kShort, kLong}, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The limits are set while the server is stopped, and it is started again for each case.
        runTask(LocalServerService::instance().stop());
        LocalServerService::instance().setConnectionLimitsForTests(c.limits);
        runTask(LocalServerService::instance().start());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), _port);
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(c.start);
        // For cases that start after a reply, the reply's closing brace is awaited first, so the
        // limit under test runs from there.
        if (c.replyFirst) {
            QByteArray data;
            ASSERT_TRUE(waitUntil([&] { return (data += socket.readAll()).endsWith("}"); }));
        }
        // Trickled bytes go out on every check, so the peer is never idle and only a time limit
        // can close it; the wait is given 20000 as its bound.
        EXPECT_TRUE(waitUntil(
            [&] {
                if (!c.trickle.isEmpty() && socket.state() == QAbstractSocket::ConnectedState)
                    socket.write(c.trickle);
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            20000));
    }
}

// 3,000 idle connections stayed open at once; now a 65th is answered 503 and closed at once, and
// a place that frees up is taken again.
TEST_F(LocalServerTest, BeyondSixtyFourOpenConnectionsANewOneIsRefusedAtOnce)
{
    runTask(LocalServerService::instance().start());
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // 64 peers, each with one answered request and then kept open, fill every place.
    for (int i = 0; i < 64; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress(QHostAddress::LocalHost), _port);
        ASSERT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
        socket->write("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray data;
        ASSERT_TRUE(waitUntil([&] { return (data += socket->readAll()).endsWith("}"); })) << i;
        held.push_back(std::move(socket));
    }
    // The 65th is answered 503, still with CORS headers and Connection: close.
    const RawReply refused = rawRequest(_port, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(refused.header("Connection"), "close");

    held.back()->disconnectFromHost();
    // One peer leaves; retrying until a 200 allows time for the server to see the close and free
    // its place.
    EXPECT_TRUE(waitUntil([&] { return rawRequest(_port, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n").status == 200; }));
}

// "Connection: close" was not honoured: the connection stayed open after the reply.
TEST_F(LocalServerTest, ARequestThatAsksToCloseIsAnsweredAndItsConnectionClosed)
{
    runTask(LocalServerService::instance().start());
    // Connection: close is honoured on a matched route and on the unknown route alike.
    for (const char *path : {"/health", "/no/such/route"}) {
        SCOPED_TRACE(path);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), _port);
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write("GET " + QByteArray(path) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray data;
        EXPECT_TRUE(waitUntil([&] {
            data += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }));
        data += socket.readAll();
        EXPECT_TRUE(data.contains("\r\nConnection: close\r\n")) << data.constData();
        EXPECT_TRUE(data.endsWith("}") || data.endsWith("Route not found")) << data.constData();
    }
}

TEST_F(LocalServerTest, StartWhileRunningKeepsThePortAndKeyItStartedWith)
{
    runTask(LocalServerService::instance().start());
    const int first = _port;
    _port = freePort();
    _key = "nueva";
    {
        Log::Capture log;
        // A second start only logs that the server is already running on its first port; the new
        // _port and _key are not read.
        runTask(LocalServerService::instance().start());
        EXPECT_EQ(log.lines(),
                  QStringList({QStringLiteral("[LAN-Server] Ya está en ejecución en 0.0.0.0:%1").arg(first)}));
    }
    EXPECT_EQ(LocalServerService::instance().port(), first);
    EXPECT_EQ(send("GET", "/api/productos/all", {{"X-LAN-Key", kKey}}).status, 200);

    Log::Capture log;
    // Only stop followed by start reads the backend again, so the old key then gets 403 and the
    // new one 200.
    runTask(LocalServerService::instance().stop());
    runTask(LocalServerService::instance().start());
    EXPECT_EQ(LocalServerService::instance().port(), _port);
    EXPECT_EQ(send("GET", "/api/productos/all", {{"X-LAN-Key", kKey}}).status, 403);
    EXPECT_EQ(send("GET", "/api/productos/all", {{"X-LAN-Key", "nueva"}}).status, 200);
    EXPECT_EQ(log.lines(), QStringList({"[LAN-Server] 🔴 Servidor detenido.",
                                        QStringLiteral("[LAN-Server] ✅ Servidor levantado en 0.0.0.0:%1").arg(_port)}));
}

TEST_F(LocalServerTest, APortThatCannotBeUsedRaisesAndKeepsNothing)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress(QHostAddress::AnyIPv4), 0));
    // Ports outside 1 to 65535 fail the service's own check; 65536 + 8080 shows as 73616 in the
    // text. A port held by holder fails with the socket's error. No case logs a line or leaves the
    // server running.
    struct Case {
        const char *name;
        int port;
        QString text;
    } cases[] = {
        {"zero", 0, "Invalid argument(s): Puerto fuera de rango (1-65535): 0"},
        {"above 16 bits", 65536 + 8080, "Invalid argument(s): Puerto fuera de rango (1-65535): 73616"},
        {"negative", -1, "Invalid argument(s): Puerto fuera de rango (1-65535): -1"},
        {"in use", holder.serverPort(), "The bound address is already in use"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        _port = c.port;
        Log::Capture log;
        const std::exception_ptr raised = raisedBy(LocalServerService::instance().start());
        ASSERT_TRUE(raised);
        EXPECT_EQ(errorText(raised), c.text);
        EXPECT_FALSE(LocalServerService::instance().isRunning());
        EXPECT_TRUE(log.lines().isEmpty());
    }
    // After those failures, a usable port still starts the server.
    _port = freePort();
    runTask(LocalServerService::instance().start());
    EXPECT_TRUE(LocalServerService::instance().isRunning());
}
} // namespace

namespace {
// The server over the real database service, LAN settings and credential store (scripts/test
// runs a Secret Service).
class LanServerOverDatabaseTest : public AppDirTest {
protected:
    void SetUp() override
    {
        AppDirTest::SetUp();
        // A stored fingerprint, which HardwareService returns without running a tool; the fakes
        // are wired with no answers scripted.
        PreferenceStore::instance().setString("hw_fingerprint", "test-machine");
        HardwareService::instance().resetForTests();
        HardwareService::instance().setPlatformForTests(&_runner, &_machine);
        DatabaseService::instance().resetForTests();
        runTask(DatabaseService::instance().init(QStringLiteral("tienda")));
        _entry = "test_lan_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        LanConfig::setSecretEntryForTests(_entry);
        // Secret and port go through LanConfig, so the started server takes them from the real
        // settings, with no test backend.
        runTask(LanConfig::setLanSecret(kKey));
        runTask(LanConfig::setServerPort(freePort()));
        runTask(LocalServerService::instance().start());
    }
    void TearDown() override
    {
        runTask(LocalServerService::instance().stop());
        // Setting the secret empty removes the credential entry made for this test.
        runTask(LanConfig::setLanSecret({}));
        LanConfig::setSecretEntryForTests({});
        // Delivers events still queued before the database is reset.
        QCoreApplication::sendPostedEvents();
        DatabaseService::instance().resetForTests();
        HardwareService::instance().setPlatformForTests(nullptr, nullptr);
        HardwareService::instance().resetForTests();
        AppDirTest::TearDown();
    }
    HttpResponse send(QByteArray method, const QString &path, QByteArray body = {},
                      QByteArray contentType = "application/json")
    {
        HttpRequest r;
        r.method = std::move(method);
        r.url = QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(LocalServerService::instance().port()).arg(path));
        r.headers = {{"X-LAN-Key", kKey}, {"Content-Type", contentType}};
        r.body = std::move(body);
        r.timeoutMs = 5000;
        return runTask(HttpClient::instance().send(r));
    }

    FakeProcessRunner _runner;
    FakeMachineInfo _machine;
    QString _entry;
};

TEST_F(LanServerOverDatabaseTest, ServesTheCatalogueAndStoresReceivedSalesUnsyncedWithoutTouchingStock)
{
    Producto harina = Producto{
        .id = "p1", .codigoBarras = "7591", .nombre = "Harina", .precioDolar = 1.5, .precioCompra = 1, .stockLocal = 4};
    runTask(DatabaseService::instance().saveProducto(harina));
    const HttpResponse found = send("GET", "/api/productos?codigo=7591");
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.body, toJsonBytes(harina.toJson()));
    EXPECT_EQ(send("GET", "/api/productos/all").body, "[" + toJsonBytes(harina.toJson()) + "]");

    // Read before the posts: each stored sale must raise the counter by one, two in all.
    const int updates = DatabaseService::salesUpdateNotifier.value();
    Venta venta{.id = "v-1",
                .totalDolar = 10,
                .fechaVenta = DateTime::local(2024, 1, 2, 10),
                .sincronizado = true,
                .pagoEfectivoDolar = 10,
                .pagoMobileBs = 0,
                .vueltoBs = 0,
                .tasaBcvUsada = 36.5,
                .buyerName = QStringLiteral("Peña"),
                .itemsJson = QStringLiteral(R"([{"codigoBarras":"7591","cantidad":2}])")};
    EXPECT_EQ(send("POST", "/api/ventas", toJsonBytes(venta.toJson())).status, 200);
    venta.totalDolar = 12;
    // The same sale again, its text in the charset the request names: it replaces the first.
    const QByteArray latin1 = QString::fromUtf8(toJsonBytes(venta.toJson())).toLatin1();
    const HttpResponse again = send("POST", "/api/ventas", latin1, "application/json; charset=ISO-8859-1");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, R"({"success":true,"id":"v-1"})");

    const std::vector<Venta> stored = runTask(DatabaseService::instance().getAllVentas());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].totalDolar, 12);
    EXPECT_EQ(stored[0].buyerName, QStringLiteral("Peña"));
    // The posted sale said sincronizado true, yet it is stored unsynced.
    EXPECT_FALSE(stored[0].sincronizado);
    EXPECT_EQ(DatabaseService::salesUpdateNotifier.value(), updates + 2);
    // The sale's items name two of barcode 7591, yet the stock stays at 4.
    EXPECT_EQ(runTask(DatabaseService::instance().getProductoByCodigoBarras("7591"))->stockLocal, 4);
}
// With its counter lost (here: never stored), a server till started its own numbers at 1 again,
// below the invoices its LAN clients had sent it: the next number is above those too.
TEST_F(LanServerOverDatabaseTest, ASaleReceivedOverTheLanCountsForALostCounter)
{
    Venta venta{.id = "v-lan",
                .totalDolar = 10,
                .fechaVenta = DateTime::local(2024, 1, 2, 10),
                .pagoEfectivoDolar = 10,
                .pagoMobileBs = 0,
                .vueltoBs = 0,
                .tasaBcvUsada = 36.5,
                .nroFactura = 900,
                .itemsJson = QStringLiteral("[]")};
    ASSERT_EQ(send("POST", "/api/ventas", toJsonBytes(venta.toJson())).status, 200);
    // nroFactura 900 lifts the lost counter: the initial control number reads 901, and the next
    // number taken is 901.
    EXPECT_EQ(ShopSettings::fiscalControlInicial(), 901);
    EXPECT_EQ(ShopSettings::takeInvoiceNumber(), 901);
}

// Text outside the Basic Multilingual Plane (emoji, musical symbols) went out as "??" in every
// reply: the writer converted each UTF-16 unit on its own.
TEST_F(LanServerOverDatabaseTest, TextOutsideTheBasicPlaneSurvivesRepliesAndPostedSales)
{
    const QString pizza = QStringLiteral("Pizza 🍕");
    Producto p = Producto{.id = "p1",
                          .codigoBarras = "7591",
                          .nombre = pizza,
                          .precioDolar = 1.5,
                          .precioCompra = 1,
                          .stockLocal = 4,
                          .categoria = QStringLiteral("𝄞 Música")};
    runTask(DatabaseService::instance().saveProducto(p));
    // Both the name and the category hold characters outside the Basic Multilingual Plane and must
    // come back unchanged.
    const QJsonObject found = QJsonDocument::fromJson(send("GET", "/api/productos?codigo=7591").body).object();
    EXPECT_EQ(found.value("nombre").toString(), pizza);
    EXPECT_EQ(found.value("categoria").toString(), QStringLiteral("𝄞 Música"));
    const QJsonArray all = QJsonDocument::fromJson(send("GET", "/api/productos/all").body).array();
    EXPECT_EQ(all.at(0).toObject().value("nombre").toString(), pizza);

    // Posted both as UTF-8 and as JSON escapes of the surrogate pair.
    const QByteArray sale =
        QStringLiteral(R"({"id":"venta-🍕","total_dolar":10,"fecha_venta":"2024-01-02T10:00:00.000",)"
                       R"("sincronizado":false,"pago_efectivo_dolar":10,"pago_mobile_bs":0,)"
                       R"("vuelto_bs":0,"tasa_bcv_usada":36.5,"buyer_name":"Pizza \ud83c\udf55",)"
                       R"("items_json":"[{\"nombre\":\"Pizza 🍕\",\"cantidad\":1}]"})")
            .toUtf8();
    const HttpResponse stored = send("POST", "/api/ventas", sale);
    EXPECT_EQ(stored.status, 200);
    // The id in the reply must be the UTF-8 of the id as posted, emoji included.
    EXPECT_EQ(stored.body, QStringLiteral(R"({"success":true,"id":"venta-🍕"})").toUtf8());
    const std::vector<Venta> ventas = runTask(DatabaseService::instance().getAllVentas());
    ASSERT_EQ(ventas.size(), 1u);
    EXPECT_EQ(ventas[0].id, QStringLiteral("venta-🍕"));
    // The escaped surrogate pair in buyer_name must come back as the same text as the UTF-8 name.
    EXPECT_EQ(ventas[0].buyerName, pizza);
    EXPECT_EQ(ventas[0].itemsJson, QStringLiteral(R"([{"nombre":"Pizza 🍕","cantidad":1}])"));

    // An error text that quotes the peer's text keeps it too.
    QByteArray badDate = sale;
    // A date the server cannot read gives 500, and its error text ends with the peer's text
    // unchanged.
    badDate.replace("2024-01-02T10:00:00.000", QStringLiteral("ayer 🍕").toUtf8());
    const HttpResponse refused = send("POST", "/api/ventas", badDate);
    EXPECT_EQ(refused.status, 500);
    EXPECT_TRUE(
        QJsonDocument::fromJson(refused.body).object().value("error").toString().endsWith(QStringLiteral("ayer 🍕")))
        << refused.body.constData();
}

// A barcode reply comes from the kept catalogue; another connection's product write must show
// in the very next one, lookup after lookup.
TEST_F(LanServerOverDatabaseTest, AnotherConnectionsWriteShowsInTheNextBarcodeReply)
{
    DatabaseService &db = DatabaseService::instance();
    Producto harina = Producto{
        .id = "p1", .codigoBarras = "7591", .nombre = "Harina", .precioDolar = 1.5, .precioCompra = 1, .stockLocal = 4};
    runTask(db.saveProducto(harina));
    send("GET", "/api/productos/all"); // keeps the catalogue
    // A second ObjectStore on the same folder and name, so its writes do not go through
    // DatabaseService.
    auto other = ObjectStore::open(db.store().folder(), db.store().name());
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Two lookups before each write must give the old price; the lookup right after the write
        // must give the new one.
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(send("GET", "/api/productos?codigo=7591").body, toJsonBytes(harina.toJson()));
        harina.precioDolar += 1;
        other->productos().put(harina);
        EXPECT_EQ(send("GET", "/api/productos?codigo=7591").body, toJsonBytes(harina.toJson()));
    }
}

// The catalogue reply is kept between requests; any change to the products must show in the
// next one, whichever road it took.
TEST_F(LanServerOverDatabaseTest, TheKeptCatalogueFollowsEveryChangeToTheProducts)
{
    DatabaseService &db = DatabaseService::instance();
    // The expected body is built from getAllProductos: the products' JSON in that order,
    // comma-separated inside brackets.
    auto catalogue = [&] {
        QByteArray body = "[";
        for (const Producto &p : runTask(db.getAllProductos()))
            body += (body.size() > 1 ? "," : "") + toJsonBytes(p.toJson());
        return body + "]";
    };
    auto product = [](const char *id, const char *codigo, int64_t stock) {
        return Producto{
            .id = id, .codigoBarras = codigo, .nombre = "P", .precioDolar = 1, .precioCompra = 1, .stockLocal = stock};
    };
    Producto harina = product("p1", "7591", 4);
    runTask(db.saveProducto(harina));
    Producto arroz = product("p2", "7592", 9);
    runTask(db.saveProducto(arroz));
    const struct {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"a sale lowers a stock",
         [&] {
             Venta v{.id = "v1",
                     .totalDolar = 1,
                     .fechaVenta = DateTime::now(),
                     .pagoEfectivoDolar = 1,
                     .pagoMobileBs = 0,
                     .vueltoBs = 0,
                     .tasaBcvUsada = 36};
             // A sale naming p1 with 3, which the case expects to lower that product's stock.
             runTask(db.processVenta(v, {{"p1", 3}}, std::nullopt));
         }},
        {"a product is saved",
         [&] {
             harina.precioDolar = 2.25;
             runTask(db.saveProducto(harina));
         }},
        {"a product is deleted", [&] { runTask(db.deleteProducto(*arroz.localId)); }},
        {"another connection writes",
         [&] {
             auto other = ObjectStore::open(db.store().folder(), db.store().name());
             Producto queso = product("p3", "7593", 1);
             other->productos().put(queso);
         }},
        {"the store is cleared", [&] { runTask(db.clearDatabase()); }},
        {"another tenant opens",
         [&] {
             {
                 // The second tenant's store is written in its own scope, which ends before init
                 // switches the service to t2.
                 auto other = ObjectStore::open(DatabaseService::tenantFolder("t2"), "t2");
                 Producto leche = product("p4", "7594", 2);
                 other->productos().put(leche);
             }
             runTask(db.init(QStringLiteral("t2")));
         }},
    };
    // Three identical replies before any change show the kept catalogue answers steadily.
    for (int again = 0; again < 3; ++again)
        EXPECT_EQ(send("GET", "/api/productos/all").body, catalogue());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = send("GET", "/api/productos/all").body;
        c.change();
        const QByteArray after = send("GET", "/api/productos/all").body;
        // Each change must alter the reply and match a fresh read, and the next two replies must
        // repeat it.
        EXPECT_NE(after, before);
        EXPECT_EQ(after, catalogue());
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(send("GET", "/api/productos/all").body, after);
    }
}
} // namespace
