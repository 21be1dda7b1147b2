#include "services/lan_config.h"

#include "platform/credential_store.h"
#include "platform/preference_store.h"
#include "services/preference_keys.h"

namespace {
const QString kModeKey = PrefKey::lanMode;
const QString kServerIpKey = PrefKey::lanServerIp;
const QString kServerPortKey = PrefKey::lanServerPort;
// Where older installations kept the key in the clear.
const QString kLegacySecretKey = PrefKey::legacyLanSecret;
// The credential-store entry of the shared LAN key.
const QString kSecretEntry = QStringLiteral("lan_secret_key");
QString g_secretEntryOverride;

QString secretEntry() { return g_secretEntryOverride.isEmpty() ? kSecretEntry : g_secretEntryOverride; }
} // namespace

void LanConfig::setSecretEntryForTests(const QString &entry) { g_secretEntryOverride = entry; }

QString LanConfig::modeName(LanMode mode)
{
    switch (mode) {
    case LanMode::server: return QStringLiteral("server");
    case LanMode::client: return QStringLiteral("client");
    case LanMode::standalone: break;
    }
    return QStringLiteral("standalone");
}

QCoro::Task<LanMode> LanConfig::getMode()
{
    const QString name = PreferenceStore::instance().getString(kModeKey).value_or(QString());
    if (name == u"server")
        co_return LanMode::server;
    if (name == u"client")
        co_return LanMode::client;
    co_return LanMode::standalone;
}

QCoro::Task<void> LanConfig::setMode(LanMode mode)
{
    PreferenceStore::instance().setString(kModeKey, modeName(mode));
    co_return;
}

QCoro::Task<QString> LanConfig::getServerIp()
{
    co_return PreferenceStore::instance().getString(kServerIpKey).value_or(defaultServerIp());
}

QCoro::Task<void> LanConfig::setServerIp(QString ip)
{
    PreferenceStore::instance().setString(kServerIpKey, ip);
    co_return;
}

QCoro::Task<int> LanConfig::getServerPort()
{
    co_return static_cast<int>(PreferenceStore::instance().getInt(kServerPortKey).value_or(kDefaultPort));
}

QCoro::Task<void> LanConfig::setServerPort(int port)
{
    PreferenceStore::instance().setInt(kServerPortKey, port);
    co_return;
}

QCoro::Task<QString> LanConfig::getLanSecret()
{
    if (PreferenceStore::instance().containsKey(kLegacySecretKey)) {
        const QString legacy = PreferenceStore::instance().getString(kLegacySecretKey).value_or(QString());
        // The preference copy goes only once the credential store holds a key (or there is none
        // to keep), so a failing credential store loses nothing.
        // Each task is created in its own statement: GCC 12 may destroy temporaries of a
        // co_await full-expression twice.
        if (!legacy.isEmpty()) {
            auto reading = CredentialStore::read(secretEntry());
            if ((co_await std::move(reading)).isEmpty()) {
                auto writing = CredentialStore::write(secretEntry(), legacy);
                co_await std::move(writing);
            }
        }
        PreferenceStore::instance().remove(kLegacySecretKey);
    }
    auto reading = CredentialStore::read(secretEntry());
    co_return co_await std::move(reading);
}

QCoro::Task<void> LanConfig::setLanSecret(QString key)
{
    auto storing = key.isEmpty() ? CredentialStore::remove(secretEntry()) : CredentialStore::write(secretEntry(), key);
    co_await std::move(storing);
    if (PreferenceStore::instance().containsKey(kLegacySecretKey))
        PreferenceStore::instance().remove(kLegacySecretKey);
}
