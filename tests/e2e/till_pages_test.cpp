// The pages by keyboard, end to end: the real program under Xvfb, driven by real X key events.
// Each page entered by its key takes what is typed next, the next page key works from every
// page, and a product of the inventory is found, picked and edited without the mouse.

#include "e2e_shop.h"
#include "on_till.h"
#include "till_session.h"

#include <gtest/gtest.h>

namespace {

// A hand on the keyboard: far slower than any scanner.
constexpr int kHandMs = 120;
// Four typed letters darken this many more pixels of a field at the least (its text cursor,
// which blinks, is a fraction of that).
constexpr int kTypedInk = 60;

// Presses `key` and waits for another page than on `before`, with no dialog over it and, when
// `withField`, a text field that has the focus. Returns that screen.
QImage enterPage(TillSession &till, const QString &key, const QString &page, bool withField, const QImage &before)
{
    till.key(key);
    const QImage screen = till.waitForScreen(
        QStringLiteral("%1 after %2%3")
            .arg(page, key, withField ? QStringLiteral(", a text field focused") : QString()),
        [&](const QImage &s) {
            return TillScreen::plainMainLayout(s) && TillScreen::differs(s, before, TillScreen::kPageArea) &&
                   (!withField || TillScreen::focusedField(s));
        },
        TillScreen::kPageArea);
    till.shot(page, screen);
    return screen;
}

// Types `text` by hand and waits until the focused field of `screen` shows it.
void typeIntoFocusedField(TillSession &till, const QString &page, const QImage &screen, const QString &text)
{
    const QRect field = *TillScreen::focusedField(screen);
    const int before = TillScreen::ink(screen, field);
    till.type(text, kHandMs);
    till.shot(page + QStringLiteral("-typed"),
              till.waitForScreen(QStringLiteral("\"%1\" typed into the focused field of %2").arg(text, page),
                                 [&](const QImage &s) { return TillScreen::ink(s, field) >= before + kTypedInk; }));
}

} // namespace

// Every page with a text field, entered by its key, takes typed text there (on the inventory it
// was lost); a page without one keeps the keyboard, so the next page key works from each page.
// One key a page, then the text.
TEST(E2eTill, EveryPageByItsKeyTakesTypedTextAndTheNextPageKey)
{
    struct Visit {
        const char *key;
        const char *page;
        bool withField;
    };
    const Visit visits[] = {
        {"F3", "inventory", true},  {"F4", "clients", true},         {"F5", "reports", false}, {"F6", "settings", true},
        {"F7", "admin", true},      {"F8", "suppliers", true},       {"F9", "credit", true},   {"F2", "sales", true},
        {"F1", "dashboard", false}, {"F3", "inventory-again", true},
    };
    TillSession till(QStringLiteral("page_keys"));
    onTill(till, {QStringLiteral("admin")}, [&] {
        QImage last = till.grab();
        for (const Visit &v : visits) {
            const QString page = QString::fromLatin1(v.page);
            const QImage screen = enterPage(till, QString::fromLatin1(v.key), page, v.withField, last);
            if (v.withField)
                typeIntoFocusedField(till, page, screen, QStringLiteral("qzqz"));
            last = till.grab();
        }
        // Nothing typed was taken for a scan or stored anywhere.
        EXPECT_EQ(till.quitAndReadStore().toStdString(), "next invoice: 100\n"
                                                         "products: 4\n"
                                                         "7591001000011 Harina PAN: stock 20\n"
                                                         "7591001000028 Arroz Mary: stock 20\n"
                                                         "7591001000035 Café Madrid: stock 20\n"
                                                         "7591001000042 Malta Polar: stock 20\n"
                                                         "sales: 0\n");
    });
}

// From another page's field to the inventory, a product found by its name and edited by keys
// alone: F1, F3, "malta", Down (its row and card), Enter (its editor, on the name), then "X" at the
// end of the name, Shift+Tab to "Guardar" and Enter.
TEST(E2eTill, InventoryRowFoundAndEditedByKeys)
{
    TillSession till(QStringLiteral("inventory_keys"));
    onTill(till, {}, [&] {
        QImage last = enterPage(till, QStringLiteral("F2"), QStringLiteral("sales"), true, till.grab());
        last = enterPage(till, QStringLiteral("F1"), QStringLiteral("dashboard"), false, last);
        QImage inventory = enterPage(till, QStringLiteral("F3"), QStringLiteral("inventory"), true, last);
        typeIntoFocusedField(till, QStringLiteral("inventory"), inventory, QStringLiteral("malta"));

        // Down enters the rows: the one product found is selected and the card shows it.
        inventory = till.grab();
        till.key(QStringLiteral("Down"));
        till.shot(QStringLiteral("row-selected"), till.waitForScreen(
                                                      QStringLiteral("Malta Polar's row and card after Down"),
                                                      [&](const QImage &s) {
                                                          return TillScreen::differs(s, inventory,
                                                                                     TillScreen::kPageArea) &&
                                                                 !TillScreen::focusedField(s);
                                                      },
                                                      TillScreen::kPageArea));

        till.key(QStringLiteral("Return"));
        const QImage editor = till.waitForScreen(
            QStringLiteral("the product editor after Enter on the row, its name field focused"),
            [](const QImage &s) { return TillScreen::dialogOpen(s) && TillScreen::focusedField(s); },
            TillScreen::kPageArea);
        till.shot(QStringLiteral("editor"), editor);
        const QRect name = *TillScreen::focusedField(editor);
        till.type(QStringLiteral("X"), kHandMs);
        till.waitForScreen(QStringLiteral("the X typed at the end of the name"),
                           [&](const QImage &s) { return TillScreen::differs(s, editor, name); });
        till.key(QStringLiteral("shift+Tab Return"));
        till.shot(QStringLiteral("saved"), till.waitForScreen(QStringLiteral("no dialog after Enter on \"Guardar\""),
                                                              TillScreen::plainMainLayout));

        EXPECT_EQ(till.quitAndReadStore().toStdString(), "next invoice: 100\n"
                                                         "products: 4\n"
                                                         "7591001000011 Harina PAN: stock 20\n"
                                                         "7591001000028 Arroz Mary: stock 20\n"
                                                         "7591001000035 Café Madrid: stock 20\n"
                                                         "7591001000042 Malta PolarX: stock 20\n"
                                                         "sales: 0\n");
    });
}
