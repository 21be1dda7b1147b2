#pragma once

#include "models/producto.h"
#include "models/venta.h"
#include "services/lan_http_listener.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;

// The LAN API of a till in the server role: plain HTTP on every IPv4 interface, at the port of
// the LAN settings, guarded by the shared LAN key in the header "X-LAN-Key".
//
//   GET  /health              open: {"status": "online", "server_ip": "0.0.0.0"}
//   GET  /api/productos       key: one product by the query parameter "codigo" (its barcode)
//   GET  /api/productos/all   key: the whole catalogue
//   POST /api/ventas          key: stores the posted sale, not synced, without touching stock
//
// HEAD to a GET path is answered as the GET without a body; anything else gets 404 "Route not
// found". Every reply carries the CORS headers the shop's devices rely on. A request body above
// 1 MiB is refused with 413 before it is buffered; bodies may come with a Content-Length or
// chunked. A request that says "Connection: close" is answered and its connection closed; the
// listener closes connections that overstay its time limits and refuses more than 64 at once
// (LanHttpListener). The by-barcode lookup, in its plain forms (LanHttpShortcut), is read by the
// listener ahead of QHttpServer and answered by the same handler. Runs on the UI thread.
class LocalServerService final {
public:
    static LocalServerService &instance();

    // Starts the server unless it runs (then it logs "Ya está en ejecución" and keeps the port and
    // key it started with). Reads the port and the key once. Throws when the port is outside
    // 1..65535 or cannot be bound (PlatformError with the platform's reason); nothing is kept then
    // and a later start tries again. With no key set the server starts and answers only "/health".
    QCoro::Task<void> start();
    // Stops the server if it runs, dropping open connections; logs "Servidor detenido." either way.
    QCoro::Task<void> stop();

    bool isRunning() const { return _server != nullptr; }
    // The port of the running server, or 0.
    quint16 port() const { return _port; }

    // What the server reads and writes, so it can run over the real services or a test double.
    struct Backend {
        std::function<QCoro::Task<int>()> port;
        std::function<QCoro::Task<QString>()> key;
        // The product whose barcode is exactly `codigo`, or none.
        std::function<QCoro::Task<std::optional<Producto>>(QString codigo)> productoByCodigo;
        // That product's reply body, its toJson as DatabaseService::getProductoJsonByCodigoBarras
        // gives it (possibly kept from earlier requests), or none; when unset, productoByCodigo's
        // product is rendered on each request.
        std::function<QCoro::Task<std::optional<QByteArray>>(QString codigo)> productoJsonByCodigo;
        // Every product, in the database service's order.
        std::function<QCoro::Task<std::vector<Producto>>()> allProductos;
        // The catalogue's reply body: what DatabaseService::renderProductosJson makes of
        // allProductos (which may be kept from earlier requests); when unset, allProductos is
        // rendered on each request.
        std::function<QCoro::Task<QByteArray>()> allProductosJson;
        // Stores the sale as it is given (a stored sale with its id is replaced); no stock changes.
        std::function<QCoro::Task<void>(Venta venta)> saveVenta;
        // Tells the listeners of the sales-update value that a sale arrived.
        std::function<void()> salesUpdated;
    };
    // Replaces the backend (a running server keeps its own); an empty Backend restores the real one.
    void setBackendForTests(std::optional<Backend> backend);
    // The connection limits of servers started from now on; none restores the defaults.
    void setConnectionLimitsForTests(std::optional<LanConnectionLimits> limits);

    // A request as the handlers see it: copied out of QHttpServer, which reuses its request object.
    struct Request {
        bool head = false;
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool closeConnection = false;                    // "Connection: close": no further request on this connection
        QByteArray header(const QByteArray &name) const; // case-insensitive; empty when missing
    };
    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    using Handler = std::function<QCoro::Task<Reply>(Request)>;

    LocalServerService(const LocalServerService &) = delete;
    LocalServerService &operator=(const LocalServerService &) = delete;
    ~LocalServerService();

private:
    LocalServerService();

    Handler _handleHealth() const;
    Handler _makeProductoByCode(QString key) const;
    Handler _makeAllProductos(QString key) const;
    Handler _makeReceiveVenta(QString key) const;
    static std::optional<Reply> _authenticate(const Request &request, const QString &key);
    static Reply _corsMiddleware(Reply reply);
    Backend backend() const;

    std::unique_ptr<QHttpServer> _server;
    quint16 _port = 0;
    std::optional<Backend> _testBackend;
    LanConnectionLimits _limits;
};
