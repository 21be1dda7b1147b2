/*
 * Tests UpdateService end to end against local HTTP servers: version comparison, installer file
 * names, parsing of the update-check reply, downloads with progress, cleanup after failures, the
 * HTTPS rule, signature-checked installation, and removal of download folders left by a crash. The
 * fixture points TMPDIR at a per-test temporary folder, so every download folder lands there. It
 * also swaps the launcher and the quit action for recorders. UpdateService is used through one
 * shared instance, so TearDown resets every test hook so that one test's overrides never reach the
 * next.
 */
#include "services/update_service.h"

#include "../platform/raw_http_server.h"
#include "../platform/test_signing.h"
#include "build_info.h"
#include "core/errors.h"
#include "core/log.h"
#include "local_http_server.h"
#include "services/app_config.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// The error text a task ends with, or "" when it succeeds.
template <typename T> QString failureOf(QCoro::Task<T> &&task)
{
    // runTask drives the coroutine to its end, so an exception thrown inside the task surfaces
    // here rather than being lost.
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        // Cases compare this formatted text exactly or by prefix, for example "Exception: La
        // dirección del instalador no es válida.".
        return errorText(e);
    }
    // Success is reported as an empty string, so a case expecting success must not go through this
    // helper.
    return {};
}

// Each test gets its own temporary folder (where downloads land) and a launcher that records
// instead of starting anything.
class UpdateServiceTest : public AppDirTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first; everything below only adds test hooks on top of it.
        AppDirTest::SetUp();
        // The old value is kept so that TearDown can put it back after the per-test folder is
        // gone.
        _previousTmp = qgetenv("TMPDIR");
        // QDir::tempPath follows TMPDIR on Unix, so downloads and the cleanup test's
        // QDir::tempPath() both use this test's folder.
        qputenv("TMPDIR", _tmp.path().toUtf8());
        // The local servers speak plain http on loopback; without this, every download from them
        // would be refused with the HTTPS message (see InstallerAddressesMustUseHttps).
        UpdateService::setAllowLoopbackHttpForTests(true);
        // The program and its arguments go into one list, so one comparison checks the whole
        // command line. The return value decides whether installUpdate treats the start as
        // successful.
        UpdateService::setLauncherForTests([this](const QString &program, const QStringList &args, const QString &cwd) {
            launched << program;
            launched += args;
            launchedIn = cwd;
            return launcherSucceeds;
        });
        // Counts quit requests instead of ending the test process.
        UpdateService::setQuitForTests([this] { ++quits; });
    }
    void TearDown() override
    {
        // Every hook SetUp set, and the time limits and trust that single tests set, are reset
        // here.
        UpdateService::setAllowLoopbackHttpForTests(false);
        UpdateService::setLauncherForTests(nullptr);
        UpdateService::setQuitForTests(nullptr);
        UpdateService::setTimeLimitsForTests(0, 0);
        CodeSignatureVerifier::setUpdateTrustForTests(std::nullopt);
        AppConfig::setBaseUrlForTests(QString());
        // Restored only after the hooks, and before the base fixture's teardown.
        qputenv("TMPDIR", _previousTmp);
        AppDirTest::TearDown();
    }
    // Names of folders directly in this test's temporary folder that match the download-folder
    // prefix; empty when no download folder is left.
    QStringList downloadFolders() const
    {
        return QDir(_tmp.path()).entryList({QStringLiteral("VelnorPOS-update-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Program path followed by its arguments, appended on every launch attempt, failed ones
    // included.
    QStringList launched;
    // Working directory passed to the last launch.
    QString launchedIn;
    // What the fake launcher returns; set to false to simulate an installer that cannot be
    // started.
    bool launcherSucceeds = true;
    int quits = 0;

private:
    // Removed with its contents when the fixture ends, taking every download of the test with it.
    QTemporaryDir _tmp;
    QByteArray _previousTmp;
};
} // namespace

// Only the first three dot-separated numbers count. A '+' suffix is ignored ("0.9.9+1.2.3" is
// older than "1.0.0"), a missing part equals zero ("1.2" equals "1.2.0"), and parts compare as
// numbers ("1.9.0" is older than "1.10.0"). An empty current version is older than "0.0.1".
TEST(UpdateVersions, IsVersionOlderComparesTheFirstThreeNumbers)
{
    const struct {
        const char *current;
        const char *newest;
        bool older;
    } cases[] = {
        {"1.0.0", "1.0.1", true},       {"1.0.1", "1.0.0", false},   {"1.0.0", "1.0.0", false},
        {"1.0.0+7", "1.0.0", false},    {"1.0.0", "1.0.0+9", false}, {"1.2", "1.2.0", false},
        {"1.9.0", "1.10.0", true},      {"1.10.0", "1.9.0", false},  {"1.0.0.1", "1.0.0.2", false},
        {"1.0.x", "1.0.1", true},       {"", "0.0.1", true},         {"", "", false},
        {"2.0.0", "1.99.99", false},    {"1.0.-1", "1.0.0", false},  {"1..5", "1.0.5", false},
        {"0.9.9+1.2.3", "1.0.0", true},
    };
    for (const auto &c : cases) {
        // Names the pair in any failure message, since every case shares one EXPECT.
        SCOPED_TRACE(std::string(c.current) + " vs " + c.newest);
        EXPECT_EQ(UpdateService::isVersionOlder(QString::fromUtf8(c.current), QString::fromUtf8(c.newest)), c.older);
    }
}

// The last path segment is used only if it is a plain .exe name. Query strings, spaces, percent
// escapes, non-ASCII letters, a leading dot, "..", an empty segment or no .exe suffix all give the
// fixed fallback name.
TEST(UpdateVersions, InstallerFileNameKeepsOnlyPlainNames)
{
    const QString fallback = QStringLiteral("VelnorPOS-Instalador.exe");
    const struct {
        const char *url;
        QString name;
    } cases[] = {
        {"https://cdn.example/v/VelnorPOS-Setup_1.4.2.exe", QStringLiteral("VelnorPOS-Setup_1.4.2.exe")},
        {"https://cdn.example/v/", fallback},
        {"https://cdn.example/v/setup", fallback},
        {"https://cdn.example/v/.setup.exe", fallback},
        {"https://cdn.example/v/setup.exe?token=1", fallback},
        {"https://cdn.example/v/my setup.exe", fallback},
        {"https://cdn.example/v/setup%20x.exe", fallback},
        {"https://cdn.example/v/instalación.exe", fallback},
        {"https://cdn.example/v/..", fallback},
        {"", fallback},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(UpdateService::installerFileName(QString::fromUtf8(c.url)), c.name);
    }
}

// One server serves every case, with its handler replaced before each check. The cases show the
// rules: "success" must be the JSON boolean true, "latest_version" must be a string, and
// "windows_url" and "changelog" may be missing or null but otherwise must be strings. A status
// other than 200 gives the connection message.
TEST_F(UpdateServiceTest, CheckReadsTheReplyAndFailsOnEveryMalformedVariant)
{
    LocalHttpServer server;
    AppConfig::setBaseUrlForTests(server.baseUrl());
    const struct {
        const char *name;
        int status;
        QByteArray body;
        // Matched as a prefix, because the text after "FormatException: " comes from the JSON
        // parser.
        QString error; // empty: the check succeeds
        bool available;
        QString url;
        QString notes;
    } cases[] = {
        {"full reply, newer",
         200,
         R"({"success":true,"latest_version":"999.0.0+3","windows_url":"https://x/s.exe","changelog":"Nuevo","extra":1})",
         {},
         true,
         "https://x/s.exe",
         "Nuevo"},
        {"only the required keys",
         200,
         R"({"success":true,"latest_version":"999.1"})",
         {},
         true,
         "",
         "Sin descripción de novedades."},
        {"nulls take the defaults",
         200,
         R"({"success":true,"latest_version":"0.0.1","windows_url":null,"changelog":null})",
         {},
         false,
         "",
         "Sin descripción de novedades."},
        {"the running version",
         200,
         R"({"success":true,"latest_version":")" VELNOR_VERSION R"("})",
         {},
         false,
         "",
         "Sin descripción de novedades."},
        {"success as a string",
         200,
         R"({"success":"true","latest_version":"9.0.0"})",
         "Exception: El servidor no retornó un estado exitoso.",
         false,
         {},
         {}},
        {"success false",
         200,
         R"({"success":false,"latest_version":"9.0.0"})",
         "Exception: El servidor no retornó un estado exitoso.",
         false,
         {},
         {}},
        {"success missing",
         200,
         R"({"latest_version":"9.0.0"})",
         "Exception: El servidor no retornó un estado exitoso.",
         false,
         {},
         {}},
        {"server error",
         500,
         R"({"success":true,"latest_version":"9.0.0"})",
         "Exception: Error al conectar con el servidor de actualizaciones.",
         false,
         {},
         {}},
        {"not found", 404, "", "Exception: Error al conectar con el servidor de actualizaciones.", false, {}, {}},
        {"no version", 200, R"({"success":true})", "\"latest_version\" no es un texto", false, {}, {}},
        {"version as a number",
         200,
         R"({"success":true,"latest_version":2})",
         "\"latest_version\" no es un texto",
         false,
         {},
         {}},
        {"url of another type",
         200,
         R"({"success":true,"latest_version":"9.0.0","windows_url":5})",
         "\"windows_url\" no es un texto",
         false,
         {},
         {}},
        {"changelog of another type",
         200,
         R"({"success":true,"latest_version":"9.0.0","changelog":["a"]})",
         "\"changelog\" no es un texto",
         false,
         {},
         {}},
        {"not JSON", 200, "<html>", "FormatException: ", false, {}, {}},
        {"a JSON array", 200, "[1]", "la respuesta no es un objeto JSON", false, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The handler captures the loop's current case by reference, so it must be replaced before
        // each check.
        server.setHandler(
            [&](const LocalHttpServer::Request &) { return LocalHttpServer::Reply::with(c.status, c.body); });
        // Created per case, so each iteration sees only the lines its own check wrote.
        Log::Capture log;
        if (c.error.isEmpty()) {
            // "999.0.0+3" is newer than the build version, while "0.0.1" and VELNOR_VERSION itself
            // are not, so both report no update.
            const UpdateInfo info = runTask(UpdateService::instance().checkForUpdate());
            EXPECT_EQ(info.updateAvailable, c.available);
            EXPECT_EQ(info.installerUrl, c.url);
            EXPECT_EQ(info.releaseNotes, c.notes);
            // A successful check writes no log line at all.
            EXPECT_TRUE(log.lines().isEmpty());
        } else {
            const QString failure = failureOf(UpdateService::instance().checkForUpdate());
            EXPECT_TRUE(failure.startsWith(c.error)) << failure.toStdString();
            // A failed check logs exactly one line, holding the same text the caller received.
            EXPECT_EQ(log.lines(), QStringList{QStringLiteral("❌ Error en UpdateService.checkForUpdate: ") + failure});
        }
    }
    // Only the first request is inspected: a bare GET to the check path, with no query and no
    // Authorization header.
    ASSERT_FALSE(server.requests().empty());
    const auto &request = server.requests().front();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.path, QStringLiteral("/api/auth/check-update"));
    EXPECT_TRUE(request.query.isEmpty());
    EXPECT_TRUE(request.header("Authorization").isEmpty());
}

TEST_F(UpdateServiceTest, ACheckWithoutAnAnswerEndsAtItsLimitWithTheConnectionMessage)
{
    LocalHttpServer server;
    server.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Reply::hang(); });
    AppConfig::setBaseUrlForTests(server.baseUrl());
    // The first value limits the check; the download stall limit stays at its default. A reply
    // that never comes then fails with the same message as a refused connection.
    UpdateService::setTimeLimitsForTests(200, 0);
    EXPECT_EQ(failureOf(UpdateService::instance().checkForUpdate()),
              QStringLiteral("Exception: Error al conectar con el servidor de actualizaciones."));
}

TEST_F(UpdateServiceTest, DownloadStreamsIntoAPrivateFolderReportingProgress)
{
    LocalHttpServer server;
    // Big enough that progress can be reported in several steps before the final 1.0.
    const QByteArray body(400000, 'p');
    server.setHandler([&](const LocalHttpServer::Request &) {
        return LocalHttpServer::Reply::with(200, body, "application/octet-stream");
    });
    std::vector<double> progress;
    const QString path = runTask(UpdateService::instance().downloadUpdate(
        server.url(QStringLiteral("/v/VelnorPOS-1.4.2.exe")).toString(), [&](double f) { progress.push_back(f); }));

    const QFileInfo file(path);
    EXPECT_EQ(file.fileName(), QStringLiteral("VelnorPOS-1.4.2.exe"));
    // The file sits in the only download folder of this test's temporary folder.
    EXPECT_EQ(file.dir().dirName(), downloadFolders().value(0));
    struct stat folder {};
    // stat reads the raw mode bits, so group and other access can be checked exactly.
    ASSERT_EQ(::stat(QFile::encodeName(file.absolutePath()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the download folder must be private";
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), body);
    ASSERT_FALSE(progress.empty());
    // Fractions never go backwards, start above zero and end at exactly 1.0.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.front(), 0.0);
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_EQ(server.requests().front().header("Authorization"), QByteArray());

    // A second download gets a folder of its own; the first file stays untouched.
    const QString second =
        runTask(UpdateService::instance().downloadUpdate(server.url(QStringLiteral("/v/")).toString(), {}));
    // "/v/" has no plain file name, so the fallback name is used, as in
    // InstallerFileNameKeepsOnlyPlainNames.
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("VelnorPOS-Instalador.exe"));
    EXPECT_NE(QFileInfo(second).absolutePath(), file.absolutePath());
    // A new download does not clear or reuse an earlier folder.
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(UpdateServiceTest, ReplyWithoutALengthNeverReportsProgress)
{
    // The reply has no Content-Length, so no fraction can be computed. The callback is never
    // called, yet the whole body is saved.
    RawHttpServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + QByteArray(5000, 'n'), true);
    int calls = 0;
    const QString path = runTask(UpdateService::instance().downloadUpdate(
        server.url(QStringLiteral("/setup.exe")).toString(), [&](double) { ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(QFileInfo(path).size(), 5000);
}

TEST_F(UpdateServiceTest, FailedDownloadsRaiseAndLeaveNothingBehind)
{
    LocalHttpServer notFound;
    notFound.setHandler([](const LocalHttpServer::Request &) { return LocalHttpServer::Reply::with(404, "no"); });
    // The headers promise 1000 bytes but only 100 follow, so the download stalls partway.
    RawHttpServer stalled("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + QByteArray(100, 's'), false);
    // Only the stall limit is set: 300 ms without data, which the message shows as "0.3 s".
    UpdateService::setTimeLimitsForTests(0, 300);

    const struct {
        const char *name;
        QString url;
        QString error;
        int requests;
    } cases[] = {
        {"404", notFound.url(QStringLiteral("/setup.exe")).toString(),
         "Exception: Error al descargar archivo: Código 404", 1},
        {"stalled body", stalled.url(QStringLiteral("/setup.exe")).toString(),
         "Exception: La descarga se detuvo: no llegaron datos en 0.3 s.", 1},
        {"empty address", QString(), "Exception: La dirección del instalador no es válida.", 0},
        {"malformed address", QStringLiteral("https://exa mple/%zz"),
         "Exception: La dirección del instalador no es válida.", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // notFound keeps a list of requests while stalled keeps a count; their sum before and
        // after isolates this case's requests.
        const int before = static_cast<int>(notFound.requests().size()) + stalled.requests();
        std::vector<double> progress;
        Log::Capture log;
        const QString failure =
            failureOf(UpdateService::instance().downloadUpdate(c.url, [&](double f) { progress.push_back(f); }));
        EXPECT_EQ(failure, c.error);
        // Empty and malformed addresses are refused before any request is sent.
        EXPECT_EQ(static_cast<int>(notFound.requests().size()) + stalled.requests() - before, c.requests);
        // Even a download that failed after its folder was made leaves no folder behind.
        EXPECT_TRUE(downloadFolders().isEmpty()) << downloadFolders().join(' ').toStdString();
        // Each failure is logged with the exact text the caller received.
        EXPECT_TRUE(log.contains(QStringLiteral("❌ Error en UpdateService.downloadUpdate: ") + failure));
    }
}

TEST_F(UpdateServiceTest, InstallerAddressesMustUseHttps)
{
    LocalHttpServer server;
    // Turned off for this test only, so a loopback http address meets the same rule as any other.
    UpdateService::setAllowLoopbackHttpForTests(false);
    for (const QString &url :
         {server.url(QStringLiteral("/setup.exe")).toString(), QStringLiteral("ftp://127.0.0.1/setup.exe")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(failureOf(UpdateService::instance().downloadUpdate(url, {})),
                  QStringLiteral("Exception: La dirección del instalador debe usar HTTPS."));
    }
    // Both addresses are refused before any connection is made.
    EXPECT_TRUE(server.requests().empty());
}

// A refused installer, and one that could not be started, stayed in the temporary folder where
// an owner could start it by hand: one more unverified program per refused download.
TEST_F(UpdateServiceTest, OnlyAVerifiedInstallerIsStartedDetachedWithItsTwoArguments)
{
    TestSigning signing;
    ASSERT_TRUE(signing.error().isEmpty()) << signing.error().toStdString();
    // With this trust, programs signed by the Publisher signer pass verification and those signed
    // by the Stranger signer do not.
    CodeSignatureVerifier::setUpdateTrustForTests(signing.trust());
    const QByteArray good = signing.signedProgram(TestSigning::Signer::Publisher);
    const QByteArray other = signing.signedProgram(TestSigning::Signer::Stranger);
    ASSERT_FALSE(good.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    QByteArray served;
    LocalHttpServer server;
    server.setHandler([&](const LocalHttpServer::Request &) {
        return LocalHttpServer::Reply::with(200, served, "application/octet-stream");
    });
    // The handler reads served when the request arrives, so setting it before each download
    // changes what is downloaded.
    const auto download = [&](const QByteArray &bytes) {
        served = bytes;
        return runTask(UpdateService::instance().downloadUpdate(
            server.url(QStringLiteral("/VelnorPOS-2.0.0.exe")).toString(), {}));
    };

    // Signed, but by a signer the trust does not accept.
    const QString notOurs = download(other);
    EXPECT_EQ(failureOf(UpdateService::instance().installUpdate(notOurs)),
              QStringLiteral("Exception: La firma digital del instalador no es válida; no se instalará."));
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_EQ(quits, 0);
    // A refused installer is deleted along with its folder, so it cannot be started later.
    EXPECT_FALSE(QFileInfo::exists(notOurs));
    EXPECT_TRUE(downloadFolders().isEmpty()) << downloadFolders().join(' ').toStdString();

    const QString unstarted = download(good);
    // The signature passes this time; only the start fails, and that also removes the file and its
    // folder.
    launcherSucceeds = false;
    EXPECT_EQ(failureOf(UpdateService::instance().installUpdate(unstarted)),
              QStringLiteral("Exception: No se pudo iniciar el instalador."));
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(QFileInfo::exists(unstarted));
    EXPECT_TRUE(downloadFolders().isEmpty()) << downloadFolders().join(' ').toStdString();

    // The failed attempt above still recorded its command line.
    launched.clear();
    launcherSucceeds = true;
    const QString path = download(good);
    runTask(UpdateService::instance().installUpdate(path));
    // The installer gets the two switches and nothing else.
    EXPECT_EQ(launched, (QStringList{path, QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS")}));
    // The installer starts inside its own download folder.
    EXPECT_EQ(launchedIn, QFileInfo(path).absolutePath());
    EXPECT_EQ(quits, 1);
    // After a successful start the file is kept, because the installer runs on after the program
    // quits.
    EXPECT_TRUE(QFileInfo::exists(path)) << "the started installer outlives the program";
}

// A crash between the download and the end of its check left the folder and the installer in it
// for good. The next check removes such folders, and only those: not a download of this process
// that is still under way or waits to be installed, not a link named as ours nor what a link
// points to, not another folder.
TEST_F(UpdateServiceTest, ACheckRemovesTheDownloadFoldersACrashLeftAndNothingElse)
{
    // The check's reply is valid and reports no update, so any change to the folder comes from
    // cleanup alone.
    LocalHttpServer server;
    AppConfig::setBaseUrlForTests(server.baseUrl());
    server.setHandler([](const LocalHttpServer::Request &) {
        return LocalHttpServer::Reply::with(200, R"({"success":true,"latest_version":"0.0.1"})");
    });
    // Follows TMPDIR as set in SetUp, so this is the same folder downloadFolders scans.
    const QDir tmp(QDir::tempPath());
    const auto write = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("MZ") == 2;
    };
    QTemporaryDir outside;
    ASSERT_TRUE(write(outside.filePath(QStringLiteral("keep.txt"))));

    // Left by a crash: the installer, and a link inside pointing out of the folder.
    ASSERT_TRUE(tmp.mkpath(QStringLiteral("VelnorPOS-update-a1B2c3")));
    ASSERT_TRUE(write(tmp.filePath(QStringLiteral("VelnorPOS-update-a1B2c3/VelnorPOS-2.0.0.exe"))));
    // If cleanup followed this link, it would delete keep.txt in the outside folder.
    ASSERT_TRUE(QFile::link(outside.path(), tmp.filePath(QStringLiteral("VelnorPOS-update-a1B2c3/out"))));
    ASSERT_TRUE(tmp.mkpath(QStringLiteral("VelnorPOS-update-zz9YY8/empty")));
    // Not ours.
    ASSERT_TRUE(QFile::link(outside.path(), tmp.filePath(QStringLiteral("VelnorPOS-update-link"))));
    ASSERT_TRUE(tmp.mkpath(QStringLiteral("VelnorPOS-updates")));
    ASSERT_TRUE(write(tmp.filePath(QStringLiteral("VelnorPOS-update-file"))));
    // chown to another user succeeds only with the privilege to change owners; without it, that
    // case is skipped below.
    const bool otherOwner =
        tmp.mkpath(QStringLiteral("VelnorPOS-update-o7h3rU")) &&
        ::chown(QFile::encodeName(tmp.filePath(QStringLiteral("VelnorPOS-update-o7h3rU"))).constData(), 65534, 65534) ==
            0;
    // Downloads of this process: one waiting to be installed, one under way.
    QByteArray served = "MZ installer";
    LocalHttpServer files;
    // Only /held.exe is held, so that download stays under way while the check runs.
    files.setHandler([&](const LocalHttpServer::Request &r) {
        if (r.path == QLatin1String("/held.exe"))
            return LocalHttpServer::Reply::hang();
        return LocalHttpServer::Reply::with(200, served, "application/octet-stream");
    });
    const QString waiting =
        runTask(UpdateService::instance().downloadUpdate(files.url(QStringLiteral("/waiting.exe")).toString(), {}));
    auto underWay = UpdateService::instance().downloadUpdate(files.url(QStringLiteral("/held.exe")).toString(), {});
    // Waits until the server holds the request, so the under-way download is in progress during
    // the check.
    ASSERT_TRUE(waitUntil([&] { return files.heldCount() == 1; }));

    Log::Capture log;
    runTask(UpdateService::instance().checkForUpdate());

    QStringList expected{QStringLiteral("VelnorPOS-update-file"), QStringLiteral("VelnorPOS-update-link"),
                         QStringLiteral("VelnorPOS-updates"), QFileInfo(waiting).dir().dirName()};
    if (otherOwner)
        expected << QStringLiteral("VelnorPOS-update-o7h3rU");
    // The pattern also matches "VelnorPOS-updates", and System lists link entries as well.
    QStringList left = tmp.entryList({QStringLiteral("VelnorPOS-update*")}, QDir::AllEntries | QDir::System);
    QStringList underWayFolders;
    for (const QString &name : left)
        if (!expected.contains(name))
            underWayFolders << name;
    for (const QString &name : expected)
        EXPECT_TRUE(left.contains(name)) << name.toStdString();
    // The under-way download's folder has a random name the test does not know, so it must be the
    // only unexpected entry.
    ASSERT_EQ(underWayFolders.size(), 1) << left.join(' ').toStdString();
    const QString underWayFolder = underWayFolders.front();
    EXPECT_TRUE(underWayFolder.startsWith(QStringLiteral("VelnorPOS-update-"))) << underWayFolder.toStdString();
    EXPECT_TRUE(QFileInfo::exists(waiting));
    // The link inside the removed folder was not followed.
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt"))));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Se elimina una descarga de actualización abandonada: VelnorPOS-update-a1B2c3")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Se elimina una descarga de actualización abandonada: VelnorPOS-update-zz9YY8")));

    // The download under way still lands in its folder.
    ASSERT_TRUE(files.answerHeld(LocalHttpServer::Reply::with(200, served, "application/octet-stream")));
    const QString landed = runTask(std::move(underWay));
    EXPECT_EQ(QFileInfo(landed).dir().dirName(), underWayFolder);
    QFile landedFile(landed);
    ASSERT_TRUE(landedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(landedFile.readAll(), served);
}

// A link to a validly signed installer is refused like a missing file, with the same message, and
// nothing is launched.
TEST_F(UpdateServiceTest, InstallRefusesALinkOrAMissingFile)
{
    TestSigning signing;
    ASSERT_TRUE(signing.error().isEmpty()) << signing.error().toStdString();
    CodeSignatureVerifier::setUpdateTrustForTests(signing.trust());
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("good.exe"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(signing.signedProgram());
    }
    const QString link = dir.filePath(QStringLiteral("link.exe"));
    ASSERT_TRUE(QFile::link(target, link));
    for (const QString &path : {link, dir.filePath(QStringLiteral("absent.exe"))}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(failureOf(UpdateService::instance().installUpdate(path)),
                  QStringLiteral("Exception: No se encontró el instalador descargado."));
    }
    EXPECT_TRUE(launched.isEmpty());
}
