#include "models/sale_line.h"

#include "core/json.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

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

// Reads the lines exactly as saleLinesJson writes them (compact, the five members in their order,
// texts without escapes) straight from the text, without building a JSON document: a sale's own
// lines, read for every receipt, in a fraction of the parser's time. None as soon as the text
// holds anything else (a blank, an escape, another member, another order, a number it cannot
// read exactly); the JSON reader then reads it, and reads the written form the same way.
class WrittenForm {
public:
    // With `texts` false, the texts are checked but left as the defaults.
    WrittenForm(QByteArrayView utf8, bool texts) : _at(utf8.data()), _end(_at + utf8.size()), _texts(texts) {}

    std::optional<std::vector<ReadSaleLine>> read(const SaleLine &defaults)
    {
        std::vector<ReadSaleLine> lines;
        lines.reserve(static_cast<std::size_t>(_end - _at) / 96); // the written form holds at least that a line
        if (!take("["))
            return std::nullopt;
        if (!take("]")) {
            do {
                ReadSaleLine read{.line = defaults};
                SaleLine &line = read.line;
                if (!take("{\"nombre\":") || !string(line.nombre) || !take(",\"codigoBarras\":") ||
                    !string(line.codigoBarras) || !take(",\"precioDolar\":"))
                    return std::nullopt;
                if (take("null"))
                    read.absent.precioDolar = true;
                else if (!price(line.precioDolar))
                    return std::nullopt;
                if (!take(",\"cantidad\":") || !integer(line.cantidad) || !take(",\"exentoIva\":"))
                    return std::nullopt;
                if (take("true"))
                    line.exentoIva = true;
                else if (take("false"))
                    line.exentoIva = false;
                else
                    return std::nullopt;
                if (!take("}"))
                    return std::nullopt;
                lines.push_back(std::move(read));
            } while (take(","));
            if (!take("]"))
                return std::nullopt;
        }
        if (_at != _end)
            return std::nullopt;
        return lines;
    }

private:
    template <std::size_t N> bool take(const char (&literal)[N])
    {
        constexpr std::size_t length = N - 1; // without the literal's NUL
        if (static_cast<std::size_t>(_end - _at) < length || std::memcmp(_at, literal, length) != 0)
            return false;
        _at += length;
        return true;
    }

    // A text with no escape and no control character. The bytes are valid UTF-8 (ItemsJson holds
    // nothing else), so every byte of a multi-byte character is at least 0x80 and none is a quote.
    bool string(QString &out)
    {
        if (!take("\""))
            return false;
        const char *start = _at;
        for (; _at < _end && *_at != '"'; ++_at) {
            const auto c = static_cast<unsigned char>(*_at);
            if (c < 0x20 || c == '\\')
                return false;
        }
        if (_at == _end)
            return false;
        if (_texts)
            out = textOfUtf8(QByteArrayView(start, _at - start));
        ++_at;
        return true;
    }

    // The characters of a JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; a longer one
    // than the writer writes is left to the parser.
    bool number(std::string_view &digits, bool &whole)
    {
        const char *p = _at;
        const auto digit = [&] { return p < _end && *p >= '0' && *p <= '9'; };
        const auto digitRun = [&] {
            if (!digit())
                return false;
            while (digit())
                ++p;
            return true;
        };
        if (p < _end && *p == '-')
            ++p;
        if (p < _end && *p == '0')
            ++p;
        else if (!digitRun())
            return false;
        whole = true;
        if (p < _end && *p == '.') {
            ++p;
            if (!digitRun())
                return false;
            whole = false;
        }
        if (p < _end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < _end && (*p == '+' || *p == '-'))
                ++p;
            if (!digitRun())
                return false;
            whole = false;
        }
        if (p - _at > kLongestNumber)
            return false;
        digits = std::string_view(_at, static_cast<std::size_t>(p - _at));
        _at = p;
        return true;
    }
    static constexpr std::ptrdiff_t kLongestNumber = 48;

    // A price as the parser gives it: a whole number within 64 bits as that integer, any other as
    // the nearest double; none beyond that.
    bool price(double &out)
    {
        std::string_view digits;
        bool whole = false;
        if (!number(digits, whole))
            return false;
        const char *first = digits.data();
        const char *last = first + digits.size();
        if (whole) {
            int64_t v = 0;
            const auto [end, error] = std::from_chars(first, last, v);
            if (error != std::errc() || end != last)
                return false;
            out = static_cast<double>(v);
            return true;
        }
        double v = 0;
        const auto [end, error] = std::from_chars(first, last, v);
        if (error != std::errc() || end != last || !std::isfinite(v))
            return false;
        out = v;
        return true;
    }

    bool integer(int64_t &out)
    {
        std::string_view digits;
        bool whole = false;
        if (!number(digits, whole) || !whole)
            return false;
        const char *last = digits.data() + digits.size();
        const auto [end, error] = std::from_chars(digits.data(), last, out);
        return error == std::errc() && end == last;
    }

    const char *_at;
    const char *_end;
    bool _texts;
};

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

std::optional<std::vector<ReadSaleLine>> readSaleLines(const std::optional<ItemsJson> &itemsJson,
                                                       const SaleLine &defaults)
{
    if (!itemsJson || itemsJson->isEmpty())
        return std::nullopt;
    if (auto written = WrittenForm(itemsJson->utf8(), true).read(defaults))
        return written;
    const std::optional<Json> parsed = tryParseJson(itemsJson->utf8());
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    std::vector<ReadSaleLine> lines;
    lines.reserve(parsed->size());
    for (const Json &element : *parsed)
        lines.push_back(readLine(element, defaults));
    return lines;
}

std::optional<std::vector<ReadSaleLine>> readSaleLineAmounts(const std::optional<ItemsJson> &itemsJson,
                                                             const SaleLine &defaults)
{
    if (!itemsJson || itemsJson->isEmpty())
        return std::nullopt;
    if (auto written = WrittenForm(itemsJson->utf8(), false).read(defaults))
        return written;
    std::optional<std::vector<ReadSaleLine>> lines = readSaleLines(itemsJson, defaults);
    if (!lines)
        return lines;
    for (ReadSaleLine &read : *lines) {
        read.line.nombre = defaults.nombre;
        read.line.codigoBarras = defaults.codigoBarras;
        read.absent.nombre = read.absent.codigoBarras = false;
        read.mistyped.nombre = read.mistyped.codigoBarras = false;
    }
    return lines;
}
