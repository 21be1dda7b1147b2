#pragma once

#include <QString>

// The computer name and the machine id that identify this workstation.
struct MachineIdentity {
    QString computerName;
    // The registry's "MachineId" under HKLM\SOFTWARE\Microsoft\SQMClient on Windows (the empty
    // text when the key has no such value); the system's machine id elsewhere.
    QString machineId;
};

// Facts about the running machine; tests replace it with a fake.
class MachineInfo {
public:
    virtual ~MachineInfo() = default;

    // Throws PlatformError when the machine information cannot be read.
    virtual MachineIdentity identity() const;
    virtual QString hostName() const;
    virtual int processorCount() const;

    // The process-wide instance over the running system.
    static const MachineInfo &system();
};
