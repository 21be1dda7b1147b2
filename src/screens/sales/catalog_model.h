#pragma once

#include <QAbstractListModel>
#include <QRect>
#include <QStyledItemDelegate>

class SalesCatalog;
struct Producto;

// The catalogue's rows over the catalogue's result list: a card is painted only for the rows on
// screen, so a catalogue of 50,000 products costs nothing until it is scrolled.
class CatalogModel final : public QAbstractListModel {
public:
    CatalogModel(const SalesCatalog &catalog, QObject *parent);
    int rowCount(const QModelIndex &parent) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Producto producto(int row) const;
    // Changes the catalogue's rows: `change` runs between the model's reset signals.
    template <typename Change> void replace(Change &&change)
    {
        beginResetModel();
        change();
        endResetModel();
    }

private:
    const SalesCatalog &_catalog;
};

// Paints a result card: highlight (the catalogue's selected row), icon, name, code, category
// tag, stock badge, prices at the rate `tasa` points to, add button.
class CatalogDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kCardHeight = 92;

    CatalogDelegate(const CatalogModel &model, const SalesCatalog &catalog, const double &tasa, QObject *parent);
    // Where a result card's add button lies within the card's rectangle.
    static QRect addButtonRect(const QRect &card);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const CatalogModel &_model;
    const SalesCatalog &_catalog;
    const double &_tasa;
};
