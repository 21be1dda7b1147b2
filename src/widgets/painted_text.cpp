#include "widgets/painted_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

namespace UiKit {

TextSlot::TextSlot(Look look) : _look(std::move(look))
{
    setText(QString());
}

bool TextSlot::setText(const QString &text)
{
    if (text == _text && _textSize.isValid())
        return false;
    _text = text;
    // As QLabel measures plain text: its bounding box in a large rect, without the centring
    // flags (they round).
    const int flags = int(_look.alignment & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    _textSize = QFontMetrics(_look.font).boundingRect(0, 0, 2000, 2000, flags, _text).size();
    return true;
}

QString TextSlot::shownText() const
{
    if (!_look.elide)
        return _text;
    return QFontMetrics(_look.font).elidedText(_text.simplified(), Qt::ElideRight, _geometry.width());
}

bool TextSlot::isCut() const
{
    if (!_look.elide)
        return false;
    const QString whole = _text.simplified();
    return !whole.isEmpty() && shownText() != whole;
}

void TextSlot::paint(QPainter &painter) const
{
    if (_text.isEmpty())
        return;
    // A label clips what it draws to its own rect.
    painter.save();
    painter.setClipRect(_geometry);
    painter.setFont(_look.font);
    if (_look.color.isValid())
        painter.setPen(_look.color);
    const Qt::Alignment alignment =
        _look.elide ? (_look.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter : _look.alignment;
    painter.drawText(_geometry, int(alignment), shownText());
    painter.restore();
}

// The sizes a box layout reads from a label through its QWidgetItem: an eliding label has an
// ignored width; an explicit minimum width stands for the text's.
QSize TextSlot::sizeHint() const
{
    if (_look.elide)
        return {0, _textSize.height()};
    return _textSize.expandedTo(QSize(_look.minimumWidth, 0));
}

QSize TextSlot::minimumSize() const
{
    if (_look.elide)
        return {0, _textSize.height()};
    return {_look.minimumWidth > 0 ? _look.minimumWidth : _textSize.width(), _textSize.height()};
}

QSize TextSlot::maximumSize() const
{
    return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
}

Qt::Orientations TextSlot::expandingDirections() const
{
    return {};
}

void TextSlot::setGeometry(const QRect &rect)
{
    _geometry = rect;
}

QRect TextSlot::geometry() const
{
    return _geometry;
}

bool TextSlot::isEmpty() const
{
    return false;
}

} // namespace UiKit
