#pragma once

#include "screens/activatable_page.h"

#include <functional>

// The clients page (page 3). Reloads whenever the active-page value becomes 3.
// Stands in for the page until its feature lands: same constructor, same activation.
class ClientsScreen final : public ActivatablePage {
    Q_OBJECT
public:
    explicit ClientsScreen(ObservableValue<int> &activeIndexNotifier, QWidget *parent = nullptr);

protected:
    void activated() override { _loadClients(); }

private:
    void _loadClients() {}
};
