/*
 * Builds a throwaway code-signing setup in a temporary directory by running openssl, then uses
 * osslsigncode to sign a tiny program it writes itself. The constructor makes a CA and three
 * certificates, and stores the first tool failure in `_error`. Later calls depend on the `.pem`
 * and `.key` files it leaves behind. Every tool call goes through `run`, which returns an empty
 * string on success and the tool's output otherwise.
 */
#include "test_signing.h"

#include <QFile>
#include <QProcess>
#include <QtEndian>

namespace {
// Writes little-endian at byte offset `at`; callers keep the value inside the buffer.
void put16(QByteArray &b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
void put32(QByteArray &b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }
} // namespace

TestSigning::TestSigning()
{
    const QString d = _dir.path() + QLatin1Char('/');
    QFile ext(d + QStringLiteral("leaf.ext"));
    // `issued` passes this file to `x509 -extfile`, so it must exist before any leaf is signed.
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n") <
            0) {
        _error = QStringLiteral("cannot write leaf.ext");
        return;
    }
    ext.close();
    const auto selfSigned = [&](const QString &name, const QString &subject, bool ca) {
        QStringList args{"req",  "-x509",           "-newkey", "rsa:2048", "-nodes", "-keyout", d + name + ".key",
                         "-out", d + name + ".pem", "-days",   "30",       "-subj",  subject};
        if (ca)
            args << "-addext"
                 << "basicConstraints=critical,CA:TRUE"
                 << "-addext"
                 << "keyUsage=critical,keyCertSign";
        else
            args << "-addext"
                 << "extendedKeyUsage=codeSigning";
        return run(QStringLiteral("openssl"), args);
    };
    // Makes a key and a request, then has the CA sign it. The serial comes from the name's hash
    // masked to 24 bits, and the first failing step's output is returned.
    const auto issued = [&](const QString &name, const QString &subject) {
        QString out = run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + name + ".key", "-out",
                                      d + name + ".csr", "-subj", subject});
        if (!out.isEmpty())
            return out;
        return run("openssl", {"x509", "-req", "-in", d + name + ".csr", "-CA", d + "ca.pem", "-CAkey", d + "ca.key",
                               "-set_serial", QString::number(qHash(name) & 0xffffff), "-days", "30", "-extfile",
                               d + "leaf.ext", "-out", d + name + ".pem"});
    };
    // A braced list evaluates its elements left to right, so `ca.pem` and `ca.key` exist before
    // either `issued` call. All four calls run before the loop, and only the first failure is
    // kept.
    for (const QString &failure :
         {selfSigned("ca", "/CN=Velnor Test CA", true), issued("publisher", "/CN=" + publisherName() + "/O=Velnor"),
          issued("other", "/CN=Otro Editor/O=Otro"), selfSigned("stranger", "/CN=" + publisherName(), false)}) {
        if (!failure.isEmpty()) {
            _error = failure;
            return;
        }
    }
}

SignatureTrust TestSigning::trust() const
{
    QFile ca(_dir.filePath(QStringLiteral("ca.pem")));
    // Without the CA file the trust is default-constructed.
    if (!ca.open(QIODevice::ReadOnly))
        return {};
    return SignatureTrust{publisherName(), ca.readAll()};
}

bool TestSigning::writeUnsignedProgram(const QString &path)
{
    // DOS header, PE signature, COFF header (i386, one section), 32-bit optional header with 16
    // data directories, one .text section holding a single `ret`.
    QByteArray image(0x400, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    // The offset at 0x3c points to the PE signature written at 0x40.
    put32(image, 0x3c, 0x40);
    image.replace(0x40, 4, QByteArray("PE\0\0", 4));
    const int coff = 0x44;
    put16(image, coff + 0, 0x14c);
    put16(image, coff + 2, 1);
    // This size must match the `opt + 224` step to the section table below.
    put16(image, coff + 16, 224);
    put16(image, coff + 18, 0x0102);
    const int opt = coff + 20;
    put16(image, opt + 0, 0x10b);
    put32(image, opt + 16, 0x1000);   // entry point
    put32(image, opt + 28, 0x400000); // image base
    put32(image, opt + 32, 0x1000);   // section alignment
    put32(image, opt + 36, 0x200);    // file alignment
    put16(image, opt + 40, 4);        // major OS version
    put32(image, opt + 56, 0x2000);   // size of image
    put32(image, opt + 60, 0x200);    // size of headers
    put16(image, opt + 68, 2);        // GUI subsystem
    put32(image, opt + 92, 16);       // data directories
    const int sec = opt + 224;
    image.replace(sec, 5, QByteArray(".text"));
    put32(image, sec + 8, 0x1000);
    put32(image, sec + 12, 0x1000);
    put32(image, sec + 16, 0x200);
    put32(image, sec + 20, 0x200);
    put32(image, sec + 36, 0x60000020);
    // The section's raw data starts at 0x200, right after the headers; the image is 0x400 bytes.
    image[0x200] = '\xc3';
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(image) == image.size();
}

QString TestSigning::sign(const QString &in, const QString &out, Signer signer) const
{
    const QString name = signer == Signer::Publisher        ? "publisher"
                         : signer == Signer::OtherPublisher ? "other"
                                                            : "stranger";
    // Removing first means a failed signing leaves no earlier output behind.
    QFile::remove(out);
    return run("osslsigncode", {"sign", "-certs", _dir.filePath(name + ".pem"), "-key", _dir.filePath(name + ".key"),
                                "-n", "VelnorPOS", "-in", in, "-out", out});
}

QByteArray TestSigning::signedProgram(Signer signer) const
{
    // Every call reuses these two names, so each one overwrites the previous program; any failure
    // gives an empty array.
    const QString in = _dir.filePath(QStringLiteral("plain.exe"));
    const QString out = _dir.filePath(QStringLiteral("signed.exe"));
    if (!writeUnsignedProgram(in) || !sign(in, out, signer).isEmpty())
        return {};
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString TestSigning::run(const QString &program, const QStringList &arguments) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Output is merged, so `readAll` holds both stdout and stderr. `errorString` adds the reason
    // when the program could not start or timed out after 60 seconds.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAll()) + process.errorString();
    return {};
}
