/*
 * Builds the small widgets the sales panels are assembled from. Most of the code serves figure():
 * its FigureLabel answers layout size questions from a short memory of recent answers, keyed by
 * the text and the settings that change its layout, and paints through UiKit::KeptPaint. Both
 * memories are dropped whenever a change event arrives. The other helpers each build or adjust one
 * widget: a margin-free row, a frame styled by object name, an opaque flat-coloured block, and a
 * "Bs." amount text.
 */
#include "screens/sales/panel_parts.h"

#include "theme/app_theme.h"
#include "utils/number_text.h"
#include "widgets/kept_paint.h"
#include "widgets/recent_answers.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

#include <utility>

namespace {
// The label figure() returns; it never changes the text itself, it only answers QLabel's size and
// paint questions from what it kept.
class FigureLabel final : public QLabel {
public:
    explicit FigureLabel(QWidget *parent) : QLabel(parent) {}

    // Both hints come from one remembered pair, so the first question about a text works out both
    // and the other is answered without a layout.
    QSize sizeHint() const override { return _hints().first; }
    QSize minimumSizeHint() const override { return _hints().second; }

protected:
    // A new font, style or margin lays the text out differently.
    void changeEvent(QEvent *event) override
    {
        // Both memories are cleared before QLabel handles the change, so nothing that handler sets
        // off can be answered from the old layout.
        _kept.clear();
        _painted.clear();
        QLabel::changeEvent(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        // KeptPaint is handed everything that decides the label's pixels, and QLabel's own
        // painting as the way to draw them.
        _painted.paint(*this, *event,
                       {.text = text(),
                        .size = size(),
                        .margins = contentsMargins(),
                        .alignment = int(alignment()),
                        .margin = margin(),
                        .indent = indent(),
                        .lines = wordWrap() ? 1 : 0,
                        .enabled = isEnabled()},
                       [&] { QLabel::paintEvent(event); });
    }

private:
    // What the hints depend on besides the font.
    struct Shown {
        // The parts of the key that change the layout; a change of font is covered by clearing in
        // changeEvent.
        QString text;
        QMargins margins;
        int margin, indent;
        Qt::Alignment alignment;
        bool wordWrap;
        bool operator==(const Shown &) const = default;
    };
    // Hashes the text alone: keys with the same text but other margins or alignment share a hash
    // and are told apart by the defaulted operator==.
    struct ShownHash {
        std::size_t operator()(const Shown &shown) const { return qHash(shown.text); }
    };

    const std::pair<QSize, QSize> &_hints() const
    {
        // The key is built anew at each question, so any setter that changes one of these fields
        // leads to a fresh answer with no clearing needed.
        return _kept.of({text(), contentsMargins(), margin(), indent(), alignment(), wordWrap()}, [this] {
            // QLabel works out both at once.
            const QSize least = QLabel::minimumSizeHint();
            return std::pair{QLabel::sizeHint(), least};
        });
    }

    // Mutable because sizeHint and minimumSizeHint are const but still fill the memory.
    mutable RecentAnswers<Shown, std::pair<QSize, QSize>, 4, ShownHash> _kept;
    UiKit::KeptPaint _painted;
};
} // namespace

namespace SalesPanelParts {

QLabel *figure(int pixelSize, int weight, QRgb color, QWidget *parent)
{
    auto *l = new FigureLabel(parent);
    // The UiKit set-up comes first so that plainText's attribute is added to a label that already
    // has its style sheet.
    UiKit::setUpLabel(l, pixelSize, weight, color);
    plainText(l);
    return l;
}

void plainText(QLabel *label) { label->setAttribute(Qt::WA_NoSystemBackground); }

// The widgets are laid out in the order given; adding them to the layout makes the new row their
// parent.
QWidget *hbox(QWidget *parent, int spacing, const std::initializer_list<QWidget *> &widgets)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget *child : widgets)
        row->addWidget(child);
    return w;
}

// The style sheet is scoped to `objectName`, so widgets inside the frame do not take on its fill,
// border or radius.
QFrame *boxed(const QString &objectName, QRgb fill, QRgb border, int radius, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(objectName);
    f->setStyleSheet(AppTheme::Sheets::frame(objectName, fill, border, radius));
    return f;
}

void fillFlat(QWidget *block, QRgb color)
{
    // autoFillBackground with the Window colour makes Qt paint the block opaque itself, without a
    // style sheet.
    block->setAutoFillBackground(true);
    QPalette palette = block->palette();
    palette.setColor(QPalette::Window, QColor(color));
    block->setPalette(palette);
    UiKit::markFlatFill(block, color);
}

// For example, 12.5 becomes "Bs. " followed by NumberText's two-decimal text, such as "12.50".
QString bsPlain(double value) { return QStringLiteral("Bs. ") + NumberText::fixed(value, 2); }

} // namespace SalesPanelParts
