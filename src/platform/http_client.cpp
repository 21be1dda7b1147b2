/*
 * Sends HTTP requests through one process-wide QNetworkAccessManager and turns each reply into an
 * HttpResponse. get and send buffer the body, while stream passes it to a handler; all three go
 * through run. run starts the request, arms up to three timers (whole request, idle gap,
 * connection) that abort the reply through a queued call, and feeds the handler as data arrives.
 * Once the reply finishes, it collects status, headers, body and error. A test switch makes run
 * refuse every host but a loopback one.
 */
#include "platform/http_client.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

QByteArray HttpResponse::header(const QByteArray &name) const
{
    // Header names match case-insensitively and the first pair wins; a missing header and an empty
    // one both give empty bytes.
    for (const auto &[k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

HttpClient &HttpClient::instance()
{
    // Built on first use; every caller shares it and its manager.
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() : _manager(new QNetworkAccessManager())
{
    // Redirects are followed unless they lead from HTTPS to HTTP.
    _manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QNetworkAccessManager *HttpClient::manager() { return _manager; }

// Every request field other than the URL and the timeout keeps its default.
QCoro::Task<HttpResponse> HttpClient::get(QUrl url, int timeoutMs)
{
    HttpRequest request;
    request.url = std::move(url);
    request.timeoutMs = timeoutMs;
    co_return co_await send(std::move(request));
}

// A null handler makes run keep the body in the response instead of passing it on.
QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) { co_return co_await run(std::move(request), nullptr); }

QCoro::Task<HttpResponse> HttpClient::stream(HttpRequest request, HttpStreamHandler handler)
{
    co_return co_await run(std::move(request), &handler);
}

static HttpResponse headOf(QNetworkReply *reply)
{
    HttpResponse head;
    head.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    head.headers = reply->rawHeaderPairs();
    head.url = reply->url();
    return head;
}

namespace {
bool g_loopbackOnly = false;

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

void HttpClient::setLoopbackOnlyForTests(bool loopbackOnly) { g_loopbackOnly = loopbackOnly; }

QCoro::Task<HttpResponse> HttpClient::run(HttpRequest request, HttpStreamHandler *handler)
{
    if (g_loopbackOnly && !isLoopback(request.url)) {
        // The refusal is reported as a host-not-found error, and nothing is sent.
        HttpResponse refused;
        refused.error = QNetworkReply::HostNotFoundError;
        refused.errorString = QStringLiteral("Host %1 not found").arg(request.url.host());
        co_return refused;
    }
    QNetworkRequest req(request.url);
    for (const auto &[name, value] : request.headers)
        req.setRawHeader(name, value);
    // A GET without a body goes without an upload device: with one (even empty) Qt never emits
    // requestSent, which the connection limit below relies on.
    const bool bodyless = request.body.isEmpty() && (request.method == "GET" || request.method == "HEAD");
    QNetworkReply *reply = bodyless ? _manager->sendCustomRequest(req, request.method)
                                    : _manager->sendCustomRequest(req, request.method, request.body);

    // Aborts are queued: abort() finishes the reply at once, which resumes this coroutine and
    // ends its frame while the slot that asked for it would still be running.
    bool stopped = false;
    QString timeoutText;
    const auto stop = [reply, &stopped] {
        stopped = true;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };

    QTimer deadline;
    deadline.setSingleShot(true);
    // The reply is the context object, so this handler cannot run once the reply is gone;
    // `stopped` keeps a later limit from overwriting the first message.
    QObject::connect(&deadline, &QTimer::timeout, reply, [&, stop] {
        if (stopped)
            return;
        timeoutText = QStringLiteral("Timeout after %1 ms").arg(request.timeoutMs);
        stop();
    });
    // A zero or negative timeoutMs sets no whole-request limit; 5000 gives "Timeout after 5000
    // ms".
    if (request.timeoutMs > 0)
        deadline.start(request.timeoutMs);

    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, reply, [&, stop] {
        if (stopped)
            return;
        timeoutText = QStringLiteral("No data for %1 ms").arg(request.idleTimeoutMs);
        stop();
    });
    const auto activity = [&] {
        if (request.idleTimeoutMs > 0 && !stopped)
            idle.start(request.idleTimeoutMs);
    };
    // Started before anything arrives, the idle limit also bounds the wait for the first response;
    // each metaDataChanged or readyRead restarts it.
    activity();
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &idle, activity);

    bool headDelivered = false;
    // The head goes to onHead once, before the first chunk. Either callback returning false stops
    // the request, and a missing callback is skipped.
    const auto deliver = [&, stop] {
        if (stopped || !handler)
            return;
        if (!headDelivered) {
            headDelivered = true;
            if (handler->onHead && !handler->onHead(headOf(reply))) {
                stop();
                return;
            }
        }
        const QByteArray chunk = reply->readAll();
        if (!chunk.isEmpty() && handler->onChunk && !handler->onChunk(chunk))
            stop();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &idle, [&] {
        activity();
        deliver();
    });

    // Qt has no connect timeout of its own: the limit ends once the request has gone out over
    // an established connection (or the TLS handshake is done, or anything came back).
    QTimer connectLimit;
    connectLimit.setSingleShot(true);
    // With a zero or negative connectTimeoutMs no connection limit is armed.
    if (request.connectTimeoutMs > 0) {
        QObject::connect(&connectLimit, &QTimer::timeout, reply, [&, stop] {
            if (stopped)
                return;
            timeoutText = QStringLiteral("Connection timeout after %1 ms").arg(request.connectTimeoutMs);
            stop();
        });
        // Any of the four signals shows the connection works and ends the connection limit for
        // good; the other limits keep running.
        const auto established = [&connectLimit] { connectLimit.stop(); };
        QObject::connect(reply, &QNetworkReply::requestSent, &connectLimit, established);
        QObject::connect(reply, &QNetworkReply::encrypted, &connectLimit, established);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &connectLimit, established);
        QObject::connect(reply, &QNetworkReply::readyRead, &connectLimit, established);
        connectLimit.start(request.connectTimeoutMs);
    }

    // Resumes when the reply finishes, whether by success, by error or by an abort requested
    // above.
    co_await reply;
    // The limits are stopped so none can fire while the last data is delivered.
    deadline.stop();
    idle.stop();
    connectLimit.stop();
    if (handler && !stopped && headOf(reply).replied())
        deliver(); // the last bytes, or the head of a reply without a body

    HttpResponse response = headOf(reply);
    // With a handler every byte has gone to onChunk, so the body stays empty.
    if (!handler)
        response.body = reply->readAll();
    response.error = reply->error();
    response.timedOut = !timeoutText.isEmpty();
    // A limit that fired reports its own message instead of the abort's cancellation text; a stop
    // asked for by the handler keeps the reply's own error.
    response.errorString = response.timedOut ? timeoutText : reply->errorString();
    // The reply is freed by the event loop once control returns to it, not here.
    reply->deleteLater();
    co_return response;
}
