#pragma once

#include "models/cierre_caja.h"
#include "models/venta.h"
#include "screens/common/activatable_page.h"
#include "screens/reports/report_figures.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class DatabaseService;
class FigureCard;
class LoadingStack;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ReportRowsModel;
struct DesktopServices;
struct SalesServices;

// The sales reports and cash closing (page 4): the sales of a day, week, month or chosen range
// with their totals and the audit of one sale, the closings history with the reconciliation of
// one closing, and the cash-closing dialog. Reloads whenever the active-page value becomes 4; the
// range, the filter and the tab stay from one activation to the next. It never changes a stored
// sale or closing other than by storing a new closing.
class ReportsScreen final : public ActivatablePage {
    Q_OBJECT
public:
    ReportsScreen(ObservableValue<int> &activeIndexNotifier, SalesServices &sales, DesktopServices &desktop,
                  QWidget *parent = nullptr);
    ~ReportsScreen() override;

    // True while a load runs (the progress indicator shows instead of the page).
    bool isLoading() const { return _isLoading; }
    // How many loads have completed: what tests wait on, as no widget tells one load from the next.
    int loadCount() const { return _loadCount; }

    // Reloads the range's sales and every closing, as an activation does.
    QCoro::Task<void> reload() { return _loadData(); }
    // What the filter chip `filter` does ("Hoy", "Esta Semana", "Este Mes"; "Personalizado" opens
    // the range picker); the chip already in force does nothing.
    QCoro::Task<void> selectFilter(QString filter) { return _selectFilter(std::move(filter)); }

protected:
    void activated() override;

private:
    // Reloads the range's sales and every closing, then resets the selections. A failed read
    // leaves the progress indicator up until a later load completes; nothing is shown.
    QCoro::Task<void> _loadData();
    // A chip: its range from today (for "Personalizado" the range picker).
    QCoro::Task<void> _selectFilter(QString filter);
    QCoro::Task<void> _selectCustomDateRange();
    QCoro::Task<void> _reimprimirFactura(Venta venta);
    QCoro::Task<void> _reimprimirCierre(CierreCaja cierre);
    // The cash-closing dialog over the day's sales read when it opens; completes when it closes.
    QCoro::Task<void> _showCierreCajaDialog();
    QCoro::Task<void> _syncPendientes();
    void _selectVentaRow(int row);
    void _selectCierreRow(int row);

    void _buildLayout();
    QWidget *_buildHeader();
    QWidget *_buildVentasTab();
    QWidget *_buildCierresTab();
    FigureCard *_buildKpiCard(const QString &title, const QString &objectName, char16_t icon, QRgb color);
    void _showTab(int index);
    // The figures, the lists and the selections from what was read.
    void _refilter();
    void _redrawVentas();
    void _redrawCierres();
    void _redrawAuditPanel();
    QCoro::Task<void> _readAuditedLines();
    void _redrawCierrePanel();
    void _setLoading(bool loading);
    void _showMessage(const QString &text);
    QCoro::Task<void> _readVentas();
    // Stores the closing, prints it, reloads; closes the dialog if it is still open. True once it
    // is stored (the dialog's store of a confirmed closing).
    QCoro::Task<bool> _confirmCierre(CierreCaja cierre, std::function<bool()> closeIfOpen);

    SalesServices &_sales;
    DesktopServices &_desktop;
    DatabaseService *_db;

    bool _isLoading = true;
    QString _selectedFilter = QStringLiteral("Hoy");
    ReportRange _selectedRange;
    VentaListing _filteredVentas; // the range's sales, as the list and the figures read them
    std::optional<Venta> _selectedVenta;
    QString _linesReadFor; // the id of the sale whose lines _selectedVenta holds
    std::vector<CierreCaja> _cierres;
    std::optional<CierreCaja> _selectedCierre;
    std::optional<CierreCaja> _cierreShown; // what the closing panel shows (none: the prompt)
    // What the audit panel shows: the sale (none: the prompt) and the IVA rate and mode it used.
    struct AuditShown {
        std::optional<Venta> venta;
        double iva = 0;
        QString modoIva;
        bool operator==(const AuditShown &) const = default;
    };
    AuditShown _auditShown;
    ReportFigures _figures;
    int _loadCount = 0;
    int _loadGeneration = 0;

    LoadingStack *_stack = nullptr; // the progress indicator or the page
    QList<QPushButton *> _tabs;
    QStackedWidget *_tabPages = nullptr;
    QList<QPushButton *> _chips;
    QLabel *_rangeLabel = nullptr;
    FigureCard *_kpiTotal = nullptr;
    FigureCard *_kpiEfectivo = nullptr;
    FigureCard *_kpiPagoMovil = nullptr;
    FigureCard *_kpiFacturas = nullptr;
    QListView *_ventasList = nullptr;
    ReportRowsModel *_ventasModel = nullptr;
    QLabel *_ventasEmpty = nullptr;
    QVBoxLayout *_auditHost = nullptr;
    QWidget *_auditPanel = nullptr;
    QListView *_cierresList = nullptr;
    ReportRowsModel *_cierresModel = nullptr;
    QLabel *_cierresEmpty = nullptr;
    QVBoxLayout *_cierreHost = nullptr;
    QWidget *_cierrePanel = nullptr;
};
