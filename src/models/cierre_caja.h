#pragma once

#include "core/date_time.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

// A cash closing (Z report). It has no `id` and no JSON form. The first eight fields have no
// default and are meant to be passed; when left out they hold their read-as values.
struct CierreCaja {
    std::optional<int64_t> localId = std::nullopt; // store id: absent until the first put
    DateTime fechaCierre{};                        // local time
    int64_t facturaInicial = std::numeric_limits<int64_t>::min();
    int64_t facturaFinal = std::numeric_limits<int64_t>::min();
    double totalVendidoUsd = std::numeric_limits<double>::quiet_NaN();
    double esperadoEfectivoUsd = std::numeric_limits<double>::quiet_NaN();
    double esperadoPagoMovilBs = std::numeric_limits<double>::quiet_NaN();
    double realEfectivoUsd = std::numeric_limits<double>::quiet_NaN();
    double realPagoMovilBs = std::numeric_limits<double>::quiet_NaN();
    double fondoEfectivoUsd = 0;
    double fondoEfectivoBs = 0;
    double totalVueltoBs = 0;
    double esperadoEfectivoBs = 0;
    double realEfectivoBs = 0;
    std::optional<QString> observaciones = std::nullopt;

    bool operator==(const CierreCaja &) const = default;
};
