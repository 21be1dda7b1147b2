// A posted sale as the LAN server reads it: the body as JSON, then Venta::fromJson, which either
// refuses with one of the system's errors or builds a sale that writes back as JSON.
#include "core/errors.h"
#include "core/json.h"
#include "models/venta.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setenv("TZ", "America/Caracas", 1);
    try {
        const Json doc = parseJson(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
        if (!doc.is_object())
            return 0;
        const Venta venta = Venta::fromJson(doc);
        (void)toJsonBytes(venta.toJson());
    } catch (const VelnorError &) {
        // The type and format errors the LAN server answers with 500.
    }
    return 0;
}
