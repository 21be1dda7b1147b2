#include "services/product_catalogue.h"

#include "core/errors.h"
#include "core/log.h"
#include "platform/object_store.h"
#include "services/change_follower.h"
#include "services/database_service.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {
// The products a slice of a read at once reads.
constexpr int kSlice = 4000;
} // namespace

// A whole read under way: what it has read so far, from where the products stood when it began.
struct ProductCatalogue::Reading {
    // Keeps the repeated texts of the products held before, if any.
    std::unique_ptr<ProductSnapshot::Builder> productos;
    ProductosMark mark;
    uint64_t storeOpening = 0;
    int64_t lastLocalId = 0;
};

// A read ahead: a whole read a slice at a time, its pending slice on its own timer object.
struct ProductCatalogue::Ahead {
    Reading reading;
    int slice = 0;
    QObject timers; // its pending slice goes with it
};

ProductCatalogue &ProductCatalogue::instance()
{
    static ProductCatalogue catalogue(DatabaseService::instance());
    return catalogue;
}

ProductCatalogue::ProductCatalogue(DatabaseService &database)
    : _database(database), _mark(std::make_unique<ProductosMark>())
{
}

ProductCatalogue::~ProductCatalogue() = default;

ProductCatalogue::Productos ProductCatalogue::current()
{
    ObjectStore &store = _database.store();
    if (_ahead) {
        const std::unique_ptr<Ahead> ahead = std::move(_ahead);
        endReadAhead(Qt::QueuedConnection); // not inside this call's caller
        if (ahead->reading.storeOpening == _database.storeOpenings())
            finish(ahead->reading, kSlice);
    }
    if (!_productos || _storeOpening != _database.storeOpenings()) {
        readWhole();
        return _productos;
    }
    const ProductosChanges changes = store.productosChangedSince(*_mark);
    if (ChangeFollower::readsWhole(changes.everything, changes.localIds.size(), _productos->size()))
        readWhole();
    else if (!changes.localIds.empty())
        readChanges(changes.localIds, changes.mark);
    else
        *_mark = changes.mark;
    return _productos;
}

bool ProductCatalogue::holdsProducts() const { return _productos && _storeOpening == _database.storeOpenings(); }

void ProductCatalogue::readInBackground(int slice)
{
    if (_ahead || !_database.isInitialized())
        return;
    if (_productos && _storeOpening == _database.storeOpenings())
        return;
    _ahead = std::make_unique<Ahead>();
    _ahead->reading = startReading();
    _ahead->slice = std::max(1, slice);
    QTimer::singleShot(0, &_ahead->timers, [this] { readAheadStep(); });
}

void ProductCatalogue::readAheadStep()
{
    // Runs only while its read ahead is the one under way: the timer goes with it.
    try {
        if (_ahead->reading.storeOpening != _database.storeOpenings()) {
            _ahead.reset();
            endReadAhead(Qt::DirectConnection);
            return;
        }
        if (readSlice(_ahead->reading, _ahead->slice)) {
            QTimer::singleShot(0, &_ahead->timers, [this] { readAheadStep(); });
            return;
        }
        const std::unique_ptr<Ahead> done = std::move(_ahead);
        finish(done->reading, 0);
        endReadAhead(Qt::DirectConnection);
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("Error al leer los productos por adelantado: ") + errorText(e));
        _ahead.reset();
        endReadAhead(Qt::DirectConnection);
    }
}

void ProductCatalogue::whenReadAheadEnds(QObject *context, std::function<void()> then)
{
    if (_ahead)
        _waitingForTheEnd.emplace_back(context, std::move(then));
    else
        QMetaObject::invokeMethod(context, std::move(then), Qt::QueuedConnection);
}

void ProductCatalogue::endReadAhead(Qt::ConnectionType how)
{
    for (auto &[context, then] : std::exchange(_waitingForTheEnd, {}))
        if (context)
            QMetaObject::invokeMethod(context.data(), std::move(then), how);
}

ProductCatalogue::Reading ProductCatalogue::startReading() const
{
    Reading reading;
    reading.mark = _database.store().productosMark();
    reading.storeOpening = _database.storeOpenings();
    reading.productos = std::make_unique<ProductSnapshot::Builder>(_productos);
    reading.productos->reserve(size_t(std::max<int64_t>(_database.store().productos().count(), 0)));
    return reading;
}

bool ProductCatalogue::readSlice(Reading &reading, int slice)
{
    // Each row goes straight into the snapshot: no record of it is made.
    int read = 0;
    _database.store()
        .productos()
        .query()
        .localIdAbove(reading.lastLocalId)
        .limit(slice)
        .forEachRow([&](const ProductoRow &row) {
            reading.productos->add(row);
            reading.lastLocalId = *row.record.localId;
            ++read;
        });
    return read == slice;
}

void ProductCatalogue::finish(Reading &reading, int slice)
{
    if (slice > 0)
        while (readSlice(reading, slice)) {
        }
    _storeOpening = reading.storeOpening;
    publish(reading.productos->finish(), reading.mark);
}

void ProductCatalogue::readWhole()
{
    Reading reading = startReading();
    finish(reading, kSlice);
    ++_wholeReads;
}

void ProductCatalogue::readChanges(const std::vector<int64_t> &localIds, const ProductosMark &mark)
{
    const auto productos = _database.store().productos();
    std::vector<int64_t> changed = localIds;
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    // The unchanged products are taken over as they are, between the changed ones read again.
    const ProductSnapshot &last = *_productos;
    ProductSnapshot::Builder next(_productos);
    next.reserve(last.size() + changed.size());
    size_t taken = 0;
    for (const int64_t localId : changed) {
        const size_t at = std::max(taken, last.lowerBound(localId));
        next.addFrom(taken, at);
        taken = at < last.size() && last.localId(at) == localId ? at + 1 : at; // the old one is left out
        std::optional<Producto> stored = productos.get(localId);
        ++_singleReads;
        if (stored)
            next.add(*stored);
    }
    next.addFrom(taken, last.size());
    publish(next.finish(), mark);
}

void ProductCatalogue::publish(Productos productos, const ProductosMark &mark)
{
    _productos = std::move(productos);
    *_mark = mark;
}
