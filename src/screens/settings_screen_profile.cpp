// The business profile card, the receipt card and the manual update check of the settings page.
#include "screens/settings_screen.h"

#include "core/app_paths.h"
#include "core/errors.h"
#include "services/shop_settings.h"
#include "screens/settings_format.h"
#include "screens/logo_preview.h"
#include "widgets/ui_kit.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

using namespace UiKit;
using AppTheme::Sheets::Text;
namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;

namespace {
// Builds the red note for a required field. It starts hidden, and _savePersonalizacion shows it
// only while that field is blank after trimming.
QLabel *requiredLabel(QWidget *parent)
{
    QLabel *label = styledText(QStringLiteral("Requerido"), {.color = Colors::error, .pixelSize = 12}, parent);
    label->hide();
    return label;
}

// Copies `source` over `target` in one step: the old copy stays whole until the new one is
// complete, and choosing the stored copy itself does not destroy it.
void replaceFile(const QString &source, const QString &target)
{
    // The whole source is read into memory before the target is opened, which is what lets source
    // and target be the same path. QSaveFile writes to a temporary file and renames it over the
    // target only in commit().
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("No se pudo leer %1: %2").arg(source, in.errorString()));
    const QByteArray bytes = in.readAll();
    QSaveFile out(target);
    // A failed open, a short write (fewer bytes written than read) or a failed commit each throws
    // PlatformError, and in each case the existing target is left as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw PlatformError(QStringLiteral("No se pudo copiar a %1: %2").arg(target, out.errorString()));
}
} // namespace

// Creates each widget, keeps in members the ones that refresh and save read, wires the two
// buttons, then fills the card once through refreshProfileCard. That call dereferences
// _logoStatus, _logoPreview, _nombreCtrl and _previewName, so it must stay after all of them are
// created.
QWidget *SettingsScreen::_buildPersonalizacionCard()
{
    QVBoxLayout *body = nullptr;
    QFrame *card = UiKit::card(QStringLiteral("Personalización"), Icons::storefront, &body, this);
    card->setProperty("cardName", QStringLiteral("personalizacion"));

    _nombreCtrl = inputField(QStringLiteral("Ingresa el nombre del negocio"), Icons::storefront, card);
    _nombreCtrl->setObjectName(QStringLiteral("_nombreCtrl"));
    _nombreError = requiredLabel(card);
    _nombreError->setObjectName(QStringLiteral("nombreError"));
    QWidget *nombre = labelled(QStringLiteral("NOMBRE DEL NEGOCIO"), _nombreCtrl, card);
    // The hidden error note is appended to the caption-and-field column, so when it shows it sits
    // directly under its own field.
    nombre->layout()->addWidget(_nombreError);
    body->addWidget(nombre);

    _rifCtrl = inputField(QStringLiteral("Ej: J-12345678-9"), Icons::badge, card);
    _rifCtrl->setObjectName(QStringLiteral("_rifCtrl"));
    _rifError = requiredLabel(card);
    _rifError->setObjectName(QStringLiteral("rifError"));
    QWidget *rif = labelled(QStringLiteral("RIF / CÉDULA"), _rifCtrl, card);
    rif->layout()->addWidget(_rifError);
    body->addWidget(rif);

    _telefonoCtrl = inputField(QStringLiteral("Ej: 0414-1234567"), Icons::phone, card);
    _telefonoCtrl->setObjectName(QStringLiteral("_telefonoCtrl"));
    body->addWidget(labelled(QStringLiteral("TELÉFONO DE CONTACTO"), _telefonoCtrl, card));

    _direccionCtrl = new QPlainTextEdit(card);
    _direccionCtrl->setObjectName(QStringLiteral("_direccionCtrl"));
    _direccionCtrl->setPlaceholderText(QStringLiteral("Dirección física del negocio"));
    // Tab moves focus to the next control instead of inserting a tab character into the address.
    _direccionCtrl->setTabChangesFocus(true);
    _direccionCtrl->setFixedHeight(64);
    _direccionCtrl->setStyleSheet(Sheets::textArea());
    body->addWidget(labelled(QStringLiteral("DIRECCIÓN FISCAL"), _direccionCtrl, card));

    auto *logoRow = new QWidget(card);
    auto *logoLayout = new QHBoxLayout(logoRow);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    auto *pick = new QPushButton(QStringLiteral("Seleccionar archivo"), logoRow);
    pick->setObjectName(QStringLiteral("seleccionarLogo"));
    // Keeps the button from acting as a default button that Return would press.
    pick->setAutoDefault(false);
    pick->setCursor(Qt::PointingHandCursor);
    pick->setStyleSheet(Sheets::fileButton());
    logoLayout->addWidget(pick);
    _logoStatus = new ElidedLabel(logoRow);
    _logoStatus->setObjectName(QStringLiteral("logoStatus"));
    _logoStatus->setStyleSheet(Sheets::text({.color = Colors::caption, .pixelSize = 13}));
    // Stretch 1 gives the status label the rest of the row beside the button; the full status text
    // is also set as its tooltip in refreshProfileCard.
    logoLayout->addWidget(_logoStatus, 1);
    body->addWidget(labelled(QStringLiteral("LOGO (OPCIONAL)"), logoRow, card));

    auto *preview = new QFrame(card);
    preview->setObjectName(QStringLiteral("previewBox"));
    preview->setStyleSheet(
        Sheets::frame(QStringLiteral("previewBox"), Colors::scaffold, Colors::borderStrong, 12, /*dashed=*/true));
    auto *previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(16, 16, 16, 16);
    previewColumn->setSpacing(10);
    _logoPreview = new LogoPreview(preview);
    _logoPreview->setObjectName(QStringLiteral("logoPreview"));
    previewColumn->addWidget(_logoPreview, 0, Qt::AlignHCenter);
    _previewName = new QLabel(preview);
    _previewName->setObjectName(QStringLiteral("previewName"));
    // Plain text, so a business name that contains markup such as "<b>" is shown literally.
    _previewName->setTextFormat(Qt::PlainText);
    _previewName->setAlignment(Qt::AlignCenter);
    _previewName->setWordWrap(true);
    _previewName->setStyleSheet(
        Sheets::text({.color = Colors::heading, .pixelSize = 16, .bold = true, .transparent = true}));
    previewColumn->addWidget(_previewName);
    body->addWidget(labelled(QStringLiteral("Vista Previa"), preview, card));

    auto *save = primaryButton(QStringLiteral("Guardar"), card);
    save->setObjectName(QStringLiteral("guardarPersonalizacion"));
    body->addWidget(save);

    connect(pick, &QPushButton::clicked, this, [this] { _pickLogo(); });
    connect(save, &QPushButton::clicked, this, [this] { _savePersonalizacion(); });
    refreshProfileCard();
    return card;
}

// The status line only reflects whether _logoPath is set, not whether the file loads. The name
// preview falls back to the placeholder only on an empty field, so "  " is shown as spaces. In
// this file it runs when the card is built, after a logo is picked and after a successful save,
// not while typing.
void SettingsScreen::refreshProfileCard()
{
    const QString status =
        _logoPath.isEmpty() ? QStringLiteral("Sin archivos seleccionados") : QStringLiteral("Logo cargado");
    _logoStatus->setText(status);
    _logoStatus->setToolTip(status);
    _logoPreview->setPath(_logoPath);
    const QString name = _nombreCtrl->text();
    _previewName->setText(name.isEmpty() ? QStringLiteral("Nombre del Negocio") : name);
}

QCoro::Task<void> SettingsScreen::_pickLogo()
{
    // The dialog wait can outlive the screen. self turns null if the screen is deleted meanwhile,
    // and every later member access is guarded by it.
    QPointer<SettingsScreen> self(this);
    try {
        auto choosing = _desktop.chooseImageFile(this);
        const QString chosen = co_await std::move(choosing);
        // A deleted screen or a cancelled dialog (empty path) returns without touching _logoPath
        // or the preview.
        if (!self || chosen.isEmpty())
            co_return;
        // The extension comes from the file's name, never from a dot in a folder name.
        const QString extension = QFileInfo(chosen).suffix();
        // Example: choosing "/home/u/fotos.v2/logo.png" gives suffix "png" and target
        // "<appData>/business_logo.png". A file named "logo" with no dot gives
        // "<appData>/business_logo". A later pick with another extension writes under a different
        // file name.
        const QString target = AppPaths::appDataDir() + QStringLiteral("/business_logo") +
                               (extension.isEmpty() ? QString() : QStringLiteral(".") + extension);
        // If the copy throws, the catch below reports it and _logoPath keeps its previous value.
        replaceFile(chosen, target);
        // Only the preview changes here; the path reaches ShopSettings when Guardar runs
        // _savePersonalizacion.
        _logoPath = target;
        refreshProfileCard();
        _showToast(QStringLiteral("Logo seleccionado en vista previa."), Snackbar::Kind::Confirmation);
    } catch (...) {
        // The reason is taken before the self check; the toast is skipped when the screen is gone.
        const QString reason = errorText(std::current_exception());
        if (self)
            _showToast(QStringLiteral("Error al seleccionar imagen: ") + reason, Snackbar::Kind::Error);
    }
}

QCoro::Task<void> SettingsScreen::_savePersonalizacion()
{
    // Returns at once while _isLoading is set, so repeated clicks do not start a second write.
    if (_isLoading)
        co_return;
    // Blank means empty after trimming: "   " counts as blank, " A " does not.
    const bool nombreBlank = _nombreCtrl->text().trimmed().isEmpty();
    const bool rifBlank = _rifCtrl->text().trimmed().isEmpty();
    _nombreError->setVisible(nombreBlank);
    _rifError->setVisible(rifBlank);
    // Both fields are updated on every press, so an outline left by an earlier failed attempt is
    // cleared once the field is filled.
    setFieldError(_nombreCtrl, nombreBlank);
    setFieldError(_rifCtrl, rifBlank);
    // Nothing is written unless both required fields pass; both notes can show at the same time.
    if (nombreBlank || rifBlank)
        co_return;

    // The write runs synchronously inside _writePreferences, which shows the confirmation or the
    // error toast.
    _writePreferences(
        [this] {
            // Stored trimmed, the RIF in its normal form.
            ShopSettings::setBusinessProfile({.nombre = _nombreCtrl->text(),
                                              .rif = _rifCtrl->text(),
                                              .direccion = _direccionCtrl->toPlainText(),
                                              .telefono = _telefonoCtrl->text()},
                                             _logoPath);
            // Runs only if setBusinessProfile did not throw, so the preview name and logo status
            // follow what was stored.
            refreshProfileCard();
        },
        QStringLiteral("Datos de personalización guardados."), QStringLiteral("Error al guardar personalización: "));
}

// Runs `write` behind the loading state and reports the outcome: `saved`, or `failure` followed
// by the reason.
void SettingsScreen::_writePreferences(const std::function<void()> &write, const QString &saved,
                                       const QString &failure)
{
    // setLoading(false) below is only called while the screen still exists.
    QPointer<SettingsScreen> self(this);
    // The loading state is raised before write and lowered after the toast, whether write returned
    // or threw. Any exception from write becomes failure followed by errorText's reason.
    setLoading(true);
    try {
        write();
        _showToast(saved, Snackbar::Kind::Confirmation);
    } catch (...) {
        _showToast(failure + errorText(std::current_exception()), Snackbar::Kind::Error);
    }
    if (self)
        setLoading(false);
}

// ---- receipt card ----

QWidget *SettingsScreen::_buildReciboConfigCard()
{
    QVBoxLayout *body = nullptr;
    QFrame *card =
        UiKit::card(QStringLiteral("Configurar Recibo y Facturación"), Icons::receiptLong, &body, this);
    card->setProperty("cardName", QStringLiteral("recibo"));
    card->setMaximumWidth(720);

    _controlInicialCtrl = inputField(QStringLiteral("Ej: 1001"), Icons::numbers, card);
    _controlInicialCtrl->setObjectName(QStringLiteral("_controlInicialCtrl"));
    // Only a hint to input methods such as on-screen keyboards. It does not stop other characters
    // from being typed, and the text is parsed only at save.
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

    // The spinner row and the check button take the same spot in turn: refreshReceiptCard shows
    // exactly one of them, chosen by _isCheckingUpdate.
    _checkingRow = new QWidget(card);
    _checkingRow->setObjectName(QStringLiteral("checkingUpdate"));
    auto *checkingLayout = new QHBoxLayout(_checkingRow);
    checkingLayout->setContentsMargins(0, 0, 0, 0);
    checkingLayout->addWidget(new Spinner(18, 2, _checkingRow));
    QLabel *checkingText =
        styledText(QStringLiteral("Buscando actualizaciones..."), {.color = Colors::body, .pixelSize = 14}, _checkingRow);
    checkingLayout->addWidget(checkingText, 1);
    body->addWidget(_checkingRow);
    _checkUpdateButton = outlinedButton(QStringLiteral("Buscar Actualizaciones"), card);
    _checkUpdateButton->setObjectName(QStringLiteral("buscarActualizaciones"));
    _checkUpdateButton->setMinimumHeight(40);
    body->addWidget(_checkUpdateButton, 0, Qt::AlignLeft);

    connect(save, &QPushButton::clicked, this, [this] { _saveReciboConfig(); });
    connect(_checkUpdateButton, &QPushButton::clicked, this, [this] { _manualCheckForUpdate(); });
    // Sets the version text and the spinner or button visibility once those members exist.
    refreshReceiptCard();
    return card;
}

void SettingsScreen::refreshReceiptCard()
{
    _versionLabel->setText(QStringLiteral("Versión actual: ") + _appVersion);
    _checkingRow->setVisible(_isCheckingUpdate);
    _checkUpdateButton->setVisible(!_isCheckingUpdate);
}

QCoro::Task<void> SettingsScreen::_saveReciboConfig()
{
    if (_isLoading)
        co_return;
    _writePreferences(
        [this] {
            // No lower bound: 0 and negative numbers are stored as typed.
            ShopSettings::setFiscalControlInicial(SettingsFormat::parseInteger(_controlInicialCtrl->text()));
        },
        QStringLiteral("Configuración del recibo guardada."),
        QStringLiteral("Error al guardar configuración de recibo: "));
}

QCoro::Task<void> SettingsScreen::_manualCheckForUpdate()
{
    // Re-entry guard: the button is hidden while checking, and this also stops a second call from
    // any other caller.
    if (_isCheckingUpdate)
        co_return;
    QPointer<SettingsScreen> self(this);
    // The flag is set and the card refreshed before awaiting, so the spinner shows for the whole
    // check.
    _isCheckingUpdate = true;
    refreshReceiptCard();
    UpdateCheck result;
    // failed records a thrown check so that the outcome is handled in one place, after the
    // screen's lifetime is checked.
    bool failed = false;
    try {
        auto checking = _updates.checkForUpdate();
        result = co_await std::move(checking);
    } catch (...) {
        failed = true; // the update service has logged it
    }
    // A deleted screen returns here without touching its members or showing anything.
    if (!self)
        co_return;
    // The flag is cleared before any outcome is shown, so the button comes back after a failure,
    // after an available update and when the app is up to date.
    _isCheckingUpdate = false;
    refreshReceiptCard();
    if (failed) {
        _showToast(QStringLiteral("No se pudo verificar la actualización. Revisa tu conexión a internet."),
                   Snackbar::Kind::Error);
    } else if (result.updateAvailable) {
        // The dialog opener may be empty; it is called only when set, and no toast is shown in
        // this branch.
        if (result.openDialog)
            result.openDialog();
    } else {
        // The toast quotes _appVersion, the same text the version label shows.
        _showToast(QStringLiteral("VelnorPOS está actualizado a la última versión (") + _appVersion +
                       QStringLiteral(")."),
                   Snackbar::Kind::Confirmation);
    }
}
