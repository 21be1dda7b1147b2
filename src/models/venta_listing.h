#pragma once

#include "models/venta.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Many sales as a list of them shows them and its figures add them up: of each sale only the
// members a row and the figures read, the texts of all of them in one block instead of a record
// with its own strings apiece. The rows keep the order they were read in.
struct VentaListing {
    struct Row {
        int64_t localId = 0;
        int64_t fechaVentaUs = 0; // UTC microseconds
        double totalDolar = std::numeric_limits<double>::quiet_NaN();
        double tasaBcvUsada = std::numeric_limits<double>::quiet_NaN();
        double pagoEfectivoDolar = std::numeric_limits<double>::quiet_NaN();
        double pagoMobileBs = std::numeric_limits<double>::quiet_NaN();
        std::optional<int64_t> nroFactura;
        bool sincronizado = false;
        bool hasBuyerName = false;
        // Where the id and the buyer's name lie in `texts`, as UTF-8.
        uint32_t idAt = 0;
        uint32_t idSize = 0;
        uint32_t buyerNameAt = 0;
        uint32_t buyerNameSize = 0;
    };

    std::vector<Row> rows;
    std::string texts;

    size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
    // Row i as a sale: its store id, id, buyer name, date, invoice number, sync flag and amounts;
    // every other member as a new Venta has it (no lines, RIF, phone, change or credit state).
    Venta venta(size_t i) const;
    // Whether row i's id is the text `utf8`.
    bool idIs(size_t i, const QByteArray &utf8) const
    {
        const Row &r = rows[i];
        return std::string_view(texts).substr(r.idAt, r.idSize) == std::string_view(utf8.constData(), utf8.size());
    }

    // Appends a row; `id` and `buyerName` (none: no name) are valid UTF-8. A name equal to the
    // previous row's shares its bytes.
    void append(Row row, std::string_view id, std::optional<std::string_view> buyerName);
};
