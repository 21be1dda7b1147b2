/*
 * Builds the admin panel as a placeholder page with its title and icon, listening as page 6.
 */
#include "screens/admin_panel_screen.h"

#include "theme/app_theme.h"

AdminPanelScreen::AdminPanelScreen(ObservableValue<int> &activeIndexNotifier, QWidget *parent)
    : ActivatablePage(6, &activeIndexNotifier, parent)
{
    buildPlaceholderBody(this, QStringLiteral("Administrador"), AppTheme::Icons::adminPanel);
}
