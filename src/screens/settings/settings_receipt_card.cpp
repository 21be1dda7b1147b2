// The receipt card of the settings page: the next invoice number and the manual update check.
#include "screens/settings/settings_receipt_card.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/settings/settings_format.h"
#include "services/database_service.h"
#include "services/shop_settings.h"
#include "widgets/dialog_card.h"
#include "widgets/dialog_host.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kGuardarDeTodosModos = 1;
} // namespace

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;
using namespace UiKit;

// Lays out the invoice-number field with its save button, then the update section. The spinner row
// and the check button are both built, and refresh() shows exactly one of them according to
// _isCheckingUpdate. Each click handler drops the coroutine it starts, so the coroutine runs on
// its own, and its own guards block re-entry.
SettingsReceiptCard::SettingsReceiptCard(SettingsCardHost &host, SalesServices &sales, UpdateServices &updates,
                                         QWidget *parent)
    : QFrame(parent), _host(host), _sales(sales), _updates(updates)
{
    QFrame *card = this;
    QVBoxLayout *body = UiKit::cardBody(this, QStringLiteral("Configurar Recibo y Facturación"), Icons::receiptLong);
    card->setProperty("cardName", QStringLiteral("recibo"));
    card->setMaximumWidth(720);

    _controlInicialCtrl = inputField(QStringLiteral("Ej: 1001"), Icons::numbers, card);
    _controlInicialCtrl->setObjectName(QStringLiteral("_controlInicialCtrl"));
    // This is only a hint to input methods and does not stop other characters from being typed, so
    // the save's parseInteger gets the raw text.
    _controlInicialCtrl->setInputMethodHints(Qt::ImhDigitsOnly);
    body->addWidget(
        labelled(QStringLiteral("Número de Control Inicial (Siguiente Factura)"), _controlInicialCtrl, card));
    auto *save = primaryButton(QStringLiteral("Guardar Configuración de Recibo"), card);
    save->setObjectName(QStringLiteral("guardarRecibo"));
    body->addWidget(save);
    body->addWidget(divider(card));

    auto *updateHeader = new QHBoxLayout;
    updateHeader->setSpacing(8);
    updateHeader->addWidget(iconLabel(Icons::systemUpdate, 22, Colors::primary, card));
    QLabel *updateTitle = styledText(QStringLiteral("Actualización de Software"),
                                     {.color = Colors::heading, .pixelSize = 16, .bold = true}, card);
    updateHeader->addWidget(updateTitle, 1);
    body->addLayout(updateHeader);
    _versionLabel = new QLabel(card);
    _versionLabel->setObjectName(QStringLiteral("versionActual"));
    _versionLabel->setTextFormat(Qt::PlainText);
    _versionLabel->setStyleSheet(Sheets::text({.color = Colors::body, .pixelSize = 14}));
    body->addWidget(_versionLabel);

    _checkingRow = new QWidget(card);
    _checkingRow->setObjectName(QStringLiteral("checkingUpdate"));
    auto *checkingLayout = new QHBoxLayout(_checkingRow);
    checkingLayout->setContentsMargins(0, 0, 0, 0);
    checkingLayout->addWidget(new Spinner(18, 2, _checkingRow));
    QLabel *checkingText = styledText(QStringLiteral("Buscando actualizaciones..."),
                                      {.color = Colors::body, .pixelSize = 14}, _checkingRow);
    checkingLayout->addWidget(checkingText, 1);
    body->addWidget(_checkingRow);
    _checkUpdateButton = outlinedButton(QStringLiteral("Buscar Actualizaciones"), card);
    _checkUpdateButton->setObjectName(QStringLiteral("buscarActualizaciones"));
    _checkUpdateButton->setMinimumHeight(40);
    body->addWidget(_checkUpdateButton, 0, Qt::AlignLeft);

    connect(save, &QPushButton::clicked, this, [this] { _saveReciboConfig(); });
    connect(_checkUpdateButton, &QPushButton::clicked, this, [this] { _manualCheckForUpdate(); });
    // Until show() supplies the running version, the label shows the default in _appVersion.
    refresh();
}

// Called by the page's load. Its counter replaces the field text and becomes the "unedited"
// reference, so any typed and unsaved number is discarded here.
void SettingsReceiptCard::show(const QString &appVersion, qint64 controlInicial)
{
    _appVersion = appVersion;
    showControlInicial(controlInicial);
    refresh();
}

// The field and _shownControlInicial always get the same text, so showEvent can tell whether the
// field was edited. For example, if the store holds 1050, both hold "1050"; after the owner types
// 1100 they differ, and a later show leaves "1100" in place.
void SettingsReceiptCard::showControlInicial(qint64 controlInicial)
{
    _shownControlInicial = QString::number(controlInicial);
    _controlInicialCtrl->setText(_shownControlInicial);
}

// Each time the card becomes visible it rereads the counter, which sales may have advanced in the
// meantime. The reread happens only when no save is running and the field still holds what the
// card put there. A failed read is only logged, and the field keeps its text.
void SettingsReceiptCard::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (_isSavingRecibo || _controlInicialCtrl->text() != _shownControlInicial)
        return;
    try {
        showControlInicial(ShopSettings::fiscalControlInicial());
    } catch (...) {
        Log::line(QStringLiteral("Error al leer el número de factura: ") + errorText(std::current_exception()));
    }
}

void SettingsReceiptCard::refresh()
{
    _versionLabel->setText(QStringLiteral("Versión actual: ") + _appVersion);
    _checkingRow->setVisible(_isCheckingUpdate);
    _checkUpdateButton->setVisible(!_isCheckingUpdate);
}

QCoro::Task<void> SettingsReceiptCard::_saveReciboConfig()
{
    // Clicks are dropped while the page is loading (writePreferences turns loading on during the
    // write) and while an earlier save is still waiting on its read or its question.
    if (_host.isLoading() || _isSavingRecibo)
        co_return;
    const QString failure = QStringLiteral("Error al guardar configuración de recibo: ");
    // The text is taken before the first suspension. Both the number stored and the text later
    // recorded as shown therefore come from the moment of the click, even if the field is edited
    // while the save waits.
    const QString typed = _controlInicialCtrl->text();
    // The card may be destroyed while suspended, so each resumption checks self before touching
    // any member.
    QPointer<SettingsReceiptCard> self(this);
    _isSavingRecibo = true;
    qint64 next = 0;
    std::optional<int64_t> highest;
    std::optional<QString> failed;
    try {
        // No lower bound: 0 and negative numbers are stored as typed, once the owner has agreed.
        next = SettingsFormat::parseInteger(typed);
        auto reading = _sales.database->getHighestNroFactura();
        highest = co_await std::move(reading);
    } catch (...) {
        failed = errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Both a parse failure and a failed read end here: the flag is cleared, an error toast
    // appears, and nothing is stored.
    if (failed) {
        _isSavingRecibo = false;
        _host.showToast(failure + *failed, Snackbar::Kind::Error);
        co_return;
    }
    // The question is asked only when a highest issued number exists. With a highest of 1050,
    // typing 1050, 1000 or 0 asks first, while typing 1051 goes straight to the write.
    if (highest && next <= *highest) {
        bool confirmed = false;
        // If the dialog itself fails, the failure is logged and confirmed stays false, so the save
        // is treated as declined.
        try {
            auto asking = _confirmReissue(*highest, next);
            confirmed = co_await std::move(asking);
        } catch (...) {
            Log::line(QStringLiteral("Error en la confirmación del número de factura: ") +
                      errorText(std::current_exception()));
        }
        if (!self)
            co_return;
        if (!confirmed) {
            _isSavingRecibo = false;
            co_return;
        }
    }
    // The typed text becomes the shown text only when the write succeeds. After a failed write,
    // the field still counts as edited, so the next showEvent keeps the owner's number instead of
    // rereading.
    if (_host.writePreferences([next] { ShopSettings::setFiscalControlInicial(next); },
                               QStringLiteral("Configuración del recibo guardada."), failure))
        _shownControlInicial = typed;
    // The flag is cleared whether or not the write succeeded.
    _isSavingRecibo = false;
}

// Builds the warning dialog, shows it through DialogHost and waits for the close code.
QCoro::Task<bool> SettingsReceiptCard::_confirmReissue(int64_t highest, qint64 typed)
{
    auto *card = new DialogCard(QStringLiteral("facturaEmitidaDialog"),
                                {.margins = {24, 24, 24, 20}, .spacing = 12, .width = 440});
    QVBoxLayout *column = card->column();
    card->addHeader({.title = label(QStringLiteral("Número de factura ya emitido"), 20, 700, Colors::heading, card)});
    // %1 is the highest issued number and %2 the typed one, giving for example "La factura N° 1050
    // ya fue emitida. Si guarda 1000, …".
    QLabel *text = label(QStringLiteral("La factura N° %1 ya fue emitida. Si guarda %2, las próximas ventas "
                                        "repetirán números de factura.")
                             .arg(highest)
                             .arg(typed),
                         14, 400, Colors::body, card);
    text->setObjectName(QStringLiteral("facturaEmitidaText"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto *cancel = textButton(QStringLiteral("Cancelar"), Colors::caption, 8, 16, Colors::muted, card);
    cancel->setObjectName(QStringLiteral("facturaEmitidaCancelar"));
    auto *save = textButton(QStringLiteral("Guardar de todos modos"), Colors::danger, 8, 16, Colors::dangerLight, card);
    save->setObjectName(QStringLiteral("facturaEmitidaGuardar"));
    card->closesWith(cancel, 0);
    card->closesWith(save, kGuardarDeTodosModos);
    card->addButtonRow({cancel, save});
    // A tap outside or Escape answers as "Cancelar" does.
    auto showing = DialogHost::show(card, DialogHost::Options{.dismissOnTapOutside = true, .escapeCloses = true});
    const int answer = co_await std::move(showing);
    co_return answer == kGuardarDeTodosModos;
}

// This guard drops a second start; the button is also hidden while a check runs.
QCoro::Task<void> SettingsReceiptCard::_manualCheckForUpdate()
{
    if (_isCheckingUpdate)
        co_return;
    QPointer<SettingsReceiptCard> self(this);
    _isCheckingUpdate = true;
    // The spinner row replaces the button before the first suspension, so the check is visible
    // while it waits.
    refresh();
    UpdateCheck result;
    bool failed = false;
    try {
        auto checking = _updates.checkForUpdate();
        result = co_await std::move(checking);
    } catch (...) {
        failed = true; // the update service has logged it
    }
    if (!self)
        co_return;
    // The button is restored before any toast or dialog appears.
    _isCheckingUpdate = false;
    refresh();
    if (failed) {
        _host.showToast(QStringLiteral("No se pudo verificar la actualización. Revisa tu conexión a internet."),
                        Snackbar::Kind::Error);
    } else if (result.updateAvailable) {
        // When an update exists but no dialog callable was supplied, nothing is shown.
        if (result.openDialog)
            result.openDialog();
    } else {
        _host.showToast(QStringLiteral("VelnorPOS está actualizado a la última versión (") + _appVersion +
                            QStringLiteral(")."),
                        Snackbar::Kind::Confirmation);
    }
}
