#pragma once

#include "core/observable_value.h"
#include "models/venta.h"
#include "screens/common/activatable_page.h"
#include "screens/credit/client_debt_profile.h"
#include "widgets/snackbar.h"

#include <QCoroTask>

#include <optional>
#include <vector>

class FigureCard;
class LoadingStack;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;
struct ClockServices;
struct DesktopServices;
struct RateServices;
struct SalesServices;

// The credit accounts (page 8): what customers owe for sales made on credit, grouped by
// customer, with the three totals, a search and a filter, each customer's history of open sales,
// and the two changes the page makes to stored credit sales: settling one sale ("Saldar esta") and
// recording a payment spread over the customer's open sales. Loads at its construction and
// whenever the active-page value becomes 8. Every change is stored in one write transaction and
// followed by a cloud sync started directly.
class FiadosScreen final : public ActivatablePage {
    Q_OBJECT
public:
    FiadosScreen(ObservableValue<int> &activeIndexNotifier, RateServices &rates, SalesServices &sales,
                 ClockServices &clock, DesktopServices &desktop, QWidget *parent = nullptr);
    ~FiadosScreen() override;

    // Whether a load runs, and whether a settlement or payment is being stored.
    bool isLoading() const { return _isLoading; }
    bool isBusy() const { return _isBusy; }

protected:
    void showEvent(QShowEvent *event) override;
    void activated() override;

private:
    bool _readOnce = false;
    // Reloads the credit sales and everything shown from them; a failure is logged and leaves
    // what was shown.
    QCoro::Task<void> _loadData();
    // The shown profiles from the last load, the search text and the filter.
    void _applyFilters();
    // The search text, 180 ms after its last change; nothing when the lower-cased, trimmed
    // query is the one last applied.
    void _onSearchChanged();
    // Opens the history dialog of `profile` as it is now.
    void _verHistorialDialog(const ClientDebtProfile &profile);
    // Settles a copy of `venta` (its payments unchanged) and stores it; true when stored. A
    // failure is logged; nothing is shown.
    QCoro::Task<bool> _saldarVentaCompleta(Venta venta);
    // Asks for an amount and spreads it over the profile's open sales, oldest first, all stored
    // in one write transaction or none.
    QCoro::Task<void> _registrarAbonoDialog(ClientDebtProfile profile);

    void _build();
    FigureCard *_buildTotalCard(const QString &caption, QRgb color, char16_t icon, const char *name);
    // The row of _profiles[at], shown as the list's row `index`.
    QWidget *_buildRow(size_t at, int index);
    void _redraw();
    void _redrawTotals();
    void _redrawList();
    QCoro::Task<void> _saldarDesdeHistorial(Venta venta, QWidget *historyCard);
    void _startSync(const QString &failurePrefix);
    void _showMessage(const QString &text, Snackbar::Kind kind, int durationMs);

    RateServices &_rates;
    SalesServices &_sales;
    ClockServices &_clock;
    DesktopServices &_desktop;

    // The last load's profiles, and the positions in it of those the search and filter show.
    std::vector<ClientDebtProfile> _profiles;
    std::vector<size_t> _shown;
    DebtTotals _totals;
    DebtFilter _filter = DebtFilter::all;
    bool _isLoading = true;
    bool _isBusy = false; // a settlement or payment is being stored

    QLineEdit *_searchController = nullptr;
    QTimer *_searchDebounce = nullptr;
    QString _lastQuery;
    QComboBox *_filterSelector = nullptr;
    LoadingStack *_totalsStack = nullptr;
    FigureCard *_pendingCard = nullptr;
    FigureCard *_debtorsCard = nullptr;
    FigureCard *_settledCard = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    QWidget *_listBody = nullptr;
    Subscription _tasaSubscription;
};
