/*
 * Builds the one static table of pages that the main layout and the sidebar read. Each row ties a
 * Page to its icon, label, section, page key, admin flag and a factory that builds the page widget
 * from a PageContext. The factories share that context's services and observable values. goTo
 * wraps the context's switchTo, so a page's buttons can ask the main layout for another page.
 * pageRow finds a row by a linear search, and settingsSubTabs gives the settings page's sub-tab
 * list.
 */
#include "screens/shell/page_table.h"

#include "screens/common/app_services.h"
#include "screens/credit/fiados_screen.h"
#include "screens/directory/clients_screen.h"
#include "screens/directory/suppliers_screen.h"
#include "screens/home/home_screen.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/reports/reports_screen.h"
#include "screens/sales/sales_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/system/admin_panel_screen.h"
#include "screens/system/support_screen.h"
#include "theme/app_theme.h"

namespace Icons = AppTheme::Icons;

namespace {
// The lambda keeps its own copy of switchTo, so the callback doesn't depend on the PageContext
// reference, which is only valid during the factory call.
std::function<void()> goTo(const PageContext &c, Page page)
{
    return [switchTo = c.switchTo, page] { switchTo(page); };
}
} // namespace

QString pageSectionTitle(PageSection section)
{
    // There is no default case, so a compiler can warn when a new section is left out. Sistema and
    // any value outside the enum fall through to the final return.
    switch (section) {
    case PageSection::Ventas: return QStringLiteral("VENTAS");
    case PageSection::Gestion: return QStringLiteral("GESTIÓN");
    case PageSection::Sistema: break;
    }
    return QStringLiteral("SISTEMA");
}

const std::vector<PageRow> &pageTable()
{
    using S = PageSection;
    // A function-local static is built once, on the first call, with initialisation that is safe
    // across threads. The key column uses 1 to 9 once each (Inicio is F1 and Ctrl+1). Soporte
    // Técnico has 0, so it has no page key.
    static const std::vector<PageRow> rows = {
        {Page::Home, Icons::home, QStringLiteral("Inicio"), S::Ventas, 1, false,
         [](const PageContext &c) -> QWidget * {
             AppServices &s = c.services;
             return new HomeScreen(goTo(c, Page::Sales), goTo(c, Page::Inventory), goTo(c, Page::Reports),
                                   c.activeIndex, s.rates, s.sales, s.desktop, c.parent);
         }},
        {Page::Sales, Icons::pointOfSale, QStringLiteral("Punto de Venta"), S::Ventas, 2, false,
         [](const PageContext &c) -> QWidget * {
             AppServices &s = c.services;
             // Sales and inventory take the active-page value by address, while the other pages
             // take it by reference.
             return new SalesScreen(goTo(c, Page::Inventory), goTo(c, Page::Sales), &c.activeIndex, s.rates, s.sales,
                                    s.desktop, c.parent);
         }},
        {Page::Clients, Icons::people, QStringLiteral("Clientes"), S::Ventas, 4, false,
         [](const PageContext &c) -> QWidget * {
             return new ClientsScreen(c.activeIndex, c.services.sales, c.services.desktop, c.parent);
         }},
        {Page::Fiados, Icons::handshake, QStringLiteral("Cuentas por Cobrar"), S::Ventas, 9, false,
         [](const PageContext &c) -> QWidget * {
             AppServices &s = c.services;
             return new FiadosScreen(c.activeIndex, s.rates, s.sales, s.clock, s.desktop, c.parent);
         }},
        {Page::Inventory, Icons::inventory, QStringLiteral("Inventario"), S::Gestion, 3, false,
         [](const PageContext &c) -> QWidget * {
             AppServices &s = c.services;
             return new InventoryScreen(false, goTo(c, Page::Sales), &c.activeIndex, s.rates, s.sales, s.desktop,
                                        c.parent);
         }},
        {Page::Suppliers, Icons::localShipping, QStringLiteral("Proveedores"), S::Gestion, 8, false,
         [](const PageContext &c) -> QWidget * {
             return new SuppliersScreen(c.activeIndex, c.services.sales, c.services.desktop, c.parent);
         }},
        {Page::Reports, Icons::barChart, QStringLiteral("Reportes"), S::Gestion, 5, false,
         [](const PageContext &c) -> QWidget * {
             AppServices &s = c.services;
             return new ReportsScreen(c.activeIndex, s.sales, s.desktop, c.parent);
         }},
        {Page::Settings, Icons::settings, QStringLiteral("Configuración"), S::Sistema, 6, false,
         [](const PageContext &c) -> QWidget * {
             AppServices &s = c.services;
             // Settings is the only page built with the settings sub-tab value instead of the
             // active-page value.
             return new SettingsScreen(c.settingsSubTab, s.rates, s.sales, s.lan, s.updates, s.desktop, c.parent);
         }},
        {Page::Support, Icons::supportAgent, QStringLiteral("Soporte Técnico"), S::Sistema, 0, false,
         [](const PageContext &c) -> QWidget * {
             AppServices &s = c.services;
             return new SupportScreen(c.activeIndex, s.sales, s.connectivity, s.desktop, c.parent);
         }},
        {Page::Admin, Icons::adminPanel, QStringLiteral("Administrador"), S::Sistema, 7, true,
         [](const PageContext &c) -> QWidget * {
             return new AdminPanelScreen(c.activeIndex, c.services.sales, c.services.desktop, c.parent);
         }},
    };
    return rows;
}

const PageRow &pageRow(Page page)
{
    // A linear search over the ten rows.
    for (const PageRow &row : pageTable())
        if (row.page == page)
            return row;
    // An unmatched page gets the first row, the home page, so callers always get a valid reference
    // and no error is reported.
    return pageTable().front(); // every page has a row
}

const std::vector<SettingsSubTab> &settingsSubTabs()
{
    // Built once. Each label carries its index explicitly instead of taking it from its position
    // in the list.
    static const std::vector<SettingsSubTab> tabs = {
        {0, QStringLiteral("General")},
        {1, QStringLiteral("Equipos / Cajas")},
        {2, QStringLiteral("Configurar Recibo")},
    };
    return tabs;
}
