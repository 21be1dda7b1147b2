#pragma once

#include "models/items_json.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// One line of a sale as `Venta::itemsJson` keeps it.
struct SaleLine {
    QString nombre{};
    QString codigoBarras{};
    double precioDolar = 0; // the price charged per unit, US dollars
    int64_t cantidad = 0;
    bool exentoIva = false;

    bool operator==(const SaleLine &) const = default;
};

// Which members of one stored line a reading found in a given state.
struct SaleLineMembers {
    bool nombre = false;
    bool codigoBarras = false;
    bool precioDolar = false;
    bool cantidad = false;
    bool exentoIva = false;

    bool any() const { return nombre || codigoBarras || precioDolar || cantidad || exentoIva; }
    bool operator==(const SaleLineMembers &) const = default;
};

// One element of stored sale lines as read: each member as stored, or the caller's default where
// the member is absent or mistyped. An element that is not an object reads as the defaults with
// every member mistyped.
struct ReadSaleLine {
    SaleLine line{};
    SaleLineMembers absent{};   // the key is missing or holds null
    SaleLineMembers mistyped{}; // the key holds a value of another kind

    bool operator==(const ReadSaleLine &) const = default;
};

// The sale-lines JSON: an array of one object per line, in order, each with exactly "nombre",
// "codigoBarras", "precioDolar", "cantidad" and "exentoIva" in that order. Compact (no blanks),
// non-ASCII characters as they are, strings escaped only where JSON requires it; "precioDolar" in
// the shortest digits that read back as the same double, in plain decimal notation and with a
// decimal point also when whole (2.0), null when not finite; "cantidad" without a decimal point.
QString saleLinesJson(const std::vector<SaleLine> &lines);

// Reads stored sale lines; never throws, whatever the text holds (sales from other devices may
// carry anything). None when the text is absent, empty, not JSON or not a JSON array; otherwise
// one entry per array element, in order. Members, each falling back to the one of `defaults`:
//   "nombre", "codigoBarras": a string;
//   "precioDolar": any JSON number, whole or not, as a double;
//   "cantidad": an integer as written (2, not 2.0) within 64 bits;
//   "exentoIva": a boolean, or a number: true exactly when it equals 1.
// Each caller decides what an absent or mistyped member means for it.
std::optional<std::vector<ReadSaleLine>> readSaleLines(const std::optional<ItemsJson> &itemsJson,
                                                       const SaleLine &defaults);

// readSaleLines for a reader of the amounts alone ("precioDolar", "cantidad", "exentoIva"): each
// line's texts are the defaults', noted neither absent nor mistyped.
std::optional<std::vector<ReadSaleLine>> readSaleLineAmounts(const std::optional<ItemsJson> &itemsJson,
                                                             const SaleLine &defaults);
