/*
 * Converts a sale to and from JSON. toJson writes sixteen keys in fixed order, with the two fiado
 * flags as 1 or 0 and an absent settlement date as null. fromJson reads the keys one by one
 * through small readers that return the value or throw a TypeError naming the key, the kind
 * expected and the kind found, so the first bad key ends the read. Missing or null optional keys
 * leave their fields absent.
 */
#include "models/venta.h"

#include "core/errors.h"

namespace {

// Describes a value's kind for the error text; a null pointer stands for a missing key. An
// unsigned number counts as an integer only when jsonInt64 accepts it, so 18446744073709551615
// reads as beyond 64 bits.
QString kindOf(const Json *v)
{
    if (!v)
        return QStringLiteral("nothing (missing key)");
    switch (v->type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::boolean: return QStringLiteral("a boolean");
    case Json::value_t::number_integer: return QStringLiteral("an integer");
    case Json::value_t::number_unsigned:
        return jsonInt64(*v) ? QStringLiteral("an integer") : QStringLiteral("an integer beyond 64 bits");
    case Json::value_t::number_float: return QStringLiteral("a number with a fraction or an exponent");
    case Json::value_t::string: return QStringLiteral("a string");
    case Json::value_t::array: return QStringLiteral("an array");
    case Json::value_t::object: return QStringLiteral("an object");
    default: return QStringLiteral("an unknown value");
    }
}

// Never returns; a null "id" gives: Venta JSON key "id": expected a string, found null.
[[noreturn]] void mistyped(const char *key, const char *expected, const Json *found)
{
    throw TypeError(QStringLiteral("Venta JSON key \"%1\": expected %2, found %3")
                        .arg(QLatin1String(key), QLatin1String(expected), kindOf(found)));
}

// The value under `key`, or null when the key is missing.
const Json *member(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
}

// The optional readers treat a missing key and an explicit null alike.
bool isAbsent(const Json *v) { return !v || v->is_null(); }

QString requiredString(const Json &json, const char *key)
{
    // Required keys accept no null: a null value fails here just as a missing one does.
    const Json *v = member(json, key);
    if (!v || !v->is_string())
        mistyped(key, "a string", v);
    return v->get<QString>();
}

// Any JSON number, integer or not, as a double.
double requiredNumber(const Json &json, const char *key)
{
    // Integers and floats both pass, so a total_dolar of 5 reads as 5.0.
    const Json *v = member(json, key);
    if (!v || !v->is_number())
        mistyped(key, "a number", v);
    return v->get<double>();
}

bool requiredBool(const Json &json, const char *key)
{
    const Json *v = member(json, key);
    if (!v || !v->is_boolean())
        mistyped(key, "a boolean", v);
    return v->get<bool>();
}

std::optional<QString> optionalString(const Json &json, const char *key)
{
    const Json *v = member(json, key);
    if (isAbsent(v))
        return std::nullopt;
    // A present value of another kind, such as a number, throws rather than reading as absent.
    if (!v->is_string())
        mistyped(key, "a string or null", v);
    return v->get<QString>();
}

// An integer as written: 4 passes, 4.0 and 4e0 do not, nor one beyond 64 bits.
std::optional<int64_t> optionalInteger(const Json &json, const char *key)
{
    const Json *v = member(json, key);
    if (isAbsent(v))
        return std::nullopt;
    // jsonInt64 decides what counts as an integer; anything it refuses is an error, not an absent
    // value.
    const std::optional<int64_t> value = jsonInt64(*v);
    if (!value)
        mistyped(key, "an integer or null", v);
    return value;
}

// A flag sent as an integer: true exactly when it is 1; missing or null is false.
bool integerFlag(const Json &json, const char *key) { return optionalInteger(json, key) == 1; }

} // namespace

OrderedJson Venta::toJson() const
{
    // es_fiado and fiado_saldado go out as 1 or 0, the form integerFlag reads back as true only
    // for 1.
    return OrderedJson::object({
        {"id", id},
        {"total_dolar", totalDolar},
        {"fecha_venta", fechaVenta.toIso8601()},
        {"sincronizado", sincronizado},
        {"pago_efectivo_dolar", pagoEfectivoDolar},
        {"pago_mobile_bs", pagoMobileBs},
        {"vuelto_bs", vueltoBs},
        {"tasa_bcv_usada", tasaBcvUsada},
        {"buyer_name", buyerName},
        {"buyer_rif", buyerRif},
        {"nro_factura", nroFactura},
        {"items_json", itemsJson},
        {"es_fiado", esFiado ? 1 : 0},
        {"fiado_saldado", fiadoSaldado ? 1 : 0},
        {"buyer_phone", buyerPhone},
        {"fecha_saldo", fechaSaldo ? OrderedJson(fechaSaldo->toIso8601()) : OrderedJson()},
    });
}

// Throws TypeError for a non-object or for the first key of the wrong kind.
Venta Venta::fromJson(const Json &json)
{
    if (!json.is_object())
        throw TypeError(QStringLiteral("Venta JSON: expected an object, found %1").arg(kindOf(&json)));
    // Each read in the order of the keys, so the first bad key names the error.
    Venta v;
    v.id = requiredString(json, "id");
    v.totalDolar = requiredNumber(json, "total_dolar");
    v.fechaVenta = DateTime::parse(requiredString(json, "fecha_venta"));
    // sincronizado must be a JSON boolean, unlike the integer flags read further down.
    v.sincronizado = requiredBool(json, "sincronizado");
    v.pagoEfectivoDolar = requiredNumber(json, "pago_efectivo_dolar");
    v.pagoMobileBs = requiredNumber(json, "pago_mobile_bs");
    v.vueltoBs = requiredNumber(json, "vuelto_bs");
    v.tasaBcvUsada = requiredNumber(json, "tasa_bcv_usada");
    v.buyerName = optionalString(json, "buyer_name");
    v.buyerRif = optionalString(json, "buyer_rif");
    v.nroFactura = optionalInteger(json, "nro_factura");
    // The text becomes ItemsJson through its QString constructor, which keeps the UTF-8 bytes.
    v.itemsJson = optionalString(json, "items_json");
    // Missing, null or 0 reads as false; any other integer except 1 also reads as false.
    v.esFiado = integerFlag(json, "es_fiado");
    v.fiadoSaldado = integerFlag(json, "fiado_saldado");
    v.buyerPhone = optionalString(json, "buyer_phone");
    // fecha_saldo stays absent when missing or null; otherwise its text is parsed.
    if (const auto saldo = optionalString(json, "fecha_saldo"))
        v.fechaSaldo = DateTime::parse(*saldo);
    return v;
}
