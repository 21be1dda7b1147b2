#include "widgets/tile_group.h"

#include "theme/app_theme.h"
#include "widgets/key_router.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kRingGap = 3; // between the tile's edge and the ring
constexpr qreal kRingPen = 2;
constexpr qreal kRingRadius = 12; // the tiles' own radius and the gap

// The ring around the focused tile, laid over the group's parent so that it may reach past the
// group's own edge (the tiles fill the group).
class FocusRing final : public QWidget {
public:
    explicit FocusRing(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("tileFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppTheme::Colors::primary), kRingPen));
        p.setBrush(Qt::NoBrush);
        const qreal half = kRingPen / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kRingRadius, kRingRadius);
    }
};
} // namespace

TileGroup::TileGroup(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    installEventFilter(this);
    // A tap on a tile (which takes no focus) hands the focus to the first container around it
    // that takes clicks, the page: it goes back to where it was, as the tap chose only a tile.
    // The focus moves while the press is being delivered, just before the tile sees it; what was
    // noted is forgotten once that delivery is over, so a press elsewhere leaves nothing behind.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (QGuiApplication::mouseButtons() == Qt::NoButton || !now || !now->isAncestorOf(this))
            return;
        _focusBeforePress = old;
        _focusTakenByPress = now;
        QTimer::singleShot(0, this, [this] {
            _focusBeforePress = nullptr;
            _focusTakenByPress = nullptr;
        });
    });
    auto &router = KeyRouter::instance();
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down})
        router.bind(this, QKeyCombination(key), [this] { _moveFocus(1); });
    for (const Qt::Key key : {Qt::Key_Left, Qt::Key_Up})
        router.bind(this, QKeyCombination(key), [this] { _moveFocus(-1); });
}

void TileGroup::addTile(QAbstractButton *tile)
{
    _tiles << tile;
    tile->installEventFilter(this);
    if (focusedTile() < 0)
        _setStop(_tiles[std::max(_chosen, 0)]);
}

void TileGroup::setChosen(int index)
{
    _chosen = index >= 0 && index < _tiles.size() ? index : -1;
    // While the focus is on a tile, that tile stays the stop until the focus leaves the group.
    if (focusedTile() < 0 && !_tiles.isEmpty())
        _setStop(_tiles[std::max(_chosen, 0)]);
}

int TileGroup::focusedTile() const
{
    QWidget *focus = QApplication::focusWidget();
    for (int i = 0; i < _tiles.size(); ++i)
        if (_tiles[i] == focus)
            return i;
    return -1;
}

void TileGroup::_moveFocus(int step)
{
    const int from = focusedTile();
    const int to = std::clamp(from + step, 0, int(_tiles.size()) - 1);
    if (from < 0 || to == from)
        return;
    _setStop(_tiles[to]);
    _tiles[to]->setFocus(Qt::TabFocusReason);
}

void TileGroup::_setStop(QAbstractButton *tile)
{
    // Keyboard only: a click chooses a tile without taking the focus from where the cashier was.
    for (QAbstractButton *t : _tiles)
        t->setFocusPolicy(t == tile ? Qt::TabFocus : Qt::NoFocus);
}

void TileGroup::_placeRing()
{
    const int focused = focusedTile();
    if (focused < 0 || !parentWidget()) {
        if (_ring)
            _ring->hide();
        return;
    }
    if (!_ring)
        _ring = new FocusRing(parentWidget());
    else if (_ring->parentWidget() != parentWidget())
        _ring->setParent(parentWidget());
    const QAbstractButton *tile = _tiles[focused];
    const QRect around(mapTo(parentWidget(), tile->geometry().topLeft()), tile->size());
    const int reach = kRingGap + int(kRingPen);
    _ring->setGeometry(around.adjusted(-reach, -reach, reach, reach));
    _ring->show();
    _ring->raise();
}

bool TileGroup::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (watched != this && _focusTakenByPress && QApplication::focusWidget() == _focusTakenByPress &&
            _focusBeforePress && _focusBeforePress->isVisible() && _focusBeforePress->isEnabled())
            _focusBeforePress->setFocus(Qt::OtherFocusReason);
        _focusBeforePress = nullptr;
        _focusTakenByPress = nullptr;
        break;
    case QEvent::FocusIn:
        if (watched != this) {
            _setStop(static_cast<QAbstractButton *>(watched));
            _placeRing();
        }
        break;
    case QEvent::FocusOut:
        if (watched != this) {
            // Out of the group: the chosen tile is where Tab comes back to.
            if (focusedTile() < 0 && !_tiles.isEmpty())
                _setStop(_tiles[std::max(_chosen, 0)]);
            _placeRing();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (_ring && (_ring->isVisible() || focusedTile() >= 0))
            _placeRing();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
