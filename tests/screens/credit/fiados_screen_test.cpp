/*
 * Tests the credit-accounts page by working its widgets against a real store, then checking both
 * what it shows and what it writes back. The fixture stores credit sales with fiado before build()
 * creates the page. It also replaces the exchange rate, the sale sync and the clock pause with
 * values and lambdas the tests can read. Tests find widgets by object name and open the history
 * and payment dialogs by clicking. They wait on isLoading, isBusy and DialogHost before reading
 * sales back through stored or getVentaById. A parameterised suite covers payments that cannot be
 * written, and a screenshot suite saves the page and its dialogs at both layout sizes.
 */
#include "screens/credit/fiados_screen.h"

#include "common/screenshot_shop.h"
#include "core/errors.h"
#include "core/log.h"
#include "models/sale_line.h"
#include "page_test.h"
#include "widgets/dialog_host.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using Kind = Snackbar::Kind;

// Shared setup for every page test. SetUp must run before build(), because the page takes the
// services as they are when it is constructed.
class FiadosScreenTest : public PageTest {
protected:
    // The page index the page watches. It starts at 0, and ReloadsOnItsPage shows that setting it
    // to 8 makes the page reload.
    ObservableValue<int> activeIndex{0};
    // The rate in force. At 40, every bolívar figure is the dollar figure times 40; for example,
    // $20.00 shows as Bs. 800,00.
    ObservableValue<double> tasa{40};
    // Counts calls to the sync service, so tests can check that a write triggered exactly one
    // sync, or none when it failed.
    int syncs = 0;
    // Durations the page asked to pause for, in call order. The pause returns at once, so no test
    // really waits.
    std::vector<int> pauses;
    // Owned by the fixture and deleted in TearDown after the dialogs close.
    FiadosScreen *page = nullptr;

    void SetUp() override
    {
        PageTest::SetUp();
        // Dialogs open over the test window, so the dialog() and closeDialogs helpers can find
        // them.
        DialogHost::setHostWindow(&window);
        sets = services();
        // Points the rate service at the fixture's observable, so a test can change the rate while
        // the page is shown.
        sets.rates.tasa = &tasa;
        sets.sales.syncPendingVentas = [this]() -> QCoro::Task<void> {
            ++syncs;
            co_return;
        };
        // Records the requested duration and finishes immediately, so a test can see whether and
        // how long the page meant to wait.
        sets.clock.pause = [this](int ms) -> QCoro::Task<void> {
            pauses.push_back(ms);
            co_return;
        };
    }
    void TearDown() override
    {
        // Dialogs are closed before the page is deleted, and the host window is cleared last, so
        // nothing is left pointing at freed widgets.
        closeDialogs(&window);
        delete page;
        DialogHost::setHostWindow(nullptr);
        PageTest::TearDown();
    }

    void build()
    {
        // Construct only after the test has stored its sales, since the first load reads them.
        page = new FiadosScreen(activeIndex, sets.rates, sets.sales, sets.clock, sets.desktop, &window);
        page->resize(window.size());
        window.show();
        // The page loads asynchronously. Reading rows before this wait would see the page empty.
        ASSERT_TRUE(waitUntil([this] { return !page->isLoading(); }));
    }

    // A stored credit sale; `day` of March 2025 orders the spreading.
    Venta fiado(const char *id, double total, const QString &name, const QString &phone, int day,
                std::optional<int64_t> nro = std::nullopt, double cash = 0, bool settled = false)
    {
        // Two lines with price and quantity: 1.5 × 2 gives the $3.00 and 3.25 × 1 gives the $3.25
        // that the history test expects.
        const std::vector<SaleLine> lines = {{QStringLiteral("Harina PAN 1kg"), QStringLiteral("7591"), 1.5, 2, false},
                                             {QStringLiteral("Café molido"), QStringLiteral("7592"), 3.25, 1, false}};
        // Marked as synced and at rate 36.5, so a test can tell when the page flags a sale for
        // sync again. A mobile payment in bolívars is also divided by this stored rate, not the
        // current one.
        Venta v{.id = QString::fromLatin1(id),
                .totalDolar = total,
                .fechaVenta = DateTime::local(2025, 3, day, 9, 7),
                .sincronizado = true,
                .pagoEfectivoDolar = cash,
                .pagoMobileBs = 0,
                .vueltoBs = 0,
                .tasaBcvUsada = 36.5,
                .buyerName = name,
                .buyerRif = QStringLiteral("V-1"),
                .nroFactura = nro,
                .itemsJson = saleLinesJson(lines),
                .esFiado = true,
                .fiadoSaldado = settled,
                .buyerPhone = phone};
        // Written straight to the store, so the page only sees it on its next load.
        store().ventas().put(v);
        return v;
    }
    Venta stored(const char *id)
    {
        // Reads through the same query the page uses, which includes settled sales. An unknown id
        // fails the test and returns an empty sale.
        for (const Venta &v : runTask(db().getAllFiados()))
            if (v.id == QLatin1String(id))
                return v;
        ADD_FAILURE() << "no sale " << id;
        return {};
    }
    // Makes the store refuse to write the sale with this id, from a second connection.
    void refuseSale(const char *id)
    {
        // The store is refused on both insert and update, so the sale cannot be saved whether the
        // page inserts it or rewrites it. The abort message "disco lleno" is what the logs and
        // error messages are checked for.
        for (const char *when : {"INSERT", "UPDATE"}) {
            const QByteArray sql = QByteArray("CREATE TRIGGER refuse_") + when + " BEFORE " + when +
                                   " ON Venta WHEN NEW.id = '" + id +
                                   "' BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;";
            // Created on a separate connection, so the page's own store only meets the trigger
            // when it tries to write.
            writeFromAnotherConnection(sql.constData());
        }
    }

    QString text(QWidget *in, const char *name) const
    {
        auto *l = in->findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<none>");
    }
    QWidget *row(int i) { return find(page, QStringLiteral("fiadosRow_") + QString::number(i)); }
    // Each shown row as "letter name status | phone | amount | Bs".
    QStringList rows()
    {
        QStringList out;
        // Rows are numbered from 0 with no gaps. The loop stops at the first index that has no
        // widget.
        for (int i = 0; QWidget *r = page->findChild<QWidget *>(QStringLiteral("fiadosRow_") + QString::number(i)); ++i)
            out << text(r, "avatar") + QLatin1Char(' ') + r->findChild<QLabel *>(QStringLiteral("name"))->text() +
                       QLatin1Char(' ') + text(r, "status") + QStringLiteral(" | ") + text(r, "phone") +
                       QStringLiteral(" | ") + text(r, "amount") + QStringLiteral(" | ") + text(r, "amountBs");
        return out;
    }
    QWidget *openHistory(int i)
    {
        QWidget *r = row(i);
        if (!r)
            return nullptr;
        // Only a customer who owes has a "Cobrar" button; a settled one has "Ver" instead. Either
        // one opens the same history dialog.
        auto *button = r->findChild<QPushButton *>(QStringLiteral("rowCobrar"));
        if (!button)
            button = r->findChild<QPushButton *>(QStringLiteral("rowVer"));
        QTest::mouseClick(button, Qt::LeftButton);
        return dialog("fiadosHistorialDialog");
    }
    QWidget *saleCard(QWidget *history, int i) { return find(history, QStringLiteral("venta_") + QString::number(i)); }
    // From the history of row `i`, the payment dialog with `amount` typed.
    QWidget *startAbono(int i, const QString &amount)
    {
        QWidget *history = openHistory(i);
        if (!history)
            return nullptr;
        QTest::mouseClick(history->findChild<QPushButton *>(QStringLiteral("historialAbonar")), Qt::LeftButton);
        QWidget *abono = dialog("abonoDialog");
        if (abono) {
            auto *field = abono->findChild<QLineEdit *>(QStringLiteral("abonoMonto"));
            // Cleared first so the typed amount replaces any previous one. An empty amount leaves
            // the field blank.
            field->clear();
            QTest::keyClicks(field, amount);
        }
        return abono;
    }
    void waitIdle()
    {
        // Waits until the page is no longer busy and every dialog, the progress dialog included,
        // has closed.
        ASSERT_TRUE(waitUntil([this] { return !page->isBusy() && !DialogHost::isOpen(); }));
    }
    // A payment's end: its first message, with no dialog left open.
    void waitForAbono()
    {
        // A message arrives before the progress dialog closes, so both conditions are needed
        // before reading the store.
        ASSERT_TRUE(waitUntil([this] { return !messages.empty(); }));
        waitIdle();
    }
};

TEST_F(FiadosScreenTest, ShowsWhatEachCustomerOwesLargestFirst)
{
    // Ana's two sales have differently padded phones but still form one row. Her debt is (10 − 4)
    // + 5 = 11, and the phone shows trimmed.
    fiado("a1", 10, QStringLiteral("ana"), QStringLiteral(" 0414-1234567 "), 2, 12, 4);
    fiado("a2", 5, QStringLiteral("ana"), QStringLiteral("0414-1234567"), 9, 13);
    fiado("b1", 20, QStringLiteral("Bruno"), QString(), 3, 14);
    // Carla's only sale is settled, so her row shows AL DÍA with $0.00. The sale's 8 counts toward
    // the settled total and not the pending one.
    fiado("c1", 8, QStringLiteral("Carla"), QStringLiteral("0212-5550000"), 4, 15, 0, true);
    build();

    // Rows are sorted by amount owed: Bruno 20, Ana 11, Carla 0. At rate 40 this gives Bs. 800,00
    // and 440,00, and a missing phone shows "Sin teléfono".
    EXPECT_EQ(rows(), (QStringList{
                          QStringLiteral("B Bruno PENDIENTE | Tlf: Sin teléfono | $20.00 USD | Bs. 800,00"),
                          QStringLiteral("A ana PENDIENTE | Tlf: 0414-1234567 | $11.00 USD | Bs. 440,00"),
                          QStringLiteral("C Carla AL DÍA | Tlf: 0212-5550000 | $0.00 USD | Bs. 0,00"),
                      }));
    EXPECT_TRUE(row(0)->findChild<QPushButton *>(QStringLiteral("rowCobrar")));
    EXPECT_TRUE(row(2)->findChild<QPushButton *>(QStringLiteral("rowVer")));
    // The pending total is 20 + 11 = 31, which is Bs. 1.240,00 at rate 40. Only Bruno and Ana owe,
    // so there are 2 debtors.
    EXPECT_EQ(text(page, "pendingTotalValue"), QStringLiteral("$31.00 USD"));
    EXPECT_EQ(text(page, "pendingTotalLine"), QStringLiteral("Equiv: Bs. 1.240,00"));
    EXPECT_EQ(text(page, "debtorsValue"), QStringLiteral("2"));
    EXPECT_EQ(text(page, "settledTotalValue"), QStringLiteral("$8.00 USD"));
    EXPECT_EQ(text(page, "settledTotalLine"), QStringLiteral("Equiv: Bs. 320,00"));

    // The bolívar figures follow the rate in force, not the sales' own.
    tasa.setValue(50);
    // At 50, the pending 31 becomes 1.550,00 and Bruno's 20 becomes 1.000,00, with no reload.
    EXPECT_EQ(text(page, "pendingTotalLine"), QStringLiteral("Equiv: Bs. 1.550,00"));
    EXPECT_EQ(text(row(0), "amountBs"), QStringLiteral("Bs. 1.000,00"));
}

TEST_F(FiadosScreenTest, SearchAndFilterThroughTheWidgets)
{
    fiado("a1", 10, QStringLiteral("María"), QStringLiteral("0414-1111111"), 2);
    fiado("b1", 4, QStringLiteral("josé"), QString(), 3);
    fiado("c1", 8, QStringLiteral("Carla"), QStringLiteral("0212-5550000"), 4, std::nullopt, 0, true);
    build();
    const auto names = [this] {
        QStringList out;
        for (int i = 0; QWidget *r = page->findChild<QWidget *>(QStringLiteral("fiadosRow_") + QString::number(i)); ++i)
            out << r->findChild<QLabel *>(QStringLiteral("name"))->text();
        return out;
    };
    auto *search = find<QLineEdit>(page, QStringLiteral("fiadosSearch"));
    // The search applies once typing pauses.
    QTest::keyClicks(search, QStringLiteral("MAR"));
    // Right after typing, the list is unchanged. The search only takes effect once typing pauses.
    EXPECT_EQ(names().size(), 3);
    // "MAR" matches "María" without regard to case.
    ASSERT_TRUE(waitUntil([&] { return names() == QStringList{QStringLiteral("María")}; }));
    EXPECT_EQ(rows().size(), 1);
    search->setText(QStringLiteral("zzz"));
    ASSERT_TRUE(waitUntil([&] { return names().isEmpty(); }));
    EXPECT_EQ(rows(), QStringList());
    EXPECT_EQ(text(page, "fiadosEmpty"), QStringLiteral("No se encontraron registros de fiados."));
    search->clear();
    ASSERT_TRUE(waitUntil([&] { return names().size() == 3; }));
    // A filter applies at once.
    auto *filter = find<QComboBox>(page, QStringLiteral("fiadosFilter"));
    // Index 2 keeps only settled customers, and index 1 only those who owe.
    filter->setCurrentIndex(2);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Carla")});
    filter->setCurrentIndex(1);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("María"), QStringLiteral("josé")}));
    search->setText(QStringLiteral("teléfono"));
    // The pending filter stays on. josé has no phone, so his match on "teléfono" comes from the
    // "Sin teléfono" text shown in its place.
    ASSERT_TRUE(waitUntil([&] { return names() == QStringList{QStringLiteral("josé")}; }));
}

TEST_F(FiadosScreenTest, TheHistoryShowsOpenSalesTheirLinesAndPayments)
{
    fiado("a1", 10, QStringLiteral("Ana"), QStringLiteral("0414"), 2, 12, 4);
    // Stored again with broken JSON, so its history card shows no lines at all.
    Venta noLines = fiado("a2", 5, QStringLiteral("Ana"), QStringLiteral("0414"), 3);
    noLines.itemsJson = QStringLiteral("{not json");
    store().ventas().put(noLines);
    Venta mobile = fiado("a3", 5, QStringLiteral("Ana"), QStringLiteral("0414"), 4);
    // 73 Bs at the sale's rate of 36.5 counts as $2.00 paid. That leaves $3.00 open on a total of
    // 5.
    mobile.pagoMobileBs = 73;
    // The quantity here is a string and there is no price, so the line shows as "0x Pan = $0.00".
    mobile.itemsJson = QStringLiteral("[{\"nombre\":\"Pan\",\"cantidad\":\"2\"}]");
    store().ventas().put(mobile);
    fiado("a4", 7, QStringLiteral("Ana"), QStringLiteral("0414"), 5, 9, 0, true);
    build();

    QWidget *history = openHistory(0);
    ASSERT_TRUE(history);
    EXPECT_EQ(text(history, "historialName"), QStringLiteral("Ana"));
    EXPECT_EQ(text(history, "historialPhone"), QStringLiteral("Tel: 0414"));
    // The pending figure is 6 + 5 + 3 = 14. The settled a4 adds its 7 only to the settled figure
    // and gets no card.
    EXPECT_EQ(text(history, "historialPending"), QStringLiteral("$14.00"));
    EXPECT_EQ(text(history, "historialSettled"), QStringLiteral("$7.00"));
    QWidget *first = saleCard(history, 0);
    EXPECT_EQ(text(first, "factura"), QStringLiteral("Factura: #12"));
    EXPECT_EQ(text(first, "fecha"), QStringLiteral("02/03/2025 9:07 AM"));
    // The paid amount is the sale's $4 in cash, so 10 − 4 leaves $6.00 to pay.
    EXPECT_EQ(text(first, "abonos"), QStringLiteral("Abonado: $4.00 (Falta: $6.00)"));
    EXPECT_EQ(text(saleCard(history, 1), "factura"), QStringLiteral("Factura: #1")); // no number: its position
    EXPECT_EQ(text(saleCard(history, 1), "abonos"), QStringLiteral("Sin abonos"));
    EXPECT_EQ(text(saleCard(history, 2), "abonos"), QStringLiteral("Abonado: $2.00 (Falta: $3.00)"));

    // Expanded: the lines, none for unreadable ones, a line without numbers shows 0. They are read
    // when a sale is first opened, and shown once however often it is opened again.
    QWidget *details = find(first, QStringLiteral("ventaDetails"));
    EXPECT_FALSE(details->isVisible());
    // The header toggles the details, so three clicks leave them open. The loop below then counts
    // the lines to show they were not added twice.
    click(first, "ventaHeader");
    EXPECT_TRUE(details->isVisible());
    click(first, "ventaHeader");
    EXPECT_FALSE(details->isVisible());
    click(first, "ventaHeader");
    QStringList lines;
    for (QWidget *card : {first, saleCard(history, 1), saleCard(history, 2)}) {
        // The other two cards are opened once each, so that their lines get read.
        if (card != first)
            click(card, "ventaHeader");
        QStringList shown;
        const auto labels = card->findChildren<QLabel *>(QStringLiteral("saleLine"));
        const auto amounts = card->findChildren<QLabel *>(QStringLiteral("saleLineAmount"));
        for (qsizetype i = 0; i < labels.size(); ++i)
            shown << labels[i]->text() + QStringLiteral(" = ") + amounts[i]->text();
        lines << shown.join(QStringLiteral(", "));
    }
    // The history wrote "2 x Harina PAN"; the quantity and its "x" stand together.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("2x Harina PAN 1kg = $3.00, 1x Café molido = $3.25"), QString(),
                                  QStringLiteral("0x Pan = $0.00")}));
    // The payment button is present because Ana still owes.
    EXPECT_TRUE(history->findChild<QPushButton *>(QStringLiteral("historialAbonar")));
}

TEST_F(FiadosScreenTest, ASettledCustomerHasNothingToPay)
{
    fiado("c1", 8, QStringLiteral("Carla"), QStringLiteral("0212"), 4, 15, 0, true);
    build();
    QWidget *history = openHistory(0);
    ASSERT_TRUE(history);
    // With no open sale, the dialog shows this notice instead of cards and offers no payment
    // button.
    EXPECT_EQ(text(history, "historialNone"), QStringLiteral("Sin facturas pendientes 🎉"));
    EXPECT_FALSE(history->findChild<QPushButton *>(QStringLiteral("historialAbonar")));
}

// The history opened on its close button, so Enter closed it. With a debt it opens on "Registrar
// Abono / Pago", and Enter goes on to the payment; with none, on the close button.
TEST_F(FiadosScreenTest, TheHistoryOpensOnItsConfirmingButton)
{
    fiado("a1", 10, QStringLiteral("Ana"), QStringLiteral("0414"), 2, 12);
    fiado("c1", 8, QStringLiteral("Carla"), QStringLiteral("0212"), 4, 15, 0, true);
    build();
    // The window is made active so that QApplication::focusWidget reports the dialog's focused
    // button.
    QApplication::setActiveWindow(&window);
    const auto focusName = [] {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName().toStdString() : std::string("<nothing>");
    };

    ASSERT_TRUE(openHistory(0)); // Ana, who owes
    EXPECT_EQ(focusName(), "historialAbonar");
    // Enter on the focused button moves on to the payment dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(dialog("abonoDialog"));
    closeDialogs(&window);

    ASSERT_TRUE(openHistory(1)); // Carla, settled
    EXPECT_EQ(focusName(), "historialClose");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // On a settled customer, Enter closes the history.
    EXPECT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
}

TEST_F(FiadosScreenTest, SaldarEstaSettlesOneSaleAndKeepsItsPayments)
{
    fiado("a1", 10, QStringLiteral("Ana"), QStringLiteral("0414"), 2, 12, 4);
    fiado("a2", 5, QStringLiteral("Ana"), QStringLiteral("0414"), 3);
    build();
    QWidget *history = openHistory(0);
    ASSERT_TRUE(history);
    // Card 1 is a2 (day 3, no invoice number), because cards follow sale date.
    QWidget *second = saleCard(history, 1);
    click(second, "ventaHeader");
    click(second, "saldarButton");
    waitIdle();

    const Venta a2 = stored("a2");
    EXPECT_TRUE(a2.fiadoSaldado);
    // A settled sale gets a settle date and is marked unsynced, and the page triggers exactly one
    // sync. Its cash of 0 is left as it was.
    EXPECT_TRUE(a2.fechaSaldo.has_value());
    EXPECT_FALSE(a2.sincronizado);
    EXPECT_EQ(a2.pagoEfectivoDolar, 0);
    EXPECT_FALSE(stored("a1").fiadoSaldado);
    EXPECT_EQ(syncs, 1);
    ASSERT_EQ(messages.size(), 1u);
    // a2 has no number, so the number is missing from the message.
    EXPECT_EQ(messages[0].text, QStringLiteral("Factura # saldada con éxito."));
    EXPECT_EQ(messages[0].kind, Kind::Success);
    // Reloaded: what is left is A's open 6.
    EXPECT_EQ(rows(), QStringList{QStringLiteral("A Ana PENDIENTE | Tlf: 0414 | $6.00 USD | Bs. 240,00")});
    // a2's 5 moves to the settled total.
    EXPECT_EQ(text(page, "settledTotalValue"), QStringLiteral("$5.00 USD"));

    // With an invoice number.
    history = openHistory(0);
    ASSERT_TRUE(history);
    click(saleCard(history, 0), "ventaHeader");
    click(saleCard(history, 0), "saldarButton");
    waitIdle();
    EXPECT_EQ(messages.back().text, QStringLiteral("Factura #12 saldada con éxito."));
    // Settling a1 keeps its earlier $4 cash rather than filling the cash in up to the total.
    EXPECT_EQ(stored("a1").pagoEfectivoDolar, 4);
}

TEST_F(FiadosScreenTest, AFailedSaldarLeavesTheSaleAndTheDialogAsTheyWere)
{
    fiado("a1", 10, QStringLiteral("Ana"), QStringLiteral("0414"), 2, 12);
    build();
    refuseSale("a1");
    Log::Capture log;
    QWidget *history = openHistory(0);
    ASSERT_TRUE(history);
    click(saleCard(history, 0), "ventaHeader");
    click(saleCard(history, 0), "saldarButton");
    // Only the busy flag can be waited on here, since the history dialog is expected to stay open.
    ASSERT_TRUE(waitUntil([this] { return !page->isBusy(); }));
    // On failure, the history stays on top, no message or sync happens, the sale is left as stored
    // and the row still shows $10.00.
    EXPECT_EQ(DialogHost::topCard(), history);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(syncs, 0);
    EXPECT_FALSE(stored("a1").fiadoSaldado);
    EXPECT_TRUE(stored("a1").sincronizado);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("A Ana PENDIENTE | Tlf: 0414 | $10.00 USD | Bs. 400,00")});
    // The trigger's abort message reaches the log.
    EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("disco lleno")));
}

TEST_F(FiadosScreenTest, APaymentIsSpreadOldestFirstAndTheRestIsChange)
{
    // B is stored first but is the younger sale.
    fiado("B", 5, QStringLiteral("Ana"), QStringLiteral("0414"), 9, 13);
    fiado("A", 10, QStringLiteral("Ana"), QStringLiteral("0414"), 2, 12, 4);
    build();
    // Ana owes (10 − 4) + 5 = 11, so a payment of 15 covers both sales and leaves 4 over.
    QWidget *abono = startAbono(0, QStringLiteral("15"));
    ASSERT_TRUE(abono);
    EXPECT_EQ(text(abono, "abonoTitle"), QStringLiteral("Registrar Abono - Ana"));
    EXPECT_EQ(text(abono, "abonoDeuda"), QStringLiteral("Deuda Total Pendiente: $11.00 USD"));
    click(abono, "abonoAbonar");
    waitForAbono();

    const Venta a = stored("A");
    const Venta b = stored("B");
    EXPECT_TRUE(a.fiadoSaldado && b.fiadoSaldado);
    // The older A takes its open 6, raising its cash to 10. B then takes its 5, and the remaining
    // 15 − 11 = 4 becomes change.
    EXPECT_EQ(a.pagoEfectivoDolar, 10);
    EXPECT_EQ(b.pagoEfectivoDolar, 5);
    EXPECT_FALSE(a.sincronizado || b.sincronizado);
    EXPECT_TRUE(a.fechaSaldo && b.fechaSaldo);
    EXPECT_EQ(syncs, 1);
    ASSERT_TRUE(waitUntil([this] { return messages.size() == 2; }));
    EXPECT_EQ(messages[0].text, QStringLiteral("Abono registrado con éxito para Ana!"));
    EXPECT_EQ(messages[0].kind, Kind::Success);
    EXPECT_EQ(messages[1].text, QStringLiteral("Vuelto a entregar: $4.00"));
    EXPECT_EQ(messages[1].kind, Kind::Warning);
    // The change warning is shown after a single pause as long as the success message's duration.
    EXPECT_EQ(pauses, std::vector<int>{messages[0].durationMs});
    EXPECT_EQ(rows(), QStringList{QStringLiteral("A Ana AL DÍA | Tlf: 0414 | $0.00 USD | Bs. 0,00")});
}

TEST_F(FiadosScreenTest, APartialPaymentLeavesTheYoungerSaleOpen)
{
    fiado("B", 5, QStringLiteral("Ana"), QStringLiteral("0414"), 9, 13);
    fiado("A", 10, QStringLiteral("Ana"), QStringLiteral("0414"), 2, 12, 4);
    // A sync that raises is logged and changes nothing of the payment.
    sets.sales.syncPendingVentas = [this]() -> QCoro::Task<void> {
        ++syncs;
        throw Exception(QStringLiteral("sin red"));
        co_return;
    };
    Log::Capture log;
    build();
    // Surrounding spaces are ignored, and Enter in the amount field submits like the button.
    QWidget *abono = startAbono(0, QStringLiteral(" 10 "));
    ASSERT_TRUE(abono);
    QTest::keyClick(abono->findChild<QLineEdit *>(QStringLiteral("abonoMonto")), Qt::Key_Return);
    waitForAbono();
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Error en sync de abono: Exception: sin red")));
    EXPECT_TRUE(stored("A").fiadoSaldado);
    // A's open 6 comes first and raises its cash to 10. The remaining 4 goes to B, leaving 5 − 4 =
    // 1 owed.
    EXPECT_EQ(stored("A").pagoEfectivoDolar, 10);
    EXPECT_FALSE(stored("B").fiadoSaldado);
    EXPECT_EQ(stored("B").pagoEfectivoDolar, 4);
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Abono registrado con éxito para Ana!")});
    // No change is due, so there is no warning and no pause.
    EXPECT_TRUE(pauses.empty());
    // At rate 40, the $1.00 left shows as Bs. 40,00.
    EXPECT_EQ(rows(), QStringList{QStringLiteral("A Ana PENDIENTE | Tlf: 0414 | $1.00 USD | Bs. 40,00")});
}

TEST_F(FiadosScreenTest, AnAmountThatIsNotAboveZeroIsRefused)
{
    fiado("A", 10, QStringLiteral("Ana"), QStringLiteral("0414"), 2);
    build();
    QWidget *abono = startAbono(0, QString());
    ASSERT_TRUE(abono);
    auto *field = abono->findChild<QLineEdit *>(QStringLiteral("abonoMonto"));
    // Beyond 10^12 a typed amount is no amount, as it is on the sales page.
    for (const char *typed : {"", "0", "12,5", "abc", "-3", "1000000000001", "5e306"}) {
        SCOPED_TRACE(typed);
        messages.clear();
        field->setText(QString::fromLatin1(typed));
        click(abono, "abonoAbonar");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("Por favor ingrese un monto válido mayor a 0."));
        // Each refusal shows one message for 4000 ms and leaves the payment dialog open for
        // another try.
        EXPECT_EQ(messages[0].durationMs, 4000);
        EXPECT_EQ(DialogHost::topCard(), abono);
    }
    click(abono, "abonoCancelar");
    waitIdle();
    // Cancelling stores nothing and starts no sync.
    EXPECT_EQ(stored("A").pagoEfectivoDolar, 0);
    EXPECT_TRUE(stored("A").sincronizado);
    EXPECT_EQ(syncs, 0);
}

// A payment whose sales cannot all be written stores none of them and says so: the store refuses
// one (a failure used to keep the sales written before it and still report success), or one was
// removed since the page read it (written back from the line-free copy, it would return without
// its lines).
struct UnwritableSale {
    // Test name given to the case by the instantiation's name generator.
    const char *name;
    bool removed; // else the store refuses to write it
    // Text the error message must contain for this case.
    const char *said;
};
// Lets gtest print a case by its name in failure output.
void PrintTo(const UnwritableSale &sale, std::ostream *out) { *out << sale.name; }

class FiadosUnwritablePaymentTest : public FiadosScreenTest, public testing::WithParamInterface<UnwritableSale> {};

TEST_P(FiadosUnwritablePaymentTest, WritesNothingAndSaysSo)
{
    fiado("A", 10, QStringLiteral("Ana"), QStringLiteral("0414"), 2, 12, 4);
    fiado("B", 5, QStringLiteral("Ana"), QStringLiteral("0414"), 9, 13);
    build();
    // The store is changed from another connection after the load, so the page still shows B as
    // owed.
    if (GetParam().removed)
        writeFromAnotherConnection("DELETE FROM Venta WHERE id = 'B'");
    else
        refuseSale("B");
    QWidget *abono = startAbono(0, QStringLiteral("15"));
    ASSERT_TRUE(abono);
    click(abono, "abonoAbonar");
    waitForAbono();

    EXPECT_FALSE(stored("A").fiadoSaldado);
    // A would have been settled first, yet it keeps its cash of 4 and its synced flag, so nothing
    // was written before B failed.
    EXPECT_EQ(stored("A").pagoEfectivoDolar, 4);
    EXPECT_TRUE(stored("A").sincronizado);
    const std::optional<Venta> b = runTask(db().getVentaById(QStringLiteral("B")));
    // A removed B must stay removed, and a refused B stays present but unsettled.
    EXPECT_EQ(b.has_value(), !GetParam().removed);
    EXPECT_FALSE(b && b->fiadoSaldado);
    EXPECT_EQ(syncs, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error al registrar abono: ")))
        << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(QString::fromUtf8(GetParam().said))) << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].kind, Kind::Error);
    EXPECT_TRUE(pauses.empty());
    // Even on failure, the payment ends with every dialog closed.
    EXPECT_FALSE(DialogHost::isOpen()); // the progress dialog closed
}

INSTANTIATE_TEST_SUITE_P(Fiados, FiadosUnwritablePaymentTest,
                         testing::Values(UnwritableSale{"Refused", false, "disco lleno"},
                                         UnwritableSale{"RemovedSinceTheLoad", true, "Venta no encontrada: B"}),
                         [](const testing::TestParamInfo<UnwritableSale> &info) { return info.param.name; });

// The page reads its credit sales without their lines, and writes back whole sales: what a
// payment or a settlement stores must still carry each sale's own lines.
TEST_F(FiadosScreenTest, PaymentsAndSettlementsKeepEachSalesLines)
{
    // fiado returns each sale as stored, lines included, so they can be compared against what is
    // read back.
    std::vector<Venta> sales = {fiado("A", 10, QStringLiteral("Ana"), QStringLiteral("0414"), 2, 12, 4),
                                fiado("B", 5, QStringLiteral("Ana"), QStringLiteral("0414"), 9, 13),
                                fiado("C", 20, QStringLiteral("Beto"), QStringLiteral("0416"), 3, 14)};
    // Lines of its own for B, so that no sale is written with another's.
    sales[1].itemsJson = saleLinesJson({{QStringLiteral("Queso"), QStringLiteral("7593"), 5, 1, false}});
    // Stored again so that B's lines differ from A's and C's.
    store().ventas().put(sales[1]);
    build();
    // The two rows are Beto, owing 20, and Ana, owing (10 − 4) + 5 = 11.
    ASSERT_EQ(rows().size(), 2);

    // Beto (20 owed) comes first: "Saldar esta" on C.
    QWidget *history = openHistory(0);
    ASSERT_TRUE(history);
    click(saleCard(history, 0), "ventaHeader");
    click(saleCard(history, 0), "saldarButton");
    waitIdle();
    // Ana: 8 settles A (6 open) and leaves 2 on B.
    QWidget *abono = startAbono(0, QStringLiteral("8"));
    ASSERT_TRUE(abono);
    click(abono, "abonoAbonar");
    waitForAbono();
    ASSERT_EQ(messageTexts(), (QStringList{QStringLiteral("Factura #14 saldada con éxito."),
                                           QStringLiteral("Abono registrado con éxito para Ana!")}));

    const struct {
        double cash;
        bool settled;
    } expected[] = {{10, true}, {2, false}, {0, true}};
    for (size_t i = 0; i < sales.size(); ++i) {
        SCOPED_TRACE(sales[i].id.toStdString());
        const std::optional<Venta> back = runTask(db().getVentaById(sales[i].id));
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->itemsJson);
        EXPECT_EQ(*back->itemsJson, *sales[i].itemsJson);
        EXPECT_EQ(back->pagoEfectivoDolar, expected[i].cash);
        EXPECT_EQ(back->fiadoSaldado, expected[i].settled);
        EXPECT_FALSE(back->sincronizado);
        // The same local id and a count of 3 show that sales were rewritten in place, with no new
        // rows added.
        EXPECT_EQ(back->localId, sales[i].localId);
    }
    EXPECT_EQ(store().ventas().count(), 3);
}

TEST_F(FiadosScreenTest, ReloadsOnItsPageAndKeepsWhatItShowedWhenALoadFails)
{
    fiado("A", 10, QStringLiteral("Ana"), QStringLiteral("0414"), 2);
    build();
    ASSERT_EQ(rows().size(), 1);
    fiado("B", 3, QStringLiteral("Beto"), QStringLiteral("0416"), 3);
    // 3 is not the page's index, so the newly stored B does not appear yet.
    activeIndex.setValue(3);
    EXPECT_EQ(rows().size(), 1);
    // Switching to index 8 reloads the page and picks up Beto.
    activeIndex.setValue(8);
    ASSERT_TRUE(waitUntil([this] { return rows().size() == 2; }));

    Log::Capture log;
    // Every later read fails, which makes the refresh fail.
    db().resetForTests(); // no store: the next load fails
    click(page, "fiadosRefresh");
    ASSERT_TRUE(waitUntil([this] { return !page->isLoading(); }));
    EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("Error al cargar datos de fiados: ")));
    // After the failed load, the page keeps the rows and the 10 + 3 = 13 total it showed before.
    // The failure is only logged, with no message for the user.
    EXPECT_EQ(rows().size(), 2);
    EXPECT_EQ(text(page, "pendingTotalValue"), QStringLiteral("$13.00 USD"));
    EXPECT_TRUE(messages.empty());
}

// The credit accounts on the seeded shop, in the main layout at both sizes: the page, a client's
// history with one sale opened, and the payment dialog.
class FiadosScreenshots : public ShopScreenshots {};

TEST_P(FiadosScreenshots, Screenshots)
{
    // Opens the page through the app's main layout on the seeded shop rather than building it
    // directly.
    openLayout(Page::Fiados);
    auto *page = shownPage<FiadosScreen>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([page] { return !page->isLoading(); }));
    save(keptAtSmallSize(QStringLiteral("fiados_page")));
    QWidget *row = find<QWidget>(page, QStringLiteral("fiadosRow_0"));
    ASSERT_TRUE(row);
    auto *open = row->findChild<QPushButton *>(QStringLiteral("rowCobrar"));
    // The first row may be a debtor or settled, so either button is clicked to open the history.
    click(open ? open : row->findChild<QPushButton *>(QStringLiteral("rowVer")));
    QWidget *history = dialog("fiadosHistorialDialog");
    ASSERT_TRUE(history);
    click(find<QWidget>(history, QStringLiteral("venta_0")), QStringLiteral("ventaHeader"));
    save(keptAtSmallSize(QStringLiteral("fiados_history")));
    click(history, QStringLiteral("historialAbonar"));
    QWidget *abono = dialog("abonoDialog");
    ASSERT_TRUE(abono);
    // Typed so the screenshot shows an amount entered, without submitting it.
    QTest::keyClicks(find<QLineEdit>(abono, QStringLiteral("abonoMonto")), QStringLiteral("25"));
    save(keptAtSmallSize(QStringLiteral("fiados_abono")));
}

// Instantiates the screenshot test once for each of the two layout sizes.
VELNOR_SCREENSHOTS_AT_BOTH_SIZES(FiadosScreenshots);

} // namespace
