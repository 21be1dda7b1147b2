/*
 * Checks LanConfig's getters and setters for the mode, server address, port and LAN secret against
 * the real PreferenceStore and CredentialStore. Each test gets a fresh app directory and a
 * credential entry named with a random UUID, so runs never share a secret; TearDown removes that
 * entry and clears the override. Besides defaults and round trips, the tests pin several rules.
 * Mode names must match exactly. A preference of the wrong type throws TypeError to the caller. A
 * secret left in preferences moves into the credential store on first read, unless the store
 * already holds one.
 */
#include "test_env.h"

#include "core/errors.h"
#include "platform/credential_store.h"
#include "platform/preference_store.h"
#include "services/lan_config.h"

#include <QUuid>

namespace {
class LanConfigTest : public AppDirTest {
protected:
    void SetUp() override
    {
        AppDirTest::SetUp();
        // A random entry per test, so a secret written by one test, or left by an aborted run, is
        // never read by another.
        entry = QStringLiteral("test_lan_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        LanConfig::setSecretEntryForTests(entry);
    }
    void TearDown() override
    {
        // Removes whatever secret the test wrote, before the override pointing at this entry is
        // cleared.
        runTask(CredentialStore::remove(entry));
        LanConfig::setSecretEntryForTests({});
        AppDirTest::TearDown();
    }
    QString entry;
};
} // namespace

TEST_F(LanConfigTest, DefaultsWhenNothingIsStored)
{
    EXPECT_EQ(runTask(LanConfig::getMode()), LanMode::standalone);
    EXPECT_EQ(runTask(LanConfig::getServerIp()), QStringLiteral("192.168.1.100"));
    EXPECT_EQ(runTask(LanConfig::getServerPort()), 8080);
    EXPECT_EQ(runTask(LanConfig::getLanSecret()), QString());
}

TEST_F(LanConfigTest, ModeReadsOnlyTheExactNames)
{
    struct Case {
        const char *stored;
        LanMode expected;
    } const cases[] = {
        {"server", LanMode::server},     {"client", LanMode::client},     {"standalone", LanMode::standalone},
        {"Server", LanMode::standalone}, {"CLIENT", LanMode::standalone}, {" client", LanMode::standalone},
        {"", LanMode::standalone},
    };
    // Only the exact lower-case names map to server or client. Another case, a leading blank or an
    // empty string falls back to standalone rather than failing.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        PreferenceStore::instance().setString(QStringLiteral("lan_mode"), QString::fromUtf8(c.stored));
        EXPECT_EQ(runTask(LanConfig::getMode()), c.expected);
    }
    // setMode stores modeName(mode) as a string preference, and reading it back gives the same
    // mode, for all three modes.
    for (LanMode mode : {LanMode::server, LanMode::client, LanMode::standalone}) {
        runTask(LanConfig::setMode(mode));
        EXPECT_EQ(PreferenceStore::instance().getString(QStringLiteral("lan_mode")), LanConfig::modeName(mode));
        EXPECT_EQ(runTask(LanConfig::getMode()), mode);
    }
}

TEST_F(LanConfigTest, AddressAndPortAreStored)
{
    runTask(LanConfig::setServerIp(QStringLiteral("10.0.0.5")));
    runTask(LanConfig::setServerPort(9090));
    EXPECT_EQ(runTask(LanConfig::getServerIp()), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(runTask(LanConfig::getServerPort()), 9090);
    // The port is stored as an integer preference, which is why a string under the same key throws
    // in the next test.
    EXPECT_EQ(PreferenceStore::instance().getInt(QStringLiteral("lan_server_port")), 9090);
}

TEST_F(LanConfigTest, ValueOfAnotherTypeReachesTheCaller)
{
    // The string 8080 is not converted to a number. The TypeError reaches the caller, and likewise
    // an integer stored under lan_mode.
    PreferenceStore::instance().setString(QStringLiteral("lan_server_port"), QStringLiteral("8080"));
    EXPECT_THROW(runTask(LanConfig::getServerPort()), TypeError);
    PreferenceStore::instance().setInt(QStringLiteral("lan_mode"), 1);
    EXPECT_THROW(runTask(LanConfig::getMode()), TypeError);
}

TEST_F(LanConfigTest, KeyLeftInPreferencesMovesToTheCredentialStoreOnFirstRead)
{
    PreferenceStore::instance().setString(QStringLiteral("lan_secret_key"), QStringLiteral("clave-vieja"));
    // The first read finds nothing in the credential store and takes the preference value. It
    // writes that value to the credential store and removes the preference; the second read then
    // gets it from the store.
    EXPECT_EQ(runTask(LanConfig::getLanSecret()), QStringLiteral("clave-vieja"));
    EXPECT_FALSE(PreferenceStore::instance().containsKey(QStringLiteral("lan_secret_key")));
    EXPECT_EQ(runTask(CredentialStore::read(entry)), QStringLiteral("clave-vieja"));
    EXPECT_EQ(runTask(LanConfig::getLanSecret()), QStringLiteral("clave-vieja"));
}

TEST_F(LanConfigTest, KeyAlreadyInTheCredentialStoreWinsOverTheLeftover)
{
    runTask(CredentialStore::write(entry, QStringLiteral("nueva")));
    PreferenceStore::instance().setString(QStringLiteral("lan_secret_key"), QStringLiteral("vieja"));
    // When both hold a secret, the credential store's value is returned, and the leftover
    // preference is still removed.
    EXPECT_EQ(runTask(LanConfig::getLanSecret()), QStringLiteral("nueva"));
    EXPECT_FALSE(PreferenceStore::instance().containsKey(QStringLiteral("lan_secret_key")));
}

TEST_F(LanConfigTest, SetStoresAsGivenAndTheEmptyTextRemovesTheKey)
{
    PreferenceStore::instance().setString(QStringLiteral("lan_secret_key"), QStringLiteral("vieja"));
    // The secret is stored without trimming its blanks, and setting it also drops a leftover
    // preference.
    runTask(LanConfig::setLanSecret(QStringLiteral(" con blancos ")));
    EXPECT_FALSE(PreferenceStore::instance().containsKey(QStringLiteral("lan_secret_key")));
    EXPECT_EQ(runTask(LanConfig::getLanSecret()), QStringLiteral(" con blancos "));

    // An empty secret removes the stored one, so the getter returns empty just as when nothing was
    // ever stored.
    runTask(LanConfig::setLanSecret(QString()));
    EXPECT_EQ(runTask(LanConfig::getLanSecret()), QString());
    runTask(LanConfig::setLanSecret(QString())); // removing what is gone is fine
}
