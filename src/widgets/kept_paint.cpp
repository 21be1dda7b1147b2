/*
 * Reuses the pixels a text widget painted when it sits on a parent marked as a flat fill. On a
 * kept look, the kept image is drawn back when the target is a raster image of the same format;
 * otherwise the widget draws itself. On a new look the widget draws; if it repainted all of itself
 * into a raster image at a whole-pixel offset, that rectangle is copied and kept. markFlatFill and
 * flatFillUnder share one property name.
 */
#include "widgets/kept_paint.h"

#include <QHashFunctions>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace UiKit {

namespace {
constexpr char kFlatFill[] = "flatFill";
} // namespace

const QImage *rasterTarget(const QPainter &painter)
{
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    const QTransform t = painter.deviceTransform();
    // Any scale or rotation, or a fractional move, is refused: a dx of 10.5 differs from its floor
    // of 10.
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return nullptr;
    return static_cast<const QImage *>(engine->paintDevice());
}

void markFlatFill(QWidget *block, QRgb color) { block->setProperty(kFlatFill, QVariant::fromValue<uint>(color)); }

std::optional<QRgb> flatFillUnder(const QWidget &widget)
{
    const QWidget *parent = widget.parentWidget();
    // The mark alone is not enough; the parent must also fill its background itself.
    if (!parent || !parent->autoFillBackground())
        return std::nullopt;
    const QVariant color = parent->property(kFlatFill);
    if (!color.isValid())
        return std::nullopt;
    return QRgb(color.toUInt());
}

std::size_t KeptPaint::LookHash::operator()(const Look &look) const
{
    // Only some fields are hashed; looks that differ elsewhere still hash the same way and are
    // told apart by operator==.
    return qHashMulti(0, look.text, look.size.width(), look.size.height(), look.under, look.alignment);
}

void KeptPaint::paint(QWidget &widget, const QPaintEvent &event, Look look, const std::function<void()> &draw)
{
    const std::optional<QRgb> under = flatFillUnder(widget);
    if (!under) {
        draw();
        return;
    }
    // The fill colour is part of the key, so the same text on two fills is kept twice.
    look.under = *under;
    if (const QImage *kept = _kept.find(look)) {
        QPainter painter(&widget);
        const QImage *target = rasterTarget(painter);
        if (target && target->format() == kept->format()) {
            painter.drawImage(0, 0, *kept);
            return;
        }
        // The painter ends before draw, which may begin its own painter on the same widget.
        painter.end();
        draw();
        return;
    }
    draw();
    // Only pixels painted whole are kept: elsewhere the image may hold what lay there before.
    if (!(QRegion(widget.rect()) - event.region()).isEmpty())
        return;
    // This painter only reads the target image and the device offset left by draw's painting.
    QPainter painter(&widget);
    const QImage *target = rasterTarget(painter);
    if (!target)
        return;
    // For example, an offset of (30, 12) and a size of 80×20 give the rectangle (30, 12, 80, 20)
    // in the image.
    const QRect painted(painter.deviceTransform().map(QPoint(0, 0)), widget.size());
    // The copy is made only when the rectangle lies wholly inside the image.
    if (target->rect().contains(painted))
        _kept.of(look, [&] { return target->copy(painted); });
}

} // namespace UiKit
