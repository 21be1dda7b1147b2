#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class MachineInfo;
class ProcessRunner;

// The workstation's fingerprint: built once from the machine's hardware identifiers, kept in the
// preference "hw_fingerprint" and reused by every later start.
class HardwareService final {
public:
    static HardwareService &instance();

    // The stored fingerprint, or a new one, built and stored first. Later calls return the value
    // held in memory. Throws only when the preference store fails; nothing is held then.
    QCoro::Task<QString> getFingerprint();

    // The management tool's time limit: a tool that runs longer is ended and counts as no answer.
    static constexpr int kToolTimeoutMs = 10'000;

    // Test seams: replace the tool runner and the machine information (nullptr restores the
    // system's), and forget the value held in memory.
    void setPlatformForTests(ProcessRunner *runner, const MachineInfo *machineInfo);
    void resetForTests();

private:
    HardwareService();

    QCoro::Task<QString> _getOrBuildFingerprint();
    QCoro::Task<QString> _buildFingerprint();
    QCoro::Task<QString> _windowsFingerprint();
    QString _fallbackFingerprint() const;
    QCoro::Task<std::optional<QString>> _runWmic(QString arguments);

    std::optional<QString> _fingerprint;
    ProcessRunner *_runner;
    const MachineInfo *_machineInfo;
};
