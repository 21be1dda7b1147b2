#pragma once

#include "models/producto.h"

#include <QRgb>
#include <QString>

class QFrame;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// Small pieces the inventory page, its panels and its dialogs are built from. The buttons and
// cards take their looks from the page's style sheet (AppTheme::Sheets::inventoryPage) through
// the properties they carry.
namespace InventoryKit {
// `value` with no decimals.
QString whole(double value);
// `text` between double quotes.
QString quoted(const QString &text);
// Logs `action` with the text of the exception being handled.
void logFailure(const QString &action);

// A button of the page's kind `kind` ("primary", "delete", "plus"...), named `name`.
QPushButton *kindButton(const QString &text, const char *kind, const QString &name, QWidget *parent);
// A round button that shows only `icon` in `color`.
QPushButton *iconOnlyButton(char16_t icon, QRgb color, const QString &name, QWidget *parent);
// A white card with a border, named `name`.
QFrame *invCard(const QString &name, QWidget *parent);

// The status of `p`'s stock as a tinted chip.
QWidget *statusChip(const Producto &p, QWidget *parent);

// A tab's frame: a borderless scroll area around its content column.
struct TabFrame {
    QScrollArea *scroll;
    QWidget *content;
    QVBoxLayout *column;
};
TabFrame tabFrame();
} // namespace InventoryKit
