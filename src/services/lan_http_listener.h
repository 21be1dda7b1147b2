#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpServer>

class QTcpSocket;

#include <functional>
#include <memory>

// How long a LAN peer may hold a connection, and how many it may hold at once.
struct LanConnectionLimits {
    int headersMs = 5000; // a request's headers, from its first byte (a new connection: from the connect)
    int idleMs = 30000;   // a kept-alive connection with no request under way, from its last traffic
    int bodyMs = 60000;   // a request's body, from the end of its headers (1 MiB over slow Wi-Fi)
    int maxConnections = 64;
};

// The listening socket of the LAN server, with a guard in front of QHttpServer.
//
// QHttpServer (Qt 6.4) keeps reading a request into memory until it is complete, whatever its
// size, never closes a connection itself and offers no limit. This listener watches every
// connection before QHttpServer reads it (its readyRead slot is connected first) and follows the
// framing of each request (LanHttpFraming): a request whose headers exceed 64 KiB, whose body
// exceeds 1 MiB (declared or, chunked, as it arrives) or whose framing is ambiguous is taken away
// from QHttpServer, answered here (431, 413, 411 or 400, with `extraHeaders`) and the connection
// closed after the rest is read and dropped. A connection that overstays a time limit of
// `limits` is closed; beyond `limits.maxConnections` open connections a new one is answered 503
// and closed at once. So a peer, with the key or without, cannot hold the till's file
// descriptors or memory.
//
// A `shortcut` may answer a request itself, ahead of QHttpServer's parsing and routing: it is
// offered each request that arrives alone on its connection (nothing of another before or after
// it in the bytes read) and has no body, as its exact bytes. It returns true when it answered
// (its reply written to the socket); the request's bytes are then taken from the socket, so
// QHttpServer never sees them. False leaves the request to QHttpServer.
class LanHttpListener final : public QTcpServer {
    Q_OBJECT
public:
    using Shortcut = std::function<bool(QTcpSocket *socket, const QByteArray &request)>;

    // `httpServer` is the QHttpServer this listener is bound to: refused requests are taken from it.
    LanHttpListener(QObject *httpServer, QList<QPair<QByteArray, QByteArray>> extraHeaders,
                    LanConnectionLimits limits = {}, Shortcut shortcut = {}, QObject *parent = nullptr);

    // Connections accepted and not yet closed.
    int openConnections() const { return *_open; }

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void refuseBusy(qintptr socketDescriptor);

    QObject *_httpServer;
    QList<QPair<QByteArray, QByteArray>> _extraHeaders;
    LanConnectionLimits _limits;
    Shortcut _shortcut;
    std::shared_ptr<int> _open = std::make_shared<int>(0);
};
