/*
 * Checks that `errorText` renders each exception kind with its prefix. It also checks that
 * `OrderedJson` writes keys in insertion order with integers and doubles kept distinct, and that
 * `parseJson` tells integers from doubles and locates its errors. Finally it checks that
 * `plainJsonDouble` writes the shortest digits that read back exactly, never in exponent form.
 */
#include "core/errors.h"
#include "core/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

TEST(Errors, EachKindRendersItsPrefix)
{
    // Returns an empty string when the thrower throws nothing.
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
    EXPECT_EQ(text([] { throw ArgumentError(QStringLiteral("tenant")); }),
              QStringLiteral("Invalid argument(s): tenant"));
    EXPECT_EQ(text([] { throw FormatException(QStringLiteral("x")); }), QStringLiteral("FormatException: x"));
    // A standard exception gets no prefix, only its `what()` text.
    EXPECT_EQ(text([] { throw std::runtime_error("disk full"); }), QStringLiteral("disk full"));
}

TEST(OrderedJson, KeepsKeyOrderNumberKindsAndTextAsWritten)
{
    const OrderedJson o = OrderedJson::object({{"z", 1},
                                               {"a", QStringLiteral("ñ\"\n\x01")},
                                               {"m", nullptr},
                                               {"d", 40.0},
                                               {"f", 0.1},
                                               {"n", std::nan("")},
                                               {"b", true},
                                               {"l", OrderedJson::array({1, "x"})},
                                               {"e", QStringLiteral("Pizza 🍕 𝄞")},
                                               {"o", std::optional<QString>()}});
    EXPECT_EQ(toJsonBytes(o),
              QStringLiteral(R"({"z":1,"a":"ñ\"\n\u0001","m":null,"d":40.0,"f":0.1,"n":null,"b":true,"l":[1,"x"],)"
                             R"("e":"Pizza 🍕 𝄞","o":null})")
                  .toUtf8());
    // Bytes that are not UTF-8 (a peer's, quoted in an error) are replaced rather than thrown on.
    EXPECT_EQ(toJsonBytes(OrderedJson(std::string("a\xff"
                                                  "b"))),
              QByteArray("\"a\xef\xbf\xbd"
                         "b\""));
}

TEST(OrderedJson, ParsingTellsIntegersFromDoublesAndNamesThePlaceOfAnError)
{
    // 5.0 and 5e0 are doubles, so `jsonInt64` gives nullopt. 9223372036854775808 is one past the
    // int64 maximum and gives nullopt too. The escaped surrogate pair decodes to a single
    // character.
    const Json j = parseJson(R"({"i":5,"d":5.0,"e":5e0,"big":9223372036854775808,"s":"\ud83c\udf55"})");
    EXPECT_EQ(jsonInt64(j["i"]), 5);
    EXPECT_EQ(jsonInt64(j["d"]), std::nullopt);
    EXPECT_EQ(jsonInt64(j["e"]), std::nullopt);
    EXPECT_EQ(jsonInt64(j["big"]), std::nullopt);
    EXPECT_EQ(jsonInt64(j["s"]), std::nullopt);
    EXPECT_EQ(j["s"].get<QString>(), QStringLiteral("🍕"));
    // A syntax error, a number beyond a double (the library raises another kind for it), and
    // nesting deeper than a sale ever needs.
    const std::pair<std::string, const char *> errors[] = {
        {"{\"a\": tru}", "at line 1, column 10"},
        {"[1e400]", "number overflow parsing '1e400'"},
        {std::string(1025, '[') + std::string(1025, ']'), "JSON nested more than 1024 levels deep"},
    };
    // Each message must locate or name the problem and must not begin with `[`. 1025 brackets is
    // one level past the 1024 limit.
    for (const auto &[text, says] : errors) {
        SCOPED_TRACE(text.substr(0, 20));
        try {
            parseJson(QByteArrayView(text.data(), qsizetype(text.size())));
            ADD_FAILURE() << "parsed";
        } catch (const FormatException &e) {
            EXPECT_FALSE(e.message().startsWith('[')) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QLatin1String(says))) << e.message().toStdString();
        }
    }
}

TEST(OrderedJson, PlainDoublesUseShortestDigitsWithoutExponent)
{
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {2, "2.0"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {-3, "-3.0"},
        {-0.0, "-0.0"},
        {1e15, "1000000000000000.0"},
        {1e21, "1000000000000000000000.0"},
        {123456789012345680000.0, "123456789012345680000.0"},
        {1e23, "100000000000000000000000.0"},
        {1234.5678, "1234.5678"},
        {1e-5, "0.00001"},
        {2.5e-7, "0.00000025"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plainJsonDouble(c.value), c.text);
        // Non-finite values are written as `null`, so they are not read back.
        if (std::isfinite(c.value)) {
            EXPECT_EQ(parseJson(c.text).get<double>(), c.value) << "reads back as the same double";
        }
    }
    // The extremes still read back.
    for (double v : {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()})
        EXPECT_EQ(parseJson(plainJsonDouble(v)).get<double>(), v);
}
