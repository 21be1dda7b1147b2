#pragma once

#include "core/observable_value.h"
#include "screens/common/activatable_page.h"
#include "screens/common/app_services.h"
#include "screens/common/page.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>

class QBoxLayout;
class QLabel;

namespace UiKit {
class IconBadge;
}

// The support page (page 9 of the main layout): the support channels (a WhatsApp chat and an
// e-mail, opened in external applications) and a diagnostics card with the kind of connection,
// the latency to the public rate service, the tenant id and the numbers of stored products and
// sales. At construction it loads the figures, reads the connection (measuring the latency when
// connected) and follows the connection's changes; it reloads the figures whenever the
// active-page value becomes 9.
class SupportScreen final : public ActivatablePage {
    Q_OBJECT
public:
    static constexpr int kPageIndex = ::pageIndex(Page::Support);
    // Above this width of the space for the cards they stand side by side.
    static constexpr int kSideBySideMinWidth = 800;

    // `activeIndexNotifier` and the service sets must outlive the page.
    SupportScreen(ObservableValue<int> &activeIndexNotifier, SalesServices &sales, ConnectivityServices &connectivity,
                  DesktopServices &desktop, QWidget *parent = nullptr);
    ~SupportScreen() override;

    // Measures the latency to the rate service once, as a connection change does.
    QCoro::Task<void> testPing() { return _testPing(); }

    // The mail link the e-mail button opens.
    static QUrl supportMailUrl();

protected:
    // The page became the one shown: reload the counts and the tenant id (not the connection).
    void activated() override
    {
        _readOnce = true;
        _loadMetrics();
    }
    // The first time the page shows, it reads what it shows (not at start-up).
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _readOnce = false;
    // Reloads the product and sale counts and the tenant id; a failure is logged and keeps them.
    QCoro::Task<void> _loadMetrics();
    // One GET to the rate service: "<n> ms" on status 200, "Error de ping (Timeout)" when no
    // reply arrives in time, unchanged on any other status.
    QCoro::Task<void> _testPing();
    // Reads the current connection once and passes its first kind on.
    QCoro::Task<void> _checkConnectivity();
    void _updateConnectivityStatus(ConnectionKind kind);
    QCoro::Task<void> _launchWhatsApp();
    QCoro::Task<void> _launchEmail();

    void _build();
    QWidget *_buildSupportChannelsCard();
    QWidget *_buildSystemDiagnosticCard();
    QWidget *_buildDiagRow(char16_t icon, const QString &caption, QLabel **value, UiKit::IconBadge **badge,
                           QWidget *parent);
    void _onConnectivityChanged(const QList<ConnectionKind> &kinds);
    void _placeCards(int width);
    void _showValues();

    SalesServices &_sales;
    ConnectivityServices &_connectivity;
    DesktopServices &_desktop;
    Subscription _connectivitySubscription;

    QString _connectionStatus = QStringLiteral("Cargando...");
    QString _pingResult = QStringLiteral("N/A");
    int _productCount = 0;
    int _salesCount = 0;
    QString _tenantId = QStringLiteral("dostrelino_default");
    bool _sideBySide = false;

    QWidget *_cardsArea = nullptr;
    QBoxLayout *_cardsLayout = nullptr;
    QWidget *_channelsCard = nullptr;
    QWidget *_diagnosticCard = nullptr;
    QLabel *_connectionValue = nullptr;
    QLabel *_pingValue = nullptr;
    QLabel *_tenantValue = nullptr;
    QLabel *_countsLine = nullptr;
    UiKit::IconBadge *_connectionBadge = nullptr;
    UiKit::IconBadge *_pingBadge = nullptr;
};
