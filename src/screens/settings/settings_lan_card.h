#pragma once

#include "screens/common/app_services.h"
#include "screens/settings/settings_card_host.h"

#include <QCoroTask>
#include <QFrame>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

// The settings page's "Modo de Red LAN" card: the till's role, the server's address, port and
// key; its save stores them and starts or stops the LAN server to match the role, one save at a
// time.
class SettingsLanCard final : public QFrame {
    Q_OBJECT
public:
    SettingsLanCard(SettingsCardHost &host, LanServices &lan, QWidget *parent);

    // Fills the card from the stored LAN values; raises the stores' failures.
    QCoro::Task<void> loadLanConfig() { return _loadLanConfig(); }
    bool isSaving() const { return _isSavingLan; }

private:
    QCoro::Task<void> _loadLanConfig();
    QWidget *_buildModoSelector();
    QWidget *_buildRoleFields();
    void refresh();
    QCoro::Task<void> _saveLanConfig();

    SettingsCardHost &_host;
    LanServices &_lan;

    LanMode _lanMode = LanMode::standalone;
    bool _isSavingLan = false;
    QLineEdit *_serverIpCtrl = nullptr;
    QLineEdit *_serverPortCtrl = nullptr;
    QLineEdit *_lanSecretCtrl = nullptr;
    QButtonGroup *_lanModeGroup = nullptr;
    QWidget *_lanFields = nullptr;   // hidden in the standalone role
    QWidget *_serverIpRow = nullptr; // client role only
    QLabel *_portCaption = nullptr;
    QLabel *_secretCaption = nullptr;
    QLabel *_serverNote = nullptr; // server role only
    QPushButton *_saveLanButton = nullptr;
};
