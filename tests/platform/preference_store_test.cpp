#include "core/errors.h"
#include "platform/preference_store.h"
#include "test_env.h"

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

TEST_F(PreferenceStoreTest, CorruptFileStartsEmptyInsteadOfFailing)
{
    QFile f(appDir() + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ truncated");
    f.close();
    PreferenceStore::reloadForTests();
    EXPECT_TRUE(PreferenceStore::instance().keys().isEmpty());
    PreferenceStore::instance().setInt(QStringLiteral("k"), 3);
    EXPECT_EQ(PreferenceStore::instance().getInt(QStringLiteral("k")), 3);
}
