/*
 * Tests the barcode text stream: emitted text is trimmed, blank or empty text is dropped, and
 * delivery waits for the event loop and keeps emission order. A text reaches only the listeners
 * that were subscribed when it was emitted and are still subscribed when it is delivered. A
 * listener that throws does not keep the text from the listeners after it.
 */
#include "services/barcode_scanner_controller.h"

#include "test_env.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(BarcodeScannerController, TrimsDropsBlanksAndDeliversLaterInOrder)
{
    QStringList got;
    Subscription sub = BarcodeScannerController::stream().listen([&](const QString &t) { got << t; });
    BarcodeScannerController::emit(QStringLiteral("  7591234567895 \t"));
    // Whitespace only, so it trims to nothing and is dropped, as the null string on the next call
    // is.
    BarcodeScannerController::emit(QStringLiteral(" \n\t "));
    BarcodeScannerController::emit(QString());
    BarcodeScannerController::emit(QStringLiteral("__TUNNEL_URL__:https://worker.example/lector?session=123456"));
    BarcodeScannerController::emit(QStringLiteral("ab"));
    EXPECT_TRUE(got.isEmpty()) << "delivery waits for the event loop";
    QCoreApplication::processEvents();
    // The stream carries the control message like any text; skipping it is the consumers' job.
    EXPECT_EQ(got, (QStringList{"7591234567895", "__TUNNEL_URL__:https://worker.example/lector?session=123456", "ab"}));
}

TEST(BarcodeScannerController, GoesOnlyToListenersSubscribedWhenAddedAndStillSubscribed)
{
    QStringList first, second, late, cancelled;
    // Emitted and flushed before any listener exists, so no list in this test ever holds "lost".
    BarcodeScannerController::emit(QStringLiteral("lost"));
    QCoreApplication::processEvents(); // nobody listened: gone

    Subscription a = BarcodeScannerController::stream().listen([&](const QString &t) { first << t; });
    Subscription c = BarcodeScannerController::stream().listen([&](const QString &t) { cancelled << t; });
    Subscription b;
    // The first listener cancels another and subscribes a third from inside a delivery.
    Subscription d = BarcodeScannerController::stream().listen([&](const QString &t) {
        second << t;
        if (t == QLatin1String("one"))
            b = BarcodeScannerController::stream().listen([&](const QString &u) { late << u; });
    });
    // "one" is queued while a, c and d are subscribed. afterEmit joins after the emit and c is
    // cancelled before the flush, so only a and d receive "one", and d subscribes b while it
    // handles it.
    BarcodeScannerController::emit(QStringLiteral("one"));
    Subscription afterEmit = BarcodeScannerController::stream().listen([&](const QString &t) { late << "x" + t; });
    c.reset();
    QCoreApplication::processEvents();
    // "two" reaches a, d, afterEmit and b in the order they subscribed, which is why late holds
    // "xtwo" before "two".
    BarcodeScannerController::emit(QStringLiteral("two"));
    QCoreApplication::processEvents();

    EXPECT_EQ(first, (QStringList{"one", "two"}));
    EXPECT_EQ(second, (QStringList{"one", "two"}));
    EXPECT_TRUE(cancelled.isEmpty());
    EXPECT_EQ(late, (QStringList{"xtwo", "two"})); // subscribed after "one" was added
}

TEST(BarcodeScannerController, AThrowingListenerDoesNotStopTheOthers)
{
    QStringList got;
    Subscription a =
        BarcodeScannerController::stream().listen([](const QString &) { throw std::runtime_error("boom"); });
    Subscription b = BarcodeScannerController::stream().listen([&](const QString &t) { got << t; });
    // a throws while handling "123"; b was subscribed after it and must still receive the text.
    BarcodeScannerController::emit(QStringLiteral("123"));
    QCoreApplication::processEvents();
    EXPECT_EQ(got, QStringList{"123"});
}
