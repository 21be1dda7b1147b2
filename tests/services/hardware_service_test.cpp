/*
 * Checks how HardwareService builds, stores and reuses a machine fingerprint, using
 * FakeProcessRunner and FakeMachineInfo in place of real tools and machine data. Each test starts
 * from a fresh app directory from AppDirTest and a reset service wired to the fakes. TearDown
 * unwires the fakes and resets the service again, so no test sees a value another one left in
 * memory. The cases pin the order of sources: the wmic UUID query, then the disk serial query,
 * then computer name plus machine id, then a host:windows:processor-count fallback. A stored
 * hw_fingerprint preference, or a value already held in memory, skips every one of them.
 */
#include "fake_platform.h"
#include "test_env.h"

#include "core/log.h"
#include "platform/preference_store.h"
#include "services/hardware_service.h"

namespace {
// The preference key the service reads first and writes its result to; tests remove or preset it
// to choose whether any source runs.
const QString kKey = QStringLiteral("hw_fingerprint");

// A successful tool run, exit code 0 with the given output bytes; cases that need another exit
// code build ProcessResult directly.
ProcessResult ok(const char *output) { return {0, QByteArray(output)}; }

class HardwareServiceTest : public AppDirTest {
protected:
    void SetUp() override
    {
        AppDirTest::SetUp();
        // Reset before wiring, so a fingerprint held in memory by an earlier test cannot answer
        // this one.
        HardwareService::instance().resetForTests();
        HardwareService::instance().setPlatformForTests(&runner, &machine);
    }
    void TearDown() override
    {
        // Hands back nulls before the fixture's runner and machine, which were passed by address
        // in SetUp, are destroyed.
        HardwareService::instance().setPlatformForTests(nullptr, nullptr);
        HardwareService::instance().resetForTests();
        AppDirTest::TearDown();
    }
    // Drives getFingerprint through runTask; an exception from the task reaches the test, which
    // the EXPECT_THROW below relies on.
    QString fingerprint() { return runTask(HardwareService::instance().getFingerprint()); }

    FakeProcessRunner runner;
    FakeMachineInfo machine;
};
} // namespace

TEST_F(HardwareServiceTest, BuildsFromTheFirstFormThatAnswers)
{
    const QString uuid = QStringLiteral("csproduct get UUID");
    const QString disks = QStringLiteral("diskdrive get serialNumber");
    struct Case {
        const char *name;
        QHash<QString, ProcessResult> answers;
        std::optional<MachineIdentity> machine;
        QString expected;
        // toolRuns is how many calls the runner must have seen, checked before calls[0] and
        // calls[1] are read.
        int toolRuns;
    };
    // Traced: in the first case the heading line and blanks are dropped, leaving 4C4C4544-0042
    // after one run. A heading alone or a non-zero exit moves on to the disk query, where the last
    // serial wins, so WD-111 then ST-222 gives ST-222. With no tool at all the machine identity
    // gives name:id, and if that throws the defaults give CAJA1:windows:4.
    const Case cases[] = {
        {"uuid value, trimmed", {{uuid, ok("UUID  \r\r\n  4C4C4544-0042  \r\r\n\r\r\n")}}, {}, "4C4C4544-0042", 1},
        {"heading alone moves on to the disks",
         {{uuid, ok("UUID\r\r\n\r\r\n")}, {disks, ok("SerialNumber\r\nWD-111\r\n")}},
         {},
         "WD-111",
         2},
        {"non-zero exit moves on; last disk wins",
         {{uuid, {1, "UUID\r\nXYZ\r\n"}}, {disks, ok("SerialNumber  \r\r\nWD-111  \r\r\nST-222  \r\r\n")}},
         {},
         "ST-222",
         2},
        {"tool missing: computer name and machine id",
         {},
         MachineIdentity{QStringLiteral("CAJA1"), QStringLiteral("{ABC-123}")},
         "CAJA1:{ABC-123}",
         2},
        {"tool missing, machine info unreadable: fallback", {}, std::nullopt, "CAJA1:windows:4", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must begin with nothing stored and nothing held in memory, or the first case's
        // value would answer all the rest.
        PreferenceStore::instance().remove(kKey);
        HardwareService::instance().resetForTests();
        // Answers are keyed by the argument list joined with single spaces, which is how
        // FakeProcessRunner looks them up.
        runner.answers = c.answers;
        runner.calls.clear();
        machine.machine = c.machine;

        EXPECT_EQ(fingerprint(), c.expected);
        EXPECT_EQ(PreferenceStore::instance().getString(kKey), c.expected);
        // ASSERT rather than EXPECT, so calls[0] and calls[1] below are only read when they exist.
        ASSERT_EQ(runner.calls.size(), c.toolRuns);
        EXPECT_EQ(runner.calls[0].program, QStringLiteral("wmic"));
        EXPECT_EQ(runner.calls[0].arguments, (QStringList{"csproduct", "get", "UUID"}));
        EXPECT_EQ(runner.calls[0].timeoutMs, HardwareService::kToolTimeoutMs);
        if (c.toolRuns > 1) {
            EXPECT_EQ(runner.calls[1].arguments, (QStringList{"diskdrive", "get", "serialNumber"}));
        }
    }
}

TEST_F(HardwareServiceTest, FallbackLogsTheErrorThenTheFirstTwelveCharacters)
{
    Log::Capture log;
    // No machine identity is set, so identity() throws PlatformError. The log then shows that
    // error text, followed by the fingerprint cut to twelve characters: CAJA1:windows:4 becomes
    // CAJA1:window plus an ellipsis.
    EXPECT_EQ(fingerprint(), QStringLiteral("CAJA1:windows:4"));
    EXPECT_EQ(log.lines(),
              (QStringList{
                  QStringLiteral("[HW] Error obteniendo fingerprint: registry unavailable — usando fallback"),
                  QStringLiteral("[HW] Fingerprint generado: CAJA1:window…"),
              }));
}

TEST_F(HardwareServiceTest, ShortFingerprintIsStoredAndLoggedWhole)
{
    // No answers are scripted, so the tools count as missing. The empty machine id still gives the
    // name and a colon, and the three characters of PC: are under the twelve-character cut, so the
    // log carries them whole.
    machine.machine = MachineIdentity{QStringLiteral("PC"), QString()}; // no MachineId value
    Log::Capture log;
    EXPECT_EQ(fingerprint(), QStringLiteral("PC:"));
    EXPECT_EQ(PreferenceStore::instance().getString(kKey), QStringLiteral("PC:"));
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("[HW] Fingerprint generado: PC:…")});
}

TEST_F(HardwareServiceTest, StoredFingerprintIsUsedWithoutToolOrLog)
{
    // Any stored text is returned as it stands, with no check of its form, and neither a tool run
    // nor a log line happens.
    PreferenceStore::instance().setString(kKey, QStringLiteral("cualquier forma"));
    Log::Capture log;
    EXPECT_EQ(fingerprint(), QStringLiteral("cualquier forma"));
    EXPECT_TRUE(runner.calls.isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(HardwareServiceTest, EmptyStoredFingerprintIsRebuiltOverIt)
{
    // An empty stored string counts as no fingerprint: the UUID query runs and its result
    // overwrites the empty value.
    PreferenceStore::instance().setString(kKey, QString());
    // Plain LF line endings are read as well as the CR CR LF forms of the table above.
    runner.answers.insert(QStringLiteral("csproduct get UUID"), ok("UUID\nAAAA-BBBB\n"));
    EXPECT_EQ(fingerprint(), QStringLiteral("AAAA-BBBB"));
    EXPECT_EQ(PreferenceStore::instance().getString(kKey), QStringLiteral("AAAA-BBBB"));
}

TEST_F(HardwareServiceTest, SecondCallUsesTheValueHeldInMemory)
{
    PreferenceStore::instance().setString(kKey, QStringLiteral("primero"));
    EXPECT_EQ(fingerprint(), QStringLiteral("primero"));
    // A value of the wrong type would throw if the preference were read again.
    PreferenceStore::instance().setInt(kKey, 7);
    // The value held in memory answers, so the integer now under the key is never read.
    EXPECT_EQ(fingerprint(), QStringLiteral("primero"));
}

TEST_F(HardwareServiceTest, FailingPreferenceStoreReachesTheCallerAndHoldsNothing)
{
    PreferenceStore::instance().setInt(kKey, 7);
    // A preference of the wrong type makes getFingerprint throw TypeError before any tool runs.
    EXPECT_THROW(fingerprint(), TypeError);
    EXPECT_TRUE(runner.calls.isEmpty());
    PreferenceStore::instance().setString(kKey, QStringLiteral("luego"));
    // The failed call kept nothing in memory, so once the preference holds a string again that
    // string is read.
    EXPECT_EQ(fingerprint(), QStringLiteral("luego"));
}
