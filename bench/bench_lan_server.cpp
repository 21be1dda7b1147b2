// Requests per second of the LAN server for the two catalogue routes, with 5,000 products in a
// real tenant store (SQLite in a temporary folder) behind the database service:
//   GET /api/productos?codigo=<barcode>   (one product by barcode)
//   GET /api/productos/all                 (the whole catalogue, one reply of about 1.8 MB)
// The client is a keep-alive QTcpSocket to 127.0.0.1 in the same thread and event loop as the
// server, so each figure is the full round trip: parsing, the key check, the lookup, the JSON
// and the loopback transfer. Each benchmark runs a fixed number of requests.
// Floor to look for: a till's device looks a product up a few times a second at most, and
// downloads the catalogue when it starts; hundreds of lookups per second leave ample room.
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

namespace {
constexpr int kProducts = 5000;
const QByteArray kKey = "bench-key";

std::vector<Producto> &catalogue()
{
    static std::vector<Producto> products;
    return products;
}

// One request on a keep-alive connection; returns the reply body size, or -1.
qint64 roundTrip(QTcpSocket &socket, const QByteArray &request)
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
        if (headerEnd >= 0 && data.size() >= headerEnd + 4 + length)
            return data.size() - headerEnd - 4;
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
