#pragma once

#include "models/producto.h"

#include <QString>

#include <functional>

class QHBoxLayout;
class QWidget;
struct PriceSettings;

// The catalogue's table on the inventory page: the row of captions and a row per product, in
// one set of columns (the image, the names that give way, the figures that never do, the
// actions).
namespace ProductTable {
// The captions' row, with its labels on `card`.
QHBoxLayout *header(QWidget *card);

// What a product's row shows besides the product: the costs' rates, the bolívar rate, and whether
// it is the selected row and the rows have the keyboard.
struct RowLook {
    const PriceSettings &rates;
    double tasaBcv = 0;
    bool selected = false;
    bool keyFocus = false;
};
// What a press on the row, its edit button and its delete button do; each is given the product's id.
struct RowActions {
    std::function<void(const QString &id)> select;
    std::function<void(const QString &id)> edit;
    std::function<void(const QString &id)> remove;
};
// The row of `p`, a child of `rows`.
QWidget *productRow(const Producto &p, const RowLook &look, const RowActions &rowActions, QWidget *rows);

// Gives every cell of a column under `table` the same least width: the widest figure (or header
// word) of the column as shown, so that the header and the rows keep one set of columns and
// figures are never cut.
void fitColumns(QWidget *table);
} // namespace ProductTable
