#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QKeyEvent;
class QWidget;

// The one application-level key router (an event filter on the application). It sees each key
// press once, offers it first to the observers (the barcode listeners, which never consume it),
// then walks from the focused widget up to the nearest widget with a binding for the key, so the
// innermost scope (a dialog, the sales page, the main layout) wins. A press is handled at its
// first receiver; its propagation to the parents is recognised and skipped. A binding matches the exact
// key and modifiers; keypad keys carry Qt::KeypadModifier, so Ctrl+1 never matches Ctrl+keypad 1.
// Keys inside an open popup (a drop-down's list, a menu) reach the observers and no binding.
// A focused button is pressed by Enter and keypad Enter (Space it handles itself), before any
// binding: the focus is the innermost scope. The Enter that ended a scanned code is the code's
// (an observer says so with markKeyEndedCode) and presses nothing.
class KeyRouter final : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void()>;
    // A binding that may decline the key (returns false): the walk then goes on outward.
    using Handler = std::function<bool()>;
    using Observer = std::function<void(const QKeyEvent &)>;

    // Created and installed on first use; lives as long as the application.
    static KeyRouter &instance();

    // Binds `key` inside `scope`; the binding ends with the scope widget. A later binding of the
    // same key in the same scope replaces the earlier one.
    void bind(QWidget *scope, QKeyCombination key, Action action);
    void bindIf(QWidget *scope, QKeyCombination key, Handler handler);
    void unbindAll(QWidget *scope);

    // A barrier (an open dialog) takes every key while it is the topmost visible one: keys are
    // routed from the focus widget when it lies inside it, otherwise from the barrier itself,
    // and the walk never goes past it to the page beneath. A key sent to a widget of the same
    // window outside the barrier never reaches that widget.
    void addBarrier(QWidget *barrier);

    // `observer` sees every key press while `owner` lives, before any binding runs.
    void addObserver(QObject *owner, Observer observer);

    // Called by an observer while it sees an Enter: that Enter ended a scanned code, so it
    // presses no focused button. Holds for the press being routed only.
    void markKeyEndedCode() { _keyEndedCode = true; }

    // Routes a key press as if it reached `target` (normally the focus widget). Returns true when
    // a binding took it. Used by the filter and by tests that build their own events.
    bool route(QWidget *target, QKeyEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    KeyRouter();
    struct Binding {
        QPointer<QWidget> scope;
        QKeyCombination key;
        Handler handler;
    };
    struct ObserverEntry {
        QPointer<QObject> owner;
        Observer observer;
    };
    std::vector<Binding> _bindings;
    std::vector<ObserverEntry> _observers;
    std::vector<QPointer<QWidget>> _barriers;
    // What tells a press passing on to the parents from a new one built at the same address.
    struct KeyStamp {
        QKeyCombination key;
        quint64 timestamp = 0;
        bool autoRepeat = false;
        QString text;
        bool operator==(const KeyStamp &) const = default;
    };
    const QEvent *_lastEvent = nullptr;
    KeyStamp _lastStamp;
    QPointer<QWidget> _lastReceiver;
    bool _keyEndedCode = false;
};
