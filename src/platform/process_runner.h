#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// What a finished program left behind.
struct ProcessResult {
    int exitCode = 0;
    QByteArray standardOutput;
};

// Starts external programs. The system runner starts the program directly (never through a
// command shell), with its standard input closed; tests replace it with a fake.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Runs `program` with `arguments` and waits for it to end, at most `timeoutMs` in all.
    // Returns none when the program cannot be found or started, crashes, or runs out of time
    // (it is then killed). Never throws.
    virtual QCoro::Task<std::optional<ProcessResult>> run(QString program, QStringList arguments, int timeoutMs) = 0;

    // The process-wide runner over QProcess.
    static ProcessRunner &system();
};
