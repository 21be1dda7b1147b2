/*
 * Builds the settings page's look. SettingsLook functions create widgets with fixed style sheets
 * and render icon-font code points to pixmaps, and four small widget classes paint what style
 * sheets cannot. Dropdown and LogoPreview draw glyphs from the same icon font, ElidedLabel draws
 * its own shortened text, and BusySpinner animates from a timer that runs only while it is shown.
 * LogoPreview keeps the decoded image between setPath and painting, so painting never reads the
 * disk.
 */
#include "screens/settings_widgets.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace SettingsLook {

QColor primary()
{
    return QColor(0x25, 0x63, 0xeb);
}
QColor error()
{
    return QColor(0xef, 0x44, 0x44);
}
QColor success()
{
    return QColor(0x16, 0xa3, 0x4a);
}
QColor caption()
{
    return QColor(0x64, 0x74, 0x8b);
}

QFont iconFont(int pixelSize)
{
    // The family is looked up by name, so the glyphs depend on that font being available to Qt.
    // Pixel size keeps each glyph the same size as the square it is drawn into.
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(pixelSize);
    return font;
}

QPixmap iconPixmap(char16_t icon, const QColor &color, int pixelSize)
{
    QPixmap pixmap(pixelSize, pixelSize);
    // A new QPixmap has undefined contents, so it is cleared to transparent before the glyph is
    // drawn centered in the square.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, QString(QChar(icon)));
    return pixmap;
}

QLabel *iconLabel(char16_t icon, int pixelSize, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(iconPixmap(icon, color, pixelSize));
    // Fixing the size to the pixmap keeps layouts from stretching or padding the icon.
    label->setFixedSize(pixelSize, pixelSize);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(
        QStringLiteral("color: #64748b; font-size: 12px; font-weight: bold; background: transparent;"));
    return label;
}

QLineEdit *inputField(const QString &hint, char16_t icon, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->addAction(QIcon(iconPixmap(icon, caption(), 20)), QLineEdit::LeadingPosition);
    field->setMinimumHeight(44);
    // The [error="true"] rule is matched against the dynamic property that setFieldError sets.
    field->setStyleSheet(QStringLiteral(
        "QLineEdit { background: #f8fafc; border: 1px solid #e2e8f0; border-radius: 10px; padding: 0 10px;"
        " font-size: 14px; color: #0f172a; }"
        "QLineEdit:focus { border: 2px solid #2563eb; }"
        "QLineEdit[error=\"true\"] { border: 2px solid #ef4444; }"));
    return field;
}

void setFieldError(QLineEdit *field, bool error)
{
    field->setProperty("error", error);
    // Style sheets do not re-match property selectors when a property changes, so unpolish and
    // polish make the red outline appear or go at once.
    field->style()->unpolish(field);
    field->style()->polish(field);
}

QFrame *card(const QString &title, char16_t icon, QVBoxLayout **body, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("settingsCard"));
    // The object-name selector limits the white rounded style to the card itself; a plain QFrame
    // rule would also restyle child frames such as dividers.
    frame->setStyleSheet(
        QStringLiteral("QFrame#settingsCard { background: white; border: 1px solid #e2e8f0; border-radius: 16px; }"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(iconLabel(icon, 24, primary(), frame));
    auto *heading = new QLabel(title, frame);
    heading->setObjectName(QStringLiteral("cardTitle"));
    heading->setStyleSheet(
        QStringLiteral("color: #0f172a; font-size: 18px; font-weight: bold; background: transparent;"));
    header->addWidget(heading, 1);
    column->addLayout(header);
    *body = column;
    return frame;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #e2e8f0; border: none;"));
    return line;
}

QPushButton *primaryButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAutoDefault(false);
    button->setMinimumHeight(46);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #2563eb; color: white; border: none; border-radius: 10px; font-size: 14px;"
        " font-weight: bold; padding: 0 16px; }"
        "QPushButton:hover { background: #1d4ed8; }"
        "QPushButton:disabled { background: #94a3b8; }"));
    return button;
}

QWidget *labelled(const QString &captionText, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(fieldLabel(captionText, box));
    // The field is reparented into box, so box owns it from here and deleting box deletes the
    // field.
    field->setParent(box);
    column->addWidget(field);
    return box;
}

} // namespace SettingsLook

Dropdown::Dropdown(QWidget *parent) : QComboBox(parent)
{
    setMinimumHeight(44);
    // The native arrow image is removed and the 36 px drop-down area is left empty; paintEvent
    // draws the icon-font arrow there.
    setStyleSheet(QStringLiteral("QComboBox { background: #f8fafc; border: 1px solid #e2e8f0; border-radius: 10px;"
                                 " padding: 0 12px; font-size: 14px; color: #0f172a; }"
                                 "QComboBox:focus { border: 2px solid #2563eb; }"
                                 "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
                                 " width: 36px; border: none; }"
                                 "QComboBox::down-arrow { image: none; }"));
}

void Dropdown::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setFont(SettingsLook::iconFont(24));
    painter.setPen(SettingsLook::caption());
    // The arrow is drawn after the base paint, in a 28 px wide box that starts 36 px from the
    // right edge; for a width of 200 it spans x 164 to 192.
    painter.drawText(QRect(width() - 36, 0, 28, height()), Qt::AlignCenter,
                     QString(QChar(SettingsLook::Icons::expandMore)));
}

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The Ignored horizontal policy lets layouts shrink the label below its text width, which is
    // what makes eliding happen.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    // Only the elided text is drawn, left-aligned and vertically centered; QLabel's own painting
    // is skipped.
    painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

BusySpinner::BusySpinner(int diameter, QWidget *parent) : QWidget(parent), _diameter(diameter)
{
    setFixedSize(diameter, diameter);
    // Ticks of 16 ms and 8 degrees make one turn in 45 ticks, about 720 ms. The modulo keeps
    // _angle between 0 and 352.
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + 8) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the diameter but at least 2: 18 gives 2 and 40 gives 4. The arc is
    // inset by the stroke so the pen is not clipped.
    const qreal stroke = qMax(2.0, _diameter / 10.0);
    QPen pen(SettingsLook::primary(), stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    const QRectF arc = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // QPainter angles are in sixteenths of a degree. The arc spans 270 degrees, and its start
    // moves clockwise as _angle grows.
    painter.drawArc(arc, -_angle * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent *)
{
    // The timer runs only while the spinner is shown, so a hidden spinner causes no repaints.
    _timer.start();
}
void BusySpinner::hideEvent(QHideEvent *)
{
    _timer.stop();
}

LogoPreview::LogoPreview(QWidget *parent) : QWidget(parent)
{
    setFixedSize(80, 80);
}

void LogoPreview::setPath(const QString &path)
{
    // Cleared first, so an empty path, a missing file or a failed decode each leaves a null image
    // and the placeholder.
    _image = QImage();
    if (!path.isEmpty() && QFile::exists(path)) {
        QImageReader reader(path);
        // The format is decided from the file's bytes rather than from its extension.
        reader.setDecideFormatFromContent(true);
        _image = reader.read();
    }
    update();
}

void LogoPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    if (!_image.isNull()) {
        QPainterPath circle;
        circle.addEllipse(bounds);
        painter.fillPath(circle, QColor(0xf1, 0xf5, 0xf9));
        painter.setClipPath(circle);
        // Example: a 200 by 100 image scales to 80 by 40 and is centered at y 20 to 60, clipped to
        // the circle.
        const QSizeF scaled = QSizeF(_image.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), scaled);
        target.moveCenter(bounds.center());
        painter.drawImage(target, _image);
        return;
    }
    // The placeholder circle is 60 px, centered in the 80 px widget, leaving a 10 px margin on
    // each side.
    QRectF small(0, 0, 60, 60);
    small.moveCenter(bounds.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xdb, 0xea, 0xfe));
    painter.drawEllipse(small);
    painter.setFont(SettingsLook::iconFont(30));
    painter.setPen(SettingsLook::primary());
    painter.drawText(small, Qt::AlignCenter, QString(QChar(SettingsLook::Icons::rocketLaunch)));
}
