/*
 * Builds and shows the receipt detail dialog for one sale. The dialog has a header with a close
 * button, then caption-and-value rows for the id, date and time, rate and cloud state. Below those
 * come a framed box with the payments and change, and the totals in dollars and bolívares. Every
 * row except the dollar total comes from one local helper. The coroutine finishes when the dialog
 * host's show task finishes.
 */
#include "screens/home/dialogs/sale_detail_dialog.h"

#include "screens/home/home_figures.h"
#include "theme/app_theme.h"
#include "utils/display_text.h"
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
using DisplayText::twoDigits;
using HomeFigures::fixed;
using UiKit::label;

namespace {
// One caption-and-value line. The caption takes all the stretch, so the value sits against the
// right edge. A bold row raises both weights, to 700 and 800 instead of 500 and 600. The value
// carries the object name "modalValue".
QWidget *buildModalRow(const QString &text, const QString &value, bool isBold, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    line->addWidget(label(text, 13, isBold ? 700 : 500, Colors::caption, row), 1);
    auto *shown = label(value, 13, isBold ? 800 : 600, Colors::heading, row);
    shown->setObjectName(QStringLiteral("modalValue"));
    shown->setAlignment(Qt::AlignRight);
    line->addWidget(shown);
    return row;
}
} // namespace

QCoro::Task<void> showSaleDetail(Venta venta)
{
    auto *card = new DialogCard(
        QStringLiteral("saleDetailDialog"),
        {.margins = {24, 20, 24, 22}, .spacing = 8, .width = 400, .styleSheet = AppTheme::Sheets::dashboardPage()});
    QVBoxLayout *column = card->column();
    // The close button gives result 0. No other result is set here, and the function ignores the
    // result.
    card->addHeader(
        {.title = label(QStringLiteral("Detalle de Recibo"), 19, 800, Colors::heading, card),
         .close = UiKit::iconButton(QString(), Icons::close, Colors::caption, QStringLiteral("saleDetailClose"), card),
         .closeResult = 0});
    column->addWidget(UiKit::divider(card));

    // The sale's instant is shown as local wall-clock time, so the date, hour and minute match
    // this machine's zone.
    const DateTime when = venta.fechaVenta.toLocal();
    // Only the first 12 characters of the id are shown, always followed by "...", even when the id
    // is shorter.
    const QString idText = venta.id.left(12) + QStringLiteral("...");
    // The hour and the minute each go through twoDigits and are joined by ':'.
    const QString dateText = DisplayText::dayText(when) + QStringLiteral(" a las ") + twoDigits(when.hour()) + u':' +
                             twoDigits(when.minute());
    column->addWidget(buildModalRow(QStringLiteral("ID Transacción:"), idText, false, card));
    column->addWidget(buildModalRow(QStringLiteral("Fecha y Hora:"), dateText, false, card));
    column->addWidget(buildModalRow(QStringLiteral("Tasa Usada:"),
                                    fixed(venta.tasaBcvUsada, 2) + QStringLiteral(" Bs/$"), false, card));
    column->addWidget(buildModalRow(
        QStringLiteral("Estado Nube:"),
        venta.sincronizado ? QStringLiteral("Sincronizado") : QStringLiteral("Pendiente local"), false, card));

    // Without WA_StyledBackground a stylesheet background would not be painted on this frame.
    auto *box = new QFrame(card);
    box->setObjectName(QStringLiteral("modalTotals"));
    box->setAttribute(Qt::WA_StyledBackground);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 10, 14, 10);
    boxColumn->setSpacing(2);
    boxColumn->addWidget(buildModalRow(QStringLiteral("Pago Efectivo ($):"),
                                       QStringLiteral("$") + fixed(venta.pagoEfectivoDolar, 2), true, box));
    boxColumn->addWidget(buildModalRow(QStringLiteral("Pago Pago Móvil (Bs):"),
                                       fixed(venta.pagoMobileBs, 2) + QStringLiteral(" Bs"), true, box));
    boxColumn->addWidget(
        buildModalRow(QStringLiteral("Vuelto (Bs):"), fixed(venta.vueltoBs, 2) + QStringLiteral(" Bs"), true, box));
    column->addWidget(box);

    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(label(QStringLiteral("TOTAL USD:"), 14, 800, Colors::heading, card), 1);
    auto *total = label(QStringLiteral("$") + fixed(venta.totalDolar, 2), 24, 800, Colors::primary, card);
    total->setObjectName(QStringLiteral("modalTotalUsd"));
    totalRow->addWidget(total);
    column->addLayout(totalRow);
    // The bolívar reference multiplies the dollar total by the rate stored on the sale, not
    // today's rate. Each factor goes through amount first, so a non-finite field counts as 0. For
    // example, $12.50 at 36.40 gives "455.00 Bs".
    column->addWidget(
        buildModalRow(QStringLiteral("TOTAL BS (Ref):"),
                      fixed(HomeFigures::amount(venta.totalDolar) * HomeFigures::amount(venta.tasaBcvUsada), 2) +
                          QStringLiteral(" Bs"),
                      false, card));
    // Both options are on, so the dialog also closes on Escape or a click outside the card.
    auto showing = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true});
    co_await std::move(showing);
}
