/*
 * Builds the clients page as a placeholder with its title and icon, listening as page 3.
 */
#include "screens/clients_screen.h"

#include "theme/app_theme.h"

ClientsScreen::ClientsScreen(ObservableValue<int> &activeIndexNotifier, QWidget *parent)
    : ActivatablePage(3, &activeIndexNotifier, parent)
{
    buildPlaceholderBody(this, QStringLiteral("Clientes"), AppTheme::Icons::people);
}
