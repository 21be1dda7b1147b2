/*
 * Builds the supplier's JSON form as one ordered object in the listed key order; the registration
 * date becomes ISO 8601 text.
 */
#include "models/proveedor.h"

OrderedJson Proveedor::toJson() const
{
    return OrderedJson::object({
        {"id", id},
        {"rif", rif},
        {"nombre", nombre},
        {"telefono", telefono},
        {"direccion", direccion},
        {"email", email},
        {"contacto_nombre", contactoNombre},
        {"notas", notas},
        {"fecha_registro", fechaRegistro.toIso8601()},
    });
}
