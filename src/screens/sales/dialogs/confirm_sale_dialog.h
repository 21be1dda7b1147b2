#pragma once

#include "screens/sales/sale_records.h"

#include <QCoroTask>

// "Confirmar Venta" with the total of `sale` in dollars and bolívares: true for "Sí, registrar"
// (it holds the focus, so Enter registers); false for "No, cancelar" or Escape. A tap outside
// does not close it.
QCoro::Task<bool> askConfirmSale(const SaleSnapshot &sale);
