/*
 * Runs the callback on a left-button release inside the frame, or in press mode through a
 * zero-delay timer bound to the frame.
 */
#include "widgets/tap_frame.h"

#include <QMouseEvent>
#include <QTimer>

TapFrame::TapFrame(std::function<void()> onTap, QWidget *parent, Trigger trigger)
    : QFrame(parent), _onTap(std::move(onTap)), _trigger(trigger)
{
    setCursor(Qt::PointingHandCursor);
}

void TapFrame::mousePressEvent(QMouseEvent *event)
{
    if (_trigger != Trigger::press) {
        QFrame::mousePressEvent(event);
        return;
    }
    // Any button's press is accepted here, but only the left one queues the callback.
    event->accept();
    if (event->button() == Qt::LeftButton && _onTap)
        QTimer::singleShot(0, this, _onTap);
}

void TapFrame::mouseReleaseEvent(QMouseEvent *event)
{
    // The position is checked so that a press dragged off and released outside does nothing.
    if (_trigger == Trigger::release && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
    QFrame::mouseReleaseEvent(event);
}
