#pragma once

#include "core/observable_value.h"
#include "screens/common/activatable_page.h"
#include "screens/common/app_services.h"
#include "screens/common/page.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class FigureCard;
class LoadingStack;
class QLabel;
class QLineEdit;
class QPushButton;

// The admin panel (page 6 of the main layout): three figures of the open tenant's store, the
// switch of the business (tenant) whose store the till uses, and the reset of the whole store.
// Its first load runs at construction; it reloads the figures whenever the active-page value
// becomes 6. The main layout shows it only while the admin flag is set.
class AdminPanelScreen final : public ActivatablePage {
    Q_OBJECT
public:
    static constexpr int kPageIndex = ::pageIndex(Page::Admin);

    // `activeIndexNotifier` and the service sets must outlive the page.
    AdminPanelScreen(ObservableValue<int> &activeIndexNotifier, SalesServices &sales, DesktopServices &desktop,
                     QWidget *parent = nullptr);
    ~AdminPanelScreen() override;

    // Whether the figures are being read.
    bool isLoading() const { return _isLoading; }

    // The answer of the reset confirmation that confirms it.
    static constexpr int kConfirmReset = 1;

protected:
    // The page became the one shown: reload the figures.
    void activated() override
    {
        _readOnce = true;
        _loadStats();
    }
    // The first time the page shows, it reads what it shows (not at start-up).
    void showEvent(QShowEvent *event) override;

private:
    bool _readOnce = false;
    // Reloads the three figures from the open store. A failure is logged and keeps the figures.
    QCoro::Task<void> _loadStats();
    // Puts the stored tenant id ("dostrelino_default" when none is stored) into the tenant field.
    QCoro::Task<void> _loadCurrentTenant();
    // "Cambiar Comercio": opens the store of the trimmed id in the field and, once it is open,
    // stores the id under "tenant_id". A refused id or a store that fails to open changes nothing.
    QCoro::Task<void> _switchTenant();
    // The reset button: asks for confirmation, then clears the whole store in one transaction.
    QCoro::Task<void> _resetDatabase();

    void _build();
    FigureCard *_buildStatCard(const QString &title, char16_t icon, QRgb color, bool withSubtitle);
    QWidget *_buildResetDialog();
    void _setLoading(bool loading);
    void _showCounts();
    void _message(const QString &text, Snackbar::Kind kind);

    SalesServices &_sales;
    DesktopServices &_desktop;

    int _productCount = 0;
    int _salesCount = 0;
    int _unsyncedCount = 0;
    bool _isLoading = false;
    QString _currentTenant = QStringLiteral("dostrelino_default");

    QLineEdit *_tenantController = nullptr;
    LoadingStack *_statsStack = nullptr;
    FigureCard *_productCard = nullptr;
    FigureCard *_salesCard = nullptr;
    FigureCard *_unsyncedCard = nullptr;
};
