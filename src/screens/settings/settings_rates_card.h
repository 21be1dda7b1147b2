#pragma once

#include "screens/common/app_services.h"
#include "screens/settings/settings_card_host.h"

#include <QCoroTask>
#include <QFrame>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The settings page's "Tasas de Cambio y Precios" card. Choices change only the card's state;
// "Guardar Cambios" stores them all, publishes the surcharge and the rate in force and records an
// edited official rate in the history; an edited rate more than twice or less than half its
// stored one asks first. "HISTORIAL" opens the rate history.
class SettingsRatesCard final : public QFrame {
    Q_OBJECT
public:
    SettingsRatesCard(SettingsCardHost &host, RateServices &rates, QWidget *parent);

    // What the card shows, as stored (with the shop's defaults).
    struct Values {
        double rates[4] = {}; // official dollar, official euro, USDT, custom
        double miscelaneos = 0;
        bool miscelaneosEnabled = true;
        bool autoActualizar = true;
        QString metodo;
        QString modoIva;
        bool syncService = true;
        bool ventaMayor = true;
        QString posTasa;
        double iva = 0;
    };
    // Raises the store's failures.
    static Values read();
    void show(const Values &values);

private:
    void refresh();
    void rememberLoadedRates();
    QCoro::Task<void> _saveTasasYPrecios();
    QCoro::Task<void> _showTasaHistorial();

    SettingsCardHost &_host;
    RateServices &_rates;

    bool _autoActualizarTasa = true;
    bool _miscelaneosEnabled = true;
    QString _metodoCalculo = QStringLiteral("simple");
    QString _modoIva = QStringLiteral("incluido");
    bool _syncServiceEnabled = true;
    bool _ventaMayorEnabled = true;
    QString _posTasaType = QStringLiteral("bcv");
    bool _isSaving = false; // from "Guardar Cambios" to its end, its questions included
    // The rate texts as the last load (or save) left them: a field whose text still equals its
    // entry here was not edited, and a save leaves its stored rate alone.
    QString _loadedRateTexts[4];

    QLineEdit *_tasaBcvCtrl = nullptr;
    QLineEdit *_tasaEuroCtrl = nullptr;
    QLineEdit *_tasaUsdtCtrl = nullptr;
    QLineEdit *_tasaPersonalizadaCtrl = nullptr;
    QLineEdit *_tasaMiscelaneosCtrl = nullptr;
    QLineEdit *_ivaCtrl = nullptr;
    QCheckBox *_autoActualizarCheck = nullptr;
    QComboBox *_posTasaCombo = nullptr;
    QAbstractButton *_miscelaneosSwitch = nullptr;
    QLabel *_miscelaneosStatus = nullptr;
    QButtonGroup *_metodoGroup = nullptr;
    QButtonGroup *_modoIvaGroup = nullptr;
    QCheckBox *_syncServiceCheck = nullptr;
    QCheckBox *_ventaMayorCheck = nullptr;
};
