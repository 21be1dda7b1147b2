/*
 * Turns the application's services into the SettingsServices bundle of std::function members that
 * the settings page calls. real() wraps the TasaService, UpdateService and LocalServerService
 * singletons and the LanConfig calls in coroutines that simply await them, so their exceptions
 * reach the page unchanged. forShell starts from real() and swaps in the shell's rate refresh and
 * surcharge values. The image picker is a local coroutine that opens a file dialog without
 * blocking and completes when the dialog finishes.
 */
#include "screens/settings_services.h"

#include "screens/shell_services.h"
#include "services/local_server_service.h"
#include "services/tasa_service.h"
#include "services/update_service.h"
#include "widgets/update_dialog.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace {
QCoro::Task<QString> chooseImageFile(QWidget *parent)
{
    // The filter admits five image extensions. WA_DeleteOnClose has Qt delete the dialog once it
    // closes, and open() shows it window-modal and returns at once.
    QPointer<QFileDialog> dialog =
        new QFileDialog(parent, QString(), QString(), QStringLiteral("Imágenes (*.bmp *.gif *.jpeg *.jpg *.png)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // Resumes on the dialog's finished signal with its result code.
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // A deleted dialog, a rejection or an empty selection each gives "", which callers treat as a
    // cancel.
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return QString();
    co_return dialog->selectedFiles().constFirst();
}
} // namespace

SettingsServices SettingsServices::real()
{
    SettingsServices services;
    services.fetchAllRatesOnline = []() -> QCoro::Task<void> {
        co_await TasaService::instance().fetchAllRatesOnline(false);
    };
    services.updateActiveTasaNotifier = []() -> QCoro::Task<void> {
        co_await TasaService::instance().updateActiveTasaNotifier();
    };
    services.saveToHistorial = [](QString origen, double tasa) -> QCoro::Task<void> {
        // Bound outside the co_await: GCC 12 may destroy temporaries of a co_await full-expression twice.
        auto saving = TasaService::saveToHistorial(std::move(origen), tasa);
        co_await std::move(saving);
    };
    services.publishSurcharge = [](bool enabled, double surcharge) {
        TasaService::miscelaneosEnabledNotifier.setValue(enabled);
        TasaService::tasaMiscelaneosNotifier.setValue(surcharge);
    };
    services.checkForUpdate = []() -> QCoro::Task<SettingsUpdateCheck> {
        auto checking = UpdateService::instance().checkForUpdate();
        // info is copied into the opener, so the dialog can still be shown after this task has
        // finished.
        const UpdateInfo info = co_await std::move(checking);
        SettingsUpdateCheck result;
        result.updateAvailable = info.updateAvailable;
        result.openDialog = [info] { UpdateDialog::open(info); };
        co_return result;
    };
    services.loadLan = []() -> QCoro::Task<SettingsLanValues> {
        SettingsLanValues values;
        // The four reads run one after another; the first that throws ends the task and no values
        // are returned.
        values.mode = co_await LanConfig::getMode();
        values.serverIp = co_await LanConfig::getServerIp();
        values.serverPort = co_await LanConfig::getServerPort();
        values.secret = co_await LanConfig::getLanSecret();
        co_return values;
    };
    services.storeLan = [](SettingsLanValues values) -> QCoro::Task<void> {
        // Arguments are bound outside the co_await: GCC 12 may destroy temporaries of a co_await
        // full-expression twice.
        auto mode = LanConfig::setMode(values.mode);
        // The writes run in sequence; if one throws, the earlier ones stay stored and the later
        // ones are not attempted.
        co_await std::move(mode);
        auto ip = LanConfig::setServerIp(values.serverIp);
        co_await std::move(ip);
        auto port = LanConfig::setServerPort(values.serverPort);
        co_await std::move(port);
        auto secret = LanConfig::setLanSecret(values.secret);
        co_await std::move(secret);
    };
    services.startServer = []() -> QCoro::Task<void> { co_await LocalServerService::instance().start(); };
    services.stopServer = []() -> QCoro::Task<void> { co_await LocalServerService::instance().stop(); };
    // The free function is stored directly, since it already has the member's signature.
    services.chooseLogoFile = chooseImageFile;
    return services;
}

SettingsServices SettingsServices::forShell(ShellServices &shell)
{
    SettingsServices services = real();
    // shell is captured by reference, so it must outlive the returned services.
    services.fetchAllRatesOnline = [&shell]() -> QCoro::Task<void> {
        auto fetching = shell.fetchAndSaveTasa(false);
        co_await std::move(fetching);
    };
    services.publishSurcharge = [&shell](bool enabled, double surcharge) {
        shell.miscelaneosEnabled->setValue(enabled);
        shell.tasaMiscelaneos->setValue(surcharge);
    };
    return services;
}
