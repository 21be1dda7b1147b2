/*
 * Gives the support page, index 9, a placeholder body titled "Soporte Técnico" with the
 * supportAgent icon.
 */
#include "screens/support_screen.h"

#include "theme/app_theme.h"

SupportScreen::SupportScreen(ObservableValue<int> &activeIndexNotifier, QWidget *parent)
    : ActivatablePage(9, &activeIndexNotifier, parent)
{
    buildPlaceholderBody(this, QStringLiteral("Soporte Técnico"), AppTheme::Icons::supportAgent);
}
