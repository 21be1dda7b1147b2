#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

// The sidebar of an inventory page shown on its own (the main layout's page has none): the brand,
// the pages' entries with "Inventario" marked, and "Minimizar", which folds it to its icons
// (70 px; the entries' names then in their tooltips) and back (250 px). Only "Punto de Venta"
// leads anywhere: it calls `onSalesEntry`.
class InventorySidebar final : public QFrame {
public:
    explicit InventorySidebar(std::function<void()> onSalesEntry, QWidget *parent = nullptr);

private:
    // Shows the sidebar open or folded, as `_isSidebarCollapsed` says.
    void _redrawSidebar();

    bool _isSidebarCollapsed = false;
    QLabel *_brandTitle = nullptr;
    struct Entry {
        QPushButton *button;
        QString text;
    };
    QList<Entry> _entries;
    QPushButton *_toggle = nullptr;
};
