#include "screens/settings_services.h"

#include "core/errors.h"
#include "services/tasa_service.h"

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
        co_await TasaService::saveToHistorial(std::move(origen), tasa);
    };
    services.publishSurcharge = [](bool enabled, double surcharge) {
        TasaService::miscelaneosEnabledNotifier.setValue(enabled);
        TasaService::tasaMiscelaneosNotifier.setValue(surcharge);
    };
    services.checkForUpdate = []() -> QCoro::Task<SettingsUpdateCheck> {
        throw StateError(QStringLiteral("La búsqueda de actualizaciones no está disponible."));
        co_return SettingsUpdateCheck{};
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
