#include "screens/sales/dialogs/confirm_sale_dialog.h"

#include "theme/app_theme.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"
#include "utils/number_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

namespace {
constexpr int kConfirmYes = 1;

QString money(double value)
{
    return NumberText::fixed(value, 2);
}
} // namespace

QCoro::Task<bool> askConfirmSale(const SaleSnapshot &sale)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("confirmVentaDialog"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("confirmVentaDialog"), Colors::surface, 0, 16));
    card->setFixedWidth(420);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    auto *title = new QHBoxLayout;
    title->addWidget(UiKit::iconLabel(Icons::help, 26, Colors::primary, card));
    title->addWidget(label(QStringLiteral("Confirmar Venta"), 20, 700, Colors::heading, card), 1);
    column->addLayout(title);
    auto *text = label(QStringLiteral("¿De verdad deseas registrar y procesar esta venta?"), 14, 400, Colors::body, card);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *box = new QFrame(card);
    box->setObjectName(QStringLiteral("confirmTotalBox"));
    box->setStyleSheet(AppTheme::Sheets::frame(QStringLiteral("confirmTotalBox"), Colors::primaryLight,
                                               Colors::primaryPale, 10));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->addWidget(label(QStringLiteral("Total a pagar:"), 13, 600, Colors::caption, box));
    auto *amount = label(QStringLiteral("$") + money(sale.totalUsd) + QStringLiteral(" / Bs. ") +
                             money(sale.totalUsd * sale.tasa),
                         18, 800, Colors::primaryDeep, box);
    amount->setObjectName(QStringLiteral("confirmTotal"));
    boxColumn->addWidget(amount);
    column->addWidget(box);
    auto *buttons = new QHBoxLayout;
    auto *no = UiKit::outlinedButton(QStringLiteral("No, cancelar"), card);
    no->setObjectName(QStringLiteral("confirmNo"));
    auto *yes = UiKit::primaryButton(QStringLiteral("Sí, registrar"), card);
    yes->setObjectName(QStringLiteral("confirmYes"));
    QObject::connect(no, &QPushButton::clicked, card, [card] { DialogHost::close(card, 0); });
    QObject::connect(yes, &QPushButton::clicked, card, [card] { DialogHost::close(card, kConfirmYes); });
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);

    // "Sí, registrar" has the focus: Enter (or Space) registers the sale.
    auto showing = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true, .confirm = yes});
    const int answer = co_await std::move(showing);
    co_return answer == kConfirmYes;
}

