#include "screens/settings_services.h"

#include "core/errors.h"
#include "services/tasa_service.h"
#include "services/update_service.h"
#include "widgets/update_dialog.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace {
QCoro::Task<QString> chooseImageFile(QWidget *parent)
{
    QPointer<QFileDialog> dialog =
        new QFileDialog(parent, QString(), QString(), QStringLiteral("Imágenes (*.bmp *.gif *.jpeg *.jpg *.png)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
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
        const UpdateInfo info = co_await std::move(checking);
        SettingsUpdateCheck result;
        result.updateAvailable = info.updateAvailable;
        result.openDialog = [info] { UpdateDialog::open(info); };
        co_return result;
    };
    services.loadLan = []() -> QCoro::Task<SettingsLanValues> {
        co_return SettingsLanValues{SettingsLanRole::standalone, QStringLiteral("192.168.1.100"), 8080, QString()};
    };
    services.storeLan = [](SettingsLanValues) -> QCoro::Task<void> {
        throw StateError(QStringLiteral("La configuración de red no está disponible."));
        co_return;
    };
    services.startServer = []() -> QCoro::Task<void> { co_return; };
    services.stopServer = []() -> QCoro::Task<void> { co_return; };
    services.chooseLogoFile = chooseImageFile;
    return services;
}
