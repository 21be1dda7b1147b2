#include "platform/http_client.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

HttpClient &HttpClient::instance()
{
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() : _manager(new QNetworkAccessManager())
{
    _manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QNetworkAccessManager *HttpClient::manager() { return _manager; }

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, int timeoutMs)
{
    HttpRequest request;
    request.url = std::move(url);
    request.timeoutMs = timeoutMs;
    co_return co_await send(std::move(request));
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    QNetworkRequest req(request.url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    // A GET without a body goes without an upload device: with one (even empty) Qt never emits
    // requestSent, which the connection limit below relies on.
    const bool bodyless = request.body.isEmpty() && (request.method == "GET" || request.method == "HEAD");
    QNetworkReply *reply = bodyless ? _manager->sendCustomRequest(req, request.method)
                                    : _manager->sendCustomRequest(req, request.method, request.body);

    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(request.timeoutMs);

    // Qt has no connect timeout of its own: the limit ends once the request has gone out over
    // an established connection (or the TLS handshake is done, or anything came back).
    bool connectTimedOut = false;
    QTimer connectLimit;
    connectLimit.setSingleShot(true);
    if (request.connectTimeoutMs > 0) {
        QObject::connect(&connectLimit, &QTimer::timeout, reply, [reply, &connectTimedOut] {
            connectTimedOut = true;
            reply->abort();
        });
        const auto established = [&connectLimit] { connectLimit.stop(); };
        QObject::connect(reply, &QNetworkReply::requestSent, &connectLimit, established);
        QObject::connect(reply, &QNetworkReply::encrypted, &connectLimit, established);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &connectLimit, established);
        QObject::connect(reply, &QNetworkReply::readyRead, &connectLimit, established);
        connectLimit.start(request.connectTimeoutMs);
    }

    co_await reply;
    deadline.stop();
    connectLimit.stop();

    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    response.error = reply->error();
    if (connectTimedOut)
        response.errorString = QStringLiteral("Connection timeout after %1 ms").arg(request.connectTimeoutMs);
    else if (timedOut)
        response.errorString = QStringLiteral("Timeout after %1 ms").arg(request.timeoutMs);
    else
        response.errorString = reply->errorString();
    response.timedOut = timedOut || connectTimedOut;
    reply->deleteLater();
    co_return response;
}
