// Renders the shell's screens on the seeded shop at both screen sizes into PNG files for a visual
// check, when VELNOR_SCREENSHOT_DIR names a folder (scripts/screenshots sets it); skipped otherwise.
#include "common/screen_fit.h"
#include "common/screenshot_shop.h"
#include "screens/common/manual_rate_dialog.h"
#include "screens/shell/app_sidebar.h"
#include "screens/shell/main_layout_screen.h"
#include "screens/shell/page_table.h"
#include "screens/shell/splash_screen.h"
#include "screens/shell/top_bar.h"
#include "screens/shell/velnorpos_app.h"
#include "screens/system/admin_panel_screen.h"
#include "screens/system/support_screen.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoroTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>

#include <memory>

namespace {
class ShellScreenshots : public ShopScreenshots {};
} // namespace

TEST_P(ShellScreenshots, SplashMainLayoutAndRateDialog)
{
    // The splash while the store opens: that step waits until released; from then on the
    // sequence's pauses are over at once, so that it ends before the case does.
    auto released = std::make_shared<bool>(false);
    auto ready = std::make_shared<bool>(false);
    StartupSteps steps;
    steps.readTenantId = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    steps.initDatabase = [released](std::optional<QString>) -> QCoro::Task<void> {
        while (!*released) {
            QTimer t;
            t.start(10);
            co_await t;
        }
    };
    steps.lanMode = []() -> QCoro::Task<StartupRole> { co_return StartupRole::standalone; };
    steps.startLanServer = []() -> QCoro::Task<void> { co_return; };
    steps.initSync = []() -> QCoro::Task<void> { co_return; };
    steps.countPendingSales = []() -> QCoro::Task<void> { co_return; };
    ClockServices timing = sets.clock;
    timing.pause = [released, pause = sets.clock.pause](int ms) -> QCoro::Task<void> {
        if (*released)
            co_return;
        auto pausing = pause(ms);
        co_await std::move(pausing);
    };
    {
        AppWindow window;
        window.resize(screenSize());
        auto *splash = new SplashScreen(steps, timing, [ready] { *ready = true; });
        window.setScreen(splash);
        window.show();
        ASSERT_TRUE(
            waitUntil([splash] { return splash->statusMessage() == QStringLiteral("Conectando base de datos..."); }));
        settle(150); // the fade-in starts 100 ms after the splash
        saveWidget(&window, keptAtSmallSize(QStringLiteral("splash")));
        *released = true;
        ASSERT_TRUE(waitUntil([ready] { return *ready; }));
    }

    openLayout(Page::Home);
    save(keptAtSmallSize(QStringLiteral("main_wide")));
    layout->switchTab(Page::Settings);
    save(keptAtSmallSize(QStringLiteral("main_settings")));
    layout->sidebar()->toggle();
    save(keptAtSmallSize(QStringLiteral("main_narrow")));
    layout->sidebar()->toggle();
    settleAnimations(app.get());

    layout->topBar()->rateChip()->doubleTapped(); // the manual rate dialog
    ASSERT_TRUE(dialog("manualRateDialog"));
    auto *box = DialogHost::topCard()->findChild<QComboBox *>(QStringLiteral("rateSource"));
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(4);
    Q_EMIT box->activated(4);
    save(keptAtSmallSize(QStringLiteral("manual_rate_dialog")));
    // A rate ten times the stored one asks before it is saved.
    auto *manual = qobject_cast<ManualRateDialog *>(DialogHost::topCard());
    ASSERT_NE(manual, nullptr);
    manual->rateField()->setText(QStringLiteral("365"));
    click(manual->saveButton());
    ASSERT_TRUE(dialog("tasaFueraDeRangoDialog"));
    save(sized(QStringLiteral("rate_range_dialog")));
    closeAllDialogs();

    // Every page of the table as the sidebar opens it (the dashboard and the settings above).
    for (const PageRow &row : pageTable()) {
        if (row.page == Page::Home || row.page == Page::Settings)
            continue;
        layout->switchTab(row.page);
        if (row.page == Page::Admin)
            save(keptAtSmallSize(QStringLiteral("main_admin")));
        else if (row.page == Page::Support)
            save(keptAtSmallSize(QStringLiteral("main_support")));
        else
            save(keptAtSmallSize(QStringLiteral("main_page_%1").arg(pageIndex(row.page))));
    }
}

VELNOR_SCREENSHOTS_AT_BOTH_SIZES(ShellScreenshots);

// Today's sales stay in sight at both sizes, with the settings sub-menu open too. Found: at 768
// px high the card at the end of the sidebar's list was cut, and pushed out of sight when the
// sub-menu opened.
class ShellScreenFit : public ShopScreenshots {
protected:
    bool writesScreenshots() const override { return false; }
};

TEST_P(ShellScreenFit, TodaysSalesStayInSightWithTheSettingsMenuOpen)
{
    for (const Page page : {Page::Home, Page::Settings}) {
        SCOPED_TRACE(pageIndex(page));
        openLayout(page);
        settle(20);
        auto *card = find<QWidget>(app.get(), QStringLiteral("salesCard"));
        ASSERT_TRUE(card);
        EXPECT_TRUE(card->isVisible());
        EXPECT_EQ(ScreenFit::describeUnfit(card), "");
        const QRect shown(card->mapTo(app.get(), QPoint(0, 0)), card->size());
        EXPECT_TRUE(app->rect().contains(shown)) << shown.y() << " to " << shown.bottom() + 1;
        app.reset();
        layout = nullptr;
    }
}

// The rate chip with the mark of the built-in default rate (" · predeterminada, sin actualizar")
// shows whole beside the seeded shop's long name and the key reminder, in Outfit and in the wider
// fallback font.
TEST_P(ShellScreenFit, TheRateChipShowsTheDefaultRatesMarkWhole)
{
    tasaIsDefault.setValue(true);
    for (const bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "fallback font" : "Outfit");
        useFont(fallback);
        openLayout(Page::Sales);
        settle(20);
        auto *bar = find<QWidget>(app.get(), QStringLiteral("topBar"));
        ASSERT_TRUE(bar);
        auto *chip = find<QLabel>(bar, QStringLiteral("rateChipText"));
        ASSERT_TRUE(chip);
        EXPECT_TRUE(chip->text().endsWith(QStringLiteral(" · predeterminada, sin actualizar")));
        EXPECT_EQ(ScreenFit::describeUnfit(bar), "");
        app.reset();
        layout = nullptr;
    }
}

namespace {

// Whether a widget is one of the kit's controls (a button, a field, a list, a tab bar, a slider)
// rather than a container.
bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QTabBar *>(w) ||
           qobject_cast<const QAbstractSlider *>(w);
}

QString describe(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    if (auto *button = qobject_cast<const QAbstractButton *>(w); button && !button->text().isEmpty())
        name += QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            return name + QStringLiteral(" in ") + p->objectName();
    return name;
}

bool nearPrimary(QRgb c)
{
    const QColor primary = QColor::fromRgba(AppTheme::Colors::primary);
    return std::abs(qRed(c) - primary.red()) + std::abs(qGreen(c) - primary.green()) +
               std::abs(qBlue(c) - primary.blue()) <
           90;
}

// The pixels around a control's edge (5 px out, 3 px in) that the focus turned to the theme's
// primary colour.
int markedPixels(const QImage &before, const QImage &after, QRect control)
{
    int marked = 0;
    const QRect outer = control.adjusted(-5, -5, 5, 5).intersected(after.rect());
    const QRect inner = control.adjusted(3, 3, -3, -3);
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (!inner.contains(x, y) && after.pixel(x, y) != before.pixel(x, y) && nearPrimary(after.pixel(x, y)))
                ++marked;
    return marked;
}

} // namespace

// Many Tab stops showed no mark (the panels' chevrons, the surcharge switch, the category chips,
// a row's pencil), and scroll areas took Tab stops of their own where nothing showed. On every
// page, each Tab stop is a control, and the focus that Tab gives it shows in the theme's colour
// around its edge (a text field's own border, the mark around any other control).
TEST_P(ShellScreenFit, EveryTabStopIsAControlAndShowsItsFocus)
{
    openLayout(Page::Home);
    for (const PageRow &row : pageTable()) {
        SCOPED_TRACE(pageIndex(row.page));
        layout->switchTab(row.page);
        settle(20);
        QWidget *window = app.get();
        std::vector<QWidget *> stops;
        for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
            if (w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
                stops.push_back(w);
        ASSERT_FALSE(stops.empty());
        QStringList containers;
        QStringList unmarked;
        for (QWidget *w : stops) {
            if (!isControl(w)) {
                containers << describe(w);
                continue;
            }
            // What Tab does: the control scrolled into sight, then focused.
            for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(p))
                    area->ensureWidgetVisible(w, 12, 12);
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
            settle(0);
            const QRect control(w->mapTo(window, QPoint(0, 0)), w->size());
            const QImage before = window->grab().toImage();
            w->setFocus(Qt::TabFocusReason);
            settle(0);
            const QImage after = window->grab().toImage();
            const int perimeter = 2 * (std::min(w->width(), window->width()) + std::min(w->height(), window->height()));
            if (markedPixels(before, after, control) < perimeter / 2)
                unmarked << describe(w);
        }
        EXPECT_EQ(containers.join(QLatin1Char('\n')).toStdString(), "") << "containers that take a Tab stop";
        EXPECT_EQ(unmarked.join(QLatin1Char('\n')).toStdString(), "") << "Tab stops that show no focus";
    }
}

VELNOR_SCREENSHOTS_AT_BOTH_SIZES(ShellScreenFit);
