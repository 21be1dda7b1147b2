#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Total deadline: the reply is aborted when it has not finished by then; 0 means none.
    int timeoutMs = 15000;
    // Connection limit (0: none): the reply is aborted when the connection (with its TLS
    // handshake) is not established by then. A reply ended by any limit has timedOut set.
    int connectTimeoutMs = 0;
    // Inactivity limit: the reply is aborted when no data arrives for this long; 0 means none.
    int idleTimeoutMs = 0;
};

struct HttpResponse {
    int status = 0; // 0 when no HTTP reply arrived
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    bool timedOut = false; // the total deadline or the inactivity limit ended it
    QUrl url;              // the address finally answered (after redirects)

    // An HTTP reply arrived (whatever its status).
    bool replied() const { return status > 0; }
    QByteArray header(const QByteArray &name) const;
};

// Receives a streamed body. Either callback may return false to abort the transfer.
struct HttpStreamHandler {
    // Once, when status and headers are known and before the first chunk (the response's body is
    // empty). Not called when no HTTP reply arrives.
    std::function<bool(const HttpResponse &head)> onHead;
    // Each chunk of the body as it arrives.
    std::function<bool(const QByteArray &chunk)> onChunk;
};

// Every outgoing request goes through here: a total deadline, TLS verification on, redirects
// only as safe as the original, and no header value in any log line.
class HttpClient final {
public:
    static HttpClient &instance();

    // Test seam: while set, a request to any host but this machine's loopback addresses fails at
    // once (as a network error) and nothing leaves the machine. The test runner sets it.
    static void setLoopbackOnlyForTests(bool loopbackOnly);

    // Never throws for network failures: they come back in the response.
    QCoro::Task<HttpResponse> send(HttpRequest request);
    QCoro::Task<HttpResponse> get(QUrl url, int timeoutMs = 15000);
    // Like send(), but hands the body to `handler` chunk by chunk instead of collecting it, so a
    // large download is never held whole in memory. The returned response has an empty body; an
    // abort by the handler comes back as OperationCanceledError.
    QCoro::Task<HttpResponse> stream(HttpRequest request, HttpStreamHandler handler);

    QNetworkAccessManager *manager();

private:
    HttpClient();
    QCoro::Task<HttpResponse> run(HttpRequest request, HttpStreamHandler *handler);
    QNetworkAccessManager *_manager;
};
