/*
 * Builds the client's JSON form as one ordered object; the registration date goes out as ISO 8601
 * text.
 */
#include "models/cliente.h"

OrderedJson Cliente::toJson() const
{
    return OrderedJson::object({
        {"id", id},
        {"cedula_rif", cedulaRif},
        {"nombre", nombre},
        {"telefono", telefono},
        {"direccion", direccion},
        {"fecha_registro", fechaRegistro.toIso8601()},
    });
}
