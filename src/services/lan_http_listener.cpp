#include "services/lan_http_listener.h"

#include "services/lan_http_framing.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// How long a refused connection may keep sending before it is closed.
constexpr int kDrainMs = 2000;

QByteArray refusalBody(int status)
{
    switch (status) {
    case 411: return QByteArrayLiteral("{\"error\":\"Se requiere Content-Length.\"}");
    case 413:
    case 431: return QByteArrayLiteral("{\"error\":\"Solicitud demasiado grande.\"}");
    case 503: return QByteArrayLiteral("{\"error\":\"Servidor ocupado.\"}");
    default: return QByteArrayLiteral("{\"error\":\"Solicitud inválida.\"}");
    }
}

QByteArray refusal(int status, const QList<QPair<QByteArray, QByteArray>> &extraHeaders)
{
    return LanHttpFraming::reply(status, "application/json", refusalBody(status), extraHeaders, true);
}

// Closes a connection for good: gracefully when nothing waits to be sent, else at once. The
// socket is deleted here too, since QHttpServer drops every connection of a socket whose request
// it cannot parse and so would never delete it.
void closeConnection(QTcpSocket *socket)
{
    if (socket->bytesToWrite() == 0)
        socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    socket->deleteLater();
}

// The guard's state for one connection; a child of the socket, so it goes with it.
class ConnectionGuard final : public QObject {
public:
    enum class Deadline { headers, idle, body, drain };

    ConnectionGuard(QTcpSocket *socket, std::shared_ptr<int> open) : QObject(socket), _open(std::move(open))
    {
        ++*_open;
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, [socket] { closeConnection(socket); });
    }
    ~ConnectionGuard() override { --*_open; }

    // Starts the deadline of `kind`, unless it already runs for that kind; the idle deadline
    // starts again with every call (each is traffic).
    void arm(Deadline kind, int ms)
    {
        if (kind == _kind && _timer.isActive() && kind != Deadline::idle)
            return;
        _kind = kind;
        _timer.start(ms);
    }

    LanHttpFraming framing;
    bool refused = false;
    qint64 drainLeft = -1; // refused: declared bytes still to drop; -1 when unknown

private:
    std::shared_ptr<int> _open;
    QTimer _timer{this};
    Deadline _kind = Deadline::headers;
};

void armFor(ConnectionGuard &guard, const LanConnectionLimits &limits)
{
    using Phase = LanHttpFraming::Phase;
    switch (guard.framing.phase()) {
    case Phase::idle: guard.arm(ConnectionGuard::Deadline::idle, limits.idleMs); break;
    case Phase::headers: guard.arm(ConnectionGuard::Deadline::headers, limits.headersMs); break;
    case Phase::body:
    case Phase::chunks: guard.arm(ConnectionGuard::Deadline::body, limits.bodyMs); break;
    case Phase::done: break;
    }
}
} // namespace

LanHttpListener::LanHttpListener(QObject *httpServer, QList<QPair<QByteArray, QByteArray>> extraHeaders,
                                 LanConnectionLimits limits, Shortcut shortcut, QObject *parent)
    : QTcpServer(parent), _httpServer(httpServer), _extraHeaders(std::move(extraHeaders)), _limits(limits),
      _shortcut(std::move(shortcut))
{
}

void LanHttpListener::refuseBusy(qintptr socketDescriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // The short reply fits the kernel's buffer, so it is gone before the close.
    socket->write(refusal(503, _extraHeaders));
    socket->flush();
    closeConnection(socket);
}

void LanHttpListener::incomingConnection(qintptr socketDescriptor)
{
    if (*_open >= _limits.maxConnections) {
        refuseBusy(socketDescriptor);
        return;
    }
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // Room for one request of the largest allowed size plus what a client pipelines behind it.
    socket->setReadBufferSize(2 * (LanHttpFraming::kMaxBodyBytes + LanHttpFraming::kMaxHeaderBytes));
    auto *guard = new ConnectionGuard(socket, _open);
    // A new connection has the headers' time for its first request.
    guard->arm(ConnectionGuard::Deadline::headers, _limits.headersMs);
    QPointer<QObject> httpServer = _httpServer;
    const auto extraHeaders = _extraHeaders;
    const LanConnectionLimits limits = _limits;
    connect(socket, &QTcpSocket::bytesWritten, guard, [guard, limits] {
        if (!guard->refused)
            armFor(*guard, limits);
    });
    connect(socket, &QTcpSocket::readyRead, guard,
            [socket, guard, httpServer, extraHeaders, limits, shortcut = _shortcut] {
                if (guard->refused) {
                    const qint64 dropped = socket->readAll().size();
                    if (guard->drainLeft >= 0) {
                        guard->drainLeft -= dropped;
                        if (guard->drainLeft <= 0)
                            socket->disconnectFromHost();
                    }
                    return;
                }
                // The bytes QHttpServer has not read yet: exactly what arrived since the last signal.
                const QByteArray fresh = socket->peek(socket->bytesAvailable());
                const bool betweenRequests = guard->framing.phase() == LanHttpFraming::Phase::idle;
                const LanHttpFraming::Result result = guard->framing.feed(fresh);
                if (!result.status) {
                    // One whole request and nothing else: QHttpServer holds no part of another.
                    if (shortcut && betweenRequests && result.completed == 1 && result.lastHeadEnd == fresh.size() &&
                        shortcut(socket, fresh)) {
                        // What QHttpServer's last read left open holds nothing: every request before
                        // this one was whole.
                        if (socket->isTransactionStarted())
                            socket->commitTransaction();
                        socket->skip(fresh.size());
                    }
                    armFor(*guard, limits);
                    return;
                }

                // Take the connection away from QHttpServer before its slot sees these bytes.
                if (httpServer)
                    QObject::disconnect(socket, &QTcpSocket::readyRead, httpServer, nullptr);
                if (socket->isTransactionStarted())
                    socket->commitTransaction();
                socket->readAll();
                guard->refused = true;
                guard->drainLeft = result.unseenBody;
                socket->write(refusal(result.status, extraHeaders));
                if (guard->drainLeft == 0)
                    socket->disconnectFromHost();
                else
                    guard->arm(ConnectionGuard::Deadline::drain, kDrainMs);
            });
    addPendingConnection(socket);
}
