#include "widgets/tap_frame.h"

#include "test_env.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

namespace {

struct Gesture {
    const char *name;
    Qt::MouseButton button;
    QPoint pressAt;
    QPoint releaseAt;
    int taps;
};

// A press that slides off the frame, or one with another button, is no tap.
TEST(TapFrame, TapsOnALeftReleaseOverTheFrameOnly)
{
    const Gesture gestures[] = {
        {"left press and release inside", Qt::LeftButton, {10, 10}, {20, 20}, 1},
        {"left press inside, release outside", Qt::LeftButton, {10, 10}, {150, 20}, 0},
        {"right button", Qt::RightButton, {10, 10}, {10, 10}, 0},
    };
    for (const Gesture &g : gestures) {
        SCOPED_TRACE(g.name);
        QWidget root;
        root.resize(200, 100);
        int taps = 0;
        auto *frame = new TapFrame([&taps] { ++taps; }, &root);
        frame->setGeometry(0, 0, 100, 100);
        root.show();
        QTest::mousePress(frame, g.button, {}, g.pressAt);
        QTest::mouseRelease(frame, g.button, {}, g.releaseAt);
        QCoreApplication::processEvents();
        EXPECT_EQ(taps, g.taps);
    }
}

// A row whose tap rebuilds the list it belongs to: the callback runs after the press, from the
// event loop, so deleting the row there is safe, and a row deleted before then taps nothing.
TEST(TapFrame, APressTriggerTapsFromTheEventLoopAndNotAfterTheFrameIsGone)
{
    QWidget root;
    root.resize(200, 100);
    int taps = 0;
    QPointer<TapFrame> frame;
    frame = new TapFrame(
        [&] {
            ++taps;
            delete frame.data();
        },
        &root, TapFrame::Trigger::press);
    frame->setGeometry(0, 0, 100, 100);
    root.show();
    QTest::mousePress(frame, Qt::LeftButton, {}, {10, 10});
    EXPECT_EQ(taps, 0) << "the tap waits for the press to be handled";
    QCoreApplication::processEvents();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(frame.isNull());

    auto *gone = new TapFrame([&taps] { ++taps; }, &root, TapFrame::Trigger::press);
    gone->setGeometry(0, 0, 100, 100);
    gone->show();
    QTest::mousePress(gone, Qt::LeftButton, {}, {10, 10});
    delete gone;
    QCoreApplication::processEvents();
    EXPECT_EQ(taps, 1);
}

} // namespace
