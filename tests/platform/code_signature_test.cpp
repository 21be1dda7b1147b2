/*
 * Checks the signature verifier against programs signed during the test by a shared signing
 * helper. The helper produces one file signed by the expected publisher, one signed by another
 * publisher under the same trusted authority, one signed by an untrusted certificate carrying the
 * publisher's name, and an unsigned program; the test then makes a copy of the good file altered
 * after signing. The helper is built once for the whole suite, and each test first asserts that it
 * reported no error. Each verify call returns a task that runTask drives to its result, and the
 * test checks the result's verified flag and reason.
 */
#include "platform/osslsigncode_verifier.h"
#include "test_env.h"
#include "test_signing.h"

#include <QFile>

namespace {
class CodeSignatureTest : public ::testing::Test {
protected:
    // One helper serves every test in the suite, so the keys and certificates are made once.
    // TearDownTestSuite deletes the helper and sets the pointer back to null.
    static void SetUpTestSuite() { signing = new TestSigning; }
    static void TearDownTestSuite()
    {
        delete signing;
        signing = nullptr;
    }
    // If the helper failed to set itself up, every test stops here and shows the helper's own
    // error text, rather than failing later on an unclear assertion.
    void SetUp() override { ASSERT_TRUE(signing->error().isEmpty()) << signing->error().toStdString(); }
    // Every file a test writes or reads lives in the helper's folder, so all of them go away with
    // that folder.
    QString path(const QString &name) const { return signing->dir() + QLatin1Char('/') + name; }
    static TestSigning *signing;
};
TestSigning *CodeSignatureTest::signing = nullptr;
} // namespace

// Only the first case may verify. Each of the other cases changes exactly one thing from it: the
// bytes, the signature, the signer, the file, the program or the trust.
TEST_F(CodeSignatureTest, OnlyAnIntactFileSignedByTheTrustedPublisherVerifies)
{
    ASSERT_TRUE(TestSigning::writeUnsignedProgram(path("unsigned.exe")));
    ASSERT_EQ(signing->sign(path("unsigned.exe"), path("good.exe"), TestSigning::Signer::Publisher), QString());
    ASSERT_EQ(signing->sign(path("unsigned.exe"), path("other.exe"), TestSigning::Signer::OtherPublisher), QString());
    ASSERT_EQ(signing->sign(path("unsigned.exe"), path("stranger.exe"), TestSigning::Signer::Stranger), QString());
    {
        QFile good(path("good.exe"));
        ASSERT_TRUE(good.open(QIODevice::ReadOnly));
        QByteArray bytes = good.readAll();
        // The copy keeps the original signature block untouched. Only the check of the signed
        // content can tell it apart from good.exe.
        bytes[0x201] = '\x90'; // inside the signed .text section
        QFile tampered(path("tampered.exe"));
        ASSERT_TRUE(tampered.open(QIODevice::WriteOnly));
        tampered.write(bytes);
    }

    // The trust holds the expected publisher name and the PEM anchors the helper issued. The cases
    // reuse it whole or change one part of it.
    const SignatureTrust trust = signing->trust();
    struct Case {
        const char *name;
        QString file;
        QString program;
        SignatureTrust trust;
        bool verified;
    };
    // The two cases at the end change the trust and not the file. One keeps the publisher but
    // gives no anchors, which must not fall back to any certificates of the system. The other
    // keeps the anchors but expects another publisher name.
    const Case cases[] = {
        {"signed by the publisher", path("good.exe"), "osslsigncode", trust, true},
        {"tampered after signing", path("tampered.exe"), "osslsigncode", trust, false},
        {"unsigned", path("unsigned.exe"), "osslsigncode", trust, false},
        {"another publisher from the trusted CA", path("other.exe"), "osslsigncode", trust, false},
        {"publisher's name on an untrusted certificate", path("stranger.exe"), "osslsigncode", trust, false},
        {"missing file", path("absent.exe"), "osslsigncode", trust, false},
        {"tool not installed", path("good.exe"), path("no-such-tool"), trust, false},
        {"no trusted certificate: never the system's bundle", path("good.exe"), "osslsigncode",
         SignatureTrust{trust.publisher, {}}, false},
        {"expected publisher differs", path("good.exe"), "osslsigncode",
         SignatureTrust{"Otro Editor", trust.anchorsPem}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OsslsigncodeVerifier verifier(c.program);
        // Each case builds its own verifier, so the tool path given to one case never carries over
        // to the next.
        const auto result = runTask(verifier.verify(c.file, c.trust));
        EXPECT_EQ(result.verified, c.verified) << result.reason.toStdString();
        // Every refusal must come with a reason. That reason must never contain the trusted
        // publisher's name.
        if (!c.verified) {
            EXPECT_FALSE(result.reason.isEmpty());
            EXPECT_FALSE(result.reason.contains(TestSigning::publisherName()));
        }
    }
}

TEST(CodeSignature, AToolThatHangsIsStoppedAtTheTimeLimit)
{
    // A stand-in tool that never answers must count as "not verified".
    QTemporaryDir dir;
    const QString tool = dir.filePath(QStringLiteral("hanging-tool"));
    {
        QFile script(tool);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 30\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The second argument is a time limit in milliseconds. The script sleeps for 30 s, so only the
    // 200 ms limit can end the call. The reason must then name that limit.
    OsslsigncodeVerifier verifier(tool, 200);
    // The anchor is only a PEM header line, and any.exe does not exist. The script never reads
    // either of them, so the call can end only at the time limit.
    SignatureTrust trust{QStringLiteral("X"), QByteArray("-----BEGIN CERTIFICATE-----\n")};
    const auto result = runTask(verifier.verify(dir.filePath(QStringLiteral("any.exe")), trust));
    EXPECT_FALSE(result.verified);
    EXPECT_TRUE(result.reason.contains(QStringLiteral("200 ms"))) << result.reason.toStdString();
}

TEST(CodeSignature, TheBuiltInUpdateTrustHasAnAnchorAndThePlatformVerifierRefusesAPlainFile)
{
    // The built-in trust must name a publisher and start with a PEM certificate. The verifier for
    // the current platform must then refuse a program that has no signature.
    const SignatureTrust trust = CodeSignatureVerifier::updateTrust();
    EXPECT_FALSE(trust.publisher.isEmpty());
    EXPECT_TRUE(trust.anchorsPem.startsWith("-----BEGIN CERTIFICATE-----"));
    QTemporaryDir dir;
    ASSERT_TRUE(TestSigning::writeUnsignedProgram(dir.filePath(QStringLiteral("p.exe"))));
    const auto result =
        runTask(CodeSignatureVerifier::forPlatform()->verify(dir.filePath(QStringLiteral("p.exe")), trust));
    EXPECT_FALSE(result.verified);
}
