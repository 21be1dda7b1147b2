/*
 * Hosts the application's screens in one top-level window and wires the start-up path. AppWindow
 * keeps one current screen and tags each screen with the appScreen property, so every tagged child
 * is resized to fill the window. setScreen swaps screens at once, while replaceWithFade lays the
 * next screen on top, fades it in, and only then deletes the old one. VelnorposApp themes the
 * application, registers the window as the dialog host and opens the splash, whose completion
 * callback fades in the main layout. buildStandaloneSalesScreen makes a sales page whose inventory
 * link swaps it for a standalone inventory page.
 */
#include "screens/shell/velnorpos_app.h"

#include "core/log.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/sales/sales_screen.h"
#include "screens/shell/main_layout_screen.h"
#include "screens/shell/splash_screen.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScreen>

AppWindow::AppWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appWindow"));
    setAutoFillBackground(true);
}

void AppWindow::setScreen(QWidget *screen)
{
    // The old screen goes through deleteLater rather than delete, so a call made from inside one
    // of its own handlers does not destroy it while that handler is still running.
    if (_current)
        _current->deleteLater();
    _current = screen;
    screen->setParent(this);
    screen->setProperty("appScreen", true);
    screen->setGeometry(rect());
    screen->show();
}

void AppWindow::replaceWithFade(QWidget *next, int durationMs)
{
    // Held as a QPointer so that the finish handler sees null, and skips the delete, if the old
    // screen is destroyed elsewhere during the fade; a null current screen is allowed.
    QPointer<QWidget> old = _current;
    _current = next;
    next->setParent(this);
    next->setProperty("appScreen", true);
    next->setGeometry(rect());
    auto *effect = new QGraphicsOpacityEffect(next);
    effect->setOpacity(0.0);
    next->setGraphicsEffect(effect);
    next->show();
    // Raised so it covers the old screen, which stays visible beneath it until the fade ends.
    next->raise();
    auto *fade = new QPropertyAnimation(effect, "opacity", next);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(durationMs);
    fade->setEasingCurve(QEasingCurve::Linear);
    QPointer<QWidget> shown = next;
    connect(fade, &QPropertyAnimation::finished, this, [old, shown] {
        if (old)
            old->deleteLater();
        if (shown)
            shown->setGraphicsEffect(nullptr); // no effect once opaque: keeps painting cheap
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void AppWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Both screens carry the appScreen tag during a fade, so each one is resized, not only the
    // current one.
    for (QObject *child : children())
        if (auto *w = qobject_cast<QWidget *>(child); w && w->property("appScreen").toBool())
            w->setGeometry(rect());
}

VelnorposApp::VelnorposApp() : _services(AppServices::real()), _window(new AppWindow)
{
    AppTheme::apply(*qApp);
    _window->setWindowTitle(QStringLiteral("Velnorpos POS"));
    _window->setMinimumSize(1024, 640);
    DialogHost::setHostWindow(_window);
    AppWindow *window = _window;
    AppServices *services = &_services;
    // The callback captures plain pointers to the window and to the services member; both belong
    // to this object, which must outlive the splash.
    _window->setScreen(new SplashScreen(StartupSteps::from(_services), _services.clock, [window, services] {
        window->replaceWithFade(new MainLayoutScreen(*services), 600);
        Log::line(QStringLiteral("Pantalla principal mostrada."));
    }));
}

VelnorposApp::~VelnorposApp() { delete _window; }

int VelnorposApp::exec()
{
    // The screen's room less its task bar: what shows where no window manager maximises.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        _window->setGeometry(screen->availableGeometry());
    _window->showMaximized();
    return QApplication::exec();
}

namespace {
// Puts a standalone inventory page in `page`'s place; `page` is deleted.
void replaceWithStandaloneInventory(QWidget *page, RateServices &rates, SalesServices &sales, DesktopServices &desktop,
                                    std::function<void()> onNavigateToSales)
{
    auto *inventory = new InventoryScreen(true, std::move(onNavigateToSales), nullptr, rates, sales, desktop);
    inventory->setObjectName(QStringLiteral("standaloneInventory"));
    // When the page sits inside an AppWindow, the inventory replaces that window's whole current
    // screen in a 200 ms fade, and the page goes when that screen is deleted.
    if (auto *app = qobject_cast<AppWindow *>(page->window())) {
        app->replaceWithFade(inventory, 200);
        return;
    }
    // Otherwise the inventory takes the page's slot in its parent's layout, or the page's geometry
    // when there is no layout or no parent.
    QWidget *host = page->parentWidget();
    inventory->setParent(host);
    if (host && host->layout())
        host->layout()->replaceWidget(page, inventory);
    else
        inventory->setGeometry(page->geometry());
    inventory->show();
    page->hide();
    page->deleteLater();
}
} // namespace

SalesScreen *buildStandaloneSalesScreen(ObservableValue<int> *activeIndexNotifier, RateServices &rates,
                                        SalesServices &sales, DesktopServices &desktop,
                                        std::function<void()> onNavigateToSales, QWidget *parent)
{
    auto *page = new SalesScreen(nullptr, onNavigateToSales, activeIndexNotifier, rates, sales, desktop, parent);
    QPointer<SalesScreen> shown(page);
    // The QPointer drops the call once the page is gone; the service sets are captured as pointers
    // so the callback does not hold copies of them.
    page->onNavigateToInventory = [shown, rates = &rates, sales = &sales, desktop = &desktop, onNavigateToSales] {
        if (shown)
            replaceWithStandaloneInventory(shown, *rates, *sales, *desktop, onNavigateToSales);
    };
    return page;
}
