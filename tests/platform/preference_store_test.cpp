#include "core/clock.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "core/log.h"
#include "platform/preference_store.h"
#include "file_size_limit.h"
#include "test_env.h"

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

class PreferenceStoreTest : public AppDirTest {};

TEST_F(PreferenceStoreTest, ValuesKeepTheirTypeAcrossARestart)
{
    auto &prefs = PreferenceStore::instance();
    prefs.setDouble(QStringLiteral("tasa_bcv"), 40.0);
    prefs.setInt(QStringLiteral("lan_server_port"), 8080);
    prefs.setBool(QStringLiteral("admin_panel_enabled"), true);
    prefs.setString(QStringLiteral("tenant_id"), QStringLiteral("tienda_1"));
    prefs.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("ñ")});

    PreferenceStore::reloadForTests();
    auto &again = PreferenceStore::instance();
    EXPECT_EQ(again.getDouble(QStringLiteral("tasa_bcv")), 40.0);
    EXPECT_EQ(again.getInt(QStringLiteral("lan_server_port")), 8080);
    EXPECT_EQ(again.getBool(QStringLiteral("admin_panel_enabled")), true);
    EXPECT_EQ(again.getString(QStringLiteral("tenant_id")), QStringLiteral("tienda_1"));
    EXPECT_EQ(again.getStringList(QStringLiteral("list")), (QStringList{QStringLiteral("a"), QStringLiteral("ñ")}));
    EXPECT_FALSE(again.getString(QStringLiteral("missing")).has_value());
}

TEST_F(PreferenceStoreTest, ReadingWithAnotherTypeIsATypeError)
{
    auto &prefs = PreferenceStore::instance();
    prefs.setDouble(QStringLiteral("tasa_bcv"), 40.0);
    prefs.setInt(QStringLiteral("port"), 1);
    EXPECT_THROW(prefs.getInt(QStringLiteral("tasa_bcv")), TypeError);
    EXPECT_THROW(prefs.getString(QStringLiteral("tasa_bcv")), TypeError);
    EXPECT_THROW(prefs.getDouble(QStringLiteral("port")), TypeError);
}

TEST_F(PreferenceStoreTest, FileIsPrivateAndRemovalPersists)
{
    auto &prefs = PreferenceStore::instance();
    prefs.setString(QStringLiteral("auth_token"), QStringLiteral("x"));
    prefs.remove(QStringLiteral("auth_token"));
    const QString path = appDir() + QStringLiteral("/preferences.json");
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    PreferenceStore::reloadForTests();
    EXPECT_FALSE(PreferenceStore::instance().containsKey(QStringLiteral("auth_token")));
}

// An unreadable preferences.json used to be overwritten by the first write, losing the shop's
// settings (its tenant id among them): it is now kept aside under a name with the time.
TEST_F(PreferenceStoreTest, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite)
{
    const QString path = appDir() + QStringLiteral("/preferences.json");
    const QString aside = path + QStringLiteral(".unreadable-20240102T030405");
    struct Case {
        const char *name;
        std::function<void()> make;
        std::function<bool()> keptWhole;
    } cases[] = {
        {"cannot be parsed",
         [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(R"({"tenant_id": {"type": "string", "value": "tienda_)");
         },
         [&] {
             QFile f(aside);
             return f.open(QIODevice::ReadOnly) && f.readAll().endsWith("tienda_");
         }},
        // A folder in its place: it exists and cannot be opened as a file (whoever runs the tests).
        {"cannot be opened", [&] { ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inner"))); },
         [&] { return QFileInfo::exists(aside + QStringLiteral("/inner")); }},
    };
    Clock::setNowForTests([] { return DateTime::utc(2024, 1, 2, 3, 4, 5).microsecondsSinceEpoch(); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        PreferenceStore::reloadForTests();
        Log::Capture log;
        EXPECT_TRUE(PreferenceStore::instance().keys().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(aside)) << "kept in place until something is written";
        PreferenceStore::instance().setInt(QStringLiteral("k"), 3);
        EXPECT_TRUE(c.keptWhole());
        EXPECT_TRUE(log.contains(QStringLiteral("PreferenceStore: the unreadable %1 was kept as %2").arg(path, aside)))
            << log.lines().join(u'\n').toStdString();
        PreferenceStore::instance().setInt(QStringLiteral("k"), 4);
        PreferenceStore::reloadForTests();
        EXPECT_EQ(PreferenceStore::instance().getInt(QStringLiteral("k")), 4);
        ASSERT_TRUE(QFileInfo(aside).isDir() ? QDir(aside).removeRecursively() : QFile::remove(aside));
        ASSERT_TRUE(QFile::remove(path));
    }
}

// On a full disk a set replaced preferences.json with an empty file and passed as stored: the
// failed write was only buffered and QSaveFile committed it anyway, so the next start lost the
// invoice counter, the tenant id and the rates.
TEST_F(PreferenceStoreTest, AFullDiskKeepsTheFileAndTheValuesAsTheyWere)
{
    const QString path = appDir() + QStringLiteral("/preferences.json");
    const QString counter = QStringLiteral("fiscal_control_inicial");
    const QString tenant = QStringLiteral("tenant_id");
    const QString rate = QStringLiteral("tasa_bcv");
    auto readFile = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    struct Case {
        const char *name;
        std::function<void(PreferenceStore &)> change;
    } cases[] = {
        {"an integer", [&](PreferenceStore &p) { p.setInt(counter, 43); }},
        {"a text", [&](PreferenceStore &p) { p.setString(tenant, QStringLiteral("otra_tienda")); }},
        {"a new key", [&](PreferenceStore &p) { p.setDouble(QStringLiteral("tasa_euro"), 40.0); }},
        {"a removal", [&](PreferenceStore &p) { p.remove(rate); }},
        {"clearing", [&](PreferenceStore &p) { p.clear(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceStore::reloadForTests();
        auto &prefs = PreferenceStore::instance();
        prefs.clear();
        prefs.setInt(counter, 42);
        prefs.setString(tenant, QStringLiteral("tienda_1"));
        prefs.setDouble(rate, 36.5);
        const QByteArray before = readFile();
        const QStringList keysBefore = prefs.keys();
        {
            FileSizeLimit full(1);
            ASSERT_TRUE(full.active());
            EXPECT_THROW(c.change(prefs), PlatformError);
        }
        EXPECT_EQ(readFile(), before) << "the file on disk is the one before the failed write";
        EXPECT_EQ(QDir(appDir()).entryList(QDir::Files), QStringList{QStringLiteral("preferences.json")})
            << "no half-written copy is left beside it";
        EXPECT_EQ(prefs.keys().size(), keysBefore.size());
        EXPECT_EQ(prefs.getInt(counter), 42);
        EXPECT_EQ(prefs.getString(tenant), QStringLiteral("tienda_1"));
        EXPECT_EQ(prefs.getDouble(rate), 36.5);
        EXPECT_FALSE(prefs.containsKey(QStringLiteral("tasa_euro")));

        // The next write that succeeds stores the old values, not the one that failed.
        prefs.setBool(QStringLiteral("admin_panel_enabled"), true);
        PreferenceStore::reloadForTests();
        auto &again = PreferenceStore::instance();
        EXPECT_EQ(again.getInt(counter), 42);
        EXPECT_EQ(again.getString(tenant), QStringLiteral("tienda_1"));
        EXPECT_EQ(again.getDouble(rate), 36.5);
        EXPECT_FALSE(again.containsKey(QStringLiteral("tasa_euro")));
        EXPECT_EQ(again.getBool(QStringLiteral("admin_panel_enabled")), true);
    }
}
