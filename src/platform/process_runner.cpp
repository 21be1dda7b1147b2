#include "platform/process_runner.h"

#include <QCoroProcess>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>

namespace {
class SystemProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<std::optional<ProcessResult>> run(QString program, QStringList arguments, int timeoutMs) override
    {
        // Resolve through PATH only: a bare name must not pick up a file from the working folder.
        const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            co_return std::nullopt;

        QDeadlineTimer deadline(timeoutMs);
        QProcess process;
        process.setProgram(path);
        process.setArguments(arguments);
        // Some tools wait for input on an open standard input; give them none.
        process.setStandardInputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::SeparateChannels);

        // The process wrapper and each task live in named objects, not in the co_await
        // expression: GCC 12 may destroy temporaries of a co_await full-expression twice.
        auto coProcess = qCoro(process);
        auto starting = coProcess.start(QIODevice::ReadOnly, std::chrono::milliseconds(deadline.remainingTime()));
        const bool started = co_await std::move(starting);
        if (!started)
            co_return std::nullopt;
        auto waiting = coProcess.waitForFinished(std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime())));
        const bool finished = co_await std::move(waiting);
        if (!finished) {
            process.kill();
            process.waitForFinished(1000);
            co_return std::nullopt;
        }
        if (process.exitStatus() != QProcess::NormalExit)
            co_return std::nullopt;
        co_return ProcessResult{process.exitCode(), process.readAllStandardOutput()};
    }
};
} // namespace

ProcessRunner &ProcessRunner::system()
{
    static SystemProcessRunner runner;
    return runner;
}
