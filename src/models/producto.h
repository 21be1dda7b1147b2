#pragma once

#include "core/json.h"

#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

// A product of the catalogue. Build it with designated initializers in declaration order:
//   Producto{.id = uuid, .codigoBarras = "750...", .nombre = "Harina", .precioDolar = 1.2,
//            .precioCompra = 0.9, .stockLocal = 10}
// Fields with a default (from `sincronizado` on) take it when not named. The first six have no
// default and are meant to be passed; when left out they hold what a stored record that lacks the
// property reads as (empty text, not-a-number, the smallest int), which is also what the store's
// reader starts from.
struct Producto {
    // Store id: absent until the first put, which writes the assigned id back into the record.
    std::optional<int64_t> localId = std::nullopt;
    QString id{};           // UUID v4; unique in the store (a put with a known id replaces that product)
    QString codigoBarras{}; // unique in the store (a put with another product's barcode is refused)
    QString nombre{};
    double precioDolar = std::numeric_limits<double>::quiet_NaN();
    double precioCompra = std::numeric_limits<double>::quiet_NaN(); // in `divisaCosto`
    int64_t stockLocal = std::numeric_limits<int64_t>::min();
    bool sincronizado = false;
    bool exentoIva = false;
    int64_t alertaMinima = 5;
    double precioMayorDolar = 0;
    double gananciaDetal = 0; // percent
    double gananciaMayor = 0; // percent
    QString divisaCosto = QStringLiteral("Dólar");
    QString ingresoCostoTipo = QStringLiteral("unitario"); // "unitario" or "bulto"
    int64_t unidadesPorBulto = 1;
    double costoBulto = 0;
    QString categoria = kCategoriaGeneral;

    // The highest stock that still counts as low. Each view draws its own line from it, and the
    // lines differ on purpose: the inventory's status calls 0 out of stock and 1 to 10 or any
    // negative stock low, while its alert figure counts 1 to 10 only; the dashboard alerts on 10
    // and below, 0 and negatives included; the sales page marks a card low at 10 and below, rings
    // its bell for 0 to 10 and lists 1 to 10 in its notifications.
    static constexpr int64_t kStockBajoMax = 10;

    // The category a product without one belongs to.
    static inline const QString kCategoriaGeneral = QStringLiteral("General");
    // `categoria`, or "General" when it is empty.
    QString effectiveCategoria() const { return categoria.isEmpty() ? kCategoriaGeneral : categoria; }

    // The product's JSON form for the cloud upload and the LAN replies: sixteen keys in fixed
    // order, without `localId` and `sincronizado`; `exentoIva` as 1 or 0.
    OrderedJson toJson() const;

    bool operator==(const Producto &) const = default;
};
