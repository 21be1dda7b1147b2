#pragma once

#include "platform/code_signature.h"

#ifdef Q_OS_WIN
// The Windows check: WinVerifyTrust (Authenticode, the system's trust store, revocation of the
// whole chain, no UI), then the primary signer certificate's display name must match.
class WinTrustVerifier final : public CodeSignatureVerifier {
public:
    QCoro::Task<Result> verify(QString path, SignatureTrust trust) override;
};
#endif
