#pragma once

#include "widgets/recent_answers.h"

#include <QImage>
#include <QMargins>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QPaintEvent;
class QPainter;
class QWidget;

namespace UiKit {

// The raster image `painter` paints into, when pixels copied from there and put back show what
// painting there again shows: reached through a whole-pixel move alone (no scale, as on a screen
// of ratio 1). None otherwise.
const QImage *rasterTarget(const QPainter &painter);

// Marks `block` as filling itself with the one colour `color` (its palette's window, filled
// automatically) and painting nothing else: the texts on it may keep what they paint (KeptPaint).
void markFlatFill(QWidget *block, QRgb color);
// The colour of the flat fill `widget` lies on, none when its parent is not marked as one.
std::optional<QRgb> flatFillUnder(const QWidget &widget);

// The pixels a text widget on a flat fill painted, for the last few looks it painted in: a repaint
// in a look kept copies them back instead of laying out and drawing its text again. The pixels are
// the very ones the widget painted (the fill under it and its text), taken from the raster image it
// painted into once it had painted the whole of itself, so the copy shows exactly the same. A
// widget anywhere else, or painting into anything else, paints as it always does.
class KeptPaint {
public:
    // Everything the pixels depend on that may change without a change event: the widget empties
    // its kept pixels itself on a new font, palette or style.
    struct Look {
        QString text;
        QSize size;
        QRgb under = 0;
        QMargins margins;
        int alignment = 0, margin = 0, indent = 0, lines = 0;
        bool enabled = true;
        bool operator==(const Look &) const = default;
    };

    // Paints `widget` for `event` in `look` (`under` set here): from the pixels kept for it, or by
    // `draw`, the widget's own painting.
    void paint(QWidget &widget, const QPaintEvent &event, Look look, const std::function<void()> &draw);
    void clear() { _kept.clear(); }

private:
    struct LookHash {
        std::size_t operator()(const Look &look) const;
    };
    RecentAnswers<Look, QImage, 4, LookHash> _kept;
};

} // namespace UiKit
