#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpServer>

// The listening socket of the LAN server, with a guard in front of QHttpServer.
//
// QHttpServer (Qt 6.4) keeps reading a request into memory until it is complete, whatever its
// size, and offers no limit. This listener watches every connection before QHttpServer reads it
// (its readyRead slot is connected first) and follows the framing of each request: a request
// whose headers exceed kMaxHeaderBytes, whose Content-Length exceeds kMaxBodyBytes, or whose body
// uses chunked transfer coding (its size unknown up front) is taken away from QHttpServer,
// answered here (431, 413 or 411, with `extraHeaders`) and the connection closed after the rest
// is read and dropped. So no request that reaches QHttpServer is larger than the limits, and the
// socket's own buffer is bounded as well.
class LanHttpListener final : public QTcpServer {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;
    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;

    // `httpServer` is the QHttpServer this listener is bound to: refused requests are taken from it.
    LanHttpListener(QObject *httpServer, QList<QPair<QByteArray, QByteArray>> extraHeaders, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    QObject *_httpServer;
    QList<QPair<QByteArray, QByteArray>> _extraHeaders;
};
