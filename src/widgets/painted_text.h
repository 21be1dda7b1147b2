#pragma once

#include <QColor>
#include <QFont>
#include <QLayoutItem>
#include <QList>
#include <QRect>
#include <QString>

class QPainter;

namespace UiKit {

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
