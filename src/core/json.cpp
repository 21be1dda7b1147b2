#include "core/json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace {
void writeString(QByteArray &out, const QString &s)
{
    out += '"';
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        default:
            if (u < 0x20) {
                out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
            } else {
                out += QString(c).toUtf8();
            }
        }
    }
    out += '"';
}
} // namespace

JsonValue JsonValue::value(const QString &key) const
{
    if (!isObject())
        return {};
    for (const auto &[k, v] : asObject())
        if (k == key)
            return v;
    return {};
}

void JsonValue::insert(const QString &key, JsonValue v)
{
    if (!isObject())
        _v = Object{};
    for (auto &[k, existing] : asObject()) {
        if (k == key) {
            existing = std::move(v);
            return;
        }
    }
    asObject().emplace_back(key, std::move(v));
}

QByteArray JsonValue::toJson() const
{
    QByteArray out;
    write(out);
    return out;
}

void JsonValue::write(QByteArray &out) const
{
    std::visit(
        [&out](const auto &v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                out += "null";
            } else if constexpr (std::is_same_v<V, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<V, int64_t>) {
                out += QByteArray::number(qlonglong(v));
            } else if constexpr (std::is_same_v<V, double>) {
                if (!std::isfinite(v))
                    out += "null";
                else
                    out += QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
            } else if constexpr (std::is_same_v<V, QString>) {
                writeString(out, v);
            } else if constexpr (std::is_same_v<V, Array>) {
                out += '[';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i)
                        out += ',';
                    v[i].write(out);
                }
                out += ']';
            } else {
                out += '{';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i)
                        out += ',';
                    writeString(out, v[i].first);
                    out += ':';
                    v[i].second.write(out);
                }
                out += '}';
            }
        },
        _v);
}

QJsonValue JsonValue::toQJsonValue() const
{
    return std::visit(
        [](const auto &v) -> QJsonValue {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return QJsonValue(QJsonValue::Null);
            } else if constexpr (std::is_same_v<V, int64_t>) {
                return QJsonValue(qint64(v));
            } else if constexpr (std::is_same_v<V, double>) {
                return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
            } else if constexpr (std::is_same_v<V, Array>) {
                QJsonArray a;
                for (const auto &e : v)
                    a.append(e.toQJsonValue());
                return a;
            } else if constexpr (std::is_same_v<V, Object>) {
                QJsonObject o;
                for (const auto &[k, e] : v)
                    o.insert(k, e.toQJsonValue());
                return o;
            } else {
                return QJsonValue(v);
            }
        },
        _v);
}

JsonValue JsonValue::fromQJsonValue(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return JsonValue(v.toBool());
    case QJsonValue::Double: {
        const QVariant var = v.toVariant();
        if (var.typeId() == QMetaType::LongLong)
            return JsonValue(int64_t(var.toLongLong()));
        return JsonValue(v.toDouble());
    }
    case QJsonValue::String: return JsonValue(v.toString());
    case QJsonValue::Array: {
        Array a;
        for (const auto &e : v.toArray())
            a.push_back(fromQJsonValue(e));
        return JsonValue(std::move(a));
    }
    case QJsonValue::Object: {
        Object o;
        const QJsonObject obj = v.toObject();
        for (auto it = obj.begin(); it != obj.end(); ++it)
            o.emplace_back(it.key(), fromQJsonValue(it.value()));
        return JsonValue(std::move(o));
    }
    default: return {};
    }
}
