/*
 * Drives HomeScreen on the real store. The clock is fixed, the rate and sales services are fakes,
 * and navigation callbacks record their target. The fixture's observable values stand for the
 * shared rate, connection state and pending count. The fake fetch and sync count their calls, and
 * the fetch can be made slow or failing. Tests put sales and products in the store, build the page
 * and read labels, the alert list, chart texts and dialogs by object name. Setting activeIndex to
 * 1 and back to 0 makes the page reload. One test compares the kept page after each kind of store
 * change with a page built afresh, through describe.
 */
#include "screens/home/home_screen.h"
#include "screens/home/stock_alert_list.h"

#include "common/screenshot_shop.h"
#include "core/clock.h"
#include "page_test.h"
#include "screens/common/rate_refresh.h"
#include "screens/home/home_charts.h"
#include "theme/app_theme.h"
#include "utils/identifiers.h"
#include "widgets/dialog_host.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace {
using Kind = Snackbar::Kind;
namespace Icons = AppTheme::Icons;

// Wednesday 16 December 2026, 10:00 local time.
const DateTime kNow = DateTime::local(2026, 12, 16, 10);

class HomeScreenTest : public PageTest {
protected:
    // The page counts as active at 0; tests set 1, then 0, to make it reload.
    ObservableValue<int> activeIndex{0};
    // The current rate, so bolívar equivalents here are totals × 40, and 1234.5 gives 49380.
    ObservableValue<double> tasa{40};
    ObservableValue<bool> online{true};
    ObservableValue<int> pending{0};
    // The fake fetch answers with a rate of 41 and a refresh that succeeded, unless a test changes
    // this.
    RateServices::Refresh fetchResult{41, true};
    bool fetchThrows = false;
    bool slowFetch = false;
    int fetches = 0;
    int syncs = 0;
    QStringList navigations;
    HomeScreen *page = nullptr;

    void SetUp() override
    {
        PageTest::SetUp();
        // The clock is pinned at kNow, so periods and the greeting (10:00 gives "Buenos días") do
        // not depend on when the test runs.
        Clock::setNowForTests([] { return kNow.microsecondsSinceEpoch(); });
        DialogHost::setHostWindow(&window);
        sets = services();
        // The fakes replace members of the copied services before the page is built, so the page
        // uses them.
        sets.rates.tasa = &tasa;
        sets.rates.fetchAndSaveTasa = [this](bool) -> QCoro::Task<RateServices::Refresh> {
            ++fetches;
            if (slowFetch) {
                // When slowFetch is set, the fetch waits for one 1 ms timer before answering. That
                // keeps the refresh in flight long enough for a second click to land on it.
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(1);
                co_await NextTimeout{&timer};
            }
            // The throw happens inside the coroutine, so the page meets it when it awaits the
            // task.
            if (fetchThrows)
                throw std::runtime_error("sin conexión");
            co_return fetchResult;
        };
        sets.sales.isOnline = &online;
        sets.sales.pendingCount = &pending;
        sets.sales.syncPendingVentas = [this]() -> QCoro::Task<void> {
            ++syncs;
            co_return;
        };
    }
    void TearDown() override
    {
        closeDialogs(&window);
        delete page;
        DialogHost::setHostWindow(nullptr);
        // The real clock comes back only after the page is gone.
        Clock::resetForTests();
        PageTest::TearDown();
    }

    void build()
    {
        // Each callback appends its target, so a test can check the order of navigations.
        page = new HomeScreen([this] { navigations << "ventas"; }, [this] { navigations << "inventario"; },
                              [this] { navigations << "reportes"; }, activeIndex, sets.rates, sets.sales, sets.desktop,
                              &window);
        page->resize(window.size());
        window.show();
        ASSERT_TRUE(waitUntil([this] { return !page->isLoading(); }));
    }
    // Put straight into the store at a sale rate of 36.5, synced unless `synced` says otherwise.
    void putSale(const QString &id, DateTime when, double total, double cash, double mobileBs, bool synced = true)
    {
        Venta v{.id = id,
                .totalDolar = total,
                .fechaVenta = when,
                .sincronizado = synced,
                .pagoEfectivoDolar = cash,
                .pagoMobileBs = mobileBs,
                .vueltoBs = 0,
                .tasaBcvUsada = 36.5};
        store().ventas().put(v);
    }
    void putProduct(const QString &name, int64_t stock, const QString &barcode = QString())
    {
        // The "id-" + name id lets later lookups find a product by name; the default barcode
        // differs for each name.
        Producto p{.id = QStringLiteral("id-") + name,
                   .codigoBarras = barcode.isEmpty() ? QStringLiteral("759") + name : barcode,
                   .nombre = name,
                   .precioDolar = 1,
                   .precioCompra = 0.5,
                   .stockLocal = stock};
        store().productos().put(p);
    }
    QString text(const QString &name) const { return find<QLabel>(name)->text(); }
    // The alert rows as "name=badge", as the list paints them (none while it is hidden).
    QStringList alertNames() const
    {
        QStringList names;
        auto *list = find<QListView>(QStringLiteral("alertList"));
        // Returns nothing while the list is hidden.
        if (!list->isVisibleTo(page))
            return names;
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            names << index.data().toString() + u'=' + index.data(StockAlertModel::BadgeRole).toString();
        }
        return names;
    }
    // How many metric cards share the first row of their grid.
    int metricsPerRow() const
    {
        auto *grid = qobject_cast<QGridLayout *>(find<QWidget>(QStringLiteral("homeMetrics"))->layout());
        int perRow = 0;
        for (const char *name : {"metricTotal", "metricCount", "metricAverage", "metricAlerts"}) {
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(find<QWidget>(QLatin1String(name))), &row, &column, &rowSpan,
                                  &columnSpan);
            // A card counts when its grid position is in row 0.
            perRow += row == 0;
        }
        return perRow;
    }
    // The quick actions stand beside the chart rather than below it.
    bool sectionsInTwoColumns() const
    {
        const auto x = [this](const char *name) {
            return find<QWidget>(QLatin1String(name))->mapTo(page, QPoint()).x();
        };
        // Compares left edges mapped into the page's coordinates.
        return x("quickActionsSection") > x("salesChartSection");
    }
    // A click on the restock button of the alert row `row`.
    void tapRestock(int row)
    {
        auto *list = find<QListView>(QStringLiteral("alertList"));
        const QModelIndex index = list->model()->index(row, 0);
        ASSERT_TRUE(index.isValid()) << row;
        // The row is scrolled into view first, so its visual rect is on screen. The click lands on
        // the centre of the restock area that the delegate computes from that rect.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          StockAlertDelegate::restockRect(list->visualRect(index)).center());
    }
};

// Built, the page reads today's sales alone ("Hoy", which it opens on, is all its first frame
// shows) and the month once it has painted, or at once when another period is chosen first.
TEST_F(HomeScreenTest, TheBuiltPageReadsTheMonthAfterItsFirstFrameOrWhenAPeriodNeedsIt)
{
    // A sale at today's midnight belongs to today; one a second before it, and one earlier in the
    // month, do not.
    putSale("midnight", DateTime::local(2026, 12, 16), 5, 5, 0);
    putSale("yesterday", DateTime::local(2026, 12, 15, 23, 59, 59), 10, 10, 0);
    putSale("month", DateTime::local(2026, 12, 1, 15), 20, 20, 0);
    const auto make = [this] {
        delete page;
        page = new HomeScreen([] {}, [] {}, [] {}, activeIndex, sets.rates, sets.sales, sets.desktop, &window);
        page->resize(window.size());
    };
    make();
    // Built but not yet painted, the page has read only today's sale.
    EXPECT_EQ(page->ventas().size(), 1u);
    EXPECT_EQ(text("metricTotalValue"), QStringLiteral("$5.00"));
    window.show();
    page->show();
    ASSERT_TRUE(waitUntil([this] { return page->ventas().size() == 3u; }));
    // The month is now read, but the page still shows Hoy, so the total stays $5.
    EXPECT_EQ(text("metricTotalValue"), QStringLiteral("$5.00"));
    click(QStringLiteral("periodMes"));
    // The month shows 5 + 10 + 20.
    EXPECT_EQ(text("metricTotalValue"), QStringLiteral("$35.00"));

    make(); // not shown: never painted
    EXPECT_EQ(page->ventas().size(), 1u);
    // Choosing the week before any paint reads the month at once; the week is 5 + 10.
    find<QPushButton>(QStringLiteral("periodSemana"))->click();
    EXPECT_EQ(page->ventas().size(), 3u);
    EXPECT_EQ(text("metricTotalTitle"), QStringLiteral("Total Ventas (Esta Semana)"));
    EXPECT_EQ(text("metricTotalValue"), QStringLiteral("$15.00"));

    make(); // painted, then left at once: the month waits for the next activation
    page->show();
    page->repaint();
    page->hide();
    QCoreApplication::processEvents();
    // Hidden right after painting, the page has still read only today.
    EXPECT_EQ(page->ventas().size(), 1u);
    page->show();
    activeIndex.setValue(1);
    activeIndex.setValue(0);
    ASSERT_TRUE(waitUntil([this] { return page->ventas().size() == 3u; }));
}

TEST_F(HomeScreenTest, ShowsThePeriodsFiguresFromTheStore)
{
    putSale("a", DateTime::local(2026, 12, 16, 9), 1234.5, 1234.5, 0);
    putSale("b", DateTime::local(2026, 12, 12, 15), 10, 0, 365);
    putSale("c", DateTime::local(2026, 11, 30, 15), 20, 20, 0);
    putSale("old", DateTime::local(2026, 10, 1, 15), 500, 500, 0);
    putProduct("Harina", 3);
    build();

    // At 10:00 the greeting is the morning one.
    EXPECT_EQ(text("homeGreeting"), QStringLiteral("¡Buenos días, Administrador!"));
    EXPECT_EQ(text("metricTotalTitle"), QStringLiteral("Total Ventas (Hoy)"));
    EXPECT_EQ(text("metricTotalValue"), QStringLiteral("$1234.50"));
    // 1234.5 × the current rate of 40 gives 49380.
    EXPECT_EQ(text("metricTotalCaption"), QStringLiteral("Equiv. a Bs. 49380.00"));
    EXPECT_EQ(text("metricCountValue"), QStringLiteral("1"));
    // Harina, with 3 in stock, is the one low product.
    EXPECT_EQ(text("metricAlertsCaption"), QStringLiteral("0 agotados / 1 bajos"));
    EXPECT_EQ(text("chartTitle"), QStringLiteral("Rendimiento de Hoy (USD)"));

    click(QStringLiteral("periodSemana"));
    EXPECT_TRUE(find<QPushButton>(QStringLiteral("periodSemana"))->isChecked());
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("periodHoy"))->isChecked());
    EXPECT_EQ(text("metricTotalTitle"), QStringLiteral("Total Ventas (Esta Semana)"));
    EXPECT_EQ(text("metricCountTitle"), QStringLiteral("Transacciones (Esta Semana)"));
    EXPECT_EQ(text("metricTotalValue"), QStringLiteral("$1244.50"));
    // The week adds sale b: 1234.5 + 10 = 1244.5 over 2 sales, which averages 622.25.
    EXPECT_EQ(text("metricAverageValue"), QStringLiteral("$622.25"));
    EXPECT_EQ(text("cashLegend"), QStringLiteral("$1234.50 (99%)"));
    // 365 Bs at b's rate of 36.5 is 10 dollars, about 1% of 1244.5; the cash share shows as 99%.
    EXPECT_EQ(text("mobileLegend"), QStringLiteral("365.00 Bs (1%)"));
    EXPECT_EQ(text("chartSubtitle"), QStringLiteral("Últimos 7 días"));
    EXPECT_EQ(find<SalesBarChart>(QStringLiteral("salesChart"))->amountTexts(),
              (QStringList{"", "", "$10", "", "", "", "$1235"}));
    const QList<QLabel *> titles = page->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [](QLabel *l) { return l->text() == QStringLiteral("Distribución de Pagos (Hoy)"); }));

    click(QStringLiteral("periodMes"));
    // The month adds c's 20; the October sale is outside it.
    EXPECT_EQ(text("metricTotalValue"), QStringLiteral("$1264.50"));
    EXPECT_EQ(text("chartTitle"), QStringLiteral("Rendimiento Mensual (USD)"));
    // Only the sales from the month's start on were read.
    EXPECT_EQ(page->ventas().size(), 3u);

    // A rate changed elsewhere shows at once, without a load.
    tasa.setValue(50);
    EXPECT_EQ(text("rateChipText"), QStringLiteral("BCV: 50.00 Bs/$"));
    // 1264.5 × 50 = 63225: the caption follows the new rate for the period shown.
    EXPECT_EQ(text("metricTotalCaption"), QStringLiteral("Equiv. a Bs. 63225.00"));
}

TEST_F(HomeScreenTest, LatestSalesBeginWithInstalmentsAndOpenTheirDetail)
{
    // Three unsynced instalments, one today and two later, followed by three older sales of
    // yesterday.
    putSale("first-instalment-1", DateTime::local(2026, 12, 16, 9, 5), 30, 0, 0, false);
    putSale("second-instalment", DateTime::local(2026, 12, 31, 9, 5), 30, 0, 0, false);
    putSale("third-instalment", DateTime::local(2027, 1, 15, 9, 5), 30, 0, 0, false);
    putSale("mobile", DateTime::local(2026, 12, 15, 8), 10, 0, 365);
    putSale("both", DateTime::local(2026, 12, 15, 7), 10, 5, 182.5);
    putSale("abc", DateTime::local(2026, 12, 15, 6), 10, 10, 0);
    build();

    QStringList rows;
    for (QLabel *title : page->findChildren<QLabel *>(QStringLiteral("saleRowTitle")))
        rows << title->text();
    EXPECT_EQ(rows,
              (QStringList{"Venta #third-in", "Venta #second-i", "Venta #first-in", "Venta #mobile", "Venta #both"}));
    QList<int> icons;
    for (QWidget *badge : page->findChildren<QWidget *>(QStringLiteral("salePaymentIcon")))
        icons << badge->property("paymentIcon").toInt();
    EXPECT_EQ(icons,
              (QList<int>{Icons::payments, Icons::payments, Icons::payments, Icons::phoneAndroid, Icons::wallet}));

    QWidget *row = page->findChildren<QWidget *>(QStringLiteral("saleRow")).at(2);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return DialogHost::isOpen(); }));
    QStringList values;
    for (QLabel *value : DialogHost::topCard()->findChildren<QLabel *>(QStringLiteral("modalValue")))
        values << value->text();
    // The id is cut to twelve characters plus "...". The last value is 30 × 36.5 = 1095, and
    // "Pendiente local" is shown because the sale is not synced.
    EXPECT_EQ(values, (QStringList{"first-instal...", "16/12/2026 a las 09:05", "36.50 Bs/$", "Pendiente local",
                                   "$0.00", "0.00 Bs", "0.00 Bs", "1095.00 Bs"}));
    QTest::mouseClick(DialogHost::topCard()->findChild<QAbstractButton *>(QStringLiteral("saleDetailClose")),
                      Qt::LeftButton);
    EXPECT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
}

TEST_F(HomeScreenTest, ShortIdAndEmptyStore)
{
    build();
    EXPECT_TRUE(page->findChild<QLabel *>(QStringLiteral("recentEmpty")));
    EXPECT_TRUE(page->findChild<QLabel *>(QStringLiteral("alertsEmpty")));
    EXPECT_EQ(text("alertCount"), QStringLiteral("0 alertas"));
    putSale("abc", DateTime::local(2026, 12, 16, 9), 1, 1, 0);
    activeIndex.setValue(1);
    activeIndex.setValue(0);
    // The sale added after the build shows only after the reload; an id this short is not cut.
    EXPECT_EQ(text("saleRowTitle"), QStringLiteral("Venta #abc"));
}

TEST_F(HomeScreenTest, SyncChipFollowsTheConnectionAndThePendingCount)
{
    build();
    struct Case {
        const char *name;
        bool online;
        int pending;
        const char *text;
        int syncsAfterTap;
    } cases[] = {
        {"online, nothing pending", true, 0, "En Línea", 0},
        {"online, 3 pending", true, 3, "Sincronizar 3 pend.", 1},
        {"offline, 3 pending", false, 3, "Offline (3)", 0},
    };
    // A tap on the chip syncs only when online with sales pending.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        syncs = 0;
        online.setValue(c.online);
        pending.setValue(c.pending);
        EXPECT_EQ(text("syncChipText"), QString::fromUtf8(c.text));
        click(QStringLiteral("syncChip"));
        EXPECT_EQ(syncs, c.syncsAfterTap);
    }
    syncs = 0;
    // The loop left the page offline with 3 pending, yet the quick action still syncs.
    click(QStringLiteral("actionSincronizar"));
    EXPECT_EQ(syncs, 1);
    click(QStringLiteral("actionNuevaVenta"));
    click(QStringLiteral("actionInventario"));
    click(QStringLiteral("actionReportes"));
    click(QStringLiteral("verHistorial"));
    // verHistorial also goes to reportes.
    EXPECT_EQ(navigations, (QStringList{"ventas", "inventario", "reportes", "reportes"}));
}

TEST_F(HomeScreenTest, RestockAddsTenAndReloads)
{
    // Stocks -15, -5, 0 and 1, all in the alert list, lowest first.
    putProduct("menos15", -15);
    putProduct("menos5", -5);
    putProduct("cero", 0);
    putProduct("uno", 1);
    build();
    EXPECT_EQ(alertNames(), (QStringList{"menos15=-15 uds", "menos5=-5 uds", "cero=AGOTADO", "uno=1 uds"}));

    struct Case {
        const char *name;
        int row; // the restock button pressed
        QStringList after;
        QString message; // "" for none
    } cases[] = {
        {"below -10 is left alone", 0, {"menos15=-15 uds", "menos5=-5 uds", "cero=AGOTADO", "uno=1 uds"}, ""},
        {"-5 becomes 5, still low",
         1,
         {"menos15=-15 uds", "cero=AGOTADO", "uno=1 uds", "menos5=5 uds"},
         "Stock de \"menos5\" ajustado a 5."},
        {"0 becomes 10, still listed",
         1,
         {"menos15=-15 uds", "uno=1 uds", "menos5=5 uds", "cero=10 uds"},
         "Stock de \"cero\" ajustado a 10."},
        {"1 becomes 11 and leaves",
         1,
         {"menos15=-15 uds", "menos5=5 uds", "cero=10 uds"},
         "Stock de \"uno\" ajustado a 11."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        tapRestock(c.row);
        EXPECT_EQ(alertNames(), c.after);
        EXPECT_EQ(messageTexts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        if (!c.message.isEmpty()) {
            EXPECT_EQ(messages.back().kind, Kind::Confirmation);
            // Confirmations last 1000 ms.
            EXPECT_EQ(messages.back().durationMs, 1000);
        }
    }
}

TEST_F(HomeScreenTest, FailedRestockAndFailedLoadChangeNothingAndSaySo)
{
    putProduct("cero", 0);
    putSale("a", DateTime::local(2026, 12, 16, 9), 5, 5, 0);
    build();
    db().resetForTests(); // the store is gone: every read and write fails

    tapRestock(0);
    // The failed write leaves the list as it was and reports one error.
    EXPECT_EQ(alertNames(), QStringList{"cero=AGOTADO"});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error al ajustar stock: Bad state: ")))
        << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].kind, Kind::Error);

    messages.clear();
    activeIndex.setValue(1);
    activeIndex.setValue(0);
    // The failed reload is not left loading; the page keeps showing what it had and reports once.
    EXPECT_FALSE(page->isLoading());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("homeScroll"))->isVisible());
    EXPECT_EQ(text("saleRowTitle"), QStringLiteral("Venta #a"));
    EXPECT_EQ(text("metricCountValue"), QStringLiteral("1"));
    EXPECT_EQ(alertNames(), QStringList{"cero=AGOTADO"});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error al cargar datos: Bad state: ")));
}

TEST_F(HomeScreenTest, ForcedRateRefreshReportsWhatHappened)
{
    build();
    struct Case {
        const char *name;
        bool refreshed;
        bool throws;
        QString text;
        Kind kind;
        QStringList heldBack = {}; // rates held back and not yet told, as the rate service hands them out
        int durationMs = 4000;
    } cases[] = {
        {"a fresh rate", true, false, "Tasa BCV actualizada desde DolarApi.", Kind::Confirmation},
        {"no fresh rate", false, false, "Error al actualizar tasa: " + noFreshRateText(), Kind::Error},
        {"the service raised", true, true, "Error al actualizar tasa: sin conexión", Kind::Error},
        {"two rates held back", true, false, "Tasa A\nTasa B", Kind::Error, {"Tasa A", "Tasa B"}, kHeldBackMessageMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        fetchResult.refreshed = c.refreshed;
        fetchThrows = c.throws;
        // Hands out the case's notices on the first call and an empty list after that, as
        // std::exchange empties the captured copy.
        sets.rates.takeHeldBackNotices = [waiting = c.heldBack]() mutable { return std::exchange(waiting, {}); };
        click(QStringLiteral("rateRefresh"));
        ASSERT_TRUE(waitUntil([this] { return !page->isRefreshingTasa(); }));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_EQ(messages[0].kind, c.kind);
        // Held-back notices replace the usual message, joined by newlines and shown for
        // kHeldBackMessageMs instead of 4000.
        EXPECT_EQ(messages[0].durationMs, c.durationMs);
        // After every outcome, the button is visible again in place of the spinner.
        EXPECT_TRUE(find<QWidget>(QStringLiteral("rateRefresh"))->isVisibleTo(page));
    }

    // Two quick presses start one refresh (both reach the button before the first is drawn).
    fetches = 0;
    fetchThrows = false;
    slowFetch = true;
    auto *refresh = find<QPushButton>(QStringLiteral("rateRefresh"));
    // Both clicks arrive while the slow fetch is still waiting on its timer.
    refresh->click();
    refresh->click();
    EXPECT_TRUE(find<QWidget>(QStringLiteral("rateSpinner"))->isVisibleTo(page));
    ASSERT_TRUE(waitUntil([this] { return !page->isRefreshingTasa(); }));
    EXPECT_EQ(fetches, 1);
}

TEST_F(HomeScreenTest, LayoutFollowsTheWindowAndTheOfferedWidth)
{
    build();
    // The sections stand in two columns from 1101 wide.
    for (const auto &[width, twoColumns] : {std::pair{1100, false}, std::pair{1101, true}}) {
        window.resize(width, 760);
        page->resize(window.size());
        QCoreApplication::processEvents();
        EXPECT_EQ(sectionsInTwoColumns(), twoColumns) << width;
    }
    QWidget *metrics = find<QWidget>(QStringLiteral("homeMetrics"));
    // The metric cards run one per row up to 500 wide, two up to 900, and four from 901.
    for (const auto &[width, perRow] : {std::pair{500, 1}, std::pair{501, 2}, std::pair{900, 2}, std::pair{901, 4}}) {
        metrics->resize(width, metrics->height());
        EXPECT_EQ(metricsPerRow(), perRow) << width;
    }
}

namespace {
// Everything the page shows of the store, as one text: for each period its metric cards, chart and
// payment legends; the stock alerts; the latest sales with their sync marks. The page is left on
// "Hoy".
QString describe(HomeScreen *p)
{
    QStringList out;
    // The global find helper searches the given page.
    const auto shown = [p](const char *name) { return ::find<QLabel>(p, QLatin1String(name))->text(); };
    for (const char *period : {"periodHoy", "periodSemana", "periodMes"}) {
        ::find<QPushButton>(p, QLatin1String(period))->click();
        for (const char *name :
             {"metricTotalTitle", "metricTotalValue", "metricTotalCaption", "metricCountValue", "metricAverageValue",
              "metricAlertsValue", "metricAlertsCaption", "chartTitle", "cashLegend", "mobileLegend"})
            out << shown(name);
        out << ::find<SalesBarChart>(p, QStringLiteral("salesChart"))->amountTexts().join(u',');
    }
    ::find<QPushButton>(p, QStringLiteral("periodHoy"))->click();
    out << shown("alertCount");
    auto *list = ::find<QListView>(p, QStringLiteral("alertList"));
    for (int i = 0; list->isVisibleTo(p) && i < list->model()->rowCount(); ++i) {
        const QModelIndex index = list->model()->index(i, 0);
        out << index.data().toString() + u'=' + index.data(StockAlertModel::BadgeRole).toString();
    }
    for (QWidget *row : p->findChildren<QWidget *>(QStringLiteral("saleRow"))) {
        QStringList texts;
        for (QLabel *label : row->findChildren<QLabel *>())
            texts << (label->text().isEmpty() ? label->pixmap().cacheKey() ? QStringLiteral("icon") : QString()
                                              : label->text());
        out << texts.join(u'|');
    }
    return out.join(u'\n');
}
} // namespace

// The page keeps what it read and each load reads again only what changed since the last; after
// every kind of change it must show exactly what a page built afresh shows.
TEST_F(HomeScreenTest, EachLoadReadsOnlyWhatChangedAndShowsWhatAFreshPageShows)
{
    putSale("hoy", DateTime::local(2026, 12, 16, 9), 12.5, 12.5, 0);
    putSale("semana", DateTime::local(2026, 12, 12, 15), 10, 0, 365);
    putSale("mes", DateTime::local(2026, 11, 30, 15), 20, 20, 0, false);
    putSale("vieja", DateTime::local(2026, 10, 1, 15), 500, 500, 0);
    Venta fiado{.id = QStringLiteral("fiado"),
                .totalDolar = 30,
                .fechaVenta = DateTime::local(2026, 12, 15, 11),
                .sincronizado = false,
                .pagoEfectivoDolar = 0,
                .pagoMobileBs = 0,
                .vueltoBs = 0,
                .tasaBcvUsada = 36.5,
                .esFiado = true};
    store().ventas().put(fiado);
    putProduct("Harina", 3);
    putProduct("Arroz", 50);
    putProduct("Azucar", 0);
    putProduct("Cafe", 10);
    build();
    // The build reads sales and products whole, once each.
    ASSERT_EQ(page->records().reads().wholeVentas, 1);
    ASSERT_EQ(page->records().reads().wholeProductos, 1);

    const auto productoNamed = [](const char *name) {
        return *runTask(db().getProductoByUuid(QStringLiteral("id-") + QLatin1String(name)));
    };
    const auto saveStock = [&](const char *name, int64_t stock) {
        Producto p = productoNamed(name);
        p.stockLocal = stock;
        runTask(db().saveProducto(p));
    };
    DateTime now = kNow;
    // From here on the clock follows `now`, which the "day changing" case moves.
    Clock::setNowForTests([&now] { return now.microsecondsSinceEpoch(); });
    // The built page reads today's sales alone; its first activation reads the month whole.
    activeIndex.setValue(1);
    activeIndex.setValue(0);
    // The first activation reads the month whole, the second whole read of sales.
    ASSERT_EQ(page->records().reads().wholeVentas, 2);
    struct Reads {
        int wholeVentas = 0;
        int64_t singleVentas = 0;
        int wholeProductos = 0;
        int64_t singleProductos = 0;
    };
    const struct {
        const char *name;
        std::function<void()> change;
        Reads expected; // what the kept page reads for it
    } cases[] = {
        {"a sale",
         [&] {
             Venta v{.id = QStringLiteral("nueva"),
                     .totalDolar = 4,
                     .fechaVenta = DateTime::local(2026, 12, 16, 9, 30),
                     .pagoEfectivoDolar = 4,
                     .pagoMobileBs = 0,
                     .vueltoBs = 0,
                     .tasaBcvUsada = 36.5,
                     .itemsJson = QStringLiteral("[]")};
             // Selling 2 of Arroz changes one sale and one product, so each is read singly.
             runTask(db().processVenta(v, {{QStringLiteral("id-Arroz"), 2}}, std::nullopt));
         },
         {0, 1, 0, 1}},
        {"a credit payment replacing a sale",
         [&] {
             Venta paid = *runTask(db().getVentaById(QStringLiteral("fiado")));
             paid.fiadoSaldado = true;
             paid.pagoEfectivoDolar = 30;
             paid.fechaSaldo = kNow;
             runTask(db().saveVenta(paid));
         },
         {0, 1, 0, 0}},
        {"a sale removed",
         [&] { store().ventas().remove(*runTask(db().getVentaById(QStringLiteral("semana")))->localId); },
         {0, 1, 0, 0}},
        {"a sale marked synced", [&] { runTask(db().markVentaAsSynced(QStringLiteral("nueva"))); }, {0, 1, 0, 0}},
        {"a sale dated before the month",
         [&] { putSale("antigua", DateTime::local(2026, 9, 1, 10), 99, 99, 0); },
         {0, 1, 0, 0}},
        {"a product's stock falling below the alert line", [&] { saveStock("Arroz", 4); }, {0, 0, 0, 1}},
        {"a product's stock rising above the alert line", [&] { saveStock("Harina", 11); }, {0, 0, 0, 1}},
        {"an alert's stock changing below the line", [&] { saveStock("Cafe", 1); }, {0, 0, 0, 1}},
        {"an alert's product removed",
         [&] { runTask(db().deleteProducto(*productoNamed("Azucar").localId)); },
         {0, 0, 0, 1}},
        {"another connection's commit",
         [&] {
             writeFromAnotherConnection("UPDATE Venta SET totalDolar = totalDolar + 1; "
                                        "UPDATE Producto SET stockLocal = 2 WHERE nombre = 'Harina'");
         },
         {1, 0, 1, 0}},
        {"the day changing", [&] { now = DateTime::local(2026, 12, 17, 8); }, {1, 0, 0, 0}},
        {"a reset", [&] { runTask(db().clearDatabase()); }, {1, 0, 1, 0}},
        {"a tenant switch",
         [&] {
             runTask(db().init(QStringLiteral("otra_tienda")));
             putSale("otra", DateTime::local(2026, 12, 17, 7), 8, 8, 0);
             putProduct("Leche", 2);
         },
         {1, 0, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HomeRecords::Reads before = page->records().reads();
        c.change();
        activeIndex.setValue(1);
        activeIndex.setValue(0);
        // The reload has finished by the time setValue returns, so no wait is needed.
        ASSERT_FALSE(page->isLoading());
        const HomeRecords::Reads &after = page->records().reads();
        EXPECT_EQ(after.wholeVentas - before.wholeVentas, c.expected.wholeVentas);
        EXPECT_EQ(after.singleVentas - before.singleVentas, c.expected.singleVentas);
        EXPECT_EQ(after.wholeProductos - before.wholeProductos, c.expected.wholeProductos);
        EXPECT_EQ(after.singleProductos - before.singleProductos, c.expected.singleProductos);

        auto fresh = std::make_unique<HomeScreen>([] {}, [] {}, [] {}, activeIndex, sets.rates, sets.sales,
                                                  sets.desktop, &window);
        fresh->resize(window.size());
        // The fresh page has loaded as soon as it is built.
        ASSERT_FALSE(fresh->isLoading());
        // The kept page must show exactly what a page built afresh shows.
        EXPECT_EQ(describe(page), describe(fresh.get()));
        EXPECT_EQ(page->ventas().size(), fresh->ventas().size());
    }
    // None of the changes raised a message.
    EXPECT_TRUE(messages.empty());
}

// The dashboard on the seeded shop, in the main layout at both sizes (and at the narrowest window
// the application allows, where its sections stack), with the month's figures and a sale's detail.
class HomeScreenshots : public ShopScreenshots {};

TEST_P(HomeScreenshots, Screenshots)
{
    if (atSmallSize()) {
        // At the small size, the page is first shot in a 1024×768 window, where the sections
        // stack, then the app goes back to the screen size.
        openLayout(Page::Home, QSize(1024, 768));
        ASSERT_TRUE(waitUntil([this] { return !shownPage<HomeScreen>()->isLoading(); }));
        save(QStringLiteral("home_1024_one_column.png"));
        app->resize(screenSize());
    } else {
        openLayout(Page::Home);
    }
    const QString width = QString::number(screenSize().width());
    auto *page = shownPage<HomeScreen>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));
    save(QStringLiteral("home_") + width + QStringLiteral(".png"));
    click(page, QStringLiteral("periodMes"));
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));
    save(QStringLiteral("home_") + width + QStringLiteral("_month.png"));
    // The second sale row opens the detail dialog.
    QTest::mouseClick(page->findChildren<QWidget *>(QStringLiteral("saleRow")).at(1), Qt::LeftButton);
    ASSERT_TRUE(dialog("saleDetailDialog"));
    // This one was first taken at the large size.
    save(atSmallSize() ? sized(QStringLiteral("home_sale_detail")) : QStringLiteral("home_sale_detail.png"));
}

VELNOR_SCREENSHOTS_AT_BOTH_SIZES(HomeScreenshots);

} // namespace
