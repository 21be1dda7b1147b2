/*
 * Supplies the real calls behind AdminSupportServices and maps the platform's reachability and
 * transport medium onto connection kinds. real() binds each call to a process-wide service or to
 * Qt. The one-off connectivity query and the change watcher both read a single lazily loaded
 * QNetworkInformation backend. Without a backend, the query gives one kind, other, and the watcher
 * gives an empty Subscription.
 */
#include "screens/admin_support_services.h"

#include "core/log.h"
#include "platform/object_store.h"
#include "services/cloudflare_sync_service.h"
#include "services/database_service.h"
#include "services/tasa_service.h"
#include "widgets/snackbar.h"

#include <QDesktopServices>
#include <QObject>

#include <memory>

namespace {
// The platform's connectivity backend, loaded on first use. Null where none loads; that is
// logged once, and the connection then reads as of an unknown kind.
QNetworkInformation *networkInformation()
{
    // `tried` is set before the load, so a backend that fails is tried and logged once per
    // process, not on every call.
    static bool tried = false;
    if (!tried) {
        tried = true;
        // A false result is logged only when no instance exists either.
        if (!QNetworkInformation::loadDefaultBackend() && !QNetworkInformation::instance())
            Log::line(QStringLiteral("Estado de la conexión no disponible: no se cargó ningún backend de red"));
    }
    return QNetworkInformation::instance();
}

QList<ConnectionKind> currentKinds()
{
    QNetworkInformation *info = networkInformation();
    if (!info)
        return {ConnectionKind::other};
    return connectionKindsFor(info->reachability(), info->transportMedium());
}

} // namespace

QList<ConnectionKind> connectionKindsFor(QNetworkInformation::Reachability reachability,
                                         QNetworkInformation::TransportMedium medium)
{
    // Disconnected wins over the medium: WiFi while disconnected gives {none}.
    if (reachability == QNetworkInformation::Reachability::Disconnected)
        return {ConnectionKind::none};
    // This function always gives exactly one kind and never yields vpn.
    switch (medium) {
    case QNetworkInformation::TransportMedium::WiFi:
        return {ConnectionKind::wifi};
    case QNetworkInformation::TransportMedium::Ethernet:
        return {ConnectionKind::ethernet};
    case QNetworkInformation::TransportMedium::Cellular:
        return {ConnectionKind::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {ConnectionKind::bluetooth};
    // Unknown, and any medium not listed, falls through to other.
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return {ConnectionKind::other};
}

AdminSupportServices AdminSupportServices::real()
{
    AdminSupportServices s;
    s.openStore = []() -> ObjectStore & { return DatabaseService::instance().store(); };
    s.initTenant = [](QString tenantId) { return DatabaseService::instance().init(std::move(tenantId)); };
    s.notifySalesChanged = [] { DatabaseService::notifySalesUpdated(); };
    s.updatePendingCount = [] { return SyncService::instance().updatePendingCount(); };
    s.rateServiceBaseUrl = [] { return TasaService::baseUrl(); };
    // currentKinds runs synchronously; the task only wraps its result.
    s.connectionKinds = []() -> QCoro::Task<QList<ConnectionKind>> { co_return currentKinds(); };
    s.watchConnectivity = [](std::function<void(const QList<ConnectionKind> &)> listener) {
        QNetworkInformation *info = networkInformation();
        if (!info)
            return Subscription();
        // A context object of its own, so ending the subscription drops both connections.
        auto *context = new QObject(info);
        // Each signal rereads both reachability and medium, so the listener gets the whole current
        // kinds, not just the field that changed.
        auto deliver = [listener] { listener(currentKinds()); };
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, context, deliver);
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, context, deliver);
        // `context` is a child of `info`; if `info` is destroyed first, `guard` becomes null and
        // the delete below does nothing.
        QPointer<QObject> guard(context);
        return Subscription([guard] { delete guard.data(); });
    };
    s.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    s.showMessage = [](QWidget *page, const QString &text, MessageKind kind, int durationMs) {
        // The three message kinds map one to one onto snackbar kinds.
        const Snackbar::Kind shown = kind == MessageKind::error     ? Snackbar::Kind::Error
                                     : kind == MessageKind::success ? Snackbar::Kind::Success
                                                                    : Snackbar::Kind::Info;
        Snackbar::show(page, text, shown, durationMs);
    };
    return s;
}
