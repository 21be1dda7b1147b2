/*
 * Loads a logo file and paints it as a circular preview, or as a placeholder circle with an icon.
 * setPath stores the image and schedules a repaint, and paintEvent only reads that stored image.
 */
#include "screens/settings/logo_preview.h"

#include "theme/app_theme.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

LogoPreview::LogoPreview(QWidget *parent) : QWidget(parent) { setFixedSize(80, 80); }

void LogoPreview::setPath(const QString &path)
{
    // The image is cleared first, so an empty, missing or unreadable path shows the placeholder
    // instead of the previous logo.
    _image = QImage();
    if (!path.isEmpty() && QFile::exists(path)) {
        QImageReader reader(path);
        // The format is taken from the file's bytes, so a file with the wrong extension still
        // loads.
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
        painter.fillPath(circle, QColor::fromRgba(AppTheme::Colors::muted));
        painter.setClipPath(circle);
        // The image fits inside the bounds and keeps its proportions. A 160 by 80 image becomes 80
        // by 40 and is centred, with the muted circle showing above and below it.
        const QSizeF scaled = QSizeF(_image.size()).scaled(bounds.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), scaled);
        target.moveCenter(bounds.center());
        painter.drawImage(target, _image);
        return;
    }
    QRectF small(0, 0, 60, 60);
    small.moveCenter(bounds.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(AppTheme::Colors::primarySoft));
    painter.drawEllipse(small);
    QRectF glyph(0, 0, 30, 30);
    glyph.moveCenter(small.center());
    AppTheme::drawIcon(painter, glyph, AppTheme::Icons::rocketLaunch, QColor::fromRgba(AppTheme::Colors::primary));
}
