/*
 * Keeps the till's exchange rate: reads the stored rates from the preference store, derives the
 * one in force from the charged kind, and publishes it with its type, default flag and surcharge
 * through static observable values. Online refreshes go through fetchAllRatesOnline, which runs
 * one Round at a time and hands its result to every caller that joined it. runRound asks each
 * entry of kSources in order, checks the reply and the range against the stored rate, stores the
 * rate, writes history entries, then republishes. Out-of-range rates wait in _untold until
 * takeHeldBackNotices turns them into messages and records them in _told.
 */
#include "services/tasa_service.h"

#include "core/clock.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/log.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "services/preference_keys.h"
#include "utils/display_text.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <exception>
#include <set>

// Values seen before the constructor's getSavedTasa publishes from the store; the rate starts at
// kDefaultTasa and the default flag starts true.
ObservableValue<double> TasaService::tasaNotifier(36.12);
ObservableValue<QString> TasaService::tasaTypeNotifier(QStringLiteral("bcv_usd"));
// Replaced by publishActiveTasa with surchargePercent of the stored value; a stored default of
// 0.995 passes through unchanged, since it is not below 0.05.
ObservableValue<double> TasaService::tasaMiscelaneosNotifier(0.00995);
ObservableValue<bool> TasaService::miscelaneosEnabledNotifier(true);
ObservableValue<bool> TasaService::tasaIsDefaultNotifier(true);

namespace {

// baseUrl returns this whenever g_baseOverride is empty, and each source's path is appended to it.
const QString kBuiltInBaseUrl = QStringLiteral("https://ve.dolarapi.com");
constexpr int kDefaultIntervalMs = 600 * 1000;
constexpr int kDefaultConnectTimeoutMs = 5000;
// A source that accepts the connection and never answers must not hold the run.
constexpr int kDefaultReplyTimeoutMs = 10000;
// saveToHistorial keeps the new entry plus at most 19 older ones.
constexpr int kMaxHistorial = 20;
constexpr double kDefaultTasa = 36.12;

// Process-wide settings changed only by the test seams; runRound reads the timeouts when it builds
// each request, so a change applies to the next source asked.
QString g_baseOverride;
int g_intervalMs = kDefaultIntervalMs;
int g_connectTimeoutMs = kDefaultConnectTimeoutMs;
int g_replyTimeoutMs = kDefaultReplyTimeoutMs;

const QString kPosTasaType = PrefKey::posTasaType;
const QString kTasaBcv = PrefKey::tasaBcv;
const QString kTasaEuro = PrefKey::tasaEuro;
const QString kTasaUsdt = PrefKey::tasaUsdt;
const QString kTasaPersonalizada = PrefKey::tasaPersonalizada;
const QString kTasaMiscelaneos = PrefKey::tasaMiscelaneos;
const QString kMiscelaneosEnabled = PrefKey::miscelaneosEnabled;
const QString kAutoActualizar = PrefKey::autoActualizarTasa;
const QString kLastAttempt = PrefKey::tasaLastAttemptTime;
const QString kLastFetch = PrefKey::tasaLastFetchTime;
const QString kHistorial = PrefKey::tasaHistorial;

// One online rate source: the path appended to baseUrl, the preference key its rate is stored
// under, the StoredRate that names it in notices, the origin written to the history, and its log
// prefix.
struct OnlineSource {
    const char *path;
    QString key;
    StoredRate rate;
    QString origen;
    QString logPrefix;
};

// An entry's index is the source number used by holdBack, _untold and _told; runRound asks the
// entries in this order, and takeHeldBackNotices sorts its messages by the same index.
const OnlineSource kSources[] = {
    {"/v1/dolares/oficial", kTasaBcv, StoredRate::Bcv, QStringLiteral("Dólar Oficial (BCV)"),
     QStringLiteral("Error al actualizar BCV USD: ")},
    {"/v1/euros/oficial", kTasaEuro, StoredRate::Euro, QStringLiteral("Euro Oficial (BCV)"),
     QStringLiteral("Error al actualizar BCV EUR: ")},
    {"/v1/dolares/paralelo", kTasaUsdt, StoredRate::Usdt, QStringLiteral("Tasa USDT"),
     QStringLiteral("Error al actualizar USDT/Paralelo: ")},
};

// Returned by publishActiveTasa so that runRound can tell which source, if any, backs the rate in
// force.
struct ActiveTasa {
    double tasa;
    QString type;
    QString sourceKey; // the stored rate it comes from; empty for the fixed fallback
    bool isDefault;    // nothing is stored under sourceKey (or there is none)
};

// An absent kind reads as "bcv". Each known kind reads its own key and falls back to its own
// figure, with isDefault true, when nothing is stored there. An unknown kind such as "foo" gives
// kDefaultTasa as "bcv_usd" with an empty sourceKey, which no source matches.
ActiveTasa deriveActiveTasa(const PreferenceStore &prefs)
{
    // A stored 40.5 under kTasaBcv gives {40.5, "bcv_usd", kTasaBcv, false}; nothing stored gives
    // {36.12, "bcv_usd", kTasaBcv, true}.
    const auto pick = [&prefs](const QString &key, double absent, const QString &type) {
        const std::optional<double> stored = prefs.getDouble(key);
        return ActiveTasa{stored.value_or(absent), type, key, !stored.has_value()};
    };
    const QString posType = prefs.getString(kPosTasaType).value_or(QStringLiteral("bcv"));
    if (posType == QLatin1String("bcv"))
        return pick(kTasaBcv, 36.12, QStringLiteral("bcv_usd"));
    if (posType == QLatin1String("euro"))
        return pick(kTasaEuro, 800, QStringLiteral("bcv_eur"));
    if (posType == QLatin1String("usdt"))
        return pick(kTasaUsdt, 745, QStringLiteral("paralelo_usd"));
    if (posType == QLatin1String("personalizada"))
        return pick(kTasaPersonalizada, 745, QStringLiteral("custom"));
    return {kDefaultTasa, QStringLiteral("bcv_usd"), QString(), true};
}

// Reads, derives and publishes; every read comes before the first notification, so a stored
// value of the wrong type publishes nothing.
ActiveTasa publishActiveTasa()
{
    const PreferenceStore &prefs = PreferenceStore::instance();
    const ActiveTasa active = deriveActiveTasa(prefs);
    const bool enabled = prefs.getBool(kMiscelaneosEnabled).value_or(true);
    // A stored 0.01 becomes 1 through surchargePercent; a stored 1.5 stays 1.5.
    const double surcharge = TasaService::surchargePercent(prefs.getDouble(kTasaMiscelaneos).value_or(0.995));

    TasaService::miscelaneosEnabledNotifier.setValue(enabled);
    TasaService::tasaMiscelaneosNotifier.setValue(surcharge);
    TasaService::tasaTypeNotifier.setValue(active.type);
    // The flag is set before the rate, so a listener of tasaNotifier that reads the flag sees the
    // one that matches the new rate.
    TasaService::tasaIsDefaultNotifier.setValue(active.isDefault);
    TasaService::tasaNotifier.setValue(active.tasa);
    return active;
}

// Every number of a log line, exactly: the shortest text that reads back as the same double.
QString exactFigure(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// Wall-clock milliseconds, written as the attempt and fetch times; isFetchNeeded measures the
// elapsed time against the stored fetch time.
int64_t nowMs() { return DateTime::now().millisecondsSinceEpoch(); }

using DisplayText::twoDigits;

// The history's own clock: UTC minus four hours, whatever the machine's zone.
QString historialFecha()
{
    // Four hours in microseconds, subtracted before the fields are read, so that 02:30 UTC prints
    // as 22:30 of the previous day.
    constexpr int64_t kFourHoursMicros = int64_t(4) * 3600 * 1000000;
    const DateTime t = DateTime::fromMicrosecondsSinceEpoch(Clock::nowMicros() - kFourHoursMicros, true);
    return twoDigits(t.day()) + u'/' + twoDigits(t.month()) + u'/' + QString::number(t.year()) + u' ' +
           twoDigits(t.hour()) + u':' + twoDigits(t.minute());
}

// Turns a reply body into its top-level object. A body that is not valid UTF-8 or not valid JSON,
// or that is not an object, raises; runRound catches that per source and logs it.
QJsonObject decodeJsonObject(const QByteArray &body)
{
    // The whole body is decoded in one call, so hasError covers every byte of it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (utf8.hasError())
        throw FormatException(QStringLiteral("Invalid UTF-8 in the reply"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw FormatException(parseError.errorString() + QStringLiteral(" (at offset %1)").arg(parseError.offset));
    if (!doc.isObject())
        throw TypeError(QStringLiteral("The reply is not a JSON object"));
    return doc.object();
}

} // namespace

// A function-local static, built on the first call; its constructor loads the stored rate before
// any caller can read the notifiers.
TasaService &TasaService::instance()
{
    static TasaService service;
    return service;
}

TasaService::TasaService()
{
    // Never raises; runs to its end without suspending, as the store is synchronous.
    getSavedTasa();
}

QString TasaService::baseUrl() { return g_baseOverride.isEmpty() ? kBuiltInBaseUrl : g_baseOverride; }

void TasaService::setBaseUrlForTests(const QString &baseUrl) { g_baseOverride = baseUrl; }

void TasaService::setPeriodicIntervalForTests(int intervalMs)
{
    g_intervalMs = intervalMs > 0 ? intervalMs : kDefaultIntervalMs;
}

void TasaService::setTimeLimitsForTests(int connectTimeoutMs, int replyTimeoutMs)
{
    g_connectTimeoutMs = connectTimeoutMs > 0 ? connectTimeoutMs : kDefaultConnectTimeoutMs;
    g_replyTimeoutMs = replyTimeoutMs > 0 ? replyTimeoutMs : kDefaultReplyTimeoutMs;
}

int TasaService::periodicIntervalMs() { return g_intervalMs; }

void TasaService::resetNoticesForTests()
{
    _untold.clear();
    _told.clear();
    _defaultTold = false;
}

// With 40 stored, 80 and 20 pass while 80.01 and 19.99 do not. With nothing stored, or with 0 or
// NaN stored, every candidate passes, so a source with no usable stored rate takes its first
// fetched rate.
bool TasaService::isWithinRange(std::optional<double> stored, double candidate)
{
    if (!stored || !std::isfinite(*stored) || !(*stored > 0))
        return true;
    // Doubling and halving are exact in binary, so "exactly twice" is taken as it reads.
    return candidate <= *stored * 2 && candidate >= *stored / 2;
}

QString TasaService::rateFigure(double rate)
{
    const double magnitude = std::fabs(rate);
    // Infinities, NaN and magnitudes of at least 1e15 or below 1e-15 use two-decimal exponent
    // form, e.g. 2.5e-16 gives "2.50e-16".
    if (!std::isfinite(rate) || magnitude >= 1e15 || (magnitude > 0 && magnitude < 1e-15))
        return QString::number(rate, 'e', 2);
    // Zero and every magnitude from 0.005 up get two fixed decimals, e.g. 36.5 gives "36.50".
    if (magnitude == 0 || magnitude >= 0.005)
        return QString::number(rate, 'f', 2);
    // "0.00" would hide a rate a millionth of the stored one: two significant digits instead,
    // without the zeros after them.
    const int decimals = 1 - static_cast<int>(std::floor(std::log10(magnitude)));
    // For 0.003, log10 is about -2.52 and its floor is -3, so decimals is 4 and "0.0030" is
    // chopped to "0.003". For 1.234e-9 the floor is -9, giving 10 decimals and "0.0000000012".
    QString text = QString::number(rate, 'f', decimals);
    // The first significant digit is never zero, so chopping stops at it and never reaches the
    // point.
    while (text.endsWith(u'0'))
        text.chop(1);
    return text;
}

QString TasaService::rateName(StoredRate rate)
{
    switch (rate) {
    case StoredRate::Bcv: return QStringLiteral("Dólar Oficial (BCV)");
    case StoredRate::Euro: return QStringLiteral("Euro Oficial (BCV)");
    case StoredRate::Usdt: return QStringLiteral("USDT");
    case StoredRate::Personalizada: return QStringLiteral("Personalizada");
    }
    // Reached only for a value outside the four enumerators.
    return QStringLiteral("Dólar Oficial (BCV)");
}

// A value already told for this source is ignored. An untold one replaces that source's earlier
// untold entry, so only the latest waits; otherwise it is appended. For example, 400 held for
// source 0 and then 500 leaves a single entry, 500.
void TasaService::holdBack(int source, double recibida, double guardada)
{
    if (_told.count({source, recibida}))
        return;
    for (HeldBack &waiting : _untold) {
        if (waiting.source == source) {
            waiting = {source, recibida, guardada};
            return;
        }
    }
    _untold.push_back({source, recibida, guardada});
}

void TasaService::dropHeldBack(int source)
{
    // Runs when the source gives a rate within range, so its stale notice is no longer handed out.
    // _told is kept, so that same value arriving later stays silent.
    std::erase_if(_untold, [source](const HeldBack &h) { return h.source == source; });
}

QStringList TasaService::takeHeldBackNotices()
{
    // Sorted by source index, so the messages follow kSources order whatever order holdBack saw.
    std::sort(_untold.begin(), _untold.end(), [](const HeldBack &a, const HeldBack &b) { return a.source < b.source; });
    QStringList notices;
    for (const HeldBack &h : _untold) {
        notices << QStringLiteral("Tasa ") + rateName(kSources[h.source].rate) + QStringLiteral(" recibida (") +
                       rateFigure(h.recibida) + QStringLiteral(") fuera de rango frente a la guardada (") +
                       rateFigure(h.guardada) +
                       QStringLiteral("); se mantiene la guardada. Puede fijarla a mano en Configuración o con "
                                      "la tasa manual.");
        // holdBack will ignore this exact source and value from now on; a different value from the
        // same source still waits to be told.
        _told.insert({h.source, h.recibida});
    }
    _untold.clear();
    return notices;
}

QString TasaService::defaultTasaMark() { return QStringLiteral(" · predeterminada, sin actualizar"); }

std::optional<QString> TasaService::takeDefaultTasaNotice()
{
    // A call made while a stored rate is in force does not use up the single notice.
    if (_defaultTold || !tasaIsDefaultNotifier.value())
        return std::nullopt;
    _defaultTold = true;
    // The euro sign goes with any type containing "eur", e.g. "bcv_eur".
    const QString sign =
        tasaTypeNotifier.value().contains(QLatin1String("eur")) ? QStringLiteral("€") : QStringLiteral("$");
    return QStringLiteral("Tasa predeterminada (") + QString::number(tasaNotifier.value(), 'f', 2) +
           QStringLiteral(" Bs/") + sign + QStringLiteral("): aún no se ha obtenido ni escrito una tasa.");
}

// For example, 0.02 gives 2, 0.05 stays 0.05, and 0 or a negative value stays as it is.
double TasaService::surchargePercent(double stored)
{
    // Older versions stored the surcharge as a fraction; both forms stay readable.
    return (stored > 0 && stored < 0.05) ? stored * 100 : stored;
}

QString TasaService::getLabelForType(const QString &type)
{
    if (type == QLatin1String("bcv_usd"))
        return QStringLiteral("Dólar Oficial (BCV)");
    if (type == QLatin1String("bcv_eur"))
        return QStringLiteral("Euro Oficial (BCV)");
    if (type == QLatin1String("paralelo_usd"))
        return QStringLiteral("Tasa USDT");
    if (type == QLatin1String("paralelo_eur"))
        return QStringLiteral("Euro Alternativo");
    if (type == QLatin1String("custom"))
        return QStringLiteral("Tasa Personalizada");
    // Any other code, the empty one included, gets the manual label.
    return QStringLiteral("Tasa Manual");
}

// Completes without suspending; an exception from publishActiveTasa reaches whoever awaits it.
QCoro::Task<double> TasaService::updateActiveTasaNotifier() { co_return publishActiveTasa().tasa; }

QCoro::Task<double> TasaService::getSavedTasa()
{
    try {
        co_return co_await updateActiveTasaNotifier();
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("Error al leer tasa guardada: ") + errorText(e));
    }
    // Reached only after a caught failure. Only the rate and its flag are reset; the type and the
    // surcharge keep whatever they held.
    tasaIsDefaultNotifier.setValue(true);
    tasaNotifier.setValue(kDefaultTasa);
    co_return kDefaultTasa;
}

QCoro::Task<void> TasaService::setMiscelaneosEnabled(bool enabled)
{
    // The write comes first, so a failed write raises and leaves the published value as it was.
    PreferenceStore::instance().setBool(kMiscelaneosEnabled, enabled);
    miscelaneosEnabledNotifier.setValue(enabled);
    co_return;
}

QCoro::Task<bool> TasaService::isFetchNeeded()
{
    try {
        const PreferenceStore &prefs = PreferenceStore::instance();
        // Only the euro and USDT keys are checked here; a missing official dollar rate alone does
        // not force a fetch.
        if (!prefs.containsKey(kTasaEuro) || !prefs.containsKey(kTasaUsdt))
            co_return true;
        // An absent fetch time reads as 0, so the elapsed time is huge and a fetch is due.
        const qint64 lastFetch = prefs.getInt(kLastFetch).value_or(0);
        const qint64 elapsedMs = nowMs() - lastFetch;
        // A last fetch in the future means the clock was set back: waiting for it would block
        // every automatic refresh until the clock catches up.
        if (elapsedMs < 0)
            co_return true;
        // Whole minutes: 9 min 59 s gives 9 and no fetch, while 10 min gives 10 and a fetch.
        co_return elapsedMs / 60000 >= 10;
    } catch (...) {
        co_return true;
    }
}

std::vector<TasaHistorialEntry> TasaService::getTasaHistorial()
{
    std::vector<TasaHistorialEntry> entries;
    try {
        const QString stored = PreferenceStore::instance().getString(kHistorial).value_or(QStringLiteral("[]"));
        // fromJson gives a null document on a parse error. That document is not an array, so
        // corrupt text takes the same empty path as a stored non-list.
        const QJsonDocument document = QJsonDocument::fromJson(stored.toUtf8());
        if (!document.isArray()) {
            Log::line(QStringLiteral("El historial de tasas guardado no es una lista JSON; se muestra vacío."));
            return entries;
        }
        for (const QJsonValue &value : document.array()) {
            // A non-object element reads as an empty object and gives {"", NaN, "Manual"}, so the
            // count of entries always matches the stored list.
            const QJsonObject entry = value.toObject();
            const QJsonValue fecha = entry.value(QStringLiteral("fecha"));
            const QJsonValue tasa = entry.value(QStringLiteral("tasa"));
            const QJsonValue origen = entry.value(QStringLiteral("origen"));
            entries.push_back({fecha.isString() ? fecha.toString() : QString(),
                               tasa.isDouble() ? tasa.toDouble() : std::nan(""),
                               origen.isString() ? origen.toString() : QStringLiteral("Manual")});
        }
    } catch (...) {
        Log::line(QStringLiteral("Error al leer el historial de tasas: ") + errorText(std::current_exception()));
    }
    return entries;
}

QCoro::Task<void> TasaService::saveToHistorial(QString origen, double tasa)
{
    try {
        PreferenceStore &prefs = PreferenceStore::instance();
        const QString stored = prefs.getString(kHistorial).value_or(QStringLiteral("[]"));
        // Older entries are kept as stored, their key order included.
        const OrderedJson older = parseOrderedJson(stored.toUtf8());
        // An unparsable or non-array history raises into the catch below, so nothing is written
        // and the stored text stays as it was.
        if (!older.is_array())
            throw TypeError(QStringLiteral("The stored history is not a JSON array"));

        // The new entry goes first, then older entries in stored order until there are 20; with 20
        // stored, the oldest one is dropped.
        OrderedJson entries = OrderedJson::array();
        entries.push_back(OrderedJson::object({{"fecha", historialFecha()}, {"tasa", tasa}, {"origen", origen}}));
        for (const OrderedJson &entry : older) {
            if (entries.size() >= std::size_t(kMaxHistorial))
                break;
            entries.push_back(entry);
        }
        prefs.setString(kHistorial, QString::fromUtf8(toJsonBytes(entries)));
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("Error al guardar en el historial: ") + errorText(e));
    }
    co_return;
}

// Shared by every caller that joins one refresh. The driving caller fills result or error, then
// end resumes the others, and each of them calls outcome to get the same value or rethrow the same
// exception.
struct TasaService::Round {
    explicit Round(bool forced) : force(forced) {}
    const bool force;
    bool done = false;
    bool result = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiting;

    // Awaits the end of the round; at once when it has ended.
    struct End {
        Round &round;
        bool await_ready() const noexcept { return round.done; }
        // A caller that arrives after end finds await_ready true and never suspends, so it is
        // never left in this list.
        void await_suspend(std::coroutine_handle<> caller) { round.waiting.push_back(caller); }
        void await_resume() const noexcept {}
    };
    End ended() { return End{*this}; }

    // Ends the round and resumes its waiting callers at once, in the order they came.
    void end()
    {
        done = true;
        // The list is moved to a local before any caller is resumed, so the loop walks a list that
        // the resumed callers cannot change.
        const std::vector<std::coroutine_handle<>> callers = std::move(waiting);
        waiting.clear();
        for (const std::coroutine_handle<> caller : callers)
            caller.resume();
    }
    bool outcome() const
    {
        if (error)
            std::rethrow_exception(error);
        return result;
    }
};

QCoro::Task<bool> TasaService::fetchAllRatesOnline(bool force)
{
    // Counted for the whole call, waits included. Done's destructor decrements on every exit: a
    // normal return, an exception, or destruction of the frame.
    ++_refreshesInProgress;
    struct Done {
        int &count;
        ~Done() { --count; }
    } done{_refreshesInProgress};

    // Decided before the first suspension, so refreshes asked at once (every page at start-up,
    // a timer tick and a tap) find each other's round.
    std::shared_ptr<Round> round;
    std::shared_ptr<Round> after; // the unforced round a forced one waits for
    bool drives = false;
    // Join the running round unless this call is forced and that round is not; otherwise join a
    // queued forced round; otherwise create a round that this call drives. For example, while an
    // unforced round runs, a forced tap queues a new round, and a second tap joins it.
    if (_running && (_running->force || !force)) {
        round = _running;
    } else if (_queued) {
        round = _queued;
    } else {
        round = std::make_shared<Round>(force);
        drives = true;
        if (_running) {
            // Reached only when a forced call finds an unforced round running and nothing queued.
            after = _running;
            _queued = round;
        } else {
            _running = round;
        }
    }
    // Joiners never call runRound; they share the outcome of the round they joined.
    if (!drives) {
        auto ending = round->ended();
        co_await ending;
        co_return round->outcome();
    }
    if (after) {
        auto ending = after->ended();
        co_await ending;
        // The queued round becomes the running one, so later calls join it rather than queue
        // another.
        _queued.reset();
        _running = round;
    }
    // A failure is stored in the round instead of leaving here, so end still runs and no waiter
    // stays suspended.
    try {
        auto running = runRound(force);
        round->result = co_await std::move(running);
    } catch (...) {
        round->error = std::current_exception();
    }
    // Cleared before end resumes the waiters, so a refresh that any of them starts creates a new
    // round instead of joining this finished one.
    _running.reset();
    round->end();
    co_return round->outcome();
}

QCoro::Task<bool> TasaService::runRound(bool force)
{
    // The store is looked up afresh after every suspension rather than held across it.
    const auto prefs = []() -> PreferenceStore & { return PreferenceStore::instance(); };
    if (!force) {
        // Only an explicit stored false stops it; an absent setting counts as on.
        if (prefs().getBool(kAutoActualizar) == false)
            co_return false;
        if (!co_await isFetchNeeded())
            co_return false;
    }

    try {
        prefs().setInt(kLastAttempt, nowMs());
    } catch (...) {
        // Nothing reads the attempt time; a failure to store it must not stop the refresh.
    }

    // The keys whose fetched rate was stored in this round; the result at the end is decided from
    // them.
    std::set<QString> updated;
    for (int index = 0; index < int(std::size(kSources)); ++index) {
        const OnlineSource &source = kSources[index];
        try {
            HttpRequest request;
            request.url = QUrl(baseUrl() + QLatin1String(source.path));
            request.connectTimeoutMs = g_connectTimeoutMs;
            request.timeoutMs = g_replyTimeoutMs;
            // Each task is created in its own statement: GCC 12 may destroy temporaries of a
            // co_await full-expression twice.
            auto sending = HttpClient::instance().send(std::move(request));
            const HttpResponse response = co_await std::move(sending);
            // Only a missing reply is logged; a non-200 status or a reply without a numeric
            // "promedio" moves on to the next source without a log line.
            if (!response.replied()) {
                Log::line(source.logPrefix + response.errorString);
                continue;
            }
            if (response.status != 200)
                continue;
            // A malformed body raises here, and the catch below logs it with this source's prefix.
            const QJsonValue promedio = decodeJsonObject(response.body).value(QStringLiteral("promedio"));
            if (!promedio.isDouble())
                continue;
            const double tasa = promedio.toDouble();
            // Zero, negative, infinite and NaN rates are dropped before the range check.
            if (!std::isfinite(tasa) || !(tasa > 0))
                continue;

            const std::optional<double> stored = prefs().getDouble(source.key);
            if (!isWithinRange(stored, tasa)) {
                // A wrong answer of the rate service (a missing decimal point, a unit slip) would
                // be charged at once; the stored rate stays until the owner sets one by hand.
                Log::line(source.logPrefix + QStringLiteral("tasa recibida ") + exactFigure(tasa) +
                          QStringLiteral(" fuera de rango (más del doble o menos de la mitad de la guardada, ") +
                          exactFigure(*stored) + QStringLiteral("); no se guarda"));
                // stored holds a value here, because isWithinRange accepts every candidate when
                // nothing is stored.
                holdBack(index, tasa, *stored);
                continue;
            }
            dropHeldBack(index);
            // With nothing stored, the rate is compared with 0, so a first rate gets a history
            // entry. A rate of 40.00 over a stored 39.99995 moves by less than 0.0001, gets no
            // entry, and is still stored below.
            const double previous = stored.value_or(0);
            if (std::fabs(tasa - previous) > 0.0001) {
                auto saving = saveToHistorial(source.origen, tasa);
                // saveToHistorial logs its own failures, so a failed history write does not stop
                // this rate from being stored.
                co_await std::move(saving);
            }
            prefs().setDouble(source.key, tasa);
            updated.insert(source.key);
        } catch (const std::exception &e) {
            Log::line(source.logPrefix + errorText(e));
        }
    }

    // Written even when every source failed; once the euro and USDT rates are stored, the next
    // unforced refresh then waits the full 10 minutes.
    prefs().setInt(kLastFetch, nowMs());
    // A store error raised here reaches every caller of the round through outcome.
    const ActiveTasa active = publishActiveTasa();
    // A rate in force that no source supplies (the custom rate) counts as refreshed by any source.
    const bool fetchedKind = std::any_of(std::begin(kSources), std::end(kSources),
                                         [&](const OnlineSource &s) { return s.key == active.sourceKey; });
    // With the charged kind "bcv", an update of the euro alone gives false. With "personalizada",
    // or with an unknown kind whose sourceKey is empty, any update gives true and no update gives
    // false.
    co_return fetchedKind ? updated.count(active.sourceKey) > 0 : !updated.empty();
}

QCoro::Task<TasaRefresh> TasaService::fetchAndSaveTasa(bool force)
{
    const bool refreshed = co_await fetchAllRatesOnline(force);
    // The rate is read when this caller resumes, so every joiner of a round returns the rate in
    // force after that round.
    co_return TasaRefresh{tasaNotifier.value(), refreshed};
}

QCoro::Task<void> TasaService::runUnforcedRefresh()
{
    try {
        // The start-up and timer calls do not await this task, so errors from the store are logged
        // here instead.
        co_await fetchAndSaveTasa(false);
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("Error al actualizar las tasas: ") + errorText(e));
    }
}

void TasaService::startPeriodicCheck()
{
    // Deleting the old timer also removes its connection, so a restart never leaves two timers
    // firing.
    if (_periodicTimer)
        delete _periodicTimer.data();

    // Started without being awaited; the task runs until its first suspension and the rest
    // continues on the event loop.
    runUnforcedRefresh();

    // Parented to the application so that it goes with it; the service outlives both.
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(periodicIntervalMs());
    // The timer is the context object, so deleting it disconnects the lambda; the captured this is
    // the singleton.
    QObject::connect(timer, &QTimer::timeout, timer, [this] { runUnforcedRefresh(); });
    timer->start();
    _periodicTimer = timer;
    Log::line(QStringLiteral("Temporizador de actualización de tasas iniciado (intervalo de 10 min)."));
}

void TasaService::stopPeriodicCheck()
{
    // If the application has already destroyed the timer, the QPointer is null and nothing is
    // deleted.
    if (_periodicTimer)
        delete _periodicTimer.data();
    _periodicTimer.clear();
    Log::line(QStringLiteral("Temporizador de actualización de Tasa BCV detenido."));
}
