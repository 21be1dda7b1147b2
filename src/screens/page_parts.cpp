/*
 * Builds the small widgets the pages share: styled labels, icon buttons, dividers, a scrolling
 * page frame and a header row, plus two widgets that paint themselves. Each factory creates its
 * widget under the given parent and returns it for the caller to place in a layout. scrollPage and
 * pageHeader return only the pieces the caller still has to fill or place. IconBadge paints a
 * tinted shape with its icon on top, and Spinner turns its arc on a timer that runs only while the
 * spinner is shown.
 */
#include "screens/page_parts.h"

#include "theme/app_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace PageParts {

QPixmap icon(char16_t code, const QColor &color, int pixelSize, const QWidget *forWidget)
{
    // A null widget falls back to a device pixel ratio of 1.0; otherwise the pixmap is rendered
    // for that widget's screen ratio.
    return AppTheme::iconPixmap(code, color, pixelSize, forWidget ? forWidget->devicePixelRatioF() : 1.0);
}

QLabel *label(const QString &text, int pixelSize, int weight, QRgb color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Plain text keeps a text such as "<b>" from being read as markup.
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

QString hex(QRgb color)
{
    return QColor::fromRgba(color).name();
}

QPushButton *iconButton(const QString &text, char16_t code, QRgb iconColor, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    // The pixmap is rendered at 20 px for the parent's pixel ratio, which matches the icon size
    // set on the next line.
    button->setIcon(QIcon(icon(code, QColor::fromRgba(iconColor), 20, parent)));
    button->setIconSize(QSize(20, 20));
    button->setCursor(Qt::PointingHandCursor);
    // With auto-default off, the button is not pressed by Enter when it has focus inside a dialog.
    button->setAutoDefault(false);
    return button;
}

QPushButton *refreshButton(const QString &objectName, int iconSize, int side, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setIcon(QIcon(icon(Icons::refresh, QColor::fromRgba(Colors::blue), iconSize, parent)));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(side, side);
    button->setToolTip(QStringLiteral("Actualizar"));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

ScrollPage scrollPage(QWidget *page, const QString &scrollName, const QString &contentName)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(scrollName);
    // A resizable widget makes the content follow the viewport, so the column fills the page's
    // width and scrolls only once the content is taller than the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    content->setObjectName(contentName);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 28, 32, 28);
    column->setSpacing(0);
    return {content, column};
}

PageHeader pageHeader(char16_t iconCode, const QString &title, const QString &subtitle, QWidget *parent)
{
    // The row has no parent yet: it becomes owned when the caller adds it to a layout.
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(
        new IconBadge(iconCode, QColor::fromRgba(Colors::blue), 52, IconBadge::Shape::roundedSquare, parent));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(label(title, 24, 700, Colors::heading, parent));
    QLabel *subtitleLabel = label(subtitle, 14, 400, Colors::body, parent);
    titles->addWidget(subtitleLabel);
    row->addLayout(titles, 1);
    return {row, subtitleLabel};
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
    // name() gives lowercase #rrggbb; the property holds the same digits in uppercase.
    setProperty("tint", color.name().toUpper());
    update();
}

void IconBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _color;
    // The shape is filled with the badge colour at 12% opacity, and the icon is drawn over it at
    // full colour.
    fill.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF r = QRectF(rect());
    if (_shape == Shape::circle)
        p.drawEllipse(r);
    else
        p.drawRoundedRect(r, _size * 0.22, _size * 0.22);
    // The icon is inset by 22% of the side on every edge, so in a 52 px badge it fills a square of
    // about 29 px.
    const qreal inset = _size * 0.22;
    AppTheme::drawIcon(p, r.adjusted(inset, inset, -inset, -inset), _icon, _color);
}

Spinner::Spinner(QWidget *parent) : QWidget(parent)
{
    // One tick every 16 ms adds 8 degrees, so a full turn takes 45 ticks, about 0.72 s.
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // The modulo keeps the angle in the range 0 to 352.
        _angle = (_angle + 8) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = 36;
    // The ring is always 36 px and centred, whatever size the layout gives the widget.
    const QRectF ring((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(QColor::fromRgba(Colors::blue), 4, Qt::SolidLine, Qt::RoundCap));
    // The 4 px pen is centred on its path, so the 2 px inset keeps the stroke inside the ring. Arc
    // angles are in sixteenths of a degree, and the negated start makes the 270° arc advance
    // clockwise.
    p.drawArc(ring.adjusted(2, 2, -2, -2), -_angle * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent *)
{
    // The timer runs only while the spinner is shown, so a hidden spinner schedules no repaints.
    _timer.start();
}

void Spinner::hideEvent(QHideEvent *)
{
    _timer.stop();
}

} // namespace PageParts
