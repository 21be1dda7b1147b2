#include "screens/sales/cart_row.h"

#include "theme/app_theme.h"
#include "widgets/ui_kit.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

namespace Colors = AppTheme::Colors;
namespace Icons = AppTheme::Icons;
using UiKit::TextSlot;

namespace {

constexpr int kIconBox = 36;
constexpr int kIconRadius = 8;
constexpr int kSelectionBar = 3; // the selected line's bar at its start

// Room of a fixed height in a layout: the icon's box, the rule below the line. Not a QSpacerItem:
// that counts as empty, and a box layout puts no spacing beside an empty item.
class RoomSlot final : public QLayoutItem {
public:
    RoomSlot(QSize hint, QSize maximum) : _hint(hint), _maximum(maximum) {}
    QSize sizeHint() const override { return _hint; }
    QSize minimumSize() const override { return _hint; }
    QSize maximumSize() const override { return _maximum; }
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect &rect) override { _geometry = rect; }
    QRect geometry() const override { return _geometry; }
    bool isEmpty() const override { return false; }

private:
    QSize _hint;
    QSize _maximum;
    QRect _geometry;
};

// The outline the style sheet fills for "border-radius" without a border, built as it builds it
// so that the edges' antialiasing is the same.
QPainterPath roundedBox(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.moveTo(r.x() + radius, r.y());
    path.lineTo(r.right() - radius, r.y());
    path.arcTo(r.right() - 2 * radius, r.y(), 2 * radius, 2 * radius, 90, -90);
    path.lineTo(r.right(), r.bottom() - radius);
    path.arcTo(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius, 0, -90);
    path.lineTo(r.x() + radius, r.bottom());
    path.arcTo(r.x(), r.bottom() - 2 * radius, 2 * radius, 2 * radius, 270, -90);
    path.lineTo(r.x(), r.y() + radius);
    path.arcTo(r.x(), r.y(), 2 * radius, 2 * radius, 180, -90);
    path.closeSubpath();
    return path;
}

} // namespace

CartRow::CartRow(QWidget *parent) : QFrame(parent)
{
    const auto look = [this](int pixelSize, int weight, QColor color) {
        return TextSlot::Look{.font = AppTheme::font(pixelSize, weight).resolve(font()), .color = color};
    };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(4, 8, 4, 8);
    line->setSpacing(6);
    _iconSlot = new RoomSlot(QSize(kIconBox, kIconBox), QSize(kIconBox, kIconBox));
    line->addItem(_iconSlot);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    // The name is drawn in the line's own text colour, as the label it replaces was.
    TextSlot::Look name = look(13, 600, QColor());
    name.elide = true;
    _name = new TextSlot(name);
    _unitPrice = new TextSlot(look(11, 400, QColor::fromRgba(Colors::caption)));
    texts->addItem(_name);
    texts->addItem(_unitPrice);
    line->addLayout(texts, 1);
    _mayor = UiKit::textButton(QString(), Colors::successDark, 2, 6, Colors::successLight, this);
    _mayor->setObjectName(QStringLiteral("mayor"));
    _minus = UiKit::iconButton(QString(), Icons::remove, Colors::body, QStringLiteral("minus"), this);
    _qty = UiKit::textButton(QString(), Colors::heading, 2, 6, Colors::muted, this);
    _qty->setObjectName(QStringLiteral("qty"));
    _qty->setMinimumWidth(28);
    _plus = UiKit::iconButton(QString(), Icons::add, Colors::body, QStringLiteral("plus"), this);
    TextSlot::Look subtotal = look(13, 700, QColor::fromRgba(Colors::heading));
    subtotal.alignment = Qt::AlignRight | Qt::AlignVCenter;
    subtotal.minimumWidth = 90;
    _subtotal = new TextSlot(subtotal);
    _remove = UiKit::iconButton(QString(), Icons::deleteIcon, Colors::danger, QStringLiteral("remove"), this);
    // The quantity's buttons stand together, as one stepper.
    auto *stepper = new QHBoxLayout;
    stepper->setSpacing(0);
    for (QWidget *w : std::initializer_list<QWidget *>{_minus, _qty, _plus})
        stepper->addWidget(w);
    line->addWidget(_mayor);
    line->addLayout(stepper);
    line->addItem(_subtotal);
    line->addWidget(_remove);
    outer->addLayout(line);
    _rule = new RoomSlot(QSize(0, 1), QSize(QWIDGETSIZE_MAX, 1));
    outer->addItem(_rule);
    // The lines are one Tab stop together (the cart's keys act on the selected one); the buttons
    // are for the mouse.
    for (QPushButton *b : {_mayor, _minus, _qty, _plus, _remove})
        b->setFocusPolicy(Qt::NoFocus);
}

void CartRow::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void CartRow::setTexts(const QString &nombre, const QString &unitPrice, const QString &subtotal)
{
    bool resized = false;
    for (auto [slot, text] : {std::pair{_name, nombre}, {_unitPrice, unitPrice}, {_subtotal, subtotal}}) {
        const QSize hint = slot->sizeHint();
        const QSize minimum = slot->minimumSize();
        if (!slot->setText(text))
            continue;
        resized = resized || slot->sizeHint() != hint || slot->minimumSize() != minimum;
        update(slot->geometry());
    }
    if (resized)
        layout()->invalidate();
}

void CartRow::setIcon(char16_t code)
{
    if (code == _iconCode)
        return;
    _iconCode = code;
    _icon = UiKit::icon(code, Colors::body, 22, this);
    update(_iconSlot->geometry());
}

QList<UiKit::PaintedTexts::Text> CartRow::paintedTexts() const
{
    QList<Text> texts;
    for (auto [name, slot] : {std::pair{"name", _name}, {"unitPrice", _unitPrice}, {"subtotal", _subtotal}})
        texts.append({QLatin1String(name), slot->text(), slot->geometry(), slot->font(), slot->elides()});
    return texts;
}

bool CartRow::event(QEvent *event)
{
    // The whole name while it is cut, as an ElidedLabel's tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (_name->geometry().contains(help->pos()) && _name->isCut()) {
            QToolTip::showText(help->globalPos(), _name->text(), this, _name->geometry());
            return true;
        }
    }
    return QFrame::event(event);
}

void CartRow::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    if (_selected) {
        const QRect line = rect().adjusted(0, 0, 0, -_rule->geometry().height());
        painter.fillRect(line, QColor::fromRgba(Colors::primaryLight));
        painter.fillRect(QRect(line.topLeft(), QSize(kSelectionBar, line.height())), QColor::fromRgba(Colors::primary));
    }
    // The icon's box is centred in its room, as a fixed-size widget is.
    const QRect room = _iconSlot->geometry();
    const QRect box(room.x() + (room.width() - kIconBox) / 2, room.y() + (room.height() - kIconBox) / 2, kIconBox,
                    kIconBox);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedBox(QRectF(box), kIconRadius), QColor::fromRgba(Colors::muted));
    painter.restore();
    style()->drawItemPixmap(&painter, box, Qt::AlignCenter, _icon);
    painter.fillRect(_rule->geometry(), QColor::fromRgba(Colors::border));
    painter.setPen(palette().color(QPalette::WindowText));
    for (const TextSlot *slot : {_name, _unitPrice, _subtotal})
        slot->paint(painter);
}
