#pragma once

#include "screens/common/app_services.h"
#include "screens/settings/settings_card_host.h"
#include "services/shop_settings.h"

#include <QCoroTask>
#include <QFrame>

class LogoPreview;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The settings page's "Personalización" card: the business profile and the logo, with a preview.
// "Guardar" stores them when the name and the RIF are filled in.
class SettingsProfileCard final : public QFrame {
    Q_OBJECT
public:
    SettingsProfileCard(SettingsCardHost &host, DesktopServices &desktop, QWidget *parent);

    struct Values {
        BusinessProfile profile;
        QString logoPath;
    };
    // Raises the store's failures.
    static Values read();
    void show(const Values &values);

private:
    void refresh();
    QCoro::Task<void> _pickLogo();
    QCoro::Task<void> _savePersonalizacion();

    SettingsCardHost &_host;
    DesktopServices &_desktop;

    QString _logoPath;
    QLineEdit *_nombreCtrl = nullptr;
    QLineEdit *_rifCtrl = nullptr;
    QPlainTextEdit *_direccionCtrl = nullptr;
    QLineEdit *_telefonoCtrl = nullptr;
    QLabel *_nombreError = nullptr;
    QLabel *_rifError = nullptr;
    QLabel *_logoStatus = nullptr;
    LogoPreview *_logoPreview = nullptr;
    QLabel *_previewName = nullptr;
};
