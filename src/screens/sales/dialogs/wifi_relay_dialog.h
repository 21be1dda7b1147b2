#pragma once

#include <QCoroTask>
#include <QString>

// "Lector en Vivo Móvil" for the relay session at `scannerUrl`: its QR code, the steps and the
// address. Its close button and "Entendido" (Enter) only close it; Escape too, a tap outside does
// not. Building the card raises (before anything shows) when the QR code cannot be made; the task
// completes when it is closed.
QCoro::Task<void> showWifiRelay(QString scannerUrl);
