#include "platform/credential_store.h"
#include "test_env.h"

#include <QUuid>

// Runs against the real Secret Service that scripts/test starts.
TEST(CredentialStore, WriteReadRemove)
{
    const QString key = QStringLiteral("test_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_EQ(runTask(CredentialStore::read(key)), QString());
    runTask(CredentialStore::write(key, QStringLiteral("s3cr3t ñ")));
    EXPECT_EQ(runTask(CredentialStore::read(key)), QStringLiteral("s3cr3t ñ"));
    runTask(CredentialStore::write(key, QStringLiteral("otra")));
    EXPECT_EQ(runTask(CredentialStore::read(key)), QStringLiteral("otra"));
    runTask(CredentialStore::remove(key));
    EXPECT_EQ(runTask(CredentialStore::read(key)), QString());
    runTask(CredentialStore::remove(key)); // removing what is gone is fine
}
