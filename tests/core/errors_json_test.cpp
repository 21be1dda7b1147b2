#include "core/errors.h"
#include "core/json.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

TEST(Errors, EachKindRendersItsPrefix)
{
    auto text = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return errorText(std::current_exception());
        }
        return QString();
    };
    EXPECT_EQ(text([] { throw Exception(QStringLiteral("sin red")); }), QStringLiteral("Exception: sin red"));
    EXPECT_EQ(text([] { throw StateError(QStringLiteral("Stock insuficiente")); }),
              QStringLiteral("Bad state: Stock insuficiente"));
    EXPECT_EQ(text([] { throw ArgumentError(QStringLiteral("tenant")); }), QStringLiteral("Invalid argument(s): tenant"));
    EXPECT_EQ(text([] { throw FormatException(QStringLiteral("x")); }), QStringLiteral("FormatException: x"));
    EXPECT_EQ(text([] { throw std::runtime_error("disk full"); }), QStringLiteral("disk full"));
}

TEST(OrderedJson, KeepsKeyOrderAndEscapesText)
{
    JsonValue o = JsonValue::object({{"z", 1}, {"a", "ñ\"\n"}, {"m", JsonValue()}, {"d", 40.0}, {"f", 0.1},
                                     {"n", std::nan("")}, {"b", true}, {"l", JsonValue::Array{1, "x"}}});
    EXPECT_EQ(o.toJson(), QByteArray(R"({"z":1,"a":"ñ\"\n","m":null,"d":40,"f":0.1,"n":null,"b":true,"l":[1,"x"]})"));
    // What we write, Qt reads back to the same values.
    const QJsonDocument doc = QJsonDocument::fromJson(o.toJson());
    EXPECT_EQ(doc.object().value(QStringLiteral("a")).toString(), QStringLiteral("ñ\"\n"));
    EXPECT_EQ(doc.object().value(QStringLiteral("f")).toDouble(), 0.1);
}
