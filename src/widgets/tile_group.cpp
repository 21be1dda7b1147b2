#include "widgets/tile_group.h"

#include "widgets/key_router.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>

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
        if (watched != this)
            _setStop(static_cast<QAbstractButton *>(watched));
        break;
    case QEvent::FocusOut:
        // Out of the group: the chosen tile is where Tab comes back to.
        if (watched != this && focusedTile() < 0 && !_tiles.isEmpty())
            _setStop(_tiles[std::max(_chosen, 0)]);
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
