#pragma once

#include "screens/common/app_services.h"

#include <QCoroTask>
#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SidebarRow;

// The navigation column at the left of the main window: the pages in three sections, the
// settings sub-menu, the admin entry while the admin flag is set, and today's sales in dollars
// and bolívares. It narrows to a strip of icons (250 <-> 70 px, 180 ms) and switches pages only
// through `onTabSelected`.
class AppSidebar final : public QWidget {
    Q_OBJECT
public:
    AppSidebar(RateServices &rates, SalesServices &sales, ObservableValue<int> &settingsSubTabNotifier,
               std::function<void(int)> onTabSelected, QWidget *parent = nullptr);

    static constexpr int kWideWidth = 250;
    static constexpr int kNarrowWidth = 70;
    static constexpr int kAnimationMs = 180;

    // The main layout's rebuild: the page shown and the admin flag. Reaching page 5 unfolds the
    // settings sub-menu, leaving it folds it. Every rebuild asks for today's total again.
    void rebuild(int activeIndex, bool isAdmin);

    // Narrows or widens the sidebar.
    void toggle();

    bool isCollapsed() const { return _isCollapsed; }
    bool configMenuOpen() const { return _configMenuOpen; }
    int activeIndex() const { return _activeIndex; }
    // The entry of a page, or nullptr when absent (the admin entry without the flag).
    SidebarRow *entry(int pageIndex) const;
    // The settings sub-entry of a sub-tab (0-2), or nullptr.
    SidebarRow *subEntry(int subTab) const;
    SidebarRow *configEntry() const { return _configEntry; }
    SidebarRow *minimizeButton() const { return _minimize; }

    double todayTotal() const { return _todayTotal; }
    QString todayUsdText() const; // "$12.50 USD"
    QString todayBsText() const;  // "Bs. 451.50"
    QString todayTooltip() const; // the narrow badge's three lines

private:
    void _refreshRows();
    void _refreshDailySales();
    QCoro::Task<void> _loadTodayTotal();
    void _applyWidth(double controllerValue);
    QWidget *_categoryHeader(const QString &title);
    SidebarRow *_item(char16_t icon, const QString &label, int pageIndex);
    SidebarRow *_subItem(const QString &label, int subTab);
    QWidget *_buildDailySalesMetric();

    RateServices &_rates;
    SalesServices &_sales;
    ObservableValue<int> &_settingsSubTab;
    std::function<void(int)> _onTabSelected;
    int _activeIndex = 0;
    bool _isAdmin = false;
    bool _isCollapsed = false;
    bool _configMenuOpen = false;
    double _controllerValue = 0.0; // 0 = wide, 1 = narrow
    QVariantAnimation *_animCtrl;
    QEasingCurve _curve;

    std::vector<SidebarRow *> _entries;
    std::vector<SidebarRow *> _subEntries;
    QScrollArea *_list = nullptr;
    std::vector<QWidget *> _headers;
    SidebarRow *_configEntry = nullptr;
    SidebarRow *_adminEntry = nullptr;
    SidebarRow *_minimize = nullptr;
    QWidget *_cashierCard = nullptr;
    QFrame *_cashierDivider = nullptr;
    QWidget *_salesCard = nullptr;
    QWidget *_salesBadge = nullptr;
    QWidget *_header = nullptr;
    QLabel *_salesUsd = nullptr;
    QLabel *_salesBs = nullptr;

    double _todayTotal = 0.0;
    int _todayQuery = 0; // the card shows the answer of its latest query only
    Subscription _salesSub;
    Subscription _rateSub;
    Subscription _subTabSub;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One painted row of the sidebar: an entry, the settings entry, a sub-entry, the header or the
// minimise button. Rows lay out their content at fixed positions, so a narrowing sidebar clips
// them instead of re-flowing them.
class SidebarRow final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Entry, Config, SubEntry, Minimize };
    SidebarRow(Kind kind, char16_t icon, QString label, QWidget *parent);

    QString label() const { return _label; }
    bool isSelected() const { return _selected; }
    bool showsLabel() const { return _showLabel; }

    void setState(bool selected, bool showLabel, bool marker, bool background);
    void setIcon(char16_t icon);
    void setArrow(int arrow); // 0 none, 1 right, 2 down

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Kind _kind;
    char16_t _icon;
    QString _label;
    bool _selected = false;
    bool _showLabel = true;
    bool _marker = false;
    bool _background = false;
    bool _hover = false;
    int _arrow = 0;
};
