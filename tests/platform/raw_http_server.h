#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <vector>

// A bare HTTP/1.1 server on 127.0.0.1 that answers every request with the same raw bytes: for
// replies QHttpServer will not give (no declared length, a body that stops half way).
class RawHttpServer {
public:
    // `closeAfter`: close the connection after writing (the end of a body without a length);
    // otherwise the connection stays open and silent.
    RawHttpServer(QByteArray reply, bool closeAfter) : _reply(std::move(reply)), _closeAfter(closeAfter)
    {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                _sockets.push_back(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    _received += socket->readAll();
                    if (!_received.contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    ++_requests;
                    socket->write(_reply);
                    socket->flush();
                    if (_closeAfter)
                        socket->disconnectFromHost();
                });
            }
        });
        _server.listen(QHostAddress(QHostAddress::LocalHost), 0);
    }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
    }
    int requests() const { return _requests; }

private:
    QTcpServer _server;
    QByteArray _reply;
    bool _closeAfter;
    QByteArray _received;
    int _requests = 0;
    std::vector<QTcpSocket *> _sockets;
};
