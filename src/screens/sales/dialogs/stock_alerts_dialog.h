#pragma once

#include "models/producto.h"

#include <QCoroTask>

#include <vector>

// "Notificaciones de Almacén" (the bell): the products of `productos` at 0 units, then those from 1
// to 10, in their order (read before the dialog shows); "Todo en orden" when there are none.
// The list opens with the keyboard and scrolls by Up, Down, PageUp and PageDown; Enter, Escape
// and "Cerrar" close it. Completes when it is closed.
QCoro::Task<void> showStockAlerts(const std::vector<Producto> &productos);
