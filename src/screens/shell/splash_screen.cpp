/*
 * Runs the start-up sequence behind an animated splash screen. StartupSteps::from binds each step
 * to the application's services. The constructor lays out the logo, the labels and the progress
 * bar, starts the logo's endless cycle and a delayed fade-in, then launches _initialize. That
 * coroutine walks the steps with short pauses and a status text for each. setStatus is the only
 * path that changes the status text: it also hides the progress bar on "¡Listo!" and emits
 * statusChanged. SplashLogo and SplashProgressBar draw themselves from animation phases, eased by
 * shared cubic Bézier curves.
 */
#include "screens/shell/splash_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "services/database_service.h"
#include "services/lan_config.h"
#include "services/shop_settings.h"
#include "theme/app_theme.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {
// The standard ease curves as cubic Bézier segments.
QEasingCurve cubic(double x1, double y1, double x2, double y2)
{
    // The segment starts implicitly at (0,0) and ends at (1,1), so progress 0 maps to 0 and
    // progress 1 maps to 1. The two arguments are the control points.
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}
const QEasingCurve &easeInOut()
{
    // A static is built once, and the logo and the progress bar share it.
    static const QEasingCurve c = cubic(0.42, 0.0, 0.58, 1.0);
    return c;
}
const QEasingCurve &easeOut()
{
    static const QEasingCurve c = cubic(0.0, 0.0, 0.58, 1.0);
    return c;
}
const QEasingCurve &easeIn()
{
    static const QEasingCurve c = cubic(0.42, 0.0, 1.0, 1.0);
    return c;
}
double segment(double t, double from, double to, double begin, double end, const QEasingCurve &curve)
{
    // Maps t into the window from begin to end, clamps it to [0,1], eases it, and then
    // interpolates. For example, t=0.25 in the window 0 to 0.5 gives a local value of 0.5, which
    // easeInOut keeps at 0.5, so 1.0 to 1.08 yields 1.04.
    const double local = (t - begin) / (end - begin);
    return from + (to - from) * curve.valueForProgress(std::clamp(local, 0.0, 1.0));
}

QLabel *makeLabel(const QString &text, int size, int weight, QRgb color, double spacing, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps any markup in a status line (for example, error text) from being rendered.
    label->setTextFormat(Qt::PlainText);
    QFont f = AppTheme::font(size, weight);
    // A spacing of 0, which the status line passes, keeps the font's default letter spacing.
    if (spacing > 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    label->setFont(f);
    label->setStyleSheet(AppTheme::Sheets::text({.color = color, .transparent = true}));
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

StartupSteps StartupSteps::from(const AppServices &services)
{
    StartupSteps s;
    s.readTenantId = []() -> QCoro::Task<std::optional<QString>> { co_return ShopSettings::storedTenantId(); };
    // The lambda captures the database pointer itself rather than the services reference.
    DatabaseService *database = services.sales.database;
    s.initDatabase = [database](std::optional<QString> tenantId) -> QCoro::Task<void> {
        auto opening = database->init(tenantId);
        co_await std::move(opening);
    };
    s.lanMode = []() -> QCoro::Task<StartupRole> {
        auto reading = LanConfig::getMode();
        const LanMode mode = co_await std::move(reading);
        // server and client map one to one; standalone, and any other mode, becomes
        // StartupRole::standalone.
        switch (mode) {
        case LanMode::server: co_return StartupRole::server;
        case LanMode::client: co_return StartupRole::client;
        case LanMode::standalone: break;
        }
        co_return StartupRole::standalone;
    };
    // These three steps are copies of the service functions.
    s.startLanServer = services.lan.startServer;
    s.initSync = services.sales.initSync;
    s.countPendingSales = services.sales.updatePendingCount;
    return s;
}

SplashScreen::SplashScreen(StartupSteps steps, ClockServices timing, std::function<void()> onReady, QWidget *parent)
    : QWidget(parent), _steps(std::move(steps)), _timing(std::move(timing)), _onReady(std::move(onReady))
{
    setObjectName(QStringLiteral("splash"));
    // paintEvent fills the whole rectangle, so Qt can skip erasing the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _content = new QWidget(this);
    _opacity = new QGraphicsOpacityEffect(_content);
    // The content starts fully transparent and only appears through the fade-in below.
    _opacity->setOpacity(0.0);
    _content->setGraphicsEffect(_opacity);

    _logo = new SplashLogo(_content);
    auto *name = makeLabel(QStringLiteral("VelnorPOS"), 26, 700, AppTheme::Colors::onPrimary, 1.5, _content);
    auto *tag =
        makeLabel(QStringLiteral("PUNTO DE VENTA INTELIGENTE"), 10, 600, AppTheme::Colors::caption, 2.5, _content);
    _statusLabel = makeLabel(_statusMessage, 14, 500, AppTheme::Colors::hint, 0, _content);
    _statusLabel->setObjectName(QStringLiteral("splashStatus"));
    _statusLabel->setWordWrap(true);
    // The fixed width plus word wrap makes a long error text wrap instead of widening the column.
    _statusLabel->setFixedWidth(560);
    _progress = new SplashProgressBar(_content);
    QSizePolicy keep = _progress->sizePolicy();
    // Keeping the space when hidden stops the layout from shifting when "¡Listo!" hides the bar.
    keep.setRetainSizeWhenHidden(true);
    _progress->setSizePolicy(keep);

    auto *column = new QVBoxLayout(_content);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(_logo, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(tag, 0, Qt::AlignHCenter);
    column->addSpacing(48);
    column->addWidget(_statusLabel, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(_progress, 0, Qt::AlignHCenter);
    column->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_content);

    // Start, in order: the logo's cycle, the fade-in 100 ms later, the sequence (not awaited).
    _animationController = new QVariantAnimation(this);
    _animationController->setStartValue(0.0);
    _animationController->setEndValue(1.0);
    _animationController->setDuration(1200);
    // A loop count of -1 repeats forever. Each loop sweeps 0 to 1, which becomes the logo's phase.
    _animationController->setLoopCount(-1);
    connect(_animationController, &QVariantAnimation::valueChanged, _logo,
            [this](const QVariant &v) { _logo->setPhase(v.toDouble()); });
    _animationController->start();

    QTimer::singleShot(100, this, [this] {
        // The fade runs from the current opacity (0 at this point) to 1 over 500 ms and deletes
        // itself when done. Its parent is the splash, so it goes away with the splash.
        auto *fade = new QPropertyAnimation(_opacity, "opacity", this);
        fade->setStartValue(_opacity->opacity());
        fade->setEndValue(1.0);
        fade->setDuration(500);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });

    // The task is neither kept nor awaited, so it runs inside the constructor until its first
    // suspension. Its first status change is emitted before any receiver can connect.
    _initialize();
}

SplashScreen::~SplashScreen() = default;

// isHidden reads the bar's own flag, so the answer is correct even before the splash is shown.
bool SplashScreen::progressVisible() const { return !_progress->isHidden(); }

double SplashScreen::contentOpacity() const { return _opacity->opacity(); }

void SplashScreen::setStatus(const QString &status)
{
    _statusMessage = status;
    _statusLabel->setText(status);
    // Only the exact "¡Listo!" text hides the bar; an error text leaves it visible.
    _progress->setVisible(status != QStringLiteral("¡Listo!"));
    Q_EMIT statusChanged(status);
}

QCoro::Task<void> SplashScreen::_initialize()
{
    // The steps and the timing live in this frame, so a step that is still running when the
    // splash goes away keeps what it captured.
    const StartupSteps steps = _steps;
    const ClockServices timing = _timing;
    // self becomes null once the splash is destroyed. The steps still run after that, and only the
    // status updates and onReady are skipped.
    QPointer<SplashScreen> self(this);
    // Each task is created in its own statement: GCC 12 may destroy temporaries of a co_await
    // full-expression twice.
    try {
        // t0 is taken before the first pause, so the pauses count toward the 2.2 s minimum.
        const int64_t t0 = timing.nowMicros();

        setStatus(QStringLiteral("Cargando configuración..."));
        auto firstPause = timing.pause(400);
        co_await std::move(firstPause);
        auto reading = steps.readTenantId();
        const std::optional<QString> tenantId = co_await std::move(reading);

        if (self)
            setStatus(QStringLiteral("Conectando base de datos..."));
        auto databasePause = timing.pause(300);
        co_await std::move(databasePause);
        auto databaseOpen = steps.initDatabase(tenantId);
        co_await std::move(databaseOpen);

        if (self)
            setStatus(QStringLiteral("Configurando red local..."));
        auto lanPause = timing.pause(300);
        co_await std::move(lanPause);
        auto lanMode = steps.lanMode();
        const StartupRole role = co_await std::move(lanMode);
        // Only a server starts the LAN server, and a client skips the cloud sync and its pause.
        if (role == StartupRole::server) {
            auto serverStart = steps.startLanServer();
            co_await std::move(serverStart);
        }

        if (role != StartupRole::client) {
            if (self)
                setStatus(QStringLiteral("Sincronizando con Cloudflare..."));
            auto syncPause = timing.pause(300);
            co_await std::move(syncPause);
            auto syncStart = steps.initSync();
            co_await std::move(syncStart);
        } else {
            // A client sends nothing and follows no connection, but its dashboard still tells how
            // many sales wait; no text and no pause of their own.
            auto counting = steps.countPendingSales();
            co_await std::move(counting);
        }

        // The wait is rounded up to whole milliseconds. For example, if the steps took 1,499,999
        // µs, remaining is 700,001 µs, and (700,001+999)/1000 gives 701 ms.
        const int64_t remaining = kMinimumMicros - (timing.nowMicros() - t0);
        if (remaining > 0) {
            auto finalWait = timing.pause(int((remaining + 999) / 1000));
            co_await std::move(finalWait);
        }

        // With the splash gone, the sequence ends without a status change.
        if (!self)
            co_return;
        setStatus(QStringLiteral("¡Listo!"));
        auto readyPause = timing.pause(200);
        co_await std::move(readyPause);
        // self is checked again, because the splash may have been destroyed during the 200 ms
        // pause.
        if (self && self->_onReady)
            self->_onReady();
    } catch (...) {
        const QString text = errorText(std::current_exception());
        Log::line(QStringLiteral("Error al iniciar: ") + text);
        if (self)
            self->setStatus(QStringLiteral("Error al iniciar: ") + text);
    }
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The fill covers the whole rectangle, which the opaque-paint attribute set in the constructor
    // requires.
    p.fillRect(rect(), QColor::fromRgba(AppTheme::Colors::heading));
}

SplashLogo::SplashLogo(QWidget *parent) : QWidget(parent) { setFixedSize(180, 180); }

double SplashLogo::scaleAt(double t)
{
    // Scale rises from 1.0 to 1.08 over the first half of the cycle and falls back over the
    // second. At t=0.25 it is 1.04.
    return t < 0.5 ? segment(t, 1.0, 1.08, 0.0, 0.5, easeInOut()) : segment(t, 1.08, 1.0, 0.5, 1.0, easeInOut());
}

double SplashLogo::rotationAt(double t)
{
    // The rotation is in radians: it eases out to 0.04, swings to -0.04 (passing 0 at t=0.5), and
    // eases back to 0. The pieces meet at 0.25 and 0.75, and t=1 ends where t=0 starts, so the
    // loop has no jump.
    if (t < 0.25)
        return segment(t, 0.0, 0.04, 0.0, 0.25, easeOut());
    if (t < 0.75)
        return segment(t, 0.04, -0.04, 0.25, 0.75, easeInOut());
    return segment(t, -0.04, 0.0, 0.75, 1.0, easeIn());
}

void SplashLogo::setPhase(double t)
{
    _scale = scaleAt(t);
    _rotation = rotationAt(t);
    update();
}

void SplashLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    // Converts radians to degrees, so 0.04 rad is about 2.3°.
    p.rotate(_rotation * 180.0 / M_PI);
    p.scale(_scale, _scale);
    const double r = 55.0;
    // Soft blue glow.
    QRadialGradient glow(QPointF(0, 6), r + 30);
    glow.setColorAt(0.55, QColor::fromRgba(AppTheme::Colors::splashGlow));
    glow.setColorAt(1.0, QColor::fromRgba(AppTheme::Colors::splashGlowEdge));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    // The glow is 30 px wider than the circle and sits 6 px lower.
    p.drawEllipse(QPointF(0, 6), r + 30, r + 30);
    QLinearGradient fill(QPointF(-r, -r), QPointF(r, r));
    fill.setColorAt(0, QColor::fromRgba(AppTheme::Colors::blueBright));
    fill.setColorAt(1, QColor::fromRgba(AppTheme::Colors::primaryDark));
    p.setBrush(fill);
    p.drawEllipse(QPointF(0, 0), r, r);
    AppTheme::drawIcon(p, QRectF(-27.5, -27.5, 55, 55), AppTheme::Icons::storefront, Qt::white);
}

SplashProgressBar::SplashProgressBar(QWidget *parent) : QWidget(parent), _anim(new QVariantAnimation(this))
{
    setFixedSize(160, 2);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    _anim->setDuration(1400);
    _anim->setLoopCount(-1);
    // Each value change only schedules a repaint; paintEvent reads the current value itself.
    connect(_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _anim->start();
}

void SplashProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(AppTheme::Colors::secondary));
    const double t = _anim->currentValue().toDouble();
    const double w = width() * 0.4;
    // The block is 40% of the width (64 px) and travels from x=-64 to x=160, so it enters and
    // leaves fully outside the bar. At t=0.5 the eased value is 0.5, giving x = -64 + 224 × 0.5 =
    // 48. The intersection clips the block to the widget.
    const double x = -w + (width() + w) * easeInOut().valueForProgress(t);
    p.fillRect(QRectF(x, 0, w, height()).intersected(QRectF(rect())), QColor::fromRgba(AppTheme::Colors::blueBright));
}
