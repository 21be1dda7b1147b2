/*
 * Provides two panel edge widgets. One is a fixed-width handle that turns horizontal mouse drags
 * into width changes for a callback. The other is a collapsed strip that shows two icons and runs
 * a callback when tapped. The handle records the screen x on press, and each later move reports
 * only the change since the previous event.
 */
#include "screens/sales/panel_edges.h"

#include "theme/app_theme.h"
#include "widgets/tap_frame.h"
#include "widgets/ui_kit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;

ResizeHandle::ResizeHandle(std::function<void(double)> onDrag, QWidget *parent)
    : QWidget(parent), _onDrag(std::move(onDrag))
{
    setFixedWidth(kPanelHandleWidth);
    setCursor(Qt::SizeHorCursor);
}

// Screen coordinates keep each change measured correctly while the handle itself moves as the
// panel resizes.
void ResizeHandle::mousePressEvent(QMouseEvent *event) { _lastX = event->globalPosition().x(); }

void ResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    // Ignores moves without the left button held, so hovering reports nothing.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double x = event->globalPosition().x();
    const double dx = x - _lastX;
    _lastX = x;
    // Drops a zero change, so the callback sees only real movement. For example, moving from x 100
    // to 104 passes 4.
    if (dx != 0)
        _onDrag(dx);
}

void ResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Insets the fill by one pixel on each side, leaving a bar narrower than the handle.
    painter.fillRect(rect().adjusted(1, 0, -1, 0), QColor(Colors::border));
}

QWidget *collapsedPanelStrip(const QString &objectName, char16_t first, QRgb firstColor, char16_t second,
                             QRgb secondColor, std::function<void()> onTap)
{
    auto *strip = new TapFrame(std::move(onTap));
    strip->setObjectName(objectName);
    strip->setStyleSheet(AppTheme::Sheets::frame(objectName, Colors::surface, Colors::border, 10));
    strip->setFixedWidth(kPanelStripWidth);
    auto *column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 12, 0, 12);
    column->addWidget(UiKit::iconLabel(first, 20, firstColor, strip), 0, Qt::AlignHCenter);
    column->addWidget(UiKit::iconLabel(second, 20, secondColor, strip), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return strip;
}
