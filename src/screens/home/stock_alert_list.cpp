/*
 * Shows the dashboard's stock alerts in a list view whose rows are painted instead of built from
 * widgets. StockAlertList owns a StockAlertModel that holds the products and a StockAlertDelegate
 * that paints each row and catches releases on its restock button. The delegate reports only the
 * row number, and the list's lambda turns it into a copy of that product for the caller.
 * setProductos replaces the whole model and resizes the list to fit its rows, up to the maximum
 * height.
 */
#include "screens/home/stock_alert_list.h"

#include "theme/app_theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;

namespace {
// Only a stock of exactly 0 reads "AGOTADO"; any other value shows as a count, so 3 gives "3 uds"
// and -2 gives "-2 uds".
QString badgeText(const Producto &p)
{
    return p.stockLocal == 0 ? QStringLiteral("AGOTADO") : QString::number(p.stockLocal) + QStringLiteral(" uds");
}

// The badge's rectangle, right-aligned before the restock button, for its text.
QRectF badgeRect(const QRect &row, const QString &text)
{
    const QFontMetricsF fm(AppTheme::font(11, 700));
    // The text gets 8 px of padding on each side, and the badge ends 10 px left of the restock
    // button, 23 px high and centred on the row: a text 44 wide with the button at x 264 gives a
    // badge from 194 to 254.
    const double width = fm.horizontalAdvance(text) + 16;
    const QRect restock = StockAlertDelegate::restockRect(row);
    return {restock.left() - 10 - width, row.center().y() - 11.5, width, 23};
}

// Shown instead of the row's name tooltip while the pointer is over the restock button (see
// helpEvent).
const QString kRestockTip = QStringLiteral("Surtir +10 uds");
} // namespace

void StockAlertModel::setProductos(std::vector<Producto> productos)
{
    // A reset instead of row inserts: the whole list is replaced at once, and the view drops every
    // row it had laid out.
    beginResetModel();
    _productos = std::move(productos);
    endResetModel();
}

// A flat list: only the invisible root has children.
int StockAlertModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_productos.size()); }

QVariant StockAlertModel::data(const QModelIndex &index, int role) const
{
    // An index past the end gives an empty value instead of reading outside the vector.
    if (!index.isValid() || index.row() >= int(_productos.size()))
        return {};
    const Producto &p = _productos[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip carries the full name, which paint may elide to fit the row.
    case Qt::ToolTipRole: return p.nombre;
    case CodeRole: return QStringLiteral("Código: ") + p.codigoBarras;
    case BadgeRole: return badgeText(p);
    case StockRole: return qlonglong(p.stockLocal);
    default: return {};
    }
}

QRect StockAlertDelegate::restockRect(const QRect &row)
{
    // A 30 by 30 square, 6 px in from the row's right edge and centred vertically: for a row from
    // x 0 to 299 (right() is 299), left is 299 - 6 - 30 + 1 = 264, so the square ends at 293.
    return {row.right() - 6 - 30 + 1, row.center().y() - 15, 30, 30};
}

StockAlertDelegate::StockAlertDelegate(std::function<void(int)> onRestock, QObject *parent)
    : QStyledItemDelegate(parent), _onRestock(std::move(onRestock))
{
}

QSize StockAlertDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row is kRowHeight high; the list's uniform item sizes and the fixed height set in
    // setProductos both rely on this.
    return {option.rect.width(), kRowHeight};
}

void StockAlertDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    // Read from StockRole so that the icon and colours agree with the badge text, which also
    // treats only 0 as sold out.
    const bool agotado = index.data(StockAlertModel::StockRole).toLongLong() == 0;
    // Saved here and restored at the end so that the pen, brush and font set in this method do not
    // carry over to the next row painted.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A 1 px separator along the top edge of every row except the first.
    if (index.row() > 0)
        painter->fillRect(QRect(row.left(), row.top(), row.width(), 1), QColor(Colors::border));

    AppTheme::drawIcon(*painter, QRectF(row.left() + 2, row.center().y() - 10, 20, 20),
                       agotado ? Icons::cancel : Icons::warning, QColor(agotado ? Colors::danger : Colors::amber));

    const QString badge = index.data(StockAlertModel::BadgeRole).toString();
    const QRectF pill = badgeRect(row, badge);
    // The text starts after a 2 px margin, the 20 px icon and a 10 px gap, and ends 10 px before
    // the badge; it is clamped at 0 so that a row too narrow for text elides to nothing. Example:
    // a badge whose left edge is at 194, in a row starting at x 0, gives a width of 194 - 10 - 32
    // = 152.
    const double textLeft = row.left() + 2 + 20 + 10;
    const double textWidth = std::max(0.0, pill.left() - 10 - textLeft);
    const QFont nameFont = AppTheme::font(14, 600);
    const QFont codeFont = AppTheme::font(12, 500);
    const QFontMetricsF nm(nameFont);
    const QFontMetricsF cm(codeFont);
    // The name line and the code line, with a 2 px gap between them, are centred together on the
    // row.
    const double block = nm.height() + 2 + cm.height();
    const double top = row.center().y() - block / 2;
    painter->setFont(nameFont);
    painter->setPen(QColor(Colors::heading));
    painter->drawText(QRectF(textLeft, top, textWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    painter->setFont(codeFont);
    painter->setPen(QColor(Colors::caption));
    painter->drawText(QRectF(textLeft, top + nm.height() + 2, textWidth, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      cm.elidedText(index.data(StockAlertModel::CodeRole).toString(), Qt::ElideRight, textWidth));

    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(agotado ? Colors::dangerLight : Colors::dashboardAmberLight));
    painter->drawRoundedRect(pill, 8, 8);
    painter->setFont(AppTheme::font(11, 700));
    painter->setPen(QColor(agotado ? Colors::danger : Colors::dashboardAmberText));
    painter->drawText(pill, Qt::AlignCenter, badge);

    const QRect restock = restockRect(row);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(Colors::primaryLight));
    painter->drawEllipse(QRectF(restock));
    AppTheme::drawIcon(*painter, QRectF(restock).adjusted(6, 6, -6, -6), Icons::add, QColor(Colors::primary));
    painter->restore();
}

bool StockAlertDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    // Only a release of the left button inside the button's square triggers a restock; anything
    // else returns false and is left unhandled here.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !restockRect(option.rect).contains(mouse->position().toPoint()))
        return false;
    // Returning true marks the release as handled.
    _onRestock(index.row());
    return true;
}

bool StockAlertDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // Over the restock square the fixed tip shows; elsewhere the base class shows the row's
    // ToolTipRole, which is the name.
    if (event->type() == QEvent::ToolTip && restockRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), kRestockTip, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// The model and the delegate are both parented to the list and live as long as it does.
StockAlertList::StockAlertList(int maxHeight, std::function<void(const Producto &)> onRestock, QWidget *parent)
    : QListView(parent), _model(new StockAlertModel(this)), _maxHeight(maxHeight)
{
    setObjectName(QStringLiteral("alertList"));
    setModel(_model);
    // The product is copied out of the row before the restock runs: the list is redrawn meanwhile.
    setItemDelegate(new StockAlertDelegate(
        [this, onRestock = std::move(onRestock)](int row) {
            // Runs the callback only for a row the model still holds when the release arrives.
            if (row >= 0 && row < _model->rowCount()) {
                const Producto producto = _model->producto(row);
                onRestock(producto);
            }
        },
        this));
    setUniformItemSizes(true);
    // Rows can be neither selected nor focused, so the restock button is each row's only
    // interaction.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setStyleSheet(AppTheme::Sheets::scrollTransparent());
    viewport()->setAutoFillBackground(false);
}

void StockAlertList::setProductos(std::vector<Producto> productos)
{
    _model->setProductos(std::move(productos));
    // The list grows with its rows up to the maximum and then scrolls: at 53 px per row, 3
    // products give 159 px, and with a maximum of 300, 10 products give 300. No products give a
    // height of 0.
    setFixedHeight(std::min(_maxHeight, StockAlertDelegate::kRowHeight * _model->rowCount()));
}
