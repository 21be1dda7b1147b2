#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// A deleted product whose deletion has still to reach the cloud service.
struct ProductoEliminado {
    std::optional<int64_t> localId = std::nullopt; // store id: absent until the first put
    QString id{};                                  // the deleted product's `id`; unique in the store (replace)
    bool sincronizado = false;

    bool operator==(const ProductoEliminado &) const = default;
};
