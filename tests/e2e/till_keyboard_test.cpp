// The till by keyboard and scanner, end to end: the real program under Xvfb, driven by real X key
// events, as a cashier at a till with a keyboard-wedge scanner uses it. What offscreen widget
// tests cannot see is seen here: where the focus goes when a dialog opens and closes, what Enter
// presses, and how typing is told from a scan when the event loop runs late.
//
// Each key is pressed once the screen shows what it acts on, as the cashier would; every check is
// made on the store, read back by e2e_store after the app has quit.

#include "e2e_shop.h"
#include "on_till.h"
#include "till_session.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cstdio>
#include <optional>

namespace {

// A cashier types by hand at about this pace: far slower than any scanner.
constexpr int kHandMs = 120;

QString code(const E2eShop::Item &item) { return QString::fromLatin1(item.codigoBarras); }

// The middle of the screen, where every dialog card lies: two dialogs differ there.
const QRect kDialogMiddle(563, 324, 240, 120);

// Waits for a dialog, fully drawn; with `replacing`, for one that is not the dialog on that screen.
QImage waitForDialog(TillSession &till, const QString &what, const std::optional<QImage> &replacing = std::nullopt)
{
    return till.waitForScreen(
        what,
        [&](const QImage &screen) {
            return TillScreen::dialogOpen(screen) &&
                   (!replacing || TillScreen::differs(screen, *replacing, kDialogMiddle));
        },
        kDialogMiddle);
}

QImage waitForNoDialog(TillSession &till, const QString &what)
{
    return till.waitForScreen(what, TillScreen::plainMainLayout);
}

// F2 from the dashboard: the sales page, with the focus in its search field.
void openSalesPage(TillSession &till)
{
    till.key(QStringLiteral("F2"));
    till.shot(QStringLiteral("sales-page"),
              till.waitForScreen(
                  QStringLiteral("the sales page after F2, its search field focused"), [](const QImage &screen) {
                      return TillScreen::plainMainLayout(screen) && TillScreen::salesSearchFocused(screen);
                  }));
}

// Enter on the confirmation's focused "Sí, registrar", then Enter on the success dialog's focused
// "Nueva Venta ↵"; `confirmation` is the screen that shows the confirmation.
void confirmAndClose(TillSession &till, const QString &sale, const QImage &confirmation)
{
    till.key(QStringLiteral("Return"));
    till.shot(sale + QStringLiteral("-success"),
              waitForDialog(till,
                            sale + QStringLiteral(": the success dialog in place of the confirmation, after Enter "
                                                  "on its focused \"Sí, registrar\""),
                            confirmation));
    till.key(QStringLiteral("Return"));
    till.shot(sale + QStringLiteral("-closed"),
              waitForNoDialog(till, sale + QStringLiteral(": no dialog left after Enter on the success dialog's "
                                                          "focused \"Nueva Venta\"")));
}

// The cash sale of what has been scanned, by keyboard alone: F10 (cash, with the exact total
// prefilled and selected), the amount received typed over it, F12, Enter, Enter.
void chargeInCash(TillSession &till, const QString &sale, const QString &amount)
{
    const QImage scanned = till.grab();
    till.shot(sale + QStringLiteral("-scanned"), scanned);
    if (TillScreen::dialogOpen(scanned))
        throw StepFailed((sale + QStringLiteral(": a dialog is open after the scans (a product editor for a "
                                                "code taken wrongly?)"))
                             .toStdString());
    till.key(QStringLiteral("F10"));
    till.type(amount, kHandMs);
    till.shot(sale + QStringLiteral("-cash-typed"));
    till.key(QStringLiteral("F12"));
    const QImage confirmation = waitForDialog(till, sale + QStringLiteral(": the confirmation dialog after F12"));
    till.shot(sale + QStringLiteral("-confirmation"), confirmation);
    confirmAndClose(till, sale, confirmation);
}

// After a search typed into the sales page: waits until the result list shows something else
// than on `before`, and fails when a dialog opened instead (the typing was taken for a scan).
void waitForSearch(TillSession &till, const QString &query, const QImage &before)
{
    const QImage screen = till.waitForScreen(
        QStringLiteral("the catalogue narrowed to \"%1\", or a dialog").arg(query),
        [&](const QImage &s) { return TillScreen::dialogOpen(s) || TillScreen::catalogueChanged(s, before); });
    till.shot(QStringLiteral("searched-") + query, screen);
    if (TillScreen::dialogOpen(screen))
        throw StepFailed(QStringLiteral("a dialog (the product editor for an unknown code) opened: \"%1\", typed "
                                        "by hand, was taken for a scan")
                             .arg(query)
                             .toStdString());
}

// The credit sale of what has been scanned, by keyboard alone, to the first client the client
// search lists (F3, Down, Enter), in `cuotas` instalments: F10 and Shift+Tab three times put the
// focus on the method tiles (on "Efectivo"), Right three times and Enter choose "Fiado" (the focus
// goes to the buyer's name), two Tabs reach the debtor's phone, typed by hand, Tab reaches the
// plan, whose list Space opens, Down moves and Enter picks; then F12, Enter, Enter.
void chargeOnCredit(TillSession &till, const QString &sale, int cuotas)
{
    till.key(QStringLiteral("F3"));
    till.shot(sale + QStringLiteral("-client-search"),
              waitForDialog(till, sale + QStringLiteral(": the client search after F3")));
    till.key(QStringLiteral("Down Return"));
    waitForNoDialog(till, sale + QStringLiteral(": no dialog once Enter picked the first client"));
    till.key(QStringLiteral("F10 shift+Tab shift+Tab shift+Tab Right Right Right Return"));
    till.key(QStringLiteral("Tab Tab"));
    // Slower than the cashier's pace elsewhere: eleven digits at 120 ms each come as fast as the
    // scanner's limit for a code of that length allows, and would be taken for one.
    till.type(QString::fromLatin1(E2eShop::kAna.telefono), 250);
    QString plan = QStringLiteral("Tab space");
    for (int i = 1; i < cuotas; ++i)
        plan += QStringLiteral(" Down");
    till.key(plan);
    till.key(QStringLiteral("Return"));
    till.shot(sale + QStringLiteral("-credit-typed"));
    till.key(QStringLiteral("F12"));
    const QImage confirmation = waitForDialog(till, sale + QStringLiteral(": the confirmation dialog after F12"));
    till.shot(sale + QStringLiteral("-confirmation"), confirmation);
    confirmAndClose(till, sale, confirmation);
}

// Tab from where the focus is until the cart's lines have it; returns how many Tabs it took.
// Each Tab waits a little for the ring around the lines before the next one is pressed.
int tabToTheCartLines(TillSession &till)
{
    for (int tabs = 1; tabs <= 80; ++tabs) {
        till.key(QStringLiteral("Tab"));
        QElapsedTimer clock;
        clock.start();
        do {
            const QImage screen = till.grab();
            if (TillScreen::cartLinesFocused(screen)) {
                till.shot(QStringLiteral("cart-lines-focused"), screen);
                return tabs;
            }
        } while (clock.elapsed() < 1500);
    }
    throw StepFailed("80 Tabs never reached the cart's lines");
}

} // namespace

// The cashier rings up two cash sales in a row, each of three scanned items, with the keyboard
// alone: the second begins right after Enter closed the first one's success dialog.
TEST(E2eTill, TwoCashSalesInARowByScannerAndKeyboard)
{
    TillSession till(QStringLiteral("two_sales"));
    onTill(till, [&] {
        openSalesPage(till);
        till.scan(code(E2eShop::kHarina));
        till.scan(code(E2eShop::kArroz));
        till.scan(code(E2eShop::kCafe));
        chargeInCash(till, QStringLiteral("first"), QStringLiteral("20"));

        till.scan(code(E2eShop::kMalta));
        till.scan(code(E2eShop::kCafe));
        till.scan(code(E2eShop::kMalta));
        chargeInCash(till, QStringLiteral("second"), QStringLiteral("10"));

        EXPECT_EQ(till.quitAndReadStore().toStdString(),
                  "next invoice: 102\n"
                  "products: 4\n"
                  "7591001000011 Harina PAN: stock 19\n"
                  "7591001000028 Arroz Mary: stock 19\n"
                  "7591001000035 Café Madrid: stock 18\n"
                  "7591001000042 Malta Polar: stock 18\n"
                  "sales: 2\n"
                  "invoice 100: 6.75 USD, cash 20.00 USD, mobile 0.00 Bs, change 530.00 Bs, rate 40.00, "
                  "CONSUMIDOR FINAL; Harina PAN x1 at 1.50, Arroz Mary x1 at 2.25, Café Madrid x1 at 3.00\n"
                  "invoice 101: 4.50 USD, cash 10.00 USD, mobile 0.00 Bs, change 220.00 Bs, rate 40.00, "
                  "CONSUMIDOR FINAL; Malta Polar x2 at 0.75, Café Madrid x1 at 3.00\n");
    });
}

// Escape on the confirmation declines the sale and leaves the page its keys: F12 asks again, and
// Enter stores the sale, under the invoice number the declined one never took.
TEST(E2eTill, ConfirmationEscapedThenChargedAgain)
{
    TillSession till(QStringLiteral("escape_confirmation"));
    onTill(till, [&] {
        openSalesPage(till);
        till.scan(code(E2eShop::kHarina));
        till.key(QStringLiteral("F10"));
        till.type(QStringLiteral("5"), kHandMs);
        till.key(QStringLiteral("F12"));
        till.shot(QStringLiteral("confirmation"),
                  waitForDialog(till, QStringLiteral("the confirmation dialog after F12")));
        till.key(QStringLiteral("Escape"));
        till.shot(QStringLiteral("declined"),
                  waitForNoDialog(till, QStringLiteral("no dialog after Escape on the confirmation")));
        till.key(QStringLiteral("F12"));
        const QImage confirmation = waitForDialog(
            till, QStringLiteral("the confirmation dialog after a second F12, once Escape had closed the first"));
        till.shot(QStringLiteral("confirmation-again"), confirmation);
        confirmAndClose(till, QStringLiteral("sale"), confirmation);

        EXPECT_EQ(till.quitAndReadStore().toStdString(),
                  "next invoice: 101\n"
                  "products: 4\n"
                  "7591001000011 Harina PAN: stock 19\n"
                  "7591001000028 Arroz Mary: stock 20\n"
                  "7591001000035 Café Madrid: stock 20\n"
                  "7591001000042 Malta Polar: stock 20\n"
                  "sales: 1\n"
                  "invoice 100: 1.50 USD, cash 5.00 USD, mobile 0.00 Bs, change 140.00 Bs, rate 40.00, "
                  "CONSUMIDOR FINAL; Harina PAN x1 at 1.50\n");
    });
}

// A word typed by hand while the app's event loop is stalled reaches the app all at once, but
// its keys were pressed 120 ms apart: it is typing, not a scan. No product editor opens for
// "malta"; the search field holds it, so Enter adds the one product it finds.
TEST(E2eTill, WordTypedWhileTheAppStallsIsNoScan)
{
    TillSession till(QStringLiteral("typing_in_stall"));
    onTill(till, [&] {
        openSalesPage(till);
        const QImage before = till.grab();
        till.pauseApp();
        till.type(QStringLiteral("malta"), kHandMs);
        till.resumeApp();
        waitForSearch(till, QStringLiteral("malta"), before);
        till.key(QStringLiteral("Return"));
        chargeInCash(till, QStringLiteral("sale"), QStringLiteral("1"));

        EXPECT_EQ(till.quitAndReadStore().toStdString(),
                  "next invoice: 101\n"
                  "products: 4\n"
                  "7591001000011 Harina PAN: stock 20\n"
                  "7591001000028 Arroz Mary: stock 20\n"
                  "7591001000035 Café Madrid: stock 20\n"
                  "7591001000042 Malta Polar: stock 19\n"
                  "sales: 1\n"
                  "invoice 100: 0.75 USD, cash 1.00 USD, mobile 0.00 Bs, change 10.00 Bs, rate 40.00, "
                  "CONSUMIDOR FINAL; Malta Polar x1 at 0.75\n");
    });
}

// A code scanned while the app's event loop is stalled, 8 ms a key and its Return, arrives all at
// once and is still one scan: one line of that product. Its Enter is the code's: the result the
// search has selected (Harina PAN) is not added with it.
TEST(E2eTill, CodeScannedWhileTheAppStallsAddsOneLine)
{
    TillSession till(QStringLiteral("scan_in_stall"));
    onTill(till, [&] {
        openSalesPage(till);
        const QImage before = till.grab();
        till.type(QStringLiteral("harina"), kHandMs);
        waitForSearch(till, QStringLiteral("harina"), before);
        till.pauseApp();
        till.scan(code(E2eShop::kArroz));
        till.resumeApp();
        chargeInCash(till, QStringLiteral("sale"), QStringLiteral("5"));

        EXPECT_EQ(till.quitAndReadStore().toStdString(),
                  "next invoice: 101\n"
                  "products: 4\n"
                  "7591001000011 Harina PAN: stock 20\n"
                  "7591001000028 Arroz Mary: stock 19\n"
                  "7591001000035 Café Madrid: stock 20\n"
                  "7591001000042 Malta Polar: stock 20\n"
                  "sales: 1\n"
                  "invoice 100: 2.25 USD, cash 5.00 USD, mobile 0.00 Bs, change 110.00 Bs, rate 40.00, "
                  "CONSUMIDOR FINAL; Arroz Mary x1 at 2.25\n");
    });
}

// Escape on an idle sales page (no search text, no cart) used to leave the keyboard dead: F2 and
// typing did nothing, a scan added no line, F4 switched no page. After Escape on the idle page,
// and again after Escape twice from a search, every one of them works.
TEST(E2eTill, EscapeOnAnIdlePageKeepsThePageKeysAndTheScanner)
{
    TillSession till(QStringLiteral("escape_idle"));
    onTill(till, [&] {
        openSalesPage(till);
        till.key(QStringLiteral("Escape"));
        till.shot(QStringLiteral("idle-escaped"),
                  till.waitForScreen(QStringLiteral("the search field without the focus after Escape"),
                                     [](const QImage &screen) { return !TillScreen::salesSearchFocused(screen); }));
        till.key(QStringLiteral("F2"));
        const QImage before = till.waitForScreen(QStringLiteral("the search field focused by F2 after Escape"),
                                                 TillScreen::salesSearchFocused);
        till.type(QStringLiteral("arroz"), kHandMs);
        waitForSearch(till, QStringLiteral("arroz"), before);
        till.key(QStringLiteral("Escape Escape"));
        const QImage escaped =
            till.waitForScreen(QStringLiteral("the search field without the focus after Escape twice"),
                               [](const QImage &screen) { return !TillScreen::salesSearchFocused(screen); });
        till.shot(QStringLiteral("search-escaped"), escaped);
        till.scan(code(E2eShop::kMalta));
        // F4 leaves for the clients page, F2 comes back.
        const QImage scanned = till.waitForScreen(QStringLiteral("the scanned line in the cart"), [&](const QImage &s) {
            return TillScreen::differs(s, escaped, QRect(545, 230, 440, 120));
        });
        till.key(QStringLiteral("F4"));
        till.shot(QStringLiteral("clients-page"),
                  till.waitForScreen(QStringLiteral("another page than the sales page after F4"),
                                     [&](const QImage &s) { return TillScreen::catalogueChanged(s, scanned); }));
        openSalesPage(till);
        chargeInCash(till, QStringLiteral("sale"), QStringLiteral("1"));

        EXPECT_EQ(till.quitAndReadStore().toStdString(),
                  "next invoice: 101\n"
                  "products: 4\n"
                  "7591001000011 Harina PAN: stock 20\n"
                  "7591001000028 Arroz Mary: stock 20\n"
                  "7591001000035 Café Madrid: stock 20\n"
                  "7591001000042 Malta Polar: stock 19\n"
                  "sales: 1\n"
                  "invoice 100: 0.75 USD, cash 1.00 USD, mobile 0.00 Bs, change 10.00 Bs, rate 40.00, "
                  "CONSUMIDOR FINAL; Malta Polar x1 at 0.75\n");
    });
}

// After a stored sale the focus went back to the cash field, so the next customer's search word
// landed in the amount. Closed by Enter or by Escape, the success dialog leaves the focus in the
// search field: the next word typed narrows the catalogue and Enter adds what it found.
TEST(E2eTill, TheNextSaleIsTypedIntoTheSearchAfterTheSuccessDialog)
{
    TillSession till(QStringLiteral("next_sale"));
    onTill(till, [&] {
        openSalesPage(till);
        till.scan(code(E2eShop::kHarina));
        chargeInCash(till, QStringLiteral("first"), QStringLiteral("5")); // closed by Enter

        QImage before = till.grab();
        till.type(QStringLiteral("malta"), kHandMs);
        waitForSearch(till, QStringLiteral("malta"), before);
        till.key(QStringLiteral("Return F10"));
        till.type(QStringLiteral("1"), kHandMs);
        till.key(QStringLiteral("F12"));
        const QImage confirmation = waitForDialog(till, QStringLiteral("second: the confirmation dialog after F12"));
        till.key(QStringLiteral("Return"));
        waitForDialog(till, QStringLiteral("second: the success dialog"), confirmation);
        till.key(QStringLiteral("Escape"));
        before = waitForNoDialog(till, QStringLiteral("second: no dialog after Escape on the success dialog"));

        till.type(QStringLiteral("arroz"), kHandMs);
        waitForSearch(till, QStringLiteral("arroz"), before);
        till.key(QStringLiteral("Return"));
        chargeInCash(till, QStringLiteral("third"), QStringLiteral("5"));

        EXPECT_EQ(till.quitAndReadStore().toStdString(),
                  "next invoice: 103\n"
                  "products: 4\n"
                  "7591001000011 Harina PAN: stock 19\n"
                  "7591001000028 Arroz Mary: stock 19\n"
                  "7591001000035 Café Madrid: stock 20\n"
                  "7591001000042 Malta Polar: stock 19\n"
                  "sales: 3\n"
                  "invoice 100: 1.50 USD, cash 5.00 USD, mobile 0.00 Bs, change 140.00 Bs, rate 40.00, "
                  "CONSUMIDOR FINAL; Harina PAN x1 at 1.50\n"
                  "invoice 101: 0.75 USD, cash 1.00 USD, mobile 0.00 Bs, change 10.00 Bs, rate 40.00, "
                  "CONSUMIDOR FINAL; Malta Polar x1 at 0.75\n"
                  "invoice 102: 2.25 USD, cash 5.00 USD, mobile 0.00 Bs, change 110.00 Bs, rate 40.00, "
                  "CONSUMIDOR FINAL; Arroz Mary x1 at 2.25\n");
    });
}

// A line's quantity by keys: Tab to the cart's lines, Down to the second line, + once, Enter for
// its quantity dialog, 4 and Enter; then Up and Delete take the first line out.
TEST(E2eTill, ALinesQuantityByKeys)
{
    TillSession till(QStringLiteral("line_quantity"));
    onTill(till, [&] {
        openSalesPage(till);
        till.scan(code(E2eShop::kHarina));
        till.scan(code(E2eShop::kCafe));
        // How many: a figure for the log, not a check (it moves with the stops before the cart).
        const int tabs = tabToTheCartLines(till);
        std::printf("Tabs from the search field to the cart's lines: %d\n", tabs);
        till.key(QStringLiteral("Down plus"));
        const QImage before = till.grab();
        till.key(QStringLiteral("Return"));
        till.shot(QStringLiteral("quantity-dialog"),
                  waitForDialog(till, QStringLiteral("the quantity dialog after Enter on the selected line")));
        till.type(QStringLiteral("4"), kHandMs);
        till.key(QStringLiteral("Return"));
        waitForNoDialog(till, QStringLiteral("no dialog after Enter in the quantity dialog"));
        till.key(QStringLiteral("Up Delete"));
        till.shot(QStringLiteral("lines-edited"),
                  till.waitForScreen(QStringLiteral("the cart changed by the keys"), [&](const QImage &s) {
                      return TillScreen::differs(s, before, QRect(545, 230, 440, 120));
                  }));
        chargeInCash(till, QStringLiteral("sale"), QStringLiteral("20"));

        EXPECT_EQ(till.quitAndReadStore().toStdString(),
                  "next invoice: 101\n"
                  "products: 4\n"
                  "7591001000011 Harina PAN: stock 20\n"
                  "7591001000028 Arroz Mary: stock 20\n"
                  "7591001000035 Café Madrid: stock 16\n"
                  "7591001000042 Malta Polar: stock 20\n"
                  "sales: 1\n"
                  "invoice 100: 12.00 USD, cash 20.00 USD, mobile 0.00 Bs, change 320.00 Bs, rate 40.00, "
                  "CONSUMIDOR FINAL; Café Madrid x4 at 3.00\n");
    });
}

// A cashier's stretch by keys and scans alone: a cash sale; a credit sale in three instalments to
// a client found with F3, the method and the plan chosen by keys; then a third sale in cash.
TEST(E2eTill, CashThenCreditInThreeInstalmentsThenCashByKeysAndScansAlone)
{
    TillSession till(QStringLiteral("cash_credit_cash"));
    onTill(till, [&] {
        openSalesPage(till);
        till.scan(code(E2eShop::kHarina));
        till.scan(code(E2eShop::kMalta));
        chargeInCash(till, QStringLiteral("cash"), QStringLiteral("5"));

        till.scan(code(E2eShop::kCafe));
        till.scan(code(E2eShop::kArroz));
        chargeOnCredit(till, QStringLiteral("credit"), 3);

        till.scan(code(E2eShop::kMalta));
        till.scan(code(E2eShop::kMalta));
        chargeInCash(till, QStringLiteral("third"), QStringLiteral("2"));

        EXPECT_EQ(till.quitAndReadStore().toStdString(),
                  "next invoice: 103\n"
                  "products: 4\n"
                  "7591001000011 Harina PAN: stock 19\n"
                  "7591001000028 Arroz Mary: stock 19\n"
                  "7591001000035 Café Madrid: stock 19\n"
                  "7591001000042 Malta Polar: stock 17\n"
                  "sales: 5\n"
                  "invoice 100: 2.25 USD, cash 5.00 USD, mobile 0.00 Bs, change 110.00 Bs, rate 40.00, "
                  "CONSUMIDOR FINAL; Harina PAN x1 at 1.50, Malta Polar x1 at 0.75\n"
                  "invoice 101: 1.75 USD, cash 0.00 USD, mobile 0.00 Bs, change 0.00 Bs, rate 40.00, "
                  "Ana Perez (Cuota 1/3) (credit); Café Madrid x1 at 3.00, Arroz Mary x1 at 2.25\n"
                  "invoice 101: 1.75 USD, cash 0.00 USD, mobile 0.00 Bs, change 0.00 Bs, rate 40.00, "
                  "Ana Perez (Cuota 2/3) (credit); Café Madrid x1 at 3.00, Arroz Mary x1 at 2.25\n"
                  "invoice 101: 1.75 USD, cash 0.00 USD, mobile 0.00 Bs, change 0.00 Bs, rate 40.00, "
                  "Ana Perez (Cuota 3/3) (credit); Café Madrid x1 at 3.00, Arroz Mary x1 at 2.25\n"
                  "invoice 102: 1.50 USD, cash 2.00 USD, mobile 0.00 Bs, change 20.00 Bs, rate 40.00, "
                  "CONSUMIDOR FINAL; Malta Polar x2 at 0.75\n");
    });
}
