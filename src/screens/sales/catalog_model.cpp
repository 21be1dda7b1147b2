/*
 * Turns the sales catalogue's result list into a list model and paints each of its rows as a card.
 * CatalogModel stores nothing of its own. Its row count and each row's product are read from the
 * catalogue on every call, so the catalogue's rows may only change inside the model's reset.
 * CatalogDelegate reads the same catalogue to find the highlighted row, and it reads the rate
 * through a reference at each paint, so a new rate shows on the next repaint. addButtonRect gives
 * the add button's square both for painting here and for hit-testing in the panel's event filter.
 */
#include "screens/sales/catalog_model.h"

#include "screens/sales/sales_catalog.h"
#include "theme/app_theme.h"
#include "utils/currency_formatter.h"
#include "utils/display_text.h"
#include "widgets/painted_text.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;

CatalogModel::CatalogModel(const SalesCatalog &catalog, QObject *parent) : QAbstractListModel(parent), _catalog(catalog)
{
}

int CatalogModel::rowCount(const QModelIndex &parent) const
{
    // As a flat list, only the invisible root has rows, so any valid parent gets zero.
    return parent.isValid() ? 0 : static_cast<int>(_catalog.rows().size());
}

QVariant CatalogModel::data(const QModelIndex &index, int role) const
{
    // Only the display role is answered, with the product's name; an index at or past the current
    // row count gives an empty variant.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount({}))
        return {};
    return producto(index.row()).nombre;
}

// Returned by value, so the caller's copy stays valid after the catalogue's rows change.
Producto CatalogModel::producto(int row) const { return _catalog.rowProducto(row); }

CatalogDelegate::CatalogDelegate(const CatalogModel &model, const SalesCatalog &catalog, const double &tasa,
                                 QObject *parent)
    : QStyledItemDelegate(parent), _model(model), _catalog(catalog), _tasa(tasa)
{
}

QRect CatalogDelegate::addButtonRect(const QRect &card)
{
    // A 32×32 square, vertically centred, with its right edge 12 px in from the rectangle's right
    // (2 px card inset plus 10 px padding). Example: a 300×92 rectangle at x=0 has right()=299, so
    // left = 299-2-10-32 = 255 and top = (92-32)/2 = 30.
    return {card.right() - 2 - 10 - 32, card.top() + (card.height() - 32) / 2, 32, 32};
}

QSize CatalogDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kCardHeight};
}

void CatalogDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Producto &p = _model.producto(index.row());
    const bool selected = index.row() == _catalog.selectedIndex();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The card is inset 2 px at the sides and 3 px at top and bottom, which leaves 6 px between
    // stacked cards.
    const QRectF card = QRectF(option.rect).adjusted(2, 3, -2, -3);
    painter->setPen(QPen(QColor(selected ? Colors::primary : Colors::border), selected ? 2 : 1));
    painter->setBrush(QColor(selected ? Colors::cardSelected : Colors::surface));
    painter->drawRoundedRect(card, 10, 10);

    const QRectF iconBox(card.left() + 10, card.top() + 12, 36, 36);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(Colors::muted));
    painter->drawRoundedRect(iconBox, 8, 8);
    AppTheme::drawIcon(*painter, iconBox, SalesCatalog::productIcon(p.nombre), QColor(Colors::body));

    const QRect add = addButtonRect(option.rect);
    const double textLeft = iconBox.right() + 10;
    const double textRight = add.left() - 8;
    // The text column runs from 10 px past the icon box to 8 px before the add button, and is held
    // to at least 40 px however narrow the view is.
    const double width = std::max(40.0, textRight - textLeft);
    QFont nameFont = AppTheme::font(13, 600);
    painter->setFont(nameFont);
    painter->setPen(QColor(Colors::heading));
    // At most two lines, the second cut with an ellipsis; a word too long for a line is cut.
    const UiKit::FittedLines name = UiKit::fitLines(p.nombre, nameFont, width, 2, true);
    // first() needs fitLines to give at least one line; the second line is empty when the name
    // fits on one line, and is then not drawn.
    const QString &first = name.lines.first();
    const QString second = name.lines.value(1);
    const double top = card.top() + 7;
    painter->drawText(QRectF(textLeft, top, width, 17), Qt::AlignLeft | Qt::AlignVCenter, first);
    if (!second.isEmpty())
        painter->drawText(QRectF(textLeft, top + 17, width, 17), Qt::AlignLeft | Qt::AlignVCenter, second);

    // The code and, at the right, the price in bolívares; below, the tags and the dollar price.
    const QFont priceFont = AppTheme::font(12, 700);
    // The bolívar price is the dollar price times the rate read now through the reference; e.g.
    // 2.50 at a rate of 40 gives 100, formatted by toBs.
    const QString bs = CurrencyFormatter::toBs(p.precioDolar * _tasa);
    // The price is never cut: the code gives way.
    const double priceWidth = std::min(width, QFontMetricsF(priceFont).horizontalAdvance(bs) + 2);
    const QRectF row2(textLeft, top + 36, width, 16);
    painter->setFont(priceFont);
    painter->setPen(QColor(Colors::primaryDeep));
    painter->drawText(row2, Qt::AlignRight | Qt::AlignVCenter,
                      QFontMetricsF(priceFont).elidedText(bs, Qt::ElideLeft, priceWidth));
    QFont small = AppTheme::font(11, 400);
    painter->setFont(small);
    painter->setPen(QColor(Colors::caption));
    const QFontMetricsF sm(small);
    // The code gives way to the price; where not even "Cód: " fits it is left out.
    const double codeWidth = width - priceWidth - 6;
    if (codeWidth >= sm.horizontalAdvance(QStringLiteral("Cód: ")))
        painter->drawText(row2.adjusted(0, 0, -priceWidth - 6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          sm.elidedText(QStringLiteral("Cód: ") + p.codigoBarras, Qt::ElideRight, codeWidth));
    // The dollar price is drawn whole at the right of the last row; its width plus 2, and a 6 px
    // gap, set where the pills must stop.
    const QString usd = QStringLiteral("$") + DisplayText::money(p.precioDolar);
    const double usdWidth = sm.horizontalAdvance(usd) + 2;
    // The last row lies below the add button: it reaches the card's edge.
    const QRectF row3(textLeft, top + 56, std::max(40.0, card.right() - 10 - textLeft), 18);
    painter->drawText(row3, Qt::AlignRight | Qt::AlignVCenter, usd);

    QFont tagFont = AppTheme::font(10, 700);
    painter->setFont(tagFont);
    const QFontMetricsF tm(tagFont);
    const QString tag = p.effectiveCategoria().toUpper();
    const QString stock = QStringLiteral("Stock: ") + QString::number(p.stockLocal);
    double x = textLeft;
    const double tagsRight = row3.right() - usdWidth - 6;
    // A pill shows whole or not at all; only the stock, a figure, is cut where nothing else fits.
    const auto pill = [&](const QString &text, QRgb fill, QRgb ink, bool cutRatherThanDrop) {
        // A pill is its text plus 6 px padding on each side, and x moves by the pill's width plus
        // 6 after each one drawn. Example: with 50 px left, a 70 px stock pill is cut to 50 px, a
        // 70 px category pill is dropped, and under 16 px nothing is drawn.
        const double whole = tm.horizontalAdvance(text) + 12;
        const double w = std::min(whole, tagsRight - x);
        if (w < 16 || (w < whole && !cutRatherThanDrop))
            return;
        const QRectF r(x, row3.top(), w, 18);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(fill));
        painter->drawRoundedRect(r, 9, 9);
        painter->setPen(QColor(ink));
        painter->drawText(r, Qt::AlignCenter, tm.elidedText(text, Qt::ElideRight, w - 8));
        x += w + 6;
    };
    // Stock at or below the low-stock threshold takes the danger colours, otherwise the success
    // ones. The stock pill is placed first, so when room runs out the category pill is the one
    // that drops.
    const bool low = p.stockLocal <= Producto::kStockBajoMax;
    pill(stock, low ? Colors::dangerLight : Colors::successLight, low ? Colors::danger : Colors::successDark, true);
    pill(tag, Colors::muted, Colors::body, false);

    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(Colors::primary));
    painter->drawRoundedRect(QRectF(add), 8, 8);
    AppTheme::drawIcon(*painter, QRectF(add), Icons::add, QColor(Colors::onPrimary));
    painter->restore();
}
