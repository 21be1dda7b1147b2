/*
 * Builds the credit accounts page, index 8, as a placeholder body titled "Cuentas por Cobrar".
 */
#include "screens/fiados_screen.h"

#include "theme/app_theme.h"

FiadosScreen::FiadosScreen(ObservableValue<int> &activeIndexNotifier, QWidget *parent)
    : ActivatablePage(8, &activeIndexNotifier, parent)
{
    buildPlaceholderBody(this, QStringLiteral("Cuentas por Cobrar"), AppTheme::Icons::handshake);
}
