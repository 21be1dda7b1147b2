/*
 * Keeps the dashboard's sale figures for the loaded month, the latest sales, and the stock-alert
 * products, and updates them in two steps. look reads from the database only what changed since
 * the marks in a Seen snapshot, and it never touches this object. apply folds a Look in and
 * reports which of the three parts changed. The sales are held in the store's listing order, so a
 * few changed ones can be merged in place. The alertable products are kept ordered by store id for
 * binary search.
 */
#include "screens/home/home_records.h"

#include "services/change_follower.h"

#include <algorithm>

namespace {
// How many latest sales the dashboard asks for.
constexpr int kLatest = 5;

using HomeFigures::SaleFigure;

// getAllVentas' order: the latest first, sales of one instant by ascending store id.
bool before(const SaleFigure &a, const SaleFigure &b)
{
    const int64_t atA = a.fechaVenta.microsecondsSinceEpoch(), atB = b.fechaVenta.microsecondsSinceEpoch();
    // Equal instants fall back to store id, so the order is total. For example, two sales at 10:00
    // with ids 7 and 4 come as 4 then 7, both after any sale at 10:05.
    return atA != atB ? atA > atB : a.localId < b.localId;
}
} // namespace

HomeRecords::Seen HomeRecords::seen() const
{
    // The state look needs: whether each part was read, the month start and marks in use, and how
    // many sales are held, which is used to size reads.
    return {_ventasRead, _from, _ventasMark, _ventas.size(), _productosRead, _productosMark};
}

QCoro::Task<HomeRecords::Look> HomeRecords::look(DatabaseService &database, Seen seen, DateTime now,
                                                 std::optional<DateTime> from)
{
    Look look;
    // Without an explicit start, the window is the month start loadFrom derives from now.
    look.from = from ? *from : HomeFigures::loadFrom(now);

    // The marks are taken before the reads: a write after them shows in the next look.
    const DatabaseService::Changes<Venta> ventas = database.ventasChangedSince(seen.ventasMark);
    look.ventasMark = ventas.mark;
    // On the first read, or when the window's start instant moved, the held list covers the wrong
    // range and must be read whole.
    const bool monthMoved =
        !seen.ventasRead || look.from.microsecondsSinceEpoch() != seen.from.microsecondsSinceEpoch();
    // A whole read also happens when ChangeFollower::readsWhole says so, given whether everything
    // changed, how many ids changed, and how many sales are held.
    if (monthMoved || ChangeFollower::readsWhole(ventas.everything, ventas.localIds.size(), seen.ventas)) {
        std::vector<SaleFigure> figures;
        figures.reserve(seen.ventas);
        auto reading =
            database.forEachVentaFigureAfter(look.from, [&figures](const Venta &v) { figures.emplace_back(v); });
        co_await std::move(reading);
        look.ventas = std::move(figures);
    } else if (!ventas.localIds.empty()) {
        auto reading = database.getVentaFiguresByLocalIds(ventas.localIds);
        const std::vector<std::optional<Venta>> read = co_await std::move(reading);
        const int64_t fromUs = look.from.microsecondsSinceEpoch();
        for (size_t i = 0; i < read.size(); ++i) {
            std::optional<SaleFigure> figure;
            // A changed sale that is gone, or dated at or before the start, is carried as empty so
            // apply drops it. The strict comparison matches the month's rolling filter.
            if (read[i] && read[i]->fechaVenta.microsecondsSinceEpoch() > fromUs)
                figure = SaleFigure(*read[i]);
            look.changedVentas.emplace_back(ventas.localIds[i], figure);
        }
    }
    // The latest sales are reread only when some sale was read or changed.
    if (look.ventas || !look.changedVentas.empty()) {
        auto reading = database.getLatestVentas(kLatest);
        look.latest = co_await std::move(reading);
    }

    const DatabaseService::Changes<Producto> productos = database.productosChangedSince(seen.productosMark);
    look.productosMark = productos.mark;
    // The alertable products are a few among many: a whole read scans them all.
    if (!seen.productosRead || ChangeFollower::readsWhole(productos.everything, productos.localIds.size(), 0)) {
        // The whole read returns only products already below the alert threshold.
        auto reading = database.getProductosStockBelow(HomeFigures::kAlertStockBelow);
        look.alertable = co_await std::move(reading);
    } else if (!productos.localIds.empty()) {
        auto reading = database.getProductosByLocalIds(productos.localIds);
        std::vector<std::optional<Producto>> read = co_await std::move(reading);
        for (size_t i = 0; i < read.size(); ++i)
            look.changedProductos.emplace_back(productos.localIds[i], std::move(read[i]));
    }
    co_return look;
}

HomeRecords::Changed HomeRecords::apply(Look look)
{
    Changed changed;
    if (look.ventas) {
        // A whole read replaces the list outright, with no merging.
        _ventas = std::move(*look.ventas);
        ++_reads.wholeVentas;
        changed.ventas = true;
    } else if (!look.changedVentas.empty()) {
        // Each changed sale leaves its place and, when it is still in the month, takes the place
        // its date and store id give it.
        std::vector<int64_t> gone;
        for (const auto &[localId, figure] : look.changedVentas)
            gone.push_back(localId);
        // The ids are sorted so binary_search can test each held sale. Every old copy of a changed
        // sale goes, even when its new date still falls in the month.
        std::sort(gone.begin(), gone.end());
        std::erase_if(_ventas,
                      [&gone](const SaleFigure &v) { return std::binary_search(gone.begin(), gone.end(), v.localId); });
        const auto kept = std::ptrdiff_t(_ventas.size());
        for (auto &[localId, figure] : look.changedVentas) {
            ++_reads.singleVentas;
            if (figure)
                _ventas.push_back(*figure);
        }
        // The untouched prefix is still in order. The new entries are sorted and then merged into
        // it. For example, 100 kept sales and 3 changed ones cost a sort of 3 and one linear
        // merge.
        std::sort(_ventas.begin() + kept, _ventas.end(), before);
        std::inplace_merge(_ventas.begin(), _ventas.begin() + kept, _ventas.end(), before);
        changed.ventas = true;
    }
    // The start and the mark are recorded even when nothing changed, so the next look asks only
    // for later writes.
    _ventasRead = true;
    _from = look.from;
    _ventasMark = look.ventasMark;
    // The latest list counts as changed only when it differs from the one held.
    if (look.latest && *look.latest != _latest) {
        _latest = std::move(*look.latest);
        changed.latest = true;
    }

    if (look.alertable) {
        _alertable = std::move(*look.alertable);
        ++_reads.wholeProductos;
    }
    for (auto &[localId, producto] : look.changedProductos) {
        ++_reads.singleProductos;
        // Binary search over _alertable by store id. Inserting at the found place keeps that
        // order.
        const auto at = std::lower_bound(_alertable.begin(), _alertable.end(), localId,
                                         [](const Producto &p, int64_t id) { return p.localId.value_or(0) < id; });
        const bool kept = at != _alertable.end() && at->localId == localId;
        const bool alertable = producto && producto->stockLocal < HomeFigures::kAlertStockBelow;
        // Three outcomes: a held product that is still alertable is replaced; one that is gone or
        // restocked is erased; one newly below the threshold is inserted.
        if (kept && alertable)
            *at = std::move(*producto);
        else if (kept)
            _alertable.erase(at);
        else if (alertable)
            _alertable.insert(at, std::move(*producto));
    }
    _productosRead = true;
    _productosMark = look.productosMark;
    // Alerts are recomputed only when product data arrived. They are flagged as changed only if
    // the sorted product list actually differs.
    if (look.alertable || !look.changedProductos.empty()) {
        StockAlerts alerts = HomeFigures::stockAlerts(_alertable);
        if (alerts.productos != _alerts.productos) {
            _alerts = std::move(alerts);
            changed.alerts = true;
        }
    }
    return changed;
}
