/*
 * Builds the "Confirmar Venta" card and waits for it to close. The card holds a header, a
 * question, a framed box with the total in dollars and in bolívares, and two buttons that each
 * close it with an integer. DialogHost::show returns an awaitable that yields the integer the card
 * closed with, and the coroutine turns that into a bool.
 */
#include "screens/sales/dialogs/confirm_sale_dialog.h"

#include "theme/app_theme.h"
#include "utils/display_text.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

namespace {
// The result that "Sí, registrar" closes with. "No, cancelar" closes with 0, and any answer other
// than this value reads as false.
constexpr int kConfirmYes = 1;
} // namespace

QCoro::Task<bool> askConfirmSale(const SaleSnapshot &sale)
{
    auto *card = new DialogCard(QStringLiteral("confirmVentaDialog"),
                                DialogCard::Frame{.margins = {24, 24, 24, 20}, .width = 420});
    QVBoxLayout *column = card->column();
    card->addHeader({.icon = UiKit::iconLabel(Icons::help, 26, Colors::primary, card),
                     .title = label(QStringLiteral("Confirmar Venta"), 20, 700, Colors::heading, card)});
    auto *text =
        label(QStringLiteral("¿De verdad deseas registrar y procesar esta venta?"), 14, 400, Colors::body, card);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *box = new QFrame(card);
    box->setObjectName(QStringLiteral("confirmTotalBox"));
    box->setStyleSheet(
        AppTheme::Sheets::frame(QStringLiteral("confirmTotalBox"), Colors::primaryLight, Colors::primaryPale, 10));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->addWidget(label(QStringLiteral("Total a pagar:"), 13, 600, Colors::caption, box));
    // The bolívar amount is computed here, not stored: totalUsd times tasa. For example, 12.5 at a
    // tasa of 40 shows money(12.5) after "$" and money(500) after "Bs. ".
    auto *amount = label(QStringLiteral("$") + DisplayText::money(sale.totalUsd) + QStringLiteral(" / Bs. ") +
                             DisplayText::money(sale.totalUsd * sale.tasa),
                         18, 800, Colors::primaryDeep, box);
    amount->setObjectName(QStringLiteral("confirmTotal"));
    boxColumn->addWidget(amount);
    column->addWidget(box);
    auto *no = UiKit::outlinedButton(QStringLiteral("No, cancelar"), card);
    no->setObjectName(QStringLiteral("confirmNo"));
    auto *yes = UiKit::primaryButton(QStringLiteral("Sí, registrar"), card);
    yes->setObjectName(QStringLiteral("confirmYes"));
    card->closesWith(no, 0);
    card->closesWith(yes, kConfirmYes);
    card->addButtonRow({no, yes}, DialogCard::Buttons::fill);

    // "Sí, registrar" has the focus: Enter (or Space) registers the sale.
    auto showing =
        DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true, .confirm = yes});
    // The coroutine suspends here until the card closes, then compares the integer it closed with
    // against kConfirmYes.
    const int answer = co_await std::move(showing);
    co_return answer == kConfirmYes;
}
