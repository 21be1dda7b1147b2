#pragma once

#include "core/observable_value.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkInformation>
#include <QString>
#include <QUrl>

#include <functional>

class ObjectStore;
class QWidget;

// The kinds of network connection the platform reports.
enum class ConnectionKind { wifi, ethernet, mobile, bluetooth, vpn, other, none };

// What the admin panel and the support page use of the services and of the platform, as one set
// of calls, so both pages can be built over real stores and local servers in tests. Every call is
// set; real() gives the set over the process-wide services.
struct AdminSupportServices {
    // The open tenant's store. Throws when no store is open (or the open one has been closed).
    std::function<ObjectStore &()> openStore;
    // Opens the store of `tenantId` and makes it the open one. Raises on failure (a refused id
    // included); the store that was open before then stays open and current.
    std::function<QCoro::Task<void>(QString tenantId)> initTenant;
    // Tells the listeners of the sales-update value that the stored sales changed.
    std::function<void()> notifySalesChanged;
    // Recounts the sales that wait for the cloud (the sync status). Raises on a store failure.
    std::function<QCoro::Task<void>()> updatePendingCount;

    // The public exchange-rate service's base address (scheme and host).
    std::function<QString()> rateServiceBaseUrl;
    // The total time the latency check waits for the rate service's reply.
    int pingTimeoutMs = 4000;

    // The current connection kinds, first the one in use; empty when the platform reports none.
    std::function<QCoro::Task<QList<ConnectionKind>>()> connectionKinds;
    // Calls `listener` with the connection kinds on every change until the subscription ends.
    std::function<Subscription(std::function<void(const QList<ConnectionKind> &)> listener)> watchConnectivity;

    // Opens a web or mail link in an external application; false when the platform cannot.
    std::function<bool(const QUrl &url)> openUrl;

    enum class MessageKind { info, success, error };
    // Shows a floating message in the window of `page` for `durationMs`.
    std::function<void(QWidget *page, const QString &text, MessageKind kind, int durationMs)> showMessage;

    static AdminSupportServices real();
};

// The connection kinds for the platform's reachability and transport medium: none while
// disconnected, otherwise the medium's kind (other when the medium is unknown).
QList<ConnectionKind> connectionKindsFor(QNetworkInformation::Reachability reachability,
                                         QNetworkInformation::TransportMedium medium);
