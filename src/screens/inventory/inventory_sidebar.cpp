/*
 * Builds the inventory page's left sidebar: a brand row, one button per page and a toggle that
 * folds the bar to its icons. The constructor creates every widget once and records each entry's
 * button with its name in `_entries`. `_redrawSidebar` then only changes widths, texts, tooltips
 * and the toggle's icon from `_isSidebarCollapsed`, so the constructor must create `_brandTitle`,
 * the entries and `_toggle` before its first call. Entry icons and colours are fixed at
 * construction and never change on folding.
 */
#include "screens/inventory/inventory_sidebar.h"

#include "theme/app_theme.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

InventorySidebar::InventorySidebar(std::function<void()> onSalesEntry, QWidget *parent) : QFrame(parent)
{
    QWidget *bar = this;
    bar->setObjectName(QStringLiteral("inventorySidebar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    // The `QFrame#inventorySidebar` selector puts the right border on this frame only, not on the
    // child frames or buttons inside it.
    bar->setStyleSheet(
        AppTheme::Sheets::frame(QStringLiteral("inventorySidebar"), Colors::surface, 0, 0) +
        QStringLiteral("QFrame#inventorySidebar { border-right: 1px solid %1; }").arg(AppTheme::hex(Colors::border)));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(10, 0, 10, 14);
    column->setSpacing(4);

    auto *brand = new QWidget(bar);
    brand->setFixedHeight(70);
    auto *brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(4, 0, 0, 0);
    brandRow->addWidget(UiKit::iconLabel(Icons::shoppingCart, 28, Colors::primary, brand));
    _brandTitle = label(QStringLiteral("VelnorPOS\nPunto de Venta"), 14, 800, Colors::heading, brand);
    brandRow->addWidget(_brandTitle, 1);
    column->addWidget(brand);
    // The pages in their display order; each entry pairs an icon with the button's name.
    const struct {
        char16_t icon;
        const char *text;
    } entries[] = {{Icons::home, "Inicio"},          {Icons::pointOfSale, "Punto de Venta"},
                   {Icons::inventory, "Inventario"}, {Icons::people, "Clientes"},
                   {Icons::barChart, "Reportes"},    {Icons::settings, "Configuración"}};
    for (const auto &e : entries) {
        const QString text = QString::fromUtf8(e.text);
        // The highlighted entry is picked by its text: only "Inventario" gets the primary icon and
        // heading text colour, the rest get caption colours.
        const bool active = text == QStringLiteral("Inventario");
        auto *item = new QPushButton(text, bar);
        item->setObjectName(QStringLiteral("inventorySidebarItem"));
        item->setIcon(QIcon(UiKit::icon(e.icon, active ? Colors::primary : Colors::caption, 20, bar)));
        item->setAutoDefault(false);
        item->setStyleSheet(AppTheme::Sheets::ghostButton(active ? Colors::heading : Colors::caption,
                                                          QStringLiteral("10px 12px"), 10, Colors::mintPale));
        // Only the entry whose icon is `Icons::pointOfSale` is connected; the others are drawn but
        // do nothing when clicked.
        if (e.icon == Icons::pointOfSale)
            connect(item, &QPushButton::clicked, this, std::move(onSalesEntry));
        column->addWidget(item);
        // The name is kept with the button because folding clears the button's text, and unfolding
        // puts it back from here.
        _entries.append({item, text});
    }
    column->addStretch(1);
    _toggle = new QPushButton(bar);
    _toggle->setObjectName(QStringLiteral("inventorySidebarToggle"));
    _toggle->setAutoDefault(false);
    _toggle->setStyleSheet(
        AppTheme::Sheets::ghostButton(Colors::caption, QStringLiteral("10px 12px"), 10, Colors::muted));
    // The toggle only flips the flag and redraws; it keeps no state of its own.
    connect(_toggle, &QPushButton::clicked, this, [this] {
        _isSidebarCollapsed = !_isSidebarCollapsed;
        _redrawSidebar();
    });
    column->addWidget(_toggle);
    // Draws the open state (250 px) at once, since the toggle has no text or icon until this runs.
    _redrawSidebar();
}

void InventorySidebar::_redrawSidebar()
{
    const bool collapsed = _isSidebarCollapsed;
    // Folded leaves 70 px, about the width of a 20 px icon with the 10 px margins and button
    // padding; open is 250 px.
    setFixedWidth(collapsed ? 70 : 250);
    _brandTitle->setVisible(!collapsed);
    for (const Entry &e : std::as_const(_entries)) {
        // Text and tooltip swap: folded, the button is blank and its name moves into the tooltip;
        // open, the tooltip is empty, e.g. "Clientes" shows as text, not a tooltip.
        e.button->setText(collapsed ? QString() : e.text);
        e.button->setToolTip(collapsed ? e.text : QString());
    }
    _toggle->setText(collapsed ? QString() : QStringLiteral("Minimizar"));
    _toggle->setToolTip(collapsed ? QStringLiteral("Expandir") : QString());
    _toggle->setIcon(
        QIcon(UiKit::icon(collapsed ? Icons::doubleArrowRight : Icons::doubleArrowLeft, Colors::caption, 20, this)));
}
