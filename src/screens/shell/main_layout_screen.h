#pragma once

#include "screens/common/app_services.h"
#include "screens/shell/page_table.h"

#include <QCoroTask>
#include <QWidget>

#include <array>

class AppSidebar;
class QStackedWidget;
class TopBar;

// The main window's content from the end of the start-up sequence until the application closes:
// the top bar, the sidebar and the pages of the page table (all built at once and kept alive,
// one shown). It owns the index of the page shown; the sidebar, the pages' callbacks and the page
// keys (F1-F9, Ctrl+1-Ctrl+9 of the main row, exact modifiers) ask it to switch through switchTab.
// A page switched to gets the keyboard where a user types first (DialogHost::focusHome), or
// itself when it has no text field.
class MainLayoutScreen final : public QWidget {
    Q_OBJECT
public:
    explicit MainLayoutScreen(AppServices &services, QWidget *parent = nullptr);
    ~MainLayoutScreen() override;

    static constexpr int kPageCount = ::kPageCount;

    // Shows page `index` (0-9); the page already shown changes nothing. The pages hear of the
    // switch through the active-page value before this returns.
    void switchTab(int index);
    void switchTab(Page page) { switchTab(pageIndex(page)); }

    int activeIndex() const { return _activeIndex; }
    ObservableValue<int> &activeIndexNotifier() { return _activeIndexNotifier; }
    ObservableValue<int> &settingsSubTabNotifier() { return _settingsSubTabNotifier; }
    bool isAdmin() const { return _isAdmin; }
    QString businessName() const { return _businessName; }
    QString businessId() const { return _businessId; }
    bool isSyncingTasa() const { return _isSyncingTasa; }
    QWidget *page(int index) const { return _pages.at(size_t(index)); }
    QWidget *shownPage() const;
    AppSidebar *sidebar() const { return _sidebar; }
    TopBar *topBar() const { return _topBar; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The top bar's forced refresh of the rates (single tap on the chip); one runs at a time.
    QCoro::Task<void> _syncTasaOnline();
    // Opens the manual rate dialog (double tap on the chip) and returns at once.
    void _showManualTasaDialog();
    QCoro::Task<void> _loadBusinessProfile();
    QCoro::Task<void> _checkAdminActivation();
    QCoro::Task<void> _checkForUpdates();
    void _onFocusChanged(QWidget *now);
    void _buildPages();
    void _bindPageKeys();
    void _rebuild();
    bool _holdsFocus() const;
    void _takeFocusAfterFrame();
    void _focusShownPage();
    // What waits for the first frame: the update check and the read ahead of the products. Runs
    // once, from the event loop after the first paint, or a while after the first show for a
    // window that is not painted (one started minimised).
    void _afterFirstFrame();

    AppServices &_services;
    int _activeIndex = 0;
    ObservableValue<int> _activeIndexNotifier{0};
    ObservableValue<int> _settingsSubTabNotifier{0};
    std::array<QWidget *, kPageCount> _pages{};
    bool _isAdmin = false;
    QString _businessName = QStringLiteral("VelnorPOS");
    QString _businessId;
    bool _isSyncingTasa = false;
    bool _firstShowSeen = false;
    bool _firstFrameSeen = false; // what waits for it is under way

    TopBar *_topBar;
    AppSidebar *_sidebar;
    QStackedWidget *_stack;
};
