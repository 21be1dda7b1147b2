// Measures the database service's sized reads on a store of 50,000 products and 200,000 sales
// (about 500 a day over 400 days), each beside its bare SQL: the same query prepared once on a
// second connection, every row stepped and every column read (texts as UTF-8 bytes, not
// converted). Two do more, as the read does: every sale is read into a list of Venta records
// (texts converted, the sale lines copied as their UTF-8 bytes as the store copies them, the list
// reserved for the rows of the last call), and today's total adds the rows in ascending store id
// in C++, the order that makes it the double a loop over the sales gives (SQL's SUM adds in its
// own order). Those two are also set beside the bare work alone, the floor of their goal (at most
// 1.2 times it): every sale's row stepped and every column read with nothing built, and one SUM
// over today's sales. Each ratio is the median of 10 alternating rounds of the two in this run.
// Much of what the record lists cost is fresh memory: glibc's malloc hands freed memory back to
// the system (its trim and mmap thresholds), so a read faults its pages in again, unless a block
// still alive lies above them. Measured: left as each call leaves it, every sale read by the bare
// side took 0.77 s and by the service 1.04 s; from a heap whose free memory was handed back, both
// took 1.06 s. The bare side's reads keep a block high in the heap (its connection's page cache,
// filled during its first read above that read's texts, is the likeliest), the service's do not.
// Where both sides build the same records, each is therefore timed from a heap whose free memory
// was handed back (BenchStore::Memory::Fresh). Against the bare scan, which builds nothing, the read
// meets the heap as its own last call left it (the goal's figure), and from a heap handed back
// (printed beside it). The lists read are kept until the next round starts, as a caller keeps what
// it reads, so no side is timed dropping the last round's. Run with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=1000000000:glibc.malloc.mmap_threshold=1000000000
// to see the figures with memory that is never handed back.

#include "bench_store.h"

#include "core/date_time.h"
#include "platform/object_store.h"
#include "services/database_service.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

namespace {
constexpr int kRounds = 10;
using B = DatabaseService::Bound;

DatabaseService &db() { return DatabaseService::instance(); }

sqlite3 *raw() { return BenchStore::openBigStore(QStringLiteral("bench")); }

// Steps the statement to its end reading every column; returns a sum so nothing is skipped.
int64_t readAll(sqlite3_stmt *stmt)
{
    int64_t sum = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER: sum += sqlite3_column_int64(stmt, i); break;
            case SQLITE_FLOAT: sum += int64_t(sqlite3_column_double(stmt, i)); break;
            case SQLITE_TEXT: sum += *sqlite3_column_text(stmt, i) + sqlite3_column_bytes(stmt, i); break;
            default: break;
            }
        }
    }
    sqlite3_reset(stmt);
    return sum;
}

const char *const kVentaColumns = "SELECT localId, buyerName, buyerPhone, buyerRif, esFiado, fechaSaldo, fechaVenta, "
                                  "fiadoSaldado, id, itemsJson, nroFactura, pagoEfectivoDolar, pagoMobileBs, "
                                  "sincronizado, tasaBcvUsada, totalDolar, vueltoBs FROM Venta";

// Steps the statement to its end adding its one column in row order, NULL as not-a-number: the
// bare form of a total that must be the double a loop over the records in that order gives.
int64_t addAll(sqlite3_stmt *stmt)
{
    double total = 0.0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        total += sqlite3_column_type(stmt, 0) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN()
                                                             : sqlite3_column_double(stmt, 0);
    sqlite3_reset(stmt);
    return int64_t(total);
}

std::optional<QString> optionalText(sqlite3_stmt *stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

// The lists of every sale the two sides read, kept until the next round starts (untimed), as a
// caller keeps what it reads: each side is timed reading them, not dropping the last ones.
std::vector<Venta> readByService;
std::vector<Venta> readBare;
void dropHeld()
{
    readByService = {};
    readBare = {};
}

// Steps the statement (kVentaColumns' columns) to its end reading each row into a Venta, in a
// list reserved for as many rows as the last call gave: the bare form of a list of sales.
int64_t readVentas(sqlite3_stmt *stmt)
{
    static size_t lastRows = 0;
    std::vector<Venta> &ventas = readBare;
    ventas.clear();
    ventas.reserve(lastRows);
    auto optionalInt = [stmt](int column) -> std::optional<int64_t> {
        if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_int64(stmt, column);
    };
    auto number = [stmt](int column) {
        return sqlite3_column_type(stmt, column) == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN()
                                                                : sqlite3_column_double(stmt, column);
    };
    ItemsJsonBlocks lines;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        Venta &v = ventas.emplace_back();
        v.localId = sqlite3_column_int64(stmt, 0);
        v.buyerName = optionalText(stmt, 1);
        v.buyerPhone = optionalText(stmt, 2);
        v.buyerRif = optionalText(stmt, 3);
        v.esFiado = sqlite3_column_int64(stmt, 4) != 0;
        if (const auto saldo = optionalInt(5))
            v.fechaSaldo = DateTime::fromMicrosecondsSinceEpoch(*saldo, false);
        v.fechaVenta = DateTime::fromMicrosecondsSinceEpoch(sqlite3_column_int64(stmt, 6), false);
        v.fiadoSaldado = sqlite3_column_int64(stmt, 7) != 0;
        v.id = *optionalText(stmt, 8);
        if (sqlite3_column_type(stmt, 9) != SQLITE_NULL)
            v.itemsJson = lines.add(QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 9)),
                                                   sqlite3_column_bytes(stmt, 9)));
        v.nroFactura = optionalInt(10);
        v.pagoEfectivoDolar = number(11);
        v.pagoMobileBs = number(12);
        v.sincronizado = sqlite3_column_int64(stmt, 13) != 0;
        v.tasaBcvUsada = number(14);
        v.totalDolar = number(15);
        v.vueltoBs = number(16);
    }
    sqlite3_reset(stmt);
    lastRows = ventas.size();
    return int64_t(ventas.size());
}

struct Case {
    const char *name;
    int repeats; // per round, so that a round lasts long enough to time
    std::function<void()> read;
    QByteArray sql;
    std::vector<int64_t> parameters;
    int64_t (*bare)(sqlite3_stmt *) = readAll; // what the bare SQL does with the rows
    // Fresh where both sides build the same records: see the top of this file.
    BenchStore::Memory memory = BenchStore::Memory::AsLeft;
    // Where the floor above does more than the bare work (builds the records, adds in a fixed
    // order), the bare work itself, the floor the read's goal is set against, and what it is.
    QByteArray goalSql = {};
    int64_t (*goalBare)(sqlite3_stmt *) = readAll;
    const char *goalName = nullptr;
};

std::vector<Case> cases()
{
    const DateTime today = DateTime::now().startOfDay();
    const DateTime tomorrow = today.addDays(1).startOfDay();
    const DateTime monthAgo = today.addDays(-30);
    const DateTime weekAgo = today.addDays(-7);
    const QString rif = QStringLiteral("V-10000010");
    auto us = [](const DateTime &d) { return d.microsecondsSinceEpoch(); };
    const QByteArray order = " ORDER BY fechaVenta DESC, localId";
    return {
        {"sales of today (half-open day)",
         20,
         [=] { QCoro::waitFor(db().getVentasBetween(today, B::Included, tomorrow, B::Excluded)); },
         kVentaColumns + QByteArray(" WHERE fechaVenta >= ? AND fechaVenta < ?") + order,
         {us(today), us(tomorrow)}},
        {"sales of 30 days (closed range)",
         1,
         [=] { QCoro::waitFor(db().getVentasBetween(monthAgo, B::Included, tomorrow, B::Included)); },
         kVentaColumns + QByteArray(" WHERE fechaVenta >= ? AND fechaVenta <= ?") + order,
         {us(monthAgo), us(tomorrow)}},
        {"sales after a week's start",
         2,
         [=] { QCoro::waitFor(db().getVentasAfter(weekAgo)); },
         kVentaColumns + QByteArray(" WHERE fechaVenta > ?") + order,
         {us(weekAgo)}},
        {"latest 5 sales",
         500,
         [] { QCoro::waitFor(db().getLatestVentas(5)); },
         kVentaColumns + order + " LIMIT 5",
         {}},
        {"a buyer's purchases",
         20,
         [=] { QCoro::waitFor(db().getVentasByClienteRif(rif)); },
         kVentaColumns + QByteArray(" WHERE buyerRif = 'V-10000010'") + order,
         {}},
        {"today's total",
         50,
         [] { QCoro::waitFor(db().getSalesTotalToday()); },
         "SELECT totalDolar FROM Venta WHERE fechaVenta >= ? AND fechaVenta < ? ORDER BY localId",
         {us(today), us(tomorrow)},
         addAll,
         BenchStore::Memory::AsLeft,
         "SELECT SUM(totalDolar) FROM Venta WHERE fechaVenta >= ? AND fechaVenta < ?",
         readAll,
         "one SUM"},
        {"unsynced sales, counted",
         200,
         [] { QCoro::waitFor(db().countUnsyncedVentas()); },
         "SELECT COUNT(*) FROM Venta WHERE sincronizado = 0",
         {}},
        {"unsynced products, counted",
         5,
         [] { QCoro::waitFor(db().countUnsyncedProductos()); },
         "SELECT COUNT(*) FROM Producto WHERE sincronizado = 0",
         {}},
        {"unsynced deletions, counted",
         500,
         [] { QCoro::waitFor(db().countUnsyncedProductoEliminados()); },
         "SELECT COUNT(*) FROM ProductoEliminado WHERE sincronizado = 0",
         {}},
        {"every sale (getAllVentas)",
         1,
         [] { readByService = QCoro::waitFor(db().getAllVentas()); },
         kVentaColumns + order,
         {},
         readVentas,
         BenchStore::Memory::Fresh,
         kVentaColumns + order,
         readAll,
         "a bare scan of every column"},
        {"the products' categories",
         20,
         [] { QCoro::waitFor(db().getCategorias()); },
         "SELECT categoria FROM Producto WHERE categoria <> '' GROUP BY categoria ORDER BY MIN(localId)",
         {}},
    };
}

// `sql` prepared on the bare connection with the case's parameters bound; null after an error.
sqlite3_stmt *prepared(benchmark::State &state, const Case &c, const QByteArray &sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(raw(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(raw()));
        return nullptr;
    }
    for (size_t i = 0; i < c.parameters.size(); ++i)
        sqlite3_bind_int64(stmt, int(i) + 1, c.parameters[i]);
    return stmt;
}

// The median ratio of the read against `bare` run over `stmt`, in alternating rounds.
double againstFloor(const Case &c, sqlite3_stmt *stmt, int64_t (*bare)(sqlite3_stmt *), BenchStore::Memory memory,
                    double *opUs, double *floorUs)
{
    int64_t sink = 0;
    const double ratio = BenchStore::medianRatio(
        kRounds,
        [&] {
            for (int i = 0; i < c.repeats; ++i)
                c.read();
        },
        [&] {
            for (int i = 0; i < c.repeats; ++i)
                sink += bare(stmt);
        },
        opUs, floorUs, dropHeld, memory);
    benchmark::DoNotOptimize(sink);
    dropHeld();
    return ratio;
}

// One read beside its bare SQL (and beside the goal's floor, where that is another).
void sizedRead(benchmark::State &state, const Case &c)
{
    for (auto _ : state) {
        sqlite3_stmt *stmt = prepared(state, c, c.sql);
        if (!stmt)
            return;
        double opUs = 0, floorUs = 0;
        const double ratio = againstFloor(c, stmt, c.bare, c.memory, &opUs, &floorUs);
        sqlite3_finalize(stmt);
        state.counters["ratio"] = ratio;
        std::printf("%-34s %10.1f us, bare SQL %10.1f us, ratio %.2f\n", c.name, opUs / c.repeats, floorUs / c.repeats,
                    ratio);
        if (c.goalSql.isEmpty())
            continue;
        sqlite3_stmt *goal = prepared(state, c, c.goalSql);
        if (!goal)
            return;
        // The bare work builds nothing, so the read meets the heap as its own last call left it.
        const double goalRatio = againstFloor(c, goal, c.goalBare, BenchStore::Memory::AsLeft, &opUs, &floorUs);
        state.counters["ratio to the goal's floor"] = goalRatio;
        std::printf("%-34s %10.1f us, %s %.1f us, ratio %.2f (goal: at most 1.2)\n", "", opUs / c.repeats, c.goalName,
                    floorUs / c.repeats, goalRatio);
        if (c.memory == BenchStore::Memory::Fresh) {
            const double freshRatio = againstFloor(c, goal, c.goalBare, c.memory, &opUs, &floorUs);
            std::printf("%-34s %10.1f us, the same from a heap handed back before each side %.1f us, ratio %.2f "
                        "(reported)\n",
                        "", opUs / c.repeats, floorUs / c.repeats, freshRatio);
        }
        sqlite3_finalize(goal);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    raw(); // opens the store before the cases take their times
    for (const Case &c : cases())
        benchmark::RegisterBenchmark(c.name, [c](benchmark::State &state) { sizedRead(state, c); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return BenchStore::runBenchmarks(argc, argv);
}
