// A sale through its JSON form, both ways round:
// - a posted body as the LAN server reads it: the body as JSON, then Venta::fromJson, which either
//   refuses with one of the system's errors or builds a sale; what that sale writes reads back as
//   the same sale;
// - a sale built here from the input (texts of any characters, any finite amounts, any dates):
//   what Venta::toJson writes, Venta::fromJson reads back equal.
// A writer that loses or changes anything (a character beyond the BMP, a digit of an amount, a
// zone) ends the run.
#include "core/date_time.h"
#include "core/errors.h"
#include "core/json.h"
#include "fuzz_text.h"
#include "models/venta.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

// Field by field, so that a finding names the field; doubles to the bit (NaN equals NaN, and
// -0.0 is not 0.0).
const char *difference(const Venta &a, const Venta &b)
{
    if (a.localId != b.localId)
        return "localId";
    if (a.id != b.id)
        return "id";
    if (!sameDouble(a.totalDolar, b.totalDolar))
        return "totalDolar";
    if (!(a.fechaVenta == b.fechaVenta))
        return "fechaVenta";
    if (a.sincronizado != b.sincronizado)
        return "sincronizado";
    if (!sameDouble(a.pagoEfectivoDolar, b.pagoEfectivoDolar))
        return "pagoEfectivoDolar";
    if (!sameDouble(a.pagoMobileBs, b.pagoMobileBs))
        return "pagoMobileBs";
    if (!sameDouble(a.vueltoBs, b.vueltoBs))
        return "vueltoBs";
    if (!sameDouble(a.tasaBcvUsada, b.tasaBcvUsada))
        return "tasaBcvUsada";
    if (a.buyerName != b.buyerName)
        return "buyerName";
    if (a.buyerRif != b.buyerRif)
        return "buyerRif";
    if (a.nroFactura != b.nroFactura)
        return "nroFactura";
    if (a.itemsJson != b.itemsJson)
        return "itemsJson";
    if (a.esFiado != b.esFiado)
        return "esFiado";
    if (a.fiadoSaldado != b.fiadoSaldado)
        return "fiadoSaldado";
    if (a.buyerPhone != b.buyerPhone)
        return "buyerPhone";
    if (!(a.fechaSaldo == b.fechaSaldo))
        return "fechaSaldo";
    return nullptr;
}

// Writes `venta`, reads it back and ends the run unless it is the same sale.
void roundTrip(const Venta &venta)
{
    const QByteArray bytes = toJsonBytes(venta.toJson());
    Venta again;
    try {
        again = Venta::fromJson(parseJson(bytes));
    } catch (const VelnorError &e) {
        std::fprintf(stderr, "the written sale does not read back: %s\n%s\n", e.what(), bytes.constData());
        abort();
    }
    if (const char *field = difference(venta, again)) {
        std::fprintf(stderr, "the written sale reads back with another %s:\n%s\n", field, bytes.constData());
        abort();
    }
}

// A date-time whose own text reads back as itself (DateTime's own fuzz target covers the rest).
bool dateRoundTrips(const DateTime &d)
{
    const std::optional<DateTime> again = DateTime::tryParse(d.toIso8601());
    return again && *again == d;
}

DateTime anyDate(FuzzedDataProvider &in)
{
    // Years about -2000 to 12000, UTC or local.
    const int64_t us = in.ConsumeIntegralInRange<int64_t>(-125000000000000000, 316000000000000000);
    const DateTime d = DateTime::fromMicrosecondsSinceEpoch(us, in.ConsumeBool());
    return dateRoundTrips(d) ? d : DateTime::fromMicrosecondsSinceEpoch(us, true);
}

std::optional<QString> anyOptionalText(FuzzedDataProvider &in)
{
    if (in.ConsumeIntegralInRange(0, 3) == 0)
        return std::nullopt;
    return FuzzText::text(in);
}

void builtSale(FuzzedDataProvider &in)
{
    Venta v{.id = FuzzText::text(in),
            .totalDolar = FuzzText::finite(in),
            .fechaVenta = anyDate(in),
            .sincronizado = in.ConsumeBool(),
            .pagoEfectivoDolar = FuzzText::finite(in),
            .pagoMobileBs = FuzzText::finite(in),
            .vueltoBs = FuzzText::finite(in),
            .tasaBcvUsada = FuzzText::finite(in),
            .buyerName = anyOptionalText(in),
            .buyerRif = anyOptionalText(in),
            .nroFactura = in.ConsumeBool() ? std::optional<int64_t>(in.ConsumeIntegral<int64_t>()) : std::nullopt,
            .itemsJson = anyOptionalText(in),
            .esFiado = in.ConsumeBool(),
            .fiadoSaldado = in.ConsumeBool(),
            .buyerPhone = anyOptionalText(in),
            .fechaSaldo = in.ConsumeBool() ? std::optional<DateTime>(anyDate(in)) : std::nullopt};
    if (!dateRoundTrips(v.fechaVenta) || (v.fechaSaldo && !dateRoundTrips(*v.fechaSaldo)))
        return;
    roundTrip(v);
}

void postedSale(const uint8_t *data, size_t size)
{
    Venta venta;
    try {
        const Json doc = parseJson(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
        if (!doc.is_object())
            return;
        venta = Venta::fromJson(doc);
    } catch (const VelnorError &) {
        return; // the type and format errors the LAN server answers with 500
    }
    // A date of an accepted year at the edge of the range may write as one past it.
    if (!dateRoundTrips(venta.fechaVenta) || (venta.fechaSaldo && !dateRoundTrips(*venta.fechaSaldo)))
        return;
    roundTrip(venta);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setenv("TZ", "America/Caracas", 1);
    // A body that opens as JSON goes in as posted; anything else builds a sale from its bytes.
    if (size > 0 && (data[0] == '{' || data[0] == ' ' || data[0] == '[')) {
        postedSale(data, size);
    } else {
        FuzzedDataProvider in(data, size);
        builtSale(in);
    }
    return 0;
}
