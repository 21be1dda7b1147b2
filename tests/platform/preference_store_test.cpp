/*
 * Tests a singleton store that keeps typed values in preferences.json under the test's app
 * directory. Each test writes through PreferenceStore::instance(), calls reloadForTests() to stand
 * in for a restart, then reads the values back and often inspects the file's bytes or JSON
 * directly. The cases cover type checks on read, file permissions, an unreadable file set aside,
 * writes failing under FileSizeLimit, integers of every width, a file changed behind the store,
 * and the counter moved out to invoice_counter. Clock::setNowForTests pins the time that appears
 * in the set-aside file's name.
 */
#include "core/clock.h"
#include "core/date_time.h"
#include "core/errors.h"
#include "core/log.h"
#include "file_size_limit.h"
#include "platform/preference_store.h"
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
    // The "ñ" entry checks that non-ASCII text survives the write and the reload, not just plain
    // letters.
    prefs.setStringList(QStringLiteral("list"), {QStringLiteral("a"), QStringLiteral("ñ")});

    // After the reload the old reference is not reused: instance() is taken again as `again`, so
    // every read below comes from what reached the disk.
    PreferenceStore::reloadForTests();
    auto &again = PreferenceStore::instance();
    EXPECT_EQ(again.getDouble(QStringLiteral("tasa_bcv")), 40.0);
    EXPECT_EQ(again.getInt(QStringLiteral("lan_server_port")), 8080);
    EXPECT_EQ(again.getBool(QStringLiteral("admin_panel_enabled")), true);
    EXPECT_EQ(again.getString(QStringLiteral("tenant_id")), QStringLiteral("tienda_1"));
    EXPECT_EQ(again.getStringList(QStringLiteral("list")), (QStringList{QStringLiteral("a"), QStringLiteral("ñ")}));
    // A key that was never set reads as an empty optional rather than throwing.
    EXPECT_FALSE(again.getString(QStringLiteral("missing")).has_value());
}

TEST_F(PreferenceStoreTest, ReadingWithAnotherTypeIsATypeError)
{
    auto &prefs = PreferenceStore::instance();
    prefs.setDouble(QStringLiteral("tasa_bcv"), 40.0);
    prefs.setInt(QStringLiteral("port"), 1);
    // Getters never convert between types: the double 40.0 cannot be read as an int, and the int 1
    // cannot be read as a double.
    EXPECT_THROW(prefs.getInt(QStringLiteral("tasa_bcv")), TypeError);
    EXPECT_THROW(prefs.getString(QStringLiteral("tasa_bcv")), TypeError);
    EXPECT_THROW(prefs.getDouble(QStringLiteral("port")), TypeError);
}

TEST_F(PreferenceStoreTest, FileIsPrivateAndRemovalPersists)
{
    auto &prefs = PreferenceStore::instance();
    prefs.setString(QStringLiteral("auth_token"), QStringLiteral("x"));
    // Setting and then removing the key makes the store write the file at least once before its
    // permissions are checked.
    prefs.remove(QStringLiteral("auth_token"));
    const QString path = appDir() + QStringLiteral("/preferences.json");
    // The mask keeps only the group-read and other-read bits, so zero means no one but the owner
    // can read the file.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    PreferenceStore::reloadForTests();
    // The removal must reach the disk, not just memory, since the key stays absent after a
    // restart.
    EXPECT_FALSE(PreferenceStore::instance().containsKey(QStringLiteral("auth_token")));
}

// An unreadable preferences.json used to be overwritten by the first write, losing the shop's
// settings (its tenant id among them): it is now kept aside under a name with the time.
TEST_F(PreferenceStoreTest, AnUnreadableFileIsKeptAsideBeforeTheFirstWrite)
{
    const QString path = appDir() + QStringLiteral("/preferences.json");
    // The suffix is the pinned clock time in compact form: 2024-01-02 03:04:05 UTC becomes
    // 20240102T030405.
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
             // The JSON breaks off inside a string, so it cannot be parsed; keptWhole looks for
             // this exact tail to prove the bytes were moved aside unchanged.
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
    // Pins "now" so the aside name built above matches the one the store derives.
    Clock::setNowForTests([] { return DateTime::utc(2024, 1, 2, 3, 4, 5).microsecondsSinceEpoch(); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        PreferenceStore::reloadForTests();
        // The capture starts after the reload and before the first write, because the "kept as"
        // message is logged on that write.
        Log::Capture log;
        // An unreadable file loads as an empty store instead of failing the load.
        EXPECT_TRUE(PreferenceStore::instance().keys().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(aside)) << "kept in place until something is written";
        // This first write is what moves the bad file aside and then writes a new
        // preferences.json.
        PreferenceStore::instance().setInt(QStringLiteral("k"), 3);
        EXPECT_TRUE(c.keptWhole());
        EXPECT_TRUE(log.contains(QStringLiteral("PreferenceStore: the unreadable %1 was kept as %2").arg(path, aside)))
            << log.lines().join(u'\n').toStdString();
        // A second write after the move goes to the new file and must survive the restart that
        // follows.
        PreferenceStore::instance().setInt(QStringLiteral("k"), 4);
        PreferenceStore::reloadForTests();
        EXPECT_EQ(PreferenceStore::instance().getInt(QStringLiteral("k")), 4);
        // Cleanup leaves neither path behind, so the next case starts from nothing; the aside copy
        // is a folder in the second case and a file in the first.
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
    const QString port = QStringLiteral("lan_server_port");
    const QString tenant = QStringLiteral("tenant_id");
    const QString rate = QStringLiteral("tasa_bcv");
    // Returns an empty array if the file cannot be opened, so a missing file also fails the
    // comparison at 145.
    auto readFile = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    struct Case {
        const char *name;
        std::function<void(PreferenceStore &)> change;
    } cases[] = {
        {"an integer", [&](PreferenceStore &p) { p.setInt(port, 43); }},
        {"a text", [&](PreferenceStore &p) { p.setString(tenant, QStringLiteral("otra_tienda")); }},
        {"a new key", [&](PreferenceStore &p) { p.setDouble(QStringLiteral("tasa_euro"), 40.0); }},
        {"a removal", [&](PreferenceStore &p) { p.remove(rate); }},
        {"clearing", [&](PreferenceStore &p) { p.clear(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PreferenceStore::reloadForTests();
        auto &prefs = PreferenceStore::instance();
        // Every case starts from the same three-key file, whose bytes are kept in `before` and
        // whose keys are kept in keysBefore.
        prefs.clear();
        prefs.setInt(port, 42);
        prefs.setString(tenant, QStringLiteral("tienda_1"));
        prefs.setDouble(rate, 36.5);
        const QByteArray before = readFile();
        const QStringList keysBefore = prefs.keys();
        {
            // Writes inside this block fail the way a full disk does, which active() confirms; the
            // closing brace ends the limit before anything is checked.
            FileSizeLimit full(1);
            ASSERT_TRUE(full.active());
            EXPECT_THROW(c.change(prefs), PlatformError);
        }
        EXPECT_EQ(readFile(), before) << "the file on disk is the one before the failed write";
        EXPECT_EQ(QDir(appDir()).entryList(QDir::Files), QStringList{QStringLiteral("preferences.json")})
            << "no half-written copy is left beside it";
        // Memory is rolled back as well as the file: even for "clearing" all three keys remain,
        // and "a new key" adds none.
        EXPECT_EQ(prefs.keys().size(), keysBefore.size());
        EXPECT_EQ(prefs.getInt(port), 42);
        EXPECT_EQ(prefs.getString(tenant), QStringLiteral("tienda_1"));
        EXPECT_EQ(prefs.getDouble(rate), 36.5);
        EXPECT_FALSE(prefs.containsKey(QStringLiteral("tasa_euro")));

        // The next write that succeeds stores the old values, not the one that failed.
        prefs.setBool(QStringLiteral("admin_panel_enabled"), true);
        // The restart proves the successful bool write carried the three original values, not the
        // ones that failed.
        PreferenceStore::reloadForTests();
        auto &again = PreferenceStore::instance();
        EXPECT_EQ(again.getInt(port), 42);
        EXPECT_EQ(again.getString(tenant), QStringLiteral("tienda_1"));
        EXPECT_EQ(again.getDouble(rate), 36.5);
        EXPECT_FALSE(again.containsKey(QStringLiteral("tasa_euro")));
        EXPECT_EQ(again.getBool(QStringLiteral("admin_panel_enabled")), true);
    }
}

// Whatever number an integer set again holds (more digits, fewer, negative, the extremes), the file
// stays valid JSON for every reader and a restart reads every key as set.
TEST_F(PreferenceStoreTest, IntegersSetAgainReadBackWholeAfterARestart)
{
    const QString path = appDir() + QStringLiteral("/preferences.json");
    const QString counter = QStringLiteral("tasa_last_fetch_time");
    // Each round restarts the store: it is reached afresh each time.
    const auto prefs = []() -> PreferenceStore & { return PreferenceStore::instance(); };
    prefs().setString(QStringLiteral("tenant_id"), QStringLiteral("tienda_1"));
    prefs().setDouble(QStringLiteral("tasa_bcv"), 36.5);
    prefs().setInt(counter, 1);
    prefs().setBool(QStringLiteral("zz_last"), true);
    // The values cross digit-count boundaries (9 to 10, 99 to 100), change sign, hit zero and both
    // qint64 extremes, then drop back to 7, so the written number grows and shrinks between
    // rounds.
    for (const qint64 value :
         {qint64(9), qint64(10), qint64(99), qint64(100), qint64(-5), qint64(0), qint64(123456789012),
          std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), qint64(7)}) {
        SCOPED_TRACE(value);
        prefs().setInt(counter, value);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        ASSERT_TRUE(doc.isObject()) << error.errorString().toStdString();
        // The type tag stays "int" whatever the size of the value.
        EXPECT_EQ(doc[counter][QStringLiteral("type")].toString(), QStringLiteral("int"));
        // The file's number is only compared within ±2^53, where a double holds every integer
        // exactly; for example, 123456789012 is checked here but the extremes are not. The restart
        // read at 196 covers every value.
        if (value > -(qint64(1) << 53) && value < (qint64(1) << 53)) {
            EXPECT_EQ(doc[counter][QStringLiteral("value")].toInteger(), value);
        }
        // A neighbouring key still reads correctly, so a change in the number's width did not
        // damage the text around it.
        EXPECT_EQ(doc[QStringLiteral("tenant_id")][QStringLiteral("value")].toString(), QStringLiteral("tienda_1"));

        PreferenceStore::reloadForTests();
        auto &again = PreferenceStore::instance();
        EXPECT_EQ(again.getInt(counter), value);
        EXPECT_EQ(again.getString(QStringLiteral("tenant_id")), QStringLiteral("tienda_1"));
        EXPECT_EQ(again.getDouble(QStringLiteral("tasa_bcv")), 36.5);
        EXPECT_EQ(again.getBool(QStringLiteral("zz_last")), true);
        // Exactly the four keys set above exist after each restart, with none lost or added.
        EXPECT_EQ(again.keys().size(), 4);
    }
    // No temporary or leftover file remains after all the rounds.
    EXPECT_EQ(QDir(appDir()).entryList(QDir::Files), QStringList{QStringLiteral("preferences.json")});
}

// A file someone else wrote since (an older version's layout, a hand edit of the same size) is
// never written into at a place it no longer has: the set replaces it whole, from the store's values.
TEST_F(PreferenceStoreTest, AFileChangedBehindTheStoreIsReplacedWholeOnTheNextSet)
{
    const QString path = appDir() + QStringLiteral("/preferences.json");
    const QString counter = QStringLiteral("lan_server_port");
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
         [&] { writeFile(QJsonDocument::fromJson(readFile()).toJson(QJsonDocument::Indented)); }},
        {"a hand edit of the same size",
         [&] {
             QByteArray bytes = readFile();
             // Finds the counter written compactly by the store; `"value":` is 8 characters, so
             // at+8 is the digit 5, and swapping it for 9 keeps the size unchanged.
             const qsizetype at = bytes.indexOf(R"("value":5})");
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
        // The change happens behind the store, which still holds 5 for the counter in memory.
        c.change();
        prefs.setInt(counter, 6);
        const QJsonDocument doc = QJsonDocument::fromJson(readFile());
        ASSERT_TRUE(doc.isObject());
        // The file holds 6 from the store's own values, whichever change was made to it behind the
        // store.
        EXPECT_EQ(doc[counter][QStringLiteral("value")].toInteger(), 6);
        PreferenceStore::reloadForTests();
        EXPECT_EQ(PreferenceStore::instance().getInt(counter), 6);
        // The tenant id comes back even when the file was deleted, because the set rewrites every
        // key from memory.
        EXPECT_EQ(PreferenceStore::instance().getString(QStringLiteral("tenant_id")), QStringLiteral("tienda_1"));
    }
}

// The invoice counter moves out of preferences.json on this version's first start. The file keeps
// the value it had, in the form an older build reads, and the counter lives on beside it.
TEST_F(PreferenceStoreTest, TheCounterMovesOutOfThePreferencesOnTheFirstStart)
{
    const QString path = appDir() + QStringLiteral("/preferences.json");
    const QString counter = QStringLiteral("fiscal_control_inicial");
    const auto readFile = [&] {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object();
    };
    {
        QFile f(path); // as an older build wrote it: the counter in place, padded
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The counter's value is padded with spaces inside its object, the layout this load must
        // still read.
        f.write("{\n    \"fiscal_control_inicial\": {\"type\":\"int\",\"value\":1001                }"
                ",\n    \"tenant_id\": {\"type\":\"string\",\"value\":\"tienda_1\"}\n}\n");
    }
    PreferenceStore::reloadForTests();
    // The first load reads 1001 from the JSON and creates invoice_counter beside preferences.json.
    EXPECT_EQ(PreferenceStore::instance().getInt(counter), 1001);
    EXPECT_TRUE(QFileInfo::exists(appDir() + QStringLiteral("/invoice_counter")));
    // Both the plain set and setCounter go to the counter: after the restart getInt returns 1003,
    // the last value written, and the entry is not in doubt.
    PreferenceStore::instance().setInt(counter, 1002);
    PreferenceStore::instance().setCounter(1003, std::nullopt);
    PreferenceStore::reloadForTests();
    EXPECT_EQ(PreferenceStore::instance().getInt(counter), 1003);
    EXPECT_FALSE(PreferenceStore::instance().counter().inDoubt);
    EXPECT_TRUE(PreferenceStore::instance().containsKey(counter));
    EXPECT_EQ(PreferenceStore::instance().getString(QStringLiteral("tenant_id")), QStringLiteral("tienda_1"));

    const QJsonObject file = readFile();
    EXPECT_EQ(file[counter][QStringLiteral("type")].toString(), QStringLiteral("int"));
    // Neither write reached the JSON, which still reads 1001 in the form the padded file used.
    EXPECT_EQ(file[counter][QStringLiteral("value")].toInteger(), 1001) << "the older build's value stays";
    EXPECT_EQ(file[QStringLiteral("tenant_id")][QStringLiteral("value")].toString(), QStringLiteral("tienda_1"));

    // Removed, the counter is gone with the value kept for an older build: nothing moves back.
    PreferenceStore::instance().remove(counter);
    PreferenceStore::reloadForTests();
    EXPECT_FALSE(PreferenceStore::instance().containsKey(counter));
    // The removal also deletes the JSON entry, so a reload cannot bring the counter back from it.
    EXPECT_FALSE(readFile().contains(counter));
    EXPECT_EQ(PreferenceStore::instance().getString(QStringLiteral("tenant_id")), QStringLiteral("tienda_1"));
}
