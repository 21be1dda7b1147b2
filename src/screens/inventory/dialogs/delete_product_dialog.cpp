/*
 * Asks, through the inventory's shared confirmation card, whether one product should be deleted.
 */
#include "screens/inventory/dialogs/delete_product_dialog.h"

#include "screens/inventory/dialogs/confirm_dialog.h"
#include "screens/inventory/inventory_kit.h"

QCoro::Task<bool> askDeleteProduct(QString nombre)
{
    // The name is put between double quotes by InventoryKit::quoted, and the card's answer is
    // returned unchanged.
    return askInventoryConfirmation(QStringLiteral("deleteProductDialog"), QStringLiteral("¿Eliminar Producto?"),
                                    {QStringLiteral("¿Está seguro de que desea eliminar ") +
                                     InventoryKit::quoted(nombre) +
                                     QStringLiteral("? Esta acción no se puede deshacer.")},
                                    QStringLiteral("Eliminar"));
}
