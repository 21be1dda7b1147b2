#pragma once

#include "screens/activatable_page.h"

#include <functional>

// The sales reports and cash closing (page 4). Reloads whenever the active-page value becomes 4.
// Stands in for the page until its feature lands: same constructor, same activation.
class ReportsScreen final : public ActivatablePage {
    Q_OBJECT
public:
    explicit ReportsScreen(ObservableValue<int> &activeIndexNotifier, QWidget *parent = nullptr);

protected:
    void activated() override { _loadData(); }

private:
    void _loadData() {}
};
