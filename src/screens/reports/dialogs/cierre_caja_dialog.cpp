/*
 * Shows the daily cash-closing dialog and hands a confirmed closing to the caller's store.
 * showCierreCaja builds a card with a read-only summary of the expected figures, two count fields
 * whose differences refresh as they are typed, and a remarks box, then waits on DialogHost until
 * the card closes. Confirming disables the button and starts storeConfirmed, which awaits the
 * store. A shared open flag, cleared by Cancel and when the wait ends, lets the store close the
 * card only while it is still shown. The button is enabled again only when the store answers that
 * nothing was stored.
 */
#include "screens/reports/dialogs/cierre_caja_dialog.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/reports/report_parts.h"
#include "theme/app_theme.h"
#include "utils/display_text.h"
#include "utils/identifiers.h"
#include "utils/number_text.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using DisplayText::dayText;
using DisplayText::money;
using ReportParts::showDifference;
using UiKit::label;

namespace {
// The result the card closes with after a stored closing; Cancel closes with 0.
constexpr int kStored = 1;

// Hands a confirmed closing to `store`; the button comes back on only when nothing was stored.
QCoro::Task<void> storeConfirmed(CierreStore store, std::shared_ptr<bool> open, QPointer<QWidget> card,
                                 QPointer<QPushButton> confirm, CierreCaja cierre)
{
    // Given to the store so that the store decides when to close. Once the dialog has been
    // cancelled or closed, or the card deleted (the QPointer is then null), it does nothing and
    // answers false.
    const auto closeIfOpen = [open, card] {
        if (!*open || !card)
            return false;
        DialogHost::close(card, kStored);
        return true;
    };
    // The initial true is what keeps the button off when the store throws before answering.
    bool stored = true;
    try {
        auto storing = store(std::move(cierre), closeIfOpen);
        stored = co_await std::move(storing);
    } catch (...) {
        // The closing may be stored: the button stays off.
        Log::line(QStringLiteral("Error al guardar el cierre: ") + errorText(std::current_exception()));
    }
    // confirm is a QPointer, so a button deleted along with the card during the await is not
    // touched.
    if (!stored && confirm)
        confirm->setEnabled(true);
}
} // namespace

QCoro::Task<void> showCierreCaja(QDate today, CierreExpected expected, CierreStore store)
{
    auto *card = new DialogCard(
        QStringLiteral("cierreCajaDialog"),
        {.margins = {24, 22, 24, 18}, .spacing = 12, .width = 520, .styleSheet = AppTheme::Sheets::reportsDialog()});
    QVBoxLayout *outer = card->column();
    card->addHeader({.icon = UiKit::iconLabel(Icons::pointOfSale, 26, Colors::primary, card),
                     .title = label(QStringLiteral("Cierre de Caja Diario"), 20, 800, Colors::heading, card)});

    auto *scroll = new QScrollArea(card);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("cierreDialogContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(10);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    column->addWidget(label(QStringLiteral("Resumen de hoy (") + dayText(today) + QStringLiteral("):"), 14, 700,
                            Colors::bodyStrong, content));
    auto *summary = new QFrame(content);
    summary->setObjectName(QStringLiteral("cierreSummary"));
    auto *summaryRows = new QVBoxLayout(summary);
    summaryRows->setContentsMargins(14, 10, 14, 10);
    summaryRows->setSpacing(2);
    // The caption takes the row's stretch, which pushes the bold value to the right end. The
    // object name lets the value be found by name.
    const auto info = [&](const QString &text, const QString &value, const char *name) {
        auto *row = new QHBoxLayout;
        row->addWidget(label(text, 13, 500, Colors::caption, summary), 1);
        auto *shown = label(value, 13, 800, Colors::heading, summary);
        shown->setObjectName(QLatin1String(name));
        row->addWidget(shown);
        summaryRows->addLayout(row);
    };
    info(QStringLiteral("Total Facturado (Ventas):"), QStringLiteral("$") + money(expected.totalVendidoUsd),
         "cierreTotal");
    info(QStringLiteral("Rango Facturas:"),
         QStringLiteral("N° ") + Identifiers::invoiceNumberText(expected.facturaInicial) + QStringLiteral(" - N° ") +
             Identifiers::invoiceNumberText(expected.facturaFinal),
         "cierreRango");
    summaryRows->addWidget(UiKit::divider(summary));
    info(QStringLiteral("Efectivo USD Esperado:"), QStringLiteral("$") + money(expected.esperadoEfectivoUsd),
         "cierreEsperadoEfectivo");
    info(QStringLiteral("Vuelto Bs Entregado:"), QStringLiteral("Bs. ") + money(expected.totalVueltoBs),
         "cierreVueltoBs");
    info(QStringLiteral("Pago Móvil Bs Esperado:"), QStringLiteral("Bs. ") + money(expected.esperadoPagoMovilBs),
         "cierreEsperadoPagoMovil");
    column->addWidget(summary);

    column->addWidget(label(QStringLiteral("Conteo Físico Real:"), 14, 700, Colors::bodyStrong, content));
    // Builds one count line: the prefixed entry field with its caption on the left (stretch 3),
    // and the difference caption and value on the right (stretch 2). The value label is written
    // through diff so the update lambda can refresh it.
    const auto countRow = [&](const QString &caption, const QString &prefix, const char *fieldName,
                              const QString &diffCaption, const char *diffName, QLabel **diff) {
        auto *row = new QHBoxLayout;
        auto *field = new QLineEdit(QStringLiteral("0.00"), content);
        field->setObjectName(QLatin1String(fieldName));
        field->setStyleSheet(AppTheme::Sheets::inputField());
        field->setMinimumHeight(44);
        // Asks input methods for a numeric keyboard; the text itself is not validated, and it is
        // parsed by NumberText::read.
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setTextMargins(6, 0, 0, 0);
        auto *prefixed = new QWidget(content);
        auto *line = new QHBoxLayout(prefixed);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(label(prefix, 14, 700, Colors::body, prefixed));
        line->addWidget(field, 1);
        row->addWidget(UiKit::labelled(caption, prefixed, content), 3);
        auto *diffBox = new QVBoxLayout;
        diffBox->addWidget(label(diffCaption, 11, 600, Colors::caption, content));
        *diff = label(QString(), 15, 800, Colors::success, content);
        (*diff)->setObjectName(QLatin1String(diffName));
        diffBox->addWidget(*diff);
        row->addSpacing(12);
        row->addLayout(diffBox, 2);
        column->addLayout(row);
        return field;
    };
    QLabel *diffUsd = nullptr;
    QLabel *diffBanco = nullptr;
    QLineEdit *efectivo = countRow(QStringLiteral("Efectivo USD Físico"), QStringLiteral("$ "), "cierreEfectivo",
                                   QStringLiteral("Diferencia USD"), "diferenciaUsd", &diffUsd);
    QLineEdit *pagoMovil = countRow(QStringLiteral("Pago Móvil Bs Real"), QStringLiteral("Bs. "), "cierrePagoMovil",
                                    QStringLiteral("Diferencia Banco"), "diferenciaBanco", &diffBanco);
    auto *remarks = new QPlainTextEdit(content);
    remarks->setObjectName(QStringLiteral("cierreObservaciones"));
    remarks->setStyleSheet(AppTheme::Sheets::textArea());
    remarks->setFixedHeight(64);
    column->addWidget(UiKit::labelled(QStringLiteral("Observaciones / Novedades del Arqueo"), remarks, content));

    // Captures by value, so the widget pointers and expected stay usable after this function's
    // locals are gone, for as long as the card, the connections' context, lives.
    const auto update = [=] {
        showDifference(diffUsd, CashDifference::of(NumberText::read(efectivo->text()), expected.esperadoEfectivoUsd),
                       QStringLiteral("$"));
        showDifference(diffBanco, CashDifference::of(NumberText::read(pagoMovil->text()), expected.esperadoPagoMovilBs),
                       QStringLiteral("Bs. "));
    };
    // Run once so both difference labels show a figure for the "0.00" starting text before
    // anything is typed.
    update();
    QObject::connect(efectivo, &QLineEdit::textChanged, card, update);
    QObject::connect(pagoMovil, &QLineEdit::textChanged, card, update);

    auto *cancel = UiKit::textButton(QStringLiteral("Cancelar"), Colors::body, 10, 16, Colors::muted, card);
    cancel->setObjectName(QStringLiteral("cierreCancelar"));
    auto *confirm = UiKit::iconButton(QStringLiteral("Confirmar y Guardar Cierre Z"), Icons::print, Colors::onPrimary,
                                      QStringLiteral("cierreConfirmar"), card);
    confirm->setStyleSheet(AppTheme::Sheets::primaryButton());
    confirm->setMinimumHeight(44);
    card->addButtonRow({cancel, confirm});
    // The whole form where the window has room for it; it scrolls otherwise.
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), 500));

    // Whether the dialog is still open for a confirmation that completes later.
    auto open = std::make_shared<bool>(true);
    // open is cleared before closing, so a store that finishes later finds the dialog gone and
    // does not close it again.
    QObject::connect(cancel, &QPushButton::clicked, card, [card, open] {
        *open = false;
        DialogHost::close(card, 0);
    });
    // The counts and remarks are read when the button is pressed, not when the dialog opens.
    QObject::connect(confirm, &QPushButton::clicked, card,
                     [store, open, card, confirm, efectivo, pagoMovil, remarks, expected] {
                         // One closing per press: the button stays off until this one has failed or the dialog closed.
                         confirm->setEnabled(false);
                         // The task is started and not awaited here; while it runs, the button
                         // stays off.
                         storeConfirmed(store, open, QPointer<QWidget>(card), QPointer<QPushButton>(confirm),
                                        expected.record(DateTime::now(), NumberText::read(efectivo->text()),
                                                        NumberText::read(pagoMovil->text()), remarks->toPlainText()));
                     });
    // No confirm button is passed here, unlike the range picker, so Enter does not confirm the
    // closing.
    auto showing = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = false, .escapeCloses = true});
    // After the wait ends, open is cleared so that a store finishing later does not close the
    // card.
    co_await std::move(showing);
    *open = false;
}
