#include "test_env.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {
struct Window {
    QWidget root;
    QWidget *page = new QWidget(&root);
    QLineEdit *field = new QLineEdit(page);
    Window()
    {
        root.resize(800, 600);
        page->resize(800, 600);
        root.show();
        QApplication::setActiveWindow(&root);
        field->setFocus();
        DialogHost::setHostWindow(&root);
    }
    ~Window() { DialogHost::setHostWindow(nullptr); }
};
} // namespace

TEST(KeyRouter, InnermostScopeWinsAndExactModifiersMatter)
{
    Window w;
    QStringList hits;
    KeyRouter::instance().bind(&w.root, QKeyCombination(Qt::Key_F2), [&] { hits << "root F2"; });
    KeyRouter::instance().bind(&w.root, QKeyCombination(Qt::ControlModifier, Qt::Key_1), [&] { hits << "root C1"; });
    KeyRouter::instance().bind(w.page, QKeyCombination(Qt::Key_F2), [&] { hits << "page F2"; });
    QStringList seen;
    QObject owner;
    KeyRouter::instance().addObserver(&owner, [&](const QKeyEvent &e) {
        if (e.key() != Qt::Key_Shift && e.key() != Qt::Key_Control)
            seen << e.text();
    });

    QTest::keyClick(w.field, Qt::Key_F2);
    QTest::keyClick(w.field, Qt::Key_F2, Qt::ShiftModifier);
    QTest::keyClick(w.field, Qt::Key_F3);
    QTest::keyClick(w.field, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(w.field, Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier);
    w.field->clear();
    QTest::keyClicks(w.field, QStringLiteral("ab"));
    EXPECT_EQ(hits, (QStringList{"page F2", "root C1"}));
    EXPECT_EQ(w.field->text(), QStringLiteral("ab")); // observers never take keys
    EXPECT_EQ(seen.size(), 7);                        // each press seen once, not once per parent
}

// A key routed at a field that moved the focus to its page: every later key sent to the page
// itself (the event at the same address) was taken for that key passing on to its parents, and
// reached neither the observers nor a binding until the focus went back into a field.
TEST(KeyRouter, KeysToAPageThatHoldsTheFocusItselfAreRouted)
{
    Window w;
    w.page->setFocusPolicy(Qt::StrongFocus);
    QStringList hits;
    KeyRouter::instance().bind(w.page, QKeyCombination(Qt::Key_Escape), [&] {
        hits << "Escape";
        w.page->setFocus();
    });
    KeyRouter::instance().bind(w.page, QKeyCombination(Qt::Key_F2), [&] { hits << "F2"; });
    int seen = 0;
    QObject owner;
    KeyRouter::instance().addObserver(&owner, [&](const QKeyEvent &) { ++seen; });

    QTest::keyClick(w.field, Qt::Key_Escape);
    ASSERT_TRUE(w.page->hasFocus());
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(w.page, Qt::Key_F2);
        QTest::keyClick(w.page, Qt::Key_A);
    }
    EXPECT_EQ(hits, (QStringList{"Escape", "F2", "F2"}));
    EXPECT_EQ(seen, 5);
    KeyRouter::instance().unbindAll(w.page);
}

TEST(KeyRouter, KeysInsideAnOpenPopupStayWithThePopup)
{
    Window w;
    auto *combo = new QComboBox(w.page);
    combo->addItems({QStringLiteral("1 cuota"), QStringLiteral("2 cuotas"), QStringLiteral("3 cuotas")});
    combo->show();
    QStringList hits;
    KeyRouter::instance().bind(w.page, QKeyCombination(Qt::Key_Down), [&] { hits << "page Down"; });
    KeyRouter::instance().bind(w.page, QKeyCombination(Qt::Key_Return), [&] { hits << "page Return"; });
    QStringList seen;
    QObject owner;
    KeyRouter::instance().addObserver(&owner, [&](const QKeyEvent &e) { seen << QString::number(e.key(), 16); });

    combo->setFocus();
    combo->showPopup();
    ASSERT_TRUE(waitUntil([&] { return combo->view()->isVisible(); }));
    QWidget *popupFocus = QApplication::focusWidget();
    ASSERT_TRUE(popupFocus);
    ASSERT_EQ(popupFocus->window()->windowType(), Qt::Popup);
    QTest::keyClick(popupFocus, Qt::Key_Down);
    QTest::keyClick(popupFocus, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !combo->view()->isVisible(); }));
    // The list took both keys; the page's bindings took none, though the observers saw them.
    EXPECT_TRUE(hits.isEmpty()) << hits.join(", ").toStdString();
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(seen.size(), 2);

    // With the popup closed the page's binding answers again.
    w.field->setFocus();
    QTest::keyClick(w.field, Qt::Key_Down);
    EXPECT_EQ(hits, QStringList{"page Down"});
    KeyRouter::instance().unbindAll(w.page);
}

TEST(DialogHost, EscapeAndTapOutsideFollowTheOptions)
{
    Window w;
    int result = 99;
    auto run = [&](DialogHost::Options o) -> QCoro::Task<void> {
        auto *card = new QWidget;
        card->setFixedSize(200, 100);
        new QLineEdit(card);
        result = co_await DialogHost::show(card, o);
    };
    bool pageKey = false;
    KeyRouter::instance().bind(&w.root, QKeyCombination(Qt::Key_F1), [&] { pageKey = true; });
    auto t1 = run({});
    ASSERT_TRUE(DialogHost::isOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QTest::keyClick(w.field, Qt::Key_F1); // even from beneath, the dialog takes the keys
    EXPECT_FALSE(pageKey);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return result == DialogHost::kDismissed; }));
    EXPECT_FALSE(DialogHost::isOpen());

    result = 99;
    auto t2 = run({.dismissOnTapOutside = false, .escapeCloses = false});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    auto *overlay = DialogHost::topCard()->parentWidget();
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(DialogHost::isOpen());
    DialogHost::close(DialogHost::topCard(), 7);
    EXPECT_TRUE(waitUntil([&] { return result == 7; }));
    EXPECT_FALSE(DialogHost::isOpen());
}

namespace {
// A key as the window system delivers it: to the focus widget, or to the active window when
// nothing has the focus.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(static_cast<QWidget *>(nullptr), k, modifiers);
}

// A card with the given text fields and buttons, named by their texts, made in that order (or the
// buttons first, so that they come first in the focus chain). Button n closes it with n.
QWidget *cardWith(const QStringList &fields, const QStringList &buttons, bool buttonsFirst = false)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("card"));
    card->setFixedSize(300, 200);
    auto *column = new QVBoxLayout(card);
    const auto addFields = [&] {
        for (const QString &name : fields) {
            auto *f = new QLineEdit(card);
            f->setObjectName(name);
            column->addWidget(f);
        }
    };
    if (!buttonsFirst)
        addFields();
    int result = 0;
    for (const QString &name : buttons) {
        auto *b = new QPushButton(name, card);
        b->setObjectName(name);
        column->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, card, [card, r = ++result] { DialogHost::close(card, r); });
    }
    if (buttonsFirst)
        addFields();
    return card;
}

QString focusName()
{
    QWidget *f = QApplication::focusWidget();
    return f ? f->objectName() : QStringLiteral("<nothing>");
}

QCoro::Task<void> showCard(QWidget *card, DialogHost::Options options, int *result)
{
    *result = co_await DialogHost::show(card, options);
}
} // namespace

// A dialog closed by Escape left the focus on nothing, so the page keys and typing were dead until
// the cashier clicked into the page.
TEST(DialogFocus, ClosingADialogGivesTheFocusBackToWhereItWas)
{
    Window w;
    w.field->setObjectName(QStringLiteral("search"));
    auto *other = new QLineEdit(w.page);
    other->setObjectName(QStringLiteral("other"));
    other->show();
    DialogHost::setFocusScope(w.page, w.field);
    int allClosed = 0;
    QObject::connect(&DialogHost::events(), &DialogHostEvents::allClosed, w.page, [&] { ++allClosed; });

    const struct {
        const char *name;
        std::function<void()> before; // with the dialog open
        std::function<void()> close;
        QString expected;
    } cases[] = {
        {"Escape", {}, [] { key(Qt::Key_Escape); }, QStringLiteral("other")},
        {"its button",
         {},
         [] { QTest::mouseClick(DialogHost::topCard()->findChild<QPushButton *>("ok"), Qt::LeftButton); },
         QStringLiteral("other")},
        {"Enter on its focused button", {}, [] { key(Qt::Key_Return); }, QStringLiteral("other")},
        {"the opener hidden meanwhile: the page's home", [other] { other->hide(); }, [] { key(Qt::Key_Escape); },
         QStringLiteral("search")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        other->show();
        other->setFocus();
        int result = 99;
        auto task = showCard(cardWith({}, {"ok"}), {.confirm = nullptr}, &result);
        ASSERT_EQ(focusName(), QStringLiteral("ok"));
        if (c.before)
            c.before();
        c.close();
        EXPECT_FALSE(DialogHost::isOpen());
        EXPECT_EQ(focusName(), c.expected);
    }
    EXPECT_EQ(allClosed, 4);

    // Nested: closing the upper dialog gives the focus back inside the lower one.
    other->show();
    other->setFocus();
    int lower = 99, upper = 99;
    auto t1 = showCard(cardWith({"lowerField"}, {"lowerOk"}), {}, &lower);
    auto t2 = showCard(cardWith({"upperField"}, {}), {}, &upper);
    ASSERT_EQ(focusName(), QStringLiteral("upperField"));
    key(Qt::Key_Escape);
    EXPECT_EQ(upper, DialogHost::kDismissed);
    EXPECT_EQ(focusName(), QStringLiteral("lowerField"));
    EXPECT_EQ(allClosed, 4) << "a dialog is still open";
    key(Qt::Key_Escape);
    EXPECT_EQ(focusName(), QStringLiteral("other"));
    EXPECT_EQ(allClosed, 5);

    // Nothing had the focus: nothing to give back; the one who listens to allClosed takes it.
    QApplication::focusWidget()->clearFocus();
    int result = 99;
    auto t3 = showCard(cardWith({"f"}, {}), {}, &result);
    key(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(allClosed, 6);
}

// Tab moved the focus out of a card into the page behind the scrim, where Space pressed a page
// button (the stock alerts opened over "Confirmar Venta").
TEST(DialogFocus, TheTopmostDialogHoldsTheKeyboard)
{
    Window w;
    auto *pageButton = new QPushButton(QStringLiteral("bell"), w.page);
    pageButton->show();
    int pagePresses = 0;
    QObject::connect(pageButton, &QPushButton::clicked, [&] { ++pagePresses; });
    w.field->setFocus();
    int result = 99;
    auto task = showCard(cardWith({"a"}, {"b", "c"}), {}, &result);
    ASSERT_EQ(focusName(), QStringLiteral("a"));

    QStringList visited;
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_Tab);
        visited << focusName();
    }
    key(Qt::Key_Tab, Qt::ShiftModifier);
    visited << focusName();
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    visited << focusName();
    EXPECT_EQ(visited, (QStringList{"b", "c", "a", "b", "a", "c"}));

    // The page asks for the focus while the dialog is open (a late "focus the search"): the
    // dialog keeps it, where it was.
    w.field->setFocus();
    EXPECT_EQ(focusName(), QStringLiteral("c"));
    // A key sent straight to a widget beneath reaches neither it nor its bindings.
    QTest::keyClick(pageButton, Qt::Key_Space);
    QTest::keyClick(pageButton, Qt::Key_Return);
    EXPECT_EQ(pagePresses, 0);
    EXPECT_TRUE(DialogHost::isOpen());
    key(Qt::Key_Escape);
    EXPECT_EQ(result, DialogHost::kDismissed);
    EXPECT_EQ(QApplication::focusWidget(), w.field);
}

// Only Space pressed a focused button; Enter went past it to the page's Enter binding.
TEST(DialogFocus, EnterPressesTheFocusedButtonUnlessItEndedAScannedCode)
{
    Window w;
    auto *button = new QPushButton(QStringLiteral("Sí"), w.page);
    button->show();
    int presses = 0, pageEnters = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    KeyRouter::instance().bind(w.page, QKeyCombination(Qt::Key_Return), [&] { ++pageEnters; });
    bool endsCode = false;
    QObject owner;
    KeyRouter::instance().addObserver(&owner, [&](const QKeyEvent &e) {
        if (endsCode && e.key() == Qt::Key_Return)
            KeyRouter::instance().markKeyEndedCode();
    });

    button->setFocus();
    key(Qt::Key_Return);
    key(Qt::Key_Enter, Qt::KeypadModifier);
    key(Qt::Key_Space);
    EXPECT_EQ(presses, 3);
    EXPECT_EQ(pageEnters, 0) << "the focused button is the innermost scope";
    key(Qt::Key_Return, Qt::ControlModifier); // not an Enter of its own
    EXPECT_EQ(presses, 3);

    endsCode = true;
    key(Qt::Key_Return);
    EXPECT_EQ(presses, 3) << "the Enter of a scan belongs to the code";
    EXPECT_EQ(pageEnters, 1);
    KeyRouter::instance().unbindAll(w.page);
}

// "Registrar Cliente" opened with the focus on "Cancelar", and a one-field dialog did not confirm
// on Enter.
TEST(DialogFocus, ADialogOpensOnItsFirstFocusAndEnterConfirmsASingleField)
{
    Window w;
    const struct {
        const char *name;
        QStringList fields;
        QStringList buttons;
        const char *initial; // named in the options, or null
        bool confirmLast;    // the last button confirms
        QString expected;
    } cases[] = {
        {"buttons before the fields: the first text field", {"nombre", "rif"}, {"cancelar"}, nullptr, true, "nombre"},
        {"no field: the confirming button", {}, {"cancelar", "aceptar"}, nullptr, true, "aceptar"},
        {"no field, no confirming button: the first control", {}, {"cancelar", "aceptar"}, nullptr, false, "cancelar"},
        {"named by the dialog", {"campo"}, {"cerrar"}, "cerrar", false, "cerrar"},
        {"the card itself", {"campo"}, {}, "card", false, "card"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *card = cardWith(c.fields, c.buttons, /*buttonsFirst=*/true);
        DialogHost::Options options;
        if (c.initial)
            options.initialFocus = c.initial == QLatin1String("card") ? card : card->findChild<QWidget *>(c.initial);
        if (c.confirmLast)
            options.confirm = card->findChild<QPushButton *>(c.buttons.last());
        int result = 99;
        auto task = showCard(card, options, &result);
        EXPECT_EQ(focusName(), c.expected);
        key(Qt::Key_Escape);
    }

    // Enter in the single field presses the confirming button, once; with two fields it does not.
    for (const int fields : {1, 2}) {
        SCOPED_TRACE(fields);
        QWidget *card = cardWith(fields == 1 ? QStringList{"nombre"} : QStringList{"nombre", "rif"}, {"agregar"});
        auto *agregar = card->findChild<QPushButton *>("agregar");
        int added = 0, returns = 0;
        QObject::connect(agregar, &QPushButton::clicked, card, [&] { ++added; });
        QObject::connect(card->findChild<QLineEdit *>("nombre"), &QLineEdit::returnPressed, card, [&] { ++returns; });
        int result = 99;
        auto task = showCard(card, {.confirm = agregar}, &result);
        ASSERT_EQ(focusName(), QStringLiteral("nombre"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bebidas"));
        key(Qt::Key_Return);
        EXPECT_EQ(added, fields == 1 ? 1 : 0);
        EXPECT_EQ(result, fields == 1 ? 1 : 99);
        EXPECT_EQ(returns, fields == 1 ? 0 : 1) << "the field sees the Enter only when it confirms nothing";
        if (fields == 2)
            key(Qt::Key_Escape);
    }
}
