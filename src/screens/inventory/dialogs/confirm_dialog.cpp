/*
 * Builds a confirmation card for the inventory tools, shows it modally through DialogHost and
 * turns the result the card closes with into a yes or a no. confirmCard lays out the title, one
 * wrapped label per paragraph, and a button row holding "Cancelar" and the action.
 * askInventoryConfirmation shows that card and awaits its result.
 */
#include "screens/inventory/dialogs/confirm_dialog.h"

#include "screens/inventory/inventory_kit.h"
#include "theme/app_theme.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace Colors = AppTheme::Colors;
using InventoryKit::kindButton;
using UiKit::label;

namespace {
// The result the action button closes the card with; "Cancelar" closes it with 0.
constexpr int kConfirmYes = 1;

// A confirmation card: title, text, "Cancelar" (result 0) and a red action (kConfirmYes).
DialogCard *confirmCard(const QString &name, const QString &title, const QStringList &paragraphs, const QString &action)
{
    auto *card = new DialogCard(
        name,
        {.margins = {24, 22, 24, 18}, .spacing = 12, .width = 440, .styleSheet = AppTheme::Sheets::inventoryPage()});
    card->addHeader({.title = label(title, 19, 800, Colors::heading, card)});
    for (const QString &text : paragraphs) {
        auto *l = label(text, 14, 400, Colors::body, card);
        l->setObjectName(QStringLiteral("confirmText"));
        l->setWordWrap(true);
        card->column()->addWidget(l);
    }
    auto *no = UiKit::textButton(QStringLiteral("Cancelar"), Colors::body, 8, 14, Colors::muted, card);
    no->setObjectName(QStringLiteral("confirmCancel"));
    auto *yes = kindButton(action, "delete", QStringLiteral("confirmAccept"), card);
    card->closesWith(no, 0);
    card->closesWith(yes, kConfirmYes);
    card->addButtonRow({no, yes});
    return card;
}
} // namespace

QCoro::Task<bool> askInventoryConfirmation(QString name, QString title, QStringList paragraphs, QString action)
{
    QFrame *card = confirmCard(name, title, paragraphs, action);
    auto asking = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true});
    // Any result other than kConfirmYes, including a close by Escape or by a tap outside the card,
    // yields false.
    const int answer = co_await std::move(asking);
    co_return answer == kConfirmYes;
}
