#pragma once

#include "core/date_time.h"
#include "core/json.h"
#include "models/items_json.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

// A sale, or one instalment of a credit sale. No field has a default: callers name every
// non-optional field (designated initializers, declaration order). A field left out holds what a
// stored sale that lacks the property reads as (empty text, not-a-number, false, the epoch in local
// time, or absent for an optional field).
struct Venta {
    std::optional<int64_t> localId = std::nullopt; // store id: absent until the first put
    QString id{}; // UUID v4; unique in the store (a put with a known id replaces that sale)
    double totalDolar = std::numeric_limits<double>::quiet_NaN();
    DateTime fechaVenta{}; // local time; for an instalment, its due date
    bool sincronizado = false;
    double pagoEfectivoDolar = std::numeric_limits<double>::quiet_NaN();
    double pagoMobileBs = std::numeric_limits<double>::quiet_NaN();
    double vueltoBs = std::numeric_limits<double>::quiet_NaN();
    double tasaBcvUsada = std::numeric_limits<double>::quiet_NaN(); // bolívares per US dollar
    std::optional<QString> buyerName = std::nullopt;
    std::optional<QString> buyerRif = std::nullopt;
    std::optional<int64_t> nroFactura = std::nullopt;
    std::optional<ItemsJson> itemsJson = std::nullopt; // the sale's lines as JSON text (UTF-8)
    bool esFiado = false;
    bool fiadoSaldado = false;
    std::optional<QString> buyerPhone = std::nullopt;
    std::optional<DateTime> fechaSaldo = std::nullopt;

    // The sale's JSON form for the cloud upload: sixteen keys in fixed order, all always present
    // (absent optionals as null); "sincronizado" a JSON boolean, "es_fiado" and "fiado_saldado"
    // 1 or 0; date-times as ISO-8601 text of the value's own zone.
    OrderedJson toJson() const;

    // Builds a sale from a posted JSON object, reading the keys in the order toJson writes them so
    // the first missing or mistyped required key decides the error. Unknown keys are ignored.
    // Amounts take any JSON number; "nro_factura", "es_fiado" and "fiado_saldado" only an integer
    // as written (4, not 4.0 or 4e0) within 64 bits, or null. Throws TypeError for a value that is
    // not an object and for a missing or mistyped key, FormatException for an unparsable
    // date-time. The result has no `localId`.
    static Venta fromJson(const Json &json);

    bool operator==(const Venta &) const = default;
};
