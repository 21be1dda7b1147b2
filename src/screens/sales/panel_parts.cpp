#include "screens/sales/panel_parts.h"

#include "theme/app_theme.h"
#include "utils/number_text.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
class FigureLabel final : public QLabel {
public:
    explicit FigureLabel(QWidget *parent) : QLabel(parent) {}

    QSize sizeHint() const override { return _hints().first; }
    QSize minimumSizeHint() const override { return _hints().second; }

protected:
    // A new font, style or margin lays the text out differently.
    void changeEvent(QEvent *event) override
    {
        _kept.clear();
        QLabel::changeEvent(event);
    }

private:
    struct Kept {
        QString text;
        QMargins margins;
        int margin, indent;
        Qt::Alignment alignment;
        bool wordWrap;
        QSize hint, least;
    };

    std::pair<QSize, QSize> _hints() const
    {
        const QString shown = text();
        const QMargins margins = contentsMargins();
        const auto found = std::find_if(_kept.begin(), _kept.end(), [&](const Kept &k) {
            return k.text == shown && k.margins == margins && k.margin == margin() && k.indent == indent() &&
                   k.alignment == alignment() && k.wordWrap == wordWrap();
        });
        if (found != _kept.end()) {
            // The least recently asked goes first: a text that keeps coming back stays.
            std::rotate(found, found + 1, _kept.end());
            return {_kept.back().hint, _kept.back().least};
        }
        // QLabel works out both at once.
        const QSize least = QLabel::minimumSizeHint();
        const QSize hint = QLabel::sizeHint();
        if (_kept.size() == kKept)
            _kept.erase(_kept.begin());
        _kept.push_back({shown, margins, margin(), indent(), alignment(), wordWrap(), hint, least});
        return {hint, least};
    }

    static constexpr size_t kKept = 4;
    mutable std::vector<Kept> _kept;
};
} // namespace

namespace SalesPanelParts {

QLabel *figure(int pixelSize, int weight, QRgb color, QWidget *parent)
{
    auto *l = new FigureLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(AppTheme::font(pixelSize, weight));
    UiKit::setLabelColor(l, color);
    plainText(l);
    return l;
}

void plainText(QLabel *label) { label->setAttribute(Qt::WA_NoSystemBackground); }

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

QFrame *boxed(const QString &objectName, QRgb fill, QRgb border, int radius, QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(objectName);
    f->setStyleSheet(AppTheme::Sheets::frame(objectName, fill, border, radius));
    return f;
}

void fillFlat(QWidget *block, QRgb color)
{
    block->setAutoFillBackground(true);
    QPalette palette = block->palette();
    palette.setColor(QPalette::Window, QColor(color));
    block->setPalette(palette);
}

QString bsPlain(double value) { return QStringLiteral("Bs. ") + NumberText::fixed(value, 2); }

} // namespace SalesPanelParts
