/*
 * Builds the reports page, page 4, as a placeholder body titled Reportes with a bar-chart icon.
 */
#include "screens/reports_screen.h"

#include "theme/app_theme.h"

ReportsScreen::ReportsScreen(ObservableValue<int> &activeIndexNotifier, QWidget *parent)
    : ActivatablePage(4, &activeIndexNotifier, parent)
{
    buildPlaceholderBody(this, QStringLiteral("Reportes"), AppTheme::Icons::barChart);
}
