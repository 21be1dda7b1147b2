#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

// JSON we write: objects keep their keys in insertion order (records, batch bodies, LAN replies,
// the rate history), a whole double is written as 2.0 and an integer as 2.
using OrderedJson = nlohmann::ordered_json;
// JSON we read from outside: objects in a sorted map, so a peer's object of many keys costs
// log n per key rather than n. Integers and doubles stay apart as written (5 and 5.0).
using Json = nlohmann::json;

// Compact UTF-8 text of `value`: non-ASCII characters as they are, strings escaped only where JSON
// requires it, non-finite doubles as null, invalid UTF-8 replaced by U+FFFD. Never throws.
QByteArray toJsonBytes(const OrderedJson &value);

// Parses `text` (UTF-8), at most 1024 arrays and objects deep. Throws FormatException naming the
// place of the first error.
Json parseJson(QByteArrayView text);
// The same without throwing: none for text that parseJson refuses.
std::optional<Json> tryParseJson(QByteArrayView text);
// The same, keeping the order of object keys: for JSON of our own that is read, changed and
// written back (the rate history), never for a peer's.
OrderedJson parseOrderedJson(QByteArrayView text);

// `v` in the shortest digits that read back as the same double, in plain decimal notation (never
// an exponent) and with a decimal point also when whole: 2.0, 1.5, 1000000000000000.0, 0.00001;
// "null" for a value that is not finite.
std::string plainJsonDouble(double v);

// The value of a JSON integer that fits a signed 64-bit integer; none for anything else (a number
// written with a fraction or an exponent, 2^63 and beyond, any other kind).
std::optional<int64_t> jsonInt64(const Json &v);

// Texts go into JSON as UTF-8, so characters outside the Basic Multilingual Plane stay whole;
// an absent optional goes as null.
namespace nlohmann {
template <> struct adl_serializer<QString> {
    template <typename BasicJson> static void to_json(BasicJson &j, const QString &s) { j = s.toStdString(); }
    template <typename BasicJson> static void from_json(const BasicJson &j, QString &s)
    {
        s = QString::fromStdString(j.template get<std::string>());
    }
};
template <typename T> struct adl_serializer<std::optional<T>> {
    template <typename BasicJson> static void to_json(BasicJson &j, const std::optional<T> &v)
    {
        if (v)
            j = *v;
        else
            j = nullptr;
    }
};
} // namespace nlohmann
