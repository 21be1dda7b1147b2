#pragma once

#include "services/lan_config.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class QWidget;
struct ShellServices;

// The LAN values behind the LAN card.
struct SettingsLanValues {
    LanMode mode = LanMode::standalone;
    QString serverIp;
    int serverPort = 8080;
    QString secret; // "" while no key is set
};

// What the manual update check found: whether a newer build exists and how to offer it.
struct SettingsUpdateCheck {
    bool updateAvailable = false;
    std::function<void()> openDialog; // opens the update dialog (a tap outside does not close it)
};

// Everything the settings page calls outside the preference store and the file system.
// real() wires the application's services; tests replace single members.
struct SettingsServices {
    // Exchange rates.
    std::function<QCoro::Task<void>()> fetchAllRatesOnline; // a refresh that is not forced
    std::function<QCoro::Task<void>()> updateActiveTasaNotifier;
    std::function<QCoro::Task<void>(QString origen, double tasa)> saveToHistorial;
    // Sets the published surcharge switch and surcharge value (the latter as typed).
    std::function<void(bool enabled, double surcharge)> publishSurcharge;

    // Updates: raises on a failed check.
    std::function<QCoro::Task<SettingsUpdateCheck>()> checkForUpdate;

    // LAN settings and the LAN server. Every call raises the stores' and the server's failures.
    std::function<QCoro::Task<SettingsLanValues>()> loadLan;
    // Stores the role, the address, the port and the key, in this order (an empty key removes it).
    std::function<QCoro::Task<void>(SettingsLanValues values)> storeLan;
    std::function<QCoro::Task<void>()> startServer;
    std::function<QCoro::Task<void>()> stopServer;

    // The open-file dialog for one image; completes with its path, or "" when cancelled.
    std::function<QCoro::Task<QString>(QWidget *parent)> chooseLogoFile;

    static SettingsServices real();
    // real(), with the rate refresh and the surcharge values taken from the shell's services, so
    // that the page built by the main layout follows the same services as the rest of the shell.
    static SettingsServices forShell(ShellServices &shell);
};
