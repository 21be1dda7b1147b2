/*
 * A flat list model of directory rows, and the delegate that paints them. setRows replaces all
 * rows in one model reset. data exposes the name as display text, and the subtitle and the
 * selection flag under two custom roles. paint reads these back to draw each 64-pixel row by hand:
 * the background and bottom border, a circle with the name's first letter, the elided name and
 * subtitle, and a trailing arrow.
 */
#include "screens/directory/directory_list_model.h"

#include "theme/app_theme.h"

#include <QPainter>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;

namespace {
constexpr int kRowHeight = 64;
} // namespace

int DirectoryListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so any valid parent has zero rows.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant DirectoryListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or a row past the end yields an empty variant rather than touching the
    // vector.
    if (!index.isValid() || index.row() >= rowCount({}))
        return {};
    const DirectoryRow &row = _rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: return row.nombre;
    case kSubtitleRole: return row.subtitle;
    case kSelectedRole: return row.selected;
    default: return {};
    }
}

void DirectoryListModel::setRows(std::vector<DirectoryRow> rows)
{
    // A full reset rather than row inserts, because the whole vector is swapped; views drop their
    // indexes and query again.
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}

void DirectoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = index.data(DirectoryListModel::kSelectedRole).toBool();
    const QString nombre = index.data(Qt::DisplayRole).toString();
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(r, QColor::fromRgba(selected ? Colors::primaryLight : Colors::surface));
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor::fromRgba(Colors::border));

    const QRectF avatar(r.left() + 16, r.center().y() - 20, 40, 40);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(selected ? Colors::primary : Colors::muted));
    painter->drawEllipse(avatar);
    painter->setFont(AppTheme::font(16, 700));
    painter->setPen(QColor::fromRgba(selected ? Colors::onPrimary : Colors::bodyStrong));
    // The name's first character, upper-cased; an empty name leaves the circle without a letter.
    painter->drawText(avatar, Qt::AlignCenter, nombre.left(1).toUpper());

    const int textLeft = r.left() + 72;
    // Text starts 72 px in, after the 16 px margin and the 40 px avatar, and stops 44 px before
    // the right edge to clear the arrow. A 300 px row at x 0 has right() 299, so the text gets 299
    // - 44 - 72 = 183 px.
    const int textWidth = r.right() - 44 - textLeft;
    painter->setFont(AppTheme::font(15, 600));
    painter->setPen(QColor::fromRgba(Colors::heading));
    const QString elided = painter->fontMetrics().elidedText(nombre, Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, r.top() + 12, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter, elided);
    painter->setFont(AppTheme::font(13, 400));
    painter->setPen(QColor::fromRgba(Colors::caption));
    const QString subtitle = painter->fontMetrics().elidedText(index.data(DirectoryListModel::kSubtitleRole).toString(),
                                                               Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, r.top() + 34, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, subtitle);

    AppTheme::drawIcon(*painter, QRectF(r.right() - 36, r.center().y() - 8, 16, 16), Icons::arrowForwardIos,
                       QColor::fromRgba(Colors::hint));
    painter->restore();
}

QSize DirectoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is fixed whatever the content, which suits a list view with uniform item sizes.
    return {option.rect.width(), kRowHeight};
}
