#pragma once

#include "models/venta.h"

#include <QCoroTask>

#include <cstdint>

// "¡Venta Procesada!" for the receipt's sale `venta` with invoice number `nroFactura`: the number,
// the id, the totals, the payments and the change. True for "Imprimir"; false for "Nueva Venta"
// (it holds the focus, so Enter closes) or Escape. A tap outside does not close it.
QCoro::Task<bool> showSaleSuccess(Venta venta, int64_t nroFactura);
