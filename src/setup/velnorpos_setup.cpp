// velnorpos-setup: connects a till to its shop's cloud. The installer or the owner runs it once
// per till, while VelnorPOS is closed:
//
//   velnorpos-setup --tenant tienda-centro                 the business whose store the till opens
//   velnorpos-setup --token-stdin < token.txt              the cloud's bearer token
//   velnorpos-setup --show                                 what is set (the token only as set or not)
//
// It works on the same preference file and credential store as the app (the same application
// identity), holds the data folder's lock for its whole run, and changes nothing unless every
// value given is good and the credential store can be reached. The token is read from standard
// input only: a command line or an environment variable is visible to other users' tools.

#include "core/app_paths.h"
#include "core/errors.h"
#include "core/log.h"
#include "platform/data_folder_lock.h"
#include "platform/preference_store.h"
#include "services/cloudflare_sync_service.h"
#include "services/database_service.h"
#include "services/preference_keys.h"
#include "services/shop_settings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QHash>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <optional>

#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace {

const QString kNothingChanged = QStringLiteral(" No se ha modificado nada.");
// A bearer token is a few hundred characters; anything far longer is not one.
constexpr qsizetype kMaxTokenBytes = 8192;

// QCommandLineParser's own texts (usage, headings, its errors) in the app's language.
class ParserTexts final : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        static const QHash<QByteArray, QString> texts = {
            {"Usage: %1", QStringLiteral("Uso: %1")},
            {"[options]", QStringLiteral("[opciones]")},
            {"Options:", QStringLiteral("Opciones:")},
            {"Arguments:", QStringLiteral("Argumentos:")},
            {"Displays help on commandline options.", QStringLiteral("Muestra esta ayuda.")},
            {"Displays help including Qt specific options.",
             QStringLiteral("Muestra esta ayuda con las opciones propias de Qt.")},
            {"Unknown option '%1'.", QStringLiteral("Opción desconocida: '%1'.")},
            {"Unknown options: %1.", QStringLiteral("Opciones desconocidas: %1.")},
            {"Missing value after '%1'.", QStringLiteral("Falta el valor después de '%1'.")},
            {"Unexpected value after '%1'.", QStringLiteral("Valor no esperado después de '%1'.")},
        };
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return {};
        return texts.value(QByteArray(sourceText));
    }
};

void print(FILE *stream, const QString &text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void say(const QString &text) { print(stdout, text); }

int fail(const QString &text)
{
    print(stderr, text);
    return EXIT_FAILURE;
}

// What the command line asks for, its values already checked.
struct Request {
    std::optional<QString> tenant;
    bool tokenFromStdin = false;
    bool show = false;
};

// The bytes of standard input: from a terminal, one line typed without echo; otherwise all of
// it up to its end (at most one byte more than a token may hold).
QByteArray readStandardInput()
{
    QByteArray bytes;
    char buffer[1024];
#ifdef Q_OS_UNIX
    if (::isatty(STDIN_FILENO)) {
        std::fputs("Token de la nube (no se muestra al escribirlo): ", stderr);
        std::fflush(stderr);
        termios saved{};
        const bool quiet = ::tcgetattr(STDIN_FILENO, &saved) == 0;
        if (quiet) {
            termios silent = saved;
            silent.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
        }
        while (bytes.size() <= kMaxTokenBytes && std::fgets(buffer, sizeof buffer, stdin)) {
            bytes.append(buffer);
            if (bytes.endsWith('\n'))
                break;
        }
        if (quiet)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
        return bytes;
    }
#endif
    size_t read = 0;
    while (bytes.size() <= kMaxTokenBytes && (read = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        bytes.append(buffer, qsizetype(read));
    return bytes;
}

// The token given on standard input, or why it cannot be one. Blanks and line ends around it
// are dropped; inside it only visible ASCII characters may stand, as it goes into a header.
std::optional<QString> tokenFromStandardInput(QString &refusal)
{
    QByteArray bytes = readStandardInput();
    const QByteArray token = bytes.trimmed();
    bytes.fill('\0');
    if (token.isEmpty()) {
        refusal = QStringLiteral("No se recibió ningún token por la entrada estándar.");
        return std::nullopt;
    }
    if (token.size() > kMaxTokenBytes) {
        refusal = QStringLiteral("El token recibido es demasiado largo (más de %1 bytes).").arg(kMaxTokenBytes);
        return std::nullopt;
    }
    for (const char c : token)
        if (c < '!' || c > '~') {
            refusal = QStringLiteral(
                "El token solo puede contener caracteres ASCII visibles, sin espacios ni saltos de línea.");
            return std::nullopt;
        }
    return QString::fromLatin1(token);
}

// Why this process must not work on the data folder, or nothing when it holds its lock.
std::optional<QString> refusalToWork(const DataFolderLock::Result &lock)
{
    switch (lock.status) {
    case DataFolderLock::Status::acquired: return std::nullopt;
    case DataFolderLock::Status::heldElsewhere:
        return QStringLiteral(
            "VelnorPOS ya está abierto en este equipo: ciérrelo y vuelva a ejecutar velnorpos-setup.");
    case DataFolderLock::Status::failed: break;
    }
    return QStringLiteral("No se pudo comprobar si VelnorPOS está abierto en este equipo: ") + lock.reason;
}

QCoro::Task<void> showSettings()
{
    say(QStringLiteral("Carpeta de datos: ") + AppPaths::appDataDir());
    const std::optional<QString> tenant = ShopSettings::storedTenantId();
    if (!tenant)
        say(QStringLiteral("Comercio (tenant_id): no establecido (la caja usa \"%1\")")
                .arg(DatabaseService::defaultTenantId()));
    else if (DatabaseService::isValidTenantId(*tenant))
        say(QStringLiteral("Comercio (tenant_id): ") + *tenant);
    else
        say(QStringLiteral("Comercio (tenant_id): ") + Log::sanitized(*tenant) + QStringLiteral(" (no válido)"));
    auto checking = CloudflareSyncService::hasToken();
    const bool tokenSet = co_await std::move(checking);
    say(QStringLiteral("Token de la nube: ") +
        (tokenSet ? QStringLiteral("establecido") : QStringLiteral("no establecido")));
}

// Puts back the tenant id that was stored before this run (none: removes it); false, with the
// reason written, when it cannot.
bool restoreTenant(const std::optional<QString> &previous)
{
    try {
        if (previous)
            ShopSettings::setTenantId(*previous);
        else
            PreferenceStore::instance().remove(PrefKey::tenantId);
        return true;
    } catch (const std::exception &e) {
        print(stderr, QStringLiteral("No se pudo restaurar el comercio anterior: ") + errorText(e));
        return false;
    }
}

QCoro::Task<int> run(Request request)
{
    // Held until the end: a till that starts meanwhile finds the folder taken and says so.
    DataFolderLock lock(AppPaths::appDataDir());
    if (const std::optional<QString> refusal = refusalToWork(lock.acquire()))
        co_return fail(*refusal + kNothingChanged);

    std::optional<QString> token;
    if (request.tokenFromStdin) {
        QString refusal;
        token = tokenFromStandardInput(refusal);
        if (!token)
            co_return fail(refusal + kNothingChanged);
    }

    if (request.tenant || token) {
        // Without a credential store the till cannot sync: nothing is written, not even the
        // tenant, so a failure leaves no half of the connection behind.
        try {
            auto checking = CloudflareSyncService::hasToken();
            co_await std::move(checking);
        } catch (...) {
            co_return fail(QStringLiteral("No se pudo usar el almacén de credenciales del sistema: ") +
                           errorText(std::current_exception()) + QLatin1Char('.') + kNothingChanged);
        }
        std::optional<QString> previousTenant;
        try {
            previousTenant = ShopSettings::storedTenantId();
            if (request.tenant)
                ShopSettings::setTenantId(*request.tenant);
        } catch (...) {
            co_return fail(QStringLiteral("No se pudo guardar el comercio: ") + errorText(std::current_exception()) +
                           QLatin1Char('.') + kNothingChanged);
        }
        if (token) {
            try {
                auto writing = CloudflareSyncService::writeToken(*token);
                co_await std::move(writing);
            } catch (...) {
                const QString reason = errorText(std::current_exception());
                const bool restored = !request.tenant || restoreTenant(previousTenant);
                co_return fail(QStringLiteral("No se pudo guardar el token de la nube: ") + reason + QLatin1Char('.') +
                               (restored ? kNothingChanged : QString()));
            }
        }
        if (request.tenant)
            say(QStringLiteral("Comercio guardado: %1. La caja abre su almacén en el próximo inicio.")
                    .arg(*request.tenant));
        if (token)
            say(QStringLiteral("Token de la nube guardado en el almacén de credenciales."));
    }

    if (request.show) {
        try {
            auto showing = showSettings();
            co_await std::move(showing);
        } catch (...) {
            co_return fail(QStringLiteral("No se pudo leer la configuración: ") + errorText(std::current_exception()));
        }
    }
    co_return EXIT_SUCCESS;
}

// The request the command line makes, or why it makes none (the message already written).
std::optional<Request> parseRequest(QCommandLineParser &parser)
{
    const QCommandLineOption tenantOption(
        QStringLiteral("tenant"),
        QStringLiteral("Guarda el comercio (tenant_id) de esta caja: una o más letras sin acentos (A-Z, a-z), "
                       "dígitos (0-9), guiones bajos (_) o guiones (-)."),
        QStringLiteral("ID"));
    const QCommandLineOption tokenOption(
        QStringLiteral("token-stdin"),
        QStringLiteral("Lee el token de la nube de la entrada estándar y lo guarda en el almacén de credenciales "
                       "del sistema."));
    const QCommandLineOption showOption(
        QStringLiteral("show"), QStringLiteral("Muestra lo que está configurado (el token, solo si está o no)."));
    parser.setApplicationDescription(
        QStringLiteral("Conecta esta caja de VelnorPOS con la nube de su comercio. Ejecútelo con VelnorPOS cerrado."));
    parser.addHelpOption();
    parser.addOption(tenantOption);
    parser.addOption(tokenOption);
    parser.addOption(showOption);
    parser.process(*QCoreApplication::instance()); // --help and unknown options end here

    if (!parser.positionalArguments().isEmpty()) {
        // Not repeated back: a token given here by mistake would end up on the screen.
        fail(QStringLiteral("No se aceptan argumentos sueltos; el token se lee de la entrada estándar con "
                            "--token-stdin.") +
             kNothingChanged);
        return std::nullopt;
    }
    Request request;
    const QStringList tenants = parser.values(tenantOption);
    if (tenants.size() > 1) {
        fail(QStringLiteral("--tenant se indicó más de una vez.") + kNothingChanged);
        return std::nullopt;
    }
    if (!tenants.isEmpty()) {
        if (!DatabaseService::isValidTenantId(tenants.first())) {
            fail(QStringLiteral("Identificador del comercio no válido: \"%1\". Debe tener de 1 a %2 caracteres, "
                                "todos letras sin acentos (A-Z, a-z), dígitos (0-9), guion bajo (_) o guion (-).")
                     .arg(Log::sanitized(tenants.first()))
                     .arg(DatabaseService::kMaxTenantIdLength) +
                 kNothingChanged);
            return std::nullopt;
        }
        request.tenant = tenants.first();
    }
    request.tokenFromStdin = parser.isSet(tokenOption);
    request.show = parser.isSet(showOption);
    if (!request.tenant && !request.tokenFromStdin && !request.show) {
        fail(QStringLiteral("Indique --tenant, --token-stdin o --show (vea --help)."));
        return std::nullopt;
    }
    return request;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The app's identity: the same application-support folder, preference file and credential
    // store as VelnorPOS.
    QCoreApplication::setOrganizationName(QStringLiteral("Velnor"));
    QCoreApplication::setApplicationName(QStringLiteral("VelnorPOS"));
    ParserTexts parserTexts;
    QCoreApplication::installTranslator(&parserTexts);

    QCommandLineParser parser;
    const std::optional<Request> request = parseRequest(parser);
    if (!request)
        return EXIT_FAILURE;
    return QCoro::waitFor(run(*request));
}
