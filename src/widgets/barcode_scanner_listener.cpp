#include "widgets/barcode_scanner_listener.h"

#include "core/clock.h"
#include "core/log.h"
#include "services/barcode_scanner_controller.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {
bool isAcceptedCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-' ||
           u == '_' || u == '/' || u == '*' || u == '+';
}

// Only texts made wholly of accepted characters are taken, so nothing else ever enters a code.
bool isAcceptedText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!isAcceptedCharacter(c))
            return false;
    return true;
}
} // namespace

BarcodeScannerListener::BarcodeScannerListener(QWidget *child, Callback onBarcodeScanned, bool enabled, QWidget *parent)
    : QWidget(parent), _child(child), _onBarcodeScanned(std::move(onBarcodeScanned)), _enabled(enabled),
      _idleTimer(new QTimer(this))
{
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (_child)
        layout->addWidget(_child);

    _idleTimer->setSingleShot(true);
    _idleTimer->setTimerType(Qt::PreciseTimer);
    connect(_idleTimer, &QTimer::timeout, this, [this] { _onIdleTimeout(); });

    KeyRouter::instance().addObserver(this, [this](const QKeyEvent &event) { _globalKeyHandler(event); });
    _subscription = BarcodeScannerController::stream().listen([this](const QString &message) {
        if (!_enabled || !isVisible() || BarcodeScannerController::isControlMessage(message))
            return;
        _deliver(message);
    });
}

BarcodeScannerListener::~BarcodeScannerListener()
{
    _idleTimer->stop();
    _subscription.reset();
    // The key router forgets the observer once this object is gone.
}

void BarcodeScannerListener::setScannerEnabled(bool enabled)
{
    if (_enabled && !enabled)
        _discardBuffer();
    _enabled = enabled;
}

void BarcodeScannerListener::setOnBarcodeScanned(Callback onBarcodeScanned)
{
    _onBarcodeScanned = std::move(onBarcodeScanned);
}

bool BarcodeScannerListener::idleTimerActiveForTests() const { return _idleTimer->isActive(); }

void BarcodeScannerListener::fireIdleTimerForTests()
{
    if (!_idleTimer->isActive())
        return;
    _idleTimer->stop();
    _onIdleTimeout();
}

void BarcodeScannerListener::hideEvent(QHideEvent *event)
{
    // The page is no longer the one shown.
    _discardBuffer();
    QWidget::hideEvent(event);
}

bool BarcodeScannerListener::_routeIsCurrent() const
{
    if (!isVisible())
        return false;
    // Current unless an open dialog lies above: the topmost one must hold this listener.
    const QWidget *top = DialogHost::topCard();
    return !top || top->isAncestorOf(this);
}

void BarcodeScannerListener::_globalKeyHandler(const QKeyEvent &event)
{
    // Called for every key press of the application and never consumes it.
    if (event.type() == QEvent::KeyPress)
        _lastKeyEndedCode = false;
    if (_enabled && _routeIsCurrent()) {
        if (event.type() == QEvent::KeyPress && !event.isAutoRepeat())
            _processKeyEvent(event);
        return;
    }
    _discardBuffer();
}

void BarcodeScannerListener::_processKeyEvent(const QKeyEvent &event)
{
    const int64_t processedMs = Clock::monotonicMs();
    // The key's own time: when it was typed, however long it waited in the queue.
    const auto stamp = quint32(event.timestamp());
    const bool eventTime = stamp != 0;
    const int64_t now = eventTime ? int64_t(stamp) : processedMs;
    // The time since the last character; unknown (as if very long) when it was timed the other way.
    std::optional<int64_t> gap;
    if (_lastKeyTime && _lastKeyTimeIsEventTime == eventTime)
        gap = _elapsed(*_lastKeyTime, now);

    // The idle time ran out before this key was typed: submit what the idle timer would have
    // submitted on time, at its due time.
    if (!_buffer.isEmpty() && (!gap || *gap > kIdleMs)) {
        _idleTimer->stop();
        // The callback may destroy this listener (the page goes away); the key is then no one's.
        const QPointer<BarcodeScannerListener> self(this);
        _submitBuffer(*_lastKeyTime + kIdleMs, false);
        if (!self)
            return;
    }
    const bool newCode = !gap || *gap > kMaxGapMs;

    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        _idleTimer->stop();
        if (newCode) {
            _buffer.clear();
            _firstKeyTime.reset();
        }
        _submitBuffer(now, true);
        return;
    }

    QString text = event.text();
    if (text.isEmpty())
        text = _getFallbackCharacter(event);
    if (!isAcceptedText(text))
        return; // buffer, times and timer stay as they are

    if (newCode)
        _buffer.clear();
    if (_buffer.isEmpty()) {
        _firstKeyTime = now;
        // The key has not reached the focused control yet: this is its text before the burst.
        _burstField = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        _burstFieldText = _burstField ? _burstField->text() : QString();
        _burstFieldCursor = _burstField ? _burstField->cursorPosition() : 0;
    }
    _lastKeyTime = now;
    _lastKeyTimeIsEventTime = eventTime;
    _lastKeyProcessedMs = processedMs;
    _buffer += text;
    _startIdleTimer(kIdleMs, processedMs);
}

void BarcodeScannerListener::_startIdleTimer(int64_t ms, int64_t monotonicNow)
{
    _idleDueMs = monotonicNow + ms;
    _idleLetQueuedKeysThrough = false;
    _idleTimer->start(int(ms));
}

void BarcodeScannerListener::_onIdleTimeout()
{
    if (!_enabled || !_routeIsCurrent()) {
        _discardBuffer();
        return;
    }
    if (_buffer.isEmpty() || !_lastKeyTime)
        return;
    const int64_t monotonicNow = Clock::monotonicMs();
    if (!_idleLetQueuedKeysThrough && monotonicNow - _idleDueMs > kLateTimerMs) {
        // The loop stalled: keys typed meanwhile may still wait in the queue. The loop runs a
        // timer re-armed at 0 ms only after the events already waiting, so they come first and
        // their timestamps tell whether the burst went on.
        _idleLetQueuedKeysThrough = true;
        _idleTimer->start(0);
        return;
    }
    const int64_t sinceLastKey = monotonicNow - _lastKeyProcessedMs;
    if (sinceLastKey < kIdleMs) {
        _startIdleTimer(kIdleMs - sinceLastKey, monotonicNow);
        return;
    }
    _submitBuffer(*_lastKeyTime + sinceLastKey, false);
}

int64_t BarcodeScannerListener::_elapsed(int64_t from, int64_t to) const
{
    // Event timestamps are 32-bit milliseconds that wrap around: only their difference counts.
    if (_lastKeyTimeIsEventTime)
        return int64_t(quint32(uint64_t(to) - uint64_t(from)));
    return to - from;
}

void BarcodeScannerListener::_submitBuffer(int64_t now, bool atEnter)
{
    if (_buffer.isEmpty())
        return;
    const QString code = _buffer.trimmed();
    _buffer.clear();
    if (_firstKeyTime && _elapsed(*_firstKeyTime, now) > int64_t(code.size()) * kMsPerCharacter + kExtraMs) {
        _firstKeyTime.reset();
        return; // typed by hand
    }
    _firstKeyTime.reset();
    if (code.size() < kMinLength)
        return;
    _lastKeyEndedCode = atEnter;
    if (atEnter)
        KeyRouter::instance().markKeyEndedCode(); // the Enter is the code's: it presses no button
    _restoreFocusedField();
    _deliver(code); // last: the callback may destroy this listener
}

void BarcodeScannerListener::_restoreFocusedField()
{
    QLineEdit *field = _burstField;
    _burstField = nullptr;
    if (!_restoresFocusedField || !field || field->text() == _burstFieldText)
        return;
    // As an edit, so that whoever follows the field's edits sees the text come back.
    field->selectAll();
    field->insert(_burstFieldText);
    field->setCursorPosition(_burstFieldCursor);
}

void BarcodeScannerListener::_discardBuffer()
{
    _burstField = nullptr;
    _buffer.clear();
    _firstKeyTime.reset();
    _idleTimer->stop();
    _idleLetQueuedKeysThrough = false;
}

void BarcodeScannerListener::_deliver(const QString &code)
{
    const Callback callback = _onBarcodeScanned;
    if (!callback)
        return;
    try {
        callback(code);
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("BarcodeScannerListener: handler failed: ") + QString::fromUtf8(e.what()));
    }
}

QString BarcodeScannerListener::_getFallbackCharacter(const QKeyEvent &event)
{
    const int key = event.key();
    const bool keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    switch (key) {
    case Qt::Key_Minus: return QStringLiteral("-");
    case Qt::Key_Period: return QStringLiteral(".");
    case Qt::Key_Comma: return QStringLiteral(",");
    case Qt::Key_Slash: return QStringLiteral("/");
    case Qt::Key_Asterisk: return keypad ? QStringLiteral("*") : QString();
    case Qt::Key_Plus: return keypad ? QStringLiteral("+") : QString();
    default: return {};
    }
}
