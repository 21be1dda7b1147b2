/*
 * Paints a checkable button as a rounded track with a round thumb in the theme's colours; the
 * checked state picks the colours and where the thumb sits, and a disabled switch gets a veil over
 * the whole track.
 */
#include "widgets/toggle_switch.h"

#include "theme/app_theme.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // The size is fixed at the hint, 46 by 26, so the drawing below always works in that box.
    setFixedSize(sizeHint());
    // TabFocus lets the switch be reached with Tab but keeps a click from giving it the focus.
    setFocusPolicy(Qt::TabFocus);
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool on = isChecked();
    p.setPen(on ? Qt::NoPen : QPen(QColor::fromRgba(AppTheme::Colors::hint), 1.5));
    p.setBrush(on ? QColor::fromRgba(AppTheme::Colors::primary) : QColor::fromRgba(AppTheme::Colors::border));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The track is inset 1 px, so at 26 px high it is 24 high: the thumb is 18 across when on and
    // 14 when off.
    const double d = on ? track.height() - 6 : track.height() - 10;
    // With the track running from x 1 to 45, the thumb's centre is 45 - 3 - 9 = 33 when on and 1 +
    // 5 + 7 = 13 when off.
    const double cx = on ? track.right() - 3 - d / 2 : track.left() + 5 + d / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(Qt::white) : QColor::fromRgba(AppTheme::Colors::body));
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
    // The veil is drawn last so that it covers both the track and the thumb.
    if (!isEnabled()) {
        p.setBrush(QColor::fromRgba(AppTheme::Colors::whiteVeil));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    }
}
