#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The result of an update check; a plain value the caller owns.
struct UpdateInfo {
    bool updateAvailable = false; // the running version is older than newestVersion
    QString newestVersion;
    QString installerUrl; // "" when the reply names none
    QString releaseNotes; // "Sin descripción de novedades." when the reply has none
};

// Asks the cloud service for a newer build, downloads its installer into a private folder,
// verifies its code signature and starts it. Holds no state about updates.
class UpdateService final {
public:
    static UpdateService &instance();

    // GET of "/api/auth/check-update" (15 s total limit). On any failure writes
    // "❌ Error en UpdateService.checkForUpdate: <error text>" to the debug log and rethrows:
    // Exception "Error al conectar con el servidor de actualizaciones." for a status other than
    // 200 or no reply, Exception "El servidor no retornó un estado exitoso." when "success" is
    // not the boolean true, FormatException for a body that is not JSON, TypeError for a
    // missing or mistyped field. Before asking, removes the download folders a crash or a cut
    // left in the temporary folder: real folders named "VelnorPOS-update-*" owned by this account
    // and not in use by this process (links are neither followed nor removed).
    QCoro::Task<UpdateInfo> checkForUpdate();

    // Whether `current` is older than `newest`: the first three dot-separated numbers before any
    // "+", a part that is not a decimal number counting as 0.
    static bool isVersionOlder(const QString &current, const QString &newest);

    // The file name an installer from `url` is saved as: the text after its last "/" when that is
    // a plain ASCII name with a "." not at its start, otherwise "VelnorPOS-Instalador.exe".
    static QString installerFileName(const QString &url);

    // Streams the installer at `url` (HTTPS only, redirects may not leave HTTPS) into a freshly
    // created private folder (mode 0700) as a newly created file, and returns its full path.
    // `onProgress` gets received/total after each chunk when the reply declares its length.
    // Raises Exception "Error al descargar archivo: Código <status>" for a status other than 200,
    // and an Exception for a refused address, a transport error, 30 s without data, or a file
    // that cannot be written; the partial file and its folder are removed then.
    QCoro::Task<QString> downloadUpdate(QString url, std::function<void(double)> onProgress);

    // Verifies the file's signature (the platform's verifier, CodeSignatureVerifier::updateTrust()) and only then
    // starts it directly and detached with "/SILENT" "/CLOSEAPPLICATIONS", and asks the application to quit with exit
    // code 0. Raises Exception (the application keeps running) when the file does not verify or cannot be started;
    // nothing is started then, and the file goes with its download folder (only a folder that downloadUpdate
    // creates; any other path is left alone), so that nobody starts the refused installer by hand.
    QCoro::Task<void> installUpdate(QString path);

    // Test seams.
    using Launcher =
        std::function<bool(const QString &program, const QStringList &arguments, const QString &workingDirectory)>;
    // Replaces QProcess::startDetached; nullptr restores it.
    static void setLauncherForTests(Launcher launcher);
    // Replaces QCoreApplication::exit(0); nullptr restores it.
    static void setQuitForTests(std::function<void()> quit);
    // Lets installer addresses on http://127.0.0.1 through (the tests' local servers).
    static void setAllowLoopbackHttpForTests(bool allow);
    // Replaces the check's total limit and the download's inactivity limit; 0 restores them.
    static void setTimeLimitsForTests(int checkTimeoutMs, int downloadIdleMs);

private:
    UpdateService() = default;
};
