/*
 * Shows a dark session card with fixed texts: a user avatar with name and role, a separator line,
 * and three detail rows. A local helper builds each row as a horizontal layout, and its status
 * flag adds a green dot and colors the value green. The header's close button, "Entendido", Escape
 * and a tap outside all close the card. The coroutine only waits for it to close and ignores the
 * result.
 */
#include "screens/sales/dialogs/session_info_dialog.h"

#include "theme/app_theme.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

namespace {
// One row of the session information: icon, muted label, space, bold value (green after a dot
// with `isStatus`).
QWidget *modalDetailRow(char16_t icon, const QString &caption, const QString &value, bool isStatus = false)
{
    // The row is created without a parent, and adding it to the card's column gives it one.
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    line->addWidget(UiKit::iconLabel(icon, 18, Colors::hint, row));
    line->addWidget(label(caption, 13, 500, Colors::hint, row));
    // The stretch pushes the optional dot and the value against the right edge.
    line->addStretch(1);
    if (isStatus) {
        auto *dot = new QFrame(row);
        dot->setFixedSize(8, 8);
        // An 8-by-8 frame filled with radius 4, half its side, draws as a round dot.
        dot->setStyleSheet(AppTheme::Sheets::fill(Colors::sessionOnline, 4));
        line->addWidget(dot);
    }
    QLabel *text = label(value, 13, 700, isStatus ? Colors::sessionOnline : Colors::onPrimary, row);
    text->setObjectName(QStringLiteral("detailValue"));
    line->addWidget(text);
    return row;
}

} // namespace

QCoro::Task<void> showSessionInfo()
{
    auto *card = new DialogCard(QStringLiteral("sessionInfoDialog"),
                                DialogCard::Frame{.tone = DialogCard::Tone::dark, .width = 400});
    QVBoxLayout *column = card->column();
    // A closeResult of 0 makes the header's close button end the card the same way "Entendido"
    // does.
    card->addHeader(
        {.icon = UiKit::iconLabel(Icons::badge, 22, Colors::blueSky, card),
         .title = label(QStringLiteral("Información de Sesión"), 17, 700, Colors::onPrimary, card),
         .close = UiKit::iconButton(QString(), Icons::close, Colors::hint, QStringLiteral("sessionClose"), card),
         .closeResult = 0});
    auto *user = new QHBoxLayout;
    user->setSpacing(12);
    // A fixed 48-pixel label filled with radius 24, half its side, draws as a circle with the
    // initials centered in it.
    auto *avatar = label(QStringLiteral("AD"), 16, 700, Colors::onPrimary, card);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(48, 48);
    avatar->setStyleSheet(AppTheme::Sheets::fill(Colors::primary, 24));
    user->addWidget(avatar);
    auto *who = new QVBoxLayout;
    who->setSpacing(2);
    who->addWidget(label(QStringLiteral("Administrador"), 16, 700, Colors::onPrimary, card));
    who->addWidget(label(QStringLiteral("Rol: Administrador de Bodega"), 12, 500, Colors::hint, card));
    user->addLayout(who, 1);
    // The nested layouts are created without a parent and are owned through the column they are
    // added to.
    column->addLayout(user);
    auto *rule = new QFrame(card);
    rule->setFixedHeight(1);
    rule->setStyleSheet(AppTheme::Sheets::fill(Colors::darkLine, 0));
    column->addWidget(rule);
    column->addWidget(modalDetailRow(Icons::store, QStringLiteral("Sucursal"), QStringLiteral("Bodega Principal")));
    column->addWidget(modalDetailRow(Icons::pointOfSale, QStringLiteral("Caja Activa"), QStringLiteral("Caja 01")));
    column->addWidget(
        modalDetailRow(Icons::wifi, QStringLiteral("Conectividad"), QStringLiteral("En Línea / Sincronizado"), true));
    auto *ok = UiKit::primaryButton(QStringLiteral("Entendido"), card);
    ok->setObjectName(QStringLiteral("sessionOk"));
    card->closesWith(ok, 0);
    column->addWidget(ok);
    auto showing =
        DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .confirm = ok});
    // The result is discarded because every way of closing means the same thing here.
    co_await std::move(showing);
}
