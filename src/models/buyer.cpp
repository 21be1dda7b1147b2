/*
 * Gives a sale's buyer name and RIF, with the Buyer texts when absent.
 */
#include "models/buyer.h"

#include "models/venta.h"

namespace Buyer {

QString nameOf(const Venta &venta) { return venta.buyerName.value_or(consumidorFinal); }

QString rifOf(const Venta &venta) { return venta.buyerRif.value_or(sinIdentificacion); }

} // namespace Buyer
