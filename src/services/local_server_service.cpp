/*
 * Runs the till's LAN HTTP server: start reads the port and key from the backend, registers routes
 * on a QHttpServer and binds it to a LanHttpListener that guards each connection and hands plain
 * barcode lookups to a shortcut. Both paths build a Request and go through serve, which awaits the
 * route's handler, turns a thrown error into a 500, adds the CORS headers through wrap and writes
 * the whole reply on the socket itself. Handlers are built from a Backend, which draws on the
 * database and LAN settings unless tests set one, and guarded routes check X-LAN-Key against the
 * key read at start. The service is a single instance, and stop deletes the server.
 */
#include "services/local_server_service.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/log.h"
#include "services/database_service.h"
#include "services/lan_config.h"
#include "services/lan_http_framing.h"
#include "services/lan_http_listener.h"
#include "services/lan_http_shortcut.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QStringDecoder>
#include <QTcpSocket>

namespace {
// Used only in logs and the health reply; the listener itself binds to QHostAddress::AnyIPv4.
const QString kListenAddress = QStringLiteral("0.0.0.0");

const QList<QPair<QByteArray, QByteArray>> &corsHeaders()
{
    // The same list is handed to the listener as its extra headers, so its refusals carry CORS
    // headers as well.
    static const QList<QPair<QByteArray, QByteArray>> headers = {
        {"Access-Control-Allow-Origin", "*"},
        {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
        {"Access-Control-Allow-Headers", "Content-Type, X-LAN-Key"},
    };
    return headers;
}

LocalServerService::Reply jsonReply(int status, const OrderedJson &body)
{
    LocalServerService::Reply reply;
    reply.status = status;
    reply.body = toJsonBytes(body);
    return reply;
}

LocalServerService::Reply errorReply(int status, const QString &message)
{
    return jsonReply(status, OrderedJson::object({{"error", message}}));
}

// Equal bytes, in time that depends only on the length of `expected`.
bool sameKey(const QByteArray &given, const QByteArray &expected)
{
    // A length mismatch sets diff up front; the loop still runs expected.size() times, reading 0
    // past the end of given, and ORs in each byte pair's XOR. Example: "abc" against "abd" ORs in
    // 'c'^'d' = 7, so the result is false.
    unsigned diff = given.size() == expected.size() ? 0u : 1u;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const char g = i < given.size() ? given[i] : 0;
        diff |= static_cast<unsigned char>(g ^ expected[i]);
    }
    return diff == 0;
}

// The body as text in the charset its Content-Type names; UTF-8 when none or an unknown one.
QString decodeBody(const LocalServerService::Request &request)
{
    QByteArray charset;
    // The last charset parameter wins, and surrounding quotes are dropped, so "text/plain;
    // charset=\"latin1\"" yields latin1.
    for (const QByteArray &part : request.header("Content-Type").split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        // A name QStringDecoder does not know gives an invalid decoder, and the code falls back to
        // UTF-8 below.
        if (decoder.isValid())
            return decoder.decode(request.body);
    }
    return QString::fromUtf8(request.body);
}

// Writes `reply` on the connection in one write, unless the connection went away while the
// handler ran; closes the connection after it when the request asked for that.
void writeReply(const QPointer<QTcpSocket> &socket, bool head, const LocalServerService::Reply &reply,
                bool closeConnection)
{
    // The QPointer is null once the socket has been deleted while the handler awaited.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(
        LanHttpFraming::reply(reply.status, reply.contentType, reply.body, reply.headers, closeConnection, !head));
    if (closeConnection)
        socket->disconnectFromHost(); // after what is written has gone out
}

LocalServerService::Request copyRequest(const QHttpServerRequest &request)
{
    LocalServerService::Request r;
    // Everything the handler reads is copied here, so serve holds its own Request instead of the
    // reference passed to the route callback.
    r.head = request.method() == QHttpServerRequest::Method::Head;
    r.query = request.query();
    r.headers = request.headers();
    r.body = request.body();
    r.closeConnection = LanHttpShortcut::asksToClose(r.headers);
    return r;
}

// Runs a handler and answers on its connection with its reply. QHttpServer's responder only
// writes to the socket (piece by piece), so the reply is written to the socket itself.
QCoro::Task<void> serve(LocalServerService::Handler handler, LocalServerService::Request request,
                        QPointer<QTcpSocket> socket,
                        std::function<LocalServerService::Reply(LocalServerService::Reply)> wrap)
{
    // Both flags are read before the request is moved into the handler.
    const bool head = request.head;
    const bool closeConnection = request.closeConnection;
    LocalServerService::Reply reply;
    try {
        // Any exception becomes a 500, so a failing handler still answers its connection.
        reply = co_await handler(std::move(request));
    } catch (...) {
        Log::line(QStringLiteral("[LAN-Server] Error interno: ") + Log::sanitized(errorText(std::current_exception())));
        reply = errorReply(500, QStringLiteral("Error interno del servidor."));
    }
    // wrap appends the CORS headers after the handler's own headers.
    writeReply(socket, head, wrap(std::move(reply)), closeConnection);
}
} // namespace

// Returns the first header whose name matches without case, or an empty array when none does.
QByteArray LocalServerService::Request::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

LocalServerService &LocalServerService::instance()
{
    static LocalServerService service;
    return service;
}

LocalServerService::LocalServerService() = default;
LocalServerService::~LocalServerService() = default;

void LocalServerService::setBackendForTests(std::optional<Backend> backend) { _testBackend = std::move(backend); }

void LocalServerService::setConnectionLimitsForTests(std::optional<LanConnectionLimits> limits)
{
    // nullopt restores the defaults. Limits reach a listener only when start creates one, so a
    // change applies from the next start.
    _limits = limits.value_or(LanConnectionLimits{});
}

LocalServerService::Backend LocalServerService::backend() const
{
    // A test backend replaces every function at once, including the port and the key.
    if (_testBackend)
        return *_testBackend;
    Backend b;
    b.port = [] { return LanConfig::getServerPort(); };
    b.key = [] { return LanConfig::getLanSecret(); };
    b.productoByCodigo = [](QString codigo) {
        return DatabaseService::instance().getProductoByCodigoBarras(std::move(codigo));
    };
    b.productoJsonByCodigo = [](QString codigo) {
        return DatabaseService::instance().getProductoJsonByCodigoBarras(std::move(codigo));
    };
    b.allProductos = [] { return DatabaseService::instance().getAllProductos(); };
    b.allProductosJson = [] { return DatabaseService::instance().getAllProductosJson(); };
    b.saveVenta = [](Venta venta) -> QCoro::Task<void> { co_await DatabaseService::instance().saveVenta(venta); };
    b.salesUpdated = [] { DatabaseService::notifySalesUpdated(); };
    return b;
}

std::optional<LocalServerService::Reply> LocalServerService::_authenticate(const Request &request, const QString &key)
{
    // No key set: every guarded route is refused, whatever the request carries.
    if (!key.isEmpty() && sameKey(request.header("X-LAN-Key"), key.toUtf8()))
        return std::nullopt;
    return errorReply(403, QStringLiteral("Clave LAN incorrecta."));
}

LocalServerService::Reply LocalServerService::_corsMiddleware(Reply reply)
{
    reply.headers.append(corsHeaders());
    return reply;
}

LocalServerService::Handler LocalServerService::_handleHealth() const
{
    return [](Request) -> QCoro::Task<Reply> {
        // Health needs no key and always answers 200.
        co_return jsonReply(200, OrderedJson::object({{"status", "online"}, {"server_ip", kListenAddress}}));
    };
}

LocalServerService::Handler LocalServerService::_makeProductoByCode(QString key) const
{
    const Backend b = backend();
    // The key read at start is captured by value, so a changed secret takes effect only after the
    // next start.
    return [key, lookup = b.productoByCodigo, json = b.productoJsonByCodigo](Request request) -> QCoro::Task<Reply> {
        if (auto refused = _authenticate(request, key))
            co_return *refused;
        // Percent-escapes are decoded here; a query that came through the shortcut holds none, so
        // both paths yield the same codigo.
        const QString codigo = request.query.queryItemValue(QStringLiteral("codigo"), QUrl::FullyDecoded);
        if (codigo.isEmpty())
            co_return errorReply(400, QStringLiteral("Parámetro codigo requerido."));
        try {
            std::optional<QByteArray> body;
            // When the backend offers ready JSON bytes, they are sent as they are, without
            // building a Producto.
            if (json) {
                QCoro::Task<std::optional<QByteArray>> found = json(codigo);
                body = co_await std::move(found);
            } else {
                QCoro::Task<std::optional<Producto>> found = lookup(codigo);
                const std::optional<Producto> producto = co_await std::move(found);
                if (producto)
                    body = toJsonBytes(producto->toJson());
            }
            if (!body)
                co_return errorReply(404, QStringLiteral("Producto no encontrado."));
            Reply reply;
            reply.body = std::move(*body);
            co_return reply;
        } catch (...) {
            Log::line(QStringLiteral("[LAN-Server] Error buscando producto: ") +
                      Log::sanitized(errorText(std::current_exception())));
        }
        // Reached only after the catch has logged the error.
        co_return errorReply(500, QStringLiteral("Error interno del servidor."));
    };
}

LocalServerService::Handler LocalServerService::_makeAllProductos(QString key) const
{
    const Backend b = backend();
    return [key, all = b.allProductos, json = b.allProductosJson](Request request) -> QCoro::Task<Reply> {
        if (auto refused = _authenticate(request, key))
            co_return *refused;
        try {
            Reply reply;
            // Same choice as the single lookup: ready JSON bytes when the backend has them, else
            // rendered from the product list.
            if (json) {
                QCoro::Task<QByteArray> rendering = json();
                reply.body = co_await std::move(rendering);
            } else {
                const std::vector<Producto> productos = co_await all();
                reply.body = DatabaseService::renderProductosJson(productos);
            }
            co_return reply;
        } catch (...) {
            Log::line(QStringLiteral("[LAN-Server] Error obteniendo catálogo: ") +
                      Log::sanitized(errorText(std::current_exception())));
        }
        co_return errorReply(500, QStringLiteral("Error interno del servidor."));
    };
}

LocalServerService::Handler LocalServerService::_makeReceiveVenta(QString key) const
{
    const Backend b = backend();
    return [key, save = b.saveVenta, salesUpdated = b.salesUpdated](Request request) -> QCoro::Task<Reply> {
        if (auto refused = _authenticate(request, key))
            co_return *refused;
        QString error;
        try {
            // The body is decoded from its declared charset and re-encoded, so parseJson always
            // gets UTF-8.
            const Json doc = parseJson(decodeBody(request).toUtf8());
            if (!doc.is_object())
                throw FormatException(QStringLiteral("Se esperaba un objeto JSON con la venta."));
            Venta venta = Venta::fromJson(doc);
            // A client till never syncs with the cloud itself: whatever it sent, this till uploads the sale.
            venta.sincronizado = false;
            co_await save(venta);
            // Listeners are told only after the save has finished without throwing.
            salesUpdated();
            Log::line(QStringLiteral("[LAN-Server] 📦 Venta recibida de Caja cliente: ") + Log::sanitized(venta.id));
            co_return jsonReply(200, OrderedJson::object({{"success", true}, {"id", venta.id}}));
        } catch (...) {
            // The error text is kept and the reply built after the catch; the same text goes both
            // to the log and into the client's 500 body.
            error = errorText(std::current_exception());
        }
        Log::line(QStringLiteral("[LAN-Server] Error procesando venta: ") + Log::sanitized(error));
        co_return errorReply(500, QStringLiteral("No se pudo guardar la venta: ") + error);
    };
}

QCoro::Task<void> LocalServerService::start()
{
    // A second start on a running server only logs.
    if (_server) {
        Log::line(QStringLiteral("[LAN-Server] Ya está en ejecución en %1:%2").arg(kListenAddress).arg(_port));
        co_return;
    }
    const Backend b = backend();
    // Both reads suspend, so another start may run in between, and that is what the check below
    // covers.
    const int port = co_await b.port();
    const QString key = co_await b.key();
    // Another start may have finished while this one waited for the settings.
    if (_server) {
        Log::line(QStringLiteral("[LAN-Server] Ya está en ejecución en %1:%2").arg(kListenAddress).arg(_port));
        co_return;
    }
    // QTcpServer takes a 16-bit port and 0 means "any": refuse those before listening.
    if (port < 1 || port > 65535)
        throw ArgumentError(QStringLiteral("Puerto fuera de rango (1-65535): %1").arg(port));

    auto server = std::make_unique<QHttpServer>();
    auto wrap = [](Reply reply) { return _corsMiddleware(std::move(reply)); };
    auto addRoute = [&](const char *path, QHttpServerRequest::Methods methods, Handler handler) {
        server->route(QString::fromLatin1(path), methods,
                      [handler, wrap](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                          // serve's task is not awaited: the callback returns, and the reply is
                          // written on the socket whenever the handler completes.
                          serve(handler, copyRequest(request), responder.socket(), wrap);
                      });
    };
    // HEAD reaches the same handlers as GET; request.head decides later whether the body is left
    // out.
    const auto get = QHttpServerRequest::Method::Get | QHttpServerRequest::Method::Head;
    addRoute("/health", get, _handleHealth());
    // The route and the shortcut share this one handler, so both answer a lookup the same way.
    const Handler productoByCode = _makeProductoByCode(key);
    addRoute("/api/productos", get, productoByCode);
    addRoute("/api/productos/all", get, _makeAllProductos(key));
    addRoute("/api/ventas", QHttpServerRequest::Method::Post, _makeReceiveVenta(key));
    // Unknown routes get a plain-text 404, still with CORS headers and honouring Connection:
    // close.
    server->setMissingHandler([wrap](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        Reply reply;
        reply.status = 404;
        reply.contentType = "text/plain";
        reply.body = "Route not found";
        writeReply(responder.socket(), request.method() == QHttpServerRequest::Method::Head, wrap(reply),
                   LanHttpShortcut::asksToClose(request.headers()));
    });

    // A till looks up one product per scan, so this lookup is the server's most frequent request
    // by far; QHttpServer's parsing (its URL, every header, a regular expression per route) costs
    // more than the lookup itself. Its plain forms are read by LanHttpShortcut and go to the same
    // handler; every other form, and every other request, goes through QHttpServer.
    auto shortcut = [productoByCode, wrap](QTcpSocket *socket, const QByteArray &bytes) {
        std::optional<LanHttpShortcut::Lookup> lookup = LanHttpShortcut::barcodeLookup(bytes);
        // false leaves the bytes unread, so QHttpServer parses the request as usual.
        if (!lookup)
            return false;
        Request request;
        request.head = lookup->head;
        // The query holds only plain ASCII, so reading it as Latin-1 keeps it byte for byte.
        request.query = QUrlQuery(QString::fromLatin1(lookup->query));
        request.headers = std::move(lookup->headers);
        request.closeConnection = lookup->closeConnection;
        serve(productoByCode, std::move(request), socket, wrap);
        // true is returned before the handler finishes; the listener then takes the request's
        // bytes off the socket.
        return true;
    };
    auto *listener = new LanHttpListener(server.get(), corsHeaders(), _limits, shortcut);
    if (!listener->listen(QHostAddress(QHostAddress::AnyIPv4), static_cast<quint16>(port))) {
        const QString reason = listener->errorString();
        // On failure the listener was never bound, so it is deleted here before the error is
        // raised.
        delete listener;
        throw PlatformError(reason);
    }
    server->bind(listener);
    // The port actually bound, read back from the listener.
    _port = listener->serverPort();
    // _server is set only after listening succeeds, so a failed start leaves the service stopped
    // and start can be called again.
    _server = std::move(server);
    Log::line(QStringLiteral("[LAN-Server] ✅ Servidor levantado en 0.0.0.0:%1").arg(_port));
}

QCoro::Task<void> LocalServerService::stop()
{
    if (_server) {
        // Deleting the server closes its listener and every open connection at once.
        _server.reset();
        // A stopped service reports port 0.
        _port = 0;
    }
    // Logged even when no server was running.
    Log::line(QStringLiteral("[LAN-Server] 🔴 Servidor detenido."));
    co_return;
}
