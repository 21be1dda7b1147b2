/*
 * Asks in a modal card how many dollars a customer pays toward their debt. The card shows the
 * customer's name and the pending total, with an amount field and two buttons. Clicking Abonar or
 * pressing Enter in the field reads the amount. Only an amount above 0 closes the card with the
 * code `kAbonar`; any other amount calls `warn` and leaves the card open. The coroutine waits for
 * the card to close and returns the amount only for that code.
 */
#include "screens/credit/dialogs/abono_dialog.h"

#include "theme/app_theme.h"
#include "utils/display_text.h"
#include "utils/number_text.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace Colors = AppTheme::Colors;
namespace Sheets = AppTheme::Sheets;
using DisplayText::money;
using UiKit::label;
using UiKit::named;

namespace {
// The close code for a registered payment. Cancel closes with 0, so any result other than this one
// means no payment.
constexpr int kAbonar = 1;
} // namespace

QCoro::Task<std::optional<double>> askAbono(ClientDebtProfile profile, std::function<void(const QString &warning)> warn)
{
    auto *card =
        new DialogCard(QStringLiteral("abonoDialog"), {.margins = {24, 24, 24, 20}, .spacing = 12, .width = 440});
    QVBoxLayout *column = card->column();
    auto *title =
        named(label(QStringLiteral("Registrar Abono - ") + profile.name, 20, 700, Colors::heading, card), "abonoTitle");
    title->setWordWrap(true);
    card->addHeader({.title = title});
    column->addWidget(
        named(label(QStringLiteral("Deuda Total Pendiente: $") + money(profile.pendingTotal) + QStringLiteral(" USD"),
                    14, 600, Colors::danger, card),
              "abonoDeuda"));
    auto *field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("abonoMonto"));
    field->setStyleSheet(Sheets::inputField());
    field->setMinimumHeight(44);
    // The "$ " label sits inside the field at its left edge, and the text margin moves the typed
    // text past it.
    auto *prefix = label(QStringLiteral("$ "), 14, 700, Colors::body, field);
    prefix->move(12, 0);
    prefix->setFixedHeight(44);
    field->setTextMargins(14, 0, 0, 0);
    column->addWidget(UiKit::labelled(QStringLiteral("Monto a Abonar (USD)"), field, card));
    auto *cancel = UiKit::outlinedButton(QStringLiteral("Cancelar"), card);
    cancel->setObjectName(QStringLiteral("abonoCancelar"));
    auto *abonar = UiKit::primaryButton(QStringLiteral("Abonar"), card);
    abonar->setObjectName(QStringLiteral("abonoAbonar"));
    for (QPushButton *b : {cancel, abonar})
        b->setMinimumHeight(42);
    card->addButtonRow({cancel, abonar}, DialogCard::Buttons::fill);

    // The amount is kept beside the dialog: close() carries only an int.
    auto amount = std::make_shared<double>(0.0);
    const auto submit = [warn, card, field, amount] {
        // Text that cannot be read as an amount falls back to 0, so it gets the warning as well.
        const double typed = NumberText::readAmount(field->text(), 0.0);
        if (typed > 0) {
            *amount = typed;
            DialogHost::close(card, kAbonar);
        } else {
            warn(QStringLiteral("Por favor ingrese un monto válido mayor a 0."));
        }
    };
    card->closesWith(cancel, 0);
    QObject::connect(abonar, &QPushButton::clicked, card, submit);
    QObject::connect(field, &QLineEdit::returnPressed, card, submit);

    // The amount field has the focus; Enter in it registers the payment.
    auto showing = DialogHost::show(
        card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .confirm = abonar});
    const int result = co_await std::move(showing);
    if (result != kAbonar)
        co_return std::nullopt;
    co_return *amount;
}
