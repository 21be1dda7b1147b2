#pragma once

#include <QColor>
#include <QFont>
#include <QLayoutItem>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStringView>

class QPainter;

namespace UiKit {

// Fitting a text into the width it is painted in, each line in one measured step (one layout of
// the line's worth of text, as QFontMetrics::elidedText does), never by cutting a character at a
// time and measuring again. What is measured is bounded by the width, not by the text's length:
// a line of W pixels never holds more than W + 16 characters (every glyph of a shop's texts is at
// least a pixel wide), so a 10,000-character name costs what a 100-character one does.

// How many characters from the start of `text` one line of `width` pixels in `font` holds (cut
// between any two characters, never inside a character); 0 when not even the first fits.
qsizetype fittingLength(QStringView text, const QFont &font, qreal width);
// `text` on one line of `width` pixels, cut with an ellipsis where it does not fit (as
// QFontMetricsF::elidedText with Qt::ElideRight).
QString elideRight(QStringView text, const QFont &font, qreal width);

// `text` on at most `maxLines` lines of `width` pixels: each line the longest run of whole words
// (between blanks) that fits, the last one cut with an ellipsis where the text goes on. A first
// word wider than a line is cut where the line ends (`breakLongWords`), or ends the lines there,
// cut with an ellipsis.
struct FittedLines {
    QStringList lines;
    bool cut = false; // the last line was cut: the text does not show whole
};
FittedLines fitLines(const QString &text, const QFont &font, qreal width, int maxLines, bool breakLongWords);

// Tests and benchmarks: the characters the functions above handed to text measurement since the
// program started (the work a paint did to fit its texts).
qint64 measuredCharacters();

// One line of plain text that a widget paints itself instead of holding a label for it: a slot
// in the widget's layout that asks for the room a QLabel of the same text, font and alignment
// would ask for and is painted as that label paints. With `elide` it asks for no width, as an
// ElidedLabel does, and is cut with an ellipsis where short. The widget paints the slot in its
// paintEvent at geometry() and repaints when a text changes.
class TextSlot final : public QLayoutItem {
public:
    struct Look {
        QFont font;
        QColor color; // none: the painter's pen
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        bool elide = false;
        int minimumWidth = 0; // as QWidget::setMinimumWidth on the label
    };
    explicit TextSlot(Look look);

    // Returns true when the text changed; the owner then invalidates its layout if the sizes
    // changed, and repaints the slot.
    bool setText(const QString &text);
    const QString &text() const { return _text; }
    const QFont &font() const { return _look.font; }
    bool elides() const { return _look.elide; }
    // What is drawn at the slot's width: the text, or with `elide` the text cut where short.
    QString shownText() const;
    bool isCut() const;
    void paint(QPainter &painter) const;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect &rect) override;
    QRect geometry() const override;
    bool isEmpty() const override;

private:
    Look _look;
    QString _text;
    QSize _textSize; // the label's size hint for the text
    QRect _geometry;
};

// A widget that paints texts of its own lists them, each where it is drawn (in the widget's
// coordinates), so that a check of what shows whole reads them as it reads labels.
class PaintedTexts {
public:
    struct Text {
        QString name; // what the text is, as a label's object name would say
        QString text; // the whole text
        QRect rect;
        QFont font;
        bool mayCut = false; // cut on purpose where short, the whole text in the tooltip
    };
    virtual QList<Text> paintedTexts() const = 0;

protected:
    ~PaintedTexts() = default;
};

} // namespace UiKit
