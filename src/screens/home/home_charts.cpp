/*
 * Paints the dashboard's sales bar chart and the cash-versus-mobile split bar. The chart keeps
 * three parallel vectors: the buckets, the height each bar starts from, and the height it is
 * moving to. It also keeps one animation running from 0 to 1. Each repaint places every bar
 * between its start and its target at the animation's current value. The split bar stores two
 * whole-number parts, and both painting and tooltips derive the end of the cash segment from them.
 */
#include "screens/home/home_charts.h"

#include "theme/app_theme.h"
#include "utils/number_text.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace Colors = AppTheme::Colors;

namespace {
// Bar width, the height of one text line, and the gap between a bar and its texts, all in pixels.
constexpr int kBarWidth = 20;
constexpr int kTextHeight = 18;
constexpr int kGap = 4;
} // namespace

SalesBarChart::SalesBarChart(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _animation.setDuration(500);
    _animation.setStartValue(0.0);
    _animation.setEndValue(1.0);
    _animation.setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step schedules a repaint, which reads the new progress value.
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void SalesBarChart::setBuckets(std::vector<ChartBucket> buckets, double chartMax)
{
    // Each bar starts from the height it shows now (5 for a new one).
    const double t = _animation.state() == QAbstractAnimation::Running ? _animation.currentValue().toDouble() : 1.0;
    // The start is the height the bar shows right now, not its old target, so a change that
    // arrives mid-animation carries on without a jump. For example, a bar going from 20 to 80
    // shows 50 at t = 0.5, and the new run starts from 50. Old bars beyond the new count are
    // dropped.
    std::vector<double> shown;
    for (size_t i = 0; i < buckets.size(); ++i) {
        const double from = i < _from.size() ? _from[i] : 5.0;
        const double to = i < _targets.size() ? _targets[i] : 5.0;
        shown.push_back(from + (to - from) * t);
    }
    _buckets = std::move(buckets);
    _from = std::move(shown);
    _targets.clear();
    for (const ChartBucket &b : _buckets)
        _targets.push_back(HomeFigures::barHeight(b.amount, chartMax));
    // Stopping first restarts the animation from 0 even if it was already running.
    _animation.stop();
    _animation.start();
    update();
}

QStringList SalesBarChart::amountTexts() const
{
    QStringList texts;
    for (const ChartBucket &b : _buckets)
        texts << (b.amount > 0 ? QStringLiteral("$") + NumberText::fixed(b.amount, 0) : QString());
    return texts;
}

void SalesBarChart::paintEvent(QPaintEvent *)
{
    // With no buckets nothing is drawn, which also keeps the column width away from a division by
    // zero.
    if (_buckets.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = _animation.state() == QAbstractAnimation::Running ? _animation.currentValue().toDouble() : 1.0;
    const double columnWidth = double(width()) / double(_buckets.size());
    const QStringList amounts = amountTexts();
    // The day labels take the bottom 18 px. Each bar stands 4 px above them, and its amount sits 4
    // px above the bar's top.
    const double labelTop = height() - kTextHeight;
    for (size_t i = 0; i < _buckets.size(); ++i) {
        const double left = columnWidth * double(i);
        // The same interpolation setBuckets uses to take the current height. At rest t is 1, so
        // the bar is at its target.
        const double bar = _from[i] + (_targets[i] - _from[i]) * t;
        const double barTop = labelTop - kGap - bar;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(_buckets[i].amount > 0 ? Colors::primary : Colors::border));
        // The bar is centred in its column. For example, a 60 px column puts the bar 20 px from
        // the column's left edge.
        const QRectF barRect(left + (columnWidth - kBarWidth) / 2, barTop, kBarWidth, bar);
        painter.drawRoundedRect(barRect, 4, 4);

        painter.setFont(AppTheme::font(11, 600));
        painter.setPen(QColor::fromRgba(Colors::bodyStrong));
        painter.drawText(QRectF(left, barTop - kGap - kTextHeight, columnWidth, kTextHeight),
                         Qt::AlignHCenter | Qt::AlignBottom, amounts[int(i)]);
        painter.setFont(AppTheme::font(12, 500));
        painter.setPen(QColor::fromRgba(Colors::caption));
        painter.drawText(QRectF(left, labelTop, columnWidth, kTextHeight), Qt::AlignCenter, _buckets[i].day);
    }
}

PaymentSplitBar::PaymentSplitBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaymentSplitBar::setShares(double cashShare, double mobileShare)
{
    // Each share is rounded to the nearest whole number, and a share of 0 or less gives 0. For
    // example, 62.5 and 37.5 become 63 and 38 (lround rounds halves away from zero).
    _cashParts = cashShare > 0 ? int(std::lround(cashShare)) : 0;
    _mobileParts = mobileShare > 0 ? int(std::lround(mobileShare)) : 0;
    update();
}

double PaymentSplitBar::cashEnd() const
{
    const int parts = _cashParts + _mobileParts;
    // The cash width is proportional to its parts out of their sum. With a 300 px widget and parts
    // 63 and 38, cash ends at 300 × 63 / 101 ≈ 187.1 px.
    return parts > 0 ? width() * double(_cashParts) / parts : 0;
}

void PaymentSplitBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // Clipping to a rounded rectangle whose radius is half the height gives both ends a full round
    // cap. The fills below are plain rectangles inside it.
    clip.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setClipPath(clip);
    painter.setPen(Qt::NoPen);
    // With both parts 0 the whole bar is grey, and cashEnd is never called.
    if (_cashParts + _mobileParts == 0) {
        painter.fillRect(rect(), QColor::fromRgba(Colors::border));
        return;
    }
    const double split = cashEnd();
    painter.fillRect(QRectF(0, 0, split, height()), QColor::fromRgba(Colors::primary));
    painter.fillRect(QRectF(split, 0, width() - split, height()), QColor::fromRgba(Colors::dashboardMobile));
}

bool PaymentSplitBar::event(QEvent *event)
{
    // The tooltip names the segment under the pointer: left of cashEnd is cash. The event is
    // reported as handled in both branches, so the base class never shows its own tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (_cashParts + _mobileParts == 0) {
            QToolTip::hideText();
        } else {
            const bool cash = help->pos().x() < cashEnd();
            QToolTip::showText(help->globalPos(),
                               cash ? QStringLiteral("Efectivo USD") : QStringLiteral("Pago Móvil Bs"), this);
        }
        return true;
    }
    return QWidget::event(event);
}
