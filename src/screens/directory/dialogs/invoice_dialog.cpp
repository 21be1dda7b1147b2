/*
 * Shows one stored sale in a modal card. The card holds a header with the number, the date and a
 * close button, a summary of the rate, the payment method and the totals, a scrolling list of the
 * sale's lines, and a reprint button. Bolivar amounts are computed here by multiplying dollar
 * amounts by the rate stored on the sale. The coroutine completes when the dialog closes; before
 * that, reprintSale may run any number of times, each time with the sale captured at construction.
 */
#include "screens/directory/dialogs/invoice_dialog.h"

#include "screens/directory/client_history.h"
#include "screens/directory/detail_card.h"
#include "theme/app_theme.h"
#include "utils/currency_formatter.h"
#include "utils/number_text.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;
using UiKit::label;

namespace {
// One row of the invoice summary: the label at the left, the value at the right.
QWidget *_buildDetailRow(const QString &caption, const QString &value, const char *valueName, QWidget *parent,
                         bool isBold = false)
{
    // The caption gets stretch 1 so the value sits flush right; isBold switches the value to the
    // larger, heavier, primary-colored style used for the total.
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(label(caption, 14, 500, Colors::body, row), 1);
    QLabel *v = label(value, isBold ? 17 : 14, isBold ? 800 : 600, isBold ? Colors::primary : Colors::heading, row);
    // valueName is a plain C string read as Latin-1, so the ASCII literal names passed here become
    // the object names unchanged.
    v->setObjectName(QLatin1String(valueName));
    layout->addWidget(v);
    return row;
}
} // namespace

QCoro::Task<void> showInvoiceDetails(Venta venta, std::function<void(const Venta &venta)> reprintSale)
{
    const std::vector<ClientHistory::DetailLine> lines = ClientHistory::detailLines(venta);
    // Total in bolivars from the stored dollar total and the stored rate; for example, 12.5 USD at
    // a rate of 40 gives 500.
    const double totalBs = venta.totalDolar * venta.tasaBcvUsada;

    auto *card =
        new DialogCard(QStringLiteral("invoiceDialog"), {.margins = {24, 20, 24, 20}, .spacing = 12, .width = 500});
    QVBoxLayout *column = card->column();
    QLabel *title =
        label(QStringLiteral("Factura N° ") + ClientHistory::numberText(venta), 20, 800, Colors::heading, card);
    title->setObjectName(QStringLiteral("invoiceTitle"));
    QLabel *date =
        label(QStringLiteral("Fecha: ") + ClientHistory::dateTimeText(venta), 13, 400, Colors::caption, card);
    date->setObjectName(QStringLiteral("invoiceDate"));
    QPushButton *close = DirectoryUi::roundIconButton(Icons::close, Colors::caption, QStringLiteral("Cerrar"),
                                                      QStringLiteral("invoiceClose"), card);
    // The header close button ends the dialog with result 0; the result is never read, because the
    // coroutine only waits for the close.
    card->addHeader(
        {.title = title, .subtitle = date, .close = close, .closeResult = 0, .closeAlignment = Qt::AlignTop});

    auto *summary = new QFrame(card);
    summary->setObjectName(QStringLiteral("invoiceSummary"));
    summary->setStyleSheet(Sheets::frame(summary->objectName(), Colors::scaffold, Colors::border, 12));
    auto *summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(16, 12, 16, 12);
    summaryColumn->addWidget(_buildDetailRow(QStringLiteral("Tasa BCV Usada:"),
                                             QStringLiteral("Bs. ") + CurrencyFormatter::toTasa(venta.tasaBcvUsada),
                                             "invoiceTasa", summary));
    summaryColumn->addWidget(_buildDetailRow(QStringLiteral("Método de pago:"), ClientHistory::paymentMethod(venta),
                                             "invoiceMetodo", summary));
    summaryColumn->addWidget(_buildDetailRow(QStringLiteral("Monto en USD:"), ClientHistory::usdText(venta.totalDolar),
                                             "invoiceUsd", summary));
    summaryColumn->addWidget(_buildDetailRow(QStringLiteral("Total cobrado:"), CurrencyFormatter::toBs(totalBs),
                                             "invoiceTotal", summary, true));
    column->addWidget(summary);

    column->addWidget(label(QStringLiteral("Productos Comprados"), 15, 700, Colors::heading, card));
    auto *linesBox = new QScrollArea(card);
    linesBox->setObjectName(QStringLiteral("invoiceLines"));
    linesBox->setWidgetResizable(true);
    // Capped at 200 px, so a sale with many lines scrolls inside the box instead of growing the
    // dialog.
    linesBox->setMaximumHeight(200);
    linesBox->setStyleSheet(Sheets::frame(linesBox->objectName(), Colors::surface, Colors::border, 12) +
                            Sheets::historyScroll());
    auto *linesContent = new QWidget(linesBox);
    auto *linesColumn = new QVBoxLayout(linesContent);
    linesColumn->setContentsMargins(14, 8, 14, 8);
    linesColumn->setSpacing(8);
    // An empty sale gets a placeholder text; the loop below then adds nothing, and the stretch
    // still follows.
    if (lines.empty()) {
        QLabel *none = label(QStringLiteral("No hay detalles de productos para esta factura."), 13, 400,
                             Colors::caption, linesContent);
        none->setObjectName(QStringLiteral("invoiceNoLines"));
        linesColumn->addWidget(none);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const ClientHistory::DetailLine &line = lines[i];
        // Dividers go only between rows, so n lines get n - 1 dividers.
        if (i > 0)
            linesColumn->addWidget(UiKit::divider(linesContent));
        // Line subtotal in dollars: 3 units at 2.50 give 7.50. The bolivar figure below is that
        // amount times the sale's rate, so 7.50 at a rate of 40 shows 300 bolivars.
        const double subtotal = line.precioDolar * static_cast<double>(line.cantidad);
        auto *lineRow = new QWidget(linesContent);
        // The row index goes into the object name, so rows are told apart by name: invoiceLine_0,
        // invoiceLine_1, and so on.
        lineRow->setObjectName(QStringLiteral("invoiceLine_%1").arg(i));
        auto *grid = new QHBoxLayout(lineRow);
        grid->setContentsMargins(0, 0, 0, 0);
        auto *leftColumn = new QVBoxLayout;
        QLabel *name = label(line.nombre, 14, 600, Colors::heading, lineRow);
        name->setObjectName(QStringLiteral("lineName"));
        name->setWordWrap(true);
        leftColumn->addWidget(name);
        QLabel *qty =
            label(QString::number(line.cantidad) + QStringLiteral(" x ") + ClientHistory::usdText(line.precioDolar), 12,
                  400, Colors::caption, lineRow);
        qty->setObjectName(QStringLiteral("lineQty"));
        leftColumn->addWidget(qty);
        grid->addLayout(leftColumn, 1);
        auto *rightColumn = new QVBoxLayout;
        QLabel *bs = label(QStringLiteral("Bs. ") + NumberText::fixed(venta.tasaBcvUsada * subtotal, 2), 14, 700,
                           Colors::heading, lineRow);
        bs->setObjectName(QStringLiteral("lineBs"));
        bs->setAlignment(Qt::AlignRight);
        rightColumn->addWidget(bs);
        QLabel *lineUsd = label(ClientHistory::usdText(subtotal), 12, 400, Colors::caption, lineRow);
        lineUsd->setObjectName(QStringLiteral("lineUsd"));
        lineUsd->setAlignment(Qt::AlignRight);
        rightColumn->addWidget(lineUsd);
        grid->addLayout(rightColumn);
        linesColumn->addWidget(lineRow);
    }
    // The trailing stretch pushes a short list to the top of the scroll area instead of spreading
    // its rows out.
    linesColumn->addStretch();
    linesBox->setWidget(linesContent);
    column->addWidget(linesBox);

    QPushButton *reprint = UiKit::iconButton(QStringLiteral("Reimprimir Factura"), Icons::print, Colors::onPrimary,
                                             QStringLiteral("invoiceReprint"), card);
    reprint->setStyleSheet(Sheets::primaryButton());
    reprint->setMinimumHeight(44);
    column->addWidget(reprint);

    // The lambda holds its own copies of the sale and the callback, so they stay valid as long as
    // the card. With the card as context, the connection ends when the card is destroyed. A click
    // does not close the dialog.
    QObject::connect(reprint, &QPushButton::clicked, card, [reprintSale, venta] { reprintSale(venta); });
    // The awaited close result is discarded; the task only resumes once the card has closed.
    auto showing = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true});
    co_await std::move(showing);
}
