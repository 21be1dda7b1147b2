#include "screens/settings_screen.h"

#include "screens/activatable_page.h"
#include "theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

SettingsScreen::SettingsScreen(ObservableValue<int> &subTabNotifier, QWidget *parent) : QWidget(parent)
{
    buildPlaceholderBody(this, QStringLiteral("Configuración"), AppTheme::Icons::settings);
    _subTitle = new QLabel(this);
    _subTitle->setObjectName(QStringLiteral("settingsSubTab"));
    _subTitle->setProperty("textStyle", QStringLiteral("titleMedium"));
    static_cast<QVBoxLayout *>(layout())->insertWidget(2, _subTitle);
    showSubTab(subTabNotifier.value());
    _subscription = subTabNotifier.addListener([this](const int &subTab) { showSubTab(subTab); });
}

QString SettingsScreen::subTabTitle(int subTab)
{
    switch (subTab) {
    case 1:
        return QStringLiteral("Equipos / Cajas");
    case 2:
        return QStringLiteral("Configurar Recibo");
    default:
        return QStringLiteral("General");
    }
}

void SettingsScreen::showSubTab(int subTab)
{
    _shownSubTab = subTab;
    _subTitle->setText(subTabTitle(subTab));
}
