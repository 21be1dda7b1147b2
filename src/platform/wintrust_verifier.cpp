/*
 * Checks a file's Authenticode signature with WinVerifyTrust and then requires the primary signer
 * certificate's display name to equal the configured publisher. verify hands the work to check,
 * which runs to the end on the caller's thread before the task completes. The VERIFY call opens
 * provider state that the signer lookup reads. A second call with the CLOSE action must release it
 * afterwards, whatever the first result was.
 */
#include "platform/wintrust_verifier.h"

#ifdef Q_OS_WIN
#include <QDir>

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <wintrust.h>
#include <softpub.h>
// clang-format on

namespace {
// Runs WinVerifyTrust and reads the primary signer's name while the state data is open.
CodeSignatureVerifier::Result check(const QString &path, const QString &publisher)
{
    // An empty publisher fails before any system call, so an unset name can never match a signer.
    if (publisher.isEmpty())
        return {false, QStringLiteral("no trusted publisher configured")};
    // `file` must live until the CLOSE call, because pcwszFilePath points into its buffer.
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();

    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = file.c_str();

    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // VERIFY leaves the provider state in data.hWVTStateData, where the signer lookup reads it and
    // the CLOSE call releases it.
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

    CodeSignatureVerifier::Result result;
    // Every non-zero status refuses the file; the cast to quint32 prints a negative status as
    // eight hex digits rather than with a minus sign.
    if (status != ERROR_SUCCESS) {
        result.reason = QStringLiteral("WinVerifyTrust refused the file (0x%1)")
                            .arg(static_cast<quint32>(status), 8, 16, QLatin1Char('0'));
    } else {
        QString signer;
        // Signer 0 is the primary signer, and certificate 0 of its chain is the signing
        // certificate itself.
        if (CRYPT_PROVIDER_DATA *provider = WTHelperProvDataFromStateData(data.hWVTStateData)) {
            if (CRYPT_PROVIDER_SGNR *sgnr = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0)) {
                if (CRYPT_PROVIDER_CERT *cert = WTHelperGetProvCertFromChain(sgnr, 0)) {
                    wchar_t name[512] = {};
                    // The count returned includes the terminating null, so a result of 1 is an
                    // empty name and leaves `signer` empty.
                    if (CertGetNameStringW(cert->pCert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512) > 1)
                        signer = QString::fromWCharArray(name);
                }
            }
        }
        // The comparison is exact and case-sensitive; any other spelling of the publisher's name
        // fails.
        if (signer.isEmpty())
            result.reason = QStringLiteral("no signer certificate found");
        else if (signer != publisher)
            result.reason = QStringLiteral("signed by another publisher");
        else
            result.verified = true;
    }

    // This call runs on both branches, so the state opened by VERIFY is released even when the
    // file was refused.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return result;
}
} // namespace

// Only trust.publisher is read.
QCoro::Task<CodeSignatureVerifier::Result> WinTrustVerifier::verify(QString path, SignatureTrust trust)
{
    co_return check(path, trust.publisher);
}
#endif
