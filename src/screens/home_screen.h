#pragma once

#include "screens/activatable_page.h"

#include <functional>

// The dashboard (page 0). Reloads whenever the active-page value becomes 0.
// Stands in for the page until its feature lands: same constructor, same activation.
class HomeScreen final : public ActivatablePage {
    Q_OBJECT
public:
    HomeScreen(std::function<void()> onNavigateToSales, std::function<void()> onNavigateToInventory,
               std::function<void()> onNavigateToReports, ObservableValue<int> &activeIndexNotifier,
               QWidget *parent = nullptr);

    // "Nueva Venta", "Ver Inventario", "Ver Reportes": switch to pages 1, 2 and 4.
    std::function<void()> onNavigateToSales;
    std::function<void()> onNavigateToInventory;
    std::function<void()> onNavigateToReports;

protected:
    void activated() override { _loadDashboardData(); }

private:
    void _loadDashboardData() {}
};
