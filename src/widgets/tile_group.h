#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

// Choice tiles that the keyboard treats as one control, as a radio group: one Tab stop, on the
// chosen tile (the first while none is chosen); Right and Down move the focus to the next tile,
// Left and Up to the previous one, in the order the tiles were added and stopping at the ends,
// without choosing; Space or Enter on the focused tile clicks it, as a tap does. While a tile
// has the focus the arrows are the group's, whatever binds them around it. The tiles never take
// the focus from a click; the one that the keyboard focused shows the theme's focus ring, as any
// control does.
//
// The owner lays the tiles out in the group (its layout), connects their clicks and says which
// one is chosen after each choice.
class TileGroup final : public QWidget {
public:
    explicit TileGroup(QWidget *parent = nullptr);

    // Adds `tile` as the group's last; the owner puts it into the group's layout.
    void addTile(QAbstractButton *tile);
    const QList<QAbstractButton *> &tiles() const { return _tiles; }

    // The chosen tile, by its place in the group; -1 for none.
    void setChosen(int index);
    int chosen() const { return _chosen; }
    // The tile that has the focus, or -1.
    int focusedTile() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _moveFocus(int step);
    // Makes `tile` the group's one Tab stop.
    void _setStop(QAbstractButton *tile);

    QList<QAbstractButton *> _tiles;
    int _chosen = -1;
    // Where the focus was before a press gave it to a container around the group, and that one.
    QPointer<QWidget> _focusBeforePress;
    QPointer<QWidget> _focusTakenByPress;
};
