#pragma once

#include "screens/reports/report_rows.h"

#include <QAbstractListModel>

#include <functional>

// The rows of a list: the title as the display text, the rest in roles of their own. A row's texts
// are made when the list asks for them (the rows it paints), not for every row up front; the
// last one made is kept, since the list asks for each of its roles in turn.
class ReportRowsModel final : public QAbstractListModel {
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, AmountRole, AmountSubRole, BadgeRole, SelectedRole };

    explicit ReportRowsModel(QObject *parent) : QAbstractListModel(parent) {}

    // `count` rows, row i made by `rowAt(i)`; `rowAt` reads what outlives the model's next reset.
    void setRows(int count, std::function<ReportRow(int)> rowAt, int selected);
    void setSelected(int row);
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : _count; }
    // A flat list's index without the checks through the virtual counts: the list asks for one
    // per row each time it lays its rows out.
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = {}) const override
    {
        return row >= 0 && row < _count && column == 0 && !parent.isValid() ? createIndex(row, 0) : QModelIndex();
    }
    QVariant data(const QModelIndex &index, int role) const override;

private:
    int _count = 0;
    std::function<ReportRow(int)> _rowAt;
    int _selected = -1;
    mutable int _madeRow = -1;
    mutable ReportRow _made;
};
