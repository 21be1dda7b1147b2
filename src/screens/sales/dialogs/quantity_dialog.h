#pragma once

#include "screens/sales/sales_cart.h"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>

// A cart line's quantity stops here, so that a subtotal and the quantities map cannot overflow.
inline constexpr int64_t kMaxCantidad = 999'999;

// What the quantity dialog accepts: a whole number in decimal digits, blanks around it and a sign
// allowed, from 1 to kMaxCantidad; none otherwise.
std::optional<int64_t> parseCantidad(const QString &text);

// "Modificar Cantidad" for `line`, over the window: the field holds the line's quantity, selected
// and focused; Enter in it or "Aceptar" answers what parseCantidad() reads (none for what it
// refuses), "Cancelar", Escape or a tap outside answer none.
QCoro::Task<std::optional<int64_t>> askQuantity(CartItem line);
