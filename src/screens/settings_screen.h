#pragma once

#include "core/observable_value.h"

#include <QWidget>

class QLabel;

// The settings page (page 5). It does not follow the active-page value; it follows the settings
// sub-tab value (0 "General", 1 "Equipos / Cajas", 2 "Configurar Recibo"), which the sidebar sets.
// Stands in for the page until its feature lands: same constructor.
class SettingsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(ObservableValue<int> &subTabNotifier, QWidget *parent = nullptr);

    static QString subTabTitle(int subTab);
    int shownSubTab() const { return _shownSubTab; }

private:
    void showSubTab(int subTab);

    QLabel *_subTitle;
    int _shownSubTab = -1;
    Subscription _subscription;
};
