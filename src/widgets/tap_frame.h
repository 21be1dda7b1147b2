#pragma once

#include <QFrame>

#include <functional>

// A frame that runs a callback when it is tapped with the left button: a card, a row or a strip
// that opens or selects something. It shows the pointing hand.
class TapFrame final : public QFrame {
public:
    enum class Trigger {
        // The release of a press that began on the frame, with the pointer still over it (a press
        // that slides off does nothing). The release goes on to the frame's parent.
        release,
        // The press itself, taken by the frame; the callback runs from the event loop right after,
        // so that it may rebuild the list the frame belongs to (a frame deleted before then runs
        // nothing).
        press,
    };

    explicit TapFrame(std::function<void()> onTap, QWidget *parent = nullptr, Trigger trigger = Trigger::release);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
    Trigger _trigger;
};
