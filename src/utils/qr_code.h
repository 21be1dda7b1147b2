#pragma once

#include <QImage>
#include <QString>

namespace QrCode {
// The QR code of `text` (UTF-8): the smallest version that holds it, error correction level L,
// black square modules of `moduleSize` pixels on white, inside a white quiet zone of four modules.
// Throws ArgumentError for a text too long for any version, PlatformError when encoding fails.
QImage image(const QString &text, int moduleSize);
} // namespace QrCode
