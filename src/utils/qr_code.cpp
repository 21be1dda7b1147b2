/*
 * Renders a text as a QR image with libqrencode: the UTF-8 bytes are encoded at level L, then each
 * dark module is painted as a black square on a white image with a four-module margin. A failed
 * encoding becomes ArgumentError when errno is ERANGE, otherwise PlatformError.
 */
#include "utils/qr_code.h"

#include "core/errors.h"

#include <qrencode.h>

#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace QrCode {

QImage image(const QString &text, int moduleSize)
{
    constexpr int kQuietModules = 4;
    // A size of zero or below would give an empty image.
    moduleSize = std::max(moduleSize, 1);
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the encoder pick the smallest version that holds the data.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!code) {
        if (errno == ERANGE)
            throw ArgumentError(QStringLiteral("el texto no cabe en un código QR"));
        throw PlatformError(QStringLiteral("No se pudo generar el código QR: ") +
                            QString::fromLocal8Bit(std::strerror(errno)));
    }
    const int modules = code->width;
    // A 21-module code at moduleSize 4 gives (21 + 8) * 4 = 116 pixels a side.
    const int side = (modules + 2 * kQuietModules) * moduleSize;
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                painter.fillRect((x + kQuietModules) * moduleSize, (y + kQuietModules) * moduleSize, moduleSize,
                                 moduleSize, Qt::black);
    // Painting ends before the image is returned, so the painter no longer holds it.
    painter.end();
    return img;
}

} // namespace QrCode
