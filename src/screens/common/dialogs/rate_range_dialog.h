#pragma once

#include "services/shop_settings.h"

#include <QCoroTask>
#include <QString>

// "Tasa fuera de rango": asked before a typed rate more than twice or less than half the stored
// rate of its field is saved (an extra zero is an easy slip). True for "Guardar de todos modos";
// false for "Cancelar", Escape or a tap outside. The focus starts on "Cancelar", so an Enter
// pressed once too often stores nothing.
QCoro::Task<bool> askSaveRateOutOfRange(QString campo, double nueva, double guardada);

// Whether `typed` may be stored as `rate`: at once when it lies within range of the stored rate
// (TasaService::isWithinRange, so also when none is stored), otherwise as the question above is
// answered, naming the field by TasaService::rateName. Raises the store's read failures.
QCoro::Task<bool> confirmTypedRate(StoredRate rate, double typed);
