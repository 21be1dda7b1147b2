#pragma once

#include "core/errors.h"
#include "platform/machine_info.h"
#include "platform/process_runner.h"

#include <QHash>

#include <optional>

// A tool runner that answers from a script keyed by the argument list and records each call.
class FakeProcessRunner final : public ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList arguments;
        int timeoutMs;
    };

    // No answer scripted for some arguments means "the tool cannot be started".
    QHash<QString, ProcessResult> answers;
    QList<Call> calls;

    QCoro::Task<std::optional<ProcessResult>> run(QString program, QStringList arguments, int timeoutMs) override
    {
        calls.append({program, arguments, timeoutMs});
        const auto it = answers.constFind(arguments.join(u' '));
        if (it == answers.constEnd())
            co_return std::nullopt;
        co_return *it;
    }
};

class FakeMachineInfo final : public MachineInfo {
public:
    std::optional<MachineIdentity> machine; // none: unreadable
    QString host = QStringLiteral("CAJA1");
    int processors = 4;

    MachineIdentity identity() const override
    {
        if (!machine)
            throw PlatformError(QStringLiteral("registry unavailable"));
        return *machine;
    }
    QString hostName() const override { return host; }
    int processorCount() const override { return processors; }
};
