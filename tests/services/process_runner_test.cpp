#include "platform/process_runner.h"
#include "test_env.h"

namespace {
std::optional<ProcessResult> run(const QString &program, const QStringList &args, int timeoutMs = 5000)
{
    return runTask(ProcessRunner::system().run(program, args, timeoutMs));
}
} // namespace

TEST(ProcessRunner, RunsTheProgramDirectlyAndKeepsItsOutput)
{
    // No shell: the ";" and "$HOME" reach the program as plain text.
    const auto result = run(QStringLiteral("echo"), {QStringLiteral("a;"), QStringLiteral("$HOME")});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(result->standardOutput, QByteArray("a; $HOME\n"));
}

TEST(ProcessRunner, ReportsTheExitCode)
{
    const auto result = run(QStringLiteral("false"), {});
    ASSERT_TRUE(result);
    EXPECT_NE(result->exitCode, 0);
}

TEST(ProcessRunner, MissingProgramGivesNoAnswer) { EXPECT_FALSE(run(QStringLiteral("velnor-no-such-tool"), {})); }

TEST(ProcessRunner, ProgramThatOutlivesItsTimeLimitIsEndedWithNoAnswer)
{
    EXPECT_FALSE(run(QStringLiteral("sleep"), {QStringLiteral("30")}, 200));
}

TEST(ProcessRunner, ProgramGetsNoStandardInput)
{
    // `cat` reading an open pipe would never end; with no input it ends at once.
    const auto result = run(QStringLiteral("cat"), {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_TRUE(result->standardOutput.isEmpty());
}
