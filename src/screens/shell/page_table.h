#pragma once

#include "core/observable_value.h"
#include "screens/common/page.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

struct AppServices;

// The sidebar's sections, in their order.
enum class PageSection { Ventas, Gestion, Sistema };
// The section's heading ("VENTAS", "GESTIÓN", "SISTEMA").
QString pageSectionTitle(PageSection section);

// What a page's factory gets from the main layout. Everything outlives the page.
struct PageContext {
    AppServices &services;
    ObservableValue<int> &activeIndex;
    ObservableValue<int> &settingsSubTab;
    std::function<void(Page)> switchTo; // asks the main layout to show another page
    QWidget *parent;
};

// One page: its sidebar icon and label, its section, its page key (F<key> and Ctrl+<key> of the
// main row; 0 for none), whether only the admin flag shows it, and how it is built.
struct PageRow {
    Page page;
    char16_t icon;
    QString label;
    PageSection section;
    int key;
    bool adminOnly;
    std::function<QWidget *(const PageContext &context)> factory;
};

// Every page once, in the sidebar's order (which is not the index order). Adding a page is one
// row here plus the page's own files.
const std::vector<PageRow> &pageTable();
const PageRow &pageRow(Page page);

// The settings page's sub-tabs, which the sidebar lists under "Configuración".
struct SettingsSubTab {
    int index;
    QString label;
};
const std::vector<SettingsSubTab> &settingsSubTabs();
