#include "screens/shell/main_layout_screen.h"

#include "core/errors.h"
#include "core/log.h"
#include "screens/common/manual_rate_dialog.h"
#include "screens/common/rate_refresh.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/top_bar.h"
#include "services/product_catalogue.h"
#include "services/shop_settings.h"
#include "widgets/dialog_host.h"
#include "widgets/key_router.h"
#include "widgets/snackbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {
// How long after the first show the first frame is waited for.
constexpr int kFirstFrameWaitMs = 2000;
} // namespace

MainLayoutScreen::MainLayoutScreen(AppServices &services, QWidget *parent) : QWidget(parent), _services(services)
{
    setObjectName(QStringLiteral("mainLayout"));
    // It holds the keys' scope when nothing inside has the focus; a container, no Tab stop.
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);

    _topBar = new TopBar(services.rates, this);
    _sidebar = new AppSidebar(
        services.rates, services.sales, _settingsSubTabNotifier, [this](int index) { switchTab(index); }, this);
    _stack = new QStackedWidget(this);
    _stack->setObjectName(QStringLiteral("pages"));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_sidebar);
    row->addWidget(_stack, 1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_topBar);
    column->addLayout(row, 1);
    connect(_topBar->rateChip(), &RateChip::tapped, this, [this] { _syncTasaOnline(); });
    connect(_topBar->rateChip(), &RateChip::doubleTapped, this, [this] { _showManualTasaDialog(); });

    // Start-up, in order: the business profile, the focus listener, the pages, the rate timer,
    // the admin flag. The update check and the read ahead of the products wait for the first frame
    // (its paint); the pages read their records when they first show.
    _loadBusinessProfile();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { _onFocusChanged(now); });
    // While a dialog is open the focus is the dialog's; once the last one has closed, the same
    // recovery runs for whatever focus it left.
    connect(&DialogHost::events(), &DialogHostEvents::allClosed, this,
            [this] { _onFocusChanged(QApplication::focusWidget()); });
    _buildPages();
    _bindPageKeys();
    _services.rates.startPeriodicCheck();
    _checkAdminActivation();
    _rebuild();
}

MainLayoutScreen::~MainLayoutScreen()
{
    // The focus moves while the pages are destroyed below, when this is no MainLayoutScreen any
    // more: the focus listener must not run then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    disconnect(&DialogHost::events(), nullptr, this, nullptr);
    KeyRouter::instance().unbindAll(this);
    _services.rates.stopPeriodicCheck();
}

QWidget *MainLayoutScreen::shownPage() const { return _stack->currentWidget(); }

void MainLayoutScreen::_buildPages()
{
    const PageContext context{_services, _activeIndexNotifier, _settingsSubTabNotifier,
                              [this](Page page) { switchTab(page); }, _stack};
    for (const PageRow &row : pageTable())
        _pages[size_t(pageIndex(row.page))] = row.factory(context);
    for (QWidget *page : _pages)
        _stack->addWidget(page);
    _stack->setCurrentIndex(0);
}

void MainLayoutScreen::_bindPageKeys()
{
    auto &router = KeyRouter::instance();
    for (const PageRow &row : pageTable()) {
        if (row.key == 0)
            continue;
        auto action = [this, page = row.page, adminOnly = row.adminOnly] {
            if (adminOnly && !_isAdmin)
                return;
            switchTab(page);
        };
        router.bind(this, QKeyCombination(Qt::Key(Qt::Key_F1 + row.key - 1)), action);
        router.bind(this, QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_1 + row.key - 1)), action);
    }
}

void MainLayoutScreen::switchTab(int index)
{
    if (index == _activeIndex || index < 0 || index >= kPageCount)
        return;
    _activeIndex = index;
    _rebuild();
    _activeIndexNotifier.setValue(index);
    _focusShownPage();
    _takeFocusAfterFrame();
}

void MainLayoutScreen::_focusShownPage()
{
    // Where a user types first: the page's search field, else its first text field; a page with
    // none takes the focus itself, so that the page keys and the scanner go on working.
    QWidget *page = shownPage();
    if (!page || !page->isVisible() || DialogHost::isOpen())
        return;
    QWidget *home = DialogHost::focusHome(page);
    (home ? home : page)->setFocus(Qt::OtherFocusReason);
}

void MainLayoutScreen::_rebuild()
{
    _stack->setCurrentIndex(_activeIndex);
    _topBar->setBusiness(_businessName, _businessId);
    _topBar->setSyncing(_isSyncingTasa);
    _sidebar->rebuild(_activeIndex, _isAdmin);
}

bool MainLayoutScreen::_holdsFocus() const
{
    QWidget *focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void MainLayoutScreen::_takeFocusAfterFrame()
{
    QPointer<MainLayoutScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && !self->_holdsFocus() && !DialogHost::isOpen())
            self->setFocus(Qt::OtherFocusReason);
    });
}

void MainLayoutScreen::_onFocusChanged(QWidget *now)
{
    if (!isVisible() || (now && (now == this || isAncestorOf(now))))
        return;
    // A dialog, a popup or another window has the focus: leave it there.
    if (DialogHost::isOpen() || QApplication::activePopupWidget() || (now && now->window() != window()))
        return;
    QPointer<MainLayoutScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->isVisible() || self->_holdsFocus() || DialogHost::isOpen() ||
            QApplication::activePopupWidget())
            return;
        QWidget *focus = QApplication::focusWidget();
        if (focus && focus->window() != self->window())
            return;
        self->setFocus(Qt::OtherFocusReason);
    });
}

void MainLayoutScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_holdsFocus())
        setFocus(Qt::OtherFocusReason);
    if (_firstShowSeen)
        return;
    _firstShowSeen = true;
    QTimer::singleShot(kFirstFrameWaitMs, this, [this] {
        if (!_firstFrameSeen) {
            _firstFrameSeen = true;
            _afterFirstFrame();
        }
    });
}

void MainLayoutScreen::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (_firstShowSeen && !_firstFrameSeen) {
        _firstFrameSeen = true;
        QTimer::singleShot(0, this, [this] { _afterFirstFrame(); }); // once the frame is flushed
    }
}

void MainLayoutScreen::_afterFirstFrame()
{
    _checkForUpdates();
    // The first page reads only what it shows; the products the sales and inventory pages list
    // are read once the first frame is out, a slice at a time, so their first visit finds them.
    if (_services.sales.catalogue)
        _services.sales.catalogue->readInBackground();
}

QCoro::Task<void> MainLayoutScreen::_loadBusinessProfile()
{
    // Without a readable profile the top bar keeps "VelnorPOS" and an empty id.
    try {
        const BusinessProfile profile = ShopSettings::businessProfile(
            {.nombre = QStringLiteral("VelnorPOS"), .rif = QString(), .direccion = QString(), .telefono = QString()});
        _businessName = profile.nombre;
        _businessId = profile.rif;
        _topBar->setBusiness(_businessName, _businessId);
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("Error al cargar el perfil del negocio: ") + errorText(e));
    }
    co_return;
}

QCoro::Task<void> MainLayoutScreen::_checkAdminActivation()
{
    try {
        const bool flag = ShopSettings::adminPanelEnabled();
        if (flag != _isAdmin) {
            _isAdmin = flag;
            _rebuild();
        }
    } catch (const std::exception &e) {
        Log::line(QStringLiteral("Error verificando activacion admin: ") + errorText(e));
    }
    co_return;
}

QCoro::Task<void> MainLayoutScreen::_checkForUpdates()
{
    auto check = _services.updates.checkForUpdate;
    QPointer<MainLayoutScreen> self(this);
    try {
        auto checking = check();
        const UpdateCheck result = co_await std::move(checking);
        if (result.updateAvailable && self)
            result.openDialog(); // not awaited: the check does not wait for the dialog
    } catch (...) {
        Log::line(QStringLiteral("Error al verificar actualizaciones de fondo: ") +
                  errorText(std::current_exception()));
    }
}

QCoro::Task<void> MainLayoutScreen::_syncTasaOnline()
{
    if (_isSyncingTasa)
        co_return;
    _isSyncingTasa = true;
    _rebuild();
    QPointer<MainLayoutScreen> self(this);
    auto refreshing = forcedRateRefresh(
        _services.rates, QPointer<QWidget>(this),
        [self](const QString &text, Snackbar::Kind kind, int ms) { Snackbar::show(self, text, kind, ms); });
    co_await std::move(refreshing);
    if (self) {
        self->_isSyncingTasa = false;
        self->_rebuild();
    }
}

void MainLayoutScreen::_showManualTasaDialog()
{
    QPointer<MainLayoutScreen> self(this);
    ManualRateDialog::open(_services.rates, this, [self] {
        if (self)
            self->_syncTasaOnline();
    });
}
