// The sale-lines JSON, both ways round:
// - stored lines as every reader meets them: any text, read without throwing and as the JSON
//   parser reads it (the writer's own form is read without the parser); what was read
//   writes back as sale-lines JSON that reads back as the same lines, every member present and
//   of its kind;
// - lines built here from the input (texts of any characters, any finite prices, any 64-bit
//   quantities): what saleLinesJson writes, readSaleLines reads back equal.
// A writer that loses or changes anything (a character beyond the BMP, a digit of a price, the
// sign of a quantity) ends the run.
#include "fuzz_text.h"
#include "models/sale_line.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Defaults no written line holds, so a member that reads as its default shows.
const SaleLine kDefaults{.nombre = QStringLiteral("\u0001default"),
                         .codigoBarras = QStringLiteral("\u0001default"),
                         .precioDolar = -12345.678,
                         .cantidad = -987654321,
                         .exentoIva = true};

bool sameLine(const SaleLine &a, const SaleLine &b)
{
    return a.nombre == b.nombre && a.codigoBarras == b.codigoBarras && a.cantidad == b.cantidad &&
           a.exentoIva == b.exentoIva &&
           (a.precioDolar == b.precioDolar && std::signbit(a.precioDolar) == std::signbit(b.precioDolar));
}

void roundTrip(const std::vector<SaleLine> &lines)
{
    const QString json = saleLinesJson(lines);
    const auto again = readSaleLines(json, kDefaults);
    if (!again || again->size() != lines.size()) {
        std::fprintf(stderr, "the written lines do not read back as %zu lines:\n%s\n", lines.size(), qPrintable(json));
        abort();
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const ReadSaleLine &read = (*again)[i];
        if (read.absent.any() || read.mistyped.any() || !sameLine(read.line, lines[i])) {
            std::fprintf(stderr, "line %zu of the written lines reads back otherwise:\n%s\n", i, qPrintable(json));
            abort();
        }
    }
}

void storedText(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const SaleLine defaults{.nombre = "Producto", .cantidad = 1};
    const auto read = readSaleLines(text, defaults);
    // The writer's own form is read straight from the text; a leading blank sends the same text
    // through the JSON parser, which must read it alike.
    const auto parsed = readSaleLines(QStringLiteral(" ") + text, defaults);
    bool same = read.has_value() == parsed.has_value() && (!read || read->size() == parsed->size());
    for (size_t i = 0; same && read && i < read->size(); ++i) {
        const ReadSaleLine &a = (*read)[i];
        const ReadSaleLine &b = (*parsed)[i];
        same = sameLine(a.line, b.line) && a.absent == b.absent && a.mistyped == b.mistyped;
    }
    // The amounts alone read as the whole lines do, the texts left as the defaults.
    const auto amounts = readSaleLineAmounts(text, defaults);
    same = same && amounts.has_value() == read.has_value() && (!read || amounts->size() == read->size());
    for (size_t i = 0; same && read && i < read->size(); ++i) {
        SaleLine expected = (*read)[i].line;
        expected.nombre = defaults.nombre;
        expected.codigoBarras = defaults.codigoBarras;
        const ReadSaleLine &a = (*amounts)[i];
        same = sameLine(a.line, expected) && a.absent.precioDolar == (*read)[i].absent.precioDolar &&
               a.mistyped.precioDolar == (*read)[i].mistyped.precioDolar &&
               a.absent.cantidad == (*read)[i].absent.cantidad && a.mistyped.cantidad == (*read)[i].mistyped.cantidad &&
               a.absent.exentoIva == (*read)[i].absent.exentoIva &&
               a.mistyped.exentoIva == (*read)[i].mistyped.exentoIva && !a.absent.nombre && !a.mistyped.nombre &&
               !a.absent.codigoBarras && !a.mistyped.codigoBarras;
    }
    if (!same) {
        std::fprintf(stderr, "the text reads otherwise through the JSON parser or for its amounts:\n%s\n",
                     qPrintable(text));
        abort();
    }
    if (!read)
        return;
    std::vector<SaleLine> lines;
    for (const ReadSaleLine &r : *read)
        lines.push_back(r.line);
    roundTrip(lines);
}

void builtLines(FuzzedDataProvider &in)
{
    std::vector<SaleLine> lines;
    const int count = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
        SaleLine line;
        line.nombre = FuzzText::text(in);
        line.codigoBarras = FuzzText::text(in, 14);
        line.precioDolar = FuzzText::finite(in);
        line.cantidad = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(-5, 1000) : in.ConsumeIntegral<int64_t>();
        line.exentoIva = in.ConsumeBool();
        lines.push_back(line);
    }
    roundTrip(lines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Text that opens as a JSON array goes in as stored; anything else builds lines from its bytes.
    if (size > 0 && (data[0] == '[' || data[0] == ' ' || data[0] == '{')) {
        storedText(data, size);
    } else {
        FuzzedDataProvider in(data, size);
        builtLines(in);
    }
    return 0;
}
