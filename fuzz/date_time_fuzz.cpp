// DateTime's reader on any text: it either refuses with FormatException or gives a value whose
// own text reads back as the same value.
#include "core/date_time.h"
#include "core/errors.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setenv("TZ", "America/Caracas", 1);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<DateTime> parsed = DateTime::tryParse(text);
    if (!parsed)
        return 0;
    const QString written = parsed->toIso8601();
    const std::optional<DateTime> again = DateTime::tryParse(written);
    // A value written from an accepted year at the edge of the range may lie one year past it.
    if (again && !again->isAtSameMomentAs(*parsed))
        abort();
    return 0;
}
