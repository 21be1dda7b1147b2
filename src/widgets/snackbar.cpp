#include "widgets/snackbar.h"

#include "theme/app_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
QColor background(Snackbar::Kind kind)
{
    switch (kind) {
    case Snackbar::Kind::Success:
        return QColor::fromRgba(AppTheme::Colors::success);
    case Snackbar::Kind::Error:
        return QColor::fromRgba(AppTheme::Colors::error);
    case Snackbar::Kind::Info:
        break;
    }
    return QColor::fromRgba(AppTheme::Colors::secondary);
}
} // namespace

Snackbar::Snackbar(QWidget *window) : QWidget(window), _label(new QLabel(this))
{
    setObjectName(QStringLiteral("snackbar"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _label->setFont(AppTheme::font(14, 500));
    _label->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->addWidget(_label);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { hide(); });
    window->installEventFilter(this);
}

void Snackbar::show(QWidget *anyWidgetInWindow, const QString &text, Kind kind, int durationMs)
{
    if (!anyWidgetInWindow)
        return;
    QWidget *window = anyWidgetInWindow->window();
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
    return bar && !bar->isHidden() ? bar : nullptr;
}

void Snackbar::dismiss(QWidget *anyWidgetInWindow)
{
    if (Snackbar *bar = current(anyWidgetInWindow))
        bar->hide();
}

QString Snackbar::text() const
{
    return _label->text();
}

void Snackbar::present(const QString &text, Kind kind, int durationMs)
{
    _kind = kind;
    _durationMs = durationMs;
    _label->setText(text);
    place();
    QWidget::show();
    raise();
    _timer.start(durationMs);
    update();
}

void Snackbar::place()
{
    QWidget *window = parentWidget();
    const int maxWidth = std::min(560, window->width() - 48);
    _label->setMaximumWidth(maxWidth - 36);
    adjustSize();
    const int w = std::min(std::max(sizeHint().width(), 280), maxWidth);
    const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
    setGeometry((window->width() - w) / 2, window->height() - h - 24, w, h);
}

bool Snackbar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize && !isHidden())
            place();
        if (event->type() == QEvent::ChildAdded && !isHidden())
            QTimer::singleShot(0, this, [this] { raise(); }); // stay above a dialog opened later
    }
    return false;
}

void Snackbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(background(_kind));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}
