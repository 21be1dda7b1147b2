/*
 * Runs a cloud relay session. start draws a session number, puts its scanner page address on the
 * barcode stream and starts a timer, and each tick sends at most one poll for that session. Any
 * code a poll returns goes to the callback and then to the stream. The running session is a
 * shared_ptr compared by identity, so ticks and polls of a stopped or replaced session recognise
 * themselves as stale. Module-wide values serve tests: timing overrides and a count of polls still
 * awaiting their reply.
 */
#include "services/wifi_scanner_service.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/log.h"
#include "platform/http_client.h"
#include "services/app_config.h"
#include "services/barcode_scanner_controller.h"

#include <QRandomGenerator>
#include <QTimer>

namespace {

// Zero means the class default, since the readers below accept only values greater than 0.
int g_pollIntervalMs = 0;
int g_pollTimeoutMs = 0;
// Counts across all instances, raised only while a poll's reply is awaited.
int g_pollsWaiting = 0;

int pollIntervalMs() { return g_pollIntervalMs > 0 ? g_pollIntervalMs : WifiScannerService::kPollIntervalMs; }
int pollTimeoutMs() { return g_pollTimeoutMs > 0 ? g_pollTimeoutMs : WifiScannerService::kPollTimeoutMs; }

void logLine(const QString &text) { Log::line(QStringLiteral("[WifiScannerService] ") + text); }

// The code in a poll reply: none when the reply carries none (no "barcode", null, or a text that
// is blank once trimmed). Throws for a body that is not a JSON object and for a "barcode" that is
// neither text nor null.
std::optional<QString> codeOf(const QByteArray &body)
{
    const Json reply = parseJson(body);
    if (!reply.is_object())
        throw FormatException(QStringLiteral("la respuesta del relé no es un objeto JSON"));
    const auto it = reply.find("barcode");
    if (it == reply.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw TypeError(QStringLiteral("\"barcode\" no es un texto"));
    // For example, "  7501031311309\n" becomes "7501031311309", while "   " gives none.
    const QString code = QString::fromStdString(it->get<std::string>()).trimmed();
    if (code.isEmpty())
        return std::nullopt;
    return code;
}

} // namespace

WifiScannerService::WifiScannerService(QObject *parent) : QObject(parent) {}

WifiScannerService::~WifiScannerService() = default;

std::optional<QString> WifiScannerService::scannerUrl() const
{
    if (!_session)
        return std::nullopt;
    return _session->scannerUrl;
}

QString WifiScannerService::start(CodeCallback onCode)
{
    logLine(QStringLiteral("Iniciando servicio de relé en la nube..."));
    // A second start returns the running session's address and discards the new onCode.
    if (_session) {
        logLine(QStringLiteral("El servicio ya estaba iniciado."));
        return _session->scannerUrl;
    }
    auto session = std::make_shared<Session>();
    session->onCode = std::move(onCode);
    // Uniform over 100000..999999: always six digits.
    session->number = QString::number(QRandomGenerator::system()->bounded(100000, 1000000));
    session->scannerUrl = AppConfig::scannerUri({{QStringLiteral("session"), session->number}}).toString();
    _session = session;
    logLine(QStringLiteral("Enlace de escaneo generado: ") + session->scannerUrl);
    // The prefix lets stream listeners tell the address apart from a scanned code.
    BarcodeScannerController::emit(BarcodeScannerController::kTunnelUrlPrefix + session->scannerUrl);

    if (_pollTimer)
        delete _pollTimer.data();
    auto *timer = new QTimer(this);
    timer->setInterval(pollIntervalMs());
    // The lambda holds its own session, so a tick compares that session with the current one
    // rather than trusting the timer.
    connect(timer, &QTimer::timeout, this, [this, session] { _tick(session); });
    timer->start();
    _pollTimer = timer;
    return session->scannerUrl;
}

void WifiScannerService::stop()
{
    // A poll still waiting keeps the Session alive through its own copy of the pointer.
    _session.reset();
    if (_pollTimer)
        delete _pollTimer.data();
    _pollTimer = nullptr;
    logLine(QStringLiteral("Servicio de relé detenido."));
}

void WifiScannerService::setTimingForTests(int intervalMs, int timeoutMs)
{
    g_pollIntervalMs = intervalMs;
    g_pollTimeoutMs = timeoutMs;
}

int WifiScannerService::pollsWaiting() { return g_pollsWaiting; }

void WifiScannerService::_tick(const std::shared_ptr<Session> &session)
{
    // A tick of an ended session, or one while the previous poll still waits, sends nothing.
    if (session != _session || session->pollWaiting)
        return;
    // The task is not awaited; the poll goes on by itself and this call returns as soon as the
    // poll first suspends.
    _pollWorker(session);
}

QCoro::Task<void> WifiScannerService::_pollWorker(std::shared_ptr<Session> session)
{
    // Re-checked because the worker may start after the session has already changed.
    if (session != _session)
        co_return;
    // Set before sending and cleared after the reply or in the catch, so every tick in between
    // skips.
    session->pollWaiting = true;
    // Detects the service being destroyed during the wait; the Session itself survives through the
    // local copy.
    QPointer<WifiScannerService> self(this);
    try {
        HttpRequest request;
        request.url = AppConfig::workerUri(QStringLiteral("/api/public/lector/poll"),
                                           {{QStringLiteral("session"), session->number}});
        request.timeoutMs = pollTimeoutMs();
        auto sending = HttpClient::instance().send(std::move(request));
        struct Waiting {
            Waiting() { ++g_pollsWaiting; }
            ~Waiting() { --g_pollsWaiting; }
        };
        // Kept in an optional so the count drops right after the reply; the destructor also drops
        // it if the suspended coroutine is destroyed.
        std::optional<Waiting> waiting(std::in_place);
        const HttpResponse response = co_await std::move(sending);
        waiting.reset();
        // Cleared before parsing, so a malformed reply does not block later polls.
        session->pollWaiting = false;
        if (!response.replied()) {
            logLine(QStringLiteral("Excepción al consultar el relé: ") +
                    (response.timedOut ? QStringLiteral("sin respuesta en %1 ms").arg(pollTimeoutMs())
                                       : response.errorString));
            co_return;
        }
        // A non-200 reply is dropped without logging.
        if (response.status != 200)
            co_return;
        const std::optional<QString> code = codeOf(response.body);
        if (!code)
            co_return;
        // For example, a 65-character code is logged and dropped.
        if (code->size() > kMaxCodeLength) {
            logLine(
                QStringLiteral("Código descartado: más de %1 caracteres (%2)").arg(kMaxCodeLength).arg(code->size()));
            co_return;
        }
        logLine(QStringLiteral("Código recibido desde el relé: ") + Log::sanitized(*code));
        // A session that has ended calls back no more, but its code still goes on the stream.
        if (self && self->_session == session && session->onCode) {
            const CodeCallback onCode = session->onCode;
            onCode(*code);
        }
        // The code goes on the stream even when the session ended or the service is gone, because
        // the call is static.
        BarcodeScannerController::emit(*code);
    } catch (...) {
        session->pollWaiting = false;
        logLine(QStringLiteral("Excepción al consultar el relé: ") + errorText(std::current_exception()));
    }
}
