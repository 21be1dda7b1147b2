#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QTabBar;

// The inventory page's header: the title (it gives way where the header is short), the tabs
// "Inventario y Catálogo" and "Herramientas", the search field and the "Administrador" chip. It
// tells the page through its actions.
class InventoryHeader final : public QWidget {
public:
    struct Actions {
        std::function<void(int index)> tabChanged; // another tab was chosen
        std::function<void()> searchChanged;       // the search text changed
        std::function<void()> showSession;         // the user chip
    };
    explicit InventoryHeader(Actions actions, QWidget *parent = nullptr);

    QTabBar *tabs() const { return _tabs; }
    QLineEdit *searchField() const { return _searchField; }

private:
    QTabBar *_tabs = nullptr;
    QLineEdit *_searchField = nullptr;
};
