#include "services/product_catalogue.h"

#include "core/errors.h"
#include "core/log.h"
#include "services/database_service.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {
// Past this share of the catalogue, a whole read costs less than reading each product again.
constexpr size_t kWholeReadShare = 8;
constexpr size_t kAlwaysSingly = 256;
} // namespace

// A read ahead under way: what it has read so far, from where the products stood when it began.
struct ProductCatalogue::Ahead {
    std::vector<Producto> productos;
    ProductosMark mark;
    uint64_t storeOpening = 0;
    int64_t lastLocalId = 0;
    int slice = 0;
    QObject timers; // its pending slice goes with it
};

ProductCatalogue &ProductCatalogue::instance()
{
    static ProductCatalogue catalogue(DatabaseService::instance());
    return catalogue;
}

ProductCatalogue::ProductCatalogue(DatabaseService &database) : _database(database) {}

ProductCatalogue::~ProductCatalogue() = default;

ProductCatalogue::Productos ProductCatalogue::current()
{
    ObjectStore &store = _database.store();
    if (_ahead) {
        std::unique_ptr<Ahead> ahead = std::move(_ahead);
        if (ahead->storeOpening == _database.storeOpenings()) {
            while (readSlice(*ahead, 4000)) {
            }
            _storeOpening = ahead->storeOpening;
            publish(std::move(ahead->productos), ahead->mark);
        }
    }
    if (!_productos || _storeOpening != _database.storeOpenings()) {
        readWhole();
        return _productos;
    }
    const ProductosChanges changes = store.productosChangedSince(_mark);
    if (changes.everything ||
        changes.localIds.size() > std::max(kAlwaysSingly, _productos->size() / kWholeReadShare))
        readWhole();
    else if (!changes.localIds.empty())
        readChanges(changes.localIds, changes.mark);
    else
        _mark = changes.mark;
    return _productos;
}

void ProductCatalogue::readInBackground(int slice)
{
    if (_ahead || !_database.isInitialized())
        return;
    if (_productos && _storeOpening == _database.storeOpenings())
        return;
    auto ahead = std::make_unique<Ahead>();
    ahead->mark = _database.store().productosMark();
    ahead->storeOpening = _database.storeOpenings();
    ahead->slice = std::max(1, slice);
    _ahead = std::move(ahead);
    QTimer::singleShot(0, &_ahead->timers, [this] { readAheadStep(); });
}

void ProductCatalogue::readAheadStep()
{
    // Runs only while its read ahead is the one under way: the timer goes with it.
    try {
        if (_ahead->storeOpening != _database.storeOpenings()) {
            _ahead.reset();
            return;
        }
        if (readSlice(*_ahead, _ahead->slice)) {
            QTimer::singleShot(0, &_ahead->timers, [this] { readAheadStep(); });
            return;
        }
        std::unique_ptr<Ahead> done = std::move(_ahead);
        _storeOpening = done->storeOpening;
        publish(std::move(done->productos), done->mark);
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("Error al leer los productos por adelantado: ") + errorText(e));
        _ahead.reset();
    }
}

bool ProductCatalogue::readSlice(Ahead &ahead, int slice)
{
    std::vector<Producto> read =
        _database.store().productos().query().localIdAbove(ahead.lastLocalId).limit(slice).findAll();
    if (ahead.productos.empty())
        ahead.productos.reserve(size_t(std::max<int64_t>(_database.store().productos().count(), 0)));
    for (Producto &p : read) {
        intern(p);
        ahead.productos.push_back(std::move(p));
    }
    if (!read.empty())
        ahead.lastLocalId = *ahead.productos.back().localId;
    return int(read.size()) == slice;
}

void ProductCatalogue::readWhole()
{
    Ahead ahead;
    ahead.mark = _database.store().productosMark();
    ahead.storeOpening = _database.storeOpenings();
    while (readSlice(ahead, 4000)) {
    }
    ++_wholeReads;
    _storeOpening = ahead.storeOpening;
    publish(std::move(ahead.productos), ahead.mark);
}

void ProductCatalogue::readChanges(const std::vector<int64_t> &localIds, const ProductosMark &mark)
{
    const auto productos = _database.store().productos();
    std::vector<Producto> next = *_productos;
    for (const int64_t localId : localIds) {
        std::optional<Producto> stored = productos.get(localId);
        ++_singleReads;
        const auto at = std::lower_bound(next.begin(), next.end(), localId,
                                         [](const Producto &p, int64_t id) { return *p.localId < id; });
        const bool held = at != next.end() && *at->localId == localId;
        if (!stored) {
            if (held)
                next.erase(at);
            continue;
        }
        intern(*stored);
        if (held)
            *at = std::move(*stored);
        else
            next.insert(at, std::move(*stored));
    }
    publish(std::move(next), mark);
}

void ProductCatalogue::publish(std::vector<Producto> productos, const ProductosMark &mark)
{
    productos.shrink_to_fit();
    _productos = std::make_shared<const std::vector<Producto>>(std::move(productos));
    _mark = mark;
}

void ProductCatalogue::intern(Producto &producto)
{
    intern(producto.categoria);
    intern(producto.divisaCosto);
    intern(producto.ingresoCostoTipo);
}

void ProductCatalogue::intern(QString &text)
{
    if (const auto kept = _texts.constFind(text); kept != _texts.cend())
        text = *kept;
    else if (_texts.size() < 4096) // a few texts repeat; the pool never grows with the catalogue
        _texts.insert(text);
}
