/*
 * Keeps each scroll bar's size hint per style-option state and drops the kept hints on any event
 * that can change them. keepScrollBarHints swaps an area's own bars for bars of this kind.
 */
#include "widgets/hinted_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QStyleOptionSlider>

#include <algorithm>

namespace UiKit {

HintedScrollBar::HintedScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

QSize HintedScrollBar::sizeHint() const
{
    // Polishing may set the bar's style sheet and font: only a polished bar's hint is kept.
    ensurePolished();
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The key is the whole set of state flags, so each combination (such as hovered or not) gets
    // its own entry.
    const int state = int(option.state);
    const auto kept = std::find_if(_hints.begin(), _hints.end(), [state](const auto &h) { return h.first == state; });
    if (kept != _hints.end())
        return kept->second;
    const QSize hint = QScrollBar::sizeHint();
    _hints.emplace_back(state, hint);
    return hint;
}

bool HintedScrollBar::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    // The next sizeHint call asks QScrollBar again and keeps the new answer.
    case QEvent::LayoutDirectionChange: _hints.clear(); break;
    default: break;
    }
    return QScrollBar::event(event);
}

void keepScrollBarHints(QAbstractScrollArea *area)
{
    // The area becomes the parent of the new bars.
    area->setVerticalScrollBar(new HintedScrollBar(Qt::Vertical, area));
    area->setHorizontalScrollBar(new HintedScrollBar(Qt::Horizontal, area));
}

} // namespace UiKit
