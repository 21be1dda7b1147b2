#pragma once

#include <QCoroTask>
#include <QString>

// "¿Eliminar Producto?" for the product named `nombre`: true for "Eliminar"; false for
// "Cancelar", Escape or a tap outside.
QCoro::Task<bool> askDeleteProduct(QString nombre);
