#include "screens/page_parts.h"

#include "theme/app_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace PageParts {

QPixmap icon(char16_t code, const QColor &color, int pixelSize, const QWidget *forWidget)
{
    return AppTheme::iconPixmap(code, color, pixelSize, forWidget ? forWidget->devicePixelRatioF() : 1.0);
}

QLabel *label(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(AppTheme::font(pixelSize, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(color));
    l->setPalette(pal);
    // An application style sheet would otherwise override the palette colour.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QColor::fromRgba(color).name()));
    return l;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(Colors::border).name()));
    return line;
}

IconBadge::IconBadge(char16_t icon, QColor color, int size, Shape shape, QWidget *parent)
    : QWidget(parent), _icon(icon), _size(size), _shape(shape)
{
    setFixedSize(size, size);
    setColor(color);
}

void IconBadge::setColor(const QColor &color)
{
    _color = color;
    setProperty("tint", color.name().toUpper());
    update();
}

void IconBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _color;
    fill.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF r = QRectF(rect());
    if (_shape == Shape::circle)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, _size * 0.22, _size * 0.22);
    const qreal inset = _size * 0.22;
    AppTheme::drawIcon(p, r.adjusted(inset, inset, -inset, -inset), _icon, _color);
}

Spinner::Spinner(QWidget *parent) : QWidget(parent)
{
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + 8) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = 36;
    const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(QColor::fromRgba(Colors::blue), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(ring.adjusted(2, 2, -2, -2), -_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent *)
{
    _timer.start();
}

void Spinner::hideEvent(QHideEvent *)
{
    _timer.stop();
}

} // namespace PageParts
