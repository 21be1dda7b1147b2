#pragma once

#include "models/venta.h"
#include "screens/credit/client_debt_profile.h"

#include <QCoroTask>

#include <functional>

class DatabaseService;
class QWidget;

// The history of `profile` over the window: its pending and settled totals and its open sales,
// each unfolding into its lines (read from `db` when first unfolded) and "Saldar esta", which
// hands the sale and the dialog to `settle` (that closes the dialog once the sale is settled).
// It opens on "Registrar Abono / Pago" when there is a debt; true for that button, false for the
// close button, Escape or a tap outside.
QCoro::Task<bool> showDebtHistory(ClientDebtProfile profile, DatabaseService *db,
                                  std::function<void(Venta venta, QWidget *dialog)> settle);
