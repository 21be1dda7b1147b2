/*
 * Builds the dark debt-history card for one customer: a pending/settled summary, then one
 * collapsible card per pending sale, then an optional payment button. Each sale card's header is a
 * button that toggles its details; the first toggle starts showSaleLines, which reads the whole
 * sale from the database and inserts its lines into the details while the user keeps browsing.
 * "Saldar esta" forwards the sale and the dialog to the caller's settle callback, which decides
 * when to close it. The coroutine ends when DialogHost reports the dialog's result, and only the
 * payment button's result maps to true.
 */
#include "screens/credit/dialogs/debt_history_dialog.h"

#include "core/errors.h"
#include "core/log.h"
#include "models/sale_line.h"
#include "services/database_service.h"
#include "theme/app_theme.h"
#include "utils/display_text.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;
using DisplayText::money;
using UiKit::label;
using UiKit::named;

namespace {
// Result code given to the payment button through closesWith; the close button's result is 0, so
// any other outcome compares unequal.
constexpr int kAbonar = 1;

// The page reads its credit sales without their lines. Adds the lines of the sale `id`, read whole,
// to its history card's `details` (under their rule); a line without a number where one belongs
// shows 0 there. A failed read is logged and shows no line.
QCoro::Task<void> showSaleLines(DatabaseService *db, QPointer<QWidget> details, QString id)
{
    // Stays empty when the database finds no sale with that id; that case also adds nothing.
    std::optional<Venta> whole;
    try {
        auto reading = db->getVentaById(id);
        whole = co_await std::move(reading);
    } catch (...) {
        Log::line(QStringLiteral("Error al leer los artículos de la venta: ") + errorText(std::current_exception()));
        co_return;
    }
    // The dialog may have closed while the read was pending; the QPointer is null then and nothing
    // is touched.
    if (!details || !whole)
        co_return;
    // The layout is the QVBoxLayout built for details in showDebtHistory, holding the rule at
    // index 0 and the settle button after it.
    auto *detailColumn = static_cast<QVBoxLayout *>(details->layout());
    const auto lines = readSaleLines(whole->itemsJson, SaleLine{});
    // Starting at 1 puts the lines below the rule and above "Saldar esta", in their stored order;
    // with two lines they land at 1 and 2 and the button moves to 3.
    int at = 1;
    // An unreadable items list comes back empty-handed and is treated as a sale with no lines.
    for (const ReadSaleLine &read : lines.value_or(std::vector<ReadSaleLine>{})) {
        auto *lineRow = new QHBoxLayout;
        auto *what = label(QString::number(read.line.cantidad) + QStringLiteral("x ") + read.line.nombre, 13, 400,
                           Colors::darkText, details);
        what->setObjectName(QStringLiteral("saleLine"));
        lineRow->addWidget(what, 1);
        // Shows the line's total, unit price times quantity: a price of 2.5 with quantity 3 shows
        // money(7.5).
        auto *amount =
            label(QStringLiteral("$") + money(read.line.precioDolar * static_cast<double>(read.line.cantidad)), 13, 600,
                  Colors::darkText, details);
        amount->setObjectName(QStringLiteral("saleLineAmount"));
        lineRow->addWidget(amount);
        detailColumn->insertLayout(at++, lineRow);
    }
}
} // namespace

// The result is whatever code the card closes with: kAbonar from the payment button, 0 from the
// header's close button, so only the payment button gives true.
QCoro::Task<bool> showDebtHistory(ClientDebtProfile profile, DatabaseService *db,
                                  std::function<void(Venta venta, QWidget *dialog)> settle)
{
    auto *card = new DialogCard(QStringLiteral("fiadosHistorialDialog"), {.tone = DialogCard::Tone::dark,
                                                                          .margins = {24, 20, 24, 20},
                                                                          .spacing = 14,
                                                                          .styleSheet = Sheets::fiadosHistoryDialog()});
    QVBoxLayout *column = card->column();
    auto *close = new QPushButton(card);
    close->setObjectName(QStringLiteral("historialClose"));
    close->setIcon(QIcon(UiKit::icon(Icons::close, Colors::hint, 22, card)));
    close->setIconSize(QSize(22, 22));
    close->setCursor(Qt::PointingHandCursor);
    card->addHeader({.title = named(label(profile.name, 20, 700, Colors::darkTextStrong, card), "historialName"),
                     .subtitle = named(label(QStringLiteral("Tel: ") + profile.phone, 13, 400, Colors::hint, card),
                                       "historialPhone"),
                     .close = close,
                     .closeResult = 0,
                     .closeAlignment = Qt::AlignTop});

    auto *scroll = new QScrollArea(card);
    scroll->setObjectName(QStringLiteral("historialScroll"));
    scroll->setWidgetResizable(true);
    // A fixed viewport; the content widget resizes to its width and never scrolls sideways, so
    // long lists scroll only vertically.
    scroll->setFixedSize(600, 500);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("historialContent"));
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 8, 0);
    body->setSpacing(10);

    auto *summary = new QFrame(content);
    summary->setObjectName(QStringLiteral("historialSummary"));
    auto *summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(18, 14, 18, 14);
    // Captures summary and summaryRow by reference; each figure is a caption over a large amount,
    // and stretch 1 makes the two figures share the row evenly.
    const auto figure = [&](const QString &caption, double amount, QRgb color, const char *name) {
        auto *box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(label(caption, 12, 600, Colors::hint, summary));
        box->addWidget(named(label(QStringLiteral("$") + money(amount), 22, 800, color, summary), name));
        summaryRow->addLayout(box, 1);
    };
    figure(QStringLiteral("Pendiente"), profile.pendingTotal, Colors::redAccent, "historialPending");
    figure(QStringLiteral("Saldado"), profile.settledTotal, Colors::successBright, "historialSettled");
    body->addWidget(summary);
    body->addSpacing(4);
    body->addWidget(label(QStringLiteral("Cuentas Pendientes"), 15, 700, Colors::darkTextStrong, content));

    // The heading stays even with no pending sale; this label takes the place of the sale cards.
    if (profile.pendingSales.empty()) {
        body->addWidget(named(label(QStringLiteral("Sin facturas pendientes 🎉"), 14, 500, Colors::darkText, content),
                              "historialNone"));
    }
    // The position i names each card and stands in for a missing invoice number.
    for (size_t i = 0; i < profile.pendingSales.size(); ++i) {
        const Venta &venta = profile.pendingSales[i];
        auto *saleCard = new QFrame(content);
        saleCard->setObjectName(QStringLiteral("venta_") + QString::number(i));
        saleCard->setProperty("ventaCard", true);
        auto *saleColumn = new QVBoxLayout(saleCard);
        saleColumn->setContentsMargins(4, 4, 4, 4);
        saleColumn->setSpacing(0);

        // Collapsed: the whole header is the toggle.
        auto *toggle = new QPushButton(saleCard);
        toggle->setObjectName(QStringLiteral("ventaHeader"));
        toggle->setProperty("ventaHeader", true);
        toggle->setCursor(Qt::PointingHandCursor);
        auto *head = new QGridLayout(toggle);
        head->setContentsMargins(12, 10, 12, 10);
        head->setVerticalSpacing(4);
        // A sale without an invoice number shows its list position: the third pending sale shows
        // "#2".
        const QString numero = venta.nroFactura ? QString::number(*venta.nroFactura) : QString::number(i);
        QLabel *parts[] = {
            named(label(QStringLiteral("Factura: #") + numero, 15, 700, Colors::darkTextStrong, toggle), "factura"),
            named(label(QStringLiteral("$") + money(venta.totalDolar), 15, 800, Colors::darkTextStrong, toggle),
                  "total"),
            named(label(formatFecha(venta.fechaVenta), 12, 400, Colors::hint, toggle), "fecha"),
            nullptr,
        };
        // Only a paid amount above the tolerance counts as a payment; a residue within it still
        // shows "Sin abonos".
        const double paid = ClientDebtProfile::paidDolar(venta);
        if (paid > ClientDebtProfile::kTolerance)
            parts[3] = label(QStringLiteral("Abonado: $") + money(paid) + QStringLiteral(" (Falta: $") +
                                 money(ClientDebtProfile::openBalance(venta)) + QStringLiteral(")"),
                             12, 600, Colors::amber, toggle);
        else
            parts[3] = label(QStringLiteral("Sin abonos"), 12, 600, Colors::redAccent, toggle);
        // Both branches above have filled parts[3], so the name can be set on either label.
        parts[3]->setObjectName(QStringLiteral("abonos"));
        // All four labels let clicks through so the whole header acts as the toggle button.
        for (QLabel *part : parts)
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        head->addWidget(parts[0], 0, 0);
        head->addWidget(parts[1], 0, 1, Qt::AlignRight);
        head->addWidget(parts[2], 1, 0);
        head->addWidget(parts[3], 1, 1, Qt::AlignRight);
        auto *chevron = UiKit::iconLabel(Icons::expandMore, 22, Colors::hint, toggle);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The chevron spans both rows in a third column; column 0 takes the spare width, pushing
        // the amounts and chevron to the right.
        head->addWidget(chevron, 0, 2, 2, 1, Qt::AlignVCenter);
        head->setColumnStretch(0, 1);
        // Keeps the header button at least as tall as its two rows of labels and chevron.
        toggle->setMinimumHeight(head->sizeHint().height());
        saleColumn->addWidget(toggle);

        // Expanded: the lines (read when first expanded) and the settle button.
        auto *details = new QWidget(saleCard);
        details->setObjectName(QStringLiteral("ventaDetails"));
        auto *detailColumn = new QVBoxLayout(details);
        detailColumn->setContentsMargins(12, 0, 12, 10);
        detailColumn->setSpacing(6);
        auto *rule = new QFrame(details);
        rule->setFixedHeight(1);
        rule->setStyleSheet(Sheets::fill(Colors::darkLine));
        detailColumn->addWidget(rule);
        auto *saldar = new QPushButton(QStringLiteral("Saldar esta"), details);
        saldar->setObjectName(QStringLiteral("saldarButton"));
        saldar->setCursor(Qt::PointingHandCursor);
        detailColumn->addWidget(saldar, 0, Qt::AlignRight);
        // Every sale card starts collapsed; its lines are not read until it is first expanded.
        details->hide();
        saleColumn->addWidget(details);
        // The connection's context is details, so the handler goes away with the details widget.
        QObject::connect(toggle, &QPushButton::clicked, details,
                         [details, chevron, db, id = venta.id, linesShown = false]() mutable {
                             // linesShown lives in this handler's own copy and flips once, so the
                             // lines are read on the first expansion only; later toggles just show
                             // or hide them. The read is not awaited, so the details open at once
                             // and the lines appear when it completes.
                             if (!linesShown) {
                                 linesShown = true;
                                 showSaleLines(db, details, id);
                             }
                             // The new state is the opposite of the current visibility, and the
                             // chevron is redrawn to match it.
                             const bool expand = !details->isVisible();
                             details->setVisible(expand);
                             chevron->setPixmap(UiKit::icon(expand ? Icons::expandLess : Icons::expandMore,
                                                            Colors::hint, 22, chevron));
                         });
        // The sale is captured by value, so settle gets this card's own copy together with the
        // dialog; the dialog stays open until settle closes it.
        QObject::connect(saldar, &QPushButton::clicked, card, [settle, card, venta] { settle(venta, card); });
        body->addWidget(saleCard);
    }
    body->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll);

    // The dialog opens on its confirming button, when it has one: Enter records a payment.
    QPushButton *abonar = nullptr;
    // Without a debt there is no payment button, so confirm below is null.
    if (profile.withDebt()) {
        abonar = new QPushButton(QStringLiteral("Registrar Abono / Pago"), card);
        abonar->setObjectName(QStringLiteral("historialAbonar"));
        abonar->setCursor(Qt::PointingHandCursor);
        // Clicking the button closes the card with kAbonar, which becomes the true result.
        card->closesWith(abonar, kAbonar);
        column->addWidget(abonar, 0, Qt::AlignRight);
    }

    // Escape and a tap outside dismiss the dialog; Enter confirms through abonar when it exists.
    auto showing = DialogHost::show(
        card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true, .confirm = abonar});
    const int result = co_await std::move(showing);
    co_return result == kAbonar;
}
