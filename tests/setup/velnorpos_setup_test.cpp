// velnorpos-setup as the installer runs it: the built command, as a process of its own, on a
// private home, against the real Secret Service that scripts/test starts. What it stores is then
// read by the app's own services in this process, pointed at the same application-support folder,
// and a sync against a local stand-in for the cloud carries both the tenant and the token.
//
// The command writes the credential store's real token entry (the one the app reads): the tests
// that do so never run beside each other (a resource lock in CMake), and each case removes it.

#include "fake_platform.h"
#include "local_http_server.h"
#include "test_env.h"

#include "core/app_paths.h"
#include "platform/preference_store.h"
#include "services/app_config.h"
#include "services/cloudflare_sync_service.h"
#include "services/database_service.h"
#include "services/hardware_service.h"
#include "services/shop_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using Reply = LocalHttpServer::Reply;
constexpr int kWaitMs = 60000; // a run that never ends fails; a loaded machine does not

// The command prints this on every refusal, whether the data folder is locked or the credential
// store cannot be reached.
constexpr char kNotChanged[] = "No se ha modificado nada.";
constexpr char kTillOpen[] = "VelnorPOS ya está abierto en este equipo";

// The exit code stays -1 when the run did not end normally, so a crash never passes for the 0 of
// success.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
    // Joins both streams so that one check that a secret is never printed covers standard output
    // and standard error at once.
    QString all() const { return out + err; }
};

class SetupCommandTest : public ::testing::Test {
protected:
    // The order matters: the folders exist first, then the app paths point at this home, then
    // cached preferences are dropped so the store reads from here.
    void SetUp() override
    {
        ASSERT_TRUE(_home.isValid());
        // The command reaches the Secret Service over the session bus; without one, every token
        // case would fail with the credential store's message instead.
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "no D-Bus session: run the tests through scripts/test, which starts one with an unlocked keyring";
        // These match the HOME, XDG_DATA_HOME and XDG_CONFIG_HOME that environment() hands the
        // command.
        for (const char *dir : {"data", "home", "config"})
            QDir(_home.path()).mkpath(QString::fromLatin1(dir));
        // This process reads what the command wrote, where the app would read it.
        AppPaths::setAppDataDirForTests(appDataDir());
        PreferenceStore::reloadForTests();
        // Clears any entry another test set on the service, so this process reads the same token
        // entry that the command writes.
        CloudflareSyncService::setTokenEntryForTests({});
        // Writing an empty token removes whatever an earlier case left in the real entry, so each
        // case starts with no token stored.
        runTask(CloudflareSyncService::writeToken({}));
    }
    // The token is cleared while the paths still point at this home; only then are the preferences
    // dropped and the data folder set back to its default.
    void TearDown() override
    {
        runTask(CloudflareSyncService::writeToken({}));
        PreferenceStore::reloadForTests();
        AppPaths::setAppDataDirForTests({});
    }

    // Where the app keeps its files under the private home (organization and application name).
    QString appDataDir() const { return _home.filePath(QStringLiteral("data/Velnor/VelnorPOS")); }
    QString prefsPath() const { return appDataDir() + QStringLiteral("/preferences.json"); }
    QByteArray prefsBytes() const
    {
        QFile file(prefsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    // Only the home and XDG folders are moved; everything else, DBUS_SESSION_BUS_ADDRESS above
    // all, is inherited, so the command finds the same data folder and the same Secret Service as
    // this process.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), _home.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), _home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.filePath(QStringLiteral("config")));
        return env;
    }

    // Runs the command with `input` on its standard input (then closed).
    Outcome setup(const QStringList &args, const QByteArray &input = {}, QProcessEnvironment env = {})
    {
        QProcess p;
        // An empty environment means the default one; only the case without a Secret Service
        // passes its own, with a bus that leads nowhere.
        p.setProcessEnvironment(env.isEmpty() ? environment() : env);
        p.start(QStringLiteral(VELNOR_SETUP_BINARY), args);
        // EXPECT rather than ASSERT: gtest's ASSERT macros can only be used in functions that
        // return void.
        EXPECT_TRUE(p.waitForStarted(kWaitMs));
        p.write(input);
        // Closing even after empty input gives --token-stdin an immediate end of file, which is
        // how the "no stdin" case reaches the command.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(kWaitMs)) << args.join(u' ').toStdString();
        return finish(p);
    }
    static Outcome finish(QProcess &p)
    {
        Outcome o;
        o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = QString::fromUtf8(p.readAllStandardOutput());
        o.err = QString::fromUtf8(p.readAllStandardError());
        return o;
    }

    // What the app's services read now from the folder the command wrote.
    std::optional<QString> storedTenant()
    {
        // The command wrote from another process, so cached preferences must be dropped before
        // reading, or a stale value would be seen.
        PreferenceStore::reloadForTests();
        return ShopSettings::storedTenantId();
    }
    QString storedToken()
    {
        PreferenceStore::reloadForTests();
        return runTask(CloudflareSyncService::readToken());
    }

    // Removed together with the fixture, so every test starts on a fresh, empty home.
    QTemporaryDir _home;
};

// The data folder's lock held by another process until its input closes.
class LockHolder {
public:
    // Starts the probe in "hold" mode and waits for its first line, for example "acquired" once it
    // holds the folder's lock.
    explicit LockHolder(const QString &folder)
    {
        _p.start(QStringLiteral(LOCK_PROBE_BINARY), {folder, QStringLiteral("hold")});
        // The loop also ends when the probe stops or never starts, so a failed probe leaves
        // firstLine empty and the test fails instead of hanging.
        while (_p.state() != QProcess::NotRunning && !_p.canReadLine())
            _p.waitForReadyRead(1000);
        _first = QString::fromLocal8Bit(_p.readLine()).trimmed();
    }
    ~LockHolder() { end(); }
    QString firstLine() const { return _first; }
    void end()
    {
        // Closing its input is what makes the probe release the lock and exit; it is killed only
        // if it has not finished in time.
        _p.closeWriteChannel();
        if (!_p.waitForFinished(kWaitMs))
            _p.kill();
        _p.waitForFinished(kWaitMs);
    }

private:
    QProcess _p;
    QString _first;
};

// A one-shot probe without "hold": it returns the probe's report, "acquired" when the lock was
// free and "heldElsewhere" when another process holds it.
QString probeLock(const QString &folder)
{
    QProcess p;
    p.start(QStringLiteral(LOCK_PROBE_BINARY), {folder});
    if (!p.waitForFinished(kWaitMs))
        return QStringLiteral("<probe did not finish>");
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}
} // namespace

TEST_F(SetupCommandTest, ConnectsAFreshTillWhoseSyncThenCarriesTheTenantAndTheToken)
{
    // The dots, tilde, plus, slash and equals sign are all visible ASCII; the test checks that
    // they reach the Authorization header unchanged.
    const QString token = QStringLiteral("tok-9f8E.7d_6~c+b/a=");
    {
        SCOPED_TRACE("a fresh till: nothing set");
        const Outcome shown = setup({QStringLiteral("--show")});
        EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
        EXPECT_TRUE(shown.out.contains(QStringLiteral("Carpeta de datos: ") + appDataDir())) << shown.out.toStdString();
        EXPECT_TRUE(shown.out.contains(
            QStringLiteral("Comercio (tenant_id): no establecido (la caja usa \"dostrelino_default\")")));
        EXPECT_TRUE(shown.out.contains(QStringLiteral("Token de la nube: no establecido")));
    }

    const Outcome tenant = setup({QStringLiteral("--tenant"), QStringLiteral("tienda-Centro_2")});
    ASSERT_EQ(tenant.exitCode, 0) << tenant.err.toStdString();
    EXPECT_TRUE(tenant.out.contains(QStringLiteral("Comercio guardado: tienda-Centro_2"))) << tenant.out.toStdString();
    // Typed or pasted with its line end; a file or a pipe may end without one.
    const Outcome stored = setup({QStringLiteral("--token-stdin")}, token.toUtf8() + "\r\n");
    ASSERT_EQ(stored.exitCode, 0) << stored.err.toStdString();

    EXPECT_EQ(storedTenant(), QStringLiteral("tienda-Centro_2"));
    EXPECT_EQ(storedToken(), token);
    // The raw file is searched, not the service's view, so the token cannot slip into the
    // preferences under any key.
    EXPECT_FALSE(prefsBytes().contains(token.toUtf8())) << "the token is a secret: never in preferences.json";
    EXPECT_EQ(PreferenceStore::instance().keys(), QStringList{QStringLiteral("tenant_id")})
        << "nothing else is written: the admin flag above all";

    {
        SCOPED_TRACE("--show tells both as set, and never the token");
        const Outcome shown = setup({QStringLiteral("--show")});
        EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
        EXPECT_TRUE(shown.out.contains(QStringLiteral("Comercio (tenant_id): tienda-Centro_2\n")))
            << shown.out.toStdString();
        EXPECT_TRUE(shown.out.contains(QStringLiteral("Token de la nube: establecido\n")));
        EXPECT_FALSE(shown.all().contains(token));
        // The "tok-" prefix also catches a token that is echoed only in part.
        EXPECT_FALSE(shown.all().contains(QStringLiteral("tok-")));
    }

    // The app's start: the store opens on the tenant read from the preference, and a sale
    // stored there goes to the cloud with the tenant and the token.
    LocalHttpServer cloud;
    cloud.setHandler([](const LocalHttpServer::Request &) { return Reply::with(200, "{}"); });
    FakeProcessRunner runner;
    FakeMachineInfo machine;
    // This is set only after the key check above, since it adds a second preference key.
    PreferenceStore::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("test-machine"));
    HardwareService::instance().resetForTests();
    HardwareService::instance().setPlatformForTests(&runner, &machine);
    DatabaseService &db = DatabaseService::instance();
    CloudflareSyncService &sync = CloudflareSyncService::instance();
    db.resetForTests();
    AppConfig::setBaseUrlForTests(cloud.baseUrl());
    sync.resetForTests();
    sync.setConnectivityForTests([] { return true; });
    // Runs on every exit, a failed ASSERT included; it first waits until no sync is in flight, so
    // the services are not reset under a running sync.
    auto cleanUp = qScopeGuard([&] {
        waitUntil([&] { return sync.syncStatus.value() != SyncStatus::syncing; }, kWaitMs);
        sync.setConnectivityForTests({});
        sync.resetForTests();
        AppConfig::setBaseUrlForTests({});
        QCoreApplication::sendPostedEvents();
        db.resetForTests();
        HardwareService::instance().setPlatformForTests(nullptr, nullptr);
        HardwareService::instance().resetForTests();
    });

    runTask(db.init());
    // The folder named after the stored tenant exists only if init read the tenant that the
    // command wrote.
    EXPECT_TRUE(QFileInfo::exists(DatabaseService::tenantFolder(QStringLiteral("tienda-Centro_2"))));
    Venta sale{.id = QStringLiteral("v-1"),
               .totalDolar = 3,
               .fechaVenta = DateTime::local(2026, 2, 3, 10),
               .sincronizado = false,
               .pagoEfectivoDolar = 3,
               .nroFactura = 1};
    runTask(db.saveVenta(sale));
    // Sync starts after the unsynced sale is saved, so the first sync has exactly that sale to
    // send.
    runTask(sync.init());
    ASSERT_TRUE(waitUntil([&] { return sync.syncStatus.value() == SyncStatus::success; }, kWaitMs));
    ASSERT_EQ(cloud.requests().size(), 1u);
    const LocalHttpServer::Request &sent = cloud.requests().front();
    EXPECT_EQ(sent.path, QStringLiteral("/api/ventas/batch"));
    EXPECT_EQ(sent.query.toString(), QStringLiteral("tenant_id=tienda-Centro_2"));
    EXPECT_EQ(sent.header("X-Tenant-Id"), "tienda-Centro_2");
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_TRUE(sent.body.startsWith(R"({"tenant_id":"tienda-Centro_2","ventas":[)")) << sent.body.toStdString();
    // Once the cloud answers 200, the sale is marked as synced and no unsynced sales remain.
    EXPECT_TRUE(runTask(db.getUnsyncedVentas()).empty());
}

TEST_F(SetupCommandTest, ABadValueChangesNothingAndSaysWhy)
{
    ASSERT_EQ(setup({QStringLiteral("--tenant"), QStringLiteral("tienda-1")}).exitCode, 0);
    ASSERT_EQ(setup({QStringLiteral("--token-stdin")}, "tok-first").exitCode, 0);
    // Every bad case below must leave this file and the stored "tok-first" exactly as they are
    // now.
    const QByteArray prefsBefore = prefsBytes();

    struct Case {
        const char *name;
        QStringList args;
        QByteArray input;
        const char *says;
    };
    // One character past the longest allowed id.
    const QString tooLong(DatabaseService::kMaxTenantIdLength + 1, QLatin1Char('a'));
    // The mixed cases, a good token beside a bad id and a bad token beside a good id, show that
    // every value is checked before anything is written, so nothing is half applied.
    const Case cases[] = {
        {"an empty id", {"--tenant", ""}, {}, "Identificador del comercio no válido"},
        {"an inner blank", {"--tenant", "tienda 2"}, {}, "Identificador del comercio no válido"},
        {"a slash", {"--tenant", "a/b"}, {}, "Identificador del comercio no válido"},
        {"a climb out of the folder", {"--tenant", "../otro"}, {}, "Identificador del comercio no válido"},
        {"a dot", {"--tenant", "tienda.2"}, {}, "Identificador del comercio no válido"},
        {"an accented letter", {"--tenant", "panadería"}, {}, "Identificador del comercio no válido"},
        {"a control character", {"--tenant", "a\tb"}, {}, "Identificador del comercio no válido"},
        {"longer than a folder name may be", {"--tenant", tooLong}, {}, "Debe tener de 1 a 200 caracteres"},
        {"a good token beside a bad id", {"--tenant", "a b", "--token-stdin"}, "tok-new", "no válido"},
        {"the id twice", {"--tenant", "uno", "--tenant", "dos"}, {}, "--tenant se indicó más de una vez."},
        {"no stdin", {"--token-stdin"}, {}, "No se recibió ningún token por la entrada estándar."},
        {"blank lines only", {"--token-stdin"}, " \n\r\n\t", "No se recibió ningún token"},
        {"a bad token beside a good id", {"--tenant", "otra", "--token-stdin"}, {}, "No se recibió ningún token"},
        {"an inner blank in the token", {"--token-stdin"}, "tok new", "sin espacios ni saltos de línea"},
        {"two lines", {"--token-stdin"}, "tok-a\ntok-b\n", "sin espacios ni saltos de línea"},
        {"a non-ASCII token", {"--token-stdin"}, "tok-ñ", "caracteres ASCII visibles"},
        {"a token far too long", {"--token-stdin"}, QByteArray(8193, 'x'), "demasiado largo"},
        {"nothing asked", {}, {}, "Indique --tenant, --token-stdin o --show"},
        {"an unknown option", {"--tenant-id", "x"}, {}, "Opción desconocida: 'tenant-id'."},
        {"--tenant without its value", {"--tenant"}, {}, "Falta el valor después de '--tenant'."},
        {"a value for --token-stdin", {"--token-stdin=tok-cli"}, {}, "Valor no esperado después de '--token-stdin'."},
        {"the token as an argument", {"tok-cli"}, {}, "No se aceptan argumentos sueltos"},
    };
    // Each case is a separate run: a failing exit, the reason on standard error, nothing on
    // standard output, and both stored values untouched.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = setup(c.args, c.input);
        EXPECT_NE(o.exitCode, 0);
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(c.says))) << o.err.toStdString();
        EXPECT_TRUE(o.out.isEmpty()) << o.out.toStdString();
        // A token given where it does not belong is not repeated back.
        EXPECT_FALSE(o.all().contains(QStringLiteral("tok-"))) << o.all().toStdString();
        EXPECT_EQ(prefsBytes(), prefsBefore);
        EXPECT_EQ(storedToken(), QStringLiteral("tok-first"));
    }
    const Outcome help = setup({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *line : {"--tenant <ID>", "--token-stdin", "--show", "Opciones:"})
        EXPECT_TRUE(help.out.contains(QString::fromUtf8(line))) << help.out.toStdString();
}

TEST_F(SetupCommandTest, RefusesWhileATillHoldsTheDataFolderAndHoldsItWhileItRuns)
{
    {
        // The folder must exist before the probe can take its lock.
        QDir().mkpath(appDataDir());
        LockHolder till(appDataDir());
        ASSERT_EQ(till.firstLine(), QStringLiteral("acquired"));
        // Even --show, which writes nothing, is refused while the folder is locked.
        for (const QStringList &args :
             {QStringList{QStringLiteral("--tenant"), QStringLiteral("tienda-1")},
              QStringList{QStringLiteral("--token-stdin")}, QStringList{QStringLiteral("--show")}}) {
            SCOPED_TRACE(args.join(u' ').toStdString());
            const Outcome o = setup(args, "tok-while-open");
            EXPECT_NE(o.exitCode, 0);
            EXPECT_TRUE(o.err.contains(QString::fromUtf8(kTillOpen))) << o.err.toStdString();
            EXPECT_TRUE(o.err.contains(QString::fromUtf8(kNotChanged)));
        }
        EXPECT_FALSE(QFileInfo::exists(prefsPath()));
        EXPECT_EQ(storedToken(), QString());
    }

    // Waiting for its token, the command holds the folder: a till started meanwhile is refused.
    QProcess waiting;
    waiting.setProcessEnvironment(environment());
    waiting.start(QStringLiteral(VELNOR_SETUP_BINARY),
                  {QStringLiteral("--tenant"), QStringLiteral("tienda-1"), QStringLiteral("--token-stdin")});
    ASSERT_TRUE(waiting.waitForStarted(kWaitMs));
    // Polls until a probe finds the lock taken, which proves the command locks the folder before
    // it reads its token.
    ASSERT_TRUE(waitUntil([&] { return probeLock(appDataDir()) == u"heldElsewhere"; }, kWaitMs));
    waiting.write("tok-after-wait\n");
    waiting.closeWriteChannel();
    ASSERT_TRUE(waiting.waitForFinished(kWaitMs));
    const Outcome done = finish(waiting);
    EXPECT_EQ(done.exitCode, 0) << done.err.toStdString();
    // Once the command has exited, the lock is free again.
    EXPECT_EQ(probeLock(appDataDir()), QStringLiteral("acquired"));
    EXPECT_EQ(storedTenant(), QStringLiteral("tienda-1"));
    EXPECT_EQ(storedToken(), QStringLiteral("tok-after-wait"));
}

TEST_F(SetupCommandTest, WithoutASecretServiceItFailsWithTheCredentialStoresMessageAndWritesNothing)
{
    ASSERT_EQ(setup({QStringLiteral("--tenant"), QStringLiteral("tienda-1")}).exitCode, 0);
    const QByteArray prefsBefore = prefsBytes();
    QProcessEnvironment noBus = environment();
    // This points at a socket that does not exist in the private home, so the command finds no
    // session bus.
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + _home.filePath("no-bus"));
    // Even --tenant alone fails with the store's read error, so the credential store is read
    // before the tenant is written.
    for (const QStringList &args :
         {QStringList{QStringLiteral("--tenant"), QStringLiteral("otra")},
          QStringList{QStringLiteral("--tenant"), QStringLiteral("otra"), QStringLiteral("--token-stdin")},
          QStringList{QStringLiteral("--token-stdin")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Outcome o = setup(args, "tok-no-bus", noBus);
        EXPECT_NE(o.exitCode, 0);
        EXPECT_TRUE(o.err.contains(QStringLiteral("No se pudo usar el almacén de credenciales del sistema: "
                                                  "Exception: Credential storage read failed: ")))
            << o.err.toStdString();
        EXPECT_TRUE(o.err.contains(QString::fromUtf8(kNotChanged)));
        EXPECT_EQ(prefsBytes(), prefsBefore);
    }
    const Outcome shown = setup({QStringLiteral("--show")}, {}, noBus);
    EXPECT_NE(shown.exitCode, 0);
    EXPECT_TRUE(shown.err.contains(QStringLiteral("Credential storage read failed"))) << shown.err.toStdString();
    // The tenant stored before the failed runs is kept, and no token was ever stored.
    EXPECT_EQ(storedTenant(), QStringLiteral("tienda-1"));
    EXPECT_EQ(storedToken(), QString());
}
