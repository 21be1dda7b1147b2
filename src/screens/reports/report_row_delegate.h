#pragma once

#include <QCache>
#include <QFont>
#include <QImage>
#include <QRgb>
#include <QStyledItemDelegate>

// Paints a row of a ReportRowsModel: a status badge or the closings' icon, the title cut with an
// ellipsis over its subtitle, the amounts at the right and a thin divider below, over a list whose
// rows lie on `background`.
class ReportRowDelegate final : public QStyledItemDelegate {
public:
    // `icon` is what a row without a badge shows; `background` is the colour the list fills under
    // its rows.
    ReportRowDelegate(char16_t icon, QRgb background, QObject *parent);

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 62}; }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // Draws the row at option.rect with `p`, the fonts resolved against `base` (the list's).
    void paintRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index, const QFont &base) const;

    char16_t _icon;
    QRgb _background;
    // The row's fonts, made once rather than for each row painted.
    QFont _badgeFont;
    QFont _amountFont;
    QFont _smallFont;
    QFont _titleFont;
    // The rows painted lately, each as the image of it over the background, by what it shows: a
    // row painted again with the same texts, state and size (another paint of the page, the same
    // sales in another range) is copied instead of being laid out and drawn again. Its cost is the
    // image's pixels.
    mutable QCache<QString, QImage> _painted;
};
