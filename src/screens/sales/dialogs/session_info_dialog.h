#pragma once

#include <QCoroTask>

// "Información de Sesión" (the "AD" chip): fixed texts only. Completes when it is closed.
QCoro::Task<void> showSessionInfo();
