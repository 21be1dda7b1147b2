/*
 * Builds the inventory table's header and its product rows so both share one set of columns. Every
 * text column cell goes through `addCell`, which ignores the cell's own width request, gives it a
 * stretch equal to its column's share and tags it with its column index in the "invColumn"
 * property. `fitColumns` then reads those tags across the whole table and gives each column's
 * cells one minimum width, so a header cell and every row cell in the same column come out the
 * same width. The image and actions cells are fixed-width and outside this scheme.
 */
#include "screens/inventory/product_table.h"

#include "screens/inventory/inventory_catalogue.h"
#include "screens/inventory/inventory_kit.h"
#include "theme/app_theme.h"
#include "utils/display_text.h"
#include "widgets/tap_frame.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using DisplayText::money;
using InventoryKit::iconOnlyButton;
using InventoryKit::statusChip;
using InventoryKit::whole;
using UiKit::label;

namespace {
// Colours a margin percentage: above 30 is primary, above 15 up to 30 is amber, 15 and below
// (negatives included) is the error colour; e.g. 30 gives amber and 15 gives error.
QRgb marginColor(double m)
{
    if (m > 30)
        return Colors::primary;
    if (m > 15)
        return Colors::amber;
    return Colors::error;
}

// The table's columns after the image: caption and share of the free width. The first three
// hold names, which give way (cut with an ellipsis; the product's name on two lines); the others
// hold figures, which never do.
struct TableColumn {
    const char *caption;
    // Shares add up to 15, so with 1500 px of free width and no minimum in the way, "Producto"
    // gets 300 px and "Costo" 100 px.
    int share;
};
constexpr TableColumn kColumns[] = {{"Producto", 3}, {"Código barras", 2}, {"Categoría", 2}, {"Costo", 1},
                                    {"Precio", 2},   {"Margen", 1},        {"Stock", 2},     {"Estado", 2}};
// The avatar's side, the gap after it and the actions' width; the header uses the same numbers so
// its captions sit above the right cells.
constexpr int kImageWidth = 44;
constexpr int kImageGap = 16;
constexpr int kActionsWidth = 80;

// A cell of a table row (or of its header): its share of the free width, at least what
// fitColumns gives its column.
void addCell(QHBoxLayout *row, QWidget *cell, int column)
{
    // Setting the horizontal policy to Ignored makes the layout split width by stretch alone,
    // whatever the content asks for; `fitColumns` then sets the only lower bound.
    QSizePolicy policy = cell->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    policy.setHorizontalStretch(kColumns[column].share);
    cell->setSizePolicy(policy);
    // `fitColumns` finds the cells by this tag, so a cell added without it is left out of the
    // column widths.
    cell->setProperty("invColumn", column);
    row->addWidget(cell, kColumns[column].share);
}

QWidget *fixedCell(QWidget *cell, int width)
{
    cell->setFixedWidth(width);
    return cell;
}
} // namespace

namespace ProductTable {

QHBoxLayout *header(QWidget *card)
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 8, 0);
    header->setSpacing(8);
    // Captions are 11 px bold labels on `card`; the layout is returned unparented for the caller
    // to place.
    auto caption = [card](const QString &text) { return label(text, 11, 700, Colors::caption, card); };
    // The image's caption may reach into the gap after the image.
    header->addWidget(fixedCell(caption(QStringLiteral("Imagen")), kImageWidth + kImageGap + header->spacing()));
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        QLabel *text = caption(QString::fromUtf8(kColumns[i].caption));
        // A caption breaks between its words rather than being cut.
        text->setWordWrap(true);
        addCell(header, text, i);
    }
    // Matches the rows' fixed 80 px actions cell.
    header->addWidget(fixedCell(caption(QStringLiteral("Acciones")), kActionsWidth));
    return header;
}

QWidget *productRow(const Producto &p, const RowLook &look, const RowActions &rowActions, QWidget *rows)
{
    // The id is copied once and captured by value in each callback, so the callbacks do not refer
    // to `p` after the row is built.
    const QString id = p.id;
    // A press anywhere outside the row's buttons selects its product. The selection redraws the
    // table, this row included, so it runs after the press has been handled.
    auto *rowFrame = new TapFrame([onSelect = rowActions.select, id] { onSelect(id); }, rows, TapFrame::Trigger::press);
    rowFrame->setObjectName(QStringLiteral("inventoryRow"));
    rowFrame->setProperty("invRow", true);
    // The row's look comes from these dynamic properties, which match its style by property rather
    // than by colours set here.
    rowFrame->setProperty("selected", look.selected);
    rowFrame->setProperty("keyFocus", look.keyFocus);
    rowFrame->setAttribute(Qt::WA_StyledBackground);
    rowFrame->setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(rowFrame);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);

    auto *avatar = label(InventoryCatalogue::initials(p.nombre), 13, 800, Colors::primary, rowFrame);
    avatar->setStyleSheet(AppTheme::Sheets::fill(Colors::primaryLight, 22));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(kImageWidth, kImageWidth);
    row->addWidget(avatar);
    row->addSpacing(kImageGap);

    auto *name = new UiKit::ElidedLabel(rowFrame);
    name->setObjectName(QStringLiteral("rowName"));
    name->setText(p.nombre);
    name->setFont(AppTheme::font(14, 700));
    UiKit::setLabelColor(name, Colors::heading);
    // Long names wrap to two lines and are cut after that, so the full name is also put in the
    // tooltip.
    name->setMaxLines(2);
    name->setToolTip(p.nombre);
    addCell(row, name, 0);
    auto *code = new UiKit::ElidedLabel(rowFrame);
    code->setText(p.codigoBarras);
    // Barcodes use a 10-point monospace font, so digits line up from row to row.
    code->setFont(QFont(QStringLiteral("monospace"), 10));
    addCell(row, code, 1);
    auto *category = new UiKit::ElidedLabel(rowFrame);
    category->setObjectName(QStringLiteral("rowCategory"));
    category->setText(p.effectiveCategoria());
    addCell(row, category, 2);
    const PriceSettings &rates = look.rates;
    auto *cost =
        label(QStringLiteral("$") + money(InventoryCatalogue::costUsd(p, rates)), 13, 500, Colors::body, rowFrame);
    cost->setObjectName(QStringLiteral("rowCost"));
    addCell(row, cost, 3);
    auto *price = new QWidget(rowFrame);
    auto *priceColumn = new QVBoxLayout(price);
    priceColumn->setContentsMargins(0, 0, 0, 0);
    priceColumn->setSpacing(0);
    auto *usd = label(QStringLiteral("$") + money(p.precioDolar), 14, 800, Colors::heading, price);
    usd->setObjectName(QStringLiteral("rowPrice"));
    priceColumn->addWidget(usd);
    // The bolívar line is the dollar price times `look.tasaBcv`; with the rate's default of 0 it
    // shows money(0).
    auto *bs = label(QStringLiteral("Bs. ") + money(p.precioDolar * look.tasaBcv), 11, 500, Colors::caption, price);
    bs->setObjectName(QStringLiteral("rowPriceBs"));
    priceColumn->addWidget(bs);
    addCell(row, price, 4);
    const double m = InventoryCatalogue::margin(p, rates);
    // The margin shows as a whole number with "%", coloured by `marginColor`: 42 is primary, 20
    // amber, 10 the error colour.
    auto *marginLabel = label(whole(m) + QStringLiteral("%"), 13, 800, marginColor(m), rowFrame);
    marginLabel->setObjectName(QStringLiteral("rowMargin"));
    addCell(row, marginLabel, 5);
    auto *stock = label(QString::number(p.stockLocal) + QStringLiteral(" uds"), 13, 600, Colors::bodyStrong, rowFrame);
    stock->setObjectName(QStringLiteral("rowStock"));
    addCell(row, stock, 6);
    auto *statusCell = new QWidget(rowFrame);
    auto *statusRow = new QHBoxLayout(statusCell);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->addWidget(statusChip(p, statusCell));
    // The stretch keeps the chip at its own width on the left instead of filling the cell.
    statusRow->addStretch(1);
    addCell(row, statusCell, 7);

    auto *actions = new QWidget(rowFrame);
    auto *actionsRow = new QHBoxLayout(actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(4);
    auto *edit = iconOnlyButton(Icons::edit, Colors::primary, QStringLiteral("rowEdit"), actions);
    auto *bin = iconOnlyButton(Icons::deleteIcon, Colors::error, QStringLiteral("rowDelete"), actions);
    QObject::connect(edit, &QPushButton::clicked, edit, [onEdit = rowActions.edit, id] { onEdit(id); });
    QObject::connect(bin, &QPushButton::clicked, bin, [onRemove = rowActions.remove, id] { onRemove(id); });
    actionsRow->addWidget(edit);
    actionsRow->addWidget(bin);
    // The actions cell is added without `addCell`, so it never takes a share of the free width or
    // a tag.
    row->addWidget(fixedCell(actions, kActionsWidth));
    return rowFrame;
}

void fitColumns(QWidget *table)
{
    constexpr int n = int(std::size(kColumns));
    // One least width per column, indexed by the "invColumn" values 0 to 7 that `addCell` sets.
    int least[n] = {};
    const QList<QWidget *> cells = table->findChildren<QWidget *>();
    for (QWidget *cell : cells) {
        const QVariant column = cell->property("invColumn");
        if (column.isValid())
            least[column.toInt()] = std::max(least[column.toInt()], cell->minimumSizeHint().width());
    }
    for (QWidget *cell : cells) {
        const QVariant column = cell->property("invColumn");
        // Cells already at the right width are skipped, so calling this again with unchanged
        // content sets nothing.
        if (column.isValid() && cell->minimumWidth() != least[column.toInt()])
            cell->setMinimumWidth(least[column.toInt()]);
    }
}

} // namespace ProductTable
