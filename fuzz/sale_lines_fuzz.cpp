// Stored sale lines as every reader meets them: any text, read without throwing, and what was
// read writes back as sale-lines JSON.
#include "models/sale_line.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto read = readSaleLines(text, SaleLine{.nombre = "Producto", .cantidad = 1});
    if (read) {
        std::vector<SaleLine> lines;
        for (const ReadSaleLine &r : *read)
            lines.push_back(r.line);
        (void)saleLinesJson(lines);
    }
    return 0;
}
