// The LAN card of the settings page: the till's role, the server's address, port and key, and
// starting or stopping the LAN server to match the role.
#include "screens/settings/settings_lan_card.h"

#include "core/errors.h"
#include "core/log.h"
#include "widgets/ui_kit.h"

#include <QButtonGroup>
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

namespace {
// The port stored when the port field is left blank on save.
constexpr int kDefaultPort = 8080;

// Gives each segment its own object name so the three role buttons can be told apart.
QPushButton *roleSegment(const QString &text, char16_t icon, const QString &objectName, QWidget *parent)
{
    QPushButton *button = segmentButton(text, icon, parent);
    button->setObjectName(objectName);
    return button;
}

// The digits of `text` only: letters typed or pasted into the port field are dropped.
QString digitsOnly(const QString &text)
{
    // Keeps ASCII digits only, so "80a8" becomes "808" and other Unicode digits are dropped as
    // well.
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}
} // namespace

// Builds the role selector and the fields before the save button, then calls refresh so the
// visible fields match the default standalone role. Stored values reach the card only through
// loadLanConfig.
SettingsLanCard::SettingsLanCard(SettingsCardHost &host, LanServices &lan, QWidget *parent)
    : QFrame(parent), _host(host), _lan(lan)
{
    QFrame *card = this;
    QVBoxLayout *body = UiKit::cardBody(this, QStringLiteral("Modo de Red LAN"), Icons::lan);
    card->setProperty("cardName", QStringLiteral("lan"));
    card->setMaximumWidth(720);
    auto *intro =
        new QLabel(QStringLiteral("Configura si esta terminal es la Caja Principal (Servidor) o una Caja "
                                  "Secundaria (Cliente). En modo Independiente usa solo almacenamiento local."),
                   card);
    intro->setWordWrap(true);
    intro->setStyleSheet(Sheets::text({.color = Colors::caption, .pixelSize = 13}));
    body->addWidget(intro);
    body->addWidget(_buildModoSelector());
    body->addWidget(_buildRoleFields());

    _saveLanButton = primaryButton(QStringLiteral("Guardar Configuración de Red"), card);
    _saveLanButton->setObjectName(QStringLiteral("guardarRed"));
    body->addWidget(_saveLanButton);
    connect(_saveLanButton, &QPushButton::clicked, this, [this] { _saveLanConfig(); });
    refresh();
}

QWidget *SettingsLanCard::_buildModoSelector()
{
    auto *selector = new QWidget(this);
    selector->setObjectName(QStringLiteral("modoSelector"));
    auto *layout = new QHBoxLayout(selector);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    _lanModeGroup = new QButtonGroup(selector);
    _lanModeGroup->setExclusive(true);
    // Each role's enum value becomes its button id. That lets idClicked convert straight back to
    // LanMode, and lets refresh find the button to check from _lanMode.
    const struct {
        LanMode role;
        const char *text;
        char16_t icon;
        const char *name;
    } segments[] = {
        {LanMode::standalone, "Independiente", Icons::computer, "modoIndependiente"},
        {LanMode::server, "Servidor (Caja 1)", Icons::dns, "modoServidor"},
        {LanMode::client, "Cliente LAN", Icons::devices, "modoCliente"},
    };
    for (const auto &segment : segments) {
        QPushButton *button =
            roleSegment(QString::fromUtf8(segment.text), segment.icon, QString::fromLatin1(segment.name), selector);
        _lanModeGroup->addButton(button, int(segment.role));
        layout->addWidget(button, 1);
    }
    // Choosing a role only changes the card; nothing is stored before the save.
    connect(_lanModeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        _lanMode = LanMode(id);
        refresh();
    });
    return selector;
}

QWidget *SettingsLanCard::_buildRoleFields()
{
    // One set of fields serves both roles, so a port or key typed in one role shows in the other.
    _lanFields = new QWidget(this);
    _lanFields->setObjectName(QStringLiteral("lanFields"));
    auto *column = new QVBoxLayout(_lanFields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    _serverIpCtrl = inputField(QStringLiteral("192.168.1.100"), Icons::router, _lanFields);
    _serverIpCtrl->setObjectName(QStringLiteral("_serverIpCtrl"));
    _serverIpRow = labelled(QStringLiteral("IP de la Caja 1 (Servidor)"), _serverIpCtrl, _lanFields);
    column->addWidget(_serverIpRow);

    auto *portBox = new QWidget(_lanFields);
    auto *portColumn = new QVBoxLayout(portBox);
    portColumn->setContentsMargins(0, 0, 0, 0);
    portColumn->setSpacing(6);
    // The caption starts empty, and refresh sets its wording for the current role.
    _portCaption = fieldLabel(QString(), portBox);
    portColumn->addWidget(_portCaption);
    _serverPortCtrl = inputField(QStringLiteral("8080"), Icons::numbers, portBox);
    _serverPortCtrl->setObjectName(QStringLiteral("_serverPortCtrl"));
    // This is only a hint to input methods; the textEdited handler below does the actual
    // filtering.
    _serverPortCtrl->setInputMethodHints(Qt::ImhDigitsOnly);
    portColumn->addWidget(_serverPortCtrl);
    column->addWidget(portBox);

    auto *secretBox = new QWidget(_lanFields);
    auto *secretColumn = new QVBoxLayout(secretBox);
    secretColumn->setContentsMargins(0, 0, 0, 0);
    secretColumn->setSpacing(6);
    _secretCaption = fieldLabel(QString(), secretBox);
    secretColumn->addWidget(_secretCaption);
    _lanSecretCtrl = inputField(QString(), Icons::key, secretBox);
    _lanSecretCtrl->setObjectName(QStringLiteral("_lanSecretCtrl"));
    _lanSecretCtrl->setEchoMode(QLineEdit::Password);
    secretColumn->addWidget(_lanSecretCtrl);
    column->addWidget(secretBox);

    _serverNote = new QLabel(QStringLiteral("⚡ Esta terminal levantará un servidor en la red local. Asegúrate de que "
                                            "el firewall permita el puerto configurado."),
                             _lanFields);
    _serverNote->setObjectName(QStringLiteral("serverNote"));
    _serverNote->setWordWrap(true);
    _serverNote->setStyleSheet(Sheets::text({.color = Colors::success, .pixelSize = 12}));
    column->addWidget(_serverNote);

    // textEdited fires only for user edits, so the setText below does not re-enter this handler.
    // The cursor lands after the digits that came before it. For example, typing "x" into "80|80"
    // gives "80x|80", the digits are "8080", and the cursor goes to 2.
    connect(_serverPortCtrl, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString digits = digitsOnly(text);
        if (digits == text)
            return;
        const int cursor = int(digitsOnly(text.left(_serverPortCtrl->cursorPosition())).size());
        _serverPortCtrl->setText(digits);
        _serverPortCtrl->setCursorPosition(cursor);
    });
    return _lanFields;
}

void SettingsLanCard::refresh()
{
    // button() returns null for an id that is not in the group. Checking one button in the
    // exclusive group unchecks the others.
    if (QAbstractButton *button = _lanModeGroup->button(int(_lanMode)))
        button->setChecked(true);
    const bool server = _lanMode == LanMode::server;
    const bool client = _lanMode == LanMode::client;
    // Standalone hides every field. Client shows the IP row, and server shows the firewall note
    // and the server wording of both captions.
    _lanFields->setVisible(server || client);
    _serverIpRow->setVisible(client);
    _serverNote->setVisible(server);
    _portCaption->setText(server ? QStringLiteral("Puerto del Servidor LAN") : QStringLiteral("Puerto del Servidor"));
    _secretCaption->setText(server ? QStringLiteral("Clave compartida LAN (Seguridad)")
                                   : QStringLiteral("Clave compartida LAN"));
}

QCoro::Task<void> SettingsLanCard::_loadLanConfig()
{
    // The card can be destroyed while the load is awaited, so members are touched only if self is
    // still set.
    QPointer<SettingsLanCard> self(this);
    const LanValues values = co_await _lan.loadLan();
    if (!self)
        co_return;
    // The role is set before refresh so that the checked segment and the visible fields follow the
    // stored values.
    _lanMode = values.mode;
    _serverIpCtrl->setText(values.serverIp);
    _serverPortCtrl->setText(QString::number(values.serverPort));
    _lanSecretCtrl->setText(values.secret);
    refresh();
}

QCoro::Task<void> SettingsLanCard::_saveLanConfig()
{
    // One save at a time, so two saves can never both try to bind the port.
    if (_isSavingLan)
        co_return;

    // The values are read from the fields before any await, so edits made while the save runs do
    // not change what is stored.
    LanValues values;
    values.mode = _lanMode;
    values.serverIp = _serverIpCtrl->text().trimmed();
    values.secret = _lanSecretCtrl->text().trimmed();
    const QString portText = _serverPortCtrl->text().trimmed();
    // A blank port falls back to 8080. Any other text must be a number from 1 to 65535: "0",
    // "70000" or digits that overflow show an error toast, and nothing is stored or started.
    values.serverPort = kDefaultPort;
    if (!portText.isEmpty()) {
        bool ok = false;
        const qlonglong port = portText.toLongLong(&ok);
        if (!ok || port < 1 || port > 65535) {
            _host.showToast(QStringLiteral("Puerto no válido: %1. Usa un número entre 1 y 65535.").arg(portText),
                            Snackbar::Kind::Error);
            co_return;
        }
        values.serverPort = int(port);
    }

    QPointer<SettingsLanCard> self(this);
    // The save runs to its end even if the page goes away meanwhile, so it keeps its own services.
    const LanServices services = _lan;
    // The flag is set before the first await, so a second click during the save returns at the
    // check at the top. The button is disabled as well.
    _isSavingLan = true;
    _saveLanButton->setEnabled(false);
    bool starting = false;
    try {
        // The stored values are read before they are overwritten so that the port and key can be
        // compared below.
        const LanValues before = co_await services.loadLan();
        auto storing = services.storeLan(values); // bound outside the co_await (GCC 12)
        co_await std::move(storing);
        if (values.mode == LanMode::server) {
            // A running server keeps the port and key it started with: restart it so that a new
            // port or a changed (or cleared) key applies at once.
            if (before.serverPort != values.serverPort || before.secret != values.secret)
                co_await services.stopServer();
            // From here on a failure comes from starting the server, and the catch uses this flag
            // to pick its wording.
            starting = true;
            co_await services.startServer();
        } else {
            // The standalone and client roles stop any server that is running.
            co_await services.stopServer();
        }
        // The toast goes through the host only while the card still exists. The store and the
        // server calls above go ahead either way, because they use the copied services.
        if (self)
            _host.showToast(QStringLiteral("Configuración de red guardada."), Snackbar::Kind::Success);
    } catch (...) {
        // A failure in the load, store, stop or start lands here. It is logged and, while the card
        // exists, shown as an error toast; it is not rethrown, so the caller sees the save as
        // completed.
        const QString reason = errorText(std::current_exception());
        Log::line(QStringLiteral("Error al guardar la configuración de red: ") + reason);
        if (self)
            _host.showToast((starting ? QStringLiteral("No se pudo iniciar el servidor LAN: ")
                                      : QStringLiteral("Error al guardar configuración de red: ")) +
                                reason,
                            Snackbar::Kind::Error);
    }
    // The flag and button are reset only while the card exists, since otherwise these members are
    // gone.
    if (self) {
        _isSavingLan = false;
        _saveLanButton->setEnabled(true);
    }
}
