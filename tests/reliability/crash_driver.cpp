// The crash-safety driver (scripts/crash-test runs it): works a till on a store of a real shop's
// size until it is killed, and checks a store after a kill against what the till reported.
//
//   crash_driver prepare DIR PRODUCTS SALES   a tenant store in the application folder DIR with
//                                             PRODUCTS products and SALES numbered sales made
//   crash_driver run DIR SEED [BALLAST]       works until killed, through the calls the pages
//                                             make: sales paid now and on credit in
//                                             instalments, new clients, credit payments over
//                                             several sales, a cash closing, and the invoice
//                                             counter before every sale. Prints "ready" once
//                                             the store is open, then one line per step that
//                                             has returned (the journal below). With BALLAST, a
//                                             file on the same disk that it fills and frees
//                                             again and again, so that steps meet a full disk.
//   crash_driver damage DIR SEED              does to the invoice counter's file what a power cut
//                                             does to a block being written: zeroes one slot's
//                                             4 KiB block, or one 512-byte sector of it, or of
//                                             both; prints what it did, what the counter then
//                                             reads and the number it gives out
//   crash_driver check DIR JOURNAL [damaged]  opens the store and checks it against the journal
//                                             of every run so far; prints what it found and
//                                             exits 0 (sound), 2 (corrupt) or 3 (lost records
//                                             or mismatches). With "damaged", the counter may
//                                             have lost a slot and go back, but never to a
//                                             number a stored sale carries
//
// The journal, one line per step, printed and flushed only after the step's call returned:
//   ready C                      the store is open; C is the next invoice number
//   taken N                      the invoice counter gave N (and holds N + 1)
//   sale ID N K CLIENT           the sale ID with invoice N is committed in K records (its
//                                instalments), with the new client CLIENT ("-" for none)
//   failed N                     the sale that took N was not stored (a full disk)
//   refused                      the invoice counter could not be written: no number taken
//   refused rate                 the rate could not be stored (a full disk), which rewrites the
//                                whole preference file: the file stays as it was
//   abono ID=PAID[+] ...         a credit payment is committed: sale ID has PAID dollars paid
//                                ("+" when settled)
//   cierre MICROS                a cash closing dated MICROS is committed
//   failed abono|cierre          that step was not stored
//
// Every product starts with kStartStock units; the stock a sale takes is in its first record's
// sale lines (the other instalments repeat them), so the check recounts every product's stock
// from the stored sales.

#include "core/app_paths.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "models/sale_line.h"
#include "platform/counter_file.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "screens/credit/client_debt_profile.h"
#include "screens/reports/report_figures.h"
#include "screens/sales/sale_records.h"
#include "screens/sales/sales_cart.h"
#include "services/database_service.h"
#include "services/preference_keys.h"
#include "services/shop_settings.h"
#include "support/run_task.h"
#include "utils/identifiers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>

namespace {
constexpr int64_t kStartStock = 1000000;
constexpr int kMaxLines = 5;
constexpr double kTasa = 36.5;
constexpr int kDebtors = 12;
const QString kTenant = QStringLiteral("crash_test");

// One journal line, on stdout at once: a kill may come right after.
void say(const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void openStore(const QString &dir)
{
    AppPaths::setAppDataDirForTests(dir);
    // A fixed fingerprint, so opening the store starts no hardware tool.
    if (!PreferenceStore::instance().getString(QStringLiteral("hw_fingerprint")))
        PreferenceStore::instance().setString(QStringLiteral("hw_fingerprint"), QStringLiteral("crash-test"));
    runTask(DatabaseService::instance().init(kTenant));
}

DatabaseService &db() { return DatabaseService::instance(); }

QString productId(int i) { return QStringLiteral("prod-%1").arg(i); }
QString barcode(int i) { return QStringLiteral("75900%1").arg(i, 7, 10, QLatin1Char('0')); }
double price(int i) { return 0.25 * (1 + i % 40); }

// A sale the shop made before the runs, paid in cash; `sold` gets its quantities.
Venta oldSale(QRandomGenerator &random, int products, int64_t nro, DateTime when, DatabaseService::Cantidades &sold)
{
    std::vector<SaleLine> lines;
    double total = 0;
    sold.clear();
    const int count = 1 + int(random.bounded(kMaxLines));
    for (int l = 0; l < count; ++l) {
        const int p = int(random.bounded(products));
        const int units = 1 + int(random.bounded(3));
        lines.push_back(SaleLine{QStringLiteral("Producto %1").arg(p), barcode(p), price(p), units, false});
        total += price(p) * units;
        sold.emplace_back(productId(p), units);
    }
    return Venta{.id = QStringLiteral("old-%1").arg(nro),
                 .totalDolar = total,
                 .fechaVenta = when,
                 .pagoEfectivoDolar = total,
                 .pagoMobileBs = 0,
                 .vueltoBs = 0,
                 .tasaBcvUsada = kTasa,
                 .buyerName = Buyer::consumidorFinal,
                 .buyerRif = Buyer::sinIdentificacion,
                 .nroFactura = nro,
                 .itemsJson = saleLinesJson(lines)};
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
    // The sales a shop has made already, invoices 1 to `sales`, and the stock they took.
    const DateTime start = DateTime::local(2024, 1, 1, 8);
    DatabaseService::Cantidades sold;
    std::vector<Venta> batch;
    std::vector<std::vector<Venta>> batches;
    for (int s = 0; s < sales; ++s) {
        batch.push_back(oldSale(random, products, s + 1, start.addSeconds(int64_t(s) * 97), sold));
        for (const auto &[id, units] : sold)
            catalogue[id.mid(5).toInt()].stockLocal -= units;
        if (batch.size() == 5000 || s + 1 == sales)
            batches.push_back(std::exchange(batch, {}));
    }
    db().store().productos().putAll(catalogue);
    for (auto &b : batches)
        runTask(db().saveVentas(b));
    ShopSettings::setFiscalControlInicial(sales + 1);
    std::printf("prepared: %d products, %d sales\n", products, sales);
    return 0;
}

// A file that takes up the disk's free space and gives it back in steps.
class Ballast {
public:
    explicit Ballast(const QString &path) : _fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0600))
    {
        if (_fd < 0)
            throw PlatformError(QStringLiteral("cannot open the ballast file ") + path);
    }
    ~Ballast() { ::close(_fd); }
    Ballast(const Ballast &) = delete;
    Ballast &operator=(const Ballast &) = delete;

    // Writes until the disk has no room left, in large blocks and then in small ones.
    void fill()
    {
        static const QByteArray block(64 * 1024, 'x');
        for (qsizetype size = block.size(); size >= 512; size /= 8) {
            while (::pwrite(_fd, block.constData(), size_t(size), _size) == size)
                _size += size;
        }
    }
    void release(off_t bytes)
    {
        _size = std::max<off_t>(0, _size - bytes);
        if (::ftruncate(_fd, _size) != 0)
            throw PlatformError(QStringLiteral("cannot shorten the ballast file"));
    }

private:
    int _fd;
    off_t _size = 0;
};

// The till: each step goes through the calls the pages make, in their order.
class Till {
public:
    Till(quint32 seed, int products) : _random(seed), _seed(seed), _products(products) {}

    void step()
    {
        const int r = int(_random.bounded(100));
        if (r < 50)
            sell(false);
        else if (r < 80)
            sell(true);
        else if (r < 97)
            abono();
        else if (!_closed)
            cierre();
        else
            sell(false);
    }

private:
    // The sales page: the cart, the payment, the invoice number, the records, the new client and
    // one processVenta for the sale and its instalments.
    void sell(bool fiado)
    {
        SalesCart cart;
        cart.tasa = kTasa;
        cart.miscelaneosEnabled = false; // the total is then the sum of the lines
        const int count = 1 + int(_random.bounded(kMaxLines));
        for (int l = 0; l < count; ++l) {
            auto reading = db().getProductoByUuid(productId(int(_random.bounded(_products))));
            const std::optional<Producto> producto = runTask(std::move(reading));
            const int units = 1 + int(_random.bounded(3));
            for (int u = 0; producto && u < units; ++u)
                (void)cart.addProducto(*producto);
        }
        if (cart.cart.empty())
            return;
        cart.recalculatePayment();
        if (fiado) {
            cart.selectMetodo(MetodoPago::fiado);
            const int debtor = int(_random.bounded(kDebtors));
            cart.clienteNombre = QStringLiteral("Deudor %1").arg(debtor);
            cart.clienteTelefono = QStringLiteral("0414-%1").arg(debtor, 7, 10, QLatin1Char('0'));
            cart.planCuotas = 1 + int(_random.bounded(4));
        } else {
            cart.selectMetodo(_random.bounded(2) ? MetodoPago::efectivo : MetodoPago::pagoMovil);
        }
        // Now and then a typed cédula: a new one makes a client, a known one makes none.
        if (_random.bounded(4) == 0) {
            const quint32 n = _random.bounded(2) && _clients ? _clients : ++_clients;
            cart.clienteRif = QStringLiteral("v-%1-%2").arg(_seed).arg(n);
        }
        if (!cart.pagoSuficiente())
            throw StateError(QStringLiteral("the driver's payment does not cover the sale"));
        const SaleSnapshot sale = SaleSnapshot::of(cart);

        int64_t nro = 0;
        try {
            nro = ShopSettings::takeInvoiceNumber();
        } catch (const PlatformError &) {
            say(QStringLiteral("refused"));
            return;
        }
        say(QStringLiteral("taken %1").arg(nro));
        const QString saleId = Identifiers::newRecordId();
        std::vector<Venta> records = SaleRecords::build(sale, nro, saleId, DateTime::now(), &Identifiers::newRecordId);
        const qsizetype recordCount = qsizetype(records.size());
        std::optional<Cliente> nuevoCliente;
        try {
            if (sale.buyerRif != Buyer::sinIdentificacion) {
                auto lookup = db().getClienteByCedulaRif(sale.buyerRif);
                if (!runTask(std::move(lookup)))
                    nuevoCliente = Cliente{.id = Identifiers::newRecordId(),
                                           .cedulaRif = sale.buyerRif,
                                           .nombre = sale.buyerName,
                                           .fechaRegistro = DateTime::now()};
            }
            std::vector<Venta> cuotas(std::make_move_iterator(records.begin() + 1),
                                      std::make_move_iterator(records.end()));
            records.resize(1);
            auto storing = db().processVenta(records.front(), SaleRecords::cantidades(sale.lines), nuevoCliente,
                                             std::move(cuotas));
            runTask(std::move(storing));
        } catch (const VelnorError &) {
            say(QStringLiteral("failed %1").arg(nro));
            return;
        }
        say(QStringLiteral("sale %1 %2 %3 %4")
                .arg(saleId)
                .arg(nro)
                .arg(recordCount)
                .arg(nuevoCliente ? nuevoCliente->cedulaRif : QStringLiteral("-")));
    }

    // The credit-accounts page: a payment spread over one debtor's open sales, in one write.
    void abono()
    {
        auto reading = db().getAllFiados();
        const std::vector<Venta> fiados = runTask(std::move(reading));
        std::vector<ClientDebtProfile> debtors;
        for (ClientDebtProfile &p : ClientDebtProfile::build(fiados))
            if (p.withDebt())
                debtors.push_back(std::move(p));
        if (debtors.empty())
            return;
        const ClientDebtProfile &profile = debtors[_random.bounded(quint32(debtors.size()))];
        // Mostly a part of the debt, at times all of it and some change.
        const double share = _random.bounded(5) == 0 ? 1.1 : 0.1 + 0.8 * _random.generateDouble();
        const double amount = std::round(profile.pendingTotal * share * 100) / 100;
        if (amount <= 0)
            return;
        AbonoPlan plan = spreadAbono(profile.pendingSales, amount, DateTime::now());
        if (plan.changed.empty())
            return;
        try {
            auto storing = db().saveVentas(plan.changed);
            runTask(std::move(storing));
        } catch (const VelnorError &) {
            say(QStringLiteral("failed abono"));
            return;
        }
        QString line = QStringLiteral("abono");
        for (const Venta &v : plan.changed)
            line += QStringLiteral(" %1=%2%3")
                        .arg(v.id, QString::number(ClientDebtProfile::paidDolar(v), 'g', 17),
                             v.fiadoSaldado ? QStringLiteral("+") : QString());
        say(line);
    }

    // The reports page's cash closing: the day's sales as stored, counted as expected.
    void cierre()
    {
        const QDate today = QDate::currentDate();
        auto reading = db().getVentasBetween(ReportRange{today, today}.from(), DatabaseService::Bound::Included,
                                             ReportRange{today, today}.until(), DatabaseService::Bound::Excluded);
        const std::vector<Venta> ventas = runTask(std::move(reading));
        const CierreExpected expected = CierreExpected::of(ventas);
        CierreCaja cierre =
            expected.record(DateTime::now(), expected.esperadoEfectivoUsd, expected.esperadoPagoMovilBs, QString());
        try {
            auto storing = db().saveCierreCaja(cierre);
            runTask(std::move(storing));
        } catch (const VelnorError &) {
            say(QStringLiteral("failed cierre"));
            return;
        }
        _closed = true;
        say(QStringLiteral("cierre %1").arg(cierre.fechaCierre.microsecondsSinceEpoch()));
    }

    QRandomGenerator _random;
    quint32 _seed;
    int _products;
    quint32 _clients = 0;
    bool _closed = false; // one closing a run
};

int run(const QString &dir, quint32 seed, const QString &ballastPath)
{
    openStore(dir);
    auto counting = db().countProductos();
    const int products = int(runTask(std::move(counting)));
    say(QStringLiteral("ready %1").arg(ShopSettings::fiscalControlInicial()));
    Till till(seed, products);
    if (ballastPath.isEmpty()) {
        for (;;)
            till.step();
    }
    // A disk that fills and frees: steps now meet no room at all, now a little.
    Ballast ballast(ballastPath);
    QRandomGenerator random(seed ^ 0x5eed);
    ballast.fill();
    for (;;) {
        const int r = int(random.bounded(10));
        if (r < 3)
            ballast.fill();
        else if (r < 5)
            ballast.release(off_t(4096) * (1 + random.bounded(32)));
        // The rate a refresh stores is written as a whole new preference file (the invoice counter
        // is overwritten in its place and needs no room): the full disk refuses it now and then,
        // and the file, the counter in it, must stay whole.
        if (random.bounded(4) == 0) {
            try {
                PreferenceStore::instance().setDouble(PrefKey::tasaBcv, 36 + random.bounded(1000) / 100.0);
            } catch (const PlatformError &) {
                say(QStringLiteral("refused rate"));
            }
        }
        // A read that meets the full disk ends only its step, as it ends only its page's action.
        try {
            till.step();
        } catch (const VelnorError &e) {
            say(QStringLiteral("failed step ") + QString::fromUtf8(e.what()).simplified());
        }
    }
}

// ---- the damage ----

int damage(const QString &dir, quint32 seed)
{
    CounterFile counter(dir + QStringLiteral("/invoice_counter"));
    counter.read();
    QRandomGenerator random(seed ^ 0xda3a6e);
    const int newer = counter.currentSlot().value_or(0);
    const int which = int(random.bounded(100));
    std::vector<int> blocks;
    QString what;
    if (which < 45) {
        blocks = {newer};
        what = QStringLiteral("newer");
    } else if (which < 85) {
        blocks = {1 - newer};
        what = QStringLiteral("older");
    } else {
        blocks = {0, 1};
        what = QStringLiteral("both");
    }
    // A disk with 4 KiB sectors loses the block whole; one with 512-byte sectors, one sector of it.
    const bool whole = random.bounded(2) == 0;
    QFile file(counter.path());
    if (!file.open(QIODevice::ReadWrite))
        throw PlatformError(QStringLiteral("cannot open the invoice counter: ") + file.errorString());
    for (const int slot : blocks) {
        const qint64 sector = whole ? 0 : qint64(random.bounded(8));
        const qint64 length = whole ? CounterFile::kBlock : 512;
        if (!file.seek(slot * CounterFile::kBlock + sector * 512) || file.write(QByteArray(length, '\0')) != length)
            throw PlatformError(QStringLiteral("cannot damage the invoice counter: ") + file.errorString());
        if (!whole)
            what += QStringLiteral(" sector %1").arg(sector);
    }
    file.close();
    counter.read();
    // What the next start reads, and the number it gives out after checking the stored sales.
    openStore(dir);
    const std::optional<qint64> read = PreferenceStore::instance().counter().value;
    std::printf("damaged: %s %s, %s; read %s, next %lld\n", qPrintable(what), whole ? "zeroed" : "torn",
                counter.whole() ? "both slots still valid" : "a slot lost",
                read ? qPrintable(QString::number(*read)) : "nothing",
                static_cast<long long>(ShopSettings::fiscalControlInicial()));
    return 0;
}

// ---- the check ----

// PRAGMA integrity_check on a connection of its own: "ok", or what SQLite found.
QString integrity(const QString &file)
{
    sqlite3 *handle = nullptr;
    QString result;
    if (sqlite3_open_v2(file.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        result = QStringLiteral("cannot open: ") + QString::fromUtf8(sqlite3_errmsg(handle));
    } else {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                result += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        } else {
            result = QString::fromUtf8(sqlite3_errmsg(handle));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(handle);
    return result;
}

// What the runs reported, in order.
struct Journal {
    struct Run {
        int64_t start = 0; // the next invoice number when it opened the store
        std::vector<int64_t> taken;
        QSet<int64_t> failed;
    };
    struct Sale {
        QString id;
        int64_t nro = 0;
        qsizetype records = 0;
        QString client;
        size_t run = 0; // the run that stored it, counted from 0
    };
    struct Paid {
        QString id;
        double paid = 0;
        bool settled = false;
    };
    std::vector<Run> runs;
    std::vector<Sale> sales;
    std::vector<Paid> paid;
    std::vector<int64_t> cierres;
    int abonos = 0;
    int failedSteps = 0;
    int refused = 0;
    int refusedRates = 0;

    static Journal read(const QString &path)
    {
        Journal j;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return j;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QStringList f = QString::fromUtf8(raw).split(u' ', Qt::SkipEmptyParts);
            if (f.isEmpty())
                continue;
            if (f[0] == u"ready" && f.size() == 2) {
                j.runs.push_back(Run{.start = f[1].toLongLong(), .taken = {}, .failed = {}});
                continue;
            }
            if (j.runs.empty())
                continue;
            Run &run = j.runs.back();
            if (f[0] == u"taken" && f.size() == 2) {
                run.taken.push_back(f[1].toLongLong());
            } else if (f[0] == u"sale" && f.size() == 5) {
                j.sales.push_back(Sale{f[1], f[2].toLongLong(), f[3].toLongLong(), f[4], j.runs.size() - 1});
            } else if (f[0] == u"failed") {
                ++j.failedSteps;
                if (f.size() == 2 && f[1] != u"abono" && f[1] != u"cierre")
                    run.failed.insert(f[1].toLongLong());
            } else if (f[0] == u"refused") {
                ++(f.size() == 2 && f[1] == u"rate" ? j.refusedRates : j.refused);
            } else if (f[0] == u"abono") {
                ++j.abonos;
                for (qsizetype i = 1; i < f.size(); ++i) {
                    const QStringList kv = f[i].split(u'=');
                    if (kv.size() != 2)
                        continue;
                    const bool settled = kv[1].endsWith(u'+');
                    j.paid.push_back(Paid{kv[0], (settled ? kv[1].chopped(1) : kv[1]).toDouble(), settled});
                }
            } else if (f[0] == u"cierre" && f.size() == 2) {
                j.cierres.push_back(f[1].toLongLong());
            }
        }
        return j;
    }
};

// The instalment a record is, from its buyer name: k of n, or none for a sale paid now.
std::optional<std::pair<int, int>> cuotaOf(const Venta &v)
{
    static const QRegularExpression suffix(QStringLiteral(" \\(Cuota (\\d+)/(\\d+)\\)$"));
    if (!v.buyerName || !v.buyerName->endsWith(u')'))
        return std::nullopt;
    const QRegularExpressionMatch m = suffix.match(*v.buyerName);
    if (!m.hasMatch())
        return std::nullopt;
    return std::pair{m.captured(1).toInt(), m.captured(2).toInt()};
}

// The preferences as a start would read them: "" when sound, else what is wrong.
QString preferencesProblem(const QString &dir)
{
    const QStringList aside = QDir(dir).entryList({QStringLiteral("preferences.json.unreadable-*")});
    if (!aside.isEmpty())
        return QStringLiteral("a start found preferences.json unreadable and set it aside as ") + aside.join(u' ');
    QFile file(dir + QStringLiteral("/preferences.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("preferences.json cannot be read");
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        return QStringLiteral("preferences.json is not valid JSON (%1 bytes)").arg(file.size());
    if (!doc.object().contains(QStringLiteral("hw_fingerprint")))
        return QStringLiteral("preferences.json has lost its keys");
    return {};
}

int check(const QString &dir, const QString &journalPath, bool damaged)
{
    if (const QString problem = preferencesProblem(dir); !problem.isEmpty()) {
        std::printf("corrupt: %s\n", qPrintable(problem));
        return 2;
    }
    // A kill never tears a write the kernel has taken: without a power cut both slots stay valid.
    if (!damaged) {
        CounterFile counter(dir + QStringLiteral("/invoice_counter"));
        counter.read();
        if (!counter.whole()) {
            std::printf("corrupt: the invoice counter lost a slot to a kill\n");
            return 2;
        }
    }
    try {
        openStore(dir);
    } catch (...) {
        std::printf("corrupt: the store does not open: %s\n", qPrintable(errorText(std::current_exception())));
        return 2;
    }
    const QString verdict = integrity(db().store().filePath());
    if (verdict != u"ok") {
        std::printf("corrupt: integrity_check: %s\n", qPrintable(verdict.left(500)));
        return 2;
    }
    const Journal journal = Journal::read(journalPath);
    const std::vector<Producto> productos = QCoro::waitFor(db().getAllProductos());
    const std::vector<Venta> ventas = QCoro::waitFor(db().getAllVentas());
    const std::vector<CierreCaja> cierres = QCoro::waitFor(db().getAllCierreCajas());
    int mismatches = 0;
    int lost = 0;
    int duplicates = 0;
    auto report = [](const char *kind, const QString &what, int count) {
        if (count <= 20)
            std::printf("%s: %s\n", kind, qPrintable(what));
    };
    auto mismatch = [&](const QString &what) { report("mismatch", what, ++mismatches); };
    auto missing = [&](const QString &what) { report("lost", what, ++lost); };

    // Each sale whole: one first record per invoice number, every instalment of a credit sale,
    // the same lines in each, the amounts adding up to the lines.
    QHash<int64_t, std::vector<const Venta *>> byNumber;
    QHash<QString, const Venta *> byId;
    QHash<QString, int64_t> taken;
    for (const Venta &v : ventas) {
        byId.insert(v.id, &v);
        if (!v.nroFactura) {
            mismatch(QStringLiteral("sale %1 has no invoice number").arg(v.id));
            continue;
        }
        byNumber[*v.nroFactura].push_back(&v);
    }
    for (auto it = byNumber.cbegin(); it != byNumber.cend(); ++it) {
        const int64_t nro = it.key();
        const std::vector<const Venta *> &records = it.value();
        std::vector<const Venta *> firsts;
        for (const Venta *v : records)
            if (const auto k = cuotaOf(*v); !k || k->first == 1)
                firsts.push_back(v);
        if (firsts.size() != 1) {
            if (firsts.size() > 1)
                ++duplicates;
            mismatch(QStringLiteral("invoice %1 is carried by %2 sales").arg(nro).arg(firsts.size()));
            continue;
        }
        const Venta &first = *firsts.front();
        const auto lines = readSaleLines(first.itemsJson, SaleLine{});
        double linesTotal = 0;
        if (!lines || lines->empty() || lines->size() > size_t(kMaxLines)) {
            mismatch(QStringLiteral("sale %1 has %2 lines").arg(first.id).arg(lines ? lines->size() : 0));
            continue;
        }
        for (const ReadSaleLine &l : *lines) {
            linesTotal += l.line.precioDolar * double(l.line.cantidad);
            taken[l.line.codigoBarras] += l.line.cantidad;
        }
        const auto k = cuotaOf(first);
        const int n = k ? k->second : 1;
        QSet<int> seen;
        double total = 0;
        bool whole = int(records.size()) == n;
        for (const Venta *v : records) {
            const auto kv = cuotaOf(*v);
            seen.insert(kv ? kv->first : 1);
            total += v->totalDolar;
            whole = whole && v->itemsJson == first.itemsJson && v->tasaBcvUsada == kTasa &&
                    (kv ? kv->second : 1) == n && v->esFiado == first.esFiado;
        }
        if (!whole || seen.size() != n || std::abs(total - linesTotal) > 1e-6)
            mismatch(QStringLiteral("invoice %1 is not whole: %2 of %3 records, %4 of %5 dollars")
                         .arg(nro)
                         .arg(records.size())
                         .arg(n)
                         .arg(total)
                         .arg(linesTotal));
    }
    for (const Producto &p : productos) {
        const int64_t expected = kStartStock - taken.value(p.codigoBarras);
        if (p.stockLocal != expected)
            mismatch(
                QStringLiteral("%1: stock %2, sales leave %3").arg(p.codigoBarras).arg(p.stockLocal).arg(expected));
    }

    // What the runs saw committed is there.
    for (const Journal::Sale &s : journal.sales) {
        const Venta *v = byId.value(s.id);
        if (!v || v->nroFactura != s.nro || qsizetype(byNumber.value(s.nro).size()) != s.records)
            missing(QStringLiteral("sale %1 (invoice %2, %3 records)").arg(s.id).arg(s.nro).arg(s.records));
        if (s.client != u"-") {
            auto lookup = db().getClienteByCedulaRif(s.client);
            if (!runTask(std::move(lookup)))
                missing(QStringLiteral("client %1 of sale %2").arg(s.client, s.id));
        }
    }
    for (const Journal::Paid &p : journal.paid) {
        const Venta *v = byId.value(p.id);
        if (!v || ClientDebtProfile::paidDolar(*v) < p.paid - 1e-9 || (p.settled && !v->fiadoSaldado))
            missing(QStringLiteral("the payment of %1 dollars on sale %2").arg(p.paid).arg(p.id));
    }
    QSet<int64_t> closings;
    for (const CierreCaja &c : cierres)
        closings.insert(c.fechaCierre.microsecondsSinceEpoch());
    for (const int64_t c : journal.cierres)
        if (!closings.contains(c))
            missing(QStringLiteral("the cash closing of %1").arg(c));

    // The invoice counter: ahead of every number used and taken, never back; within a run the
    // numbers come one after another, and a number with no sale is one whose sale failed or the
    // one in hand when the run was killed.
    const int64_t counter = ShopSettings::fiscalControlInicial();
    int64_t highest = 0;
    for (auto it = byNumber.cbegin(); it != byNumber.cend(); ++it)
        highest = std::max(highest, it.key());
    if (counter <= highest)
        mismatch(QStringLiteral("the invoice counter is %1, below the used invoice %2").arg(counter).arg(highest));
    // The sales the runs saw stored, by the run that stored them.
    std::vector<int64_t> highestSeen(journal.runs.size(), std::numeric_limits<int64_t>::min());
    for (const Journal::Sale &s : journal.sales)
        highestSeen[s.run] = std::max(highestSeen[s.run], s.nro);
    int64_t usedBefore = std::numeric_limits<int64_t>::min();
    for (size_t r = 0; r < journal.runs.size(); ++r) {
        const Journal::Run &run = journal.runs[r];
        const int64_t end = r + 1 < journal.runs.size() ? journal.runs[r + 1].start : counter;
        usedBefore = std::max(usedBefore, highestSeen[r]);
        // After a power cut the counter may give out again a number that no stored sale carries
        // (the one in hand at the cut), never one that a sale carries.
        if (end <= usedBefore)
            mismatch(QStringLiteral("after run %1 the invoice counter is %2, not above the used invoice %3")
                         .arg(r + 1)
                         .arg(end)
                         .arg(usedBefore));
        if (end < run.start) {
            if (!damaged)
                mismatch(QStringLiteral("the invoice counter went back from %1 to %2").arg(run.start).arg(end));
            continue;
        }
        for (size_t t = 0; t < run.taken.size(); ++t)
            if (run.taken[t] != run.start + int64_t(t))
                mismatch(QStringLiteral("run %1 took invoice %2 where %3 was next")
                             .arg(r + 1)
                             .arg(run.taken[t])
                             .arg(run.start + int64_t(t)));
        for (int64_t n = run.start; n < end - 1; ++n)
            if (!byNumber.contains(n) && !run.failed.contains(n))
                mismatch(QStringLiteral("invoice %1 was skipped").arg(n));
    }

    std::printf("checked: %zu products, %zu sales, %d mismatches, %d lost; runs saw %zu sales, %d credit "
                "payments, %zu closings, %d failed steps, %d refused invoice numbers, %d refused rate writes; "
                "%d duplicate invoice numbers\n",
                productos.size(), ventas.size(), mismatches, lost, journal.sales.size(), journal.abonos,
                journal.cierres.size(), journal.failedSteps, journal.refused, journal.refusedRates, duplicates);
    return mismatches || lost ? 3 : 0;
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
        if (command == u"run" && (args.size() == 4 || args.size() == 5))
            return run(args[2], args[3].toUInt(), args.value(4));
        if (command == u"damage" && args.size() == 4)
            return damage(args[2], args[3].toUInt());
        if (command == u"check" && (args.size() == 4 || (args.size() == 5 && args[4] == u"damaged")))
            return check(args[2], args[3], args.size() == 5);
    } catch (...) {
        std::printf("error: %s\n", qPrintable(errorText(std::current_exception())));
        return 1;
    }
    std::fprintf(stderr, "usage: crash_driver prepare DIR PRODUCTS SALES | run DIR SEED [BALLAST] | damage DIR SEED | "
                         "check DIR JOURNAL [damaged]\n");
    return 64;
}
