/*
 * Builds and shows a modal card with the inventory session's fixed details: a round "AD" badge,
 * the user and the role, then one icon row each for branch, till and connectivity, and an
 * "Entendido" button. The card goes to DialogHost, which closes it on Escape, a tap outside, the
 * close button or "Entendido". The coroutine finishes when that showing task does.
 */
#include "screens/inventory/dialogs/session_info_dialog.h"

#include "screens/inventory/inventory_kit.h"
#include "theme/app_theme.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using InventoryKit::iconOnlyButton;
using InventoryKit::kindButton;
using UiKit::label;

QCoro::Task<void> showInventorySessionInfo()
{
    // The page's style sheet is set on the card so that kindButton's "primary" look applies inside
    // it too.
    auto *card = new DialogCard(
        QStringLiteral("inventoryDialog"),
        {.margins = {24, 20, 24, 20}, .spacing = 10, .width = 400, .styleSheet = AppTheme::Sheets::inventoryPage()});
    QVBoxLayout *column = card->column();
    card->addHeader({.icon = UiKit::iconLabel(Icons::badge, 22, Colors::primary, card),
                     .title = label(QStringLiteral("Información de Sesión"), 17, 800, Colors::heading, card),
                     .close = iconOnlyButton(Icons::close, Colors::caption, QStringLiteral("sessionClose"), card),
                     .closeResult = 0});
    auto *badge = label(QStringLiteral("AD"), 26, 800, Colors::primary, card);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(80, 80);
    // The second value is half the 80-pixel side, as the header's 30-pixel badge uses 15.
    badge->setStyleSheet(AppTheme::Sheets::fill(Colors::primaryLight, 40));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    auto *who = label(QStringLiteral("Administrador"), 17, 800, Colors::heading, card);
    who->setAlignment(Qt::AlignCenter);
    column->addWidget(who);
    auto *role = label(QStringLiteral("Rol: Administrador de Bodega"), 13, 500, Colors::caption, card);
    role->setAlignment(Qt::AlignCenter);
    column->addWidget(role);
    column->addWidget(UiKit::divider(card));
    // Each row is icon, caption and value; isStatus adds a dot before the value and draws both in
    // the primary colour instead of the heading colour.
    const struct {
        char16_t icon;
        const char *label;
        const char *value;
        bool isStatus;
    } rows[] = {{Icons::store, "Sucursal", "Bodega Principal", false},
                {Icons::computer, "Caja Activa", "Caja 01", false},
                {Icons::wifi, "Conectividad", "En Línea / Sincronizado", true}};
    for (const auto &r : rows) {
        auto *line = new QHBoxLayout;
        line->addWidget(UiKit::iconLabel(r.icon, 18, Colors::caption, card));
        // Stretch 1 on the caption pushes the value, and the dot, to the right edge.
        line->addWidget(label(QString::fromUtf8(r.label), 13, 500, Colors::caption, card), 1);
        if (r.isStatus)
            line->addWidget(label(QStringLiteral("●"), 10, 700, Colors::primary, card));
        line->addWidget(
            label(QString::fromUtf8(r.value), 13, 700, r.isStatus ? Colors::primary : Colors::heading, card));
        column->addLayout(line);
    }
    auto *ok = kindButton(QStringLiteral("Entendido"), "primary", QStringLiteral("sessionOk"), card);
    // The close button and "Entendido" both end the card with result 0, and the result is not read
    // here.
    card->closesWith(ok, 0);
    column->addWidget(ok);
    auto showing =
        DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .confirm = ok});
    co_await std::move(showing);
}
