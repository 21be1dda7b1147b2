#pragma once

#include <QString>

struct Venta;

// The buyer a sale names when the cashier identifies nobody, and the texts a stored sale shows
// for a buyer it does not carry.
namespace Buyer {

inline const QString consumidorFinal = QStringLiteral("CONSUMIDOR FINAL");
inline const QString sinIdentificacion = QStringLiteral("Venta Sin Identificación");

// The sale's buyer name, or "CONSUMIDOR FINAL" when it has none (an empty name is kept).
QString nameOf(const Venta &venta);
// The sale's cédula or RIF, or "Venta Sin Identificación" when it has none.
QString rifOf(const Venta &venta);

} // namespace Buyer
