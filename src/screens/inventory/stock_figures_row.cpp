/*
 * Builds the inventory's row of four figure cards and refreshes their texts from catalogue
 * figures. `kpiCard` gives all four one design and derives the value and subtitle labels' object
 * names from the card's name. The constructor only creates and places the cards; each value is set
 * on `redraw`, which the caller runs whenever the figures or the rate change.
 */
#include "screens/inventory/stock_figures_row.h"

#include "screens/inventory/inventory_kit.h"
#include "theme/app_theme.h"
#include "widgets/figure_card.h"

#include <QLabel>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using InventoryKit::whole;

namespace {
FigureCard *kpiCard(const QString &title, char16_t icon, QRgb color, const QString &name)
{
    // Every card has its badge on top, a 40 px badge, a 22 px heading-coloured value and a 12 px
    // subtitle in the card's colour, cut with an ellipsis when too long.
    auto *card = new FigureCard(title, icon, color,
                                {.badgePlace = FigureCard::BadgePlace::top,
                                 .margins = {20, 18, 20, 18},
                                 .spacing = 6,
                                 .value = {22, 800, Colors::heading},
                                 .subtitle = {12, 700, color},
                                 .elidedSubtitle = true,
                                 .badgeSize = 40});
    card->setObjectName(name);
    card->setProperty("invCard", true);
    card->setAttribute(Qt::WA_StyledBackground);
    // E.g. "kpiAlerta" gives "kpiAlertaValue" and "kpiAlertaSubtitle".
    card->valueLabel()->setObjectName(name + QStringLiteral("Value"));
    card->subtitleLabel()->setObjectName(name + QStringLiteral("Subtitle"));
    return card;
}
} // namespace

StockFiguresRow::StockFiguresRow()
{
    setSpacing(16);
    _kpiValuation = kpiCard(QStringLiteral("Valoración Stock (Costo / Venta)"), Icons::money, Colors::primary,
                            QStringLiteral("kpiValuation"));
    _kpiAlerta = kpiCard(QStringLiteral("En Alerta"), Icons::warning, Colors::amber, QStringLiteral("kpiAlerta"));
    _kpiAgotados = kpiCard(QStringLiteral("Agotados"), Icons::cancel, Colors::error, QStringLiteral("kpiAgotados"));
    _kpiUnits =
        kpiCard(QStringLiteral("Total Existencias"), Icons::inventory, Colors::caption, QStringLiteral("kpiUnits"));
    for (FigureCard *card : {_kpiValuation, _kpiAlerta, _kpiAgotados, _kpiUnits})
        addWidget(card, 1);
}

void StockFiguresRow::redraw(const InventoryCatalogue::Figures &f, double tasaBcv)
{
    // Estimated gain is sale value minus cost value: cost 1200 and sale 1500 at a rate of 40 show
    // whole(1200) / whole(1500), then a gain of whole(300) and Bs. whole(12000); a sale value
    // below cost gives a negative gain.
    const double gain = f.saleValue - f.costValue;
    _kpiValuation->setValue(QStringLiteral("$") + whole(f.costValue) + QStringLiteral(" / $") + whole(f.saleValue));
    _kpiValuation->setSubtitle(QStringLiteral("Ganancia est.: $") + whole(gain) + QStringLiteral(" (Bs. ") +
                               whole(gain * tasaBcv) + QStringLiteral(")"));
    _kpiAlerta->setValue(QString::number(f.alerta));
    // The other three cards have fixed subtitles, rewritten on each redraw along with their
    // values.
    _kpiAlerta->setSubtitle(QStringLiteral("Existencias críticas (<=10)"));
    _kpiAgotados->setValue(QString::number(f.agotados));
    _kpiAgotados->setSubtitle(QStringLiteral("Productos sin stock"));
    _kpiUnits->setValue(QString::number(f.units) + QStringLiteral(" uds"));
    _kpiUnits->setSubtitle(QStringLiteral("Total unidades físicas"));
}
