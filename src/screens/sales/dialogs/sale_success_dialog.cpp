/*
 * Shows the receipt of a processed sale and reports whether the user asked to print it. A local
 * helper builds each centered, named label and appends it to the card's column. The bolívar total
 * and the dollar reference for the change are both computed from the sale's rate. The two buttons
 * close the card with 0 or with kPrint, and the awaited result is compared against kPrint.
 */
#include "screens/sales/dialogs/sale_success_dialog.h"

#include "screens/sales/sales_cart.h"
#include "theme/app_theme.h"
#include "utils/display_text.h"
#include "utils/identifiers.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::label;

namespace {
// The result that "Imprimir" closes with. "Nueva Venta" closes with 0.
constexpr int kPrint = 1;
} // namespace

QCoro::Task<bool> showSaleSuccess(Venta venta, int64_t nroFactura)
{
    auto *card = new DialogCard(QStringLiteral("ventaSuccessDialog"),
                                DialogCard::Frame{.margins = {24, 24, 24, 20}, .spacing = 10, .width = 420});
    QVBoxLayout *column = card->column();
    auto *icon = UiKit::iconLabel(Icons::checkCircle, 56, Colors::success, card);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    // Captures card and column by reference. Each call appends one label in the order of the
    // calls, so the order of the calls below is the order shown on screen.
    auto centered = [&](const QString &text, int size, int weight, QRgb color, const char *name) {
        QLabel *l = label(text, size, weight, color, card);
        l->setAlignment(Qt::AlignCenter);
        l->setObjectName(QLatin1String(name));
        column->addWidget(l);
        return l;
    };
    centered(QStringLiteral("¡Venta Procesada!"), 22, 800, Colors::heading, "successTitle");
    centered(QStringLiteral("FACTURA: ") + Identifiers::invoiceNumberText(nroFactura), 15, 700, Colors::primaryDeep,
             "successFactura");
    // Shows only the first eight characters of the sale's id, in upper case.
    centered(QStringLiteral("ID: ") + venta.id.left(8).toUpper(), 12, 500, Colors::caption, "successId");
    column->addWidget(UiKit::divider(card));
    centered(QStringLiteral("Total Cobrado:"), 13, 600, Colors::caption, "successTotalCaption");
    centered(QStringLiteral("$") + DisplayText::money(venta.totalDolar) + QStringLiteral(" USD"), 20, 800,
             Colors::heading, "successTotalUsd");
    centered(QStringLiteral("Bs. ") + DisplayText::money(venta.totalDolar * venta.tasaBcvUsada), 14, 600, Colors::body,
             "successTotalBs");
    // Lists only payments above zero, one per line. If neither payment applies, the "Pagado con:"
    // caption is followed by an empty label.
    QStringList paid;
    if (venta.pagoEfectivoDolar > 0)
        paid << QStringLiteral("Efectivo: $") + DisplayText::money(venta.pagoEfectivoDolar) + QStringLiteral(" USD");
    if (venta.pagoMobileBs > 0)
        paid << QStringLiteral("Pago Móvil: Bs. ") + DisplayText::money(venta.pagoMobileBs);
    centered(QStringLiteral("Pagado con:"), 13, 600, Colors::caption, "successPaidCaption");
    centered(paid.join(QLatin1Char('\n')), 13, 500, Colors::body, "successPaid");
    centered(QStringLiteral("Vuelto a Entregar:"), 13, 600, Colors::caption, "successChangeCaption");
    centered(QStringLiteral("Bs. ") + DisplayText::money(venta.vueltoBs), 18, 800, Colors::success, "successChange");
    // The change is stored in bolívares, and dividing by the rate used gives its dollar reference.
    // For example, 200 Bs. at a rate of 40 gives 5.00. The reference line is added only above
    // SalesCart::kTolerance, so a zero or tiny change gets none.
    const double vueltoUsd = venta.vueltoBs / venta.tasaBcvUsada;
    if (vueltoUsd > SalesCart::kTolerance)
        centered(QStringLiteral("Ref: $") + DisplayText::money(vueltoUsd) + QStringLiteral(" USD"), 12, 500,
                 Colors::caption, "successChangeUsd");

    auto *print = UiKit::outlinedButton(QStringLiteral("Imprimir"), card);
    print->setObjectName(QStringLiteral("successPrint"));
    auto *next = UiKit::primaryButton(QStringLiteral("Nueva Venta ↵"), card);
    next->setObjectName(QStringLiteral("successNext"));
    card->addButtonRow({print, next}, DialogCard::Buttons::fill);

    // Both buttons close the card, but only "Imprimir" gives a result equal to kPrint, which the
    // return turns into true.
    card->closesWith(next, 0);
    card->closesWith(print, kPrint);
    // "Nueva Venta" holds the focus, so that Enter closes the dialog.
    auto showing = DialogHost::show(
        card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true, .initialFocus = next});
    const int answer = co_await std::move(showing);
    co_return answer == kPrint;
}
