#pragma once

#include "screens/app_services.h"
#include "screens/settings_card_host.h"

#include <QCoroTask>
#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;

// The settings page's "Configurar Recibo y Facturación" card: the next invoice number and the
// manual update check with the running version.
class SettingsReceiptCard final : public QFrame {
    Q_OBJECT
public:
    SettingsReceiptCard(SettingsCardHost &host, UpdateServices &updates, QWidget *parent);

    void show(const QString &appVersion, qint64 controlInicial);
    bool isCheckingUpdate() const { return _isCheckingUpdate; }

private:
    void refresh();
    QCoro::Task<void> _saveReciboConfig();
    QCoro::Task<void> _manualCheckForUpdate();

    SettingsCardHost &_host;
    UpdateServices &_updates;

    QString _appVersion = QStringLiteral("1.0.0");
    bool _isCheckingUpdate = false;
    QLineEdit *_controlInicialCtrl = nullptr;
    QLabel *_versionLabel = nullptr;
    QWidget *_checkingRow = nullptr;
    QPushButton *_checkUpdateButton = nullptr;
};
