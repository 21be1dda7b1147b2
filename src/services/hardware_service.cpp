/*
 * Works out the workstation's fingerprint once and keeps it both in memory and in the preference
 * store. getFingerprint returns the in-memory value if there is one. Otherwise
 * _getOrBuildFingerprint reads the stored preference and builds a fingerprint only when that is
 * empty. A build tries the wmic product UUID, then the disk serial, then computer name plus
 * machine id, and falls back to host name and processor count when a std::exception escapes. The
 * singleton's tool runner and machine information are swappable pointers for tests.
 */
#include "services/hardware_service.h"

#include "core/errors.h"
#include "core/log.h"
#include "platform/machine_info.h"
#include "platform/preference_store.h"
#include "platform/process_runner.h"
#include "services/preference_keys.h"

#include <QRegularExpression>

namespace {
const QString kFingerprintKey = PrefKey::hwFingerprint;
} // namespace

HardwareService &HardwareService::instance()
{
    // A function-local static: built on the first call and shared by every later caller.
    static HardwareService service;
    return service;
}

HardwareService::HardwareService() : _runner(&ProcessRunner::system()), _machineInfo(&MachineInfo::system()) {}

void HardwareService::setPlatformForTests(ProcessRunner *runner, const MachineInfo *machineInfo)
{
    // A null argument puts back the system object instead of leaving a null pointer.
    _runner = runner ? runner : &ProcessRunner::system();
    _machineInfo = machineInfo ? machineInfo : &MachineInfo::system();
}

// Only the in-memory copy is dropped: the stored preference stays, so the next call returns it
// instead of rebuilding.
void HardwareService::resetForTests() { _fingerprint.reset(); }

QCoro::Task<QString> HardwareService::getFingerprint()
{
    if (_fingerprint)
        co_return *_fingerprint;
    const QString fingerprint = co_await _getOrBuildFingerprint();
    // Skipped when the await throws, so a failed read or write caches nothing and the next call
    // tries again.
    _fingerprint = fingerprint;
    co_return fingerprint;
}

QCoro::Task<QString> HardwareService::_getOrBuildFingerprint()
{
    // A missing key and an empty stored value both count as none, so an empty fingerprint is never
    // reused.
    const QString stored = PreferenceStore::instance().getString(kFingerprintKey).value_or(QString());
    if (!stored.isEmpty())
        co_return stored;
    const QString fingerprint = co_await _buildFingerprint();
    // Stored before logging; a failing setString propagates and skips the log. The log shows only
    // the first 12 characters.
    PreferenceStore::instance().setString(kFingerprintKey, fingerprint);
    Log::line(QStringLiteral("[HW] Fingerprint generado: ") + fingerprint.left(12) + QStringLiteral("…"));
    co_return fingerprint;
}

QCoro::Task<QString> HardwareService::_buildFingerprint()
{
    try {
        co_return co_await _windowsFingerprint();
    } catch (const std::exception &error) {
        Log::line(QStringLiteral("[HW] Error obteniendo fingerprint: ") + errorText(error) +
                  QStringLiteral(" — usando fallback"));
    }
    // Reached only after a caught std::exception; it needs no external tool.
    co_return _fallbackFingerprint();
}

QCoro::Task<QString> HardwareService::_windowsFingerprint()
{
    // Each task is created in its own statement: GCC 12 may destroy temporaries of a co_await
    // full-expression twice.
    auto uuidQuery = _runWmic(QStringLiteral("csproduct get UUID"));
    // An empty optional (tool failure, nonzero exit or heading-only output) moves on to the disk
    // serial.
    if (const auto uuid = co_await std::move(uuidQuery))
        co_return *uuid;
    auto serialQuery = _runWmic(QStringLiteral("diskdrive get serialNumber"));
    if (const auto serial = co_await std::move(serialQuery))
        co_return *serial;
    const MachineIdentity machine = _machineInfo->identity();
    // For example, computer name "PC1" and machine id "abc" give "PC1:abc".
    co_return machine.computerName + u':' + machine.machineId;
}

QString HardwareService::_fallbackFingerprint() const
{
    // For example, host "till" with 4 processors gives "till:windows:4".
    return _machineInfo->hostName() + QStringLiteral(":windows:") + QString::number(_machineInfo->processorCount());
}

QCoro::Task<std::optional<QString>> HardwareService::_runWmic(QString arguments)
{
    try {
        // Split on single spaces, so "csproduct get UUID" becomes three arguments; an argument
        // cannot itself hold a space.
        const QStringList args = arguments.split(u' ');
        auto running = _runner->run(QStringLiteral("wmic"), args, kToolTimeoutMs);
        const auto result = co_await std::move(running);
        if (!result || result->exitCode != 0)
            co_return std::nullopt;
        static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
        QStringList pieces;
        // Output is decoded with the local 8-bit code page, and runs of CR and LF both count as
        // one break.
        for (const QString &piece : QString::fromLocal8Bit(result->standardOutput).split(lineBreaks)) {
            const QString trimmed = piece.trimmed();
            if (!trimmed.isEmpty())
                pieces.append(trimmed);
        }
        // The answer begins with a column heading: a heading alone carries no value.
        if (pieces.size() < 2)
            co_return std::nullopt;
        // The last non-empty line: for output "UUID\r\r\nX\r\r\n" the pieces are "UUID" and "X",
        // giving "X". With several disks this is the last one's serial.
        co_return pieces.last();
    } catch (...) {
        // Any exception becomes no answer, so the caller tries its next source.
        co_return std::nullopt;
    }
}
