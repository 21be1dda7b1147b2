#include "models/sale_line.h"

#include "core/json.h"

namespace {

// Appends `text` as a JSON string.
void appendString(std::string &out, const QString &text)
{
    out += OrderedJson(text).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// Reads one member into `value` when it has the expected kind, and notes what it found otherwise.
template <typename T, typename Read>
void readMember(const Json &object, const char *key, T &value, bool &absent, bool &mistyped, Read read)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        absent = true;
        return;
    }
    if (const std::optional<T> v = read(*it))
        value = *v;
    else
        mistyped = true;
}

std::optional<QString> asString(const Json &v)
{
    if (!v.is_string())
        return std::nullopt;
    return v.get<QString>();
}

ReadSaleLine readLine(const Json &element, const SaleLine &defaults)
{
    ReadSaleLine out{.line = defaults};
    if (!element.is_object()) {
        out.mistyped = SaleLineMembers{true, true, true, true, true};
        return out;
    }
    SaleLine &line = out.line;
    readMember(element, "nombre", line.nombre, out.absent.nombre, out.mistyped.nombre, asString);
    readMember(element, "codigoBarras", line.codigoBarras, out.absent.codigoBarras, out.mistyped.codigoBarras,
               asString);
    readMember(element, "precioDolar", line.precioDolar, out.absent.precioDolar, out.mistyped.precioDolar,
               [](const Json &v) { return v.is_number() ? std::optional(v.get<double>()) : std::nullopt; });
    readMember(element, "cantidad", line.cantidad, out.absent.cantidad, out.mistyped.cantidad,
               [](const Json &v) { return jsonInt64(v); });
    readMember(element, "exentoIva", line.exentoIva, out.absent.exentoIva, out.mistyped.exentoIva,
               [](const Json &v) -> std::optional<bool> {
                   if (v.is_boolean())
                       return v.get<bool>();
                   if (v.is_number())
                       return v.get<double>() == 1;
                   return std::nullopt;
               });
    return out;
}

} // namespace

QString saleLinesJson(const std::vector<SaleLine> &lines)
{
    std::string out = "[";
    for (const SaleLine &line : lines) {
        if (out.size() > 1)
            out += ',';
        out += "{\"nombre\":";
        appendString(out, line.nombre);
        out += ",\"codigoBarras\":";
        appendString(out, line.codigoBarras);
        out += ",\"precioDolar\":";
        out += plainJsonDouble(line.precioDolar);
        out += ",\"cantidad\":";
        out += std::to_string(line.cantidad);
        out += line.exentoIva ? ",\"exentoIva\":true}" : ",\"exentoIva\":false}";
    }
    out += ']';
    return QString::fromStdString(out);
}

std::optional<std::vector<ReadSaleLine>> readSaleLines(const std::optional<QString> &itemsJson,
                                                       const SaleLine &defaults)
{
    if (!itemsJson || itemsJson->isEmpty())
        return std::nullopt;
    const std::optional<Json> parsed = tryParseJson(itemsJson->toUtf8());
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    std::vector<ReadSaleLine> lines;
    lines.reserve(parsed->size());
    for (const Json &element : *parsed)
        lines.push_back(readLine(element, defaults));
    return lines;
}
