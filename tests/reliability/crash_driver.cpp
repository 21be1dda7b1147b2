// The crash-safety driver (scripts/crash-test runs it): processes sales on a store of a real
// shop's size until it is killed, and checks a store after a kill.
//
//   crash_driver prepare DIR PRODUCTS SALES   a tenant store in the application folder DIR with
//                                             PRODUCTS products and SALES sales already made
//   crash_driver run DIR SEED                 processes sales, one transaction each, until killed;
//                                             prints "ready" once the store is open
//   crash_driver check DIR                    opens the store and checks it; prints what it found
//                                             and exits 0 (sound), 2 (corrupt) or 3 (mismatches)
//
// Every product starts with kStartStock units, and every sale lists its lines in `itemsJson` with
// `totalDolar` their sum, so the check can tell a sale stored whole from a torn one and recount
// every product's stock from the sales that are stored.

#include "core/app_paths.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "services/database_service.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTextStream>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <exception>

namespace {
constexpr int64_t kStartStock = 1000000;
constexpr int kMaxLines = 5;
const QString kTenant = QStringLiteral("crash_test");

void openStore(const QString &dir)
{
    AppPaths::setAppDataDirForTests(dir);
    // A fixed fingerprint, so opening the store starts no hardware tool.
    if (!PreferenceStore::instance().getString(QStringLiteral("hw_fingerprint")))
        PreferenceStore::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("crash-test"));
    runTask(DatabaseService::instance().init(kTenant));
}

QString productId(int i) { return QStringLiteral("prod-%1").arg(i); }
QString barcode(int i) { return QStringLiteral("75900%1").arg(i, 7, 10, QLatin1Char('0')); }
double price(int i) { return 0.25 * (1 + i % 40); }

// A sale of 1..kMaxLines lines of random products, 1..3 units each; `sold` gets its quantities.
Venta makeSale(QRandomGenerator &random, int products, const QString &id, DateTime when,
               DatabaseService::Cantidades &sold)
{
    QJsonArray lines;
    double total = 0;
    sold.clear();
    const int count = 1 + int(random.bounded(kMaxLines));
    for (int l = 0; l < count; ++l) {
        const int p = int(random.bounded(products));
        const int units = 1 + int(random.bounded(3));
        lines.append(QJsonObject{{"nombre", QStringLiteral("Producto %1").arg(p)},
                                 {"codigoBarras", barcode(p)},
                                 {"precioDolar", price(p)},
                                 {"cantidad", units},
                                 {"exentoIva", false}});
        total += price(p) * units;
        sold.emplace_back(productId(p), units);
    }
    return Venta{.id = id,
                 .totalDolar = total,
                 .fechaVenta = when,
                 .pagoEfectivoDolar = total,
                 .pagoMobileBs = 0,
                 .vueltoBs = 0,
                 .tasaBcvUsada = 36.5,
                 .itemsJson = QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact))};
}

int prepare(const QString &dir, int products, int sales)
{
    openStore(dir);
    QRandomGenerator random(1);
    std::vector<Producto> catalogue;
    catalogue.reserve(products);
    for (int i = 0; i < products; ++i)
        catalogue.push_back(Producto{.id = productId(i),
                                     .codigoBarras = barcode(i),
                                     .nombre = QStringLiteral("Producto %1").arg(i),
                                     .precioDolar = price(i),
                                     .precioCompra = price(i) / 2,
                                     .stockLocal = kStartStock});
    // The sales a shop has made already, and the stock they took.
    const DateTime start = DateTime::local(2024, 1, 1, 8);
    DatabaseService::Cantidades sold;
    std::vector<Venta> batch;
    std::vector<std::vector<Venta>> batches;
    for (int s = 0; s < sales; ++s) {
        batch.push_back(makeSale(random, products, QStringLiteral("old-%1").arg(s), start.addSeconds(int64_t(s) * 97),
                                 sold));
        for (const auto &[id, units] : sold)
            catalogue[id.mid(5).toInt()].stockLocal -= units;
        if (batch.size() == 5000 || s + 1 == sales)
            batches.push_back(std::exchange(batch, {}));
    }
    ObjectStore &store = DatabaseService::instance().store();
    store.productos().putAll(catalogue);
    for (auto &b : batches)
        runTask(DatabaseService::instance().saveVentas(b));
    std::printf("prepared: %d products, %d sales\n", products, sales);
    return 0;
}

int run(const QString &dir, quint32 seed)
{
    openStore(dir);
    const int products = int(DatabaseService::instance().store().productos().count());
    std::printf("ready\n");
    std::fflush(stdout);
    QRandomGenerator random(seed);
    DatabaseService::Cantidades sold;
    for (int64_t n = 0;; ++n) {
        Venta venta = makeSale(random, products, QStringLiteral("run-%1-%2").arg(seed).arg(n), DateTime::now(), sold);
        runTask(DatabaseService::instance().processVenta(venta, sold, std::nullopt));
    }
}

// PRAGMA integrity_check on a connection of its own: "ok", or what SQLite found.
QString integrity(const QString &file)
{
    sqlite3 *db = nullptr;
    QString result;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        result = QStringLiteral("cannot open: ") + QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                result += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        } else {
            result = QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

int check(const QString &dir)
{
    try {
        openStore(dir);
    } catch (...) {
        std::printf("corrupt: the store does not open: %s\n", qPrintable(errorText(std::current_exception())));
        return 2;
    }
    const QString verdict = integrity(DatabaseService::instance().store().filePath());
    if (verdict != u"ok") {
        std::printf("corrupt: integrity_check: %s\n", qPrintable(verdict.left(500)));
        return 2;
    }
    const std::vector<Producto> productos = QCoro::waitFor(DatabaseService::instance().getAllProductos());
    const std::vector<Venta> ventas = QCoro::waitFor(DatabaseService::instance().getAllVentas());
    QHash<QString, int64_t> taken;
    int mismatches = 0;
    auto mismatch = [&](const QString &what) {
        if (++mismatches <= 20)
            std::printf("mismatch: %s\n", qPrintable(what));
    };
    for (const Venta &v : ventas) {
        const QJsonDocument doc = QJsonDocument::fromJson(v.itemsJson.value_or(QString()).toUtf8());
        double total = 0;
        const QJsonArray lines = doc.array();
        if (lines.isEmpty() || lines.size() > kMaxLines)
            mismatch(QStringLiteral("sale %1 has %2 lines").arg(v.id).arg(lines.size()));
        for (const QJsonValue &line : lines) {
            const QJsonObject o = line.toObject();
            const int units = o.value("cantidad").toInt();
            total += o.value("precioDolar").toDouble() * units;
            taken[o.value("codigoBarras").toString()] += units;
        }
        if (std::abs(total - v.totalDolar) > 1e-9 || v.pagoEfectivoDolar != v.totalDolar || v.tasaBcvUsada != 36.5)
            mismatch(QStringLiteral("sale %1 is not whole").arg(v.id));
    }
    for (const Producto &p : productos) {
        const int64_t expected = kStartStock - taken.value(p.codigoBarras);
        if (p.stockLocal != expected)
            mismatch(QStringLiteral("%1: stock %2, sales leave %3").arg(p.codigoBarras).arg(p.stockLocal).arg(expected));
    }
    std::printf("checked: %zu products, %zu sales, %d mismatches\n", productos.size(), ventas.size(), mismatches);
    return mismatches ? 3 : 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velnor"));
    QCoreApplication::setApplicationName(QStringLiteral("VelnorPOS"));
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    try {
        if (command == u"prepare" && args.size() == 5)
            return prepare(args[2], args[3].toInt(), args[4].toInt());
        if (command == u"run" && args.size() == 4)
            return run(args[2], args[3].toUInt());
        if (command == u"check" && args.size() == 3)
            return check(args[2]);
    } catch (...) {
        std::printf("error: %s\n", qPrintable(errorText(std::current_exception())));
        return 1;
    }
    std::fprintf(stderr, "usage: crash_driver prepare DIR PRODUCTS SALES | run DIR SEED | check DIR\n");
    return 64;
}
