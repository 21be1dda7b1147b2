/*
 * Builds the product's JSON form for upload and LAN replies as one ordered object, so the order of
 * the pairs below is the order a reader sees.
 */
#include "models/producto.h"

OrderedJson Producto::toJson() const
{
    // Only exentoIva is converted; every other field goes out as stored.
    return OrderedJson::object({
        {"id", id},
        {"codigo_barras", codigoBarras},
        {"nombre", nombre},
        {"precio_dolar", precioDolar},
        {"precio_compra", precioCompra},
        {"stock_local", stockLocal},
        {"exento_iva", exentoIva ? 1 : 0},
        {"alerta_minima", alertaMinima},
        {"precio_mayor_dolar", precioMayorDolar},
        {"ganancia_detal", gananciaDetal},
        {"ganancia_mayor", gananciaMayor},
        {"divisa_costo", divisaCosto},
        {"ingreso_costo_tipo", ingresoCostoTipo},
        {"unidades_por_bulto", unidadesPorBulto},
        {"costo_bulto", costoBulto},
        {"categoria", categoria},
    });
}
