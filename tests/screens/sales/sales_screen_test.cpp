#include "screens/sales/sales_screen.h"

#include "common/screen_fit.h"
#include "common/screenshot_shop.h"
#include "core/app_paths.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "file_size_limit.h"
#include "local_http_server.h"
#include "models/sale_line.h"
#include "page_test.h"
#include "platform/preference_store.h"
#include "qr_decode.h"
#include "screens/common/product_editor.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/sales/cart_row.h"
#include "screens/shell/velnorpos_app.h"
#include "services/app_config.h"
#include "services/barcode_scanner_controller.h"
#include "services/preference_keys.h"
#include "services/print_sink.h"
#include "services/product_catalogue.h"
#include "services/shop_settings.h"
#include "services/tasa_service.h"
#include "services/wifi_scanner_service.h"
#include "theme/app_theme.h"
#include "utils/qr_code.h"
#include "widgets/barcode_scanner_listener.h"
#include "widgets/camera_scan_dialog.h"
#include "widgets/cashier_assistant_dialog.h"
#include "widgets/dialog_host.h"
#include "widgets/painted_text.h"
#include "widgets/tile_group.h"
#include "widgets/ui_kit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHelpEvent>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrlQuery>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using Kind = Snackbar::Kind;

// A pixel of the theme's primary blue, or close to it where a stroke is smoothed.
bool nearPrimary(QRgb c)
{
    const QRgb primary = AppTheme::Colors::primary;
    return std::abs(qRed(c) - qRed(primary)) + std::abs(qGreen(c) - qGreen(primary)) +
               std::abs(qBlue(c) - qBlue(primary)) <
           90;
}

class SalesScreenTest : public PageTest, protected FakeRateSet {
protected:
    ObservableValue<int> activeIndex{1};
    bool slowFetch = false; // a rate refresh completes from the event loop
    std::function<void()> pendingCountHook;
    CapturingPrintSink sink;
    SalesScreen *page = nullptr;

    void SetUp() override
    {
        PageTest::SetUp();
        DialogHost::setHostWindow(&window);
        PrintSink::setCurrent(&sink);
        sets = services();
        useFakeRates(sets);
        tasaMiscelaneos.setValue(0.995);
        fetchResult = {40, true};
        sets.rates.fetchAndSaveTasa =
            [this, fetch = sets.rates.fetchAndSaveTasa](bool force) -> QCoro::Task<RateServices::Refresh> {
            auto refresh = fetch(force); // recorded at once
            if (slowFetch) {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(1);
                co_await NextTimeout{&timer};
            }
            co_return co_await std::move(refresh);
        };
        sets.rates.setMiscelaneosEnabled = [this](bool on) -> QCoro::Task<void> {
            miscelaneosEnabled.setValue(on);
            co_return;
        };
        sets.sales.updatePendingCount = [this, count = sets.sales.updatePendingCount]() -> QCoro::Task<void> {
            co_await count();
            if (pendingCountHook)
                pendingCountHook();
        };
    }
    void TearDown() override
    {
        closeDialogs(&window);
        delete page;
        PrintSink::setCurrent(nullptr);
        DialogHost::setHostWindow(nullptr);
        PageTest::TearDown();
    }

    void build(ObservableValue<int> *notifier)
    {
        page = new SalesScreen(nullptr, nullptr, notifier, sets.rates, sets.sales, sets.desktop, &window);
        page->resize(window.size());
        window.show();
        ASSERT_TRUE(waitUntil([this] { return !page->isLoadingProductos(); }));
    }
    void build() { build(&activeIndex); }

    Producto stock(const QString &code, double price, int64_t units, double mayor = 0)
    {
        Producto p{.id = QStringLiteral("id-") + code,
                   .codigoBarras = code,
                   .nombre = QStringLiteral("Producto ") + code,
                   .precioDolar = price,
                   .precioCompra = 1,
                   .stockLocal = units,
                   .precioMayorDolar = mayor};
        store().productos().put(p);
        return p;
    }
    // Three stored clients: "ANA PÉREZ" (V-12345678), "Bodega Luis" (J-40000001), "Mariana Sol" (E-999).
    void storeThreeClients()
    {
        for (const auto &[rif, nombre] :
             {std::pair{"V-12345678", "ANA PÉREZ"}, {"J-40000001", "Bodega Luis"}, {"E-999", "Mariana Sol"}}) {
            Cliente c{.id = QStringLiteral("id-") + QLatin1String(rif),
                      .cedulaRif = QLatin1String(rif),
                      .nombre = QString::fromUtf8(nombre),
                      .fechaRegistro = DateTime::now()};
            store().clientes().put(c);
        }
    }
    void tapCatalog(int row)
    {
        auto *list = find<QListView>(QStringLiteral("salesCatalog"));
        const QModelIndex index = list->model()->index(row, 0);
        ASSERT_TRUE(index.isValid());
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          SalesScreen::catalogAddButtonRect(list->visualRect(index)).center());
    }
    QString dialogText(const char *dialogName, const char *labelName)
    {
        QWidget *card = dialog(dialogName);
        if (!card)
            return QStringLiteral("<no dialog>");
        auto *l = card->findChild<QLabel *>(QLatin1String(labelName));
        return l ? l->text() : QStringLiteral("<no label>");
    }
    std::vector<Venta> ventas() { return runTask(db().getAllVentas()); }
    int64_t stockOf(const QString &code) { return runTask(db().getProductoByCodigoBarras(code))->stockLocal; }
    void waitIdle()
    {
        ASSERT_TRUE(waitUntil([this] { return !page->isProcessing(); }));
    }
    // "Finalizar venta", confirmed, up to the success dialog.
    void charge()
    {
        click(QStringLiteral("finalizarVenta"));
        answer("confirmVentaDialog", "confirmYes");
        ASSERT_TRUE(dialog("ventaSuccessDialog"));
        waitIdle();
    }
    // The first cart line's quantity, set through its quantity dialog.
    void setQuantity(int64_t cantidad)
    {
        click(QStringLiteral("qty"));
        QWidget *card = dialog("quantityDialog");
        ASSERT_TRUE(card);
        auto *field = card->findChild<QLineEdit *>(QStringLiteral("quantityField"));
        field->setText(QString::number(cantidad));
        QTest::keyClick(field, Qt::Key_Return);
        spin();
        ASSERT_EQ(page->cart().cart[0].cantidad, cantidad);
    }
    // A drag of the handle `name` by `dx` pixels: pressed, moved with the button held, released.
    void drag(const QString &name, int dx)
    {
        QWidget *handle = find<QWidget>(name);
        const QPointF from(2, 100);
        const QPointF to = from + QPointF(dx, 0);
        QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
    }
    void spin()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The keyboard as the window system delivers it: each key to the focus widget, or to the
    // window when nothing has the focus. Keys typed by hand come 300 ms apart; a scanner's 8 ms
    // apart, closed by Enter. (Sent to a widget, QTest's keys carry no timestamp, so the
    // listener times them by the injected clock; sent to no widget they would carry the real
    // time of their sending.)
    int64_t keyClock = 5'000'000;
    void keyboard()
    {
        Clock::setMonotonicForTests([this] { return keyClock; });
    }
    static QWidget *keyTarget()
    {
        QWidget *focus = QApplication::focusWidget();
        return focus ? focus : QApplication::activeWindow();
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(keyTarget(), k, modifiers);
    }
    void typeByHand(const char *text)
    {
        for (const char *c = text; *c; ++c) {
            keyClock += 300;
            QTest::keyClick(keyTarget(), *c);
        }
        keyClock += 300;
    }
    void scanByKeys(const char *code)
    {
        keyClock += 1000;
        for (const char *c = code; *c; ++c) {
            keyClock += 8;
            QTest::keyClick(keyTarget(), *c);
        }
        keyClock += 8;
        key(Qt::Key_Return);
        keyClock += 1000;
    }
    static QString focusName()
    {
        QWidget *f = QApplication::focusWidget();
        return f ? f->objectName() : QStringLiteral("<nothing>");
    }
    // The focus marks shown around `part`, whoever drew them: the overlays that let the mouse
    // through and enclose it with no more than a few pixels to spare.
    QList<QWidget *> marksAround(const QWidget *part)
    {
        const QRect shown(part->mapTo(&window, QPoint(0, 0)), part->size());
        QList<QWidget *> marks;
        for (QWidget *w : window.findChildren<QWidget *>()) {
            const QRect mark(w->mapTo(&window, QPoint(0, 0)), w->size());
            if (w->isVisible() && w->testAttribute(Qt::WA_TransparentForMouseEvents) && mark.contains(shown) &&
                shown.adjusted(-8, -8, 8, 8).contains(mark))
                marks << w;
        }
        return marks;
    }
    // The one mark around `part`: the theme's ring, whole inside the widget that holds it (so
    // nothing cuts it), 4 px out from `part` on every side, and nothing else painted in the
    // primary colour within those 4 px; else what is wrong.
    std::string ringAround(const QWidget *part)
    {
        const QList<QWidget *> marks = marksAround(part);
        if (marks.size() != 1)
            return std::to_string(marks.size()) + " marks";
        QWidget *ring = marks.front();
        if (ring->objectName() != QLatin1String("focusRing"))
            return "not the theme's ring: " + ring->objectName().toStdString();
        if (!ring->parentWidget()->rect().contains(ring->geometry()))
            return "cut by " + ring->parentWidget()->objectName().toStdString();
        const QRect inWindow(part->mapTo(&window, QPoint(0, 0)), part->size());
        if (QRect(ring->mapTo(&window, QPoint(0, 0)), ring->size()) != inWindow.adjusted(-4, -4, 4, 4))
            return "not 4 px around it";
        ring->hide();
        const QImage bare = window.grab().toImage();
        ring->show();
        const QRect band = inWindow.adjusted(-4, -4, 4, 4).intersected(bare.rect());
        int painted = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                painted += !inWindow.contains(x, y) && nearPrimary(bare.pixel(x, y));
        if (painted > 0)
            return std::to_string(painted) + " pixels of another mark beside the ring";
        return "";
    }
};

TEST_F(SalesScreenTest, RingsUpACashSaleThroughTheWidgets)
{
    stock(QStringLiteral("7501"), 2.5, 10);
    stock(QStringLiteral("7502"), 10, 1);
    build();
    tapCatalog(0);
    tapCatalog(0);
    tapCatalog(1);
    ASSERT_EQ(page->cart().cart.size(), 2u);
    EXPECT_EQ(find<QLabel>(QStringLiteral("totalBs"))->text(), QStringLiteral("Bs. 600,00"));

    click(QStringLiteral("metodoEfectivo"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("efectivo"))->text(), QStringLiteral("15.00"));
    typeIn(QStringLiteral("efectivo"), QStringLiteral("20"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("changeHeading"))->text(), QStringLiteral("VUELTO / CAMBIO"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("changeAmount"))->text(), QStringLiteral("Bs. 200.00"));

    click(QStringLiteral("finalizarVenta"));
    EXPECT_EQ(dialogText("confirmVentaDialog", "confirmTotal"), QStringLiteral("$15.00 / Bs. 600.00"));
    answer("confirmVentaDialog", "confirmYes");

    EXPECT_EQ(dialogText("ventaSuccessDialog", "successFactura"), QStringLiteral("FACTURA: 00000001"));
    EXPECT_EQ(dialogText("ventaSuccessDialog", "successPaid"), QStringLiteral("Efectivo: $20.00 USD"));
    EXPECT_EQ(dialogText("ventaSuccessDialog", "successChange"), QStringLiteral("Bs. 200.00"));
    EXPECT_EQ(dialogText("ventaSuccessDialog", "successChangeUsd"), QStringLiteral("Ref: $5.00 USD"));
    waitIdle();

    const std::vector<Venta> stored = ventas();
    ASSERT_EQ(stored.size(), 1u);
    const Venta &v = stored[0];
    EXPECT_EQ(v.totalDolar, 15);
    EXPECT_EQ(v.pagoEfectivoDolar, 20);
    EXPECT_EQ(v.pagoMobileBs, 0);
    EXPECT_EQ(v.vueltoBs, 200);
    EXPECT_EQ(v.tasaBcvUsada, 40);
    EXPECT_EQ(v.nroFactura, 1);
    EXPECT_EQ(v.buyerName, QStringLiteral("CONSUMIDOR FINAL"));
    EXPECT_EQ(v.buyerRif, QStringLiteral("Venta Sin Identificación"));
    EXPECT_FALSE(v.esFiado);
    EXPECT_EQ(
        v.itemsJson,
        QStringLiteral(
            R"([{"nombre":"Producto 7501","codigoBarras":"7501","precioDolar":2.5,"cantidad":2,"exentoIva":false},)"
            R"({"nombre":"Producto 7502","codigoBarras":"7502","precioDolar":10.0,"cantidad":1,"exentoIva":false}])"));
    EXPECT_EQ(stockOf(QStringLiteral("7501")), 8);
    EXPECT_EQ(stockOf(QStringLiteral("7502")), 0);
    EXPECT_EQ(ShopSettings::fiscalControlInicial(), 2);
    EXPECT_TRUE(runTask(db().getAllClientes()).empty());

    // The page is ready for the next sale; the catalogue shows the stock sold without a reload.
    EXPECT_TRUE(page->cart().cart.empty());
    EXPECT_EQ(page->cart().metodoPago, MetodoPago::efectivo);
    EXPECT_EQ(page->catalog().producto(uint32_t(0)).stockLocal, 8);
    EXPECT_EQ(page->catalog().producto(uint32_t(1)).stockLocal, 0);

    answer("ventaSuccessDialog", "successPrint");
    ASSERT_TRUE(waitUntil([this] { return !sink.jobs.isEmpty(); }));
    EXPECT_EQ(sink.jobs[0], QStringLiteral("Ticket_") + v.id.left(8).toUpper() + QStringLiteral(".pdf"));
    EXPECT_TRUE(sink.pdfs[0].startsWith("%PDF"));
}

TEST_F(SalesScreenTest, CreditSaleInThreeInstalmentsIsStoredTogether)
{
    stock(QStringLiteral("7501"), 10, 5);
    build();
    tapCatalog(0);
    click(QStringLiteral("metodoFiado"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("clienteNombre"))->text(), QString());
    typeIn(QStringLiteral("clienteNombre"), QStringLiteral("Ana Pérez"));
    typeIn(QStringLiteral("clienteRif"), QStringLiteral(" v-12345 "));
    typeIn(QStringLiteral("clienteTelefono"), QStringLiteral("0414-1234567"));
    auto *plan = find<QComboBox>(QStringLiteral("planCuotas"));
    plan->setCurrentIndex(2);
    Q_EMIT plan->activated(2);
    ASSERT_EQ(page->cart().planCuotas, 3);

    const DateTime before = DateTime::now();
    ASSERT_NO_FATAL_FAILURE(charge());

    std::vector<Venta> stored = ventas();
    ASSERT_EQ(stored.size(), 3u);
    std::sort(stored.begin(), stored.end(), [](const Venta &a, const Venta &b) {
        return a.fechaVenta.microsecondsSinceEpoch() < b.fechaVenta.microsecondsSinceEpoch();
    });
    const double amounts[] = {3.34, 3.33, 3.33};
    for (int k = 0; k < 3; ++k) {
        const Venta &v = stored[static_cast<size_t>(k)];
        SCOPED_TRACE(k);
        EXPECT_EQ(v.totalDolar, amounts[k]);
        EXPECT_EQ(v.buyerName, QStringLiteral("Ana Pérez (Cuota %1/3)").arg(k + 1));
        EXPECT_EQ(v.buyerRif, QStringLiteral("V-12345"));
        EXPECT_EQ(v.buyerPhone, QStringLiteral("0414-1234567"));
        EXPECT_EQ(v.pagoEfectivoDolar, 0);
        EXPECT_EQ(v.pagoMobileBs, 0);
        EXPECT_TRUE(v.esFiado);
        EXPECT_EQ(v.nroFactura, 1);
        EXPECT_EQ(v.itemsJson, stored[0].itemsJson);
        const int64_t due = before.addDays(15 * k).microsecondsSinceEpoch();
        EXPECT_GE(v.fechaVenta.microsecondsSinceEpoch(), due);
        EXPECT_LT(v.fechaVenta.microsecondsSinceEpoch(), due + 60'000'000);
    }
    EXPECT_EQ(stockOf(QStringLiteral("7501")), 4); // only the first record lowers the stock
    EXPECT_EQ(salesNotified, 1);

    // The typed cédula/RIF became one client, in its normal form.
    const std::vector<Cliente> clientes = runTask(db().getAllClientes());
    ASSERT_EQ(clientes.size(), 1u);
    EXPECT_EQ(clientes[0].cedulaRif, QStringLiteral("V-12345"));
    EXPECT_EQ(clientes[0].nombre, QStringLiteral("Ana Pérez"));

    // The page is reset (the method stays), and the success dialog shows the whole total.
    EXPECT_EQ(dialogText("ventaSuccessDialog", "successTotalUsd"), QStringLiteral("$10.00 USD"));
    EXPECT_EQ(page->cart().clienteNombre, QStringLiteral("CONSUMIDOR FINAL"));
    EXPECT_EQ(page->cart().planCuotas, 1);
    EXPECT_EQ(page->cart().metodoPago, MetodoPago::fiado);
}

TEST_F(SalesScreenTest, GuardsStopARequestBeforeAnythingIsRead)
{
    stock(QStringLiteral("7501"), 10, 5);
    build();
    click(QStringLiteral("finalizarVenta"));
    tapCatalog(0);
    click(QStringLiteral("metodoEfectivo"));
    typeIn(QStringLiteral("efectivo"), QStringLiteral("9.99"));
    click(QStringLiteral("finalizarVenta"));
    click(QStringLiteral("metodoFiado"));
    click(QStringLiteral("finalizarVenta"));
    typeIn(QStringLiteral("clienteNombre"), QStringLiteral("  CONSUMIDOR FINAL "));
    click(QStringLiteral("finalizarVenta"));
    typeIn(QStringLiteral("clienteNombre"), QStringLiteral("Ana"));
    click(QStringLiteral("finalizarVenta"));
    EXPECT_EQ(messageTexts(), (QStringList{
                                  QStringLiteral("El carrito está vacío."),
                                  QStringLiteral("El monto pagado no cubre el total de la venta."),
                                  QStringLiteral("Ingrese el nombre del cliente para el fiado."),
                                  QStringLiteral("Ingrese el nombre del cliente para el fiado."),
                                  QStringLiteral("Ingrese el teléfono del deudor para el fiado."),
                              }));
    EXPECT_EQ(messages[0].kind, Kind::Warning);
    EXPECT_EQ(messages[1].kind, Kind::Error);
    EXPECT_FALSE(DialogHost::isOpen());
    EXPECT_FALSE(page->isProcessing());
}

TEST_F(SalesScreenTest, F12ChargesOnlyAPaymentThatSuffices)
{
    stock(QStringLiteral("7501"), 10, 5);
    build();
    QTest::keyClick(page->searchField(), Qt::Key_F12); // empty cart: nothing
    EXPECT_TRUE(messages.empty());
    tapCatalog(0);
    typeIn(QStringLiteral("pagoMovil"), QStringLiteral("100"));
    QTest::keyClick(page->searchField(), Qt::Key_F12);
    ASSERT_EQ(messageTexts(), QStringList{QStringLiteral("Ingresa el monto de pago antes de cobrar.")});
    EXPECT_EQ(messages[0].kind, Kind::Warning);
    EXPECT_FALSE(DialogHost::isOpen());
    typeIn(QStringLiteral("pagoMovil"), QStringLiteral("399.80")); // 0.005 USD short at 40 Bs/USD
    QTest::keyClick(page->searchField(), Qt::Key_F12);
    EXPECT_TRUE(dialog("confirmVentaDialog"));
}

// With no rate ever fetched or typed, sales were charged at the built-in 36.12 as if it were live.
// The rate row says so while it lasts, and the first charge of the process (F12 or "Finalizar
// Venta") tells it once without stopping the sale; once a rate is stored neither shows.
TEST_F(SalesScreenTest, TheBuiltInDefaultRateIsMarkedAndItsFirstChargeSaysSoOnce)
{
    // The rate in force and its notices from the rate service itself, over an empty store.
    const RateServices real = RateServices::real();
    sets.rates.tasa = real.tasa;
    sets.rates.tasaType = real.tasaType;
    sets.rates.tasaIsDefault = real.tasaIsDefault;
    sets.rates.takeDefaultTasaNotice = real.takeDefaultTasaNotice;
    TasaService &service = TasaService::instance();
    service.resetNoticesForTests();
    runTask(service.updateActiveTasaNotifier());
    const QString notice =
        QStringLiteral("Tasa predeterminada (36.12 Bs/$): aún no se ha obtenido ni escrito una tasa.");
    const auto noticesShown = [this, &notice] {
        return std::count_if(messages.begin(), messages.end(),
                             [&](const ShownMessage &m) { return m.text == notice && m.kind == Kind::Warning; });
    };
    const auto lastSaleRate = [this] {
        const std::vector<Venta> sold = ventas();
        return std::max_element(sold.begin(), sold.end(),
                                [](const Venta &a, const Venta &b) { return a.nroFactura < b.nroFactura; })
            ->tasaBcvUsada;
    };
    const auto sell = [this](bool byKey) {
        tapCatalog(0);
        click(QStringLiteral("metodoEfectivo"));
        if (byKey)
            QTest::keyClick(page->searchField(), Qt::Key_F12);
        else
            click(QStringLiteral("finalizarVenta"));
        answer("confirmVentaDialog", "confirmYes");
        ASSERT_TRUE(dialog("ventaSuccessDialog"));
        waitIdle();
        closeDialogs(&window);
    };
    stock(QStringLiteral("7501"), 1, 50);
    build();
    auto *mark = find<QLabel>(QStringLiteral("tasaDefaultMark"));
    ASSERT_TRUE(mark);

    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "F12" : "Finalizar Venta");
        service.resetNoticesForTests(); // a new process
        PreferenceStore::instance().remove(QStringLiteral("tasa_bcv"));
        runTask(service.updateActiveTasaNotifier());
        messages.clear();
        EXPECT_TRUE(mark->isVisibleTo(page));
        EXPECT_EQ(mark->text(), QStringLiteral("· predeterminada, sin actualizar"));
        sell(byKey);
        EXPECT_EQ(noticesShown(), 1);
        sell(byKey);
        EXPECT_EQ(noticesShown(), 1) << "once per process";
        EXPECT_EQ(lastSaleRate(), 36.12) << "the sale goes ahead at the default";

        // A stored rate ends the mark.
        PreferenceStore::instance().setDouble(QStringLiteral("tasa_bcv"), 40.5);
        runTask(service.updateActiveTasaNotifier());
        EXPECT_FALSE(mark->isVisibleTo(page));
    }

    SCOPED_TRACE("a stored rate from the start of the process");
    service.resetNoticesForTests();
    messages.clear();
    sell(true);
    EXPECT_EQ(noticesShown(), 0);
    EXPECT_EQ(lastSaleRate(), 40.5);
}

// A cash amount beyond reason (5e306 dollars) made the change infinite: "Bs. inf" on screen and
// inf in the stored sale. An amount above 10^12 in either currency now counts as no amount, so the
// sale's guards refuse it before an invoice number is taken.
TEST_F(SalesScreenTest, AnAmountBeyondReasonCountsAsNoneAndTakesNoNumber)
{
    stock(QStringLiteral("7501"), 10, 5);
    build();
    tapCatalog(0);
    click(QStringLiteral("metodoEfectivo"));
    const struct {
        const char *field;
        const char *typed;
    } cases[] = {{"efectivo", "5e306"}, {"efectivo", "1000000000001"}, {"efectivo", "-2e12"}, {"pagoMovil", "1e300"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        typeIn(QStringLiteral("efectivo"), QStringLiteral("0"));
        typeIn(QStringLiteral("pagoMovil"), QStringLiteral("0"));
        typeIn(QLatin1String(c.field), QLatin1String(c.typed));
        EXPECT_EQ(find<QLabel>(QStringLiteral("changeHeading"))->text(), QStringLiteral("FALTA PAGAR"));
        EXPECT_EQ(find<QLabel>(QStringLiteral("changeAmount"))->text(), QStringLiteral("Bs. 400.00"));
        messages.clear();
        click(QStringLiteral("finalizarVenta"));
        EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("El monto pagado no cubre el total de la venta.")});
        EXPECT_FALSE(DialogHost::isOpen());
    }
    EXPECT_TRUE(ventas().empty());
    EXPECT_FALSE(PreferenceStore::instance().containsKey(PrefKey::fiscalControlInicial));

    // 10^12 itself is still an amount: the sale goes through with finite figures only.
    typeIn(QStringLiteral("pagoMovil"), QStringLiteral("0"));
    typeIn(QStringLiteral("efectivo"), QStringLiteral("1e12"));
    charge();
    const std::vector<Venta> stored = ventas();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].pagoEfectivoDolar, 1e12);
    EXPECT_EQ(stored[0].vueltoBs, (1e12 - 10) * 40);
}

TEST_F(SalesScreenTest, DecliningStoresNothingAndTakesNoNumber)
{
    stock(QStringLiteral("7501"), 10, 5);
    build();
    tapCatalog(0);
    click(QStringLiteral("finalizarVenta"));
    answer("confirmVentaDialog", "confirmNo");
    waitIdle();
    EXPECT_TRUE(ventas().empty());
    EXPECT_FALSE(PreferenceStore::instance().containsKey(PrefKey::fiscalControlInicial));
    EXPECT_EQ(page->cart().cart.size(), 1u);
    EXPECT_EQ(stockOf(QStringLiteral("7501")), 5);
}

TEST_F(SalesScreenTest, StockChecksNameTheLineThatCannotBeServed)
{
    stock(QStringLiteral("7501"), 10, 5);
    stock(QStringLiteral("7502"), 10, 5);
    build();
    tapCatalog(0);
    tapCatalog(1);
    tapCatalog(1);
    Producto changed = *runTask(db().getProductoByCodigoBarras(QStringLiteral("7502")));
    changed.stockLocal = 1;
    changed.nombre = QStringLiteral("Nuevo nombre");
    store().productos().put(changed);
    click(QStringLiteral("finalizarVenta"));
    waitIdle();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("Stock insuficiente para Nuevo nombre. Disponible: 1.")});
    EXPECT_EQ(messages[0].kind, Kind::Error);

    runTask(db().deleteProducto(*changed.localId));
    messages.clear();
    click(QStringLiteral("finalizarVenta"));
    waitIdle();
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("El producto Producto 7502 ya no existe en inventario.")});
    EXPECT_FALSE(DialogHost::isOpen());
}

// The numbering, the records, the new client and the sync are the checkout's
// (sale_checkout_test.cpp); the page shows what each outcome means to the cashier.
TEST_F(SalesScreenTest, ThePageStoresThroughTheCheckoutAndShowsEachOutcome)
{
    stock(QStringLiteral("7501"), 10, 5);
    build();
    tapCatalog(0);
    tapCatalog(0);
    click(QStringLiteral("finalizarVenta"));
    ASSERT_TRUE(dialog("confirmVentaDialog"));
    // The stock goes while the cashier confirms: the store refuses, the cart stays for another try.
    Producto sold = *runTask(db().getProductoByCodigoBarras(QStringLiteral("7501")));
    sold.stockLocal = 1;
    store().productos().put(sold);
    answer("confirmVentaDialog", "confirmYes");
    waitIdle();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error al guardar la venta: ")));
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("Stock insuficiente para Producto 7501. Disponible: 1.")));
    EXPECT_EQ(messages[0].kind, Kind::Error);
    EXPECT_EQ(page->cart().cart.size(), 1u);
    EXPECT_FALSE(dialog("ventaSuccessDialog"));

    // Stored, but the pending count fails: a warning, never "unsaved", and the page is reset.
    pendingCountHook = [] { throw Exception(QStringLiteral("disco lleno")); };
    online.setValue(true);
    QTest::mouseClick(find<QWidget>(QStringLiteral("cartRow_0"))->findChild<QPushButton *>(QStringLiteral("minus")),
                      Qt::LeftButton);
    messages.clear();
    ASSERT_NO_FATAL_FAILURE(charge());
    ASSERT_EQ(ventas().size(), 1u);
    EXPECT_EQ(ventas()[0].nroFactura, 2);
    EXPECT_EQ(dialogText("ventaSuccessDialog", "successFactura"), QStringLiteral("FACTURA: 00000002"));
    EXPECT_TRUE(page->cart().cart.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, Kind::Warning);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("disco lleno")));
    EXPECT_FALSE(messages[0].text.contains(QStringLiteral("Error al guardar la venta")));
    // A second F12 finds nothing to charge.
    closeDialogs(&window);
    QTest::keyClick(page->searchField(), Qt::Key_F12);
    EXPECT_FALSE(DialogHost::isOpen());
    EXPECT_EQ(ventas().size(), 1u);
    EXPECT_EQ(syncs, 0);
}

// On a full disk the invoice counter's write failed unseen: the sale was stored with its number
// while preferences.json was left empty, so the next start gave the same numbers again.
TEST_F(SalesScreenTest, ASaleOnAFullDiskStoresNothingAndKeepsTheCounter)
{
    stock(QStringLiteral("7501"), 10, 5);
    ShopSettings::setFiscalControlInicial(7);
    build();
    tapCatalog(0);
    click(QStringLiteral("finalizarVenta"));
    ASSERT_TRUE(dialog("confirmVentaDialog"));
    {
        FileSizeLimit full(1);
        ASSERT_TRUE(full.active());
        answer("confirmVentaDialog", "confirmYes");
        waitIdle();
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error al guardar la venta: ")))
        << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].kind, Kind::Error);
    EXPECT_TRUE(ventas().empty());
    EXPECT_EQ(page->cart().cart.size(), 1u);
    EXPECT_EQ(ShopSettings::fiscalControlInicial(), 7);
    CounterFile onDisk(AppPaths::appDataDir() + QStringLiteral("/invoice_counter"));
    onDisk.read();
    ASSERT_TRUE(onDisk.current());
    EXPECT_EQ(onDisk.current()->value, 7) << "the stored counter did not go back";

    ASSERT_NO_FATAL_FAILURE(charge());
    ASSERT_EQ(ventas().size(), 1u);
    EXPECT_EQ(ventas()[0].nroFactura, 7);
}

TEST_F(SalesScreenTest, CodesThatArriveDuringTheConfirmationAreNotPartOfTheSale)
{
    stock(QStringLiteral("7501"), 10, 5);
    stock(QStringLiteral("7502"), 3, 5);
    build();
    tapCatalog(0);
    click(QStringLiteral("finalizarVenta"));
    ASSERT_TRUE(dialog("confirmVentaDialog"));
    tasa.setValue(50); // and the rate moves meanwhile
    BarcodeScannerController::emit(QStringLiteral("7502"));
    spin();
    EXPECT_EQ(page->cart().cart.size(), 1u);
    answer("confirmVentaDialog", "confirmYes");
    ASSERT_TRUE(dialog("ventaSuccessDialog"));
    waitIdle();
    const std::vector<Venta> stored = ventas();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].totalDolar, 10);
    EXPECT_EQ(stored[0].tasaBcvUsada, 40); // the rate the cashier confirmed
    EXPECT_EQ(stored[0].pagoMobileBs, 400);
    EXPECT_FALSE(stored[0].itemsJson->toString().contains(QStringLiteral("7502")));
    EXPECT_EQ(stockOf(QStringLiteral("7502")), 5);
    EXPECT_TRUE(page->cart().cart.empty());

    // Outside a sale the same code reaches the cart.
    closeDialogs(&window);
    BarcodeScannerController::emit(QStringLiteral("7502"));
    ASSERT_TRUE(waitUntil([this] { return page->cart().cart.size() == 1; }));
    EXPECT_EQ(page->cart().cart[0].producto.codigoBarras, QStringLiteral("7502"));
}

TEST_F(SalesScreenTest, ActivationRedrawsAlwaysAndReloadsOnlyOnItsPage)
{
    activeIndex.setValue(0);
    stock(QStringLiteral("7501"), 10, 5);
    build();
    EXPECT_EQ(fetches, std::vector<bool>{false}); // the initial load, whatever page is shown
    EXPECT_EQ(page->catalog().size(), 1u);
    EXPECT_FALSE(page->scannerListener()->enabled());
    tapCatalog(0);
    typeIn(QStringLiteral("clienteNombre"), QStringLiteral("Ana"));

    stock(QStringLiteral("7502"), 3, 5);
    const int redraws = page->redrawCount();
    activeIndex.setValue(2);
    EXPECT_GT(page->redrawCount(), redraws);
    EXPECT_EQ(page->catalog().size(), 1u);
    EXPECT_EQ(fetches.size(), 1u);

    activeIndex.setValue(1);
    ASSERT_TRUE(waitUntil([this] { return page->catalog().size() == 2; }));
    EXPECT_EQ(fetches, (std::vector<bool>{false, false}));
    EXPECT_TRUE(page->scannerListener()->enabled());
    EXPECT_EQ(page->cart().cart.size(), 1u); // activation resets nothing
    EXPECT_EQ(page->cart().clienteNombre, QStringLiteral("Ana"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("clienteNombre"))->text(), QStringLiteral("Ana"));
    window.activateWindow();
    EXPECT_TRUE(waitUntil([this] { return page->searchField()->hasFocus(); }));
}

// The page reads the products the application holds once in memory, when it first shows; a
// write by another connection is read at the next activation. The stock a sale lowers in memory
// (kept within 0 and 99,999) stays the page's own: the shared products keep the stored stock.
TEST_F(SalesScreenTest, ProductsAreReadWhenShownAndASoldStockStaysThePagesOwn)
{
    stock(QStringLiteral("7501"), 2, 150000);
    stock(QStringLiteral("7502"), 3, 5);
    page = new SalesScreen(nullptr, nullptr, &activeIndex, sets.rates, sets.sales, sets.desktop, &window);
    EXPECT_FALSE(page->catalog().loaded()); // nothing read before the page shows
    page->resize(window.size());
    window.show();
    ASSERT_EQ(page->catalog().size(), 2u);
    EXPECT_EQ(page->catalog().loaded(), sets.sales.catalogue->current());

    writeFromAnotherConnection("UPDATE Producto SET nombre = 'Malta' WHERE codigoBarras = '7502'");
    activeIndex.setValue(0);
    activeIndex.setValue(1);
    EXPECT_EQ(page->catalog().producto(1).nombre, QStringLiteral("Malta"));

    tapCatalog(0);
    click(QStringLiteral("metodoEfectivo"));
    typeIn(QStringLiteral("efectivo"), QStringLiteral("2"));
    click(QStringLiteral("finalizarVenta"));
    answer("confirmVentaDialog", "confirmYes");
    ASSERT_TRUE(dialog("ventaSuccessDialog"));
    ASSERT_TRUE(waitUntil([this] { return !page->isProcessing(); }));
    closeDialogs(&window);
    EXPECT_EQ(stockOf(QStringLiteral("7501")), 149999);
    EXPECT_EQ(page->catalog().producto(0).stockLocal, 99999);
    EXPECT_EQ(sets.sales.catalogue->current()->producto(0).stockLocal, 149999);
    // The next activation shows the stored stock again.
    activeIndex.setValue(0);
    activeIndex.setValue(1);
    EXPECT_EQ(page->catalog().producto(0).stockLocal, 149999);
}

TEST_F(SalesScreenTest, WithoutAnActivePageValueItLoadsOnce)
{
    build(nullptr);
    EXPECT_EQ(fetches.size(), 1u);
    EXPECT_TRUE(page->scannerListener()->enabled());
}

TEST_F(SalesScreenTest, SettingsAndTheRateLabel)
{
    build();
    EXPECT_EQ(page->cart().ivaPercent, 16);
    EXPECT_EQ(page->cart().modoIva, QStringLiteral("incluido"));
    EXPECT_TRUE(page->ventaMayorEnabled());
    EXPECT_EQ(page->tasaLabel(), QStringLiteral("Tasa BCV:"));

    struct Case {
        const char *posTasaType;
        const char *label;
    };
    const Case cases[] = {
        {"personalizada", "Tasa Manual:"}, {"otro", "Tasa Manual:"}, {"usdt", "Tasa USDT:"}, {"euro", "Tasa Euro:"}};
    ShopSettings::setFiscalIva(8);
    ShopSettings::setModoIva(QStringLiteral("sumar"));
    ShopSettings::setVentaMayorEnabled(false);
    for (const Case &c : cases) {
        ShopSettings::setPosTasaType(QLatin1String(c.posTasaType));
        activeIndex.setValue(0);
        activeIndex.setValue(1);
        EXPECT_EQ(page->tasaLabel(), QLatin1String(c.label)) << c.posTasaType;
    }
    EXPECT_EQ(page->cart().ivaPercent, 8);
    EXPECT_EQ(page->cart().modoIva, QStringLiteral("sumar"));
    EXPECT_FALSE(page->ventaMayorEnabled());
    EXPECT_EQ(find<QWidget>(QStringLiteral("rowIva"))->findChild<QLabel *>()->text(), QStringLiteral("IVA (8%)"));
}

TEST_F(SalesScreenTest, ANewRateChangesTheBolivarFiguresButNoTypedAmount)
{
    stock(QStringLiteral("7501"), 10, 5);
    build();
    tapCatalog(0);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("pagoMovil"))->text(), QStringLiteral("400.00"));
    ShopSettings::setPosTasaType(QStringLiteral("euro"));
    tasa.setValue(50);
    EXPECT_EQ(page->cart().tasa, 50);
    EXPECT_EQ(page->tasaLabel(), QStringLiteral("Tasa Euro:"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("totalBs"))->text(), QStringLiteral("Bs. 500,00"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("pagoMovil"))->text(), QStringLiteral("400.00"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("changeHeading"))->text(), QStringLiteral("FALTA PAGAR"));

    miscelaneosEnabled.setValue(true);
    EXPECT_TRUE(page->cart().miscelaneosEnabled);
    EXPECT_TRUE(find<QWidget>(QStringLiteral("rowRecargo"))->isVisible());
    click(QStringLiteral("miscelaneosSwitch"));
    EXPECT_FALSE(miscelaneosEnabled.value());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("rowRecargo"))->isVisible());
}

TEST_F(SalesScreenTest, TheForcedRefreshReportsWhatHappened)
{
    build();
    slowFetch = true;
    fetches.clear();
    click(QStringLiteral("rateRow"));
    click(QStringLiteral("rateRow")); // while it runs: nothing
    EXPECT_TRUE(page->isSyncingTasa());
    ASSERT_TRUE(waitUntil([this] { return !page->isSyncingTasa(); }));
    EXPECT_EQ(fetches, std::vector<bool>{true});
    EXPECT_EQ(messageTexts(), (QStringList{QStringLiteral("Sincronizando tasa de cambio..."),
                                           QStringLiteral("Dólar Oficial (BCV) sincronizada: 40.00 Bs/Ref")}));
    EXPECT_EQ(messages[1].kind, Kind::Success);

    // Offline the rate stays as stored, and the cashier is told so.
    messages.clear();
    fetchResult.refreshed = false;
    click(QStringLiteral("rateRow"));
    ASSERT_TRUE(waitUntil([this] { return !page->isSyncingTasa(); }));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].text.startsWith(QStringLiteral("Error al sincronizar: ")));
    EXPECT_EQ(messages[1].kind, Kind::Error);
}

// Products named and sorted for the search and key tests.
void putCatalog(ObjectStore &store)
{
    const struct {
        const char *code, *nombre, *categoria;
        int64_t units;
    } rows[] = {
        {"7501", "Arroz Mary", "Víveres", 5},    {"7502", "ARROZ Integral", "", 5},
        {"ABC123", "Café molido", "General", 5}, {"7504", "Cafe Amigo", "Bebidas", 0},
        {"7505", "Jabón azul", "Limpieza", 5},
    };
    for (const auto &r : rows) {
        Producto p{.id = QStringLiteral("id-") + QLatin1String(r.code),
                   .codigoBarras = QLatin1String(r.code),
                   .nombre = QString::fromUtf8(r.nombre),
                   .precioDolar = 1,
                   .stockLocal = r.units,
                   .categoria = QString::fromUtf8(r.categoria)};
        store.productos().put(p);
    }
}

QStringList codesOf(const std::vector<Producto> &productos)
{
    QStringList codes;
    for (const Producto &p : productos)
        codes << p.codigoBarras;
    return codes;
}

// The filter itself is SalesCatalog's (sales_catalog_test.cpp); the chips select its category.
TEST_F(SalesScreenTest, TheCategoryChipsFilterTheResultList)
{
    putCatalog(store());
    build();
    QStringList chips;
    for (auto *chip : find<QWidget>(QStringLiteral("categoryChips"))->findChildren<QPushButton *>())
        chips << chip->text();
    EXPECT_EQ(chips, (QStringList{"Todas", "Víveres", "General", "Bebidas", "Limpieza"}));
    click(QStringLiteral("chip_General"));
    EXPECT_EQ(codesOf(page->catalog().rowProductos()), (QStringList{"7502", "ABC123"}));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("chip_General"))->isChecked());
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("chip_Todas"))->isChecked());
    typeIn(QStringLiteral("salesSearch"), QStringLiteral("arroz"));
    page->fireSearchDebounceForTests();
    EXPECT_EQ(codesOf(page->catalog().rowProductos()), QStringList{"7502"});
    click(QStringLiteral("chip_Todas"));
    EXPECT_EQ(codesOf(page->catalog().rowProductos()), (QStringList{"7501", "7502"}));
}

// With more categories than the row can show, the chips beyond the window's width come after the
// list has painted its rows; then every category has its chip, in order, and the last one filters.
TEST_F(SalesScreenTest, ChipsBeyondTheWindowComeOnceTheListHasPainted)
{
    QStringList categorias{QStringLiteral("Todas")};
    for (int i = 0; i < 40; ++i) {
        Producto p = stock(QStringLiteral("75%1").arg(i), 1, 10);
        p.categoria = QStringLiteral("Categoría número %1").arg(i);
        store().productos().put(p);
        categorias << p.categoria;
    }
    build();
    const auto chipTexts = [this] {
        QStringList texts;
        for (auto *chip : find<QWidget>(QStringLiteral("categoryChips"))->findChildren<QPushButton *>())
            texts << chip->text();
        return texts;
    };
    // At the load, the first chips at least as wide as the window.
    const QStringList first = chipTexts();
    ASSERT_LT(first.size(), categorias.size());
    EXPECT_EQ(first, categorias.mid(0, first.size()));
    int width = 0; // with the row's spacing between chips
    for (auto *chip : find<QWidget>(QStringLiteral("categoryChips"))->findChildren<QPushButton *>())
        width += chip->sizeHint().width() + chip->parentWidget()->layout()->spacing();
    EXPECT_GE(width, window.width());
    ASSERT_TRUE(waitUntil([&] { return chipTexts().size() == categorias.size(); }));
    EXPECT_EQ(chipTexts(), categorias);
    click(QStringLiteral("chip_Categoría número 39"));
    EXPECT_EQ(codesOf(page->catalog().rowProductos()), QStringList{"7539"});
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("chip_Categoría número 39"))->isChecked());
}

TEST_F(SalesScreenTest, TheSearchAppliesOnce180MsAfterTheLastChange)
{
    putCatalog(store());
    build();
    auto *debounce = page->findChild<QTimer *>(QStringLiteral("searchDebounce"));
    ASSERT_TRUE(debounce);
    EXPECT_EQ(debounce->interval(), 180);
    const int runs = page->catalog().filterRuns();
    typeIn(QStringLiteral("salesSearch"), QStringLiteral("arroz "));
    EXPECT_TRUE(page->searchDebounceActive());
    EXPECT_EQ(page->catalog().filterRuns(), runs); // nothing yet
    page->fireSearchDebounceForTests();
    EXPECT_EQ(page->catalog().filterRuns(), runs + 1);
    EXPECT_EQ(page->catalog().lastQuery(), QStringLiteral("arroz"));
    EXPECT_EQ(codesOf(page->catalog().rowProductos()), (QStringList{"7501", "7502"}));
    EXPECT_EQ(page->catalog().selectedIndex(), 0);
    // Both search fields edit the one text.
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("catalogSearch"))->text(), QStringLiteral("arroz "));

    QTest::keyClick(page->searchField(), Qt::Key_Down);
    ASSERT_EQ(page->catalog().selectedIndex(), 1);
    typeIn(QStringLiteral("catalogSearch"), QStringLiteral("  ARROZ   ")); // the same query: nothing
    page->fireSearchDebounceForTests();
    EXPECT_EQ(page->catalog().filterRuns(), runs + 1);
    EXPECT_EQ(page->catalog().selectedIndex(), 1);

    typeIn(QStringLiteral("salesSearch"), QStringLiteral("zzz"));
    page->fireSearchDebounceForTests();
    EXPECT_EQ(page->catalog().selectedIndex(), -1);
    EXPECT_TRUE(find<QWidget>(QStringLiteral("catalogEmpty"))->isVisible());
}

TEST_F(SalesScreenTest, Keys)
{
    putCatalog(store());
    build();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([this] { return page->searchField()->hasFocus(); }));
    QLineEdit *search = page->searchField();
    auto *efectivo = find<QLineEdit>(QStringLiteral("efectivo"));
    const auto press = [](QWidget *to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, mods, QString(), repeat);
        QApplication::sendEvent(to, &event);
        QKeyEvent release(QEvent::KeyRelease, key, mods, QString(), repeat);
        QApplication::sendEvent(to, &release);
    };

    // Arrows: Down from none to the first, wraps from the last; Up stops at the first.
    press(search, Qt::Key_Up);
    EXPECT_EQ(page->catalog().selectedIndex(), 0);
    for (int expected : {1, 2, 3, 4, 0}) {
        press(efectivo, Qt::Key_Down);
        EXPECT_EQ(page->catalog().selectedIndex(), expected);
    }
    press(search, Qt::Key_Up);
    EXPECT_EQ(page->catalog().selectedIndex(), 0);

    // Enter adds the selection, once per press and per automatic repeat, each confirmed.
    press(search, Qt::Key_Return);
    press(search, Qt::Key_Return, Qt::NoModifier, true);
    press(search, Qt::Key_Enter, Qt::KeypadModifier); // the keypad's Enter is not bound
    press(search, Qt::Key_Return, Qt::ShiftModifier); // nor with a modifier
    ASSERT_EQ(page->cart().cart.size(), 1u);
    EXPECT_EQ(page->cart().cart[0].cantidad, 2);
    EXPECT_EQ(messageTexts(), (QStringList{"Agregado: Arroz Mary", "Agregado: Arroz Mary"}));
    EXPECT_EQ(messages[0].kind, Kind::Confirmation);
    // A product without stock: only the stock message.
    messages.clear();
    for (int i = 0; i < 3; ++i)
        press(search, Qt::Key_Down);
    press(efectivo, Qt::Key_Return);
    EXPECT_EQ(messageTexts(), QStringList{"Stock insuficiente para Cafe Amigo. Disponible: 0"});

    // Function keys act from a payment field too; with a modifier they do not.
    messages.clear();
    press(efectivo, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(page->cart().metodoPago, MetodoPago::pagoMovil);
    press(search, Qt::Key_F10);
    EXPECT_EQ(page->cart().metodoPago, MetodoPago::efectivo);
    EXPECT_TRUE(efectivo->hasFocus());
    EXPECT_EQ(efectivo->selectedText(), efectivo->text());
    press(efectivo, Qt::Key_F11);
    EXPECT_EQ(page->cart().metodoPago, MetodoPago::pagoMovil);
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("pagoMovil"))->hasFocus());
    typeIn(QStringLiteral("salesSearch"), QStringLiteral("arr"));
    efectivo->setFocus();
    press(efectivo, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(efectivo->hasFocus());
    press(efectivo, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(search->selectedText(), QStringLiteral("arr"));
    efectivo->setFocus();
    press(efectivo, Qt::Key_F2);
    EXPECT_TRUE(search->hasFocus());

    // Escape: the search text, then the cart, then the page's own focus.
    press(search, Qt::Key_Escape);
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(page->cart().cart.size(), 1u);
    press(search, Qt::Key_Escape);
    EXPECT_TRUE(page->cart().cart.empty());
    EXPECT_EQ(messageTexts(), QStringList{"Carrito vaciado."});
    press(search, Qt::Key_Escape);
    EXPECT_TRUE(page->hasFocus());
    // F8 and F12 with an empty cart: nothing, no message.
    press(page, Qt::Key_F8);
    press(page, Qt::Key_F12);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(DialogHost::isOpen());
}

// Escape on an idle page (no search text, no cart) gave the page its own focus, and from then on
// no key reached the page's bindings or the scanner: F2 and typing did nothing, a scan added no
// line, until a click or a Tab put the focus into a field again.
TEST_F(SalesScreenTest, EscapeOnAnIdlePageKeepsThePageKeysAndTheScanner)
{
    putCatalog(store());
    build();
    window.activateWindow();
    keyboard();
    ASSERT_TRUE(waitUntil([this] { return page->searchField()->hasFocus(); }));

    key(Qt::Key_Escape);
    ASSERT_EQ(QApplication::focusWidget(), page);
    key(Qt::Key_F2);
    EXPECT_EQ(focusName(), QStringLiteral("salesSearch"));
    typeByHand("arroz");
    EXPECT_EQ(page->searchField()->text(), QStringLiteral("arroz"));

    key(Qt::Key_Escape); // the search text
    key(Qt::Key_Escape); // the page's own focus
    ASSERT_EQ(QApplication::focusWidget(), page);
    scanByKeys("7505");
    ASSERT_TRUE(waitUntil([this] { return page->cart().cart.size() == 1; }));
    EXPECT_EQ(page->cart().cart[0].producto.codigoBarras, QStringLiteral("7505"));
    key(Qt::Key_F10);
    EXPECT_EQ(page->cart().metodoPago, MetodoPago::efectivo);
    EXPECT_EQ(focusName(), QStringLiteral("efectivo"));
}

// After a stored sale the success dialog gave the focus back to the cash field (or the plan's
// drop-down): the next customer's search word went into the amount. However it is closed, and
// after "Imprimir" once the printing is over, the focus is in the search field.
TEST_F(SalesScreenTest, TheSuccessDialogLeavesThePageReadyForTheNextSale)
{
    putCatalog(store());
    build();
    window.activateWindow();
    keyboard();
    ASSERT_TRUE(waitUntil([this] { return page->searchField()->hasFocus(); }));
    const struct {
        const char *name;
        std::function<void()> close;
    } cases[] = {
        {"Enter on \"Nueva Venta\"", [] { key(Qt::Key_Return); }},
        {"Escape", [] { key(Qt::Key_Escape); }},
        {"a click on \"Nueva Venta\"", [] { answer("ventaSuccessDialog", "successNext"); }},
        {"\"Imprimir\"",
         [this] {
             answer("ventaSuccessDialog", "successPrint");
             ASSERT_TRUE(waitUntil([this] { return !sink.jobs.isEmpty(); }));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        scanByKeys("7501");
        key(Qt::Key_F10);
        typeByHand("5");
        key(Qt::Key_F12);
        ASSERT_TRUE(dialog("confirmVentaDialog"));
        key(Qt::Key_Return);
        ASSERT_TRUE(dialog("ventaSuccessDialog"));
        waitIdle();
        c.close();
        spin();
        ASSERT_FALSE(DialogHost::isOpen());
        EXPECT_EQ(focusName(), QStringLiteral("salesSearch"));
        typeByHand("jab");
        EXPECT_EQ(page->searchField()->text(), QStringLiteral("jab"));
        EXPECT_EQ(page->cart().efectivo, QStringLiteral("0.00"));
        key(Qt::Key_Escape);
    }
    EXPECT_EQ(ventas().size(), 4u);
}

// The payment methods other than F10 and F11 needed Tab hunting: every tile was a Tab stop of its
// own ("Fiado" the 21st from F2). They are one stop, at the same place, entered on the chosen
// tile; the arrows move between them without choosing, Space or Enter chooses as a tap does.
// The focused tile showed two rings, the group's own over the theme's: it shows the theme's alone.
TEST_F(SalesScreenTest, ThePaymentMethodsAreOneTabStopWithTheArrowsBetweenTheTiles)
{
    AppTheme::apply(*qApp); // the focus marks are the theme's
    putCatalog(store());
    build();
    window.activateWindow();
    keyboard();
    ASSERT_TRUE(waitUntil([this] { return page->searchField()->hasFocus(); }));
    scanByKeys("7501");
    key(Qt::Key_Down);
    const int selected = page->catalog().selectedIndex();
    const auto backtab = [] { key(Qt::Key_Tab, Qt::ShiftModifier); };
    const auto ringed = [&](const char *tile) { return ringAround(find<QWidget>(QLatin1String(tile))); };
    const auto anyTileMarked = [&] {
        const QList<QAbstractButton *> &tiles = find<TileGroup>(QStringLiteral("metodoPagoTiles"))->tiles();
        return std::any_of(tiles.begin(), tiles.end(), [&](QWidget *tile) { return !marksAround(tile).isEmpty(); });
    };

    key(Qt::Key_F10);
    ASSERT_EQ(focusName(), QStringLiteral("efectivo"));
    for (const char *stop : {"monedaBs", "monedaUSD", "metodoEfectivo"}) {
        backtab();
        EXPECT_EQ(focusName(), QLatin1String(stop));
    }
    EXPECT_EQ(ringed("metodoEfectivo"), "");
    backtab();
    const QString before = focusName(); // the stop before the group
    EXPECT_FALSE(before.startsWith(QStringLiteral("metodo"))) << before.toStdString();
    EXPECT_FALSE(anyTileMarked());
    key(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("metodoEfectivo"));

    // The arrows move the focus in reading order, stopping at the ends, and choose nothing;
    // they are not the catalogue's while a tile has the focus.
    const struct {
        Qt::Key key;
        const char *focus;
    } moves[] = {
        {Qt::Key_Right, "metodoTarjeta"}, {Qt::Key_Down, "metodoTransferencia"}, {Qt::Key_Right, "metodoFiado"},
        {Qt::Key_Down, "metodoFiado"},    {Qt::Key_Left, "metodoTransferencia"}, {Qt::Key_Up, "metodoTarjeta"},
        {Qt::Key_Up, "metodoEfectivo"},   {Qt::Key_Left, "metodoPagoMovil"},     {Qt::Key_Up, "metodoPagoMovil"}};
    for (const auto &m : moves) {
        key(m.key);
        EXPECT_EQ(focusName(), QLatin1String(m.focus));
    }
    EXPECT_EQ(ringed("metodoPagoMovil"), "");
    EXPECT_EQ(page->cart().metodoPago, MetodoPago::efectivo);
    EXPECT_EQ(page->catalog().selectedIndex(), selected);
    // Tab and Shift+Tab leave the group from any tile, and come back on the chosen one.
    key(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("monedaUSD"));
    backtab();
    EXPECT_EQ(focusName(), QStringLiteral("metodoEfectivo"));
    key(Qt::Key_Right);
    backtab();
    EXPECT_EQ(focusName(), before);

    // Space and Enter choose the focused tile; the focus then goes where the method says.
    key(Qt::Key_Tab);
    key(Qt::Key_Right);
    key(Qt::Key_Space);
    EXPECT_EQ(page->cart().metodoPago, MetodoPago::tarjeta);
    EXPECT_EQ(focusName(), QStringLiteral("metodoTarjeta")); // card: the focus stays
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    key(Qt::Key_Return);
    EXPECT_EQ(page->cart().metodoPago, MetodoPago::pagoMovil);
    EXPECT_EQ(focusName(), QStringLiteral("pagoMovil"));
    EXPECT_EQ(page->cart().cart.size(), 1u) << "the Enter added nothing";
    backtab();
    backtab();
    backtab();
    backtab(); // the Bs and USD halves, the cash field's row, then the group on its new choice
    EXPECT_EQ(focusName(), QStringLiteral("metodoPagoMovil"));
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Right);
    key(Qt::Key_Return);
    EXPECT_EQ(page->cart().metodoPago, MetodoPago::fiado);
    EXPECT_EQ(focusName(), QStringLiteral("clienteNombre"));

    // A tap chooses without taking the focus to the tile; after a tap no tile shows a ring, also
    // where a tile keeps the focus the keyboard gave it.
    find<QWidget>(QStringLiteral("metodoFiado"))->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ringed("metodoFiado"), "");
    click(QStringLiteral("metodoTarjeta"));
    EXPECT_EQ(page->cart().metodoPago, MetodoPago::tarjeta);
    EXPECT_EQ(focusName(), QStringLiteral("metodoFiado"));
    EXPECT_FALSE(anyTileMarked());
    page->searchField()->setFocus();
    click(QStringLiteral("metodoTransferencia"));
    EXPECT_EQ(page->cart().metodoPago, MetodoPago::transferencia);
    EXPECT_EQ(focusName(), QStringLiteral("salesSearch"));
    EXPECT_FALSE(anyTileMarked());
    // A press elsewhere that gave the page the focus leaves nothing for a later tap to undo.
    QTest::mouseClick(find<QLabel>(QStringLiteral("totalBs")), Qt::LeftButton);
    spin();
    ASSERT_EQ(QApplication::focusWidget(), page);
    click(QStringLiteral("metodoTarjeta"));
    EXPECT_EQ(QApplication::focusWidget(), page);
}

// A line's quantity needed the mouse or a dozen Shift+Tabs (every button of every line was a
// stop of its own). The lines are one stop: Up and Down select a line, Enter opens its quantity,
// Delete removes it, + and - step it as its buttons do; the arrows are then not the catalogue's.
// The focused lines showed the panel's own ring and the theme's, cut by their view down to its
// corners: they show the theme's alone, around their view.
TEST_F(SalesScreenTest, TheCartLinesAreOneTabStopWithKeysForTheSelectedLine)
{
    AppTheme::apply(*qApp); // the focus marks are the theme's
    putCatalog(store());
    build();
    window.activateWindow();
    keyboard();
    ASSERT_TRUE(waitUntil([this] { return page->searchField()->hasFocus(); }));
    for (const char *code : {"7501", "7502", "7505"})
        scanByKeys(code);
    ASSERT_EQ(page->cart().cart.size(), 3u);
    const int catalogSelection = page->catalog().selectedIndex();
    const auto selectedRows = [this] {
        QStringList rows;
        for (QWidget *w : page->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^cartRow_"))))
            if (auto *row = dynamic_cast<CartRow *>(w); row && row->isSelected())
                rows << row->objectName();
        return rows.join(QLatin1Char(' '));
    };
    const auto cantidades = [this] {
        QList<int64_t> q;
        for (const CartItem &item : page->cart().cart)
            q << item.cantidad;
        return q;
    };

    // Tab from the search field reaches the lines, never a line's button; one more Tab leaves them.
    int tabs = 0;
    while (focusName() != QStringLiteral("salesCart") && tabs < 40) {
        key(Qt::Key_Tab);
        ++tabs;
        ASSERT_FALSE(focusName().contains(QRegularExpression(QStringLiteral("^(qty|plus|minus|remove|mayor)$"))))
            << focusName().toStdString();
    }
    ASSERT_EQ(focusName(), QStringLiteral("salesCart"));
    EXPECT_EQ(selectedRows(), QStringLiteral("cartRow_0"));
    auto *view = find<QScrollArea>(QStringLiteral("cartScroll"));
    EXPECT_EQ(ringAround(view), "");
    key(Qt::Key_Tab);
    EXPECT_NE(focusName(), QStringLiteral("salesCart"));
    EXPECT_EQ(selectedRows(), QString()) << "the selection shows only with the focus";
    EXPECT_TRUE(marksAround(view).isEmpty());
    key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(focusName(), QStringLiteral("salesCart"));

    // Up and Down stop at the ends and leave the catalogue's selection alone.
    for (const auto &[k, row] : {std::pair{Qt::Key_Down, "cartRow_1"},
                                 {Qt::Key_Down, "cartRow_2"},
                                 {Qt::Key_Down, "cartRow_2"},
                                 {Qt::Key_Up, "cartRow_1"}}) {
        key(k);
        EXPECT_EQ(selectedRows(), QLatin1String(row));
    }
    EXPECT_EQ(page->catalog().selectedIndex(), catalogSelection);

    // + and - (main row and keypad) step the selected line; by hand, not as fast as a scanner.
    const auto byHand = [this](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        keyClock += 300;
        key(k, modifiers);
    };
    byHand(Qt::Key_Plus, Qt::ShiftModifier);
    byHand(Qt::Key_Plus, Qt::KeypadModifier);
    byHand(Qt::Key_Minus);
    EXPECT_EQ(cantidades(), (QList<int64_t>{1, 2, 1}));
    EXPECT_EQ(page->cart().totalUsd(), 4);

    // Enter opens the selected line's quantity; the focus comes back to the lines.
    byHand(Qt::Key_Return);
    QWidget *card = dialog("quantityDialog");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("quantityProduct"))->text(), QStringLiteral("ARROZ Integral"));
    typeByHand("7");
    key(Qt::Key_Return);
    spin();
    ASSERT_FALSE(DialogHost::isOpen());
    EXPECT_EQ(cantidades(), (QList<int64_t>{1, 7, 1}));
    EXPECT_EQ(focusName(), QStringLiteral("salesCart"));
    EXPECT_EQ(ringAround(view), "");

    // A scan is a scan here too, and its Enter opens nothing.
    scanByKeys("7501");
    spin();
    EXPECT_FALSE(DialogHost::isOpen());
    EXPECT_EQ(cantidades(), (QList<int64_t>{2, 7, 1}));

    // Delete removes the selected line, - removes a line of one unit; the next line takes the
    // selection, and an empty cart is no stop.
    byHand(Qt::Key_Delete);
    EXPECT_EQ(cantidades(), (QList<int64_t>{2, 1}));
    EXPECT_EQ(selectedRows(), QStringLiteral("cartRow_1"));
    byHand(Qt::Key_Minus);
    EXPECT_EQ(cantidades(), QList<int64_t>{2});
    EXPECT_EQ(selectedRows(), QStringLiteral("cartRow_0"));
    byHand(Qt::Key_Delete);
    EXPECT_TRUE(page->cart().cart.empty());
    EXPECT_EQ(find<QWidget>(QStringLiteral("salesCart"))->focusPolicy(), Qt::NoFocus);
    key(Qt::Key_F2);
    EXPECT_EQ(focusName(), QStringLiteral("salesSearch"));
}

TEST_F(SalesScreenTest, WithAnEmptyResultListTheArrowsAndEnterDoNothing)
{
    putCatalog(store());
    // Typed by hand: every key 300 ms after the one before, so no burst counts as a scan.
    int64_t now = 5'000'000;
    Clock::setMonotonicForTests([&] { return now += 300; });
    build();
    typeIn(QStringLiteral("salesSearch"), QStringLiteral("molido"));
    page->fireSearchDebounceForTests();
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
        QTest::keyClick(page->searchField(), Qt::Key(key));
    EXPECT_EQ(page->catalog().selectedIndex(), 0); // one row: Down keeps it
    typeIn(QStringLiteral("salesSearch"), QStringLiteral("nada"));
    page->fireSearchDebounceForTests();
    for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return})
        QTest::keyClick(page->searchField(), Qt::Key(key));
    EXPECT_EQ(page->catalog().selectedIndex(), -1);
    EXPECT_TRUE(page->cart().cart.empty());
    EXPECT_TRUE(messages.empty());
    Clock::resetForTests();
}

// A wedge scanner types into the focused field and ends with Enter: the code goes to the cart,
// the field keeps what it held, and the Enter does not also add the selected result.
TEST_F(SalesScreenTest, AScanIsAScanWhateverFieldHasTheFocus)
{
    putCatalog(store());
    int64_t now = 5'000'000;
    Clock::setMonotonicForTests([&] { return now; });
    build();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([this] { return page->searchField()->hasFocus(); }));
    // Typed by hand: keys 300 ms apart.
    const auto slowly = [&](QWidget *into, const char *text, bool enter) {
        for (const char *c = text; *c; ++c) {
            now += 300;
            QTest::keyClick(into, *c);
        }
        now += 300;
        if (enter)
            QTest::keyClick(into, Qt::Key_Return);
    };
    slowly(page->searchField(), "jab", false);
    page->fireSearchDebounceForTests();
    ASSERT_EQ(page->catalog().selectedIndex(), 0);
    const auto scan = [&](QWidget *into, const char *code) {
        for (const char *c = code; *c; ++c) {
            now += 8;
            QTest::keyClick(into, *c);
        }
        now += 8;
        QTest::keyClick(into, Qt::Key_Return);
    };
    const int filtered = page->catalog().filterRuns();
    scan(page->searchField(), "7501");
    ASSERT_TRUE(waitUntil([this] { return page->cart().cart.size() == 1; }));
    spin();
    ASSERT_EQ(page->cart().cart.size(), 1u);
    EXPECT_EQ(page->cart().cart[0].producto.codigoBarras, QStringLiteral("7501"));
    EXPECT_EQ(page->searchField()->text(), QStringLiteral("jab"));
    // The search (debounced, or already run on a slow machine) finds its text unchanged.
    if (page->searchDebounceActive())
        page->fireSearchDebounceForTests();
    EXPECT_EQ(page->catalog().lastQuery(), QStringLiteral("jab"));
    EXPECT_EQ(page->catalog().filterRuns(), filtered); // nothing filtered again
    EXPECT_EQ(find<QLabel>(QStringLiteral("lastScan"))->text(), QStringLiteral("Último escaneo: 7501"));

    // In the buyer's field the typed name stays, for the page as for the field.
    auto *nombre = find<QLineEdit>(QStringLiteral("clienteNombre"));
    nombre->setFocus();
    nombre->clear();
    slowly(nombre, "Ana", false);
    ASSERT_EQ(page->cart().clienteNombre, QStringLiteral("Ana"));
    scan(nombre, "7502");
    ASSERT_TRUE(waitUntil([this] { return page->cart().cart.size() == 2; }));
    EXPECT_EQ(nombre->text(), QStringLiteral("Ana"));
    EXPECT_EQ(page->cart().clienteNombre, QStringLiteral("Ana"));
    // Typed by hand, the same keys are the cashier's: Enter adds the selection.
    page->searchField()->setFocus();
    page->searchField()->end(false);
    slowly(page->searchField(), "", true);
    spin();
    EXPECT_EQ(page->cart().cart.size(), 3u);
    EXPECT_EQ(page->cart().cart[2].producto.codigoBarras, QStringLiteral("7505"));
    Clock::resetForTests();
}

// Typing is taken as a scan when the event loop runs late: a search typed by hand but handed over
// in one pass read as a burst, said "Código no registrado" and was erased from the field.
// A scan that the stalled loop hands over late still reaches the cart once, at its Enter.
TEST_F(SalesScreenTest, TypingIsTakenAsAScanWhenTheEventLoopRunsLate)
{
    putCatalog(store());
    int64_t now = 5'000'000;
    Clock::setMonotonicForTests([&] { return now; });
    build();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([this] { return page->searchField()->hasFocus(); }));
    BarcodeScannerListener *scanner = page->scannerListener();
    // Queues key presses for the focused field as the window system hands them over, each
    // stamped `gapMs` after the one before; they arrive at the next pass of the event loop.
    quint32 stamp = 9'000'000;
    const auto post = [&](const char *keys, int gapMs) {
        for (const char *c = keys; *c; ++c) {
            stamp += quint32(gapMs);
            const bool enter = *c == '\r';
            auto *press = new QKeyEvent(QEvent::KeyPress, enter ? int(Qt::Key_Return) : QChar(*c).toUpper().unicode(),
                                        Qt::NoModifier, QString(QChar(*c)));
            press->setTimestamp(stamp);
            QCoreApplication::postEvent(QApplication::focusWidget(), press);
        }
    };

    post("jab", 120);
    QCoreApplication::processEvents();
    now += BarcodeScannerListener::kIdleMs;
    scanner->fireIdleTimerForTests();
    spin();
    EXPECT_EQ(page->searchField()->text(), QStringLiteral("jab"));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(DialogHost::isOpen());
    page->fireSearchDebounceForTests();
    ASSERT_EQ(page->catalog().selectedIndex(), 0);

    // Three keys on time; the loop then stalls 300 ms while the scanner types the rest and its
    // Enter, and the overdue idle timer runs first.
    stamp += 5'000;
    now += 5'000;
    post("750", 4);
    QCoreApplication::processEvents();
    post("1\r", 4);
    now += 300;
    scanner->fireIdleTimerForTests();
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([this] { return !page->cart().cart.empty(); }));
    spin();
    EXPECT_FALSE(DialogHost::isOpen());
    ASSERT_EQ(page->cart().cart.size(), 1u); // the Enter did not add the selected result too
    EXPECT_EQ(page->cart().cart[0].producto.codigoBarras, QStringLiteral("7501"));
    EXPECT_EQ(page->searchField()->text(), QStringLiteral("jab"));
    Clock::resetForTests();
}

// The text `name` that `w` paints itself.
static UiKit::PaintedTexts::Text paintedText(const QWidget *w, const char *name)
{
    if (auto *painted = dynamic_cast<const UiKit::PaintedTexts *>(w))
        for (const UiKit::PaintedTexts::Text &text : painted->paintedTexts())
            if (text.name == QLatin1String(name))
                return text;
    ADD_FAILURE() << "no painted text " << name;
    return {};
}

TEST_F(SalesScreenTest, HeaderCatalogueAndCartLines)
{
    build();
    // An empty store: no chips, no results, the frequent strip still seeding, no bell badge.
    EXPECT_FALSE(find<QWidget>(QStringLiteral("categoryChips"))->isVisible());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("catalogEmpty"))->isVisible());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("frequentEmpty"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("alertsBadge"))->isVisible());
    EXPECT_EQ(find<QLabel>(QStringLiteral("salesFooter"))->text(),
              QStringLiteral("Tasa BCV: Bs. 40.0 por USD | Ref: BCV Oficial"));

    for (auto [code, units] : {std::pair{"7501", 10}, {"7502", 11}, {"7503", 0}, {"7504", -3}})
        stock(QLatin1String(code), 2, units, 1.5);
    activeIndex.setValue(0);
    activeIndex.setValue(1);
    ASSERT_TRUE(waitUntil([this] { return page->catalog().size() == 4; }));
    EXPECT_EQ(page->catalog().alertCount(), 2); // 10 and 0; not 11, not -3
    EXPECT_EQ(find<QLabel>(QStringLiteral("alertsBadge"))->text(), QStringLiteral("2"));
    EXPECT_TRUE(find<QWidget>(QStringLiteral("categoryChips"))->isVisible());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("frequentEmpty"))->isVisible());

    // Width thresholds of the header.
    const struct {
        int width;
        bool connection, branch, title, user;
    } widths[] = {{850, false, false, false, false}, {950, true, false, false, false}, {1300, true, true, true, true}};
    for (const auto &w : widths) {
        window.resize(w.width, 760);
        page->resize(window.size());
        spin();
        EXPECT_EQ(find<QWidget>(QStringLiteral("connectionText"))->isVisible(), w.connection) << w.width;
        EXPECT_EQ(find<QWidget>(QStringLiteral("branchChip"))->isVisible(), w.branch) << w.width;
        EXPECT_EQ(find<QWidget>(QStringLiteral("salesTitle"))->isVisible(), w.title) << w.width;
        EXPECT_EQ(find<QWidget>(QStringLiteral("userName"))->isVisible(), w.user) << w.width;
        EXPECT_EQ(find<QLabel>(QStringLiteral("connectionText"))->text(), QStringLiteral("Sin conexión"));
    }
    online.setValue(true);
    EXPECT_EQ(find<QLabel>(QStringLiteral("connectionText"))->text(), QStringLiteral("En línea"));

    // Cart lines: the tag switches the price, "+" passes the stock without a message and stops
    // at 999 999, "-" at 1 removes the line.
    tapCatalog(0);
    QWidget *row = find<QWidget>(QStringLiteral("cartRow_0"));
    const auto text = [row](const char *name) { return paintedText(row, name).text; };
    EXPECT_EQ(find<QLabel>(QStringLiteral("cartCount"))->text(), QStringLiteral("1 productos"));
    auto *mayor = row->findChild<QPushButton *>(QStringLiteral("mayor"));
    EXPECT_EQ(mayor->text(), QStringLiteral("DETAL"));
    QTest::mouseClick(mayor, Qt::LeftButton);
    EXPECT_EQ(mayor->text(), QStringLiteral("MAYOR"));
    auto *plus = row->findChild<QPushButton *>(QStringLiteral("plus"));
    for (int i = 0; i < 11; ++i)
        QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(page->cart().cart[0].cantidad, 12); // beyond the stock of 10
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(text("unitPrice"), QStringLiteral("Bs. 60.00 c/u"));
    EXPECT_EQ(text("subtotal"), QStringLiteral("Bs. 720.00"));
    setQuantity(999'999);
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(page->cart().cart[0].cantidad, 999'999);
    setQuantity(1);
    QTest::mouseClick(row->findChild<QPushButton *>(QStringLiteral("minus")), Qt::LeftButton);
    EXPECT_TRUE(page->cart().cart.empty());
}

// A cart line's name gives way to the line's amounts and buttons: while it is cut, hovering it
// shows the whole name, as an eliding label does; a name shown whole has no tooltip.
TEST_F(SalesScreenTest, ACutNameInTheCartShowsItsWholeTextAsTheTooltip)
{
    build();
    Producto whole = stock(QStringLiteral("7501"), 2, 5);
    Producto cut = stock(QStringLiteral("7502"), 2, 5);
    cut.nombre = QStringLiteral("Harina de maíz precocida blanca extra fina, bolsa familiar de dos kilos con asa");
    store().productos().put(cut);
    ASSERT_TRUE(page->addToCart(whole));
    ASSERT_TRUE(page->addToCart(cut));
    QApplication::processEvents();
    for (int i = 0; i < 2; ++i) {
        QWidget *row = find<QWidget>(QStringLiteral("cartRow_%1").arg(i));
        const UiKit::PaintedTexts::Text name = paintedText(row, "name");
        SCOPED_TRACE(name.text.toStdString());
        QToolTip::hideText();
        ASSERT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }));
        QHelpEvent hover(QEvent::ToolTip, name.rect.center(), row->mapToGlobal(name.rect.center()));
        QApplication::sendEvent(row, &hover);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(),
                  name.text == cut.nombre ? cut.nombre : QString());
    }
}

TEST_F(SalesScreenTest, PanelsCollapseAndResizeWithinTheirBounds)
{
    window.resize(1920, 1080); // a page wide enough for every limit of the panels to hold
    build();
    click(QStringLiteral("closeCatalogPanel"));
    click(QStringLiteral("closePaymentPanel"));
    EXPECT_FALSE(page->showCatalogPanel());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("catalogHandle"))->isVisible());
    EXPECT_TRUE(find<QWidget>(QStringLiteral("paymentStrip"))->isVisible());
    QTest::mouseClick(find<QWidget>(QStringLiteral("catalogStrip")), Qt::LeftButton);
    QTest::mouseClick(find<QWidget>(QStringLiteral("paymentStrip")), Qt::LeftButton);
    EXPECT_TRUE(page->showCatalogPanel() && page->showPaymentPanel());

    QWidget *handle = find<QWidget>(QStringLiteral("catalogHandle"));
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 100));
    QMouseEvent move(QEvent::MouseMove, QPointF(62, 100), handle->mapToGlobal(QPointF(62, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    EXPECT_EQ(page->catalogPanelWidth(), 380);
    drag(QStringLiteral("catalogHandle"), 1000);
    EXPECT_EQ(page->catalogPanelWidth(), 500);
    drag(QStringLiteral("catalogHandle"), -1000);
    EXPECT_EQ(page->catalogPanelWidth(), 200);
    drag(QStringLiteral("paymentHandle"), -1000); // dragging left widens the payment panel
    EXPECT_EQ(page->paymentPanelWidth(), 600);
    drag(QStringLiteral("paymentHandle"), 1000);
    // Down to 300, or to what its content needs where the font needs more.
    EXPECT_EQ(page->paymentPanelWidth(),
              std::max(300, find<QWidget>(QStringLiteral("paymentScroll"))->minimumSizeHint().width()));
    click(QStringLiteral("closeCatalogPanel"));
    QTest::mouseClick(find<QWidget>(QStringLiteral("catalogStrip")), Qt::LeftButton);
    EXPECT_EQ(find<QWidget>(QStringLiteral("salesCatalogPanel"))->width(), 200); // the width it had
}

// On a page too narrow for both panels at their widths and the cart (1366 less the sidebar), both
// panels give way so that the cart keeps its least width, the payment panel never below what its
// content needs, and a drag can never squeeze the cart.
TEST_F(SalesScreenTest, OnANarrowPageThePanelsLeaveTheCartItsLeastWidth)
{
    window.resize(1116, 700);
    build();
    auto *catalog = find<QWidget>(QStringLiteral("salesCatalogPanel"));
    auto *cart = find<QWidget>(QStringLiteral("salesCartPanel"));
    auto *payment = find<QScrollArea>(QStringLiteral("paymentScroll"));
    const auto allFit = [&] {
        QApplication::processEvents();
        EXPECT_GE(cart->width(), cart->minimumSizeHint().width());
        EXPECT_GE(catalog->width(), 200);
        EXPECT_GE(payment->width(), payment->minimumSizeHint().width());
        EXPECT_LE(payment->widget()->width(), payment->viewport()->width()) << "the payment panel scrolls sideways";
        EXPECT_LE(catalog->geometry().right(), cart->geometry().left());
        EXPECT_LE(cart->geometry().right(), payment->geometry().left());
        EXPECT_LE(payment->geometry().right(), page->width());
    };
    allFit();
    EXPECT_LT(catalog->width(), 320);
    EXPECT_LT(payment->width(), 380);
    const int paymentWidth = payment->width();
    drag(QStringLiteral("catalogHandle"), 1000);
    allFit();
    EXPECT_LE(payment->width(), paymentWidth);
    EXPECT_EQ(payment->width(), payment->minimumSizeHint().width()); // it yielded down to its least
    drag(QStringLiteral("paymentHandle"), -1000);
    allFit();
    EXPECT_EQ(catalog->width(), 200);
    EXPECT_LT(payment->width(), 600);

    // On a wide page the panels' own limits hold again.
    window.resize(1920, 1080);
    page->resize(window.size());
    allFit();
    drag(QStringLiteral("paymentHandle"), -1000);
    EXPECT_EQ(payment->width(), 600);
    drag(QStringLiteral("catalogHandle"), 1000);
    EXPECT_EQ(catalog->width(), 500);
    allFit();
}

TEST_F(SalesScreenTest, OutsideTheMainLayoutAStandaloneInventoryTakesThePlace)
{
    page = buildStandaloneSalesScreen(nullptr, sets.rates, sets.sales, sets.desktop, nullptr, &window);
    window.show();
    ASSERT_TRUE(waitUntil([this] { return !page->isLoadingProductos(); }));
    QPointer<SalesScreen> gone(page);
    click(QStringLiteral("verTodos"));
    auto *inventory = window.findChild<InventoryScreen *>(QStringLiteral("standaloneInventory"));
    ASSERT_TRUE(inventory);
    EXPECT_TRUE(inventory->showSidebar);
    EXPECT_TRUE(inventory->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    page = nullptr;
}

// "Punto de Venta" in the sidebar of the standalone inventory did nothing: the page it is meant
// to lead to is reached through the callback that whoever built the sales page gave it.
TEST_F(SalesScreenTest, PuntoDeVentaInTheStandaloneInventoryLeadsWhereTheBuilderSaid)
{
    int toSales = 0;
    page = buildStandaloneSalesScreen(
        nullptr, sets.rates, sets.sales, sets.desktop, [&toSales] { ++toSales; }, &window);
    window.show();
    ASSERT_TRUE(waitUntil([this] { return !page->isLoadingProductos(); }));
    click(QStringLiteral("verTodos"));
    page = nullptr; // replaced by the inventory, and deleted
    auto *inventory = window.findChild<InventoryScreen *>(QStringLiteral("standaloneInventory"));
    ASSERT_TRUE(inventory);
    QStringList entries;
    for (auto *entry : inventory->findChildren<QPushButton *>(QStringLiteral("inventorySidebarItem"))) {
        QTest::mouseClick(entry, Qt::LeftButton);
        spin();
        entries << entry->text() + QLatin1Char(' ') + QString::number(toSales);
    }
    // Only "Punto de Venta" leads anywhere; the other entries do nothing.
    EXPECT_EQ(entries, (QStringList{"Inicio 0", "Punto de Venta 1", "Inventario 1", "Clientes 1", "Reportes 1",
                                    "Configuración 1"}));
}

TEST_F(SalesScreenTest, ScannedCodesReachTheCartEachWithItsMessage)
{
    stock(QStringLiteral("7501"), 2, 5);
    stock(QStringLiteral("7502"), 3, 5);
    stock(QStringLiteral("7503"), 1, 0);
    build();
    BarcodeScannerController::emit(QStringLiteral("7501"));
    BarcodeScannerController::emit(QStringLiteral("7501"));
    // Two codes in one turn of the event loop.
    BarcodeScannerController::emit(QStringLiteral("7502"));
    spin();
    ASSERT_EQ(page->cart().cart.size(), 2u);
    EXPECT_EQ(page->cart().cart[0].cantidad, 2);
    EXPECT_EQ(page->cart().cart[1].producto.codigoBarras, QStringLiteral("7502"));
    EXPECT_EQ(messageTexts(),
              QStringList({QStringLiteral("Agregado: Producto 7501"), QStringLiteral("Agregado: Producto 7501"),
                           QStringLiteral("Agregado: Producto 7502")}));
    EXPECT_EQ(messages[0].kind, Kind::Confirmation);

    // Used up: only the stock warning, and the code is still the last one scanned.
    messages.clear();
    BarcodeScannerController::emit(QStringLiteral("7503"));
    spin();
    EXPECT_EQ(messageTexts(), QStringList({QStringLiteral("Stock insuficiente para Producto 7503. Disponible: 0")}));
    EXPECT_EQ(page->lastScannedCode(), QStringLiteral("7503"));
    EXPECT_EQ(page->cart().cart.size(), 2u);

    // A store that fails its read: logged, nothing shown, nothing escapes.
    messages.clear();
    db().resetForTests();
    BarcodeScannerController::emit(QStringLiteral("7502"));
    spin();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(page->lastScannedCode(), QStringLiteral("7502"));
    EXPECT_EQ(page->cart().cart[1].cantidad, 1);
}

TEST_F(SalesScreenTest, AnUnknownCodeIsRegisteredThroughTheEditorAndAdded)
{
    stock(QStringLiteral("7501"), 2, 5);
    build();
    BarcodeScannerController::emit(QStringLiteral("7599"));
    spin();
    ASSERT_EQ(messageTexts(), QStringList({QStringLiteral("Código no registrado: 7599")}));
    EXPECT_EQ(messages[0].kind, Kind::Warning);
    ASSERT_TRUE(ProductDialogWidget::isOpen());
    auto *editor = qobject_cast<ProductDialogWidget *>(DialogHost::topCard());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([editor] { return !editor->isLoading(); }));
    auto *barcode = editor->findChild<QLineEdit *>(QStringLiteral("barcodeField"));
    EXPECT_EQ(barcode->text(), QStringLiteral("7599"));

    // While the editor is open a code changes nothing on the page and opens no second editor.
    runTask(page->handleScannedCode(QStringLiteral("7501")));
    runTask(page->handleScannedCode(QStringLiteral("7600")));
    EXPECT_TRUE(page->cart().cart.empty());
    EXPECT_EQ(page->lastScannedCode(), QStringLiteral("7599"));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(DialogHost::openCount(), 1);

    const auto fill = [&](const char *field, const QString &text) {
        auto *f = editor->findChild<QLineEdit *>(QLatin1String(field));
        ASSERT_TRUE(f) << field;
        f->setFocus();
        f->selectAll();
        QTest::keyClicks(f, text);
    };
    fill("nameField", QStringLiteral("Galletas"));
    fill("priceField", QStringLiteral("80"));
    fill("stockField", QStringLiteral("4"));
    editor->findChild<QPushButton *>(QStringLiteral("productSave"))->click();
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));
    ASSERT_EQ(page->cart().cart.size(), 1u);
    EXPECT_EQ(page->cart().cart[0].producto.nombre, QStringLiteral("Galletas"));
    EXPECT_EQ(page->catalog().size(), 2u); // the catalogue was reloaded
    EXPECT_EQ(messageTexts().last(), QStringLiteral("Producto registrado e incorporado."));
    EXPECT_EQ(messages.back().kind, Kind::Confirmation);

    // Registered with no stock: the stock warning alone, the cart as it was.
    messages.clear();
    BarcodeScannerController::emit(QStringLiteral("7601"));
    spin();
    editor = qobject_cast<ProductDialogWidget *>(DialogHost::topCard());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([editor] { return !editor->isLoading(); }));
    fill("nameField", QStringLiteral("Vacio"));
    fill("priceField", QStringLiteral("80"));
    fill("stockField", QStringLiteral("0"));
    editor->findChild<QPushButton *>(QStringLiteral("productSave"))->click();
    ASSERT_TRUE(waitUntil([] { return !ProductDialogWidget::isOpen(); }));
    EXPECT_EQ(page->cart().cart.size(), 1u);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(messages[1].text.startsWith(QStringLiteral("Stock insuficiente para ")));
}

TEST_F(SalesScreenTest, TheManualEntryDialogHandsOverOneCodeAndCloses)
{
    stock(QStringLiteral("7501"), 2, 5);
    build();
    click(QStringLiteral("cameraButton"));
    auto *scan = qobject_cast<CameraScanDialog *>(DialogHost::topCard());
    ASSERT_TRUE(scan);
    QTest::keyClicks(scan->codeField(), QStringLiteral(" 7501 "));
    QTest::keyClick(scan->codeField(), Qt::Key_Return);
    spin();
    EXPECT_FALSE(DialogHost::isOpen());
    ASSERT_EQ(page->cart().cart.size(), 1u);
    EXPECT_EQ(messageTexts(), QStringList({QStringLiteral("Agregado: Producto 7501")}));

    // Escape closes it without a code.
    click(QStringLiteral("cameraButton"));
    ASSERT_TRUE(qobject_cast<CameraScanDialog *>(DialogHost::topCard()));
    QTest::keyClick(DialogHost::topCard()->focusWidget() ? DialogHost::topCard()->focusWidget() : DialogHost::topCard(),
                    Qt::Key_Escape);
    spin();
    EXPECT_FALSE(DialogHost::isOpen());
    EXPECT_EQ(page->cart().cart[0].cantidad, 1);
}

TEST_F(SalesScreenTest, ThePhoneRelayButtonRunsASessionThatOutlivesItsDialog)
{
    LocalHttpServer cloud;
    AppConfig::setBaseUrlForTests(cloud.baseUrl());
    WifiScannerService::setTimingForTests(20, 3000);
    QByteArray nextCode;
    cloud.setHandler([&](const LocalHttpServer::Request &) {
        const QByteArray body = nextCode.isEmpty() ? QByteArray("{}") : R"({"barcode":")" + nextCode + R"("})";
        nextCode.clear();
        return LocalHttpServer::Reply::with(200, body);
    });
    stock(QStringLiteral("7501"), 2, 5);
    build();
    auto *button = find<QPushButton>(QStringLiteral("wifiButton"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Conectar iPhone por Wi-Fi"));

    click(QStringLiteral("wifiButton"));
    ASSERT_TRUE(page->wifiScanner().isRunning());
    const QString url = *page->wifiScanner().scannerUrl();
    EXPECT_EQ(button->toolTip(), QStringLiteral("📱 Wi-Fi activo — Esperando iPhone"));
    QWidget *card = dialog("wifiRelayDialog");
    ASSERT_TRUE(card);
    QStringList texts;
    for (auto *l : card->findChildren<QLabel *>())
        texts << l->text();
    for (const char *expected :
         {"Lector en Vivo Móvil", "Conecta tu iPhone para escaneo en tiempo real",
          "Enlace HTTPS seguro activo (cámara en vivo habilitada)", "1",
          "Escanea el código QR desde la cámara de tu iPhone", "2", "Se abrirá un navegador seguro en HTTPS", "3",
          "Permite el acceso a la cámara trasera", "4", "¡El lector es continuo! Escanea directamente sin tocar nada",
          "Puedes ingresar este enlace seguro directamente en tu iPhone"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    // The QR code reads back as the address, which the text shows too (on up to two lines).
    auto *qr = card->findChild<QLabel *>(QStringLiteral("wifiRelayQr"));
    ASSERT_TRUE(qr);
    EXPECT_EQ(decodeQrCodes(qr->pixmap().toImage()), QStringList{url});
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("wifiRelayUrl"))->text().remove(QLatin1Char('\n')), url);
    EXPECT_EQ(card->findChild<QPushButton *>(QStringLiteral("wifiRelayOk"))->text(),
              QStringLiteral("Entendido — Iniciar Escaneo"));

    // A code read while the dialog is open already lands in the cart.
    nextCode = "7501";
    ASSERT_TRUE(waitUntil([&] { return page->cart().cart.size() == 1; }));
    EXPECT_EQ(page->lastScannedCode(), QStringLiteral("7501"));

    // A tap outside leaves the dialog; X closes it and the session keeps running.
    auto *overlay = window.findChild<DialogOverlay *>();
    ASSERT_TRUE(overlay);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    spin();
    EXPECT_EQ(DialogHost::topCard(), card);
    answer("wifiRelayDialog", "wifiRelayClose");
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    EXPECT_TRUE(page->wifiScanner().isRunning());
    EXPECT_EQ(button->toolTip(), QStringLiteral("📱 Wi-Fi activo — Esperando iPhone"));

    // Pressed again: the session ends, with no dialog and no message.
    click(QStringLiteral("wifiButton"));
    spin();
    EXPECT_FALSE(page->wifiScanner().isRunning());
    EXPECT_EQ(page->wifiScanner().scannerUrl(), std::nullopt);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Conectar iPhone por Wi-Fi"));
    EXPECT_FALSE(DialogHost::isOpen());

    // A new session; "Entendido" only closes the dialog too.
    click(QStringLiteral("wifiButton"));
    EXPECT_NE(*page->wifiScanner().scannerUrl(), url);
    answer("wifiRelayDialog", "wifiRelayOk");
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    EXPECT_TRUE(page->wifiScanner().isRunning());

    // The page's end stops the relay.
    Log::Capture log;
    delete page;
    page = nullptr;
    EXPECT_TRUE(log.contains(QStringLiteral("[WifiScannerService] Servicio de relé detenido.")));
    EXPECT_TRUE(waitUntil([] { return WifiScannerService::pollsWaiting() == 0; }));
    WifiScannerService::setTimingForTests(0, 0);
    AppConfig::setBaseUrlForTests({});
}

TEST_F(SalesScreenTest, TheQuantityDialogSetsOnlyAWholeNumberFromOne)
{
    stock(QStringLiteral("7501"), 2, 5);
    build();
    tapCatalog(0);
    const struct {
        const char *typed;
        int64_t expected;
    } cases[] = {
        {"0", 3}, {"-2", 3}, {"2.5", 3}, {"", 3}, {"abc", 3}, {"1000000", 3}, {" 7 ", 7}, {"500", 500}, {"+4", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        setQuantity(3);
        click(QStringLiteral("qty"));
        QWidget *card = dialog("quantityDialog");
        ASSERT_TRUE(card);
        auto *field = card->findChild<QLineEdit *>(QStringLiteral("quantityField"));
        EXPECT_EQ(field->text(), QStringLiteral("3"));
        EXPECT_EQ(field->selectedText(), QStringLiteral("3"));
        field->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        spin();
        EXPECT_FALSE(DialogHost::isOpen());
        EXPECT_EQ(page->cart().cart[0].cantidad, c.expected); // 500 although the stock is 5
    }
    EXPECT_TRUE(messages.empty());
    // The payment follows the new quantity; "Cancelar" changes nothing.
    EXPECT_EQ(page->cart().pagoMovil, QStringLiteral("320.00")); // 4 × 2 × 40
    click(QStringLiteral("qty"));
    ASSERT_TRUE(dialog("quantityDialog"));
    DialogHost::topCard()->findChild<QLineEdit *>(QStringLiteral("quantityField"))->setText(QStringLiteral("9"));
    answer("quantityDialog", "quantityCancel");
    spin();
    EXPECT_EQ(page->cart().cart[0].cantidad, 4);
}

TEST_F(SalesScreenTest, TheClientSearchFillsTheBuyerFields)
{
    storeThreeClients();
    build();
    page->setFocus();
    QTest::keyClick(page, Qt::Key_F3);
    QWidget *card = dialog("clientSearchDialog");
    ASSERT_TRUE(card);
    auto *field = card->findChild<QLineEdit *>(QStringLiteral("clientSearchField"));
    auto *list = card->findChild<QListWidget *>(QStringLiteral("clientSearchList"));
    EXPECT_FALSE(field->hasFocus());
    const auto shown = [list] {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->data(Qt::UserRole).toString();
        return names.join(QLatin1Char('|'));
    };
    const struct {
        const char *query, *expected;
    } cases[] = {
        {"", "ANA PÉREZ|Bodega Luis|Mariana Sol"},
        {"ana", "ANA PÉREZ|Mariana Sol"},
        {"pérez", "ANA PÉREZ"},
        {" ana", ""},
        {" sol", "Mariana Sol"},
        {"j-4", "Bodega Luis"},
        {"zzz", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        field->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(shown(), QString::fromUtf8(c.expected));
        EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("clientSearchEmpty"))->isVisibleTo(card),
                  list->count() == 0);
    }
    field->setText(QStringLiteral("ana"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    spin();
    EXPECT_FALSE(DialogHost::isOpen());
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("clienteNombre"))->text(), QString::fromUtf8("ANA PÉREZ"));
    EXPECT_EQ(page->cart().clienteRif, QStringLiteral("V-12345678"));
    EXPECT_EQ(page->cart().clienteTelefono, QString());

    // "Buscar" opens it too; Escape closes it without a change.
    click(QStringLiteral("buscarCliente"));
    ASSERT_TRUE(dialog("clientSearchDialog"));
    QTest::keyClick(DialogHost::topCard(), Qt::Key_Escape);
    spin();
    EXPECT_FALSE(DialogHost::isOpen());
    EXPECT_EQ(page->cart().clienteNombre, QString::fromUtf8("ANA PÉREZ"));
}

TEST_F(SalesScreenTest, TheCashierAssistantOpensWithTheTotalAndFollowsTheRate)
{
    stock(QStringLiteral("7501"), 2.5, 5);
    std::vector<std::pair<double, double>> opened;
    std::vector<double> rates;
    build();
    // The real assistant follows the live rate without being rebuilt.
    page->setFocus();
    QTest::keyClick(page, Qt::Key_F6);
    auto *real = qobject_cast<CashierAssistantDialog *>(DialogHost::topCard());
    ASSERT_TRUE(real);
    tasa.setValue(41);
    EXPECT_EQ(DialogHost::topCard(), real);
    EXPECT_EQ(real->tasa(), 41);
    closeDialogs(&window);
    spin();
    tasa.setValue(40);

    page->makeCashierAssistant = [&](double total, double rate) {
        opened.push_back({total, rate});
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("assistantProbe"));
        card->setFixedSize(200, 100);
        return SalesScreen::CashierAssistant{card, [&](double t) { rates.push_back(t); }};
    };
    page->setFocus();
    QTest::keyClick(page, Qt::Key_F6); // an empty cart: a total of 0
    ASSERT_TRUE(dialog("assistantProbe"));
    tasa.setValue(45);
    EXPECT_EQ(rates, std::vector<double>({45}));
    QTest::keyClick(DialogHost::topCard(), Qt::Key_Escape);
    spin();
    tasa.setValue(46); // closed: no longer followed
    EXPECT_EQ(rates, std::vector<double>({45}));

    tapCatalog(0);
    click(QStringLiteral("assistantButton"));
    ASSERT_TRUE(dialog("assistantProbe"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::make_pair(0.0, 40.0));
    EXPECT_EQ(opened[1], std::make_pair(2.5, 46.0));
    EXPECT_EQ(page->cart().cart.size(), 1u);
}

TEST_F(SalesScreenTest, StockAlertsAndSessionInformation)
{
    build();
    click(QStringLiteral("alertsBell"));
    QWidget *card = dialog("notificationsDialog");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("alertsAllGood"))->text(),
              QStringLiteral("Todo en orden. No hay alertas de inventario."));
    answer("notificationsDialog", "notificationsClose");
    spin();

    for (const auto &[code, units] : {std::pair{"A11", 11}, {"A0", 0}, {"A1", 1}, {"Aneg", -1}, {"A10", 10}})
        stock(QLatin1String(code), 1, units);
    activeIndex.setValue(0);
    activeIndex.setValue(1); // reloads the catalogue
    ASSERT_TRUE(waitUntil([this] { return page->catalog().size() == 5; }));
    click(QStringLiteral("alertsBell"));
    card = dialog("notificationsDialog");
    ASSERT_TRUE(card);
    auto *list = card->findChild<QListWidget *>(QStringLiteral("alertsList"));
    ASSERT_TRUE(list);
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->data(Qt::UserRole).toString();
    EXPECT_EQ(rows, QStringList({QStringLiteral("PRODUCTOS AGOTADOS"),
                                 QStringLiteral("Producto A0 / Sin existencias disponibles"),
                                 QString::fromUtf8("STOCK BAJO (≤ 10 unidades)"),
                                 QStringLiteral("Producto A1 / Quedan solo 1 unidades"),
                                 QStringLiteral("Producto A10 / Quedan solo 10 unidades")}));
    QTest::keyClick(card, Qt::Key_Escape);
    spin();
    EXPECT_FALSE(DialogHost::isOpen());

    QTest::mouseClick(find<QWidget>(QStringLiteral("userChip")), Qt::LeftButton);
    card = dialog("sessionInfoDialog");
    ASSERT_TRUE(card);
    QStringList texts;
    for (QLabel *l : card->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            texts << l->text();
    for (const char *expected :
         {"Información de Sesión", "AD", "Administrador", "Rol: Administrador de Bodega", "Sucursal",
          "Bodega Principal", "Caja Activa", "Caja 01", "Conectividad", "En Línea / Sincronizado"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    answer("sessionInfoDialog", "sessionOk");
    spin();
    EXPECT_FALSE(DialogHost::isOpen());
}

// The sales page on the seeded shop, in the main layout at both sizes: a full cart with the
// catalogue open and collapsed, the credit sale, each of the page's dialogs, the confirmation and
// the success, when VELNOR_SCREENSHOT_DIR is set.
class SalesScreenshots : public ShopScreenshots {
protected:
    SalesScreen *page = nullptr;

    void openSales()
    {
        openLayout(Page::Sales);
        page = shownPage<SalesScreen>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitUntil([this] { return !page->isLoadingProductos(); }));
    }
    void tapCatalog(int row)
    {
        auto *list = find<QListView>(page, QStringLiteral("salesCatalog"));
        const QModelIndex index = list->model()->index(row, 0);
        ASSERT_TRUE(index.isValid()) << row;
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          SalesScreen::catalogAddButtonRect(list->visualRect(index)).center());
    }
    // Ten lines from ten families of the catalogue (the first of two units, the fourth at the
    // wholesale price), paid with a $100 bill.
    void fillCart()
    {
        const std::vector<Producto> &catalogue = ScreenshotShop::products();
        for (int family : {0, 2, 5, 8, 10, 22, 25, 31, 37, 44}) {
            int row = family * 4;
            while (catalogue[size_t(row)].stockLocal < 3)
                ++row;
            tapCatalog(row);
        }
        tapCatalog(0);
        click(find<QWidget>(page, QStringLiteral("cartRow_3"))->findChild<QPushButton *>(QStringLiteral("mayor")));
        click(page, QStringLiteral("metodoEfectivo"));
        type(find<QLineEdit>(page, QStringLiteral("efectivo")), QStringLiteral("100"));
    }
    // Opens the dialog `name` with `open`, saves it as `fileName` and closes it.
    void saveDialog(const QString &fileName, const char *name, const std::function<void()> &open)
    {
        open();
        ASSERT_TRUE(dialog(name)) << name;
        save(fileName);
        closeAllDialogs();
    }
    // The relay's session number is drawn at random: the address and its QR code are shown for a
    // fixed one, laid out as the dialog lays out any.
    static void showFixedRelaySession(QWidget *card)
    {
        auto *url = find<QLabel>(card, QStringLiteral("wifiRelayUrl"));
        auto *qr = find<QLabel>(card, QStringLiteral("wifiRelayQr"));
        ASSERT_TRUE(url && qr);
        const QString session = QUrlQuery(QUrl(url->toolTip())).queryItemValue(QStringLiteral("session"));
        ASSERT_EQ(session.size(), 6) << url->toolTip().toStdString();
        const QString fixed = QStringLiteral("482913");
        QString text = url->text();
        for (int keep = 6; keep > 0; --keep) {
            const QString tail = session.left(keep) + (keep < 6 ? QStringLiteral("…") : QString());
            if (text.contains(tail)) {
                text.replace(tail, fixed.left(keep) + (keep < 6 ? QStringLiteral("…") : QString()));
                break;
            }
        }
        url->setText(text);
        const QString fixedUrl = url->toolTip().replace(session, fixed);
        url->setToolTip(fixedUrl);
        const QImage modules = QrCode::image(fixedUrl, 1);
        const int factor = std::max(1, 220 / modules.width());
        qr->setPixmap(QPixmap::fromImage(modules.scaled(modules.width() * factor, modules.height() * factor,
                                                        Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    }
    // The cashier assistant's button of the given caption.
    static void tapAssistant(QWidget *assistant, const QString &caption)
    {
        for (QPushButton *b : assistant->findChildren<QPushButton *>())
            if (b->text() == caption) {
                click(b);
                return;
            }
        ADD_FAILURE() << "no button " << caption.toStdString();
    }
};

TEST_P(SalesScreenshots, Screenshots)
{
    openSales();
    fillCart();
    QTest::keyClick(page->searchField(), Qt::Key_Down);
    save(keptAtSmallSize(QStringLiteral("sales_page")));
    const QString width = QString::number(screenSize().width());
    save(QStringLiteral("sales_open_") + width + QStringLiteral(".png"));
    click(page, QStringLiteral("closeCatalogPanel"));
    click(page, QStringLiteral("closePaymentPanel"));
    save(QStringLiteral("sales_collapsed_") + width + QStringLiteral(".png"));
    click(find<QWidget>(page, QStringLiteral("catalogStrip")));
    click(find<QWidget>(page, QStringLiteral("paymentStrip")));

    // The page's dialogs over the full cart.
    saveDialog(keptAtSmallSize(QStringLiteral("sales_dialog_quantity")), "quantityDialog", [this] {
        click(find<QWidget>(page, QStringLiteral("cartRow_0"))->findChild<QPushButton *>(QStringLiteral("qty")));
    });
    saveDialog(keptAtSmallSize(QStringLiteral("sales_dialog_clients")), "clientSearchDialog",
               [this] { click(page, QStringLiteral("buscarCliente")); });
    saveDialog(keptAtSmallSize(QStringLiteral("sales_dialog_alerts")), "notificationsDialog",
               [this] { click(page, QStringLiteral("alertsBell")); });
    saveDialog(keptAtSmallSize(QStringLiteral("sales_dialog_session")), "sessionInfoDialog",
               [this] { click(find<QWidget>(page, QStringLiteral("userChip"))); });
    saveDialog(keptAtSmallSize(QStringLiteral("sales_dialog_manual_entry")), "CameraScanDialog",
               [this] { click(page, QStringLiteral("cameraButton")); });
    click(page, QStringLiteral("wifiButton"));
    QWidget *relay = dialog("wifiRelayDialog");
    ASSERT_TRUE(relay);
    showFixedRelaySession(relay);
    save(keptAtSmallSize(QStringLiteral("sales_dialog_wifi_relay")));
    closeAllDialogs();
    click(page, QStringLiteral("wifiButton")); // ends the relay's session

    click(page, QStringLiteral("assistantButton"));
    QWidget *assistant = dialog("cashierAssistantDialog");
    ASSERT_TRUE(assistant);
    QLineEdit *paid = find<QLineEdit>(assistant, QStringLiteral("paidDolarField"));
    ASSERT_TRUE(paid);
    paid->selectAll();
    QTest::keyClick(paid, Qt::Key_Backspace);
    QTest::keyClicks(paid, QStringLiteral("20"));
    tapAssistant(assistant, QStringLiteral("+Bs.100"));
    for (QChar key : QStringLiteral("12.5×3"))
        tapAssistant(assistant, QString(key));
    save(keptAtSmallSize(QStringLiteral("cashier_assistant_missing")));
    tapAssistant(assistant, QStringLiteral("+$5"));
    save(keptAtSmallSize(QStringLiteral("cashier_assistant_change")));
    closeAllDialogs();

    // A credit sale in three instalments for a stored client.
    click(page, QStringLiteral("metodoFiado"));
    click(page, QStringLiteral("buscarCliente"));
    QWidget *search = dialog("clientSearchDialog");
    ASSERT_TRUE(search);
    auto *clients = find<QListWidget>(search, QStringLiteral("clientSearchList"));
    ASSERT_TRUE(clients);
    const QList<QListWidgetItem *> rosa = clients->findItems(QStringLiteral("*"), Qt::MatchWildcard);
    QListWidgetItem *pick = nullptr;
    for (QListWidgetItem *item : rosa)
        if (item->data(Qt::UserRole).toString() == QStringLiteral("Rosa Martínez"))
            pick = item;
    ASSERT_TRUE(pick);
    Q_EMIT clients->itemClicked(pick);
    ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
    type(find<QLineEdit>(page, QStringLiteral("clienteTelefono")), QStringLiteral("0414-5551234"));
    auto *plan = find<QComboBox>(page, QStringLiteral("planCuotas"));
    plan->setCurrentIndex(2);
    Q_EMIT plan->activated(2);
    // The credit fields lie below the payment methods: scrolled into view as the cashier would.
    find<QScrollArea>(page, QStringLiteral("paymentScroll"))->ensureWidgetVisible(plan, 0, 24);
    save(keptAtSmallSize(QStringLiteral("sales_fiado")));

    click(page, QStringLiteral("metodoEfectivo"));
    type(find<QLineEdit>(page, QStringLiteral("efectivo")), QStringLiteral("100"));
    click(page, QStringLiteral("finalizarVenta"));
    ASSERT_TRUE(dialog("confirmVentaDialog"));
    save(keptAtSmallSize(QStringLiteral("sales_confirm")));
    click(find<QWidget>(DialogHost::topCard(), QStringLiteral("confirmYes")));
    ASSERT_TRUE(dialog("ventaSuccessDialog"));
    ASSERT_TRUE(waitUntil([this] { return !page->isProcessing(); }));
    // A processed sale gets a new random id: the dialog shows a fixed one in its place.
    auto *id = find<QLabel>(DialogHost::topCard(), QStringLiteral("successId"));
    ASSERT_TRUE(id);
    ASSERT_TRUE(id->text().startsWith(QStringLiteral("ID: "))) << id->text().toStdString();
    id->setText(QStringLiteral("ID: 5D2F8A41"));
    save(keptAtSmallSize(QStringLiteral("sales_success")));
}

VELNOR_SCREENSHOTS_AT_BOTH_SIZES(SalesScreenshots);

// Every amount, caption and button of the payment panel and of the cart's lines shows whole at
// both screen sizes, in Outfit and in the fallback font (which is wider): names give way, the
// panel grows longer rather than wider, and the cart keeps room for a line's amount and delete
// button. Found: at 1366 the cart lines' amount and bin lay outside the cart, and with the
// fallback font the totals lost their last digits and the method tiles were cut.
class SalesScreenFit : public SalesScreenshots {
protected:
    bool writesScreenshots() const override { return false; }

    void expectFits(const char *state)
    {
        SCOPED_TRACE(state);
        settle(20);
        EXPECT_EQ(ScreenFit::describeUnfit(find<QWidget>(page, QStringLiteral("paymentScroll"))), "");
        // The catalogue's own search field keeps room to read a query beside its icon.
        auto *search = find<QLineEdit>(page, QStringLiteral("catalogSearch"));
        EXPECT_GE(UiKit::textArea(search).width(), 80) << "the catalogue's search field";
        // Every amount shows whole; the cash field, prefilled with the total, has room for more.
        for (QLineEdit *field : page->findChildren<QLineEdit *>()) {
            const QString name = field->objectName();
            if (!field->isVisible() ||
                !(name == QStringLiteral("efectivo") || name.startsWith(QStringLiteral("pagoMovil"))))
                continue;
            const int room = UiKit::textArea(field).width();
            EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), room)
                << name.toStdString() << " \"" << field->text().toStdString() << "\"";
            if (name == QStringLiteral("efectivo") && page->cart().metodoPago == MetodoPago::efectivo) {
                EXPECT_GE(room, 40) << "the cash field";
            }
        }
        for (size_t i = 0; i < page->cart().cart.size(); ++i) {
            auto *row = find<QWidget>(page, QStringLiteral("cartRow_%1").arg(i));
            ASSERT_TRUE(row);
            EXPECT_EQ(ScreenFit::describeUnfit(row), "") << "line " << i;
        }
    }
};

TEST_P(SalesScreenFit, EveryAmountAndButtonOfThePaymentPanelAndTheCartLinesShowsWhole)
{
    for (const bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "fallback font" : "Outfit");
        useFont(fallback);
        openSales();
        fillCart();
        expectFits("cash in dollars");
        click(page, QStringLiteral("monedaBs"));
        expectFits("cash in bolívares");
        click(page, QStringLiteral("addPagoMovil"));
        click(page, QStringLiteral("metodoPagoMovil"));
        expectFits("two mobile payments");
        click(page, QStringLiteral("metodoFiado"));
        expectFits("credit");
        tasaIsDefault.setValue(true);
        expectFits("credit at the built-in default rate");
        ASSERT_TRUE(find<QLabel>(page, QStringLiteral("tasaDefaultMark"))->isVisible());
        tasaIsDefault.setValue(false);
        click(page, QStringLiteral("metodoEfectivo"));
        expectFits("cash prefilled with the total in bolívares");
        click(page, QStringLiteral("monedaUSD"));
        click(page, QStringLiteral("metodoEfectivo"));
        expectFits("cash prefilled with the total in dollars");
        closeAllDialogs();
        app.reset();
        layout = nullptr;
    }
}

VELNOR_SCREENSHOTS_AT_BOTH_SIZES(SalesScreenFit);

// After one credit sale the payment panel kept the width the credit fields had needed for as long
// as the app ran, and at 1366 the catalogue fell to 200 px: the panel's least width only grew. It
// gives the width back once the credit fields are gone.
TEST_P(SalesScreenFit, ThePaymentPanelGivesBackTheWidthOfTheCreditFields)
{
    for (const bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "fallback font" : "Outfit");
        useFont(fallback);
        openSales();
        fillCart();
        auto *catalog = find<QWidget>(page, QStringLiteral("salesCatalogPanel"));
        auto *payment = find<QWidget>(page, QStringLiteral("paymentScroll"));
        // The widths the page settles at with the cash fields (no change over a few frames).
        int lastWidth = -1;
        waitUntil([&] {
            settle(20);
            const bool still = payment->width() == lastWidth;
            lastWidth = payment->width();
            return still;
        });
        const int catalogCash = catalog->width();
        const int paymentCash = payment->width();
        const int leastCash = payment->minimumSizeHint().width();
        auto dump = [&](const char *when) {
            for (QPushButton *b : payment->findChildren<QPushButton *>())
                if (b->objectName().startsWith(QLatin1String("metodo")))
                    qWarning() << when << b->objectName() << b->sizeHint().width() << b->font().pixelSize()
                               << b->font().family() << b->font().weight();
        };
        dump("START");
        click(page, QStringLiteral("metodoFiado"));
        settle(20);
        const int leastCredit = payment->minimumSizeHint().width();
        click(page, QStringLiteral("metodoEfectivo"));
        // The page lays out again after the panel tells it; a loaded machine may take a while.
        waitUntil([&] { return payment->width() == paymentCash && catalog->width() == catalogCash; }, 3000);
        dump("END");
        EXPECT_EQ(payment->minimumSizeHint().width(), leastCash) << "in credit " << leastCredit;
        EXPECT_EQ(payment->width(), paymentCash);
        EXPECT_EQ(catalog->width(), catalogCash);
        closeAllDialogs();
        app.reset();
        layout = nullptr;
    }
}

} // namespace

// After a dialog closed, the focus was left on nothing: F2, F10, F11 and F12 did nothing and
// typed text was lost until the cashier clicked into the page.
TEST_F(SalesScreenTest, TheKeyboardStillWorksAfterEveryDialog)
{
    putCatalog(store());
    Producto malta{.id = QStringLiteral("id-malta"),
                   .codigoBarras = QStringLiteral("7590"),
                   .nombre = QStringLiteral("Malta Polar"),
                   .precioDolar = 1,
                   .stockLocal = 5};
    store().productos().put(malta);
    build();
    window.activateWindow();
    keyboard();
    ASSERT_TRUE(waitUntil([this] { return page->searchField()->hasFocus(); }));
    scanByKeys("7501");
    ASSERT_EQ(page->cart().cart.size(), 1u);

    const struct {
        const char *name;
        std::function<void()> open;
        const char *dialog;
        std::function<void()> dismiss;
    } cases[] = {
        {"client search, Escape", [] { key(Qt::Key_F3); }, "clientSearchDialog", [] { key(Qt::Key_Escape); }},
        {"confirmation, Escape",
         [] {
             key(Qt::Key_F10);
             key(Qt::Key_F12);
         },
         "confirmVentaDialog", [] { key(Qt::Key_Escape); }},
        {"quantity, Escape", [this] { click(QStringLiteral("qty")); }, "quantityDialog", [] { key(Qt::Key_Escape); }},
        {"stock alerts, Enter on Cerrar", [this] { click(QStringLiteral("alertsBell")); }, "notificationsDialog",
         [] { key(Qt::Key_Return); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        page->searchField()->setFocus();
        c.open();
        ASSERT_TRUE(dialog(c.dialog));
        c.dismiss();
        spin();
        ASSERT_FALSE(DialogHost::isOpen());
        key(Qt::Key_F2);
        typeByHand("malta");
        EXPECT_EQ(page->searchField()->text(), QStringLiteral("malta"));
        page->fireSearchDebounceForTests();
        key(Qt::Key_F11);
        EXPECT_EQ(page->cart().metodoPago, MetodoPago::pagoMovil);
        EXPECT_EQ(focusName(), QStringLiteral("pagoMovil"));
        key(Qt::Key_F2);
        key(Qt::Key_Escape); // clears the search text
        EXPECT_TRUE(page->searchField()->text().isEmpty());
    }
    EXPECT_EQ(page->cart().cart.size(), 1u);
    EXPECT_TRUE(ventas().empty());
}

// A cashier rings up two sales in a row from the keyboard alone, with a dialog dismissed between
// them and a confirmation dismissed and asked again.
TEST_F(SalesScreenTest, TwoSalesInARowWithoutTheMouse)
{
    for (const char *code : {"7701", "7702", "7703"})
        stock(QLatin1String(code), 2, 10);
    build();
    window.activateWindow();
    keyboard();
    ASSERT_TRUE(waitUntil([this] { return page->searchField()->hasFocus(); }));

    const auto sell = [this](bool dismissOnce) {
        for (const char *code : {"7701", "7702", "7703"})
            scanByKeys(code);
        ASSERT_EQ(page->cart().cart.size(), 3u);
        key(Qt::Key_F10);
        ASSERT_EQ(focusName(), QStringLiteral("efectivo"));
        typeByHand("10");
        key(Qt::Key_F12);
        ASSERT_TRUE(dialog("confirmVentaDialog"));
        EXPECT_EQ(focusName(), QStringLiteral("confirmYes"));
        if (dismissOnce) {
            key(Qt::Key_Escape);
            ASSERT_FALSE(DialogHost::isOpen());
            key(Qt::Key_F12);
            ASSERT_TRUE(dialog("confirmVentaDialog"));
        }
        key(Qt::Key_Return); // "Sí, registrar"
        ASSERT_TRUE(dialog("ventaSuccessDialog"));
        EXPECT_EQ(focusName(), QStringLiteral("successNext"));
        key(Qt::Key_Return); // "Nueva Venta"
        spin();
        ASSERT_FALSE(DialogHost::isOpen());
    };
    sell(false);
    key(Qt::Key_F3);
    ASSERT_TRUE(dialog("clientSearchDialog"));
    key(Qt::Key_Escape);
    sell(true);

    std::vector<Venta> stored = ventas();
    ASSERT_EQ(stored.size(), 2u);
    std::sort(stored.begin(), stored.end(), [](const Venta &a, const Venta &b) { return a.nroFactura < b.nroFactura; });
    for (size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stored[i].nroFactura, int64_t(i + 1));
        EXPECT_EQ(stored[i].totalDolar, 6);
        EXPECT_EQ(stored[i].pagoEfectivoDolar, 10);
        EXPECT_EQ(readSaleLines(stored[i].itemsJson, SaleLine{}).value_or(std::vector<ReadSaleLine>{}).size(), 3u);
    }
    for (const char *code : {"7701", "7702", "7703"})
        EXPECT_EQ(stockOf(QLatin1String(code)), 8);
}

// In the client search a match could not be reached or picked from the keyboard.
TEST_F(SalesScreenTest, TheClientSearchFromTheKeyboard)
{
    storeThreeClients();
    build();
    window.activateWindow();
    keyboard();
    ASSERT_TRUE(waitUntil([this] { return page->searchField()->hasFocus(); }));

    key(Qt::Key_F3);
    QWidget *card = dialog("clientSearchDialog");
    ASSERT_TRUE(card);
    EXPECT_EQ(QApplication::focusWidget(), card) << "the search field is not focused at once";
    auto *list = card->findChild<QListWidget *>(QStringLiteral("clientSearchList"));
    key(Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down); // stops at the last
    key(Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), 1);
    key(Qt::Key_Return);
    spin();
    EXPECT_FALSE(DialogHost::isOpen());
    EXPECT_EQ(page->cart().clienteNombre, QStringLiteral("Bodega Luis"));
    EXPECT_EQ(page->cart().clienteRif, QStringLiteral("J-40000001"));

    // Tab reaches the field; Down from the field enters the matches.
    key(Qt::Key_F3);
    card = dialog("clientSearchDialog");
    ASSERT_TRUE(card);
    key(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("clientSearchField"));
    typeByHand("sol");
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    spin();
    EXPECT_EQ(page->cart().clienteNombre, QStringLiteral("Mariana Sol"));
    EXPECT_EQ(focusName(), QStringLiteral("salesSearch")) << "the focus is back where it was";
}

// Tab took the focus out of "Confirmar Venta" to the page's bell, where Space opened the stock
// alerts over the confirmation; the sale could then not be finished from the keyboard.
TEST_F(SalesScreenTest, TabAndSpaceStayInsideTheConfirmation)
{
    stock(QStringLiteral("7701"), 2, 10);
    build();
    window.activateWindow();
    keyboard();
    ASSERT_TRUE(waitUntil([this] { return page->searchField()->hasFocus(); }));
    scanByKeys("7701");
    key(Qt::Key_F10);
    key(Qt::Key_F12);
    ASSERT_TRUE(dialog("confirmVentaDialog"));
    key(Qt::Key_Tab); // from "Sí, registrar" round to "No, cancelar"
    EXPECT_EQ(focusName(), QStringLiteral("confirmNo"));
    key(Qt::Key_Space);
    spin();
    EXPECT_FALSE(DialogHost::isOpen()) << "Space answered the confirmation, nothing beneath it";
    EXPECT_TRUE(ventas().empty());
    key(Qt::Key_F12);
    ASSERT_TRUE(dialog("confirmVentaDialog"));
    key(Qt::Key_Return);
    ASSERT_TRUE(dialog("ventaSuccessDialog"));
    key(Qt::Key_Return);
    spin();
    EXPECT_EQ(ventas().size(), 1u);
}

// The payment panel paints only what moved when a breakdown line comes or goes: what it shows
// then, scrolled to its top or its bottom edge, is what a whole repaint shows.
TEST_F(SalesScreenTest, APaymentPanelThatGrowsOrShrinksShowsWhatAWholeRepaintShows)
{
    stock(QStringLiteral("7501"), 10, 50);
    build();
    auto *scroll = find<QScrollArea>(QStringLiteral("paymentScroll"));
    const auto shown = [&] {
        spin();
        const QRect area(scroll->mapTo(&window, QPoint()), scroll->size());
        return window.screen()->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height()).toImage();
    };
    const auto repainted = [&] {
        window.repaint();
        return shown();
    };
    tapCatalog(0);
    for (int bottom : {0, 1}) {
        SCOPED_TRACE(bottom ? "at the bottom" : "at the top");
        for (bool on : {true, false, true, false}) {
            scroll->verticalScrollBar()->setValue(bottom ? scroll->verticalScrollBar()->maximum() : 0);
            spin();
            miscelaneosEnabled.setValue(on);
            const QImage partial = shown();
            ASSERT_EQ(find<QWidget>(QStringLiteral("rowRecargo"))->isVisible(), on);
            EXPECT_EQ(partial, repainted()) << (on ? "shown" : "hidden");
        }
    }
}

// After a sale the page paints only what the sale changed (the lines' view fills itself, the
// payment block below the surcharge line is moved by copying): what it then shows, the cart and
// payment panels whole, is what a whole repaint shows.
TEST_F(SalesScreenTest, ThePageAfterASaleShowsWhatAWholeRepaintShows)
{
    for (auto [code, units] : {std::pair{"7501", 12}, {"7502", 30}, {"7503", 30}})
        stock(QLatin1String(code), 2, units);
    build();
    miscelaneosEnabled.setValue(true);
    const auto shown = [&] {
        spin();
        return window.screen()->grabWindow(window.winId()).toImage();
    };
    for (int lines : {1, 3}) {
        SCOPED_TRACE(lines);
        for (int row = 0; row < lines; ++row)
            tapCatalog(row);
        spin();
        ASSERT_TRUE(find<QWidget>(QStringLiteral("rowRecargo"))->isVisible());
        page->resetAfterSale(page->cart().cart);
        const QImage partial = shown();
        ASSERT_FALSE(find<QWidget>(QStringLiteral("rowRecargo"))->isVisible());
        window.repaint();
        EXPECT_EQ(partial, shown());
    }
}

// The payment panel is taller than its view. When a sale's reset takes the surcharge line away,
// the panel gets its new height before it lays out its rows: the block below the line moves up
// without changing its size, so Qt copies its pixels and paints little more than the strip it
// uncovers.
TEST_F(SalesScreenTest, AfterASaleTheBlockBelowTheSurchargeLineOnlyMoves)
{
    for (auto [code, units] : {std::pair{"7501", 12}, {"7502", 30}, {"7503", 30}})
        stock(QLatin1String(code), 2, units);
    build();
    miscelaneosEnabled.setValue(true);
    auto *rest = find<QWidget>(QStringLiteral("paymentRest"));
    struct Seen : QObject {
        int resizes = 0;
        QRegion painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Resize)
                ++resizes;
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } seen;
    rest->installEventFilter(&seen);
    for (int sale = 0; sale < 2; ++sale) {
        SCOPED_TRACE(sale);
        for (int row = 0; row < 3; ++row)
            tapCatalog(row);
        spin();
        ASSERT_TRUE(find<QWidget>(QStringLiteral("rowRecargo"))->isVisible());
        auto *scroll = find<QScrollArea>(QStringLiteral("paymentScroll"));
        ASSERT_GT(scroll->widget()->height(), scroll->viewport()->height()) << "the panel scrolls";
        const QRect before = rest->geometry();
        seen.resizes = 0;
        seen.painted = QRegion();

        page->resetAfterSale(page->cart().cart);
        spin();

        EXPECT_EQ(rest->size(), before.size());
        EXPECT_LT(rest->y(), before.y());
        EXPECT_EQ(seen.resizes, 0);
        EXPECT_FALSE((QRegion(rest->rect()) - seen.painted).isEmpty()) << "painted whole, not moved";
    }
}

// The reset after a sale redraws what the sale changed: the cart and the payment back to their
// start, the bell when the sale moved its count, and the cards of the sold products, which paint
// their lowered stock; a card the sale did not touch is not painted again.
TEST_F(SalesScreenTest, TheResetAfterASaleRedrawsWhatTheSaleChanged)
{
    for (auto [code, units] : {std::pair{"7501", 12}, {"7502", 30}, {"7503", 30}})
        stock(QLatin1String(code), 2, units);
    build();
    auto *list = find<QListView>(QStringLiteral("salesCatalog"));
    // Each card's rectangle in the list, as painted; what was painted since `painted.clear()`.
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } painted;
    list->viewport()->installEventFilter(&painted);
    const auto card = [&](int row) { return list->visualRect(list->model()->index(row, 0)); };
    const auto badge = [&] { return find<QLabel>(QStringLiteral("alertsBadge")); };

    struct Sale {
        const char *name;
        std::vector<int> rows; // the cards tapped, one unit each
        std::vector<int64_t> stockAfter;
        QString badgeAfter; // empty: hidden
    } sales[] = {
        // 12 − 3 = 9 comes within the bell's range.
        {"the bell's count moves", {0, 0, 0, 2}, {9, 30, 29}, QStringLiteral("1")},
        {"the bell's count stays", {2}, {9, 30, 28}, QStringLiteral("1")},
    };
    for (const Sale &s : sales) {
        SCOPED_TRACE(s.name);
        for (int row : s.rows)
            tapCatalog(row);
        click(QStringLiteral("metodoEfectivo"));
        typeIn(QStringLiteral("clienteNombre"), QStringLiteral("Ana"));
        spin();
        painted.region = QRegion();
        const std::vector<CartItem> sold = page->cart().cart;
        page->resetAfterSale(sold);
        spin();

        EXPECT_TRUE(page->cart().cart.empty());
        EXPECT_TRUE(find<QWidget>(QStringLiteral("cartEmpty"))->isVisible());
        EXPECT_EQ(find<QLabel>(QStringLiteral("cartCount"))->text(), QStringLiteral("0 productos"));
        EXPECT_FALSE(find<QWidget>(QStringLiteral("cartRow_0"))->isVisible());
        EXPECT_EQ(find<QLabel>(QStringLiteral("totalBs"))->text(), QStringLiteral("Bs. 0,00"));
        EXPECT_EQ(find<QLineEdit>(QStringLiteral("efectivo"))->text(), QStringLiteral("0.00"));
        EXPECT_EQ(find<QLineEdit>(QStringLiteral("clienteNombre"))->text(), QStringLiteral("CONSUMIDOR FINAL"));
        EXPECT_EQ(page->cart().metodoPago, MetodoPago::efectivo);
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            EXPECT_EQ(page->catalog().producto(uint32_t(row)).stockLocal, s.stockAfter[size_t(row)]);
            const bool wasSold = std::find(s.rows.begin(), s.rows.end(), row) != s.rows.end();
            if (wasSold) {
                EXPECT_TRUE(painted.region.contains(card(row))) << "the sold card shows its new stock";
            } else {
                EXPECT_FALSE(painted.region.intersects(card(row))) << "a card the sale did not touch";
            }
        }
        EXPECT_EQ(badge()->isVisible(), !s.badgeAfter.isEmpty());
        EXPECT_EQ(badge()->text(), s.badgeAfter);
    }
}
