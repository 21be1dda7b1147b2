#include "services/shop_settings.h"

#include "core/app_paths.h"
#include "core/errors.h"
#include "file_size_limit.h"
#include "platform/object_store.h"
#include "platform/preference_store.h"
#include "services/database_service.h"
#include "services/hardware_service.h"
#include "services/preference_keys.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <limits>
#include <map>

namespace {

// A fresh application folder with a store open: the invoice counter is checked against the
// invoice numbers of the stored sales.
class ShopSettingsTest : public AppDirTest {
protected:
    void SetUp() override
    {
        AppDirTest::SetUp();
        // A stored fingerprint: no tool runs while the store opens.
        PreferenceStore::instance().setString(PrefKey::hwFingerprint, QStringLiteral("test-machine"));
        HardwareService::instance().resetForTests();
        DatabaseService::instance().resetForTests();
        runTask(DatabaseService::instance().init());
    }
    void TearDown() override
    {
        DatabaseService::instance().resetForTests();
        HardwareService::instance().resetForTests();
        AppDirTest::TearDown();
    }
    // A stored sale carrying invoice `nro`.
    static void storeSale(int64_t nro)
    {
        Venta v{.id = QStringLiteral("venta-%1").arg(nro), .totalDolar = 1, .tasaBcvUsada = 36, .nroFactura = nro};
        runTask(DatabaseService::instance().saveVenta(v));
    }
};

// Every typed setting on one line, so a wrong default or a mixed-up key shows as one diff.
QString describe()
{
    const StoredRates r = ShopSettings::storedRates();
    const BusinessProfile p = ShopSettings::businessProfile();
    const auto yes = [](bool b) { return b ? QStringLiteral("y") : QStringLiteral("n"); };
    return QStringLiteral("rates %1/%2/%3/%4 pos=%5 misc=%6 %7 auto=%8 metodo=%9 iva=%10 modo=%11 mayor=%12 "
                          "sync=%13 control=%14 tenant=%15 admin=%16 profile=[%17|%18|%19|%20] logo=[%21]")
        .arg(r.bcv)
        .arg(r.euro)
        .arg(r.usdt)
        .arg(r.personalizada)
        .arg(ShopSettings::posTasaType())
        .arg(ShopSettings::tasaMiscelaneos())
        .arg(yes(ShopSettings::miscelaneosEnabled()))
        .arg(yes(ShopSettings::autoActualizarTasa()))
        .arg(ShopSettings::metodoCalculo())
        .arg(ShopSettings::fiscalIva())
        .arg(ShopSettings::modoIva())
        .arg(yes(ShopSettings::ventaMayorEnabled()))
        .arg(yes(ShopSettings::syncServiceEnabled()))
        .arg(ShopSettings::fiscalControlInicial())
        .arg(ShopSettings::tenantId())
        .arg(yes(ShopSettings::adminPanelEnabled()))
        .arg(p.nombre, p.rif, p.direccion, p.telefono, ShopSettings::businessLogoPath());
}

TEST_F(ShopSettingsTest, AbsentKeysReadAsTheirDefaults)
{
    EXPECT_EQ(describe(), QStringLiteral("rates 36.12/800/745/745 pos=bcv misc=0.995 y auto=y metodo=simple iva=16 "
                                         "modo=incluido mayor=y sync=y control=1 tenant=dostrelino_default admin=n "
                                         "profile=[|||] logo=[]"));
    EXPECT_EQ(ShopSettings::storedTenantId(), std::nullopt);
    EXPECT_EQ(ShopSettings::businessProfile(ShopSettings::printedProfileDefaults()),
              (BusinessProfile{QStringLiteral("BODEGA QUIRVANO"), QStringLiteral("J-12345678-9"),
                               QStringLiteral("Av. Principal, Turvelo, Sandemar"), QStringLiteral("0414-5550123")}));
}

// What other code stored under the raw keys reads back through the typed reader: a mixed-up key
// or a default applied to a stored value shows here.
TEST_F(ShopSettingsTest, StoredValuesReadAsStored)
{
    PreferenceStore &prefs = PreferenceStore::instance();
    prefs.setDouble(PrefKey::tasaBcv, 40.5);
    prefs.setDouble(PrefKey::tasaEuro, 41.5);
    prefs.setDouble(PrefKey::tasaUsdt, 42.5);
    prefs.setDouble(PrefKey::tasaPersonalizada, 43.5);
    prefs.setString(PrefKey::posTasaType, QStringLiteral("otra"));
    prefs.setDouble(PrefKey::tasaMiscelaneos, 0.00995);
    prefs.setBool(PrefKey::miscelaneosEnabled, false);
    prefs.setBool(PrefKey::autoActualizarTasa, false);
    prefs.setString(PrefKey::metodoCalculo, QStringLiteral("fiscal"));
    prefs.setDouble(PrefKey::fiscalIva, 0);
    prefs.setString(PrefKey::modoIva, QString());
    prefs.setBool(PrefKey::ventaMayorEnabled, false);
    prefs.setBool(PrefKey::syncServiceEnabled, false);
    prefs.setInt(PrefKey::fiscalControlInicial, -3);
    prefs.setString(PrefKey::tenantId, QStringLiteral("tienda_2"));
    prefs.setBool(PrefKey::adminPanelEnabled, true);
    prefs.setString(PrefKey::fiscalNombre, QString());
    prefs.setString(PrefKey::fiscalRif, QStringLiteral("J-1"));
    prefs.setString(PrefKey::fiscalDireccion, QStringLiteral("Calle 1"));
    prefs.setString(PrefKey::fiscalTelefono, QStringLiteral("0414-1"));
    prefs.setString(PrefKey::businessLogoPath, QStringLiteral("/x/business_logo.png"));

    EXPECT_EQ(describe(), QStringLiteral("rates 40.5/41.5/42.5/43.5 pos=otra misc=0.00995 n auto=n metodo=fiscal iva=0 "
                                         "modo= mayor=n sync=n control=-3 tenant=tienda_2 admin=y "
                                         "profile=[|J-1|Calle 1|0414-1] logo=[/x/business_logo.png]"));
    // An empty stored name stays empty; only absent fields take the reader's own default.
    const BusinessProfile topBar = ShopSettings::businessProfile({QStringLiteral("VelnorPOS"), {}, {}, {}});
    EXPECT_EQ(topBar.nombre, QString());
}

TEST_F(ShopSettingsTest, WritersStoreUnderTheKeysOthersRead)
{
    const StoredRate rates[] = {StoredRate::Bcv, StoredRate::Euro, StoredRate::Usdt, StoredRate::Personalizada};
    const QLatin1StringView keys[] = {PrefKey::tasaBcv, PrefKey::tasaEuro, PrefKey::tasaUsdt,
                                      PrefKey::tasaPersonalizada};
    for (int i = 0; i < 4; ++i)
        ShopSettings::setStoredRate(rates[i], 50 + i);
    ShopSettings::setFiscalIva(12);
    ShopSettings::setBusinessProfile({QStringLiteral("  Mi Bodega "), QStringLiteral(" j-987 "),
                                      QStringLiteral(" Calle 2\n"), QStringLiteral(" 0412 ")},
                                     QStringLiteral(" /logo.png"));
    ShopSettings::setTasaType(QStringLiteral("custom"));

    PreferenceStore::reloadForTests(); // what reached the file
    const PreferenceStore &prefs = PreferenceStore::instance();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Whole values stay doubles: an integer here would be a TypeError for every reader.
        EXPECT_EQ(prefs.getDouble(keys[i]), 50.0 + i);
    }
    EXPECT_EQ(prefs.getDouble(PrefKey::fiscalIva), 12.0);
    EXPECT_EQ(prefs.getString(PrefKey::fiscalNombre), QStringLiteral("Mi Bodega"));
    EXPECT_EQ(prefs.getString(PrefKey::fiscalRif), QStringLiteral("J-987"));
    EXPECT_EQ(prefs.getString(PrefKey::fiscalDireccion), QStringLiteral("Calle 2"));
    EXPECT_EQ(prefs.getString(PrefKey::fiscalTelefono), QStringLiteral("0412"));
    EXPECT_EQ(prefs.getString(PrefKey::businessLogoPath), QStringLiteral(" /logo.png"));
    EXPECT_EQ(prefs.getString(PrefKey::tasaType), QStringLiteral("custom"));
}

TEST_F(ShopSettingsTest, MistypedStoredValueIsATypeError)
{
    PreferenceStore &prefs = PreferenceStore::instance();
    struct Case {
        const char *name;
        std::function<void()> store;
        std::function<void()> read;
        bool typeError = true;
    };
    const Case cases[] = {
        {"rate stored as integer", [&] { prefs.setInt(PrefKey::tasaEuro, 40); },
         [] { ShopSettings::storedRate(StoredRate::Euro); }},
        {"iva stored as text", [&] { prefs.setString(PrefKey::fiscalIva, QStringLiteral("16")); },
         [] { ShopSettings::fiscalIva(); }},
        // Not an error for the invoice counter, which every sale needs: it reads as absent, and the
        // next number is above the highest stored.
        {"invoice counter stored as double",
         [&] {
             storeSale(41);
             prefs.setDouble(PrefKey::fiscalControlInicial, 5.0);
         },
         [] { EXPECT_EQ(ShopSettings::fiscalControlInicial(), 42); }, false},
        {"flag stored as text", [&] { prefs.setString(PrefKey::ventaMayorEnabled, QStringLiteral("true")); },
         [] { ShopSettings::ventaMayorEnabled(); }},
        {"modo stored as bool", [&] { prefs.setBool(PrefKey::modoIva, true); }, [] { ShopSettings::modoIva(); }},
        {"profile field stored as integer", [&] { prefs.setInt(PrefKey::fiscalTelefono, 414); },
         [] { ShopSettings::businessProfile(); }},
        {"tenant stored as list", [&] { prefs.setStringList(PrefKey::tenantId, {QStringLiteral("a")}); },
         [] { ShopSettings::tenantId(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prefs.clear();
        c.store();
        if (c.typeError)
            EXPECT_THROW(c.read(), TypeError);
        else
            c.read();
    }
}

TEST_F(ShopSettingsTest, TakingAnInvoiceNumberStoresTheNextOne)
{
    struct Case {
        const char *name;
        std::optional<qint64> stored;
        qint64 taken;
    };
    const Case cases[] = {
        {"absent", std::nullopt, 1},
        {"typed by the owner", 1001, 1001},
        {"zero", 0, 0},
        {"negative", -5, -5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceStore::instance().clear();
        if (c.stored)
            ShopSettings::setFiscalControlInicial(*c.stored);
        EXPECT_EQ(ShopSettings::takeInvoiceNumber(), c.taken);
        PreferenceStore::reloadForTests();
        EXPECT_EQ(PreferenceStore::instance().getInt(PrefKey::fiscalControlInicial), c.taken + 1);
    }
}

// On a full disk taking an invoice number returned the number as if the next one were stored,
// while preferences.json was replaced by an empty file: the next start began again at 1.
TEST_F(ShopSettingsTest, AnInvoiceNumberTakenOnAFullDiskRaisesAndUsesNoNumber)
{
    ShopSettings::setFiscalControlInicial(1001);
    {
        FileSizeLimit full(1);
        ASSERT_TRUE(full.active());
        EXPECT_THROW(ShopSettings::takeInvoiceNumber(), PlatformError);
    }
    EXPECT_EQ(ShopSettings::fiscalControlInicial(), 1001);
    PreferenceStore::reloadForTests();
    EXPECT_EQ(ShopSettings::fiscalControlInicial(), 1001) << "the stored counter did not go back";
    EXPECT_EQ(ShopSettings::takeInvoiceNumber(), 1001) << "with room again, the number is the one not taken";
}

TEST_F(ShopSettingsTest, LargestInvoiceNumberIsNotTakenRatherThanWrapping)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    ShopSettings::setFiscalControlInicial(kMax);
    EXPECT_THROW(ShopSettings::takeInvoiceNumber(), StateError);
    EXPECT_EQ(ShopSettings::fiscalControlInicial(), kMax);
}

// ---- the invoice counter across a power cut ----

// A 4 KiB block of a file in the application folder (the store's own folder aside), with the first
// byte in it that a write changed.
struct Block {
    QString file;
    qint64 offset = 0;
    qint64 firstChanged = 0;
};

std::map<QString, QByteArray> appFiles()
{
    std::map<QString, QByteArray> files;
    const QDir dir(AppPaths::appDataDir());
    for (const QString &name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files[f.fileName()] = f.readAll();
    }
    return files;
}

// The blocks that `write` changed on disk.
std::vector<Block> blocksWrittenBy(const std::function<void()> &write)
{
    constexpr qint64 kBlock = 4096;
    const std::map<QString, QByteArray> before = appFiles();
    write();
    std::vector<Block> written;
    for (const auto &[file, bytes] : appFiles()) {
        const QByteArray old = before.count(file) ? before.at(file) : QByteArray();
        for (qint64 at = 0; at < bytes.size(); at += kBlock) {
            for (qint64 i = at; i < std::min<qint64>(at + kBlock, bytes.size()); ++i) {
                if (i >= old.size() || bytes[i] != old[i]) {
                    written.push_back({file, at, i});
                    break;
                }
            }
        }
    }
    return written;
}

// What a power cut leaves of a block being written: a disk with 4 KiB sectors gives it back as
// zeros (or an error); one with 512-byte sectors may give back one sector as zeros, the rest new.
enum class Damage { Zeroed, Torn };

void damage(const std::vector<Block> &blocks, Damage how)
{
    ASSERT_FALSE(blocks.empty()) << "the write changed nothing on disk";
    for (const Block &b : blocks) {
        QFile f(b.file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 from = how == Damage::Zeroed ? b.offset : b.firstChanged / 512 * 512;
        const qint64 length = std::min<qint64>(how == Damage::Zeroed ? 4096 : 512, f.size() - from);
        ASSERT_TRUE(f.seek(from));
        ASSERT_EQ(f.write(QByteArray(length, '\0')), length);
    }
}

// The invoice counter's in-place write shared the one 4 KiB block of preferences.json with every
// setting: a power cut that tore it left the file unreadable, every setting gone and the numbers
// starting again at 1. A torn or zeroed counter write now costs that write only: the settings stay,
// and the next number is neither one given out already nor 1.
TEST_F(ShopSettingsTest, APowerCutDuringTheCounterWriteKeepsTheSettingsAndNoNumberIsGivenTwice)
{
    const auto setUpShop = [] {
        ShopSettings::setStoredRate(StoredRate::Bcv, 52.35);
        ShopSettings::setTenantId(QStringLiteral("dostrelino_default"));
        ShopSettings::setBusinessProfile({QStringLiteral("Bodega Luz"), QStringLiteral("J-1"), {}, {}}, {});
        ShopSettings::setFiscalControlInicial(41);
    };
    // Everything but the counter, as describe() renders it.
    const auto settings = [] { return describe().remove(QRegularExpression(QStringLiteral(" control=\\S+"))); };
    struct Case {
        const char *name;
        // Which write the cut fell on: the last (taking 42) or the one before (taking 41).
        bool lastWrite;
        Damage how;
        bool lastSaleStored; // the cut fell after the sale of 42 was stored
        qint64 next;
    };
    const Case cases[] = {
        {"the last write zeroed after its sale", true, Damage::Zeroed, true, 43},
        {"the last write torn after its sale", true, Damage::Torn, true, 43},
        {"the last write zeroed before its sale", true, Damage::Zeroed, false, 42},
        {"the last write torn before its sale", true, Damage::Torn, false, 42},
        {"the write before zeroed", false, Damage::Zeroed, true, 43},
        {"the write before torn", false, Damage::Torn, true, 43},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceStore::instance().clear();
        DatabaseService::instance().store().ventas().clear();
        setUpShop();
        const QString before = settings();
        std::vector<Block> first, last;
        first = blocksWrittenBy([] { EXPECT_EQ(ShopSettings::takeInvoiceNumber(), 41); });
        storeSale(41);
        last = blocksWrittenBy([] { EXPECT_EQ(ShopSettings::takeInvoiceNumber(), 42); });
        EXPECT_EQ(last.size(), 1u) << "a sale's counter write is one block";
        if (c.lastSaleStored)
            storeSale(42);
        damage(c.lastWrite ? last : first, c.how);

        PreferenceStore::reloadForTests(); // the start after the power cut
        EXPECT_EQ(settings().toStdString(), before.toStdString());
        EXPECT_EQ(ShopSettings::fiscalControlInicial(), c.next);
        EXPECT_EQ(ShopSettings::takeInvoiceNumber(), c.next);
        PreferenceStore::reloadForTests();
        EXPECT_EQ(ShopSettings::fiscalControlInicial(), c.next + 1) << "the counter is whole again";
    }
}

// A counter that is lost, absent or left as another type started the numbers again at 1 (or, as
// text or a double, stopped every sale with a type error): the next number is now above the highest
// the store holds.
TEST_F(ShopSettingsTest, ALostOrMistypedCounterContinuesAboveTheStoredSales)
{
    const QString prefsFile = AppPaths::appDataDir() + QStringLiteral("/preferences.json");
    // preferences.json as an older build leaves it, with `entries` (the counter among them).
    const auto olderBuildPrefs = [&](const QByteArray &entries) {
        QFile f(prefsFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{" + entries + R"(, "tenant_id": {"type":"string","value":"tienda_1"}})");
    };
    const auto loseTheCounter = [] {
        for (const auto &[file, bytes] : appFiles()) {
            if (!file.endsWith(QStringLiteral("/preferences.json"))) {
                EXPECT_TRUE(QFile::remove(file)) << file.toStdString();
            }
        }
    };
    struct Case {
        const char *name;
        std::function<void()> lose;
        qint64 next;
    };
    const Case cases[] = {
        {"preferences.json lost: the counter stays", [&] { ASSERT_TRUE(QFile::remove(prefsFile)); }, 501},
        {"the counter lost", loseTheCounter, 501},
        {"the counter lost, a sale received over the LAN ahead",
         [&] {
             storeSale(900);
             loseTheCounter();
         },
         901},
        {"the counter lost, an older build's as text",
         [&] {
             loseTheCounter();
             olderBuildPrefs(R"("fiscal_control_inicial": {"type":"string","value":"7"})");
         },
         501},
        {"the counter lost, an older build's as a double",
         [&] {
             loseTheCounter();
             olderBuildPrefs(R"("fiscal_control_inicial": {"type":"double","value":7.0})");
         },
         501},
        // An older build, run again after this one, numbered two sales from preferences.json.
        {"an older build took numbers since the counter moved",
         [&] {
             storeSale(501);
             storeSale(502);
             olderBuildPrefs(R"("fiscal_control_inicial": {"type":"int","value":503}, )"
                             R"("invoice_counter_moved_at": {"type":"int","value":480})");
         },
         503},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceStore::instance().clear();
        DatabaseService::instance().store().ventas().clear();
        storeSale(499);
        storeSale(500);
        ShopSettings::setFiscalControlInicial(501);
        c.lose();
        PreferenceStore::reloadForTests();
        EXPECT_EQ(ShopSettings::fiscalControlInicial(), c.next);
        EXPECT_EQ(ShopSettings::takeInvoiceNumber(), c.next);
    }
    // An empty store with no counter is a shop's first sale.
    PreferenceStore::instance().clear();
    DatabaseService::instance().store().ventas().clear();
    EXPECT_EQ(ShopSettings::takeInvoiceNumber(), 1);
}

// A lower number the owner saved on purpose ("Guardar de todos modos") numbers the sales again from
// there; a power cut during a later counter write does not throw it back above the stored sales.
TEST_F(ShopSettingsTest, TheOwnersLowerNumberStaysTheirsAcrossAPowerCut)
{
    for (int64_t nro = 60; nro <= 67; ++nro)
        storeSale(nro);
    ShopSettings::setFiscalControlInicial(50);
    PreferenceStore::reloadForTests();
    EXPECT_EQ(ShopSettings::fiscalControlInicial(), 50);
    EXPECT_EQ(ShopSettings::takeInvoiceNumber(), 50);
    const std::vector<Block> last = blocksWrittenBy([] { EXPECT_EQ(ShopSettings::takeInvoiceNumber(), 51); });
    damage(last, Damage::Zeroed);
    PreferenceStore::reloadForTests();
    // Whether 51 was used the stored 51 from before cannot tell: the next one is taken.
    EXPECT_EQ(ShopSettings::takeInvoiceNumber(), 52);
    EXPECT_EQ(ShopSettings::fiscalControlInicial(), 53);
}

} // namespace
