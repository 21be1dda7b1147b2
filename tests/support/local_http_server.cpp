/*
 * Records every request, whatever its path or method, through a single missing-route handler, then
 * answers with what the test's handler returns. A reply marked noAnswer is not sent; the responder
 * is parked together with a weak pointer to its socket, and answerHeld later answers the oldest
 * parked request whose client is still connected.
 */
#include "local_http_server.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponse>

// The first header whose name matches, ignoring case; empty when there is none.
QByteArray LocalHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

namespace {
void respond(const LocalHttpServer::Reply &reply, QHttpServerResponder &&responder)
{
    QHttpServerResponse response(reply.contentType, reply.body,
                                 static_cast<QHttpServerResponder::StatusCode>(reply.status));
    for (const auto &h : reply.headers)
        response.addHeader(h.first, h.second);
    response.write(std::move(responder));
}
} // namespace

LocalHttpServer::LocalHttpServer() : _server(std::make_unique<QHttpServer>())
{
    _handler = [](const Request &) { return Reply{}; };
    // No route is ever registered, so this handler receives every request.
    _server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        Request r;
        switch (request.method()) {
        case QHttpServerRequest::Method::Get: r.method = "GET"; break;
        case QHttpServerRequest::Method::Post: r.method = "POST"; break;
        case QHttpServerRequest::Method::Put: r.method = "PUT"; break;
        case QHttpServerRequest::Method::Delete: r.method = "DELETE"; break;
        case QHttpServerRequest::Method::Head: r.method = "HEAD"; break;
        case QHttpServerRequest::Method::Options: r.method = "OPTIONS"; break;
        default: r.method = "OTHER"; break;
        }
        r.path = request.url().path();
        r.query = request.query();
        for (const auto &[k, v] : request.headers())
            r.headers.append({k, v});
        r.body = request.body();
        _requests.push_back(r);
        // The handler gets the stored copy, so what it sees is exactly what requests() reports.
        Reply reply = _handler(_requests.back());
        if (reply.noAnswer) {
            QPointer<QTcpSocket> socket(responder.socket());
            _held.push_back({std::make_unique<QHttpServerResponder>(std::move(responder)), socket});
            return;
        }
        respond(reply, std::move(responder));
    });
    // Port 0 lets the system pick a free port; listen returns that port for baseUrl.
    _port = _server->listen(QHostAddress(QHostAddress::LocalHost), 0);
}

LocalHttpServer::~LocalHttpServer() = default;

QString LocalHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

bool LocalHttpServer::answerHeld(const Reply &reply)
{
    // Parked requests whose client has disconnected are dropped along the way.
    while (!_held.empty()) {
        Held held = std::move(_held.front());
        _held.pop_front();
        if (held.socket && held.socket->state() == QAbstractSocket::ConnectedState) {
            respond(reply, std::move(*held.responder));
            return true;
        }
    }
    return false;
}
