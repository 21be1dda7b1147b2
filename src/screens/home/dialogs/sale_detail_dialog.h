#pragma once

#include "models/venta.h"

#include <QCoroTask>

// "Detalle de Recibo" of `venta`: its id, date and time, rate, cloud state, payments, change and
// totals. Its close button, Escape or a tap outside close it; completes then.
QCoro::Task<void> showSaleDetail(Venta venta);
