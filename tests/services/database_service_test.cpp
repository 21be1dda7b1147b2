/*
 * Checks the DatabaseService singleton against real SQLite stores under the test app folder, one
 * store per tenant. Each test starts with no store open, a stored machine fingerprint and fake
 * platform objects; it opens a tenant with init, drives the service through runTask, and reads the
 * results back through the service. Every queued sync request goes through a handler that only
 * counts it, so tests can require an exact number of syncs after each write. Other writers are
 * played by raw sqlite3 connections to the same file. The later tests check that ProductCatalogue
 * keeps an in-memory product list equal to a full read after every kind of write.
 */
#include "fake_platform.h"
#include "test_env.h"

#include "core/clock.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "core/log.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "services/database_service.h"
#include "services/hardware_service.h"
#include "services/product_catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <QCoroSignal>

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

namespace {

// Builds a product with fixed prices of 2.5 to sell and 1.0 to buy; the fields not named keep
// their defaults. Tests set the category or sync flag afterwards when they need them.
Producto producto(const QString &id, const QString &codigo, const QString &nombre, int64_t stock)
{
    return Producto{.id = id,
                    .codigoBarras = codigo,
                    .nombre = nombre,
                    .precioDolar = 2.5,
                    .precioCompra = 1.0,
                    .stockLocal = stock};
}

// Builds an unsynced sale paid wholly in dollars cash. The cash equals the total, no Bs are paid
// and no change is given, at a fixed rate of 36.5. The total defaults to 10.0.
Venta venta(const QString &id, const DateTime &fecha, double total = 10.0)
{
    return Venta{.id = id,
                 .totalDolar = total,
                 .fechaVenta = fecha,
                 .sincronizado = false,
                 .pagoEfectivoDolar = total,
                 .pagoMobileBs = 0,
                 .vueltoBs = 0,
                 .tasaBcvUsada = 36.5};
}

// The registration date is fixed, so two clients built here differ only in the fields passed in.
Cliente cliente(const QString &id, const QString &cedula, const QString &nombre)
{
    return Cliente{.id = id, .cedulaRif = cedula, .nombre = nombre, .fechaRegistro = DateTime::local(2026, 1, 2)};
}

// Returns the permission bits of path, or -1 when stat fails. The 0777 mask drops the file-type
// bits: a directory with st_mode 040700 gives 0700, which is what the tests compare against.
int mode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// Fixture shared by every test below. It owns the fake tool runner and machine that
// HardwareService is pointed at, and the counter the sync handler adds to.
class DatabaseServiceTest : public AppDirTest {
protected:
    // Runs before each test. The order matters: the fingerprint is stored before HardwareService
    // is reset, and HardwareService gets its fakes before any store can open.
    void SetUp() override
    {
        AppDirTest::SetUp();
        // A stored fingerprint: no tool runs while stores open.
        PreferenceStore::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("test-machine"));
        // Clears any fingerprint state that an earlier test left inside the HardwareService
        // singleton.
        HardwareService::instance().resetForTests();
        HardwareService::instance().setPlatformForTests(&runner, &machine);
        // Closes whatever store an earlier test left open, so every test begins in the state where
        // each operation throws StateError.
        db().resetForTests();
        // Syncs are only counted here. The lambda captures this, so it must not outlive the
        // fixture.
        db().setSyncHandler([this] { ++syncs; });
    }
    // Runs after each test, undoing SetUp in reverse order.
    void TearDown() override
    {
        // Delivers queued sync requests while this fixture, which the handler captures, is still
        // alive.
        QCoreApplication::sendPostedEvents();
        db().resetForTests();
        // Detaches the fakes before the members runner and machine are destroyed with the fixture.
        HardwareService::instance().setPlatformForTests(nullptr, nullptr);
        HardwareService::instance().resetForTests();
        AppDirTest::TearDown();
    }

    static DatabaseService &db() { return DatabaseService::instance(); }
    // Runs the opening to the end. An empty tenant lets the service choose one from the stored
    // preference or the default.
    void init(std::optional<QString> tenant = std::nullopt) { runTask(db().init(std::move(tenant))); }
    // Runs the queued sync requests and returns how many reached the sync since the last call.
    int takeSyncs()
    {
        QCoreApplication::sendPostedEvents();
        // Resets the counter to zero, so each call reports only the syncs since the previous call.
        return std::exchange(syncs, 0);
    }
    // "id=stock/flag ..." for every stored product, in store order.
    QString stocks()
    {
        QStringList parts;
        for (const Producto &p : runTask(db().getAllProductos()))
            parts << QStringLiteral("%1=%2%3").arg(p.id).arg(p.stockLocal).arg(p.sincronizado ? "s" : "");
        return parts.join(u' ');
    }
    // Writes straight into the store, bypassing the service. The tests rely on this queueing no
    // sync and leaving the sync flag as given.
    void seed(Producto p) { db().store().productos().put(p); }
    // Tests read this before and after an operation: a difference of one means the sales listeners
    // were told once.
    static int notifierValue() { return DatabaseService::salesUpdateNotifier.value(); }

    FakeProcessRunner runner;
    FakeMachineInfo machine;
    int syncs = 0;
};

// Runs fn and returns the message of any std::exception it throws, as errorText renders it, e.g.
// "Bad state: ...". It returns "no failure" when fn returns normally, so a table of cases can
// compare exact messages.
QString failureText(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const std::exception &error) {
        return errorText(error);
    }
    return QStringLiteral("no failure");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Opening

TEST_F(DatabaseServiceTest, EveryOperationFailsBeforeTheFirstInit)
{
    // These are taken by reference in the lambdas below, since save and process calls write back
    // into the record they are given.
    Producto p = producto("p", "1", "P", 1);
    Venta v = venta("v", DateTime::now());
    // Every entry carries its name, so SCOPED_TRACE can say which operation did not throw.
    const std::pair<const char *, std::function<void()>> operations[] = {
        {"getAllProductos", [] { runTask(db().getAllProductos()); }},
        {"getSalesTotalToday", [] { runTask(db().getSalesTotalToday()); }},
        {"saveProducto", [&] { runTask(db().saveProducto(p)); }},
        {"processVenta", [&] { runTask(db().processVenta(v, {}, std::nullopt)); }},
        {"markVentaAsSynced", [] { runTask(db().markVentaAsSynced(QStringLiteral("v"))); }},
        {"clearDatabase", [] { runTask(db().clearDatabase()); }},
        {"store", [] { db().store(); }},
        {"ventasMark", [] { db().ventasMark(); }},
        {"productosChangedSince", [] { db().productosChangedSince({}); }},
    };
    for (const auto &[name, operation] : operations) {
        SCOPED_TRACE(name);
        EXPECT_THROW(operation(), StateError);
    }
    // A refused call queues no sync.
    EXPECT_EQ(takeSyncs(), 0);
}

TEST_F(DatabaseServiceTest, InitWithoutIdOpensTheDefaultTenantInPrivateFolders)
{
    // Collects the log lines written while it lives, for the checks below.
    Log::Capture log;
    init();
    // Each tenant gets its own folder, appDir/tenants/<tenant>; with no id given the tenant is
    // dostrelino_default.
    const QString folder = appDir() + QStringLiteral("/tenants/dostrelino_default");
    EXPECT_EQ(db().store().name(), QStringLiteral("dostrelino_default"));
    EXPECT_EQ(db().store().folder(), folder);
    // The tenants folder and the tenant folder are owner-only (0700) and the store file is owner
    // read/write (0600). The log line names this as the protection the store has.
    EXPECT_EQ(mode(appDir() + QStringLiteral("/tenants")), 0700);
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(mode(db().store().filePath()), 0600);
    EXPECT_TRUE(log.contains(QStringLiteral("ObjectStore: DB abierta (protección por permisos) — tenant: "
                                            "dostrelino_default — ruta: ") +
                             folder));
}

TEST_F(DatabaseServiceTest, InitWithoutIdUsesTheStoredTenantOrTheDefaultWhenItCannotBeRead)
{
    // A readable tenant_id preference chooses the tenant when init gets no id.
    PreferenceStore::instance().setString(QStringLiteral("tenant_id"), QStringLiteral("tienda-2"));
    init();
    EXPECT_EQ(db().store().name(), QStringLiteral("tienda-2"));

    // Closes the store so the next init opens again instead of reusing it.
    db().resetForTests();
    // Stored as an int, the preference fails to read as a string. Init logs the error as its first
    // line and falls back to the default tenant instead of failing.
    PreferenceStore::instance().setInt(QStringLiteral("tenant_id"), 5);
    Log::Capture log;
    init();
    EXPECT_EQ(db().store().name(), QStringLiteral("dostrelino_default"));
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("Error leyendo PreferenceStore en db init: ")));
}

TEST_F(DatabaseServiceTest, RefusedTenantIdsCreateNothingAndKeepTheCurrentStore)
{
    init(QStringLiteral("tienda1"));
    Producto p = producto("p1", "111", "Harina", 3);
    runTask(db().saveProducto(p));
    // A listing of the tenants folder, compared after each refused id to show that no folder or
    // file was created.
    const QStringList before = QDir(appDir() + QStringLiteral("/tenants")).entryList(QDir::AllEntries);

    // 201 characters: more than a file name can hold with the store's suffixes.
    const QString tooLong(201, u'a');
    // Refused ids: empty, path separators of either kind, a dot, a parent reference, a space,
    // non-ASCII letters, a newline, a traversal and 201 characters.
    const QString refused[] = {"", "a/b", "a\\b", "a.b", "..", "a b", "ñandú", "caja\n", "../tienda1", tooLong};
    for (const QString &text : refused) {
        SCOPED_TRACE(text.toStdString());
        // The message ends with the refused text itself, as given.
        EXPECT_EQ(failureText([&] { init(text); }),
                  QStringLiteral("Invalid argument(s): Identificador del comercio no válido: ") + text);
        EXPECT_EQ(QDir(appDir() + QStringLiteral("/tenants")).entryList(QDir::AllEntries), before);
        // After each refusal the earlier store is still open and still holds its one product.
        EXPECT_EQ(db().store().name(), QStringLiteral("tienda1"));
        EXPECT_EQ(runTask(db().getAllProductos()).size(), 1u);
    }
    // Accepted ids: ASCII letters, digits, underscore and hyphen, from one character up to 200.
    for (const QString &id :
         {QStringLiteral("dostrelino_default"), QStringLiteral("Az09_-"), QStringLiteral("x"), QString(200, u'z')}) {
        SCOPED_TRACE(id.toStdString());
        init(id);
        EXPECT_EQ(db().store().name(), id);
    }
}

TEST_F(DatabaseServiceTest, ReopeningTheCurrentTenantReusesItsStore)
{
    init(QStringLiteral("tienda1"));
    ObjectStore *open = &db().store();
    Log::Capture log;
    init(QStringLiteral("tienda1"));
    // The same ObjectStore object is kept, not a new one, and the single log line names the reuse.
    EXPECT_EQ(&db().store(), open);
    EXPECT_TRUE(open->isOpen());
    EXPECT_EQ(log.lines(),
              QStringList{QStringLiteral("ObjectStore: Reutilizando instancia abierta para tenant: tienda1")});
}

TEST_F(DatabaseServiceTest, SwitchingTenantsClosesThePreviousStoreAndKeepsDataApart)
{
    init(QStringLiteral("tienda1"));
    Producto p = producto("p1", "111", "Harina", 3);
    runTask(db().saveProducto(p));

    Log::Capture log;
    init(QStringLiteral("tienda2"));
    // Exactly two lines are logged: the previous tenant's store is closed first, then the new one
    // is opened.
    EXPECT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines().value(0), QStringLiteral("ObjectStore: Instancia cerrada para tenant anterior: tienda1"));
    EXPECT_TRUE(log.lines().value(1).startsWith(QStringLiteral("ObjectStore: DB abierta")));
    // The new tenant sees none of tienda1's products.
    EXPECT_TRUE(runTask(db().getAllProductos()).empty());

    // Going back reopens tienda1's file, and its product is still there with stock 3.
    init(QStringLiteral("tienda1"));
    EXPECT_EQ(stocks(), QStringLiteral("p1=3"));
}

// The store's own marks restart with each opening; a mark taken of another store (or of the
// same tenant's store before it was closed and opened again) must read as everything.
TEST_F(DatabaseServiceTest, ChangeMarksNameWhatChangedInTheirOwnStoreOnly)
{
    init(QStringLiteral("tienda1"));
    // An empty mark has no store to belong to, so everything counts as changed.
    EXPECT_TRUE(db().ventasChangedSince({}).everything);
    EXPECT_TRUE(db().productosChangedSince({}).everything);
    seed(producto("p1", "111", "Harina", 5));
    // The marks are taken after the seed, so only the sale below counts as a change.
    const auto ventasBefore = db().ventasMark();
    const auto productosBefore = db().productosMark();
    Venta v = venta("v1", DateTime::now(), 4);
    v.itemsJson = QStringLiteral("[]");
    // The sale writes one sale row and lowers p1 from 5 to 3, so each list of changes names
    // exactly one store id.
    runTask(db().processVenta(v, {{QStringLiteral("p1"), 2}}, std::nullopt));
    const auto ventas = db().ventasChangedSince(ventasBefore);
    const auto productos = db().productosChangedSince(productosBefore);
    EXPECT_FALSE(ventas.everything);
    EXPECT_EQ(ventas.localIds, std::vector<int64_t>{*v.localId});
    // The returned mark is the current one, so passing it to the next call continues from here
    // without gaps or repeats.
    EXPECT_EQ(ventas.mark, db().ventasMark());
    EXPECT_FALSE(productos.everything);
    ASSERT_EQ(productos.localIds.size(), 1u);

    // What changed is read by store id: the sales without their lines, none where nothing is.
    const auto figures = runTask(db().getVentaFiguresByLocalIds({*v.localId, 999}));
    // The results line up with the ids asked for, in the same order, with an empty entry for an id
    // the store does not hold (999).
    ASSERT_EQ(figures.size(), 2u);
    ASSERT_TRUE(figures[0]);
    EXPECT_EQ(figures[0]->totalDolar, 4);
    EXPECT_FALSE(figures[0]->itemsJson);
    EXPECT_FALSE(figures[1]);
    // The order is that of the argument, so the missing id comes first here.
    const auto read = runTask(db().getProductosByLocalIds({999, productos.localIds[0]}));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_FALSE(read[0]);
    ASSERT_TRUE(read[1]);
    // 5 seeded minus the 2 sold.
    EXPECT_EQ(read[1]->stockLocal, 3);

    // Another tenant, then this one again: its store is opened anew, its log starts over.
    const auto ventasMark = db().ventasMark();
    const auto productosMark = db().productosMark();
    init(QStringLiteral("tienda2"));
    EXPECT_TRUE(db().ventasChangedSince(ventasMark).everything);
    init(QStringLiteral("tienda1"));
    // As many writes since the opening as before the mark: the store alone would take the mark
    // for one of its own.
    for (const char *id : {"v2", "v3"}) {
        Venta more = venta(QString::fromLatin1(id), DateTime::now());
        runTask(db().saveVenta(more));
    }
    for (const char *id : {"p2", "p3"})
        seed(producto(QString::fromLatin1(id), QString::fromLatin1(id), "Otro", 1));
    EXPECT_TRUE(db().ventasChangedSince(ventasMark).everything);
    EXPECT_TRUE(db().productosChangedSince(productosMark).everything);
    // A mark taken of the reopened store itself reads as a normal, partial change list.
    EXPECT_FALSE(db().ventasChangedSince(db().ventasMark()).everything);
}

TEST_F(DatabaseServiceTest, TenantSwitchThatFailsToOpenKeepsThePreviousStoreWorking)
{
    // A tenant switch used to close the current store before the new one had opened; a damaged
    // file then left the till with no working store.
    init(QStringLiteral("tienda1"));
    Producto p = producto("p1", "111", "Harina", 3);
    runTask(db().saveProducto(p));
    // A file of 4096 'x' bytes sits where the store for tenant danada would be, so opening it
    // fails as SQLite cannot read it.
    QDir().mkpath(appDir() + QStringLiteral("/tenants/danada"));
    QFile damaged(appDir() + QStringLiteral("/tenants/danada/danada.sqlite"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();

    // The open failure reaches the caller as ObjectStoreError, and tienda1 stays the open store.
    EXPECT_THROW(init(QStringLiteral("danada")), ObjectStoreError);
    EXPECT_EQ(db().store().name(), QStringLiteral("tienda1"));
    EXPECT_TRUE(db().store().isOpen());
    EXPECT_EQ(stocks(), QStringLiteral("p1=3"));
    // The kept store still takes writes after the failed switch.
    Producto q = producto("p2", "222", "Arroz", 1);
    runTask(db().saveProducto(q));
    EXPECT_EQ(stocks(), QStringLiteral("p1=3 p2=1"));
}

// A tool runner whose calls end only when the test releases them, in any order.
class GatedProcessRunner final : public ProcessRunner {
public:
    std::vector<std::unique_ptr<QTimer>> gates; // one per call, in call order

    // Every call ignores its program, arguments and timeout. It adds a single-shot timer and
    // suspends until that timer fires, then answers with no result, as a tool that produced
    // nothing.
    QCoro::Task<std::optional<ProcessResult>> run(QString, QStringList, int) override
    {
        gates.push_back(std::make_unique<QTimer>());
        gates.back()->setSingleShot(true);
        QTimer *gate = gates.back().get();
        // Waits for the timer's next timeout signal; the timer fires only after release starts it.
        co_await NextTimeout{gate};
        co_return std::nullopt;
    }
    // A zero-delay start resumes the call at the next event-loop turn. at() throws for a call
    // index that was never made.
    void release(size_t call) { gates.at(call)->start(0); }
};

// The fingerprint tool may take seconds: a tenant chosen while the start-up opening still waits
// for it must be the store the till ends up with, whichever tool answer comes back first.
TEST_F(DatabaseServiceTest, TheLastRequestedTenantWinsWhileAnEarlierOpeningWaits)
{
    init(QStringLiteral("actual"));
    // With no stored fingerprint and a fresh HardwareService, each opening has to ask the tool,
    // and the gated runner decides when each answer arrives.
    PreferenceStore::instance().remove(QStringLiteral("hw_fingerprint"));
    HardwareService::instance().resetForTests();
    GatedProcessRunner gated;
    HardwareService::instance().setPlatformForTests(&gated, &machine);

    int finished = 0;
    QStringList failures;
    // Failures are collected instead of escaping, so they can be shown later, and finished counts
    // the openings that have returned either way.
    auto open = [&](QString tenant) -> QCoro::Task<void> {
        try {
            co_await db().init(std::move(tenant));
        } catch (const std::exception &error) {
            failures << errorText(error);
        }
        ++finished;
    };
    // Each opening runs up to its tool call before open returns, as the count of two gates below
    // shows.
    auto first = open(QStringLiteral("tienda1"));
    auto second = open(QStringLiteral("tienda2"));
    ASSERT_EQ(gated.gates.size(), 2u); // each opening waits for its own tool call
    // The later request (tienda2) is answered first. That leads to one more tool call, and
    // answering that ends one opening.
    gated.release(1);
    ASSERT_TRUE(waitUntil([&] { return gated.gates.size() == 3; }));
    gated.release(2);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    // Now the earlier request (tienda1) gets its answers and ends after the later one.
    gated.release(0);
    ASSERT_TRUE(waitUntil([&] { return gated.gates.size() == 4; }));
    gated.release(3);
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));

    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Though tienda1's opening ended last, tienda2 was requested last, so tienda2 stays open.
    EXPECT_EQ(db().store().name(), QStringLiteral("tienda2"));
    EXPECT_TRUE(db().store().isOpen());

    // Reopening the current tenant while another opening waits counts as the later request too.
    gated.gates.clear();
    HardwareService::instance().resetForTests();
    PreferenceStore::instance().remove(QStringLiteral("hw_fingerprint"));
    finished = 0;
    auto third = open(QStringLiteral("tienda3"));
    ASSERT_EQ(gated.gates.size(), 1u);
    // Stored again, so the direct init below needs no tool call.
    PreferenceStore::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("test-machine"));
    init(QStringLiteral("tienda2")); // the open store: reused at once
    gated.release(0);
    ASSERT_TRUE(waitUntil([&] { return gated.gates.size() == 2; }));
    gated.release(1);
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    // The tienda3 opening ends after the reuse of tienda2 and does not replace it.
    EXPECT_EQ(db().store().name(), QStringLiteral("tienda2"));

    // Puts the fixture's runner back, since gated is destroyed at the end of this test.
    HardwareService::instance().setPlatformForTests(&runner, &machine);
}

TEST_F(DatabaseServiceTest, FirstOpenOfAStoreSettlesTheMachineFingerprint)
{
    PreferenceStore::instance().remove(QStringLiteral("hw_fingerprint"));
    HardwareService::instance().resetForTests();
    // The fake runner answers calls whose arguments match this key. Its output holds a header line
    // and the value, and ABCD-1234 is what gets stored as the fingerprint.
    runner.answers.insert(QStringLiteral("csproduct get UUID"), ProcessResult{0, "UUID\r\nABCD-1234\r\n"});
    init();
    EXPECT_EQ(PreferenceStore::instance().getString(QStringLiteral("hw_fingerprint")), QStringLiteral("ABCD-1234"));

    // The fingerprint's preference failing fails the opening.
    db().resetForTests();
    HardwareService::instance().resetForTests();
    // Stored as an int, the fingerprint fails to read as a string. The TypeError ends the opening,
    // and the service stays uninitialized.
    PreferenceStore::instance().setInt(QStringLiteral("hw_fingerprint"), 1);
    EXPECT_THROW(init(), TypeError);
    EXPECT_FALSE(db().isInitialized());
}

TEST_F(DatabaseServiceTest, DemoProductsAreRemovedOncePerTenantWithoutDeletionRecords)
{
    {
        // A store left by an older version, holding its sample products.
        auto old = ObjectStore::open(DatabaseService::tenantFolder(QStringLiteral("vieja")), QStringLiteral("vieja"));
        // Only d1 and d4 match a sample product exactly by barcode and name. d2 differs in the
        // case of its name and d3 in its barcode, so they stay with the user's own product,
        // "mine".
        for (Producto p :
             {producto("d1", "7591001002019", "Harina PAN 1Kg", 5),
              producto("d2", "7591000210015", "arroz mary 1Kg", 5),    // name differs in case
              producto("d3", "7590000000000", "Malta Polar 355ml", 5), // other barcode
              producto("d4", "7591000416789", "Salsa de Tomate Pampero", 5), producto("mine", "123", "Queso", 5)})
            old->productos().put(p);
    }
    Log::Capture log;
    init(QStringLiteral("vieja"));
    EXPECT_EQ(stocks(), QStringLiteral("d2=5 d3=5 mine=5"));
    // The log line gives the count removed: 2 (d1 and d4).
    EXPECT_TRUE(log.contains(QStringLiteral("ObjectStore: productos demo heredados eliminados: 2")));
    // No deletion records are written, so the cloud is never told about these sample products.
    EXPECT_TRUE(runTask(db().getUnsyncedProductoEliminados()).empty());
    // The flag key ends with the tenant id, so each tenant is cleaned once.
    EXPECT_EQ(PreferenceStore::instance().getBool(QStringLiteral("legacy_demo_products_removed_vieja")), true);
    EXPECT_EQ(takeSyncs(), 0);

    // Added later with a pair's barcode and name: never removed, on either path of init.
    Producto again = producto("d1b", "7591001002019", "Harina PAN 1Kg", 1);
    db().store().productos().put(again);
    // Reusing the open store is one path of init; switching away to another tenant and back is the
    // other.
    init(QStringLiteral("vieja"));
    init(QStringLiteral("otra"));
    // A tenant with no sample products is marked as cleaned too.
    EXPECT_EQ(PreferenceStore::instance().getBool(QStringLiteral("legacy_demo_products_removed_otra")), true);
    init(QStringLiteral("vieja"));
    // d1b matches d1's barcode and name but stays, since vieja's flag is already set.
    EXPECT_EQ(stocks(), QStringLiteral("d2=5 d3=5 mine=5 d1b=1"));
}

// ---------------------------------------------------------------------------------------------
// Processing a sale

TEST_F(DatabaseServiceTest, ProcessVentaLowersStockAndStoresSaleClientAndProducts)
{
    init();
    seed(producto("harina", "111", "Harina", 10));
    seed(producto("arroz", "222", "Arroz", 5));
    seed(producto("queso", "333", "Queso", 2));
    // queso takes no part in the sale, so its sync flag survives it.
    runTask(db().markProductoAsSynced(QStringLiteral("queso")));
    const int before = notifierValue();

    Venta v = venta("v1", DateTime::now());
    // harina goes from 10 to 7; arroz sells its whole stock of 5, and reaching exactly zero is
    // allowed.
    runTask(db().processVenta(v, {{QStringLiteral("harina"), 3}, {QStringLiteral("arroz"), 5}},
                              cliente("c1", "V-123", "Ana")));
    EXPECT_EQ(stocks(), QStringLiteral("harina=7 arroz=0 queso=2s"));
    ASSERT_TRUE(v.localId);
    const auto ventas = runTask(db().getAllVentas());
    ASSERT_EQ(ventas.size(), 1u);
    // The stored sale equals the record passed in, including the store id written back into it.
    EXPECT_EQ(ventas[0], v);
    EXPECT_TRUE(runTask(db().getClienteByCedulaRif(QStringLiteral("V-123"))));
    EXPECT_EQ(notifierValue(), before + 1);
    // One sale means one listener notification and one queued sync.
    EXPECT_EQ(takeSyncs(), 1);
}

TEST_F(DatabaseServiceTest, ProcessVentaChecksEveryLineBeforeWritingAnything)
{
    struct Case {
        const char *name;
        DatabaseService::Cantidades cantidades;
        QString error;
    };
    // With harina=10 and arroz=2: asking 3 arroz fails before "nada" is looked at. Asking harina 6
    // twice leaves 4 after the first entry, so the second fails with "Disponible: 4.".
    const Case cases[] = {
        {"unknown product after a good line",
         {{"harina", 1}, {"nada", 1}},
         QStringLiteral("Bad state: Producto no encontrado: nada")},
        {"short second line leaves the first untouched",
         {{"harina", 10}, {"arroz", 3}},
         QStringLiteral("Bad state: Stock insuficiente para Arroz. Disponible: 2.")},
        {"the first failing entry names the error",
         {{"arroz", 3}, {"nada", 1}},
         QStringLiteral("Bad state: Stock insuficiente para Arroz. Disponible: 2.")},
        {"a product named twice is checked against what the first entry left",
         {{"harina", 6}, {"harina", 6}},
         QStringLiteral("Bad state: Stock insuficiente para Harina. Disponible: 4.")},
        {"ids are case-sensitive", {{"Harina", 1}}, QStringLiteral("Bad state: Producto no encontrado: Harina")},
    };
    init();
    seed(producto("harina", "111", "Harina", 10));
    seed(producto("arroz", "222", "Arroz", 2));
    const int before = notifierValue();
    // Every case must leave no trace: no store id on the sale, stock as seeded, no sale or client
    // stored, no notification and no sync.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Venta v = venta("v1", DateTime::now());
        EXPECT_EQ(failureText([&] { runTask(db().processVenta(v, c.cantidades, cliente("c1", "V-1", "Ana"))); }),
                  c.error);
        EXPECT_FALSE(v.localId);
        EXPECT_EQ(stocks(), QStringLiteral("harina=10 arroz=2"));
        EXPECT_TRUE(runTask(db().getAllVentas()).empty());
        EXPECT_TRUE(runTask(db().getAllClientes()).empty());
        EXPECT_EQ(notifierValue(), before);
        EXPECT_EQ(takeSyncs(), 0);
    }
}

TEST_F(DatabaseServiceTest, ProcessVentaEdgeQuantities)
{
    init();
    seed(producto("harina", "111", "Harina", 10));
    Venta v1 = venta("v1", DateTime::now());
    // Quantities are not sign-checked: 0 leaves the stock; a repeated product adds up.
    runTask(db().processVenta(v1, {{"harina", 0}, {"harina", 4}, {"harina", 6}}, std::nullopt));
    EXPECT_EQ(stocks(), QStringLiteral("harina=0"));

    // No lines: the sale and the client are still stored, notified and synced.
    const int before = notifierValue();
    // Drops the sync queued by the first sale, so the next count is only the empty sale's.
    takeSyncs();
    Venta v2 = venta("v2", DateTime::now());
    runTask(db().processVenta(v2, {}, cliente("c1", "V-1", "Ana")));
    EXPECT_EQ(runTask(db().getAllVentas()).size(), 2u);
    EXPECT_EQ(runTask(db().getAllClientes()).size(), 1u);
    EXPECT_EQ(notifierValue(), before + 1);
    EXPECT_EQ(takeSyncs(), 1);

    // A new client with a known cédula replaces the stored one.
    Venta v3 = venta("v3", DateTime::now());
    // c2 has the same cédula V-1 as c1, so it replaces c1 instead of adding a second client.
    runTask(db().processVenta(v3, {}, cliente("c2", "V-1", "Ana María")));
    const auto clientes = runTask(db().getAllClientes());
    ASSERT_EQ(clientes.size(), 1u);
    EXPECT_EQ(clientes[0].id, QStringLiteral("c2"));
}

TEST_F(DatabaseServiceTest, SalesUpdateIsNotifiedOnlyAfterTheSaleIsCommitted)
{
    init();
    seed(producto("harina", "111", "Harina", 10));
    // A second connection sees only committed data.
    auto other = ObjectStore::open(db().store().folder(), db().store().name());
    int64_t seenByListener = -1;
    int64_t stockSeen = -1;
    // Notified before the commit, the listener would read 0 sales and a stock of 10; after it, 1
    // sale and 10 - 4 = 6.
    Subscription subscription = DatabaseService::salesUpdateNotifier.addListener([&](int) {
        seenByListener = other->ventas().count();
        stockSeen = other->productos().getAll().at(0).stockLocal;
    });
    Venta v = venta("v1", DateTime::now());
    runTask(db().processVenta(v, {{"harina", 4}}, std::nullopt));
    EXPECT_EQ(seenByListener, 1);
    EXPECT_EQ(stockSeen, 6);
}

TEST_F(DatabaseServiceTest, AFailingSalesListenerDoesNotMakeACommittedSaleLookFailed)
{
    // Reported as failed, a stored sale would be rung up again.
    init();
    seed(producto("harina", "111", "Harina", 10));
    // This listener always throws, to show that processVenta must not pass its failure on.
    Subscription subscription =
        DatabaseService::salesUpdateNotifier.addListener([](int) { throw StateError(QStringLiteral("listener")); });
    Venta v = venta("v1", DateTime::now());
    Log::Capture log;
    // The sale is kept and the stock lowered, the listener's error only goes to the log, and the
    // sync is still queued.
    EXPECT_NO_THROW(runTask(db().processVenta(v, {{"harina", 4}}, std::nullopt)));
    EXPECT_EQ(stocks(), QStringLiteral("harina=6"));
    EXPECT_TRUE(log.contains(QStringLiteral("Error al notificar la venta: Bad state: listener")));
    EXPECT_EQ(takeSyncs(), 1);
}

// ---------------------------------------------------------------------------------------------
// Other writes

TEST_F(DatabaseServiceTest, SaveProductoClearsTheSyncFlagAndRefusesAKnownBarcode)
{
    init();
    Producto p = producto("p1", "111", "Harina", 3);
    // Set beforehand to show that saving clears the flag in the caller's record.
    p.sincronizado = true;
    runTask(db().saveProducto(p));
    EXPECT_FALSE(p.sincronizado);
    ASSERT_TRUE(p.localId);
    EXPECT_EQ(takeSyncs(), 1);

    // Same barcode, different id: the store refuses it with UniqueViolationError.
    Producto twin = producto("p2", "111", "Otra harina", 1);
    twin.sincronizado = true;
    EXPECT_THROW(runTask(db().saveProducto(twin)), UniqueViolationError);
    // The flag is cleared even though the save is refused, and no store id is written back.
    EXPECT_FALSE(twin.sincronizado);
    EXPECT_FALSE(twin.localId);
    EXPECT_EQ(stocks(), QStringLiteral("p1=3"));
    EXPECT_EQ(takeSyncs(), 0);
}

TEST_F(DatabaseServiceTest, DeleteProductoRecordsTheDeletionForTheCloud)
{
    init();
    Producto p = producto("p1", "111", "Harina", 3);
    runTask(db().saveProducto(p));
    takeSyncs();

    // An unknown store id removes nothing, records no deletion and queues no sync.
    runTask(db().deleteProducto(*p.localId + 100));
    EXPECT_EQ(stocks(), QStringLiteral("p1=3"));
    EXPECT_TRUE(runTask(db().getUnsyncedProductoEliminados()).empty());
    EXPECT_EQ(takeSyncs(), 0);

    // Removal is by store id, but the deletion record keeps the product's own id p1, unsynced, for
    // the cloud to pick up.
    runTask(db().deleteProducto(*p.localId));
    EXPECT_EQ(stocks(), QString());
    const auto eliminados = runTask(db().getUnsyncedProductoEliminados());
    ASSERT_EQ(eliminados.size(), 1u);
    EXPECT_EQ(eliminados[0].id, QStringLiteral("p1"));
    EXPECT_FALSE(eliminados[0].sincronizado);
    EXPECT_EQ(takeSyncs(), 1);

    runTask(db().markProductoEliminadoAsSynced(QStringLiteral("p1")));
    EXPECT_TRUE(runTask(db().getUnsyncedProductoEliminados()).empty());
}

TEST_F(DatabaseServiceTest, MarkingSyncedSetsTheFlagAndIgnoresUnknownIds)
{
    init();
    Producto p = producto("p1", "111", "Harina", 3);
    runTask(db().saveProducto(p));
    Venta v = venta("v1", DateTime::now());
    runTask(db().saveVenta(v));

    // Ids match exactly: "P1" does not mark p1, and an unknown id is ignored without an error.
    runTask(db().markProductoAsSynced(QStringLiteral("P1")));
    runTask(db().markVentaAsSynced(QStringLiteral("otra")));
    EXPECT_EQ(runTask(db().getUnsyncedProductos()).size(), 1u);
    EXPECT_EQ(runTask(db().getUnsyncedVentas()).size(), 1u);

    runTask(db().markProductoAsSynced(QStringLiteral("p1")));
    runTask(db().markVentaAsSynced(QStringLiteral("v1")));
    EXPECT_TRUE(runTask(db().getUnsyncedProductos()).empty());
    EXPECT_TRUE(runTask(db().getUnsyncedVentas()).empty());
    // Both records are now marked, which shows as the trailing "s".
    EXPECT_EQ(stocks(), QStringLiteral("p1=3s"));
}

TEST_F(DatabaseServiceTest, ClearDatabaseEmptiesAllSixCollections)
{
    init();
    Producto p = producto("p1", "111", "Harina", 3);
    runTask(db().saveProducto(p));
    // The removal leaves a deletion record, so all six collections hold rows before the clear.
    runTask(db().deleteProducto(*p.localId));
    Producto q = producto("p2", "222", "Arroz", 3);
    runTask(db().saveProducto(q));
    Venta v = venta("v1", DateTime::now());
    runTask(db().saveVenta(v));
    Cliente c = cliente("c1", "V-1", "Ana");
    runTask(db().saveCliente(c));
    Proveedor pr{.id = "pr1", .rif = "J-1", .nombre = "Polar", .fechaRegistro = DateTime::now()};
    runTask(db().saveProveedor(pr));
    CierreCaja cierre{.fechaCierre = DateTime::now(), .facturaInicial = 1, .facturaFinal = 2};
    runTask(db().saveCierreCaja(cierre));
    takeSyncs();
    const int before = notifierValue();

    // Clearing neither queues a sync nor notifies the sales listeners.
    runTask(db().clearDatabase());
    const ObjectStore &store = db().store();
    EXPECT_EQ(store.productos().count() + store.ventas().count() + store.clientes().count() +
                  store.proveedors().count() + store.cierreCajas().count() + store.productoEliminados().count(),
              0);
    EXPECT_EQ(takeSyncs(), 0);
    EXPECT_EQ(notifierValue(), before);
}

// ---------------------------------------------------------------------------------------------
// Reads

TEST_F(DatabaseServiceTest, ReadsUseTheirFiltersAndOrders)
{
    init();
    Producto p = producto("p1", "Abc-1", "Harina", 3);
    runTask(db().saveProducto(p));
    Venta older = venta("v-old", DateTime::local(2026, 3, 1, 10));
    older.buyerRif = QStringLiteral("V-1");
    Venta newer = venta("v-new", DateTime::local(2026, 3, 5, 9));
    newer.buyerRif = QStringLiteral("V-1");
    // The fiado's buyer is "v-1" in lower case, so it must not match a lookup for "V-1".
    Venta fiado = venta("v-fiado", DateTime::local(2026, 3, 3));
    fiado.esFiado = true;
    fiado.buyerRif = QStringLiteral("v-1");
    for (Venta *v : {&older, &newer, &fiado})
        runTask(db().saveVenta(*v));
    for (Cliente c : {cliente("c1", "V-2", "Beto"), cliente("c2", "V-3", "ana")})
        runTask(db().saveCliente(c));
    for (Proveedor pr : {Proveedor{.id = "r1", .rif = "J-2", .nombre = "Zeta", .fechaRegistro = DateTime::now()},
                         Proveedor{.id = "r2", .rif = "J-3", .nombre = "Alfa", .fechaRegistro = DateTime::now()}})
        runTask(db().saveProveedor(pr));
    for (int day : {1, 9, 4}) {
        CierreCaja cierre{.fechaCierre = DateTime::local(2026, 3, day), .facturaInicial = day, .facturaFinal = day};
        runTask(db().saveCierreCaja(cierre));
    }

    auto ids = [](const auto &records) {
        QStringList out;
        for (const auto &r : records)
            out << r.id;
        return out.join(u',');
    };
    // Sales come newest first by sale date: March 5, March 3, March 1.
    EXPECT_EQ(ids(runTask(db().getAllVentas())), QStringLiteral("v-new,v-fiado,v-old"));
    // The rif must match exactly, so the lower-case fiado is left out.
    EXPECT_EQ(ids(runTask(db().getVentasByClienteRif(QStringLiteral("V-1")))), QStringLiteral("v-new,v-old"));
    EXPECT_EQ(ids(runTask(db().getAllFiados())), QStringLiteral("v-fiado"));
    EXPECT_EQ(ids(runTask(db().getAllClientes())), QStringLiteral("c2,c1"));
    EXPECT_EQ(ids(runTask(db().getAllProveedores())), QStringLiteral("r2,r1"));
    EXPECT_EQ(runTask(db().getProveedorByRif(QStringLiteral("J-3")))->id, QStringLiteral("r2"));
    EXPECT_FALSE(runTask(db().getClienteByCedulaRif(QStringLiteral("v-2"))));
    // Barcode lookups match exactly: other case or a trailing space finds nothing.
    EXPECT_EQ(runTask(db().getProductoByCodigoBarras(QStringLiteral("Abc-1")))->id, QStringLiteral("p1"));
    EXPECT_FALSE(runTask(db().getProductoByCodigoBarras(QStringLiteral("abc-1"))));
    EXPECT_FALSE(runTask(db().getProductoByCodigoBarras(QStringLiteral("Abc-1 "))));
    EXPECT_EQ(runTask(db().getProductoByUuid(QStringLiteral("p1")))->codigoBarras, QStringLiteral("Abc-1"));
    QStringList cierres;
    for (const CierreCaja &c : runTask(db().getAllCierreCajas()))
        cierres << QString::number(c.facturaInicial);
    // Cash-register closings come newest first by closing date: days 9, 4, 1, whatever order they
    // were saved in.
    EXPECT_EQ(cierres.join(u','), QStringLiteral("9,4,1"));
}

TEST_F(DatabaseServiceTest, SalesTotalTodayCoversTheWholeLocalDay)
{
    const DateTime now = DateTime::local(2026, 3, 10, 15, 30);
    // Fixes now at 15:30 on March 10, so "today" is that local day.
    Clock::setNowForTests([now] { return now.microsecondsSinceEpoch(); });
    init();
    EXPECT_EQ(runTask(db().getSalesTotalToday()), 0.0);

    const DateTime today = DateTime::local(2026, 3, 10);
    const DateTime tomorrow = DateTime::local(2026, 3, 11);
    struct Sale {
        const char *id;
        DateTime fecha;
        double total;
    } const sales[] = {
        {"start of today", today, 1.0},
        {"23:59:59.999", DateTime::local(2026, 3, 10, 23, 59, 59, 999), 2.0},
        {"last microsecond of today", tomorrow.addMicroseconds(-1), 4.0},
        {"23:59:59.999 yesterday", DateTime::local(2026, 3, 9, 23, 59, 59, 999), 100.0},
        {"start of tomorrow", tomorrow, 200.0},
        {"instalment due in 15 days", today.addDays(15), 400.0},
    };
    for (const Sale &s : sales) {
        Venta v = venta(QString::fromLatin1(s.id), s.fecha, s.total);
        runTask(db().saveVenta(v));
    }
    EXPECT_EQ(runTask(db().getSalesTotalToday()), 7.0);

    // Added in store order, whatever the times: (0.1 + 0.2) + 0.3 is not 0.1 + (0.2 + 0.3), and
    // the date index hands the sales over newest first.
    const double totals[] = {0.1, 0.2, 0.3, 0.6};
    // Adds in store order: ((0.1 + 0.2) + 0.3) + 0.6, which is the result each ordering of times
    // must give.
    double inStoreOrder = 0.0;
    for (double t : totals)
        inStoreOrder += t;
    EXPECT_NE(inStoreOrder, 0.6 + 0.3 + 0.2 + 0.1);
    EXPECT_NE(inStoreOrder, 0.1 + 0.3 + 0.6 + 0.2); // the mixed times' index order
    const struct {
        const char *name;
        int hours[4];
    } orders[] = {
        {"times falling in store order", {20, 19, 18, 17}},
        {"times rising in store order", {9, 10, 11, 12}},
        {"times mixed, one instant twice", {12, 9, 12, 10}},
    };
    // Each ordering starts from an empty store, so only its own four sales count.
    for (const auto &order : orders) {
        SCOPED_TRACE(order.name);
        runTask(db().clearDatabase());
        for (int i = 0; i < 4; ++i) {
            Venta v = venta(QStringLiteral("t%1").arg(i), DateTime::local(2026, 3, 10, order.hours[i]), totals[i]);
            runTask(db().saveVenta(v));
        }
        // Exact equality: the sum must come out with the same rounding whatever order the times
        // give the sales.
        EXPECT_EQ(runTask(db().getSalesTotalToday()), inStoreOrder);
    }
}

// Each sized read gives what filtering the whole list would: the bounds of a range, one
// microsecond either side, and ties of one instant in ascending store id.
// The catalogue's JSON is kept product by product and only the written products are rendered
// again: after any mix of writes, by whatever road, it and each product looked up by barcode
// must be the bytes of a fresh rendering.
TEST_F(DatabaseServiceTest, TheKeptCatalogueJsonAndItsLookupsAreAFreshRenderingAfterEveryWrite)
{
    init();
    // A fixed seed makes each run repeat the same writes, so a failing step can be reproduced.
    std::mt19937 random(20261217);
    // Returns a value from 0 to n - 1.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    int made = 0;
    QStringList codigos = {QStringLiteral("ninguno")}; // every barcode given so far, and one never
    // Each new product gets a fresh id and barcode, and a stock from 0 to 19.
    auto add = [&] {
        ++made;
        Producto p = producto(QStringLiteral("p%1").arg(made), QStringLiteral("75%1").arg(made),
                              QStringLiteral("Producto %1").arg(made), pick(20));
        codigos << p.codigoBarras;
        runTask(db().saveProducto(p));
    };
    for (int i = 0; i < 30; ++i)
        add();
    // Kept for the raw connection below, which writes to the same file.
    const QString path = db().store().filePath();
    auto someProduct = [&]() -> std::optional<Producto> {
        const std::vector<Producto> all = runTask(db().getAllProductos());
        if (all.empty())
            return std::nullopt;
        return all[size_t(pick(int(all.size())))];
    };
    const struct {
        const char *name;
        std::function<void()> write;
    } writes[] = {
        {"an add", add},
        {"an update",
         [&] {
             if (auto p = someProduct()) {
                 p->precioDolar += 0.25;
                 p->nombre += QStringLiteral(" ñ");
                 // In one update of three the barcode changes too; the new one is added to the
                 // barcodes that lookups try.
                 if (!pick(3)) {
                     p->codigoBarras += "u";
                     codigos << p->codigoBarras;
                 }
                 runTask(db().saveProducto(*p));
             }
         }},
        {"a sale",
         [&] {
             // Sells only a product with stock, since a sale of a product at zero would be
             // refused.
             if (auto p = someProduct(); p && p->stockLocal > 0) {
                 Venta v = venta(QStringLiteral("v%1").arg(random()), DateTime::now());
                 runTask(db().processVenta(v, {{p->id, 1}}, std::nullopt));
             }
         }},
        {"a stock drop",
         [&] {
             // Lowers the stock through the store directly, not through the service.
             if (auto p = someProduct())
                 db().store().productos().decrementStock(p->id, 1);
         }},
        {"a removal",
         [&] {
             if (auto p = someProduct())
                 runTask(db().deleteProducto(*p->localId));
         }},
        {"a rolled-back write",
         [&] {
             // The put happens inside a transaction that then throws, so the store rolls it back.
             // The kept JSON must not show the undone stock.
             if (auto p = someProduct()) {
                 try {
                     db().store().writeTransaction([&] {
                         p->stockLocal += 100;
                         db().store().productos().put(*p);
                         throw StateError(QStringLiteral("undone"));
                     });
                 } catch (const StateError &) {
                 }
             }
         }},
        {"a refused barcode",
         [&] {
             auto p = someProduct();
             auto q = someProduct();
             // Two different products: giving p q's barcode must be refused, and the kept JSON
             // must stay as it was.
             if (p && q && p->localId != q->localId) {
                 p->codigoBarras = q->codigoBarras;
                 EXPECT_THROW(runTask(db().saveProducto(*p)), UniqueViolationError);
             }
         }},
        {"a put that replaces the product with its id",
         [&] {
             if (auto p = someProduct()) {
                 // A record with an existing id, no store id and a new barcode, saved through the
                 // service.
                 Producto again = producto(p->id, p->codigoBarras + "r", QStringLiteral("Otra vez"), 1);
                 codigos << again.codigoBarras;
                 runTask(db().saveProducto(again));
             }
         }},
        {"another connection's write",
         [&] {
             sqlite3 *raw = nullptr;
             ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
             // Renames every product whose store id is a multiple of 3, committed outside the
             // service's connection.
             EXPECT_EQ(sqlite3_exec(raw, "UPDATE Producto SET nombre = nombre || ' x' WHERE localId % 3 = 0", nullptr,
                                    nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(raw);
         }},
    };
    // The reference: a rendering made from a full read right now.
    auto fresh = [&] { return DatabaseService::renderProductosJson(runTask(db().getAllProductos())); };
    // A lookup by barcode gives the element of the catalogue, also for a barcode no product holds
    // any more (changed, replaced, removed) or never held.
    auto lookupsMatch = [&] {
        // Six barcodes chosen at random, including ones no product holds any more and the one
        // never given.
        for (int k = 0; k < 6; ++k) {
            const QString codigo = codigos[pick(int(codigos.size()))];
            const auto producto = runTask(db().getProductoByCodigoBarras(codigo));
            // The expected bytes are the rendered JSON of the product the record lookup finds, or
            // nothing when it finds none.
            const std::optional<QByteArray> expected =
                producto ? std::optional<QByteArray>(toJsonBytes(producto->toJson())) : std::nullopt;
            EXPECT_EQ(runTask(db().getProductoJsonByCodigoBarras(codigo)), expected) << codigo.toStdString();
        }
    };
    lookupsMatch(); // read from the store: no catalogue is kept yet
    EXPECT_EQ(runTask(db().getAllProductosJson()), fresh());
    for (int step = 0; step < 300; ++step) {
        // Mostly one write between two reads, sometimes several; the rare roads less often.
        const int between = pick(4) ? 1 : 1 + pick(4);
        QStringList done;
        for (int k = 0; k < between; ++k) {
            // Nine times in ten one of the first seven writes; otherwise the replacing put or the
            // other connection's write.
            const auto &w = writes[size_t(pick(10) ? pick(7) : 7 + pick(2))];
            done << QString::fromUtf8(w.name);
            w.write();
        }
        SCOPED_TRACE(done.join(QStringLiteral(", ")).toStdString());
        // Half the time lookups run before the catalogue is read, so they must be right without
        // that read.
        if (pick(2))
            lookupsMatch(); // before the catalogue is read again, and after
        // ASSERT stops the test at the first differing step, with the writes of that step in the
        // trace.
        ASSERT_EQ(runTask(db().getAllProductosJson()), fresh()) << "step " << step;
        lookupsMatch();
    }
}

TEST_F(DatabaseServiceTest, ProductsBelowAStockComeInStoreOrderNegativesIncluded)
{
    init();
    // Below 11 means strictly below: b (10), c (-1), e (0) and f (3). d (11) and a (50) stay out.
    const std::pair<const char *, int64_t> stocks[] = {{"a", 50}, {"b", 10}, {"c", -1}, {"d", 11}, {"e", 0}, {"f", 3}};
    for (const auto &[id, stock] : stocks) {
        Producto p = producto(QLatin1String(id), QLatin1String(id), QLatin1String(id), stock);
        runTask(db().saveProducto(p));
    }
    QStringList ids;
    for (const Producto &p : runTask(db().getProductosStockBelow(11)))
        ids << p.id;
    EXPECT_EQ(ids, (QStringList{"b", "c", "e", "f"}));
    // Nothing is below -1, so even the negative stock stays out.
    EXPECT_TRUE(runTask(db().getProductosStockBelow(-1)).empty());
}

TEST_F(DatabaseServiceTest, CategoriesComeOnceEachInTheOrderOfTheirFirstProduct)
{
    init();
    // With no products the list is empty.
    EXPECT_TRUE(runTask(db().getCategorias()).isEmpty());
    const char *categorias[] = {"Víveres", "Mascotas", "", "bebidas", "Mascotas", "Bebidas", "Víveres"};
    int n = 0;
    for (const char *categoria : categorias) {
        const QString id = QString::number(++n);
        Producto p = producto(id, id, id, 1);
        p.categoria = QString::fromUtf8(categoria);
        runTask(db().saveProducto(p));
    }
    // The empty category is skipped, case tells categories apart, and each one appears at the
    // place of its first product.
    EXPECT_EQ(runTask(db().getCategorias()), (QStringList{"Víveres", "Mascotas", "bebidas", "Bebidas"}));
}

TEST_F(DatabaseServiceTest, TheFiguresReadIsTheSalesReadWithoutTheLines)
{
    init();
    const DateTime from = DateTime::local(2026, 3, 1);
    // before sits exactly at from. Reads after from leave it out, so two sales remain: full, newer
    // by a microsecond, first.
    Venta before = venta(QStringLiteral("before"), from);
    Venta plain = venta(QStringLiteral("plain"), from.addMicroseconds(1));
    Venta full = venta(QStringLiteral("full"), from.addMicroseconds(2), 7.5);
    full.itemsJson = QStringLiteral(R"([{"id":"p1","cantidad":2}])");
    full.buyerName = QStringLiteral("Ana");
    full.buyerRif = QStringLiteral("V-1");
    full.nroFactura = 12;
    for (Venta *v : {&before, &full})
        v->esFiado = true;
    for (Venta *v : {&before, &plain, &full})
        runTask(db().saveVenta(*v));
    std::vector<Venta> expected = runTask(db().getVentasAfter(from));
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[0].itemsJson, full.itemsJson);
    // The lines are taken out of the expected list, since the figures reads leave them out.
    for (Venta &v : expected)
        v.itemsJson.reset();
    // Handed one at a time, each sale is read afresh: the buyer of the first never carries over.
    std::vector<Venta> visited;
    // The visitor receives each sale in the same order as the list read.
    runTask(db().forEachVentaFigureAfter(from, [&](const Venta &v) { visited.push_back(v); }));
    EXPECT_EQ(visited, expected);
    using B = DatabaseService::Bound;
    // Both bounds excluded over the day after from gives the same two sales.
    EXPECT_EQ(runTask(db().getVentaFiguresBetween(from, B::Excluded, from.addDays(1), B::Excluded)), expected);
    std::vector<Venta> fiados = runTask(db().getAllFiados());
    ASSERT_EQ(fiados.size(), 2u);
    EXPECT_EQ(fiados[1].itemsJson, full.itemsJson);
    for (Venta &v : fiados)
        v.itemsJson.reset();
    // The fiados figures equal the fiados list without lines, in the same order.
    EXPECT_EQ(runTask(db().getFiadoFigures()), fiados);
    // The lines of one sale, when they are shown, come whole from getVentaById.
    const std::optional<Venta> whole = runTask(db().getVentaById(QStringLiteral("full")));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->itemsJson, full.itemsJson);
    // The single read equals the full list's entry, lines included.
    EXPECT_EQ(*whole, runTask(db().getVentasAfter(from))[0]);
    EXPECT_FALSE(runTask(db().getVentaById(QStringLiteral("none"))));
}

TEST_F(DatabaseServiceTest, SizedSaleReadsMatchTheirBoundsToTheMicrosecond)
{
    init();
    const DateTime from = DateTime::local(2026, 3, 10);
    const DateTime to = DateTime::local(2026, 3, 11);
    struct Sale {
        const char *id;
        DateTime fecha;
    } const sales[] = {
        {"from-1", from.addMicroseconds(-1)},
        {"from", from},
        {"from+1", from.addMicroseconds(1)},
        {"to-1", to.addMicroseconds(-1)},
        {"to", to},
        {"to+1", to.addMicroseconds(1)},
        {"to-b", to},
        {"later", to.addDays(15)},
    };
    // to and to-b share one instant; to is saved first, so it has the lower store id.
    for (const Sale &s : sales) {
        Venta v = venta(QString::fromLatin1(s.id), s.fecha);
        runTask(db().saveVenta(v));
    }
    auto ids = [](const std::vector<Venta> &ventas) {
        QStringList out;
        for (const Venta &v : ventas)
            out << v.id;
        return out.join(u',');
    };
    using B = DatabaseService::Bound;
    struct Case {
        const char *name;
        B fromBound;
        B toBound;
        QString expected;
    } const cases[] = {
        {"both included", B::Included, B::Included, "to,to-b,to-1,from+1,from"},
        {"half-open day", B::Included, B::Excluded, "to-1,from+1,from"},
        {"open at the start", B::Excluded, B::Included, "to,to-b,to-1,from+1"},
        {"both excluded", B::Excluded, B::Excluded, "to-1,from+1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(runTask(db().getVentasBetween(from, c.fromBound, to, c.toBound))), c.expected);
        // The instants count, not the zone the bounds are written in.
        EXPECT_EQ(ids(runTask(db().getVentasBetween(from.toUtc(), c.fromBound, to.toUtc(), c.toBound))), c.expected);
    }
    // A range whose start is after its end holds nothing.
    EXPECT_EQ(ids(runTask(db().getVentasBetween(to, B::Included, from, B::Included))), QString());
    // After is strict: sales at exactly to are left out.
    EXPECT_EQ(ids(runTask(db().getVentasAfter(to))), QStringLiteral("later,to+1"));
    EXPECT_EQ(ids(runTask(db().getVentasAfter(to.addMicroseconds(-1)))), QStringLiteral("later,to+1,to,to-b"));

    const auto all = runTask(db().getAllVentas());
    EXPECT_EQ(ids(all), QStringLiteral("later,to+1,to,to-b,to-1,from+1,from,from-1"));
    // n larger than the 8 stored sales gives them all.
    for (int n : {0, 1, 3, 4, 8, 20}) {
        SCOPED_TRACE(n);
        const std::vector<Venta> first(all.begin(), all.begin() + std::min<size_t>(size_t(n), all.size()));
        EXPECT_EQ(runTask(db().getLatestVentas(n)), first);
    }
    // A negative count gives nothing.
    EXPECT_TRUE(runTask(db().getLatestVentas(-1)).empty());
}

TEST_F(DatabaseServiceTest, CountsAndUnsyncedPagesReadWhatTheListsHold)
{
    init();
    for (int i = 0; i < 5; ++i) {
        Producto p = producto(QStringLiteral("p%1").arg(i), QString::number(100 + i), "P", 1);
        runTask(db().saveProducto(p));
        Venta v = venta(QStringLiteral("v%1").arg(i), DateTime::local(2026, 3, 1 + i));
        runTask(db().saveVenta(v));
    }
    for (const char *id : {"p1", "p3"})
        runTask(db().markProductoAsSynced(QString::fromLatin1(id)));
    runTask(db().markVentaAsSynced(QStringLiteral("v0")));
    // Removing p4 leaves 4 products and one deletion record.
    runTask(db().deleteProducto(*runTask(db().getProductoByUuid(QStringLiteral("p4")))->localId));

    EXPECT_EQ(runTask(db().countProductos()), 4);
    EXPECT_EQ(runTask(db().countVentas()), 5);
    // p1 and p3 are synced, so p0 and p2 remain; v0 is synced, so four sales remain.
    EXPECT_EQ(runTask(db().countUnsyncedProductos()), int64_t(runTask(db().getUnsyncedProductos()).size()));
    EXPECT_EQ(runTask(db().countUnsyncedProductos()), 2);
    EXPECT_EQ(runTask(db().countUnsyncedVentas()), 4);
    EXPECT_EQ(runTask(db().countUnsyncedProductoEliminados()), 1);

    // Paging by the last store id seen walks the backlog exactly once, in store order.
    auto walk = [](auto page) {
        QStringList out;
        int64_t after = 0;
        for (;;) {
            const auto records = page(after);
            if (records.empty())
                break;
            EXPECT_LE(records.size(), 2u);
            for (const auto &r : records)
                out << r.id;
            after = *records.back().localId;
        }
        return out.join(u',');
    };
    EXPECT_EQ(walk([](int64_t after) { return runTask(db().getUnsyncedVentasAfter(after, 2)); }),
              QStringLiteral("v1,v2,v3,v4"));
    EXPECT_EQ(walk([](int64_t after) { return runTask(db().getUnsyncedProductosAfter(after, 2)); }),
              QStringLiteral("p0,p2"));
    EXPECT_EQ(walk([](int64_t after) { return runTask(db().getUnsyncedProductoEliminadosAfter(after, 2)); }),
              QStringLiteral("p4"));
    // A limit of 0 gives an empty page.
    EXPECT_TRUE(runTask(db().getUnsyncedVentasAfter(0, 0)).empty());
}

// ---------------------------------------------------------------------------------------------
// Writes of several sales

namespace {
// Makes the store refuse to insert a sale with this id, as a full disk would refuse a write.
void refuseSale(const QString &path, const char *id)
{
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    // The trigger lives in the file, so the service's own connection meets it too; only the sale
    // with this id is refused.
    const QByteArray sql = QByteArray("CREATE TRIGGER refuse BEFORE INSERT ON Venta WHEN NEW.id = '") + id +
                           "' BEGIN SELECT RAISE(ABORT, 'refused'); END;";
    EXPECT_EQ(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
}
} // namespace

TEST_F(DatabaseServiceTest, ACreditSaleIsStoredWholeWithItsInstalmentsOrNotAtAll)
{
    init();
    seed(producto("harina", "111", "Harina", 10));
    refuseSale(db().store().filePath(), "refused");
    const DateTime now = DateTime::local(2026, 3, 10, 12);
    const int before = notifierValue();

    Venta first = venta("c-1", now, 3.34);
    // 3.34 + 3.33 + 3.33 = 10.00 split over today, +15 days and +30 days; the last instalment is
    // the refused one.
    std::vector<Venta> cuotas = {venta("c-2", now.addDays(15), 3.33), venta("refused", now.addDays(30), 3.33)};
    // The refusal of the third sale undoes the whole call: no stock drop, no sale, no client, no
    // notification and no sync.
    EXPECT_THROW(runTask(db().processVenta(first, {{"harina", 2}}, cliente("c1", "V-1", "Ana"), cuotas)),
                 ObjectStoreError);
    EXPECT_FALSE(first.localId);
    EXPECT_EQ(stocks(), QStringLiteral("harina=10"));
    EXPECT_EQ(runTask(db().countVentas()), 0);
    EXPECT_TRUE(runTask(db().getAllClientes()).empty());
    EXPECT_EQ(notifierValue(), before);
    EXPECT_EQ(takeSyncs(), 0);

    // Renamed, the same call now goes through.
    cuotas[1].id = QStringLiteral("c-3");
    runTask(db().processVenta(first, {{"harina", 2}}, cliente("c1", "V-1", "Ana"), cuotas));
    EXPECT_TRUE(first.localId);
    EXPECT_EQ(stocks(), QStringLiteral("harina=8"));
    QStringList stored;
    for (const Venta &v : runTask(db().getAllVentas()))
        stored << QStringLiteral("%1@%2").arg(v.id).arg(v.totalDolar);
    // Newest first: c-3 (+30 days), c-2 (+15 days), c-1 (today).
    EXPECT_EQ(stored.join(u' '), QStringLiteral("c-3@3.33 c-2@3.33 c-1@3.34"));
    // Three stored sales bring one notification and one sync.
    EXPECT_EQ(notifierValue(), before + 1);
    EXPECT_EQ(takeSyncs(), 1);
}

// The pending count the till shows comes from one read of the count the store keeps; it must be
// the number of unsynced sales after every road that writes sales, in whichever store is open.
TEST_F(DatabaseServiceTest, TheUnsyncedSalesCountIsExactAfterEverySalesWrite)
{
    init(QStringLiteral("tienda1"));
    seed(producto("harina", "111", "Harina", 100));
    refuseSale(db().store().filePath(), "refused");
    const DateTime now = DateTime::local(2026, 3, 10, 12);
    const struct {
        const char *name;
        std::function<void()> write;
        int64_t unsynced;
    } cases[] = {
        {"a sale at the till",
         [&] {
             Venta v = venta("s1", now);
             runTask(db().processVenta(v, {{"harina", 1}}, std::nullopt));
         },
         1},
        {"a credit sale in three instalments",
         [&] {
             Venta v = venta("c-1", now);
             // The first sale and both instalments are unsynced: 1 + 3 = 4.
             runTask(db().processVenta(v, {{"harina", 1}}, cliente("c1", "V-1", "Ana"),
                                       {venta("c-2", now.addDays(15)), venta("c-3", now.addDays(30))}));
         },
         4},
        {"a refused sale",
         [&] {
             Venta v = venta("refused", now);
             EXPECT_THROW(runTask(db().processVenta(v, {{"harina", 1}}, std::nullopt)), ObjectStoreError);
         },
         4},
        {"a sale posted over the LAN",
         [&] {
             Venta v = venta("lan-1", now);
             runTask(db().saveVenta(v));
         },
         5},
        {"a sync marks two",
         [&] {
             runTask(db().markVentaAsSynced(QStringLiteral("s1")));
             runTask(db().markVentaAsSynced(QStringLiteral("lan-1")));
         },
         3},
        {"a credit payment stores the instalments again, one settled and synced",
         [&] {
             // c-1 is saved as settled and synced and c-2 as it was, leaving c-2 and c-3 unsynced:
             // 2.
             std::vector<Venta> cuotas;
             for (const char *id : {"c-1", "c-2"})
                 cuotas.push_back(*runTask(db().getVentaById(QString::fromLatin1(id))));
             cuotas[0].fiadoSaldado = true;
             cuotas[0].sincronizado = true;
             runTask(db().saveVentas(cuotas));
         },
         2},
        {"another connection marks every sale synced",
         [&] {
             sqlite3 *raw = nullptr;
             ASSERT_EQ(sqlite3_open(QFile::encodeName(db().store().filePath()).constData(), &raw), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(raw, "UPDATE Venta SET sincronizado = 1", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(raw);
         },
         0},
        {"a sale in another tenant's store",
         [&] {
             init(QStringLiteral("tienda2"));
             Venta v = venta("t2", now);
             runTask(db().saveVenta(v));
         },
         1},
        {"back to the first tenant",
         [&] {
             // tienda1 had 0 left after the outside update, plus t1: 1.
             Venta v = venta("t1", now);
             init(QStringLiteral("tienda1"));
             runTask(db().saveVenta(v));
         },
         1},
        {"the till started again, as a LAN client counts at its start",
         [&] {
             // A fresh start reads the count from the store again and still finds 1.
             db().resetForTests();
             init(QStringLiteral("tienda1"));
         },
         1},
        {"the store reset", [&] { runTask(db().clearDatabase()); }, 0},
        {"a sale after the reset",
         [&] {
             Venta v = venta("after", now);
             runTask(db().saveVenta(v));
         },
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        EXPECT_EQ(runTask(db().countUnsyncedVentas()), c.unsynced);
        EXPECT_EQ(int64_t(runTask(db().getUnsyncedVentas()).size()), c.unsynced);
    }
}

TEST_F(DatabaseServiceTest, SaveVentasStoresAllTheSalesOrNone)
{
    init();
    Venta a = venta("a", DateTime::local(2026, 3, 1), 5.0);
    runTask(db().saveVenta(a));
    takeSyncs();
    refuseSale(db().store().filePath(), "refused");

    // Changed in the batch; the refused batch must leave the stored 5.0 as it was.
    a.pagoEfectivoDolar = 2.0;
    std::vector<Venta> batch = {a, venta("b", DateTime::local(2026, 3, 2)),
                                venta("refused", DateTime::local(2026, 3, 3))};
    // The third sale is refused, so neither a's update nor b is kept and b gets no store id.
    EXPECT_THROW(runTask(db().saveVentas(batch)), ObjectStoreError);
    EXPECT_FALSE(batch[1].localId);
    const auto stored = runTask(db().getAllVentas());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].pagoEfectivoDolar, 5.0);
    EXPECT_EQ(takeSyncs(), 0);

    batch.pop_back();
    runTask(db().saveVentas(batch));
    EXPECT_TRUE(batch[1].localId);
    // Newest first: b (March 2) before a (March 1). One sync is queued for the whole batch.
    EXPECT_EQ(runTask(db().getAllVentas()), (std::vector<Venta>{batch[1], batch[0]}));
    EXPECT_EQ(takeSyncs(), 1);
}

// ---------------------------------------------------------------------------------------------
// Background sync

TEST_F(DatabaseServiceTest, SyncIsQueuedAfterTheWritesTheCloudMustLearnOf)
{
    init();
    Producto p = producto("p1", "111", "Harina", 3);
    runTask(db().saveProducto(p));
    // Still 0 inside the write; the request runs only when posted events are delivered.
    EXPECT_EQ(syncs, 0); // queued, not run inside the write
    EXPECT_EQ(takeSyncs(), 1);

    Venta v = venta("v1", DateTime::now());
    runTask(db().saveVenta(v));
    runTask(db().deleteProducto(*p.localId));
    // Saving a sale and removing a product each queue one.
    EXPECT_EQ(takeSyncs(), 2);

    Cliente c = cliente("c1", "V-1", "Ana");
    runTask(db().saveCliente(c));
    runTask(db().deleteCliente(*c.localId));
    Proveedor pr{.id = "r1", .rif = "J-1", .nombre = "Polar", .fechaRegistro = DateTime::now()};
    runTask(db().saveProveedor(pr));
    runTask(db().deleteProveedor(*pr.localId));
    CierreCaja cierre{.fechaCierre = DateTime::now(), .facturaInicial = 1, .facturaFinal = 1};
    runTask(db().saveCierreCaja(cierre));
    runTask(db().markVentaAsSynced(QStringLiteral("v1")));
    // Clients, suppliers, closings and marking a sale synced queue no sync.
    EXPECT_EQ(takeSyncs(), 0);

    // Until the cloud sync installs itself, a scheduled sync only leaves a line in the log.
    db().setSyncHandler(nullptr);
    Log::Capture log;
    runTask(db().saveVenta(v));
    QCoreApplication::sendPostedEvents();
    // With no handler installed, the one queued sync leaves one log line.
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(DatabaseServiceTest, ALanClientSchedulesNoSync)
{
    init();
    // The LAN mode preference is read at each write, so changing it affects the next write at
    // once.
    PreferenceStore::instance().setString(QStringLiteral("lan_mode"), QStringLiteral("client"));
    seed(producto("harina", "111", "Harina", 10));
    Producto p = producto("p1", "222", "Arroz", 3);
    runTask(db().saveProducto(p));
    runTask(db().deleteProducto(*p.localId));
    Venta v1 = venta("v1", DateTime::now());
    runTask(db().saveVenta(v1));
    Venta v2 = venta("v2", DateTime::now());
    runTask(db().processVenta(v2, {{"harina", 1}}, std::nullopt));
    // Neither product writes nor sale writes queue a sync in client mode.
    EXPECT_EQ(takeSyncs(), 0);

    PreferenceStore::instance().setString(QStringLiteral("lan_mode"), QStringLiteral("server"));
    runTask(db().saveVenta(v1));
    // In server mode a saved sale queues a sync again.
    EXPECT_EQ(takeSyncs(), 1);
}

// ---------------------------------------------------------------------------------------------
// The products in memory

namespace {
// Runs one statement on the store file through a connection of its own.
void execElsewhere(const QString &path, const char *sql)
{
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
    // On failure the SQLite message is shown with the assertion.
    EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
}
} // namespace

TEST_F(DatabaseServiceTest, TheCatalogueReadsAgainOnlyWhatChangedAndKeepsEarlierSnapshotsWhole)
{
    init();
    for (int i = 0; i < 20; ++i)
        seed(producto(QStringLiteral("p%1").arg(i), QStringLiteral("75%1").arg(i), QStringLiteral("P%1").arg(i), 10));
    // Built on the service; its first current() reads the whole product list.
    ProductCatalogue catalogue(db());
    const ProductCatalogue::Productos first = catalogue.current();
    EXPECT_EQ(first->productos(), runTask(db().getAllProductos()));
    // With nothing changed, the same snapshot object comes back and no read is done.
    EXPECT_EQ(catalogue.current(), first); // nothing changed: the same snapshot
    EXPECT_EQ(catalogue.wholeReads(), 1);

    // A sale, an edit, a removal and a new product: each read again alone, in store order.
    Venta v = venta("v1", DateTime::now());
    // p3 sold, p7 renamed, p0 removed and one product added: four products, each read alone, so
    // single reads are 4 and whole reads stay 1.
    runTask(db().processVenta(v, {{QStringLiteral("p3"), 4}}, std::nullopt));
    Producto edited = first->producto(7);
    edited.nombre = QStringLiteral("Editado");
    runTask(db().saveProducto(edited));
    runTask(db().deleteProducto(*first->producto(0).localId));
    Producto added = producto("nuevo", "7599", "Nuevo", 2);
    runTask(db().saveProducto(added));
    const ProductCatalogue::Productos second = catalogue.current();
    EXPECT_EQ(second->productos(), runTask(db().getAllProductos()));
    EXPECT_EQ(catalogue.wholeReads(), 1);
    EXPECT_EQ(catalogue.singleReads(), 4);
    // Whoever holds the first snapshot still has it as it was.
    EXPECT_EQ(first->size(), 20u);
    EXPECT_EQ(first->producto(3).stockLocal, 10);
    EXPECT_EQ(first->producto(7).nombre, QStringLiteral("P7"));

    // Another connection's commit is read whole; so is another store.
    execElsewhere(db().store().filePath(), "UPDATE Producto SET nombre = 'Otra caja' WHERE id = 'p5'");
    const ProductCatalogue::Productos third = catalogue.current();
    EXPECT_EQ(catalogue.wholeReads(), 2);
    EXPECT_EQ(third->productos(), runTask(db().getAllProductos()));
    init(QStringLiteral("otro_comercio"));
    // After switching tenants the catalogue follows the new, empty store.
    EXPECT_TRUE(catalogue.current()->empty());
}

TEST_F(DatabaseServiceTest, TheCatalogueReadsEveryKindOfTextAsARecordReadDoes)
{
    init();
    // Texts of one, two, three and four UTF-8 bytes a character, a leading BOM (content, kept),
    // empty ones, and repeated categories and cost currencies.
    const char *names[] = {"Harina PAN", "Café Ñandú", "€uro 🍕 pizza", "", "ÁRBOL"};
    for (int i = 0; i < 5; ++i) {
        Producto p =
            producto(QStringLiteral("p%1").arg(i), QStringLiteral("75%1").arg(i), QString::fromUtf8(names[i]), i);
        if (i == 1)
            p.nombre.prepend(QChar(0xFEFF)); // fromUtf8 drops it
        // Categories: empty, Víveres, empty, Víveres, 🍕; the cost currency is Bs only for p2.
        p.categoria = i % 2 ? QStringLiteral("Víveres") : (i == 4 ? QStringLiteral("🍕") : QString());
        p.divisaCosto = i == 2 ? QStringLiteral("Bs") : QStringLiteral("Dólar");
        seed(p);
    }
    // A product written before its texts had columns: NULL reads as each field's read-as value
    // (its prices are given, as a NaN would equal nothing).
    execElsewhere(db().store().filePath(), "INSERT INTO Producto (id, codigoBarras, precioDolar, precioCompra, "
                                           "stockLocal) VALUES ('viejo', '7599', 1.5, 1.0, 3)");
    const std::vector<Producto> stored = runTask(db().getAllProductos());
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_EQ(stored[1].nombre.front(), QChar(0xFEFF));
    // The NULL cost currency reads back as "Dólar".
    EXPECT_EQ(stored[5].divisaCosto, QStringLiteral("Dólar"));
    ProductCatalogue catalogue(db());
    EXPECT_EQ(catalogue.current()->productos(), stored);

    // A text that is no UTF-8 fails the read as it fails a record read; the catalogue stays as it was.
    execElsewhere(db().store().filePath(), "UPDATE Producto SET nombre = CAST(X'4361C3' AS TEXT) WHERE id = 'p3'");
    // Both the record read and a new catalogue's first read throw FormatException for the same
    // row.
    EXPECT_THROW(runTask(db().getAllProductos()), FormatException);
    ProductCatalogue fresh(db());
    EXPECT_THROW(fresh.current(), FormatException);
}

TEST_F(DatabaseServiceTest, TheCatalogueFollowsRandomWritesExactly)
{
    init();
    ProductCatalogue catalogue(db());
    std::mt19937 random(7);
    std::vector<QString> ids;
    for (int step = 0; step < 200; ++step) {
        // Four kinds: add, change price, sell one, remove. With no products left, an add is done
        // instead.
        const int kind = int(random() % 4);
        if (kind == 0 || ids.empty()) {
            Producto p = producto(QStringLiteral("r%1").arg(step), QStringLiteral("77%1").arg(step),
                                  QStringLiteral("R%1").arg(step), int64_t(random() % 50));
            runTask(db().saveProducto(p));
            ids.push_back(p.id);
        } else {
            const QString id = ids[random() % ids.size()];
            std::optional<Producto> p = runTask(db().getProductoByUuid(id));
            ASSERT_TRUE(p);
            if (kind == 1) {
                p->precioDolar = double(random() % 1000) / 10;
                runTask(db().saveProducto(*p));
            } else if (kind == 2 && p->stockLocal > 0) {
                Venta v = venta(QStringLiteral("v%1").arg(step), DateTime::now());
                runTask(db().processVenta(v, {{id, 1}}, std::nullopt));
            } else if (kind == 3) {
                runTask(db().deleteProducto(*p->localId));
                ids.erase(std::find(ids.begin(), ids.end(), id));
            }
        }
        // Checks a third of the steps, so several writes can pile up between two reads.
        if (random() % 3 == 0) {
            ASSERT_EQ(catalogue.current()->productos(), runTask(db().getAllProductos())) << "after step " << step;
        }
    }
    EXPECT_EQ(catalogue.current()->productos(), runTask(db().getAllProductos()));
    // Across all 200 steps only the first read is a whole read.
    EXPECT_EQ(catalogue.wholeReads(), 1);
}

TEST_F(DatabaseServiceTest, TheCatalogueReadsAheadInSlicesAndAnEarlierCallFinishesTheRead)
{
    init();
    for (int i = 0; i < 25; ++i)
        seed(producto(QStringLiteral("p%1").arg(i), QStringLiteral("75%1").arg(i), QStringLiteral("P%1").arg(i), 10));
    {
        // Left to itself, the read takes a slice a turn and ends with the whole catalogue.
        ProductCatalogue catalogue(db());
        // Reads 10 products a turn: 25 products take three slices.
        catalogue.readInBackground(10);
        EXPECT_TRUE(catalogue.isReadingInBackground());
        QCoreApplication::processEvents(); // the first slice
        EXPECT_TRUE(catalogue.isReadingInBackground());
        for (int turn = 0; turn < 5 && catalogue.isReadingInBackground(); ++turn)
            QCoreApplication::processEvents();
        EXPECT_FALSE(catalogue.isReadingInBackground());
        EXPECT_EQ(catalogue.current()->productos(), runTask(db().getAllProductos()));
        // A read made in slices is not counted as a whole read.
        EXPECT_EQ(catalogue.wholeReads(), 0);
    }
    {
        // A product written between two slices, and a call before the end.
        ProductCatalogue catalogue(db());
        catalogue.readInBackground(10);
        QCoreApplication::processEvents();
        Producto early = *runTask(db().getProductoByUuid(QStringLiteral("p1")));
        early.nombre = QStringLiteral("Cambiado");
        runTask(db().saveProducto(early));
        // current() finishes the read at once and includes the product written between two slices.
        EXPECT_EQ(catalogue.current()->productos(), runTask(db().getAllProductos()));
        EXPECT_FALSE(catalogue.isReadingInBackground());
        EXPECT_EQ(catalogue.current()->producto(1).nombre, QStringLiteral("Cambiado"));
    }
}

// Whoever waits for the read ahead hears of its end once, at the next turn after it, however it
// ends; and nothing is called for a waiter that is gone.
TEST_F(DatabaseServiceTest, TheCatalogueTellsWhenItsReadAheadEnds)
{
    init();
    for (int i = 0; i < 25; ++i)
        seed(producto(QStringLiteral("p%1").arg(i), QStringLiteral("75%1").arg(i), QStringLiteral("P%1").arg(i), 10));
    struct Case {
        const char *name;
        std::function<void(ProductCatalogue &)> end; // after the read ahead began
    };
    const Case cases[] = {
        {"left to itself",
         [](ProductCatalogue &catalogue) {
             // At most ten turns, which is more than the three slices need.
             for (int turn = 0; turn < 10 && catalogue.isReadingInBackground(); ++turn)
                 QCoreApplication::processEvents();
         }},
        {"finished by a call", [](ProductCatalogue &catalogue) { catalogue.current(); }},
        {"given up for a store opened again",
         [this](ProductCatalogue &) {
             // Closing and reopening the store gives up the read under way.
             db().resetForTests();
             runTask(db().init());
             QCoreApplication::processEvents();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProductCatalogue catalogue(db());
        QObject waiter;
        int told = 0, toldGone = 0;
        catalogue.readInBackground(10);
        ASSERT_TRUE(catalogue.isReadingInBackground());
        // Asked while the read ahead is under way; it must be told exactly once.
        catalogue.whenReadAheadEnds(&waiter, [&] { ++told; });
        {
            QObject shortLived;
            // shortLived is destroyed before the read ends, so its callback must never run.
            catalogue.whenReadAheadEnds(&shortLived, [&] { ++toldGone; });
        }
        c.end(catalogue);
        EXPECT_FALSE(catalogue.isReadingInBackground());
        // Extra turns show the waiter is not told a second time.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        EXPECT_EQ(told, 1);
        EXPECT_EQ(toldGone, 0);
        // With no read ahead under way, at the next turn.
        catalogue.whenReadAheadEnds(&waiter, [&] { ++told; });
        // With no read ahead under way, the callback is not run at once but at the next turn.
        EXPECT_EQ(told, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(told, 2);
    }
}
