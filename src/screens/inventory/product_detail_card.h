#pragma once

#include "models/producto.h"

#include <cstdint>
#include <functional>
#include <optional>

class QFrame;
class QWidget;

// What the product card's buttons do: its close button, the stock buttons (by how many units,
// "Reabastecer" by 50), "Editar" and "Eliminar".
struct ProductDetailActions {
    std::function<void()> close;
    std::function<void(int64_t delta)> adjustStock;
    std::function<void()> edit;
    std::function<void()> remove;
};

// The card beside the inventory's table, a child of `parent`: `product`'s detail (its price also
// in bolívars at `tasaBcv`) with its stock buttons, or the placeholder when no product is
// selected.
QFrame *productDetailCard(const std::optional<Producto> &product, double tasaBcv, const ProductDetailActions &actions,
                          QWidget *parent);
