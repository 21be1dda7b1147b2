/*
 * Builds the dashboard as page 0 of the active-page value, keeps the three navigation callbacks
 * and shows a body titled "Inicio" with the home icon.
 */
#include "screens/home_screen.h"

#include "theme/app_theme.h"

HomeScreen::HomeScreen(std::function<void()> onNavigateToSales, std::function<void()> onNavigateToInventory,
                       std::function<void()> onNavigateToReports, ObservableValue<int> &activeIndexNotifier,
                       QWidget *parent)
    : ActivatablePage(0, &activeIndexNotifier, parent), onNavigateToSales(std::move(onNavigateToSales)),
      onNavigateToInventory(std::move(onNavigateToInventory)), onNavigateToReports(std::move(onNavigateToReports))
{
    buildPlaceholderBody(this, QStringLiteral("Inicio"), AppTheme::Icons::home);
}
