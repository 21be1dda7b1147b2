#pragma once

#include "platform/code_signature.h"

// Authenticode check with `osslsigncode verify`, started directly (no shell) with a time limit,
// against the trust's own anchors only; then the primary signer's common name must match.
class OsslsigncodeVerifier final : public CodeSignatureVerifier {
public:
    explicit OsslsigncodeVerifier(QString program = QStringLiteral("osslsigncode"), int timeLimitMs = 30000);
    QCoro::Task<Result> verify(QString path, SignatureTrust trust) override;

    // The common name of the primary signature's signer in `osslsigncode verify` output, or "".
    static QString primarySignerCommonName(const QString &output);

private:
    QString _program;
    int _timeLimitMs;
};
