#include "platform/osslsigncode_verifier.h"

#include <QCoroProcess>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

OsslsigncodeVerifier::OsslsigncodeVerifier(QString program, int timeLimitMs)
    : _program(std::move(program)), _timeLimitMs(timeLimitMs)
{
}

QString OsslsigncodeVerifier::primarySignerCommonName(const QString &output)
{
    // The primary signature's section opens with "Signature Index: 0"; its first "Subject:" after
    // "Signer's certificate:" is the signer (the chain section later repeats it, nested signatures
    // come after it).
    const qsizetype primary = output.indexOf(QLatin1String("Signature Index: 0"));
    if (primary < 0)
        return {};
    const qsizetype signer = output.indexOf(QLatin1String("Signer's certificate:"), primary);
    if (signer < 0)
        return {};
    const qsizetype next = output.indexOf(QLatin1String("Signature Index: "), primary + 1);
    if (next >= 0 && next < signer)
        return {};
    static const QRegularExpression subjectLine(QStringLiteral(R"(^\s*Subject\s*:\s*(.*)$)"),
                                                QRegularExpression::MultilineOption);
    const auto subject = subjectLine.match(output, signer);
    if (!subject.hasMatch())
        return {};
    static const QRegularExpression commonName(QStringLiteral(R"((?:^|/)CN=([^/]*))"));
    const auto cn = commonName.match(subject.captured(1).trimmed());
    return cn.hasMatch() ? cn.captured(1) : QString();
}

QCoro::Task<CodeSignatureVerifier::Result> OsslsigncodeVerifier::verify(QString path, SignatureTrust trust)
{
    // Without anchors of our own osslsigncode would fall back to the system's CA bundle, which
    // trusts any publisher with a bought certificate.
    if (trust.anchorsPem.trimmed().isEmpty() || trust.publisher.isEmpty())
        co_return Result{false, QStringLiteral("no trusted certificate configured")};

    QTemporaryFile anchors;
    if (!anchors.open() || anchors.write(trust.anchorsPem) != trust.anchorsPem.size() || !anchors.flush())
        co_return Result{false, QStringLiteral("cannot write the trusted certificate file")};
    anchors.close();

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    const QStringList arguments{QStringLiteral("verify"), QStringLiteral("-CAfile"), anchors.fileName(),
                                QStringLiteral("-in"), path};
    // A program that cannot start never signals "started": look it up first, so a missing tool
    // fails at once instead of at the time limit.
    const QString program = QStandardPaths::findExecutable(_program);
    if (program.isEmpty())
        co_return Result{false, QStringLiteral("signature tool not available: %1").arg(_program)};
    auto coProcess = qCoro(process);
    if (!co_await coProcess.start(program, arguments, QIODevice::ReadOnly, std::chrono::milliseconds(_timeLimitMs)))
        co_return Result{false, QStringLiteral("signature tool not available: %1").arg(process.errorString())};
    if (!co_await coProcess.waitForFinished(_timeLimitMs)) {
        process.kill();
        process.waitForFinished(1000);
        co_return Result{false, QStringLiteral("signature tool gave no answer within %1 ms").arg(_timeLimitMs)};
    }
    const QString output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return Result{false, QStringLiteral("signature missing, invalid or not from a trusted chain")};
    if (primarySignerCommonName(output) != trust.publisher)
        co_return Result{false, QStringLiteral("signed by another publisher")};
    co_return Result{true, {}};
}
