#include "models/producto.h"

JsonValue Producto::toJson() const
{
    return JsonValue::object({
        {QStringLiteral("id"), id},
        {QStringLiteral("codigo_barras"), codigoBarras},
        {QStringLiteral("nombre"), nombre},
        {QStringLiteral("precio_dolar"), precioDolar},
        {QStringLiteral("precio_compra"), precioCompra},
        {QStringLiteral("stock_local"), stockLocal},
        {QStringLiteral("exento_iva"), exentoIva ? 1 : 0},
        {QStringLiteral("alerta_minima"), alertaMinima},
        {QStringLiteral("precio_mayor_dolar"), precioMayorDolar},
        {QStringLiteral("ganancia_detal"), gananciaDetal},
        {QStringLiteral("ganancia_mayor"), gananciaMayor},
        {QStringLiteral("divisa_costo"), divisaCosto},
        {QStringLiteral("ingreso_costo_tipo"), ingresoCostoTipo},
        {QStringLiteral("unidades_por_bulto"), unidadesPorBulto},
        {QStringLiteral("costo_bulto"), costoBulto},
        {QStringLiteral("categoria"), categoria},
    });
}
