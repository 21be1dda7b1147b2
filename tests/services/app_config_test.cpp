/*
 * Checks AppConfig's URL builders. workerUri joins a path onto the built-in HTTPS base, with or
 * without a leading slash, and percent-encodes query values. scannerUri builds the scanner page
 * address, and setBaseUrlForTests overrides the base until it is given an empty value.
 */
#include "services/app_config.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {
// The fully encoded form is compared, so percent escapes are visible.
QString text(const QUrl &url) { return url.toString(QUrl::FullyEncoded); }
} // namespace

TEST(AppConfig, BuildsAddressesOnTheBuiltInHttpsBase)
{
    const QString base = AppConfig::baseUrl();
    EXPECT_TRUE(base.startsWith(QStringLiteral("https://")));
    // The base has no path, so joining adds exactly one slash.
    EXPECT_EQ(QUrl(base).path(), QString());

    EXPECT_EQ(text(AppConfig::workerUri(QStringLiteral("api/ventas/batch"))),
              text(AppConfig::workerUri(QStringLiteral("/api/ventas/batch"))));
    // An empty path yields the base with a trailing slash.
    EXPECT_EQ(text(AppConfig::workerUri(QString())), base + QStringLiteral("/"));
    EXPECT_EQ(text(AppConfig::workerUri(QStringLiteral("/api/auth/check-update"))),
              base + QStringLiteral("/api/auth/check-update"));
}

TEST(AppConfig, QueryValuesAreEncodedAsQueryComponents)
{
    struct Case {
        const char *value;
        const char *encoded;
    } const cases[] = {
        {"dostrelino_default", "dostrelino_default"},
        {"a b&c=d", "a%20b%26c%3Dd"},
        {"50%+1/ñ#", "50%25%2B1%2F%C3%B1%23"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const QUrl url = AppConfig::workerUri(QStringLiteral("/api/productos/batch"),
                                              {{QStringLiteral("tenant_id"), QString::fromUtf8(c.value)}});
        EXPECT_EQ(text(url), AppConfig::baseUrl() + QStringLiteral("/api/productos/batch?tenant_id=") +
                                 QString::fromLatin1(c.encoded));
        // Decoding the query gives back the original value.
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("tenant_id"), QUrl::FullyDecoded),
                  QString::fromUtf8(c.value));
    }
}

TEST(AppConfig, ScannerPageAndTestBase)
{
    AppConfig::setBaseUrlForTests(QStringLiteral("http://127.0.0.1:4321"));
    EXPECT_EQ(text(AppConfig::scannerUri({{QStringLiteral("session"), QStringLiteral("abc")}})),
              QStringLiteral("http://127.0.0.1:4321/lector?session=abc"));
    // An empty override restores the built-in HTTPS base.
    AppConfig::setBaseUrlForTests({});
    EXPECT_TRUE(AppConfig::baseUrl().startsWith(QStringLiteral("https://")));
}
