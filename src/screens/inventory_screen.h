#pragma once

#include "screens/activatable_page.h"

#include <functional>

// The inventory page (page 2). Reloads whenever the active-page value becomes 2 (always active without a value).
// Stands in for the page until its feature lands: same constructor, same activation.
class InventoryScreen final : public ActivatablePage {
    Q_OBJECT
public:
    InventoryScreen(bool showSidebar, std::function<void()> onNavigateToSales,
                    ObservableValue<int> *activeIndexNotifier, QWidget *parent = nullptr);

    // The main layout passes false: the page shows no sidebar of its own.
    bool showSidebar;
    // Switches to page 1 (the page never calls it).
    std::function<void()> onNavigateToSales;

protected:
    void activated() override { _loadData(); }

private:
    void _loadData() {}
};
