/*
 * Builds the inventory's tools tab: a heading and two side-by-side cards, one for emptying the
 * database and one for forcing a sync. `tabFrame` supplies the scroll area, the content widget and
 * its column; cards are built by the local `toolCard`, which reparents the given button into its
 * card. The two callbacks are moved into the buttons' click connections, and the function returns
 * the scroll area holding the content.
 */
#include "screens/inventory/tools_tab.h"

#include "screens/inventory/inventory_kit.h"
#include "theme/app_theme.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using InventoryKit::invCard;
using InventoryKit::kindButton;
using InventoryKit::tabFrame;
using UiKit::label;

QWidget *inventoryToolsTab(std::function<void()> onClear, std::function<void()> onSync)
{
    auto [scroll, content, column] = tabFrame();
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(8);
    column->addWidget(
        label(QStringLiteral("Mantenimiento y Utilidades de Base de Datos"), 22, 800, Colors::heading, content));
    column->addWidget(label(QStringLiteral("Operaciones avanzadas para la gestión de datos locales y sincronización."),
                            14, 400, Colors::caption, content));
    column->addSpacing(16);

    // Lays out one card: badge, title, wrapped description, and the button pushed to the bottom by
    // the stretch.
    auto toolCard = [content](const QString &name, char16_t icon, QRgb color, const QString &title,
                              const QString &description, QPushButton *button) {
        QFrame *card = invCard(name, content);
        auto *c = new QVBoxLayout(card);
        c->setContentsMargins(24, 24, 24, 24);
        c->setSpacing(12);
        c->addWidget(
            new UiKit::IconBadge(icon, QColor::fromRgba(color), 48, UiKit::IconBadge::Shape::roundedSquare, card));
        c->addWidget(label(title, 18, 800, Colors::heading, card));
        auto *text = label(description, 14, 400, Colors::caption, card);
        text->setWordWrap(true);
        c->addWidget(text);
        c->addStretch(1);
        // The buttons are built with no parent and only become children of their card here.
        button->setParent(card);
        c->addWidget(button);
        return card;
    };
    // The button texts differ from the card titles ("Vaciar" vs "Limpiar"); tests and styles find
    // them by their object names "toolsClear" and "toolsSync".
    auto *clear = kindButton(QStringLiteral("Vaciar Base de Datos"), "clear", QStringLiteral("toolsClear"), nullptr);
    clear->setIcon(QIcon(UiKit::icon(Icons::deleteIcon, Colors::error, 18, content)));
    // The callback is moved into the connection, so `onClear` is empty afterwards; the same goes
    // for `onSync` below.
    QObject::connect(clear, &QPushButton::clicked, clear, std::move(onClear));
    auto *sync = kindButton(QStringLiteral("Forzar Sincronización"), "sync", QStringLiteral("toolsSync"), nullptr);
    sync->setIcon(QIcon(UiKit::icon(Icons::sync, Colors::primary, 18, content)));
    QObject::connect(sync, &QPushButton::clicked, sync, std::move(onSync));

    // Both cards get stretch 1, so they share the width equally with 20 px between them.
    auto *cards = new QHBoxLayout;
    cards->setSpacing(20);
    cards->addWidget(toolCard(QStringLiteral("toolsClearCard"), Icons::deleteIcon, Colors::error,
                              QStringLiteral("Limpiar Base de Datos"),
                              QStringLiteral("Elimina de forma definitiva todos los registros locales de productos y "
                                             "ventas de esta caja. Esta operación no se puede deshacer."),
                              clear),
                     1);
    cards->addWidget(toolCard(QStringLiteral("toolsSyncCard"), Icons::sync, Colors::primary,
                              QStringLiteral("Estado de Sincronización"),
                              QStringLiteral("Ventas pendientes de sincronizar con el servidor de la nube (Supabase). "
                                             "Asegúrese de tener conexión a Internet activa."),
                              sync),
                     1);
    column->addLayout(cards);
    // The stretch keeps the heading and cards at the top when the tab is taller than its content.
    column->addStretch(1);
    // The content goes into the scroll area only once it is fully built.
    scroll->setWidget(content);
    return scroll;
}
