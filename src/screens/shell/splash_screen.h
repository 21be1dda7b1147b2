#pragma once

#include "screens/common/app_services.h"

#include <QCoroTask>
#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// The till's LAN role as the start-up sequence sees it.
enum class StartupRole { standalone, server, client };

// The start-up steps the splash runs, in order. Each raises on failure.
struct StartupSteps {
    std::function<QCoro::Task<std::optional<QString>>()> readTenantId; // the preference "tenant_id"
    std::function<QCoro::Task<void>(std::optional<QString> tenantId)> initDatabase;
    std::function<QCoro::Task<StartupRole>()> lanMode;
    std::function<QCoro::Task<void>()> startLanServer;
    std::function<QCoro::Task<void>()> initSync; // the cloud sync's start (it counts them too)
    // Counts the sales that wait for the cloud; the one step of the sync a client till runs, as
    // the sync's start does that count on every other till.
    std::function<QCoro::Task<void>()> countPendingSales;

    // The steps over the application's service sets.
    static StartupSteps from(const AppServices &services);
};

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class SplashLogo;
class SplashProgressBar;

// The first screen: an animated logo and a status line over a dark background while the
// start-up sequence runs; no sooner than 2.2 s after it began it shows "¡Listo!" and, 200 ms
// later, calls `onReady`, which replaces the splash with the main layout. A failing step stops
// the sequence and leaves "Error al iniciar: <error>" in the status line; nothing is retried.
class SplashScreen final : public QWidget {
    Q_OBJECT
public:
    SplashScreen(StartupSteps steps, ClockServices clock, std::function<void()> onReady, QWidget *parent = nullptr);
    ~SplashScreen() override;

    static constexpr int64_t kMinimumMicros = 2'200'000;

    QString statusMessage() const { return _statusMessage; }
    bool progressVisible() const;
    double contentOpacity() const;

Q_SIGNALS:
    void statusChanged(const QString &status);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _initialize();
    void setStatus(const QString &status);

    StartupSteps _steps;
    ClockServices _timing;
    std::function<void()> _onReady;
    QString _statusMessage = QStringLiteral("Iniciando...");
    QWidget *_content;
    QGraphicsOpacityEffect *_opacity;
    SplashLogo *_logo;
    QLabel *_statusLabel;
    SplashProgressBar *_progress;
    QVariantAnimation *_animationController; // the logo's endless 1,200 ms cycle
};

// The logo: a blue gradient circle with a soft glow and a white storefront, scaled and rotated
// by the controller's cycle.
class SplashLogo final : public QWidget {
    Q_OBJECT
public:
    explicit SplashLogo(QWidget *parent = nullptr);
    // t in [0, 1): the position in the 1,200 ms cycle.
    void setPhase(double t);
    static double scaleAt(double t);
    static double rotationAt(double t);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _scale = 1.0;
    double _rotation = 0.0;
};

// A thin indeterminate progress bar, 160 x 2 px.
class SplashProgressBar final : public QWidget {
    Q_OBJECT
public:
    explicit SplashProgressBar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *_anim;
};
