#pragma once

#include "screens/activatable_page.h"

#include <functional>

// The support page (page 9). Reloads whenever the active-page value becomes 9.
// Stands in for the page until its feature lands: same constructor, same activation.
class SupportScreen final : public ActivatablePage {
    Q_OBJECT
public:
    explicit SupportScreen(ObservableValue<int> &activeIndexNotifier, QWidget *parent = nullptr);

protected:
    void activated() override { _loadData(); }

private:
    void _loadData() {}
};
