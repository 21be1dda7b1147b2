#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// A JSON value whose objects keep their keys in insertion order, for the JSON forms whose key
// order is fixed (records, batch bodies, the rate history). QJsonObject sorts keys, so it is used
// only for reading.
class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Member = std::pair<QString, JsonValue>;
    using Object = std::vector<Member>;

    JsonValue() = default; // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool v) : _v(v) {}
    JsonValue(int v) : _v(int64_t(v)) {}
    JsonValue(int64_t v) : _v(v) {}
    JsonValue(long long v) : _v(int64_t(v)) {}
    JsonValue(double v) : _v(v) {}
    JsonValue(const QString &v) : _v(v) {}
    JsonValue(const char *v) : _v(QString::fromUtf8(v)) {}
    JsonValue(Array v) : _v(std::move(v)) {}
    JsonValue(Object v) : _v(std::move(v)) {}

    static JsonValue object(std::initializer_list<Member> members) { return JsonValue(Object(members)); }
    template <typename T>
    static JsonValue optional(const std::optional<T> &v)
    {
        return v ? JsonValue(*v) : JsonValue();
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(_v); }
    bool isObject() const { return std::holds_alternative<Object>(_v); }
    bool isArray() const { return std::holds_alternative<Array>(_v); }
    const Object &asObject() const { return std::get<Object>(_v); }
    Object &asObject() { return std::get<Object>(_v); }
    const Array &asArray() const { return std::get<Array>(_v); }
    Array &asArray() { return std::get<Array>(_v); }
    // The value under `key` of an object, or null.
    JsonValue value(const QString &key) const;
    void insert(const QString &key, JsonValue v); // appends, or replaces in place

    // Compact JSON text, keys in insertion order; non-finite doubles are written as null.
    QByteArray toJson() const;
    // The same value as Qt's type (key order lost), for comparisons and reading.
    QJsonValue toQJsonValue() const;
    // From a Qt value; object keys come in Qt's (sorted) order.
    static JsonValue fromQJsonValue(const QJsonValue &v);

    bool operator==(const JsonValue &other) const = default;

private:
    std::variant<std::monostate, bool, int64_t, double, QString, Array, Object> _v;
    void write(QByteArray &out) const;
};
