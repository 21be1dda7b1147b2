#include "services/shop_settings.h"

#include "core/errors.h"
#include "platform/preference_store.h"
#include "services/preference_keys.h"
#include "file_size_limit.h"
#include "test_env.h"

#include <functional>
#include <limits>

namespace {

using ShopSettingsTest = AppDirTest;

// Every typed setting on one line, so a wrong default or a mixed-up key shows as one diff.
QString describe()
{
    const StoredRates r = ShopSettings::storedRates();
    const BusinessProfile p = ShopSettings::businessProfile();
    const auto yes = [](bool b) { return b ? QStringLiteral("y") : QStringLiteral("n"); };
    return QStringLiteral("rates %1/%2/%3/%4 pos=%5 misc=%6 %7 auto=%8 metodo=%9 iva=%10 modo=%11 mayor=%12 "
                          "sync=%13 control=%14 tenant=%15 admin=%16 profile=[%17|%18|%19|%20] logo=[%21]")
        .arg(r.bcv).arg(r.euro).arg(r.usdt).arg(r.personalizada)
        .arg(ShopSettings::posTasaType())
        .arg(ShopSettings::tasaMiscelaneos()).arg(yes(ShopSettings::miscelaneosEnabled()))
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
    };
    const Case cases[] = {
        {"rate stored as integer", [&] { prefs.setInt(PrefKey::tasaEuro, 40); },
         [] { ShopSettings::storedRate(StoredRate::Euro); }},
        {"iva stored as text", [&] { prefs.setString(PrefKey::fiscalIva, QStringLiteral("16")); },
         [] { ShopSettings::fiscalIva(); }},
        {"invoice counter stored as double", [&] { prefs.setDouble(PrefKey::fiscalControlInicial, 5.0); },
         [] { ShopSettings::fiscalControlInicial(); }},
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
        EXPECT_THROW(c.read(), TypeError);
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

} // namespace
