#pragma once

#include <QStyledItemDelegate>

// Paints a row of a ReportRowsModel: a status badge or the closings' icon, the title cut with an
// ellipsis over its subtitle, the amounts at the right and a thin divider below.
class ReportRowDelegate final : public QStyledItemDelegate {
public:
    // `icon` is what a row without a badge shows.
    ReportRowDelegate(char16_t icon, QObject *parent) : QStyledItemDelegate(parent), _icon(icon) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 62}; }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    char16_t _icon;
};
