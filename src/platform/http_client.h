#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QUrl>

class QNetworkAccessManager;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Total deadline: the reply is aborted when it has not finished by then.
    int timeoutMs = 15000;
    // Connection limit (0: none): the reply is aborted when the connection (with its TLS
    // handshake) is not established by then. A reply ended by either limit has timedOut set.
    int connectTimeoutMs = 0;
};

struct HttpResponse {
    int status = 0; // 0 when no HTTP reply arrived
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    bool timedOut = false;

    // An HTTP reply arrived (whatever its status).
    bool replied() const { return status > 0; }
    QByteArray header(const QByteArray &name) const;
};

// Every outgoing request goes through here: a total deadline, TLS verification on, redirects
// only as safe as the original, and no header value in any log line.
class HttpClient final {
public:
    static HttpClient &instance();

    // Never throws for network failures: they come back in the response.
    QCoro::Task<HttpResponse> send(HttpRequest request);
    QCoro::Task<HttpResponse> get(QUrl url, int timeoutMs = 15000);

    QNetworkAccessManager *manager();

private:
    HttpClient();
    QNetworkAccessManager *_manager;
};
