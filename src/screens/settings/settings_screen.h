#pragma once

#include "core/observable_value.h"
#include "screens/common/app_services.h"
#include "screens/settings/settings_card_host.h"
#include "widgets/snackbar.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class LoadingStack;
class QBoxLayout;
class QScrollArea;
class QStackedWidget;
class SettingsLanCard;
class SettingsProfileCard;
class SettingsRatesCard;
class SettingsReceiptCard;

// The settings page (page 5 of the main layout), one card class per card. It has no tab bar of its own: it shows the
// content of the settings sub-tab value (0 "General", 1 "Equipos / Cajas", 2 "Configurar
// Recibo"; any other value shows "General"), which the sidebar sets. It reads every field once
// when it is built (and again after the first online rate refresh), the next invoice number also
// whenever the receipt card is shown (SettingsReceiptCard), and stores values only when a card's
// save button is pressed.
//
// `subTabNotifier` and the service sets must outlive the page.
class SettingsScreen final : public QWidget, public SettingsCardHost {
    Q_OBJECT
public:
    SettingsScreen(ObservableValue<int> &subTabNotifier, RateServices &rates, SalesServices &sales, LanServices &lan,
                   UpdateServices &updates, DesktopServices &desktop, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // Follows another sub-tab value from now on and shows its content.
    void setSubTabNotifier(ObservableValue<int> &subTabNotifier);

    // What tests and the shell observe.
    bool isSavingLan() const;
    // From "Guardar Configuración de Recibo" until that save has ended (its question included).
    bool isSavingRecibo() const;
    bool isCheckingUpdate() const;
    // Whether the online refresh started with the page, and the reload after it, have ended.
    bool startupRefreshDone() const { return _startupRefreshDone; }
    // The sub-tab value the page shows (any value but 1 and 2 shows "General").
    int shownSubTab() const { return _activeTab; }
    // Whether the general layout puts the two cards side by side.
    bool cardsSideBySide() const { return _sideBySide; }
    // The width the general content has (the page's scroll area less its margins).
    int generalContentWidth() const;

    // The general layout's choice for a content width: side by side above 800 pixels.
    static bool sideBySideFor(int contentWidth) { return contentWidth > 800; }

    bool isLoading() const override { return _isLoading; }
    void setLoading(bool loading) override;
    void showToast(const QString &message, Snackbar::Kind kind) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _buildPage();
    QScrollArea *scrollContent(QWidget *content);
    void _onSubTabChanged();
    void _buildActiveTabContent();
    void updateGeneralLayout();
    QCoro::Task<void> _loadSettings();
    QCoro::Task<void> fetchRatesThenReload();

    RateServices &_rates;
    SalesServices &_sales;
    LanServices &_lan;
    UpdateServices &_updates;
    DesktopServices &_desktop;
    ObservableValue<int> *_subTabNotifier = nullptr;
    Subscription _subTabSubscription;

    bool _isLoading = true;
    int _activeTab = 0;
    bool _startupRefreshDone = false;
    bool _sideBySide = false;

    LoadingStack *_pageStack = nullptr;      // spinner or content
    QStackedWidget *_contentStack = nullptr; // general, LAN, receipt
    QScrollArea *_generalScroll = nullptr;
    QBoxLayout *_generalCards = nullptr;
    SettingsRatesCard *_ratesCard = nullptr;
    SettingsProfileCard *_profileCard = nullptr;
    SettingsReceiptCard *_receiptCard = nullptr;
    SettingsLanCard *_lanCard = nullptr;
};
