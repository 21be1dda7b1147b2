#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStyledItemDelegate>

#include <vector>

// One row of a directory list: the avatar's letter comes from the name.
struct DirectoryRow {
    QString nombre;
    QString subtitle;
    bool selected = false;
};

// The rows of a directory list; texts are painted only for the rows on screen.
class DirectoryListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void setRows(std::vector<DirectoryRow> rows);

    static constexpr int kSubtitleRole = Qt::UserRole + 1;
    static constexpr int kSelectedRole = Qt::UserRole + 2;

private:
    std::vector<DirectoryRow> _rows;
};

// Paints a directory row: the round avatar, the name cut with an ellipsis, the subtitle and an
// arrow; a selected row on light blue with a blue avatar.
class DirectoryRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
