/*
 * Times one GET on the monotonic clock, from before the send until the response arrives, and
 * returns whether it replied, its status and the elapsed time. When sending throws, the error is
 * logged and the default Result comes back: no reply, status 0 and 0 ms.
 */
#include "services/latency_probe.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "platform/http_client.h"

namespace LatencyProbe {

QCoro::Task<Result> get(QUrl url, int timeoutMs)
{
    Result result;
    try {
        const int64_t start = Clock::monotonicMs();
        HttpRequest request;
        request.url = std::move(url);
        request.timeoutMs = timeoutMs;
        // Tasks live in named objects: GCC 12 may destroy temporaries of a co_await
        // full-expression twice.
        auto sending = HttpClient::instance().send(std::move(request));
        const HttpResponse response = co_await std::move(sending);
        result = {response.replied(), response.status, Clock::monotonicMs() - start};
    } catch (...) {
        Log::line(QStringLiteral("Error midiendo la latencia: ") + errorText(std::current_exception()));
    }
    co_return result;
}

} // namespace LatencyProbe
