// The business profile card of the settings page: name, RIF, address, phone and logo.
#include "screens/settings/settings_profile_card.h"

#include "core/app_paths.h"
#include "core/errors.h"
#include "core/whole_file.h"
#include "screens/settings/logo_preview.h"
#include "services/shop_settings.h"
#include "widgets/ui_kit.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
namespace Sheets = AppTheme::Sheets;
using namespace UiKit;

namespace {
// Builds the "Requerido" line shown under a required field. It starts hidden, so a freshly built
// card shows no error until a save finds that field blank.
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
    // The whole source is read into memory before the target is touched. Because of this, choosing
    // the stored logo file itself still works: its bytes are already held when the target is
    // rewritten.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("No se pudo leer %1: %2").arg(source, in.errorString()));
    const QByteArray bytes = in.readAll();
    // readAll() does not report failure by itself and can return partial data, so the device error
    // is checked after the read as well as after open().
    if (in.error() != QFileDevice::NoError)
        throw PlatformError(QStringLiteral("No se pudo leer %1: %2").arg(source, in.errorString()));
    // replaceWholeFile returns an engaged optional holding the failure text when the write fails.
    // An empty optional means the target now holds the new bytes.
    if (const auto failure = replaceWholeFile(target, bytes))
        throw PlatformError(QStringLiteral("No se pudo copiar a %1: %2").arg(target, *failure));
}
} // namespace

// The widgets are built top to bottom in display order and the buttons are connected last. The
// closing refresh() runs with an empty _logoPath and an empty name, so the preview shows its
// placeholders until show() fills the card.
SettingsProfileCard::SettingsProfileCard(SettingsCardHost &host, DesktopServices &desktop, QWidget *parent)
    : QFrame(parent), _host(host), _desktop(desktop)
{
    QFrame *card = this;
    QVBoxLayout *body = UiKit::cardBody(this, QStringLiteral("Personalización"), Icons::storefront);
    card->setProperty("cardName", QStringLiteral("personalizacion"));

    // A field that must not stay blank, with its "Requerido" line under it.
    auto requiredField = [card, body](const QString &caption, const QString &hint, char16_t icon, const char *name,
                                      const char *errorName, QLabel **error) {
        QLineEdit *field = inputField(hint, icon, card);
        field->setObjectName(QLatin1String(name));
        *error = requiredLabel(card);
        (*error)->setObjectName(QLatin1String(errorName));
        QWidget *box = labelled(caption, field, card);
        box->layout()->addWidget(*error);
        body->addWidget(box);
        return field;
    };
    _nombreCtrl = requiredField(QStringLiteral("NOMBRE DEL NEGOCIO"), QStringLiteral("Ingresa el nombre del negocio"),
                                Icons::storefront, "_nombreCtrl", "nombreError", &_nombreError);
    _rifCtrl = requiredField(QStringLiteral("RIF / CÉDULA"), QStringLiteral("Ej: J-12345678-9"), Icons::badge,
                             "_rifCtrl", "rifError", &_rifError);

    // The phone field is optional, so it gets no error label and is never checked on save.
    _telefonoCtrl = inputField(QStringLiteral("Ej: 0414-1234567"), Icons::phone, card);
    _telefonoCtrl->setObjectName(QStringLiteral("_telefonoCtrl"));
    body->addWidget(labelled(QStringLiteral("TELÉFONO DE CONTACTO"), _telefonoCtrl, card));

    // The address is multi-line. setTabChangesFocus makes Tab move on to the next control instead
    // of typing a tab character into the address.
    _direccionCtrl = new QPlainTextEdit(card);
    _direccionCtrl->setObjectName(QStringLiteral("_direccionCtrl"));
    _direccionCtrl->setPlaceholderText(QStringLiteral("Dirección física del negocio"));
    _direccionCtrl->setTabChangesFocus(true);
    _direccionCtrl->setFixedHeight(64);
    _direccionCtrl->setStyleSheet(Sheets::textArea());
    body->addWidget(labelled(QStringLiteral("DIRECCIÓN FISCAL"), _direccionCtrl, card));

    auto *logoRow = new QWidget(card);
    auto *logoLayout = new QHBoxLayout(logoRow);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    auto *pick = new QPushButton(QStringLiteral("Seleccionar archivo"), logoRow);
    pick->setObjectName(QStringLiteral("seleccionarLogo"));
    // Not auto-default, so pressing Enter elsewhere in the form does not open the file chooser.
    pick->setAutoDefault(false);
    pick->setCursor(Qt::PointingHandCursor);
    pick->setStyleSheet(Sheets::fileButton());
    logoLayout->addWidget(pick);
    _logoStatus = new ElidedLabel(logoRow);
    _logoStatus->setObjectName(QStringLiteral("logoStatus"));
    _logoStatus->setStyleSheet(Sheets::text({.color = Colors::caption, .pixelSize = 13}));
    // The stretch factor of 1 gives the status label all the width the button leaves over.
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
    // Plain text, so a business name containing markup characters is shown literally rather than
    // rendered.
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

    // The coroutine tasks these lambdas return are dropped. Each one runs on its own until its
    // first suspension and then finishes later, which is why the coroutines guard themselves with
    // QPointer.
    connect(pick, &QPushButton::clicked, this, [this] { _pickLogo(); });
    connect(save, &QPushButton::clicked, this, [this] { _savePersonalizacion(); });
    refresh();
}

SettingsProfileCard::Values SettingsProfileCard::read()
{
    return {ShopSettings::businessProfile(), ShopSettings::businessLogoPath()};
}

// _logoPath is assigned before refresh() so the status and preview use the new path. Nothing
// listens to the name field's edits, so the preview name only changes when refresh() runs: here,
// after picking a logo, and after a save.
void SettingsProfileCard::show(const Values &values)
{
    _logoPath = values.logoPath;
    _nombreCtrl->setText(values.profile.nombre);
    _rifCtrl->setText(values.profile.rif);
    _direccionCtrl->setPlainText(values.profile.direccion);
    _telefonoCtrl->setText(values.profile.telefono);
    refresh();
}

void SettingsProfileCard::refresh()
{
    // Example: an empty _logoPath shows "Sin archivos seleccionados". Any non-empty path shows
    // "Logo cargado", whether or not the file exists.
    const QString status =
        _logoPath.isEmpty() ? QStringLiteral("Sin archivos seleccionados") : QStringLiteral("Logo cargado");
    _logoStatus->setText(status);
    _logoStatus->setToolTip(status);
    _logoPreview->setPath(_logoPath);
    const QString name = _nombreCtrl->text();
    // The name is not trimmed here, so a name made only of spaces replaces the placeholder with
    // blank text.
    _previewName->setText(name.isEmpty() ? QStringLiteral("Nombre del Negocio") : name);
}

QCoro::Task<void> SettingsProfileCard::_pickLogo()
{
    // The card can be destroyed while the file chooser is awaited. self turns null in that case,
    // and no member is touched after that.
    QPointer<SettingsProfileCard> self(this);
    try {
        auto choosing = _desktop.chooseImageFile(this);
        const QString chosen = co_await std::move(choosing);
        // An empty result means the chooser was cancelled, so nothing changes.
        if (!self || chosen.isEmpty())
            co_return;
        // The extension comes from the file's name, never from a dot in a folder name.
        const QString extension = QFileInfo(chosen).suffix();
        // Example: "/datos/fotos.v2/logo.png" gives suffix "png" and target
        // "<appData>/business_logo.png". A file named "logo" with no suffix gives
        // "<appData>/business_logo".
        const QString target = AppPaths::appDataDir() + QStringLiteral("/business_logo") +
                               (extension.isEmpty() ? QString() : QStringLiteral(".") + extension);
        // If this throws, _logoPath keeps its old value and the catch below reports the error.
        replaceFile(chosen, target);
        // Only the preview changes at this point. The new path reaches the store only when
        // "Guardar" passes _logoPath to setBusinessProfile.
        _logoPath = target;
        refresh();
        _host.showToast(QStringLiteral("Logo seleccionado en vista previa."), Snackbar::Kind::Confirmation);
    } catch (...) {
        const QString reason = errorText(std::current_exception());
        if (self)
            _host.showToast(QStringLiteral("Error al seleccionar imagen: ") + reason, Snackbar::Kind::Error);
    }
}

QCoro::Task<void> SettingsProfileCard::_savePersonalizacion()
{
    // No save is started while the host reports a load in progress.
    if (_host.isLoading())
        co_return;
    // Trimming before the test means a value of only spaces counts as blank. Both error lines are
    // set on every attempt, so a field that has been filled in loses its earlier error.
    const bool nombreBlank = _nombreCtrl->text().trimmed().isEmpty();
    const bool rifBlank = _rifCtrl->text().trimmed().isEmpty();
    _nombreError->setVisible(nombreBlank);
    _rifError->setVisible(rifBlank);
    setFieldError(_nombreCtrl, nombreBlank);
    setFieldError(_rifCtrl, rifBlank);
    if (nombreBlank || rifBlank)
        co_return;

    // The write is handed to the host as a callback, together with the success text and the prefix
    // used for the failure text.
    _host.writePreferences(
        [this] {
            // Stored trimmed, the RIF in its normal form.
            ShopSettings::setBusinessProfile({.nombre = _nombreCtrl->text(),
                                              .rif = _rifCtrl->text(),
                                              .direccion = _direccionCtrl->toPlainText(),
                                              .telefono = _telefonoCtrl->text()},
                                             _logoPath);
            // refresh() after storing brings the preview name and the logo status in line with
            // what was just saved.
            refresh();
        },
        QStringLiteral("Datos de personalización guardados."), QStringLiteral("Error al guardar personalización: "));
}
