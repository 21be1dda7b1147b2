/*
 * Words the warning shown before the local store is emptied and asks for confirmation through the
 * shared inventory confirmation card.
 */
#include "screens/inventory/dialogs/clear_database_dialog.h"

#include "screens/inventory/dialogs/confirm_dialog.h"

#include <QStringList>

QCoro::Task<bool> askClearDatabase(UnsyncedRecords unsynced)
{
    QStringList paragraphs{
        QStringLiteral("Esto borrará todos los registros locales de productos y ventas de forma permanente."),
        QStringLiteral("También se borrarán los clientes, los proveedores y los cierres de caja, que solo existen "
                       "en esta caja.")};
    // The paragraph on lost records appears only when some count is above zero; 2 unsynced sales
    // and nothing else give "2 ventas, 0 productos y 0 eliminaciones".
    if (unsynced.ventas + unsynced.productos + unsynced.eliminados > 0)
        paragraphs << QStringLiteral("Aún no han llegado a la nube y se perderán: %1 ventas, %2 productos y %3 "
                                     "eliminaciones de productos.")
                          .arg(unsynced.ventas)
                          .arg(unsynced.productos)
                          .arg(unsynced.eliminados);
    return askInventoryConfirmation(QStringLiteral("clearDatabaseDialog"), QStringLiteral("¿Limpiar Base de Datos?"),
                                    paragraphs, QStringLiteral("Borrar todo"));
}
