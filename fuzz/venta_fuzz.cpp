// A posted sale as the LAN server reads it: the body as JSON, then Venta::fromJson, which either
// refuses with one of the system's errors or builds a sale that writes back as JSON.
#include "core/errors.h"
#include "models/venta.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setenv("TZ", "America/Caracas", 1);
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!doc.isObject())
        return 0;
    try {
        const Venta venta = Venta::fromJson(doc.object());
        (void)venta.toJson().toJson();
    } catch (const VelnorError &) {
        // The type and format errors the LAN server answers with 500.
    }
    return 0;
}
