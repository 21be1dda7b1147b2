/*
 * Keeps a count and a row-making function instead of a list of rows, builds a row only when a role
 * needs it, and keeps only the last row built.
 */
#include "screens/reports/report_rows_model.h"

void ReportRowsModel::setRows(int count, std::function<ReportRow(int)> rowAt, int selected)
{
    beginResetModel();
    _count = count;
    _rowAt = std::move(rowAt);
    _selected = selected;
    // Forgets the cached row, because the old function made it.
    _madeRow = -1;
    endResetModel();
}

void ReportRowsModel::setSelected(int row)
{
    const int before = _selected;
    _selected = row;
    // Repaints only the row that lost the selection and the row that gained it; -1 and
    // out-of-range rows are skipped.
    for (int r : {before, row})
        if (r >= 0 && r < rowCount())
            Q_EMIT dataChanged(index(r), index(r));
}

QVariant ReportRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The selection is answered without building the row, as are the roles the model does not
    // serve.
    if (role == SelectedRole)
        return index.row() == _selected;
    if (role != Qt::DisplayRole && role != SubtitleRole && role != AmountRole && role != AmountSubRole &&
        role != BadgeRole)
        return {};
    if (_madeRow != index.row()) {
        _made = _rowAt(index.row());
        _madeRow = index.row();
    }
    switch (role) {
    case Qt::DisplayRole: return _made.title;
    case SubtitleRole: return _made.subtitle;
    case AmountRole: return _made.amount;
    case AmountSubRole: return _made.amountSub;
    default: return static_cast<int>(_made.badge);
    }
}
