#pragma once

#include "screens/credit/client_debt_profile.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// "Registrar Abono" for `profile`: its pending total and the amount field, which has the focus.
// "Abonar" or Enter in the field answer the amount typed when it reads above 0; any other amount
// goes to `warn` as a warning and the dialog stays open. "Cancelar", Escape or a tap outside answer
// none.
QCoro::Task<std::optional<double>> askAbono(ClientDebtProfile profile,
                                            std::function<void(const QString &warning)> warn);
