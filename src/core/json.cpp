#include "core/json.h"

#include "core/errors.h"

#include <charconv>
#include <cmath>
#include <limits>

QByteArray toJsonBytes(const OrderedJson &value)
{
    const std::string text = value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

namespace {
// As deep as Qt's reader went; a peer's text of a million brackets would otherwise take a
// million allocations before it is refused.
constexpr int kMaxDepth = 1024;
struct TooDeep {};

template <typename J> J parseLimited(QByteArrayView text, bool allowExceptions)
{
    // `depth` counts the arrays and objects around the event, so an opening one deeper than the
    // limit has the limit as its depth.
    const typename J::parser_callback_t limit = [](int depth, typename J::parse_event_t event, J &) {
        using Event = typename J::parse_event_t;
        if (depth >= kMaxDepth && (event == Event::array_start || event == Event::object_start))
            throw TooDeep{};
        return true;
    };
    return J::parse(text.begin(), text.end(), limit, allowExceptions);
}

template <typename J> J parseAs(QByteArrayView text)
{
    try {
        return parseLimited<J>(text, true);
    } catch (const nlohmann::json::exception &e) {
        // A syntax error or a number beyond a double ("1e400"). The library's text begins with
        // its own tag ("[json.exception.parse_error.101] ").
        std::string_view message = e.what();
        if (const auto tag = message.find("] "); message.starts_with('[') && tag != std::string_view::npos)
            message.remove_prefix(tag + 2);
        throw FormatException(QString::fromUtf8(message.data(), qsizetype(message.size())));
    } catch (const TooDeep &) {
        throw FormatException(QStringLiteral("JSON nested more than %1 levels deep").arg(kMaxDepth));
    }
}
} // namespace

std::optional<Json> tryParseJson(QByteArrayView text)
{
    try {
        Json parsed = parseLimited<Json>(text, false);
        if (parsed.is_discarded())
            return std::nullopt;
        return parsed;
    } catch (const TooDeep &) {
        return std::nullopt;
    }
}

Json parseJson(QByteArrayView text) { return parseAs<Json>(text); }

OrderedJson parseOrderedJson(QByteArrayView text) { return parseAs<OrderedJson>(text); }

std::string plainJsonDouble(double v)
{
    if (!std::isfinite(v))
        return "null";
    // The shortest digits come from the scientific form ("-1.25e+15"); fixed notation alone would
    // give every exact digit of a large whole value (1e23 as 99999999999999991611392).
    char buffer[32];
    const char *end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific).ptr;
    const std::string_view text(buffer, std::size_t(end - buffer));
    const bool negative = text.front() == '-';
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
    // Digits before the decimal point.
    const int whole = exponent + 1;
    const int count = int(digits.size());
    std::string out = negative ? "-" : "";
    if (whole <= 0)
        out += "0." + std::string(std::size_t(-whole), '0') + digits;
    else if (whole >= count)
        out += digits + std::string(std::size_t(whole - count), '0') + ".0";
    else
        out += digits.substr(0, std::size_t(whole)) + '.' + digits.substr(std::size_t(whole));
    return out;
}

std::optional<int64_t> jsonInt64(const Json &v)
{
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return int64_t(u);
    }
    if (v.is_number_integer())
        return v.get<int64_t>();
    return std::nullopt;
}
