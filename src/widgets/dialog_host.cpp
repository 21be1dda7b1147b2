#include "widgets/dialog_host.h"

#include "widgets/key_router.h"

#include <QApplication>
#include <QCoroSignal>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

namespace {
QPointer<QWidget> g_host;
std::vector<QPointer<DialogOverlay>> g_open;

void prune()
{
    std::erase_if(g_open, [](const QPointer<DialogOverlay> &o) { return o.isNull(); });
}
} // namespace

void DialogHost::setHostWindow(QWidget *window) { g_host = window; }

QWidget *DialogHost::hostWindow()
{
    if (g_host)
        return g_host;
    return QApplication::activeWindow();
}

QCoro::Task<int> DialogHost::show(QWidget *card, Options options)
{
    QWidget *host = hostWindow();
    QPointer<DialogOverlay> overlay = new DialogOverlay(host, card, options);
    g_open.push_back(overlay);
    const int result = co_await qCoro(overlay.data(), &DialogOverlay::finished);
    if (overlay)
        overlay->deleteLater();
    prune();
    co_return result;
}

void DialogHost::close(QWidget *cardOrChild, int result)
{
    for (QWidget *w = cardOrChild; w; w = w->parentWidget()) {
        if (auto *overlay = qobject_cast<DialogOverlay *>(w)) {
            overlay->finish(result);
            return;
        }
    }
}

bool DialogHost::isOpen() { return openCount() > 0; }

int DialogHost::openCount()
{
    prune();
    int n = 0;
    for (const auto &o : g_open)
        if (!o.isNull() && o->isVisible())
            ++n;
    return n;
}

QWidget *DialogHost::topCard()
{
    prune();
    for (auto it = g_open.rbegin(); it != g_open.rend(); ++it)
        if (!it->isNull() && (*it)->isVisible())
            return (*it)->card();
    return nullptr;
}

DialogOverlay::DialogOverlay(QWidget *host, QWidget *card, DialogHost::Options options)
    : QWidget(host), _card(card), _options(options)
{
    setAttribute(Qt::WA_StyledBackground, false);
    card->setParent(this);
    card->installEventFilter(this);
    if (!host) {
        // No window to lie over: the overlay becomes its own window.
        setWindowFlag(Qt::Window);
        resize(card->sizeHint().expandedTo(QSize(480, 360)));
    } else {
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    KeyRouter::instance().addBarrier(this);
    KeyRouter::instance().bind(this, QKeyCombination(Qt::Key_Escape), [this] {
        if (_options.escapeCloses)
            finish(DialogHost::kDismissed);
    });
    layoutCard();
    show();
    raise();
    card->show();
    // Focus moves into the dialog: its first control that takes focus, else the card.
    QWidget *focus = card;
    for (QWidget *child : card->findChildren<QWidget *>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisibleTo(card)) {
            focus = child;
            break;
        }
    }
    if (focus == card)
        card->setFocusPolicy(Qt::StrongFocus);
    focus->setFocus(Qt::PopupFocusReason);
}

void DialogOverlay::finish(int result)
{
    if (_finished)
        return;
    _finished = true;
    hide();
    Q_EMIT finished(result);
}

void DialogOverlay::layoutCard()
{
    if (!_card)
        return;
    QSize size = _card->sizeHint();
    size = size.boundedTo(this->size() - QSize(32, 32)).expandedTo(_card->minimumSizeHint());
    if (_card->maximumWidth() < size.width())
        size.setWidth(_card->maximumWidth());
    _card->resize(size);
    _card->move((width() - size.width()) / 2, (height() - size.height()) / 2);
}

void DialogOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

void DialogOverlay::mousePressEvent(QMouseEvent *event)
{
    if (_card && !_card->geometry().contains(event->position().toPoint()) && _options.dismissOnTapOutside)
        finish(DialogHost::kDismissed);
    event->accept();
}

bool DialogOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutCard();
    }
    if (watched == _card && event->type() == QEvent::LayoutRequest)
        layoutCard();
    return QWidget::eventFilter(watched, event);
}
