#pragma once

#include "core/observable_value.h"
#include "screens/sales/sales_cart.h"
#include "widgets/snackbar.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;
struct DesktopServices;
struct RateServices;

// What the point-of-sale page follows of the rates and the shop's settings: the cart's rate,
// surcharge, IVA and its mode, whether wholesale prices apply and the rate row's label, read when
// the page loads its settings and, for the rate and the surcharge, followed from here to the end;
// the rate refreshes the page starts; the surcharge switch's store. Each change ends in the page's
// redraw. The page owns it: nothing of it runs once the page is gone.
class SaleSettings final {
public:
    struct Page {
        QWidget *widget = nullptr; // where messages show
        std::function<void()> redraw;
        std::function<void(const QString &text, Snackbar::Kind kind)> toast;
    };
    // Gives the cart the rate and the surcharge as they are now and follows them.
    SaleSettings(Page page, SalesCart &state, RateServices &rates, DesktopServices &desktop);

    QString tasaLabel() const { return _tasaLabel; }
    bool ventaMayorEnabled() const { return _ventaMayorEnabled; }
    bool isSyncingTasa() const { return _isSyncingTasa; }

    // A rate refresh, not awaited; a new rate arrives through the rate value. A failure is logged.
    void startRateRefresh();
    // The shop's IVA, its mode, wholesale prices and rate type, and the rates as they are, into the
    // cart and the rate row's label; then the page redraws. A failure is logged.
    QCoro::Task<void> loadFiscalSettings();
    // The rate row's forced refresh; a second tap while it runs does nothing.
    QCoro::Task<void> syncTasaOnline();
    // The surcharge switch: stores the setting (not awaited); a failure shows as a message.
    void storeMiscelaneosEnabled(bool on);

private:
    void _onTasaNotifierChanged();
    void _onMiscelaneosChanged();

    Page _page;
    SalesCart &_state;
    RateServices &_rates;
    DesktopServices &_desktop;
    bool _isSyncingTasa = false;
    QString _tasaLabel = QStringLiteral("Tasa BCV:");
    bool _ventaMayorEnabled = true;
    Subscription _tasaSubscription;
    Subscription _miscelaneosEnabledSubscription;
    Subscription _tasaMiscelaneosSubscription;
};
