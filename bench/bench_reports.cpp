// Measures the month's sales report on a store of 50,000 products and 200,000 sales (about 500 a
// day over 400 days up to today): the last whole calendar month, about 15,000 sales.
//
// "report": the month's sales read without their lines through
// DatabaseService::getVentaFiguresBetween (half-open month), as the page reads them, and computed:
// the five figures, and the audit of the newest sale, read whole (its lines and tax split).
// "page": the reports page's reload with "Este Mes" chosen on that month's last day: the same
// read, every closing, the figures, the list rows and the audit panel, the page built offscreen
// at 1366×768 (painting left out).
// The floor of both is the bare range read (getVentaFiguresBetween of the same month alone), run in
// alternating rounds with the operation; each ratio is the median of 10 rounds of this run. The
// same query through raw SQLite (prepared once, every column stepped) is printed beside it.
// The budget of the month's report is 100 ms.

#include "bench_store.h"

#include "core/clock.h"
#include "core/date_time.h"
#include "platform/object_store.h"
#include "screens/common/app_services.h"
#include "screens/reports/report_figures.h"
#include "screens/reports/reports_screen.h"
#include "services/database_service.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListView>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace {
constexpr int kRounds = 10;
using B = DatabaseService::Bound;

DatabaseService &db()
{
    return DatabaseService::instance();
}

// The last whole calendar month before today.
ReportRange lastMonth()
{
    const QDate today = localDate(DateTime::now());
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    return {first, first.addMonths(1).addDays(-1)};
}

std::vector<Venta> readMonth(const ReportRange &month)
{
    return QCoro::waitFor(db().getVentaFiguresBetween(month.from(), B::Included, month.until(), B::Excluded));
}

double rawSqlUs(const ReportRange &month)
{
    sqlite3 *c = nullptr;
    sqlite3_open_v2(QFile::encodeName(db().store().filePath()).constData(), &c, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(c,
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
    sqlite3_close(c);
    return us;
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

void BM_MonthReport(benchmark::State &state)
{
    open();
    const ReportRange month = lastMonth();
    for (auto _ : state) {
        size_t count = 0;
        double opUs = 0, floorUs = 0;
        const double ratio = BenchStore::medianRatio(
            kRounds,
            [&] {
                const std::vector<Venta> ventas = readMonth(month);
                const ReportFigures figures = ReportFigures::of(ventas);
                const std::optional<Venta> audited = QCoro::waitFor(db().getVentaById(ventas.front().id));
                const SaleAudit audit = SaleAudit::of(audited.value_or(ventas.front()), 16, QStringLiteral("incluido"));
                benchmark::DoNotOptimize(figures.totalBs + audit.tax.iva);
                count = ventas.size();
            },
            [&] { benchmark::DoNotOptimize(readMonth(month).size()); }, &opUs, &floorUs);
        state.counters["ratio"] = ratio;
        std::printf("month's report, %zu sales (%s): %.1f ms; bare range read %.1f ms; ratio %.2f; "
                    "raw SQL %.1f ms; budget 100 ms\n",
                    count, qPrintable(month.text()), opUs / 1000, floorUs / 1000, ratio, rawSqlUs(month) / 1000);
    }
}
BENCHMARK(BM_MonthReport)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageMonthReload(benchmark::State &state)
{
    open();
    const ReportRange month = lastMonth();
    // The page chooses "Este Mes" at noon of the month's last day.
    const int64_t noon =
        DateTime::local(month.last.year(), month.last.month(), month.last.day(), 12).microsecondsSinceEpoch();
    Clock::setNowForTests([noon] { return noon; });
    AppServices services = AppServices::real();
    services.desktop.showMessage = [](QWidget *, const QString &, Snackbar::Kind, int) {};
    ObservableValue<int> active{4};
    ReportsScreen page(active, services.sales, services.desktop);
    page.resize(1366, 768);
    page.show();
    QCoro::waitFor(page.selectFilter(QStringLiteral("Este Mes")));
    Clock::resetForTests();
    auto *rangeLabel = page.findChild<QLabel *>(QStringLiteral("rangeLabel"));
    if (!rangeLabel || rangeLabel->text() != QStringLiteral("Rango: ") + month.text()) {
        std::fprintf(stderr, "the page chose %s\n", rangeLabel ? qPrintable(rangeLabel->text()) : "no range");
        std::exit(1);
    }
    auto *rows = page.findChild<QListView *>(QStringLiteral("ventasList"));
    for (auto _ : state) {
        double opUs = 0, floorUs = 0;
        const double ratio = BenchStore::medianRatio(
            kRounds, [&] { QCoro::waitFor(page.reload()); }, [&] { benchmark::DoNotOptimize(readMonth(month).size()); },
            &opUs, &floorUs);
        state.counters["ratio"] = ratio;
        std::printf("page reload of the month, %zu sales: %.1f ms; bare range read %.1f ms; ratio %.2f\n",
                    size_t(rows ? rows->model()->rowCount() : 0), opUs / 1000, floorUs / 1000, ratio);
    }
}
BENCHMARK(BM_PageMonthReload)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchStore::quietOffscreenNotes();
    QApplication app(argc, argv);
    const int status = BenchStore::runBenchmarks(argc, argv);
    DatabaseService::instance().resetForTests();
    return status;
}
