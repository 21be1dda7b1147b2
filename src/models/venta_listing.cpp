/*
 * Turns compact listing rows back into sales and adds rows. append copies each row's id, and its
 * buyer name unless it repeats the previous row's, into the shared `texts` block and records where
 * each lies. venta slices those bytes back out as QString.
 */
#include "models/venta_listing.h"

#include "core/date_time.h"

namespace {
// Stored text as the store reads it: a leading BOM is content, which fromUtf8 would drop.
QString textOf(std::string_view utf8)
{
    const QByteArrayView bytes(utf8.data(), qsizetype(utf8.size()));
    // A BOM is kept as U+FEFF, so the id or name reads exactly as the store holds it.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QChar(0xFEFF) + QString::fromUtf8(bytes.sliced(3));
    return QString::fromUtf8(bytes);
}
} // namespace

Venta VentaListing::venta(size_t i) const
{
    const Row &r = rows[i];
    const std::string_view all(texts);
    Venta v;
    v.localId = r.localId;
    v.id = textOf(all.substr(r.idAt, r.idSize));
    v.totalDolar = r.totalDolar;
    v.fechaVenta = DateTime::fromMicrosecondsSinceEpoch(r.fechaVentaUs, false);
    v.sincronizado = r.sincronizado;
    v.pagoEfectivoDolar = r.pagoEfectivoDolar;
    v.pagoMobileBs = r.pagoMobileBs;
    v.tasaBcvUsada = r.tasaBcvUsada;
    // A row without a name leaves buyerName absent; a present but empty name gives an empty
    // QString.
    if (r.hasBuyerName)
        v.buyerName = textOf(all.substr(r.buyerNameAt, r.buyerNameSize));
    v.nroFactura = r.nroFactura;
    return v;
}

void VentaListing::append(Row row, std::string_view id, std::optional<std::string_view> buyerName)
{
    // The offset is taken before appending: with 10 bytes already in `texts` and a 36-byte id,
    // idAt is 10 and idSize 36.
    row.idAt = uint32_t(texts.size());
    row.idSize = uint32_t(id.size());
    texts.append(id);
    row.hasBuyerName = buyerName.has_value();
    if (buyerName) {
        const Row *last = rows.empty() ? nullptr : &rows.back();
        // Only the row just before is compared, so the same name on rows further apart is stored
        // twice.
        if (last && last->hasBuyerName &&
            std::string_view(texts).substr(last->buyerNameAt, last->buyerNameSize) == *buyerName) {
            row.buyerNameAt = last->buyerNameAt;
            row.buyerNameSize = last->buyerNameSize;
        } else {
            row.buyerNameAt = uint32_t(texts.size());
            row.buyerNameSize = uint32_t(buyerName->size());
            texts.append(*buyerName);
        }
    }
    rows.push_back(row);
}
