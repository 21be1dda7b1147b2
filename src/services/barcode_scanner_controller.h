#pragma once

#include "core/observable_value.h"

#include <QLatin1StringView>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>

// Qt defines `emit` as an empty macro unless QT_NO_EMIT is set; the core library sets it for
// itself and every target above it (signals are raised with Q_EMIT), so
// BarcodeScannerController::emit can keep its name. Keep the declaration valid even where a
// translation unit lacks the definition.
#pragma push_macro("emit")
#undef emit

// The process-wide scanner stream: every message goes to each listener that was subscribed when
// the message was added and still is when it is delivered, in the order of emission, always
// later from the event loop (never inside emit). A message added while nobody listens is lost.
// The stream never ends and never carries an error. Lives from its first use to the end of the
// application.
class BarcodeScannerStream final : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const QString &)>;

    // Subscribes `listener`; the subscription cancels when the returned object is destroyed
    // or reset. Listeners may subscribe and cancel at any time, also from inside a delivery.
    // An exception from a listener is logged and does not reach the others.
    [[nodiscard]] Subscription listen(Listener listener);

private:
    friend class BarcodeScannerController;
    explicit BarcodeScannerStream(QObject *parent) : QObject(parent) {}
    void add(const QString &text);
    void deliver(const QString &text, uint64_t upToId);

    uint64_t _nextId = 1;
    std::map<uint64_t, Listener> _listeners;
};

// The scanner stream of the phone relay: codes (trimmed, never empty) and the relay's control
// message kTunnelUrlPrefix followed by the scanner page address, which every consumer of codes
// skips (a code that starts with the prefix cannot be told from it).
class BarcodeScannerController final {
public:
    BarcodeScannerController() = delete;

    static constexpr QLatin1StringView kTunnelUrlPrefix{"__TUNNEL_URL__:"};

    // Adds `text` trimmed to the stream; a text that is empty once trimmed adds nothing.
    static void emit(const QString &text);
    static BarcodeScannerStream &stream();

    // Whether `message` is the relay's control message rather than a code.
    static bool isControlMessage(const QString &message) { return message.startsWith(kTunnelUrlPrefix); }
};

#pragma pop_macro("emit")
