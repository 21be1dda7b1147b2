#pragma once

#include <QImage>
#include <QStringList>

// The texts of the QR codes in `image`, as zbarimg reads them (empty when it reads none).
QStringList decodeQrCodes(const QImage &image);
