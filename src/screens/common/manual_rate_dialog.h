#pragma once

#include "screens/common/app_services.h"
#include "widgets/dialog_card.h"

#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ToggleSwitch;

// "Configurar Tasa de Cobro": picks the rate source, switches the commission surcharge and takes
// a rate typed by hand. Shown as an in-window dialog over the main window.
class ManualRateDialog final : public DialogCard {
    Q_OBJECT
public:
    // `onlineRefresh` starts the top bar's forced refresh (not awaited); `messages` is where the
    // snackbars appear (the main layout); both are used only while `messages` lives.
    ManualRateDialog(RateServices &services, QWidget *messages, std::function<void()> onlineRefresh,
                     QWidget *parent = nullptr);

    // Opens the dialog and returns at once.
    static void open(RateServices &services, QWidget *messages, std::function<void()> onlineRefresh);

    // The five source codes and their labels in the dialog, in order.
    static const QList<std::pair<QString, QString>> &sources();
    // A typed rate: blanks ignored, "." as decimal separator; anything else is 0.
    static double parseRate(const QString &text);
    // The surcharge as shown: a value strictly between 0 and 0.05 is a fraction and is shown in percent.
    static QString surchargeText(double value);

    QString selectedCode() const { return _selectedCode; }
    QComboBox *sourceBox() const { return _source; }
    QLineEdit *rateField() const { return _rateField; }
    ToggleSwitch *surchargeSwitch() const { return _switch; }
    QLabel *surchargeLabel() const { return _surcharge; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *cancelButton() const { return _cancel; }

    // "Guardar".
    QCoro::Task<void> save();

private:
    void rebuild();
    QCoro::Task<void> toggleSurcharge();

    RateServices &_services;
    QPointer<QWidget> _messages;
    std::function<void()> _onlineRefresh;
    QString _selectedCode;
    QComboBox *_source;
    QLabel *_surcharge;
    ToggleSwitch *_switch;
    QLabel *_rateCaption;
    QLineEdit *_rateField;
    QPushButton *_cancel;
    QPushButton *_save;
    Subscription _surchargeSub;
    Subscription _enabledSub;
};
