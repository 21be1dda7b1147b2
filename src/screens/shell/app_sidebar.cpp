/*
 * Builds and paints the left navigation column. The constructor lays out a painted header, a
 * static cashier card, a scroll list built from `pageTable()` with section headers, the settings
 * entry and its sub-entries, today's sales block and a minimise row, then subscribes to sales,
 * rate and sub-tab changes. The state lives in `_activeIndex`, `_isAdmin`, `_isCollapsed` and
 * `_configMenuOpen`, and `_refreshRows` pushes it into every row. `toggle` animates a 0–1 value
 * through an easing curve into the width. Today's total loads asynchronously, and a query counter
 * drops stale answers.
 */
#include "screens/shell/app_sidebar.h"

#include "core/log.h"
#include "screens/shell/page_table.h"
#include "theme/app_theme.h"
#include "utils/display_text.h"
#include "widgets/ui_kit.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <optional>

namespace Colors = AppTheme::Colors;
namespace Sheets = AppTheme::Sheets;

namespace {
// Theme colours are turned into `QColor`s once, for the painted header, badge and rows.
const QColor kBlue = QColor::fromRgba(AppTheme::Colors::primary);
const QColor kGrey = QColor::fromRgba(AppTheme::Colors::caption);
const QColor kDark = QColor::fromRgba(AppTheme::Colors::heading);
const QColor kLightBlue = QColor::fromRgba(AppTheme::Colors::primaryLight);

// The header: the cart symbol and "Velnor" + "POS", laid out at a fixed inner width of 224 px.
class SidebarHeader final : public QWidget {
public:
    explicit SidebarHeader(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(70);
        // An ignored horizontal policy lets the sidebar's width decide this widget's width, so a
        // narrowing sidebar clips the header instead of squeezing it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF badge(17, 17, 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRoundedRect(badge, 10, 10);
        AppTheme::drawIcon(p, badge.adjusted(8, 8, -8, -8), AppTheme::Icons::shoppingCart, Qt::white);
        const QFont f = AppTheme::font(20, 800);
        p.setFont(f);
        const QFontMetricsF fm(f);
        // Centres the text on y = 35, the badge's centre (17 + 36 / 2). The glyph box runs from
        // baseline − ascent to baseline + descent, so a baseline of 35 + (ascent − descent) / 2
        // puts its middle at 35.
        const double baseline = 35 + (fm.ascent() - fm.descent()) / 2;
        p.setPen(kDark);
        p.drawText(QPointF(70, baseline), QStringLiteral("Velnor"));
        p.setPen(QColor::fromRgba(AppTheme::Colors::hint));
        // "POS" starts exactly where the first word's advance ends, so the two words read as one
        // in different colours.
        p.drawText(QPointF(70 + fm.horizontalAdvance(QStringLiteral("Velnor")), baseline), QStringLiteral("POS"));
    }
};

// The fixed cashier card (no data behind it).
QWidget *cashierCard(QWidget *parent)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("cashierCard"));
    card->setFixedHeight(64);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(18, 10, 12, 10);
    row->setSpacing(10);
    auto *avatar = new QLabel(card);
    avatar->setFixedSize(34, 34);
    avatar->setAlignment(Qt::AlignCenter);
    // A radius of 17, half the 34 px avatar, makes the filled label a circle.
    avatar->setStyleSheet(Sheets::fill(Colors::muted, 17));
    avatar->setPixmap(UiKit::icon(AppTheme::Icons::person, Colors::body, 20, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Cajero Principal"), card);
    title->setFont(AppTheme::font(13, 700));
    title->setStyleSheet(Sheets::text({.color = Colors::heading}));
    auto *branch = new QLabel(QStringLiteral("Sucursal Centro"), card);
    branch->setFont(AppTheme::font(11, 500));
    branch->setStyleSheet(Sheets::text({.color = Colors::hint}));
    texts->addWidget(title);
    texts->addWidget(branch);
    row->addWidget(avatar);
    row->addLayout(texts, 1);
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return card;
}

// The round badge of today's sales while the sidebar is narrow.
class SalesBadge final : public QWidget {
public:
    explicit SalesBadge(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(48);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setObjectName(QStringLiteral("salesBadge"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 40 px circle at x = 5 sits roughly centred in the daily-sales block's inner width
        // while the sidebar is 70 px wide.
        const QRectF circle(5, 4, 40, 40);
        p.setPen(QPen(QColor::fromRgba(Colors::successBorder), 1));
        p.setBrush(QColor::fromRgba(Colors::successLight));
        p.drawEllipse(circle);
        AppTheme::drawIcon(p, circle.adjusted(10, 10, -10, -10), AppTheme::Icons::trendingUp,
                           QColor::fromRgba(AppTheme::Colors::success));
    }
};

using DisplayText::money;
} // namespace

AppSidebar::AppSidebar(RateServices &rates, SalesServices &sales, ObservableValue<int> &settingsSubTabNotifier,
                       std::function<void(int)> onTabSelected, QWidget *parent)
    : QWidget(parent), _rates(rates), _sales(sales), _settingsSubTab(settingsSubTabNotifier),
      _onTabSelected(std::move(onTabSelected)), _animCtrl(new QVariantAnimation(this)),
      _curve(QEasingCurve::BezierSpline)
{
    setObjectName(QStringLiteral("sidebar"));
    // A single cubic segment with control points (0.42, 0) and (0.58, 1) gives an ease-in-out
    // curve, which `_applyWidth` applies to the animation's linear 0–1 value.
    _curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1, 1));
    setFixedWidth(kWideWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 1, 0); // the border on the right
    column->setSpacing(0);
    _header = new SidebarHeader(this);
    column->addWidget(_header);
    column->addWidget(UiKit::divider(this));
    _cashierCard = cashierCard(this);
    column->addWidget(_cashierCard);
    _cashierDivider = UiKit::divider(this);
    column->addWidget(_cashierDivider);

    auto *scroll = new QScrollArea(this);
    _list = scroll;
    scroll->setObjectName(QStringLiteral("sidebarList"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    list->setStyleSheet(Sheets::transparent());
    auto *items = new QVBoxLayout(list);
    items->setContentsMargins(10, 6, 10, 12);
    items->setSpacing(2);
    // A header is added whenever a row's section differs from the previous row's. Rows of one
    // section must therefore sit together in `pageTable()`, or the same title appears twice.
    std::optional<PageSection> section;
    for (const PageRow &row : pageTable()) {
        if (row.section != section) {
            section = row.section;
            items->addWidget(_categoryHeader(pageSectionTitle(row.section)));
        }
        // The settings row is not made through `_item`. It is not in `_entries` and has no
        // "pageIndex" property, which is why `entry()` and `_refreshRows` handle it on their own.
        if (row.page == Page::Settings) {
            _configEntry = new SidebarRow(SidebarRow::Kind::Config, row.icon, row.label, list);
            _configEntry->setObjectName(QStringLiteral("sidebarEntry_%1").arg(pageIndex(row.page)));
            connect(_configEntry, &SidebarRow::clicked, this, [this] {
                // Each click flips the sub-menu. It still asks for the settings page, which
                // `switchTab` ignores when that page is already shown.
                _configMenuOpen = !_configMenuOpen;
                _refreshRows();
                _onTabSelected(pageIndex(Page::Settings));
            });
            items->addWidget(_configEntry);
            // Sub-entries are stored in `settingsSubTabs()` order. `subEntry(i)` and the selection
            // in `_refreshRows` go by that position, while a click stores `tab.index`.
            for (const SettingsSubTab &tab : settingsSubTabs())
                items->addWidget(_subItem(tab.label, tab.index));
            continue;
        }
        SidebarRow *entry = _item(row.icon, row.label, pageIndex(row.page));
        // If several rows are admin-only, the last one becomes `_adminEntry`. `_refreshRows` uses
        // `_adminEntry` and `_configEntry` without a null check, so the table needs one row of
        // each.
        if (row.adminOnly)
            _adminEntry = entry;
        items->addWidget(entry);
    }
    // The stretch keeps the rows packed at the top when the list is shorter than the scroll area.
    items->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    // Today's sales stay in sight below the list, however long the list grows (the settings
    // sub-menu open on a 768-pixel screen), rather than at its end.
    auto *daily = new QWidget(this);
    daily->setObjectName(QStringLiteral("sidebarDailySales"));
    auto *dailyColumn = new QVBoxLayout(daily);
    dailyColumn->setContentsMargins(10, 8, 10, 8);
    dailyColumn->addWidget(_buildDailySalesMetric());
    column->addWidget(daily);
    column->addWidget(UiKit::divider(this));
    _minimize =
        new SidebarRow(SidebarRow::Kind::Minimize, AppTheme::Icons::doubleArrowLeft, QStringLiteral("Minimizar"), this);
    _minimize->setObjectName(QStringLiteral("minimizeButton"));
    connect(_minimize, &SidebarRow::clicked, this, &AppSidebar::toggle);
    column->addWidget(_minimize);

    // This duration holds only until the first `toggle`, which sets it from the distance left to
    // travel.
    _animCtrl->setDuration(kAnimationMs);
    connect(_animCtrl, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { _applyWidth(v.toDouble()); });

    // The subscriptions are kept as members. A sales update reloads the total, but a rate change
    // only re-formats the texts with the new rate, with no new query.
    _salesSub = sales.salesUpdate->addListener([this](const int &) { _loadTodayTotal(); });
    _rateSub = rates.tasa->addListener([this](const double &) { _refreshDailySales(); });
    _subTabSub = settingsSubTabNotifier.addListener([this](const int &) { _refreshRows(); });
    // `_activeIndex` is still 0 here, so the menu starts open only if settings is page 0.
    _configMenuOpen = _activeIndex == pageIndex(Page::Settings);
    _refreshRows();
    // The coroutine is started and not awaited. The card shows 0 until its answer arrives.
    _loadTodayTotal();
}

void AppSidebar::rebuild(int activeIndex, bool isAdmin)
{
    const int settings = pageIndex(Page::Settings);
    const bool wasSettings = _activeIndex == settings;
    _activeIndex = activeIndex;
    _isAdmin = isAdmin;
    // The menu unfolds only on entering settings and folds only on leaving it. A rebuild while
    // settings stays shown, such as the rate sync's, keeps whatever the user toggled.
    if (activeIndex == settings && !wasSettings)
        _configMenuOpen = true;
    else if (activeIndex != settings && wasSettings)
        _configMenuOpen = false;
    _refreshRows();
    _loadTodayTotal();
}

SidebarRow *AppSidebar::entry(int pageIndex) const
{
    // `::pageIndex` names the global function, which the parameter hides.
    if (pageIndex == ::pageIndex(Page::Settings))
        return _configEntry;
    // The admin row exists for every user but counts as absent while the flag is off.
    if (_adminEntry && _adminEntry->property("pageIndex").toInt() == pageIndex && !_isAdmin)
        return nullptr;
    for (SidebarRow *row : _entries)
        if (row->property("pageIndex").toInt() == pageIndex)
            return row;
    return nullptr;
}

SidebarRow *AppSidebar::subEntry(int subTab) const
{
    // A negative or too-large sub-tab gives nullptr instead of indexing out of range.
    return subTab >= 0 && subTab < int(_subEntries.size()) ? _subEntries[size_t(subTab)] : nullptr;
}

QString AppSidebar::todayUsdText() const { return QStringLiteral("$") + money(_todayTotal) + QStringLiteral(" USD"); }

// The bolívar figure is computed on each call from the current rate. With a total of 12.50 and a
// rate of 36.12, 451.50 is formatted.
QString AppSidebar::todayBsText() const { return QStringLiteral("Bs. ") + money(_todayTotal * _rates.tasa->value()); }

QString AppSidebar::todayTooltip() const
{
    return QStringLiteral("Ventas de hoy:\n") + todayUsdText() + QLatin1Char('\n') + todayBsText();
}

void AppSidebar::toggle()
{
    _isCollapsed = !_isCollapsed;
    // Rows switch to their narrow or wide look at once, before the width moves, so labels vanish
    // as narrowing begins.
    _refreshRows();
    _loadTodayTotal();
    // Stopping and restarting from `_controllerValue` lets a click in mid-animation reverse from
    // the current width instead of jumping.
    _animCtrl->stop();
    const double target = _isCollapsed ? 1.0 : 0.0;
    _animCtrl->setStartValue(_controllerValue);
    _animCtrl->setEndValue(target);
    // The duration scales with the distance left. Reversing at 0.25 on the way to narrow goes back
    // to 0 in 180 × 0.25 = 45 ms, and the floor of 1 ms avoids a zero duration when already at the
    // target.
    _animCtrl->setDuration(std::max(1, int(kAnimationMs * std::abs(target - _controllerValue))));
    _animCtrl->start();
}

void AppSidebar::_applyWidth(double controllerValue)
{
    _controllerValue = controllerValue;
    const double eased = _curve.valueForProgress(controllerValue);
    // Eased 0 gives 250 px, 1 gives 70 px, and 0.5 gives 250 − 180 × 0.5 = 160 px.
    setFixedWidth(int(std::lround(kWideWidth + (kNarrowWidth - kWideWidth) * eased)));
}

QWidget *AppSidebar::_categoryHeader(const QString &title)
{
    auto *label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("sidebarSection"));
    QFont f = AppTheme::font(10, 700);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    label->setFont(f);
    label->setStyleSheet(Sheets::text({.color = Colors::hint, .paddingLeft = 12}));
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The title is kept as a property because `_refreshRows` blanks the text while narrow and
    // restores it from here.
    label->setProperty("title", title);
    _headers.push_back(label);
    return label;
}

SidebarRow *AppSidebar::_item(char16_t icon, const QString &label, int pageIndex)
{
    auto *row = new SidebarRow(SidebarRow::Kind::Entry, icon, label, this);
    row->setObjectName(QStringLiteral("sidebarEntry_%1").arg(pageIndex));
    // `_refreshRows` reads this property to mark the selected row, and `entry()` reads it to look
    // rows up.
    row->setProperty("pageIndex", pageIndex);
    connect(row, &SidebarRow::clicked, this, [this, pageIndex] { _onTabSelected(pageIndex); });
    _entries.push_back(row);
    return row;
}

SidebarRow *AppSidebar::_subItem(const QString &label, int subTab)
{
    // A zero icon is harmless because the paint code draws no icon for sub-entries.
    auto *row = new SidebarRow(SidebarRow::Kind::SubEntry, 0, label, this);
    row->setObjectName(QStringLiteral("sidebarSubEntry_%1").arg(subTab));
    connect(row, &SidebarRow::clicked, this, [this, subTab] {
        // Setting the shared notifier fires `_subTabSub`, which repaints the sub-entries, before
        // the settings page is requested.
        _settingsSubTab.setValue(subTab);
        _onTabSelected(pageIndex(Page::Settings));
    });
    _subEntries.push_back(row);
    return row;
}

QWidget *AppSidebar::_buildDailySalesMetric()
{
    auto *holder = new QWidget(this);
    holder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);

    auto *card = new QFrame(holder);
    card->setObjectName(QStringLiteral("salesCard"));
    card->setStyleSheet(Sheets::frame(QStringLiteral("salesCard"), Colors::successLight, Colors::successBorder, 12) +
                        QStringLiteral(" QLabel { ") + Sheets::bare() + QStringLiteral(" }"));
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(14, 12, 14, 12);
    inner->setSpacing(4);
    auto *headRow = new QHBoxLayout;
    headRow->setSpacing(6);
    QLabel *icon = UiKit::iconLabel(AppTheme::Icons::trendingUp, 16, Colors::success, card);
    auto *heading = new QLabel(QStringLiteral("VENTAS DE HOY"), card);
    QFont hf = AppTheme::font(10, 700);
    hf.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    heading->setFont(hf);
    heading->setStyleSheet(Sheets::text({.color = Colors::successDark}));
    headRow->addWidget(icon);
    headRow->addWidget(heading, 1);
    _salesUsd = new QLabel(card);
    _salesUsd->setObjectName(QStringLiteral("salesUsd"));
    _salesUsd->setFont(AppTheme::font(19, 800));
    _salesUsd->setStyleSheet(Sheets::text({.color = Colors::heading}));
    _salesBs = new QLabel(card);
    _salesBs->setObjectName(QStringLiteral("salesBs"));
    _salesBs->setFont(AppTheme::font(12, 500));
    _salesBs->setStyleSheet(Sheets::text({.color = Colors::caption}));
    inner->addLayout(headRow);
    inner->addWidget(_salesUsd);
    inner->addWidget(_salesBs);
    // The card is the wide view and the badge the narrow one. Both live in the same holder, and
    // `_refreshRows` shows exactly one of them.
    _salesCard = card;
    _salesBadge = new SalesBadge(holder);
    stack->addWidget(card);
    stack->addWidget(_salesBadge);
    // The first fill uses the initial total of 0.
    _refreshDailySales();
    return holder;
}

void AppSidebar::_refreshDailySales()
{
    // Guards any call that comes before `_buildDailySalesMetric` has created the labels.
    if (!_salesUsd)
        return;
    _salesUsd->setText(todayUsdText());
    _salesBs->setText(todayBsText());
    _salesBadge->setToolTip(todayTooltip());
}

QCoro::Task<void> AppSidebar::_loadTodayTotal()
{
    // Each load takes a new number. If loads 1 and 2 overlap and load 1 answers last, its total is
    // dropped at the check below.
    const int query = ++_todayQuery;
    // The coroutine may resume after the sidebar is destroyed, so every access after the
    // `co_await` goes through this guarded pointer.
    QPointer<AppSidebar> self(this);
    double total = 0.0;
    try {
        // The function object is copied into the coroutine frame before it is called, so the frame
        // holds its own copy across the suspension.
        auto load = _sales.salesTotalToday;
        auto loading = load();
        total = co_await std::move(loading);
    } catch (...) {
        // A failed query still counts as the latest answer, so the shown total falls to 0.
        total = 0.0; // a failed query shows 0
    }
    if (!self || query != self->_todayQuery)
        co_return;
    self->_todayTotal = total;
    self->_refreshDailySales();
}

void AppSidebar::_refreshRows()
{
    const bool wide = !_isCollapsed;
    for (SidebarRow *row : _entries) {
        // A selected entry gets the marker bar and the light background too. While narrow, the
        // tooltip stands in for the hidden label.
        const bool selected = row->property("pageIndex").toInt() == _activeIndex;
        row->setState(selected, wide, selected, selected);
        row->setToolTip(wide ? QString() : row->label());
    }
    _adminEntry->setVisible(_isAdmin);
    const bool onSettings = _activeIndex == pageIndex(Page::Settings);
    // The settings row carries the marker and background only while its menu is folded. When the
    // menu is open, the selected sub-entry carries the highlight.
    _configEntry->setState(onSettings, wide, onSettings && !_configMenuOpen, onSettings && !_configMenuOpen);
    // The arrow points down when open and right when folded. It is hidden while narrow.
    _configEntry->setArrow(wide ? (_configMenuOpen ? 2 : 1) : 0);
    for (size_t i = 0; i < _subEntries.size(); ++i) {
        const bool selected = onSettings && _settingsSubTab.value() == int(i);
        // Sub-entries never get the marker and always draw their label. They are visible only
        // while both wide and open.
        _subEntries[i]->setState(selected, true, false, selected);
        _subEntries[i]->setVisible(_configMenuOpen && wide);
    }
    // An opened sub-menu is brought into sight in a list too long for the screen.
    if (_configMenuOpen && wide && !_subEntries.empty())
        QTimer::singleShot(0, this, [this] {
            if (_configMenuOpen && !_subEntries.empty() && _subEntries.back()->isVisible())
                _list->ensureWidgetVisible(_subEntries.back(), 0, 0);
        });
    for (QWidget *header : _headers) {
        auto *label = static_cast<QLabel *>(header);
        label->setText(wide ? label->property("title").toString() : QString());
        // Narrow headers keep a 10 px gap between sections instead of their 30 px title row.
        label->setFixedHeight(wide ? 30 : 10);
    }
    _cashierCard->setVisible(wide);
    _cashierDivider->setVisible(wide);
    _salesCard->setVisible(wide);
    _salesBadge->setVisible(!wide);
    _minimize->setIcon(wide ? AppTheme::Icons::doubleArrowLeft : AppTheme::Icons::doubleArrowRight);
}

void AppSidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The right-hand 1 px column stays uncovered because the layout's right margin is 1, so this
    // border line stays visible.
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(AppTheme::Colors::border));
}

SidebarRow::SidebarRow(Kind kind, char16_t icon, QString label, QWidget *parent)
    : QWidget(parent), _kind(kind), _icon(icon), _label(std::move(label))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Heights by kind: sub-entries 32, the minimise row 44, and other rows 40.
    setFixedHeight(kind == Kind::SubEntry ? 32 : kind == Kind::Minimize ? 44 : 40);
    setAttribute(Qt::WA_Hover);
}

void SidebarRow::setState(bool selected, bool showLabel, bool marker, bool background)
{
    _selected = selected;
    _showLabel = showLabel;
    _marker = marker;
    _background = background;
    update();
}

void SidebarRow::setIcon(char16_t icon)
{
    _icon = icon;
    update();
}

void SidebarRow::setArrow(int arrow)
{
    _arrow = arrow;
    update();
}

void SidebarRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The click is emitted on release only while the pointer is still inside, so pressing and
    // dragging off cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void SidebarRow::enterEvent(QEnterEvent *)
{
    _hover = true;
    update();
}

void SidebarRow::leaveEvent(QEvent *)
{
    _hover = false;
    update();
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fg = _selected ? kBlue : kGrey;
    if (_kind == Kind::Minimize) {
        // Laid out at 224 px whatever the width; the sidebar clips it.
        if (_hover)
            p.fillRect(rect(), QColor::fromRgba(Colors::scaffold));
        AppTheme::drawIcon(p, QRectF(25, 12, 20, 20), _icon, kGrey);
        p.setFont(AppTheme::font(13, 600));
        p.setPen(kGrey);
        // The label is clipped at x = 224, the fixed inner width, whatever the row's actual width.
        p.drawText(QRectF(72, 0, 224 - 72, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
        return;
    }
    // Sub-entries are indented 32 px, and their background box starts there.
    const double left = _kind == Kind::SubEntry ? 32 : 0;
    const QRectF box = QRectF(rect()).adjusted(left, 0, 0, 0);
    if (_background)
        p.setBrush(kLightBlue);
    else if (_hover)
        p.setBrush(QColor::fromRgba(Colors::scaffold));
    else
        p.setBrush(Qt::NoBrush);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, 8, 8);
    if (_marker) {
        p.setBrush(kBlue);
        // A 3 × 16 bar at the left edge, centred vertically. In a 40 px row it spans y = 12 to 28.
        p.drawRoundedRect(QRectF(0, (height() - 16) / 2.0, 3, 16), 1.5, 1.5);
    }
    // Sub-entry text starts at 32 + 14 = 46. Other rows put their text at 48, after the icon.
    double textLeft = left + 14;
    if (_kind != Kind::SubEntry) {
        AppTheme::drawIcon(p, QRectF(15, (height() - 20) / 2.0, 20, 20), _icon, fg);
        textLeft = 48;
    }
    // While narrow, only the background, marker and icon are painted.
    if (!_showLabel)
        return;
    QFont f = AppTheme::font(_kind == Kind::SubEntry ? 13 : 14, _selected ? 700 : 500);
    p.setFont(f);
    // 30 px are reserved on the right for the arrow, otherwise 8 px.
    const double right = width() - (_arrow ? 30 : 8);
    const QRectF textRect(textLeft, 0, std::max(0.0, right - textLeft), height());
    const double textWidth = QFontMetricsF(f).horizontalAdvance(_label);
    if (textWidth > textRect.width()) {
        // Fades out where it does not fit.
        QLinearGradient fade(QPointF(textRect.right() - 24, 0), QPointF(textRect.right(), 0));
        fade.setColorAt(0, fg);
        fade.setColorAt(1, QColor(fg.red(), fg.green(), fg.blue(), 0));
        p.setPen(QPen(QBrush(fade), 1));
    } else {
        p.setPen(fg);
    }
    p.save();
    p.setClipRect(textRect);
    // The drawing rectangle is as wide as the whole label, so the text is not elided. The clip
    // cuts it at the text area, where the fading pen makes it fade.
    p.drawText(QRectF(textLeft, 0, textWidth + 4, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    p.restore();
    if (_arrow) {
        AppTheme::drawIcon(p, QRectF(width() - 28, (height() - 18) / 2.0, 18, 18),
                           _arrow == 2 ? AppTheme::Icons::expandMore : AppTheme::Icons::chevronRight, fg);
    }
}
