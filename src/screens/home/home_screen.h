#pragma once

#include "core/observable_value.h"
#include "models/producto.h"
#include "models/venta.h"
#include "screens/common/activatable_page.h"
#include "screens/home/home_figures.h"
#include "screens/home/home_records.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class FigureCard;
class LoadingStack;
class PaymentSplitBar;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class StockAlertList;
class QVBoxLayout;
class SalesBarChart;
struct DesktopServices;
struct RateServices;
struct SalesServices;
namespace UiKit {
class Spinner;
} // namespace UiKit

// The dashboard (page 0): the figures of the selected period ("Hoy", "Esta Semana", "Este Mes"),
// the rate and sync chips, quick actions, the latest sales with their details and the stock alerts
// with a quick restock. It loads when it is built and whenever the active-page value becomes 0;
// it keeps the alertable products, the sales from the start of "Este Mes" on (the periods have no
// upper bound) and the five latest sales, and each load reads only what changed since the last
// (HomeRecords). A change of period or of the rate redraws without a load.
class HomeScreen final : public ActivatablePage {
    Q_OBJECT
public:
    HomeScreen(std::function<void()> onNavigateToSales, std::function<void()> onNavigateToInventory,
               std::function<void()> onNavigateToReports, ObservableValue<int> &activeIndexNotifier,
               RateServices &rates, SalesServices &sales, DesktopServices &desktop, QWidget *parent = nullptr);
    ~HomeScreen() override;

    // "Nueva Venta", "Ver Inventario", "Ver Reportes" / "Ver Historial": switch to pages 1, 2 and 4.
    std::function<void()> onNavigateToSales;
    std::function<void()> onNavigateToInventory;
    std::function<void()> onNavigateToReports;

    // True while a load runs (the spinner shows instead of the page).
    bool isLoading() const { return _isLoading; }
    // True while the forced rate refresh runs.
    bool isRefreshingTasa() const { return _isRefreshingTasa; }
    // The sales the latest load read (from the start of "Este Mes" on, latest first). Kept for the
    // test that the load reads no older sale: no widget tells a sale left out by the read from one
    // left out by the period.
    const std::vector<HomeFigures::SaleFigure> &ventas() const { return _records.ventas(); }
    // What the page keeps of the store, and how it was read.
    const HomeRecords &records() const { return _records; }

protected:
    void activated() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The load: products, the sales of the longest period and the latest sales. A failure is
    // logged and shown; the lists stay as they were. Never raises. With `todayOnly` (the load of
    // the page being built) the sales are today's alone, all the page opens on ("Hoy") needs:
    // the whole load follows once it has painted (_loadWholeMonth).
    QCoro::Task<void> _loadDashboardData(bool todayOnly = false);
    // The whole load, when the sales read are still today's alone; before another period shows.
    void _loadWholeMonth();
    // The forced rate refresh behind the rate chip; a press while one runs is ignored.
    QCoro::Task<void> _refreshTasa();
    // "+10" on a stock alert: stores the product with 10 more units and reloads; a stock below -10
    // is left alone; a failed save changes nothing and is shown.
    QCoro::Task<void> _adjustStock(Producto producto);
    void _showSaleDetailModal(const Venta &venta);
    void _selectPeriod(const QString &period);

    void _buildHeader(QVBoxLayout *column);
    void _buildTimeFilterButtons(QVBoxLayout *column);
    FigureCard *_buildMetricCard(const QString &objectName, char16_t icon, QRgb iconColor);
    QFrame *_buildSalesChartSection();
    QFrame *_buildPaymentBreakdownSection();
    QFrame *_buildQuickActionsSection();
    QPushButton *_buildActionButton(QRgb color, char16_t icon, const QString &label, const QString &objectName,
                                    std::function<void()> onTap);
    QFrame *_buildRecentSalesSection();
    QFrame *_buildStockAlertsSection();
    QWidget *_buildSaleRow(const Venta &venta, QWidget *parent);

    QCoro::Task<void> _syncAndReload();
    void _redraw();
    void _redrawSyncChip();
    void _redrawRateChip();
    void _rebuildLists();
    void _rebuildRecent();
    void _rebuildAlerts();
    void _placeMetricCards();
    void _placeSections();

    RateServices &_rates;
    SalesServices &_sales;
    DesktopServices &_desktop;

    bool _isLoading = true;
    double _tasaBcv = 36.12;
    bool _isRefreshingTasa = false;
    QString _selectedPeriod = DashboardPeriod::hoy;
    HomeRecords _records;       // the alerts, the sales after the start of "Este Mes" and the five latest
    bool _monthPending = false; // `_records` holds today's sales alone
    DashboardFigures _figures;
    // What _figures were worked out from: they stand while the sales, the period, the rate and
    // what the figures take of the moment stay the same.
    struct FiguresFrom {
        uint64_t ventas = 0; // _ventasVersion
        QString period;
        double tasa = 0;
        DateTime now;
    };
    std::optional<FiguresFrom> _figuresFrom;
    uint64_t _ventasVersion = 0;        // grows with each change of the kept sales
    std::optional<bool> _alertsWarning; // whether the alerts card was last styled as a warning

    Subscription _tasaSubscription;
    Subscription _onlineSubscription;
    Subscription _pendingSubscription;

    LoadingStack *_stack = nullptr;
    QScrollArea *_scroll = nullptr;
    QLabel *_greeting = nullptr;
    QLabel *_rateText = nullptr;
    QPushButton *_rateRefresh = nullptr;
    UiKit::Spinner *_rateSpinner = nullptr;
    QPushButton *_syncChip = nullptr;
    QLabel *_syncDot = nullptr;
    QLabel *_syncText = nullptr;
    QLabel *_syncIcon = nullptr;
    std::vector<QPushButton *> _periodButtons;
    QWidget *_metricsBox = nullptr;
    QGridLayout *_metricsGrid = nullptr;
    std::vector<FigureCard *> _metrics;
    int _metricsPerRow = 0;
    QLabel *_chartTitle = nullptr;
    QLabel *_chartSubtitle = nullptr;
    SalesBarChart *_chart = nullptr;
    PaymentSplitBar *_splitBar = nullptr;
    QLabel *_cashLegend = nullptr;
    QLabel *_mobileLegend = nullptr;
    QVBoxLayout *_recentList = nullptr;
    QLabel *_alertCount = nullptr;
    StockAlertList *_alertList = nullptr;
    QLabel *_alertsEmpty = nullptr;
    QFrame *_chartSection = nullptr;
    QFrame *_actionsSection = nullptr;
    QFrame *_paymentSection = nullptr;
    QFrame *_recentSection = nullptr;
    QFrame *_alertsSection = nullptr;
    QVBoxLayout *_leftColumn = nullptr;
    QVBoxLayout *_rightColumnLayout = nullptr;
    QWidget *_rightColumn = nullptr;
    bool _twoColumns = false;
    bool _sectionsPlaced = false;
};
