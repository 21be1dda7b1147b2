#include "widgets/dialog_host.h"

#include "widgets/key_router.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <utility>

namespace {
QPointer<QWidget> g_host;
std::vector<QPointer<DialogOverlay>> g_open;
std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> g_scopes; // scope, home

void prune()
{
    std::erase_if(g_open, [](const QPointer<DialogOverlay> &o) { return o.isNull(); });
}

// The topmost dialog that is open and not closing.
DialogOverlay *liveTop()
{
    prune();
    for (auto it = g_open.rbegin(); it != g_open.rend(); ++it)
        if (*it && (*it)->isLive())
            return *it;
    return nullptr;
}

bool canTakeFocus(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// A field the user types into: a line edit of its own (not the one inside a drop-down or a spin
// box) or a text editor.
bool isTextField(const QWidget *w)
{
    if (qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
        qobject_cast<const QAbstractSpinBox *>(w))
        return true;
    if (!qobject_cast<const QLineEdit *>(w))
        return false;
    const QWidget *parent = w->parentWidget();
    return !qobject_cast<const QComboBox *>(parent) && !qobject_cast<const QAbstractSpinBox *>(parent);
}

bool inside(const QWidget *container, const QWidget *w)
{
    return container && w && (container == w || container->isAncestorOf(w));
}

// The controls of `root` that Tab visits, in focus-chain order.
std::vector<QWidget *> tabChainOf(QWidget *root)
{
    std::vector<QWidget *> chain;
    if (!root)
        return chain;
    QWidget *w = root;
    // The chain is the window's; the part of it inside `root` is what Tab walks within it.
    for (int guard = 0; guard < 10000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == root)
            break;
        if (root->isAncestorOf(w) && canTakeFocus(w) && !w->focusProxy())
            chain.push_back(w);
    }
    return chain;
}

QWidget *firstTextField(QWidget *root)
{
    for (QWidget *w : tabChainOf(root))
        if (isTextField(w))
            return w;
    return nullptr;
}

void giveFocus(QWidget *w, Qt::FocusReason reason = Qt::OtherFocusReason)
{
    if (w->focusPolicy() == Qt::NoFocus)
        w->setFocusPolicy(Qt::StrongFocus);
    w->setFocus(reason);
}

// The home of the nearest live focus scope among `ancestors` (nearest first), or null.
QWidget *scopeHome(const std::vector<QPointer<QWidget>> &ancestors)
{
    std::erase_if(g_scopes, [](const auto &s) { return s.first.isNull(); });
    for (const QPointer<QWidget> &a : ancestors) {
        if (!a || !a->isVisible())
            continue;
        for (const auto &[scope, home] : g_scopes) {
            if (scope != a)
                continue;
            if (home && home->isVisible() && home->isEnabled())
                return home;
            return firstTextField(a);
        }
    }
    return nullptr;
}

// Keeps the focus inside the topmost dialog: a focus that lands elsewhere in the window is taken
// back into it; one inside a card is remembered for when a dialog above it closes.
void onFocusChanged(QWidget *, QWidget *now)
{
    DialogOverlay *top = liveTop();
    if (!top)
        return;
    if (now && now->window()->windowType() == Qt::Popup)
        return; // a drop-down's list of the dialog
    if (now && inside(top->card(), now)) {
        top->noteFocus(now);
        return;
    }
    if (now && now->window() != top->window())
        return; // another window (a native dialog) has it
    if (now) {
        if (QWidget *back = top->focusToRestore())
            giveFocus(back);
        return;
    }
    // The focus went to nothing (its widget was hidden or destroyed): back into the dialog once
    // the change is over.
    QPointer<DialogOverlay> overlay(top);
    QTimer::singleShot(0, overlay, [overlay] {
        if (!overlay || !overlay->isLive() || liveTop() != overlay || QApplication::focusWidget())
            return;
        if (QWidget *back = overlay->focusToRestore())
            giveFocus(back);
    });
}

// Awaits a dialog's end and resumes the waiting code inside that end, before the key or click
// that closed the dialog returns: what the dialog's answer starts (the next dialog, say) is in
// place before the next key is read, however fast the keys come.
struct DialogEnd {
    DialogOverlay *overlay;
    int result = DialogHost::kDismissed;
    QMetaObject::Connection connection;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        connection = QObject::connect(
            overlay, &DialogOverlay::finished, overlay,
            [this, awaiting](int r) {
                QObject::disconnect(connection);
                result = r;
                awaiting.resume();
            },
            Qt::DirectConnection);
    }
    int await_resume() const noexcept { return result; }
};

void watchFocus()
{
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    QObject::connect(qApp, &QApplication::focusChanged, &DialogHost::events(), &onFocusChanged);
}
} // namespace

void DialogHost::setHostWindow(QWidget *window) { g_host = window; }

QWidget *DialogHost::hostWindow()
{
    if (g_host)
        return g_host;
    return QApplication::activeWindow();
}

DialogHostEvents &DialogHost::events()
{
    static auto *events = new DialogHostEvents(qApp);
    return *events;
}

QCoro::Task<int> DialogHost::show(QWidget *card, Options options)
{
    watchFocus();
    QWidget *host = hostWindow();
    QPointer<DialogOverlay> overlay = new DialogOverlay(host, card, options);
    const int result = co_await DialogEnd{overlay.data(), DialogHost::kDismissed, {}};
    // Deleted from the event loop, once whatever closed it (a click of its own button) is over.
    if (overlay)
        QMetaObject::invokeMethod(
            overlay, [o = overlay.data()] { delete o; }, Qt::QueuedConnection);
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

void DialogHost::focusFirst(QWidget *cardOrChild)
{
    for (QWidget *w = cardOrChild; w; w = w->parentWidget()) {
        if (auto *overlay = qobject_cast<DialogOverlay *>(w)) {
            if (QWidget *first = overlay->firstFocus())
                giveFocus(first, Qt::PopupFocusReason);
            return;
        }
    }
}

void DialogHost::setFocusScope(QWidget *scope, QWidget *home)
{
    for (auto &s : g_scopes) {
        if (s.first == scope) {
            s.second = home;
            return;
        }
    }
    g_scopes.emplace_back(scope, home);
}

QWidget *DialogHost::focusHome(QWidget *scope)
{
    if (!scope)
        return nullptr;
    if (QWidget *home = scopeHome({QPointer<QWidget>(scope)}))
        return home;
    return firstTextField(scope);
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
    : QWidget(host), _card(card), _options(options), _confirm(options.confirm), _initialFocus(options.initialFocus)
{
    setAttribute(Qt::WA_StyledBackground, false);
    // Where the focus goes back to when this dialog closes.
    _previousFocus = QApplication::focusWidget();
    for (QWidget *w = _previousFocus; w; w = w->parentWidget())
        _previousAncestors.emplace_back(w);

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
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)})
        KeyRouter::instance().bindIf(this, key, [this] { return confirmSingleField(); });
    g_open.emplace_back(this); // before the focus moves in: it is the topmost dialog from now on
    layoutCard();
    show();
    raise();
    card->show();
    if (QWidget *first = firstFocus())
        giveFocus(first, Qt::PopupFocusReason);
}

DialogOverlay::~DialogOverlay()
{
    // Out of the open dialogs before the card's widgets go: their focus moves while they are
    // destroyed, and the focus watch must not see this half-destroyed overlay.
    std::erase_if(g_open, [this](const QPointer<DialogOverlay> &o) { return o.isNull() || o.data() == this; });
}

QWidget *DialogOverlay::firstFocus() const
{
    if (!_card)
        return nullptr;
    if (_initialFocus && _initialFocus->isVisible() && _initialFocus->isEnabled())
        return _initialFocus;
    if (QWidget *field = firstTextField(_card))
        return field;
    if (canTakeFocus(_confirm))
        return _confirm;
    const std::vector<QWidget *> chain = tabChain();
    return chain.empty() ? _card.data() : chain.front();
}

std::vector<QWidget *> DialogOverlay::tabChain() const { return tabChainOf(_card); }

QWidget *DialogOverlay::focusToRestore() const
{
    if (_lastFocus && inside(_card, _lastFocus) && _lastFocus->isVisible() && _lastFocus->isEnabled())
        return _lastFocus;
    return firstFocus();
}

bool DialogOverlay::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab wrap inside the card; they never reach the page beneath.
    const std::vector<QWidget *> chain = tabChain();
    if (chain.empty()) {
        if (_card)
            giveFocus(_card);
        return true;
    }
    const QWidget *focus = QApplication::focusWidget();
    const auto at = std::find(chain.begin(), chain.end(), focus);
    size_t i = 0;
    if (at == chain.end())
        i = next ? 0 : chain.size() - 1;
    else if (next)
        i = (size_t(at - chain.begin()) + 1) % chain.size();
    else
        i = (size_t(at - chain.begin()) + chain.size() - 1) % chain.size();
    chain[i]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool DialogOverlay::confirmSingleField()
{
    if (!_confirm || !_confirm->isVisible() || !_confirm->isEnabled() || !_card)
        return false;
    int fields = 0;
    for (QWidget *w : _card->findChildren<QWidget *>())
        if (isTextField(w) && w->isVisible())
            ++fields;
    if (fields != 1)
        return false;
    _confirm->click();
    return true;
}

void DialogOverlay::finish(int result)
{
    if (_finished)
        return;
    _finished = true;
    restoreFocus();
    hide();
    Q_EMIT finished(result);
    if (!liveTop())
        Q_EMIT DialogHost::events().allClosed();
}

void DialogOverlay::restoreFocus()
{
    // Only the dialog that holds the keyboard gives it back; one closing beneath another leaves
    // the focus where it is.
    QWidget *focus = QApplication::focusWidget();
    const bool holdsFocus = !focus || inside(this, focus);
    if (!holdsFocus)
        return;
    QWidget *target = nullptr;
    if (_previousFocus && !inside(this, _previousFocus) && _previousFocus->isVisible() && _previousFocus->isEnabled())
        target = _previousFocus;
    if (!target)
        target = scopeHome(_previousAncestors);
    // A dialog beneath this one takes the focus back where it had it.
    if (DialogOverlay *below = liveTop()) {
        if (!target || !inside(below->card(), target))
            target = below->focusToRestore();
    }
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Nothing to give it to: release it before the card goes, so that Qt does not pass it on to
    // whatever comes next in the window's chain. The main layout takes it on allClosed.
    if (focus)
        focus->clearFocus();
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
