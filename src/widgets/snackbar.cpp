/*
 * A bar that shows one message per window. show, current and dismiss find it as a direct child of
 * the window, and show creates it on first use. present sets the icon, text and duration, places
 * and raises the bar, and starts the single-shot timer that hides it. A later present restarts
 * that timer. The bar filters its window's events so that it moves with a resize and stays above
 * children added later. Its colour is read from look(_kind) at each paint.
 */
#include "widgets/snackbar.h"

#include "theme/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace Colors = AppTheme::Colors;

namespace {
constexpr int kIconSize = 20;
} // namespace

// Info falls through to the closing return, as would any value outside the enumerators. Only
// Confirmation has its own shorter duration of 2000 ms.
Snackbar::Look Snackbar::look(Kind kind)
{
    const char16_t info = AppTheme::Icons::info;
    switch (kind) {
    case Kind::Info: break;
    case Kind::Confirmation: return {Colors::primary, info, 2000};
    case Kind::Success: return {Colors::success, info, kDefaultDurationMs};
    case Kind::Error: return {Colors::redAccent, info, kDefaultDurationMs};
    case Kind::Warning: return {Colors::amber, info, kDefaultDurationMs};
    case Kind::WarningAccent: return {Colors::orangeAccent, info, kDefaultDurationMs};
    case Kind::WarningDark: return {Colors::deepAmber, info, kDefaultDurationMs};
    }
    return {Colors::secondary, info, kDefaultDurationMs};
}

// The window must not be null, because the constructor installs the event filter on it and place
// reads its size.
Snackbar::Snackbar(QWidget *window) : QWidget(window), _icon(new QLabel(this)), _label(new QLabel(this))
{
    setObjectName(QStringLiteral("snackbar"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    _icon->setObjectName(QStringLiteral("snackbarIcon"));
    _icon->setFixedSize(kIconSize, kIconSize);
    _icon->setStyleSheet(AppTheme::Sheets::transparent());
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _label->setFont(AppTheme::font(14, 700));
    _label->setStyleSheet(AppTheme::Sheets::text({.color = Colors::onPrimary, .transparent = true}));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(12);
    layout->addWidget(_icon, 0, Qt::AlignVCenter);
    layout->addWidget(_label, 1);
    _timer.setSingleShot(true);
    // Only hides the bar, which stays the window's child and is reused by the next show.
    connect(&_timer, &QTimer::timeout, this, [this] { hide(); });
    window->installEventFilter(this);
}

void Snackbar::show(QWidget *anyWidgetInWindow, const QString &text, Kind kind, int durationMs)
{
    if (!anyWidgetInWindow)
        return;
    QWidget *window = anyWidgetInWindow->window();
    // The bar is created with the window as its parent, so it is a direct child; a Snackbar deeper
    // in the tree is not found.
    Snackbar *bar = window->findChild<Snackbar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar)
        bar = new Snackbar(window);
    bar->present(text, kind, durationMs);
}

Snackbar *Snackbar::current(QWidget *anyWidgetInWindow)
{
    if (!anyWidgetInWindow)
        return nullptr;
    Snackbar *bar = anyWidgetInWindow->window()->findChild<Snackbar *>(QString(), Qt::FindDirectChildrenOnly);
    // A hidden bar counts as none, so dismiss after the timer has run does nothing.
    return bar && !bar->isHidden() ? bar : nullptr;
}

void Snackbar::dismiss(QWidget *anyWidgetInWindow)
{
    if (Snackbar *bar = current(anyWidgetInWindow))
        bar->hide();
}

QString Snackbar::text() const { return _label->text(); }

void Snackbar::present(const QString &text, Kind kind, int durationMs)
{
    const Look shown = look(kind);
    _kind = kind;
    // kKindDuration (-1) takes the kind's duration, for example 2000 for Confirmation. Any other
    // value, zero included, is used as given.
    _durationMs = durationMs == kKindDuration ? shown.durationMs : durationMs;
    _icon->setPixmap(
        AppTheme::iconPixmap(shown.icon, QColor::fromRgba(Colors::onPrimary), kIconSize, devicePixelRatioF()));
    _label->setText(text);
    // Placing comes before showing, so the bar appears at its final geometry.
    place();
    QWidget::show();
    raise();
    _timer.start(_durationMs);
    update();
}

void Snackbar::place()
{
    QWidget *window = parentWidget();
    // For an 800-pixel window, maxWidth is min(560, 752) = 560. The label gets 560 - 36 - 20 - 12
    // = 492, leaving room for the 18-pixel side margins, the icon and the 12-pixel spacing. A
    // 300-pixel window gives 252, below the 280 floor.
    const int maxWidth = std::min(560, window->width() - 48);
    _label->setMaximumWidth(maxWidth - 36 - kIconSize - 12);
    adjustSize();
    const int w = std::min(std::max(sizeHint().width(), 280), maxWidth);
    // The label wraps, so the height depends on the width; when heightForWidth gives nothing
    // positive, sizeHint is used. The bar is centred and sits 24 pixels above the bottom edge.
    const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
    setGeometry((window->width() - w) / 2, window->height() - h - 24, w, h);
}

bool Snackbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize && !isHidden())
            place();
        // The raise runs later from the event loop, so the bar goes above the child just added.
        if (event->type() == QEvent::ChildAdded && !isHidden())
            QTimer::singleShot(0, this, [this] { raise(); }); // stay above a dialog opened later
    }
    // Returns false so the window still receives every event.
    return false;
}

void Snackbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(look(_kind).color));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}
