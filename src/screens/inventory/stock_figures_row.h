#pragma once

#include "screens/inventory/inventory_catalogue.h"

#include <QHBoxLayout>

class FigureCard;

// The row of figures over the whole stock at the top of the inventory's catalogue:
// "Valoración Stock (Costo / Venta)" with the estimated gain (also in bolívars), "En Alerta",
// "Agotados" and "Total Existencias". Its cards become children of the widget the row is laid out
// in.
class StockFiguresRow final : public QHBoxLayout {
public:
    StockFiguresRow();

    // Shows `f`, the gain also in bolívars at `tasaBcv`.
    void redraw(const InventoryCatalogue::Figures &f, double tasaBcv);

private:
    FigureCard *_kpiValuation = nullptr;
    FigureCard *_kpiAlerta = nullptr;
    FigureCard *_kpiAgotados = nullptr;
    FigureCard *_kpiUnits = nullptr;
};
