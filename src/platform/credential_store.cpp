#include "platform/credential_store.h"

#include "core/errors.h"

#include <QCoroSignal>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace CredentialStore {
namespace {
const QString kService = QStringLiteral("VelnorPOS");

template <typename Job> void prepare(Job &job, const QString &key)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
}

// Starts the job once this coroutine is suspended on its finished signal, so a job that
// finishes at once cannot be missed.
QCoro::Task<void> startAndWait(QKeychain::Job &job)
{
    QTimer::singleShot(0, &job, [&job] { job.start(); });
    co_await qCoro(&job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const QKeychain::Job &job, const char *what)
{
    throw Exception(
        QStringLiteral("Credential storage %1 failed: %2").arg(QString::fromLatin1(what), job.errorString()));
}
} // namespace

QCoro::Task<QString> read(QString key)
{
    QKeychain::ReadPasswordJob job(kService);
    prepare(job, key);
    co_await startAndWait(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return QString();
    if (job.error() != QKeychain::NoError)
        fail(job, "read");
    co_return job.textData();
}

QCoro::Task<void> write(QString key, QString value)
{
    QKeychain::WritePasswordJob job(kService);
    prepare(job, key);
    job.setTextData(value);
    co_await startAndWait(job);
    if (job.error() != QKeychain::NoError)
        fail(job, "write");
}

QCoro::Task<void> remove(QString key)
{
    QKeychain::DeletePasswordJob job(kService);
    prepare(job, key);
    co_await startAndWait(job);
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)
        co_return;
    // The Secret Service finds the entry, then deletes it: another process (a second program of
    // the till's, a set-up command) that removed it in between leaves it gone, as asked.
    QKeychain::ReadPasswordJob check(kService);
    prepare(check, key);
    co_await startAndWait(check);
    if (check.error() != QKeychain::EntryNotFound)
        fail(job, "remove");
}
} // namespace CredentialStore
