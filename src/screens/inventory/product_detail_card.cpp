/*
 * Builds the inventory page's detail card for one product, or a placeholder card when none is
 * selected. With a product, the card runs top to bottom: a header with a close button, an initials
 * tile, the name, the status chip, a label/value row per field, quick stock buttons, then "Editar"
 * and "Eliminar". Every button is wired to a callback from `ProductDetailActions`, copied into the
 * connection at build time, so the card keeps no state and is rebuilt to show new data.
 */
#include "screens/inventory/product_detail_card.h"

#include "screens/inventory/inventory_catalogue.h"
#include "screens/inventory/inventory_kit.h"
#include "theme/app_theme.h"
#include "utils/display_text.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using DisplayText::money;
using InventoryKit::iconOnlyButton;
using InventoryKit::invCard;
using InventoryKit::kindButton;
using InventoryKit::statusChip;
using UiKit::label;

QFrame *productDetailCard(const std::optional<Producto> &product, double tasaBcv, const ProductDetailActions &actions,
                          QWidget *parent)
{
    QFrame *card = invCard(QStringLiteral("inventoryDetail"), parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(10);
    // No selection gives a card of fixed 520 px height holding only the centred message, and none
    // of the callbacks are connected.
    if (!product) {
        card->setFixedHeight(520);
        auto *text =
            label(QStringLiteral("Seleccione un producto para ver el detalle"), 14, 500, Colors::caption, card);
        text->setObjectName(QStringLiteral("detailPlaceholder"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        return card;
    }
    const Producto &p = *product;
    auto *head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("Ficha de Producto"), 16, 800, Colors::heading, card), 1);
    auto *close = iconOnlyButton(Icons::close, Colors::caption, QStringLiteral("detailClose"), card);
    // The button itself is the connection's context, so the connection ends when the card and its
    // button are destroyed.
    QObject::connect(close, &QPushButton::clicked, close, actions.close);
    head->addWidget(close);
    column->addLayout(head);

    // The tile shows the name's initials from `InventoryCatalogue::initials`, in an 80 px square
    // with 16 px rounded corners.
    auto *tile = label(InventoryCatalogue::initials(p.nombre), 26, 800, Colors::primary, card);
    tile->setProperty("invAvatar", true);
    tile->setStyleSheet(AppTheme::Sheets::fill(Colors::primaryLight, 16));
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(80, 80);
    column->addWidget(tile, 0, Qt::AlignHCenter);
    auto *name = label(p.nombre, 17, 800, Colors::heading, card);
    name->setObjectName(QStringLiteral("detailName"));
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    column->addWidget(name);
    // Every product shows the same "Sin proveedor" text; no supplier field is read.
    auto *supplier = label(QStringLiteral("Sin proveedor"), 12, 500, Colors::caption, card);
    supplier->setAlignment(Qt::AlignCenter);
    column->addWidget(supplier);
    column->addWidget(statusChip(p, card), 0, Qt::AlignHCenter);

    // Each row is a caption, its value text, the value's colour and the value label's object name.
    const struct {
        const char *label;
        QString value;
        QRgb color;
        const char *name;
    } rows[] = {
        {"Código de barras", p.codigoBarras, Colors::heading, "detailBarcode"},
        {"Precio de venta",
         QStringLiteral("$") + money(p.precioDolar) + QStringLiteral(" (Bs. ") + money(p.precioDolar * tasaBcv) +
             QStringLiteral(")"),
         Colors::heading, "detailPrice"},
        {"Stock actual", QString::number(p.stockLocal) + QStringLiteral(" unidades"), Colors::primary, "detailStock"},
        {"Stock mínimo", QStringLiteral("10 unidades"), Colors::deepAmber, "detailMinimum"},
        {"Categoría", p.effectiveCategoria(), Colors::heading, "detailCategory"},
    };
    // A divider goes before each row, so five rows give five dividers, the first one under the
    // status chip.
    for (const auto &r : rows) {
        column->addWidget(UiKit::divider(card));
        auto *line = new QHBoxLayout;
        line->addWidget(label(QString::fromUtf8(r.label), 12, 500, Colors::caption, card));
        auto *value = label(r.value, 13, 700, r.color, card);
        value->setObjectName(QString::fromLatin1(r.name));
        // The value takes the row's stretch and right-aligns, so captions line up on the left and
        // values on the right.
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value, 1);
        column->addLayout(line);
    }

    column->addSpacing(6);
    column->addWidget(label(QStringLiteral("Ajuste de Stock Rápido"), 14, 800, Colors::heading, card));
    // Makes one stock button; its object name is "stock" plus its text, e.g. "stock-10" or
    // "stock+5". `actions` is used only here, while the button is built: the inner lambda copies
    // `adjustStock` and `delta`, so clicks do not reach back into `actions` after this function
    // returns.
    auto stockButton = [card, &actions](const QString &text, const char *kind, int64_t delta) {
        auto *b = kindButton(text, kind, QStringLiteral("stock") + text, card);
        QObject::connect(b, &QPushButton::clicked, b, [adjust = actions.adjustStock, delta] { adjust(delta); });
        return b;
    };
    // The stock buttons sit in two rows of two, minus first, so -10 lines up above +5 and -5 above
    // +10.
    auto *minus = new QHBoxLayout;
    minus->addWidget(stockButton(QStringLiteral("-10"), "minus", -10));
    minus->addWidget(stockButton(QStringLiteral("-5"), "minus", -5));
    column->addLayout(minus);
    auto *plus = new QHBoxLayout;
    plus->addWidget(stockButton(QStringLiteral("+5"), "plus", 5));
    plus->addWidget(stockButton(QStringLiteral("+10"), "plus", 10));
    column->addLayout(plus);
    auto *restock = kindButton(QStringLiteral("Reabastecer (+50)"), "restock", QStringLiteral("stockRestock"), card);
    // Restocking is the same adjustment with a fixed delta of +50.
    QObject::connect(restock, &QPushButton::clicked, restock, [adjust = actions.adjustStock] { adjust(50); });
    column->addWidget(restock);

    auto *buttons = new QHBoxLayout;
    auto *edit = kindButton(QStringLiteral("Editar"), "outlined", QStringLiteral("detailEdit"), card);
    edit->setIcon(QIcon(UiKit::icon(Icons::edit, Colors::primary, 18, card)));
    // `actions.edit` and `actions.remove` are copied into their connections as they stand; they
    // get no argument, so which product they act on is up to the caller.
    QObject::connect(edit, &QPushButton::clicked, edit, actions.edit);
    auto *remove = kindButton(QStringLiteral("Eliminar"), "delete", QStringLiteral("detailDelete"), card);
    remove->setIcon(QIcon(UiKit::icon(Icons::deleteIcon, Colors::surface, 18, card)));
    QObject::connect(remove, &QPushButton::clicked, remove, actions.remove);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    column->addLayout(buttons);
    return card;
}
