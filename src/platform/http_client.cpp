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
    QNetworkReply *reply = _manager->sendCustomRequest(req, request.method, request.body);

    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    deadline.start(request.timeoutMs);

    co_await reply;
    deadline.stop();

    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    response.error = reply->error();
    response.errorString = timedOut ? QStringLiteral("Timeout after %1 ms").arg(request.timeoutMs) : reply->errorString();
    response.timedOut = timedOut;
    reply->deleteLater();
    co_return response;
}
