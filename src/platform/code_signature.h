#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// Whom a downloaded program must be signed by.
struct SignatureTrust {
    // The signer certificate's common name, compared exactly.
    QString publisher;
    // PEM certificate(s) the signer's chain must end in. Used where the check is ours
    // (osslsigncode); on Windows the system's trust store decides the chain.
    QByteArray anchorsPem;
};

// Decides whether a file is validly signed (Authenticode) by the expected publisher.
// Fails closed: a missing tool, an unsigned or altered file, an unknown chain or another
// signer all give "not verified".
class CodeSignatureVerifier {
public:
    struct Result {
        bool verified = false;
        // Why the file did not verify, for the debug log. Never names the expected publisher.
        QString reason;
    };

    virtual ~CodeSignatureVerifier() = default;
    virtual QCoro::Task<Result> verify(QString path, SignatureTrust trust) = 0;

    // The verifier of this platform (WinVerifyTrust on Windows, osslsigncode elsewhere).
    static std::unique_ptr<CodeSignatureVerifier> forPlatform();

    // The publisher this installation trusts for application updates.
    static SignatureTrust updateTrust();
    // Test seam: replaces updateTrust() until reset with std::nullopt.
    static void setUpdateTrustForTests(std::optional<SignatureTrust> trust);
};
