#pragma once

#include "screens/activatable_page.h"

#include <functional>

// The credit accounts (page 8). Reloads whenever the active-page value becomes 8.
// Stands in for the page until its feature lands: same constructor, same activation.
class FiadosScreen final : public ActivatablePage {
    Q_OBJECT
public:
    explicit FiadosScreen(ObservableValue<int> &activeIndexNotifier, QWidget *parent = nullptr);

protected:
    void activated() override { _loadData(); }

private:
    void _loadData() {}
};
