#include "widgets/key_router.h"

#include "core/log.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <exception>

KeyRouter &KeyRouter::instance()
{
    static KeyRouter *router = [] {
        auto *r = new KeyRouter();
        qApp->installEventFilter(r);
        return r;
    }();
    return *router;
}

KeyRouter::KeyRouter() : QObject(qApp) {}

void KeyRouter::bind(QWidget *scope, QKeyCombination key, Action action)
{
    bindIf(scope, key, [action = std::move(action)] {
        action();
        return true;
    });
}

void KeyRouter::bindIf(QWidget *scope, QKeyCombination key, Handler handler)
{
    for (auto &b : _bindings) {
        if (b.scope == scope && b.key == key) {
            b.handler = std::move(handler);
            return;
        }
    }
    _bindings.push_back({scope, key, std::move(handler)});
}

void KeyRouter::unbindAll(QWidget *scope)
{
    std::erase_if(_bindings, [scope](const Binding &b) { return b.scope == scope || b.scope.isNull(); });
}

void KeyRouter::addBarrier(QWidget *barrier) { _barriers.push_back(barrier); }

void KeyRouter::addObserver(QObject *owner, Observer observer) { _observers.push_back({owner, std::move(observer)}); }

bool KeyRouter::route(QWidget *target, QKeyEvent *event)
{
    // An observer may destroy the widget the press was sent to (a scanned code that takes its
    // page away); the press then ends here, as nothing is left to receive it.
    const QPointer<QWidget> receiver(target);
    _keyEndedCode = false;
    std::erase_if(_observers, [](const ObserverEntry &o) { return o.owner.isNull(); });
    const auto observers = _observers;
    for (const auto &o : observers) {
        if (o.owner.isNull())
            continue;
        try {
            o.observer(*event);
        } catch (const std::exception &e) {
            Log::line(QStringLiteral("KeyRouter: observer failed: ") + QString::fromUtf8(e.what()));
        }
    }

    if (!receiver)
        return true;
    // An open popup (a drop-down's list, a menu) keeps its keys, as with Qt's own shortcuts:
    // Up, Down and Enter move and pick in the list, not in the page beneath it.
    if (receiver->window()->windowType() == Qt::Popup)
        return false;

    std::erase_if(_bindings, [](const Binding &b) { return b.scope.isNull(); });
    std::erase_if(_barriers, [](const QPointer<QWidget> &b) { return b.isNull(); });
    QWidget *barrier = nullptr;
    for (auto it = _barriers.rbegin(); it != _barriers.rend(); ++it) {
        if ((*it)->isVisible()) {
            barrier = *it;
            break;
        }
    }
    QWidget *start = target;
    const bool outsideBarrier = barrier && !(barrier == target || barrier->isAncestorOf(target));
    if (outsideBarrier)
        start = barrier;
    const QKeyCombination pressed = event->keyCombination();

    // Enter on a focused button presses it, as Space does.
    const bool enter = pressed.key() == Qt::Key_Return || pressed.key() == Qt::Key_Enter;
    if (enter && !outsideBarrier && !_keyEndedCode && (pressed.keyboardModifiers() & ~Qt::KeypadModifier) == 0) {
        auto *button = qobject_cast<QAbstractButton *>(target);
        if (button && button->isVisible() && button->isEnabled() && button->hasFocus()) {
            if (!event->isAutoRepeat())
                button->click();
            return true;
        }
    }

    for (QWidget *w = start; w; w = (w == barrier) ? nullptr : w->parentWidget()) {
        for (const auto &b : _bindings) {
            if (b.scope != w || b.key != pressed)
                continue;
            const Handler handler = b.handler; // the handler may rebind or destroy its scope
            bool handled = true;
            try {
                handled = handler();
            } catch (const std::exception &e) {
                Log::line(QStringLiteral("KeyRouter: action failed: ") + QString::fromUtf8(e.what()));
            }
            if (handled)
                return true;
            break; // declined: the next scope outward may take it
        }
    }
    // Nothing beneath an open dialog receives keys.
    return outsideBarrier && barrier->window() == target->window();
}

bool KeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses (never shortcut overrides), and only at their first widget receiver:
    // the application filter sees the same event again for each parent it propagates to.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    auto *key = static_cast<QKeyEvent *>(event);
    // The same press passing on to a parent of its first receiver, which is the focus widget.
    // Each new press is built where the one before was, so the address alone does not tell: a
    // press sent to a page that holds the focus itself, after one routed at a field inside it,
    // is a new press (the parents a press passes on to never hold the focus).
    const KeyStamp stamp{key->keyCombination(), key->timestamp(), key->isAutoRepeat(), key->text()};
    if (event == _lastEvent && stamp == _lastStamp && _lastReceiver && _lastReceiver != widget &&
        widget->isAncestorOf(_lastReceiver) && widget != QApplication::focusWidget())
        return false;
    _lastEvent = event;
    _lastStamp = stamp;
    _lastReceiver = widget;
    return route(widget, key);
}
