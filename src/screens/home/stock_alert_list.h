#pragma once

#include "models/producto.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

// The dashboard's stock alerts as an item view: a row is painted when it is shown, so a shop with
// hundreds of products low on stock builds no widget per product. A row, left to right: the
// cancel (stock 0) or warning icon, the name on one line over "Código: " and the barcode, the
// badge ("AGOTADO" or the stock and " uds") and the round restock button ("Surtir +10 uds").
class StockAlertModel final : public QAbstractListModel {
public:
    // Beside Qt::DisplayRole (the name) and Qt::ToolTipRole (the name).
    enum Role { CodeRole = Qt::UserRole + 1, BadgeRole, StockRole };

    using QAbstractListModel::QAbstractListModel;
    void setProductos(std::vector<Producto> productos);
    const Producto &producto(int row) const { return _productos[size_t(row)]; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<Producto> _productos;
};

class StockAlertDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 53;
    // Where a row's restock button lies within the row's rectangle.
    static QRect restockRect(const QRect &row);

    // `onRestock` runs with the row of the button released on.
    StockAlertDelegate(std::function<void(int row)> onRestock, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    std::function<void(int)> _onRestock;
};

// The list: at most `maxHeight` high, scrolling within itself beyond.
class StockAlertList final : public QListView {
public:
    StockAlertList(int maxHeight, std::function<void(const Producto &)> onRestock, QWidget *parent = nullptr);
    void setProductos(std::vector<Producto> productos);
    const StockAlertModel &alerts() const { return *_model; }

private:
    StockAlertModel *_model;
    int _maxHeight;
};
