/*
 * Gives the suppliers page, index 7, a placeholder body titled "Proveedores" with the
 * localShipping icon.
 */
#include "screens/suppliers_screen.h"

#include "theme/app_theme.h"

SuppliersScreen::SuppliersScreen(ObservableValue<int> &activeIndexNotifier, QWidget *parent)
    : ActivatablePage(7, &activeIndexNotifier, parent)
{
    buildPlaceholderBody(this, QStringLiteral("Proveedores"), AppTheme::Icons::localShipping);
}
