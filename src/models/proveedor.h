#pragma once

#include "core/date_time.h"
#include "core/json.h"

#include <QString>

#include <cstdint>
#include <optional>

// A supplier. No defaults: callers name `id`, `rif`, `nombre` and `fechaRegistro`.
struct Proveedor {
    std::optional<int64_t> localId = std::nullopt; // store id: absent until the first put
    QString id{};                                  // UUID v4; unique in the store (replace)
    QString rif{};                                 // unique in the store: a put with a known RIF replaces that supplier
    QString nombre{};
    std::optional<QString> telefono = std::nullopt;
    std::optional<QString> direccion = std::nullopt;
    std::optional<QString> email = std::nullopt;
    std::optional<QString> contactoNombre = std::nullopt;
    std::optional<QString> notas = std::nullopt;
    DateTime fechaRegistro{}; // local time

    // "id", "rif", "nombre", "telefono", "direccion", "email", "contacto_nombre", "notas",
    // "fecha_registro"; absent optionals as null.
    OrderedJson toJson() const;

    bool operator==(const Proveedor &) const = default;
};
