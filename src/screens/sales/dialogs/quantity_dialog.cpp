/*
 * Reads and asks for a cart line's quantity. parseCantidad() checks the text character by
 * character before it converts it. askQuantity() builds a card in which both Enter in the field
 * and "Aceptar" close with the parsed number, and text that is refused closes with 0. When the
 * awaited show finishes, any result below 1 becomes no quantity.
 */
#include "screens/sales/dialogs/quantity_dialog.h"

#include "theme/app_theme.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

std::optional<int64_t> parseCantidad(const QString &text)
{
    const QString t = text.trimmed();
    int digitsFrom = 0;
    // Skips one leading sign before the digit check, and toLongLong applies it later. So "-3"
    // passes the check and is then refused by the range test.
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')))
        digitsFrom = 1;
    // Empty text, or a sign with nothing after it, has no digits to read.
    if (t.size() <= digitsFrom)
        return std::nullopt;
    // Every remaining character must be an ASCII digit, so text such as "1.5", "1e3" or "1 2" is
    // refused before any conversion.
    for (int i = digitsFrom; i < t.size(); ++i)
        if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok, 10);
    // Refuses zero, negatives, values above kMaxCantidad, and digits too long for qlonglong (ok
    // comes back false). For example, " 12 " gives 12, while "+0" and "1000000" give none.
    if (!ok || n < 1 || n > kMaxCantidad)
        return std::nullopt;
    return n;
}

QCoro::Task<std::optional<int64_t>> askQuantity(CartItem line)
{
    auto *card = new DialogCard(QStringLiteral("quantityDialog"), DialogCard::Frame{.width = 360});
    QVBoxLayout *column = card->column();
    card->addHeader({.icon = UiKit::iconLabel(Icons::edit, 24, Colors::primary, card),
                     .title = label(QStringLiteral("Modificar Cantidad"), 19, 700, Colors::heading, card)});
    auto *name = label(line.producto.nombre, 14, 500, Colors::body, card);
    name->setObjectName(QStringLiteral("quantityProduct"));
    name->setWordWrap(true);
    column->addWidget(name);
    auto *field = new QLineEdit(QString::number(line.cantidad), card);
    field->setObjectName(QStringLiteral("quantityField"));
    field->setPlaceholderText(QStringLiteral("Ej. 5"));
    field->setAlignment(Qt::AlignCenter);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setMinimumHeight(56);
    field->setStyleSheet(AppTheme::Sheets::quantityField());
    field->selectAll();
    column->addWidget(field);
    auto *cancel = UiKit::outlinedButton(QStringLiteral("Cancelar"), card);
    cancel->setObjectName(QStringLiteral("quantityCancel"));
    auto *accept = UiKit::primaryButton(QStringLiteral("Aceptar"), card);
    accept->setObjectName(QStringLiteral("quantityAccept"));
    card->addButtonRow({cancel, accept}, DialogCard::Buttons::fill);
    // The dialog's result: the quantity, or 0 for none.
    const auto submit = [card, field] {
        // The value fits in an int because parseCantidad caps it at kMaxCantidad. Refused text
        // closes with 0, which is the same result "Cancelar" gives.
        DialogHost::close(card, static_cast<int>(parseCantidad(field->text()).value_or(0)));
    };
    QObject::connect(accept, &QPushButton::clicked, card, submit);
    QObject::connect(field, &QLineEdit::returnPressed, card, submit);
    card->closesWith(cancel, 0);

    // The field has the focus at once, with its text selected; Enter in it accepts.
    auto showing = DialogHost::show(
        card, DialogHost::Options{
                  .dismissOnTapOutside = true, .escapeCloses = true, .initialFocus = field, .confirm = accept});
    const int cantidad = co_await std::move(showing);
    // Any answer below 1, including the 0 from "Cancelar" or from refused text, becomes none.
    if (cantidad < 1)
        co_return std::nullopt;
    co_return cantidad;
}
