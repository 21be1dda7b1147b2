/*
 * Subscription holds a cancel callback that runs once on reset, destruction or replacement by
 * move. ObservableValue keeps its value and listeners in a shared State, and each Subscription
 * holds only a weak pointer to it, so cancelling after the value is gone does nothing.
 */
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

// Removes its listener when destroyed. Movable, not copyable.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    Subscription(Subscription &&other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            reset();
            _cancel = std::exchange(other._cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { reset(); }
    void reset()
    {
        // Exchange empties the callback before calling it, so a re-entrant or second reset runs
        // nothing.
        if (_cancel)
            std::exchange(_cancel, {})();
    }

private:
    std::function<void()> _cancel;
};

// Holds a value and notifies its listeners only when the value changes (NaN equals NaN).
// Listeners may subscribe or unsubscribe from inside a notification.
template <typename T> class ObservableValue {
public:
    using Listener = std::function<void(const T &)>;

    explicit ObservableValue(T initial = T{}) : _state(std::make_shared<State>())
    {
        _state->value = std::move(initial);
    }
    ObservableValue(const ObservableValue &) = delete;
    ObservableValue &operator=(const ObservableValue &) = delete;

    const T &value() const { return _state->value; }

    void setValue(T value)
    {
        if (same(_state->value, value))
            return;
        _state->value = std::move(value);
        notify();
    }

    // Calls every listener with the current value, changed or not.
    void notify()
    {
        // The strong copy keeps the state alive if a listener destroys this ObservableValue
        // mid-notification.
        auto state = _state;
        // Iterating a copy lets listeners subscribe or cancel; the count check skips any listener
        // removed earlier this round, and ones added during it wait for the next.
        std::map<long, std::shared_ptr<Listener>> snapshot = state->listeners;
        // Every listener sees the same value even if one calls setValue.
        const T current = state->value;
        for (auto &[id, listener] : snapshot)
            if (state->listeners.count(id))
                (*listener)(current);
    }

    [[nodiscard]] Subscription addListener(Listener listener)
    {
        // Ids only grow, so listeners are called in subscription order and no erased id is reused.
        const long id = ++_state->nextId;
        _state->listeners.emplace(id, std::make_shared<Listener>(std::move(listener)));
        std::weak_ptr<State> weak = _state;
        return Subscription([weak, id] {
            if (auto s = weak.lock())
                s->listeners.erase(id);
        });
    }

    std::size_t listenerCount() const { return _state->listeners.size(); }

private:
    struct State {
        T value{};
        long nextId = 0;
        std::map<long, std::shared_ptr<Listener>> listeners;
    };

    static bool same(const T &a, const T &b)
    {
        if constexpr (std::is_floating_point_v<T>) {
            if (std::isnan(a) && std::isnan(b))
                return true;
        }
        return a == b;
    }

    std::shared_ptr<State> _state;
};
