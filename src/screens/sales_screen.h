#pragma once

#include "screens/activatable_page.h"

#include <functional>

class QLineEdit;

// The point-of-sale page (page 1). Reloads whenever the active-page value becomes 1 (always
// active without a value) and then puts the focus in its search field after the next frame.
// Its own keys (F2, F3, F6, F8) are bound around its content, so while the focus is inside the
// page they win over the main layout's page keys.
// Stands in for the page until its feature lands: same constructor, same activation and keys.
class SalesScreen final : public ActivatablePage {
    Q_OBJECT
public:
    SalesScreen(bool showSidebar, std::function<void()> onNavigateToInventory,
                ObservableValue<int> *activeIndexNotifier, QWidget *parent = nullptr);

    // No effect in the page.
    bool showSidebar;
    // "Ver todos los productos": switches to page 2.
    std::function<void()> onNavigateToInventory;

    QLineEdit *searchField() const { return _searchField; }
    // The last page key handled by the page itself ("F2", "F3", ...), for tests.
    QString lastKeyAction() const { return _lastKeyAction; }

protected:
    void activated() override;

private:
    void _loadFiscalSettings() {}
    void _loadProducts() {}

    QLineEdit *_searchField;
    QString _lastKeyAction;
};
