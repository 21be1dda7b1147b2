#pragma once

#include "core/date_time.h"
#include "core/json.h"

#include <QString>

#include <cstdint>
#include <optional>

// A client. No defaults: callers name `id`, `cedulaRif`, `nombre` and `fechaRegistro`.
struct Cliente {
    std::optional<int64_t> localId = std::nullopt; // store id: absent until the first put
    QString id{};                                  // UUID v4; unique in the store (replace)
    QString cedulaRif{}; // unique in the store: a put with a known cédula/RIF replaces that client
    QString nombre{};
    std::optional<QString> telefono = std::nullopt;
    std::optional<QString> direccion = std::nullopt;
    DateTime fechaRegistro{}; // local time

    // "id", "cedula_rif", "nombre", "telefono", "direccion", "fecha_registro"; absent optionals
    // as null.
    OrderedJson toJson() const;

    bool operator==(const Cliente &) const = default;
};
