/*
 * Builds the inventory page's 70-pixel top bar as one row: icon, title, tab bar, a 250-pixel
 * search field and a user chip button. The constructor connects the three Actions callbacks
 * straight to the tab bar's currentChanged, the field's textChanged and the chip's clicked. The
 * page reaches the tab bar and the field through the getters.
 */
#include "screens/inventory/inventory_header.h"

#include "theme/app_theme.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include <utility>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

InventoryHeader::InventoryHeader(Actions actions, QWidget *parent) : QWidget(parent)
{
    QWidget *bar = this;
    bar->setObjectName(QStringLiteral("inventoryHeader"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(70);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(16);
    row->addWidget(UiKit::iconLabel(Icons::inventory, 24, Colors::primary, bar));
    // The tabs show whole; the title gives way where the header is short.
    QLabel *title = UiKit::elidedLabel(QStringLiteral("Gestión de Inventario"), 18, 800, Colors::heading, bar);
    title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(title);

    _tabs = new QTabBar(bar);
    _tabs->setObjectName(QStringLiteral("inventoryTabs"));
    _tabs->addTab(QStringLiteral("Inventario y Catálogo"));
    _tabs->addTab(QStringLiteral("Herramientas"));
    _tabs->setDrawBase(false);
    _tabs->setExpanding(false);
    // With no expansion and no scroll buttons, each tab takes its text's width and both tabs stay
    // visible together.
    _tabs->setUsesScrollButtons(false);
    connect(_tabs, &QTabBar::currentChanged, this, std::move(actions.tabChanged));
    // Stretch 1 gives the tab bar the spare width, while the search field and the chip keep their
    // fixed sizes.
    row->addWidget(_tabs, 1);

    _searchField = UiKit::inputField(QStringLiteral("Buscar..."), Icons::search, bar);
    _searchField->setObjectName(QStringLiteral("inventoryHeaderSearch"));
    _searchField->setFixedWidth(250);
    connect(_searchField, &QLineEdit::textChanged, this, std::move(actions.searchChanged));
    row->addWidget(_searchField);

    auto *chip = new QPushButton(bar);
    chip->setObjectName(QStringLiteral("inventoryUserChip"));
    // Without auto-default the chip cannot become the default button that Enter presses.
    chip->setAutoDefault(false);
    chip->setCursor(Qt::PointingHandCursor);
    // The chip is a push button with a layout of its own, so badge, name and arrow are children
    // and a click anywhere on it counts.
    auto *chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(6, 2, 8, 2);
    chipRow->setSpacing(8);
    auto *badge = label(QStringLiteral("AD"), 12, 800, Colors::primary, chip);
    // invAvatar is a dynamic property that the page's style sheet can select on.
    badge->setProperty("invAvatar", true);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(30, 30);
    badge->setStyleSheet(AppTheme::Sheets::fill(Colors::primaryLight, 15));
    chipRow->addWidget(badge);
    chipRow->addWidget(label(QStringLiteral("Administrador"), 13, 600, Colors::heading, chip));
    chipRow->addWidget(UiKit::iconLabel(Icons::keyboardArrowDown, 18, Colors::caption, chip));
    chip->setFixedHeight(40);
    chip->setMinimumWidth(196);
    connect(chip, &QPushButton::clicked, this, std::move(actions.showSession));
    row->addWidget(chip);
}
