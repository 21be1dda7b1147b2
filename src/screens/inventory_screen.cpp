/*
 * Constructs the inventory page as page 2 of the active-page value, keeps the sidebar flag and the
 * sales callback, and fills the page with a placeholder body titled "Inventario".
 */
#include "screens/inventory_screen.h"

#include "theme/app_theme.h"

InventoryScreen::InventoryScreen(bool showSidebar, std::function<void()> onNavigateToSales,
                                 ObservableValue<int> *activeIndexNotifier, QWidget *parent)
    : ActivatablePage(2, activeIndexNotifier, parent), showSidebar(showSidebar),
      onNavigateToSales(std::move(onNavigateToSales))
{
    buildPlaceholderBody(this, QStringLiteral("Inventario"), AppTheme::Icons::inventory);
}
