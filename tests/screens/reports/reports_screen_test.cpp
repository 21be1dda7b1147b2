/*
 * Drives ReportsScreen in a real window over a test store: sales and closings are stored first,
 * the page is built and waited on, and its labels, list rows, dialogs and print jobs are read back
 * by object name. The fixture pins the clock to a fixed Wednesday, routes dialogs to the test
 * window and printing to a capturing sink, and counts sync requests, all undone in TearDown. Tests
 * cover the range chips, the audit panel's tax split and reprint, the cash-closing dialog's
 * totals, differences and saving, the closings history, reloads on activation and screenshots of
 * the seeded shop.
 */
#include "screens/reports/reports_screen.h"

#include "screens/reports/report_rows.h"

#include "../../services/pdf_tools.h"
#include "common/screenshot_shop.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/json.h"
#include "page_test.h"
#include "platform/preference_store.h"
#include "services/preference_keys.h"
#include "services/print_sink.h"
#include "widgets/dialog_host.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <coroutine>
#include <cstring>

namespace {

// Captures what would go to the print dialog; can fail every job, or hold each open until released.
class CapturingSink final : public PrintSink {
public:
    // The job name is recorded before anything can fail, so a failing job still counts in jobs;
    // when failing, it throws before the document is rendered, leaving pdfs empty. Otherwise it
    // renders the PDF bytes, and when holding it suspends until release(), so a test can watch the
    // page while a print is still running.
    QCoro::Task<void> print(QString jobName, QString, std::function<QByteArray()> document) override
    {
        jobs << jobName;
        if (failing)
            throw Exception(QStringLiteral("la impresora no responde"));
        pdfs << document();
        if (holding) {
            // Awaiter that always suspends and hands its coroutine handle to the sink; only
            // release() resumes it.
            struct Hold {
                CapturingSink *sink;
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<> h) { sink->held = h; }
                void await_resume() const noexcept {}
            };
            co_await Hold{this};
        }
    }
    // std::exchange empties held before resuming, so a second call, or a call with nothing held,
    // does nothing.
    void release()
    {
        if (auto h = std::exchange(held, {}))
            h.resume();
    }
    QStringList jobs;
    QList<QByteArray> pdfs;
    bool failing = false;
    bool holding = false;
    // Handle of the print suspended by Hold, empty when none waits; tests poll it to know the
    // print has started.
    std::coroutine_handle<> held;
};

class ReportsScreenTest : public PageTest {
protected:
    // The page's active index starts at 4; tests set it to 0 and back to 4 to make the page load
    // again, which loadCount then shows.
    ObservableValue<int> activeIndex{4};
    CapturingSink sink;
    // Counts calls to the stubbed syncPendingVentas, so the sync button's effect can be awaited.
    int syncs = 0;
    ReportsScreen *page = nullptr;
    // Wednesday 11 March 2026, 15:00 local time.
    const DateTime now = DateTime::local(2026, 3, 11, 15);

    void SetUp() override
    {
        PageTest::SetUp();
        // Every clock read returns this fixed instant, so today, this week and this month are all
        // computed from 11 March 2026.
        const int64_t us = now.microsecondsSinceEpoch();
        Clock::setNowForTests([us] { return us; });
        DialogHost::setHostWindow(&window);
        PrintSink::setCurrent(&sink);
        sets = services();
        // The sales service's sync is replaced by a coroutine that only counts, so the sync button
        // runs nothing else.
        sets.sales.syncPendingVentas = [this]() -> QCoro::Task<void> {
            ++syncs;
            co_return;
        };
    }
    void TearDown() override
    {
        // Any print still held is resumed first, so its coroutine finishes before the dialogs
        // close and the page is deleted; the sink and dialog host are detached only after the page
        // is gone.
        sink.release();
        closeDialogs(&window);
        delete page;
        PrintSink::setCurrent(nullptr);
        DialogHost::setHostWindow(nullptr);
        Clock::resetForTests();
        PageTest::TearDown();
    }

    void build()
    {
        // The first load starts with the page, and build waits until it ends, so each test must
        // store its data before calling build.
        page = new ReportsScreen(activeIndex, sets.sales, sets.desktop, &window);
        page->resize(window.size());
        window.show();
        ASSERT_TRUE(waitUntil([this] { return !page->isLoading(); }));
    }
    // Stores a sale at rate 40 with the given total, optional invoice number, cash dollars,
    // mobile-payment Bs and change Bs, and returns it, so a test can change fields and store it
    // again under the same id.
    Venta put(const QString &id, DateTime when, double total, std::optional<int64_t> nro = {}, double efectivo = 0,
              double movil = 0, double vuelto = 0)
    {
        Venta v{.id = id,
                .totalDolar = total,
                .fechaVenta = when,
                .pagoEfectivoDolar = efectivo,
                .pagoMobileBs = movil,
                .vueltoBs = vuelto,
                .tasaBcvUsada = 40,
                .nroFactura = nro};
        store().ventas().put(v);
        return v;
    }
    QString text(const QString &name, QWidget *in = nullptr)
    {
        auto *l = find<QLabel>(name, in);
        return l ? l->text() : QStringLiteral("<none>");
    }
    // The sales listed, by the day and time each row shows.
    QStringList saleTimes() const
    {
        QStringList out;
        auto *view = page->findChild<QListView *>(QStringLiteral("ventasList"));
        // Qt::UserRole + 1 holds the row's subtitle; its part before " • " is the day and time,
        // the rest the invoice text.
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out << view->model()->index(r, 0).data(Qt::UserRole + 1).toString().section(QStringLiteral(" • "), 0, 0);
        return out;
    }
    // The row a list shows as selected, or -1.
    int selectedRow(const QString &list) const
    {
        auto *view = page->findChild<QListView *>(list);
        // Qt::UserRole + 5 is the row's selected flag; the first row with it set is returned.
        for (int r = 0; r < view->model()->rowCount(); ++r)
            if (view->model()->index(r, 0).data(Qt::UserRole + 5).toBool())
                return r;
        return -1;
    }
    bool chipChecked(const QString &name) const { return find<QPushButton>(name)->isChecked(); }
    QStringList rows(const QString &list) const
    {
        auto *view = page->findChild<QListView *>(list);
        QStringList out;
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const QModelIndex i = view->model()->index(r, 0);
            // Each row joins its title, its subtitle (Qt::UserRole + 1) and its amount
            // (Qt::UserRole + 2), the Bolívar total for a sale and the dollars sold for a closing.
            out << i.data().toString() + QStringLiteral(" | ") + i.data(Qt::UserRole + 1).toString() +
                       QStringLiteral(" | ") + i.data(Qt::UserRole + 2).toString();
        }
        return out;
    }
    void tapRow(const QString &list, int row)
    {
        auto *view = find<QListView>(list);
        // Clicks the centre of the row's visual rect, so the list must already be laid out.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
    }
    void typeInto(QWidget *card, const char *name, const QString &value)
    {
        auto *field = card->findChild<QLineEdit *>(QLatin1String(name));
        ASSERT_TRUE(field) << name;
        // selectAll first so the typed text replaces what the field held, letting one card take
        // several entries in turn.
        field->selectAll();
        QTest::keyClicks(field, value);
    }
    // Reads every stored closing straight from the database, apart from what the page lists.
    std::vector<CierreCaja> cierres() { return runTask(db().getAllCierreCajas()); }
};

TEST_F(ReportsScreenTest, TodayRunsFromMidnightToTheNextMidnight)
{
    // Sales just before and at each midnight pin both bounds: today includes 00:00 on the 11th and
    // excludes 00:00 on the 12th.
    put(QStringLiteral("yesterday-last"), DateTime::local(2026, 3, 10, 23, 59, 59, 999, 999), 1);
    put(QStringLiteral("first"), DateTime::local(2026, 3, 11), 2);
    put(QStringLiteral("last"), DateTime::local(2026, 3, 11, 23, 59, 59, 999, 999), 3);
    put(QStringLiteral("tomorrow-first"), DateTime::local(2026, 3, 12), 4);
    build();
    // Rows run newest first. Today's two sales total 2 + 3 = 5 dollars, shown as 5 × 40 = 200 Bs
    // with the dollars below and two invoices; the KPIs use a dot decimal where the rows use a
    // comma.
    EXPECT_EQ(saleTimes(), (QStringList{"11/3/2026 23:59", "11/3/2026 00:00"}));
    EXPECT_EQ(text(QStringLiteral("rangeLabel")), QStringLiteral("Rango: 11/3/2026 - 11/3/2026"));
    EXPECT_EQ(text(QStringLiteral("kpiTotalBs")), QStringLiteral("Bs. 200.00"));
    EXPECT_EQ(text(QStringLiteral("kpiTotalBsSub")), QStringLiteral("Ref. $5.00"));
    EXPECT_EQ(text(QStringLiteral("kpiFacturas")), QStringLiteral("2"));

    // The week: Monday 9 to Sunday 15 March, so all four.
    click(QStringLiteral("chipEstaSemana"));
    // The chips act as exclusive choices: checking this week unchecks today.
    EXPECT_TRUE(chipChecked(QStringLiteral("chipEstaSemana")));
    EXPECT_FALSE(chipChecked(QStringLiteral("chipHoy")));
    EXPECT_EQ(saleTimes(), (QStringList{"12/3/2026 00:00", "11/3/2026 23:59", "11/3/2026 00:00", "10/3/2026 23:59"}));
    EXPECT_EQ(text(QStringLiteral("rangeLabel")), QStringLiteral("Rango: 9/3/2026 - 15/3/2026"));
}

TEST_F(ReportsScreenTest, ListRowsAuditAndSelection)
{
    // The unnumbered sale at 9:05 is older than the numbered one at 10:30, so the numbered one
    // heads the list and is audited first.
    Venta sinNumero = put(QStringLiteral("sin-numero"), DateTime::local(2026, 3, 11, 9, 5), 2.5);
    // 4 dollars with invoice 17, 5 dollars cash and 40 Bs change; the buyer, synced flag and one
    // line of two items at 2.0 are set below and stored again under the same id.
    Venta conNumero = put(QStringLiteral("con-numero"), DateTime::local(2026, 3, 11, 10, 30), 4, 17, 5, 0, 40);
    conNumero.buyerName = QStringLiteral("María Pérez");
    conNumero.buyerRif = QStringLiteral("V-12345678");
    conNumero.sincronizado = true;
    conNumero.itemsJson = QStringLiteral("[{\"nombre\":\"Café\",\"cantidad\":2,\"precioDolar\":2.0}]");
    store().ventas().put(conNumero);
    build();
    EXPECT_EQ(rows(QStringLiteral("ventasList")),
              (QStringList{"María Pérez | 11/3/2026 10:30 • FACT. N° 00000017 | Bs. 160,00",
                           "CONSUMIDOR FINAL | 11/3/2026 09:05 • Venta Sin Factura | Bs. 100,00"}));
    // The newest is audited first.
    EXPECT_EQ(text(QStringLiteral("auditFactura")), QStringLiteral("00000017"));
    // The control number is the padded invoice number behind a "00-" prefix.
    EXPECT_EQ(text(QStringLiteral("auditControl")), QStringLiteral("00-00000017"));
    EXPECT_EQ(text(QStringLiteral("auditFecha")), QStringLiteral("2026-03-11 10:30:00"));
    EXPECT_EQ(text(QStringLiteral("auditTasa")), QStringLiteral("Bs. 40,0000"));
    // The line amount is 2 × 2.0 × 40 = 160 Bs.
    EXPECT_EQ(text(QStringLiteral("auditLine0")), QStringLiteral("Bs. 160.00"));
    EXPECT_EQ(text(QStringLiteral("auditVuelto")), QStringLiteral("Bs. 40.00"));

    tapRow(QStringLiteral("ventasList"), 1);
    EXPECT_EQ(selectedRow(QStringLiteral("ventasList")), 1);
    EXPECT_EQ(text(QStringLiteral("auditFecha")), QStringLiteral("2026-03-11 09:05:00"));
    // With no invoice number both numbers read N/A, a sale without a buyer RIF reads as
    // unidentified, and with no items the panel shows the no-lines label.
    EXPECT_EQ(text(QStringLiteral("auditFactura")), QStringLiteral("N/A"));
    EXPECT_EQ(text(QStringLiteral("auditControl")), QStringLiteral("N/A"));
    EXPECT_EQ(text(QStringLiteral("auditRif")), QStringLiteral("Venta Sin Identificación"));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("auditNoLines")));
    // The list holds the sales without their lines: each audited sale's are read when it is shown.
    tapRow(QStringLiteral("ventasList"), 0);
    EXPECT_EQ(text(QStringLiteral("auditLine0")), QStringLiteral("Bs. 160.00"));

    // Another chip moves the audit to the newest sale of the new range.
    click(QStringLiteral("chipEsteMes"));
    // The new range's list selects its first row, the newest sale.
    EXPECT_EQ(selectedRow(QStringLiteral("ventasList")), 0);
    EXPECT_EQ(text(QStringLiteral("auditFactura")), QStringLiteral("00000017"));
    EXPECT_EQ(text(QStringLiteral("auditLine0")), QStringLiteral("Bs. 160.00")); // its lines read again
    // Reselecting the chip in force changes nothing.
    click(QStringLiteral("chipEsteMes"));
    EXPECT_TRUE(chipChecked(QStringLiteral("chipEsteMes")));
    EXPECT_EQ(text(QStringLiteral("auditFactura")), QStringLiteral("00000017"));
}

// A repaint right after another range is chosen puts the whole new page on screen: the rows'
// opaque list is painted with its new rows laid out and its scroll bar, not left as it was, empty
// or without the bar until a later paint.
TEST_F(ReportsScreenTest, ARepaintAfterAChoiceShowsTheNewRangeWhole)
{
    // One sale today and ten earlier this month, so the month's list is long enough for a scroll
    // bar while today's has a single row.
    put(QStringLiteral("hoy"), DateTime::local(2026, 3, 11, 10, 30), 4, 17);
    for (int day = 1; day <= 10; ++day)
        put(QStringLiteral("mes-%1").arg(day), DateTime::local(2026, 3, day, 9, 5), day, day);
    build();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A synchronous repaint first, so the backing store holds the current page before the two
    // images are compared.
    window.repaint();
    // What the window's backing store holds against a fresh render of the window.
    const auto onScreen = [this] {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto rendered = [this] { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    // Both images are converted to RGB32 so a difference of pixel format alone cannot fail the
    // comparison.
    EXPECT_EQ(onScreen(), rendered());

    for (const QString &chip : {QStringLiteral("Este Mes"), QStringLiteral("Hoy"), QStringLiteral("Esta Semana")}) {
        SCOPED_TRACE(chip.toStdString());
        // selectFilter is awaited directly, so the new rows are in the model before the forced
        // repaint.
        runTask(page->selectFilter(chip));
        page->repaint();
        EXPECT_EQ(onScreen(), rendered());
    }
}

TEST_F(ReportsScreenTest, AuditTaxSplitUsesTheShopsSettings)
{
    // The IVA rate comes from preferences, here 12 rather than the 16 the other audits show.
    PreferenceStore::instance().setDouble(PrefKey::fiscalIva, 12);
    Venta v = put(QStringLiteral("a"), DateTime::local(2026, 3, 11, 9), 2.8);
    // Item A is taxed and B exempt: at rate 40 they are 67.20 and 44.80 Bs.
    v.itemsJson = QStringLiteral("[{\"nombre\":\"A\",\"cantidad\":1,\"precioDolar\":1.68,\"exentoIva\":false},"
                                 "{\"nombre\":\"B\",\"cantidad\":1,\"precioDolar\":1.12,\"exentoIva\":true}]");
    store().ventas().put(v);
    build();
    // 112 Bs in all: 44.80 exempt, 67.20 with IVA included at 12 %.
    QWidget *rows = find(QStringLiteral("auditRows"));
    // Each value label shares a parent with its caption, the first label found under that parent.
    const auto captionOf = [&](const QString &name) {
        QLabel *value = find<QLabel>(name, rows);
        return value->parentWidget()->findChildren<QLabel *>().front()->text();
    };
    // The taxed 67.20 Bs includes IVA: base 67.20 / 1.12 = 60.00 and IVA 7.20; the captions carry
    // the rate with two decimals.
    EXPECT_EQ(captionOf(QStringLiteral("auditBase")), QStringLiteral("Base Imponible (BI 12.00%):"));
    EXPECT_EQ(captionOf(QStringLiteral("auditIva")), QStringLiteral("IVA G (12.00%):"));
    EXPECT_EQ(text(QStringLiteral("auditExento")), QStringLiteral("Bs. 44.80"));
    EXPECT_EQ(text(QStringLiteral("auditBase")), QStringLiteral("Bs. 60.00"));
    EXPECT_EQ(text(QStringLiteral("auditIva")), QStringLiteral("Bs. 7.20"));
    EXPECT_EQ(text(QStringLiteral("auditTotal")), QStringLiteral("Bs. 112.00"));
}

// A new list that audits the same sale keeps the panel when the sale and the IVA setting are as
// the panel shows them; a sale changed in the store, or another IVA rate, must show at the reload.
TEST_F(ReportsScreenTest, AReloadAuditsTheSaleAsStoredNowUnderTheCurrentRate)
{
    // Invoice 17 with 40 Bs change, stored again below with two items at 2.0, so the audit line
    // reads 2 × 2.0 × 40 = 160 Bs.
    Venta v = put(QStringLiteral("a"), DateTime::local(2026, 3, 11, 9), 4, 17, 0, 0, 40);
    v.itemsJson = QStringLiteral("[{\"nombre\":\"Café\",\"cantidad\":2,\"precioDolar\":2.0}]");
    store().ventas().put(v);
    build();
    // Switching the active index away and back starts one more load; the wait succeeds once
    // loadCount has grown by exactly one.
    const auto reload = [this] {
        const int loads = page->loadCount();
        activeIndex.setValue(0);
        activeIndex.setValue(4);
        return waitUntil([&] { return page->loadCount() == loads + 1; });
    };
    const auto ivaCaption = [this] {
        QLabel *value = find<QLabel>(QStringLiteral("auditIva"));
        return value ? value->parentWidget()->findChildren<QLabel *>().front()->text() : QStringLiteral("<none>");
    };
    EXPECT_EQ(text(QStringLiteral("auditLine0")), QStringLiteral("Bs. 160.00"));
    // The month's list audits the same sale, unchanged, so the panel stays as it was.
    click(QStringLiteral("chipEsteMes")); // the same sale, unchanged
    EXPECT_EQ(text(QStringLiteral("auditLine0")), QStringLiteral("Bs. 160.00"));
    EXPECT_EQ(text(QStringLiteral("auditVuelto")), QStringLiteral("Bs. 40.00"));

    // Three items now: 3 × 2.0 × 40 = 240 Bs, with 25 Bs change; the reload must show both, under
    // the 16 % rate.
    v.itemsJson = QStringLiteral("[{\"nombre\":\"Café\",\"cantidad\":3,\"precioDolar\":2.0}]");
    v.vueltoBs = 25;
    store().ventas().put(v);
    ASSERT_TRUE(reload());
    EXPECT_EQ(text(QStringLiteral("auditLine0")), QStringLiteral("Bs. 240.00"));
    EXPECT_EQ(text(QStringLiteral("auditVuelto")), QStringLiteral("Bs. 25.00"));
    EXPECT_EQ(ivaCaption(), QStringLiteral("IVA G (16.00%):"));

    // Only the IVA preference changes; the sale is as before, yet the caption must follow the new
    // rate.
    PreferenceStore::instance().setDouble(PrefKey::fiscalIva, 12);
    ASSERT_TRUE(reload());
    EXPECT_EQ(ivaCaption(), QStringLiteral("IVA G (12.00%):"));
}

// With the commission surcharge on, the audit left it out of its rows, so base and IVA fell short of
// the invoice total they stand above.
TEST_F(ReportsScreenTest, AuditRowsAddUpToTheTotalWithTheSurchargeOn)
{
    const QString line = QStringLiteral("[{\"nombre\":\"A\",\"cantidad\":1,\"precioDolar\":10.0,\"exentoIva\":false}]");
    // 10 dollars with IVA included, plus 0.995 %: 403.98 Bs at 40.
    Venta recargo = put(QStringLiteral("recargo"), DateTime::local(2026, 3, 11, 10), 10.0995);
    recargo.itemsJson = line;
    store().ventas().put(recargo);
    // Without the surcharge, what is left is a rounding of the split: no row.
    Venta sin = put(QStringLiteral("sin"), DateTime::local(2026, 3, 11, 9), 10.0001);
    sin.itemsJson = line;
    store().ventas().put(sin);
    build();
    QWidget *rows = find(QStringLiteral("auditRows"));
    // The items give 10 × 40 = 400 Bs, split at 16 % into 400 / 1.16 = 344.83 base and 55.17 IVA;
    // the rest of the 403.98 total, 3.98 Bs, is the surcharge row, so the rows add up to the
    // total.
    EXPECT_EQ(text(QStringLiteral("auditBase")), QStringLiteral("Bs. 344.83"));
    EXPECT_EQ(text(QStringLiteral("auditIva")), QStringLiteral("Bs. 55.17"));
    auto *value = rows->findChild<QLabel *>(QStringLiteral("auditRecargo"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text(), QStringLiteral("Bs. 3.98"));
    EXPECT_EQ(value->parentWidget()->findChildren<QLabel *>().front()->text(), QStringLiteral("Recargo por Comisión:"));
    EXPECT_EQ(text(QStringLiteral("auditTotal")), QStringLiteral("Bs. 403.98"));

    tapRow(QStringLiteral("ventasList"), 1);
    EXPECT_EQ(selectedRow(QStringLiteral("ventasList")), 1);
    // 10.0001 × 40 = 400.004 Bs, shown as 400.00.
    EXPECT_EQ(text(QStringLiteral("auditTotal")), QStringLiteral("Bs. 400.00"));
    EXPECT_FALSE(find(QStringLiteral("auditRows"))->findChild<QLabel *>(QStringLiteral("auditRecargo")));
    // The stored sales are read, never changed.
    EXPECT_EQ(store().ventas().getAll()[0], recargo);
}

TEST_F(ReportsScreenTest, ReprintOfASaleWithoutNumberUsesZero)
{
    Venta v = put(QStringLiteral("abcdef12-0000"), DateTime::local(2026, 3, 11, 9), 1);
    v.itemsJson = QStringLiteral("[{\"nombre\":\"Pan\",\"cantidad\":1,\"precioDolar\":1.0}]");
    store().ventas().put(v);
    build();
    click(QStringLiteral("auditRowsPrint"));
    // Waiting on pdfs rather than jobs makes sure the document was rendered, not only named.
    ASSERT_TRUE(waitUntil([this] { return !sink.pdfs.isEmpty(); }));
    EXPECT_EQ(messageTexts(), QStringList{"Generando ticket de Factura N° 00000000..."});
    // The job name takes the id's first eight characters in upper case, as the expectation shows,
    // and the missing invoice number prints as eight zeros.
    EXPECT_EQ(sink.jobs, QStringList{"Ticket_ABCDEF12.pdf"});
    // The PDF's lines are joined so one contains() searches all of them.
    const QString printed = PdfTools::lines(sink.pdfs.front()).join(QLatin1Char('\n'));
    EXPECT_TRUE(printed.contains(QStringLiteral("COMPROBANTE DE VENTA N°: 00000000"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Pan"))) << printed.toStdString();
}

TEST_F(ReportsScreenTest, InstalmentsCountOnTheirDueDay)
{
    // Three credit instalments 15 days apart from now, all with invoice 30: due 11 March, 26 March
    // and 10 April, each at 15:00.
    for (int k = 0; k < 3; ++k) {
        Venta v = put(QStringLiteral("cuota-%1").arg(k + 1), now.addDays(15 * k), 10, 30);
        v.esFiado = true;
        store().ventas().put(v);
    }
    build();
    // Only the instalment due today is listed.
    EXPECT_EQ(saleTimes(), QStringList{"11/3/2026 15:00"});

    // A chosen range over the second due day lists that instalment alone, with the shared number.
    click(QStringLiteral("chipPersonalizado"));
    QWidget *picker = dialog("rangePickerDialog");
    ASSERT_TRUE(picker);
    // Both calendars on the 26th make a one-day range.
    picker->findChild<QCalendarWidget *>(QStringLiteral("rangeStart"))->setSelectedDate(QDate(2026, 3, 26));
    picker->findChild<QCalendarWidget *>(QStringLiteral("rangeEnd"))->setSelectedDate(QDate(2026, 3, 26));
    click(QStringLiteral("rangeSave"), picker);
    // The chosen range is applied after the dialog saves, so the test waits for the label to
    // change.
    ASSERT_TRUE(waitUntil([this] { return text(QStringLiteral("rangeLabel")) == "Rango: 26/3/2026 - 26/3/2026"; }));
    EXPECT_TRUE(chipChecked(QStringLiteral("chipPersonalizado")));
    EXPECT_EQ(saleTimes(), QStringList{"26/3/2026 15:00"});
    // The shared invoice number 30 shows padded.
    EXPECT_EQ(text(QStringLiteral("auditFactura")), QStringLiteral("00000030"));

    // The closing of today counts the first instalment only.
    click(QStringLiteral("cierreCajaButton"));
    QWidget *card = dialog("cierreCajaDialog");
    ASSERT_TRUE(card);
    // Today's closing totals only the first instalment's 10 dollars.
    EXPECT_EQ(text(QStringLiteral("cierreTotal"), card), QStringLiteral("$10.00"));
}

// The page adds up and lists the range's listing: its figures are, to the last bit, those of the
// range's whole sales added in the list's order, and its rows the sales' listed members, over a
// month of credit sales, instalments, a sale posted by a LAN till, amounts no double holds exactly,
// a missing amount and sales at the month's bounds in local time (Caracas, UTC-4: the last evening
// of a month is the next month in UTC). The store keeps no refunded or annulled sales.
TEST_F(ReportsScreenTest, TheListingsFiguresAndRowsAreTheWholeSalesOnes)
{
    // Builds a local instant with microseconds added, so the last microsecond of a day can be
    // stored.
    const auto at = [](int month, int day, int h, int m = 0, int s = 0, int us = 0) {
        return DateTime::local(2026, month, day, h, m, s).addMicroseconds(us);
    };
    // Credit sale, its two instalments (the last one in April) and the buyer it was sold to.
    for (int k = 0; k < 3; ++k) {
        // Instalments on 11 March, 26 March and 10 April; the first is 3.34 dollars and the others
        // 3.33, at rate 36.4789.
        Venta v = put(QStringLiteral("cuota-%1").arg(k + 1), now.addDays(15 * k), 3.33 + (k == 0 ? 0.01 : 0), 30);
        v.esFiado = true;
        v.buyerName = QStringLiteral("Ana Pérez");
        v.buyerRif = QStringLiteral("V-1");
        v.tasaBcvUsada = 36.4789;
        store().ventas().put(v);
    }
    // As the LAN server stores a posted sale: read from its JSON, unsynced, no invoice number.
    Venta posted{.id = QStringLiteral("lan-1"),
                 .totalDolar = 0.1,
                 .fechaVenta = at(3, 11, 9, 30),
                 .pagoEfectivoDolar = 0.2,
                 .pagoMobileBs = 0.3,
                 .vueltoBs = 0,
                 .tasaBcvUsada = 36.51,
                 .buyerName = QStringLiteral("Ñandú 🐦 Café")};
    // Round-trips the sale through JSON bytes, so the stored copy is exactly what parsing yields.
    Venta lan = Venta::fromJson(parseJson(toJsonBytes(posted.toJson())));
    store().ventas().put(lan);
    Venta synced = put(QStringLiteral("synced"), at(3, 11, 9, 30), 19.99, 31, 7.77, 444.44);
    synced.sincronizado = true;
    store().ventas().put(synced);
    Venta noMovil = put(QStringLiteral("no-movil"), at(3, 5, 12), 4.5, 32, 4.5);
    // A NaN mobile payment stands for the missing amount; it makes that total NaN, as the check
    // below expects.
    noMovil.pagoMobileBs = std::numeric_limits<double>::quiet_NaN();
    store().ventas().put(noMovil);
    // Sales at both edges of March in local time; at UTC-4 the 21:00 and 23:59 sales of 31 March
    // fall on 1 April in UTC.
    put(QStringLiteral("feb-last"), at(2, 28, 23, 59, 59, 999999), 1.01, 20);
    put(QStringLiteral("mar-first"), at(3, 1, 0), 2.02, 21, 2.02);
    put(QStringLiteral("mar-last-evening"), at(3, 31, 21), 3.03, 22, 0, 110.61);
    put(QStringLiteral("mar-last"), at(3, 31, 23, 59, 59, 999999), 4.04, 23);
    put(QStringLiteral("apr-first"), at(4, 1, 0), 5.05, 24);

    // Compares bit patterns, so two NaNs match and any last-bit difference in a sum fails, which
    // == cannot do.
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // March holds cuota-1, cuota-2, lan-1, synced, no-movil, mar-first, mar-last-evening and
    // mar-last (8); February only feb-last; April cuota-3 and apr-first; 11 March cuota-1, lan-1
    // and synced; 31 March its two evening sales; 1 February to 30 April all 11.
    const ReportRange ranges[] = {*ReportRange::forFilter(QStringLiteral("Este Mes"), QDate(2026, 3, 11)),
                                  *ReportRange::forFilter(QStringLiteral("Este Mes"), QDate(2026, 2, 11)),
                                  *ReportRange::forFilter(QStringLiteral("Este Mes"), QDate(2026, 4, 11)),
                                  *ReportRange::forFilter(QStringLiteral("Hoy"), QDate(2026, 3, 11)),
                                  *ReportRange::forFilter(QStringLiteral("Hoy"), QDate(2026, 3, 31)),
                                  {QDate(2026, 2, 1), QDate(2026, 4, 30)}};
    const int expectedCounts[] = {8, 1, 2, 3, 2, 11};
    for (size_t r = 0; r < std::size(ranges); ++r) {
        const ReportRange &range = ranges[r];
        SCOPED_TRACE(range.text().toStdString());
        using B = DatabaseService::Bound;
        // Whole sales and the listing are read for the same half-open range, start included and
        // end excluded, so both must hold the same sales in the same order.
        const std::vector<Venta> whole =
            runTask(db().getVentaFiguresBetween(range.from(), B::Included, range.until(), B::Excluded));
        const VentaListing listing =
            runTask(db().getVentaListingBetween(range.from(), B::Included, range.until(), B::Excluded));
        ASSERT_EQ(listing.size(), whole.size());
        EXPECT_EQ(int(listing.size()), expectedCounts[r]);
        // The figures are summed from each and must agree to the last bit, which needs the listing
        // to add the same values in the same order.
        const ReportFigures was = ReportFigures::of(whole);
        const ReportFigures is = ReportFigures::of(listing);
        EXPECT_TRUE(same(is.totalUsd, was.totalUsd)) << is.totalUsd << " " << was.totalUsd;
        EXPECT_TRUE(same(is.totalBs, was.totalBs)) << is.totalBs << " " << was.totalBs;
        EXPECT_TRUE(same(is.totalEfectivoUsd, was.totalEfectivoUsd));
        EXPECT_TRUE(same(is.totalPagoMovilBs, was.totalPagoMovilBs)); // NaN with the missing amount
        EXPECT_EQ(is.facturasEmitidas, was.facturasEmitidas);
        for (size_t i = 0; i < whole.size(); ++i) {
            SCOPED_TRACE(whole[i].id.toStdString());
            // listing.venta(i) rebuilds the listed sale, which must keep the whole sale's id,
            // local id and date.
            const Venta listed = listing.venta(i);
            EXPECT_EQ(listed.id, whole[i].id);
            EXPECT_EQ(listed.localId, whole[i].localId);
            EXPECT_EQ(listed.fechaVenta, whole[i].fechaVenta);
            // What a row shows is what it showed of the whole sale.
            const ReportRow row = ReportRow::ofVenta(listed);
            const ReportRow wasRow = ReportRow::ofVenta(whole[i]);
            EXPECT_EQ(row.badge, wasRow.badge);
            EXPECT_EQ(row.title, wasRow.title);
            EXPECT_EQ(row.subtitle, wasRow.subtitle);
            EXPECT_EQ(row.amount, wasRow.amount);
            EXPECT_EQ(row.amountSub, wasRow.amountSub);
        }
    }

    // The page shows those figures for the month.
    build();
    click(QStringLiteral("chipEsteMes"));
    ASSERT_TRUE(waitUntil([this] { return text(QStringLiteral("rangeLabel")) == "Rango: 1/3/2026 - 31/3/2026"; }));
    EXPECT_EQ(text(QStringLiteral("kpiFacturas")), QStringLiteral("8"));
    EXPECT_EQ(saleTimes().front(), QStringLiteral("31/3/2026 23:59"));
    EXPECT_EQ(saleTimes().back(), QStringLiteral("1/3/2026 00:00"));
}

TEST_F(ReportsScreenTest, ClosingCountsTheDayAsStoredWhenItOpens)
{
    // Of these, only early falls on today; yesterday's sale, just before midnight, must stay out
    // of the closing.
    put(QStringLiteral("early"), DateTime::local(2026, 3, 11), 10, 15, 10);
    put(QStringLiteral("yesterday"), DateTime::local(2026, 3, 10, 23, 59, 59, 999, 999), 99, 14, 99);
    build();
    // Stored after the page loaded (a sale from another till).
    put(QStringLiteral("lan"), DateTime::local(2026, 3, 11, 14), 5, 17, 0, 200, 20);
    put(QStringLiteral("none"), DateTime::local(2026, 3, 11, 14, 30), 1, std::nullopt, 1);
    click(QStringLiteral("cierreCajaButton"));
    QWidget *card = dialog("cierreCajaDialog");
    ASSERT_TRUE(card);
    // Today's sales total 10 + 5 + 1 = 16 dollars; invoices run from 15 to 17, the unnumbered sale
    // left out; expected cash is 10 + 1 = 11, change 20 Bs and mobile payments 200 Bs.
    EXPECT_EQ(text(QStringLiteral("cierreTotal"), card), QStringLiteral("$16.00"));
    EXPECT_EQ(text(QStringLiteral("cierreRango"), card), QStringLiteral("N° 00000015 - N° 00000017"));
    EXPECT_EQ(text(QStringLiteral("cierreEsperadoEfectivo"), card), QStringLiteral("$11.00"));
    EXPECT_EQ(text(QStringLiteral("cierreVueltoBs"), card), QStringLiteral("Bs. 20.00"));
    EXPECT_EQ(text(QStringLiteral("cierreEsperadoPagoMovil"), card), QStringLiteral("Bs. 200.00"));

    // Live differences, rounded to cents before the colour is chosen.
    struct Case {
        const char *typed;
        const char *shown;
        const char *tone;
    };
    // Counted cash minus 11: 11.004 and 10.996 round to 0.00 and read balanced; "12,50" shows
    // -11.00, as if nothing was counted; " 20 " is trimmed to +9.00 over; 10.99 is a cent short.
    const Case cases[] = {{"0.00", "$-11.00", "short"},     {"11.004", "+$0.00", "balanced"},
                          {"10.996", "+$0.00", "balanced"}, {"12,50", "$-11.00", "short"},
                          {" 20 ", "+$9.00", "over"},       {"10.99", "$-0.01", "short"}};
    for (const Case &c : cases) {
        typeInto(card, "cierreEfectivo", QString::fromLatin1(c.typed));
        auto *diff = card->findChild<QLabel *>(QStringLiteral("diferenciaUsd"));
        EXPECT_EQ(diff->text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_EQ(diff->property("tone").toString(), QString::fromLatin1(c.tone)) << c.typed;
    }
    typeInto(card, "cierrePagoMovil", QStringLiteral("200"));
    // 200 counted against 200 expected.
    EXPECT_EQ(text(QStringLiteral("diferenciaBanco"), card), QStringLiteral("+Bs. 0.00"));
    // Cancelling stores no closing and prints nothing.
    click(QStringLiteral("cierreCancelar"), card);
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    EXPECT_TRUE(cierres().empty());
    EXPECT_TRUE(sink.jobs.isEmpty());
}

TEST_F(ReportsScreenTest, ConfirmedClosingIsStoredPrintedAndListedFirst)
{
    // Sale a pays 12.5 dollars cash with invoice 21, b 120 Bs by mobile payment with invoice 22:
    // 15.5 dollars sold.
    put(QStringLiteral("a"), DateTime::local(2026, 3, 11, 9), 12.5, 21, 12.5);
    put(QStringLiteral("b"), DateTime::local(2026, 3, 11, 10), 3, 22, 0, 120);
    build();
    click(QStringLiteral("cierreCajaButton"));
    QWidget *card = dialog("cierreCajaDialog");
    ASSERT_TRUE(card);
    typeInto(card, "cierreEfectivo", QStringLiteral("12.50"));
    // 100 Bs counted against 120 expected leaves the bank 20 Bs short.
    typeInto(card, "cierrePagoMovil", QStringLiteral("100"));
    // The observations are stored with the surrounding spaces and newline trimmed.
    card->findChild<QPlainTextEdit *>(QStringLiteral("cierreObservaciones"))
        ->setPlainText(QStringLiteral("  Faltan 20 Bs\n"));
    click(QStringLiteral("cierreConfirmar"), card);
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));

    const std::vector<CierreCaja> stored = cierres();
    ASSERT_EQ(stored.size(), 1u);
    // The closing time is the pinned clock's now.
    EXPECT_EQ(stored[0].fechaCierre, now);
    EXPECT_EQ(stored[0].facturaInicial, 21);
    EXPECT_EQ(stored[0].facturaFinal, 22);
    EXPECT_DOUBLE_EQ(stored[0].realPagoMovilBs, 100);
    EXPECT_EQ(stored[0].observaciones, QStringLiteral("Faltan 20 Bs"));
    EXPECT_EQ(messageTexts(), QStringList{"🎉 Cierre de Caja guardado e impreso con éxito."});

    // The job name is Cierre_ with the closing date as year-month-day.
    ASSERT_EQ(sink.jobs, QStringList{"Cierre_2026-03-11.pdf"});
    const QStringList z = PdfTools::lines(sink.pdfs.front());
    EXPECT_TRUE(z.contains(QStringLiteral("FACTURA INICIAL: 00000021"))) << z.join('\n').toStdString();
    EXPECT_TRUE(z.contains(QStringLiteral("Diferencia Banco: Bs. -20.00"))) << z.join('\n').toStdString();

    // The history shows it first and selected, its shortfall in red.
    click(QStringLiteral("tabCierres"));
    EXPECT_EQ(rows(QStringLiteral("cierresList")),
              QStringList{"Cierre del 11/3/2026 15:00 | Facturas: N° 21 - N° 22 | $15.50"});
    EXPECT_EQ(selectedRow(QStringLiteral("cierresList")), 0);
    EXPECT_EQ(text(QStringLiteral("cierreDiferenciaBanco")), QStringLiteral("Bs. -20.00"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("cierreDiferenciaBanco"))->property("tone").toString(),
              QStringLiteral("short"));
    EXPECT_EQ(text(QStringLiteral("cierreDiferenciaUsd")), QStringLiteral("+$0.00"));
    EXPECT_EQ(text(QStringLiteral("cierreObservaciones")), QStringLiteral("Faltan 20 Bs"));
    // The funds rows stay hidden for this closing, while the history test shows them for one with
    // a 20-dollar float.
    EXPECT_FALSE(page->findChild<QLabel *>(QStringLiteral("cierreFondos")));
    EXPECT_FALSE(page->findChild<QLabel *>(QStringLiteral("cierreCajaBs")));
}

TEST_F(ReportsScreenTest, AClosingIsStoredOnceUnderAFailingPrinter)
{
    put(QStringLiteral("a"), DateTime::local(2026, 3, 11, 9), 5, 1, 5);
    build();
    // Every print now throws; the closing must still be stored exactly once, with one attempted
    // job.
    sink.failing = true;
    click(QStringLiteral("cierreCajaButton"));
    QWidget *card = dialog("cierreCajaDialog");
    ASSERT_TRUE(card);
    click(QStringLiteral("cierreConfirmar"), card);
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    EXPECT_EQ(cierres().size(), 1u);
    EXPECT_EQ(sink.jobs.size(), 1);
    EXPECT_EQ(messageTexts(), QStringList{"🎉 Cierre de Caja guardado e impreso con éxito."});
}

TEST_F(ReportsScreenTest, ASecondPressWhileTheClosingRunsStoresNothingMore)
{
    build();
    // The print suspends, so the closing run stays in progress.
    sink.holding = true;
    click(QStringLiteral("cierreCajaButton"));
    QWidget *card = dialog("cierreCajaDialog");
    ASSERT_TRUE(card);
    auto *confirm = card->findChild<QPushButton *>(QStringLiteral("cierreConfirmar"));
    click(QStringLiteral("cierreConfirmar"), card);
    // held is set once the print has started, by which point the closing is stored and confirm is
    // disabled.
    ASSERT_TRUE(waitUntil([this] { return bool(sink.held); }));
    EXPECT_FALSE(confirm->isEnabled());
    // A click on a disabled button is ignored, so nothing more is stored.
    QTest::mouseClick(confirm, Qt::LeftButton);
    // No sale today: both invoice numbers 0.
    const std::vector<CierreCaja> stored = cierres();
    ASSERT_EQ(stored.size(), 1u);
    // With no sale today both invoice numbers are 0.
    EXPECT_EQ(stored[0].facturaInicial, 0);
    EXPECT_EQ(stored[0].facturaFinal, 0);

    // "Cancelar" meanwhile closes the dialog; the run completes without the success message.
    click(QStringLiteral("cierreCancelar"), card);
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    sink.release();
    // The run finishes after release and lists the new closing, but with its dialog gone it shows
    // no success message.
    ASSERT_TRUE(waitUntil([this] { return rows(QStringLiteral("cierresList")).size() == 1; }));
    EXPECT_EQ(cierres().size(), 1u);
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join(QLatin1Char(';')).toStdString();
}

TEST_F(ReportsScreenTest, HistoryPanelAndItsReprint)
{
    // The closings differ only in date and counted cash: invoices 3 to 9, 50 dollars sold, 100 Bs
    // expected and 100.004 counted, a 20-dollar float and no observations.
    const auto closing = [](DateTime when, double esperado, double real) {
        return CierreCaja{.fechaCierre = when,
                          .facturaInicial = 3,
                          .facturaFinal = 9,
                          .totalVendidoUsd = 50,
                          .esperadoEfectivoUsd = esperado,
                          .esperadoPagoMovilBs = 100,
                          .realEfectivoUsd = real,
                          .realPagoMovilBs = 100.004,
                          .fondoEfectivoUsd = 20,
                          .totalVueltoBs = 0,
                          .observaciones = QString()};
    };
    CierreCaja older = closing(DateTime::local(2026, 3, 9, 20), 30, 29.996);
    CierreCaja newer = closing(DateTime::local(2026, 3, 10, 20, 15), 30, 30.5);
    // Saved oldest first; the history lists newest first.
    runTask(db().saveCierreCaja(older));
    runTask(db().saveCierreCaja(newer));
    build();
    click(QStringLiteral("tabCierres"));
    EXPECT_EQ(rows(QStringLiteral("cierresList")).first().section(QStringLiteral(" | "), 0, 0),
              QStringLiteral("Cierre del 10/3/2026 20:15"));
    EXPECT_EQ(selectedRow(QStringLiteral("cierresList")), 0);
    // Newest: 30.5 counted against 30 expected gives +0.50, toned over; its float shows the funds
    // rows, and empty observations hide their label.
    EXPECT_EQ(text(QStringLiteral("cierreDiferenciaUsd")), QStringLiteral("+$0.50"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("cierreDiferenciaUsd"))->property("tone").toString(), QStringLiteral("over"));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("cierreFondos")));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("cierreFondoUsd")));
    EXPECT_FALSE(page->findChild<QLabel *>(QStringLiteral("cierreObservaciones")));

    // The older closing counted 29.996 against 30.
    tapRow(QStringLiteral("cierresList"), 1);
    EXPECT_EQ(selectedRow(QStringLiteral("cierresList")), 1);
    // -0.004 and +0.004 read as balanced.
    EXPECT_EQ(text(QStringLiteral("cierreDiferenciaUsd")), QStringLiteral("+$0.00"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("cierreDiferenciaUsd"))->property("tone").toString(),
              QStringLiteral("balanced"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("cierreDiferenciaBanco"))->property("tone").toString(),
              QStringLiteral("balanced"));

    // Reprints the selected closing; its message and job name carry its date, 9 March.
    click(QStringLiteral("cierreRowsPrint"));
    ASSERT_TRUE(waitUntil([this] { return !sink.jobs.isEmpty(); }));
    EXPECT_EQ(messageTexts(), QStringList{"Reimprimiendo Cierre Z del 9/3/2026..."});
    EXPECT_EQ(sink.jobs, QStringList{"Cierre_2026-03-09.pdf"});

    // A reload (the sync button) returns the panel to the newest closing.
    click(QStringLiteral("syncButton"));
    // Waits for both the stubbed sync and the reload that reselects the first row.
    ASSERT_TRUE(waitUntil([&] { return syncs == 1 && selectedRow(QStringLiteral("cierresList")) == 0; }));
    EXPECT_EQ(text(QStringLiteral("cierreDiferenciaUsd")), QStringLiteral("+$0.50"));
    EXPECT_EQ(messageTexts().last(), QStringLiteral("Sincronizando ventas pendientes..."));
}

TEST_F(ReportsScreenTest, AFailedSaveKeepsTheDialogAndStoresNothing)
{
    build();
    click(QStringLiteral("cierreCajaButton"));
    QWidget *card = dialog("cierreCajaDialog");
    ASSERT_TRUE(card);
    // Drops the database so the save fails while the dialog is open.
    db().resetForTests(); // the store is gone
    click(QStringLiteral("cierreConfirmar"), card);
    // The dialog stays on top with confirm enabled again, one error snackbar is shown and nothing
    // is printed.
    EXPECT_EQ(DialogHost::topCard(), card);
    EXPECT_TRUE(card->findChild<QPushButton *>(QStringLiteral("cierreConfirmar"))->isEnabled());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error al guardar el cierre: ")))
        << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].kind, Snackbar::Kind::Error);
    EXPECT_TRUE(sink.jobs.isEmpty());
}

TEST_F(ReportsScreenTest, ActivationReloadsAndKeepsTheChosenRange)
{
    put(QStringLiteral("today"), DateTime::local(2026, 3, 11, 9), 1);
    build();
    // Loads counted so far, so the next reload can be told apart.
    const int loads = page->loadCount();
    // Past midnight the page still shows the day it was opened on, across reloads.
    const int64_t nextDay = DateTime::local(2026, 3, 12, 8).microsecondsSinceEpoch();
    // The clock moves to the next morning.
    Clock::setNowForTests([nextDay] { return nextDay; });
    activeIndex.setValue(0);
    activeIndex.setValue(4);
    ASSERT_TRUE(waitUntil([&] { return page->loadCount() == loads + 1; }));
    // The range stays the one chosen on the 11th.
    EXPECT_EQ(text(QStringLiteral("rangeLabel")), QStringLiteral("Rango: 11/3/2026 - 11/3/2026"));
    EXPECT_EQ(saleTimes(), QStringList{"11/3/2026 09:00"});
    activeIndex.setValue(4); // no change, no reload
    EXPECT_EQ(page->loadCount(), loads + 1);

    // A load that fails leaves the progress indicator up, with no message.
    db().resetForTests();
    activeIndex.setValue(0);
    activeIndex.setValue(4);
    // The failed load leaves isLoading true and posts no message.
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ReportsScreenTest, EmptyStoreShowsThePrompts)
{
    build();
    // With no sales or closings each list shows its empty prompt and no closing panel is built.
    EXPECT_TRUE(find<QLabel>(QStringLiteral("ventasListEmpty"))->isVisible());
    click(QStringLiteral("tabCierres"));
    EXPECT_TRUE(find<QLabel>(QStringLiteral("cierresListEmpty"))->isVisible());
    EXPECT_FALSE(page->findChild<QLabel *>(QStringLiteral("cierreDiferenciaUsd"))); // no closing panel
}

// The reports on the seeded shop, in the main layout at both sizes: today's sales, one sale's
// audit, the range picker, the cash closing dialog and the closings after it; and the printed Z
// report once.
class ReportsScreenshots : public ShopScreenshots {};

TEST_P(ReportsScreenshots, Screenshots)
{
    // Shows the reports page in the main layout, then waits for its first load before the first
    // shot.
    openLayout(Page::Reports);
    auto *page = shownPage<ReportsScreen>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));
    save(keptAtSmallSize(QStringLiteral("reports_sales")));
    // Tapping the third sale shows its audit.
    tapRow(page, QStringLiteral("ventasList"), 2);
    save(keptAtSmallSize(QStringLiteral("reports_audit")));
    click(page, QStringLiteral("chipPersonalizado"));
    ASSERT_TRUE(dialog("rangePickerDialog"));
    save(sized(QStringLiteral("reports_range_picker")));
    closeAllDialogs();
    // Waits for the page to finish loading again before the closing dialog opens.
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));

    click(page, QStringLiteral("cierreCajaButton"));
    QWidget *card = dialog("cierreCajaDialog");
    ASSERT_TRUE(card);
    // What the cashier counted: two dollars short, the bank to the cent.
    for (const auto &[field, value] : {std::pair{"cierreEfectivo", "420.09"}, {"cierrePagoMovil", "19032.93"}}) {
        // Each field is selected and typed key by key, so the amounts replace its text.
        auto *line = find<QLineEdit>(card, QLatin1String(field));
        ASSERT_TRUE(line);
        line->selectAll();
        QTest::keyClicks(line, QLatin1String(value));
    }
    type(find<QPlainTextEdit>(card, QStringLiteral("cierreObservaciones")),
         QStringLiteral("Faltan $2: vuelto mal contado en la mañana."));
    save(keptAtSmallSize(QStringLiteral("reports_closing")));
    click(card, QStringLiteral("cierreConfirmar"));
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    click(page, QStringLiteral("tabCierres"));
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));
    save(keptAtSmallSize(QStringLiteral("reports_history")));

    // The confirmed closing printed exactly one Z report.
    ASSERT_EQ(printed.pdfs.size(), 1);
    // The PDF is written and rendered only at the small size, so once for both sizes.
    if (!atSmallSize())
        return;
    QFile pdf(screenshotDir() + QStringLiteral("/reports_z_report.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write(printed.pdfs.front());
    pdf.close();
    // pdftoppm renders the PDF's page to one PNG at 110 dpi beside it; an exit status of zero
    // means it succeeded.
    EXPECT_EQ(QProcess::execute(QStringLiteral("pdftoppm"), {"-png", "-r", "110", "-singlefile", pdf.fileName(),
                                                             screenshotDir() + QStringLiteral("/reports_z_report")}),
              0);
}

// Runs the screenshot test at both sizes.
VELNOR_SCREENSHOTS_AT_BOTH_SIZES(ReportsScreenshots);

} // namespace
