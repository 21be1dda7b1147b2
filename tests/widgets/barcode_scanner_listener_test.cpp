#include "widgets/barcode_scanner_listener.h"

#include "core/clock.h"
#include "services/barcode_scanner_controller.h"
#include "widget_test_env.h"
#include "widgets/camera_scan_dialog.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// One key press as a scanner or keyboard sends it, `gapMs` after the previous one.
struct Key {
    int gapMs;
    int key;
    QString text;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool autoRepeat = false;
};

Key ch(char c, int gapMs = 10)
{
    // Qt's key codes of printable Latin-1 characters are their upper-case character codes.
    const int key = (c >= 'a' && c <= 'z') ? Qt::Key_A + (c - 'a') : int(c);
    return {gapMs, key, QString(QChar::fromLatin1(c))};
}
Key enter(int gapMs = 10) { return {gapMs, Qt::Key_Return, QStringLiteral("\r")}; }

std::vector<Key> chars(const char *s, int gapMs = 10)
{
    std::vector<Key> keys;
    for (; *s; ++s)
        keys.push_back(ch(*s, gapMs));
    return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<Key> operator+(std::vector<Key> a, const Key &b)
{
    a.push_back(b);
    return a;
}

// The main window as the shell builds it: pages in a stack, the first wrapped in a listener,
// the focus in a text field of the page. The clock is injected.
class ListenerTest : public AppDirTest {
protected:
    QWidget root;
    QStackedWidget *stack = new QStackedWidget(&root);
    QWidget *page = new QWidget;
    QLineEdit *field = new QLineEdit(page);
    BarcodeScannerListener *listener = nullptr;
    QWidget *otherPage = new QWidget;
    QLineEdit *otherField = new QLineEdit(otherPage);
    QStringList codes;
    int64_t now = 1'000'000;

    void SetUp() override
    {
        AppDirTest::SetUp();
        Clock::setMonotonicForTests([this] { return now; });
        listener = new BarcodeScannerListener(
            page, [this](const QString &code) { codes << code; }, true);
        stack->addWidget(listener);
        stack->addWidget(otherPage);
        auto *layout = new QVBoxLayout(&root);
        layout->addWidget(stack);
        root.resize(800, 600);
        root.show();
        QApplication::setActiveWindow(&root);
        field->setFocus();
        DialogHost::setHostWindow(&root);
    }
    void TearDown() override
    {
        closeDialogs(&root);
        DialogHost::setHostWindow(nullptr);
        AppDirTest::TearDown();
    }

    // Sends each key to the focused widget, as the keyboard would, through the application.
    void send(const std::vector<Key> &keys)
    {
        for (const Key &k : keys) {
            now += k.gapMs;
            const QPointer<QWidget> target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text, k.autoRepeat);
            QApplication::sendEvent(target, &press);
            if (!target)
                continue; // the press took the widget away
            QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers, k.text, k.autoRepeat);
            QApplication::sendEvent(target, &release);
        }
    }
    // The window system's clock (X server milliseconds), apart from the injected monotonic one.
    quint32 stamp = 7'000'000;
    // Queues each key for the focused widget as the window system hands it over: with the time it
    // was typed (`gapMs` after the previous key) as its timestamp, or with none (0) when
    // `stamped` is false. Nothing arrives until the event loop runs; keys queued together
    // arrive in one pass, however far apart they were typed.
    void post(const std::vector<Key> &keys, bool stamped = true)
    {
        for (const Key &k : keys) {
            stamp += quint32(k.gapMs);
            QWidget *target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                auto *event = new QKeyEvent(type, k.key, k.modifiers, k.text, k.autoRepeat);
                event->setTimestamp(stamped ? stamp : 0);
                QCoreApplication::postEvent(target, event);
            }
        }
    }
    // One pass of the event loop: every queued key arrives while the monotonic clock stands still.
    void deliver() { QCoreApplication::processEvents(); }
    // Lets `ms` pass (by default until the idle timer is due) and runs the timer.
    void idle(int ms = BarcodeScannerListener::kIdleMs)
    {
        now += ms;
        listener->fireIdleTimerForTests();
    }
};
} // namespace

TEST_F(ListenerTest, Bursts)
{
    const struct {
        const char *name;
        std::vector<Key> keys;
        QStringList expected;
    } cases[] = {
        {"13 digits then Enter", chars("7591234567895", 7) + enter(6), {"7591234567895"}},
        {"13 digits, no Enter: the idle time ends the code", chars("7591234567895", 7), {"7591234567895"}},
        {"keypad Enter", chars("12345") + Key{5, Qt::Key_Enter, "\r", Qt::KeypadModifier}, {"12345"}},
        {"two characters are too short", chars("12") + enter(), {}},
        {"three characters are enough", chars("123") + enter(), {"123"}},
        {"a 79 ms gap keeps one code", chars("123") + chars("456", 79) + enter(), {"123456"}},
        {"an 81 ms gap ends the code at the idle time", chars("123") + ch('4', 81) + chars("56"), {"123", "456"}},
        {"a gap across 200 ms starts a new code",
         chars("12345") + ch('6', 201) + chars("789") + enter(),
         {"12345", "6789"}},
        {"a short part before a gap is dropped", chars("12") + ch('3', 250) + chars("456") + enter(), {"3456"}},
        {"an Enter 250 ms late adds nothing", chars("12345") + enter(250), {"12345"}},
        {"an Enter alone submits nothing", {enter(), enter(5)}, {}},
        {"typed by hand, 150 ms apart", chars("7591234567895", 150) + enter(150), {}},
        {"upper case is kept", chars("ABc-1") + enter(), {"ABc-1"}},
        {"accepted punctuation", chars("a.b_c/d*e+f-g") + enter(), {"a.b_c/d*e+f-g"}},
        {"space, comma, #, @ and accented letters are skipped",
         chars("12 ,#@") + Key{10, Qt::Key_Eacute, QStringLiteral("é")} + chars("34") + enter(),
         {"1234"}},
        {"keys without text use the fallback characters",
         {Key{10, Qt::Key_5, {}}, Key{10, Qt::Key_B, {}}, Key{10, Qt::Key_7, {}, Qt::KeypadModifier},
          Key{10, Qt::Key_Asterisk, {}, Qt::KeypadModifier}, Key{10, Qt::Key_Plus, {}, Qt::KeypadModifier},
          Key{10, Qt::Key_Minus, {}}, Key{10, Qt::Key_Period, {}, Qt::KeypadModifier}, Key{10, Qt::Key_Slash, {}},
          enter()},
         {"5b7*+-./"}},
        {"no fallback: comma, main-row plus and asterisk, F5",
         chars("12") + Key{10, Qt::Key_Comma, {}} + Key{10, Qt::Key_Plus, {}} + Key{10, Qt::Key_Asterisk, {}} +
             Key{10, Qt::Key_F5, {}} + chars("3") + enter(),
         {"123"}},
        {"modifier-only presses change nothing",
         chars("A") + Key{10, Qt::Key_Shift, {}, Qt::ShiftModifier} + chars("B") +
             Key{40, Qt::Key_Control, {}, Qt::ControlModifier} + chars("C", 30) + enter(),
         {"ABC"}},
        {"a key without text does not extend the idle time",
         chars("123") + Key{60, Qt::Key_Shift, {}, Qt::ShiftModifier} + chars("456", 30),
         {"123", "456"}},
        {"auto-repeated presses are not taken", chars("123") + Key{10, Qt::Key_9, "9", {}, true} + enter(), {"123"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        codes.clear();
        field->clear();
        now += 10'000;
        send(c.keys);
        idle();
        EXPECT_EQ(codes, c.expected);
    }
}

// A scanner types into the focused text field like a keyboard: the field gets every character
// and its Enter, and the listener sees the same keys without taking them.
TEST_F(ListenerTest, ScannerSpeedInATextFieldYieldsOneCodeAndTheFieldKeepsItsInput)
{
    QSignalSpy returns(field, &QLineEdit::returnPressed);
    const QString code = QStringLiteral("7591234567895");
    const int gaps[] = {5, 9, 15, 7, 12, 6, 14, 8, 11, 5, 13, 10, 15};
    for (int i = 0; i < code.size(); ++i) {
        now += gaps[i];
        QTest::keyClick(QApplication::focusWidget(), code[i].toLatin1());
    }
    now += 6;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(codes, QStringList{code});
    EXPECT_EQ(field->text(), code);
    EXPECT_EQ(returns.count(), 1);
    idle();
    EXPECT_EQ(codes, QStringList{code}) << "the Enter ended the code; the idle time adds nothing";

    // Without the Enter the code comes 80 ms after the last character, not earlier.
    codes.clear();
    field->clear();
    for (const QChar c : code) {
        now += 8;
        QTest::keyClick(field, c.toLatin1());
    }
    idle(79);
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_TRUE(listener->idleTimerActiveForTests());
    idle(1);
    EXPECT_EQ(codes, QStringList{code});

    // The same characters at human speed yield nothing, and the field still gets them all.
    codes.clear();
    field->clear();
    for (const QChar c : code) {
        now += 180;
        QTest::keyClick(field, c.toLatin1());
    }
    now += 180;
    QTest::keyClick(field, Qt::Key_Return);
    idle();
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_EQ(field->text(), code);
    EXPECT_EQ(returns.count(), 2);
}

// Keys that the focused widget does not take travel on to its parents; each press still counts
// once, so a scanner's characters are not doubled and its Enter does not submit twice.
TEST_F(ListenerTest, APressPropagatingToParentsCountsOnce)
{
    auto *plain = new QWidget(page); // takes the focus, ignores every key
    plain->setFocusPolicy(Qt::StrongFocus);
    plain->show();
    plain->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), plain);
    for (const char c : std::string("ABC123")) {
        now += 8;
        QTest::keyClick(plain, c);
    }
    now += 8;
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_EQ(codes, QStringList{"ABC123"});
}

TEST_F(ListenerTest, CollectsOnlyWhileEnabledAndItsPageIsShown)
{
    // Another page is shown: nothing is collected, whatever has the focus.
    stack->setCurrentIndex(1);
    otherField->setFocus();
    send(chars("111111") + enter());
    EXPECT_TRUE(codes.isEmpty());

    // Leaving the page in the middle of a burst drops it.
    stack->setCurrentIndex(0);
    field->setFocus();
    send(chars("222222"));
    stack->setCurrentIndex(1);
    stack->setCurrentIndex(0);
    send(chars("33") + enter());
    EXPECT_TRUE(codes.isEmpty());

    // Disabling drops the burst; while disabled nothing is collected; enabling again needs nothing.
    send(chars("444444"));
    listener->setScannerEnabled(false);
    send(chars("555555") + enter());
    listener->setScannerEnabled(true);
    send(chars("66") + enter());
    EXPECT_TRUE(codes.isEmpty());
    send(chars("777") + enter());
    EXPECT_EQ(codes, QStringList{"777"});
}

TEST_F(ListenerTest, ADialogAboveThePageStopsCollectionAndDiscardsTheBuffer)
{
    QStringList dialogCodes;
    CameraScanDialog *dialog = nullptr;
    auto open = [&]() -> QCoro::Task<void> {
        dialog = new CameraScanDialog([&](const QString &code) { dialogCodes << code; });
        co_await DialogHost::show(dialog);
    };
    auto close = [&] {
        DialogHost::close(dialog);
        ASSERT_TRUE(waitUntil([] { return !DialogHost::isOpen(); }));
        field->setFocus();
    };

    // Half a code, then a dialog opens: the scanner now types into the dialog's field and its
    // Enter submits there, not on the page; the half code is gone when the page is back.
    send(chars("123456"));
    auto first = open();
    ASSERT_TRUE(DialogHost::isOpen());
    ASSERT_EQ(QApplication::focusWidget(), dialog->codeField());
    send(chars("789") + enter());
    EXPECT_EQ(dialogCodes, QStringList{"789"});
    close();
    send(chars("00") + enter());
    EXPECT_TRUE(codes.isEmpty());

    // The idle time running out under a dialog submits nothing either.
    send(chars("abcdef"));
    auto second = open();
    idle();
    close();
    send(chars("xyz") + enter());
    EXPECT_EQ(codes, QStringList{"xyz"});
}

TEST_F(ListenerTest, StreamCodesReachEnabledShownListenersDialogOrNot)
{
    BarcodeScannerListener hidden(
        new QWidget, [](const QString &) { ADD_FAILURE() << "hidden listener"; }, true);
    auto *disabled = new BarcodeScannerListener(
        new QWidget, [](const QString &) { ADD_FAILURE() << "disabled"; }, false);
    root.layout()->addWidget(disabled); // shown, but disabled

    auto open = [&]() -> QCoro::Task<void> {
        auto *card = new QWidget;
        card->setFixedSize(200, 100);
        co_await DialogHost::show(card);
    };
    auto task = open();
    ASSERT_TRUE(DialogHost::isOpen());
    BarcodeScannerController::emit(QStringLiteral(" 7591234567895 "));
    BarcodeScannerController::emit(QStringLiteral("__TUNNEL_URL__:https://worker.example/lector?session=042137"));
    BarcodeScannerController::emit(QStringLiteral("12")); // no length test for relayed codes
    EXPECT_TRUE(codes.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(codes, (QStringList{"7591234567895", "12"}));
    DialogHost::close(DialogHost::topCard());
    waitUntil([] { return !DialogHost::isOpen(); });

    // A page that is not shown gets nothing, even when enabled.
    codes.clear();
    stack->setCurrentIndex(1);
    BarcodeScannerController::emit(QStringLiteral("555"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(codes.isEmpty());
}

// A code completed by an overdue idle time is delivered while the next key is being handled;
// the callback may take the page away (and this listener with it) before that key is looked at.
TEST_F(ListenerTest, ACallbackThatDestroysTheListenerMidKeyIsSafe)
{
    auto *outside = new QLineEdit(&root); // the focus lies outside the page being destroyed
    outside->show();
    outside->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), outside);
    QPointer<BarcodeScannerListener> watched(listener);
    listener->setOnBarcodeScanned([this](const QString &code) {
        codes << code;
        delete listener;
    });
    send(chars("12345") + chars("678", BarcodeScannerListener::kIdleMs + 1));
    EXPECT_EQ(codes, QStringList{"12345"});
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(outside->text(), QStringLiteral("12345678"));
}

// The usual case of the above: the focus lies in a field of the page that the code takes away.
TEST_F(ListenerTest, ACallbackThatDestroysThePageHoldingTheFocusIsSafe)
{
    QPointer<QLineEdit> focused(field);
    listener->setOnBarcodeScanned([this](const QString &code) {
        codes << code;
        delete listener;
    });
    send(chars("12345") + enter());
    EXPECT_EQ(codes, QStringList{"12345"});
    EXPECT_TRUE(focused.isNull());
}

TEST_F(ListenerTest, TheEnterThatEndsACodeIsMarkedAndTheFieldGetsItsTextBack)
{
    // What the flag reads while the press is routed, as a page's own Enter binding would see it.
    std::vector<bool> seen;
    KeyRouter::instance().bind(page, QKeyCombination(Qt::Key_Return),
                               [&] { seen.push_back(listener->lastKeyEndedCode()); });
    listener->setRestoresFocusedField(true);
    field->setText(QStringLiteral("arroz"));
    field->setCursorPosition(2);
    int edits = 0;
    QObject::connect(field, &QLineEdit::textEdited, field, [&] { ++edits; });

    send(chars("7591234") + enter(6));
    EXPECT_EQ(codes, QStringList{QStringLiteral("7591234")});
    EXPECT_EQ(field->text(), QStringLiteral("arroz"));
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_GT(edits, 0);         // the text came back as an edit: the field's followers see it
    send({enter()});             // a plain Enter afterwards is the cashier's
    send(chars("ab") + enter()); // too short to be a code: the typed text stays
    EXPECT_EQ(seen, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(field->text().contains(QStringLiteral("ab")));

    // A code ended by the idle time gives the text back too; its next key is not marked.
    field->setText(QStringLiteral("5.00"));
    send(chars("4006381333931", 7));
    idle();
    EXPECT_EQ(codes.last(), QStringLiteral("4006381333931"));
    EXPECT_EQ(field->text(), QStringLiteral("5.00"));
    send({enter(300)});
    EXPECT_EQ(seen.back(), false);
    // Typed by hand: too slow for a scanner, so nothing is taken back.
    field->clear();
    send(chars("12345678", 150) + enter(150));
    EXPECT_EQ(field->text(), QStringLiteral("12345678"));
}

// Keys timed by their timestamps: however they are handed over (here all in one pass of the
// loop, with the monotonic clock standing still), the gaps are the ones they were typed with.
TEST_F(ListenerTest, KeysAreTimedByTheirOwnTimestamps)
{
    const struct {
        const char *name;
        quint32 start;
        std::vector<Key> keys;
        QStringList expected;
    } cases[] = {
        {"13 digits 4 ms apart then Enter", 7'000'000, chars("7591234567895", 4) + enter(4), {"7591234567895"}},
        {"across the wrap of the 32-bit clock", 0xFFFF'FFE1u, chars("7591234567895", 4) + enter(4), {"7591234567895"}},
        {"an 81 ms gap ends the code at the idle time",
         7'000'000,
         chars("123", 4) + ch('4', 81) + chars("56", 4),
         {"123", "456"}},
        {"a gap across 200 ms starts a new code",
         7'000'000,
         chars("12345") + ch('6', 201) + chars("789") + enter(),
         {"12345", "6789"}},
        {"an Enter 150 ms late adds nothing", 7'000'000, chars("12345") + enter(150), {"12345"}},
        {"a key without text does not extend the idle time",
         7'000'000,
         chars("123") + Key{60, Qt::Key_Shift, {}, Qt::ShiftModifier} + chars("456", 30),
         {"123", "456"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        codes.clear();
        now += 10'000;
        stamp = c.start;
        post(c.keys);
        deliver();
        idle();
        EXPECT_EQ(codes, c.expected);
    }
}

// A key with a timestamp and one without cannot be compared: the other kind starts a new burst,
// and what was gathered is submitted as at its idle time.
TEST_F(ListenerTest, KeysWithAndWithoutTimestampsNeverShareABurst)
{
    post(chars("12345", 4));
    post(chars("678", 4) + enter(4), false);
    deliver();
    EXPECT_EQ(codes, (QStringList{"12345", "678"}));

    codes.clear();
    now += 10'000;
    post(chars("abc", 4), false);
    post(chars("def", 4) + enter(4));
    deliver();
    EXPECT_EQ(codes, (QStringList{"abc", "def"}));
}

// Typing is taken as a scan when the event loop runs late: keys typed by hand 100 to 150 ms
// apart but handed over in one pass were timed as they were processed, read as a burst, and the
// field's text was erased.
TEST_F(ListenerTest, TypingIsTakenAsAScanWhenTheEventLoopRunsLate)
{
    listener->setRestoresFocusedField(true);
    for (const int gapMs : {100, 120, 150}) {
        SCOPED_TRACE(gapMs);
        codes.clear();
        field->setText(QStringLiteral("arroz "));
        now += 10'000;
        post(chars("leche", gapMs));
        deliver();
        idle();
        EXPECT_TRUE(codes.isEmpty());
        EXPECT_EQ(field->text(), QStringLiteral("arroz leche"));

        // The same with the Enter typed at the same pace.
        field->clear();
        post(chars("7591234567895", gapMs) + enter(gapMs));
        deliver();
        idle();
        EXPECT_TRUE(codes.isEmpty());
        EXPECT_EQ(field->text(), QStringLiteral("7591234567895"));
    }
}

// A scan that the event loop hands over late, or slowly, was split or ended before its Enter
// (so the page took the Enter as the cashier's): it is one code, taken at its Enter.
TEST_F(ListenerTest, AScanHandedOverLateIsOneCodeAtItsEnter)
{
    std::vector<bool> endedCode; // as the page's own Enter binding sees it
    KeyRouter::instance().bind(page, QKeyCombination(Qt::Key_Return),
                               [&] { endedCode.push_back(listener->lastKeyEndedCode()); });
    listener->setRestoresFocusedField(true);
    const QString code = QStringLiteral("7591234567895");
    const auto expectOneCodeAtTheEnter = [&] {
        EXPECT_EQ(codes, QStringList{code});
        EXPECT_EQ(endedCode, std::vector<bool>{true});
        EXPECT_EQ(field->text(), QStringLiteral("arroz"));
        idle();
        EXPECT_EQ(codes, QStringList{code});
    };
    const auto reset = [&] {
        codes.clear();
        endedCode.clear();
        field->setText(QStringLiteral("arroz"));
        now += 10'000;
    };

    // The digits arrive on time; the loop then stalls 300 ms before the Enter.
    for (const bool timerFirst : {false, true}) {
        SCOPED_TRACE(timerFirst ? "the overdue idle timer runs before the Enter" : "the Enter comes first");
        reset();
        post(chars("7591234567895", 4));
        deliver();
        post({enter(4)});
        now += 300;
        if (timerFirst)
            listener->fireIdleTimerForTests();
        deliver();
        expectOneCodeAtTheEnter();
    }

    // All 14 keys arrive together 300 ms late, and the page takes 100 ms over each.
    SCOPED_TRACE("handed over late and slowly");
    reset();
    const QMetaObject::Connection slowPage =
        QObject::connect(field, &QLineEdit::textChanged, field, [this] { now += 100; });
    post(chars("7591234567895", 4) + enter(4));
    now += 300;
    deliver();
    QObject::disconnect(slowPage);
    expectOneCodeAtTheEnter();
}

// An idle timer that fired after a stall in mid-scan ended the code before the keys typed during
// the stall were processed, splitting a 13-digit scan into a 3-character code and the rest.
TEST_F(ListenerTest, AScanStalledMidwayIsNotSplitByTheLateIdleTimer)
{
    listener->setRestoresFocusedField(true);
    field->setText(QStringLiteral("arroz"));
    post(chars("759", 4));
    deliver();
    // The loop is blocked for 300 ms while the scanner types on; the overdue idle timer is the
    // first thing it runs afterwards.
    post(chars("1234567895", 4));
    now += 300;
    listener->fireIdleTimerForTests();
    EXPECT_TRUE(codes.isEmpty());
    deliver();
    EXPECT_TRUE(codes.isEmpty());
    idle(BarcodeScannerListener::kIdleMs - 1);
    EXPECT_TRUE(codes.isEmpty());
    idle(1);
    EXPECT_EQ(codes, QStringList{QStringLiteral("7591234567895")});
    EXPECT_EQ(field->text(), QStringLiteral("arroz"));

    // Nothing was queued: the timer's second run, at once, submits the code.
    codes.clear();
    post(chars("7501234", 4));
    deliver();
    now += 300;
    listener->fireIdleTimerForTests();
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_TRUE(waitUntil([this] { return !codes.isEmpty(); }));
    EXPECT_EQ(codes, QStringList{QStringLiteral("7501234")});
}
