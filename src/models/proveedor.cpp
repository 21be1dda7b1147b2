#include "models/proveedor.h"

JsonValue Proveedor::toJson() const
{
    return JsonValue::object({
        {QStringLiteral("id"), id},
        {QStringLiteral("rif"), rif},
        {QStringLiteral("nombre"), nombre},
        {QStringLiteral("telefono"), JsonValue::optional(telefono)},
        {QStringLiteral("direccion"), JsonValue::optional(direccion)},
        {QStringLiteral("email"), JsonValue::optional(email)},
        {QStringLiteral("contacto_nombre"), JsonValue::optional(contactoNombre)},
        {QStringLiteral("notas"), JsonValue::optional(notas)},
        {QStringLiteral("fecha_registro"), fechaRegistro.toIso8601()},
    });
}
