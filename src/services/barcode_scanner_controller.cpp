/*
 * Carries scanned codes to listeners through one process-wide stream. emit trims the text and
 * drops it when empty. add queues a delivery on the event loop, bound to the current next id.
 * deliver then calls, in id order, each listener subscribed below that bound that is still
 * subscribed. Listeners are kept in an ordered map under ever-growing ids, which is what makes the
 * bound work.
 */
#include "services/barcode_scanner_controller.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QPointer>

#include <exception>
#include <vector>

#undef emit

Subscription BarcodeScannerStream::listen(Listener listener)
{
    // Ids start at 1 and only grow, so the map's order is the order of subscription.
    const uint64_t id = _nextId++;
    _listeners.emplace(id, std::move(listener));
    // The cancel callback holds a guarded pointer, so destroying a subscription after the stream
    // is gone does nothing.
    QPointer<BarcodeScannerStream> self(this);
    return Subscription([self, id] {
        if (self)
            self->_listeners.erase(id);
    });
}

void BarcodeScannerStream::add(const QString &text)
{
    // Ids grow with every subscription, so "subscribed when added" is every id below _nextId.
    const uint64_t upToId = _nextId;
    // Queued delivery means a listener is never called from inside emit, even when emit is called
    // on the event loop's own thread.
    QMetaObject::invokeMethod(
        this, [this, text, upToId] { deliver(text, upToId); }, Qt::QueuedConnection);
}

void BarcodeScannerStream::deliver(const QString &text, uint64_t upToId)
{
    // Ids are gathered first, because listeners may subscribe or cancel during the calls and so
    // change the map under the loop.
    std::vector<uint64_t> ids;
    for (const auto &[id, listener] : _listeners) {
        if (id >= upToId)
            break;
        ids.push_back(id);
    }
    for (const uint64_t id : ids) {
        const auto it = _listeners.find(id);
        if (it == _listeners.end())
            continue;                         // cancelled by an earlier listener of this delivery
        const Listener listener = it->second; // the listener may cancel itself
        try {
            listener(text);
        } catch (const std::exception &e) {
            Log::line(QStringLiteral("BarcodeScannerController: listener failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

void BarcodeScannerController::emit(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Whitespace-only input stops here, so listeners never receive an empty code.
    if (trimmed.isEmpty())
        return;
    stream().add(trimmed);
}

BarcodeScannerStream &BarcodeScannerController::stream()
{
    static QPointer<BarcodeScannerStream> instance;
    if (!instance)
        instance = new BarcodeScannerStream(QCoreApplication::instance());
    return *instance;
}
