/*
 * Splits the given products into an out-of-stock group and a low-stock group. It then shows either
 * an all-clear message or a read-only list with a heading for each group. Each row is an item with
 * no flags and a widget drawn over it. When a list exists, KeyRouter bindings scroll its vertical
 * bar and click "Cerrar". The list, when present, gets the initial focus; otherwise a null widget
 * is passed.
 */
#include "screens/sales/dialogs/stock_alerts_dialog.h"

#include "theme/app_theme.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>

#include <utility>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

QCoro::Task<void> showStockAlerts(const std::vector<Producto> &productos)
{
    // Both groups are filled before the card is built and keep the order the products arrive in.
    QStringList agotados;
    std::vector<std::pair<QString, int64_t>> bajos;
    for (const Producto &p : productos) {
        // Negative stock falls into neither group. The low group runs from 1 to
        // Producto::kStockBajoMax inclusive, so with a limit of 10, 3 units is listed and 11 is
        // not.
        if (p.stockLocal == 0)
            agotados << p.nombre;
        else if (p.stockLocal >= 1 && p.stockLocal <= Producto::kStockBajoMax)
            bajos.emplace_back(p.nombre, p.stockLocal);
    }
    auto *card = new DialogCard(QStringLiteral("notificationsDialog"), DialogCard::Frame{.width = 440});
    QVBoxLayout *column = card->column();
    card->addHeader({.icon = UiKit::iconLabel(Icons::notifications, 24, Colors::primary, card),
                     .title = label(QStringLiteral("Notificaciones de Almacén"), 19, 700, Colors::heading, card)});
    // Stays null when there is nothing to list, and both the key bindings and the initial focus
    // below depend on that.
    QListWidget *list = nullptr;
    if (agotados.isEmpty() && bajos.empty()) {
        auto *ok = UiKit::iconLabel(Icons::checkCircle, 48, Colors::success, card);
        ok->setAlignment(Qt::AlignCenter);
        column->addWidget(ok);
        auto *text = label(QStringLiteral("Todo en orden. No hay alertas de inventario."), 14, 500, Colors::body, card);
        text->setObjectName(QStringLiteral("alertsAllGood"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
    } else {
        list = new QListWidget(card);
        list->setObjectName(QStringLiteral("alertsList"));
        list->setFrameShape(QFrame::NoFrame);
        // The list opens with the keyboard, so that a long one is read by Up, Down, PageUp and
        // PageDown; its entries cannot be picked.
        list->setFocusPolicy(Qt::StrongFocus);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setStyleSheet(AppTheme::Sheets::clientSearchList());
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setMinimumHeight(320);
        const auto heading = [list](const QString &text, QRgb color) {
            auto *item = new QListWidgetItem(list);
            // Each item keeps its shown text under Qt::UserRole, because the drawn widget, not the
            // item's own text, is what appears on screen. Headings keep their title there.
            item->setData(Qt::UserRole, text);
            item->setSizeHint(QSize(0, 34));
            // With no flags, items can be neither selected nor made current, so scrolling goes
            // through the bindings below rather than through item navigation.
            item->setFlags(Qt::NoItemFlags);
            // The label is created without a parent, and setItemWidget places it over the item.
            list->setItemWidget(item, label(text, 12, 800, color, nullptr));
        };
        const auto entry = [list](char16_t icon, QRgb color, const QString &name, const QString &detail) {
            auto *item = new QListWidgetItem(list);
            // Joins the name and the detail with " / ", for example "Arroz / Quedan solo 3
            // unidades".
            item->setData(Qt::UserRole, name + QStringLiteral(" / ") + detail);
            item->setSizeHint(QSize(0, 52));
            item->setFlags(Qt::NoItemFlags);
            auto *w = new QWidget;
            auto *row = new QHBoxLayout(w);
            row->setContentsMargins(6, 4, 6, 4);
            row->addWidget(UiKit::iconLabel(icon, 22, color, w));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(label(name, 14, 700, Colors::heading, w));
            texts->addWidget(label(detail, 12, 400, Colors::caption, w));
            row->addLayout(texts, 1);
            list->setItemWidget(item, w);
        };
        if (!agotados.isEmpty()) {
            heading(QStringLiteral("PRODUCTOS AGOTADOS"), Colors::danger);
            for (const QString &name : agotados)
                entry(Icons::block, Colors::danger, name, QStringLiteral("Sin existencias disponibles"));
        }
        if (!bajos.empty()) {
            // Takes the heading's limit from the same constant the grouping used, so the two
            // always agree.
            heading(QStringLiteral("STOCK BAJO (≤ %1 unidades)").arg(Producto::kStockBajoMax), Colors::orange);
            for (const auto &[name, units] : bajos)
                entry(Icons::warning, Colors::orange, name,
                      QStringLiteral("Quedan solo ") + QString::number(units) + QStringLiteral(" unidades"));
        }
        column->addWidget(list, 1);
    }
    auto *close = UiKit::textButton(QStringLiteral("Cerrar"), Colors::primary, 6, 12, Colors::primaryLight, card);
    close->setObjectName(QStringLiteral("notificationsClose"));
    card->closesWith(close, 0);
    column->addWidget(close, 0, Qt::AlignRight);
    // Key bindings are made only when there is a list to scroll.
    if (list) {
        auto &router = KeyRouter::instance();
        // Returns one closure per slider action. Each closure triggers that step on the list's
        // vertical scroll bar, so PageDown moves the view by one page.
        const auto scroll = [list](QAbstractSlider::SliderAction action) {
            return [list, action] { list->verticalScrollBar()->triggerAction(action); };
        };
        router.bind(list, QKeyCombination(Qt::Key_Up), scroll(QAbstractSlider::SliderSingleStepSub));
        router.bind(list, QKeyCombination(Qt::Key_Down), scroll(QAbstractSlider::SliderSingleStepAdd));
        router.bind(list, QKeyCombination(Qt::Key_PageUp), scroll(QAbstractSlider::SliderPageStepSub));
        router.bind(list, QKeyCombination(Qt::Key_PageDown), scroll(QAbstractSlider::SliderPageStepAdd));
        // Enter closes the dialog, as on its "Cerrar".
        for (const QKeyCombination enter :
             {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)})
            router.bind(list, enter, [close] { close->click(); });
    }
    auto showing = DialogHost::show(
        card,
        DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .initialFocus = list, .confirm = close});
    co_await std::move(showing);
}
