#pragma once

#include "core/date_time.h"
#include "models/producto.h"
#include "models/venta.h"
#include "screens/home/home_figures.h"
#include "services/database_service.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// What the dashboard shows of the store, kept between its loads: the figures of the sales of the
// longest period (from HomeFigures::loadFrom on, latest first), the five latest sales and the stock
// alerts. A load reads only what changed since the last one, by the store's change marks: the
// sales and the products written since, one by one. The month is read again whole when the day
// has changed (the month then begins elsewhere), when the store cannot tell what changed (another
// connection's commit, a clear, a tenant switch) or when so many records changed that one whole
// read costs less; the alerts likewise from the products that can be alerts. Whatever road a load
// takes, what it keeps is exactly what a first load at that moment would read.
class HomeRecords final {
public:
    // What one look at the store read: made by look(), kept by apply().
    struct Look {
        DateTime from;
        DatabaseService::ChangeMark<Venta> ventasMark;
        DatabaseService::ChangeMark<Producto> productosMark;
        std::optional<std::vector<HomeFigures::SaleFigure>> ventas; // the month read whole
        // The sales read again by store id: none where the sale is gone or dated before the month.
        std::vector<std::pair<int64_t, std::optional<HomeFigures::SaleFigure>>> changedVentas;
        std::optional<std::vector<Venta>> latest;       // read again
        std::optional<std::vector<Producto>> alertable; // the products below the alert line, read whole
        // The products read again by store id: none where the product is gone.
        std::vector<std::pair<int64_t, std::optional<Producto>>> changedProductos;
    };
    // What apply() changed.
    struct Changed {
        bool ventas = false;
        bool latest = false;
        bool alerts = false;
    };
    // Where a look starts from: what has been kept so far.
    struct Seen {
        bool ventasRead = false;
        DateTime from;
        DatabaseService::ChangeMark<Venta> ventasMark;
        size_t ventas = 0;
        bool productosRead = false;
        DatabaseService::ChangeMark<Producto> productosMark;
    };

    Seen seen() const;
    // Reads from `database` what changed since `seen`, for a load at `now`. Touches nothing kept:
    // the page applies the look once it has read all of it, so a failed read changes nothing and
    // the next load asks again from the same marks. Throws the store's errors.
    // With `from`, the sales are those after it instead of the longest period's: the next look
    // then reads the month whole.
    static QCoro::Task<Look> look(DatabaseService &database, Seen seen, DateTime now,
                                  std::optional<DateTime> from = std::nullopt);
    Changed apply(Look look);

    const std::vector<HomeFigures::SaleFigure> &ventas() const { return _ventas; }
    const std::vector<Venta> &latest() const { return _latest; }
    const StockAlerts &alerts() const { return _alerts; }

    // How the records were read so far: whole reads of the month and of the alertable products,
    // and sales and products read again one by one.
    struct Reads {
        int wholeVentas = 0;
        int64_t singleVentas = 0;
        int wholeProductos = 0;
        int64_t singleProductos = 0;
    };
    const Reads &reads() const { return _reads; }

private:
    bool _ventasRead = false;
    DateTime _from;
    DatabaseService::ChangeMark<Venta> _ventasMark;
    std::vector<HomeFigures::SaleFigure> _ventas; // getAllVentas' order: latest first, ties by store id
    std::vector<Venta> _latest;
    bool _productosRead = false;
    DatabaseService::ChangeMark<Producto> _productosMark;
    std::vector<Producto> _alertable; // below the alert line, ascending store id
    StockAlerts _alerts;
    Reads _reads;
};
