#pragma once

#include "screens/activatable_page.h"

#include <functional>

// The admin panel (page 6). Reloads whenever the active-page value becomes 6.
// Stands in for the page until its feature lands: same constructor, same activation.
class AdminPanelScreen final : public ActivatablePage {
    Q_OBJECT
public:
    explicit AdminPanelScreen(ObservableValue<int> &activeIndexNotifier, QWidget *parent = nullptr);

protected:
    void activated() override { _loadData(); }

private:
    void _loadData() {}
};
