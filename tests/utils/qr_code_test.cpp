#include "utils/qr_code.h"

#include "core/errors.h"
#include "qr_decode.h"

#include <gtest/gtest.h>

namespace {

// The number of modules across the code, from an image of one pixel per module.
int modulesAcross(const QImage &image) { return image.width() - 2 * 4; }

TEST(QrCode, ReadsBackAsTheTextInTheSmallestVersionAtLevelL)
{
    const struct {
        const char *text;
        int modules; // 17 + 4 × version
    } cases[] = {
        // Version 1-L holds 17 bytes, 2-L 32, 3-L 53, 4-L 78.
        {"https://a.b/c?x=1", 21},
        {"https://worker.example/lector?session=123456", 29},
        {"https://worker.example.velnorpos.com/lector?session=987654", 33},
    };
    for (const auto &c : cases) {
        const QImage image = QrCode::image(QString::fromLatin1(c.text), 1);
        EXPECT_EQ(modulesAcross(image), c.modules) << c.text;
        EXPECT_EQ(image.width(), image.height());
        EXPECT_EQ(decodeQrCodes(image), QStringList{QString::fromLatin1(c.text)}) << c.text;
    }
}

TEST(QrCode, SquareBlackModulesOnWhiteWithAQuietZone)
{
    const QString text = QStringLiteral("https://worker.example/lector?session=123456");
    const QImage one = QrCode::image(text, 1);
    const QImage big = QrCode::image(text, 5);
    ASSERT_EQ(big.width(), one.width() * 5);
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb px = one.pixel(x, y);
            ASSERT_TRUE(px == qRgb(0, 0, 0) || px == qRgb(255, 255, 255));
            const bool quiet = x < 4 || y < 4 || x >= one.width() - 4 || y >= one.height() - 4;
            if (quiet) {
                ASSERT_EQ(px, qRgb(255, 255, 255)) << x << "," << y;
            }
            // Each module is a full 5 × 5 square in the larger image.
            for (int dy = 0; dy < 5; ++dy)
                for (int dx = 0; dx < 5; ++dx)
                    ASSERT_EQ(big.pixel(x * 5 + dx, y * 5 + dy), px);
        }
    // The finder pattern's top-left corner is black.
    EXPECT_EQ(one.pixel(4, 4), qRgb(0, 0, 0));
}

TEST(QrCode, ATextTooLongForAnyVersionIsRefused)
{
    EXPECT_THROW(QrCode::image(QString(3000, QLatin1Char('x')), 1), ArgumentError);
}

} // namespace
