/*
 * Keeps the sales cart's rate, surcharge, IVA figures and the rate row's label in step with the
 * rate service and the shop settings, redrawing the page after each change. The constructor
 * subscribes to the rate and the two surcharge values and copies in their present values.
 * loadFiscalSettings reads the settings once. The refresh and store entry points start coroutines;
 * the store and the forced refresh check the page widget through a QPointer after their await,
 * before touching the page or this object.
 */
#include "screens/sales/sale_settings.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/common/app_services.h"
#include "screens/common/rate_refresh.h"
#include "services/shop_settings.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

namespace {
// The rate row's label for a "pos_tasa_type" value; none for a value outside the table.
std::optional<QString> tasaLabelFor(const QString &posTasaType)
{
    if (posTasaType == QLatin1String("bcv"))
        return QStringLiteral("Tasa BCV:");
    if (posTasaType == QLatin1String("euro"))
        return QStringLiteral("Tasa Euro:");
    if (posTasaType == QLatin1String("usdt"))
        return QStringLiteral("Tasa USDT:");
    if (posTasaType == QLatin1String("personalizada"))
        return QStringLiteral("Tasa Manual:");
    return std::nullopt;
}
} // namespace

SaleSettings::SaleSettings(Page page, SalesCart &state, RateServices &rates, DesktopServices &desktop)
    : _page(std::move(page)), _state(state), _rates(rates), _desktop(desktop)
{
    // Both surcharge values share one handler, since either of them changes the total.
    _tasaSubscription = _rates.tasa->addListener([this](const double &) { _onTasaNotifierChanged(); });
    _miscelaneosEnabledSubscription =
        _rates.miscelaneosEnabled->addListener([this](const bool &) { _onMiscelaneosChanged(); });
    _tasaMiscelaneosSubscription =
        _rates.tasaMiscelaneos->addListener([this](const double &) { _onMiscelaneosChanged(); });
    // Copied now too, so the cart holds the values before any change is notified.
    _state.tasa = _rates.tasa->value();
    _state.miscelaneosEnabled = _rates.miscelaneosEnabled->value();
    _state.tasaMiscelaneos = _rates.tasaMiscelaneos->value();
}

void SaleSettings::startRateRefresh()
{
    // Not awaited, and its result is not used: a new rate arrives through the rate value.
    [](std::function<QCoro::Task<RateServices::Refresh>(bool)> fetch) -> QCoro::Task<void> {
        try {
            auto fetching = fetch(false);
            co_await std::move(fetching);
        } catch (...) {
            Log::line(QStringLiteral("Error al actualizar la tasa: ") + errorText(std::current_exception()));
        }
    }(_rates.fetchAndSaveTasa);
}

QCoro::Task<void> SaleSettings::loadFiscalSettings()
{
    try {
        // All four reads come before any write, so a setting that throws leaves the cart, the
        // wholesale flag and the label as they were.
        const double iva = ShopSettings::fiscalIva();
        const QString modo = ShopSettings::modoIva();
        const bool mayor = ShopSettings::ventaMayorEnabled();
        const QString posTasaType = ShopSettings::posTasaType();
        _state.ivaPercent = iva;
        _state.modoIva = modo;
        _ventaMayorEnabled = mayor;
        _state.tasa = _rates.tasa->value();
        _state.miscelaneosEnabled = _rates.miscelaneosEnabled->value();
        _state.tasaMiscelaneos = _rates.tasaMiscelaneos->value();
        // A type outside the table keeps the label already shown, "Tasa BCV:" at first.
        if (const auto label = tasaLabelFor(posTasaType))
            _tasaLabel = *label;
        _page.redraw();
    } catch (...) {
        Log::line(QStringLiteral("Error al leer la configuración fiscal: ") + errorText(std::current_exception()));
    }
    // The body has no await; co_return is what makes it a coroutine.
    co_return;
}

void SaleSettings::_onTasaNotifierChanged()
{
    try {
        const QString posTasaType = ShopSettings::posTasaType();
        if (const auto label = tasaLabelFor(posTasaType))
            _tasaLabel = *label;
    } catch (...) {
        Log::line(QStringLiteral("Error al leer el tipo de tasa: ") + errorText(std::current_exception()));
    }
    // Even when the type cannot be read, the new rate reaches the cart and the page redraws.
    _state.tasa = _rates.tasa->value();
    _page.redraw();
}

void SaleSettings::_onMiscelaneosChanged()
{
    _state.miscelaneosEnabled = _rates.miscelaneosEnabled->value();
    _state.tasaMiscelaneos = _rates.tasaMiscelaneos->value();
    _page.redraw();
}

void SaleSettings::storeMiscelaneosEnabled(bool on)
{
    // The switch follows the stored value through the surcharge subscription; a failed store says so.
    [](std::function<QCoro::Task<void>(bool)> store, bool value, QPointer<QWidget> page,
       SaleSettings *settings) -> QCoro::Task<void> {
        try {
            auto storing = store(value);
            co_await std::move(storing);
        } catch (...) {
            // The page owns this object, so a live widget is what makes `settings` still usable
            // after the await.
            if (page)
                settings->_page.toast(errorText(std::current_exception()), Snackbar::Kind::Error);
        }
    }(_rates.setMiscelaneosEnabled, on, QPointer<QWidget>(_page.widget), this);
}

QCoro::Task<void> SaleSettings::syncTasaOnline()
{
    // The flag stays set across the await, so a second tap returns at once.
    if (_isSyncingTasa)
        co_return;
    _isSyncingTasa = true;
    _page.redraw();
    QPointer<QWidget> self(_page.widget);
    DesktopServices *desktop = &_desktop;
    auto refreshing =
        forcedRateRefresh(_rates, self, [self, desktop](const QString &text, Snackbar::Kind kind, int ms) {
            if (self)
                desktop->showMessage(self, text, kind, ms);
        });
    co_await std::move(refreshing);
    // When the page went away during the refresh, this object may be gone too, so none of its
    // members are touched.
    if (self) {
        _isSyncingTasa = false;
        _page.redraw();
    }
}
