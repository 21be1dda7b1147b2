// The receipt card of the settings page: the next invoice number and the manual update check.
#include "screens/settings_receipt_card.h"

#include "screens/settings_format.h"
#include "services/shop_settings.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;
using namespace UiKit;

// Builds the field, save button, version label, spinner row and check button. The save writes the
// counter without consulting any sales data.
SettingsReceiptCard::SettingsReceiptCard(SettingsCardHost &host, UpdateServices &updates, QWidget *parent)
    : QFrame(parent), _host(host), _updates(updates)
{
    QFrame *card = this;
    QVBoxLayout *body = UiKit::cardBody(this, QStringLiteral("Configurar Recibo y Facturación"), Icons::receiptLong);
    card->setProperty("cardName", QStringLiteral("recibo"));
    card->setMaximumWidth(720);

    _controlInicialCtrl = inputField(QStringLiteral("Ej: 1001"), Icons::numbers, card);
    _controlInicialCtrl->setObjectName(QStringLiteral("_controlInicialCtrl"));
    // This is only a hint to input methods; it does not stop other characters, so parseInteger
    // gets the raw text.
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

// Overwrites the field with the stored counter, replacing any number typed and not yet saved.
void SettingsReceiptCard::show(const QString &appVersion, qint64 controlInicial)
{
    _appVersion = appVersion;
    _controlInicialCtrl->setText(QString::number(controlInicial));
    refresh();
}

void SettingsReceiptCard::refresh()
{
    _versionLabel->setText(QStringLiteral("Versión actual: ") + _appVersion);
    _checkingRow->setVisible(_isCheckingUpdate);
    _checkUpdateButton->setVisible(!_isCheckingUpdate);
}

// Clicks are dropped while the page is loading. Parsing happens inside the write callable, so any
// exception from parsing or storing is reported by writePreferences with the failure prefix, and
// nothing is stored. The coroutine never suspends, so the write finishes before the click handler
// returns.
QCoro::Task<void> SettingsReceiptCard::_saveReciboConfig()
{
    if (_host.isLoading())
        co_return;
    _host.writePreferences(
        [this] {
            // No lower bound: 0 and negative numbers are stored as typed.
            ShopSettings::setFiscalControlInicial(SettingsFormat::parseInteger(_controlInicialCtrl->text()));
        },
        QStringLiteral("Configuración del recibo guardada."),
        QStringLiteral("Error al guardar configuración de recibo: "));
}

QCoro::Task<void> SettingsReceiptCard::_manualCheckForUpdate()
{
    // This guard drops a second start while a check is running; the button is hidden then as well.
    if (_isCheckingUpdate)
        co_return;
    // The card may be destroyed while the check is awaited; once resumed, nothing is touched
    // unless self is still set.
    QPointer<SettingsReceiptCard> self(this);
    _isCheckingUpdate = true;
    // The spinner row replaces the button before the check suspends.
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
        // When an update exists but no dialog callable came with it, nothing is shown.
        if (result.openDialog)
            result.openDialog();
    } else {
        // The confirmation includes the version last given to show().
        _host.showToast(QStringLiteral("VelnorPOS está actualizado a la última versión (") + _appVersion +
                            QStringLiteral(")."),
                        Snackbar::Kind::Confirmation);
    }
}
