#pragma once

#include "core/observable_value.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QTimer;

// Wraps a page and recognises keyboard-wedge scanner bursts among all the key presses of the
// application, without taking any key from the focused control (keys come from the key router's
// observers). A burst is collected only while the listener is enabled, its page is shown and no
// dialog lies above it; it ends at Enter (main or keypad) or 80 ms after its last character,
// keys more than 200 ms apart start a new code, a burst slower than the scanner limit counts as
// typed by hand and is dropped, and codes of 3 characters or more reach onBarcodeScanned.
// Texts of the scanner stream reach onBarcodeScanned while the listener is enabled and its page
// is shown, dialog or not, except the relay's control message.
// A code typed by a scanner also reaches the focused control key by key: the closing Enter is
// marked (lastKeyEndedCode) so that the page's own Enter binding can leave it alone, and where
// the page asks for it (setRestoresFocusedField) a focused text field gets back the text it held
// before the burst began, once the code is taken.
// Keys are timed by their own timestamps, when they were typed, not when the event loop gets to
// them: a busy loop that hands over keys late neither turns typing into a burst nor splits a
// scan. The timestamp is the window system's (X server milliseconds, 32 bits that wrap; only
// differences count); a key without one (0, as synthesised keys have) is timed by
// Clock::monotonicMs when it is processed, and the two are never mixed within one burst (a key
// timed the other way starts a new one). "Now" for each decision:
// - at a key, that key's own time;
// - a key more than 80 ms after the previous character first submits what was gathered, as the
//   idle timer would have done on time: at the previous character's time + 80 ms;
// - at the idle timer, the last character's time + the monotonic time since it was processed.
// An idle timer that fires well past its due time (the loop stalled in mid-burst) first lets
// the input queued meanwhile through (it runs once more at 0 ms), then decides.
class BarcodeScannerListener final : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(const QString &code)>;

    static constexpr int64_t kMaxGapMs = 200;
    static constexpr int64_t kIdleMs = 80;
    static constexpr int64_t kMsPerCharacter = 80;
    static constexpr int64_t kExtraMs = 400;
    static constexpr int kMinLength = 3;
    // An idle timer later than this past its due time lets queued keys through before deciding.
    static constexpr int64_t kLateTimerMs = 10;

    // Takes ownership of `child` (reparented into this widget) and shows it unchanged. The
    // listener takes no focus of its own.
    BarcodeScannerListener(QWidget *child, Callback onBarcodeScanned, bool enabled, QWidget *parent = nullptr);
    ~BarcodeScannerListener() override;

    QWidget *child() const { return _child; }
    bool enabled() const { return _enabled; }
    // Turning it off drops whatever was gathered. (Not QWidget::setEnabled: the page stays usable.)
    void setScannerEnabled(bool enabled);
    void setOnBarcodeScanned(Callback onBarcodeScanned);

    // True while the key press being routed is the Enter that ended a code handed over at it
    // (observers see each press before any key binding does); false for every other press.
    bool lastKeyEndedCode() const { return _lastKeyEndedCode; }

    // Once a typed code is taken, the text field that had the focus when its burst began gets
    // that text back (as an edit, so the field's followers see it). Off unless asked for.
    void setRestoresFocusedField(bool restores) { _restoresFocusedField = restores; }

    // Test seam for the idle timer: runs its timeout now when it is running. The timeout decides
    // from Clock::monotonicMs, so it submits only once 80 ms have passed since the last character
    // was processed; run more than 10 ms past its due time, it first re-arms itself at 0 ms.
    bool idleTimerActiveForTests() const;
    void fireIdleTimerForTests();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void _globalKeyHandler(const QKeyEvent &event);
    void _processKeyEvent(const QKeyEvent &event);
    void _submitBuffer(int64_t now, bool atEnter);
    int64_t _elapsed(int64_t from, int64_t to) const;
    void _startIdleTimer(int64_t ms, int64_t monotonicNow);
    void _restoreFocusedField();
    void _onIdleTimeout();
    void _discardBuffer();
    bool _routeIsCurrent() const;
    void _deliver(const QString &code);
    static QString _getFallbackCharacter(const QKeyEvent &event);

    QWidget *_child;
    Callback _onBarcodeScanned;
    bool _enabled;

    QString _buffer;
    // Key times, in the clock of the last character: its event timestamp or the monotonic clock.
    std::optional<int64_t> _firstKeyTime;
    std::optional<int64_t> _lastKeyTime;
    bool _lastKeyTimeIsEventTime = false;
    // Clock::monotonicMs when the last character was processed.
    int64_t _lastKeyProcessedMs = 0;
    QTimer *_idleTimer;
    // Clock::monotonicMs at which the idle timer is due, and whether it has already been re-armed
    // at 0 ms for the keys queued while it was late.
    int64_t _idleDueMs = 0;
    bool _idleLetQueuedKeysThrough = false;
    bool _lastKeyEndedCode = false;
    bool _restoresFocusedField = false;
    // The text field that had the focus when the burst began, and what it held then.
    QPointer<QLineEdit> _burstField;
    QString _burstFieldText;
    int _burstFieldCursor = 0;
    Subscription _subscription;
};
