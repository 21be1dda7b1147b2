#pragma once

#include <QCoroTask>

// The inventory's "Información de Sesión" (the header's "Administrador" chip): fixed texts only.
// Completes when it is closed.
QCoro::Task<void> showInventorySessionInfo();
