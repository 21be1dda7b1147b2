/*
 * Paints each report row by hand and keeps each painted row as an image, so a row shown again with
 * the same contents is copied instead of being drawn again. paint builds a key from everything
 * paintRow reads plus the row size, the target format and the font. On a miss it runs paintRow
 * into a new image filled with the list's background, stores the image costed by its pixel count,
 * then copies it onto the target. Painters with no raster image behind them, and empty rectangles,
 * skip the cache and draw directly.
 */
#include "screens/reports/report_row_delegate.h"

#include "screens/reports/report_rows_model.h"
#include "theme/app_theme.h"
#include "widgets/kept_paint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <optional>

namespace Colors = AppTheme::Colors;

namespace {
// About two screens of rows at 1366 pixels wide.
constexpr qsizetype kPaintedPixels = 1'000'000;

// No weight: the one the painter's font resolves to.
QFont rowFont(int pixelSize, std::optional<QFont::Weight> weight = std::nullopt)
{
    QFont f(AppTheme::fontFamily());
    f.setPixelSize(pixelSize);
    if (weight)
        f.setWeight(*weight);
    return f;
}
} // namespace

ReportRowDelegate::ReportRowDelegate(char16_t icon, QRgb background, QObject *parent)
    : QStyledItemDelegate(parent), _icon(icon), _background(background), _badgeFont(rowFont(11, QFont::Bold)),
      _amountFont(rowFont(14, QFont::Bold)), _smallFont(rowFont(12)), _titleFont(rowFont(14, QFont::DemiBold)),
      _painted(kPaintedPixels)
{
}

void ReportRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    using R = ReportRowsModel;
    // The list's font. Every row font is resolved against it, and it is part of the key because a
    // change to it changes the drawn text.
    const QFont base = p->font();
    const QImage *target = UiKit::rasterTarget(*p);
    const QRect r = option.rect;
    // With no raster image to match the format of, or nothing to draw, the row is painted straight
    // through `p`.
    if (!target || r.isEmpty()) {
        paintRow(p, option, index, base);
        return;
    }
    // The key joins the badge, selection, size, target format, font and the four texts with
    // separators. Two rows share an image only when all of these match, whatever their index.
    const QString key = QString::number(index.data(R::BadgeRole).toInt()) + QLatin1Char('|') +
                        QString::number(index.data(R::SelectedRole).toBool()) + QLatin1Char('|') +
                        QString::number(r.width()) + QLatin1Char('x') + QString::number(r.height()) + QLatin1Char('|') +
                        QString::number(target->format()) + QLatin1Char('|') + base.key() + QLatin1Char('|') +
                        index.data().toString() + QLatin1Char('|') + index.data(R::SubtitleRole).toString() +
                        QLatin1Char('|') + index.data(R::AmountRole).toString() + QLatin1Char('|') +
                        index.data(R::AmountSubRole).toString();
    const QImage *painted = _painted.object(key);
    if (!painted) {
        // Drawn over the background the list fills under the row, in the target's format: the
        // same blending of the same pixels as drawing the row there.
        auto *image = new QImage(r.size(), target->format());
        image->fill(QColor::fromRgba(_background));
        QPainter ip(image);
        ip.setRenderHints(p->renderHints());
        ip.setLayoutDirection(p->layoutDirection());
        // Moves option.rect's corner to the image's origin, so paintRow can keep drawing in the
        // list's coordinates.
        ip.translate(-r.topLeft());
        paintRow(&ip, option, index, base);
        ip.end();
        painted = image;
        // The cache takes ownership of the image; its cost is its pixel count, for example 49,600
        // for an 800×62 row.
        _painted.insert(key, image, qsizetype(r.width()) * r.height());
    }
    p->drawImage(r.topLeft(), *painted);
}

void ReportRowDelegate::paintRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index,
                                 const QFont &base) const
{
    using R = ReportRowsModel;
    // The painter state is saved and restored around the row, so the fonts, pens and hints set
    // here do not leak into what the list paints next.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    if (index.data(R::SelectedRole).toBool())
        p->fillRect(r, QColor::fromRgba(Colors::primaryLight));
    // A one-pixel divider along the row's bottom line.
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), QColor::fromRgba(Colors::border));

    // The left padding is 14 pixels. An icon takes 24 pixels plus a 12-pixel gap (x += 36); a
    // badge takes 44 plus 12 (x += 56).
    int x = r.left() + 14;
    const auto badge = static_cast<ReportRow::Badge>(index.data(R::BadgeRole).toInt());
    if (badge == ReportRow::Badge::none) {
        AppTheme::drawIcon(*p, QRectF(x, r.center().y() - 12, 24, 24), _icon, QColor::fromRgba(Colors::primary));
        x += 36;
    } else {
        const bool synced = badge == ReportRow::Badge::synced;
        const QColor tint = QColor::fromRgba(synced ? Colors::success : Colors::amber);
        QColor fill = tint;
        fill.setAlpha(36);
        const QRectF box(x, r.center().y() - 11, 44, 22);
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        p->fillPath(path, fill);
        p->setFont(_badgeFont.resolve(base));
        p->setPen(tint);
        p->drawText(box, Qt::AlignCenter, synced ? QStringLiteral("Sinc") : QStringLiteral("Pend"));
        x += 56;
    }

    const QFont &amountFont = _amountFont;
    const QFont &smallFont = _smallFont;
    const QString amount = index.data(R::AmountRole).toString();
    const QString amountSub = index.data(R::AmountSubRole).toString();
    const int right = r.right() - 14;
    // The amount column is as wide as the wider of the two amount texts; both are right-aligned 14
    // pixels in from the row's right edge.
    const int amountWidth = std::max(QFontMetrics(amountFont).horizontalAdvance(amount),
                                     QFontMetrics(smallFont).horizontalAdvance(amountSub));
    const int top = r.top() + 10;
    p->setFont(amountFont.resolve(base));
    p->setPen(QColor::fromRgba(Colors::heading));
    p->drawText(QRect(right - amountWidth, top, amountWidth, 20), Qt::AlignRight | Qt::AlignVCenter, amount);
    p->setFont(smallFont.resolve(base));
    p->setPen(QColor::fromRgba(Colors::caption));
    p->drawText(QRect(right - amountWidth, top + 22, amountWidth, 18), Qt::AlignRight | Qt::AlignVCenter, amountSub);

    // The title and subtitle get what is left, less a 12-pixel gap, and never less than 0. In a
    // 400-wide row at left 0 with a badge, right is 385 and x is 70, so an amount 90 wide leaves
    // 213.
    const int textWidth = std::max(0, right - amountWidth - 12 - x);
    const QFont &titleFont = _titleFont;
    p->setFont(titleFont.resolve(base));
    p->setPen(QColor::fromRgba(Colors::heading));
    p->drawText(QRect(x, top, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(index.data().toString(), Qt::ElideRight, textWidth));
    p->setFont(smallFont.resolve(base));
    p->setPen(QColor::fromRgba(Colors::caption));
    p->drawText(QRect(x, top + 22, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(smallFont).elidedText(index.data(R::SubtitleRole).toString(), Qt::ElideRight, textWidth));
    p->restore();
}
