/*
 * Tests the cloud sync service, which reads unsynced products, deletions and sales and posts them
 * in batches to a local HTTP server in that order. It marks a record synced only when the reply
 * does not refuse it and the stored record still equals the copy that was sent. CloudSyncTest
 * swaps the service's data access for FakeStore and its connectivity for a flag. Each test sets
 * records and a server handler, calls runOnce, then checks requests, marks, status and log lines.
 * SyncMarking checks compare-and-mark on a real object store, and CloudSyncOverDatabaseTest runs
 * the service over the database service and its save trigger.
 */
#include "services/cloudflare_sync_service.h"

#include "core/log.h"
#include "fake_platform.h"
#include "local_http_server.h"
#include "platform/credential_store.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "services/app_config.h"
#include "services/database_service.h"
#include "services/hardware_service.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

// Runs against the real Secret Service that scripts/test starts, and a local HTTP server on
// 127.0.0.1 standing in for the cloud service.
namespace {
using Reply = LocalHttpServer::Reply;
// Bound of every wait for a run to end: far above what a loaded machine needs, so only a run
// that never ends fails it.
constexpr int kWaitMs = 60000;

// An in-memory store of the records the sync reads, marking as the database service does:
// only a record that still equals what was sent.
struct FakeStore {
    // openTenant reads this on every call, so a handler that reassigns it makes the service see
    // the open business change in the middle of a run.
    QString tenant = "tienda-1";
    QList<Producto> productos;
    QList<ProductoEliminado> eliminados;
    QList<Venta> ventas;

    // Copies every unmarked record in list order, with no paging and no store ids.
    template <typename T> static std::vector<T> unsynced(const QList<T> &all)
    {
        std::vector<T> out;
        for (const T &r : all)
            if (!r.sincronizado)
                out.push_back(r);
        return out;
    }
    // As the store pages: store ids follow the list's order, assigned on first read.
    template <typename T> static std::vector<T> unsyncedAfter(QList<T> &all, int64_t after, int limit)
    {
        std::vector<T> out;
        // A page holds at most limit records. A record refused in an earlier page has an id at or
        // below after and is skipped, so within one run it is not read again.
        for (qsizetype i = 0; i < all.size() && qsizetype(out.size()) < limit; ++i) {
            // Ids start at 1 so that after = 0 takes the first record. With three records the ids
            // are 1, 2 and 3, and after = 2 returns only the third, if it is unmarked.
            if (!all[i].localId)
                all[i].localId = i + 1;
            if (!all[i].sincronizado && *all[i].localId > after)
                out.push_back(all[i]);
        }
        return out;
    }
    // What mark compares. Products and sales are compared by their full JSON, so any changed field
    // prevents the mark; a deletion is compared by its id alone.
    static QByteArray content(const Producto &p) { return toJsonBytes(p.toJson()); }
    static QByteArray content(const Venta &v) { return toJsonBytes(v.toJson()); }
    static QByteArray content(const ProductoEliminado &e) { return e.id.toUtf8(); }
    // Marks the first record with the same id, content and flag as the sent copy. A record marked
    // after the copy was read no longer matches, so a second mark returns false.
    template <typename T> static bool mark(QList<T> &all, const T &sent)
    {
        for (T &r : all)
            if (r.id == sent.id && content(r) == content(sent) && r.sincronizado == sent.sincronizado) {
                r.sincronizado = true;
                return true;
            }
        return false;
    }

    // Every hook captures this, so the FakeStore must outlive the service's use of the backend;
    // TearDown removes the backend before the fixture is destroyed.
    CloudflareSyncService::Backend backend()
    {
        CloudflareSyncService::Backend b;
        b.openTenant = [this] { return tenant; };
        // An unpaged read of every unsynced sale, next to the paged reads that feed the batches.
        b.getUnsyncedVentas = [this]() -> QCoro::Task<std::vector<Venta>> { co_return unsynced(ventas); };
        b.getUnsyncedProductosAfter = [this](int64_t after, int limit) -> QCoro::Task<std::vector<Producto>> {
            co_return unsyncedAfter(productos, after, limit);
        };
        b.getUnsyncedProductoEliminadosAfter = [this](int64_t after,
                                                      int limit) -> QCoro::Task<std::vector<ProductoEliminado>> {
            co_return unsyncedAfter(eliminados, after, limit);
        };
        b.getUnsyncedVentasAfter = [this](int64_t after, int limit) -> QCoro::Task<std::vector<Venta>> {
            co_return unsyncedAfter(ventas, after, limit);
        };
        b.markProductoAsSynced = [this](Producto p) -> QCoro::Task<bool> { co_return mark(productos, p); };
        b.markProductoEliminadoAsSynced = [this](ProductoEliminado e) -> QCoro::Task<bool> {
            co_return mark(eliminados, e);
        };
        b.markVentaAsSynced = [this](Venta v) -> QCoro::Task<bool> { co_return mark(ventas, v); };
        return b;
    }
};

// Apart from stock, every field is fixed or derived from id, so two calls with the same id and
// stock give the same JSON the expected bodies are built from.
Producto producto(const QString &id, int stock = 5)
{
    return Producto{.id = id,
                    .codigoBarras = "cb-" + id,
                    .nombre = "Producto " + id,
                    .precioDolar = 2.5,
                    .precioCompra = 1.5,
                    .stockLocal = stock};
}

// A fixed sale, including its date, so the JSON in the store and in the expected body are equal.
Venta venta(const QString &id)
{
    return Venta{.id = id,
                 .totalDolar = 12.5,
                 .fechaVenta = DateTime::local(2024, 3, 4, 15, 30),
                 .sincronizado = false,
                 .pagoEfectivoDolar = 12.5,
                 .pagoMobileBs = 0,
                 .vueltoBs = 0,
                 .tasaBcvUsada = 36.5,
                 .nroFactura = 7};
}

class CloudSyncTest : public AppDirTest {
protected:
    void SetUp() override
    {
        AppDirTest::SetUp();
        // Every request of the service goes to the local server for the length of the test.
        AppConfig::setBaseUrlForTests(_cloud.baseUrl());
        // A fresh credential entry per test, so a token written by one test cannot be read by
        // another that shares the same credential service.
        _tokenEntry = "test_token_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        CloudflareSyncService::setTokenEntryForTests(_tokenEntry);
        runTask(CredentialStore::write(_tokenEntry, "tok-123"));
        // Must match FakeStore::tenant for a run to post; tests that remove or change it reach the
        // cancel paths.
        PreferenceStore::instance().setString("tenant_id", "tienda-1");
        sync().resetForTests();
        sync().setBackendForTests(_store.backend());
        // The service asks _online for connectivity; it starts true, and a test sets it false
        // before init to start offline.
        sync().setConnectivityForTests([this] { return _online; });
        // Default reply: status 200 and an object without failed_ids, which accepts every record
        // sent.
        _cloud.setHandler([](const LocalHttpServer::Request &) { return Reply::with(200, "{}"); });
    }
    void TearDown() override
    {
        // Lets a run still in flight end before the token entry and the backend it uses are
        // removed.
        waitUntil([] { return CloudflareSyncService::instance().syncStatus.value() != SyncStatus::syncing; }, kWaitMs);
        runTask(CredentialStore::remove(_tokenEntry));
        sync().setBackendForTests(std::nullopt);
        sync().setConnectivityForTests({});
        sync().resetForTests();
        CloudflareSyncService::setTokenEntryForTests({});
        AppConfig::setBaseUrlForTests({});
        AppDirTest::TearDown();
    }
    static CloudflareSyncService &sync() { return CloudflareSyncService::instance(); }

    // One run to its end (going online starts it when the service is offline).
    void runOnce()
    {
        // Already online: the run is called directly and awaited.
        if (sync().isOnline.value()) {
            runTask(sync().syncPendingVentas());
            return;
        }
        // Offline: the change to online starts the run, and the wait below polls until its status
        // leaves syncing, bounded by kWaitMs.
        sync().simulateConnectivityChangeForTests(true);
        waitUntil([] { return CloudflareSyncService::instance().syncStatus.value() != SyncStatus::syncing; }, kWaitMs);
    }
    QStringList paths() const
    {
        QStringList out;
        // Request paths in the order the server received them.
        for (const auto &r : _cloud.requests())
            out.append(r.path);
        return out;
    }

    LocalHttpServer _cloud;
    FakeStore _store;
    QString _tokenEntry;
    bool _online = true;
};

TEST_F(CloudSyncTest, SendsTheThreeBatchesInOrderWithTheirHeadersQueryAndBody)
{
    _store.productos = {producto("p1"), producto("p2")};
    _store.eliminados = {ProductoEliminado{.id = "gone-1"}};
    _store.ventas = {venta("v1")};
    sync().simulateConnectivityChangeForTests(true); // starts the run
    Log::Capture log;
    ASSERT_TRUE(
        waitUntil([] { return CloudflareSyncService::instance().syncStatus.value() == SyncStatus::success; }, kWaitMs));

    // One batch per step because each list is smaller than a batch; the order is products, then
    // deletions, then sales.
    ASSERT_EQ(paths(), QStringList({"/api/productos/batch", "/api/productos/delete-batch", "/api/ventas/batch"}));
    // tenant_id comes first, then the records' toJson bytes joined by commas; deletions go as a
    // list of ids.
    const QByteArray bodies[] = {
        R"({"tenant_id":"tienda-1","productos":[)" + toJsonBytes(producto("p1").toJson()) + "," +
            toJsonBytes(producto("p2").toJson()) + "]}",
        R"({"tenant_id":"tienda-1","ids":["gone-1"]})",
        R"({"tenant_id":"tienda-1","ventas":[)" + toJsonBytes(venta("v1").toJson()) + "]}",
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto &r = _cloud.requests()[i];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.query.toString(), "tenant_id=tienda-1");
        EXPECT_EQ(r.header("Authorization"), "Bearer tok-123");
        EXPECT_EQ(r.header("X-Tenant-Id"), "tienda-1");
        EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(r.body, bodies[i]);
    }
    EXPECT_TRUE(_store.productos[0].sincronizado && _store.productos[1].sincronizado);
    EXPECT_TRUE(_store.eliminados[0].sincronizado);
    EXPECT_TRUE(_store.ventas[0].sincronizado);
    EXPECT_EQ(sync().pendingCount.value(), 0);
    // The token may appear only in the Authorization header, never in a log line.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains("tok-123")) << line.toStdString();
    EXPECT_TRUE(log.contains("[Sync] 🎉 2/2 productos sincronizados."));
    EXPECT_TRUE(log.contains("[Sync] 🎉 1/1 eliminaciones sincronizadas."));
    EXPECT_TRUE(log.contains("[Sync] 🎉 1/1 ventas sincronizadas."));

    // Running the pending status reset reports that one was pending and returns the status from
    // success to idle.
    EXPECT_TRUE(sync().fireStatusResetForTests());
    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::idle);
}

TEST_F(CloudSyncTest, FailedIdsDecideWhatIsMarked)
{
    // Each case gives the reply to a batch of sales v1, v2 and v3, the flags expected afterwards,
    // the final status and one log line. An absent or null failed_ids accepts all three, ["v2"]
    // refuses v2 only, and a non-string entry, a non-list value or a body that is not an object
    // fail the whole step, so nothing is marked.
    struct Case {
        const char *name;
        QByteArray reply;
        QList<bool> marked;
        SyncStatus status;
        QString line;
    } cases[] = {
        {"absent", "{}", {true, true, true}, SyncStatus::success, "[Sync] 🎉 3/3 ventas sincronizadas."},
        {"null",
         R"({"failed_ids":null})",
         {true, true, true},
         SyncStatus::success,
         "[Sync] 🎉 3/3 ventas sincronizadas."},
        {"one refused",
         R"({"failed_ids":["v2"]})",
         {true, false, true},
         SyncStatus::success,
         "[Sync] 🎉 2/3 ventas sincronizadas."},
        {"a number among them",
         R"({"failed_ids":["v2",7]})",
         {false, false, false},
         SyncStatus::error,
         "[Sync] ❌ Error en sync: \"failed_ids\" contiene un valor que no es texto."},
        {"not a list",
         R"({"failed_ids":"v2"})",
         {false, false, false},
         SyncStatus::error,
         "[Sync] ❌ Error en sync: \"failed_ids\" no es una lista."},
        {"not an object",
         "[]",
         {false, false, false},
         SyncStatus::error,
         "[Sync] ❌ Error en sync: FormatException: La respuesta del servicio no es un objeto JSON."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Three unmarked sales again for each case, since marks from the previous case stay in the
        // store.
        _store.ventas = {venta("v1"), venta("v2"), venta("v3")};
        const QByteArray reply = c.reply;
        // The handler captures its own copy of the reply rather than the case.
        _cloud.setHandler([reply](const LocalHttpServer::Request &) { return Reply::with(200, reply); });
        Log::Capture log;
        runOnce();
        EXPECT_EQ(sync().syncStatus.value(), c.status);
        QList<bool> marked;
        for (const Venta &v : _store.ventas)
            marked.append(v.sincronizado);
        EXPECT_EQ(marked, c.marked);
        EXPECT_TRUE(log.contains(c.line)) << log.lines().join("\n").toStdString();
        if (c.status == SyncStatus::success) {
            // After a success the pending count equals the sales left unmarked: 0 in the first two
            // cases, 1 when v2 is refused.
            EXPECT_EQ(sync().pendingCount.value(), c.marked.count(false));
        }
    }
}

TEST_F(CloudSyncTest, RefusalsAndTimeOutsMarkNothingAndEndInError)
{
    _store.productos = {producto("p1")};
    _store.ventas = {venta("v1")};
    // Only the server that never answers gets a short limit: a reply that comes back late under
    // load cannot turn the 401 into a time-out, and a late time-out is still a time-out.
    struct Case {
        const char *name;
        Reply reply;
        int timeoutMs;
        QString productLine;
        QString saleLine;
    } cases[] = {
        {"401", Reply::with(401, R"({"error":"token inválido"})"), 15000,
         R"([Sync] ❌ Worker respondió 401 a sync de productos: {"error":"token inválido"})",
         R"([Sync] ❌ Worker respondió 401: {"error":"token inválido"})"},
        {"time-out", Reply::hang(), 300, "[Sync] ❌ Error en sync de productos: Timeout after 300 ms",
         "[Sync] ❌ Error en sync: Timeout after 300 ms"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 15 s for the 401 case and 300 ms for the server that never answers; the time-out line
        // names the limit in use.
        sync().setRequestTimeoutForTests(c.timeoutMs);
        const Reply reply = c.reply;
        _cloud.setHandler([reply](const LocalHttpServer::Request &) { return reply; });
        Log::Capture log;
        runOnce();
        EXPECT_EQ(sync().syncStatus.value(), SyncStatus::error);
        // Neither a refusal nor a time-out marks anything, and each step logs its own line:
        // products with "de productos", sales without.
        EXPECT_FALSE(_store.productos[0].sincronizado);
        EXPECT_FALSE(_store.ventas[0].sincronizado);
        EXPECT_TRUE(log.contains(c.productLine)) << log.lines().join("\n").toStdString();
        EXPECT_TRUE(log.contains(c.saleLine));
    }
    // The next run sends them again.
    sync().setRequestTimeoutForTests(15000);
    // Back to a normal limit and a 200 reply: the unmarked records are read and sent again, then
    // marked.
    _cloud.setHandler([](const LocalHttpServer::Request &) { return Reply::with(200, "{}"); });
    runOnce();
    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::success);
    EXPECT_TRUE(_store.productos[0].sincronizado && _store.ventas[0].sincronizado);
}

// The ids of the records a batch body carries under `key` (sales and products by "id").
QStringList idsIn(const QByteArray &body, const QString &key)
{
    QStringList ids;
    // Deletion batches hold plain strings; product and sale batches hold objects whose "id" is
    // read. A body that is not JSON gives an empty list.
    for (const QJsonValue &item : QJsonDocument::fromJson(body).object().value(key).toArray())
        ids.append(item.isString() ? item.toString() : item.toObject().value("id").toString());
    return ids;
}

// What a fake cloud that takes at most `records` sales per body accepts: it refuses anything
// larger, as a connection too slow for the time limit would.
qsizetype bodyLimitFor(int records)
{
    // A four-digit id, as in the backlog tests, so its size matches each of their sales.
    const QByteArray oneSale = R"({"tenant_id":"tienda-1","ventas":[)" + toJsonBytes(venta("v-0000").toJson()) + "]}";
    // Each counted sale is given a whole one-sale body plus a comma, so a body of records sales
    // fits, while the backlog sent as one body is far larger.
    return qsizetype(records) * (oneSale.size() + 1);
}

// A till that was offline for a month sent its whole backlog as one batch, which no connection
// could deliver within the time limit, so those sales never reached the cloud.
TEST_F(CloudSyncTest, ABacklogGoesInBatchesTheCloudCanTake)
{
    // Ids v-0000 to v-1999; the zero padding gives every id the same length and keeps list order
    // equal to id order.
    for (int i = 0; i < 2000; ++i)
        _store.ventas.append(venta(QStringLiteral("v-%1").arg(i, 4, 10, QChar('0'))));
    // One sale is refused in every batch: it stays unsynced and is not read again in this run.
    const qsizetype limit = bodyLimitFor(CloudflareSyncService::kBatchSize);
    _cloud.setHandler([limit](const LocalHttpServer::Request &r) {
        return r.body.size() > limit ? Reply::with(413, "demasiado grande")
                                     : Reply::with(200, R"({"failed_ids":["v-0007"]})");
    });
    Log::Capture log;
    runOnce();

    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::success);
    // 2000 sales in batches of 500 make four requests. Every reply names v-0007, but only the
    // first batch holds it, so that batch logs 499/500 and the other three log 500/500.
    EXPECT_EQ(_cloud.requests().size(), 4u);
    QStringList received;
    for (const auto &r : _cloud.requests()) {
        EXPECT_EQ(r.query.toString(), "tenant_id=tienda-1");
        EXPECT_EQ(r.header("X-Tenant-Id"), "tienda-1");
        EXPECT_EQ(r.header("Authorization"), "Bearer tok-123");
        received += idsIn(r.body, "ventas");
    }
    QStringList stored;
    for (const Venta &v : _store.ventas)
        stored.append(v.id);
    // Every sale is sent exactly once, in store order, including the refused one.
    EXPECT_EQ(received, stored);
    for (const Venta &v : _store.ventas)
        ASSERT_EQ(v.sincronizado, v.id != "v-0007") << v.id.toStdString();
    EXPECT_EQ(sync().pendingCount.value(), 1);
    EXPECT_EQ(log.lines().filter("[Sync] 🎉 499/500 ventas sincronizadas.").size(), 1);
    EXPECT_EQ(log.lines().filter("[Sync] 🎉 500/500 ventas sincronizadas.").size(), 3);
}

TEST_F(CloudSyncTest, AFailedBatchEndsTheStepAndKeepsWhatEarlierBatchesDelivered)
{
    // 1200 products page as 500, 500 and 200.
    for (int i = 0; i < 1200; ++i)
        _store.productos.append(producto(QStringLiteral("p-%1").arg(i)));
    _store.ventas = {venta("v1")};
    int productBatches = 0;
    // The second products batch gets 500; every other request gets 200.
    _cloud.setHandler([&productBatches](const LocalHttpServer::Request &r) {
        if (r.path == "/api/productos/batch" && ++productBatches == 2)
            return Reply::with(500, "caído");
        return Reply::with(200, "{}");
    });
    Log::Capture log;
    runOnce();

    // The third product page is never sent, since the failed batch ends the step. With no
    // deletions the run goes on to the sales.
    EXPECT_EQ(paths(), QStringList({"/api/productos/batch", "/api/productos/batch", "/api/ventas/batch"}));
    EXPECT_TRUE(log.contains("[Sync] ❌ Worker respondió 500 a sync de productos: caído"));
    // Only the first page, p-0 to p-499, was accepted and marked.
    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ(_store.productos[i].sincronizado, i < 500) << i;
    EXPECT_TRUE(_store.ventas[0].sincronizado) << "the run goes on as after a failed step";
    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::error);

    // The next run starts from what is still unsynced.
    runOnce();
    // Requests 0 to 2 belong to the first run. The next run starts at the first unmarked product,
    // p-500, and its second page holds the last 200 products.
    EXPECT_EQ(idsIn(_cloud.requests().at(3).body, "productos").first(), "p-500");
    EXPECT_EQ(idsIn(_cloud.requests().at(4).body, "productos").size(), 200);
    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::success);
    for (const Producto &p : _store.productos)
        ASSERT_TRUE(p.sincronizado) << p.id.toStdString();
}

TEST_F(CloudSyncTest, AFailedProductsStepIsNotASuccessEvenWhenTheSalesGoThrough)
{
    _store.productos = {producto("p1")};
    _store.ventas = {venta("v1")};
    // Only the products batch fails, so the sales step still marks its sale while the run ends in
    // error.
    _cloud.setHandler([](const LocalHttpServer::Request &r) {
        return r.path == "/api/productos/batch" ? Reply::with(500, "caído") : Reply::with(200, "{}");
    });
    runOnce();
    EXPECT_TRUE(_store.ventas[0].sincronizado);
    EXPECT_FALSE(_store.productos[0].sincronizado);
    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::error);

    // Nothing to send and no tenant: the products cancel, so the run is not a success either.
    PreferenceStore::instance().remove("tenant_id");
    Log::Capture log;
    runOnce();
    EXPECT_TRUE(log.contains("[Sync] ⚠️ Sin tenant_id o token. Sync de productos cancelado."));
    EXPECT_TRUE(log.contains("[Sync] ✅ No hay ventas pendientes."));
    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::error);
}

TEST_F(CloudSyncTest, WithNothingPendingARunSucceedsWithoutTenantOrToken)
{
    PreferenceStore::instance().remove("tenant_id");
    runTask(CredentialStore::remove(_tokenEntry));
    // A stale count of 4: a run that finds nothing to send sets it to 0 without posting and
    // without a tenant or token.
    sync().pendingCount.setValue(4);
    runOnce();
    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::success);
    EXPECT_EQ(sync().pendingCount.value(), 0);
    EXPECT_TRUE(_cloud.requests().empty());
}

// A product whose stock a sale lowered while its batch was in flight was marked synced with
// that change never sent.
TEST_F(CloudSyncTest, ARecordChangedWhileItsBatchIsInFlightStaysUnsynced)
{
    _store.productos = {producto("p1", 5), producto("p2", 9)};
    // The stock changes after the batch was read and before the mark, so the comparison in mark
    // fails for p1 only and the log reads 1/2.
    _cloud.setHandler([this](const LocalHttpServer::Request &r) {
        if (r.path == "/api/productos/batch")
            _store.productos[0].stockLocal = 4;
        return Reply::with(200, "{}");
    });
    Log::Capture log;
    runOnce();
    EXPECT_FALSE(_store.productos[0].sincronizado);
    EXPECT_TRUE(_store.productos[1].sincronizado);
    EXPECT_TRUE(log.contains("[Sync] 🎉 1/2 productos sincronizados."));

    _cloud.setHandler([](const LocalHttpServer::Request &) { return Reply::with(200, "{}"); });
    // The next run reads p1 again and sends its new stock of 4.
    runOnce();
    EXPECT_TRUE(_store.productos[0].sincronizado);
    EXPECT_TRUE(_cloud.requests().back().body.contains(R"("stock_local":4)"));
}

TEST_F(CloudSyncTest, ATenantSwitchDuringARunStopsItWithoutMarking)
{
    _store.productos = {producto("p1")};
    _store.ventas = {venta("v1")};
    // Each request changes the business openTenant reports, so the run stops after its first batch
    // without marking it.
    _cloud.setHandler([this](const LocalHttpServer::Request &) {
        _store.tenant = "otra-tienda";
        return Reply::with(200, "{}");
    });
    Log::Capture log;
    runOnce();
    EXPECT_EQ(paths(), QStringList({"/api/productos/batch"}));
    EXPECT_FALSE(_store.productos[0].sincronizado);
    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::error);
    EXPECT_TRUE(log.contains("[Sync] ⚠️ El comercio abierto cambió durante el sync. Sync cancelado."));

    // The new id stored while the old store is still open: nothing is sent at all.
    PreferenceStore::instance().setString("tenant_id", "tercera");
    // The stored id "tercera" differs from the open business "otra-tienda", so the run stops
    // before any request and the count stays at one.
    runOnce();
    EXPECT_EQ(_cloud.requests().size(), 1u);
}

TEST_F(CloudSyncTest, ConnectivityStartsARunOnlyWhenItComesBack)
{
    // Offline from the start: init sees no connectivity and starts no run.
    _online = false;
    runTask(sync().init());
    EXPECT_FALSE(sync().isOnline.value());
    _store.ventas = {venta("v1")};
    // While offline the run returns at once, leaving the status idle and sending nothing.
    runTask(sync().syncPendingVentas());
    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::idle) << "offline: returns at once";
    EXPECT_TRUE(_cloud.requests().empty());

    Log::Capture log;
    sync().simulateConnectivityChangeForTests(true);
    ASSERT_TRUE(
        waitUntil([] { return CloudflareSyncService::instance().syncStatus.value() == SyncStatus::success; }, kWaitMs));
    EXPECT_EQ(_cloud.requests().size(), 1u);
    _store.ventas.append(venta("v2"));
    // A report of online while already online starts no run, so v2 stays unsent.
    sync().simulateConnectivityChangeForTests(true);
    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::success) << "online to online starts no run";
    EXPECT_EQ(_cloud.requests().size(), 1u);
    // The first captured line is the ONLINE notice of the change that started the run.
    EXPECT_EQ(log.lines().first(), "[Sync] 📶 ONLINE");
}

TEST_F(CloudSyncTest, InitOnlineStartsOneRun)
{
    Log::Capture log;
    runTask(sync().init());
    ASSERT_TRUE(
        waitUntil([] { return CloudflareSyncService::instance().syncStatus.value() == SyncStatus::success; }, kWaitMs));
    // init while online starts exactly one sales run.
    EXPECT_EQ(log.lines().filter("Iniciando sync de ventas").size(), 1);
    EXPECT_EQ(log.lines().first(), "[Sync] 📶 ONLINE");
}

TEST_F(CloudSyncTest, ARunStartedBeforeTheResetKeepsItsStatus)
{
    // With nothing pending the first run ends in success, leaving its return to idle pending.
    runOnce();
    ASSERT_EQ(sync().syncStatus.value(), SyncStatus::success);
    _store.ventas = {venta("v1")};
    // Looked at while the second run waits for its reply: the first run's return to idle is still
    // pending, and a call made now meets the running run.
    SyncStatus whileWaiting = SyncStatus::idle;
    bool resetWasPending = false;
    SyncStatus afterReset = SyncStatus::idle;
    // Runs while the second run waits for its reply. Firing the first run's pending reset leaves
    // syncing in place, and a call made now meets the running run and sends nothing of its own.
    _cloud.setHandler([&](const LocalHttpServer::Request &) {
        whileWaiting = sync().syncStatus.value();
        resetWasPending = sync().fireStatusResetForTests();
        afterReset = sync().syncStatus.value();
        runTask(sync().syncPendingVentas());
        return Reply::with(200, "{}");
    });
    runOnce();
    EXPECT_EQ(whileWaiting, SyncStatus::syncing);
    EXPECT_TRUE(resetWasPending);
    EXPECT_EQ(afterReset, SyncStatus::syncing);
    EXPECT_EQ(_cloud.requests().size(), 1u);
    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::success);
}

TEST_F(CloudSyncTest, ATokenLeftInThePreferencesMovesToTheCredentialStore)
{
    // No token in the credential store, only a leftover under auth_token in the preferences.
    runTask(CredentialStore::remove(_tokenEntry));
    // The run must send this value, move it into the credential store and remove it from the
    // preferences.
    PreferenceStore::instance().setString("auth_token", "viejo");
    _store.ventas = {venta("v1")};
    runOnce();
    EXPECT_EQ(_cloud.requests().at(0).header("Authorization"), "Bearer viejo");
    EXPECT_FALSE(PreferenceStore::instance().containsKey("auth_token"));
    EXPECT_EQ(runTask(CredentialStore::read(_tokenEntry)), "viejo");

    // A token already in the credential store wins over a leftover.
    PreferenceStore::instance().setString("auth_token", "otro");
    // The stored token wins over a new leftover, and the leftover is still removed.
    EXPECT_EQ(runTask(CloudflareSyncService::readToken()), "viejo");
    EXPECT_FALSE(PreferenceStore::instance().containsKey("auth_token"));
}
} // namespace

namespace {
// Marking against a real store: the comparison and the write share one transaction.
TEST(SyncMarking, MarksOnlyARecordThatStillEqualsWhatWasSent)
{
    // A fresh store in a temporary directory for this test only.
    QTemporaryDir dir;
    auto store = ObjectStore::open(dir.path(), "tienda");
    Producto p = producto("p1", 5);
    // put gives p the localId that the get calls below use.
    store->productos().put(p);
    Venta v = venta("v1");
    store->ventas().put(v);
    ProductoEliminado e{.id = "gone"};
    store->productoEliminados().put(e);

    // sent is the copy read before the change; the store holds changed, with stock 4.
    Producto sent = p;
    Producto changed = p;
    changed.stockLocal = 4;
    store->productos().put(changed);
    // The stale copy is not marked, and the record keeps its unsynced flag.
    EXPECT_FALSE(CloudflareSyncService::markIfUnchanged(*store, sent));
    EXPECT_FALSE(store->productos().get(*p.localId)->sincronizado);
    EXPECT_TRUE(CloudflareSyncService::markIfUnchanged(*store, changed));
    EXPECT_TRUE(store->productos().get(*p.localId)->sincronizado);

    Venta vSent = v;
    // A change to buyerName alone is enough to refuse the copy sent before it.
    v.buyerName = "Ana";
    store->ventas().put(v);
    EXPECT_FALSE(CloudflareSyncService::markIfUnchanged(*store, vSent));
    EXPECT_TRUE(CloudflareSyncService::markIfUnchanged(*store, v));
    EXPECT_TRUE(store->ventas().get(*v.localId)->sincronizado);

    // A deletion is compared by id only: the first mark succeeds, a second finds it already
    // marked, and after its removal there is nothing to mark.
    EXPECT_TRUE(CloudflareSyncService::markIfUnchanged(*store, e));
    EXPECT_FALSE(CloudflareSyncService::markIfUnchanged(*store, e)) << "already marked";
    store->productoEliminados().remove(*e.localId);
    EXPECT_FALSE(CloudflareSyncService::markIfUnchanged(*store, e)) << "gone";
}
} // namespace

namespace {
// The sync over the real database service: its trigger starts runs, reads and marks go to the
// open tenant's store.
class CloudSyncOverDatabaseTest : public AppDirTest {
protected:
    void SetUp() override
    {
        AppDirTest::SetUp();
        PreferenceStore::instance().setString("hw_fingerprint", "test-machine");
        PreferenceStore::instance().setString("tenant_id", "tienda-1");
        HardwareService::instance().resetForTests();
        HardwareService::instance().setPlatformForTests(&_runner, &_machine);
        db().resetForTests();
        runTask(db().init());
        AppConfig::setBaseUrlForTests(_cloud.baseUrl());
        _tokenEntry = "test_token_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        CloudflareSyncService::setTokenEntryForTests(_tokenEntry);
        runTask(CloudflareSyncService::writeToken("tok-db"));
        sync().resetForTests();
        sync().setConnectivityForTests([] { return true; });
        // From here, saves through the database service start sync runs.
        CloudflareSyncService::installSyncTrigger();
        _cloud.setHandler([](const LocalHttpServer::Request &) { return Reply::with(200, "{}"); });
    }
    void TearDown() override
    {
        waitUntil([] { return CloudflareSyncService::instance().syncStatus.value() != SyncStatus::syncing; }, kWaitMs);
        runTask(CloudflareSyncService::writeToken({}));
        sync().setConnectivityForTests({});
        sync().resetForTests();
        CloudflareSyncService::setTokenEntryForTests({});
        AppConfig::setBaseUrlForTests({});
        // Delivers events still queued, such as those the trigger posted, before the database and
        // hardware services are reset.
        QCoreApplication::sendPostedEvents();
        db().resetForTests();
        HardwareService::instance().setPlatformForTests(nullptr, nullptr);
        HardwareService::instance().resetForTests();
        AppDirTest::TearDown();
    }
    static CloudflareSyncService &sync() { return CloudflareSyncService::instance(); }
    static DatabaseService &db() { return DatabaseService::instance(); }
    static bool idle() { return CloudflareSyncService::instance().syncStatus.value() != SyncStatus::syncing; }

    LocalHttpServer _cloud;
    FakeProcessRunner _runner;
    FakeMachineInfo _machine;
    QString _tokenEntry;
};

TEST_F(CloudSyncOverDatabaseTest, InitCountsAndAStoredSaleTriggersARunThatMarksIt)
{
    Venta v = venta("v1");
    // Saved before init, while the service is offline: no request reaches the server.
    runTask(db().saveVenta(v)); // the trigger fires, but the service is still offline
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(_cloud.requests().empty());

    // init counts the one unsynced sale, finds connectivity and starts the run that marks it.
    runTask(sync().init());
    EXPECT_EQ(sync().pendingCount.value(), 1);
    ASSERT_TRUE(
        waitUntil([] { return CloudflareSyncService::instance().syncStatus.value() == SyncStatus::success; }, kWaitMs));
    EXPECT_TRUE(runTask(db().getUnsyncedVentas()).empty());
    EXPECT_EQ(sync().pendingCount.value(), 0);

    Producto p = producto("p1");
    runTask(db().saveProducto(p));
    // Saving the product starts a second run through the trigger; the test waits for its request,
    // then for the run to end.
    ASSERT_TRUE(waitUntil([this] { return _cloud.requests().size() == 2; }, kWaitMs));
    ASSERT_TRUE(waitUntil(idle, kWaitMs));
    EXPECT_EQ(_cloud.requests().back().path, "/api/productos/batch");
    EXPECT_TRUE(runTask(db().getUnsyncedProductos()).empty());
}

// Text outside the Basic Multilingual Plane went to the cloud as "??": the batch writer converted
// each UTF-16 unit on its own.
TEST_F(CloudSyncOverDatabaseTest, TextOutsideTheBasicPlaneReachesTheCloudIntact)
{
    // The pizza, the musical clef and the accented letters must reach the cloud as the same text,
    // read back from the JSON bodies.
    const QString pizza = QStringLiteral("Pizza 🍕");
    const QString lines = QStringLiteral(R"([{"nombre":"Pizza 🍕","codigoBarras":"cb-p1","precioDolar":2.5,)"
                                         R"("cantidad":1,"exentoIva":false}])");
    Producto p = producto("p1");
    p.nombre = pizza;
    runTask(db().saveProducto(p));
    Venta v = venta("v1");
    v.buyerName = QStringLiteral("José 𝄞 Pérez");
    v.itemsJson = lines;
    runTask(db().saveVenta(v));
    QCoreApplication::sendPostedEvents();

    runTask(sync().init());
    ASSERT_TRUE(waitUntil([] { return CloudflareSyncService::instance().syncStatus.value() == SyncStatus::success; }));
    QJsonObject sentProducto, sentVenta;
    for (const auto &r : _cloud.requests()) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        if (r.path == "/api/productos/batch")
            sentProducto = body.value("productos").toArray().at(0).toObject();
        if (r.path == "/api/ventas/batch")
            sentVenta = body.value("ventas").toArray().at(0).toObject();
    }
    EXPECT_EQ(sentProducto.value("nombre").toString(), pizza);
    EXPECT_EQ(sentVenta.value("buyer_name").toString(), QStringLiteral("José 𝄞 Pérez"));
    EXPECT_EQ(sentVenta.value("items_json").toString(), lines);
}

// A sale processed while the products batch was in flight lowered a product's stock; marking
// the product synced afterwards would have lost that change for the cloud.
TEST_F(CloudSyncOverDatabaseTest, AProductSoldWhileItsBatchIsInFlightStaysUnsynced)
{
    Producto p = producto("p1", 5);
    runTask(db().saveProducto(p));
    _cloud.setHandler([](const LocalHttpServer::Request &r) {
        if (r.path == "/api/productos/batch") {
            Venta sale = venta("v-mid");
            // A sale of 2 while the products batch is in flight lowers p1's stock from 5 to 3, so
            // the sent copy no longer matches the stored one.
            runTask(DatabaseService::instance().processVenta(sale, {{"p1", 2}}, std::nullopt));
        }
        return Reply::with(200, "{}");
    });
    runTask(sync().init());
    ASSERT_TRUE(
        waitUntil([] { return CloudflareSyncService::instance().syncStatus.value() == SyncStatus::success; }, kWaitMs));
    const std::vector<Producto> unsynced = runTask(db().getUnsyncedProductos());
    ASSERT_EQ(unsynced.size(), 1u);
    // p1 stays unsynced with the new stock of 3, ready for the next run.
    EXPECT_EQ(unsynced[0].stockLocal, 3);
}

// A products batch that failed let the run go on to the deletions and the sales, which it read
// from the store open by then (another business's, after a tenant switch) and posted under the
// first business's id.
TEST_F(CloudSyncOverDatabaseTest, AFailedStepDuringATenantSwitchSendsNothingOfTheNewTenant)
{
    Producto p = producto("p1");
    runTask(db().saveProducto(p));
    struct Case {
        const char *name;
        Reply reply;
    } cases[] = {
        {"500", Reply::with(500, "caído")},
        {"every id refused", Reply::with(200, R"({"failed_ids":["p1"]})")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = _cloud.requests().size();
        const Reply reply = c.reply;
        // While the products batch is in flight, the business switches to t2 and a sale is saved
        // there; the reply then fails the step.
        _cloud.setHandler([reply](const LocalHttpServer::Request &r) {
            if (r.path == "/api/productos/batch") {
                PreferenceStore::instance().setString("tenant_id", "t2");
                runTask(DatabaseService::instance().init());
                Venta sale = venta("v-t2");
                runTask(DatabaseService::instance().saveVenta(sale));
                return reply;
            }
            return Reply::with(200, "{}");
        });
        // Each case reopens tienda-1 and sets its id again before starting a run.
        runTask(db().init(QStringLiteral("tienda-1")));
        PreferenceStore::instance().setString("tenant_id", "tienda-1");
        runTask(sync().init());
        ASSERT_TRUE(waitUntil(idle, kWaitMs));
        // Only the products batch is sent, and no body carries t2's sale.
        EXPECT_EQ(_cloud.requests().size(), before + 1);
        for (const auto &r : _cloud.requests())
            EXPECT_FALSE(r.body.contains("v-t2")) << r.path.toStdString() << " " << r.query.toString().toStdString();
        EXPECT_EQ(sync().syncStatus.value(), SyncStatus::error);
        // t2's sale is still unsynced in its own store.
        runTask(db().init(QStringLiteral("t2")));
        EXPECT_EQ(runTask(db().getUnsyncedVentas()).size(), 1u);
        // Empties t2's store so the next case starts without its sale.
        runTask(db().clearDatabase());
    }
}

// The same over the real store: its pages follow one another by store id.
TEST_F(CloudSyncOverDatabaseTest, ABacklogIsReadAndMarkedPageByPage)
{
    std::vector<Venta> backlog;
    // 600 sales in two pages: 500, then the 100 from v-0500 on.
    for (int i = 0; i < 600; ++i)
        backlog.push_back(venta(QStringLiteral("v-%1").arg(i, 4, 10, QChar('0'))));
    runTask(db().saveVentas(backlog));
    const qsizetype limit = bodyLimitFor(CloudflareSyncService::kBatchSize);
    _cloud.setHandler([limit](const LocalHttpServer::Request &r) {
        return r.body.size() > limit ? Reply::with(413, "demasiado grande") : Reply::with(200, "{}");
    });
    runTask(sync().init());
    ASSERT_TRUE(waitUntil(idle, kWaitMs));

    EXPECT_EQ(sync().syncStatus.value(), SyncStatus::success);
    // Both pages fit the body limit, and the second starts right after the first by store id.
    ASSERT_EQ(_cloud.requests().size(), 2u);
    EXPECT_EQ(idsIn(_cloud.requests()[0].body, "ventas").size(), 500);
    EXPECT_EQ(idsIn(_cloud.requests()[1].body, "ventas").first(), "v-0500");
    EXPECT_EQ(idsIn(_cloud.requests()[1].body, "ventas").size(), 100);
    EXPECT_TRUE(runTask(db().getUnsyncedVentas()).empty());
    EXPECT_EQ(sync().pendingCount.value(), 0);
}

TEST_F(CloudSyncOverDatabaseTest, ATenantSwitchDuringARunMarksNothingInEitherStore)
{
    Producto p = producto("p1");
    runTask(db().saveProducto(p));
    // The business switches while the first batch is in flight; the run ends in error with one
    // request.
    _cloud.setHandler([](const LocalHttpServer::Request &) {
        PreferenceStore::instance().setString("tenant_id", "tienda-2");
        runTask(DatabaseService::instance().init());
        return Reply::with(200, "{}");
    });
    runTask(sync().init());
    ASSERT_TRUE(
        waitUntil([] { return CloudflareSyncService::instance().syncStatus.value() == SyncStatus::error; }, kWaitMs));
    EXPECT_EQ(_cloud.requests().size(), 1u);
    runTask(db().init(QStringLiteral("tienda-1")));
    // The product stays unsynced in tienda-1, whose store the run had read from.
    EXPECT_EQ(runTask(db().getUnsyncedProductos()).size(), 1u);
}
} // namespace
