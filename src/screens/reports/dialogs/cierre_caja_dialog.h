#pragma once

#include "models/cierre_caja.h"
#include "screens/reports/report_figures.h"

#include <QCoroTask>
#include <QDate>

#include <functional>

// Stores a closing confirmed in the cash-closing dialog, which waits with its button off.
// `closeIfOpen` closes the dialog and tells whether it was still open (it may have been cancelled
// meanwhile). Answers true once the closing is stored, whatever follows: the button stays off, so
// the same closing is not stored twice. Answers false when nothing was stored: the button comes
// back on.
using CierreStore = std::function<QCoro::Task<bool>(CierreCaja cierre, std::function<bool()> closeIfOpen)>;

// "Cierre de Caja Diario" for `today`, over what the till should hold (`expected`): the summary,
// the counted dollars in cash and bolívars by Pago Móvil ("0.00" at first) with their differences
// as typed, and the remarks. "Confirmar y Guardar Cierre Z" turns itself off and hands `store` the
// closing of those figures, dated when it is pressed. "Cancelar" and Escape close the dialog, a
// tap outside does not. Completes when it is closed.
QCoro::Task<void> showCierreCaja(QDate today, CierreExpected expected, CierreStore store);
