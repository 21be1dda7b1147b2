#pragma once

#include <QByteArray>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// A real HTTP server on 127.0.0.1 standing in for a service the code talks to. It records
// every request and answers with what the test's handler returns.
class LocalHttpServer {
public:
    struct Request {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<QPair<QByteArray, QByteArray>> headers;
        bool noAnswer = false; // keep the connection open and never answer

        static Reply with(int status, QByteArray body, QByteArray contentType = "application/json")
        {
            Reply r;
            r.status = status;
            r.body = std::move(body);
            r.contentType = std::move(contentType);
            return r;
        }
        static Reply hang()
        {
            Reply r;
            r.noAnswer = true;
            return r;
        }
    };
    using Handler = std::function<Reply(const Request &)>;

    LocalHttpServer();
    ~LocalHttpServer();

    void setHandler(Handler handler) { _handler = std::move(handler); }
    // Base address, e.g. "http://127.0.0.1:41234".
    QString baseUrl() const;
    quint16 port() const { return _port; }
    QUrl url(const QString &pathAndQuery) const { return QUrl(baseUrl() + pathAndQuery); }
    const std::vector<Request> &requests() const { return _requests; }
    // Requests answered with hang() and not answered since (also those whose client gave up).
    int heldCount() const { return static_cast<int>(_held.size()); }
    // Answers the oldest request that was answered with hang() and whose client still waits,
    // dropping those whose client has gone; false when none waits.
    bool answerHeld(const Reply &reply);

private:
    std::unique_ptr<QHttpServer> _server;
    quint16 _port = 0;
    Handler _handler;
    std::vector<Request> _requests;
    struct Held {
        std::unique_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket; // gone once the client has given up
    };
    std::deque<Held> _held;
};
