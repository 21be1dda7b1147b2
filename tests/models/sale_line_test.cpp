/*
 * Checks the sale-line text format from both sides. saleLinesJson writes lines as a compact JSON
 * array. readSaleLines reads such text back into lines, noting for each member whether it was
 * absent or of the wrong type, and readSaleLineAmounts reads the same text for the amounts alone.
 * Text that is not a JSON array gives no reading; inside an array, any unusable member is filled
 * from the caller's defaults. The last test holds text in the writer's own form to what the parser
 * reads when a leading blank sends it there.
 */
#include "models/sale_line.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Names the flagged members in the order the writer writes them, joined by commas, or gives an
// empty text when none is flagged.
QString members(const SaleLineMembers &m)
{
    QStringList names;
    if (m.nombre)
        names << "nombre";
    if (m.codigoBarras)
        names << "codigoBarras";
    if (m.precioDolar)
        names << "precioDolar";
    if (m.cantidad)
        names << "cantidad";
    if (m.exentoIva)
        names << "exentoIva";
    return names.join(',');
}

// A reading as one line of text per element, e.g. "Harina|759|2.5|3|false absent=- mistyped=-",
// or "none" when the text gave no array.
QString describe(const std::optional<std::vector<ReadSaleLine>> &reading)
{
    if (!reading)
        return "none";
    QStringList out;
    for (const ReadSaleLine &r : *reading) {
        const SaleLine &l = r.line;
        // The price is printed with QString::number's default six significant digits, so this text
        // can hide small differences; tests needing exact values compare the lines as well.
        out << QStringLiteral("%1|%2|%3|%4|%5 absent=%6 mistyped=%7")
                   .arg(l.nombre, l.codigoBarras, QString::number(l.precioDolar), QString::number(l.cantidad),
                        l.exentoIva ? "true" : "false", members(r.absent).isEmpty() ? "-" : members(r.absent),
                        members(r.mistyped).isEmpty() ? "-" : members(r.mistyped));
    }
    return out.join('\n');
}

// The texts and the quantity differ from empty and zero, so a member filled from the defaults
// shows as "Producto", "?" or 1 rather than as an empty value.
const SaleLine kDefaults{
    .nombre = "Producto", .codigoBarras = "?", .precioDolar = 0, .cantidad = 1, .exentoIva = false};

} // namespace

// Members come in a fixed order without spaces. A price always carries a point or fraction (2 as
// 2.0, 1e15 as 1000000000000000.0, 1e-5 as 0.00001), with the shortest digits that read back to
// the same double, as 0.30000000000000004 shows. Quantities cover the whole int64 range, and
// non-ASCII text and the slash are written as they are.
TEST(SaleLinesJson, WritesFiveMembersInOrderCompactWithPlainNumbers)
{
    struct Case {
        const char *name;
        std::vector<SaleLine> lines;
        QString text;
    } cases[] = {
        {"no lines", {}, "[]"},
        {"whole price keeps its point",
         {{.nombre = "Harina", .codigoBarras = "759", .precioDolar = 2, .cantidad = 3, .exentoIva = true}},
         R"([{"nombre":"Harina","codigoBarras":"759","precioDolar":2.0,"cantidad":3,"exentoIva":true}])"},
        {"text as it is, escaped only where JSON requires",
         {{.nombre = "Café \"Ñ\" 🍕\\\n", .codigoBarras = "a/b", .precioDolar = 1.5, .cantidad = -2},
          {.nombre = "x", .codigoBarras = "", .precioDolar = 0.1 + 0.2, .cantidad = 0}},
         QStringLiteral(R"([{"nombre":"Café \"Ñ\" 🍕\\\n","codigoBarras":"a/b","precioDolar":1.5,"cantidad":-2,)"
                        R"("exentoIva":false},{"nombre":"x","codigoBarras":"","precioDolar":0.30000000000000004,)"
                        R"("cantidad":0,"exentoIva":false}])")},
        {"large and small prices without an exponent",
         {{.precioDolar = 1e15, .cantidad = std::numeric_limits<int64_t>::max()},
          {.precioDolar = 1e-5, .cantidad = std::numeric_limits<int64_t>::min()}},
         R"([{"nombre":"","codigoBarras":"","precioDolar":1000000000000000.0,"cantidad":9223372036854775807,)"
         R"("exentoIva":false},{"nombre":"","codigoBarras":"","precioDolar":0.00001,)"
         R"("cantidad":-9223372036854775808,"exentoIva":false}])"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = saleLinesJson(c.lines);
        EXPECT_EQ(text, c.text);
        // What the writer writes, the reader reads back whole.
        const auto back = readSaleLines(text, kDefaults);
        // Every member is present in the written text, so no flag may be set and no default may
        // show through.
        ASSERT_TRUE(back);
        ASSERT_EQ(back->size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ((*back)[i], ReadSaleLine{.line = c.lines[i]});
    }
}

// Absent, empty, malformed or non-array text, a lone surrogate escape and a number too large for a
// double all give no reading. Inside an array, null counts as absent and a price may be an
// integer. A quantity must be an integer without a point that fits in int64, and exentoIva takes 1
// and 1.0 as true and 0 as false.
TEST(SaleLinesJson, ReaderFallsBackToTheCallersDefaultsAndNeverThrows)
{
    struct Case {
        const char *name;
        std::optional<QString> text;
        QString expected;
    } cases[] = {
        {"absent", std::nullopt, "none"},
        {"empty", "", "none"},
        {"not JSON", "no es json", "none"},
        {"truncated", R"([{"nombre":"Harina")", "none"},
        {"an object", R"({"nombre":"Harina"})", "none"},
        {"a lone surrogate escape", R"(["\ud83c"])", "none"},
        {"a number beyond a double", R"([{"precioDolar":1e400}])", "none"},
        {"an empty array", "[]", ""},
        {"every member",
         R"([{"nombre":"Harina","codigoBarras":"759","precioDolar":2.5,"cantidad":3,"exentoIva":true}])",
         "Harina|759|2.5|3|true absent=- mistyped=-"},
        {"missing and null members", R"([{"nombre":null,"cantidad":null}])",
         "Producto|?|0|1|false absent=nombre,codigoBarras,precioDolar,cantidad,exentoIva mistyped=-"},
        {"whole price as an integer", R"([{"precioDolar":2}])",
         "Producto|?|2|1|false absent=nombre,codigoBarras,cantidad,exentoIva mistyped=-"},
        {"quantity with a point", R"([{"cantidad":2.0}])",
         "Producto|?|0|1|false absent=nombre,codigoBarras,precioDolar,exentoIva mistyped=cantidad"},
        {"quantity beyond 64 bits", R"([{"cantidad":9223372036854775808}])",
         "Producto|?|0|1|false absent=nombre,codigoBarras,precioDolar,exentoIva mistyped=cantidad"},
        {"texts and numbers of other kinds",
         R"([{"nombre":7,"codigoBarras":["759"],"precioDolar":"2.5","cantidad":"3","exentoIva":"true"}])",
         "Producto|?|0|1|false absent=- mistyped=nombre,codigoBarras,precioDolar,cantidad,exentoIva"},
        {"exempt as the numbers 1, 1.0 and 0", R"([{"exentoIva":1},{"exentoIva":1.0},{"exentoIva":0}])",
         "Producto|?|0|1|true absent=nombre,codigoBarras,precioDolar,cantidad mistyped=-\n"
         "Producto|?|0|1|true absent=nombre,codigoBarras,precioDolar,cantidad mistyped=-\n"
         "Producto|?|0|1|false absent=nombre,codigoBarras,precioDolar,cantidad mistyped=-"},
        {"elements that are not objects", R"([5,"x",{"nombre":"ok"}])",
         "Producto|?|0|1|false absent=- mistyped=nombre,codigoBarras,precioDolar,cantidad,exentoIva\n"
         "Producto|?|0|1|false absent=- mistyped=nombre,codigoBarras,precioDolar,cantidad,exentoIva\n"
         "ok|?|0|1|false absent=codigoBarras,precioDolar,cantidad,exentoIva mistyped=-"},
        {"escaped text outside the Basic Plane and unknown members",
         R"([{"nombre":"Pizza \ud83c\udf55","extra":{"a":[1]}}])",
         QStringLiteral("Pizza 🍕|?|0|1|false absent=codigoBarras,precioDolar,cantidad,exentoIva mistyped=-")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(readSaleLines(c.text, kDefaults)), c.expected);
    }
}

// Sales from other devices may carry anything: a deeply nested text must not take the till down.
TEST(SaleLinesJson, ReaderRefusesTextNestedTooDeeply)
{
    // nested(d) is d opening brackets followed by d closing ones. At 1024 levels the text still
    // reads: its single element is an array, so every member is mistyped. One more level, or a
    // huge depth closed or left open, gives no reading.
    const auto nested = [](qsizetype depth) { return QString(depth, u'[') + QString(depth, u']'); };
    EXPECT_EQ(describe(readSaleLines(nested(1024), kDefaults)),
              "Producto|?|0|1|false absent=- mistyped=nombre,codigoBarras,precioDolar,cantidad,exentoIva");
    EXPECT_EQ(describe(readSaleLines(nested(1025), kDefaults)), "none");
    EXPECT_EQ(describe(readSaleLines(nested(200000), kDefaults)), "none");
    EXPECT_EQ(describe(readSaleLines(QString(200000, u'['), kDefaults)), "none");
}

// The reader takes the writer's own form straight from the text; whatever it reads that way must
// be what the JSON parser reads (the amounts alone, too). A leading blank sends the same text
// through the parser.
TEST(SaleLinesJson, WrittenFormReadsAsTheParserReadsIt)
{
    const auto written = [](std::vector<SaleLine> lines) { return saleLinesJson(lines); };
    // A one-line array in the written form, with the price, quantity and exemption as given.
    const auto line = [](const QString &price, const QString &quantity, const QString &exempt = "false") {
        return QStringLiteral(R"({"nombre":"Harina","codigoBarras":"759","precioDolar":%1,"cantidad":%2,)"
                              R"("exentoIva":%3})")
            .arg(price, quantity, exempt);
    };
    const auto array = [](const QStringList &elements) { return "[" + elements.join(',') + "]"; };
    // The writer's own output, including a negative zero and a NaN price, sits beside texts that
    // each differ from the written form in one detail. These cover integer or exponent prices,
    // more digits than a double holds, values beyond a double or int64, a leading zero and a lone
    // sign. Others have reordered or further members, a trailing comma or trailing text, a raw
    // control character or a lone surrogate.
    struct Case {
        const char *name;
        QString text;
    } cases[] = {
        {"no lines", "[]"},
        {"the writer's lines",
         written({{.nombre = "Café Ñandú 🍕", .codigoBarras = "759", .precioDolar = 0.1 + 0.2, .cantidad = 3},
                  {.nombre = "", .codigoBarras = "", .precioDolar = 1e15, .cantidad = INT64_MAX, .exentoIva = true},
                  {.precioDolar = 1e-5, .cantidad = INT64_MIN},
                  {.precioDolar = -0.0, .cantidad = -2},
                  {.precioDolar = std::numeric_limits<double>::quiet_NaN(), .cantidad = 0}})},
        {"escaped texts", written({{.nombre = "Queso \"llanero\" \\ 1/2\n", .codigoBarras = "\t"}})},
        {"whole prices", array({line("2", "1"), line("-0", "-0"), line("9223372036854775807", "1")})},
        {"a price beyond 64 bits", array({line("18446744073709551616", "1")})},
        {"exponents", array({line("1E5", "1"), line("4.9e-324", "1"), line("2.5e+3", "1")})},
        {"a price of more digits than the writer writes",
         array({line("1.0000000000000000000000000000000000000000000000000001", "1")})},
        {"a price below a double's least", array({line("1e-400", "1")})},
        {"a price beyond a double", array({line("1e400", "1")})},
        {"a quantity beyond 64 bits", array({line("1.5", "9223372036854775808")})},
        {"a quantity below 64 bits", array({line("1.5", "-9223372036854775809")})},
        {"a quantity with a point", array({line("1.5", "2.0")})},
        {"a leading zero", array({line("01.5", "1")})},
        {"a sign alone", array({line("-", "1")})},
        {"exempt as a number", array({line("1.5", "1", "1")})},
        {"members in another order",
         R"([{"codigoBarras":"759","nombre":"Harina","precioDolar":1,"cantidad":1,"exentoIva":false}])"},
        {"a further member",
         R"([{"nombre":"Harina","codigoBarras":"759","precioDolar":1,"cantidad":1,"exentoIva":false,"x":1}])"},
        {"a trailing comma", R"([{"nombre":"a","codigoBarras":"","precioDolar":1,"cantidad":1,"exentoIva":false},])"},
        {"text after the array", "[]x"},
        {"an unclosed array", R"([{"nombre":"a","codigoBarras":"","precioDolar":1,"cantidad":1,"exentoIva":false})"},
        {"a control character in a text",
         QStringLiteral("[{\"nombre\":\"a\u0001\",\"codigoBarras\":\"\",\"precioDolar\":1,"
                        "\"cantidad\":1,\"exentoIva\":false}]")},
        {"a lone surrogate in a text", QStringLiteral("[{\"nombre\":\"a") + QChar(0xD800) +
                                           QStringLiteral("\",\"codigoBarras\":\"\",\"precioDolar\":1,\"cantidad\":1,"
                                                          "\"exentoIva\":false}]")},
    };
    // The amounts alone: the parser's reading with the texts as the defaults.
    const auto amountsOf = [](std::vector<ReadSaleLine> lines) {
        // readSaleLineAmounts is held to the parser's reading with both texts reset to the
        // defaults and their flags cleared, so it must neither read the texts nor report on them.
        for (ReadSaleLine &read : lines) {
            read.line.nombre = kDefaults.nombre;
            read.line.codigoBarras = kDefaults.codigoBarras;
            read.absent.nombre = read.absent.codigoBarras = read.mistyped.nombre = read.mistyped.codigoBarras = false;
        }
        return lines;
    };
    // describe is compared first for a readable mismatch. The per-line equality then catches what
    // its rounded prices hide, and the sign bit is checked on its own because -0.0 compares equal
    // to 0.0.
    const auto expectSame = [](const std::optional<std::vector<ReadSaleLine>> &direct,
                               const std::optional<std::vector<ReadSaleLine>> &parsed) {
        EXPECT_EQ(describe(direct), describe(parsed));
        ASSERT_EQ(direct.has_value(), parsed.has_value());
        if (!direct)
            return;
        ASSERT_EQ(direct->size(), parsed->size());
        for (std::size_t i = 0; i < direct->size(); ++i) {
            EXPECT_EQ((*direct)[i], (*parsed)[i]) << "line " << i;
            EXPECT_EQ(std::signbit((*direct)[i].line.precioDolar), std::signbit((*parsed)[i].line.precioDolar));
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The parsed reading is the reference: the direct reading, and the amounts reading with
        // and without the blank, must all match it.
        const auto parsed = readSaleLines(" " + c.text, kDefaults);
        expectSame(readSaleLines(c.text, kDefaults), parsed);
        const auto amounts = parsed ? std::optional(amountsOf(*parsed)) : std::nullopt;
        expectSame(readSaleLineAmounts(c.text, kDefaults), amounts);
        expectSame(readSaleLineAmounts(" " + c.text, kDefaults), amounts);
    }
}
