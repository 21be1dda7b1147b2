#include "widgets/painted_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>

#include <cmath>

namespace UiKit {

namespace {
qint64 g_measured = 0;

// The start of `text` that a line of `width` pixels can hold at most, never ending inside a
// surrogate pair.
QStringView lineWorth(QStringView text, qreal width)
{
    const qsizetype most = qsizetype(std::ceil(std::max<qreal>(width, 0))) + 16;
    if (text.size() <= most)
        return text;
    QStringView head = text.first(most);
    if (head.back().isHighSurrogate())
        head.chop(1);
    return head;
}
} // namespace

qsizetype fittingLength(QStringView text, const QFont &font, qreal width)
{
    const QStringView head = lineWorth(text, width);
    if (head.isEmpty())
        return 0;
    g_measured += head.size();
    QTextLayout layout(head.toString(), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(std::max<qreal>(width, 0));
    // A line holds at least one character even when it is too wide for it.
    const qsizetype fits = line.naturalTextWidth() > width ? 0 : line.textLength();
    layout.endLayout();
    return fits;
}

QString elideRight(QStringView text, const QFont &font, qreal width)
{
    const QStringView head = lineWorth(text, width);
    g_measured += head.size();
    const QFontMetricsF metrics(font);
    const QString shown = head.toString();
    QString elided = metrics.elidedText(shown, Qt::ElideRight, width);
    if (head.size() < text.size() && elided == shown) {
        // What was measured fits whole, yet the text goes on: it still ends in an ellipsis.
        const QChar ellipsis(0x2026);
        elided = metrics.elidedText(shown, Qt::ElideRight, width - metrics.horizontalAdvance(ellipsis));
        if (!elided.endsWith(ellipsis))
            elided += ellipsis;
    }
    return elided;
}

FittedLines fitLines(const QString &text, const QFont &font, qreal width, int maxLines, bool breakLongWords)
{
    FittedLines fitted;
    QStringView rest(text);
    while (fitted.lines.size() + 1 < maxLines) {
        const qsizetype fits = fittingLength(rest, font, width);
        if (fits >= rest.size())
            break; // the rest fits on this line
        qsizetype cut = 0;
        if (fits > 0)
            cut = rest.at(fits) == QLatin1Char(' ') ? fits : rest.first(fits).lastIndexOf(QLatin1Char(' '));
        if (cut <= 0) {
            // No blank to break at: the first word is wider than the line.
            if (!breakLongWords || fits == 0)
                break;
            cut = fits;
        }
        fitted.lines << rest.first(cut).toString();
        rest = rest.sliced(cut).trimmed();
    }
    QString last = elideRight(rest, font, width);
    fitted.cut = last.size() != rest.size() || last != rest;
    fitted.lines << std::move(last);
    return fitted;
}

qint64 measuredCharacters() { return g_measured; }

TextSlot::TextSlot(Look look) : _look(std::move(look)) { setText(QString()); }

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

QSize TextSlot::maximumSize() const { return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}; }

Qt::Orientations TextSlot::expandingDirections() const { return {}; }

void TextSlot::setGeometry(const QRect &rect) { _geometry = rect; }

QRect TextSlot::geometry() const { return _geometry; }

bool TextSlot::isEmpty() const { return false; }

} // namespace UiKit
