/*
 * Builds the real bundles of calls the screens use: rates, sales, LAN settings, updates,
 * connectivity, clock and desktop. AppServices::real() gathers one of each. Most entries forward
 * to a process-wide service's instance() or to a static notifier, so every page built over them
 * shares that state. The coroutine entries await the service tasks and convert the results into
 * the bundle's own types (Refresh, Ping, UpdateCheck, LanValues). Connectivity reads one lazily
 * loaded QNetworkInformation backend, shared by the one-off query and the change watcher.
 */
#include "screens/common/app_services.h"

#include "core/clock.h"
#include "core/log.h"
#include "services/cloudflare_sync_service.h"
#include "services/database_service.h"
#include "services/lan_config.h"
#include "services/latency_probe.h"
#include "services/local_server_service.h"
#include "services/print_sink.h"
#include "services/product_catalogue.h"
#include "services/shop_settings.h"
#include "services/tasa_service.h"
#include "services/update_service.h"
#include "widgets/update_dialog.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QDesktopServices>
#include <QFileDialog>
#include <QObject>
#include <QTimer>

namespace {
// The single-shot timer lives in the coroutine frame until it fires. Even a pause of 0 resumes
// only after the event loop has run.
QCoro::Task<void> timerPause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

QCoro::Task<QString> chooseImage(QWidget *parent)
{
    // Held in a QPointer so that the check after the wait sees a null pointer if WA_DeleteOnClose
    // has already removed the dialog.
    QPointer<QFileDialog> dialog =
        new QFileDialog(parent, QString(), QString(), QStringLiteral("Imágenes (*.bmp *.gif *.jpeg *.jpg *.png)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the dialog's result arrives through the finished signal awaited
    // below.
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // Cancel, a deleted dialog or an empty selection give an empty string, which callers read as
    // no file chosen.
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return QString();
    // ExistingFile mode allows one file, so the first selected file is the choice.
    co_return dialog->selectedFiles().constFirst();
}

// The platform's connectivity backend, loaded on first use. Null where none loads; that is
// logged once, and the connection then reads as of an unknown kind.
QNetworkInformation *networkInformation()
{
    // The backend load is tried once per process; after a failure, later calls just return the
    // null instance without logging again.
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!QNetworkInformation::loadDefaultBackend() && !QNetworkInformation::instance())
            Log::line(QStringLiteral("Estado de la conexión no disponible: no se cargó ningún backend de red"));
    }
    return QNetworkInformation::instance();
}

QList<ConnectionKind> currentKinds()
{
    QNetworkInformation *info = networkInformation();
    // With no backend the connection reads as other, not none, so an unknown state is not shown as
    // offline.
    if (!info)
        return {ConnectionKind::other};
    return connectionKindsFor(info->reachability(), info->transportMedium());
}
} // namespace

QList<ConnectionKind> connectionKindsFor(QNetworkInformation::Reachability reachability,
                                         QNetworkInformation::TransportMedium medium)
{
    // Disconnected overrides the medium; each case gives exactly one kind, and vpn is never
    // produced here.
    if (reachability == QNetworkInformation::Reachability::Disconnected)
        return {ConnectionKind::none};
    switch (medium) {
    case QNetworkInformation::TransportMedium::WiFi: return {ConnectionKind::wifi};
    case QNetworkInformation::TransportMedium::Ethernet: return {ConnectionKind::ethernet};
    case QNetworkInformation::TransportMedium::Cellular: return {ConnectionKind::mobile};
    case QNetworkInformation::TransportMedium::Bluetooth: return {ConnectionKind::bluetooth};
    case QNetworkInformation::TransportMedium::Unknown: break;
    }
    return {ConnectionKind::other};
}

RateServices RateServices::real()
{
    // The notifier pointers below are static members; creating the service first means they
    // already hold the stored rate when a page reads them.
    TasaService::instance(); // its creation loads the stored rate
    RateServices s;
    s.tasa = &TasaService::tasaNotifier;
    s.tasaType = &TasaService::tasaTypeNotifier;
    s.tasaMiscelaneos = &TasaService::tasaMiscelaneosNotifier;
    s.miscelaneosEnabled = &TasaService::miscelaneosEnabledNotifier;
    s.tasaIsDefault = &TasaService::tasaIsDefaultNotifier;
    // `force` passes through unchanged; of the TasaRefresh result only the rate and the refreshed
    // flag are kept in Refresh.
    s.fetchAndSaveTasa = [](bool force) -> QCoro::Task<Refresh> {
        auto fetching = TasaService::instance().fetchAndSaveTasa(force);
        const TasaRefresh result = co_await std::move(fetching);
        co_return Refresh{result.tasa, result.refreshed};
    };
    s.takeHeldBackNotices = [] { return TasaService::instance().takeHeldBackNotices(); };
    s.takeDefaultTasaNotice = [] { return TasaService::instance().takeDefaultTasaNotice(); };
    s.updateActiveTasaNotifier = []() -> QCoro::Task<void> {
        co_await TasaService::instance().updateActiveTasaNotifier();
    };
    s.saveToHistorial = [](QString origen, double tasa) -> QCoro::Task<void> {
        // Bound outside the co_await: GCC 12 may destroy temporaries of a co_await full-expression twice.
        auto saving = TasaService::saveToHistorial(std::move(origen), tasa);
        co_await std::move(saving);
    };
    // Static service functions are stored as plain function pointers, with no instance involved.
    s.getTasaHistorial = &TasaService::getTasaHistorial;
    s.labelForType = &TasaService::getLabelForType;
    s.setMiscelaneosEnabled = &TasaService::setMiscelaneosEnabled;
    s.startPeriodicCheck = [] { TasaService::instance().startPeriodicCheck(); };
    s.stopPeriodicCheck = [] { TasaService::instance().stopPeriodicCheck(); };
    return s;
}

SalesServices SalesServices::real()
{
    SalesServices s;
    s.database = &DatabaseService::instance();
    s.catalogue = &ProductCatalogue::instance();
    // The print sink is read once, when real() runs, not on each print.
    s.printSink = PrintSink::current();
    s.salesUpdate = &DatabaseService::salesUpdateNotifier;
    s.salesTotalToday = []() -> QCoro::Task<double> {
        auto query = DatabaseService::instance().getSalesTotalToday();
        // The total is awaited and returned unchanged.
        co_return co_await std::move(query);
    };
    s.notifySalesChanged = [] { DatabaseService::notifySalesUpdated(); };
    s.initSync = []() -> QCoro::Task<void> {
        auto starting = SyncService::instance().init();
        co_await std::move(starting);
    };
    s.updatePendingCount = [] { return SyncService::instance().updatePendingCount(); };
    s.syncPendingVentas = [] { return SyncService::instance().syncPendingVentas(); };
    // These point at fields of the sync service's cloudService, so the bundle observes the same
    // online and pending values the service updates.
    s.isOnline = &SyncService::instance().cloudService.isOnline;
    s.pendingCount = &SyncService::instance().cloudService.pendingCount;
    return s;
}

LanServices LanServices::real()
{
    LanServices s;
    // The four settings are read one after another, each awaited before the next one starts.
    s.loadLan = []() -> QCoro::Task<LanValues> {
        LanValues values;
        values.mode = co_await LanConfig::getMode();
        values.serverIp = co_await LanConfig::getServerIp();
        values.serverPort = co_await LanConfig::getServerPort();
        values.secret = co_await LanConfig::getLanSecret();
        co_return values;
    };
    // Writes go in the order mode, IP, port, secret. A write that throws stops the rest, so
    // earlier settings stay written and later ones keep their old values.
    s.storeLan = [](LanValues values) -> QCoro::Task<void> {
        // Arguments are bound outside the co_await: GCC 12 may destroy temporaries of a co_await
        // full-expression twice.
        auto mode = LanConfig::setMode(values.mode);
        co_await std::move(mode);
        auto ip = LanConfig::setServerIp(values.serverIp);
        co_await std::move(ip);
        auto port = LanConfig::setServerPort(values.serverPort);
        co_await std::move(port);
        auto secret = LanConfig::setLanSecret(values.secret);
        co_await std::move(secret);
    };
    // Start and stop await the local server's own tasks, so their failures reach the caller.
    s.startServer = []() -> QCoro::Task<void> { co_await LocalServerService::instance().start(); };
    s.stopServer = []() -> QCoro::Task<void> { co_await LocalServerService::instance().stop(); };
    return s;
}

UpdateServices UpdateServices::real()
{
    UpdateServices s;
    s.checkForUpdate = []() -> QCoro::Task<UpdateCheck> {
        auto checking = UpdateService::instance().checkForUpdate();
        const UpdateInfo info = co_await std::move(checking);
        UpdateCheck result;
        result.updateAvailable = info.updateAvailable;
        // The UpdateInfo is captured by value, so the dialog can open later, after this coroutine
        // has ended.
        result.openDialog = [info] { UpdateDialog::open(info); };
        co_return result;
    };
    return s;
}

ConnectivityServices ConnectivityServices::real()
{
    ConnectivityServices s;
    s.rateServiceBaseUrl = [] { return TasaService::baseUrl(); };
    s.ping = [](QUrl url, int timeoutMs) -> QCoro::Task<Ping> {
        auto probing = LatencyProbe::get(std::move(url), timeoutMs);
        const LatencyProbe::Result result = co_await std::move(probing);
        // Only whether the probe got a reply, the status and the elapsed milliseconds are kept in
        // Ping.
        co_return Ping{result.replied, result.status, result.elapsedMs};
    };
    s.connectionKinds = []() -> QCoro::Task<QList<ConnectionKind>> { co_return currentKinds(); };
    s.watchConnectivity = [](std::function<void(const QList<ConnectionKind> &)> listener) {
        QNetworkInformation *info = networkInformation();
        if (!info)
            return Subscription();
        // A context object of its own, so ending the subscription drops both connections.
        auto *context = new QObject(info);
        // Each reachability or medium change rereads both values and passes the listener the whole
        // current kinds.
        auto deliver = [listener] { listener(currentKinds()); };
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, context, deliver);
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, context, deliver);
        // `context` is a child of `info`; if `info` goes first, `guard` is null and the delete
        // does nothing.
        QPointer<QObject> guard(context);
        return Subscription([guard] { delete guard.data(); });
    };
    return s;
}

ClockServices ClockServices::real()
{
    ClockServices s;
    // Both entries bind free functions directly, so a test bundle can swap in its own pause and
    // time source.
    s.pause = &timerPause;
    s.nowMicros = &Clock::nowMicros;
    return s;
}

DesktopServices DesktopServices::real()
{
    DesktopServices s;
    // The file dialog coroutine above: an empty string means no file was chosen.
    s.chooseImageFile = chooseImage;
    s.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // The snackbar kind passes through unchanged.
    s.showMessage = [](QWidget *page, const QString &text, Snackbar::Kind kind, int durationMs) {
        Snackbar::show(page, text, kind, durationMs);
    };
    return s;
}

AppServices AppServices::real()
{
    // Aggregate initialization fills AppServices' members in declaration order, so this list must
    // follow that order.
    return {RateServices::real(),         SalesServices::real(), LanServices::real(),    UpdateServices::real(),
            ConnectivityServices::real(), ClockServices::real(), DesktopServices::real()};
}
