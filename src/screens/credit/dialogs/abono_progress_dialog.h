#pragma once

#include <QCoroTask>

#include <functional>

// "Registrando abono..." with a spinner over the window for as long as `work` runs; neither a tap
// outside nor Escape closes it. Completes once it has closed, raising what `work` raised.
QCoro::Task<void> showAbonoProgress(std::function<QCoro::Task<void>()> work);
