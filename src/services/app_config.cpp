/*
 * Builds the cloud service's addresses from one base address that tests can swap, and returns the
 * fixed support contacts. build joins the base, a path forced to begin with "/", and a
 * percent-encoded query.
 */
#include "services/app_config.h"

#include <QUrlQuery>

namespace {
const QString kBuiltInBaseUrl = QStringLiteral("https://api.velnorpos.com");
// Empty means no override, and baseUrl then falls back to the built-in address.
QString g_baseOverride;

QUrl build(const QString &path, const QMap<QString, QString> &query)
{
    QUrl url(AppConfig::baseUrl());
    // Example: "lector" and "/lector" both give the path "/lector".
    url.setPath(path.startsWith(u'/') ? path : QStringLiteral("/") + path);
    if (!query.isEmpty()) {
        QUrlQuery q;
        // Keys and values are percent-encoded before being added, and the query is set
        // FullyEncoded in StrictMode. Characters such as "&" or "=" inside a value therefore stay
        // part of that value.
        for (auto it = query.begin(); it != query.end(); ++it)
            q.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(it.key())),
                           QString::fromUtf8(QUrl::toPercentEncoding(it.value())));
        url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    return url;
}
} // namespace

QString AppConfig::baseUrl() { return g_baseOverride.isEmpty() ? kBuiltInBaseUrl : g_baseOverride; }

void AppConfig::setBaseUrlForTests(const QString &baseUrl) { g_baseOverride = baseUrl; }

QUrl AppConfig::workerUri(const QString &path, const QMap<QString, QString> &query) { return build(path, query); }

QUrl AppConfig::scannerUri(const QMap<QString, QString> &query) { return build(QStringLiteral("/lector"), query); }

QUrl AppConfig::supportChatUrl() { return QUrl(QStringLiteral("https://wa.me/584120000000")); }

QString AppConfig::supportPhone() { return QStringLiteral("+584120000000"); }

QString AppConfig::supportPhoneForReading() { return QStringLiteral("+58 412-0000000"); }

QString AppConfig::supportEmail() { return QStringLiteral("soporte@velnorpos.com"); }
