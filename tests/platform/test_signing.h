#pragma once

#include "platform/code_signature.h"

#include <QString>
#include <QTemporaryDir>

// A throwaway code-signing world made with openssl at test time: a CA the tests trust, the
// publisher's certificate and another publisher's from that CA, and a stranger's self-signed
// certificate that carries the publisher's name. Signs with osslsigncode.
class TestSigning {
public:
    enum class Signer { Publisher, OtherPublisher, Stranger };

    TestSigning();
    // Empty when the set-up worked; otherwise what failed (a test should fail with it).
    QString error() const { return _error; }

    static QString publisherName() { return QStringLiteral("Velnor Test Publisher"); }
    SignatureTrust trust() const;

    // Writes a tiny valid PE program (unsigned) at `path`.
    static bool writeUnsignedProgram(const QString &path);
    // Signs `in` into `out` as `signer`; empty on success, else the tool's output.
    QString sign(const QString &in, const QString &out, Signer signer) const;
    // A signed program's bytes, ready to serve.
    QByteArray signedProgram(Signer signer = Signer::Publisher) const;
    QString dir() const { return _dir.path(); }

private:
    QString run(const QString &program, const QStringList &arguments) const;
    QTemporaryDir _dir;
    QString _error;
};
