#pragma once

#include "screens/common/app_services.h"
#include "screens/settings/settings_card_host.h"

#include <QCoroTask>
#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;

// The settings page's "Configurar Recibo y Facturación" card: the next invoice number and the
// manual update check with the running version.
//
// Sales move the counter on while the card is away, so it reads the counter again each time it is
// shown, unless the field holds a number typed and not saved. A save that would set the counter
// at or below the highest number a stored sale carries asks first; declined, nothing is stored.
class SettingsReceiptCard final : public QFrame {
    Q_OBJECT
public:
    SettingsReceiptCard(SettingsCardHost &host, SalesServices &sales, UpdateServices &updates, QWidget *parent);

    void show(const QString &appVersion, qint64 controlInicial);
    bool isCheckingUpdate() const { return _isCheckingUpdate; }
    bool isSavingRecibo() const { return _isSavingRecibo; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void showControlInicial(qint64 controlInicial);
    QCoro::Task<void> _saveReciboConfig();
    // "Número de factura ya emitido": true for "Guardar de todos modos".
    QCoro::Task<bool> _confirmReissue(int64_t highest, qint64 typed);
    QCoro::Task<void> _manualCheckForUpdate();

    SettingsCardHost &_host;
    SalesServices &_sales;
    UpdateServices &_updates;

    QString _appVersion = QStringLiteral("1.0.0");
    bool _isCheckingUpdate = false;
    bool _isSavingRecibo = false;
    // What the field held when the card last filled it from the store or saved it: any other text
    // was typed and is not saved.
    QString _shownControlInicial;
    QLineEdit *_controlInicialCtrl = nullptr;
    QLabel *_versionLabel = nullptr;
    QWidget *_checkingRow = nullptr;
    QPushButton *_checkUpdateButton = nullptr;
};
