#pragma once

#include "core/observable_value.h"
#include "screens/app_services.h"
#include "widgets/snackbar.h"

#include <QColor>
#include <QCoroTask>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class LogoPreview;

// The settings page (page 5 of the main layout). It has no tab bar of its own: it shows the
// content of the settings sub-tab value (0 "General", 1 "Equipos / Cajas", 2 "Configurar
// Recibo"; any other value shows "General"), which the sidebar sets. It reads every field once
// when it is built (and again after the first online rate refresh) and stores values only when
// a card's save button is pressed.
//
// `subTabNotifier` and the service sets must outlive the page.
class SettingsScreen final : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(ObservableValue<int> &subTabNotifier, RateServices &rates, LanServices &lan,
                   UpdateServices &updates, DesktopServices &desktop, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // Follows another sub-tab value from now on and shows its content.
    void setSubTabNotifier(ObservableValue<int> &subTabNotifier);

    // What tests and the shell observe.
    bool isLoading() const { return _isLoading; }
    bool isSavingLan() const { return _isSavingLan; }
    bool isCheckingUpdate() const { return _isCheckingUpdate; }
    // Whether the online refresh started with the page, and the reload after it, have ended.
    bool startupRefreshDone() const { return _startupRefreshDone; }
    int activeTab() const { return _activeTab; }
    // The sub-tab value the page shows (any value but 1 and 2 shows "General").
    int shownSubTab() const { return _activeTab; }
    // The shown content: 0 general, 1 LAN, 2 receipt (the spinner hides it while loading).
    QWidget *activeContent() const;
    // Whether the general layout puts the two cards side by side.
    bool cardsSideBySide() const { return _sideBySide; }
    // The width the general content has (the page's scroll area less its margins).
    int generalContentWidth() const;

    // The general layout's choice for a content width: side by side above 800 pixels.
    static bool sideBySideFor(int contentWidth) { return contentWidth > 800; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _buildPage();
    QWidget *_buildTasasYPreciosCard();
    QWidget *_buildPersonalizacionCard();
    QWidget *_buildReciboConfigCard();
    QWidget *_buildModoRedCard();
    QWidget *_buildModoSelector();
    QWidget *_buildRoleFields();
    QScrollArea *scrollContent(QWidget *content);

    void _onSubTabChanged();
    void _buildActiveTabContent();
    void setLoading(bool loading);
    void updateGeneralLayout();
    void refreshRatesCard();
    void refreshProfileCard();
    void refreshReceiptCard();
    void refreshLanCard();

    QCoro::Task<void> _loadSettings();
    QCoro::Task<void> _loadLanConfig();
    QCoro::Task<void> _saveTasasYPrecios();
    QCoro::Task<void> _showTasaHistorial();
    QCoro::Task<void> _pickLogo();
    QCoro::Task<void> _savePersonalizacion();
    QCoro::Task<void> _saveReciboConfig();
    void _writePreferences(const std::function<void()> &write, const QString &saved, const QString &failure);
    QCoro::Task<void> _manualCheckForUpdate();
    QCoro::Task<void> _saveLanConfig();
    QCoro::Task<void> fetchRatesThenReload();
    void rememberLoadedRates();

    // The page's short messages: the shared snackbar for 2 seconds (information for
    // confirmations, error for failures, success for the LAN save).
    void _showToast(const QString &message, Snackbar::Kind kind);

    RateServices &_rates;
    LanServices &_lan;
    UpdateServices &_updates;
    DesktopServices &_desktop;
    ObservableValue<int> *_subTabNotifier = nullptr;
    Subscription _subTabSubscription;

    // Page state.
    bool _isLoading = true;
    QString _appVersion = QStringLiteral("1.0.0");
    bool _isCheckingUpdate = false;
    int _activeTab = 0;
    bool _autoActualizarTasa = true;
    bool _miscelaneosEnabled = true;
    QString _metodoCalculo = QStringLiteral("simple");
    QString _modoIva = QStringLiteral("incluido");
    bool _syncServiceEnabled = true;
    bool _ventaMayorEnabled = true;
    QString _logoPath;
    QString _posTasaType = QStringLiteral("bcv");
    LanMode _lanMode = LanMode::standalone;
    bool _isSavingLan = false;
    bool _startupRefreshDone = false;
    bool _sideBySide = false;
    // The rate texts as the last load (or save) left them: a field whose text still equals its
    // entry here was not edited, and a save leaves its stored rate alone.
    QString _loadedRateTexts[4];

    // Text fields (owned by the page's widget tree).
    QLineEdit *_tasaBcvCtrl = nullptr;
    QLineEdit *_tasaEuroCtrl = nullptr;
    QLineEdit *_tasaUsdtCtrl = nullptr;
    QLineEdit *_tasaPersonalizadaCtrl = nullptr;
    QLineEdit *_tasaMiscelaneosCtrl = nullptr;
    QLineEdit *_nombreCtrl = nullptr;
    QLineEdit *_rifCtrl = nullptr;
    QPlainTextEdit *_direccionCtrl = nullptr;
    QLineEdit *_telefonoCtrl = nullptr;
    QLineEdit *_ivaCtrl = nullptr;
    QLineEdit *_controlInicialCtrl = nullptr;
    QLineEdit *_serverIpCtrl = nullptr;
    QLineEdit *_serverPortCtrl = nullptr;
    QLineEdit *_lanSecretCtrl = nullptr;

    // Frame.
    QStackedWidget *_pageStack = nullptr;    // spinner or content
    QStackedWidget *_contentStack = nullptr; // general, LAN, receipt
    QScrollArea *_generalScroll = nullptr;
    QBoxLayout *_generalCards = nullptr;
    QWidget *_ratesCard = nullptr;
    QWidget *_profileCard = nullptr;

    // Rates card.
    QCheckBox *_autoActualizarCheck = nullptr;
    QComboBox *_posTasaCombo = nullptr;
    QAbstractButton *_miscelaneosSwitch = nullptr;
    QLabel *_miscelaneosStatus = nullptr;
    QButtonGroup *_metodoGroup = nullptr;
    QButtonGroup *_modoIvaGroup = nullptr;
    QCheckBox *_syncServiceCheck = nullptr;
    QCheckBox *_ventaMayorCheck = nullptr;

    // Profile card.
    QLabel *_nombreError = nullptr;
    QLabel *_rifError = nullptr;
    QLabel *_logoStatus = nullptr;
    LogoPreview *_logoPreview = nullptr;
    QLabel *_previewName = nullptr;

    // Receipt card.
    QLabel *_versionLabel = nullptr;
    QWidget *_checkingRow = nullptr;
    QPushButton *_checkUpdateButton = nullptr;

    // LAN card.
    QButtonGroup *_lanModeGroup = nullptr;
    QWidget *_lanFields = nullptr;   // hidden in the standalone role
    QWidget *_serverIpRow = nullptr; // client role only
    QLabel *_portCaption = nullptr;
    QLabel *_secretCaption = nullptr;
    QLabel *_serverNote = nullptr; // server role only
    QPushButton *_saveLanButton = nullptr;
};
