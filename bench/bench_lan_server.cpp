// Requests per second of the LAN server for the two catalogue routes, with 5,000 products in a
// real tenant store (SQLite in a temporary folder) behind the database service:
//   GET /api/productos?codigo=<barcode>   (one product by barcode)
//   GET /api/productos/all                 (the whole catalogue, one reply of about 1.8 MB)
// The client is a keep-alive QTcpSocket to 127.0.0.1 in the same thread and event loop as the
// server, so each figure is the full round trip: parsing, the key check, the lookup, the JSON
// and the loopback transfer.
// Floor: the same listener and route, key-checked, answering a byte array built before timing
// (the same reply bytes and headers) without reading the store. Each ratio is the route's
// throughput over the floor's, the median of 10 alternating rounds in this run. Also timed: the
// first catalogue request after a product write, which renders the catalogue again.
#include "bench_store.h"

#include "core/app_paths.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "services/database_service.h"
#include "services/local_server_service.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {
// While set, the catalogue route answers these bytes instead of reading the store: the floor.
bool g_floor = false;
QByteArray g_floorBytes;
constexpr int kProducts = 5000;
const QByteArray kKey = "bench-key";

std::vector<Producto> &catalogue()
{
    static std::vector<Producto> products;
    return products;
}

// One request on a keep-alive connection; returns the reply body size (and the body, when
// asked), or -1.
qint64 roundTrip(QTcpSocket &socket, const QByteArray &request, QByteArray *body = nullptr)
{
    socket.write(request);
    QByteArray data;
    qint64 headerEnd = -1;
    qint64 length = -1;
    while (true) {
        if (!socket.waitForReadyRead(0))
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        data += socket.readAll();
        if (headerEnd < 0) {
            headerEnd = data.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                const qsizetype at = data.indexOf("Content-Length: ");
                length = data.mid(at + 16, data.indexOf("\r\n", at) - at - 16).toLongLong();
            }
        }
        if (headerEnd >= 0 && data.size() >= headerEnd + 4 + length) {
            if (body)
                *body = data.mid(headerEnd + 4);
            return data.size() - headerEnd - 4;
        }
        if (socket.state() != QAbstractSocket::ConnectedState)
            return -1;
    }
}

struct Client {
    QTcpSocket socket;
    Client()
    {
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), LocalServerService::instance().port());
        while (socket.state() != QAbstractSocket::ConnectedState)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
};

void BM_ProductoByCodigo(benchmark::State &state)
{
    Client client;
    int i = 0;
    for (auto _ : state) {
        const QByteArray codigo = catalogue()[std::size_t((i++ * 7919) % kProducts)].codigoBarras.toUtf8();
        const qint64 n =
            roundTrip(client.socket, "GET /api/productos?codigo=" + codigo +
                                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-LAN-Key: " + kKey + "\r\n\r\n");
        if (n <= 0)
            state.SkipWithError("no reply");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProductoByCodigo)->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_AllProductos(benchmark::State &state)
{
    Client client;
    qint64 bytes = 0;
    for (auto _ : state) {
        const qint64 n = roundTrip(
            client.socket, "GET /api/productos/all HTTP/1.1\r\nHost: 127.0.0.1\r\nX-LAN-Key: " + kKey + "\r\n\r\n");
        if (n <= 0)
            state.SkipWithError("no reply");
        bytes += n;
    }
    state.counters["reply_bytes"] = double(bytes) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_AllProductos)->Iterations(40)->Unit(benchmark::kMillisecond);

const QByteArray kAllRequest = "GET /api/productos/all HTTP/1.1\r\nHost: 127.0.0.1\r\nX-LAN-Key: " + kKey + "\r\n\r\n";

void BM_RatiosAgainstTheFloor(benchmark::State &state)
{
    Client client;
    for (auto _ : state) {
        // By barcode: the floor answers one product's bytes.
        g_floorBytes = catalogue()[17].toJson().toJson();
        int i = 0;
        auto lookups = [&] {
            for (int n = 0; n < 300; ++n) {
                const QByteArray codigo = catalogue()[std::size_t((i++ * 7919) % kProducts)].codigoBarras.toUtf8();
                roundTrip(client.socket, "GET /api/productos?codigo=" + codigo +
                                             " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-LAN-Key: " + kKey + "\r\n\r\n");
            }
        };
        auto floorRequests = [&](int n) {
            return [&client, n] {
                g_floor = true;
                for (int k = 0; k < n; ++k)
                    roundTrip(client.socket, kAllRequest);
                g_floor = false;
            };
        };
        double opUs = 0, floorUs = 0;
        double ratio = BenchStore::medianRatio(10, lookups, floorRequests(300), &opUs, &floorUs);
        state.counters["by_barcode_of_floor"] = 1 / ratio;
        std::printf("by barcode: %.1f us a request, floor %.1f us, throughput %.2f of the floor\n", opUs / 300,
                    floorUs / 300, 1 / ratio);

        // The whole catalogue: the floor answers the bytes of one of the route's replies.
        roundTrip(client.socket, kAllRequest, &g_floorBytes);
        auto wholeCatalogue = [&] {
            for (int k = 0; k < 10; ++k)
                roundTrip(client.socket, kAllRequest);
        };
        ratio = BenchStore::medianRatio(10, wholeCatalogue, floorRequests(10), &opUs, &floorUs);
        state.counters["catalogue_of_floor"] = 1 / ratio;
        std::printf("whole catalogue: %.2f ms a request, floor %.2f ms, throughput %.2f of the floor\n",
                    opUs / 10000, floorUs / 10000, 1 / ratio);

        // The first request after a product write renders the catalogue again.
        std::vector<double> firsts;
        Producto changed = catalogue()[3];
        for (int k = 0; k < 10; ++k) {
            changed.precioDolar += 0.01;
            QCoro::waitFor(DatabaseService::instance().saveProducto(changed));
            const auto start = std::chrono::steady_clock::now();
            roundTrip(client.socket, kAllRequest);
            firsts.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(firsts.begin(), firsts.end());
        state.counters["first_after_write_ms"] = (firsts[4] + firsts[5]) / 2;
        std::printf("whole catalogue, first request after a product write: %.2f ms (median of 10)\n",
                    (firsts[4] + firsts[5]) / 2);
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
    b.allProductos = [] { return DatabaseService::instance().getAllProductos(); };
    b.allProductosRendered = [](DatabaseService::ProductosRenderer render) -> QCoro::Task<QByteArray> {
        if (g_floor) {
            QByteArray floor = g_floorBytes; // co_return of a global would move it out
            co_return floor;
        }
        auto rendering = DatabaseService::instance().getAllProductosRendered(std::move(render));
        co_return co_await std::move(rendering);
    };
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
