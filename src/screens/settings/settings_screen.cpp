/*
 * Builds the settings page: a LoadingStack that shows either a spinner or a QStackedWidget of
 * three scrollable pages (the rates and profile cards, the LAN card, the receipt card), with the
 * shown page following an observable sub-tab value. Construction builds every card, picks the
 * page, turns loading on and starts two coroutines: a load of all fields, and an online rate fetch
 * that, when it succeeds, loads again. The page is each card's SettingsCardHost: cards check
 * isLoading, call setLoading and showToast, and writePreferences wraps a store write in the
 * loading state and a toast. A resize filter on the general page switches its two cards between a
 * row and a column.
 */
#include "screens/settings/settings_screen.h"

#include "build_info.h"
#include "core/errors.h"
#include "core/log.h"
#include "screens/settings/settings_lan_card.h"
#include "screens/settings/settings_profile_card.h"
#include "screens/settings/settings_rates_card.h"
#include "screens/settings/settings_receipt_card.h"
#include "services/shop_settings.h"
#include "widgets/loading_stack.h"
#include "widgets/snackbar.h"
#include "widgets/ui_kit.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace Sheets = AppTheme::Sheets;

namespace {
// These values are both the sub-tab values and the _contentStack page indexes, because _buildPage
// adds the pages in this order.
constexpr int kGeneralTab = 0;
constexpr int kLanTab = 1;
constexpr int kReceiptTab = 2;
// Toast display time in milliseconds, passed to Snackbar::show.
constexpr int kToastMs = 2000;
} // namespace

SettingsScreen::SettingsScreen(ObservableValue<int> &subTabNotifier, RateServices &rates, SalesServices &sales,
                               LanServices &lan, UpdateServices &updates, DesktopServices &desktop, QWidget *parent)
    : QWidget(parent), _rates(rates), _sales(sales), _lan(lan), _updates(updates), _desktop(desktop)
{
    // The page must be built before the subscription, because _onSubTabChanged and
    // _buildActiveTabContent use _contentStack.
    _buildPage();
    _subTabNotifier = &subTabNotifier;
    _activeTab = subTabNotifier.value();
    _subTabSubscription = subTabNotifier.addListener([this](const int &) { _onSubTabChanged(); });
    _buildActiveTabContent();
    // Loading stays on until _loadSettings ends, so the cards' isLoading guards drop saves made
    // before the fields are filled.
    setLoading(true);
    _loadSettings();
    fetchRatesThenReload();
}

SettingsScreen::~SettingsScreen() = default;

// Passing the notifier already followed does nothing. Otherwise the subscription member is
// replaced, and the content immediately follows the new value.
void SettingsScreen::setSubTabNotifier(ObservableValue<int> &subTabNotifier)
{
    if (_subTabNotifier == &subTabNotifier)
        return;
    _subTabNotifier = &subTabNotifier;
    _subTabSubscription = subTabNotifier.addListener([this](const int &) { _onSubTabChanged(); });
    _onSubTabChanged();
}

void SettingsScreen::_onSubTabChanged()
{
    _activeTab = _subTabNotifier->value();
    _buildActiveTabContent();
}

void SettingsScreen::_buildActiveTabContent()
{
    // A value of 1 shows the LAN page and 2 the receipt page; 0, 3, -1 or any other value shows
    // the general page.
    const int index = (_activeTab == kLanTab || _activeTab == kReceiptTab) ? _activeTab : kGeneralTab;
    _contentStack->setCurrentIndex(index);
}

void SettingsScreen::setLoading(bool loading)
{
    _isLoading = loading;
    _pageStack->setLoading(loading);
}

// Wraps a card in a 24-pixel margin, with a trailing stretch that keeps it at the top. The
// horizontal scroll bar is off, so the content width follows the viewport.
QScrollArea *SettingsScreen::scrollContent(QWidget *content)
{
    auto *scroll = new QScrollArea(_contentStack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(Sheets::scrollTransparent());
    auto *margin = new QWidget;
    margin->setObjectName(QStringLiteral("settingsContent"));
    margin->setStyleSheet(Sheets::settingsContent());
    auto *layout = new QVBoxLayout(margin);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(content);
    layout->addStretch(1);
    scroll->setWidget(margin);
    return scroll;
}

void SettingsScreen::_buildPage()
{
    setObjectName(QStringLiteral("SettingsScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _pageStack = new LoadingStack(this);
    layout->addWidget(_pageStack);
    _pageStack->spinnerPage()->setObjectName(QStringLiteral("settingsSpinner"));

    _contentStack = new QStackedWidget(_pageStack);
    _pageStack->setContent(_contentStack);

    auto *general = new QWidget;
    _generalCards = new QBoxLayout(QBoxLayout::TopToBottom, general);
    _generalCards->setContentsMargins(0, 0, 0, 0);
    _generalCards->setSpacing(24);
    _ratesCard = new SettingsRatesCard(*this, _rates, this);
    _profileCard = new SettingsProfileCard(*this, _desktop, this);
    _ratesCard->setParent(general);
    _profileCard->setParent(general);
    _generalCards->addWidget(_ratesCard, 0, Qt::AlignTop);
    _generalCards->addWidget(_profileCard, 0, Qt::AlignTop);
    _generalScroll = scrollContent(general);
    _generalScroll->setObjectName(QStringLiteral("generalContent"));
    // The filter makes every resize of the general scroll area rerun the row-or-column choice.
    _generalScroll->installEventFilter(this);
    _contentStack->addWidget(_generalScroll);

    _lanCard = new SettingsLanCard(*this, _lan, this);
    auto *lanScroll = scrollContent(_lanCard);
    lanScroll->setObjectName(QStringLiteral("lanContent"));
    _contentStack->addWidget(lanScroll);

    _receiptCard = new SettingsReceiptCard(*this, _sales, _updates, this);
    auto *receiptScroll = scrollContent(_receiptCard);
    receiptScroll->setObjectName(QStringLiteral("receiptContent"));
    _contentStack->addWidget(receiptScroll);

    // The initial choice, made before the first resize event arrives.
    updateGeneralLayout();
}

// The 48 is the left and right margins of 24 set in scrollContent. A viewport 900 wide gives 852,
// above 800, so the cards sit side by side; at 840 the result is 792, so they stack.
int SettingsScreen::generalContentWidth() const { return _generalScroll->maximumViewportSize().width() - 48; }

void SettingsScreen::updateGeneralLayout()
{
    // The choice follows the width the content has without a scroll bar, so a scroll bar that
    // appears when the cards stack cannot flip the choice back.
    _sideBySide = sideBySideFor(generalContentWidth());
    _generalCards->setDirection(_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Side by side, the rates card (index 0) and the profile card (index 1) share spare width 3 to
    // 2. Stacked, neither stretches.
    _generalCards->setStretch(0, _sideBySide ? 3 : 0);
    _generalCards->setStretch(1, _sideBySide ? 2 : 0);
}

bool SettingsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _generalScroll && event->type() == QEvent::Resize)
        updateGeneralLayout();
    // The filter only watches resizes; every event still passes on.
    return QWidget::eventFilter(watched, event);
}

void SettingsScreen::showToast(const QString &message, Snackbar::Kind kind)
{
    Snackbar::show(this, message, kind, kToastMs);
}

// A failed fetch is only logged: no toast and no reload. _startupRefreshDone marks that the
// startup refresh has ended, not that it succeeded.
QCoro::Task<void> SettingsScreen::fetchRatesThenReload()
{
    QPointer<SettingsScreen> self(this);
    bool fetched = true;
    try {
        auto fetching = _rates.fetchAndSaveTasa(false);
        co_await std::move(fetching);
    } catch (...) {
        fetched = false;
        Log::line(QStringLiteral("Error al actualizar tasas desde Configuración: ") +
                  errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Reloads so the fields show the rates just fetched.
    if (fetched)
        co_await _loadSettings();
    if (self)
        _startupRefreshDone = true;
}

// Awaits the LAN configuration first, then reads the rest synchronously. Loading is turned off at
// the end whether or not a read failed, unless the page has been destroyed.
QCoro::Task<void> SettingsScreen::_loadSettings()
{
    QPointer<SettingsScreen> self(this);
    setLoading(true);
    try {
        auto loadingLan = _lanCard->loadLanConfig();
        co_await std::move(loadingLan);
        if (!self)
            co_return;
        // Everything is read before any field changes: a failed read leaves every field as it was.
        const QString version = QStringLiteral(VELNOR_VERSION);
        const SettingsRatesCard::Values rates = SettingsRatesCard::read();
        const SettingsProfileCard::Values profile = SettingsProfileCard::read();
        const qint64 control = ShopSettings::fiscalControlInicial();
        _ratesCard->show(rates);
        _profileCard->show(profile);
        _receiptCard->show(version, control);
    } catch (...) {
        // The message is taken inside the handler, while current_exception still refers to the
        // failure.
        const QString reason = errorText(std::current_exception());
        if (!self)
            co_return;
        showToast(QStringLiteral("Error al cargar la configuración: ") + reason, Snackbar::Kind::Error);
    }
    if (self)
        setLoading(false);
}

bool SettingsScreen::isSavingLan() const { return _lanCard->isSaving(); }

bool SettingsScreen::isSavingRecibo() const { return _receiptCard->isSavingRecibo(); }

bool SettingsScreen::isCheckingUpdate() const { return _receiptCard->isCheckingUpdate(); }

// Runs the write synchronously with loading on, so card guards drop clicks during it, and shows a
// toast for either outcome. It returns true only when write() did not throw.
bool SettingsCardHost::writePreferences(const std::function<void()> &write, const QString &saved,
                                        const QString &failure)
{
    setLoading(true);
    bool written = false;
    try {
        write();
        written = true;
        showToast(saved, Snackbar::Kind::Confirmation);
    } catch (...) {
        showToast(failure + errorText(std::current_exception()), Snackbar::Kind::Error);
    }
    setLoading(false);
    return written;
}
