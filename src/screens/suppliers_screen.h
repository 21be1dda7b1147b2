#pragma once

#include "screens/activatable_page.h"

#include <functional>

// The suppliers page (page 7). Reloads whenever the active-page value becomes 7.
// Stands in for the page until its feature lands: same constructor, same activation.
class SuppliersScreen final : public ActivatablePage {
    Q_OBJECT
public:
    explicit SuppliersScreen(ObservableValue<int> &activeIndexNotifier, QWidget *parent = nullptr);

protected:
    void activated() override { _loadSuppliers(); }

private:
    void _loadSuppliers() {}
};
