/*
 * Tests TasaService, which reads the rate in force from stored preferences and publishes it
 * through static notifiers, fetches three rates over HTTP, checks each against its stored rate,
 * keeps a history and can refresh on a timer. The fixture points the service at a LocalHttpServer
 * whose handler answers each path from the `replies` map, and pins the clock through `nowUs` so
 * stored times and history dates are known. Notifiers and notices belong to the singleton and
 * outlive each test, so SetUp gives them fixed values first. TearDown stops the timer and waits
 * for running refreshes before the overrides are undone. Tests that expect a throw run the task
 * through `caught` and `rethrowFrom`.
 */
#include "services/tasa_service.h"

#include "core/clock.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "core/log.h"
#include "local_http_server.h"
#include "platform/preference_store.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace {

// The three paths the service asks, in the order its requests arrive (BCV dollar, BCV euro, USDT),
// as the first-refresh test checks; they are also the keys of `replies`.
const QString kBcvPath = QStringLiteral("/v1/dolares/oficial");
const QString kEurPath = QStringLiteral("/v1/euros/oficial");
const QString kUsdtPath = QStringLiteral("/v1/dolares/paralelo");

// A 200 reply carrying only a "promedio" number. 17 significant digits in 'g' form make the text
// read back as the same double, so 36.50005 is stored exactly and EXPECT_EQ can compare it.
LocalHttpServer::Reply promedio(double v)
{
    return LocalHttpServer::Reply::with(200,
                                        R"({"fuente":"oficial","promedio":)" + QByteArray::number(v, 'g', 17) + "}");
}

// runTask (QCoro::waitFor) never returns when the task throws, so errors are caught inside.
struct Caught {
    // Null when the task finished normally; otherwise the exception the task threw, kept to be
    // rethrown later.
    std::exception_ptr error;
};

// Turns a task's exception into a value: the wrapping task itself never throws, so runTask always
// returns from it.
template <typename T> QCoro::Task<Caught> caught(QCoro::Task<T> task)
{
    try {
        // Only whether the task failed matters here, so its result is thrown away.
        co_await std::move(task);
    } catch (...) {
        co_return Caught{std::current_exception()};
    }
    co_return Caught{};
}

// Rethrows on the test's own stack, after the task has run to its end, so EXPECT_THROW sees the
// exception's type.
template <typename T> void rethrowFrom(QCoro::Task<T> &&task)
{
    if (const Caught c = runTask(caught(std::move(task))); c.error)
        std::rethrow_exception(c.error);
}

// A fixed "now": 2026-03-10 14:05:00 UTC.
const int64_t kNowUs = DateTime::utc(2026, 3, 10, 14, 5).microsecondsSinceEpoch();
// Stored fetch and attempt times are whole milliseconds, so this is what `tasa_last_fetch_time`
// must hold after a run at `kNowUs`.
const int64_t kNowMs = kNowUs / 1000;

// Each test starts with a fresh application folder, the service aimed at `server`, and the clock
// reading `nowUs`.
class TasaServiceTest : public AppDirTest {
protected:
    void SetUp() override
    {
        AppDirTest::SetUp();
        // Set before the singleton is first asked for, so every request it makes reaches the local
        // server.
        TasaService::setBaseUrlForTests(server.baseUrl());
        // Captures `this`, so a test that moves `nowUs` mid-way changes what every later clock
        // read returns.
        Clock::setNowForTests([this] { return nowUs; });
        // A path missing from `replies` answers 404, so clearing the map makes every source fail.
        server.setHandler([this](const LocalHttpServer::Request &r) {
            const auto it = replies.find(r.path);
            return it != replies.end() ? it->second : LocalHttpServer::Reply::with(404, "{}");
        });
        // The three sources' default answers; single tests replace one entry to fail or alter that
        // source.
        replies = {{kBcvPath, promedio(36.5)}, {kEurPath, promedio(39.25)}, {kUsdtPath, promedio(52.75)}};
        TasaService::instance(); // created before the notifiers are reset, so its first load is not seen
        // With the notices reset, a notice left by an earlier test cannot stop or fake one in this
        // test.
        TasaService::instance().resetNoticesForTests();
        // Fixed starting values for the static notifiers; 36.12 and "bcv_usd" are what the service
        // publishes with nothing stored, so a test sees a change only when its stored values cause
        // one.
        TasaService::tasaIsDefaultNotifier.setValue(true);
        TasaService::tasaNotifier.setValue(36.12);
        TasaService::tasaTypeNotifier.setValue(QStringLiteral("bcv_usd"));
        TasaService::tasaMiscelaneosNotifier.setValue(0.00995);
        TasaService::miscelaneosEnabledNotifier.setValue(true);
    }
    void TearDown() override
    {
        // Stopped first so no new tick starts a run while the wait below counts running ones down.
        TasaService::instance().stopPeriodicCheck();
        // Runs started by the timer must not reach into the next test's store.
        EXPECT_TRUE(waitUntil([] { return TasaService::instance().refreshesInProgress() == 0; }));
        // Zero and an empty URL undo this test's overrides; the periodic test expects the 600000
        // ms interval at its start.
        TasaService::setBaseUrlForTests({});
        TasaService::setPeriodicIntervalForTests(0);
        TasaService::setTimeLimitsForTests(0, 0);
        AppDirTest::TearDown();
    }

    static PreferenceStore &prefs() { return PreferenceStore::instance(); }
    static TasaService &service() { return TasaService::instance(); }
    // The paths the server was asked, in the order the requests arrived.
    std::vector<QString> requestedPaths() const
    {
        std::vector<QString> paths;
        for (const auto &r : server.requests())
            paths.push_back(r.path);
        return paths;
    }
    // An absent key reads as "[]", and a stored text that is not a JSON array gives an empty
    // array, so a size check works in both cases.
    QJsonArray historial() const
    {
        return QJsonDocument::fromJson(prefs().getString(QStringLiteral("tasa_historial")).value_or("[]").toUtf8())
            .array();
    }
    // Euro and USDT present with a fetch time under ten minutes old make an unforced refresh not
    // due; the BCV rate plays no part in that rule.
    void storeFreshRates(int64_t lastFetchMs)
    {
        prefs().setDouble(QStringLiteral("tasa_euro"), 39.25);
        prefs().setDouble(QStringLiteral("tasa_usdt"), 52.75);
        prefs().setInt(QStringLiteral("tasa_last_fetch_time"), lastFetchMs);
    }

    // Answers every request through the handler set in SetUp and records each request it gets.
    LocalHttpServer server;
    // Reply for each path; tests assign to it between runs to change what a source answers.
    std::map<QString, LocalHttpServer::Reply> replies;
    // The clock's current time in microseconds; starts at the fixed `kNowUs`.
    int64_t nowUs = kNowUs;
};

// Sets TZ for the life of the object and restores the previous zone.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone) : _previous(qgetenv("TZ")), _hadPrevious(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (_hadPrevious)
            qputenv("TZ", _previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray _previous;
    // Tells an unset TZ from one set to an empty string, so the destructor unsets it instead of
    // leaving it empty.
    bool _hadPrevious;
};

} // namespace

// A stored surcharge above 0 and below 0.05 is a fraction and is published times 100; from 0.05 up
// it is already a percent, and 0 or a negative value is published unchanged.
TEST(TasaSurcharge, FractionsBelowFivePerMilleAreScaledAndEverythingElseIsAPercent)
{
    const struct {
        double stored;
        double published;
    } cases[] = {
        {0.00995, 0.00995 * 100}, // 0.9950000000000001, not 0.995
        {0.995, 0.995},
        {0.05, 0.05},
        {0.0499, 0.0499 * 100},
        {0.0, 0.0},
        {-0.01, -0.01},
        {1.5, 1.5},
        {3.0, 3.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(TasaService::surchargePercent(c.stored), c.published);
    }
    // Guards against the published value being rounded to the 0.995 a person would expect.
    EXPECT_NE(TasaService::surchargePercent(0.00995), 0.995);
}

// The match is exact and case-sensitive: an empty code, "bcv" or the upper-case "BCV_USD" all get
// the manual label.
TEST(TasaLabels, EveryTypeCodeHasItsLabel)
{
    const struct {
        const char *code;
        const char *label;
    } cases[] = {
        {"bcv_usd", "Dólar Oficial (BCV)"},
        {"bcv_eur", "Euro Oficial (BCV)"},
        {"paralelo_usd", "Tasa USDT"},
        {"paralelo_eur", "Euro Alternativo"},
        {"custom", "Tasa Personalizada"},
        {"", "Tasa Manual"},
        {"bcv", "Tasa Manual"},
        {"BCV_USD", "Tasa Manual"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(TasaService::getLabelForType(QString::fromUtf8(c.code)), QString::fromUtf8(c.label));
    }
}

// pos_tasa_type picks which stored key is in force; a missing key falls back to that kind's
// default (36.12 dollar, 800 euro, 745 USDT and custom), and an unknown type behaves as if nothing
// were stored, ignoring tasa_bcv.
TEST_F(TasaServiceTest, RateInForceFollowsTheChosenStoredRate)
{
    const struct {
        const char *name;
        std::optional<QString> posType;
        std::map<QString, double> stored;
        double tasa;
        const char *type;
    } cases[] = {
        {"nothing stored", std::nullopt, {}, 36.12, "bcv_usd"},
        {"bcv", QStringLiteral("bcv"), {{"tasa_bcv", 40.5}, {"tasa_euro", 44.0}}, 40.5, "bcv_usd"},
        {"euro without a stored euro rate", QStringLiteral("euro"), {{"tasa_bcv", 40.5}}, 800, "bcv_eur"},
        {"euro", QStringLiteral("euro"), {{"tasa_euro", 44.0}}, 44.0, "bcv_eur"},
        {"usdt without a stored rate", QStringLiteral("usdt"), {}, 745, "paralelo_usd"},
        {"usdt", QStringLiteral("usdt"), {{"tasa_usdt", 61.0}}, 61.0, "paralelo_usd"},
        {"personalizada", QStringLiteral("personalizada"), {{"tasa_personalizada", 50.0}}, 50.0, "custom"},
        {"personalizada absent", QStringLiteral("personalizada"), {}, 745, "custom"},
        {"unknown type ignores tasa_bcv", QStringLiteral("paralelo"), {{"tasa_bcv", 99.0}}, 36.12, "bcv_usd"},
        {"a stored rate is published as stored", QStringLiteral("bcv"), {{"tasa_bcv", -3.0}}, -3.0, "bcv_usd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on every case so keys set by an earlier case cannot leak into the next.
        prefs().clear();
        if (c.posType)
            prefs().setString(QStringLiteral("pos_tasa_type"), *c.posType);
        for (const auto &[key, value] : c.stored)
            prefs().setDouble(key, value);
        // The call returns the rate it published, so the return value and the notifier must agree.
        EXPECT_EQ(runTask(service().updateActiveTasaNotifier()), c.tasa);
        EXPECT_EQ(TasaService::tasaNotifier.value(), c.tasa);
        EXPECT_EQ(TasaService::tasaTypeNotifier.value(), QString::fromUtf8(c.type));
    }
}

// Euro is chosen so the type changes from SetUp's "bcv_usd"; the other three values also differ
// from SetUp's, so each notifier has something new to publish.
TEST_F(TasaServiceTest, PublishesTheSurchargeBeforeTheTypeAndTheRateAndKeepsTheStoredFraction)
{
    prefs().setString(QStringLiteral("pos_tasa_type"), QStringLiteral("euro"));
    prefs().setDouble(QStringLiteral("tasa_euro"), 44.0);
    prefs().setDouble(QStringLiteral("tasa_miscelaneos"), 0.02);
    prefs().setBool(QStringLiteral("miscelaneos_enabled"), false);

    // A listener of the rate must find the other three values already in place.
    std::vector<QString> seen;
    // Each listener sees only its own notifier, so the order of `seen` is the order in which the
    // service set the four values.
    auto s1 = TasaService::miscelaneosEnabledNotifier.addListener([&](bool) { seen.push_back("enabled"); });
    auto s2 = TasaService::tasaMiscelaneosNotifier.addListener([&](double) { seen.push_back("surcharge"); });
    auto s3 = TasaService::tasaTypeNotifier.addListener([&](const QString &) { seen.push_back("type"); });
    auto s4 = TasaService::tasaNotifier.addListener([&](double) { seen.push_back("rate"); });
    runTask(service().updateActiveTasaNotifier());

    EXPECT_EQ(seen, (std::vector<QString>{"enabled", "surcharge", "type", "rate"}));
    EXPECT_FALSE(TasaService::miscelaneosEnabledNotifier.value());
    // Published as a percent (0.02 * 100) while the stored fraction stays 0.02.
    EXPECT_EQ(TasaService::tasaMiscelaneosNotifier.value(), 0.02 * 100);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_miscelaneos")), 0.02);

    // With both keys gone the defaults show: 0.995 is already a percent (0.05 or more) so it is
    // not scaled, and the surcharge is on.
    prefs().remove(QStringLiteral("tasa_miscelaneos"));
    prefs().remove(QStringLiteral("miscelaneos_enabled"));
    runTask(service().updateActiveTasaNotifier());
    EXPECT_EQ(TasaService::tasaMiscelaneosNotifier.value(), 0.995);
    EXPECT_TRUE(TasaService::miscelaneosEnabledNotifier.value());
}

TEST_F(TasaServiceTest, SavedRateFallsBackToTheDefaultWhenAStoredValueHasTheWrongType)
{
    prefs().setString(QStringLiteral("tasa_bcv"), QStringLiteral("40,5"));
    TasaService::tasaNotifier.setValue(50.0);
    TasaService::tasaTypeNotifier.setValue(QStringLiteral("custom"));
    // Collects the lines logged while it lives, so the count below covers only this test's reads.
    Log::Capture log;

    EXPECT_THROW(rethrowFrom(service().updateActiveTasaNotifier()), TypeError);
    EXPECT_EQ(TasaService::tasaNotifier.value(), 50.0) << "nothing is published when a read fails";
    EXPECT_EQ(runTask(service().getSavedTasa()), 36.12);
    EXPECT_EQ(TasaService::tasaNotifier.value(), 36.12);
    EXPECT_EQ(TasaService::tasaTypeNotifier.value(), QStringLiteral("custom"));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("Error al leer tasa guardada: ")))
        << log.lines()[0].toStdString();
}

// Each call stores the flag first and then publishes it; both are checked after each call.
TEST_F(TasaServiceTest, SetMiscelaneosEnabledStoresThenPublishes)
{
    runTask(TasaService::setMiscelaneosEnabled(false));
    EXPECT_EQ(prefs().getBool(QStringLiteral("miscelaneos_enabled")), false);
    EXPECT_FALSE(TasaService::miscelaneosEnabledNotifier.value());
    runTask(TasaService::setMiscelaneosEnabled(true));
    EXPECT_EQ(prefs().getBool(QStringLiteral("miscelaneos_enabled")), true);
    EXPECT_TRUE(TasaService::miscelaneosEnabledNotifier.value());
}

// A fetch is due from ten whole minutes after the last one, when none is stored, and when the
// stored time lies ahead of now (a clock set back), however far ahead.
TEST_F(TasaServiceTest, FreshnessRuleCountsWholeMinutesAndTreatsAFutureFetchAsDue)
{
    const struct {
        const char *name;
        std::optional<int64_t> lastFetchAgoMs; // nullopt: not stored
        bool due;
    } cases[] = {
        {"just fetched", 0, false},
        {"9 min 59.999 s", 10 * 60000 - 1, false},
        {"10 min", 10 * 60000, true},
        {"an hour", 60 * 60000, true},
        {"never fetched", std::nullopt, true},
        {"last fetch 1 ms ahead (clock set back)", -1, true},
        {"last fetch two days ahead", -2LL * 24 * 3600 * 1000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prefs().clear();
        // Stores euro and USDT so that only the fetch time set just below decides the result.
        storeFreshRates(0);
        if (c.lastFetchAgoMs)
            prefs().setInt(QStringLiteral("tasa_last_fetch_time"), kNowMs - *c.lastFetchAgoMs);
        else
            prefs().remove(QStringLiteral("tasa_last_fetch_time"));
        EXPECT_EQ(runTask(service().isFetchNeeded()), c.due);
    }

    // Each of these makes a fetch due even with a fetch time equal to now.
    SCOPED_TRACE("missing euro or USDT rate, or an unreadable fetch time");
    for (const char *key : {"tasa_euro", "tasa_usdt"}) {
        prefs().clear();
        storeFreshRates(kNowMs);
        prefs().remove(QString::fromUtf8(key));
        EXPECT_TRUE(runTask(service().isFetchNeeded())) << key;
    }
    prefs().clear();
    storeFreshRates(kNowMs);
    // Unlike the other keys, text under the fetch-time key does not throw: it counts as due.
    prefs().setString(QStringLiteral("tasa_last_fetch_time"), QStringLiteral("ayer"));
    EXPECT_TRUE(runTask(service().isFetchNeeded()));
}

// Nothing stored, so the first unforced refresh is due and asks all three sources.
TEST_F(TasaServiceTest, FirstRefreshStoresEverySourceWithAHistoryEntryAndPublishes)
{
    // 234 µs past `kNowUs`; the stored times are still `kNowMs`, since whole milliseconds are
    // kept.
    nowUs = kNowUs + 234; // the sub-millisecond part is dropped
    const TasaRefresh result = runTask(service().fetchAndSaveTasa());

    // Requests go out in source order, and each source is asked once.
    EXPECT_EQ(requestedPaths(), (std::vector<QString>{kBcvPath, kEurPath, kUsdtPath}));
    EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_bcv")), 36.5);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_euro")), 39.25);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_usdt")), 52.75);
    EXPECT_EQ(prefs().getInt(QStringLiteral("tasa_last_attempt_time")), kNowMs);
    EXPECT_EQ(prefs().getInt(QStringLiteral("tasa_last_fetch_time")), kNowMs);
    EXPECT_EQ(result.tasa, 36.5);
    // BCV is in force with no pos_tasa_type stored, and it answered, so the run counts as
    // refreshed.
    EXPECT_TRUE(result.refreshed);
    EXPECT_EQ(TasaService::tasaNotifier.value(), 36.5);

    // Newest first: the last source asked comes first. 14:05 UTC is 10:05 in UTC-4.
    EXPECT_EQ(prefs().getString(QStringLiteral("tasa_historial")),
              QString::fromUtf8(R"j([{"fecha":"10/03/2026 10:05","tasa":52.75,"origen":"Tasa USDT"},)j"
                                R"j({"fecha":"10/03/2026 10:05","tasa":39.25,"origen":"Euro Oficial (BCV)"},)j"
                                R"j({"fecha":"10/03/2026 10:05","tasa":36.5,"origen":"Dólar Oficial (BCV)"}])j"));

    // Fresh now: an unforced refresh stays offline, and says it did not refresh.
    const TasaRefresh again = runTask(service().fetchAndSaveTasa());
    // Still three requests: the second run asked nothing.
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_FALSE(again.refreshed);
    // With no fetch made, the result still carries the rate in force, 36.5.
    EXPECT_EQ(again.tasa, 36.5);

    // Ten minutes after the end of the last run it goes online again.
    nowUs += 10 * 60 * 1000000LL;
    EXPECT_TRUE(runTask(service().fetchAndSaveTasa()).refreshed);
    EXPECT_EQ(server.requests().size(), 6u);
}

// Automatic updating off blocks an unforced refresh even when it is due.
TEST_F(TasaServiceTest, WithAutomaticUpdatingOffOnlyAForcedRefreshGoesOnline)
{
    prefs().setBool(QStringLiteral("auto_actualizar_tasa"), false);
    prefs().setDouble(QStringLiteral("tasa_bcv"), 40.0);
    // Euro and USDT are missing, so the refresh would be due.
    const TasaRefresh skipped = runTask(service().fetchAndSaveTasa(false));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(skipped.refreshed);
    // The skipped run returns the published value left by SetUp; the stored 40.0 is not put in
    // force.
    EXPECT_EQ(skipped.tasa, 36.12) << "not even the published values change";
    EXPECT_EQ(TasaService::tasaNotifier.value(), 36.12);
    // A skipped run writes neither time: it is not counted as an attempt.
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("tasa_last_attempt_time")));
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("tasa_last_fetch_time")));

    // A forced refresh goes online although automatic updating is off.
    const TasaRefresh forced = runTask(service().fetchAndSaveTasa(true));
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_TRUE(forced.refreshed);
    EXPECT_EQ(forced.tasa, 36.5);

    // Forced also ignores freshness.
    EXPECT_TRUE(runTask(service().fetchAndSaveTasa(true)).refreshed);
    EXPECT_EQ(server.requests().size(), 6u);
}

// Only the BCV source answers; an entry is written when its rate differs from the stored one by
// more than 0.0001 either way, e.g. 36.501 (0.001 off) gets one while 36.50005 (0.00005 off) does
// not.
TEST_F(TasaServiceTest, HistoryEntryOnlyWhenTheRateMovesByMoreThanATenThousandth)
{
    const struct {
        const char *name;
        double fetched;
        bool entry;
    } cases[] = {
        {"unchanged", 36.5, false},      {"up by 0.00005", 36.50005, false},   {"up by 0.001", 36.501, true},
        {"down by 0.001", 36.499, true}, {"down by 0.00005", 36.49995, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prefs().clear();
        prefs().setDouble(QStringLiteral("tasa_bcv"), 36.5);
        replies[kBcvPath] = promedio(c.fetched);
        // The other two sources fail, so no entry can come from them.
        replies[kEurPath] = LocalHttpServer::Reply::with(503, "{}");
        replies[kUsdtPath] = LocalHttpServer::Reply::with(503, "{}");
        // Refreshed even when the rate did not move: BCV is in force and it answered.
        EXPECT_TRUE(runTask(service().fetchAndSaveTasa(true)).refreshed);
        EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_bcv")), c.fetched) << "stored whether or not it moved";
        EXPECT_EQ(historial().size(), c.entry ? 1 : 0);
    }
}

// Twenty-one saves one minute apart; only the twenty newest stay, newest first.
TEST_F(TasaServiceTest, HistoryKeepsTheTwentyNewestInKeyOrder)
{
    for (int i = 1; i <= 21; ++i) {
        // Save i is i minutes after `kNowUs`, so the last (i = 21, rate 61) is stamped 14:26 UTC,
        // shown as 10:26 in UTC-4.
        nowUs = kNowUs + int64_t(i) * 60 * 1000000;
        runTask(TasaService::saveToHistorial(QStringLiteral("Edición Manual"), 40.0 + i));
    }
    const QJsonArray entries = historial();
    ASSERT_EQ(entries.size(), 20);
    EXPECT_EQ(entries.first().toObject().value("tasa").toDouble(), 61.0);
    EXPECT_EQ(entries.first().toObject().value("fecha").toString(), QStringLiteral("10/03/2026 10:26"));
    // The first save (41) was dropped; the oldest kept is the second, 42.
    EXPECT_EQ(entries.last().toObject().value("tasa").toDouble(), 42.0) << "the oldest entry was dropped";

    // Rewriting the older entries keeps their key order.
    const QString text = *prefs().getString(QStringLiteral("tasa_historial"));
    // Counting exact substrings shows every entry written with fecha first and origen last; an
    // alphabetical key order would put origen before tasa and miss the second count.
    EXPECT_EQ(text.count(QStringLiteral(R"({"fecha":")")), 20);
    EXPECT_EQ(text.count(QStringLiteral(R"(,"origen":"Edición Manual"})")), 20);
}

// Text outside the Basic Multilingual Plane in the history came out as "??" once the history was
// rewritten: the writer converted each UTF-16 unit on its own.
TEST_F(TasaServiceTest, HistoryKeepsTextOutsideTheBasicPlaneThroughARewrite)
{
    // One existing entry whose text has a character outside the Basic Multilingual Plane, so the
    // save below has to rewrite it next to the new entry.
    prefs().setString(QStringLiteral("tasa_historial"),
                      QStringLiteral(R"([{"fecha":"01/03/2026 08:00","tasa":40.5,"origen":"Casa 🏠"}])"));
    runTask(TasaService::saveToHistorial(QStringLiteral("Edición 🍕"), 41.5));
    EXPECT_EQ(prefs().getString(QStringLiteral("tasa_historial")),
              QStringLiteral(R"([{"fecha":"10/03/2026 10:05","tasa":41.5,"origen":"Edición 🍕"},)"
                             R"({"fecha":"01/03/2026 08:00","tasa":40.5,"origen":"Casa 🏠"}])"));
}

// The history time is always UTC-4, whatever TZ says: 02:30 UTC becomes 22:30 of the previous day.
TEST_F(TasaServiceTest, HistoryTimesAreUtcMinusFourWhateverTheMachineZone)
{
    // 02:30 UTC on New Year's Day is still the last day of the year in UTC-4.
    nowUs = DateTime::utc(2026, 1, 1, 2, 30).microsecondsSinceEpoch();
    // Kept to prove that each ScopedTimeZone put TZ back as it found it.
    const QByteArray zoneBefore = qgetenv("TZ");
    // Zones on both sides of UTC and UTC itself, so a conversion through the machine's zone would
    // show in at least one of them.
    for (const char *zone : {"America/Caracas", "Asia/Tokyo", "UTC", "America/New_York"}) {
        SCOPED_TRACE(zone);
        // Removed before each zone so the history holds only the entry of this round.
        prefs().remove(QStringLiteral("tasa_historial"));
        {
            ScopedTimeZone tz(zone);
            runTask(TasaService::saveToHistorial(QStringLiteral("Tasa USDT"), 52.0));
        }
        EXPECT_EQ(prefs().getString(QStringLiteral("tasa_historial")),
                  QStringLiteral(R"([{"fecha":"31/12/2025 22:30","tasa":52.0,"origen":"Tasa USDT"}])"));
    }
    EXPECT_EQ(qgetenv("TZ"), zoneBefore);
}

// A stored history that is not a JSON list (an object, non-JSON text, a bare number) is left byte
// for byte and the new entry is lost, with one log line per save.
TEST_F(TasaServiceTest, AnUnreadableHistoryStaysAsItWasAndTheEntryIsLost)
{
    for (const char *stored : {R"({"fecha":"x"})", "no es json", "42"}) {
        SCOPED_TRACE(stored);
        prefs().setString(QStringLiteral("tasa_historial"), QString::fromUtf8(stored));
        Log::Capture log;
        runTask(TasaService::saveToHistorial(QStringLiteral("Tasa USDT"), 52.0));
        EXPECT_EQ(prefs().getString(QStringLiteral("tasa_historial")), QString::fromUtf8(stored));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("Error al guardar en el historial: ")));
    }
    // A refresh still stores its rates.
    prefs().setString(QStringLiteral("tasa_historial"), QStringLiteral("{}"));
    EXPECT_TRUE(runTask(service().fetchAndSaveTasa(true)).refreshed);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_usdt")), 52.75);
}

// A reply whose status is not 200 (201 included), whose promedio is not a number, or is zero,
// negative, missing or null, is skipped without a log line and leaves the stored rates alone.
TEST_F(TasaServiceTest, UnusableRepliesLeaveTheStoredRatesAndAreSkippedSilently)
{
    prefs().setDouble(QStringLiteral("tasa_bcv"), 40.0);
    prefs().setDouble(QStringLiteral("tasa_euro"), 44.0);
    prefs().setDouble(QStringLiteral("tasa_usdt"), 60.0);
    const struct {
        const char *name;
        LocalHttpServer::Reply reply;
    } cases[] = {
        {"status 500", LocalHttpServer::Reply::with(500, R"({"promedio":41.0})")},
        {"status 201", LocalHttpServer::Reply::with(201, R"({"promedio":41.0})")},
        {"promedio as a string", LocalHttpServer::Reply::with(200, R"({"promedio":"41.0"})")},
        {"negative promedio", LocalHttpServer::Reply::with(200, R"({"promedio":-41.0})")},
        {"zero promedio", LocalHttpServer::Reply::with(200, R"({"promedio":0})")},
        {"no promedio", LocalHttpServer::Reply::with(200, R"({"compra":41.0})")},
        {"promedio null", LocalHttpServer::Reply::with(200, R"({"promedio":null})")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        replies = {{kBcvPath, c.reply}, {kEurPath, c.reply}, {kUsdtPath, c.reply}};
        // Moves the clock one second per case so the stored fetch time proves that this run wrote
        // it.
        nowUs += 1000000;
        Log::Capture log;
        const TasaRefresh result = runTask(service().fetchAndSaveTasa(true));
        EXPECT_FALSE(result.refreshed);
        // BCV is in force and was not replaced, so the run returns the stored 40.0.
        EXPECT_EQ(result.tasa, 40.0);
        EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_bcv")), 40.0);
        EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_euro")), 44.0);
        EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_usdt")), 60.0);
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        EXPECT_EQ(prefs().getInt(QStringLiteral("tasa_last_fetch_time")), nowUs / 1000)
            << "a run where every source failed still counts as a fetch";
    }
    EXPECT_TRUE(historial().isEmpty());
}

// Replies that cannot be decoded are logged one line per source, in source order, and none of them
// stores a rate.
TEST_F(TasaServiceTest, RepliesThatFailToDecodeAreLoggedPerSourceAndTheRunGoesOn)
{
    // Three different breakages: a top-level array, a cut-off document, and a valid promedio next
    // to a name field holding raw bytes.
    replies[kBcvPath] = LocalHttpServer::Reply::with(200, "[36.5]");
    replies[kEurPath] = LocalHttpServer::Reply::with(200, "{\"promedio\": 39.");
    replies[kUsdtPath] = LocalHttpServer::Reply::with(200, "{\"promedio\":52.75,\"nombre\":\"\xff\xfe\"}");
    Log::Capture log;
    EXPECT_FALSE(runTask(service().fetchAndSaveTasa(true)).refreshed);
    ASSERT_EQ(log.lines().size(), 3) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.lines()[0].startsWith(QStringLiteral("Error al actualizar BCV USD: ")));
    EXPECT_TRUE(log.lines()[1].startsWith(QStringLiteral("Error al actualizar BCV EUR: ")));
    EXPECT_TRUE(log.lines()[2].startsWith(QStringLiteral("Error al actualizar USDT/Paralelo: ")));
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("tasa_bcv")));
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("tasa_euro")));
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("tasa_usdt")));
}

// The euro source accepts the request and never answers; the other two still store and BCV, in
// force, makes the run refreshed.
TEST_F(TasaServiceTest, ASourceThatNeverAnswersEndsAtTheReplyLimitAndTheOthersStillCount)
{
    // The connection limit is shorter than the reply limit: it must end once connected. Both are
    // wide enough that the sources that do answer make it on a loaded machine (100 and 300 ms
    // did not).
    TasaService::setTimeLimitsForTests(2000, 4000);
    replies[kEurPath] = LocalHttpServer::Reply::hang();
    Log::Capture log;
    const TasaRefresh result = runTask(service().fetchAndSaveTasa(true));
    EXPECT_TRUE(result.refreshed) << "the dollar rate in force came through";
    EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_bcv")), 36.5);
    EXPECT_FALSE(prefs().containsKey(QStringLiteral("tasa_euro")));
    EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_usdt")), 52.75);
    ASSERT_EQ(log.lines().size(), 1);
    // The message names the reply limit (4000), not the connection limit: the connection itself
    // was made.
    EXPECT_EQ(log.lines()[0], QStringLiteral("Error al actualizar BCV EUR: Timeout after 4000 ms"));
}

// A connection that never completes ends at the connection limit of 200 ms rather than the 5000 ms
// reply limit.
TEST_F(TasaServiceTest, ASourceThatCannotConnectEndsAtTheConnectionLimit)
{
    // Accepts TCP connections and never speaks TLS: the handshake never completes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket *> held;
    // The accepted sockets are kept open so the handshake just waits; they are children of
    // `silent` and go with it.
    QObject::connect(&silent, &QTcpServer::newConnection, &silent,
                     [&] { held.push_back(silent.nextPendingConnection()); });
    TasaService::setBaseUrlForTests(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()));
    TasaService::setTimeLimitsForTests(200, 5000);

    Log::Capture log;
    EXPECT_FALSE(runTask(service().fetchAndSaveTasa(true)).refreshed);
    ASSERT_EQ(log.lines().size(), 3) << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.lines()[0], QStringLiteral("Error al actualizar BCV USD: Connection timeout after 200 ms"));
    EXPECT_EQ(log.lines()[2], QStringLiteral("Error al actualizar USDT/Paralelo: Connection timeout after 200 ms"));
    // The fetch time is written even though no source answered.
    EXPECT_TRUE(prefs().containsKey(QStringLiteral("tasa_last_fetch_time")));
}

// The port of a server that no longer exists, so nothing listens there and every source fails.
TEST_F(TasaServiceTest, AnUnreachableServiceIsLoggedAndReportedAsNotRefreshed)
{
    quint16 port;
    {
        LocalHttpServer gone;
        port = gone.port();
    }
    TasaService::setBaseUrlForTests(QStringLiteral("http://127.0.0.1:%1").arg(port));
    // The stored BCV rate stays in force and is what the failed run returns.
    prefs().setDouble(QStringLiteral("tasa_bcv"), 40.0);
    Log::Capture log;
    const TasaRefresh result = runTask(service().fetchAndSaveTasa(true));
    EXPECT_FALSE(result.refreshed);
    EXPECT_EQ(result.tasa, 40.0);
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_TRUE(log.lines()[1].startsWith(QStringLiteral("Error al actualizar BCV EUR: ")));
}

// With the BCV source failing, a dollar in force is not refreshed; euro and USDT are, since their
// sources answered; custom and the unknown "otra" count as refreshed because some source stored a
// rate.
TEST_F(TasaServiceTest, RefreshedMeansTheSourceOfTheRateInForceAnswered)
{
    replies[kBcvPath] = LocalHttpServer::Reply::with(500, "{}");
    const struct {
        const char *posType;
        bool refreshed;
    } cases[] = {{"bcv", false}, {"euro", true}, {"usdt", true}, {"personalizada", true}, {"otra", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.posType);
        prefs().setString(QStringLiteral("pos_tasa_type"), QString::fromUtf8(c.posType));
        EXPECT_EQ(runTask(service().fetchAndSaveTasa(true)).refreshed, c.refreshed);
    }
    SCOPED_TRACE("custom rate with every source down");
    // With the map empty every path answers 404, so no source stores and the custom rate is not
    // refreshed.
    replies.clear();
    prefs().setString(QStringLiteral("pos_tasa_type"), QStringLiteral("personalizada"));
    EXPECT_FALSE(runTask(service().fetchAndSaveTasa(true)).refreshed);
}

// A wrongly typed stored value is thrown to the caller rather than read as a default: the flag
// throws for an unforced run, and a numeric pos_tasa_type throws even for a forced one.
TEST_F(TasaServiceTest, AStoredValueOfTheWrongTypeReachesTheCaller)
{
    prefs().setString(QStringLiteral("auto_actualizar_tasa"), QStringLiteral("si"));
    EXPECT_THROW(rethrowFrom(service().fetchAndSaveTasa()), TypeError);
    prefs().remove(QStringLiteral("auto_actualizar_tasa"));
    prefs().setInt(QStringLiteral("pos_tasa_type"), 1);
    EXPECT_THROW(rethrowFrom(service().fetchAndSaveTasa(true)), TypeError);
}

TEST_F(TasaServiceTest, PeriodicCheckRefreshesAtOnceAndOnEveryTickUntilStopped)
{
    // The real interval is ten minutes.
    EXPECT_EQ(TasaService::periodicIntervalMs(), 600 * 1000);
    // The euro source keeps failing, so every unforced refresh is due.
    replies[kEurPath] = LocalHttpServer::Reply::with(500, "{}");

    {
        // With the real interval only the immediate refresh happens.
        Log::Capture log;
        service().startPeriodicCheck();
        EXPECT_TRUE(
            log.contains(QStringLiteral("Temporizador de actualización de tasas iniciado (intervalo de 10 min).")));
        EXPECT_TRUE(service().isPeriodicCheckRunning());
        // Three requests from the refresh run at start, and its BCV rate in force.
        EXPECT_TRUE(
            waitUntil([&] { return server.requests().size() == 3 && TasaService::tasaNotifier.value() == 36.5; }));
        service().stopPeriodicCheck();
    }

    TasaService::setPeriodicIntervalForTests(20);
    // The service's timer is counted among the application object's QTimer children, so the count
    // shows how many timers the starts left.
    const int timersBefore = int(QCoreApplication::instance()->findChildren<QTimer *>().size());
    service().startPeriodicCheck();
    service().startPeriodicCheck(); // replaces the first timer
    EXPECT_EQ(int(QCoreApplication::instance()->findChildren<QTimer *>().size()), timersBefore + 1);
    // 3 from the first block, 3 for each of the two starts' immediate refreshes, and 3 for each of
    // two ticks.
    EXPECT_TRUE(waitUntil([&] { return server.requests().size() >= 3 + 6 + 6; })) << "two starts and two ticks";

    Log::Capture log;
    service().stopPeriodicCheck();
    EXPECT_FALSE(service().isPeriodicCheckRunning());
    EXPECT_EQ(int(QCoreApplication::instance()->findChildren<QTimer *>().size()), timersBefore);
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Temporizador de actualización de Tasa BCV detenido.")});

    // Stopping a check that is already stopped logs the same line again.
    Log::Capture again;
    service().stopPeriodicCheck();
    EXPECT_EQ(again.lines(), QStringList{QStringLiteral("Temporizador de actualización de Tasa BCV detenido.")});
}

// Text under the flag makes every refresh throw TypeError before any request; the timer logs each
// failure and keeps running, so nothing reaches the server.
TEST_F(TasaServiceTest, PeriodicCheckLogsAFailingRefreshAndKeepsRunning)
{
    prefs().setString(QStringLiteral("auto_actualizar_tasa"), QStringLiteral("si"));
    TasaService::setPeriodicIntervalForTests(20);
    Log::Capture log;
    service().startPeriodicCheck();
    const auto failures = [&] {
        return std::count_if(log.lines().begin(), log.lines().end(), [](const QString &l) {
            return l.startsWith(QStringLiteral("Error al actualizar las tasas: "));
        });
    };
    EXPECT_TRUE(waitUntil([&] { return failures() >= 2; })) << "the immediate refresh and a tick";
    EXPECT_TRUE(service().isPeriodicCheckRunning());
    EXPECT_TRUE(server.requests().empty());
}

// The settings page shows the history as read here: entries in stored order, a missing date as
// "", a missing or non-number rate as NaN, a missing source as "Manual"; an unreadable history
// reads as empty and is logged, an absent one is simply empty.
TEST_F(TasaServiceTest, HistoryReadsEveryStoredEntryWithItsDefaults)
{
    // Renders each entry as fecha|tasa|origen and joins entries with ';', writing a NaN rate as
    // "nan".
    auto describe = [] {
        QStringList parts;
        for (const TasaHistorialEntry &e : TasaService::getTasaHistorial())
            parts << e.fecha + QLatin1Char('|') +
                         (std::isnan(e.tasa) ? QStringLiteral("nan") : QString::number(e.tasa)) + QLatin1Char('|') +
                         e.origen;
        return parts.join(QLatin1Char(';'));
    };
    const struct {
        const char *name;
        const char *stored; // nullptr: nothing stored
        const char *expected;
        bool logged;
    } cases[] = {
        {"absent", nullptr, "", false},
        {"empty list", "[]", "", false},
        {"two entries, newest first",
         R"j([{"fecha":"16/12/2026 10:05","tasa":36.5,"origen":"Edición Manual"},)j"
         R"j({"fecha":"15/12/2026 09:00","tasa":36.12,"origen":"Dólar Oficial (BCV)"}])j",
         "16/12/2026 10:05|36.5|Edición Manual;15/12/2026 09:00|36.12|Dólar Oficial (BCV)", false},
        {"missing and mistyped fields", R"([{"tasa":"36"},{"fecha":1,"origen":2},7])",
         "|nan|Manual;|nan|Manual;|nan|Manual", false},
        {"not JSON", "{oops", "", true},
        {"an object", R"({"fecha":"x"})", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first so the absent case really has nothing stored.
        prefs().remove(QStringLiteral("tasa_historial"));
        if (c.stored)
            prefs().setString(QStringLiteral("tasa_historial"), QString::fromUtf8(c.stored));
        Log::Capture log;
        EXPECT_EQ(describe(), QString::fromUtf8(c.expected));
        // Only an unreadable history is logged; an absent or empty one reads as empty without a
        // line.
        EXPECT_EQ(!log.lines().isEmpty(), c.logged);
    }
}

// ---- rates out of range and the built-in default ----

namespace {
// The owner's notice as the tests expect it: the source label, the received figure and the stored
// figure, both written as rateFigure writes them.
QString heldBackNotice(const char *fuente, const char *recibida, const char *guardada)
{
    return QStringLiteral("Tasa ") + QString::fromUtf8(fuente) + QStringLiteral(" recibida (") +
           QLatin1String(recibida) + QStringLiteral(") fuera de rango frente a la guardada (") +
           QLatin1String(guardada) +
           QStringLiteral("); se mantiene la guardada. Puede fijarla a mano en Configuración o con la tasa manual.");
}
} // namespace

// The stand-in rate service answered 1,000,000 and then 1e-9 for the official dollar, and the
// till charged each at once (a $1.50 item for Bs. 1.514.925; a $1.51 sale settled by Bs. 0,01).
// A fetched rate beyond twice or half the stored rate of its source is not stored, not written to
// the history and not put in force, its source counts as not refreshed, the log says why and the
// owner is told once.
TEST_F(TasaServiceTest, AFetchedRateBeyondTwiceOrHalfTheStoredOneIsHeldBackAndToldOnce)
{
    // Only BCV answers; a rate is held back when it is above twice or below half the stored BCV
    // rate, both bounds included, and nothing stored lets any positive rate through.
    const struct {
        const char *name;
        std::optional<double> stored;
        double fetched;
        const char *shown; // the received rate as the notice writes it; nullptr: the rate is taken
    } cases[] = {
        {"a million", 50, 1e6, "1000000.00"},
        {"a billionth", 50, 1e-9, "0.000000001"},
        {"just over twice", 50, std::nextafter(100.0, 200.0), "100.00"},
        {"just under half", 50, std::nextafter(25.0, 0.0), "25.00"},
        {"exactly twice", 50, 100, nullptr},
        {"exactly half", 50, 25, nullptr},
        {"1.9 times", 50, 95, nullptr},
        {"nothing stored yet: any rate above 0", std::nullopt, 1e6, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prefs().clear();
        // Each case starts with no notice given yet, since an earlier case's text would otherwise
        // count as already told.
        service().resetNoticesForTests();
        if (c.stored)
            prefs().setDouble(QStringLiteral("tasa_bcv"), *c.stored);
        // Puts the stored 50 in force first, so the held-back cases can check the notifier kept
        // it.
        runTask(service().updateActiveTasaNotifier());
        replies = {{kBcvPath, promedio(c.fetched)},
                   {kEurPath, LocalHttpServer::Reply::with(503, "{}")},
                   {kUsdtPath, LocalHttpServer::Reply::with(503, "{}")}};
        Log::Capture log;
        const TasaRefresh result = runTask(service().fetchAndSaveTasa(true));
        // A null `shown` marks a rate that is taken: stored, written to the history, put in force,
        // and with no notice waiting.
        if (!c.shown) {
            EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_bcv")), c.fetched);
            EXPECT_EQ(historial().size(), 1);
            EXPECT_EQ(TasaService::tasaNotifier.value(), c.fetched);
            EXPECT_TRUE(result.refreshed);
            EXPECT_TRUE(service().takeHeldBackNotices().isEmpty());
            continue;
        }
        EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_bcv")), c.stored);
        EXPECT_TRUE(historial().isEmpty());
        EXPECT_EQ(TasaService::tasaNotifier.value(), *c.stored);
        EXPECT_EQ(result.tasa, *c.stored);
        EXPECT_FALSE(result.refreshed);
        EXPECT_TRUE(prefs().containsKey(QStringLiteral("tasa_last_fetch_time")));
        ASSERT_EQ(log.lines().size(), 1);
        // The log line writes the received rate in its shortest round-trip form and the stored
        // rate as 50.
        EXPECT_EQ(log.lines()[0], QStringLiteral("Error al actualizar BCV USD: tasa recibida ") +
                                      QString::number(c.fetched, 'g', QLocale::FloatingPointShortest) +
                                      QStringLiteral(" fuera de rango (más del doble o menos de la mitad de la "
                                                     "guardada, 50); no se guarda"));
        EXPECT_EQ(service().takeHeldBackNotices(),
                  QStringList{heldBackNotice("Dólar Oficial (BCV)", c.shown, "50.00")});
        // Told once: neither asking again nor the same answer on the next refresh tells it anew.
        EXPECT_TRUE(service().takeHeldBackNotices().isEmpty());
        // The same out-of-range answer again: still not stored and not told a second time.
        EXPECT_FALSE(runTask(service().fetchAndSaveTasa(true)).refreshed);
        EXPECT_TRUE(service().takeHeldBackNotices().isEmpty());
        EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_bcv")), c.stored);
    }
}

// Each source is held back at once: 1e6 against 50, 1e-9 against 55, and 500 against 60 (above
// 120); the custom rate stays in force.
TEST_F(TasaServiceTest, ThreeSourcesHeldBackAtOnceAreEachToldOnceWhateverTheRefreshesThatMetThem)
{
    prefs().setDouble(QStringLiteral("tasa_bcv"), 50);
    prefs().setDouble(QStringLiteral("tasa_euro"), 55);
    prefs().setDouble(QStringLiteral("tasa_usdt"), 60);
    prefs().setDouble(QStringLiteral("tasa_personalizada"), 48);
    prefs().setString(QStringLiteral("pos_tasa_type"), QStringLiteral("personalizada"));
    replies = {{kBcvPath, promedio(1e6)}, {kEurPath, promedio(1e-9)}, {kUsdtPath, promedio(500)}};

    // Two refreshes asked at once (a timer tick and a tap: one round) and a third after them:
    // each rate is told once, in the order of the sources.
    auto first = service().fetchAndSaveTasa(true);
    auto second = service().fetchAndSaveTasa(false);
    const TasaRefresh a = runTask(std::move(first));
    const TasaRefresh b = runTask(std::move(second));
    const TasaRefresh c = runTask(service().fetchAndSaveTasa(true));
    for (const TasaRefresh &r : {a, b, c}) {
        EXPECT_EQ(r.tasa, 48);
        EXPECT_FALSE(r.refreshed) << "the custom rate counts a source that stored a rate; none did";
    }
    EXPECT_EQ(server.requests().size(), 6u);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_bcv")), 50);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_euro")), 55);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_usdt")), 60);
    EXPECT_TRUE(historial().isEmpty());
    EXPECT_EQ(TasaService::tasaNotifier.value(), 48);
    EXPECT_EQ(service().takeHeldBackNotices(),
              (QStringList{heldBackNotice("Dólar Oficial (BCV)", "1000000.00", "50.00"),
                           heldBackNotice("Euro Oficial (BCV)", "0.000000001", "55.00"),
                           heldBackNotice("USDT", "500.00", "60.00")}));
    EXPECT_TRUE(service().takeHeldBackNotices().isEmpty());

    // Another wrong value is news; a source back within range is stored and has nothing waiting,
    // so the charge follows the in-range one while the other stays held back.
    replies = {{kBcvPath, promedio(2e6)}, {kEurPath, promedio(1e-9)}, {kUsdtPath, promedio(500)}};
    runTask(service().fetchAndSaveTasa(true));
    // 61 is within half and twice the stored 60, so USDT is stored; switching the type to usdt
    // puts it in force.
    replies = {{kBcvPath, promedio(2e6)}, {kEurPath, promedio(1e-9)}, {kUsdtPath, promedio(61)}};
    prefs().setString(QStringLiteral("pos_tasa_type"), QStringLiteral("usdt"));
    const TasaRefresh back = runTask(service().fetchAndSaveTasa(true));
    EXPECT_TRUE(back.refreshed);
    EXPECT_EQ(back.tasa, 61);
    EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_usdt")), 61);
    // Only the BCV notice from the 2e6 run is waiting; the run that repeated 2e6 added none.
    EXPECT_EQ(service().takeHeldBackNotices(),
              QStringList{heldBackNotice("Dólar Oficial (BCV)", "2000000.00", "50.00")});
}

// At start-up every page asked for an unforced refresh while the first still ran, and each
// asked every source again: four requests and four "Error al actualizar …" per source. A refresh
// asked while a round runs takes that round's result; only a forced one asked while an unforced
// one runs gets a round of its own after it, shared with the forced ones asked meanwhile.
TEST_F(TasaServiceTest, RefreshesAskedWhileARoundRunsTakeItsResultAndNoSourceIsAskedTwicePerRound)
{
    // Each round's official dollar is one bolívar above the last: a caller's rate tells its round.
    int bcvAnswers = 0;
    server.setHandler([&](const LocalHttpServer::Request &r) {
        if (r.path == kBcvPath)
            return promedio(36.5 + bcvAnswers++);
        // A USDT reply that fails to decode gives one "Error al actualizar" line per round, so the
        // log counts rounds too.
        if (r.path == kUsdtPath)
            return LocalHttpServer::Reply::with(200, "<html>");
        return promedio(39.25);
    });
    const struct {
        const char *name;
        std::vector<bool> forced; // the refreshes, asked one after another before any answer
        int rounds;
        std::vector<double> tasas; // the rate each caller gets: 36.5 from the first round
    } cases[] = {
        {"four unforced at once (the pages at start-up)", {false, false, false, false}, 1, {36.5, 36.5, 36.5, 36.5}},
        {"a forced one while an unforced one runs", {false, true}, 2, {36.5, 37.5}},
        {"forced ones and an unforced one while an unforced one runs",
         {false, true, false, true},
         2,
         {36.5, 37.5, 36.5, 37.5}},
        {"anything while a forced one runs", {true, false, true}, 1, {36.5, 36.5, 36.5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prefs().clear(); // nothing stored: an unforced refresh is due
        bcvAnswers = 0;
        const std::size_t requestsBefore = server.requests().size();
        Log::Capture log;
        std::vector<QCoro::Task<TasaRefresh>> refreshes;
        // All tasks are created before any is run, so each later one is asked while the first
        // round is still running.
        for (const bool force : c.forced) {
            auto refresh = service().fetchAndSaveTasa(force);
            refreshes.push_back(std::move(refresh));
        }
        for (std::size_t i = 0; i < refreshes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "caller " << i);
            const TasaRefresh result = runTask(std::move(refreshes[i]));
            EXPECT_EQ(result.tasa, c.tasas[i]);
            // BCV is in force and answers in every round, so each caller is refreshed.
            EXPECT_TRUE(result.refreshed);
        }
        std::map<QString, int> asked;
        for (std::size_t i = requestsBefore; i < server.requests().size(); ++i)
            ++asked[server.requests()[i].path];
        EXPECT_EQ(asked, (std::map<QString, int>{{kBcvPath, c.rounds}, {kEurPath, c.rounds}, {kUsdtPath, c.rounds}}));
        EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                                [](const QString &l) { return l.startsWith(QStringLiteral("Error al actualizar")); }),
                  c.rounds)
            << log.lines().join(u'\n').toStdString();
        // No refresh is left counted once every caller has its result.
        EXPECT_EQ(service().refreshesInProgress(), 0);
        // The last round's answer is the one stored: 36.5 for one round, 37.5 for two.
        EXPECT_EQ(prefs().getDouble(QStringLiteral("tasa_bcv")), 36.5 + (c.rounds - 1))
            << "the last round's rate is stored";
    }
}

TEST_F(TasaServiceTest, CallersOfOneRoundShareItsErrorAndItsHeldBackRateIsToldOnce)
{
    {
        SCOPED_TRACE("a stored value of the wrong type fails the round for each of its callers");
        // A number under pos_tasa_type makes the round throw; both of its callers get the
        // TypeError, and the three requests show the sources were asked once for the two of them.
        prefs().setInt(QStringLiteral("pos_tasa_type"), 1);
        auto first = service().fetchAndSaveTasa(true);
        auto second = service().fetchAndSaveTasa(false);
        EXPECT_THROW(rethrowFrom(std::move(first)), TypeError);
        EXPECT_THROW(rethrowFrom(std::move(second)), TypeError);
        EXPECT_EQ(server.requests().size(), 3u);
    }

    SCOPED_TRACE("four callers meet one rate out of range");
    // Clearing drops the fetch time so the unforced refreshes below are due, then the stored 50 is
    // the BCV bound.
    prefs().clear(); // nothing fetched yet: an unforced refresh is due
    prefs().setDouble(QStringLiteral("tasa_bcv"), 50);
    replies[kBcvPath] = promedio(1e6);
    Log::Capture log;
    std::vector<QCoro::Task<TasaRefresh>> refreshes;
    for (int i = 0; i < 4; ++i) {
        auto refresh = service().fetchAndSaveTasa(false);
        refreshes.push_back(std::move(refresh));
    }
    for (auto &refresh : refreshes) {
        const TasaRefresh result = runTask(std::move(refresh));
        EXPECT_EQ(result.tasa, 50);
        EXPECT_FALSE(result.refreshed);
    }
    // Three requests from the first part and three from the one round the four callers shared.
    EXPECT_EQ(server.requests().size(), 6u);
    // The out-of-range line is logged once for the round, not once per caller.
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const QString &l) { return l.contains(QStringLiteral("fuera de rango")); }),
              1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(service().takeHeldBackNotices(),
              QStringList{heldBackNotice("Dólar Oficial (BCV)", "1000000.00", "50.00")});
    EXPECT_TRUE(service().takeHeldBackNotices().isEmpty());
}

// Both bounds are inclusive; with no stored rate, or a stored 0 or negative one, any candidate
// such as 1e6 passes.
TEST(TasaRange, FromHalfToTwiceTheStoredRateBothEndsIncluded)
{
    const struct {
        std::optional<double> stored;
        double candidate;
        bool within;
    } cases[] = {
        {50, 100, true},
        {50, 25, true},
        {50, std::nextafter(100.0, 200.0), false},
        {50, std::nextafter(25.0, 0.0), false},
        {50, 1e6, false},
        {50, 1e-9, false},
        {std::nullopt, 1e6, true},
        {0, 1e6, true},
        {-3, 1e6, true}, // nothing usable stored
        {0.1, 0.2, true},
        {0.1, 0.05, true}, // doubling and halving are exact in binary
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.value_or(-999) << " " << c.candidate);
        EXPECT_EQ(TasaService::isWithinRange(c.stored, c.candidate), c.within);
    }
}

// Two decimals as a rule (36.125 gives 36.13); when two decimals would show 0.00 the significant
// digits are kept (0.0049, 1e-9), 0.005 still rounds to 0.01, and a very large or very small
// magnitude is written with an exponent, as 1e18 and 1e-300 are.
TEST(TasaRange, RateFiguresKeepTwoDecimalsAndShowWhatTwoDecimalsWouldHide)
{
    const struct {
        double rate;
        const char *text;
    } cases[] = {
        {1e6, "1000000.00"},
        {36.125, "36.13"},
        {50, "50.00"},
        {0.005, "0.01"},
        {0.0049, "0.0049"},
        {1e-9, "0.000000001"},
        {1.5e-7, "0.00000015"},
        {1e12, "1000000000000.00"},
        {1e18, "1.00e+18"},
        {1e-300, "1.00e-300"},
        {0, "0.00"},
        {-24, "-24.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TasaService::rateFigure(c.rate), QLatin1String(c.text));
    }
}

// With no rate ever fetched or typed the top bar read "Dólar Oficial (BCV): 36.12 Bs/$" and sales
// were charged at 36.12 as if it were live.
TEST_F(TasaServiceTest, TheBuiltInDefaultIsMarkedUntilARateOfTheKindChargedIsStored)
{
    const struct {
        const char *name;
        std::optional<QString> posType;
        std::map<QString, double> stored;
        bool isDefault;
    } cases[] = {
        {"nothing stored", std::nullopt, {}, true},
        {"the official dollar stored", std::nullopt, {{"tasa_bcv", 40.5}}, false},
        {"euro charged, only the dollar stored", QStringLiteral("euro"), {{"tasa_bcv", 40.5}}, true},
        {"euro charged and stored", QStringLiteral("euro"), {{"tasa_euro", 44.0}}, false},
        {"custom charged and stored", QStringLiteral("personalizada"), {{"tasa_personalizada", 50.0}}, false},
        {"an unknown kind charges the default", QStringLiteral("paralelo"), {{"tasa_bcv", 40.5}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prefs().clear();
        if (c.posType)
            prefs().setString(QStringLiteral("pos_tasa_type"), *c.posType);
        for (const auto &[key, value] : c.stored)
            prefs().setDouble(key, value);
        // Set to the opposite of the expected value first, so each case proves that the update
        // wrote the mark.
        TasaService::tasaIsDefaultNotifier.setValue(!c.isDefault);
        runTask(service().updateActiveTasaNotifier());
        EXPECT_EQ(TasaService::tasaIsDefaultNotifier.value(), c.isDefault);
    }

    SCOPED_TRACE("a fetched rate of the kind charged ends the mark");
    prefs().clear();
    runTask(service().updateActiveTasaNotifier());
    ASSERT_TRUE(TasaService::tasaIsDefaultNotifier.value());
    // The forced fetch stores BCV's 36.5, so the dollar being charged is no longer the default.
    runTask(service().fetchAndSaveTasa(true));
    EXPECT_FALSE(TasaService::tasaIsDefaultNotifier.value());
    EXPECT_EQ(TasaService::tasaNotifier.value(), 36.5);
}

TEST_F(TasaServiceTest, TheDefaultRateNoticeIsGivenOncePerProcessAndNeverWhileAStoredRateIsInForce)
{
    prefs().setDouble(QStringLiteral("tasa_bcv"), 40.0);
    runTask(service().updateActiveTasaNotifier());
    // A stored dollar rate is in force, so no default notice is waiting.
    EXPECT_EQ(service().takeDefaultTasaNotice(), std::nullopt);

    prefs().setString(QStringLiteral("pos_tasa_type"), QStringLiteral("euro"));
    runTask(service().updateActiveTasaNotifier());
    // Charging the euro with no euro stored gives the notice once, with the euro default 800
    // written as 800.00 and the euro sign.
    EXPECT_EQ(service().takeDefaultTasaNotice(),
              QStringLiteral("Tasa predeterminada (800.00 Bs/€): aún no se ha obtenido ni escrito una tasa."));
    EXPECT_EQ(service().takeDefaultTasaNotice(), std::nullopt);

    // Resetting the notices makes the service behave as a new process; the dollar default then
    // gives its own notice once.
    service().resetNoticesForTests(); // a new process
    prefs().clear();
    runTask(service().updateActiveTasaNotifier());
    EXPECT_EQ(service().takeDefaultTasaNotice(),
              QStringLiteral("Tasa predeterminada (36.12 Bs/$): aún no se ha obtenido ni escrito una tasa."));
    EXPECT_EQ(service().takeDefaultTasaNotice(), std::nullopt);
}
