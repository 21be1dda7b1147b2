// The till by keyboard and scanner, end to end: the real program under Xvfb, driven by real X key
// events, as a cashier at a till with a keyboard-wedge scanner uses it. What offscreen widget
// tests cannot see is seen here: where the focus goes when a dialog opens and closes, what Enter
// presses, and how typing is told from a scan when the event loop runs late.
//
// Each key is pressed once the screen shows what it acts on, as the cashier would; every check is
// made on the store, read back by e2e_store after the app has quit.

#include "e2e_shop.h"
#include "till_session.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A cashier types by hand at about this pace: far slower than any scanner.
constexpr int kHandMs = 120;

QString code(const E2eShop::Item &item)
{
    return QString::fromLatin1(item.codigoBarras);
}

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

// Runs `body` on a started till; a failed step is reported with what the store held then.
template <typename Body> void onTill(TillSession &till, Body body)
{
    try {
        till.start();
        body();
    } catch (const StepFailed &failure) {
        QString store;
        try {
            store = till.quitAndReadStore();
        } catch (const StepFailed &unreadable) {
            store = QString::fromStdString(unreadable.what());
        }
        FAIL() << failure.what() << "\nThe store then held:\n" << store.toStdString();
    }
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
