#include "core/clock.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "core/log.h"
#include "platform/preference_store.h"
#include "file_size_limit.h"
#include "test_env.h"

#include <cmath>
#include <functional>
#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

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

// An integer set again is overwritten in its place in the file; whatever number it holds (more
// digits, fewer, negative, the extremes), the file stays valid JSON for every reader and a restart
// reads every key as set.
TEST_F(PreferenceStoreTest, IntegersSetAgainReadBackWholeAfterARestart)
{
    const QString path = appDir() + QStringLiteral("/preferences.json");
    const QString counter = QStringLiteral("fiscal_control_inicial");
    // Each round restarts the store: it is reached afresh each time.
    const auto prefs = []() -> PreferenceStore & { return PreferenceStore::instance(); };
    prefs().setString(QStringLiteral("tenant_id"), QStringLiteral("tienda_1"));
    prefs().setDouble(QStringLiteral("tasa_bcv"), 36.5);
    prefs().setInt(counter, 1);
    prefs().setBool(QStringLiteral("zz_last"), true);
    for (const qint64 value : {qint64(9), qint64(10), qint64(99), qint64(100), qint64(-5), qint64(0), qint64(123456789012),
                               std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), qint64(7)}) {
        SCOPED_TRACE(value);
        prefs().setInt(counter, value);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        ASSERT_TRUE(doc.isObject()) << error.errorString().toStdString();
        EXPECT_EQ(doc[counter][QStringLiteral("type")].toString(), QStringLiteral("int"));
        if (value > -(qint64(1) << 53) && value < (qint64(1) << 53)) {
            EXPECT_EQ(doc[counter][QStringLiteral("value")].toInteger(), value);
        }
        EXPECT_EQ(doc[QStringLiteral("tenant_id")][QStringLiteral("value")].toString(), QStringLiteral("tienda_1"));

        PreferenceStore::reloadForTests();
        auto &again = PreferenceStore::instance();
        EXPECT_EQ(again.getInt(counter), value);
        EXPECT_EQ(again.getString(QStringLiteral("tenant_id")), QStringLiteral("tienda_1"));
        EXPECT_EQ(again.getDouble(QStringLiteral("tasa_bcv")), 36.5);
        EXPECT_EQ(again.getBool(QStringLiteral("zz_last")), true);
        EXPECT_EQ(again.keys().size(), 4);
    }
    EXPECT_EQ(QDir(appDir()).entryList(QDir::Files), QStringList{QStringLiteral("preferences.json")});
}

// A file someone else wrote since (an older version's layout, a hand edit of the same size) is
// never written into at a place it no longer has: the set replaces it whole, from the store's values.
TEST_F(PreferenceStoreTest, AFileChangedBehindTheStoreIsReplacedWholeOnTheNextSet)
{
    const QString path = appDir() + QStringLiteral("/preferences.json");
    const QString counter = QStringLiteral("fiscal_control_inicial");
    const auto readFile = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto writeFile = [&](const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    struct Case {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"the older layout, indented",
         [&] {
             writeFile(QJsonDocument::fromJson(readFile()).toJson(QJsonDocument::Indented));
         }},
        {"a hand edit of the same size",
         [&] {
             QByteArray bytes = readFile();
             const qsizetype at = bytes.indexOf(R"("value":5 )");
             ASSERT_GE(at, 0);
             bytes[at + 8] = '9';
             writeFile(bytes);
         }},
        {"the file removed", [&] { ASSERT_TRUE(QFile::remove(path)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceStore::reloadForTests();
        auto &prefs = PreferenceStore::instance();
        prefs.clear();
        prefs.setInt(counter, 5);
        prefs.setString(QStringLiteral("tenant_id"), QStringLiteral("tienda_1"));
        c.change();
        prefs.setInt(counter, 6);
        const QJsonDocument doc = QJsonDocument::fromJson(readFile());
        ASSERT_TRUE(doc.isObject());
        EXPECT_EQ(doc[counter][QStringLiteral("value")].toInteger(), 6);
        PreferenceStore::reloadForTests();
        EXPECT_EQ(PreferenceStore::instance().getInt(counter), 6);
        EXPECT_EQ(PreferenceStore::instance().getString(QStringLiteral("tenant_id")), QStringLiteral("tienda_1"));
    }
}

// An integer overwritten in place must lie within one 512-byte sector, which a disk writes whole:
// across two, a power cut could leave the new digits in one and the old in the other, a counter
// lower than the numbers it has handed out.
TEST_F(PreferenceStoreTest, NoIntegerInTheFileCrossesASector)
{
    auto &prefs = PreferenceStore::instance();
    QStringList keys;
    for (int n = 0; n < 60; ++n) {
        keys << QStringLiteral("counter_") + QString(n * 7, u'x');
        prefs.setInt(keys.back(), std::numeric_limits<qint64>::min() + n);
        prefs.setString(QStringLiteral("text_%1").arg(n), QString(n % 13, u'y'));
    }
    QFile file(appDir() + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    ASSERT_GT(text.size(), 4 * 512);
    for (const QString &key : keys) {
        SCOPED_TRACE(key.size());
        const QByteArray entry = '"' + key.toUtf8() + R"(": {"type":"int","value":)";
        qsizetype at = text.indexOf(entry);
        ASSERT_GE(at, 0);
        at += entry.size();
        while (text[at] == ' ')
            ++at;
        EXPECT_EQ(at / 512, (at + 19) / 512) << "the number's 20 characters from byte " << at;
    }
}
