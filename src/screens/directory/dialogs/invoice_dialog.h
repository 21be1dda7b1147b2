#pragma once

#include "models/venta.h"

#include <QCoroTask>

#include <functional>

// The detail of a stored sale of a client's history: its number and date, the rate, the payment
// method, the totals and the stored lines. "Reimprimir Factura" hands the sale to `reprintSale`
// and leaves the dialog open; its close button, Escape or a tap outside close it. Completes then.
QCoro::Task<void> showInvoiceDetails(Venta venta, std::function<void(const Venta &venta)> reprintSale);
