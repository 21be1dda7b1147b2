#pragma once

#include "models/producto.h"
#include "services/product_snapshot.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class DatabaseService;
struct ProductosMark;

// The products of the open store in memory, once for the whole application: the sales page and
// the inventory read them from here instead of each reading the store.
//
// What it hands out is a snapshot that never changes: while the store's products stay as they
// were, every call hands out the same one; after a write it hands out a new one, made from the
// last by reading again only the products written since (all of them after another connection's
// commit, a tenant switch or a write whose rows are not known). Whoever holds an older snapshot
// keeps it whole until it lets it go. The products are kept compact (see ProductSnapshot).
class ProductCatalogue final {
public:
    using Productos = std::shared_ptr<const ProductSnapshot>;

    // The catalogue over the process-wide database service.
    static ProductCatalogue &instance();
    explicit ProductCatalogue(DatabaseService &database);
    ~ProductCatalogue();
    ProductCatalogue(const ProductCatalogue &) = delete;
    ProductCatalogue &operator=(const ProductCatalogue &) = delete;

    // The products as the store holds them now, in ascending store id. Throws the store's errors
    // (StateError before the store is open); the catalogue then stays as it was.
    Productos current();

    // Reads the products ahead, a slice of `slice` products at each turn of the event loop from
    // the next one on, so that the user's input is served in between; current() meanwhile
    // finishes the read at once. Does nothing while a read ahead runs or the products are in
    // memory. A failing slice ends the read ahead (logged); current() then reads again.
    void readInBackground(int slice = 2000);
    bool isReadingInBackground() const { return _ahead != nullptr; }
    // Calls `then` once the read ahead under way has ended: as it ends, when it ends on its own
    // (with the products, failed, or given up for another store); at the next turn of the event
    // loop when current() finished it (not inside current()'s caller) or when none runs. Nothing
    // is called once `context` is gone.
    void whenReadAheadEnds(QObject *context, std::function<void()> then);
    // Whether the open store's products are in memory: current() then reads at most what changed.
    bool holdsProducts() const;

    // How the products were read so far: whole reads, and products read again one by one.
    int wholeReads() const { return _wholeReads; }
    int64_t singleReads() const { return _singleReads; }

private:
    struct Reading;
    struct Ahead;

    void readAheadStep();
    Reading startReading() const;
    // Reads the next slice of at most `slice` products; false once the read has reached the end.
    bool readSlice(Reading &reading, int slice);
    // Reads the rest, `slice` products at a time (none left when 0), and makes it the products.
    void finish(Reading &reading, int slice);
    void readWhole();
    void readChanges(const std::vector<int64_t> &localIds, const ProductosMark &mark);
    void publish(Productos productos, const ProductosMark &mark);
    // The read ahead is over: whoever waits for its end hears of it, at once or at the next turn.
    void endReadAhead(Qt::ConnectionType how);

    DatabaseService &_database;
    Productos _productos;
    std::unique_ptr<ProductosMark> _mark; // where _productos stood; never null
    uint64_t _storeOpening = 0;           // DatabaseService::storeOpenings() when _productos was read
    std::unique_ptr<Ahead> _ahead;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> _waitingForTheEnd;
    int _wholeReads = 0;
    int64_t _singleReads = 0;
};
