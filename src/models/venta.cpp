#include "models/venta.h"

#include "core/errors.h"

#include <QJsonValue>
#include <QVariant>

namespace {

QString kindOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Undefined:
        return QStringLiteral("nothing (missing key)");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return v.toVariant().typeId() == QMetaType::LongLong ? QStringLiteral("an integer")
                                                             : QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    }
    return QStringLiteral("an unknown value");
}

[[noreturn]] void mistyped(const char *key, const char *expected, const QJsonValue &found)
{
    throw TypeError(QStringLiteral("Venta JSON key \"%1\": expected %2, found %3")
                        .arg(QLatin1String(key), QLatin1String(expected), kindOf(found)));
}

// Qt's parser keeps every number with an integral value that fits 64 bits as an integer, however it
// is written ("4", "4.0", "4e0"); a number with a fraction, or beyond 64 bits, is a double.
bool isInteger(const QJsonValue &v)
{
    return v.isDouble() && v.toVariant().typeId() == QMetaType::LongLong;
}

QString requiredString(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isString())
        mistyped(key, "a string", v);
    return v.toString();
}

double requiredNumber(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isDouble())
        mistyped(key, "a number", v);
    return v.toDouble();
}

bool requiredBool(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isBool())
        mistyped(key, "a boolean", v);
    return v.toBool();
}

std::optional<QString> optionalString(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        mistyped(key, "a string or null", v);
    return v.toString();
}

std::optional<int64_t> optionalInteger(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!isInteger(v))
        mistyped(key, "an integer or null", v);
    return v.toVariant().toLongLong();
}

// A flag sent as an integer: true exactly when it is 1; missing or null is false.
bool integerFlag(const QJsonObject &json, const char *key)
{
    return optionalInteger(json, key) == 1;
}

} // namespace

JsonValue Venta::toJson() const
{
    return JsonValue::object({
        {QStringLiteral("id"), id},
        {QStringLiteral("total_dolar"), totalDolar},
        {QStringLiteral("fecha_venta"), fechaVenta.toIso8601()},
        {QStringLiteral("sincronizado"), sincronizado},
        {QStringLiteral("pago_efectivo_dolar"), pagoEfectivoDolar},
        {QStringLiteral("pago_mobile_bs"), pagoMobileBs},
        {QStringLiteral("vuelto_bs"), vueltoBs},
        {QStringLiteral("tasa_bcv_usada"), tasaBcvUsada},
        {QStringLiteral("buyer_name"), JsonValue::optional(buyerName)},
        {QStringLiteral("buyer_rif"), JsonValue::optional(buyerRif)},
        {QStringLiteral("nro_factura"), JsonValue::optional(nroFactura)},
        {QStringLiteral("items_json"), JsonValue::optional(itemsJson)},
        {QStringLiteral("es_fiado"), esFiado ? 1 : 0},
        {QStringLiteral("fiado_saldado"), fiadoSaldado ? 1 : 0},
        {QStringLiteral("buyer_phone"), JsonValue::optional(buyerPhone)},
        {QStringLiteral("fecha_saldo"), fechaSaldo ? JsonValue(fechaSaldo->toIso8601()) : JsonValue()},
    });
}

Venta Venta::fromJson(const QJsonObject &json)
{
    // Each read in the order of the keys, so the first bad key names the error.
    Venta v;
    v.id = requiredString(json, "id");
    v.totalDolar = requiredNumber(json, "total_dolar");
    v.fechaVenta = DateTime::parse(requiredString(json, "fecha_venta"));
    v.sincronizado = requiredBool(json, "sincronizado");
    v.pagoEfectivoDolar = requiredNumber(json, "pago_efectivo_dolar");
    v.pagoMobileBs = requiredNumber(json, "pago_mobile_bs");
    v.vueltoBs = requiredNumber(json, "vuelto_bs");
    v.tasaBcvUsada = requiredNumber(json, "tasa_bcv_usada");
    v.buyerName = optionalString(json, "buyer_name");
    v.buyerRif = optionalString(json, "buyer_rif");
    v.nroFactura = optionalInteger(json, "nro_factura");
    v.itemsJson = optionalString(json, "items_json");
    v.esFiado = integerFlag(json, "es_fiado");
    v.fiadoSaldado = integerFlag(json, "fiado_saldado");
    v.buyerPhone = optionalString(json, "buyer_phone");
    if (const auto saldo = optionalString(json, "fecha_saldo"))
        v.fechaSaldo = DateTime::parse(*saldo);
    return v;
}
