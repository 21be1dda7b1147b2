/*
 * Checks a cloud endpoint for a newer version, downloads the installer it names into a private
 * temporary folder, and starts that installer only after its code signature verifies. The three
 * coroutines share a process-wide set of folders in use. downloadUpdate adds its folder and keeps
 * it there on success, installUpdate removes the folder on failure, and checkForUpdate sweeps
 * every matching folder not in that set. A static seams record lets tests replace the launcher,
 * the quit call, the time limits and the HTTPS rule; zero or empty fields fall back to the
 * built-in behaviour. The calls are meant to run as check, then download of info.installerUrl,
 * then install of the returned path.
 */
#include "services/update_service.h"

#include "build_info.h"
#include "core/errors.h"
#include "core/log.h"
#include "platform/code_signature.h"
#include "platform/http_client.h"
#include "services/app_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <set>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
// Total limit of the check request, used whenever the seam holds 0 or less.
constexpr int kCheckTimeoutMs = 15000;
// The download bounds only the gap between chunks, so a large installer on a slow link may take
// any total time as long as data keeps arriving.
constexpr int kDownloadIdleMs = 30000;
// Used by installerFileName whenever the address's last segment is not a plain file name.
const QString kDefaultInstallerName = QStringLiteral("VelnorPOS-Instalador.exe");
// Each download gets a folder "VelnorPOS-update-XXXXXX" of its own in the temporary folder.
const QString kDownloadFolderPrefix = QStringLiteral("VelnorPOS-update-");

// Written only by the test setters; a zero or empty field means the built-in limit, launcher, quit
// call or HTTPS-only rule.
struct Seams {
    UpdateService::Launcher launcher;
    std::function<void()> quit;
    bool allowLoopbackHttp = false;
    int checkTimeoutMs = 0;
    int downloadIdleMs = 0;
};

Seams &seams()
{
    // A function-local static is built on first use and shared by every caller, with no dependence
    // on the order in which globals are initialised.
    static Seams s;
    return s;
}

// The download folders of this process that are still in use: a download under way, or an
// installer downloaded and not yet refused or started. A check must not sweep them away.
std::set<QString> &foldersInUse()
{
    // Holds absolute paths from QFileInfo::absoluteFilePath, so the lookup in the sweep matches
    // the strings inserted by downloadUpdate.
    static std::set<QString> folders;
    return folders;
}

// Whether `folder` is one of our download folders: a real folder (no link) directly in the
// temporary folder, named as ours and, where the system tells, owned by this account.
bool isDownloadFolder(const QFileInfo &folder)
{
    // Links and junctions are refused so that a removal never reaches through to a folder
    // elsewhere.
    if (folder.isSymLink() || folder.isJunction() || !folder.isDir())
        return false;
    if (!folder.fileName().startsWith(kDownloadFolderPrefix))
        return false;
    // Only folders directly in the temporary folder count: "/tmp/VelnorPOS-update-a1B2c3" has
    // parent "/tmp" and passes, while "/tmp/x/VelnorPOS-update-a1B2c3" does not. cleanPath makes
    // "/tmp/" and "/tmp" compare equal.
    if (QDir::cleanPath(folder.absolutePath()) != QDir::cleanPath(QDir::tempPath()))
        return false;
#ifdef Q_OS_UNIX
    // In a shared temporary folder, folders created by other accounts are never touched.
    if (folder.ownerId() != ::geteuid())
        return false;
#endif
    return true;
}

// Removes one of our download folders with all it holds. A link inside it is removed, never
// followed.
void removeDownloadFolder(const QString &folder)
{
    // The folder leaves the in-use set first, so the set no longer claims it even when the removal
    // fails and is only logged.
    foldersInUse().erase(folder);
    if (!QDir(folder).removeRecursively())
        Log::line(QStringLiteral("No se pudo eliminar la descarga de actualización ") + folder);
}

// After a failure the downloaded installer goes, with its folder, so that nobody starts an
// installer that was refused. Paths outside our download folders are left alone.
void removeDownloadOf(const QString &installer)
{
    // The installer's parent folder is what gets checked, so a caller's path outside our download
    // folders deletes nothing.
    const QFileInfo folder(QFileInfo(installer).absolutePath());
    if (isDownloadFolder(folder))
        removeDownloadFolder(folder.absoluteFilePath());
}

// Download folders a crash or a cut left behind (none of them in use by this process).
void removeAbandonedDownloads()
{
    // The name filter only matches the pattern; Hidden also lists folders the system marks hidden,
    // and each entry is re-checked below.
    const QFileInfoList entries =
        QDir(QDir::tempPath())
            .entryInfoList({kDownloadFolderPrefix + u'*'},
                           QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString folder = entry.absoluteFilePath();
        // The full check (location, link, owner) is repeated because the name filter alone proves
        // none of it; folders of a download or install under way in this process are skipped.
        if (isDownloadFolder(entry) && !foldersInUse().count(folder)) {
            Log::line(QStringLiteral("Se elimina una descarga de actualización abandonada: ") + entry.fileName());
            removeDownloadFolder(folder);
        }
    }
}

bool allowedInstallerAddress(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return seams().allowLoopbackHttp && url.scheme() == QLatin1String("http") &&
           url.host() == QLatin1String("127.0.0.1");
}

// An optional text field: absent or null gives `fallback`, a string its value, anything else
// fails the check.
QString optionalText(const QJsonObject &reply, const QString &key, const QString &fallback)
{
    // A missing key reads as undefined, so a missing field and an explicit null both give the
    // fallback.
    const QJsonValue value = reply.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isString())
        throw TypeError(QStringLiteral("\"%1\" no es un texto").arg(key));
    return value.toString();
}

// One part of a version: a decimal integer, or 0 when it does not read as one.
qint64 versionPart(const QStringList &parts, int index)
{
    // A missing part counts as 0, so "2.1" equals "2.1.0".
    if (index >= parts.size())
        return 0;
    const QString &part = parts[index];
    // Only plain digits count: "-1", "3a" and " 3" all give 0. toLongLong can then fail only on a
    // value beyond qint64, which also gives 0.
    if (part.isEmpty() || !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    bool ok = false;
    const qint64 value = part.toLongLong(&ok);
    return ok ? value : 0;
}

QStringList versionParts(const QString &version)
{
    // Build metadata after "+" is dropped: "1.4.2+77" gives ["1","4","2"]. A pre-release such as
    // "1.4.2-beta" keeps "2-beta", which counts as 0.
    return version.section(QLatin1Char('+'), 0, 0).split(QLatin1Char('.'));
}
} // namespace

UpdateService &UpdateService::instance()
{
    static UpdateService service;
    return service;
}

// Parts are compared as numbers, not text. For "1.9.3" against "1.10.0": 1 equals 1, then 9 < 10,
// giving true. Equal versions give false, and any fourth part is ignored.
bool UpdateService::isVersionOlder(const QString &current, const QString &newest)
{
    const QStringList a = versionParts(current);
    const QStringList b = versionParts(newest);
    for (int i = 0; i < 3; ++i) {
        const qint64 x = versionPart(a, i);
        const qint64 y = versionPart(b, i);
        if (x != y)
            return x < y;
    }
    return false;
}

QString UpdateService::installerFileName(const QString &url)
{
    const QString name = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    const bool plain = std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
               c == u'_' || c == u'-';
    });
    // A name with no dot, a leading dot (".." or a hidden file) or any character outside
    // [A-Za-z0-9._-] falls back, so the name can never carry a path separator out of the download
    // folder.
    if (name.isEmpty() || !name.contains(QLatin1Char('.')) || name.startsWith(QLatin1Char('.')) || !plain)
        return kDefaultInstallerName;
    return name;
}

QCoro::Task<UpdateInfo> UpdateService::checkForUpdate()
{
    // The sweep runs on every check, before the request and even when the request then fails.
    removeAbandonedDownloads();
    try {
        HttpRequest request;
        request.url = AppConfig::workerUri(QStringLiteral("/api/auth/check-update"));
        request.timeoutMs = seams().checkTimeoutMs > 0 ? seams().checkTimeoutMs : kCheckTimeoutMs;
        // Arguments are bound outside the co_await expression: GCC 12 may destroy temporaries of
        // a co_await full-expression twice.
        auto sending = HttpClient::instance().send(std::move(request));
        const HttpResponse response = co_await std::move(sending);
        if (response.status != 200)
            throw Exception(QStringLiteral("Error al conectar con el servidor de actualizaciones."));

        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
        // An empty or truncated body also ends here as a FormatException.
        if (parseError.error != QJsonParseError::NoError)
            throw FormatException(parseError.errorString());
        if (!document.isObject())
            throw TypeError(QStringLiteral("la respuesta no es un objeto JSON"));
        const QJsonObject reply = document.object();

        const QJsonValue success = reply.value(QStringLiteral("success"));
        // Only the JSON boolean true passes; the string "true" or the number 1 fails.
        if (!success.isBool() || !success.toBool())
            throw Exception(QStringLiteral("El servidor no retornó un estado exitoso."));

        const QJsonValue latest = reply.value(QStringLiteral("latest_version"));
        if (!latest.isString())
            throw TypeError(QStringLiteral("\"latest_version\" no es un texto"));

        UpdateInfo info;
        info.newestVersion = latest.toString();
        // Compared against the version compiled into this build. A newer or equal server version
        // that is not strictly newer leaves updateAvailable false.
        info.updateAvailable = isVersionOlder(QStringLiteral(VELNOR_VERSION), info.newestVersion);
        // An absent installer address gives an empty string, which downloadUpdate refuses as
        // invalid.
        info.installerUrl = optionalText(reply, QStringLiteral("windows_url"), QString());
        info.releaseNotes =
            optionalText(reply, QStringLiteral("changelog"), QStringLiteral("Sin descripción de novedades."));
        co_return info;
    } catch (const std::exception &error) {
        Log::line(QStringLiteral("❌ Error en UpdateService.checkForUpdate: ") + errorText(error));
        throw;
    }
}

QCoro::Task<QString> UpdateService::downloadUpdate(QString url, std::function<void(double)> onProgress)
{
    try {
        // StrictMode makes a malformed address invalid instead of silently corrected.
        const QUrl address(url, QUrl::StrictMode);
        if (url.trimmed().isEmpty() || !address.isValid() || address.host().isEmpty())
            throw Exception(QStringLiteral("La dirección del instalador no es válida."));
        // Checked after general validity so that a well-formed non-HTTPS address gets the HTTPS
        // message.
        if (!allowedInstallerAddress(address))
            throw Exception(QStringLiteral("La dirección del instalador debe usar HTTPS."));

        // A folder of our own (mkdtemp: mode 0700) so no other account can put or swap a file
        // where the installer is written, verified and started.
        auto folder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + kDownloadFolderPrefix + QStringLiteral("XXXXXX"));
        if (!folder->isValid())
            throw Exception(QStringLiteral("No se pudo crear la carpeta de descarga: ") + folder->errorString());
        // The absolute form matches what isDownloadFolder and removeDownloadOf later compute for
        // the same folder.
        const QString folderPath = QFileInfo(folder->path()).absoluteFilePath();
        // Registered before the first suspension, so a check that runs while the download is under
        // way does not sweep this folder.
        foldersInUse().insert(folderPath);
        // On any throw, the guard takes the folder out of the in-use set, and the QTemporaryDir
        // (auto-remove still on) then deletes the folder and the partial file. The guard is
        // declared after the folder, so it is destroyed first.
        struct Release {
            QString folder;
            bool keep = false;
            ~Release()
            {
                if (!keep)
                    foldersInUse().erase(folder);
            }
        } release{folderPath};
        const QString path = folder->filePath(installerFileName(url));
        QFile file(path);
        // NewOnly is O_CREAT|O_EXCL: it never opens an existing file or follows a link.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Exception(QStringLiteral("No se pudo crear el archivo del instalador: ") + file.errorString());

        HttpRequest request;
        request.url = address;
        request.timeoutMs = 0;
        const int idleMs = seams().downloadIdleMs > 0 ? seams().downloadIdleMs : kDownloadIdleMs;
        request.idleTimeoutMs = idleMs;

        qint64 total = 0;
        qint64 received = 0;
        bool leftHttps = false;
        QString writeError;
        HttpStreamHandler handler;
        // Returning false from onHead stops the stream. The final URL is checked, so a redirect
        // from https to http is caught and flagged for its own message.
        handler.onHead = [&](const HttpResponse &head) {
            if (!allowedInstallerAddress(head.url)) {
                leftHttps = true;
                return false;
            }
            if (head.status != 200)
                return false;
            bool ok = false;
            // A missing, non-numeric or zero Content-Length leaves total at 0, and no progress is
            // reported.
            const qint64 length = head.header("Content-Length").trimmed().toLongLong(&ok);
            total = ok && length > 0 ? length : 0;
            return true;
        };
        handler.onChunk = [&](const QByteArray &chunk) {
            // A short write stops the stream and keeps the file's error text for the message.
            if (file.write(chunk) != chunk.size()) {
                writeError = file.errorString();
                return false;
            }
            received += chunk.size();
            if (total > 0 && onProgress)
                onProgress(std::min(1.0, static_cast<double>(received) / static_cast<double>(total)));
            return true;
        };
        auto streaming = HttpClient::instance().stream(std::move(request), std::move(handler));
        const HttpResponse response = co_await std::move(streaming);

        // The first matching condition supplies the message, and flush is tried only when every
        // earlier condition passed.
        QString failure;
        if (leftHttps)
            failure = QStringLiteral("La dirección del instalador debe usar HTTPS.");
        else if (response.replied() && response.status != 200)
            failure = QStringLiteral("Error al descargar archivo: Código %1").arg(response.status);
        else if (!writeError.isEmpty())
            failure = QStringLiteral("No se pudo escribir el instalador: ") + writeError;
        else if (response.timedOut)
            failure =
                QStringLiteral("La descarga se detuvo: no llegaron datos en %1 s.").arg(idleMs / 1000.0, 0, 'g', 3);
        else if (response.error != QNetworkReply::NoError || !response.replied())
            failure = QStringLiteral("No se pudo descargar el instalador: ") + response.errorString;
        else if (!file.flush())
            failure = QStringLiteral("No se pudo escribir el instalador: ") + file.errorString();
        // The file is closed in both outcomes before the folder is either auto-removed by the
        // throw or handed to the caller.
        file.close();
        if (!failure.isEmpty())
            throw Exception(failure); // the folder and the partial file go with `folder`
        // Kept (and still in use) until the installer is refused or started.
        folder->setAutoRemove(false);
        // The guard now leaves the path in the in-use set, so later sweeps skip the installer
        // until installUpdate refuses or starts it.
        release.keep = true;
        co_return path;
    } catch (const std::exception &error) {
        Log::line(QStringLiteral("❌ Error en UpdateService.downloadUpdate: ") + errorText(error));
        throw;
    }
}

QCoro::Task<void> UpdateService::installUpdate(QString path)
{
    try {
        const QFileInfo info(path);
        // A link is refused even when its target is a file, so the file verified is the one in the
        // download folder.
        if (info.isSymLink() || !info.isFile())
            throw Exception(QStringLiteral("No se encontró el instalador descargado."));
        // One absolute path is used for both verification and launch, so the file checked is the
        // file started.
        const QString program = info.absoluteFilePath();

        const std::unique_ptr<CodeSignatureVerifier> verifier = CodeSignatureVerifier::forPlatform();
        auto verifying = verifier->verify(program, CodeSignatureVerifier::updateTrust());
        const CodeSignatureVerifier::Result result = co_await std::move(verifying);
        if (!result.verified) {
            // The verifier's reason goes only to the log; the user sees the fixed message.
            Log::line(QStringLiteral("Update installer not verified: ") + result.reason);
            throw Exception(QStringLiteral("La firma digital del instalador no es válida; no se instalará."));
        }

        const QStringList arguments{QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS")};
        // The installer runs with the download folder as its working directory.
        const bool started = seams().launcher ? seams().launcher(program, arguments, info.absolutePath())
                                              : QProcess::startDetached(program, arguments, info.absolutePath());
        if (!started)
            throw Exception(QStringLiteral("No se pudo iniciar el instalador."));
        // Quitting comes only after the launcher reported success; a failed start leaves the
        // application running.
        if (seams().quit)
            seams().quit();
        else
            QCoreApplication::exit(0);
    } catch (const std::exception &error) {
        // Every failure, signature or launch alike, removes the installer with its folder before
        // logging.
        removeDownloadOf(path);
        Log::line(QStringLiteral("❌ Error en UpdateService.installUpdate: ") + errorText(error));
        throw;
    }
}

void UpdateService::setLauncherForTests(Launcher launcher) { seams().launcher = std::move(launcher); }
void UpdateService::setQuitForTests(std::function<void()> quit) { seams().quit = std::move(quit); }
void UpdateService::setAllowLoopbackHttpForTests(bool allow) { seams().allowLoopbackHttp = allow; }
// Readers test for values greater than 0, so 0 or a negative value restores each default.
void UpdateService::setTimeLimitsForTests(int checkTimeoutMs, int downloadIdleMs)
{
    seams().checkTimeoutMs = checkTimeoutMs;
    seams().downloadIdleMs = downloadIdleMs;
}
