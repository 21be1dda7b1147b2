#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

// The fixed addresses of the business's cloud service.
class AppConfig final {
public:
    AppConfig() = delete;

    // The cloud service's base address with `path` ("/" put in front when missing) and the
    // given parameters as its query (no query when none are given).
    static QUrl workerUri(const QString &path, const QMap<QString, QString> &query = {});
    // The phone-scanner page: the base address with the path "/lector" and `query`.
    static QUrl scannerUri(const QMap<QString, QString> &query = {});

    // The built-in HTTPS base address (scheme and host, no path).
    static QString baseUrl();

    // Test seam: points every address at a local server; the empty text restores the built-in one.
    static void setBaseUrlForTests(const QString &baseUrl);

    // Support contacts shown and opened by the support page.
    // The chat link: a WhatsApp chat with the support phone number.
    static QUrl supportChatUrl();
    // The support phone number in international form: "+" and digits, no separators.
    static QString supportPhone();
    // The same number split for reading: a blank after the country code, a hyphen after the area code.
    static QString supportPhoneForReading();
    static QString supportEmail();
};
