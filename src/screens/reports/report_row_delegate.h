#pragma once

#include <QFont>
#include <QStyledItemDelegate>

// Paints a row of a ReportRowsModel: a status badge or the closings' icon, the title cut with an
// ellipsis over its subtitle, the amounts at the right and a thin divider below.
class ReportRowDelegate final : public QStyledItemDelegate {
public:
    // `icon` is what a row without a badge shows.
    ReportRowDelegate(char16_t icon, QObject *parent);

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 62}; }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    char16_t _icon;
    // The row's fonts, made once rather than for each row painted.
    QFont _badgeFont;
    QFont _amountFont;
    QFont _smallFont;
    QFont _titleFont;
};
