#pragma once

#include <QCoroTask>
#include <QString>

// The till's role on the local network.
enum class LanMode {
    standalone, // an independent till (the default)
    server,     // runs the LAN server
    client,     // a till of the LAN that does not sync with the cloud service
};

// The till's LAN settings: role, server address and port in the preference store, the shared
// LAN key in the credential store. Every call lets failures of either store reach the caller;
// a stored value of another type than expected is such a failure (TypeError).
class LanConfig final {
public:
    LanConfig() = delete;

    static constexpr int kDefaultPort = 8080;
    static QString defaultServerIp() { return QStringLiteral("192.168.1.100"); }

    // "server" and "client" give their roles; anything else, or nothing stored, is standalone.
    static QCoro::Task<LanMode> getMode();
    // Stores the role's name ("standalone", "server", "client") under "lan_mode".
    static QCoro::Task<void> setMode(LanMode mode);

    // "lan_server_ip"; "192.168.1.100" when none is stored.
    static QCoro::Task<QString> getServerIp();
    static QCoro::Task<void> setServerIp(QString ip);

    // "lan_server_port"; 8080 when none is stored.
    static QCoro::Task<int> getServerPort();
    static QCoro::Task<void> setServerPort(int port);

    // The shared LAN key, or the empty text while none is set. A key that an older installation
    // left in the preference store is moved into the credential store on this read.
    static QCoro::Task<QString> getLanSecret();
    // Stores `key` as it comes; the empty text removes the key. Also drops any leftover copy
    // from the preference store.
    static QCoro::Task<void> setLanSecret(QString key);

    static QString modeName(LanMode mode);

    // Test seam: the credential-store entry that holds the key (empty restores the real one), so
    // test programs running side by side do not share one entry.
    static void setSecretEntryForTests(const QString &entry);
};
