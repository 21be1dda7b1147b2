/*
 * Decodes QR codes by saving the image as a PNG in a temporary folder and running the zbarimg tool
 * on it, one returned string per printed line; a failed save, start or wait gives an empty list.
 */
#include "qr_decode.h"

#include <QProcess>
#include <QTemporaryDir>

QStringList decodeQrCodes(const QImage &image)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    if (!dir.isValid() || !image.save(path, "PNG"))
        return {};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                           QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable"), path});
    // Waits at most 60 seconds; a run that has not finished by then counts as reading nothing, and
    // the output is read whatever the exit status.
    if (!zbar.waitForFinished(60000))
        return {};
    // zbarimg exits with 4 when it finds no code.
    const QString out = QString::fromUtf8(zbar.readAllStandardOutput());
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
