// Measures the sales report on a store of 50,000 products and 200,000 sales (about 500 a day over
// 400 days up to today), against its fair floor: one SQL aggregate over the same rows (the count
// and the sums the page shows, in one statement prepared once, through sqlite3 on a second
// connection to the same file).
//
// "page": the reports page built offscreen at 1366x768 over the real services, in the till's theme, "Este Mes" (this
// calendar month up to today) chosen and the page painted (a synchronous repaint of the whole
// page): the month's sales read as a listing (the members its rows and figures need), the figures,
// the list rows it paints and the audit panel of the newest sale, read whole. Each round first goes back to "Hoy",
// untimed. "report": the last whole calendar month (about 15,000 sales) read as the page reads it, the five figures
// worked out and the newest sale's audit read whole. Each ratio is the median of 10 alternating rounds of the operation
// and the aggregate in this run; the goal is at most 3 times the aggregate. The listing read alone, and the month's
// rows stepped whole (but the lines) through raw SQLite, are printed beside it, and the page's time split in two: the
// choice (the read, the figures and the list's rows) and the paint that follows it.

#include "bench_store.h"

#include "core/date_time.h"
#include "platform/object_store.h"
#include "screens/common/app_services.h"
#include "screens/reports/report_figures.h"
#include "screens/reports/reports_screen.h"
#include "services/database_service.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QListView>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <vector>

namespace {
constexpr int kRounds = 10;
using B = DatabaseService::Bound;

DatabaseService &db() { return DatabaseService::instance(); }

// The range's sales as the page reads them: the listing its rows and figures need.
VentaListing readMonth(const ReportRange &month)
{
    return QCoro::waitFor(db().getVentaListingBetween(month.from(), B::Included, month.until(), B::Excluded));
}

sqlite3 *secondConnection()
{
    static sqlite3 *c = [] {
        sqlite3 *opened = nullptr;
        sqlite3_open_v2(QFile::encodeName(db().store().filePath()).constData(), &opened,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        return opened;
    }();
    return c;
}

// The page's figures over a range in one statement: what the floor runs.
class Aggregate {
public:
    explicit Aggregate(const ReportRange &range)
    {
        sqlite3_prepare_v2(secondConnection(),
                           "SELECT COUNT(*), SUM(totalDolar), SUM(totalDolar * tasaBcvUsada), SUM(pagoEfectivoDolar), "
                           "SUM(pagoMobileBs) FROM Venta WHERE fechaVenta >= ? AND fechaVenta < ?",
                           -1, &_stmt, nullptr);
        sqlite3_bind_int64(_stmt, 1, range.from().microsecondsSinceEpoch());
        sqlite3_bind_int64(_stmt, 2, range.until().microsecondsSinceEpoch());
    }
    ~Aggregate() { sqlite3_finalize(_stmt); }
    Aggregate(const Aggregate &) = delete;
    Aggregate &operator=(const Aggregate &) = delete;

    // One run; the count of the rows.
    int64_t run()
    {
        int64_t count = 0;
        if (sqlite3_step(_stmt) == SQLITE_ROW) {
            count = sqlite3_column_int64(_stmt, 0);
            double sink = 0;
            for (int i = 1; i < 5; ++i)
                sink += sqlite3_column_double(_stmt, i);
            benchmark::DoNotOptimize(sink);
        }
        sqlite3_reset(_stmt);
        return count;
    }

private:
    sqlite3_stmt *_stmt = nullptr;
};

double rawSqlUs(const ReportRange &month)
{
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(secondConnection(),
                       "SELECT localId, buyerName, buyerPhone, buyerRif, esFiado, fechaSaldo, fechaVenta, "
                       "fiadoSaldado, id, nroFactura, pagoEfectivoDolar, pagoMobileBs, sincronizado, "
                       "tasaBcvUsada, totalDolar, vueltoBs FROM Venta WHERE fechaVenta >= ? AND fechaVenta < ? "
                       "ORDER BY fechaVenta DESC, localId",
                       -1, &stmt, nullptr);
    sqlite3_bind_int64(stmt, 1, month.from().microsecondsSinceEpoch());
    sqlite3_bind_int64(stmt, 2, month.until().microsecondsSinceEpoch());
    int64_t sink = 0;
    const double us = BenchStore::medianUs(kRounds, [&] {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                sink += sqlite3_column_bytes(stmt, i) + sqlite3_column_int64(stmt, i);
        sqlite3_reset(stmt);
    });
    benchmark::DoNotOptimize(sink);
    sqlite3_finalize(stmt);
    return us;
}

double serviceReadUs(const ReportRange &month)
{
    return BenchStore::medianUs(kRounds, [&] { benchmark::DoNotOptimize(readMonth(month).size()); });
}

void open()
{
    static bool opened = [] {
        BenchStore::prepareAppDir(QStringLiteral("bench"), true);
        QCoro::waitFor(db().init(QStringLiteral("bench")));
        return true;
    }();
    (void)opened;
}

void BM_PageEsteMes(benchmark::State &state)
{
    open();
    const ReportRange month = *ReportRange::forFilter(QStringLiteral("Este Mes"), localDate(DateTime::now()));
    AppServices services = AppServices::real();
    services.desktop.showMessage = [](QWidget *, const QString &, Snackbar::Kind, int) {};
    ObservableValue<int> active{4};
    ReportsScreen page(active, services.sales, services.desktop);
    page.resize(1366, 768);
    page.show();
    QCoreApplication::processEvents();
    auto *rangeLabel = page.findChild<QLabel *>(QStringLiteral("rangeLabel"));
    auto *rows = page.findChild<QListView *>(QStringLiteral("ventasList"));
    Aggregate aggregate(month);
    for (auto _ : state) {
        double opUs = 0, floorUs = 0;
        const double ratio = BenchStore::medianRatio(
            kRounds,
            [&] {
                QCoro::waitFor(page.selectFilter(QStringLiteral("Este Mes")));
                page.repaint();
            },
            [&] { benchmark::DoNotOptimize(aggregate.run()); }, &opUs, &floorUs,
            [&] { QCoro::waitFor(page.selectFilter(QStringLiteral("Hoy"))); });
        // What the page costs beyond its read, and the read against the aggregate: where the time goes.
        // The sales read are kept until the next round, as the page keeps its list.
        double readUs = 0;
        VentaListing held;
        const auto read = [&] { held = readMonth(month); };
        const double overRead = BenchStore::medianRatio(
            kRounds,
            [&] {
                QCoro::waitFor(page.selectFilter(QStringLiteral("Este Mes")));
                page.repaint();
            },
            read, nullptr, &readUs,
            [&] {
                held = {};
                QCoro::waitFor(page.selectFilter(QStringLiteral("Hoy")));
            });
        const double readRatio = BenchStore::medianRatio(
            kRounds, read, [&] { benchmark::DoNotOptimize(aggregate.run()); }, nullptr, nullptr, [&] { held = {}; });
        // The choice and the paint apart: the read with the figures and the list's rows, then the paint.
        std::vector<double> choices, paints;
        for (int i = 0; i < kRounds; ++i) {
            QCoro::waitFor(page.selectFilter(QStringLiteral("Hoy")));
            page.repaint();
            choices.push_back(
                BenchStore::timeUs([&] { QCoro::waitFor(page.selectFilter(QStringLiteral("Este Mes"))); }));
            paints.push_back(BenchStore::timeUs([&] { page.repaint(); }));
        }
        if (!rangeLabel || rangeLabel->text() != QStringLiteral("Rango: ") + month.text() || !rows ||
            rows->model()->rowCount() != aggregate.run()) {
            std::fprintf(stderr, "the page shows %s, %d rows\n",
                         rangeLabel ? qPrintable(rangeLabel->text()) : "no range",
                         rows ? rows->model()->rowCount() : -1);
            std::exit(1);
        }
        state.counters["ratio"] = ratio;
        state.counters["ms"] = opUs / 1000;
        std::printf("reports page, \"Este Mes\" chosen and painted, %d sales (%s): %.1f ms; one SQL aggregate "
                    "%.1f ms; ratio %.2f (goal: at most 3)\n"
                    "  beside it: the range's listing read through the service alone %.1f ms, %.2f times the "
                    "aggregate; the page is %.2f times that read; the same rows stepped through raw SQLite %.1f ms\n"
                    "  split: the choice (read, figures, rows) %.1f ms, the paint that follows it %.1f ms\n",
                    rows->model()->rowCount(), qPrintable(month.text()), opUs / 1000, floorUs / 1000, ratio,
                    readUs / 1000, readRatio, overRead, rawSqlUs(month) / 1000, BenchStore::median(choices) / 1000,
                    BenchStore::median(paints) / 1000);
    }
}
BENCHMARK(BM_PageEsteMes)->Iterations(1)->Unit(benchmark::kMillisecond);

// The last whole calendar month before today.
ReportRange lastMonth()
{
    const QDate today = localDate(DateTime::now());
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    return {first, first.addMonths(1).addDays(-1)};
}

void BM_MonthReport(benchmark::State &state)
{
    open();
    const ReportRange month = lastMonth();
    Aggregate aggregate(month);
    for (auto _ : state) {
        size_t count = 0;
        double opUs = 0, floorUs = 0;
        const double ratio = BenchStore::medianRatio(
            kRounds,
            [&] {
                const VentaListing ventas = readMonth(month);
                const ReportFigures figures = ReportFigures::of(ventas);
                const Venta newest = ventas.venta(0);
                const std::optional<Venta> audited = QCoro::waitFor(db().getVentaById(newest.id));
                const SaleAudit audit = SaleAudit::of(audited.value_or(newest), 16, QStringLiteral("incluido"));
                benchmark::DoNotOptimize(figures.totalBs + audit.tax.iva);
                count = ventas.size();
            },
            [&] { benchmark::DoNotOptimize(aggregate.run()); }, &opUs, &floorUs);
        state.counters["ratio"] = ratio;
        std::printf("last month's report, %zu sales (%s): %.1f ms; one SQL aggregate %.1f ms; ratio %.2f "
                    "(goal: at most 3)\n"
                    "  beside it: the range's listing read through the service %.1f ms, raw SQL %.1f ms\n",
                    count, qPrintable(month.text()), opUs / 1000, floorUs / 1000, ratio, serviceReadUs(month) / 1000,
                    rawSqlUs(month) / 1000);
    }
}
BENCHMARK(BM_MonthReport)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchStore::quietOffscreenNotes();
    QApplication app(argc, argv);
    // The till's look (its style, palette, fonts and style sheet), as the cashier sees the page.
    AppTheme::apply(app);
    const int status = BenchStore::runBenchmarks(argc, argv);
    DatabaseService::instance().resetForTests();
    return status;
}
