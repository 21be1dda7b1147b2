#include "models/cliente.h"

JsonValue Cliente::toJson() const
{
    return JsonValue::object({
        {QStringLiteral("id"), id},
        {QStringLiteral("cedula_rif"), cedulaRif},
        {QStringLiteral("nombre"), nombre},
        {QStringLiteral("telefono"), JsonValue::optional(telefono)},
        {QStringLiteral("direccion"), JsonValue::optional(direccion)},
        {QStringLiteral("fecha_registro"), fechaRegistro.toIso8601()},
    });
}
