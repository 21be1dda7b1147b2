#pragma once

#include <QScrollBar>

#include <utility>
#include <vector>

class QAbstractScrollArea;

namespace UiKit {

// A scroll bar that works its size hint out once for each state it is drawn in, until its style or
// font changes. A scroll area's layout asks its bars for their hints many times over (its own
// minimum and viewport sizes, its bars' containers, the layouts above it), and each answer goes
// through the style's rules; the hint itself depends on the style, the font and the state alone.
class HintedScrollBar final : public QScrollBar {
public:
    explicit HintedScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;

private:
    mutable std::vector<std::pair<int, QSize>> _hints; // by the style option's state
};

// Gives `area` bars of that kind in place of its own (their range, value and policy carry over).
void keepScrollBarHints(QAbstractScrollArea *area);

} // namespace UiKit
