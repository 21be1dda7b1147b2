// Requests per second of the LAN server for the two catalogue routes, with 5,000 products in a
// real tenant store (SQLite in a temporary folder) behind the database service:
//   GET /api/productos?codigo=<barcode>   (one product by barcode)
//   GET /api/productos/all                 (the whole catalogue, one reply of about 1.8 MB)
// The client is a keep-alive non-blocking socket to 127.0.0.1 in the same thread as the server,
// which runs the event loop while the client waits; each figure is the full round trip: parsing,
// the key check, the lookup, the JSON and the loopback transfer.
// Floor: a bare QTcpServer on 127.0.0.1 that finds each request's end and answers it with the
// bytes the LAN server sent for the same request, captured before timing (for a barcode, its
// product's reply, found in a hash). Rows: by barcode; the whole catalogue unchanged; and the
// whole catalogue with one product write (DatabaseService::saveProducto, a price change) before
// each request, the write made on both sides and left out of the times (it is the store's
// durable commit, not the server's work). Each ratio is the route's throughput over the floor's,
// the median of 10 alternating rounds in this run.
#include "bench_store.h"

#include "core/app_paths.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "services/database_service.h"
#include "services/local_server_service.h"

#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QCoroTask>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
constexpr int kProducts = 5000;
const QByteArray kKey = "bench-key";

std::vector<Producto> &catalogue()
{
    static std::vector<Producto> products;
    return products;
}

QByteArray barcodeRequest(int i)
{
    return "GET /api/productos?codigo=" + catalogue()[std::size_t((i * 7919) % kProducts)].codigoBarras.toUtf8() +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-LAN-Key: " + kKey + "\r\n\r\n";
}
const QByteArray kAllRequest = "GET /api/productos/all HTTP/1.1\r\nHost: 127.0.0.1\r\nX-LAN-Key: " + kKey + "\r\n\r\n";

// A keep-alive connection read straight from its descriptor into one buffer, so the client
// costs as little as it can beside either server.
class Client {
public:
    explicit Client(quint16 port) : _buffer(8 << 20, Qt::Uninitialized)
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The kernel completes a loopback connect to a listening socket by itself.
        if (::connect(_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            std::perror("connect");
        const int one = 1;
        ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
    }
    ~Client() { ::close(_fd); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // One request; returns the reply body size (and the whole reply, when asked), or -1.
    qint64 roundTrip(const QByteArray &request, QByteArray *whole = nullptr)
    {
        if (::send(_fd, request.constData(), size_t(request.size()), 0) != request.size())
            return -1;
        char *data = _buffer.data();
        qsizetype got = 0;
        qsizetype bodyStart = -1;
        qsizetype length = -1;
        while (true) {
            const ssize_t n = ::recv(_fd, data + got, size_t(_buffer.size() - got), 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return -1;
            if (n < 0) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                continue;
            }
            got += n;
            if (bodyStart < 0) {
                const QByteArrayView seen(data, got);
                const qsizetype end = seen.indexOf("\r\n\r\n");
                if (end < 0)
                    continue;
                bodyStart = end + 4;
                const qsizetype at = seen.indexOf("Content-Length: ") + 16;
                length = QByteArray(data + at, seen.indexOf("\r\n", at) - at).toLongLong();
            }
            if (got >= bodyStart + length) {
                if (whole)
                    *whole = QByteArray(data, got);
                return length;
            }
        }
    }

private:
    int _fd = -1;
    QByteArray _buffer;
};

// The floor: answers each request with the bytes kept for its target.
class BareServer {
public:
    QHash<QByteArray, QByteArray> replies; // by the request line's target

    BareServer()
    {
        _server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                auto *pending = new QByteArray;
                QObject::connect(socket, &QObject::destroyed, [pending] { delete pending; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
                    *pending += socket->readAll();
                    qsizetype end;
                    while ((end = pending->indexOf("\r\n\r\n")) >= 0) {
                        const qsizetype space = pending->indexOf(' ');
                        const QByteArray target = pending->mid(space + 1, pending->indexOf(' ', space + 1) - space - 1);
                        socket->write(replies.value(target));
                        pending->remove(0, end + 4);
                    }
                });
            }
        });
    }
    quint16 port() const { return _server.serverPort(); }

private:
    QTcpServer _server;
};

BareServer &bare()
{
    static BareServer server;
    return server;
}

QByteArray targetOf(const QByteArray &request)
{
    const qsizetype space = request.indexOf(' ');
    return request.mid(space + 1, request.indexOf(' ', space + 1) - space - 1);
}

void BM_ProductoByCodigo(benchmark::State &state)
{
    Client client(LocalServerService::instance().port());
    int i = 0;
    for (auto _ : state) {
        if (client.roundTrip(barcodeRequest(i++)) <= 0)
            state.SkipWithError("no reply");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProductoByCodigo)->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_AllProductos(benchmark::State &state)
{
    Client client(LocalServerService::instance().port());
    qint64 bytes = 0;
    for (auto _ : state) {
        const qint64 n = client.roundTrip(kAllRequest);
        if (n <= 0)
            state.SkipWithError("no reply");
        bytes += n;
    }
    state.counters["reply_bytes"] = double(bytes) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_AllProductos)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_RatiosAgainstTheFloor(benchmark::State &state)
{
    Client lan(LocalServerService::instance().port());
    Client floor(bare().port());
    // The floor's replies: the LAN server's own bytes for each request.
    for (int i = 0; i < kProducts; ++i) {
        const QByteArray request = barcodeRequest(i);
        lan.roundTrip(request, &bare().replies[targetOf(request)]);
    }
    lan.roundTrip(kAllRequest, &bare().replies[targetOf(kAllRequest)]);
    Producto changed = catalogue()[3];
    auto write = [&] {
        changed.precioDolar = changed.precioDolar < 5 ? changed.precioDolar + 0.01 : 1.25;
        QCoro::waitFor(DatabaseService::instance().saveProducto(changed));
    };

    for (auto _ : state) {
        int i = 0;
        auto lookups = [&](Client &client) {
            return [&] {
                for (int n = 0; n < 300; ++n)
                    client.roundTrip(barcodeRequest(i++));
            };
        };
        double opUs = 0, floorUs = 0;
        double ratio = BenchStore::medianRatio(10, lookups(lan), lookups(floor), &opUs, &floorUs);
        state.counters["by_barcode_of_floor"] = 1 / ratio;
        std::printf("by barcode: %.1f us a request, floor %.1f us, throughput %.2f of the floor\n", opUs / 300,
                    floorUs / 300, 1 / ratio);

        auto wholeCatalogue = [&](Client &client) {
            return [&client] {
                for (int k = 0; k < 10; ++k)
                    client.roundTrip(kAllRequest);
            };
        };
        ratio = BenchStore::medianRatio(10, wholeCatalogue(lan), wholeCatalogue(floor), &opUs, &floorUs);
        state.counters["catalogue_of_floor"] = 1 / ratio;
        std::printf("whole catalogue: %.2f ms a request, floor %.2f ms, throughput %.2f of the floor\n", opUs / 10000,
                    floorUs / 10000, 1 / ratio);

        // The write itself (a durable commit) is the store's work, not the server's: it is made
        // before each request on both sides and left out of the times.
        std::vector<double> ratios, ops, floors;
        for (int round = 0; round < 10; ++round) {
            double sides[2] = {0, 0};
            for (int side = 0; side < 2; ++side) {
                const bool onLan = (side == 0) == (round % 2 == 0);
                for (int k = 0; k < 10; ++k) {
                    write();
                    sides[onLan ? 0 : 1] += BenchStore::timeUs([&] { (onLan ? lan : floor).roundTrip(kAllRequest); });
                }
            }
            ops.push_back(sides[0]);
            floors.push_back(sides[1]);
            ratios.push_back(sides[0] / sides[1]);
        }
        ratio = BenchStore::median(ratios);
        state.counters["catalogue_after_write_of_floor"] = 1 / ratio;
        std::printf("whole catalogue, a product write before each request: %.2f ms a request, floor %.2f ms, "
                    "throughput %.2f of the floor\n",
                    BenchStore::median(ops) / 10000, BenchStore::median(floors) / 10000, 1 / ratio);
    }
}
BENCHMARK(BM_RatiosAgainstTheFloor)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setAppDataDirForTests(dir.path());
    PreferenceStore::reloadForTests();
    PreferenceStore::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("bench-machine"));
    DatabaseService &db = DatabaseService::instance();
    QCoro::waitFor(db.init(QStringLiteral("bench")));
    std::vector<Producto> products;
    for (int i = 0; i < kProducts; ++i)
        products.push_back(Producto{.id = QStringLiteral("id-%1").arg(i),
                                    .codigoBarras = QStringLiteral("759%1").arg(i, 10, 10, QChar('0')),
                                    .nombre = QStringLiteral("Producto de prueba número %1").arg(i),
                                    .precioDolar = 1.25 + i % 10,
                                    .precioCompra = 0.8 + i % 7,
                                    .stockLocal = i % 50});
    db.store().productos().putAll(products);
    catalogue() = products;

    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::AnyIPv4), 0);
    const int port = probe.serverPort();
    probe.close();

    // The real data calls; the port and key come from here rather than the LAN settings.
    LocalServerService::Backend b;
    b.port = [port]() -> QCoro::Task<int> { co_return port; };
    b.key = []() -> QCoro::Task<QString> { co_return QString::fromUtf8(kKey); };
    b.productoByCodigo = [](QString codigo) {
        return DatabaseService::instance().getProductoByCodigoBarras(std::move(codigo));
    };
    b.productoJsonByCodigo = [](QString codigo) {
        return DatabaseService::instance().getProductoJsonByCodigoBarras(std::move(codigo));
    };
    b.allProductos = [] { return DatabaseService::instance().getAllProductos(); };
    b.allProductosJson = [] { return DatabaseService::instance().getAllProductosJson(); };
    b.saveVenta = [](Venta) -> QCoro::Task<void> { co_return; };
    b.salesUpdated = [] {};
    LocalServerService::instance().setBackendForTests(b);
    LocalServerService::instance().start(); // completes without waiting: the backend is ready
    if (!LocalServerService::instance().isRunning())
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    LocalServerService::instance().stop();
    return 0;
}
