#pragma once

#include <QCoroTask>
#include <QString>

// Protected per-user secrets (the cloud token, the shared LAN key) in the platform's
// credential storage: the Credential Manager on Windows, the Secret Service on Linux.
// Service name "VelnorPOS"; no insecure fallback.
namespace CredentialStore {
// The stored text, or the empty text when the entry does not exist.
// Throws Exception when the storage cannot be reached.
QCoro::Task<QString> read(QString key);
// Stores `value` under `key`, replacing what was there. Throws Exception on failure.
QCoro::Task<void> write(QString key, QString value);
// Removes the entry; a missing entry is not an error. Throws Exception on failure.
QCoro::Task<void> remove(QString key);
} // namespace CredentialStore
